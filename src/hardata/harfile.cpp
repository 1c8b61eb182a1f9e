// Header records, in-memory header-array files, and reading and writing them.
#include "hardata/harfile.h"

#include "platform/textutil.h"
#include "foundations/lheyfile.h"
#include "hardata/zkregkey.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace kx {

// RdI and the record writers copy integers between file bytes and memory without swapping them, so
// a big-endian machine would read and write wrong numbers.
static_assert(std::endian::native == std::endian::little,
              "header-array files are little-endian; this build reads them in place");

namespace {

const char* const kTooManyHeaders = "Too many headers: max is 8000";
// The matrix writers put whole columns in a record, so a matrix with more than 7000 rows still
// gets one column per record and goes past this figure; WriteRealFull stays within it.
constexpr std::int32_t kFullBlock = 7000;     // reals or integers per record
// One entry is a position and a value of 4 bytes each, so a full sparse record carries 2 * 2333 =
// 4666 words after its head.
constexpr std::int32_t kSparseBlock = 2333;   // sparse entries per record
// The exponent bits of an IEEE single. They are all ones exactly for infinities and NaNs, whatever
// the sign and fraction bits are.
constexpr std::uint32_t kExpMask = 0x7F800000u;
// Kept as bits so that the marker is stored by an integer assignment and its bit pattern cannot
// change on the way.
const std::uint32_t kMarkerBits = std::bit_cast<std::uint32_t>(kNaNMarker);

std::string S(std::int64_t v) { return std::to_string(v); }

// Cuts or pads to exactly n bytes, as the fixed-width text fields of the file need. The cut counts
// bytes, so text beyond ASCII has to be shortened with CutUtf8 first, as WriteDesc does.
std::string Pad(const std::string& s, std::size_t n) {
  std::string r = s.substr(0, n);
  r.resize(n, ' ');
  return r;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool NameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@' ||
         c == '_';
}

// Set, element and coefficient names as the file holds them: trailing blanks
// and every character outside the name alphabet dropped.
std::string CleanSetName(const unsigned char* p, std::size_t n) {
  // A foreign character is dropped wherever it stands, so blanks inside a name vanish too: "A B "
  // becomes "AB".
  std::string r;
  for (std::size_t i = 0; i < n; ++i)
    if (NameChar(static_cast<char>(p[i]))) r += static_cast<char>(p[i]);
  return r;
}

// idx counts 4-byte integers, not bytes. The copy through memcpy is needed because the fields of a
// record need not lie on a 4-byte boundary.
std::int32_t RdI(const unsigned char* p, std::size_t idx) {
  std::int32_t v;
  std::memcpy(&v, p + 4 * idx, 4);
  return v;
}

bool IsRealType(const std::string& t) { return t == "RE" || t == "RL"; }

std::int32_t ReplaceBadReals(float* v, std::size_t n) {
  // Works on the bits in place. For 1.0 (0x3F800000) the scan value is 0x40000000, for an infinity
  // it is 0, so the running minimum in low reaches 0 as soon as one unreadable value is present.
  // Only then does the second pass run, which replaces and counts.
  auto* d = reinterpret_cast<std::uint32_t*>(v);
  // A branch-free scan first, in fixed-size chunks the compiler turns into
  // vector code: unreadable values are rare. (~x & mask) is 0 exactly for them.
  constexpr std::size_t kChunk = 16;
  std::uint32_t low = kExpMask;
  std::size_t i = 0;
  for (; i + kChunk <= n; i += kChunk) {
    std::uint32_t m = kExpMask;
    for (std::size_t j = 0; j < kChunk; ++j) m = std::min(m, ~d[i + j] & kExpMask);
    low = std::min(low, m);
  }
  for (; i < n; ++i) low = std::min(low, ~d[i] & kExpMask);
  if (low != 0) return 0;
  std::int32_t bad = 0;
  for (i = 0; i < n; ++i) {
    if ((d[i] & kExpMask) == kExpMask) {
      d[i] = kMarkerBits;
      ++bad;
    }
  }
  return bad;
}

// Copies n reals from file bytes, replacing every value whose exponent bits
// are all ones by the marker; returns how many were replaced.
std::int32_t CopyReals(float* dst, const unsigned char* src, std::size_t n) {
  if (n > 0) std::memcpy(dst, src, 4 * n);
  return ReplaceBadReals(dst, n);
}

// Dimension k (1..7) lives at position 8 - k.
int PosOf(int k) { return 8 - k; }

// Copies the descriptive fields but leaves out the data holders (HeadMat, IntData, StringRec,
// SetElements), which CloneHeader copies by type. A field added to THeadRec has to be added here
// too, or clones will lack it.
void CopyPlainFields(const THeadRec& s, THeadRec& t) {
  t.Name = s.Name;
  t.LongName = s.LongName;
  t.Type = s.Type;
  t.OrigType = s.OrigType;
  t.Storage = s.Storage;
  t.NStrings = s.NStrings;
  t.StringLength = s.StringLength;
  t.NRows = s.NRows;
  t.NCols = s.NCols;
  t.NDim = s.NDim;
  t.Dims = s.Dims;
  t.RE = s.RE;
  t.DimNames = s.DimNames;
  t.SetStoreIndex = s.SetStoreIndex;
  t.DimText = s.DimText;
  t.DimSizeText = s.DimSizeText;
  t.NumElements = s.NumElements;
  t.SummaryDone = s.SummaryDone;
  t.SliceMask = s.SliceMask;
  t.ShortLabel = s.ShortLabel;
  t.AllZero = s.AllZero;
  t.ViewState = s.ViewState;
}

bool Make1CHeader(PHeadRec& slot, const std::string& name, const std::string& longName,
                  std::int32_t len, const std::vector<std::string>& texts, std::string& err) {
  // Builds a one-based text vector and hands it to Create1C, which takes over its contents and
  // replaces whatever header slot held. If the vector cannot be allocated, slot is left as it was.
  TPStrVec v;
  if (!AllocPStrVec(v, static_cast<std::int64_t>(texts.size()), err)) return false;
  for (std::size_t i = 0; i < texts.size(); ++i) v[i + 1] = texts[i];
  return Create1C(slot, name, longName, v, static_cast<std::int32_t>(texts.size()), len, err);
}

// The percentage of zeros above which WriteRLData stores an array sparsely. A negative value means
// that the setting has not been read yet.
std::int32_t g_sparseThreshold = -1;

}  // namespace

std::int32_t GetSparseThreshold() {
  // The switch is read once and remembered. 100 turns sparse storage off, because WriteRLData
  // considers it just for a threshold below 100.
  if (g_sparseThreshold < 0) g_sparseThreshold = GetRegSwitch("UseSparse", false) ? 60 : 100;
  return g_sparseThreshold;
}

// A negative threshold makes the next GetSparseThreshold read the switch again.
void SetSparseThreshold(std::int32_t threshold) { g_sparseThreshold = threshold; }

// ============================================================================
// Header names
// ============================================================================

void MakeHeaderName4(const std::string& text, std::string& name) {
  // Drops blanks, control characters and bytes beyond ASCII, then pads to four: "ab c-de" becomes
  // "ABC-" and "x" becomes "X   ". The result is gathered in r first, since callers pass the same
  // string as source and target.
  std::string r;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 33 && u <= 126) r += Upper(c);
    if (r.size() == 4) break;
  }
  r.resize(4, ' ');
  name = r;
}

void RemoveBlanks(const std::string& text, std::string& out) {
  // Drops the blank character alone; tabs and other control characters stay.
  std::string r;
  for (char c : text)
    if (c != ' ') r += c;
  out = r;
}

// Puts name into its four-character stored form and checks it. name is changed when the check
// succeeds and left alone otherwise, so a caller can still show the text it was given. After the
// two clean-up steps a blank can stand only at the end as padding, which is why the character test
// below lets blanks through.
bool CheckHeaderName(std::string& name, std::string& err) {
  err.clear();
  std::string n;
  RemoveBlanks(name, n);
  if (n.size() > 4) n.resize(4);
  // Characters outside printable ASCII are dropped by MakeHeaderName4, so the
  // blank test comes after it.
  MakeHeaderName4(n, n);
  if (n.find_first_not_of(' ') == std::string::npos) {
    err = "Header must not be blank or all spaces [CheckHeaderName]";
    return false;
  }
  for (char c : n) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '_' || c == ' ')) {
      err = "Header must only contain letters A-Z or digits 0-9 [CheckHeaderName]";
      return false;
    }
  }
  if (n.compare(0, 2, "XX") == 0) {
    err = "Header names beginning with \"XX\" are reserved for KALDREX internal use "
          "[CheckHeaderName]";
    return false;
  }
  name = n;
  return true;
}

bool IsReservedHeaderName(const std::string& name) {
  // Tested on the stored form, so "x x1" counts as reserved: it becomes "XX1 ".
  std::string n;
  MakeHeaderName4(name, n);
  return n.compare(0, 2, "XX") == 0;
}

void IntToHeaderDigits(std::int64_t n, std::string& out) {
  // Takes the sign off and keeps the first four digits: 7 gives "0007", -25 gives "0025" and 12345
  // gives "1234".
  std::string d = S(n < 0 ? -n : n);
  if (d.size() > 4) d.resize(4);
  out = std::string(4 - d.size(), '0') + d;
}

void MakeUniqueHeaderName(THarData* h, const std::string& proposed, std::string& name) {
  // Keeps the proposed name when it is legal and free in h. Otherwise names are formed from the
  // counter, NH00 to NH09, NH10 to NH99, N100 to N999 and then plain digits from 1000, until one
  // is free.
  std::string n = proposed;
  std::string e;
  if (CheckHeaderName(n, e) && FindHeaderNo(h, n) == 0) {
    name = n;
    return;
  }
  std::int32_t dummy = 0;
  // The counter lives in the file record, so a later call goes on where this one stopped. It is
  // not advanced past a name that is handed out: the name becomes taken when its header is added,
  // and two calls without an add in between give the same name.
  std::int32_t& c = h ? h->NewNameCounter : dummy;
  // Bounded: a file holds far fewer names than the counter can form.
  for (int guard = 0; guard < 100000; ++guard) {
    std::string cand;
    if (c <= 9) {
      cand = "NH0" + S(c < 0 ? 0 : c);
    } else if (c <= 99) {
      cand = "NH" + S(c);
    } else if (c <= 999) {
      cand = "N" + S(c);
    } else {
      IntToHeaderDigits(c, cand);
    }
    MakeHeaderName4(cand, cand);
    if (FindHeaderNo(h, cand) == 0) {
      name = cand;
      return;
    }
    ++c;
  }
  name = "NH00";
}

// ============================================================================
// Header records
// ============================================================================

PHeadRec NewHeadRec() { return std::make_unique<THeadRec>(); }

// Gives a header empty data of the kind its Type calls for. The sizes must be set beforehand: Dims
// for real arrays, NRows and NCols for "2I", NStrings for "1C", whose texts start as "?". "2R" is
// refused, since such matrices become real arrays once read.
bool AllocBlankData(THeadRec* h, std::string& err) {
  // CheckNotNil returns true when the pointer is nil, with a message in err to which the caller
  // adds its own tag. CheckIsNil works the same way round, returning true when there is something
  // where nothing should be.
  if (CheckNotNil(h, err)) {
    err += " [AllocBlankData]";
    return false;
  }
  bool ok = true;
  if (IsRealType(h->Type)) {
    ok = AllocMat7(h->HeadMat, h->Dims, err);
  } else if (h->Type == "2I") {
    h->IntData.Reset();
    ok = AllocIntArr2(h->IntData, h->NRows, h->NCols, err);
  } else if (h->Type == "1C") {
    h->StringRec.Reset();
    ok = AllocPStrVec(h->StringRec, h->NStrings, err);
    if (ok)
      for (std::int32_t i = 1; i <= h->NStrings; ++i) h->StringRec[i] = "?";
  } else {
    err = "Unrecognized header type \"" + h->Type + "\"";
    ok = false;
  }
  if (!ok) err += " [AllocBlankData]";
  return ok;
}

// Makes an unlabelled real array into an "RE" header without known sets. stknow stays false, which
// makes ValidREDetails fail, so WriteRealStart writes the array as plain "RL" unless stknow has
// been set by then, as WriteHarFile does when it fills in names. NDim must be set already, since
// acdim is taken from it; the old contents of RE are lost.
bool TurnRLtoRE(THeadRec* h, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [TurnRLtoRE]";
    return false;
  }
  TREDetails& r = h->RE;
  r = TREDetails{};
  r.acdim = h->NDim;
  r.stknow = false;
  r.acdmkn = true;
  for (int k = 1; k <= 7; ++k) r.RDelst[k] = 'u';
  h->Type = "RE";
  return true;
}

// Brings the derived fields (name form, NDim for matrices, NumElements, DimText, DimSizeText) in
// line with the type and sizes. It has to run again after a change to the sizes or set names, as
// the 2R path of ReadHeaderData does. An "RL" header leaves it as "RE".
bool CompleteHeaderRecord(THeadRec* h, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [CompleteHeaderRecord]";
    return false;
  }
  MakeHeaderName4(h->Name, h->Name);
  std::string ln = h->LongName;
  // Letters beyond ASCII are text: a long name keeps them on every save.
  for (char& c : ln) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = ' ';
  }
  // The trim comes after control characters have become blanks, so these vanish from the ends too,
  // and before the cut, so blanks at the ends do not use up the allowed length.
  ln = TrimBlanks(ln);
  ln = CutUtf8(ln, MaxLongNameLen);
  h->LongName = ln;
  if (h->Type == "RL" && !TurnRLtoRE(h, err)) {
    err += " [CompleteHeaderRecord]";
    return false;
  }
  if (h->Type == "1C") {
    h->NDim = 1;
    h->DimText = S(h->NStrings) + " length " + S(h->StringLength);
    h->DimSizeText = h->DimText.substr(0, 30);
  } else if (h->Type == "RE") {
    if (h->NDim < 0 || h->NDim > 7) {
      err = "Number of dimensions " + S(h->NDim) + " not in 0..7 [CompleteHeaderRecord]";
      return false;
    }
    std::int64_t n = NumElements7(h->Dims);
    // The product is formed in 64 bits and held within the 32-bit field instead of wrapping round.
    h->NumElements = static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
    if (h->NDim == 0) {
      h->DimText = "1";
      h->DimSizeText = "1";
    } else {
      std::string names;
      std::string sizes;
      for (int k = 1; k <= h->NDim; ++k) {
        // Dimensions are shown in natural order, from position 7 downwards. Sizes 3 and 4 with the
        // first set named REG and the second unnamed give DimText "REG*4" and DimSizeText "3*4".
        const int p = PosOf(k);
        if (k > 1) {
          names += "*";
          sizes += "*";
        }
        names += h->DimNames[p].empty() ? S(h->Dims[p]) : h->DimNames[p];
        sizes += S(h->Dims[p]);
      }
      h->DimText = names.substr(0, 80);
      h->DimSizeText = sizes.substr(0, 30);
    }
    if (h->LongName.empty()) h->LongName = h->RE.CoeffName;
    if (h->LongName == "?") h->LongName = " ";
  } else if (h->Type == "2I" || h->Type == "2R") {
    // A 2*3 matrix gets Dims[7] = 2 and Dims[6] = 3; a single row or column becomes one dimension
    // at position 7, so 1*5 and 5*1 both end with Dims[7] = 5 and NDim = 1. Positions not set here
    // stay at 1, which keeps the product of the sizes right.
    h->Dims = TInt7::Filled(1);
    h->NumElements = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(h->NRows) * h->NCols, INT32_MIN, INT32_MAX));
    if (h->NRows != 1 && h->NCols != 1) {
      h->NDim = 2;
      h->Dims[7] = h->NRows;
      h->Dims[6] = h->NCols;
      h->DimText = S(h->NRows) + "*" + S(h->NCols);
    } else if (h->NRows == 1 && h->NCols != 1) {
      h->NDim = 1;
      h->Dims[7] = h->NCols;
      h->DimText = S(h->NCols);
    } else if (h->NRows != 1 && h->NCols == 1) {
      h->NDim = 1;
      h->Dims[7] = h->NRows;
      h->DimText = S(h->NRows);
    } else {
      h->NDim = 1;
      h->DimText = "1";
    }
    h->DimSizeText = h->DimText.substr(0, 30);
  } else {
    err = "Unrecognized Header Type \"" + h->Type + "\" [CompleteHeaderRecord]";
    return false;
  }
  return true;
}

