/*
 * Builds the in-memory tables of one loaded solution or coefficient-values file: its sets,
 * variables and coefficients, and the data headers that hold their values. ReadSolSliSlcMinInfo
 * drives the load: it takes the counts first, allocates one shared entry list, fills it with
 * variables, then coefficients, then the #NCVARIABLES entries, and last links names to headers.
 * Entries, sets and headers are numbered from 1, and -1 in the link tables means no header. A
 * failing step inside the load goes through Fail, which keeps the reason and clears the tables, so
 * a half-read load is not left behind. The remaining functions restore file names, build the
 * solution-name header and copy the tables for the inspector.
 */
#include "analysis/annames.h"

#include "foundations/linecur.h"
#include "foundations/txtfile.h"
#include "hardata/anutil.h"
#include "hardata/solinfan.h"
#include "hardata/tdstamp.h"
#include "platform/textutil.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kx {

namespace {

namespace fs = std::filesystem;

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
using Cursor = LineCursor<IsBlankChar>;

std::string S(std::int64_t v) { return std::to_string(v); }

// The error_code overload keeps a bad path from throwing; an empty name or a folder counts as not
// existing.
bool FileExists(const std::string& f) {
  std::error_code ec;
  return !f.empty() && fs::is_regular_file(f, ec);
}

// An empty string is refused explicitly, because all_of would return true for it.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The result keeps its dot, so "RUN.SLC" gives ".slc", and a path without extension gives "".
std::string LowerExt(const std::string& path) {
  return LowerAscii(fs::path(path).extension().string());
}

// An empty ext removes the extension: "model.vld" becomes "model", which RestoreModelFileNames
// uses to append a longer ending.
std::string AnnamesWithExt(const std::string& path, const std::string& ext) {
  fs::path p(path);
  p.replace_extension(ext);
  return p.string();
}

// Reads free-format integers that may run on over following lines.
class IntReader {
 public:
  // Starts on the caller's cursor and moves to its own once a further line is read, so the
  // caller's cursor, line and file must outlive the reader.
  IntReader(TextFile& f, std::string& line, Cursor& c) : f_(f), line_(line), c_(&c) {}
  // Goes on to the next line only when the rest of the current one is blank. Other text there
  // means the number is malformed, and the read fails instead of skipping it.
  bool Int(std::int32_t& v) {
    for (;;) {
      if (c_->Int(v)) return true;
      if (!c_->Rest().empty() && c_->Rest().find_first_not_of(" \t\r\n") != std::string_view::npos)
        return false;
      if (f_.Eof() || !f_.ReadLine(line_)) return false;
      // ReadLine has just replaced the text of the shared line, so the cursor has to be rebuilt on
      // it before the next attempt.
      own_ = Cursor(line_);
      c_ = &own_;
    }
  }
  Cursor& Cur() { return *c_; }

