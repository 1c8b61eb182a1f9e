/*
 * Checks syntax colouring by loading text into a Scintilla editor and reading back the style
 * number of each position. Styles turns those numbers into letters, so an expected result lines up
 * with its text character by character. Other tests cover the word classes read from a script,
 * saving and restoring a colour scheme, and a second lexer for command files.
 */
#include "editor/vldlexer_gui.h"

#include <Qsci/qscilexerfortran.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>

#include <gtest/gtest.h>

#include "support/testutil.h"
#include "support/qtapp.h"
#include "editor/lsan_fontconfig.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class Lexing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testutil::Application("vldlexer_gui_test");
  }
  void SetUp() override {
    // One byte per character keeps Scintilla's byte positions equal to the character positions
    // that the expected strings count.
    memo.setUtf8(false);
    memo.setLexer(&lexer);
  }
  // The lexer is declared after the memo and is destroyed before it, so the memo lets go of it
  // here.
  void TearDown() override { memo.setLexer(nullptr); }
  // Styles of the whole text, one character per position.
  std::string Styles(const std::string& text) {
    memo.setText(QString::fromLatin1(text.c_str()));
    return Restyled();
  }
  std::string Restyled() {
    // Scintilla styles text lazily; this forces the range from 0 to the end, which -1 stands for,
    // before the styles are read.
    memo.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    std::string s;
    const long n = memo.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    for (long i = 0; i < n; ++i)
      s += static_cast<char>('a' + memo.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(i)));
    return s;
  }
  QsciScintilla memo;
  TVldLexer lexer;
};

// Style letters: a default, b comment, c strong comment, d label, e string,
// f keyword, g number, h.. colour classes.
TEST_F(Lexing, CommentsLabelsAndNestedStrongComments) {
  // The "!" between the "#" marks belongs to the label and opens no comment.
  EXPECT_EQ(Styles("Set S # a!b # ;"), "fffaaadddddddaa");
  EXPECT_EQ(Styles("x ! c ! y"), "aabbbbbaa");
  // Strong comments nest: the first "!]]!" closes the inner one, so "b" on the next line is still
  // comment and the second "!]]!" ends it.
  EXPECT_EQ(Styles("a ![[! ![[! x !]]!\nb !]]! c"),
            "aacccccccccccccccccccccccaa");
  // An ordinary comment runs across line ends until the next "!", here 14 characters including the
  // newline.
  EXPECT_EQ(Styles("! open\nstill !x\n"), "bbbbbbbbbbbbbbaa");
  EXPECT_EQ(Styles("Read \"f.har\" 12;"), "ffffaeeeeeeeagga");
  // An edit above reopens the state of every later line.
  Styles("x ;\ny ;\n");
  // The opening mark is never closed, so all 12 characters, 4 new and 8 old, turn into strong
  // comment.
  memo.insertAt("![[!", 0, 0);
  EXPECT_EQ(Restyled(), "cccccccccccc");
}

TEST_F(Lexing, WordClassesFromTheSchemeScript) {
  testutil::TempFolder dir;
  testutil::WriteAll(dir.File("kald-an.txt"),
                     "'gdp'   _non_alpha_    pt_Endog\n"  // before %%words: settings
                     "%%words\n"
                     "'coefficient'   _non_alpha_    pt_Keyword\n"
                     "//'gdp'   _non_alpha_    pt_ExoNotShocked\n"
                     "// magic place for analyser\n"
                     "'gdp'   _non_alpha_    pt_Endog\n"
                     "'p_Q'   _non_alpha_    pt_ShockedVar\n");
  std::string err;
  ASSERT_TRUE(lexer.LoadWordScript(dir.File("kald-an.txt"), err)) << err;
  // Words are looked up without regard to case. The entry behind "//" is skipped, otherwise gdp
  // could have taken its class.
  EXPECT_EQ(lexer.WordStyle("GDP"), vsEndog);
  EXPECT_EQ(lexer.WordStyle("p_q"), vsShockedVar);
  EXPECT_EQ(Styles("GDP p_Q"), "hhhaiii");
  EXPECT_FALSE(lexer.LoadWordScript(dir.File("none.txt"), err));
  // A script that cannot be read leaves the words loaded earlier in place.
  EXPECT_EQ(lexer.WordStyle("gdp"), vsEndog);
}

TEST_F(Lexing, SchemesRoundTrip) {
  const std::string built = SaveLexerScheme(lexer);
  // Changing one colour shows that it is part of the saved text; loading the first text must then
  // bring back exactly that text.
  lexer.setColor(QColor(1, 2, 3), vsKeyword);
  const std::string changed = SaveLexerScheme(lexer);
  EXPECT_NE(changed, built);
  EXPECT_EQ(changed.find('\n'), std::string::npos);
  ASSERT_TRUE(LoadLexerScheme(lexer, built));
  EXPECT_EQ(SaveLexerScheme(lexer), built);
  EXPECT_FALSE(LoadLexerScheme(lexer, "not a scheme"));
  QsciLexerFortran fortran;
  // The scheme functions accept a lexer of another class too.
  ASSERT_TRUE(LoadLexerScheme(fortran, SaveLexerScheme(fortran)));
}

TEST_F(Lexing, CommandFilesMarkStatementsAndComments) {
  TCmfLexer cmf;
  memo.setLexer(&cmf);
  // The letters mean something else for this lexer: c covers the text ahead of "=", seven
  // characters here, and b a comment. A comment ends with its line, so both newlines are a.
  EXPECT_EQ(Styles("file x = a ! note\n! all\n"), "cccccccaaaabbbbbbabbbbba");
}

}  // namespace

}  // namespace KX_TEST_FILE