// Makes an independent copy in tgt, which must be nil on entry. The copy is built in c and moved
// over at the end, so a failure part way leaves tgt nil.
bool CloneHeader(const THeadRec* src, PHeadRec& tgt, std::string& err) {
  if (CheckNotNil(src, err) || CheckIsNil(tgt.get(), err)) {
    err += " [CloneHeader]";
    return false;
  }
  const bool re = IsRealType(src->Type);
  if (!re && src->Type != "1C" && src->Type != "2I") {
    err = "Unrecognized Header Type \"" + src->Type + " [CloneHeader]";
    return false;
  }
  PHeadRec c = NewHeadRec();
  CopyPlainFields(*src, *c);
  try {
    if (re) {
      // Every label vector becomes a copy of its own, shared or not in the source.
      for (int p = 1; p <= 7; ++p)
        if (src->SetElements[p]) c->SetElements[p] = std::make_shared<TPStrVec>(*src->SetElements[p]);
      if (src->HeadMat.HoldsData()) {
        if (!copymat7(src->HeadMat, c->HeadMat, err)) {
          err += " [CloneHeader]";
          return false;
        }
      } else {
        // A header without data still hands on its sizes, so the clone has the same empty shape.
        c->HeadMat.Dims = src->HeadMat.Dims;
      }
    } else if (src->Type == "1C") {
      c->StringRec = src->StringRec;
    } else {
      c->IntData = src->IntData;
    }
  } catch (const std::bad_alloc&) {
    err = "Out of Memory [CloneHeader]";
    return false;
  }
  // The clone gets no mask: a mask is never shared between two records.
  tgt = std::move(c);
  return true;
}

bool FreeHead(PHeadRec& h, std::string&) {
  h.reset();
  return true;
}

// Takes over the contents of texts, which is empty afterwards whether or not the call succeeds. h
// loses its old header at once and stays nil on failure. nStrings is the count that will be
// written; the vector may hold more entries.
bool Create1C(PHeadRec& h, const std::string& name, const std::string& longName,
              TPStrVec& texts, std::int32_t nStrings, std::int32_t stringLength,
              std::string& err) {
  h.reset();
  PHeadRec r = NewHeadRec();
  r->Name = name;
  r->LongName = longName;
  r->Type = "1C";
  r->OrigType = "1C";
  r->Storage = "FULL";
  r->NStrings = nStrings;
  r->StringLength = stringLength;
  r->StringRec = std::move(texts);
  texts.Reset();
  if (!CompleteHeaderRecord(r.get(), err)) {
    err += " [Create1C]";
    return false;
  }
  h = std::move(r);
  return true;
}

// Adds a text to a history header as lines of at most 60 bytes, the string length WriteHistory
// insists on. A long text is broken after the last blank, comma or backslash within 60;
// continuation lines begin with three blanks. A blank text adds nothing.
bool AddHistLine(THeadRec* h, const std::string& text, std::string& err) {
  if (h == nullptr) {
    err = "UnExpected nil header [AddHistLine]";
    return false;
  }
  if (h->StringRec.IsNil() || h->StringRec.High() < h->NStrings) {
    err = "StringRec=nil [AddHistLine]";
    return false;
  }
  std::string rest = TrimBlanks(text);
  bool cont = false;
  while (!rest.empty()) {
    std::string line;
    if (rest.size() > 60) {
      // The search stops short of the three-blank indent of a continuation. Without that limit the
      // indent's own last blank could be chosen as the break, the line would be just the indent,
      // and rest would get the same indent back and never grow shorter.
      std::size_t a = 60;
      for (std::size_t i = 60; i > (cont ? 3u : 0u); --i) {
        const char c = rest[i - 1];
        if (c == ' ' || c == ',' || c == '\\') {
          a = i;
          break;
        }
      }
      // A name written by the system in UTF-8 is never cut inside a character.
      if (a == 60) a = Utf8CutPoint(rest, a, cont ? 3u : 0u);
      line = rest.substr(0, a);
      // With 100 unbroken ASCII characters the first line takes 60 and rest becomes 3 + 40 = 43,
      // which fits the next line.
      rest = "   " + rest.substr(a);
      cont = true;
    } else {
      line = rest;
      rest.clear();
    }
    // The count is raised after the vector has taken the line, so NStrings covers exactly the
    // lines stored, even when a later one fails.
    if (!AddToPStrVec(h->StringRec, line, h->NStrings, err)) {
      err += " [AddHistLine]";
      return false;
    }
    ++h->NStrings;
  }
  return true;
}

// SummaryDone is set after GetSummary7 has succeeded, so the flag is not raised when the summary
// could not be made.
bool HedSum(THeadRec* h, std::string& err) {
  if (CheckNotNil(h, err) || !GetSummary7(h->HeadMat, err)) {
    err += " [HedSum]";
    return false;
  }
  h->SummaryDone = true;
  return true;
}

// Turns a matrix read from a "2R" header into a real array and empties mat, whose values are moved
// and not copied. Fewer than two rows or columns give a single dimension, otherwise rows are
// dimension 1 and columns dimension 2. Type becomes "RL", so the caller still has to run
// TurnRLtoRE and CompleteHeaderRecord.
bool Turn2RtoRL(THeadRec* h, T2RMat& mat, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [Turn2RtoRL]";
    return false;
  }
  TDims7 d = TInt7::Filled(1);
  if (h->NRows < 2 || h->NCols < 2) {
    h->NDim = 1;
  } else {
    h->NDim = 2;
  }
  if (h->NRows < 2) {
    d[7] = h->NCols;
  } else {
    d[7] = h->NRows;
    d[6] = h->NCols;
  }
  // Column-major storage of the matrix is the storage order of HeadMat with
  // rows at position 7 and columns at position 6, so the values move as they are.
  const std::int64_t n = NumElements7(d);
  if (n < 0 || n > kMaxElements7) {
    err = "Array size (" + DimsText7(d, h->NDim) + ") too large: max is " + S(kMaxElements7) +
          " elements [Turn2RtoRL]";
    return false;
  }
  try {
    // Sizes and values can differ in number: with 0 rows and 5 columns d stands for 5 elements
    // while the matrix holds none, and the missing ones are filled with 0.
    mat.Vals.resize(static_cast<std::size_t>(n), 0.0f);
  } catch (const std::bad_alloc&) {
    err = "Out of Memory [Turn2RtoRL]";
    return false;
  }
  TMat7 m;
  m.Dims = d;
  m.NumNaN = ReplaceBadReals(mat.Vals.data(), mat.Vals.size());
  if (d[1] > 0) {
    m.Root.Elems = std::move(mat.Vals);
    m.Root.Held = true;
  }
  mat = T2RMat{};
  h->HeadMat = std::move(m);
  h->Dims = d;
  h->Type = "RL";
  return true;
}

// Names the set of dimension k (1..7) in the places that keep it: RE by dimension number, DimNames
// and SetElements by position 8 - k. Nil labels mean that the elements are not known. The status
// "e" survives, since such a dimension stands for a single element and not for a whole set. A nil
// header or a k out of range is ignored without a message.
void SetDimSet(THeadRec* h, int k, const std::string& setName, PStrVecShared labels) {
  if (h == nullptr || k < 1 || k > 7) return;
  h->RE.StName[k] = setName;
  h->DimNames[PosOf(k)] = setName;
  const bool has = static_cast<bool>(labels);
  h->SetElements[PosOf(k)] = std::move(labels);
  if (h->RE.RDelst[k] != 'e') h->RE.RDelst[k] = has ? 'k' : 'u';
}

// Like SetDimSet, but stores a copy, so later changes to the caller's labels do not reach the
// header. At most upper labels are taken, and no more than the vector has.
bool StoreSetDetails2(THeadRec* h, int k, const std::string& setName, const TPStrVec* labels,
                      std::int32_t upper, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [StoreSetDetails2]";
    return false;
  }
  if (k < 1 || k > 7) {
    err = "Dimension " + S(k) + " not in 1..7 [StoreSetDetails2]";
    return false;
  }
  PStrVecShared copy;
  if (labels != nullptr && !labels->IsNil()) {
    auto v = std::make_shared<TPStrVec>();
    std::int32_t longest = 0;
    const std::int64_t n = std::min<std::int64_t>(upper, labels->High());
    if (!DupePStrVec(*labels, *v, longest, n, err)) {
      err += " [StoreSetDetails2]";
      return false;
    }
    copy = std::move(v);
  }
  SetDimSet(h, k, setName, std::move(copy));
  return true;
}

// Fills the labelling of h from set records, sets[0] describing dimension 1. The first n pointers
// must be set and the rest nil, and h must have no labels yet, so that old and new labels cannot
// mix. A failure can leave the labelling partly filled.
bool SetREDetailsFromSetRecArr7(const std::array<const TSetRec*, 7>& sets,
                                const std::string& coeffName, int n, PHeadRec& h,
                                std::string& err) {
  const char* tag = " [SetREDetailsFromSetRecArr7]";
  if (CheckNotNil(h.get(), err)) {
    err += tag;
    return false;
  }
  if (n < 0 || n > 7) {
    err = "Number of dimensions " + S(n) + " not in 0..7" + tag;
    return false;
  }
  for (int p = 1; p <= 7; ++p)
    if (h->SetElements[p]) {
      err = std::string("expected all SetElements to be nil") + tag;
      return false;
    }
  TREDetails& r = h->RE;
  // 12 characters is the width of the coefficient name in the set record, so a longer name would
  // be cut on saving in any case.
  r.CoeffName = coeffName.substr(0, 12);
  r.acdim = n;
  r.stknow = true;
  r.acdmkn = true;
  r.NEltrd = 0;
  for (int k = 1; k <= 7; ++k) {
    r.eltnam[k].clear();
    r.elno[k] = 0;
  }
  for (int k = 1; k <= 7; ++k) {
    const TSetRec* s = sets[static_cast<std::size_t>(k - 1)];
    if (k > n) {
      r.StName[k].clear();
      r.RDelst[k] = 'u';
      if (s != nullptr) {
        err = std::string("expected a nil Set pointer") + tag;
        return false;
      }
      continue;
    }
    if (s == nullptr) {
      err = std::string("unexpected nil Set pointer") + tag;
      return false;
    }
    // The flag and the vector must tell the same story: elements known with a vector present, or
    // unknown without one.
    if (s->ElmsKnown != !s->SetElms.IsNil()) {
      err = std::string("ElmsKnown, SetElms mismatch") + tag;
      return false;
    }
    r.StName[k] = s->Name;
    h->DimNames[PosOf(k)] = s->Name;
    if (s->ElmsKnown) {
      r.RDelst[k] = 'k';
      auto v = std::make_shared<TPStrVec>();
      std::int32_t longest = 0;
      const std::int64_t up = std::min<std::int64_t>(s->NumElements, s->SetElms.High());
      if (!DupePStrVec(s->SetElms, *v, longest, up, err)) {
        err += tag;
        return false;
      }
      h->SetElements[PosOf(k)] = std::move(v);
    } else {
      r.RDelst[k] = 'u';
    }
  }
  return true;
}

// Two dimensions may run over the same set, such as REG*REG, but must then have the same size.
// Names are compared exactly; CaseVariantSetsAgree deals with names that differ in case. A header
// with fewer than two dimensions cannot conflict.
bool CheckSameNameSets(const THeadRec* h, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [CheckSameNameSets]";
    return false;
  }
  if (h->Type != "RE" || h->NDim <= 1) return true;
  for (int p = 1; p <= 7; ++p) {
    if (h->DimNames[p].empty()) continue;
    for (int q = p + 1; q <= 7; ++q) {
      if (h->DimNames[q] == h->DimNames[p] && h->Dims[q] != h->Dims[p]) {
        err = "Header " + h->Name + " has two sets named " + h->DimNames[p] +
              " with different sizes. [CheckSameNameSets]";
        return false;
      }
    }
  }
  return true;
}

std::string GetHeaderCoeffName(const THeadRec* h) { return h ? h->RE.CoeffName : std::string(); }

void SetHeaderCoeffName(THeadRec* h, const std::string& name) {
  if (h) h->RE.CoeffName = name.substr(0, 12);
}

char GetDimLabelStatus(const THeadRec* h, int i) {
  if (h == nullptr || i < 1 || i > 7) return ' ';
  return h->RE.RDelst[i];
}

std::int32_t HeaderNumElements(const THeadRec* h) { return h ? h->NumElements : 0; }

bool FindLabs(const TMask7& mask, const TBy7<PStrVecShared>& setElements, PStrVecShared& rowLabs,
              PStrVecShared& colLabs, std::string&) {
  TMap7 map;
  FindMap(mask, map);
  // map gives the positions of the dimensions shown as rows (entry 7) and as columns (entry 6). An
  // entry outside 1..7 means that there is no such dimension, and its labels come back nil.
  const int r = map[7];
  const int c = map[6];
  rowLabs = (r >= 1 && r <= 7) ? setElements[r] : nullptr;
  colLabs = (c >= 1 && c <= 7) ? setElements[c] : nullptr;
  return true;
}

// Describes a view of an array dimension by dimension. A mask entry of -1 means that the whole
// dimension is shown, another entry of 0 or less that it is summed over, and a positive entry
// picks that one element. With useSizes, sizes and element numbers stand in for names and labels.
void MakeMaskedDimString(const TDims7& dims, const TBy7<PStrVecShared>& setElements,
                         const TBy7<std::string>& dimNames, int nDim, const TMask7& mask,
                         bool useSizes, std::string& out) {
  if (nDim <= 0) {
    out = "1";
    return;
  }
  std::string t;
  for (int k = 1; k <= std::min(nDim, 7); ++k) {
    const int p = PosOf(k);
    const std::string name =
        (useSizes || dimNames[p].empty()) ? S(dims[p]) : dimNames[p];
    if (k > 1) t += " ";
    const std::int32_t m = mask[p];
    if (m == -1) {
      t += "* " + name;
    } else if (m <= 0) {
      t += "[* Sum over " + name + "] ";
    } else {
      const PStrVecShared& labs = setElements[p];
      // An element number beyond the labels falls back to the number form instead of reading past
      // the vector.
      if (useSizes || !labs || m > labs->High()) {
        t += "[x Element " + S(m) + " of " + name + "] ";
      } else {
        t += "[* " + (*labs)[static_cast<std::size_t>(m)] + "] ";
      }
    }
  }
  // Every piece carries a mark joining it to the one before, which the first piece does not need.
  // "* REG [* food] " loses its first character and becomes " REG [* food] ", while "[* food] "
  // loses its second and becomes "[ food] ".
  if (!t.empty() && t[0] == '[') {
    if (t.size() > 1) t.erase(1, 1);
  } else if (!t.empty()) {
    t.erase(0, 1);
  }
  out = t;
}

// ============================================================================
// In-memory files
// ============================================================================

std::int32_t FindHeaderNo(const THarData* h, const std::string& name) {
  // Returns the number of the first header with this name, or 0. The argument is normalised but
  // the stored names are compared as they stand, so a header whose Name is not in the form
  // MakeHeaderName4 gives is not found. The search starts at slot 1, which leaves 0 free to mean
  // none.
  if (h == nullptr) return 0;
  std::string n;
  MakeHeaderName4(name, n);
  for (std::int32_t i = 1; i <= h->NHeaders; ++i) {
    const THeadRec* r = h->Headers[static_cast<std::size_t>(i)].get();
    if (r != nullptr && r->Name == n) return i;
  }
  return 0;
}

