/*
 * Loads a statement table from a text file into a vector counted from 1, adjusts it, and answers
 * which statement lies at a text position. ReadStatementInfo must come first, since the other
 * functions work on its entries and trust the count they are given. Neighbouring entries with the
 * same extent form a group, within which PostPass may move StatementStart to another entry.
 * WhichStatement and the line table take account only of entries with that flag, so it decides
 * which entry stands for the text.
 */
#include "editor/stmtindex.h"

#include <algorithm>
#include <cctype>

#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "platform/textutil.h"

namespace kx {
namespace {

// Reads a line field by field the way the index is laid out.
class FieldReader {
 public:
  explicit FieldReader(const std::string& s) : s_(s) {}
  // Skips blanks, then takes an optional sign and digits. A field without a number gives 0 rather
  // than an error, which the caller sees as a start line to skip.
  int32_t Int() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
    std::size_t b = p_;
    if (p_ < s_.size() && (s_[p_] == '-' || s_[p_] == '+')) ++p_;
    while (p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_]))) ++p_;
    std::string t = s_.substr(b, p_ - b);
    // The length limit keeps stoll from overflowing. Ten digits can still exceed 32 bits:
    // 4000000000 gets past this test and becomes 0 in the range check below.
    if (t.empty() || t == "-" || t == "+" || t.size() > 10) return 0;
    long long v = std::stoll(t);
    return v > INT32_MAX || v < INT32_MIN ? 0 : static_cast<int32_t>(v);
  }
  // Takes fewer than n characters at the end of the line and stops there, so later fields of a
  // short line read as empty text, blanks and zeros.
  std::string Text(std::size_t n) {
    std::string t = p_ < s_.size() ? s_.substr(p_, n) : std::string();
    p_ = std::min(s_.size(), p_ + n);
    return t;
  }
  char Char() { return p_ < s_.size() ? s_[p_++] : ' '; }

 private:
  // A reference, so the line must outlive the reader and stay unchanged while it is read.
  const std::string& s_;
  std::size_t p_ = 0;
};

bool SamePos(const TStatementEntry& a, const TStatementEntry& b) {
  return a.StartLine == b.StartLine && a.StartCol == b.StartCol && a.EndLine == b.EndLine &&
         a.EndCol == b.EndCol;
}
bool IsSet(const TStatementEntry& e) { return e.Kind == "st" || e.Kind == "ss"; }
// Adjacent pair test of the post-pass: same start line, and i not after i+1.
bool Pair(const TStatementEntry& a, const TStatementEntry& b) {
  // True when both start on one line and the column of a is equal to or greater than that of b: 12
  // against 9 passes, 9 against 12 does not.
  return a.StartLine == b.StartLine && a.StartCol >= b.StartCol;
}

// The marking loops stop at count - 1 because each looks at entry i + 1. The grouping comes last,
// as it depends on the order the swaps leave behind.
void PostPass(int32_t count, std::vector<TStatementEntry>& e) {
  for (int32_t i = 1; i < count; ++i)
    if (e[i].Kind == "vc" && e[i + 1].Kind == "cs" && Pair(e[i], e[i + 1])) e[i].Linked = true;
  for (int32_t i = 1; i < count; ++i)
    if (e[i].Kind == "fm" && e[i + 1].Kind == "eq" && Pair(e[i], e[i + 1])) {
      e[i].FormulaAndEquation = true;
      // The added "&" counts towards the limit of 20, so a name of full length loses its last
      // character.
      e[i].Name2 = ("&" + e[i].Name2).substr(0, 20);
      e[i + 1].Linked = true;
    }
  // Brings "st" ahead of "fm", so that the grouping below meets set entries first. A moved "fm" is
  // tested again in the next round and can pass several "st" entries in a row.
  for (int32_t i = 1; i < count; ++i)
    if (e[i].Kind == "fm" && e[i + 1].Kind == "st" && Pair(e[i], e[i + 1])) std::swap(e[i], e[i + 1]);
  int32_t first = 1;
  while (first <= count) {
    int32_t last = first;
    while (last < count && SamePos(e[first], e[last + 1])) ++last;
    const int32_t n = last - first + 1;
    // Staying 0 means that the flags of the group are left as they are.
    int32_t target = 0;
    if (n >= 2 && IsSet(e[first])) {
      auto allSetsBefore = [&](int32_t upto) {
        for (int32_t k = first; k < upto; ++k)
          if (!IsSet(e[k])) return false;
        return true;
      };
      const std::string& lk = e[last].Kind;
      if ((lk == "rd" || lk == "wr" || lk == "ds") && allSetsBefore(last)) {
        // With st, st, rd at entries 5 to 7, entry 5 loses StatementStart and entry 7 gets it.
        target = last;
      } else if (n >= 3 && e[last - 2].Kind == "ss" && e[last - 1].Kind == "fm" &&
                 e[last].Kind == "st" && allSetsBefore(last - 2)) {
        target = last - 2;
      } else {
        // k stops at the first entry that is not a set. With st, fm, eq, rd at entries 5 to 8, k
        // is 6 and k + 2 is the last, so entry 6 becomes the start.
        int32_t k = first;
        while (k <= last && IsSet(e[k])) ++k;
        if (k <= last) {
          const std::string& kk = e[k].Kind;
          if (kk == "cp") {
            if (n >= 3) target = last - 2;
          } else if (kk == "fm" && k + 2 == last && e[k + 1].Kind == "eq" &&
                     e[k + 2].Kind == "rd") {
            target = k;
          } else if (k == last && (kk == "eq" || kk == "fm")) {
            target = k;
          } else if (kk == "fm" && k + 1 == last && e[k + 1].Kind == "rd") {
            target = k;
          }
        }
      }
    }
    if (target > 0) {
      e[first].StatementStart = false;
      e[target].StatementStart = true;
    }
    first = last + 1;
  }
}

