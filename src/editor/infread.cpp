/*
 * Turns the translator's listing and the model's own text into the records of one TVldInfoRec.
 * ReadInfFile loads the listing once and takes the declaration table first, because StoreWarning
 * may need FindDeclaration to find a line for a bare name. It then reads the messages printed
 * among the source lines and, after those, the ones under the summary heading. ReadModelStatements
 * builds on ReadModelTextLines, and BuildGlossListing searches the statements it leaves in Lines.
 * Lines of both texts are numbered from 1, with slot 0 unused.
 */
#include "editor/infread.h"

#include <algorithm>
#include <cctype>

#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "platform/textutil.h"

namespace kx {

bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '@';
}

namespace {

// 1-based substring that tolerates positions outside the text.
std::string Copy(std::string_view s, std::size_t pos1, std::size_t count) {
  // A start past the end gives an empty string, where substr alone would throw.
  if (pos1 < 1 || pos1 > s.size()) return {};
  return std::string(s.substr(pos1 - 1, count));
}

using Lines = std::vector<std::string_view>;

// The whole file in one buffer and its lines as views into it (lines[0] is
// unused). False when it cannot be opened or read; more than maxLines lines
// gives tooLarge.
bool LoadLines(const std::string& fileName, std::string& buf, Lines& lines, std::size_t maxLines,
               bool& tooLarge, std::string& err) {
  tooLarge = false;
  TextFile f;
  if (!TxtOpen(f, fileName, err)) return false;
  // Offsets are kept while buf grows, since an append can move its storage and leave earlier views
  // dangling. The caller must keep buf alive and unchanged as long as it uses lines.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::string line;
  while (f.ReadLine(line)) {
    if (spans.size() >= maxLines) {
      tooLarge = true;
      break;
    }
    spans.emplace_back(buf.size(), line.size());
    buf += line;
  }
  const bool failed = f.Failed();
  std::string closeErr;
  TxtClose(f, closeErr);
  if (failed) {
    err = "Cannot read file " + fileName;
    return false;
  }
  lines.assign(1, std::string_view());
  lines.reserve(spans.size() + 1);
  for (const auto& [at, len] : spans) lines.emplace_back(buf.data() + at, len);
  return true;
}

// Characters other than digits and ">" become blanks and the blanks go:
// ">" stands for the last line, an integer is itself, anything else is 0.
int32_t ReadLineNumber(std::string_view src, int32_t lastLine) {
  std::string t;
  for (char c : src)
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '>') t += c;
  if (t == ">") return lastLine;
  // A mix such as "12>" gives 0. The limit of nine digits keeps the value within int32_t.
  if (t.empty() || t.size() > 9 || t.find('>') != std::string::npos) return 0;
  return static_cast<int32_t>(std::stol(t));
}

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Text between the first two single quotes; "" when there are not two.
std::string QuotedName(std::string_view s) {
  auto a = s.find('\'');
  if (a == std::string_view::npos) return {};
  auto b = s.find('\'', a + 1);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(a + 1, b - a - 1));
}

// Line `from` and up to `more` following lines, trimmed, joined with blanks;
// stops at an empty line or the end.
std::string JoinMessage(const Lines& lines, std::size_t from, int more, std::string_view first) {
  std::string text = Trim(first);
  for (int k = 1; k <= more && from + k < lines.size(); ++k) {
    std::string t = Trim(lines[from + k]);
    if (t.empty()) break;
    text += ' ';
    text += t;
  }
  return ReduceBlankRuns(Trim(text));
}