 private:
  TextFile& f_;
  std::string& line_;
  Cursor* c_;
  Cursor own_{std::string_view()};
};

// Scans forward from the current position for a line exactly equal to the key, then takes the
// count from the start of the line after it. On success the file stands at the section's first
// entry.
bool SkipToSection(TextFile& f, const std::string& key, std::int32_t& count, std::string& err) {
  std::string line;
  while (!f.Eof() && f.ReadLine(line)) {
    if (line != key) continue;
    if (f.Eof() || !f.ReadLine(line)) break;
    Cursor c(line);
    if (!c.Int(count)) break;
    return true;
  }
  err = "Could not find \"" + key + "\" line";
  return false;
}

// Registers the name in the search tree with the entry position as its value. The callers do this
// before storing the entry, so a duplicate name stops the load without using up a position.
bool InsertName(TSlInfoRec& rec, const std::string& name, bool lowerCase, std::int32_t pos,
                const std::string& dupText, std::string& err) {
  if (!rec.VarTree.Head) InitRBTree(rec.VarTree);
  RBNode* node = nullptr;
  // The result is 1 for a new key, 2 for a key already there and 0 for a failed insert; only a new
  // key gets its value set.
  const int r = InsertKeyInRBTree(rec.VarTree, lowerCase ? LowerAscii(name) : name, node);
  if (r == 1) {
    node->Value = pos;
    return true;
  }
  err = r == 2 ? dupText : (r == 0 ? "Failed RBTree insert" : "Unknown RBStat");
  return false;
}

// The entries already read plus count must fit both the table limit and the
// entry array the load allocated.
bool RoomFor(const TSlInfoRec& rec, std::int32_t count, const std::string& text,
             std::string& err) {
  // The sum is taken in 64 bits so that a huge count from the file cannot wrap round and pass.
  // With 100 entries read and 145 allocated, a count of 45 fits and 46 is refused.
  const std::int64_t total = static_cast<std::int64_t>(rec.NKalVar) + count;
  if (count < 0 || total > MaxKalVar || total > rec.NSVarData) {
    err = text;
    return false;
  }
  return true;
}

// Reads the #NCVARIABLES section and appends its entries after those already in rec. Each entry is
// a line with fixed columns for the name, followed by its argument sets on further lines when it
// has arguments.
bool NCVarBody(TextFile& f, bool lowerCase, TSlInfoRec& rec, std::string& err) {
  std::int32_t n = 0;
  if (!SkipToSection(f, "#NCVARIABLES", n, err)) return false;
  if (!RoomFor(rec, n, "Too many variables and coefficients", err)) return false;
  std::string line;
  for (std::int32_t m = 1; m <= n; ++m) {
    if (f.Eof() || !f.ReadLine(line)) {
      err = "Unexpected end of file";
      return false;
    }
    Cursor c(line);
    IntReader ints(f, line, c);
    TSlVarRec v;
    // The first 6 columns are passed over and the name fills the next 15; the numbers after it are
    // in free format.
    c.Take(6);
    v.Name = TrimWhitespace(c.Take(15));
    if (!c.Int(v.Size) || !c.Int(v.NArgs)) {
      err = "cannot read variable data line";
      return false;
    }
    c.Char();
    char stat = c.Char();
    v.Label = TrimWhitespace(c.Rest());
    // The argument count is checked before the loop below uses it to index ArgSets, whose
    // positions 1 to 7 are the ones filled.
    if (v.NArgs < 0 || v.NArgs > 7) {
      err = "Variable " + v.Name + " has " + S(v.NArgs) + " arguments";
      return false;
    }
    if (v.NArgs > 0) {
      // Starting from an empty cursor makes the first read fetch a new line: the sets begin on the
      // line below the entry and may run over several.
      Cursor rest(std::string_view{});
      IntReader args(f, line, rest);
      for (std::int32_t k = 1; k <= v.NArgs; ++k) {
        std::int32_t s = 0;
        if (!args.Int(s)) {
          err = "cannot read argument sets of var " + v.Name;
          return false;
        }
        v.ArgSets[static_cast<std::size_t>(k)] = s;
      }
    }
    // 'B' is stored as 's', so just 'o' and 's' remain. LinkNamesToHeaders looks up results only
    // for 'c' and 'b', so these entries get no result header.
    if (stat == 'B') stat = 's';
    if (stat != 'o' && stat != 's') {
      err = "VCSTAT must be o or s";
      return false;
    }
    v.ExoStat = stat;
    v.VCStat = stat;
    v.VCType = stat;
    // NKalVar is raised only after the name is in the tree and the record is stored, so it stays
    // the number of complete entries. The move must follow InsertName, which still needs v.Name.
    const std::int32_t pos = rec.NKalVar + 1;
    if (!InsertName(rec, v.Name, lowerCase, pos, "Duplicate name in SolInfo file", err))
      return false;
    rec.SVarData[static_cast<std::size_t>(pos)] = std::move(v);
    rec.NKalVar = pos;
  }
  return true;
}

// Reads the #COEFFICIENTS section in the same way as NCVarBody, but with a 12-column name and no
// size. The capital 'C' stored in VCStat is what tells a coefficient from a variable everywhere
// else.
bool CoeffBody(TextFile& f, bool lowerCase, TSlInfoRec& rec, std::string& err) {
  std::int32_t n = 0;
  if (!SkipToSection(f, "#COEFFICIENTS", n, err)) return false;
  if (!RoomFor(rec, n, "Too many coeffs and variables", err)) return false;
  std::string line;
  for (std::int32_t m = 1; m <= n; ++m) {
    if (f.Eof() || !f.ReadLine(line)) {
      err = "Unexpected end of file";
      return false;
    }
    Cursor c(line);
    TSlVarRec v;
    c.Take(6);
    v.Name = TrimWhitespace(c.Take(12));
    if (!c.Int(v.NArgs)) {
      err = "cannot read coefficient data line";
      return false;
    }
    c.Char();
    v.VCType = c.Char();
    c.Take(4);
    v.Label = TrimWhitespace(c.Rest());
    v.VCStat = 'C';
    if (v.NArgs < 0 || v.NArgs > 7) {
      err = "Coefficient " + v.Name + " has " + S(v.NArgs) + " arguments";
      return false;
    }
    if (v.NArgs > 0) {
      Cursor rest(std::string_view{});
      IntReader args(f, line, rest);
      for (std::int32_t k = 1; k <= v.NArgs; ++k) {
        std::int32_t s = 0;
        if (!args.Int(s)) {
          err = "cannot read argument sets of coeff " + v.Name;
          return false;
        }
        v.ArgSets[static_cast<std::size_t>(k)] = s;
      }
      // An integer coefficient with one argument carries one more letter after its set number: 'c'
      // leaves it as it is, while 'm' makes it a mapping and is followed by two more set numbers.
      if (v.VCType == 'i' && v.NArgs == 1) {
        // The reader's current cursor is needed here, not rest: the set number was read from a
        // later line, and the letter follows it there.
        Cursor& ac = args.Cur();
        ac.Char();
        const char map = ac.Char();
        if (map == 'm') {
          v.VCType = 'm';
          if (!args.Int(v.MapInt1) || !args.Int(v.MapInt2)) {
            err = "cannot read mapping sets of coeff " + v.Name;
            return false;
          }
        } else if (map != 'c') {
          err = std::string("Unexpected MapChar \"") + map + "\" (expect c/m)";
          return false;
        }
      }
    }
    const std::int32_t pos = rec.NKalVar + 1;
    if (!InsertName(rec, v.Name, lowerCase, pos, "Duplicate name in VarInfo file", err))
      return false;
    rec.SVarData[static_cast<std::size_t>(pos)] = std::move(v);
    rec.NKalVar = pos;
  }
  return true;
}

// Opens the file, runs one section reader on it and closes it whether or not the reader succeeded.
// A close error is reported only when the reading went well, so the first cause is kept; the tag
// is added to whichever message results.
bool RunTextSection(const std::string& fileName, const std::string& tag,
                    bool (*body)(TextFile&, bool, TSlInfoRec&, std::string&), bool lowerCase,
                    TSlInfoRec& rec, std::string& err) {
  err.clear();
  TextFile f;
  if (!TxtOpen(f, fileName, err)) {
    err += " " + tag;
    return false;
  }
  bool ok = body(f, lowerCase, rec, err);
  std::string closeErr;
  if (!TxtClose(f, closeErr) && ok) {
    err = closeErr;
    ok = false;
  }
  if (!ok) err += " " + tag;
  return ok;
}

// The trailing blank makes the key match whole names: "gdp" gives "GDP ", which does not match a
// long name starting with "GDPEXP". A name that fills the cut width loses the blank and is
// compared on those characters alone.
std::string KeyOf(const std::string& name, std::size_t cut) {
  std::string k = UpperAscii(name) + " ";
  if (k.size() > cut) k.resize(cut);
  return k;
}

// The blank added here lets a long name that consists of the bare name still match its key.
bool StartsWithKey(const std::string& longName, const std::string& key) {
  const std::string ln = UpperAscii(longName) + " ";
  return ln.compare(0, key.size(), key) == 0;
}

}  // namespace

