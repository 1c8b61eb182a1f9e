/*
 * Turns the model's MIN file and its sensitivity information file into the table of parameters
 * that an analysis may vary. Coefficients and reads come from two sections of the MIN file; a
 * coefficient qualifies when its flags mark it as a parameter and exactly one read fills it whole
 * from a file. WriteParsaiList checks the author's statements against both and stores the ties in
 * parsai1.lis. GetParInfo consults that list through IsListedDependent, so the list must be
 * written first: a missing one passes for no ties at all.
 */
#include "sensitivity/ssaparinfo.h"

#include "foundations/linecur.h"
#include "foundations/msgsink.h"
#include "foundations/readcmf.h"
#include "foundations/strutil.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "platform/textutil.h"

namespace kx {

namespace {

// The cast matters where char is signed: without it a byte such as 0xE9 would be negative and
// count as blank. Tabs and other control characters do count as blank.
bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= ' '; }
using ParCursor = LineCursor<IsBlankByte>;

// Gives exactly n characters: "ABCDE" with n = 4 is cut to "ABCD", and "AB" is filled with two
// blanks.
std::string ParPad(const std::string& s, std::size_t n) {
  std::string r = s.substr(0, std::min(n, s.size()));
  r.resize(n, ' ');
  return r;
}

// Reads on to the line that equals key; false at the end of the file.
bool FindSection(TextFile& f, const std::string& key) {
  // The search runs forward from the current position and leaves the file just after the key line,
  // where the callers expect the record count. Blanks at the end of a line are ignored; case and
  // leading blanks are not.
  std::string line;
  while (f.ReadLine(line))
    if (TrimRight(line) == key) return true;
  return false;
}

// One coefficient record of the MIN file. Sets is numbered from 1, so only slots 1 to NArgs carry
// data.
struct TMinCoeff {
  std::string Name;
  int NArgs = 0;
  std::array<int, kMaxCoeffArgs + 1> Sets{};
  char F1 = ' ', F2 = ' ', F3 = ' ';
  std::string Description;
};

// The "#COEFFICIENTS" section; false with a text (no tag) when it is missing
// or damaged.
bool ReadMinCoeffs(const std::string& minFile, std::vector<TMinCoeff>& out, std::string& err) {
  // Records read before a failure stay in out, so the callers use it only after a true result.
  out.clear();
  TextFile f;
  std::string e;
  if (!TxtOpen(f, minFile, e)) {
    err = e;
    return false;
  }
  if (!FindSection(f, "#COEFFICIENTS")) {
    TxtClose(f, e);
    err = "Could not find \"#COEFFICIENTS\" line";
    return false;
  }
  std::string line;
  std::int32_t n = 0;
  // A count of zero is valid and gives an empty table; a missing, unreadable or negative one is an
  // error.
  if (!f.ReadLine(line) || !ParCursor(line).Int(n) || n < 0) {
    TxtClose(f, e);
    err = "Could not read the number of coefficients";
    return false;
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    if (!f.ReadLine(line)) {
      TxtClose(f, e);
      err = "Unexpected end of the \"#COEFFICIENTS\" section";
      return false;
    }
    TMinCoeff c;
    ParCursor cur(line);
    // Six characters are passed over, the next twelve hold the name, and the argument count
    // follows as a number.
    cur.Take(6);
    c.Name = Trim(cur.Take(12));
    std::int32_t nArgs = 0;
    if (!cur.Int(nArgs)) {
      TxtClose(f, e);
      err = "Cannot read the coefficient line \"" + line + "\"";
      return false;
    }
    // This must come before the sets are stored, because a larger count would write past the end
    // of Sets. The 7 in the message is plain text and has to be kept in step with kMaxCoeffArgs.
    if (nArgs < 0 || nArgs > kMaxCoeffArgs) {
      TxtClose(f, e);
      err = "Coefficient " + c.Name + " has " + std::to_string(nArgs) +
            " arguments; at most 7 can be handled";
      return false;
    }
    c.NArgs = nArgs;
    // One character is dropped before each flag; the three that are kept are what IsCandidate
    // tests.
    cur.Char();
    c.F1 = cur.Char();
    cur.Char();
    c.F2 = cur.Char();
    cur.Char();
    c.F3 = cur.Char();
    c.Description = Trim(cur.Rest());
    // The line of set numbers exists only for a coefficient with arguments. Reading one for a
    // scalar would swallow the next record and put the rest of the section out of step.
    if (nArgs > 0) {
      std::string sets;
      if (!f.ReadLine(sets)) {
        TxtClose(f, e);
        err = "Unexpected end of the \"#COEFFICIENTS\" section";
        return false;
      }
      ParCursor sc(sets);
      for (int j = 1; j <= nArgs; ++j) {
        std::int32_t v = 0;
        if (!sc.Int(v)) {
          TxtClose(f, e);
          err = "Cannot read the sets of coefficient " + c.Name;
          return false;
        }
        c.Sets[static_cast<std::size_t>(j)] = v;
      }
    }
    out.push_back(std::move(c));
  }
  TxtClose(f, e);
  return true;
}

// Returns the first match or null. The pointer leads into the vector, which must outlive it and
// must not grow while it is in use.
const TMinCoeff* FindCoeff(const std::vector<TMinCoeff>& cs, const std::string& name) {
  for (const TMinCoeff& c : cs)
    if (SameIgnoringBlanksAndCase(c.Name, name)) return &c;
  return nullptr;
}

bool IsCandidate(const TMinCoeff& c) { return c.F1 == 'r' && c.F2 == 'y' && c.F3 == 'r'; }

// Returns nothing, so ParseSinLine joins this call and its own false result with a comma operator.
void SinProblem(const std::string& line, const std::string& text) {
  ShowMsg(MsgKind::Information,
          "Problem reading Sensitivity Information file\r\nReading line: \"" + line + "\"\r\n" + text,
          false, 9017);
}

}  // namespace