// Stores one warning, with a "~line: " mark in front when a line is known. The line is sought in
// turn after "starting at line" one or two lines above, after "line number" in the message, and in
// the declaration of the quoted name. lastLine is what ">" stands for in the first two.
void StoreWarning(TVldInfoRec& info, const Lines& lines, std::size_t w, int32_t lastLine) {
  static const std::string kStarting = "starting at line";
  static const std::string kLineNumber = "line number";
  int32_t stmtLine = 0;
  std::string stmtName;
  for (std::size_t back = 1; back <= 2 && stmtLine == 0; ++back) {
    if (w < back + 1) break;  // lines[0] is unused
    std::string_view above = lines[w - back];
    auto p = above.find(kStarting);
    if (p == std::string_view::npos) continue;
    stmtLine = ReadLineNumber(above.substr(std::min(above.size(), p + kStarting.size() + 1), 7),
                              lastLine);
    stmtName = QuotedName(above);
  }
  std::string_view line = lines[w];
  auto m = line.find("%%WARNING");
  // The marker has 9 characters, so with m = 0 the copy starts at column 11, past the marker and
  // one more character. Joining the following lines first lets the searches below find a phrase
  // that was split by a line break.
  std::string text = JoinMessage(lines, w, 3, Copy(line, m + 1 + 10, 80));
  int32_t msgLine = 0;
  auto p = text.find(kLineNumber);
  if (p != std::string::npos)
    msgLine = ReadLineNumber(text.substr(std::min(text.size(), p + kLineNumber.size() + 1), 7),
                             lastLine);
  std::string name = QuotedName(text);
  int32_t n = stmtLine > 0 ? stmtLine : msgLine;
  // The table holds upper-case names and is compared exactly, hence UpperAscii. An undeclared name
  // leaves n at 0, and the warning gets no mark.
  if (n <= 0 && !name.empty()) {
    int32_t kind = 0;
    n = FindDeclaration(UpperAscii(name), kind, info);
  }
  std::string prefix = n > 0 ? "~" + std::to_string(n) + ": " : std::string();
  // Four known phrases are replaced by a short text around the name; other wordings stay. The name
  // from a line above is added only when the message itself quotes none.
  if (!name.empty()) {
    if (text.find("formula appears to be redundant") != std::string::npos)
      text = "Redundant formula for " + name;
    else if (text.find("read appears to be redundant") != std::string::npos)
      text = "Redundant read into  " + name;
    else if (text.find("declared but is not used") != std::string::npos)
      text = name + " declared but unused";
    else if (text.find("not declared as a PARAMETER") != std::string::npos)
      text = name + " read but not updated nor declared as PARAMETER";
  } else if (!stmtName.empty()) {
    text += " [" + stmtName + "]";
  }
  // WarnCount is also the index of the last warning, so the vector is one longer than the count.
  // Further warnings are dropped once the limit is reached.
  if (info.WarnCount < kMaxVldWarnings) {
    ++info.WarnCount;
    info.Warnings.resize(static_cast<std::size_t>(info.WarnCount) + 1);
    info.Warnings[static_cast<std::size_t>(info.WarnCount)] = ReduceBlankRuns(prefix + text);
  }
}

}  // namespace

std::string ReduceBlankRuns(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  return out;
}

void AddErrRec(TVldInfoRec& info, const TErrRec& rec) {
  if (info.ErrCount >= kMaxVldErrors) return;
  info.Errors.resize(static_cast<std::size_t>(info.ErrCount));
  info.Errors.push_back(std::make_unique<TErrRec>(rec));
  ++info.ErrCount;
}