bool SetCreationDateHeader(THarData* h, const std::string& dateTime, std::string& err) {
  // Replaces XXCD whether or not there was one. An empty time is stored as "at unknown time".
  if (CheckNotNil(h, err) ||
      !Make1CHeader(h->XXCD, "XXCD", "Creation Date and Time", 70,
                    {"at " + (dateTime.empty() ? std::string("unknown time") : dateTime)}, err)) {
    err += " [SetCreationDateHeader]";
    return false;
  }
  return true;
}

bool SetCreatingProgHeader(THarData* h, const std::string& progName, std::string& err) {
  if (CheckNotNil(h, err) ||
      !Make1CHeader(h->XXCR, "XXCR", "Creating Program", 70,
                    {progName.empty() ? std::string("unknown") : progName, HarFileLibraryText},
                    err)) {
    err += " [SetCreatingProgHeader]";
    return false;
  }
  return true;
}

bool CreateHistoryHeader(THarData* h, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [CreateHistoryHeader]";
    return false;
  }
  // An existing history is kept, since its lines tell of earlier work on the file. The length 60
  // given to a new one is what WriteHistory and AddHistLine expect.
  if (h->XXHS) return true;
  if (!Make1CHeader(h->XXHS, "XXHS", "File History", 60, {"no previous history"}, err)) {
    err += " [CreateHistoryHeader]";
    return false;
  }
  return true;
}

void SumREElements(THarData* h) {
  if (h == nullptr) return;
  // A double, as the total over thousands of headers can pass the range of a 32-bit count.
  double t = 0;
  for (std::int32_t i = 1; i <= h->NHeaders; ++i) {
    const THeadRec* r = h->Headers[static_cast<std::size_t>(i)].get();
    if (r != nullptr && IsRealType(r->Type)) t += r->NumElements;
  }
  h->TotalREElements = t;
}

// Puts reserved headers first in the order they have, then sorts the rest by name. Header numbers
// change, so numbers obtained earlier no longer hold.
bool sortheaders(THarData* h, std::string& err) {
  if (h == nullptr) {
    err = "Error in [sortheaders]";
    return false;
  }
  auto first = h->Headers.begin() + 1;
  auto last = first + h->NHeaders;
  auto reserved = [](const PHeadRec& r) { return r && r->Name.compare(0, 2, "XX") == 0; };
  auto mid = std::stable_partition(first, last, reserved);
  // Comb sort, as the stored order of equal names depends on it.
  const std::ptrdiff_t n = last - mid;
  auto key = [](const PHeadRec& r) -> const std::string& {
    // A nil slot sorts as an empty name, so nil slots gather in front of the named ones.
    static const std::string empty;
    return r ? r->Name : empty;
  };
  std::ptrdiff_t gap = n;
  for (;;) {
    // With 10 headers the gaps run 6, 4, 2, 1. At gap 1 the passes repeat until one makes no swap,
    // which is what shows that the names are in order.
    gap = gap * 2 / 3;
    if (gap < 1) gap = 1;
    bool swapped = false;
    for (std::ptrdiff_t i = 0; i + gap < n; ++i) {
      if (key(mid[i]) > key(mid[i + gap])) {
        std::swap(mid[i], mid[i + gap]);
        swapped = true;
      }
    }
    if (gap == 1 && !swapped) break;
  }
  return true;
}

// Adds the history, date and program headers where they are missing and leaves existing ones
// alone, so that those read from a file survive. With sort the headers are renumbered.
bool CompleteHarFile(THarData* h, bool sort, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [CompleteHarFile]";
    return false;
  }
  SumREElements(h);
  bool ok = true;
  if (!h->XXHS) ok = CreateHistoryHeader(h, err);
  if (ok && !h->XXCD) ok = SetCreationDateHeader(h, "unknown time", err);
  if (ok && !h->XXCR) ok = SetCreatingProgHeader(h, "unknown", err);
  if (ok && sort) ok = sortheaders(h, err);
  if (!ok) err += " [CompleteHarFile]";
  return ok;
}

// Reports its verdict through err, not through the result: the result is true in every case, and
// an empty err means that the names are legal and without duplicates. Ordinary names are rewritten
// in stored form on the way; reserved ones are compared in that form but left as they are.
bool CheckHarFile(THarData* h, std::string& err) {
  err.clear();
  if (h == nullptr) return true;
  std::vector<std::string> names(static_cast<std::size_t>(h->NHeaders) + 1);
  for (std::int32_t i = 1; i <= h->NHeaders; ++i) {
    THeadRec* r = h->Headers[static_cast<std::size_t>(i)].get();
    if (r == nullptr) continue;
    std::string n = UpperAscii(r->Name.substr(0, 4));
    if (n.compare(0, 2, "XX") != 0) {
      std::string why;
      std::string shown = n;
      if (!CheckHeaderName(n, why)) {
        err = "Header no " + S(i) + ", \"" + shown + "\" is illegal: \n" + why;
        return true;
      }
      r->Name = n;
    } else {
      MakeHeaderName4(n, n);
    }
    names[static_cast<std::size_t>(i)] = n;
  }
  // The first pair i < j: the smallest i that has a later namesake, and its next one.
  std::unordered_map<std::string, std::pair<std::int32_t, std::int32_t>> seen;
  // Notes for every name its first and second position, with 0 while there is no second.
  for (std::int32_t i = 1; i <= h->NHeaders; ++i) {
    if (!h->Headers[static_cast<std::size_t>(i)]) continue;
    auto [it, fresh] = seen.try_emplace(names[static_cast<std::size_t>(i)], i, 0);
    if (!fresh && it->second.second == 0) it->second.second = i;
  }
  std::int32_t bi = 0;
  std::int32_t bj = 0;
  // Picking the smallest first position makes the message independent of the map's order. For
  // names A, B, B, A the pairs are A (1, 4) and B (2, 3), and A is reported.
  for (const auto& [name, ij] : seen)
    if (ij.second != 0 && (bi == 0 || ij.first < bi)) {
      bi = ij.first;
      bj = ij.second;
    }
  if (bi != 0)
    err = "Header \"" + names[static_cast<std::size_t>(bi)] + "\" appears twice, at positions " +
          S(bi) + " and " + S(bj);
  return true;
}

bool FreeHarData(PHarData& h, std::string&) {
  h.reset();
  return true;
}

// Appends head to h and takes it over: on success the caller's pointer is nil, on failure the
// caller still owns the header, perhaps already tidied by CompleteHeaderRecord. Duplicate names
// are not looked for here; CheckHarFile finds them before a file is written.
bool AddHeaderNil(THarData* h, PHeadRec& head, std::string& err) {
  if (CheckNotNil(h, err) || CheckNotNil(head.get(), err) ||
      !CompleteHeaderRecord(head.get(), err)) {
    err += " [AddHeaderNil]";
    return false;
  }
  if (h->NHeaders >= MaxHeaders) {
    err = std::string(kTooManyHeaders) + " [AddHeaderNil]";
    return false;
  }
  h->Headers[static_cast<std::size_t>(++h->NHeaders)] = std::move(head);
  return true;
}

// Frees the header and moves the later ones down one slot, so their numbers fall by one. Moving
// leaves the last slot nil, and the decrement puts that slot outside the count.
bool DeleteHeader(std::int32_t hedNo, THarData* h, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [DeleteHeader]";
    return false;
  }
  if (hedNo < 1 || hedNo > h->NHeaders) {
    err = "HedNo out of Range [DeleteHeader]";
    return false;
  }
  auto it = h->Headers.begin() + hedNo;
  it->reset();
  std::move(it + 1, h->Headers.begin() + h->NHeaders + 1, it);
  --h->NHeaders;
  return true;
}

// Closes the gaps left by headers that were reset in place, as GetRealDetails does, and keeps the
// order of the rest. Headers after a gap get new numbers.
bool PurgeNilHeaders(THarData* h, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [PurgeNilHeaders]";
    return false;
  }
  auto first = h->Headers.begin() + 1;
  auto last = first + h->NHeaders;
  auto end = std::remove_if(first, last, [](const PHeadRec& r) { return !r; });
  h->NHeaders = static_cast<std::int32_t>(end - first);
  return true;
}

// Finds a header by name and demands an exact type. number is -1 for a blank name, 0 when the name
// is not there, and the header's number even when the type is wrong; head is set on success alone.
// Real headers read from a file have become "RE", so asking for "RL" or "2R" does not find them.
bool SeekHeaderIndex(THarData* h, const std::string& name, const std::string& type,
                     THeadRec*& head, std::int32_t& number, std::string& err) {
  err.clear();
  head = nullptr;
  number = -1;
  if (TrimBlanks(name).empty()) {
    err = "SeekHead is empty string [SeekHeaderIndex]";
    return false;
  }
  number = FindHeaderNo(h, name);
  if (number == 0) {
    err = "No header " + name + " [SeekHeaderIndex]";
    return false;
  }
  THeadRec* r = h->Headers[static_cast<std::size_t>(number)].get();
  if (r == nullptr) {
    err = "Nil header " + name + " [SeekHeaderIndex]";
    return false;
  }
  if (r->Type != type) {
    err = "Header " + name + " is type " + r->Type + ", expected " + type + " [SeekHeaderIndex]";
    return false;
  }
  head = r;
  return true;
}

bool SeekHeader(THarData* h, const std::string& name, const std::string& type, THeadRec*& head,
                std::string& err) {
  std::int32_t n = 0;
  if (!SeekHeaderIndex(h, name, type, head, n, err)) {
    err += " [SeekHeader]";
    return false;
  }
  return true;
}

// Creates an empty file record or, with sampleHeader, one with a header TEMP of seven short texts.
// h must be nil and is filled at the end, so it stays nil on failure. The history header comes
// from CompleteHarFile.
bool NewHarFile(PHarData& h, const std::string& progName, const std::string& dateTime,
                bool sort, bool sampleHeader, std::string& err) {
  if (CheckIsNil(h.get(), err)) {
    err += " [NewHarFile]";
    return false;
  }
  PHarData f = std::make_unique<THarData>();
  f->NewFujitsu = true;
  bool ok = true;
  if (sampleHeader) {
    PHeadRec t;
    ok = Make1CHeader(t, "TEMP", "String Data", 42,
                      {"If", "all", "else", "fails,", "read the", "online", "help"}, err) &&
         AddHeaderNil(f.get(), t, err);
  }
  ok = ok && SetCreationDateHeader(f.get(), dateTime, err) &&
       SetCreatingProgHeader(f.get(), progName, err) && CompleteHarFile(f.get(), sort, err);
  if (!ok) {
    err += " [NewHarFile]";
    return false;
  }
  h = std::move(f);
  return true;
}

// Estimates the size of the written file: the data of each header plus an allowance for its
// records, raised by 1 percent, plus 256 and 512 for the file. An "RL" array of 1000 elements
// counts (4000 + 256) * 1.01, rounded to 4299. The sizes are multiplied in double, so large ones
// do not wrap round.
std::int64_t EstimateHarFileBytes(const THarData* h) {
  if (h == nullptr) return 256;
  auto one = [](const THeadRec* r) -> std::int64_t {
    if (r == nullptr) return 0;
    double e = 0;
    if (r->Type == "RL") {
      e = static_cast<double>(r->NumElements) * 4 + 256;
    } else if (r->Type == "RE") {
      e = static_cast<double>(r->NumElements) * 4 + r->NDim * 12.0 + 268;
      for (int p = 1; p <= 7; ++p)
        if (r->SetElements[p]) e += 12.0 * r->Dims[p];
    } else if (r->Type == "2I") {
      e = static_cast<double>(r->NRows) * r->NCols * 4 + 256;
    } else if (r->Type == "1C") {
      e = static_cast<double>(r->NStrings) * r->StringLength + 256;
    } else {
      return 0;
    }
    return static_cast<std::int64_t>(std::nearbyint(e * 1.01));
  };
  std::int64_t t = 256;
  for (std::int32_t i = 1; i <= h->NHeaders; ++i) t += one(h->Headers[static_cast<std::size_t>(i)].get());
  t += one(h->XXHS.get());
  return t + 512;
}

// ============================================================================
// Reading
// ============================================================================

