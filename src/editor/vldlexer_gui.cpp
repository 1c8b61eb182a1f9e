/*
 * Colours the text of the editor pages with three custom Scintilla lexers, and turns a lexer's
 * styles into a one-line scheme and back. The editor calls styleText with a byte range; the
 * model-language and command-file lexers move its start back to a line start, fill one style byte
 * per text byte and send these out as runs through Emit. Comments of the model language can span
 * lines, so its lexer keeps the state at each line end in Scintilla's line state and resumes from
 * there. Word colours come from words_, which LoadWordScript replaces as a whole.
 */
#include "editor/vldlexer_gui.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QFont>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

#include "editor/infread.h"
#include "foundations/formfont_gui.h"
#include "foundations/txtfile.h"
#include "platform/textutil.h"

namespace kx {
namespace {

// Entries must be lower case, because words of the text are lowered before the lookup.
const char* const kBuiltInKeywords[] = {
    "coefficient", "variable", "equation", "formula", "read", "write", "update", "set",
    "subset", "file", "display", "zerodivide", "mapping", "assertion", "transfer", "omit",
    "substitute", "backsolve", "complementarity", "postsim", "all", "sum", "prod", "if",
    "from", "to", "is", "parameter", "integer", "real", "levels", "linear", "change",
    "percent_change", "initial", "default", "nonzero_by_zero", "zero_by_zero", "maxs", "mins",
    "text", "header", "longname", "new", "old", "explicit", "union", "intersect", "size",
    "ge", "le", "gt", "lt", "eq", "ne", "and", "or", "not", "ord", "abs", "exp", "loge",
    "sqrt", "max", "min", "rinteger", "element", "elements", "with", "by", "except",
    "orig_level", "no_split", "all_", "identical", "reals", "integers", "nonnegative",
    "positive", "variable_name"};

bool IsIdentStart(unsigned char c) { return std::isalpha(c) != 0; }

// The lexer's range starts at a line start, so that state kept per line is exact.
int LineStartOf(QsciScintilla* ed, int pos, int& line) {
  line = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos));
  return static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
}

// Emits the styles of buffer runs.
template <typename Lexer>
void Emit(Lexer& lexer, const std::vector<unsigned char>& styles) {
  // Each setStyling call continues where the last one ended, so the runs go out in order and
  // without gaps: styles 0 0 5 5 5 become (2, 0) and (3, 5).
  std::size_t i = 0;
  while (i < styles.size()) {
    std::size_t j = i + 1;
    while (j < styles.size() && styles[j] == styles[i]) ++j;
    lexer.setStyling(static_cast<int>(j - i), styles[i]);
    i = j;
  }
}

// The parsers' built-in font: the editor font at 12 points, fixed-pitch on
// every machine.
QFont EditorFont() { return FixedPitchFont(QFont(kFixedFontName, 12)); }

}  // namespace

TVldLexer::TVldLexer(QObject* parent) : QsciLexerCustom(parent) {
  // Until a word script is loaded, keyword is the only word style; the classes from vsEndog on are
  // reached only through words_.
  for (const char* w : kBuiltInKeywords) words_[w] = vsKeyword;
  setDefaultFont(EditorFont());
  setDefaultPaper(Qt::white);
  setDefaultColor(Qt::black);
  setColor(QColor(0x00, 0x80, 0x00), vsComment);
  setColor(QColor(0x80, 0x80, 0x80), vsStrongComment);
  setColor(QColor(0x80, 0x00, 0x80), vsLabel);
  setColor(QColor(0x80, 0x00, 0x00), vsString);
  setColor(QColor(0x00, 0x00, 0xa0), vsKeyword);
  setColor(QColor(0x00, 0x80, 0x80), vsNumber);
  setColor(QColor(0xc0, 0x00, 0x00), vsEndog);
  setColor(QColor(0x00, 0x00, 0xff), vsShockedVar);
  setColor(QColor(0x00, 0x60, 0xc0), vsExoNotShocked);
  setColor(QColor(0xa0, 0x60, 0x00), vsSubbedOut);
  setColor(QColor(0xc0, 0x00, 0xc0), vsMixedClos);
  QFont bold = EditorFont();
  bold.setBold(true);
  setFont(bold, vsKeyword);
  QFont italic = EditorFont();
  italic.setItalic(true);
  setFont(italic, vsComment);
  setFont(italic, vsStrongComment);
}

