#include "foundations/cmfutil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

#include "foundations/msgsink.h"
#include "foundations/readcmf.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "platform/textutil.h"

namespace kx {

// ---------------------------------------------------------------- cleaners

bool HasStatementEnd(const std::string& line) {
  const std::size_t semi = line.find(';');
  if (semi == std::string::npos) return false;
  const std::size_t bang = line.find('!');
  return bang == std::string::npos || bang > semi;
}

bool IsBlankOrComment(const std::string& line) {
  const std::size_t p = line.find_first_not_of(' ');
  return p == std::string::npos || line[p] == '!';
}

void DeleteLeadingBlanks(std::string& s) {
  const std::size_t p = s.find_first_not_of(' ');
  s.erase(0, p == std::string::npos ? s.size() : p);
}

void DeleteTrailingBlanks(std::string& s) {
  const std::size_t p = s.find_last_not_of(' ');
  s.resize(p == std::string::npos ? 0 : p + 1);
}

void BlankControlChars(std::string& s) {
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = ' ';
  }
}

void SingleBlanks(std::string& s) {
  auto last = std::unique(s.begin(), s.end(), [](char a, char b) { return a == ' ' && b == ' '; });
  s.erase(last, s.end());
}

void DeleteBlanks(std::string& s) { s.erase(std::remove(s.begin(), s.end(), ' '), s.end()); }

void DeleteBracketed(std::string& s) {
  for (;;) {
    const std::size_t open = s.find('(');
    if (open == std::string::npos) return;
    const std::size_t close = s.find(')', open + 1);
    if (close == std::string::npos) return;
    s.erase(open, close - open + 1);
  }
}

void CutComment(std::string& s) {
  const std::size_t p = s.find('!');
  if (p != std::string::npos) s.resize(p);
}

bool IsInteger(const std::string& s) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') {
    ++b;
    if (b == e || *b < '0' || *b > '9') return false;
  }
  std::int32_t v = 0;
  auto res = std::from_chars(b, e, v);
  return res.ec == std::errc() && res.ptr == e;
}

// ----------------------------------------------------------------- readers

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
  return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

std::string AfterEquals(const std::string& s) {
  const std::size_t p = s.find('=');
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

void EraseFirst(std::string& s, char c) {
  const std::size_t p = s.find(c);
  if (p != std::string::npos) s.erase(p, 1);
}

// The value of a "key = value;" line with all blanks and its first ";" removed.
std::string PlainValue(const std::string& line) {
  std::string v = AfterEquals(line);
  DeleteBlanks(v);
  EraseFirst(v, ';');
  return v;
}

bool ToInt(const std::string& s, std::int32_t& v) {
  if (!IsInteger(s)) return false;
  const char* b = s.data();
  if (*b == '+') ++b;
  std::from_chars(b, s.data() + s.size(), v);
  return true;
}

// A real as the package writes them ("1.0E-0003", "80", "+2.5"); no locale.
bool ToReal(const std::string& s, double& v) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') {
    ++b;
    if (b == e || *b == '-' || *b == '+') return false;
  }
  auto res = std::from_chars(b, e, v, std::chars_format::general);
  return res.ec == std::errc() && res.ptr == e && std::isfinite(v);
}

// Closes an opened text file on every way out of a reader.
struct InputFile {
  TextFile f;
  bool Open(const std::string& name) {
    std::string err;
    return TxtOpen(f, name, err);
  }
  ~InputFile() {
    std::string err;
    TxtClose(f, err);
  }
};

}  // namespace

void ReadVerbalDescription(const std::string& fileName, std::string& description) {
  description = "?";
  InputFile in;
  if (!in.Open(fileName)) return;
  std::string line;
  bool found = false;
  while (in.f.ReadLine(line)) {
    BlankControlChars(line);
    std::string t = LowerAscii(line);
    DeleteLeadingBlanks(t);
    const std::size_t eq = t.find('=');
    if (StartsWith(t, "verbal") && eq != std::string::npos && eq >= 6) {
      found = true;
      break;
    }
  }
  if (!found) return;
  std::string desc;
  std::string rest = line.substr(line.find('=') + 1);
  for (;;) {
    CutComment(rest);
    desc += " " + rest;
    SingleBlanks(desc);
    DeleteTrailingBlanks(desc);
    DeleteLeadingBlanks(desc);
    if (desc.find(';') != std::string::npos || desc.size() > 200) break;
    if (!in.f.ReadLine(rest)) break;
    BlankControlChars(rest);
  }
  const std::size_t semi = desc.find(';');
  if (semi != std::string::npos) desc.resize(semi);
  description = desc;
}