// A backslash is not among the characters cut at, so "C:\m\a.vld" comes back whole;
// SafeFileNamePart cuts that kind of path later.
std::string StripToFileName(const std::string& text) {
  const std::size_t p = text.find_last_of("/*?\"<>|");
  return p == std::string::npos ? text : text.substr(p + 1);
}

// Strips blanks and control characters from both ends. The unsigned cast matters: with a signed
// char, bytes above 127 would be negative and be stripped too.
void TrimShortName(std::string& name) {
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= 32) name.pop_back();
  std::size_t i = 0;
  while (i < name.size() && static_cast<unsigned char>(name[i]) <= 32) ++i;
  name.erase(0, i);
}

// Cuts at both slash styles, so "C:\m\a.vld" gives "a.vld". A name ending in a slash, "." or ".."
// gives an empty string, which the caller takes as no name.
std::string SafeFileNamePart(const std::string& path) {
  const std::size_t p = path.find_last_of("/\\");
  std::string n = p == std::string::npos ? path : path.substr(p + 1);
  if (n == "." || n == "..") n.clear();
  return n;
}

// Pads to three digits: 7 gives "S007", 42 gives "S042" and 999 gives "S999". Outside 1 to 999 the
// name is left untouched, since header names have four characters here.
bool SolutionHeaderName(std::int32_t n, std::string& name) {
  if (n < 1 || n > 999) return false;
  name = n <= 9 ? "S00" + S(n) : (n <= 99 ? "S0" + S(n) : "S" + S(n));
  return true;
}

// Builds a two-line text header that records which solution file was loaded, numbered by n. Any
// header already in head is released before the new one is created.
bool MakeSolutionNameHeader(std::int32_t n, const std::string& solutionFile, PHeadRec& head,
                            std::string& err) {
  std::string name;
  if (!SolutionHeaderName(n, name)) {
    err = "At present only allow 999 Solution arrays";
    return false;
  }
  TPStrVec texts;
  if (!AllocPStrVec(texts, 2, err)) return false;
  texts[1] = "Solution file is";
  texts[2] = solutionFile;
  // The line length grows with the file name so that a long path is not cut; 20 is the minimum and
  // leaves room for the first line's 16 characters.
  const auto len = std::max<std::int32_t>(20, static_cast<std::int32_t>(solutionFile.size()));
  head.reset();
  if (!Create1C(head, name, n == 1 ? "Solution file name" : "Next Solution file name", texts, 2,
                len, err))
    return false;
  head->Storage = "FULL";
  return CompleteHeaderRecord(head.get(), err);
}

bool AddNCVarInfoToSolInfo(const std::string& fileName, bool lowerCase, TSlInfoRec& rec,
                           std::string& err) {
  return RunTextSection(fileName, "[AddNCVarInfoToSolInfo]", NCVarBody, lowerCase, rec, err);
}

// From version 3 the coefficients come from headers already read into valueFile, so that must be
// loaded first. Older versions take them from the text file, where the section's own count is used
// instead of nCoeffs.
bool AddCoeffInfoToSolInfo(std::int32_t coeffFileVersion, const std::string& mncFile,
                           THarData* valueFile, std::string& err, TSlInfoRec& rec, bool lowerCase,
                           std::int32_t nCoeffs) {
  if (coeffFileVersion >= 3) {
    if (!RoomFor(rec, nCoeffs, "Too many coeffs and variables", err)) return false;
    return AddCoeffsToSolInfo(lowerCase, nCoeffs, valueFile, err, rec);
  }
  return RunTextSection(mncFile, "[AddCoeffInfoToSolInfo]", CoeffBody, lowerCase, rec, err);
}