bool GetReadInfo(const std::string& minFile, TReadsTable& reads, std::string& err) {
  reads = TReadsTable{};
  const std::string tag = "[GetReadInfo]";
  TextFile f;
  std::string e;
  if (!TxtOpen(f, minFile, e)) {
    // A file that cannot be opened is reported here through err alone; the later failures show a
    // message box as well.
    err += e + tag;
    return false;
  }
  if (!FindSection(f, "#READS")) {
    TxtClose(f, e);
    ShowMsg(MsgKind::Error,
            "To do Parameter SSA, the .MIN file must be made\r\nwith VELDO version 3.9.1 (Feb "
            "1999) or later.\r\nYours was made by an earlier VELDO.\r\nContact the KALDREX "
            "developers for more information.");
    err = "Could not find \"#READS\" line" + tag;
    return false;
  }
  // Shared exit for failures inside the section: it closes the file and empties the table, so that
  // no caller sees a half-read one.
  auto fail = [&](const std::string& text) {
    TxtClose(f, e);
    reads = TReadsTable{};
    ShowMsg(MsgKind::Error, text);
    err = text + tag;
    return false;
  };
  std::string line;
  std::int32_t n = 0;
  if (!f.ReadLine(line) || !ParCursor(line).Int(n) || n < 0)
    return fail("Could not read the number of reads");
  // The bound is tested before any memory is reserved for the records.
  if (n > kMaxSSAReads)
    return fail("The model has " + std::to_string(n) + " reads; at most " +
                std::to_string(kMaxSSAReads) + " can be handled");
  reads.Reads.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 1; i <= n; ++i) {
    if (!f.ReadLine(line)) return fail("Unexpected end of the \"#READS\" section");
    ParCursor c(line);
    TReadRec r;
    // The fields sit at fixed widths: the coefficient name follows twelve skipped characters, and
    // the logical file follows eight more.
    c.Take(6);
    c.Take(6);
    r.CoeffName = ParPad(std::string(c.Take(12)), 12);
    c.Take(8);
    r.LogicalFile = ParPad(std::string(c.Take(20)), 20);
    c.Char();
    r.Header = ParPad(std::string(c.Take(4)), 4);
    c.Char();
    r.Extent = c.Char();
    c.Char();
    r.Kind = c.Char();
    std::int32_t extra = 0;
    if (!c.Int(extra)) return fail("Read line " + std::to_string(i) + " is too short: \"" + line + "\"");
    // A positive number means that one further line belongs to this read. Its content is not
    // needed, but it must be consumed or it would be parsed as the next read.
    if (extra > 0 && !f.ReadLine(line)) return fail("Unexpected end of the \"#READS\" section");
    reads.Reads.push_back(std::move(r));
    reads.Count = i;
  }
  TxtClose(f, e);
  return true;
}

bool IsParameterCoeff(const std::string& minFile, const std::string& name, bool& answer,
                      std::string& err) {
  answer = false;
  std::vector<TMinCoeff> cs;
  if (!ReadMinCoeffs(minFile, cs, err)) return false;
  const TMinCoeff* c = FindCoeff(cs, name);
  answer = c != nullptr && IsCandidate(*c);
  return true;
}