int Compare(int32_t l1, int32_t c1, int32_t l2, int32_t c2) {
  if (l1 != l2) return l1 < l2 ? -1 : 1;
  if (c1 != c2) return c1 < c2 ? -1 : 1;
  return 0;
}

}  // namespace

// Succeeds only through an "en" line; running out of file is an error. A failure before the header
// leaves count and index as they were, while a later one keeps the entries read so far, without
// the post-pass.
bool ReadStatementInfo(const std::string& fileName, int32_t& count, TStatementIndex& index,
                       std::string& err) {
  err.clear();
  TextFile f;
  if (!TxtOpen(f, fileName, err)) return false;
  auto fail = [&](const std::string& msg) {
    // The close error goes to a string of its own so that it cannot replace the message being
    // reported.
    std::string closeErr;
    TxtClose(f, closeErr);
    err = msg + "[ReadStatementInfo]";
    return false;
  };
  std::string line;
  bool header = false;
  while (f.ReadLine(line))
    if (line.substr(0, 255) == "#STATEMENTS") {
      header = true;
      break;
    }
  if (!header) return fail("Could not find \"#STATEMENTS\" line in the MNC file.");
  count = 0;
  // Drops old entries but keeps slot 0, so the first push_back lands at index 1.
  index.Statements.resize(1);
  auto& e = index.Statements;
  while (f.ReadLine(line)) {
    if (line.size() > 255) line.resize(255);
    FieldReader r(line);
    // The order of these reads is the line format. The single characters between the fields are
    // kept to rebuild the line for the error message below.
    int32_t sl = r.Int(), sc = r.Int();
    char s1 = r.Char();
    std::string kind = r.Text(2);
    char s2 = r.Char();
    std::string n1 = r.Text(20);
    char s3 = r.Char();
    std::string n2 = r.Text(20);
    char s4 = r.Char();
    int32_t el = r.Int(), ec = r.Int(), fifth = r.Int();
    char s5 = r.Char();
    char flag = r.Char();
    // Tested before the start line, so an end line needs no valid position.
    if (kind == "en") {
      PostPass(count, e);
      index.StatementCount = count;
      return TxtClose(f, err);
    }
    if (kind == "vr") kind = "vc";
    if (sl <= 0) continue;
    // Of consecutive entries with the same start, only the first is flagged; the post-pass may
    // move the flag later.
    bool start = !(count > 0 && e[count].StartLine == sl && e[count].StartCol == sc);
    if (count >= MaxVldStatements) {
      ShowMsg(MsgKind::Error,
              "Internal error. At present cannot process VLD files with more\nthan " +
                  std::to_string(MaxVldStatements) +
                  " statements, but this VLD file has\nmore than this number of statements. "
                  "Please advise the developers of this program.");
      index.StatementCount = count;
      return fail("MaxVldStatements too small");
    }
    TStatementEntry t;
    t.StartLine = sl;
    t.StartCol = sc;
    t.EndLine = el;
    t.EndCol = ec;
    t.Kind = kind;
    t.Name1 = Trim(n1).substr(0, 20);
    t.Name2 = Trim(n2).substr(0, 20);
    t.StatementStart = start;
    t.PostSim = flag == 'y';
    e.push_back(std::move(t));
    ++count;
    index.StatementCount = count;
    // The entry is already stored and counted when a bad flag ends the reading.
    if (flag != 'y' && flag != 'n') {
      std::string back = std::to_string(sl) + " " + std::to_string(sc) + s1 + kind + s2 + n1 +
                         s3 + n2 + s4 + std::to_string(el) + " " + std::to_string(ec) + " " +
                         std::to_string(fifth) + s5 + flag;
      return fail(std::string("Unexpected char \"") + flag +
                  "\" in IGPOSTSIM data. Expect \"y\" or \"n\".\nThis line of MNC file is:\n" +
                  back);
    }
  }
  return fail("Came to end of MNC file without finding \"end\" statement");
}