// One slot more than the name limit, because entry numbers start at 1 and slot 0 stays unused.
TAnNameTables::TAnNameTables()
    : NameValueHeader(AnMaxNames + 1, -1), NamePostsimHeader(AnMaxNames + 1, -1) {}

bool TAnNameTables::IsCoefficient(std::int32_t e) const {
  return e >= 1 && e <= SlInfo.NKalVar && SlInfo.SVarData[static_cast<std::size_t>(e)].VCStat == 'C';
}
bool TAnNameTables::IsVariable(std::int32_t e) const {
  return e >= 1 && e <= SlInfo.NKalVar && SlInfo.SVarData[static_cast<std::size_t>(e)].VCStat != 'C';
}
bool TAnNameTables::IsMapping(std::int32_t e) const {
  return IsCoefficient(e) && SlInfo.SVarData[static_cast<std::size_t>(e)].VCType == 'm';
}

// The header ranges are reset to 1..0, which is empty, so loops over them do nothing until a new
// load sets them. Errors from freeing are dropped because there is nothing left to keep.
void TAnNameTables::ClearTables() {
  std::string ignored;
  FreeSolInfo(SlInfo, ignored);
  if (ValueHarData) FreeHarData(ValueHarData, ignored);
  ValueHarData.reset();
  std::fill(NameValueHeader.begin(), NameValueHeader.end(), -1);
  std::fill(NamePostsimHeader.begin(), NamePostsimHeader.end(), -1);
  PostsimAvailable = false;
  ResultsFirst = 1;
  ResultsLast = 0;
  CoeffValuesFirst = 1;
  CoeffValuesLast = 0;
}

// Useful only after a load, since StSing is reset when a load starts and filled near its end.
std::string TAnNameTables::StSingQuestion() const {
  return "Solution comes from structurally singular model.\nRank deficiency was " +
         S(StSing.RankDeficiency) + ".\nDo you want to see the affected variables and equations now?";
}

// Returns false so that a step can record its error, clear the tables and leave in one statement.
bool TAnNameTables::Fail(const std::string& kind, const std::string& text) {
  ErrorKind = kind;
  ErrorText = text;
  ClearTables();
  return false;
}

// A missing or unreadable stamp in any of the three files counts as disagreement. Otherwise the
// solution must match the SOL or the SLI stamp; one match is enough, so A, A, B passes and A, B, B
// does not.
bool TAnNameTables::StampsAgree() {
  std::string err, s1, s2, s3;
  bool f1 = false, f2 = false, f3 = false;
  if (!GetTimeDateStamp("binary", Files.SolutionFile, "XXTD", err, s1, f1) || !f1) return false;
  if (!GetTimeDateStamp("header", Files.SolFile, "XXTD", err, s2, f2) || !f2) return false;
  if (!GetTimeDateStamp("text", Files.SliFile, "#TMDATE", err, s3, f3) || !f3) return false;
  return s1 == s2 || s1 == s3;
}

// Gives the temporary model files their original names back. With direct reading the names come
// from the solution file itself, otherwise from the three job reports; a name that cannot be found
// is empty and leaves its file as it is.
void TAnNameTables::RestoreModelFileNames(const std::string& t1Report,
                                          const std::string& t2Report,
                                          const std::string& t3Report) {
  std::string vldOrig, stiOrig, cmfOrig;
  if (DirectRead) {
    std::string err;
    if (!ReadVLDandSTIFromAXTGSTFile(Files.SolutionFile, vldOrig, stiOrig, err)) {
      vldOrig.clear();
      stiOrig.clear();
    }
    if (!ReadCMFNameFromAXTGSTFile(Files.SolutionFile, cmfOrig, err)) cmfOrig.clear();
  } else {
    vldOrig = StripToFileName(ReportOriginalName(t1Report));
    cmfOrig = StripToFileName(ReportOriginalName(t2Report));
    stiOrig = StripToFileName(ReportOriginalName(t3Report));
  }
  // The old name may come from another system: only its last part counts,
  // and it never leaves the temporary folder.
  auto move = [&](std::string& current, const std::string& orig) -> bool {
    const std::string name = SafeFileNamePart(orig);
    if (name.empty() || current.empty()) return false;
    const std::string target = CombinePath(Files.TempFolder, name);
    std::error_code ec;
    // A file already at the target is never overwritten, and this also covers a file that has its
    // original name already.
    if (fs::exists(target, ec)) return false;
    if (!FileExists(current)) return false;
    std::string err;
    // The old file is removed and the path changed only after the copy succeeded, so current keeps
    // naming an existing file if the copy fails.
    if (!CopyFileOver(current, target)) return false;
    fs::remove(current, ec);
    current = target;
    return true;
  };
  // The companion paths follow the new model name: "base.vld" gives "base.mnc", "base.inf" and
  // "base-lin.vld". Only the paths change here, and only when the rename took place.
  if (move(Files.VldFile, vldOrig)) {
    Files.MncFile = AnnamesWithExt(Files.VldFile, ".mnc");
    Files.InfFile = AnnamesWithExt(Files.VldFile, ".inf");
    Files.LinVldFile = AnnamesWithExt(Files.VldFile, "").append("-lin.vld");
  }
  move(Files.CmfFile, cmfOrig);
  move(Files.StiFile, stiOrig);
}