bool SameCoeffSets(const std::string& minFile, const std::string& a, const std::string& b,
                   bool& answer) {
  answer = false;
  std::vector<TMinCoeff> cs;
  std::string err;
  if (!ReadMinCoeffs(minFile, cs, err)) return false;
  const TMinCoeff* ca = FindCoeff(cs, a);
  const TMinCoeff* cb = FindCoeff(cs, b);
  // An unknown name is a failure, not a "no": only with a true result does answer say whether the
  // sets agree.
  if (ca == nullptr || cb == nullptr) return false;
  // Comparing the argument counts first keeps the loop to slots that both coefficients have
  // filled. Order matters: sets 1, 2 and sets 2, 1 are different.
  answer = ca->NArgs == cb->NArgs;
  for (int j = 1; answer && j <= ca->NArgs; ++j)
    answer = ca->Sets[static_cast<std::size_t>(j)] == cb->Sets[static_cast<std::size_t>(j)];
  return true;
}

void GetCoeffReadInfo(const TReadsTable& reads, const std::string& name, TCoeffReadInfo& info) {
  info = TCoeffReadInfo{};
  for (std::size_t i = 0; i < reads.Reads.size(); ++i) {
    const TReadRec& r = reads.Reads[i];
    if (!SameIgnoringBlanksAndCase(r.CoeffName, name)) continue;
    // The details come from the first read; further reads only raise Count, which rules the
    // coefficient out below.
    if (++info.Count > 1) continue;
    info.LogicalFile = r.LogicalFile;
    info.Extent = r.Extent;
    info.Kind = r.Kind;
    if (r.Kind == 'h') {
      info.Header = r.Header;
    } else if (r.Kind == 't') {
      // An array in a text file is identified by its place: the number of reads from the same
      // logical file up to and including this one. If three reads use files X, Y and X, the third
      // gets "2" padded to four characters.
      int m = 0;
      for (std::size_t j = 0; j <= i; ++j)
        if (SameIgnoringBlanksAndCase(reads.Reads[j].LogicalFile, r.LogicalFile)) ++m;
      info.Header = ParPad(std::to_string(m), 4);
    }
  }
  // A coefficient that is read twice, only in part, or from the terminal cannot be varied. The
  // file name is blank-padded, hence the Trim before the comparison.
  info.Eligible = info.Count == 1 && info.Extent == 'a' && (info.Kind == 'h' || info.Kind == 't') &&
                  LowerAscii(Trim(info.LogicalFile)) != "(terminal)";
}

bool ParseSinLine(const std::string& line, std::string& a, std::string& b, char& kind) {
  a.clear();
  b.clear();
  kind = ' ';
  // Slot 0 is unused so that the indexes match the word numbers in the messages.
  std::string w[7];
  int next = 1;
  for (int i = 1; i <= 6; ++i) GetCMFWord(line, next, w[i], next);
  if (LowerAscii(w[1]) != "vary") return SinProblem(line, "Expect first word in line to be \"vary\""), false;
  if (w[2].empty()) return SinProblem(line, "Expect a second word on each line"), false;
  a = w[2];
  const std::string w3 = LowerAscii(w[3]);
  if (w3 == "=") {
    if (LowerAscii(w[4]) != "no")
      return SinProblem(line, "Expect word after \"=\" to be \"no\""), false;
    if (w[5] != ";") return SinProblem(line, "Expect \";\" after \"no\""), false;
    // "vary A = no ;" ends here with b left empty.
    kind = 'n';
    return true;
  }
  if (w3 != "with")
    return SinProblem(line, "Expect third word in line to be \"with\" or \"=\""), false;
  if (w[4].empty()) return SinProblem(line, "Expect a fourth word on each line"), false;
  b = w[4];
  if (w[5] == ";") {
    kind = 's';
    return true;
  }
  if (LowerAscii(w[5]) != "constant")
    return SinProblem(line, "Expect fifth word in line to be \"constant\""), false;
  const std::string w6 = LowerAscii(w[6]);
  if (w6 != "ratio" && w6 != "difference")
    return SinProblem(line, "Expect sixth word in line to be \"ratio\" or \"difference\""), false;
  // The first letter is the code: "vary A with B constant ratio" gives 'r', and "difference" gives
  // 'd'.
  kind = w6[0];
  return true;
}