namespace {

// Finds the table by its title and the dashed rule after it, then reads rows until two empty lines
// in a row or the entity limit. Without title or rule, i runs past the end and the table stays
// empty.
void DeclarationsFrom(const Lines& lines, TVldInfoRec& info) {
  info.Entities.clear();
  info.EntityCount = 0;
  info.KindCounts.fill(0);
  const std::size_t n = lines.size();
  std::size_t i = 1;
  while (i < n && lines[i].substr(0, 80).find("++ INPUT STATEMENT TABLE") == std::string_view::npos) ++i;
  ++i;
  while (i < n && lines[i].substr(0, 80).find("-------") == std::string_view::npos) ++i;
  ++i;
  int blanks = 0;
  for (; i < n && info.EntityCount < kMaxVldEntities; ++i) {
    std::string_view line = lines[i].substr(0, 88);
    if (line.empty()) {
      if (++blanks >= 2) break;
      continue;
    }
    blanks = 0;
    std::string num = Copy(line, 10, 8);
    num.erase(std::remove(num.begin(), num.end(), ' '), num.end());
    // A row counts only if columns 10 to 17 hold digits with at most one leading sign. all_of is
    // true for an empty range, so a lone sign is refused separately; stol would throw on it.
    if (num.empty() || num.size() > 9 ||
        !std::all_of(num.begin() + (num[0] == '-' || num[0] == '+' ? 1 : 0), num.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
        num == "-" || num == "+")
      continue;
    // From column 39 come the keyword, up to the first blank, and then the name in single quotes:
    // "PARAMETER 'k1'" is stored as keyword PARAMETER and name K1. A row without both is skipped.
    std::string rest = Copy(line, 39, 50);
    rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size()
                                                                   : rest.find_first_not_of(' '));
    auto blank = rest.find(' ');
    if (blank == std::string::npos) continue;
    std::string keyword = rest.substr(0, blank);
    std::string name = rest.substr(blank);
    auto q1 = name.find('\'');
    auto q2 = q1 == std::string::npos ? q1 : name.find('\'', q1 + 1);
    if (q2 == std::string::npos) continue;
    name = name.substr(q1 + 1, q2 - q1 - 1);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    if (name.empty()) continue;
    auto e = std::make_unique<TVldEntityRec>();
    e->Name = UpperAscii(name).substr(0, 25);
    e->Keyword = keyword.substr(0, 25);
    e->Line = static_cast<int32_t>(std::stol(num));
    e->DeclKind = DeclKindOf(keyword);
    ++info.KindCounts[static_cast<std::size_t>(e->DeclKind)];
    info.Entities.push_back(std::move(e));
    ++info.EntityCount;
  }
}

}  // namespace

bool ReadDeclarationTable(const std::string& fileName, TVldInfoRec& info) {
  std::string buf, err;
  Lines lines;
  bool tooLarge = false;
  if (!LoadLines(fileName, buf, lines, SIZE_MAX, tooLarge, err)) {
    ShowMsg(MsgKind::Error, err);
    return false;
  }
  DeclarationsFrom(lines, info);
  return true;
}