std::string ReadVerbalDescription(const std::string& fileName) {
  std::string d;
  ReadVerbalDescription(fileName, d);
  return d;
}

void ReadSolMethodFromFile(const std::string& fileName, TSolMethodRec& m,
                           std::string& paramFile) {
  SetDefaultMethod(m);
  paramFile = "Default";
  InputFile in;
  if (!in.Open(fileName)) return;
  bool seenMethod = false, seenSteps = false, seenParam = false, seenSub = false,
       seenAuto = false;
  std::string line;
  while (!(seenMethod && seenSteps && seenParam && seenSub && seenAuto) &&
         in.f.ReadLine(line)) {
    CutComment(line);
    if (line.find('=') == std::string::npos) continue;
    BlankControlChars(line);
    // Keywords match in any case; a file name keeps its own, since a file
    // system that tells cases apart opens only the name as written.
    const std::string asWritten = line;
    line = LowerAscii(line);
    DeleteLeadingBlanks(line);
    SingleBlanks(line);
    if (StartsWith(line, "method")) {
      std::string v = AfterEquals(line);
      DeleteLeadingBlanks(v);
      static const char* kNames[] = {"johansen", "euler", "gragg", "midpoint"};
      for (int i = 0; i < 4; ++i)
        if (StartsWith(v, kNames[i])) m.Method = i + 1;
      seenMethod = true;
    } else if (StartsWith(line, "steps")) {
      std::string v = AfterEquals(line);
      const std::size_t semi = v.find(';');
      if (semi != std::string::npos) v[semi] = ' ';
      v += ' ';
      SingleBlanks(v);
      for (int count = 1; count <= 3; ++count) {
        DeleteLeadingBlanks(v);
        const std::size_t blank = v.find(' ');
        if (blank == std::string::npos) break;
        std::int32_t n = 0;
        if (!ToInt(v.substr(0, blank), n)) break;
        m.NSol = count;
        if (n > 0) m.Steps[count - 1] = n;
        v.erase(0, blank + 1);
      }
      seenSteps = true;
    } else if (StartsWith(line, "file ulvoparm")) {
      paramFile = ExtractFileNameNoExt(PlainValue(asWritten));
      seenParam = true;
    } else if (StartsWith(line, "subint")) {
      std::int32_t n = 0;
      if (ToInt(PlainValue(line), n) && n > 0) m.Subintervals = n;
      seenSub = true;
    } else if (StartsWith(line, "automatic accuracy")) {
      m.AutoAccuracy = PlainValue(line) == "yes";
      seenAuto = true;
    }
  }
}

void ReadAccuracyFromFile(const std::string& fileName, TAccuracyRec& a) {
  SetDefaultAccuracy(a);
  InputFile in;
  if (!in.Open(fileName)) return;
  std::string line;
  while (in.f.ReadLine(line)) {
    CutComment(line);
    BlankControlChars(line);
    line = LowerAscii(line);
    if (line.find('=') == std::string::npos ||
        !(Contains(line, "accuracy") || Contains(line, "subinterval")))
      continue;
    DeleteLeadingBlanks(line);
    SingleBlanks(line);
    const std::size_t eq = line.find('=');
    if (eq == 0) continue;
    const std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    const std::size_t semi = value.find(';');
    if (semi != std::string::npos) value.resize(semi);
    DeleteBlanks(value);
    if (Contains(key, "fails")) {
      a.FailsStop = value != "continue";
    } else if (Contains(key, "criterion")) {
      a.Criterion = value == "solution" ? 1 : value == "both" ? 2 : 0;
    } else {
      double x = 0;
      if (!ToReal(value, x)) continue;
      const double r = std::nearbyint(x);  // a half goes to the even neighbour
      // A count too large for the record is no count at all.
      const bool fits = r >= std::numeric_limits<std::int32_t>::min() &&
                        r <= std::numeric_limits<std::int32_t>::max();
      const std::int32_t n = fits ? static_cast<std::int32_t>(r) : 0;
      if (n > 0 && Contains(key, "figures")) {
        a.Figures = n;
      } else if (n > 0 && Contains(key, "percent")) {
        a.Percent = n;
      } else if (n > 0 && Contains(key, "subintervals")) {
        a.Subintervals = n;
      } else if (Contains(key, "length")) {
        a.MinLength = static_cast<float>(x);
      }
    }
  }
}