bool ParseParsaiLine(const std::string& line, TParsaiLine& out) {
  out = TParsaiLine{};
  const std::size_t star = line.find('*');
  if (star == std::string::npos) return false;
  const std::size_t eq = line.find('=', star);
  // Eight is the least distance from "*" to "=" that FormatParsaiLine produces: with an empty
  // NameB there are a blank, four header characters and two more blanks between them. The kind
  // letter, two places after "=", must exist too.
  if (eq == std::string::npos || line.size() < 4 || eq < star + 8 || eq + 2 >= line.size())
    return false;
  out.HeaderA = line.substr(0, 4);
  // With a four-character header and the name "ELAST" the star is at offset 11, so six characters
  // are taken and Trim drops the blank before the star.
  out.NameA = star > 5 ? Trim(line.substr(5, star - 5)) : std::string();
  out.HeaderB = line.substr(star + 2, 4);
  out.NameB = eq > star + 7 ? Trim(line.substr(star + 7, eq - 1 - (star + 7))) : std::string();
  out.Kind = line[eq + 2];
  out.LogicalFile = eq + 4 < line.size() ? line.substr(eq + 4) : std::string();
  return true;
}

std::string FormatParsaiLine(const TParsaiLine& p) {
  // Names keep their own length, so ParseParsaiLine finds the fields by their distance from "*"
  // and "=". A change to a blank or a width here has to be made there too.
  return ParPad(p.HeaderA, 4) + " " + p.NameA + " * " + ParPad(p.HeaderB, 4) + " " + p.NameB + " = " +
         std::string(1, p.Kind) + " " + ParPad(p.LogicalFile, 20);
}

bool IsListedDependent(const std::string& workDir, const std::string& name, bool& answer) {
  answer = false;
  TextFile f;
  std::string e, line;
  if (!TxtOpen(f, JoinPath(workDir, "parsai1.lis"), e)) return true;
  while (f.ReadLine(line)) {
    TParsaiLine p;
    if (!ParseParsaiLine(line, p) || !SameIgnoringBlanksAndCase(p.NameA, name)) continue;
    // A repeated name is accepted only when the later line is an 'n' line; any other kind would
    // leave two rules for one parameter.
    if (answer && p.Kind != 'n') {
      TxtClose(f, e);
      ShowMsg(MsgKind::Error, "Problem in Model SSA Info file.\r\n" + name +
                                  " is listed to vary with another parameter on two different "
                                  "lines.");
      return false;
    }
    answer = true;
  }
  TxtClose(f, e);
  return true;
}

bool WriteParsaiList(const std::string& minFile, const std::string& sinFile,
                     const std::string& workDir, std::string& err) {
  TextFile out;
  // The list is created before anything is checked, so it exists, though empty, for a model
  // without a sensitivity information file.
  if (!TxtCreate(out, JoinPath(workDir, "parsai1.lis"), err)) return false;
  if (!SafeFileExists(sinFile)) return TxtClose(out, err);
  TextFile in;
  if (!TxtOpen(in, sinFile, err)) {
    TxtClose(out, err);
    return false;
  }
  // Closes both files on every later exit. A failure to close the list turns success into false,
  // since its lines may not have been stored.
  auto finish = [&](bool ok) {
    std::string e;
    TxtClose(in, e);
    if (!TxtClose(out, err)) return false;
    return ok;
  };
  std::string line;
  int lineNo = 0;
  bool found = false;
  while (!found && in.ReadLine(line)) {
    // Counting starts at the top of the file and goes on in the second loop, so that messages give
    // the true line number.
    ++lineNo;
    found = SameIgnoringBlanksAndCase(line, "#PARAMETERS");
  }
  if (!found) {
    ShowMsg(MsgKind::Error,
            "Did not find \"#PARAMETERS\" line on Sensitivity Info File\r\n" + sinFile, true, 9017);
    return finish(false);
  }
  TReadsTable reads;
  std::string e;
  if (!GetReadInfo(minFile, reads, e)) {
    err += e;
    return finish(false);
  }
  std::vector<TMinCoeff> cs;
  if (!ReadMinCoeffs(minFile, cs, e)) {
    err += e + "[WriteParsaiList]";
    return finish(false);
  }
  std::vector<std::string> firstNames;
  while (in.ReadLine(line)) {
    ++lineNo;
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '!') continue;
    std::string a, b;
    char kind = ' ';
    if (!ParseSinLine(t, a, b, kind)) return finish(false);
    auto problem = [&](const std::string& text) {
      ShowMsg(MsgKind::Error, "Problem in Model SSA Info file\r\n" + sinFile + "\r\nat line " +
                                  std::to_string(lineNo) + "\r\n" + text);
      return finish(false);
    };
    const TMinCoeff* ca = FindCoeff(cs, a);
    // An 'n' statement has no second coefficient: cb stays null, and every use of it must stay
    // under a test of kind.
    const TMinCoeff* cb = kind == 'n' ? nullptr : FindCoeff(cs, b);
    const bool aPar = ca != nullptr && IsCandidate(*ca);
    const bool bPar = kind == 'n' || (cb != nullptr && IsCandidate(*cb));
    if (!aPar || !bPar)
      return problem(kind == 'n' ? "Coefficient " + a + " is not a parameter."
                                 : "Either " + a + " or " + b + " is not a parameter.");
    TCoeffReadInfo ia, ib;
    GetCoeffReadInfo(reads, a, ia);
    if (kind != 'n')
      GetCoeffReadInfo(reads, b, ib);
    else
      ib.Eligible = true;
    if (!ia.Eligible || !ib.Eligible)
      return problem("Either " + a + " or " + b + " is not eligible for varying.");
    if (kind != 'n') {
      // Both pointers are non-null here because the parameter test above has passed.
      bool same = ca->NArgs == cb->NArgs;
      for (int j = 1; same && j <= ca->NArgs; ++j)
        same = ca->Sets[static_cast<std::size_t>(j)] == cb->Sets[static_cast<std::size_t>(j)];
      if (!same) return problem(a + " and " + b + " do not range over the same sets.");
      if (!SameIgnoringBlanksAndCase(ia.LogicalFile, ib.LogicalFile))
        return problem(a + " or " + b + " are read from different files.");
      // A name that stood first on an earlier line cannot be the partner on a later one: after
      // "vary A with B ;" the line "vary C with A ;" is refused.
      for (const std::string& f : firstNames)
        if (SameIgnoringBlanksAndCase(f, b))
          return problem(b + " previously required to vary with another coefficient.");
    }
    firstNames.push_back(a);
    TParsaiLine p;
    p.HeaderA = ia.Header;
    p.NameA = a;
    p.HeaderB = kind == 'n' ? std::string() : ib.Header;
    p.NameB = b;
    p.Kind = kind;
    p.LogicalFile = ia.LogicalFile;
    out.WriteLine(FormatParsaiLine(p));
  }
  return finish(true);
}