namespace {

using Bytes = std::span<const unsigned char>;

// Reads one data record split into head and elements.
bool RecBuf(LaheyRecordFile& f, bool nf, std::int32_t headLen, std::int32_t elemSize, Bytes& head,
            Bytes& elems, std::int32_t& count, std::string& err) {
  // Puts the arguments in the order GetRecBuf wants. head and elems are views of bytes, not
  // copies, and count is the number of elements of elemSize bytes after the head.
  return GetRecBuf(f, head, headLen, elems, count, elemSize, nf, err);
}

// Derives the number of dimensions from the sizes: sizes of 1 at the end do not count. For 3*4 the
// lowest position that is not 1 is 6, giving 8 - 6 = 2; a single value gets as far as position 7
// and gives 1. GetHeaderDetails later restores dimensions of size 1 that the labelling describes.
bool FindNDim(THeadRec* h, std::string& err) {
  for (int p = 1; p <= 7; ++p)
    if (h->Dims[p] < 0) {
      err = "Dimension < 0 [FindNDim]";
      return false;
    }
  h->NDim = 1;
  for (int p = 1; p <= 7; ++p)
    if (h->Dims[p] != 1 || p == 7) {
      h->NDim = 8 - p;
      break;
    }
  return true;
}

// Reads the descriptor: a head of 76 bytes (2 for the type, 4 for the storage, 70 for the long
// name) and then integers. The writers put the number of sizes in ints[0], so the sizes themselves
// start at ints[1].
bool GetDesc(LaheyRecordFile& f, bool nf, THeadRec* h, std::vector<std::int32_t>& ints,
             std::string& err) {
  Bytes head;
  Bytes el;
  std::int32_t count = 0;
  if (!RecBuf(f, nf, 76, 4, head, el, count, err)) {
    err += " [GetDesc]";
    return false;
  }
  h->Type.assign(reinterpret_cast<const char*>(head.data()), 2);
  h->Storage.assign(reinterpret_cast<const char*>(head.data()) + 2, 4);
  h->LongName.assign(reinterpret_cast<const char*>(head.data()) + 6, 70);
  std::int32_t want = 0;
  if (!GetIntsExpected(h->Type, h->Storage, want, err)) {
    err += " [GetDesc]";
    return false;
  }
  // GetHeaderDetails indexes ints by type without a further test, so the count has to be right
  // here.
  if (count != want) {
    err = "Description Record wrong length [GetDesc]";
    return false;
  }
  ints.resize(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) ints[static_cast<std::size_t>(i)] = RdI(el.data(), static_cast<std::size_t>(i));
  return true;
}

// n texts of length len from records of head 12; texts land in slots 1..n.
bool GetHarStrings(LaheyRecordFile& f, bool nf, std::int32_t n, std::int32_t len, TPStrVec& vec,
                   std::string& err) {
  // Formed in 64 bits, since the product of two 32-bit numbers from the file can overflow.
  const std::int64_t total = static_cast<std::int64_t>(n) * len;
  if (total > MaxHarBuf) {
    err = "Cannot read " + S(n) + " strings length " + S(len) + " (total size " + S(total) +
          ") since buffer size MaxHarBuf is set to just " + S(MaxHarBuf) + " [GetHarStrings]";
    return false;
  }
  if (static_cast<std::int64_t>(n) * std::max(len, 1) > f.Size()) {
    // Every text is on file; a larger claim is damage, refused before allocating.
    err = "Cannot read " + S(n) + " strings length " + S(len) + ": more than the file holds" +
          " [GetHarStrings]";
    return false;
  }
  vec.Reset();
  if (!AllocPStrVec(vec, n, err)) {
    err += " [GetHarStrings]";
    return false;
  }
  const std::int32_t es = len > 0 ? len : 1;
  // A text keeps at most 255 characters, even when the file's strings are longer; the step to the
  // next text still uses the full length.
  const std::size_t keep = static_cast<std::size_t>(std::min(std::max(len, 0), 255));
  std::int32_t got = 0;
  for (;;) {
    Bytes head;
    Bytes el;
    std::int32_t count = 0;
    if (!RecBuf(f, nf, 12, es, head, el, count, err)) break;
    // The head gives the records still to come counting this one, the total for the header, and
    // the texts in this record. Two records carry 2 and then 1 in the first place, and 1 ends the
    // loop.
    const std::int32_t toCome = RdI(head.data(), 0);
    const std::int32_t tot = RdI(head.data(), 1);
    const std::int32_t here = RdI(head.data(), 2);
    if (tot != n) {
      err = "Unexpected number of strings in record";
      break;
    }
    if (count != (len > 0 ? here : 0) || here < 0) {
      err = "1C record wrong length";
      break;
    }
    // Tested before storing, so that a record cannot write past the n slots. The form n - got
    // cannot overflow, where got + here could.
    if (here > n - got) {
      err = "More strings in records than the " + S(n) + " announced";
      break;
    }
    for (std::int32_t i = 0; i < here; ++i) {
      const auto* p = reinterpret_cast<const char*>(el.data()) + static_cast<std::size_t>(i) * static_cast<std::size_t>(len > 0 ? len : 0);
      std::size_t m = keep;
      while (m > 0 && p[m - 1] == ' ') --m;
      vec[static_cast<std::size_t>(got + i + 1)].assign(p, m);
    }
    got += here;
    if (toCome == 1) {
      if (got == n) return true;
      err = "Too few strings in 1C record";
      break;
    }
  }
  // Reached through an error alone, since success returns inside the loop. The texts read so far
  // are dropped, so the caller gets the whole list or nothing.
  vec.Reset();
  err += " [GetHarStrings]";
  return false;
}

// Reads the set record and the label records after it into h->RE, SetElements and DimNames. Dims
// must be filled, since the labels are counted by them. For D dimensions the names start at byte
// 28, the status letters at 28 + 12D, the element numbers at 28 + 13D, the count of element names
// at 28 + 17D and those names at 32 + 17D. With D = 2 these are 28, 52, 54, 62 and 66.
bool GetREData(LaheyRecordFile& f, bool nf, THeadRec* h, std::string& err) {
  auto fail = [&](const std::string& msg, const char* tag) {
    err = msg + tag + " [GetREData]";
    return false;
  };
  Bytes head;
  Bytes rec;
  std::int32_t count = 0;
  if (!RecBuf(f, nf, 0, 1, head, rec, count, err)) {
    err += " [GetOrgREData] [GetREData]";
    return false;
  }
  const unsigned char* b = rec.data();
  const std::size_t len = rec.size();
  if (len < 28) return fail("Set record too short", " [GetOrgREData]");
  const std::int32_t setsToRead = RdI(b, 0);
  TREDetails& r = h->RE;
  r = TREDetails{};
  // The windowed writer always writes this flag true (details made); the
  // console programs put their arguments-known flag here, whose false does not
  // mean that the labelling below is incomplete. A header read with its set
  // record has its details made, so that a save keeps its labelling.
  r.acdmkn = true;
  const std::int32_t D = RdI(b, 2);
  if (D < 0 || D > 7) return fail("Set record: acdim=" + S(D) + " not in 0..7", " [GetOrgREData]");
  r.acdim = D;
  r.CoeffName = CleanSetName(b + 12, 12);
  r.stknow = RdI(b + 24, 0) != 0;
  const std::size_t ud = static_cast<std::size_t>(D);
  // Covers the record up to and including the count of element names, so the fields below can be
  // read without a test each.
  if (len < 32 + 17 * ud) return fail("Set record too short", " [GetOrgREData]");
  for (int k = 1; k <= 7; ++k) r.RDelst[k] = 'u';
  for (int k = 1; k <= D; ++k) {
    r.StName[k] = CleanSetName(b + 28 + 12 * static_cast<std::size_t>(k - 1), 12);
    const char c = static_cast<char>(b[28 + 12 * ud + static_cast<std::size_t>(k - 1)]);
    r.RDelst[k] = c;
    // Copied with memcpy because the position, 54 for two dimensions, need not be a multiple of 4.
    std::memcpy(&r.elno[k], b + 28 + 13 * ud + 4 * static_cast<std::size_t>(k - 1), 4);
  }
  const std::int32_t M = RdI(b + 28 + 17 * ud, 0);
  if (M < 0 || M > 7) return fail("Set record: NEltrd=" + S(M) + " not in 0..7", " [GetOrgREData]");
  r.NEltrd = M;
  if (len < 32 + 17 * ud + 12 * static_cast<std::size_t>(M))
    return fail("Set record too short", " [GetOrgREData]");
  auto sameSet = [&r](int a, int b2) { return UpperAscii(r.StName[a]) == UpperAscii(r.StName[b2]); };
  // The integers after the statuses are element numbers of "e" dimensions in
  // files of the windowed programs but set sizes in those of the console
  // programs: they are taken for "e" dimensions only, and checked below.
  for (int k = 1; k <= D; ++k)
    if (r.RDelst[k] != 'e') r.elno[k] = 0;
  if (!r.stknow) {
    // Sets not known: no dimension has labels, whatever its status letter;
    // the console programs write no label records then.
    for (int k = 1; k <= D; ++k) {
      r.RDelst[k] = 'u';
      r.elno[k] = 0;
    }
  }
  // A known set repeated in a header (names compared ignoring case) has its
  // labels once in files of the console programs; the windowed writer
  // compares names exactly and may store a set again under another case.
  // The count of label records in the set record tells which.
  std::int32_t distinctCi = 0;
  std::int32_t distinctExact = 0;
  for (int k = 1; k <= D; ++k) {
    if (r.RDelst[k] != 'k') continue;
    bool newCi = true;
    bool newExact = true;
    for (int i = 1; i < k; ++i) {
      if (r.RDelst[i] != 'k') continue;
      if (sameSet(i, k)) newCi = false;
      if (r.StName[i] == r.StName[k]) newExact = false;
    }
    distinctCi += newCi ? 1 : 0;
    distinctExact += newExact ? 1 : 0;
  }
  // For dimensions REG, reg and COM the counts are 2 ignoring case and 3 exactly. A record
  // announcing 3 has separate labels for reg; one announcing 2 shares those of REG. When both
  // counts agree, no two names differ in case alone and the value is false.
  const bool ownRecordsPerCase = setsToRead != distinctCi && setsToRead == distinctExact;
  std::int32_t j = 0;
  std::int32_t setsRead = 0;
  for (int k = 1; k <= D; ++k) {
    const int p = PosOf(k);
    const char st = r.RDelst[k];
    if (st == 'k') {
      // The first earlier dimension over the same set lends its labels. Sizes are compared with
      // every such dimension on the way, since copied labels must fit this one as well.
      int earlier = 0;
      for (int i = 1; i < k; ++i) {
        if (r.RDelst[i] != 'k' || !sameSet(i, k)) continue;
        if (h->Dims[PosOf(i)] != h->Dims[p])
          return fail("Set " + r.StName[k] + " has 2 different sizes in same header. ",
                      " [GetOrgREData]");
        if (earlier == 0 && (!ownRecordsPerCase || r.StName[i] == r.StName[k])) earlier = i;
      }
      if (earlier != 0 && h->SetElements[PosOf(earlier)]) {
        try {
          h->SetElements[p] = std::make_shared<TPStrVec>(*h->SetElements[PosOf(earlier)]);
        } catch (const std::bad_alloc&) {
          return fail("Out of Memory", " [GetOrgREData]");
        }
      } else {
        // Tested before reading: a label record beyond the announced number would really be the
        // next data record of the header.
        if (setsRead >= setsToRead) return fail("SetsToRead mismatch", " [GetOrgREData]");
        auto v = std::make_shared<TPStrVec>();
        if (!GetHarStrings(f, nf, h->Dims[p], 12, *v, err)) {
          err += " [GetOrgREData] [GetREData]";
          return false;
        }
        h->SetElements[p] = std::move(v);
        ++setsRead;
      }
      // One set has one list of labels, whatever case its name is written in.
      for (int i = 1; i < k; ++i) {
        if (r.RDelst[i] != 'k' || !sameSet(i, k) || r.StName[i] == r.StName[k]) continue;
        const TPStrVec& a = *h->SetElements[PosOf(i)];
        const TPStrVec& b2 = *h->SetElements[p];
        for (std::int32_t e = 1; e <= h->Dims[p]; ++e)
          if (UpperAscii(a[static_cast<std::size_t>(e)]) != UpperAscii(b2[static_cast<std::size_t>(e)]))
            return fail("Header " + TrimRightBlanks(h->Name) + ": sets " + r.StName[i] + " and " +
                            r.StName[k] + " have different labels",
                        " [GetOrgREData]");
      }
    } else if (st == 'u' || st == 'n') {
      r.RDelst[k] = 'u';
    } else if (st == 'e') {
      // The j-th "e" dimension takes the j-th element name. Its label vector has one entry, that
      // name, because the dimension stands for a single element.
      ++j;
      if (j <= M) r.eltnam[k] = CleanSetName(b + 32 + 17 * ud + 12 * static_cast<std::size_t>(j - 1), 12);
      auto v = std::make_shared<TPStrVec>();
      if (!AllocPStrVec(*v, 1, err)) {
        err += " [GetOrgREData] [GetREData]";
        return false;
      }
      (*v)[1] = r.eltnam[k];
      h->SetElements[p] = std::move(v);
    } else {
      return fail("RDelst not k, e, u or n", " [GetOrgREData]");
    }
  }
  // The counts in the record must match what the status letters led to; otherwise the labels, or
  // the data after them, would be read out of step.
  if (j != M) return fail("neltrd mismatch: J=" + S(j) + ",NEltrd=" + S(M), " [GetOrgREData]");
  if (setsRead != setsToRead) return fail("SetsToRead mismatch", " [GetOrgREData]");
  // Element numbers of "e" dimensions: kept when they fall within the set (and
  // name the element, where another dimension shows the set's labels), else
  // found from the element's name.
  for (int k = 1; k <= D; ++k) {
    if (r.RDelst[k] != 'e') continue;
    std::int32_t size = -1;
    const TPStrVec* labs = nullptr;
    for (int i = 1; i <= D; ++i) {
      // Other dimensions over the same set tell its size. The first "k" dimension is preferred for
      // its labels; a "u" dimension gives the size while there are none.
      if (i == k || (r.RDelst[i] != 'k' && r.RDelst[i] != 'u') || !sameSet(i, k)) continue;
      if (r.RDelst[i] == 'k' && labs == nullptr) {
        labs = h->SetElements[PosOf(i)].get();
        size = h->Dims[PosOf(i)];  // the labels' own count wins
      } else if (size < 0) {
        size = h->Dims[PosOf(i)];
      }
    }
    if (size < 0) continue;  // the set is not in the header: nothing to check against
    const std::int32_t n = r.elno[k];
    const std::string want = UpperAscii(r.eltnam[k]);
    if (labs != nullptr) {
      if (n >= 1 && n <= size && UpperAscii((*labs)[static_cast<std::size_t>(n)]) == want) continue;
      std::int32_t at = 0;
      for (std::int32_t e = 1; e <= size && at == 0; ++e)
        if (UpperAscii((*labs)[static_cast<std::size_t>(e)]) == want) at = e;
      // A name found among the labels beats the stored number. Without a match a number in range
      // is kept and another becomes 0, which ValidREDetails refuses, so the header would then be
      // saved without its labelling.
      r.elno[k] = at != 0 ? at : (n >= 1 && n <= size ? n : 0);
    } else if (n < 1 || n > size) {
      r.elno[k] = 0;
    }
  }
  // TransferREData: a dimension named "Unk" and its size stands for no set.
  for (int k = 1; k <= D; ++k) {
    const int p = PosOf(k);
    // WriteHarFile puts such names in for unnamed dimensions, "Unk5" for size 5. Taking them out
    // here means that a save and a read leave the dimension unnamed.
    if (r.RDelst[k] == 'u' && UpperAscii(r.StName[k]) == "UNK" + S(h->Dims[p])) r.StName[k].clear();
    h->DimNames[p] = r.RDelst[k] == 'e' ? r.eltnam[k] : r.StName[k];
  }
  return true;
}

// GetHeaderDetails: false on an error; bad set (with its message in err) when
// the descriptor cannot be used.
bool GetHeaderDetails(LaheyRecordFile& f, bool nf, THeadRec* h, bool& bad, std::string& err) {
  // The two outcomes differ for the caller: bad with a true result means no usable descriptor, and
  // a tolerant reader goes on to the next header; false means a readable descriptor with
  // impossible contents, which ends the reading. h->Name must be set, as the messages use it.
  bad = false;
  if (f.Eof()) {
    bad = true;
    err = "unexpected end of file [GetHeaderDetails]";
    return true;
  }
  std::vector<std::int32_t> ints;
  if (!GetDesc(f, nf, h, ints, err)) {
    bad = true;
    err += " [GetHeaderDetails]";
    return true;
  }
  // Remembered before Type changes: the writers use it to give a "2R" or "RL" header back in its
  // own form.
  h->OrigType = h->Type;
  h->LongName = TrimRightBlanks(h->LongName);
  std::string msg;
  bool ok = true;
  if (h->Type == "1C") {
    h->NDim = 1;
    h->NStrings = ints[1];
    h->StringLength = ints[2];
    if (h->NStrings < 0 || h->StringLength < 0) {
      msg = "Bad sizes: " + S(h->NStrings) + " strings of length " + S(h->StringLength);
      ok = false;
    }
  } else if (h->Type == "2I" || h->Type == "2R") {
    h->NRows = ints[1];
    h->NCols = ints[2];
    const std::int64_t n = static_cast<std::int64_t>(h->NRows) * h->NCols;
    if (h->NRows < 0 || h->NCols < 0) {
      msg = "Bad sizes: " + S(h->NRows) + " rows, " + S(h->NCols) + " columns";
      ok = false;
    } else if (n > kMaxElements7) {
      msg = "Array size (" + S(h->NRows) + "*" + S(h->NCols) + ") too large: max is " +
            S(kMaxElements7) + " elements";
      ok = false;
    } else if (std::max<std::int64_t>(n, h->NRows) * 4 > f.Size()) {
      // Every value of a matrix is on file; a larger claim is damage. The row
      // table of integers is made even when there are no columns.
      msg = "Array size (" + S(h->NRows) + "*" + S(h->NCols) + ") larger than the file";
      ok = false;
    }
  } else {
    // ints[k] is the size of dimension k, which goes to position 8 - k.
    for (int k = 1; k <= 7; ++k) h->Dims[PosOf(k)] = ints[static_cast<std::size_t>(k)];
    if (!FindNDim(h, msg)) {
      ok = false;
    } else {
      const std::int64_t n = NumElements7(h->Dims);
      if (n > kMaxElements7) {
        std::string sz;
        for (int k = 1; k <= h->NDim; ++k) sz += (k > 1 ? "*" : "") + S(h->Dims[PosOf(k)]);
        msg = "Array size (" + sz + ") too large: max is " + S(kMaxElements7) + " elements";
        ok = false;
      }
    }
    if (ok && h->Type == "RE") {
      ok = GetREData(f, nf, h, msg);
      // Trailing dimensions of size 1 that the labelling describes stay
      // dimensions: otherwise the header would lose its labelling when saved.
      bool ones = true;
      // A header of sizes 3*1 with a two-dimensional labelling has NDim 1 from FindNDim; positions
      // 1 to 5 hold 1, so NDim becomes 2.
      for (int p = 1; p <= 7 - h->RE.acdim; ++p) ones = ones && h->Dims[p] == 1;
      if (ok && ones) h->NDim = h->RE.acdim;
    }
  }
  // Comes last because the texts it makes need the final NDim and set names. It also turns "RL"
  // into "RE", so ReadHeaderData sees "RE" for both; OrigType keeps the difference.
  if (ok) ok = CompleteHeaderRecord(h, msg);
  if (!ok) {
    err = "At header " + h->Name + "\n" + msg + " [GetHeaderDetails]";
    return false;
  }
  return true;
}

// Like AllocMat7, but the elements are appended as the blocks arrive, so a
// header whose blocks come in storage order is written to memory only once.
bool StartMat7(TMat7& a, const TDims7& d, std::string& err) {
  // The elements are reserved here but not created: Root.Elems starts empty, and its size tells
  // GetRLData how far the array has been filled.
  a = TMat7{};
  for (int p = 1; p <= 7; ++p)
    if (d[p] > kMaxDim7) {
      err = "Dimension too large(" + S(d[p]) + "), max is " + S(kMaxDim7);
      return false;
    }
  a.Dims = d;
  if (d[1] <= 0) return true;
  try {
    a.Root.Elems.reserve(static_cast<std::size_t>(NumElements7(d)));
  } catch (const std::exception&) {
    a = TMat7{};
    err = "Out of Memory";
    return false;
  }
  a.Root.Held = true;
  return true;
}

// Reads full storage: one opening record, then pairs of a range record and a value record, until a
// value record says that it is the last. Blocks in storage order are appended; others are placed
// by position. A failure after the opening record leaves HeadMat empty.
bool GetRLData(LaheyRecordFile& f, bool nf, THeadRec* h, std::string& err) {
  auto fail = [&](const std::string& msg) {
    err = msg + " [GetRLData]";
    h->HeadMat = TMat7{};
    return false;
  };
  Bytes head;
  Bytes el;
  std::int32_t count = 0;
  if (!RecBuf(f, nf, 36, 4, head, el, count, err)) {
    err += " [GetRLData]";
    return false;
  }
  // Full storage holds every value on the file: a larger claim is damage, and
  // reserving an array for it would take memory that no file justifies. (A
  // size beyond any array is StartMat7's to report.)
  bool sizesFit = true;
  for (int p = 1; p <= 7; ++p) sizesFit = sizesFit && h->Dims[p] <= kMaxDim7;
  if (sizesFit && NumElements7(h->Dims) > f.Size() / 4)
    return fail("Cannot read " + S(NumElements7(h->Dims)) + " reals: more than the file holds");
  std::string e;
  if (!StartMat7(h->HeadMat, h->Dims, e)) return fail(e);
  TMat7& m = h->HeadMat;
  std::vector<float>& vals = m.Root.Elems;
  const std::size_t n = static_cast<std::size_t>(NumElements7(h->Dims));
  std::int32_t dk[8];
  // dk counts dimensions 1..7 as the file does, while Dims goes by position.
  for (int k = 1; k <= 7; ++k) dk[k] = h->Dims[PosOf(k)];
  for (;;) {
    if (!RecBuf(f, nf, 60, 4, head, el, count, err)) {
      err += " [GetRLData]";
      h->HeadMat = TMat7{};
      return false;
    }
    std::int32_t lo[8];
    std::int32_t hi[8];
    std::int64_t boxCount = 1;
    for (int k = 1; k <= 7; ++k) {
      lo[k] = RdI(head.data(), static_cast<std::size_t>(2 * k - 1));
      hi[k] = RdI(head.data(), static_cast<std::size_t>(2 * k));
      // An upper bound one below the lower is allowed and means an empty range, the form in which
      // WriteRealFull stores a dimension of size 0.
      if (lo[k] < 1 || hi[k] > dk[k] || hi[k] < lo[k] - 1)
        return fail("Block range " + S(lo[k]) + ".." + S(hi[k]) + " of dimension " + S(k) +
                    " outside 1.." + S(dk[k]));
      boxCount *= hi[k] - lo[k] + 1;
    }
    if (!RecBuf(f, nf, 4, 4, head, el, count, err)) {
      err += " [GetRLData]";
      h->HeadMat = TMat7{};
      return false;
    }
    const std::int32_t toCome = RdI(head.data(), 0);
    // The number of values must equal the size of the box before anything is copied, or the copy
    // would run past the record.
    if (count != boxCount) return fail("RL record wrong length");
    if (boxCount > 0) {
      // The box is one run in storage when every dimension below the highest
      // one it spans is covered whole.
      int top = 1;
      for (int k = 1; k <= 7; ++k)
        if (hi[k] > lo[k]) top = k;
      bool contiguous = true;
      for (int k = 1; k < top; ++k)
        if (lo[k] != 1 || hi[k] != dk[k]) contiguous = false;
      // Dimension 1 varies fastest. In an array 3*4*2 the block 1..3, 2..4, 1..1 starts at (0 * 4
      // + 1) * 3 = 3 and has 9 values; dimension 1 is covered whole, so the block is one run.
      std::int64_t off = 0;
      for (int k = 7; k >= 1; --k) off = off * dk[k] + (lo[k] - 1);
      const auto uoff = static_cast<std::size_t>(off);
      const auto ucnt = static_cast<std::size_t>(boxCount);
      if (contiguous && uoff == vals.size()) {
        // Blocks in storage order are appended: memory is filled once, in order.
        vals.resize(uoff + ucnt);
        m.NumNaN += CopyReals(vals.data() + uoff, el.data(), ucnt);
      } else {
        // A block out of order needs the array at full size first. From then on vals.size() is n,
        // so later blocks take this path too, even if they follow one another.
        if (vals.size() < n) vals.resize(n, 0.0f);
        if (contiguous) {
          m.NumNaN += CopyReals(vals.data() + uoff, el.data(), ucnt);
        } else {
          // Runs along dimension 1, in file order.
          const std::size_t run = static_cast<std::size_t>(hi[1] - lo[1] + 1);
          // Steps through the box like an odometer: dimension 1 is copied as a run, dimension 2
          // advances first, and a dimension past its upper bound goes back to its lower one and
          // carries into the next. Carrying out of dimension 7 ends the block.
          std::int32_t idx[8];
          for (int k = 1; k <= 7; ++k) idx[k] = lo[k];
          std::size_t src = 0;
          for (;;) {
            std::int64_t o = 0;
            for (int k = 7; k >= 1; --k) o = o * dk[k] + (idx[k] - 1);
            m.NumNaN += CopyReals(vals.data() + o, el.data() + 4 * src, run);
            src += run;
            int k = 2;
            while (k <= 7 && ++idx[k] > hi[k]) {
              idx[k] = lo[k];
              ++k;
            }
            if (k > 7) break;
          }
        }
      }
    }
    if (toCome == 1) break;
  }
  // Places after the last appended block hold 0, as do the gaps left by blocks out of order.
  if (vals.size() < n) vals.resize(n, 0.0f);
  return true;
}

// Reads sparse storage: the array starts as zeros and the records name the positions to fill. The
// opening record gives the number of entries and the byte sizes of integers and reals, both of
// which must be 4.
bool GetRLSparseData(LaheyRecordFile& f, bool nf, THeadRec* h, std::string& err) {
  auto fail = [&](const std::string& msg) {
    err = msg + " [GetRLSparseData]";
    h->HeadMat = TMat7{};
    return false;
  };
  Bytes head;
  Bytes el;
  std::int32_t count = 0;
  if (!RecBuf(f, nf, 12, 1, head, el, count, err)) {
    err += " [GetRLSparseData]";
    return false;
  }
  const std::int32_t nnz = RdI(head.data(), 0);
  const std::int32_t isz = RdI(head.data(), 1);
  const std::int32_t rsz = RdI(head.data(), 2);
  if (isz != 4 || rsz != 4)
    return fail("Expected 4 byte integer and reals: found " + S(isz) + "  " + S(rsz));
  std::string e;
  if (!StartMat7(h->HeadMat, h->Dims, e)) return fail(e);
  TMat7& m = h->HeadMat;
  m.Root.Elems.resize(m.Root.Elems.capacity(), 0.0f);
  const std::int64_t n = static_cast<std::int64_t>(m.Root.size());
  if (nnz < 0 || nnz > n) return fail("NNZ(" + S(nnz) + ") not in 0.." + S(n));
  float* vals = m.Root.data();
  std::int64_t nread = 0;
  for (;;) {
    if (!RecBuf(f, nf, 12, 4, head, el, count, err)) {
      err += " [GetRLSparseData]";
      h->HeadMat = TMat7{};
      return false;
    }
    const std::int32_t toCome = RdI(head.data(), 0);
    const std::int32_t tot = RdI(head.data(), 1);
    const std::int32_t here = RdI(head.data(), 2);
    if (here != count / 2)
      return fail("Nhere(" + S(here) + ") <>(Extra(" + S(count) + ") div 2) at KREC=" + S(toCome));
    if (tot != nnz) return fail("TOTAL <> NNZ");
    // A record carries its positions first and its values after them. With 3 entries there are 6
    // words, and the values begin at byte 12.
    const unsigned char* pos = el.data();
    const unsigned char* val = el.data() + 4 * static_cast<std::size_t>(here);
    for (std::int32_t i = 0; i < here; ++i) {
      const std::int32_t p = RdI(pos, static_cast<std::size_t>(i));
      // Positions count from 1 in storage order and come from the file, so they are checked before
      // one is used as an index.
      if (p < 1 || p > n) return fail("Sparse position " + S(p) + " outside 1.." + S(n));
      m.NumNaN += CopyReals(vals + (p - 1), val + 4 * static_cast<std::size_t>(i), 1);
    }
    nread += here;
    if (toCome == 1) break;
  }
  // The entries read must add up to the announced number; a file whose records end early is
  // refused instead of being read as zeros.
  if (nread != nnz) return fail("NRead(" + S(nread) + ") <> NNZ(" + S(nnz) + ")");
  return true;
}

// Matrix records of head 28: blocks of rows r1..r2 and columns c1..c2, values
// column by column. put(r, c, bytes) stores one value.
template <class Put>
bool GetMatrixBlocks(LaheyRecordFile& f, bool nf, std::int32_t nRows, std::int32_t nCols,
                     const char* what, Put put, std::string& err) {
  // Shared by the "2I" and "2R" readers. An upper bound one below the lower means an empty block,
  // the form in which the writers store a matrix without rows or columns. The last record has
  // toCome 1.
  for (;;) {
    Bytes head;
    Bytes el;
    std::int32_t count = 0;
    if (!RecBuf(f, nf, 28, 4, head, el, count, err)) return false;
    const std::int32_t toCome = RdI(head.data(), 0);
    const std::int32_t r1 = RdI(head.data(), 3);
    const std::int32_t r2 = RdI(head.data(), 4);
    const std::int32_t c1 = RdI(head.data(), 5);
    const std::int32_t c2 = RdI(head.data(), 6);
    if (r1 < 1 || r2 > nRows || r2 < r1 - 1 || c1 < 1 || c2 > nCols || c2 < c1 - 1) {
      err = "Block rows " + S(r1) + ".." + S(r2) + ", columns " + S(c1) + ".." + S(c2) +
            " outside " + S(nRows) + "*" + S(nCols);
      return false;
    }
    // Checked before the loops, which step through the values by k without looking at the record's
    // length.
    const std::int64_t want = static_cast<std::int64_t>(r2 - r1 + 1) * (c2 - c1 + 1);
    if (count != want) {
      err = std::string(what) + " record wrong length";
      return false;
    }
    std::size_t k = 0;
    for (std::int32_t c = c1; c <= c2; ++c)
      for (std::int32_t r = r1; r <= r2; ++r) put(r, c, el.data() + 4 * k++);
    if (toCome == 1) return true;
  }
}

// IntData is indexed [row][column] from 1, while the file holds the values column by column; the
// callback does the turning round. A failure leaves no partial matrix.
bool Get2IData(LaheyRecordFile& f, bool nf, THeadRec* h, std::string& err) {
  h->IntData.Reset();
  if (!AllocIntArr2(h->IntData, h->NRows, h->NCols, err)) {
    err += " [Get2IData]";
    return false;
  }
  TIntArr2& a = h->IntData;
  if (!GetMatrixBlocks(f, nf, h->NRows, h->NCols, "2I",
                       [&a](std::int32_t r, std::int32_t c, const unsigned char* p) {
                         std::memcpy(&a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], p, 4);
                       },
                       err)) {
    a.Reset();
    err += " [Get2IData]";
    return false;
  }
  return true;
}