// The result tells whether the listing could be read, not whether the model has errors: an error
// exit returns true with errorExit set. On false, the errors and warnings in info are still those
// from before the call.
bool ReadInfFile(const std::string& fileName, TVldInfoRec& info, bool& errorExit) {
  errorExit = false;
  // One reading serves the declaration table and both passes.
  std::string buf, err;
  Lines lines;
  bool tooLarge = false;
  if (!LoadLines(fileName, buf, lines, static_cast<std::size_t>(kMaxVldLines), tooLarge, err)) {
    ShowMsg(MsgKind::Error, err);
    return false;
  }
  DeclarationsFrom(lines, info);
  if (tooLarge) {
    ShowMsg(MsgKind::Error, "INF file is too large");
    return false;
  }
  info.Errors.clear();
  info.ErrCount = 0;
  info.Warnings.assign(1, std::string());
  info.WarnCount = 0;
  // The line of the last error stored in the first pass, which a later ">" stands for. Until there
  // is one, ">" gives 0, meaning no line.
  int32_t lastLine = 0;
  const std::size_t n = lines.size() - 1;
  std::size_t i = 1;
  bool summary = false;
  for (; i <= n; ++i) {
    std::string_view l = lines[i];
    if (l.find("--> Error exit from VELDO") != std::string_view::npos) {
      errorExit = true;
      return true;
    }
    if (l.find("MESSAGE(S) ABOUT") != std::string_view::npos) {
      summary = true;
      break;
    }
    if (l.find("%%") == std::string_view::npos) continue;
    if (l.find("%%WARNING") != std::string_view::npos) {
      StoreWarning(info, lines, i, lastLine);
      continue;
    }
    if (l.find("%% Semantic") == std::string_view::npos &&
        l.find("%% Syntax error") == std::string_view::npos)
      continue;
    TErrRec rec;
    std::string_view above = i >= 2 ? lines[i - 1] : std::string_view();
    auto q = above.find('?');
    // A "?" in the line above marks the column. Positions past 10 are reduced by 10: a "?" in
    // column 15 gives 5, one in column 8 stays 8.
    if (q != std::string_view::npos) rec.Col = static_cast<int32_t>(q + 1 > 10 ? q + 1 - 10 : q + 1);
    rec.Msg = JoinMessage(lines, i, 5, l);
    if (rec.Msg.empty()) rec.Msg = "??";
    std::string src;
    auto syn = l.find("%% Syntax error in line number");
    auto atl = l.find("at line number");
    // The number follows a phrase in the message or stands at the start of the line two above. The
    // first phrase is 30 characters long, so column 31 comes right after it when it begins the
    // line; the second has 14, and one blank is skipped too.
    if (syn != std::string_view::npos)
      src = Copy(l, 31, 40);
    else if (atl != std::string_view::npos)
      src = Copy(l, atl + 1 + 15, 40);
    else if (i >= 3)
      src = std::string(lines[i - 2]);
    rec.Line = ReadLineNumber(std::string_view(src).substr(0, 8), lastLine);
    if (rec.Line > 0) {
      AddErrRec(info, rec);
      lastLine = rec.Line;
    }
  }
  if (!summary) return true;
  static const std::string kAt = "at line number";
  static const std::string kStarting = "starting at line";
  for (++i; i <= n; ++i) {
    std::string_view l = lines[i];
    if (l.find("--> Error exit from VELDO") != std::string_view::npos) {
      errorExit = true;
      break;
    }
    if (l.find("%%WARNING") != std::string_view::npos) {
      StoreWarning(info, lines, i, lastLine);
      continue;
    }
    if (l.find("%% Semantic") == std::string_view::npos) continue;
    TErrRec rec;
    std::string src;
    // A "to coefficient" message is a block: its text is this line and the next, its number is in
    // columns 45 to 55 five lines below. Adding 5 to i keeps the block's other lines from being
    // read as messages. If the listing ends too early, the line is 0.
    if (l.find("to coefficient") == std::string_view::npos) {
      auto p = l.find(kAt);
      std::string_view above = lines[i - 1];
      auto st = above.find(kStarting);
      if (p != std::string_view::npos)
        src = std::string(l.substr(p + kAt.size(), 7));
      else if (st != std::string_view::npos)
        src = std::string(above.substr(st + kStarting.size(), 7));
      rec.Msg = JoinMessage(lines, i, 3, l);
    } else {
      std::string joined(l);
      if (i + 1 <= n) joined += lines[i + 1];
      rec.Msg = ReduceBlankRuns(Trim(joined));
      if (i + 5 <= n) src = Copy(lines[i + 5], 45, 11);
      i += 5;
    }
    // ">" has no earlier line to stand for here.
    rec.Line = src.find('>') != std::string::npos ? 0 : ReadLineNumber(src, 0);
    AddErrRec(info, rec);
  }
  return true;
}