QString TVldLexer::description(int style) const {
  static const char* const names[kNumVldStyles] = {
      "Default", "Comment", "Strong comment", "Labelling text", "String", "Keyword", "Number",
      "Endogenous", "Shocked variable", "Exogenous not shocked", "Substituted out",
      "Mixed closure"};
  // An empty description marks a number as unused, and SaveLexerScheme relies on that to skip it.
  return style >= 0 && style < kNumVldStyles ? QString(names[style]) : QString();
}

int TVldLexer::ClassStyle(const std::string& className) {
  // The prefix is optional: "pt_Endog" and "Endog" both give vsEndog. An unknown or empty name
  // falls through to vsKeyword.
  std::string c = className.rfind("pt_", 0) == 0 ? className.substr(3) : className;
  if (c == "Endog") return vsEndog;
  if (c == "ShockedVar") return vsShockedVar;
  if (c == "ExoNotShocked") return vsExoNotShocked;
  if (c == "SubbedOut") return vsSubbedOut;
  if (c == "MixedClos") return vsMixedClos;
  return vsKeyword;
}

bool TVldLexer::LoadWordScript(const std::string& fileName, std::string& err) {
  TextFile f;
  if (!TxtOpen(f, fileName, err)) return false;
  std::unordered_map<std::string, int> words;
  // Starts again from the built-in words, so entries of an earlier script disappear, while a row
  // of this script can give a built-in word another class.
  for (const char* w : kBuiltInKeywords) words[w] = vsKeyword;
  std::string line;
  bool inWords = false;
  while (f.ReadLine(line)) {
    if (!inWords) {
      inWords = line.rfind("%%words", 0) == 0;
      continue;
    }
    // Only rows that begin with a quote count, which also drops the ones put out of use with "//".
    if (line.empty() || line[0] != '\'') continue;
    auto close = line.find('\'', 1);
    // A missing closing quote, or an empty name (closing quote at index 1), makes the row useless.
    if (close == std::string::npos || close == 1) continue;
    std::string word = LowerAscii(line.substr(1, close - 1));
    std::istringstream rest(line.substr(close + 1));
    // The class is the last blank-separated token: 'X1' 3 pt_Endog stores "x1" as vsEndog. With
    // nothing behind the name, last stays empty and the word becomes a keyword; a repeated word
    // takes its later row.
    std::string token, last;
    while (rest >> token) last = token;
    words[word] = ClassStyle(last);
  }
  if (!TxtClose(f, err)) return false;
  // The table is replaced only after reading and closing have both succeeded, so a failure leaves
  // the old words in use.
  words_ = std::move(words);
  return true;
}

int TVldLexer::WordStyle(const std::string& word) const {
  auto it = words_.find(LowerAscii(word));
  return it == words_.end() ? vsDefault : it->second;
}

void TVldLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed || end <= start) return;
  int line = 0;
  // Also lets inLabel begin as false, since a label never passes a line end.
  start = LineStartOf(ed, start, line);
  int state = line > 0
                  ? static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE,
                                                       static_cast<unsigned long>(line - 1)))
                  : 0;
  // The low 16 bits hold the nesting depth of strong comments and bit 16 the plain comment: 2
  // means two levels deep, 0x10000 inside a "!" comment. The first line has no predecessor and
  // starts from 0.
  int depth = state & 0xffff;
  bool inComment = (state >> 16) & 1;
  const QByteArray bytes = ed->bytes(start, end);
  // bytes() ends with a terminating zero.
  const int n = std::max(0, static_cast<int>(bytes.size()) - 1);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
  std::vector<unsigned char> st(static_cast<std::size_t>(n), vsDefault);
  std::string word;
  bool inLabel = false;
  // A marker that would run past the range is no match, which keeps the four-byte writes below
  // inside st.
  auto at = [&](int i, const char* m) {
    for (int k = 0; m[k]; ++k)
      if (i + k >= n || s[i + k] != static_cast<unsigned char>(m[k])) return false;
    return true;
  };
  int i = 0;
  while (i < n) {
    unsigned char c = s[i];
    // In a "\r\n" pair only the "\n" ends the line, so line goes up once per line; a lone "\r"
    // ends one by itself.
    if (c == '\n' || (c == '\r' && !(i + 1 < n && s[i + 1] == '\n'))) {
      inLabel = false;
      st[static_cast<std::size_t>(i)] = depth > 0 ? vsStrongComment : inComment ? vsComment : vsDefault;
      // Stored before line is advanced, as the next line's styling reads the state of the line
      // above it.
      ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line),
                        static_cast<long>(depth | (inComment ? 1 << 16 : 0)));
      ++line;
      ++i;
      continue;
    }
    // The open states are tested before any token, strong comment first, so quotes, words and
    // single "!" marks inside one are plain content.
    if (depth > 0) {
      if (at(i, "![[!") || at(i, "!]]!")) {
        // The second byte tells opening from closing. Strong comments nest: "![[! a ![[! b !]]! c
        // !]]!" takes depth through 1, 2, 1 and 0.
        depth += s[i + 1] == '[' ? 1 : -1;
        for (int k = 0; k < 4; ++k) st[static_cast<std::size_t>(i + k)] = vsStrongComment;
        i += 4;
      } else {
        st[static_cast<std::size_t>(i++)] = vsStrongComment;
      }
      continue;
    }
    if (inComment) {
      // Styled before the test, so that the closing "!" still belongs to the comment.
      st[static_cast<std::size_t>(i++)] = vsComment;
      if (c == '!') inComment = false;
      continue;
    }
    if (inLabel) {
      st[static_cast<std::size_t>(i++)] = vsLabel;
      if (c == '#') inLabel = false;
      continue;
    }
    if (c == '!') {
      // The long marker also begins with "!", so it has to be tried before the plain comment.
      if (at(i, "![[!")) {
        depth = 1;
        for (int k = 0; k < 4; ++k) st[static_cast<std::size_t>(i + k)] = vsStrongComment;
        i += 4;
      } else {
        inComment = true;
        st[static_cast<std::size_t>(i++)] = vsComment;
      }
    } else if (c == '#') {
      inLabel = true;
      st[static_cast<std::size_t>(i++)] = vsLabel;
    } else if (c == '"') {
      // An unclosed string stops before the line end, which is left to the main loop so that the
      // line's state is still stored.
      int j = i + 1;
      while (j < n && s[j] != '"' && s[j] != '\n' && s[j] != '\r') ++j;
      if (j < n && s[j] == '"') ++j;
      for (int k = i; k < j; ++k) st[static_cast<std::size_t>(k)] = vsString;
      i = j;
    } else if (IsIdentStart(c)) {
      int j = i;
      word.clear();
      while (j < n && IsIdentChar(s[j])) word += static_cast<char>(std::tolower(s[j++]));
      // The whole word is looked up, so "readme" does not get the colour of "read".
      auto it = words_.find(word);
      unsigned char style = static_cast<unsigned char>(it == words_.end() ? int{vsDefault} : it->second);
      for (int k = i; k < j; ++k) st[static_cast<std::size_t>(k)] = style;
      i = j;
    } else if (std::isdigit(c)) {
      // Only digits and dots are taken: "1.5" is one number, but in "1e5" the "e" begins a word.
      int j = i;
      while (j < n && (std::isdigit(s[j]) || s[j] == '.')) ++j;
      for (int k = i; k < j; ++k) st[static_cast<std::size_t>(k)] = vsNumber;
      i = j;
    } else {
      // Other bytes keep the vsDefault that st was filled with.
      ++i;
    }
  }
  // Must be the widened start, because st[0] belongs to that position.
  startStyling(start);
  Emit(*this, st);
}

TCmfLexer::TCmfLexer(QObject* parent) : QsciLexerCustom(parent) {
  setDefaultFont(EditorFont());
  setDefaultPaper(Qt::white);
  setDefaultColor(Qt::black);
  setColor(QColor(0x00, 0x80, 0x00), 1);
  setColor(QColor(0x00, 0x00, 0xa0), 2);
  QFont bold = EditorFont();
  bold.setBold(true);
  setFont(bold, 2);
}

QString TCmfLexer::description(int style) const {
  switch (style) {
    case 0: return "Default";
    case 1: return "Comment";
    case 2: return "Statement";
    default: return {};
  }
}

void TCmfLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed || end <= start) return;
  int line = 0;
  // Lines are independent here, so no line state is needed, but each must be seen from its
  // beginning to find the statement word before "=".
  start = LineStartOf(ed, start, line);
  const QByteArray bytes = ed->bytes(start, end);
  const int n = std::max(0, static_cast<int>(bytes.size()) - 1);
  const char* s = bytes.constData();
  std::vector<unsigned char> st(static_cast<std::size_t>(n), 0);
  int i = 0;
  while (i < n) {
    int e = i;
    while (e < n && s[e] != '\n' && s[e] != '\r') ++e;
    // Without a "!" bang ends up equal to e, and the comment loop below does nothing.
    int bang = i;
    while (bang < e && s[bang] != '!') ++bang;
    // The search stops at the comment, so a "=" behind "!" does not count. In "aux = x ! note" the
    // bytes before "=" get style 2, those from "!" on get 1, and the rest stay 0.
    int eq = i;
    while (eq < bang && s[eq] != '=') ++eq;
    if (eq < bang)
      for (int k = i; k < eq; ++k) st[static_cast<std::size_t>(k)] = 2;
    for (int k = bang; k < e; ++k) st[static_cast<std::size_t>(k)] = 1;
    i = e;
    while (i < n && (s[i] == '\n' || s[i] == '\r')) ++i;
  }
  startStyling(start);
  Emit(*this, st);
}

TPlainLexer::TPlainLexer(QObject* parent) : QsciLexerCustom(parent) {
  setDefaultFont(EditorFont());
  setDefaultPaper(Qt::white);
  setDefaultColor(Qt::black);
}

QString TPlainLexer::description(int style) const {
  return style == 0 ? QString("Default") : QString();
}

void TPlainLexer::styleText(int start, int end) {
  if (end <= start) return;
  // With a single style the text need not be read, nor the start moved to a line start.
  startStyling(start);
  setStyling(end - start, 0);
}

std::string SaveLexerScheme(const QsciLexer& lexer) {
  // The marker LoadLexerScheme checks for. One item per described style follows, such as
  // ";S1:008000:ffffff:i" for green italic text on white; font family and size are not kept.
  std::string out = "Kx1";
  for (int i = 0; i < 128; ++i) {
    if (lexer.description(i).isEmpty()) continue;
    QFont f = lexer.font(i);
    char buf[64];
    // The mask drops the alpha byte that rgb() carries, which leaves six hex digits.
    std::snprintf(buf, sizeof buf, ";S%d:%06x:%06x:%s%s%s", i,
                  lexer.color(i).rgb() & 0xffffffu, lexer.paper(i).rgb() & 0xffffffu,
                  f.bold() ? "b" : "", f.italic() ? "i" : "", f.underline() ? "u" : "");
    out += buf;
  }
  return out;
}

bool LoadLexerScheme(QsciLexer& lexer, const std::string& scheme) {
  if (scheme.rfind("Kx1", 0) != 0) return false;
  struct Style {
    int n;
    unsigned fg, bg;
    std::string flags;
  };
  // Everything is parsed before anything is applied, so a bad item late in the text leaves the
  // lexer untouched.
  std::vector<Style> styles;
  std::istringstream in(scheme.substr(3));
  std::string item;
  while (std::getline(in, item, ';')) {
    // The text behind the marker begins with ";", so the first item is empty.
    if (item.empty()) continue;
    Style s{};
    char flags[8] = {0};
    int got = std::sscanf(item.c_str(), "S%d:%6x:%6x:%7s", &s.n, &s.fg, &s.bg, flags);
    // Three conversions are enough, because a style without bold, italic or underline ends after
    // the last colon. Numbers are held to the 0..127 that SaveLexerScheme writes.
    if (got < 3 || s.n < 0 || s.n > 127) return false;
    s.flags = flags;
    styles.push_back(s);
  }
  for (const Style& s : styles) {
    lexer.setColor(QColor::fromRgb(s.fg), s.n);
    lexer.setPaper(QColor::fromRgb(s.bg), s.n);
    // Starts from the style's present font to keep its family and size; a flag missing from the
    // item is switched off. Styles the scheme does not name stay as they were.
    QFont f = lexer.font(s.n);
    f.setBold(s.flags.find('b') != std::string::npos);
    f.setItalic(s.flags.find('i') != std::string::npos);
    f.setUnderline(s.flags.find('u') != std::string::npos);
    lexer.setFont(f, s.n);
  }
  return true;
}

}  // namespace kx