void NormaliseStatementExtents(const std::vector<std::string>& lines, int32_t count,
                               TStatementIndex& index) {
  auto& e = index.Statements;
  auto lineLength = [&](int32_t l) -> int32_t {
    if (l < 1 || static_cast<std::size_t>(l) > lines.size()) return 0;
    return static_cast<int32_t>(lines[static_cast<std::size_t>(l - 1)].size());
  };
  int32_t first = 1;
  while (first <= count) {
    // The group is measured before its columns change, because SamePos compares them.
    int32_t last = first;
    while (last < count && SamePos(e[first], e[last + 1])) ++last;
    if (e[first].StartLine >= 1) {
      bool ownStart = first == 1 || e[first - 1].EndLine < e[first].StartLine;
      bool ownEnd = last == count || e[last + 1].StartLine > e[last].EndLine ||
                    e[last + 1].StartLine < 1;
      int32_t endCol = lineLength(e[first].EndLine) + 1;
      for (int32_t k = first; k <= last; ++k) {
        if (ownStart) e[k].StartCol = 1;
        if (ownEnd) e[k].EndCol = endCol;
      }
    }
    first = last + 1;
  }
}

bool MarkLinearisedEquations(const std::string& fileName, int32_t count, TStatementIndex& index,
                             std::string& err) {
  TextFile f;
  if (!TxtOpen(f, fileName, err)) return false;
  static const std::string kMark = "       !  EQUATION(LINEAR) ";
  std::string line;
  while (f.ReadLine(line)) {
    if (line.size() > 255) line.resize(255);
    if (line.compare(0, kMark.size(), kMark) != 0) continue;
    std::string name = LowerAscii(line.substr(kMark.size()));
    // Runs through all entries without stopping at a match, as several "eq" entries can bear the
    // same name.
    for (int32_t k = 1; k <= count; ++k) {
      auto& t = index.Statements[static_cast<std::size_t>(k)];
      if (t.Kind == "eq" && LowerAscii(t.Name1) == name) t.Linked = true;
    }
  }
  return TxtClose(f, err);
}

bool BuildLineToStatementTable(int32_t lineCount, int32_t count, const TStatementIndex& index,
                               std::string& err, TLineTable& table) {
  err.clear();
  table.LineTableUsable = lineCount <= kLineTableSize;
  const int32_t n = std::min(lineCount, kLineTableSize);
  int32_t value = 1;  // last statement start before the line, 1 when none
  int32_t k = 1;      // next entry to look at
  for (int32_t j = 1; j <= n; ++j) {
    while (k <= count && index[k].StartLine < j) {
      if (index[k].StatementStart) value = k;
      ++k;
    }
    table.Table[static_cast<std::size_t>(j)] = value;
  }
  return true;
}

// Positions before the first or after the last entry are answered at once. Between a statement
// ending at 4:10 and the next starting at 6:1, position 5:1 gives the later one with 'b'. Without
// entries or a match it returns false with statementNo -1, and relation is not set.
bool WhichStatement(int32_t line, int32_t col, int32_t count, std::string& err, char& relation,
                    int32_t& statementNo, bool stride, int32_t startIndex,
                    const TStatementIndex& index) {
  statementNo = -1;
  if (count >= 1) {
    if (Compare(line, col, index[1].StartLine, index[1].StartCol) < 0) {
      statementNo = 1;
      relation = 'b';
      return true;
    }
    if (Compare(line, col, index[count].EndLine, index[count].EndCol) > 0) {
      statementNo = count;
      relation = 'a';
      return true;
    }
    int32_t d = std::max(1, startIndex);
    if (stride) {
      for (;;) {
        // Probes the first statement start from d + 101 on. While that one ends above the line, d
        // moves by 100, so from 1 it goes to 101 and the scan below has less to cover.
        int32_t k = d + 101;
        while (k <= count && !index[k].StatementStart) ++k;
        if (k > count || index[k].EndLine >= line) break;
        d += 100;
      }
    }
    // The scan does not stop at a match, so among overlapping statements the last one that
    // contains the position wins.
    for (int32_t k = d; k <= count; ++k) {
      const auto& t = index[k];
      if (!t.StatementStart || Compare(t.EndLine, t.EndCol, line, col) < 0) continue;
      if (Compare(t.StartLine, t.StartCol, line, col) <= 0) {
        statementNo = k;
        relation = 'i';
      } else if (k > 1 && Compare(index[k - 1].EndLine, index[k - 1].EndCol, line, col) < 0) {
        statementNo = k;
        relation = 'b';
      }
    }
  }
  if (statementNo > 0) return true;
  statementNo = -1;
  err = "StatementNo not found[WhichStatement]";
  return false;
}

}  // namespace kx