// Keeps the values column by column from 0, the layout Turn2RtoRL moves into HeadMat unchanged.
// With 4 rows, row 2 of column 3 goes to 1 + 4 * 2 = 9.
bool Get2RData(LaheyRecordFile& f, bool nf, THeadRec* h, T2RMat& mat, std::string& err) {
  mat = T2RMat{};
  try {
    mat.Vals.assign(static_cast<std::size_t>(h->NRows) * static_cast<std::size_t>(h->NCols), 0.0f);
  } catch (const std::bad_alloc&) {
    err = "Out of Memory [Get2RData]";
    return false;
  }
  mat.NRows = h->NRows;
  mat.NCols = h->NCols;
  float* v = mat.Vals.data();
  const std::size_t nr = static_cast<std::size_t>(h->NRows);
  if (!GetMatrixBlocks(f, nf, h->NRows, h->NCols, "2R",
                       [v, nr](std::int32_t r, std::int32_t c, const unsigned char* p) {
                         std::memcpy(v + static_cast<std::size_t>(r - 1) + nr * static_cast<std::size_t>(c - 1), p, 4);
                       },
                       err)) {
    mat = T2RMat{};
    err += " [Get2RData]";
    return false;
  }
  return true;
}

// An open file with the record layout found for it. nf has to go along with each record read from
// f, since the reading of a record depends on the layout.
struct ReadFile {
  LaheyRecordFile f;
  bool nf = false;
};

bool OpenHar(ReadFile& rf, const std::string& fileName, std::string& err) {
  return OpenLaheyFile(rf.f, fileName, rf.nf, err);
}

}  // namespace

// The one place that says how many integers a descriptor carries, used by reader and writer alike:
// the number of sizes followed by seven sizes for real arrays, or by two for texts and matrices.
// Sparse storage is accepted for real arrays alone.
bool GetIntsExpected(const std::string& type, const std::string& storage, std::int32_t& n,
                     std::string& err) {
  n = 0;
  if (type == "RL" || type == "RE") {
    if (storage == "FULL" || storage == "SPSE") {
      n = 8;
      return true;
    }
  } else if (type == "1C" || type == "2I" || type == "2R") {
    if (storage == "FULL") {
      n = 3;
      return true;
    }
  } else {
    err = "Unrecognized Data Type " + type + " [GetIntsExpected]";
    return false;
  }
  err = "Unrecognized Storage Method: " + storage + " [GetIntsExpected]";
  return false;
}

// Reads the data of a header whose descriptor GetHeaderDetails has just read, so the file must
// stand directly after it. Type and Storage choose the reader.
bool ReadHeaderData(LaheyRecordFile& f, bool nf, THeadRec* h, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [ReadHeaderData]";
    return false;
  }
  if (h->OrigType.empty()) h->OrigType = h->Type;
  bool ok = true;
  if (IsRealType(h->Type)) {
    if (h->Storage == "FULL") {
      ok = GetRLData(f, nf, h, err);
    } else if (h->Storage == "SPSE") {
      ok = GetRLSparseData(f, nf, h, err);
    } else {
      err = "Unrecognized Storage Method: \"" + h->Storage + "\"";
      ok = false;
    }
    // GetHeaderDetails has turned "RL" into "RE" already, so this serves a caller that passes a
    // header still marked "RL".
    if (ok && h->Type == "RL") ok = TurnRLtoRE(h, err);
  } else if (h->Type == "2I") {
    ok = Get2IData(f, nf, h, err);
  } else if (h->Type == "2R") {
    T2RMat mat;
    // The matrix passes through "RL" to "RE". CompleteHeaderRecord runs again because the sizes
    // and texts were made for a matrix the first time.
    ok = Get2RData(f, nf, h, mat, err) && Turn2RtoRL(h, mat, err) && TurnRLtoRE(h, err) &&
         CompleteHeaderRecord(h, err);
  } else if (h->Type == "1C") {
    ok = GetHarStrings(f, nf, h->NStrings, h->StringLength, h->StringRec, err);
    if (!ok) err += " [Get1CData]";
  } else {
    err = "Bad HeadType: " + h->Type;
    ok = false;
  }
  if (!ok) err += " [ReadHeaderData:" + h->Name + "]";
  return ok;
}

