/*
 * Reads a text file made of sections, each opened by a line that starts with '#' and is exactly
 * one of the known keys, into one SolInfoRec. GetModelInfo walks the lines and hands the file to
 * the reader of each section, which consumes its own lines and returns. Sections refer to one
 * another by number, so the tables count from 1 and the sets have to be read before whatever takes
 * them as arguments. Names are turned into numbers by the record's two search trees. On failure a
 * routine returns false with a message, to which the routines on the way out add their names in
 * brackets.
 */
#include "foundations/solinfo.h"

#include "platform/textutil.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "foundations/linecur.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"

namespace kx {

// A key's place in this list is its item number: the same index picks the caller's request flag,
// the ItemRead mark and the case in GetModelInfo, so the order must stay in step with the si
// constants.
const std::array<const char*, kNumSolInfoItems> SolInfoKeys = {
    "#FILES",     "#VLDFILE",      "#TMDATE", "#STIFILE",     "#SETS",       "#VARIABLES",
    "#VCSTAT",    "#VCTP",         "#SUBSETS", "#COEFFICIENTS", "#EQUATIONS", "#READS",
    "#READEXTRA", "#NCVARIABLES",  "#STATEMENTS", "#AVAIL",     "#LEVN",       "#NSOL",
    "#VBDSC",     "#ZKVER",        "#PRVER",  "#FINAL_LEVEL"};

namespace {

// Key lines, set lines and element names are taken to this length.
constexpr std::size_t kShortLine = 255;

// The cast matters where char is signed: without it bytes from 128 up would be negative and count
// as blanks, splitting accented text.
bool IsBlankChar(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Free-format items end at blanks and control characters.
using SolCursor = LineCursor<IsBlankChar>;

// At the end of the file the line is emptied too, so a caller that ignores the result works on
// empty text and not on the line before.
bool NextLine(TextFile& f, std::string& line) {
  if (f.Eof()) {
    line.clear();
    return false;
  }
  return f.ReadLine(line);
}

// A count line: one integer after optional blanks (blank lines before it are
// passed over, as the package's run time does); the rest of the line is ignored.
bool ReadCountLine(TextFile& f, int32_t& n) {
  std::string line;
  for (;;) {
    if (!NextLine(f, line)) return false;
    if (!Trim(line).empty()) break;
  }
  SolCursor c(line);
  // The sign is not checked here; callers that size a table by the count refuse a negative one
  // themselves.
  return c.Int(n);
}

bool Fail(std::string& err, const std::string& text) {
  err = text;
  return false;
}

// "Name" joined by "*" over the argument sets; sizeUnknown when one of them
// has no size.
bool BuildArgSetsText(const SolInfoRec& rec, int32_t nArgs, const std::array<int32_t, 8>& args,
                      std::string& text, bool& sizeUnknown, std::string& err) {
  // Set numbers stand in args[1] to args[7], slot 0 being unused. With nArgs = 2 and sets 3 and 5
  // named COM and REG, the text becomes "COM*REG"; without arguments it stays empty and the call
  // succeeds.
  text.clear();
  sizeUnknown = false;
  for (int32_t j = 1; j <= nArgs && j <= 7; ++j) {
    if (rec.SetData.empty()) return Fail(err, "SetData=nil");
    int32_t s = args[static_cast<std::size_t>(j)];
    // The numbers come straight from the file, so each is checked against both the count and the
    // table's real length before it is used as an index.
    if (s < 1 || s > rec.NKalSet || static_cast<std::size_t>(s) >= rec.SetData.size() ||
        !rec.SetData[static_cast<std::size_t>(s)])
      return Fail(err, "SetPtr=nil");
    const TSetRec& set = *rec.SetData[static_cast<std::size_t>(s)];
    if (j > 1) text += '*';
    text += set.Name;
    // A negative element count marks a set whose size the file does not give. The caller then sets
    // its own size to -1, as no product of set sizes can be formed.
    if (set.NumElements < 0) sizeUnknown = true;
  }
  return true;
}

// Serves the two public lookups, which report only success or failure. The argument count is
// tested here because BuildArgSetsText would quietly stop at seven, and text from a half-finished
// join is cleared.
bool SetsText(const SolInfoRec& rec, int32_t nArgs, const std::array<int32_t, 8>& args,
              std::string& text) {
  std::string err;
  bool unknown = false;
  if (nArgs < 0 || nArgs > 7 || !BuildArgSetsText(rec, nArgs, args, text, unknown, err)) {
    text.clear();
    return false;
  }
  return true;
}

std::string ArgsCountText(const char* what, const std::string& name, int32_t n) {
  return std::string(what) + " " + Quoted(name) + " has " + std::to_string(n) +
         " arguments; allowed are 0 to 7";
}

// ---- sets ----------------------------------------------------------------

bool ReadSetInfo(TextFile& f, SolInfoRec& rec, std::string& err) {
  // Each set takes one data line, followed by one line per element when the names are listed. The
  // set numbers used in later sections are the positions in this table.
  auto fail = [&](const std::string& text) {
    err = text + " [ReadSetInfo]";
    return false;
  };
  int32_t n = 0;
  if (!ReadCountLine(f, n)) return fail("cannot read NKalSet");
  if (n > kMaxSolInfoSets) return fail("Too many sets - max is " + std::to_string(kMaxSolInfoSets));
  if (!rec.SetData.empty()) return fail("SetData<>nil");
  if (n < 0) return fail("Size<0 [SafeGetMem]");
  rec.NKalSet = n;
  // One slot more than the count, so that set i sits at index i. With no sets the table stays
  // empty, which BuildArgSetsText reports as nil.
  if (n > 0) rec.SetData.resize(static_cast<std::size_t>(n) + 1);
  std::string line, e;
  // One allowance for the whole section: the same variable goes to MakeElementNames for set after
  // set.
  std::int64_t made = kMaxMadeElementNames;
  for (int32_t i = 1; i <= n; ++i) {
    PSetRec& set = rec.SetData[static_cast<std::size_t>(i)];
    if (!AllocSetRec(set, e)) return fail(e);
    if (!NextLine(f, line)) return fail("cannot read Set data line");
    if (line.size() > kShortLine) line.resize(kShortLine);
    // Six characters are passed over and twelve hold the name; then come the size as a free-format
    // integer, two ignored characters and the flag. The remainder is the label, with the name
    // standing in for a blank one.
    SolCursor c(line);
    c.Take(6);
    set->Name = Trim(c.Take(12));
    int32_t size = 0;
    if (!c.Int(size)) return fail("cannot read Set data line");
    c.Char();
    c.Char();
    const char known = c.Char();
    set->Label = Trim(c.Rest());
    if (set->Label.empty()) set->Label = set->Name;
    set->NumElements = size;
    if (size < 0) continue;  // size not given: no element names
    // Only 'k' says that element lines follow. For another flag the names are made up below from
    // the set's name.
    set->ElmsKnown = known == 'k';
    if (set->ElmsKnown && size <= kMaxPtr) {
      // Names are gathered first so that a size beyond the lines present
      // fails at the end of the file, not in a huge allocation.
      std::vector<std::string> names;
      names.reserve(static_cast<std::size_t>(std::min<int32_t>(size, 4096)));
      for (int32_t k = 1; k <= size; ++k) {
        if (TxtCheckEof(f, e) || !f.ReadLine(line)) return fail("Unexpected end of file");
        if (line.size() > kShortLine) line.resize(kShortLine);
        names.push_back(Trim(line));
      }
      if (!AllocPStrVec(set->SetElms, size, e)) return fail(e);
      // The gathered names count from 0 and the stored ones from 1, hence the shift by one.
      for (int32_t k = 1; k <= size; ++k)
        set->SetElms[static_cast<std::size_t>(k)] = std::move(names[static_cast<std::size_t>(k - 1)]);
    } else {
      // At most the first nine characters of the set's name are handed on as the stem of the made
      // names.
      if (!MakeElementNames(set->SetElms, set->Name.substr(0, 9), size, made, e)) return fail(e);
    }
  }
  return true;
}

// ---- variables -------------------------------------------------------------

bool ReadVarDetails(TextFile& f, SolInfoRec& rec, int32_t i, int options, std::string& err) {
  auto fail = [&](const std::string& text) {
    err = text + "[ReadVarDetails]";
    return false;
  };
  // This reference stays valid because the table grows only in the callers, between calls; adding
  // an entry during this routine could move the storage.
  TVarRec& v = rec.SVarData[static_cast<std::size_t>(i)];
  std::string line, e;
  if (!NextLine(f, line)) return fail("read error");
  SolCursor c(line);
  c.Take(6);
  std::string name = Trim(c.Take(15));
  int32_t size = 0, nArgs = 0;
  if (!c.Int(size) || !c.Int(nArgs)) return fail("read error");
  // Exactly one blank must part the argument count from the status letter. Checking it catches a
  // line whose columns have slipped before a wrong letter is taken as the status.
  const char dum1 = c.Char();
  if (!IsBlankChar(dum1)) return fail("Dum1 should be blank");
  v.ExoStat = c.Char();
  v.Label = Trim(c.Rest());
  v.Name = name;
  v.UpName = UpperAscii(name);
  v.Size = size;
  if (name.empty()) return fail("Variable name is blank");
  // Tested before the argument line is read, since the count drives the loop that fills ArgSets,
  // whose last index is 7.
  if (nArgs < 0 || nArgs > 7) return fail(ArgsCountText("Variable", name, nArgs));
  v.NArgs = nArgs;
  if (nArgs > 0) {
    if (!NextLine(f, line)) return fail("read error");
    SolCursor a(line);
    for (int32_t j = 1; j <= nArgs; ++j)
      if (!a.Int(v.ArgSets[static_cast<std::size_t>(j)])) return fail("read error");
  }
  static constexpr std::string_view kStats = "XNB?sox";
  if (kStats.find(v.ExoStat) == std::string_view::npos)
    return fail("For variable " + name + " ExoStat was " + Quoted(std::string(1, v.ExoStat)) +
                "; should be X, N, B, ?, s, o or x. ");
  // ReadNCVarInfo puts '%' in VCStat before calling, which asks for the status letter just read to
  // be copied there.
  if (v.VCStat == '%') v.VCStat = v.ExoStat;

  // Component flags are optional and need a known size. Where a variable fails one of these tests
  // IsExog is not allocated here, so the code below tests it before writing.
  if ((options & kSolInfoKeepIsExog) && size >= 0 && size < 268435454 && v.ExoStat != '?' &&
      nArgs <= 3) {
    if (!AllocBoolArr(v.IsExog, size, e)) return fail(e);
  }
  switch (v.ExoStat) {
    case 'B':
    case 'N':
      // 'B' and 'N' mean no exogenous component, while 'X' below means all of them. Only 'x' is
      // followed by a list saying which ones.
      v.NExog = 0;
      break;
    case 'X':
      v.NExog = size;
      if (v.IsExog)
        for (int32_t k = 1; k <= size; ++k) v.IsExog[static_cast<std::size_t>(k)] = true;
      break;
    // A partly exogenous variable has a count line, then ranges of component numbers, one range a
    // line, up to a line whose first number is 0.
    case 'x': {
      int32_t nExog = 0;
      if (!ReadCountLine(f, nExog)) return fail("read error");
      v.NExog = nExog;
      int64_t counted = 0;
      for (;;) {
        if (!NextLine(f, line)) return fail("2I read error");
        std::string_view s(line);
        s = s.substr(0, 20);
        // The two numbers are found by cutting the line in half, not at fixed columns. Twenty
        // characters give two fields of ten; the eight characters "   3   7" are cut after the
        // fourth and give 3 and 7.
        const std::size_t half = s.size() / 2;
        int32_t first = 0, last = 0;
        if (!ParseWholeInt32(Trim(s.substr(0, half)), first) || !ParseWholeInt32(Trim(s.substr(half)), last))
          return fail("2I read error");
        // The closing line is where the total is checked: ranges 1 to 3 and 7 to 7 add 3 + 1 = 4,
        // which must equal the count announced. Its second number still has to be readable.
        if (first == 0) {
          if (counted != nExog) return fail("NExog Miscount for var " + name);
          break;
        }
        if (last < first) return fail("1st exog component > 2nd for var " + name);
        // A damaged range must never reach outside the component flags.
        if (first < 1 || (size >= 0 && last > size))
          return fail("Exog components " + std::to_string(first) + " to " + std::to_string(last) +
                      " outside 1.." + std::to_string(size) + " for var " + name);
        // Summed in 64 bits so that damaged ranges cannot overflow the total. With an unknown size
        // the upper bound goes unchecked, but then IsExog was not allocated above and no flag is
        // written.
        counted += static_cast<int64_t>(last) - first + 1;
        if (v.IsExog)
          for (int32_t k = first; k <= last; ++k) v.IsExog[static_cast<std::size_t>(k)] = true;
      }
      break;
    }
    default:  // '?', 's', 'o'
      break;
  }
  bool unknown = false;
  // Needs the sets already in the record, which GetModelInfo makes sure of before it calls the
  // variable readers.
  if (!BuildArgSetsText(rec, nArgs, v.ArgSets, v.ArgSetsText, unknown, e)) return fail(e);
  if (unknown) v.Size = -1;
  // The name enters the tree last, once the entry has passed the other checks. Blank and duplicate
  // names are refused here, and as both variable sections share one tree, a name may not occur in
  // both.
  if (!AddKeyToRBTree(rec.VarTree, name, i, (options & kSolInfoLowerCaseNames) != 0, e))
    return fail(e);
  return true;
}

bool ReadVarInfo(TextFile& f, SolInfoRec& rec, int options, std::string& err) {
  auto fail = [&](const std::string& text) {
    err = text + "[ReadVarInfo]";
    return false;
  };
  // The tree has to be set up before the first entry: AddKeyToRBTree reports an uninitialised tree
  // as an error.
  InitRBTree(rec.VarTree);
  int32_t n = 0;
  std::string e;
  if (!ReadCountLine(f, n)) return fail("cannot read NKalVar");
  if (n > kMaxSolInfoVars) return fail("Too many variables");
  if (!FreeSVarData(rec, rec.NSVarData, e)) return fail(e);
  if (n < 0) return fail("Size<0 [SafeGetMem][AllocSVarData]");
  // Entries are added as their lines are read, so that a count beyond the
  // lines present costs no memory; NKalVar and NSVarData count what is held.
  rec.SVarData.reserve(static_cast<std::size_t>(std::min<int32_t>(n, 65536)) + 1);
  // Slot 0 is a placeholder, so that variable i is found at index i.
  rec.SVarData.emplace_back();
  for (int32_t i = 1; i <= n; ++i) {
    rec.SVarData.emplace_back();
    // Raised before the entry is read, so that after a failure the counts still agree with the
    // table, its last entry being the incomplete one.
    rec.NSVarData = rec.NKalVar = i;
    if (!ReadVarDetails(f, rec, i, options, e)) return fail(e);
  }
  // Needed for a count of 0, when the loop does not run and NKalVar would keep its earlier value.
  rec.NSVarData = rec.NKalVar = n;
  return true;
}

// Appends a second group of variables to those already held and carries on their numbering: after
// 100 variables the first one here is number 101.
bool ReadNCVarInfo(TextFile& f, SolInfoRec& rec, int options, std::string& err) {
  auto fail = [&](const std::string& text) {
    err = text + "[ReadNCVarInfo]";
    return false;
  };
  int32_t n = 0;
  std::string e;
  if (!ReadCountLine(f, n)) return fail("cannot read NKalVarNC");
  const int64_t oldN = rec.NKalVar;
  // Added in 64 bits, as a damaged count near the top of the 32-bit range would overflow. A
  // negative count shows up as newN below oldN.
  const int64_t newN = oldN + n;
  if (newN < 0) return fail("NewNVar < 0[ExpandVarInfo]");
  if (newN < oldN) return fail("NewNVar < OldNVar[ExpandVarInfo]");
  if (newN > kMaxSolInfoVars) return fail("Too many variables");
  // Brings the table to exactly the old variables plus slot 0, so that each emplace_back below
  // lands at index k.
  rec.SVarData.resize(static_cast<std::size_t>(oldN) + 1);
  rec.NSVarData = static_cast<int32_t>(oldN);
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t k = static_cast<int32_t>(oldN) + i;
    rec.SVarData.emplace_back();
    rec.NSVarData = k;
    rec.SVarData[static_cast<std::size_t>(k)].VCStat = '%';
    if (!ReadVarDetails(f, rec, k, options, e)) return fail(e);
    rec.SVarData[static_cast<std::size_t>(k)].IsNC = true;
  }
  // NKalVar rises only once the whole group has been read; until then just NSVarData follows the
  // entries, and a failure leaves NKalVar at the old count.
  rec.NKalVar = rec.NSVarData = static_cast<int32_t>(newN);
  return true;
}

// ---- equations ---------------------------------------------------------------

bool ReadEquDetails(TextFile& f, SolInfoRec& rec, TEquRec& q, std::string& err) {
  // Laid out like a variable line, but with twenty characters for the name and no status letter; a
  // second line follows when there are arguments. Equation names go into no search tree, so
  // duplicates are not noticed here.
  auto fail = [&](const std::string& text) {
    err = text + "[ReadEquDetails]";
    return false;
  };
  std::string line, e;
  if (!NextLine(f, line)) return fail("cannot read equation data line");
  SolCursor c(line);
  c.Take(6);
  q.Name = Trim(c.Take(20));
  int32_t size = 0, nArgs = 0;
  if (!c.Int(size) || !c.Int(nArgs)) return fail("cannot read equation data line");
  c.Char();
  q.Label = Trim(c.Rest());
  q.UpName = UpperAscii(q.Name);
  q.Size = size;
  if (nArgs < 0 || nArgs > 7) return fail(ArgsCountText("Equation", q.Name, nArgs));
  q.NArgs = nArgs;
  if (nArgs > 0) {
    if (!NextLine(f, line)) return fail("cannot read equation data line");
    SolCursor a(line);
    for (int32_t j = 1; j <= nArgs; ++j)
      if (!a.Int(q.ArgSets[static_cast<std::size_t>(j)]))
        return fail("cannot read equation data line");
  }
  bool unknown = false;
  if (!BuildArgSetsText(rec, nArgs, q.ArgSets, q.ArgSetsText, unknown, e)) return fail(e);
  // As for variables, one argument set without a size makes the whole size unknown, whatever the
  // data line gave.
  if (unknown) q.Size = -1;
  return true;
}

bool ReadEquInfo(TextFile& f, SolInfoRec& rec, std::string& err) {
  auto fail = [&](const std::string& text) {
    err = text + "[ReadEquInfo]";
    return false;
  };
  int32_t n = 0;
  std::string e;
  if (!ReadCountLine(f, n)) return fail("cannot read NKalEqu");
  if (n > kMaxSolInfoEqus) return fail("Too many Equations");
  if (!rec.EquData.empty()) return fail("pointer should be nil [SafeGetMem]");
  if (n < 0) return fail("Size<0 [SafeGetMem]");
  // The reservation is capped, so a damaged count costs little memory; the entries are then added
  // one by one as their lines arrive.
  rec.EquData.reserve(static_cast<std::size_t>(std::min<int32_t>(n, 65536)) + 1);
  rec.EquData.emplace_back();
  for (int32_t i = 1; i <= n; ++i) {
    rec.EquData.emplace_back();
    rec.NEquData = rec.NKalEqu = i;
    if (!ReadEquDetails(f, rec, rec.EquData.back(), e)) return fail(e);
  }
  rec.NEquData = rec.NKalEqu = n;
  // Drops the placeholder slot, so that an empty table stands for no equations and the check above
  // accepts a later section.
  if (n == 0) rec.EquData.clear();
  return true;
}

// ---- coefficients ------------------------------------------------------------

bool ReadCoeffDetails(TextFile& f, SolInfoRec& rec, int32_t i, int options, std::string& err) {
  // After the name and argument count come three letters, each behind one blank. With " i a b
  // Label" left on the line, CSTP is 'i', TypeChar2 'a', TypeChar3 'b' and the label "Label".
  auto fail = [&](const std::string& text) {
    err = text + "[ReadCoeffDetails]";
    return false;
  };
  TCoeffRec& q = rec.CoeffData[static_cast<std::size_t>(i)];
  std::string line, e;
  if (!NextLine(f, line)) return fail("cannot read coefficient data line");
  SolCursor c(line);
  c.Take(6);
  const std::string name = Trim(c.Take(12));
  int32_t nArgs = 0;
  if (!c.Int(nArgs)) return fail("cannot read coefficient data line");
  const char b1 = c.Char();
  q.CSTP = c.Char();
  const char b2 = c.Char();
  q.TypeChar2 = c.Char();
  const char b3 = c.Char();
  q.TypeChar3 = c.Char();
  const std::string label = Trim(c.Rest());
  if (b1 != ' ' || b2 != ' ' || b3 != ' ') return fail("Unexpected characters: should be blank");
  // The letter must be 'i' or 'r'; the 'i' case is tested again below, where it decides whether
  // the argument line carries mapping fields.
  if (q.CSTP != 'i' && q.CSTP != 'r')
    return fail("Unexpected CSTP " + Quoted(std::string(1, q.CSTP)) + " (expect i/r)");
  q.Name = name;
  if (nArgs < 0 || nArgs > 7) return fail(ArgsCountText("Coefficient", name, nArgs));
  q.NArgs = nArgs;
  if (nArgs > 0) {
    if (!NextLine(f, line)) return fail("cannot read coefficient data line");
    SolCursor a(line);
    for (int32_t j = 1; j <= nArgs; ++j)
      if (!a.Int(q.ArgSets[static_cast<std::size_t>(j)]))
        return fail("cannot read coefficient data line");
    // Only an 'i' coefficient with a single argument has more on its argument line: a blank and a
    // letter, and after 'm' two integers. With " 3 m 4 7" the argument set is 3, MapInt1 is 4 and
    // MapInt2 is 7; 'c' takes no numbers.
    if (q.CSTP == 'i' && nArgs == 1) {
      if (a.Char() != ' ') return fail("Unexpected character: should be blank");
      q.MapChar = a.Char();
      if (q.MapChar != 'c' && q.MapChar != 'm')
        return fail("Unexpected MapChar " + Quoted(std::string(1, q.MapChar)) + " (expect c/m)");
      if (q.MapChar == 'm' && (!a.Int(q.MapInt1) || !a.Int(q.MapInt2)))
        return fail("cannot read coefficient data line");
    }
  }
  q.Label = label;
  // Added last, so a coefficient can be found by name only after its lines were accepted; a blank
  // or repeated name fails here.
  if (!AddKeyToRBTree(rec.CoeffTree, name, i, (options & kSolInfoLowerCaseNames) != 0, e))
    return fail(e);
  return true;
}

bool ReadCoeffInfo(TextFile& f, SolInfoRec& rec, int options, std::string& err) {
  auto fail = [&](const std::string& text) {
    err = text + "[ReadCoeffInfo]";
    return false;
  };
  InitRBTree(rec.CoeffTree);
  int32_t n = 0;
  std::string e;
  if (!ReadCountLine(f, n)) return fail("cannot read NKalCoeff");
  if (n > kMaxSolInfoCoeffs) return fail("Too many Coefficients");
  if (!rec.CoeffData.empty()) return fail("pointer should be nil [SafeGetMem]");
  if (n < 0) return fail("Size<0 [SafeGetMem]");
  rec.NKalCoeff = rec.NCoeffData = n;
  // Unlike the variables and equations, the whole table is made at once, its size bounded by the
  // limit tested above. After a failure the counts therefore include entries that were not filled.
  if (n > 0) rec.CoeffData.resize(static_cast<std::size_t>(n) + 1);
  for (int32_t i = 1; i <= n; ++i)
    if (!ReadCoeffDetails(f, rec, i, options, e)) return fail(e);
  return true;
}

// ---- #VCSTAT and #VCTP ---------------------------------------------------------

bool ReadVCChars(TextFile& f, SolInfoRec& rec, bool stat, std::string& err) {
  // One letter per variable, in variable order and forty to a line: 95 variables take lines of 40,
  // 40 and 15. The number expected is NKalVar when the section is met, so variables appended
  // earlier by ReadNCVarInfo are included.
  const char* section = stat ? "#VCSTAT" : "#VCTP";
  const char* tag = stat ? "[ReadVCSTAT]" : "[ReadVCTP]";
  auto fail = [&](const std::string& text) {
    err = text + tag;
    return false;
  };
  const int32_t n = rec.NKalVar;
  // Letters are stored only for entries the table holds; any beyond are counted but neither
  // checked nor stored, which keeps the index below in range.
  const int32_t held = std::min(n, rec.NSVarData);
  int32_t count = 0;
  std::string line, e;
  while (count < n) {
    if (TxtCheckEof(f, e) || !f.ReadLine(line)) return fail("Unexpected end of file");
    const std::string_view piece = std::string_view(line).substr(0, 40);
    for (char ch : piece) {
      ++count;
      if (count > held) continue;
      char v = ch;
      bool ok;
      if (stat) {
        // Capitals are accepted for #VCSTAT and stored in lower case, while #VCTP takes 'n' as
        // another way to write 'c'. The error text shows the letter as it stood in the file.
        if (v >= 'A' && v <= 'Z') v = static_cast<char>(v - 'A' + 'a');
        ok = v == 'b' || v == 'c';
      } else {
        if (v == 'n') v = 'c';
        ok = v == 'p' || v == 'c';
      }
      if (!ok)
        return fail("Unexpected char " + Quoted(std::string(1, ch)) + "in " + section + " data");
      TVarRec& var = rec.SVarData[static_cast<std::size_t>(count)];
      (stat ? var.VCStat : var.VCType) = v;
    }
    // A line of fewer than forty letters ends the data, so a short section is caught by the count
    // below and the next section's lines are not taken as letters.
    if (piece.size() < 40) break;
  }
  if (count != n)
    return fail("Expected " + std::to_string(n) + " chars in " + section + " data\nfound only " +
                std::to_string(count) + " chars");
  return true;
}

// ---- #FILES ---------------------------------------------------------------------

bool ReadFileInfo(TextFile& f, SolInfoRec& rec, std::string& handedBack, bool& haveHandedBack,
                  std::string& err) {
  auto fail = [&](const std::string& text) {
    err = text + "[ReadFileInfo]";
    return false;
  };
  if (!rec.FileData.empty()) return fail("pointer should be nil [SafeGetMem]");
  // All slots are made at once because this section gives no count; those beyond NFiles stay null.
  rec.FileData.resize(kMaxSolInfoFiles + 1);
  std::string line;
  NextLine(f, line);  // the line after the key is not used
  while (NextLine(f, line)) {
    if (Trim(line).empty()) continue;
    // The section ends at the next key line, which has been consumed by then. It is handed back
    // for GetModelInfo to treat as its next line; otherwise the section it opens would be skipped.
    if (line[0] == '#') {
      handedBack = line;
      haveHandedBack = true;
      break;
    }
    if (rec.NFiles >= kMaxSolInfoFiles) return fail("Too many files");
    auto fr = std::make_unique<TFileRec>();
    const std::string_view s(line);
    // Columns count from 1: cols(23, 3) takes characters 23 to 25. The test gives an empty field
    // for a line that ends earlier, where substr would throw.
    auto cols = [&](std::size_t from, std::size_t n) {
      return from - 1 < s.size() ? s.substr(from - 1, n) : std::string_view();
    };
    fr->LogicalName = Trim(cols(1, 20));
    fr->FileType = LowerAscii(std::string(cols(23, 3)));
    const std::string_view flag = cols(30, 1);
    fr->Flag = flag == "y" || flag == "Y";
    fr->Code = LowerAscii(std::string(cols(33, 3)));
    fr->Text = std::string(s.size() >= 38 ? s.substr(37) : std::string_view());
    // A logical name starting with '(' has no second line. Any other entry, a blank name included,
    // is followed by a line with the actual name, which has to be consumed here or it would be
    // read as the next entry.
    if (fr->LogicalName.empty() || fr->LogicalName[0] != '(') {
      std::string actual;
      NextLine(f, actual);
      fr->ActualName = Trim(actual);
    }
    // The count is raised first, so the first file goes to slot 1.
    rec.FileData[static_cast<std::size_t>(++rec.NFiles)] = std::move(fr);
  }
  return true;
}

// ---- #FINAL_LEVEL -----------------------------------------------------------------

bool ReadFinalLevelInfo(TextFile& f, SolInfoRec& rec, std::string& err) {
  // Expects up to one line per variable, but an earlier end of the file is accepted. Columns 2 to
  // 3 hold the kind, 7 to 21 the variable and 23 to 38 the coefficient; column 5 is ignored, and
  // 1, 4, 6 and 22 must be blank.
  auto fail = [&](const std::string& text) {
    err = text + " [ReadFinalLevelInfo]";
    return false;
  };
  std::string line;
  for (int32_t i = 1; i <= rec.NKalVar; ++i) {
    if (f.Eof()) break;
    if (!f.ReadLine(line)) return fail("read error");
    SolCursor c(line);
    const char d1 = c.Char();
    const std::string kind(c.Take(2));
    const char d4 = c.Char();
    c.Char();
    const char d6 = c.Char();
    const std::string varName = Trim(c.Take(15));
    const char d22 = c.Char();
    const std::string coeffName = Trim(c.Take(16));
    if (d1 != ' ' || d4 != ' ' || d6 != ' ' || d22 != ' ') return fail("Dums should be blank");
    // Variables are found by name, so the lines need not follow the order of the table. A result
    // of 0 means not found and fails the range test.
    const int32_t vn = GetSolInfoVarNum(varName, rec);
    if (vn < 1 || vn > rec.NSVarData)
      return fail("Could not find variable " + Quoted(varName) + " in FinalLevelInfo entry " +
                  std::to_string(i));
    TVarRec& v = rec.SVarData[static_cast<std::size_t>(vn)];
    v.FinalLevelKind = kind;
    // Only the kind "lv" goes on to a levels coefficient, and a blank coefficient name is accepted
    // without a link.
    if (kind != "lv") continue;
    v.LevelsName = coeffName;
    if (coeffName.empty()) continue;
    const int32_t cn = GetSolInfoCoeffNum(coeffName, rec);
    if (cn < 1 || cn > rec.NCoeffData)
      return fail("Could not find associated levels coefficient " + Quoted(coeffName) +
                  " for variable " + Quoted(varName));
    ++rec.NLevelsVars;
    v.LevelsCoeff = cn;
    // The link is kept both ways, variable to coefficient and back. If two variables name the same
    // coefficient, the later one stays in LinearVar.
    rec.CoeffData[static_cast<std::size_t>(cn)].LinearVar = vn;
  }
  return true;
}

bool ReadSubsetInfo(TextFile& f, SolInfoRec& rec, std::string& err) {
  auto fail = [&](const std::string& text) {
    err = text + "[ReadSubsetInfo]";
    return false;
  };
  std::string e, line;
  // The matrix is square over the sets, so NKalSet must already be known; an earlier matrix is
  // released first.
  if (!AllocIsSubset(rec, rec.NKalSet, e)) return fail(e);
  int32_t n = 0;
  if (!ReadCountLine(f, n)) return fail("cannot read number of subsets");
  for (int32_t i = 1; i <= n; ++i) {
    if (!NextLine(f, line)) return fail("cannot read subset data line");
    SolCursor c(line);
    int32_t k = 0, sub = 0, super = 0;
    if (!c.Int(k) || !c.Int(sub) || !c.Int(super)) return fail("cannot read subset data line");
    // The first number repeats the line's position, so a missing or extra line is noticed at once.
    // The other two are indices into the matrix and must name existing sets.
    if (k != i || sub < 1 || sub > rec.NKalSet || super < 1 || super > rec.NKalSet)
      return fail("Could not interpret #SUBSETS line");
    rec.IsSubSet[static_cast<std::size_t>(sub)][static_cast<std::size_t>(super)] = true;
  }
  // The file may give only direct relations; the closure adds those that follow from them.
  if (!MakeTransitiveClosure(rec, rec.NKalSet, e)) return fail(e);
  return true;
}

// Reads on to the line that is exactly key.
bool FindKeyLine(TextFile& f, const char* key, std::string& err) {
  // Searches forward only and leaves the file just after the key, so several calls on one file
  // must ask for keys in the order in which they stand there.
  std::string line;
  while (NextLine(f, line)) {
    if (line.size() > kShortLine) line.resize(kShortLine);
    if (line == key) return true;
  }
  err = std::string("Could not find ") + Quoted(key) + " line";
  return false;
}

// Refuses the known keys for which GetModelInfo has no reader, as well as numbers outside the
// list. #SUBSETS is among them because it is read through AddMinInfoToSolInfo.
bool Requestable(int item) {
  switch (item) {
    case siSUBSETS:
    case siREADS:
    case siREADEXTRA:
    case siSTATEMENTS:
    case siAVAIL:
    case siLEVN:
    case siNSOL:
      return false;
    default:
      return item >= 0 && item < kNumSolInfoItems;
  }
}

}  // namespace

// ---- public routines --------------------------------------------------------------

bool AddKeyToRBTree(RBTree& tree, const std::string& name, int32_t number, bool lowerCase,
                    std::string& err) {
  if (Trim(name).empty()) return Fail(err, "Cannot add blank key[AddKeyToRBTree]");
  const std::string key = lowerCase ? LowerAscii(name) : name;
  RBNode* node = nullptr;
  // A result of 1 means a new node, which then receives the entry's number; 2 means the key was
  // already there, and its node keeps the earlier number.
  switch (InsertKeyInRBTree(tree, key, node)) {
    case 1:
      node->Value = number;
      return true;
    case 2:
      return Fail(err, "Duplicate name: " + Quoted(name) + "[AddKeyToRBTree]");
    default:
      return Fail(err, "Name tree not initialised[AddKeyToRBTree]");
  }
}

// Gives 0 for an unknown name, which is no valid number as the entries count from 1. The name is
// lower-cased to match the keys stored under kSolInfoLowerCaseNames.
int32_t GetSolInfoVarNum(const std::string& name, SolInfoRec& rec) {
  RBNode* node = nullptr;
  if (!FindKeyInRBTree(rec.VarTree, LowerAscii(name), node)) return 0;
  return static_cast<int32_t>(node->Value);
}

int32_t GetSolInfoCoeffNum(const std::string& name, SolInfoRec& rec) {
  RBNode* node = nullptr;
  if (!FindKeyInRBTree(rec.CoeffTree, LowerAscii(name), node)) return 0;
  return static_cast<int32_t>(node->Value);
}

// A variable without arguments succeeds with empty text, so the result and not the text tells a
// bad number from a scalar.
bool GetVarSetsStr(int32_t k, const SolInfoRec& rec, std::string& text) {
  text.clear();
  if (k < 1 || k > rec.NSVarData || static_cast<std::size_t>(k) >= rec.SVarData.size())
    return false;
  const TVarRec& v = rec.SVarData[static_cast<std::size_t>(k)];
  return SetsText(rec, v.NArgs, v.ArgSets, text);
}

bool GetCoeffSetsStr(int32_t k, const SolInfoRec& rec, std::string& text) {
  text.clear();
  if (k < 1 || k > rec.NCoeffData || static_cast<std::size_t>(k) >= rec.CoeffData.size())
    return false;
  const TCoeffRec& c = rec.CoeffData[static_cast<std::size_t>(k)];
  return SetsText(rec, c.NArgs, c.ArgSets, text);
}

bool AllocIsSubset(SolInfoRec& rec, int32_t n, std::string& err) {
  // Released with the dimension it was made with, before the new size is looked at; a refused size
  // therefore leaves no matrix behind.
  if (!FreeIsSubset(rec, rec.NIsSubSet, err)) return false;
  if (n < 0) return Fail(err, "Size<0 [SafeGetMem][AllocIsSubset]");
  if (!AllocBoolArr2(rec.IsSubSet, n, n, err)) {
    err += "[AllocIsSubset]";
    return false;
  }
  // Recorded only after the allocation has succeeded, since MakeTransitiveClosure uses it as the
  // limit of its indices.
  rec.NIsSubSet = n;
  return true;
}

bool FreeIsSubset(SolInfoRec& rec, int32_t n, std::string& err) {
  if (!FreeBoolArr2(rec.IsSubSet, n, n, err)) {
    err += " [FreeIsSubset]";
    return false;
  }
  rec.NIsSubSet = 0;
  return true;
}

bool FreeSVarData(SolInfoRec& rec, int32_t /*n*/, std::string& /*err*/) {
  // Each entry owns its strings and IsExog array; releasing the table frees them.
  rec.SVarData.clear();
  // Clearing alone keeps the vector's capacity; this asks for the memory to be given back as well.
  rec.SVarData.shrink_to_fit();
  rec.NSVarData = 0;
  return true;
}

bool AllocSVarData(SolInfoRec& rec, int32_t n, std::string& err) {
  FreeSVarData(rec, rec.NSVarData, err);
  if (n < 0) return Fail(err, "Size<0 [SafeGetMem][AllocSVarData]");
  if (n > kMaxSolInfoVars) return Fail(err, "Too many variables[AllocSVarData]");
  // Makes n blank entries besides slot 0, to be filled by index, whereas ReadVarInfo adds its
  // entries as it reads them.
  rec.SVarData.resize(static_cast<std::size_t>(n) + 1);
  rec.NSVarData = n;
  return true;
}

// Keeps the entries already there and adds blank ones behind them. Shrinking is refused, as it
// would drop variables whose numbers are still in the name tree.
bool ExpandVarInfo(SolInfoRec& rec, int32_t oldN, int32_t newN, std::string& err) {
  if (newN < 0) return Fail(err, "NewNVar < 0[ExpandVarInfo]");
  if (newN < oldN) return Fail(err, "NewNVar < OldNVar[ExpandVarInfo]");
  if (newN > kMaxSolInfoVars) return Fail(err, "Too many variables[ExpandVarInfo]");
  rec.SVarData.resize(static_cast<std::size_t>(newN) + 1);
  rec.NSVarData = newN;
  return true;
}

bool MakeTransitiveClosure(SolInfoRec& rec, int32_t n, std::string& err) {
  if (rec.IsSubSet.IsNil()) return Fail(err, "IsSubSet=nil [MakeTransitiveClosure]");
  // Never goes beyond the matrix as allocated, even when the caller asks for more sets.
  n = std::min(n, rec.NIsSubSet);
  // Warshall: once every k has been an intermediate set, the relation is
  // closed; the same result as repeating plain passes until nothing changes.
  for (int32_t k = 1; k <= n; ++k) {
    // If set 1 lies in 2 and 2 in 3, then at k = 2 row 1 has column 2 set and takes over column 3
    // from row 2. The loop over k must stay outermost, or longer chains could be missed in a
    // single pass. When i equals k both references name the same row, and nothing changes.
    const auto& rowK = rec.IsSubSet[static_cast<std::size_t>(k)];
    for (int32_t i = 1; i <= n; ++i) {
      auto& rowI = rec.IsSubSet[static_cast<std::size_t>(i)];
      if (!rowI[static_cast<std::size_t>(k)]) continue;
      for (int32_t j = 1; j <= n; ++j)
        if (rowK[static_cast<std::size_t>(j)]) rowI[static_cast<std::size_t>(j)] = true;
    }
  }
  return true;
}

bool CloseSolInfoSubsets(SolInfoRec& rec, std::string& err) {
  return MakeTransitiveClosure(rec, rec.NKalSet, err);
}

// Stops releasing at the first failure, so the message is that of the step that failed and the
// record may be left partly emptied.
bool FreeSolInfo(SolInfoRec& rec, std::string& err) {
  std::string e;
  bool ok = FreeSVarData(rec, rec.NSVarData, e);
  FreeRBTree(rec.VarTree);
  FreeRBTree(rec.CoeffTree);
  rec.FileData.clear();
  if (ok && !FreeSetRecArr(rec.SetData, rec.NKalSet, e)) ok = false;
  if (ok && !FreeIsSubset(rec, rec.NIsSubSet, e)) ok = false;
  if (!ok) {
    err = e + "[FreeSolInfo]";
    return false;
  }
  // Resets what the steps above do not touch, the ItemRead marks among them; a mark left standing
  // would let a later section pass its check on tables that are gone.
  rec = SolInfoRec{};
  return true;
}

bool GetModelInfo(TextFile& f, const std::array<bool, kNumSolInfoItems>& flags, int options,
                  std::string& err, SolInfoRec& rec) {
  auto fail = [&](const std::string& text) {
    err = text + "[GetModelInfo]";
    return false;
  };
  // Unsupported requests are refused before any line is read, so the record is still unchanged
  // then.
  for (int i = 0; i < kNumSolInfoItems; ++i)
    if (flags[static_cast<std::size_t>(i)] && !Requestable(i))
      return fail(std::string("Requested UnImplemented Data Item ") + SolInfoKeys[static_cast<std::size_t>(i)]);

  auto wanted = [&](int item) { return flags[static_cast<std::size_t>(item)]; };
  // Looks at the record, not at this call's request, so sections read earlier from another file
  // satisfy the check as well.
  auto need = [&](int item) { return rec.ItemRead[static_cast<std::size_t>(item)]; };
  auto notRead = [&](int item) {
    return fail(std::string("Data Item ") + SolInfoKeys[static_cast<std::size_t>(item)] + " is not read");
  };
  auto mark = [&](int item) { rec.ItemRead[static_cast<std::size_t>(item)] = true; };

  std::string line, handedBack, e;
  bool haveHandedBack = false;
  for (;;) {
    if (haveHandedBack) {
      line = std::move(handedBack);
      haveHandedBack = false;
    } else {
      if (f.Eof()) break;
      if (!f.ReadLine(line)) {
        if (f.Failed()) return fail("read error");
        break;
      }
    }
    // Also what passes over the body of a section that is unknown or not wanted: its lines are
    // skipped until one starts with '#'.
    if (line.empty() || line[0] != '#') continue;
    if (line.size() > kShortLine) line.resize(kShortLine);
    int item = -1;
    for (int i = 0; i < kNumSolInfoItems; ++i)
      if (line == SolInfoKeys[static_cast<std::size_t>(i)]) item = i;
    switch (item) {
      case siFILES:
        // Where IsDeveloperPC holds, this section is read even when not requested, and an error in
        // it then fails the whole call.
        if (wanted(siFILES) || IsDeveloperPC()) {
          if (!ReadFileInfo(f, rec, handedBack, haveHandedBack, e)) return fail(e);
          mark(siFILES);
        }
        break;
      case siVBDSC:
        if (wanted(siVBDSC)) {
          if (!ReadDescNLinesUnKnown(f, rec.Description, e)) return fail(e);
          mark(siVBDSC);
        }
        break;
      case siSETS:
        if (wanted(siSETS)) {
          if (!ReadSetInfo(f, rec, e)) return fail(e);
          mark(siSETS);
        }
        break;
      case siVARIABLES:
        if (wanted(siVARIABLES)) {
          // The sets must come earlier in the file and be requested too, or be in the record
          // already; a #SETS section that was merely passed over leaves no mark.
          if (!need(siSETS)) return notRead(siSETS);
          if (!ReadVarInfo(f, rec, options, e)) return fail(e);
          mark(siVARIABLES);
        }
        break;
      case siNCVARIABLES:
        if (wanted(siNCVARIABLES)) {
          if (!need(siSETS)) return notRead(siSETS);
          if (!need(siVARIABLES)) return notRead(siVARIABLES);
          if (!ReadNCVarInfo(f, rec, options, e)) return fail(e);
          mark(siNCVARIABLES);
        }
        break;
      case siEQUATIONS:
        if (wanted(siEQUATIONS)) {
          if (!need(siSETS)) return notRead(siSETS);
          if (!ReadEquInfo(f, rec, e)) return fail(e);
          mark(siEQUATIONS);
        }
        break;
      case siCOEFFICIENTS:
        if (wanted(siCOEFFICIENTS)) {
          if (!need(siSETS)) return notRead(siSETS);
          if (!ReadCoeffInfo(f, rec, options, e)) return fail(e);
          mark(siCOEFFICIENTS);
        }
        break;
      case siVCSTAT:
      case siVCTP:
        if (wanted(item)) {
          if (!need(siVARIABLES)) return notRead(siVARIABLES);
          if (!ReadVCChars(f, rec, item == siVCSTAT, e)) return fail(e);
          mark(item);
        }
        break;
      case siZKVER:
      // The version numbers and the three one-line texts below are stored whether requested or
      // not, so a bad version field fails every request on the file.
      case siPRVER: {
        int32_t v = 0;
        if (!ReadCountLine(f, v))
          return fail(std::string("Could not read ") + (item == siZKVER ? "ZKVER" : "PRVER") +
                      " field.");
        (item == siZKVER ? rec.ZKVER : rec.PRVER) = v;
        mark(item);
        break;
      }
      case siTMDATE:
      case siSTIFILE:
      case siVLDFILE: {
        std::string value;
        const char* field = item == siTMDATE ? "TMDATE" : item == siSTIFILE ? "STIFILE" : "VLDFILE";
        if (!NextLine(f, value)) return fail(std::string("Could not read ") + field + " field.");
        (item == siTMDATE ? rec.TMDATE : item == siSTIFILE ? rec.STIFILE : rec.VLDFILE) = value;
        mark(item);
        break;
      }
      case siFINAL_LEVEL:
        if (wanted(siFINAL_LEVEL)) {
          if (!need(siVARIABLES)) return notRead(siVARIABLES);
          if (!need(siCOEFFICIENTS)) return notRead(siCOEFFICIENTS);
          // Errors in this section are normally dropped: the item stays unmarked and reading goes
          // on from the line reached. Values stored before the error remain, so ItemRead has to be
          // consulted before they are relied on.
          std::string fe;
          if (ReadFinalLevelInfo(f, rec, fe))
            mark(siFINAL_LEVEL);
          else if (IsDeveloperPC())
            return fail(fe);
        }
        break;
      default:
        break;
    }
  }
  // Success does not mean that every requested section was found; only ItemRead shows which ones
  // were read.
  return true;
}

// Adds to whatever the record already holds, which lets several files fill one record. A section
// already present may be refused, as ReadSetInfo does when SetData is not empty.
bool AddSolInfo(const std::string& fileName, const std::vector<int>& items, int options,
                std::string& err, SolInfoRec& rec) {
  TextFile f;
  std::string ignored;
  bool ok = TxtOpen(f, fileName, err);
  if (ok) {
    std::array<bool, kNumSolInfoItems> flags{};
    for (int item : items) {
      // Checked before the number is used as an index into the flags.
      if (item < 0 || item >= kNumSolInfoItems) {
        err = "Requested UnImplemented Data Item " + std::to_string(item);
        ok = false;
        break;
      }
      flags[static_cast<std::size_t>(item)] = true;
    }
    if (ok) ok = GetModelInfo(f, flags, options, err, rec);
    if (ok && TxtClose(f, err)) {
      err.clear();
      return true;
    }
  }
  // Closes the file after a failure and puts that call's own message aside, so that err keeps the
  // first cause.
  TxtClose(f, ignored);
  err += "[AddSolInfo:" + fileName + "]";
  return false;
}

bool RequestSolInfo(const std::string& fileName, const std::vector<int>& items, int options,
                    std::string& err, SolInfoRec& rec) {
  // The old content is released first, so after a failure the record holds at most part of the new
  // file and nothing of the earlier one.
  if (!FreeSolInfo(rec, err) || !AddSolInfo(fileName, items, options, err, rec)) {
    err += "[RequestSolInfo:" + fileName + "]";
    return false;
  }
  return true;
}

bool RequestStdSolInfo(const std::string& fileName, bool lowerCase, bool keepIsExog,
                       std::string& err, SolInfoRec& rec) {
  const int options = (lowerCase ? kSolInfoLowerCaseNames : 0) | (keepIsExog ? kSolInfoKeepIsExog : 0);
  // The order in this list has no effect, as the items become flags and the file's own order
  // decides when each is read.
  return RequestSolInfo(fileName, {siSETS, siVARIABLES, siVCSTAT, siVCTP, siVBDSC}, options, err,
                        rec);
}

// The record must already hold its sets, because only the coefficients are requested here.
// Lower-case keys are stored to suit GetSolInfoCoeffNum.
bool AddCoeffInfoFromMin(const std::string& fileName, SolInfoRec& rec, std::string& err) {
  return AddSolInfo(fileName, {siCOEFFICIENTS}, kSolInfoLowerCaseNames, err, rec);
}

bool AddMinInfoToSolInfo(const std::string& fileName, SolInfoRec& rec, std::string& err) {
  TextFile f;
  std::string ignored;
  // The single way out for errors while the file is in use: it closes the file and keeps the
  // message already in err.
  auto fail = [&]() {
    TxtClose(f, ignored);
    err += "[AddMinInfoToSolInfo]";
    return false;
  };
  if (!TxtOpen(f, fileName, err)) return fail();
  int32_t n = 0;
  // The file is gone through once, so #SETS, #VARIABLES and #SUBSETS must stand in this order.
  if (!FindKeyLine(f, "#SETS", err)) return fail();
  if (!ReadCountLine(f, n)) {
    err = "cannot read NKalSet";
    return fail();
  }
  // Subset lines name sets by number only, so the numbers must mean the same sets in both files.
  // The number of sets, and below that of variables, is what gets compared; names are not.
  if (n != rec.NKalSet) {
    err = "SLI and MIN files do not match: different NKalSet " + std::to_string(rec.NKalSet) +
          "<>" + std::to_string(n);
    return fail();
  }
  if (!FindKeyLine(f, "#VARIABLES", err)) return fail();
  if (!ReadCountLine(f, n)) {
    err = "cannot read NKalVar";
    return fail();
  }
  if (n != rec.NKalVar) {
    err = "SLI and MIN files do not match: different NKalVar " + std::to_string(rec.NKalVar) +
          "<>" + std::to_string(n);
    return fail();
  }
  if (!FindKeyLine(f, "#SUBSETS", err)) return fail();
  // By now both counts agree, so the set numbers in the file are within the matrix made for this
  // record.
  if (!ReadSubsetInfo(f, rec, err)) return fail();
  if (!TxtClose(f, err)) {
    err += "[AddMinInfoToSolInfo]";
    return false;
  }
  return true;
}

}  // namespace kx