// depth and inComment live outside the line loop, so a comment may run over several lines. A line
// wholly inside one is still stored, as an empty entry, which keeps index and line number equal.
bool ReadModelTextLines(const std::string& fileName, TVldInfoRec& info) {
  TextFile f;
  std::string err;
  if (!TxtOpen(f, fileName, err)) {
    ShowMsg(MsgKind::Error, err);
    return false;
  }
  info.Lines.assign(1, std::string());
  info.Lines.reserve(4096);
  info.LineCount = 0;
  int depth = 0;
  bool inComment = false;
  std::string line;
  while (info.LineCount < kMaxVldLines && f.ReadLine(line)) {
    if (line.size() > 250) line.resize(250);
    // Letters outside printable ASCII are rare: a branch-free look first.
    bool odd = false;
    // Subtracting 32 maps the printable codes 32 to 126 onto 0 to 94, and the cast wraps lower
    // codes to large values (a tab, 9, becomes 233), so one comparison covers both ends.
    for (char c : line) odd |= static_cast<unsigned char>(c - 32) > 94;
    if (odd)
      for (char& c : line)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
    std::string kept;
    std::string_view rest = line;
    for (;;) {
      if (depth > 0) {
        auto o = rest.find("![[!");
        auto c = rest.find("!]]!");
        if (o == std::string_view::npos && c == std::string_view::npos) break;
        // npos is the largest value, so this also holds when only the opening mark is present.
        // Blocks nest, and text counts again once depth is back at 0.
        if (o < c) {
          rest.remove_prefix(o + 4);
          ++depth;
        } else {
          rest.remove_prefix(c + 4);
          --depth;
        }
        continue;
      }
      if (inComment) {
        auto e = rest.find('!');
        if (e == std::string_view::npos) break;
        rest.remove_prefix(e + 1);
        inComment = false;
        continue;
      }
      auto p = rest.find('!');
      if (p == std::string_view::npos) {
        kept += rest;
        break;
      }
      auto h = rest.find('#');
      // A "#" before the next "!" opens labelling text, copied whole so that a "!" inside it
      // starts no comment: in "#a!b# !x!" only "!x!" goes. A label not closed on this line keeps
      // the rest of the line.
      if (h < p) {
        kept += rest.substr(0, h + 1);
        rest.remove_prefix(h + 1);
        auto h2 = rest.find('#');
        if (h2 == std::string_view::npos) {
          kept += rest;
          break;
        }
        kept += rest.substr(0, h2 + 1);
        rest.remove_prefix(h2 + 1);
        continue;
      }
      if (p == 0) {
        // The block mark is tested first, since it would otherwise pass for a plain "!" comment.
        if (rest.substr(0, 4) == "![[!") {
          depth = 1;
          rest.remove_prefix(4);
        } else {
          inComment = true;
          rest.remove_prefix(1);
        }
        continue;
      }
      kept += rest.substr(0, p);
      rest.remove_prefix(p);
    }
    info.Lines.push_back(std::move(kept));
    ++info.LineCount;
  }
  TxtClose(f, err);
  return true;
}

namespace {

// Blank runs reduced to one blank and the ends trimmed, without a new string.
void SqueezeInPlace(std::string& s) {
  // Up to the first blank that goes (a leading one, or the second of two),
  // every letter stays where it is.
  std::size_t r = 0;
  if (s.empty() || s[0] != ' ') {
    // For "a  b " twin is 1, so r and w start at 2: the second blank is dropped, b moves up and
    // the trailing blank is cut, giving "a b".
    const std::size_t twin = s.find("  ");
    r = twin == std::string::npos ? s.size() : twin + 1;
  }
  std::size_t w = r;
  for (; r < s.size(); ++r) {
    char c = s[r];
    if (c == ' ' && (w == 0 || s[w - 1] == ' ')) continue;
    s[w++] = c;
  }
  if (w > 0 && s[w - 1] == ' ') --w;
  s.resize(w);
}

}  // namespace

bool ReadModelStatements(const std::string& fileName, TVldInfoRec& info) {
  if (!ReadModelTextLines(fileName, info)) return false;
  auto& L = info.Lines;
  const std::size_t n = static_cast<std::size_t>(info.LineCount);
  for (std::size_t i = 1; i <= n; ++i) SqueezeInPlace(L[i]);
  for (std::size_t i = 1; i <= n; ++i) {
    if (L[i].empty() || L[i].back() == ';') continue;
    std::size_t j = i + 1;
    for (; j <= n; ++j) {
      if (L[j].empty()) continue;
      L[i] += ' ';
      L[i] += L[j];
      L[j].clear();
      if (L[i].back() == ';') break;
    }
    // Pieces already squeezed, joined by one blank, need no second squeeze.
    i = std::min(j, n);
  }
  return true;
}

