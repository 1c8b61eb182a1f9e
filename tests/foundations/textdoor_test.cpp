// The text of a file is Latin-1 bytes both ways: every conversion between a
// Qt string and a file's text goes through BytesText and TextBytes. A
// conversion of any other kind in the programs' sources (UTF-8, the locale's,
// or Latin-1 by hand) is a way around them and fails here. Names of files go
// through their own pair in src/platform.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/sourcecode.h"

namespace KX_TEST_FILE {

namespace {

using kx::testutil::Allowance;
using kx::testutil::Statement;
using kx::testutil::Token;

// The only conversions besides the pair, each with why. To add one: its
// file, the function as the failure message names it, the conversion, the
// reason.
const std::vector<Allowance> kAllowed = {
    {"src/foundations/bytetext_gui.cpp", "*", "*", "the pair itself"},
    {"src/platform/pathname_gui.cpp", "QStringToPath", "toStdString", "the pair for names of files"},
    {"src/platform/pathname_gui.cpp", "MessageText", "fromUcs4", "a message naming files: UTF-8 where a name is written so, else its bytes"},
    {"src/foundations/winstart_gui.cpp", "OnQtMessage", "toLocal8Bit", "the terminal's messages on standard error, no file's text"},
    {"src/editor/findrepl_gui.cpp", "SearchText", "fromUtf8", "the search text kept as typed, so that a character beyond the file's bytes matches nothing instead of becoming \"?\""},
    {"src/editor/findrepl_gui.cpp", "SearchBytes", "toUtf8", "the search text kept as typed"},
    {"src/viewer/searchit_gui.cpp", "TsearchitDlg::TsearchitDlg", "fromUtf8", "the search text kept as typed"},
    {"src/viewer/searchit_gui.cpp", "TsearchitDlg::done", "toUtf8", "the search text kept as typed"},
    {"src/viewer/searchit_gui.cpp", "TsearchitDlg::done", "toStdString", "the search text kept as typed"},
};

const std::set<std::string> kConversions = {
    "fromLatin1",     "toLatin1",       "fromStdString", "toStdString",  "fromUtf8",      "toUtf8",
    "fromLocal8Bit",  "toLocal8Bit",    "QStringDecoder", "QStringEncoder", "QTextCodec",  "fromStdU16String",
    "toStdU16String", "fromStdWString", "toStdWString",  "fromUcs4",     "toUcs4",        "QUtf8StringView",
    "QLatin1StringView", "fromStdU32String", "toStdU32String", "fromWCharArray", "toWCharArray", "fromUtf16",
    "fromRawData",
    // an editor's text read otherwise than by EditorText: each no-break space a blank
    "toPlainText",
    // UTF-8 or Latin-1 by hand
    "qUtf8Printable", "qPrintable", "QLatin1String"};

using kx::testutil::At;

// Whether the tokens are one string literal of ASCII alone: QLatin1String("xcb")
// is the same text in every encoding.
bool AsciiLiteral(const std::vector<Token>& arg) {
  if (arg.size() != 1 || arg[0].kind != Token::String || arg[0].text.front() != '"') return false;
  for (const char c : arg[0].text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The names a file declares of a type: "QByteArray b", "const QByteArray& b".
std::set<std::string> NamesOfType(const std::vector<Statement>& statements, const char* type) {
  std::set<std::string> names;
  for (const Statement& s : statements)
    for (long i = 0; i < static_cast<long>(s.tokens.size()); ++i) {
      if (At(s, i).text != type || At(s, i - 1).text == "::") continue;
      long k = i + 1;
      while (At(s, k).text == "&" || At(s, k).text == "*" || At(s, k).text == "const") ++k;
      if (At(s, k).kind == Token::Word && At(s, k + 1).text != "::") names.insert(At(s, k).text);
    }
  return names;
}

// Whether the tokens are bytes: a QByteArray of the file's, or what gives one
// (".toUtf8()", a device's ".readAll()", a std::string's ".c_str()", which a
// QString takes as UTF-8).
bool TextdoorBytes(const std::vector<Token>& arg, const std::set<std::string>& byteArrays) {
  static const std::set<std::string> giving = {"readAll", "readLine", "toUtf8",     "toLatin1", "toLocal8Bit",
                                                "QByteArray", "QByteArrayLiteral", "c_str", "data"};
  if (arg.size() == 1 && byteArrays.count(arg[0].text)) return true;
  // at the argument's own level: BytesText(f.readAll()) is the pair's
  int depth = 0;
  for (std::size_t k = 0; k + 1 < arg.size(); ++k) {
    const std::string& t = arg[k].text;
    if (t == "(" || t == "{" || t == "[") ++depth;
    if (t == ")" || t == "}" || t == "]") --depth;
    if (depth == 0 && giving.count(t) && (arg[k + 1].text == "(" || arg[k + 1].text == "{")) return true;
  }
  return false;
}

// Whether a format holds a "%s" of any width or precision ("%-10s", "%.*s").
bool StringConversion(const std::string& format) {
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    std::size_t j = i + 1;
    if (format[j] == '%') {
      i = j;
      continue;
    }
    while (j < format.size() && std::string("-+ #0123456789.*hlLqjzt").find(format[j]) != std::string::npos) ++j;
    if (j < format.size() && format[j] == 's') return true;
  }
  return false;
}

// The conversions a statement makes besides the named ones: a QString or a
// QVariant made of bytes (UTF-8), given them, or given them as an argument,
// a text stream on a file or device, "%s" in asprintf.
std::vector<std::string> MadeConversions(const Statement& s, const std::set<std::string>& byteArrays,
                                         const std::set<std::string>& strings) {
  std::vector<std::string> out;
  for (long i = 0; i < static_cast<long>(s.tokens.size()); ++i) {
    const std::string& w = At(s, i).text;
    if (At(s, i).kind != Token::Word) continue;
    // QString(b), QString s(b), QString s{b}, QString s = b; the same of a QVariant
    if ((w == "QString" || w == "QVariant") && At(s, i - 1).text != "::" && At(s, i + 1).text != "::") {
      long k = i + 1;
      if (At(s, k).kind == Token::Word) ++k;
      std::vector<std::vector<Token>> args;
      if (At(s, k).text == "(" || At(s, k).text == "{") {
        args = kx::testutil::CallArgs(s, static_cast<std::size_t>(k));
      } else if (At(s, k).text == "=" && k == i + 2) {
        args.emplace_back(s.tokens.begin() + k + 1, s.tokens.end());
      }
      if (args.size() == 1 && TextdoorBytes(args[0], byteArrays)) out.push_back(w + "(bytes)");
    }
    // s = b, s += b for a QString s; t.arg(b)
    if (strings.count(w) && At(s, i - 1).text != "." && At(s, i - 1).text != "->") {
      long k = i + 1;
      if (At(s, k).text == "+") ++k;
      if (At(s, k).text == "=" && At(s, k + 1).text != "=" && (k == i + 1 || k == i + 2) &&
          TextdoorBytes({s.tokens.begin() + k + 1, s.tokens.end()}, byteArrays))
        out.push_back("QString = bytes");
    }
    if (w == "arg" && (At(s, i - 1).text == "." || At(s, i - 1).text == "->") && At(s, i + 1).text == "(")
      for (const auto& arg : kx::testutil::CallArgs(s, static_cast<std::size_t>(i + 1)))
        if (TextdoorBytes(arg, byteArrays)) out.push_back("arg(bytes)");
    // a text stream decodes a device's bytes as UTF-8; one on a QString of its own converts nothing
    if (w == "QTextStream" && At(s, i - 1).text != "::" && At(s, i + 1).text != "::") {
      long k = i + 1;
      if (At(s, k).kind == Token::Word) ++k;
      if (At(s, k).text == "(" || At(s, k).text == "{") {
        const auto args = kx::testutil::CallArgs(s, static_cast<std::size_t>(k));
        const bool ownString = !args.empty() && args[0].size() == 2 && args[0][0].text == "&" && strings.count(args[0][1].text);
        if (!args.empty() && !ownString) out.push_back("QTextStream");
      }
    }
    if (w == "setDevice" && (At(s, i - 1).text == "." || At(s, i - 1).text == "->")) out.push_back("QTextStream");
    // "%s" reads its argument as UTF-8
    if ((w == "asprintf" || w == "vasprintf") && At(s, i + 1).text == "(")
      for (const auto& arg : kx::testutil::CallArgs(s, static_cast<std::size_t>(i + 1)))
        for (const Token& t : arg)
          if (t.kind == Token::String && StringConversion(t.text)) out.push_back(w);
  }
  return out;
}

// "file:line (function) conversion: text" of each conversion outside the pair.
std::vector<std::string> ConversionsAround(const std::string& rel, const std::string& text,
                                           const kx::testutil::Macros& shared = {}) {
  std::vector<std::string> found;
  const auto statements = kx::testutil::ReadStatements(rel, text, shared);
  const std::set<std::string> byteArrays = NamesOfType(statements, "QByteArray");
  const std::set<std::string> strings = NamesOfType(statements, "QString");
  for (const Statement& s : statements) {
    std::vector<std::string> kinds = MadeConversions(s, byteArrays, strings);
    for (long i = 0; i < static_cast<long>(s.tokens.size()); ++i) {
      const Token& t = s.tokens[static_cast<std::size_t>(i)];
      if (t.kind != Token::Word || !kConversions.count(t.text)) continue;
      if ((t.text == "QLatin1String" || t.text == "QLatin1StringView") && At(s, i + 1).text == "(") {
        const auto args = kx::testutil::CallArgs(s, static_cast<std::size_t>(i + 1));
        if (args.size() == 1 && AsciiLiteral(args[0])) continue;
      }
      kinds.push_back(t.text);
    }
    for (const std::string& k : kinds)
      if (!kx::testutil::Allowed(kAllowed, s, k)) found.push_back(s.Where() + " " + k + ": " + s.Text().substr(0, 140));
  }
  return found;
}

TEST(TextDoor, FileTextIsConvertedOnlyByTheOnePair) {
  const auto files = kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"src", "apps"});
  bool pair = false;
  for (const auto& [rel, text] : files) {
    if (rel != "src/foundations/bytetext_gui.cpp") continue;
    pair = text.find("QString BytesText(") != std::string::npos && text.find("std::string TextBytes(") != std::string::npos;
  }
  ASSERT_TRUE(pair) << "the pair moved";
  EXPECT_GT(files.size(), 100u);
  const kx::testutil::Macros macros = kx::testutil::MacrosOf(files);
  for (const auto& [rel, text] : files)
    for (const std::string& f : ConversionsAround(rel, text, macros)) ADD_FAILURE() << f;
}

// Planted conversions, each in a file of its own, and what is no conversion.
TEST(TextDoor, EveryPlantedConversionIsCaught) {
  struct Case {
    const char* file;
    const char* code;
    bool caught;
  };
  const Case cases[] = {
      {"src/viewer/a.cpp", "void F(){ QString s = QString::fromUtf8(bytes); }", true},
      {"src/viewer/a.cpp", "void F(){ std::string b = s.toStdString(); }", true},
      // a // inside a string hides nothing after it
      {"src/viewer/a.cpp", "void F(){ Say(\"http://x\"); QByteArray b = s.toLocal8Bit(); }", true},
      {"src/viewer/a.cpp", "void F(){ Say(\"a /* b\"); auto b = s.toLatin1(); } // \"*/\"", true},
      {"src/viewer/a.cpp", "void F(){ auto b = s\n  .toUtf8\n  (); }", true},
      {"src/viewer/a.cpp", "#define TEXT(x) QString::fromLocal8Bit(x)\nvoid F(){ auto t = TEXT(b); }", true},
      {"src/viewer/a.cpp", "void F(){ QStringDecoder d(QStringDecoder::Utf8); }", true},
      {"apps/dravik/main.cpp", "int main(){ auto a = QString::fromStdString(s); }", true},
      {"src/platform/x.cpp", "void F(){ auto a = QString::fromLatin1(s); }", true},
      // an allowed file, but another conversion or a file of a like name
      {"src/foundations/winstart_gui.cpp", "void OnQtMessage(){ auto a = s.toUtf8(); }", true},
      {"src/foundations/winstart_gui.cpp", "void Other(){ auto a = s.toLocal8Bit(); }", true},
      {"src/foundations/bytetext_gui2.cpp", "void F(){ auto a = s.toUtf8(); }", true},
      {"src/analysis/a_gui.cpp", "void F(){ auto l = Memo->toPlainText().split('\\n'); }", true},
      {"src/frontend/a_gui.cpp", "void F(){ Save(TextBytes(editor->document()->toPlainText())); }", true},
      // a name split by a continued line, or pasted by a macro
      {"src/viewer/a.cpp", "void F(){ auto b = s.toUt\\\nf8(); }", true},
      {"src/viewer/a.cpp", "#define CONV(a, b) a##b\nvoid F(){ auto b = s.CONV(toLoc, al8Bit)(); }", true},
      {"src/viewer/a.cpp", "%:define CONV(a, b) a%:%:b\nvoid F(){ auto b = s.CONV(toLoc, al8Bit)(); }", true},
      // UTF-8 or Latin-1 by Qt's short-hands, bytes made a QString, a stream on a device
      {"src/viewer/a.cpp", "void F(){ std::printf(\"%s\", qUtf8Printable(s)); }", true},
      {"src/viewer/a.cpp", "void F(){ Log(qPrintable(name)); }", true},
      {"src/viewer/a.cpp", "void F(const char* c){ auto t = QString(\"x\").arg(QLatin1String(c)); }", true},
      {"src/viewer/a.cpp", "void F(){ bool b = s == QLatin1String(\"caf\xc3\xa9\"); }", true},
      {"src/viewer/a.cpp", "void F(){ QByteArray b = Read(); QString s(b); }", true},
      {"src/viewer/a.cpp", "void F(const QByteArray& b){ Show(QString(b)); }", true},
      {"src/viewer/a.cpp", "void F(){ QString s = QString(file.readAll()); }", true},
      {"src/viewer/a.cpp", "void F(){ QString s{t.toUtf8()}; }", true},
      {"src/viewer/a.cpp", "void F(){ QString s = f.readAll(); }", true},
      {"src/viewer/a.cpp", "void F(){ QFile f(n); f.open(QIODevice::ReadOnly); QString t = QTextStream(&f).readAll(); }", true},
      {"src/viewer/a.cpp", "void F(QIODevice* d){ QTextStream in(d); Show(in.readAll()); }", true},
      {"src/viewer/a.cpp", "void F(){ QTextStream in; in.setDevice(&f); }", true},
      {"src/viewer/a.cpp", "void F(){ Show(QString::asprintf(\"%d %s\", n, name)); }", true},
      {"src/viewer/a.cpp", "void F(){ Show(QString::asprintf(\"%-12.*s|\", 4, name)); }", true},
      // a std::string's bytes given to a QString or a QVariant, which read them as UTF-8
      {"src/viewer/a.cpp", "void F(const std::string& t){ Show(QString(t.c_str())); }", true},
      {"src/viewer/a.cpp", "void F(){ QString s = name.c_str(); }", true},
      {"src/viewer/a.cpp", "void F(){ QString s; s += name.c_str(); }", true},
      {"src/viewer/a.cpp", "void F(QString& s){ s = p->c_str(); }", true},
      {"src/viewer/a.cpp", "void F(){ Show(tr(\"%1 of %2\").arg(n).arg(name.c_str())); }", true},
      {"src/viewer/a.cpp", "void F(){ QVariant v(name.c_str()); }", true},
      {"src/viewer/a.cpp", "void F(){ item->setData(0, QVariant(name.data())); }", true},
      {"src/viewer/a.cpp", "void F(){ Show(QString::fromUtf16(u)); }", true},
      {"src/viewer/a.cpp", "void F(){ Show(QString::fromRawData(c, n)); }", true},
      // not conversions
      {"src/viewer/a.cpp", "void F(){ if (p == QLatin1String(\"*.*\")) Show(QString::asprintf(\"%4d:%4d %%s\", l, c)); }", false},
      {"src/viewer/a.cpp", "void F(){ QString text; QTextStream out(&text); out << n; }", false},
      {"src/viewer/a.cpp", "void F(const QString& t){ QString s(t); QString u = QString(BytesText(b)); QString v{u}; QString w = BytesText(f.readAll()); }", false},
      {"src/viewer/a.cpp", "void F(){ auto l = EditorText(Memo).split('\\n'); }", false},
      {"src/viewer/a.cpp", "// s.toUtf8()\nvoid F(){}", false},
      {"src/viewer/a.cpp", "void F(){ Say(\"toUtf8(\"); }", false},
      {"src/viewer/a.cpp", "void F(){ QString t = BytesText(b); std::string u = TextBytes(t); }", false},
      {"src/viewer/a.cpp", "void F(QString s){ s += BytesText(t); int fd = ::open(p.c_str(), O_RDONLY); Show(QString(\"%1\").arg(n)); }", false},
      {"src/viewer/a.cpp", "void F(QString s){ QVariant v = QVariant(n); Show(s.arg(n, 4)); s = QString(); }", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!ConversionsAround(c.file, c.code).empty(), c.caught) << c.file << ": " << c.code;
  // a macro of another source (a header) is read where it is used
  const kx::testutil::Macros shared =
      kx::testutil::MacrosOf({{"src/viewer/m.h", "#define CONV(a, b) a##b\n#define PLAIN(x) BytesText(x)"}});
  EXPECT_FALSE(ConversionsAround("src/viewer/a.cpp", "void F(){ auto b = s.CONV(to, Utf8)(); }", shared).empty());
  EXPECT_TRUE(ConversionsAround("src/viewer/a.cpp", "void F(){ auto t = PLAIN(b); }", shared).empty());
}

}  // namespace

}  // namespace KX_TEST_FILE