// -------------------------------------------------------------- collectors

void ExtractStatements(const std::string& fileName, const std::string& k1,
                       const std::string& k2, const std::string& k3,
                       const std::string& k4, std::vector<std::string>& list) {
  InputFile in;
  if (!in.Open(fileName)) return;
  struct Tagged {
    std::string line;
    int tag;  // 0 blank or comment, 1 wanted statement, 2 other statement
  };
  std::vector<Tagged> work;
  const std::string keys[] = {k1, k2, k3, k4};
  bool inWanted = false;
  std::string line;
  while (in.f.ReadLine(line)) {
    BlankControlChars(line);
    std::string t = LowerAscii(line);
    DeleteLeadingBlanks(t);
    DeleteTrailingBlanks(t);
    if (StartsWith(t, "!@")) continue;
    if (StartsWith(t, "verbal")) {
      // The whole description goes, however many lines it runs to: no line of
      // it may be taken for a statement.
      std::string next = line;
      while (!HasStatementEnd(next) && in.f.ReadLine(next)) BlankControlChars(next);
      continue;
    }
    int tag;
    if (IsBlankOrComment(line)) {
      tag = 0;
    } else if (inWanted) {
      tag = 1;
    } else if (std::none_of(std::begin(keys), std::end(keys),
                            [&](const std::string& k) { return StartsWith(t, k); })) {
      tag = 2;
    } else {
      tag = 1;
      inWanted = true;
    }
    if (HasStatementEnd(line)) inWanted = false;
    work.push_back({line, tag});
  }
  int below = 0;  // tag of the nearest statement line below
  for (auto it = work.rbegin(); it != work.rend(); ++it) {
    if (it->tag == 0) {
      if (below == 1) it->tag = 1;
    } else {
      below = it->tag;
    }
  }
  for (const Tagged& w : work)
    if (w.tag == 1) list.push_back(w.line);
}

void ReadShockStatements(const std::string& fileName, std::vector<std::string>& list) {
  ExtractStatements(fileName, "shock", "subtotal", "", "", list);
}

void ReadClosureStatements(const std::string& fileName, std::vector<std::string>& list) {
  ExtractStatements(fileName, "exogenous", "endogenous", "swap", "rest", list);
}