bool GetHeaderRecord(LaheyRecordFile& f, bool nf, bool tolerant, THeadRec* h, bool& found,
                     bool& badSeen, std::string& err) {
  // Goes on to the next header it can use. A true result with found false means that there are no
  // more headers. In tolerant mode a header with a bad descriptor is passed over and noted in
  // badSeen, which is set here but not cleared; that is left to the caller.
  found = false;
  err.clear();
  for (;;) {
    if (f.Eof()) return true;
    std::string name;
    bool got = false;
    if (!GetHead(f, name, got, nf, err)) {
      err += " [GetHeaderRecord]";
      return false;
    }
    if (!got) return true;
    *h = THeadRec{};
    // The record was wiped just before, so nothing of a skipped header stays in it.
    h->Name = name;
    bool bad = false;
    if (!GetHeaderDetails(f, nf, h, bad, err)) {
      err += " [GetHeaderRecord]";
      return false;
    }
    if (!bad) {
      found = true;
      err.clear();
      return true;
    }
    badSeen = true;
    if (!tolerant) {
      err = "Bad details at header \"" + name + "\"\n" + err + " [GetHeaderRecord]";
      return false;
    }
  }
}

// Adds the headers of a file to those h holds. Reserved headers with a slot of their own replace
// the ones in h, and NewFujitsu takes the layout of this file, which is then the layout h is
// written in. After an error the headers read up to that point stay in h; ReadHarFile avoids this
// by reading into a new record.
bool ReadMoreIntoHarFile(const std::string& fileName, THarData* h, bool sort, bool tolerant,
                         bool& skipped, std::string& err) {
  err.clear();
  skipped = false;
  if (CheckNotNil(h, err)) {
    err += " [ReadMoreIntoHarFile]";
    return false;
  }
  ReadFile rf;
  bool ok = OpenHar(rf, fileName, err);
  if (ok) h->NewFujitsu = rf.nf;
  while (ok && !rf.f.Eof()) {
    PHeadRec r = NewHeadRec();
    bool found = false;
    bool bad = false;
    ok = GetHeaderRecord(rf.f, rf.nf, tolerant, r.get(), found, bad, err);
    if (bad) skipped = true;
    if (!ok || !found) break;
    ok = ReadHeaderData(rf.f, rf.nf, r.get(), err);
    if (!ok) break;
    if (r->Name == "XXCD") {
      h->XXCD = std::move(r);
    } else if (r->Name == "XXCR") {
      h->XXCR = std::move(r);
    } else if (r->Name == "XXHS") {
      h->XXHS = std::move(r);
    } else if (r->Name == "XXFF") {
      // Kept apart from Headers, and WriteHarFile does not write it.
      h->XXFF = std::move(r);
    } else if (h->NHeaders >= MaxHeaders) {
      err = kTooManyHeaders;
      ok = false;
    } else {
      h->Headers[static_cast<std::size_t>(++h->NHeaders)] = std::move(r);
    }
  }
  if (ok) ok = CompleteHarFile(h, sort, err);
  rf.f.Close();
  if (!ok) err += " [ReadMoreIntoHarFile]";
  return ok;
}

bool ReadHarFile(const std::string& fileName, PHarData& h, bool sort, bool tolerant,
                 bool& skipped, std::string& err) {
  skipped = false;
  if (CheckIsNil(h.get(), err)) {
    err += " [ReadHarFile]";
    return false;
  }
  // Read into a record of its own, so h is set on success alone.
  PHarData f = std::make_unique<THarData>();
  if (!ReadMoreIntoHarFile(fileName, f.get(), sort, tolerant, skipped, err)) {
    err += " [ReadHarFile]";
    return false;
  }
  auto first = f->Headers.begin() + 1;
  // Done even without sort, so reserved headers come first in either case; the order within both
  // groups is kept.
  std::stable_partition(first, first + f->NHeaders,
                        [](const PHeadRec& r) { return r && r->Name.compare(0, 2, "XX") == 0; });
  h = std::move(f);
  return true;
}

// Reads the first header with this name and leaves the rest of the file unread. A name that is not
// there is no error: the result is true and head stays nil, so callers must test head.
bool ReadHeaderFromHarFile(const std::string& fileName, const std::string& headName,
                           bool tolerant, PHeadRec& head, std::string& err) {
  const std::string tag = " [ReadHeaderFromHarFile:" + headName + "]";
  if (CheckIsNil(head.get(), err)) {
    err += tag;
    return false;
  }
  ReadFile rf;
  if (!OpenHar(rf, fileName, err)) {
    err += tag;
    return false;
  }
  std::string want;
  MakeHeaderName4(headName, want);
  for (;;) {
    std::string name;
    bool got = false;
    if (!GetHead(rf.f, name, got, rf.nf, err)) break;
    if (!got) {
      rf.f.Close();
      return true;
    }
    // Going straight to the next name relies on GetHead to pass over the records of the header not
    // read.
    if (name != want) continue;
    PHeadRec r = NewHeadRec();
    r->Name = name;
    bool bad = false;
    if (!GetHeaderDetails(rf.f, rf.nf, r.get(), bad, err)) break;
    if (bad) {
      // A later header of the same name can still serve.
      if (tolerant) continue;
      err = "Bad details at header \"" + name + "\"\n" + err;
      break;
    }
    if (!ReadHeaderData(rf.f, rf.nf, r.get(), err)) break;
    rf.f.Close();
    head = std::move(r);
    return true;
  }
  rf.f.Close();
  err += tag;
  return false;
}

namespace {

// Shared scan of the list readers. wantAll: read every "1C" and "2I" header too.
bool ReadListed(const std::string& fileName, const std::vector<std::string>& names,
                std::int32_t n, bool tolerant, bool someReals, std::int32_t& numFound,
                std::int32_t& numRead, bool& allFound, THarData* h, std::string& err) {
  // n is the highest index wanted in names, which counts from 0: n = 0 asks for one name, and n =
  // -1 for none, which is accepted with someReals alone.
  numFound = 0;
  numRead = 0;
  allFound = false;
  const std::int64_t wanted = static_cast<std::int64_t>(n) + 1;
  if (wanted <= 0 && !someReals) {
    err = "No headers to find";
    return false;
  }
  if (wanted > MaxHeadersToFind) {
    err = "Too many headers to find";
    return false;
  }
  const std::size_t nw = static_cast<std::size_t>(std::max<std::int64_t>(wanted, 0));
  if (names.size() < nw) {
    err = "Fewer names given than asked for";
    return false;
  }
  if (CheckNotNil(h, err)) return false;
  std::vector<std::string> want(nw);
  std::vector<bool> found(nw, false);
  for (std::size_t i = 0; i < nw; ++i) MakeHeaderName4(names[i], want[i]);
  ReadFile rf;
  if (!OpenHar(rf, fileName, err)) return false;
  bool ok = true;
  while (ok) {
    // Without someReals the search can end once the list is complete, and the rest of the file is
    // not read.
    if (!someReals && numFound == static_cast<std::int32_t>(nw)) break;
    std::string name;
    bool got = false;
    ok = GetHead(rf.f, name, got, rf.nf, err);
    if (!ok || !got) break;
    std::size_t idx = nw;
    // An entry that has been found is not matched again, so a name listed twice stands for two
    // headers of that name.
    for (std::size_t i = 0; i < nw; ++i)
      if (!found[i] && want[i] == name) {
        idx = i;
        break;
      }
    if (!someReals && idx == nw) continue;
    PHeadRec r = NewHeadRec();
    r->Name = name;
    bool bad = false;
    ok = GetHeaderDetails(rf.f, rf.nf, r.get(), bad, err);
    if (!ok) break;
    if (bad) {
      if (tolerant) continue;
      err = "Bad details at header \"" + name + "\"\n" + err;
      ok = false;
      break;
    }
    const bool simple = r->Type == "1C" || r->Type == "2I";
    // The descriptor had to be read to learn the type; a real header that was not asked for is
    // dropped before its data is read.
    if (someReals && !simple && idx == nw) continue;
    ok = ReadHeaderData(rf.f, rf.nf, r.get(), err) && AddHeaderNil(h, r, err);
    if (!ok) break;
    ++numRead;
    // numRead counts headers taken into h and numFound the entries of the list, so with someReals
    // numRead can be larger.
    if (idx < nw) {
      found[idx] = true;
      ++numFound;
    }
  }
  rf.f.Close();
  if (!ok) return false;
  allFound = numFound == static_cast<std::int32_t>(nw);
  err.clear();
  // On success err lists the missing names: joined by "*" for the plain list, such as "ABCD*EFGH",
  // and with a "*" after each name for someReals, such as "ABCD*EFGH*".
  bool firstMissing = true;
  for (std::size_t i = 0; i < nw; ++i) {
    if (found[i]) continue;
    if (someReals) {
      err += want[i] + "*";
    } else {
      if (!firstMissing) err += "*";
      err += want[i];
    }
    firstMissing = false;
  }
  return true;
}

}  // namespace

bool ReadListofHeadersFromHarFile(const std::string& fileName,
                                  const std::vector<std::string>& names, std::int32_t n,
                                  bool tolerant, std::int32_t& numRead, bool& allFound,
                                  THarData* h, std::string& err) {
  std::int32_t numFound = 0;
  if (!ReadListed(fileName, names, n, tolerant, false, numFound, numRead, allFound, h, err)) {
    err += " [ReadListofHeadersFromHarFile]";
    return false;
  }
  return true;
}

bool ReadHarFileOnlySomeRealHeaders(const std::string& fileName,
                                    const std::vector<std::string>& names, std::int32_t n,
                                    bool tolerant, std::int32_t& numFound,
                                    std::int32_t& numRead, bool& allFound, THarData* h,
                                    std::string& err) {
  if (!ReadListed(fileName, names, n, tolerant, true, numFound, numRead, allFound, h, err)) {
    err += " [ReadHarFileOnlySomeRealHeaders]";
    return false;
  }
  return true;
}

// Collects the names in file order without reading descriptors or data. A failure gives an empty
// list and not a partial one.
bool ListHeads(const std::string& fileName, std::vector<std::string>& names,
               std::int32_t& count, std::string& err) {
  names.clear();
  count = 0;
  ReadFile rf;
  bool ok = OpenHar(rf, fileName, err);
  while (ok) {
    std::string name;
    bool got = false;
    ok = GetHead(rf.f, name, got, rf.nf, err);
    if (!ok || !got) break;
    if (count >= MaxHeaders) {
      err = kTooManyHeaders;
      ok = false;
      break;
    }
    names.push_back(name);
    ++count;
  }
  rf.f.Close();
  if (!ok) {
    names.clear();
    count = 0;
    err += " [ListHeads]";
  }
  return ok;
}

// Reads a whole file strictly and sorted, then keeps the real headers that have elements, with
// zero test and summary made. h must be nil and is set at the end, so it stays nil on failure.
bool GetRealDetails(const std::string& fileName, PHarData& h, std::string& err) {
  bool skipped = false;
  PHarData f;
  if (CheckIsNil(h.get(), err) || !ReadHarFile(fileName, f, true, false, skipped, err)) {
    err += " [GetRealDetails]";
    return false;
  }
  for (std::int32_t i = 1; i <= f->NHeaders; ++i) {
    PHeadRec& r = f->Headers[static_cast<std::size_t>(i)];
    if (!r) continue;
    if (!IsRealType(r->Type) || r->NumElements <= 0 || r->HeadMat.Root.size() == 0) {
      // Reset in place and closed up by PurgeNilHeaders afterwards, so that the numbering does not
      // shift under the loop.
      r.reset();
      continue;
    }
    bool zero = false;
    if (!testzero7(r->HeadMat, zero, err) || !GetSummary7(r->HeadMat, err)) {
      err += " [GetRealDetails]";
      return false;
    }
    r->AllZero = zero;
    r->SummaryDone = true;
  }
  PurgeNilHeaders(f.get(), err);
  for (std::int32_t i = 1; i <= f->NHeaders; ++i) {
    THeadRec* r = f->Headers[static_cast<std::size_t>(i)].get();
    const std::size_t a = r->LongName.find('#');
    if (a == std::string::npos) continue;
    // A long name "GDP#Gross product#note" gives the short label "GDP" and leaves "Gross product"
    // as the long name; text after a second "#" is dropped. The label is cut to 15 bytes.
    r->ShortLabel = TrimBlanks(r->LongName.substr(0, a)).substr(0, 15);
    const std::size_t b = r->LongName.find('#', a + 1);
    const std::string rest =
        b == std::string::npos ? r->LongName.substr(a + 1) : r->LongName.substr(a + 1, b - a - 1);
    r->LongName = CutUtf8(TrimBlanks(rest), MaxLongNameLen);
  }
  err.clear();
  h = std::move(f);
  return true;
}

bool GetStringFromHarFile(const std::string& fileName, const std::string& headName,
                          bool tolerant, bool& found, std::string& text,
                          std::int32_t greatestLength, std::string& err) {
  // Fetches the first text of a "1C" header. found false with a true result means that the header
  // is missing or of another type, while a text header whose first text is empty is an error.
  found = false;
  text.clear();
  PHeadRec r;
  if (!ReadHeaderFromHarFile(fileName, headName, tolerant, r, err)) {
    err += " [GetStringFromHarFile]";
    return false;
  }
  if (!r || r->Type != "1C") return true;
  if (r->StringRec.IsNil()) {
    err = "Rec=nil [GetStringFromHarFile]";
    return false;
  }
  if (r->NStrings < 1 || r->StringRec.High() < 1 || r->StringRec[1].empty()) {
    err = "Rec1=nil [GetStringFromHarFile]";
    return false;
  }
  // Cut first and trimmed after, so blanks that the cut leaves at the end go too. A negative
  // greatestLength counts as 0.
  text = TrimRightBlanks(r->StringRec[1].substr(0, static_cast<std::size_t>(std::max(greatestLength, 0))));
  found = true;
  return true;
}

bool GetSingleFromHarFile(const std::string& fileName, const std::string& headName,
                          bool tolerant, bool& found, float& value, std::string& err) {
  found = false;
  value = 0;
  PHeadRec r;
  if (!ReadHeaderFromHarFile(fileName, headName, tolerant, r, err)) {
    err += " [GetSingleFromHarFile]";
    return false;
  }
  // Testing for "RE" covers the other real types too, since ReadHeaderData hands them over as
  // "RE". The value is the first in storage order, element 1 of each dimension.
  if (r && r->Type == "RE" && r->HeadMat.Root.size() > 0) {
    value = r->HeadMat.Root[0];
    found = true;
  }
  return true;
}

// ============================================================================
// Writing
// ============================================================================