// Collects the subset mappings of old coefficient files, one header for each pair of sets. The
// sets must already be in SlInfo and the headers in ValueHarData.
bool TAnNameTables::ReadSlcSubsetMappings(std::string& err) {
  subsetClosing_ = false;
  TSlInfoRec& r = SlInfo;
  const std::size_t n = static_cast<std::size_t>(AnMaxSets) + 1;
  r.SubSetMaps.assign(n, std::vector<TIntegerArr>(n));
  if (!AllocIsSubset(r, AnMaxSets, err)) return false;
  auto setName = [&](std::int32_t k) {
    return k >= 1 && k <= r.NKalSet && r.SetData[static_cast<std::size_t>(k)]
               ? r.SetData[static_cast<std::size_t>(k)]->Name
               : S(k);
  };
  for (std::int32_t h = CoeffValuesFirst; h <= CoeffValuesLast; ++h) {
    THeadRec* hr = ValueHarData->Headers[static_cast<std::size_t>(h)].get();
    if (!hr || hr->Name.size() < 4 || (hr->Name[0] != 'S' && hr->Name[0] != 's') ||
        !AllDigits(hr->Name.substr(1, 3)))
      continue;
    // The two set numbers sit in fixed columns of the long name, six characters from offset 8 and
    // six from offset 15. Padding with 21 blanks keeps both substr calls in range for a short
    // name.
    const std::string ln = UpperAscii(hr->LongName) + std::string(21, ' ');
    std::int32_t i = 0, j = 0;
    if (!ParseWholeInt32(TrimWhitespace(ln.substr(8, 6)), i) ||
        !ParseWholeInt32(TrimWhitespace(ln.substr(15, 6)), j) || i < 1 || j < 1 ||
        i > r.NKalSet || j > r.NKalSet) {
      err = "Subset mapping header " + hr->Name + " names no sets";
      return false;
    }
    const std::int32_t size = r.SetData[static_cast<std::size_t>(i)]->NumElements;
    if (hr->Type != "2I" || hr->NRows != size || hr->NCols != 1) {
      err = "Subset mapping from " + setName(i) + " to " + setName(j) + " : Size/type mismatch";
      return false;
    }
    // The table was emptied above, so a slot already filled means a second header for the same
    // pair.
    auto& slot = r.SubSetMaps[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    if (!slot.IsNil()) {
      err = "Subset mapping from " + setName(i) + " to " + setName(j) +
            " has been specified twice on SLC file";
      return false;
    }
    if (hr->IntData.empty()) {
      err = "Pointer to set mapping is nil ";
      return false;
    }
    if (!AllocIntegerArr(slot, size, err)) return false;
    for (std::int32_t k = 1; k <= size; ++k)
      slot[static_cast<std::size_t>(k)] = hr->IntData[static_cast<std::size_t>(k)][1];
    r.IsSubSet[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = true;
  }
  // From here a failure comes from closing the maps, not from the file's headers; ReadSetDetails
  // picks its error kind by this flag.
  subsetClosing_ = true;
  return CloseSubsetMaps(r, err);
}

// Finds for each entry the header with its values, and for coefficients also the header with
// updated values. Matching is by long name; two headers for one entry are an error, while no
// header leaves -1.
bool TAnNameTables::LinkNamesToHeaders(std::string& err) {
  std::fill(NameValueHeader.begin(), NameValueHeader.end(), -1);
  std::fill(NamePostsimHeader.begin(), NamePostsimHeader.end(), -1);
  PostsimAvailable = false;
  THarData* har = ValueHarData.get();
  if (!har) return true;
  auto head = [&](std::int32_t h) { return har->Headers[static_cast<std::size_t>(h)].get(); };
  const std::int32_t nNames = std::min(SlInfo.NKalVar, AnMaxNames);
  for (std::int32_t j = 1; j <= nNames; ++j) {
    const TSlVarRec& v = SlInfo.SVarData[static_cast<std::size_t>(j)];
    const auto uj = static_cast<std::size_t>(j);
    if (v.VCStat == 'c' || v.VCStat == 'b') {
      const std::string key = KeyOf(v.Name, 15);
      for (std::int32_t h = ResultsFirst; h <= ResultsLast; ++h) {
        if (!head(h) || !StartsWithKey(head(h)->LongName, key)) continue;
        if (NameValueHeader[uj] != -1) {
          err = "Results for variable " + key + " held at two headers";
          return false;
        }
        NameValueHeader[uj] = h;
      }
    } else if (v.VCStat == 'C') {
      const std::string key = KeyOf(v.Name, 12);
      const std::string postKey = "[UPDATED] " + key;
      for (std::int32_t h = CoeffValuesFirst; h <= CoeffValuesLast; ++h) {
        const THeadRec* hr = head(h);
        if (!hr || hr->Name.size() < 4) continue;
        // Ordinary values sit under four-digit header names such as "0012". The updated values
        // need digits only in the last three places and a long name beginning with "[UPDATED] ",
        // which keeps the two kinds apart.
        if (AllDigits(hr->Name.substr(0, 4)) && StartsWithKey(hr->LongName, key)) {
          if (NameValueHeader[uj] != -1) {
            err = "Results for coefficient " + key + " held at two headers";
            return false;
          }
          NameValueHeader[uj] = h;
        }
        if (AllDigits(hr->Name.substr(1, 3)) && StartsWithKey(hr->LongName, postKey)) {
          if (NamePostsimHeader[uj] != -1) {
            err = "Postsim values for coefficient " + key + " held at two headers";
            return false;
          }
          NamePostsimHeader[uj] = h;
          PostsimAvailable = true;
        }
      }
    }
  }
  // Integer coefficients of old files sit under their entry position.
  if (CoeffFileVersion > 1) return true;
  // An unknown set gives -1, so a coefficient over it does not fit a header by its size.
  auto setSize = [&](std::int32_t s) {
    return s >= 1 && s <= SlInfo.NKalSet && SlInfo.SetData[static_cast<std::size_t>(s)]
               ? SlInfo.SetData[static_cast<std::size_t>(s)]->NumElements
               : -1;
  };
  // Entry 12 is looked for under the header name "0012". Stopping at 9999 keeps the number within
  // four digits; beyond that the padding length 4 - size would wrap round.
  for (std::int32_t j = 1; j <= std::min(nNames, 9999); ++j) {
    const TSlVarRec& v = SlInfo.SVarData[static_cast<std::size_t>(j)];
    if (v.VCStat != 'C' || v.VCType != 'i' || NameValueHeader[static_cast<std::size_t>(j)] != -1)
      continue;
    std::string name = S(j);
    name.insert(0, 4 - name.size(), '0');
    std::int32_t found = -1;
    for (std::int32_t h = CoeffValuesFirst; h <= CoeffValuesLast && found < 0; ++h)
      if (head(h) && head(h)->Name == name) found = h;
    if (found < 0) continue;
    const THeadRec* hr = head(found);
    if (hr->Type != "2I") continue;
    // A header already linked to another entry by its long name is not given out again.
    if (std::find(NameValueHeader.begin() + 1, NameValueHeader.end(), found) !=
        NameValueHeader.end())
      continue;
    // The position alone is weak evidence, so the header must also have the shape of the
    // coefficient's sets. More than two arguments cannot fit the rows and columns and stay
    // unlinked.
    bool fits = false;
    if (v.NArgs == 0)
      fits = hr->NRows == 1 && hr->NCols == 1;
    else if (v.NArgs == 1)
      fits = hr->NRows == setSize(v.ArgSets[1]) && hr->NCols == 1;
    else if (v.NArgs == 2)
      fits = hr->NRows == setSize(v.ArgSets[1]) && hr->NCols == setSize(v.ArgSets[2]);
    if (fits) NameValueHeader[static_cast<std::size_t>(j)] = found;
  }
  return true;
}

// CoeffFileVersion must be known before this runs, because it decides where the coefficient count
// is read.
bool TAnNameTables::ReadCounts() {
  std::string err;
  const bool cvl = SolutionKind == "cvl";
  if (CoeffFileVersion < 3) {
    if (!ReadCoeffCountLine(Files.MncFile, NCoeffs, err)) return Fail("i", err);
  } else if (!ReadCoeffCountHeader(Files.CoeffValuesFile, NCoeffs, err)) {
    return Fail("", err);
  }
  if (cvl) {
    // A CVL file may come without variable counts; zero then makes the load go on with
    // coefficients alone.
    if (!ReadVarCountLine(Files.MncFile, NVars, err)) NVars = 0;
    if (!ReadNCVarCountLine(Files.MncFile, NNCVars, err)) NNCVars = 0;
  } else if (DirectRead) {
    if (!ReadVarCountHeader(Files.SolutionFile, NVars, err)) return Fail("", err);
    NNCVars = 0;
  } else {
    if (!ReadVarCountLine(Files.SliFile, NVars, err)) return Fail("", err);
    if (!ReadNCVarCountLine(Files.SliFile, NNCVars, err)) return Fail("i", err);
  }
  if (DirectRead || cvl) {
    if (!ReadSetCountHeader(DirectRead ? Files.SolutionFile : Files.CoeffValuesFile, NSets, err))
      return Fail("i", err);
  } else if (!ReadSetCountLine(Files.SliFile, NSets, err)) {
    return Fail("i", err);
  }
  return true;
}

// Completes the sets with subsets, types, stems and STIST values. It runs only when the solution
// is not read directly, and after all headers are in ValueHarData.
bool TAnNameTables::ReadSetDetails() {
  std::string err;
  const bool cvl = SolutionKind == "cvl";
  const std::string ext = LowerExt(Files.CoeffValuesFile);
  const bool udcAvc = ext == ".udc" || ext == ".avc";
  if (cvl || CoeffFileVersion > 1) {
    if (!GetSetSubsetDataFromPHarData(ValueHarData.get(), "." + SolutionKind, AnMaxSets, err,
                                      SlInfo))
      return Fail("", err);
  } else {
    if (!ReadSlcSubsetMappings(err)) return Fail(subsetClosing_ ? "" : "i", err);
    if (udcAvc)
      Warnings.push_back("Warning. This " + UpperAscii(ext.substr(1)) + " file does not" +
                         " contain information about set subsets.\nSo your analysis will be hampered.");
  }
  const std::int32_t n = SlInfo.NKalSet;
  if (!ReadSetTypes(ValueHarData.get(), n, SlInfo.SetData, err)) {
    // UDC and AVC files may lack this information, so defaults are filled in; for other files its
    // absence ends the load.
    if (!udcAvc) return Fail("", err);
    for (std::int32_t k = 1; k <= n; ++k)
      if (SlInfo.SetData[static_cast<std::size_t>(k)]) SlInfo.SetData[static_cast<std::size_t>(k)]->SetType = 'n';
    err.clear();
  }
  // Files above version 4 store the stems; for older ones they are worked out from the sets
  // themselves.
  const bool stems = CoeffFileVersion > 4
                         ? ReadIntertemporalStems(ValueHarData.get(), n, SlInfo.SetData, err)
                         : InferIntertemporalStems(n, SlInfo.SetData, err);
  if (!stems) return Fail("", err);
  if (!ReadSetStistValues(ValueHarData.get(), n, SlInfo.SetData, err)) {
    if (!udcAvc) return Fail("", err);
    for (std::int32_t k = 1; k <= n; ++k)
      if (SlInfo.SetData[static_cast<std::size_t>(k)]) SlInfo.SetData[static_cast<std::size_t>(k)]->STIST = 0;
    err.clear();
  }
  return true;
}

// The order of the steps matters: version before counts, counts before allocation, variables
// before coefficients, and headers before the set details and the links that use them.
bool TAnNameTables::ReadSolSliSlcMinInfo() {
  ErrorText.clear();
  ErrorKind.clear();
  Warnings.clear();
  StSing = TStSingInfo{};
  std::string err;
  const bool sl4 = SolutionKind == "sl4";
  const bool cvl = SolutionKind == "cvl";
  DirectRead = (sl4 || cvl) && ReadHaDirectly && IsXXWTha(Files.SolutionFile);
  // A CVL file serves as solution and coefficient file at once, so the later steps can read
  // CoeffValuesFile in both cases.
  if (cvl) Files.CoeffValuesFile = Files.SolutionFile;
  // The stamps are compared only when separate SLI and SOL files are used and the SOL file was not
  // given by the user's command.
  if (sl4 && !DirectRead && !CmdSolGiven && !StampsAgree())
    return Fail("i", "Time and date stamps on SL4, SLI, SOL files do not agree");
  ClearTables();

  const std::string ext = LowerExt(Files.CoeffValuesFile);
  if (ext == ".slc" || ext == ".cvl") {
    if (!ReadSLCVersion(Files.CoeffValuesFile, CoeffFileVersion, err)) return Fail("", err);
  } else if (ext == ".udc" || ext == ".avc") {
    if (!ReadUDCAVCVersion(Files.CoeffValuesFile, CoeffFileVersion, err)) return Fail("", err);
  } else {
    return Fail("", "Unexpected Coeff File Suffix: " + ext);
  }
  if (!ReadCounts()) return false;
  // The list is sized once for all three groups, and RoomFor later checks against that size.
  // Negative counts are refused before they can reach the allocation.
  if (NVars < 0 || NCoeffs < 0 || NNCVars < 0 ||
      static_cast<std::int64_t>(NVars) + NCoeffs + NNCVars > AnMaxNames)
    return Fail("i", "Too many variables and coefficients");
  if (!AllocSVarData(SlInfo, NVars + NCoeffs + NNCVars, err)) return Fail("i", err);
  InitRBTree(SlInfo.VarTree);

  TSl4FileInfoRec sl4Info;
  const std::int32_t extra = NCoeffs + NNCVars;
  if (DirectRead) {
    if (!GetSlInfoAndSl4FileRecFromHAFile(Files.SolutionFile, extra, AnMaxSets, err, sl4Info,
                                          true, SlInfo, false, true))
      return Fail("", err);
  } else if (sl4) {
    if (!GetSolInfoJX(Files.SliFile, false, false, err, AnMaxSets, NCoeffs, NNCVars, SlInfo))
      return Fail("i", err);
  } else if (NVars > 0) {
    if (!GetSolInfoJX(Files.MncFile, false, true, err, AnMaxSets, NCoeffs, NNCVars, SlInfo))
      return Fail("i", err);
  }

  bool skipped = false;
  if (sl4) {
    if (!DirectRead || CmdSolGiven) {
      if (!ReadHarFile(Files.SolFile, ValueHarData, false, false, skipped, err))
        return Fail("i", err);
    } else {
      float shock = 0;
      std::int32_t comp = 0, var = 0;
      // A subtotal number above zero loads that subtotal; otherwise solution 1 of the cumulative
      // results is taken.
      const bool sub = SubtotalNumber > 0;
      if (!AddOneSolutionDataToHarData(Files.SolutionFile, sub ? "subtotal" : "cumulative",
                                       sub ? SubtotalNumber : 1, err, shock, comp, var,
                                       ValueHarData, true, SlInfo, sl4Info))
        return Fail("", err);
    }
    // Both files go into one header list, so the results must be read first and their end noted.
    // With 30 result and 50 coefficient headers the ranges are 1..30 and 31..80.
    ResultsFirst = 1;
    ResultsLast = ValueHarData->NHeaders;
    CoeffValuesFirst = ResultsLast + 1;
    if (!ReadMoreIntoHarFile(Files.CoeffValuesFile, ValueHarData.get(), false, false, skipped,
                             err))
      return Fail("i", err);
  } else {
    ResultsFirst = 1;
    ResultsLast = 0;
    CoeffValuesFirst = 1;
    if (!ReadHarFile(Files.CoeffValuesFile, ValueHarData, false, false, skipped, err))
      return Fail("i", err);
  }
  CoeffValuesLast = ValueHarData->NHeaders;

  if (!DirectRead && !ReadSetDetails()) return false;
  if (sl4 && !DirectRead) {
    if (!AddMinInfoToSolInfoJX(Files.MncFile, SlInfo, AnMaxSets, err, false))
      return Fail("i", err);
  } else if (cvl && NVars > 0) {
    if (!AddMinInfoToSolInfoJX(Files.MncFile, SlInfo, AnMaxSets, err, true))
      return Fail("i", err);
  }
  // Must come before the coefficients are added, while NKalVar still counts variables alone.
  if (sl4) NVars = SlInfo.NKalVar;
  if (!AddCoeffInfoToSolInfo(CoeffFileVersion, Files.MncFile, ValueHarData.get(), err, SlInfo,
                             false, NCoeffs))
    return Fail("i", err);
  if ((sl4 && !DirectRead) || (cvl && NVars > 0)) {
    const std::string from = sl4 ? Files.SliFile : Files.MncFile;
    if (!AddNCVarInfoToSolInfo(from, false, SlInfo, err)) return Fail("i", err);
  }
  if (!LinkNamesToHeaders(err)) return Fail("i", err);
  // This information is optional: when it cannot be read, the load goes on with an empty record.
  if (!ReadStSingInfo(Files.SolutionFile, StSing)) StSing = TStSingInfo{};

  SaveMemo.push_back(" ");
  SaveMemo.push_back(cvl ? "!(Dv) CVL file is:" : "!(Dv) Solution file is:");
  SaveMemo.push_back("\"" + Files.SolutionFile + "\" (Dv)!");
  SaveMemo.push_back(" ");
  ++SolutionsSinceSave;
  ++SolutionsLoaded;
  // The counter is raised first, so the first solution since the last save gets "S001". Past 999
  // no header name exists, and that case has its own error kind.
  if (!MakeSolutionNameHeader(SolutionsSinceSave, Files.SolutionFile, SolutionNameHead, err)) {
    const std::string kind = SolutionsSinceSave > 999 ? "u" : "i";
    return Fail(kind, err);
  }
  if (!FreeSl4FileInfoRec(sl4Info, err)) return Fail("", err);
  return true;
}

// Splits the mixed entry list into separate variable and coefficient lists. Order is kept but
// numbers change: variable, coefficient, variable becomes variables 1 and 2 and coefficient 1.
// Each set gets a record of its own, not shared with sl.
void InspectorInfoFromNames(const TSlInfoRec& sl, SolInfoRec& out) {
  out = SolInfoRec{};
  out.NKalSet = sl.NKalSet;
  out.SetData.resize(static_cast<std::size_t>(std::max(0, sl.NKalSet)) + 1);
  for (std::int32_t i = 1; i <= sl.NKalSet && static_cast<std::size_t>(i) < sl.SetData.size(); ++i)
    if (const auto& set = sl.SetData[static_cast<std::size_t>(i)])
      out.SetData[static_cast<std::size_t>(i)] = std::make_unique<TSetRec>(*set);
  out.IsSubSet = sl.IsSubSet;
  out.NIsSubSet = sl.NIsSubSet;
  // Slot 0 stays unused so that numbering starts at 1, which is why the counts at the end are the
  // sizes less one.
  out.SVarData.resize(1);
  out.CoeffData.resize(1);
  for (std::int32_t k = 1; k <= sl.NSVarData && static_cast<std::size_t>(k) < sl.SVarData.size();
       ++k) {
    const TSlVarRec& v = sl.SVarData[static_cast<std::size_t>(k)];
    if (v.VCStat == 'C') {
      TCoeffRec c;
      c.Name = v.Name;
      c.Label = v.Label;
      c.NArgs = v.NArgs;
      c.ArgSets = v.ArgSets;
      out.CoeffData.push_back(std::move(c));
    } else {
      TVarRec r;
      r.Size = v.Size;
      r.Name = v.Name;
      r.Label = v.Label;
      r.NExog = v.NExog;
      r.NArgs = v.NArgs;
      r.ArgSets = v.ArgSets;
      r.ExoStat = v.ExoStat;
      r.VCStat = v.VCStat;
      r.VCType = v.VCType;
      out.SVarData.push_back(std::move(r));
    }
  }
  out.NSVarData = out.NKalVar = static_cast<std::int32_t>(out.SVarData.size()) - 1;
  out.NCoeffData = out.NKalCoeff = static_cast<std::int32_t>(out.CoeffData.size()) - 1;
}

}  // namespace kx