void GetClosureVarNames(const std::vector<std::string>& lines,
                        std::vector<std::string>& names, bool silent) {
  {
    TOpenCMFFile r;
    OpenCMFStrings(lines, r);
    bool ok = false;
    for (NextCMFStatement(r, ok); ok; NextCMFStatement(r, ok)) {
      std::string kw = r.StatementWord;
      ExpandCMFKeyword(kw);
      if (kw != "exogenous" && kw != "rest" && kw != "xset" && kw != "xsubset") {
        if (!silent)
          ShowMsg(MsgKind::Information, "Unexpected key word \"" + kw + "\".\r\n" +
                                            "Please amend the closure.");
        return;
      }
    }
  }
  names.clear();
  bool inSet = false;    // inside an xset or xsubset statement
  bool atStart = true;   // the next word is a statement's keyword
  for (std::string line : lines) {
    CutComment(line);
    BlankControlChars(line);
    DeleteBracketed(line);
    line = LowerAscii(line);
    // Walk the line statement piece by statement piece, so that each keyword,
    // however abbreviated, is known as a keyword and never taken for a name.
    std::size_t from = 0;
    while (from <= line.size()) {
      const std::size_t semi = line.find(';', from);
      const bool ends = semi != std::string::npos;
      std::string piece = line.substr(from, ends ? semi - from : std::string::npos);
      from = ends ? semi + 1 : line.size() + 1;
      for (char& c : piece)
        if (c == ',' || c == '-') c = ' ';
      std::vector<std::string> words;
      for (std::size_t p = 0;;) {
        p = piece.find_first_not_of(' ', p);
        if (p == std::string::npos) break;
        const std::size_t q = piece.find(' ', p);
        words.push_back(piece.substr(p, q == std::string::npos ? std::string::npos : q - p));
        if (q == std::string::npos) break;
        p = q;
      }
      std::size_t first = 0;
      if (!inSet && atStart && !words.empty()) {
        atStart = false;
        first = 1;
        if (words[0] == "xset" || words[0] == "xsubset") inSet = true;
      }
      if (!inSet) {
        for (std::size_t i = first; i < words.size(); ++i) {
          const std::string& w = words[i];
          if (IsInteger(w) || w == "exogenous" || w == "endogenous" || w == "rest") continue;
          names.push_back(w);
        }
      }
      if (ends) {
        inSet = false;
        atStart = true;
      }
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

// ---------------------------------------------------------- keyword checks

namespace {

// Splits "a@b@" into its keywords; an empty keyword means a broken list.
bool SplitAllowed(const std::string& allowed, std::vector<std::string>& list) {
  std::string rest = allowed;
  for (std::size_t at; (at = rest.find('@')) != std::string::npos; rest.erase(0, at + 1)) {
    if (at == 0) {
      ShowMsg(MsgKind::Error, "Interntal error - AllowedKeyWords not ok");
      return false;
    }
    list.push_back(LowerAscii(rest.substr(0, at)));
  }
  return true;  // text after the last "@" is ignored
}

bool CheckKeyWordsOf(TOpenCMFFile& r, const std::vector<std::string>& list, std::string& bad) {
  bool ok = false;
  for (NextCMFStatement(r, ok); ok; NextCMFStatement(r, ok)) {
    std::string kw = r.StatementWord;
    ExpandCMFKeyword(kw);  // lower case already
    if (std::find(list.begin(), list.end(), kw) == list.end()) {
      bad = kw;
      return false;
    }
  }
  return true;
}

bool CheckMemo(const std::vector<std::string>& lines, const std::string& allowed,
               const char* where, int helpContext) {
  std::string bad;
  if (CheckAllowedKeyWords(lines, allowed, bad) || bad.empty()) return true;
  ShowMsg(MsgKind::Error,
          "Key word \"" + bad + "\" must not be in " + where + ".\r\nPlease fix this.", true,
          helpContext);
  return false;
}

}  // namespace

bool CheckAllowedKeyWords(const std::string& fileName, const std::string& allowed,
                          std::string& bad) {
  bad.clear();
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::exists(fileName, ec)) return false;
  std::vector<std::string> list;
  if (!SplitAllowed(allowed, list)) return false;
  TOpenCMFFile r;
  if (!OpenCMFFile(fileName, r)) return false;
  const bool pass = CheckKeyWordsOf(r, list, bad);
  CloseCMFFile(r);
  return pass;
}

bool CheckAllowedKeyWords(const std::vector<std::string>& lines, const std::string& allowed,
                          std::string& bad) {
  bad.clear();
  std::vector<std::string> list;
  if (!SplitAllowed(allowed, list)) return false;
  TOpenCMFFile r;
  OpenCMFStrings(lines, r);
  return CheckKeyWordsOf(r, list, bad);
}

bool CheckClosureMemoKeyWords(const std::vector<std::string>& lines, int helpContext) {
  return CheckMemo(lines, "exogenous@endogenous@rest@swap@xset@xsubset@use@modify@take@xfile@file@",
                   "the closure memo", helpContext);
}

bool CheckShocksMemoKeyWords(const std::vector<std::string>& lines, bool alsoAshock,
                             int helpContext) {
  std::string allowed =
      "shock@subtotal@xset@xsubset@xfile@file@final_level@change@percent_change@";
  if (alsoAshock) allowed += "ashock@tshock@";
  return CheckMemo(lines, allowed, "shocks memo", helpContext);
}

}  // namespace kx