namespace {

// The name is a record of its own in front of the descriptor, four bytes wide, which GetHead reads
// back.
bool WriteName(LaheyRecordFile& f, const THeadRec* h, bool nf, std::string& err) {
  const std::string n = Pad(h->Name, 4);
  return WriteLaheyRec(f, n.data(), 4, nf, err);
}

// The texts go into a single record, so their total size must stay within MaxHarBuf, the limit
// GetHarStrings applies on reading. The checks come before the first record is written.
bool Write1CData(LaheyRecordFile& f, const THeadRec* h, bool nf, std::string& err) {
  auto fail = [&](const std::string& msg) {
    err = msg + " [Write1CData]";
    return false;
  };
  if (h->Type != "1C") return fail("Not a String Header");
  if (h->StringLength <= 0) return fail("LenString<=0");
  if (h->NStrings < 0) return fail("NStrings<0");
  if (h->NStrings > 0 && (h->StringRec.IsNil() || h->StringRec.High() < h->NStrings))
    return fail("StringRec=nil");
  const std::int64_t total = static_cast<std::int64_t>(h->NStrings) * h->StringLength;
  if (total > MaxHarBuf) return fail("Too much text: " + S(total) + " bytes");
  const std::int32_t ints[3] = {2, h->NStrings, h->StringLength};
  if (!WriteName(f, h, nf, err) || !WriteDesc(f, h->Type, h->Storage, h->LongName, ints, 3, nf, err)) {
    err += " [Write1CData]";
    return false;
  }
  const std::size_t len = static_cast<std::size_t>(h->StringLength);
  std::string buf(static_cast<std::size_t>(total), ' ');
  for (std::int32_t i = 1; i <= h->NStrings; ++i) {
    const std::string& s = h->StringRec[static_cast<std::size_t>(i)];
    // buf starts as blanks, so a short text is padded and a long one is cut at StringLength.
    std::memcpy(buf.data() + (i - 1) * len, s.data(), std::min(len, s.size()));
  }
  // The first 1 marks the last record; the total and the number in this record are equal because
  // there is just one.
  const std::int32_t head[3] = {1, h->NStrings, h->NStrings};
  if (!WriteRecBuf(f, head, 12, buf.data(), h->NStrings, h->StringLength, nf, err)) {
    err += " [Write1CData]";
    return false;
  }
  return true;
}

bool Write2IData(LaheyRecordFile& f, const THeadRec* h, bool nf, std::string& err) {
  auto fail = [&](const std::string& msg) {
    err = msg + " [Write2IData]";
    return false;
  };
  if (h->Type != "2I") return fail("Not a 2I Header");
  const std::int32_t nr = h->NRows;
  const std::int32_t nc = h->NCols;
  if (nr >= 1 && nc >= 1) {
    if (h->IntData.size() < static_cast<std::size_t>(nr) + 1) return fail("IntData=nil");
    // IntData counts from 1 in both directions, so nr rows need nr + 1 entries and nc columns nc +
    // 1. The loops below index without checks of their own.
    for (std::int32_t r = 1; r <= nr; ++r)
      if (h->IntData[static_cast<std::size_t>(r)].size() < static_cast<std::size_t>(nc) + 1)
        return fail("IntData=nil");
  }
  const std::int32_t ints[3] = {2, nr, nc};
  if (!WriteName(f, h, nf, err) || !WriteDesc(f, h->Type, h->Storage, h->LongName, ints, 3, nf, err)) {
    err += " [Write2IData]";
    return false;
  }
  if (nr < 1 || nc < 1) {
    // Without rows or columns one record still follows the descriptor, with a range such as 1..0
    // that GetMatrixBlocks accepts as empty.
    const std::int32_t head[7] = {1, nr, nc, 1, nr, 1, nc};
    if (!WriteRecBuf(f, head, 28, nullptr, 0, 4, nf, err)) {
      err += " [Write2IData]";
      return false;
    }
    return true;
  }
  // Whole columns go to a record. With 3000 rows per is 2, and 5 columns take 3 records, 1-2, 3-4
  // and 5, numbered 3, 2, 1. With more than 7000 rows the division gives 0 and per is raised to 1.
  const std::int32_t per = std::max(1, kFullBlock / nr);
  const std::int32_t blocks = (nc + per - 1) / per;
  std::vector<std::int32_t> buf;
  std::int32_t c1 = 1;
  for (std::int32_t b = blocks; b >= 1; --b) {
    const std::int32_t c2 = std::min(nc, c1 + per - 1);
    buf.clear();
    for (std::int32_t c = c1; c <= c2; ++c)
      for (std::int32_t r = 1; r <= nr; ++r)
        buf.push_back(h->IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
    const std::int32_t head[7] = {b, nr, nc, 1, nr, c1, c2};
    if (!WriteRecBuf(f, head, 28, buf.data(), static_cast<std::int32_t>(buf.size()), 4, nf, err)) {
      err += " [Write2IData]";
      return false;
    }
    c1 = c2 + 1;
  }
  return true;
}

// The sizes a "2R" matrix of rows x cols takes as an array when it is read.
TDims7 MatrixDims(std::int32_t rows, std::int32_t cols) {
  // Must make the same choice as Turn2RtoRL. If the two differed, WritesAsMatrix would fail for a
  // matrix nobody changed, and it would be saved as an array.
  TDims7 d = TInt7::Filled(1);
  if (rows < 2) {
    d[7] = cols;
  } else {
    d[7] = rows;
    d[6] = cols;
  }
  return d;
}

bool NoSetsGiven(const THeadRec* h) {
  // StName goes by dimension and the other two by position, but the loop covers all seven of both,
  // so one index serves for the three.
  for (int k = 1; k <= 7; ++k)
    if (!h->RE.StName[k].empty() || h->SetElements[k] || !h->DimNames[k].empty()) return false;
  return true;
}

// A real matrix that came from a "2R" header goes back as one while it keeps
// its rows and columns and has been given no sets: the programs that wrote it
// read it back as a matrix, and a file saved unchanged reads back the same.
bool WritesAsMatrix(const THeadRec* h) {
  return h->OrigType == "2R" && IsRealType(h->Type) && h->NRows >= 0 && h->NCols >= 0 &&
         h->Dims == MatrixDims(h->NRows, h->NCols) && NoSetsGiven(h);
}

// A real array read from an "RL" header (no sets) stays one while it has been
// given none.
bool WritesUnlabelled(const THeadRec* h) { return h->OrigType == "RL" && NoSetsGiven(h); }

bool Write2RData(LaheyRecordFile& f, const THeadRec* h, bool nf, std::string& err) {
  auto fail = [&](const std::string& msg) {
    err = msg + " [Write2RData]";
    return false;
  };
  const std::int32_t nr = h->NRows;
  const std::int32_t nc = h->NCols;
  const std::int64_t n = static_cast<std::int64_t>(nr) * nc;
  // The values are written straight from HeadMat, so their number must be rows * columns.
  if (n > 0 && (!h->HeadMat.HoldsData() || static_cast<std::int64_t>(h->HeadMat.Root.size()) != n))
    return fail("HeadMat sizes differ from the header's");
  const std::int32_t ints[3] = {2, nr, nc};
  if (!WriteName(f, h, nf, err) || !WriteDesc(f, "2R", "FULL", h->LongName, ints, 3, nf, err)) {
    err += " [Write2RData]";
    return false;
  }
  if (n <= 0) {
    const std::int32_t head[7] = {1, nr, nc, 1, nr, 1, nc};
    if (!WriteRecBuf(f, head, 28, nullptr, 0, 4, nf, err)) {
      err += " [Write2RData]";
      return false;
    }
    return true;
  }
  // Whole columns to a record, as the integer matrices; the values are held
  // column by column already.
  const std::int32_t per = std::max(1, kFullBlock / nr);
  const std::int32_t blocks = (nc + per - 1) / per;
  const float* v = h->HeadMat.Root.data();
  std::int32_t c1 = 1;
  for (std::int32_t b = blocks; b >= 1; --b) {
    const std::int32_t c2 = std::min(nc, c1 + per - 1);
    const std::int32_t head[7] = {b, nr, nc, 1, nr, c1, c2};
    // With 3000 rows, the block starting at column 3 begins at value 3000 * 2 = 6000.
    const float* first = v + static_cast<std::size_t>(nr) * static_cast<std::size_t>(c1 - 1);
    if (!WriteRecBuf(f, head, 28, first, nr * (c2 - c1 + 1), 4, nf, err)) {
      err += " [Write2RData]";
      return false;
    }
    c1 = c2 + 1;
  }
  return true;
}

// Writes the set record in the layout GetREData reads, followed by one label record for each
// distinct "k" set. WriteRealStart has checked the labelling with ValidREDetails before, so acdim
// is within 0..7 and the names are present.
bool WriteOrgREData(LaheyRecordFile& f, const THeadRec* h, bool nf, std::string& err) {
  auto fail = [&](const std::string& msg) {
    err = msg + " [WriteOrgREData]";
    return false;
  };
  const TREDetails& r = h->RE;
  const int D = r.acdim;
  for (int k = 1; k <= D; ++k) {
    if (r.RDelst[k] != 'k') continue;
    const PStrVecShared& v = h->SetElements[PosOf(k)];
    if (!v) return fail("nil SetElements for i=" + S(k));
    if (v->High() < h->Dims[PosOf(k)]) return fail("Too few SetElements for i=" + S(k));
  }
  // Holds the dimensions whose labels are written, the first one over each exactly spelled name.
  // For REG, REG, COM, with labels known, it holds 1 and 3, and the record announces 2 sets, a
  // count that GetREData checks.
  std::vector<int> opened;
  for (int k = 1; k <= D; ++k) {
    if (r.RDelst[k] != 'k') continue;
    bool fresh = true;
    for (int i = 1; i < k; ++i)
      if (r.RDelst[i] == 'k' && r.StName[i] == r.StName[k]) fresh = false;
    if (fresh) opened.push_back(k);
  }
  // Element names are stored packed in dimension order, without gaps for other dimensions;
  // GetREData hands them out in the same order.
  std::vector<int> edims;
  for (int k = 1; k <= D; ++k)
    if (r.RDelst[k] == 'e') edims.push_back(k);
  std::string rec;
  auto putI = [&rec](std::int32_t v) { rec.append(reinterpret_cast<const char*>(&v), 4); };
  putI(static_cast<std::int32_t>(opened.size()));
  putI(r.acdmkn ? -1 : 0);
  putI(D);
  rec += Pad(r.CoeffName, 12);
  // True is stored as -1; GetREData takes anything but 0 as true.
  putI(r.stknow ? -1 : 0);
  for (int k = 1; k <= D; ++k) rec += Pad(r.StName[k], 12);
  for (int k = 1; k <= D; ++k) rec += r.RDelst[k];
  for (int k = 1; k <= D; ++k) putI(r.elno[k]);
  putI(static_cast<std::int32_t>(edims.size()));
  for (int k : edims) rec += Pad(r.eltnam[k], 12);
  if (!WriteRecBuf(f, nullptr, 0, rec.data(), static_cast<std::int32_t>(rec.size()), 1, nf, err)) {
    err += " [WriteOrgREData]";
    return false;
  }
  for (int k : opened) {
    const std::int32_t n = h->Dims[PosOf(k)];
    const TPStrVec& v = *h->SetElements[PosOf(k)];
    // Labels are 12 bytes wide on file; the blanks in buf pad the short ones and longer ones are
    // cut.
    std::string buf(static_cast<std::size_t>(n) * 12, ' ');
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::string& s = v[static_cast<std::size_t>(i)];
      std::memcpy(buf.data() + static_cast<std::size_t>(i - 1) * 12, s.data(), std::min<std::size_t>(12, s.size()));
    }
    const std::int32_t head[3] = {1, n, n};
    if (!WriteRecBuf(f, head, 12, buf.data(), n, 12, nf, err)) {
      err += " [WriteOrgREData]";
      return false;
    }
  }
  return true;
}

// The readers take set names that differ only in case for one set and refuse a
// header in which their sizes or labels then disagree; such a header is refused
// here too, rather than saving a file that cannot be opened again.
bool CaseVariantSetsAgree(const THeadRec* h, std::string& msg) {
  const TREDetails& r = h->RE;
  // Gives the name as a reader will see it: cut to 12, freed of foreign characters and in upper
  // case. Comparing the names in memory could miss two that become one on file.
  auto key = [](const std::string& s) {
    const std::string p = Pad(s, 12);
    return UpperAscii(CleanSetName(reinterpret_cast<const unsigned char*>(p.data()), p.size()));
  };
  // Labels too are compared as they will stand on file, cut to 12 and without trailing blanks.
  auto label = [](const TPStrVec& v, std::int32_t e) {
    return UpperAscii(TrimRightBlanks(v[static_cast<std::size_t>(e)].substr(0, 12)));
  };
  for (int k = 2; k <= r.acdim; ++k) {
    if (r.RDelst[k] != 'k') continue;
    for (int i = 1; i < k; ++i) {
      // Equally spelled names are left out: their labels are written once, and CheckSameNameSets
      // has compared their sizes.
      if (r.RDelst[i] != 'k' || r.StName[i] == r.StName[k] || key(r.StName[i]) != key(r.StName[k]))
        continue;
      const std::string named = "Header " + h->Name + " has two sets named " + r.StName[i] +
                                " and " + r.StName[k] + " with different ";
      const std::int32_t n = h->Dims[PosOf(k)];
      if (h->Dims[PosOf(i)] != n) {
        msg = named + "sizes.";
        return false;
      }
      const PStrVecShared& va = h->SetElements[PosOf(i)];
      const PStrVecShared& vb = h->SetElements[PosOf(k)];
      if (!va || !vb || va->High() < n || vb->High() < n) continue;  // refused when written
      for (std::int32_t e = 1; e <= n; ++e)
        if (label(*va, e) != label(*vb, e)) {
          msg = named + "labels.";
          return false;
        }
    }
  }
  return true;
}

// Writes the name, the descriptor and, for a usable labelling, the set record. A labelling that
// ValidREDetails refuses is no error: the array goes out as "RL" without sets. Sets that
// contradict each other are an error, found after the name is written, so the caller must then
// give the file up, as WriteHarFile does.
bool WriteRealStart(LaheyRecordFile& f, THeadRec* h, bool nf, std::string& err) {
  auto fail = [&](const std::string& msg) {
    err = msg + " [WriteRealStart]";
    return false;
  };
  if (!IsRealType(h->Type)) return fail("Not an RL or RE Header");
  if (!h->HeadMat.HoldsData()) return fail("HeadMat.Root=nil");
  // The first integer is the number of sizes, 7; the sizes follow in dimension order.
  std::int32_t ints[8] = {7};
  for (int k = 1; k <= 7; ++k) ints[k] = h->Dims[PosOf(k)];
  if (!WriteName(f, h, nf, err)) {
    err += " [WriteRealStart]";
    return false;
  }
  bool labelled = false;
  if (h->Type == "RE") {
    std::string why;
    if (ValidREDetails(h, why)) {
      if (!CheckSameNameSets(h, err)) {
        err += " [WriteRealStart]";
        return false;
      }
      if (!CaseVariantSetsAgree(h, why)) return fail(why);
      labelled = true;
    }
  }
  if (!WriteDesc(f, labelled ? "RE" : "RL", h->Storage, h->LongName, ints, 8, nf, err) ||
      (labelled && !WriteOrgREData(f, h, nf, err))) {
    err += " [WriteRealStart]";
    return false;
  }
  return true;
}

// Writes an opening record and then a range record and a value record per block. Each record
// carries the number still to come, itself included, so the last value record carries 1, which is
// where GetRLData stops.
bool WriteRealFull(LaheyRecordFile& f, const THeadRec* h, bool nf, std::string& err) {
  if (h->Storage != "FULL") {
    err = "Unexpected Storage Method: \"" + h->Storage + "\" [WriteRealFull]";
    return false;
  }
  auto bad = [&]() {
    err += " [WriteRealFull]";
    return false;
  };
  std::int32_t d[8];
  for (int k = 1; k <= 7; ++k) d[k] = h->Dims[PosOf(k)];
  const std::int64_t total = NumElements7(h->Dims);
  if (total == 0) {
    // An array without elements still gets its three records, numbered 3, 2, 1. The range of a
    // size 0 is 1..0 and no values follow.
    const std::int32_t h1[9] = {3, 7, d[1], d[2], d[3], d[4], d[5], d[6], d[7]};
    std::int32_t h2[15] = {2};
    for (int k = 1; k <= 7; ++k) {
      h2[2 * k - 1] = 1;
      h2[2 * k] = d[k];
    }
    const std::int32_t h3[1] = {1};
    if (!WriteRecBuf(f, h1, 36, nullptr, 0, 4, nf, err) ||
        !WriteRecBuf(f, h2, 60, nullptr, 0, 4, nf, err) ||
        !WriteRecBuf(f, h3, 4, nullptr, 0, 4, nf, err))
      return bad();
    return true;
  }
  // L is the highest dimension for which the dimensions below it, U elements together, fit into
  // one record; blocks split dimension L. For 100*50*20 the products are 1, 100 and 5000, so L = 3
  // and U = 5000; a record holds one index of dimension 3 and there are 20 blocks.
  int L = 1;
  std::int64_t U = 1;
  {
    std::int64_t u = 1;
    for (int l = 1; l <= 7; ++l) {
      if (u <= kFullBlock) {
        L = l;
        U = u;
      }
      u *= d[l];
    }
  }
  // U is at most 7000, so kFullBlock / U is at least 1. A small array has L = 7: for 3*4, U is 12,
  // step and B are 1, and a single block holds everything.
  const std::int64_t step = std::min<std::int64_t>(d[L], kFullBlock / U);
  const std::int64_t B = (d[L] + step - 1) / step;
  std::int64_t outer = 1;
  for (int k = L + 1; k <= 7; ++k) outer *= d[k];
  const std::int64_t N = B * outer;
  // Two records per block. For 100*50*20 N is 20, toCome starts at 40 and the opening record is
  // numbered 41.
  std::int32_t toCome = static_cast<std::int32_t>(2 * N);
  const std::int32_t first[9] = {toCome + 1, 7, d[1], d[2], d[3], d[4], d[5], d[6], d[7]};
  if (!WriteRecBuf(f, first, 36, nullptr, 0, 4, nf, err)) return bad();
  const float* vals = h->HeadMat.Root.data();
  std::int32_t idx[8];
  for (int k = 1; k <= 7; ++k) idx[k] = 1;
  for (std::int64_t o = 0; o < outer; ++o) {
    for (std::int64_t b = 0; b < B; ++b) {
      const std::int32_t lo = static_cast<std::int32_t>(b * step + 1);
      const std::int32_t hi = static_cast<std::int32_t>(std::min<std::int64_t>(d[L], (b + 1) * step));
      std::int32_t range[15];
      range[0] = toCome--;
      for (int k = 1; k <= 7; ++k) {
        if (k < L) {
          range[2 * k - 1] = 1;
          range[2 * k] = d[k];
        } else if (k == L) {
          range[2 * k - 1] = lo;
          range[2 * k] = hi;
        } else {
          range[2 * k - 1] = idx[k];
          range[2 * k] = idx[k];
        }
      }
      // The block is one run of storage: dimensions below L whole, L from lo to hi.
      const std::int64_t off = U * ((lo - 1) + static_cast<std::int64_t>(d[L]) * o);
      const std::int32_t cnt = static_cast<std::int32_t>(U * (hi - lo + 1));
      const std::int32_t vh[1] = {toCome--};
      if (!WriteRecBuf(f, range, 60, nullptr, 0, 4, nf, err) ||
          !WriteRecBuf(f, vh, 4, vals + off, cnt, 4, nf, err))
        return bad();
    }
    // Advances the dimensions above L, the lowest one fastest, so that idx keeps step with o and
    // the blocks leave in storage order, which lets GetRLData append them.
    for (int k = L + 1; k <= 7; ++k) {
      if (++idx[k] <= d[k]) break;
      idx[k] = 1;
    }
  }
  return true;
}

// nnz must come from CountNonZeroForWrite on the same values: it is announced in the first record
// and fixes the number of blocks before the values are walked.
bool WriteRealSparse(LaheyRecordFile& f, const THeadRec* h, std::int64_t nnz, bool nf,
                     std::string& err) {
  auto fail = [&](const std::string& msg) {
    err = msg + " [WriteRealSparse]";
    return false;
  };
  if (h->Storage != "SPSE") return fail("Unexpected Storage Method: \"" + h->Storage + "\"");
  // 80 blanks follow the three integers; GetRLSparseData does not use them.
  std::string blanks(80, ' ');
  const std::int32_t first[3] = {static_cast<std::int32_t>(nnz), 4, 4};
  if (!WriteRecBuf(f, first, 12, blanks.data(), 80, 1, nf, err)) {
    err += " [WriteRealSparse]";
    return false;
  }
  if (nnz == 0) {
    const std::int32_t head[3] = {1, 0, 0};
    if (!WriteRecBuf(f, head, 12, nullptr, 0, 4, nf, err)) {
      err += " [WriteRealSparse]";
      return false;
    }
    return true;
  }
  // For 5000 entries krec is 3 and lastBlock is 5000 - 2 * 2333 = 334. krec then counts down and
  // numbers the records, 1 being the last.
  std::int64_t krec = (nnz + kSparseBlock - 1) / kSparseBlock;
  const std::int64_t lastBlock = nnz - (krec - 1) * kSparseBlock;
  std::vector<std::int32_t> pos(kSparseBlock);
  std::vector<float> val(kSparseBlock);
  std::vector<std::uint32_t> out(2 * kSparseBlock);
  std::int32_t h1 = 0;
  // Writes the h1 entries gathered so far, positions first and values right after them, and
  // empties the buffer. The last record is checked against the size computed beforehand.
  auto flush = [&]() {
    if (krec == 1 && h1 != lastBlock) return fail("SinglesToWrite<>ElmsLastBlock");
    std::memcpy(out.data(), pos.data(), 4 * static_cast<std::size_t>(h1));
    std::memcpy(out.data() + h1, val.data(), 4 * static_cast<std::size_t>(h1));
    const std::int32_t head[3] = {static_cast<std::int32_t>(krec), static_cast<std::int32_t>(nnz), h1};
    if (!WriteRecBuf(f, head, 12, out.data(), 2 * h1, 4, nf, err)) {
      err += " [WriteRealSparse]";
      return false;
    }
    --krec;
    h1 = 0;
    return true;
  };
  const float* v = h->HeadMat.Root.data();
  const std::size_t n = h->HeadMat.Root.size();
  for (std::size_t i = 0; i < n; ++i) {
    const float x = v[i];
    // The same test as in CountNonZeroForWrite; if the two differed, the number of records would
    // not come out.
    if (x == 0.0f || std::isnan(x)) continue;
    if (krec <= 0) return fail("KREC:" + S(krec) + "<>0");
    pos[static_cast<std::size_t>(h1)] = static_cast<std::int32_t>(i + 1);
    val[static_cast<std::size_t>(h1)] = x;
    if (++h1 == kSparseBlock && !flush()) return false;
  }
  // The rest that did not fill a block. When nnz is a multiple of 2333, the loop has written the
  // last block already and h1 is 0.
  if (h1 > 0 && !flush()) return false;
  if (krec != 0) return fail("KREC:" + S(krec) + "<>0");
  return true;
}

std::int64_t CountNonZeroForWrite(const TMat7& m) {
  std::int64_t c = 0;
  const float* v = m.Root.data();
  const std::size_t n = m.Root.size();
  for (std::size_t i = 0; i < n; ++i) c += (v[i] != 0.0f && !std::isnan(v[i])) ? 1 : 0;
  return c;
}

// Chooses the storage and writes the array. The data must have the sizes the header states,
// because the descriptor and ranges come from Dims and the values from HeadMat. Storage is set in
// h as a side effect.
bool WriteRLData(LaheyRecordFile& f, THeadRec* h, bool nf, std::string& err) {
  if (h->HeadMat.HoldsData() &&
      (h->HeadMat.Dims != h->Dims ||
       static_cast<std::int64_t>(h->HeadMat.Root.size()) != NumElements7(h->Dims))) {
    err = "HeadMat sizes differ from the header's [WriteRLData]";
    return false;
  }
  const std::int32_t threshold = GetSparseThreshold();
  std::int64_t nnz = 0;
  bool sparse = false;
  const auto n = static_cast<std::int64_t>(h->HeadMat.Root.size());
  if (threshold < 100 && h->HeadMat.HoldsData() && n > 0) {
    nnz = CountNonZeroForWrite(h->HeadMat);
    // With threshold 60 and 1000 elements, 350 non-zeros make 35 percent, so 65 percent are zero
    // and the array goes out sparse; with 400 the 60 percent do not exceed the threshold and it is
    // stored in full.
    const double pct = std::nearbyint(100.0 * static_cast<double>(nnz) / static_cast<double>(n));
    sparse = 100.0 - pct > threshold;
  }
  h->Storage = sparse ? "SPSE" : "FULL";
  const bool ok = WriteRealStart(f, h, nf, err) &&
                  (sparse ? WriteRealSparse(f, h, nnz, nf, err) : WriteRealFull(f, h, nf, err));
  if (!ok) err += " [WriteRLData]";
  return ok;
}

bool WriteHistory(LaheyRecordFile& f, THeadRec* hs, bool nf, std::string& err) {
  // A missing history is left out of the file and is no error, and so is one without lines. Lines
  // of another length than 60 are refused.
  if (hs == nullptr) return true;
  if (hs->StringLength != 60) {
    err = "History strings are of length " + S(hs->StringLength) + " should be 60.";
    return false;
  }
  if (hs->NStrings < 1) return true;
  return WriteHead(f, hs, nf, err);
}

}  // namespace