bool GetParInfo(const std::string& minFile, const std::string& workDir, std::string& err,
                const TReadsTable& reads, TParTable& pars) {
  const std::string tag = "[GetParInfo]";
  pars.Count = 0;
  pars.Pars.clear();
  InitRBTree(pars.Tree);
  std::vector<TMinCoeff> cs;
  std::string e;
  if (!ReadMinCoeffs(minFile, cs, e)) {
    err += e + tag;
    return false;
  }
  // The pointer leads into cs, which is complete before the first entry is made and lives until
  // the function returns.
  struct Chosen {
    const TMinCoeff* c;
    TCoeffReadInfo info;
    bool listed;
  };
  std::vector<Chosen> chosen;
  for (const TMinCoeff& c : cs) {
    if (!IsCandidate(c)) continue;
    TCoeffReadInfo info;
    GetCoeffReadInfo(reads, c.Name, info);
    // Parameters read from another logical file are left out of the table altogether, whereas tied
    // ones stay in it and are only marked as not eligible.
    if (!info.Eligible || !SameIgnoringBlanksAndCase(info.LogicalFile, "ULVOPARM")) continue;
    bool listed = false;
    if (!IsListedDependent(workDir, c.Name, listed)) {
      err += "Parameter " + c.Name + " is listed twice" + tag;
      return false;
    }
    chosen.push_back({&c, info, listed});
  }
  if (chosen.size() > static_cast<std::size_t>(kMaxSSAParams)) {
    err += "Too many parameters" + tag;
    return false;
  }
  // One extra slot, because records are numbered from 1.
  pars.Pars.resize(chosen.size() + 1);
  for (const Chosen& ch : chosen) {
    const int k = ++pars.Count;
    TParRec& p = pars.Pars[static_cast<std::size_t>(k)];
    p.Name = ch.c->Name;
    p.Description = ch.c->Description;
    p.NArgs = ch.c->NArgs;
    p.ArgSets = ch.c->Sets;
    p.LogicalFile = ch.info.LogicalFile;
    p.ReadKind = ch.info.Kind;
    p.Header = ch.info.Header;
    p.Eligible = !ch.listed;
    RBNode* node = nullptr;
    // Result 1 is a new node, which gets the record number; 2 is a key already present; 0 is a
    // failed insert. Keys are in lower case, so names that differ only in case collide.
    switch (InsertKeyInRBTree(pars.Tree, LowerAscii(p.Name), node)) {
      case 1:
        node->Value = k;
        break;
      case 2:
        err += "Duplicate name in ParInfo file" + tag;
        return false;
      case 0:
        err += "Failed RBTree insert" + tag;
        return false;
      default:
        err += "Unknown RBStat" + tag;
        return false;
    }
  }
  return true;
}

}  // namespace kx