int32_t FindDeclaration(const std::string& name, int32_t& kind, const TVldInfoRec& info) {
  for (int32_t i = 1; i <= info.EntityCount; ++i)
    if (info.Entity(i).Name == name) {
      kind = info.Entity(i).DeclKind;
      return info.Entity(i).Line;
    }
  kind = 0;
  return 0;
}

// Text between two "#" or two double quotes is skipped. If the closing mark is absent, the scan
// ends and list keeps what was found before it.
void IdentifiersOf(const std::string& text, std::vector<std::string>& list) {
  list.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '#' || c == '"') {
      auto e = text.find(c, i + 1);
      if (e == std::string::npos) return;
      i = e + 1;
    } else if (IsIdentStart(c)) {
      std::size_t s = i;
      while (i < text.size() && IsIdentChar(text[i])) ++i;
      std::string id = UpperAscii(text.substr(s, i - s));
      if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    } else {
      ++i;
    }
  }
}

bool MentionsIdentifier(const std::string& name, const std::string& line, bool& leftOfEquals) {
  leftOfEquals = false;
  if (name.empty() || line.find(name) == std::string::npos) return false;
  auto eq = line.find('=');
  bool label = false;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '#') {
      label = !label;
      ++i;
    } else if (IsIdentStart(c)) {
      std::size_t s = i;
      while (i < line.size() && IsIdentChar(line[i])) ++i;
      // Whole identifiers are compared, so X is not found in "X1 = 2". The first match decides: in
      // "X = X + 1" the name counts as left of the equals sign.
      if (!label && line.compare(s, i - s, name) == 0 && i - s == name.size()) {
        leftOfEquals = eq != std::string::npos && s < eq;
        return true;
      }
    } else {
      ++i;
    }
  }
  return false;
}

// Expects Lines as ReadModelStatements leaves them, since the jump mark is the entry's index.
// Appends to result and adds to lineCounter without resetting either.
void BuildGlossListing(const std::string& name, const std::string& name2, int32_t declKind,
                       std::string& result, int32_t& lineCounter, int32_t width,
                       const TVldInfoRec& info) {
  for (int32_t i = 1; i <= info.LineCount; ++i) {
    const std::string& stmt = info.LineAt(i);
    if (stmt.empty()) continue;
    std::string up = UpperAscii(stmt);
    bool left = false;
    bool hit = MentionsIdentifier(name, up, left);
    if (!hit && !name2.empty()) hit = MentionsIdentifier(name2, up, left);
    if (!hit) continue;
    std::string header = "~" + std::to_string(i) + ": ";
    // The extra blank sets apart statements with the name left of "=". left refers to name if that
    // was found, otherwise to name2.
    if ((declKind == 1 || !name2.empty()) && left) header = " " + header;
    std::string rest = stmt;
    bool first = true;
    while (!rest.empty() || first) {
      // Leaves room for the mark or the indent: width 30 gives a first piece of up to 22
      // characters, then up to 20. The minimum of 1 makes the loop advance even for a tiny width.
      std::size_t lim = static_cast<std::size_t>(std::max(1, width - (first ? 8 : 10)));
      std::string piece;
      if (rest.size() <= lim) {
        piece = rest;
        rest.clear();
      } else {
        // Breaks at the last blank within the first lim characters and drops it. A blank at
        // position 0 would give an empty piece, so the text is then cut at lim, as it is when
        // there is no blank.
        auto b = rest.rfind(' ', lim - 1);
        if (b != std::string::npos && b > 0) {
          piece = rest.substr(0, b);
          rest.erase(0, b + 1);
        } else {
          piece = rest.substr(0, lim);
          rest.erase(0, lim);
        }
      }
      result += first ? "\n" + header + piece : "\n" + std::string(10, ' ') + piece;
      ++lineCounter;
      first = false;
    }
  }
}

}  // namespace kx