// Decides whether the labelling can be written as it stands; WriteRealStart falls back to "RL"
// when it cannot. The number of dimensions must agree with NDim, every dimension needs a set name,
// and an "e" dimension needs an element number and name. The status "n" is not accepted; GetREData
// turns it into "u" on reading.
bool ValidREDetails(const THeadRec* h, std::string& err) {
  auto fail = [&](const std::string& msg) {
    err = msg + " [ValidREDetails]";
    return false;
  };
  if (h == nullptr) return fail("Unexpected Nil Pointer");
  const TREDetails& r = h->RE;
  if (!r.stknow) return fail("stknow false");
  if (!r.acdmkn) return fail("acdmkn false");
  if (r.acdim != h->NDim || r.acdim < 0 || r.acdim > 7) return fail("acdim<>OrigNDim");
  for (int k = 1; k <= r.acdim; ++k) {
    if (r.StName[k].empty()) return fail("StName blank");
    const char s = r.RDelst[k];
    if (s == 'e') {
      if (r.elno[k] <= 0) return fail("elno<=0");
      if (r.eltnam[k].empty()) return fail("eltnam blank");
    } else if (s != 'k' && s != 'u') {
      return fail("RDelst not e,u, or k");
    }
  }
  return true;
}

// Writes the 76-byte head and the sizes, the mirror of GetDesc. Type and storage are parameters
// because the form on file can differ from the header in memory, as when an array goes back as
// "2R".
bool WriteDesc(LaheyRecordFile& f, const std::string& type, const std::string& storage,
               const std::string& longName, const std::int32_t* ints, std::int32_t nInts,
               bool nf, std::string& err) {
  std::int32_t want = 0;
  if (!GetIntsExpected(type, storage, want, err)) {
    err += " [WriteDesc]";
    return false;
  }
  if (nInts != want) {
    err = "Bad NInts [WriteDesc]";
    return false;
  }
  const std::string head = Pad(type, 2) + Pad(storage, 4) + Pad(CutUtf8(longName, MaxLongNameLen), 70);
  if (!WriteRecBuf(f, head.data(), 76, ints, nInts, 4, nf, err)) {
    err += " [WriteDesc]";
    return false;
  }
  return true;
}

bool WriteHead(LaheyRecordFile& f, THeadRec* h, bool nf, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [WriteHead]";
    return false;
  }
  bool ok;
  // The matrix test comes first, since such a header also has a real type and would otherwise be
  // written as an array.
  if (WritesAsMatrix(h)) {
    ok = Write2RData(f, h, nf, err);
  } else if (IsRealType(h->Type)) {
    ok = WriteRLData(f, h, nf, err);
  } else if (h->Type == "1C") {
    ok = Write1CData(f, h, nf, err);
  } else if (h->Type == "2I") {
    ok = Write2IData(f, h, nf, err);
  } else {
    err = "unknown header type: \"" + h->Type + "\"";
    ok = false;
  }
  if (!ok) err += " [WriteHead:" + h->Name + "]";
  return ok;
}

// Writes the whole file: date, program and history first, then the other reserved headers, then
// the ordinary ones. h changes on the way: XXCD and XXCR are replaced by new ones, names are put
// into stored form, and unnamed dimensions can get placeholder set names.
bool WriteHarFile(const std::string& fileName, const std::string& progName,
                  const std::string& dateTime, THarData* h, std::string& headName,
                  std::string& err) {
  headName.clear();
  if (CheckNotNil(h, err)) {
    err += " [WriteHarFile]";
    return false;
  }
  if (!CompleteHarFile(h, false, err)) {
    err += " [WriteHarFile]";
    return false;
  }
  CheckHarFile(h, err);
  // CheckHarFile returns true in any case; its message in err is the verdict.
  if (!err.empty()) {
    err += " [WriteHarFile]";
    return false;
  }
  const bool nf = h->NewFujitsu;
  // Written through the user's-file door: the older file stays until the new
  // one is whole on the disk.
  LaheyRecordFile f;
  bool ok = CreateLaheyFile(f, fileName, nf, err) && SetCreationDateHeader(h, dateTime, err) &&
            SetCreatingProgHeader(h, progName, err) && WriteHead(f, h->XXCD.get(), nf, err) &&
            WriteHead(f, h->XXCR.get(), nf, err) && WriteHistory(f, h->XXHS.get(), nf, err);
  // Pass 0 takes the reserved headers and pass 1 the others, so they are separated on file
  // whatever their order in h.
  for (int pass = 0; pass < 2 && ok; ++pass) {
    for (std::int32_t i = 1; i <= h->NHeaders && ok; ++i) {
      THeadRec* r = h->Headers[static_cast<std::size_t>(i)].get();
      if (r == nullptr || r->Name.compare(0, 4, "XXFF") == 0) continue;
      if ((r->Name.compare(0, 2, "XX") == 0) != (pass == 0)) continue;
      // A real array that goes out neither as a matrix nor as "RL" gets a name for each unnamed
      // dimension, such as "Unk5" for size 5, because ValidREDetails refuses blank names.
      if (r->Type == "RE" && r->RE.acdim >= 0 && r->RE.acdim <= 7 && !WritesAsMatrix(r) &&
          !WritesUnlabelled(r)) {
        bool all = true;
        for (int k = 1; k <= r->RE.acdim; ++k) {
          if (r->RE.StName[k].empty()) r->RE.StName[k] = "Unk" + S(r->Dims[PosOf(k)]);
          all = all && !r->RE.StName[k].empty();
        }
        r->RE.stknow = all;
      }
      ok = WriteHead(f, r, nf, err);
    }
  }
  // Close can still report a failed write although the records before seemed to go well, so its
  // result counts as part of the save.
  if (ok && !f.Close(err)) {
    err = "Cannot write file " + fileName + ": " + err;
    ok = false;
  }
  // A write that failed part way names the file and the true reason too.
  if (const std::string why = ok ? std::string() : f.WriteFailure(); !why.empty())
    err = "Cannot write file " + fileName + ": " + why + " (" + err + ")";
  if (!ok) {
    // Reached for a failure at any point since the file was created, so a half-written file is
    // given up and not left as the result.
    f.Abandon();
    err += " [WriteHarFile]";
  }
  return ok;
}

// Puts head into a temporary file record, writes that and takes head back, so the caller owns it
// again even when the write failed. Its fields may have been tidied on the way.
bool WriteHeaderAsHarFile(const std::string& fileName, const std::string& progName,
                          const std::string& dateTime, PHeadRec& head, std::string& headName,
                          std::string& err) {
  headName.clear();
  PHarData tmp;
  if (CheckNotNil(head.get(), err) || !NewHarFile(tmp, progName, dateTime, false, false, err) ||
      !AddHeaderNil(tmp.get(), head, err)) {
    err += " [WriteHeaderAsHarFile]";
    return false;
  }
  const bool ok = WriteHarFile(fileName, progName, dateTime, tmp.get(), headName, err);
  // The temporary record has no sample header, so head is in slot 1. The count goes to 0 because
  // that slot is nil from here on.
  head = std::move(tmp->Headers[1]);
  tmp->NHeaders = 0;
  if (!ok) err += " [WriteHeaderAsHarFile]";
  return ok;
}

}  // namespace kx
