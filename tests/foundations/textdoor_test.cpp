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
    "QLatin1StringView", "fromStdU32String", "toStdU32String", "fromWCharArray", "toWCharArray",
    // an editor's text read otherwise than by EditorText: each no-break space a blank
    "toPlainText"};

// "file:line (function) conversion: text" of each conversion outside the pair.
std::vector<std::string> ConversionsAround(const std::string& rel, const std::string& text,
                                           const kx::testutil::Macros& shared = {}) {
  std::vector<std::string> found;
  for (const Statement& s : kx::testutil::ReadStatements(rel, text, shared))
    for (const Token& t : s.tokens)
      if (t.kind == Token::Word && kConversions.count(t.text) && !kx::testutil::Allowed(kAllowed, s, t.text))
        found.push_back(s.Where() + " " + t.text + ": " + s.Text().substr(0, 140));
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
      // not conversions
      {"src/viewer/a.cpp", "void F(){ auto l = EditorText(Memo).split('\\n'); }", false},
      {"src/viewer/a.cpp", "// s.toUtf8()\nvoid F(){}", false},
      {"src/viewer/a.cpp", "void F(){ Say(\"toUtf8(\"); }", false},
      {"src/viewer/a.cpp", "void F(){ QString t = BytesText(b); std::string u = TextBytes(t); }", false},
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
