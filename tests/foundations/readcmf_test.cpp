/*
 * Checks the reader that cuts command-file text into lines, words and statements, from strings in
 * memory or from a file on disk. One TOpenCMFFile carries the whole state: an open call fills it,
 * then each line, token or statement call advances it and reports through a bool whether it found
 * anything. The tests read the current line, scan position and last words straight from that
 * object, so the order of calls on one reader matters. The last two tests need no reader: they
 * check keyword expansion and the splitting of a single line.
 */
#include "foundations/readcmf.h"

#include <gtest/gtest.h>

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// The flag is tested before the push because the call that meets the end of the source brings no
// new token. The reader is left at the end, so a caller can still look at its final state.
std::vector<std::string> AllTokens(TOpenCMFFile& r) {
  std::vector<std::string> out;
  bool ok = true;
  for (;;) {
    NextCMFToken(r, ok);
    if (!ok) break;
    out.push_back(r.Token);
  }
  return out;
}

std::vector<std::string> TokensOf(const std::vector<std::string>& lines) {
  TOpenCMFFile r;
  EXPECT_TRUE(OpenCMFStrings(lines, r));
  return AllTokens(r);
}

// Collects just the first word of each statement; NextCMFStatement itself passes over whatever is
// left of the statement before.
std::vector<std::string> StatementWords(TOpenCMFFile& r) {
  std::vector<std::string> out;
  bool ok = true;
  for (;;) {
    NextCMFStatement(r, ok);
    if (!ok) break;
    out.push_back(r.StatementWord);
  }
  return out;
}

using ReadcmfV = std::vector<std::string>;

// A line end parts words as a blank does but does not end a statement; only ";" does, and it comes
// back as a token of its own.
TEST(ReadCMF, WordsStatementsAndSeparators) {
  EXPECT_EQ(TokensOf({"shock x=1;"}), (ReadcmfV{"shock", "x", "=", "1", ";"}));
  EXPECT_EQ(TokensOf({"x=1;y ;;= z"}), (ReadcmfV{"x", "=", "1", ";", "y", ";", ";", "=", "z"}));
  EXPECT_EQ(TokensOf({"\tswap  a\t=b ;"}), (ReadcmfV{"swap", "a", "=", "b", ";"}));
  EXPECT_EQ(TokensOf({"exogenous x", "y ;"}), (ReadcmfV{"exogenous", "x", "y", ";"}));
  EXPECT_EQ(TokensOf({"", "   ", "! only a comment", "a;"}), (ReadcmfV{"a", ";"}));
}

// A doubled mark is dropped from the text, while a single one cuts off the rest of the line. In
// the first case "!!" goes and leaves the two blanks around it, then the lone "!" removes " ghi"
// but keeps the blank before it.
TEST(ReadCMF, CommentsAndTheDoubledMark) {
  struct Case {
    std::string line, after;
  } cases[] = {
      {"abc !! def ! ghi", "abc  def "},
      {"abc!!!def ghi", "abc!def ghi"},  // three marks leave one ordinary "!"
      {"abc!", "abc"},
      {"!!", ""},
      {"!!x!!y", "xy"},
      {"no comment", "no comment"},
  };
  for (const Case& c : cases) {
    const ReadcmfV lines{c.line};
    TOpenCMFFile r;
    OpenCMFStrings(lines, r);
    bool more = false;
    ReadCMFLine(r, more);
    EXPECT_TRUE(more);
    EXPECT_EQ(r.Line, c.after) << c.line;
    EXPECT_EQ(r.ScanPos, 1);
  }
}

// The first 10 + 240 characters fill positions 1 to 250, so the cut keeps the blank and "bcde" and
// loses "fgh" with the comment.
TEST(ReadCMF, LinesAreCutTo255Characters) {
  std::string line = "exogenous " + std::string(240, 'a') + " bcdefgh";  // 258 chars
  line += " ! comment beyond the cut";
  const ReadcmfV lines{line, "xyz;"};
  TOpenCMFFile r;
  OpenCMFStrings(lines, r);
  bool more = false;
  ReadCMFLine(r, more);
  EXPECT_EQ(r.Line.size(), 255u);
  EXPECT_EQ(r.Line.substr(250), " bcde");
  // A "!" past position 255 has no effect; the doubled one inside the cut does.
  std::string l2 = std::string(254, 'a') + "!!";
  const ReadcmfV lines2{l2};
  TOpenCMFFile r2;
  OpenCMFStrings(lines2, r2);
  ReadCMFLine(r2, more);
  EXPECT_EQ(r2.Line, std::string(254, 'a'));  // the cut left a lone "!" at 255
  std::string l3 = std::string(260, 'b') + "!x";
  const ReadcmfV lines3{l3};
  TOpenCMFFile r3;
  OpenCMFStrings(lines3, r3);
  ReadCMFLine(r3, more);
  EXPECT_EQ(r3.Line, std::string(255, 'b'));
}

// A statement may span lines and another may begin in mid-line: "y" still belongs to "exogenous",
// and "Shock" follows its ";". The word is reported in the letters it was written in. The failed
// call at the end leaves StatementWord and Token at their last values.
TEST(ReadCMF, StatementsOverLinesAndEndOfSource) {
  const ReadcmfV lines{"exogenous x", "  y ;  Shock x = 1 ;", "rest;", "swap a = b"};
  TOpenCMFFile r;
  OpenCMFStrings(lines, r);
  // the last statement has no ";": it is found, then the source ends
  EXPECT_EQ(StatementWords(r), (ReadcmfV{"exogenous", "Shock", "rest", "swap"}));
  EXPECT_EQ(r.StatementWord, "swap");
  EXPECT_EQ(r.Token, "b");
  EXPECT_TRUE(CloseCMFFile(r));

  const ReadcmfV empty;
  TOpenCMFFile e;
  OpenCMFStrings(empty, e);
  bool ok = true;
  NextCMFStatement(e, ok);
  EXPECT_FALSE(ok);
  const ReadcmfV comments{"! nothing", "", "  ! !! still nothing"};
  OpenCMFStrings(comments, e);
  NextCMFStatement(e, ok);
  EXPECT_FALSE(ok);
}

TEST(ReadCMF, PrevTokenAndStatementState) {
  const ReadcmfV lines{"shock x = 1;", "swap a=b;"};
  TOpenCMFFile r;
  OpenCMFStrings(lines, r);
  // A reader just opened on strings stands as if a statement had just ended, with no line read
  // yet, hence index -1.
  EXPECT_EQ(r.Token, ";");
  EXPECT_EQ(r.LineIndex, -1);
  bool ok = false;
  NextCMFStatement(r, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(r.StatementWord, "shock");
  // The first word of a statement has no predecessor, not even the ";" before it.
  EXPECT_EQ(r.PrevToken, "");
  NextCMFToken(r, ok);
  EXPECT_EQ(r.Token, "x");
  EXPECT_EQ(r.PrevToken, "shock");
  NextCMFStatement(r, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(r.StatementWord, "swap");
  EXPECT_EQ(r.LineIndex, 1);
  NextCMFToken(r, ok);
  NextCMFToken(r, ok);
  EXPECT_EQ(r.Token, "=");
  // Positions count from 1: in "swap a=b;" the "a" is at 6, "=" at 7 and "b" at 8.
  EXPECT_EQ(r.ScanPos, 8);  // just after "=", where "b" starts
}

TEST(ReadCMF, MemoOfThreeLinesIsReadInOrder) {
  const ReadcmfV lines{"first", "second", "third"};
  TOpenCMFFile r;
  OpenCMFStrings(lines, r);
  bool more = false;
  ReadcmfV seen;
  for (ReadCMFLine(r, more); more; ReadCMFLine(r, more)) seen.push_back(r.Line);
  EXPECT_EQ(seen, lines);
  // For strings this is the zero-based index of the current line, and the read that fails at the
  // end does not move it on.
  EXPECT_EQ(r.LineIndex, 2);
  EXPECT_EQ(r.Line, "third");  // the last line stays after the end
}

class ReadCMFFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    return testutil::WriteAll(tmp_.File(name), bytes);
  }
  // Must stay declared before dir_, which is initialised from it; members are initialised in order
  // of declaration.
  testutil::TempFolder tmp_{"readcmf"};
  const std::string dir_ = tmp_.Path();
};

// For a file, LineIndex starts at 0 and ends at 4 after four lines, unlike the -1 start of a
// string source. The expected tokens also show that the carriage return never ends up in a word.
TEST_F(ReadCMFFile, FileSourceWithCrLfLineEnds) {
  const std::string path =
      Write("crlf.cmf", "Method = Gragg;\r\nSteps = 2 4 6;\r\nexo x\r\n y;   ! done\r\n");
  TOpenCMFFile r;
  ASSERT_TRUE(OpenCMFFile(path, r));
  EXPECT_EQ(r.FileName, path);
  EXPECT_EQ(r.LineIndex, 0);
  EXPECT_EQ(AllTokens(r), (ReadcmfV{"Method", "=", "Gragg", ";", "Steps", "=", "2", "4", "6", ";",
                             "exo", "x", "y", ";"}));
  EXPECT_EQ(r.LineIndex, 4);
  EXPECT_TRUE(CloseCMFFile(r));
  EXPECT_TRUE(CloseCMFFile(r));  // closing twice is harmless
}

// An empty file opens normally and simply has no statement, whereas a missing file or an empty
// name already fails at the open.
TEST_F(ReadCMFFile, EmptyFileAndMissingFile) {
  TOpenCMFFile r;
  ASSERT_TRUE(OpenCMFFile(Write("empty.cmf", ""), r));
  bool ok = true;
  NextCMFStatement(r, ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(CloseCMFFile(r));
  TOpenCMFFile m;
  EXPECT_FALSE(OpenCMFFile(dir_ + "/absent.cmf", m));
  EXPECT_FALSE(OpenCMFFile("", m));
}

// The word is lowered and cut to 40 characters, and a keyword is recognised by its first few
// letters, whatever follows: "showx" becomes "shock" because "sh" is enough. Too short a start
// stays as it is ("en", "mod"), and so does a keyword found later in the word ("tshock"). Where
// two could fit, table order decides, so "END" gives "endogenous".
TEST(ExpandCMFKeyword, AbbreviationsInTableOrder) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"EXO", "exogenous"}, {"Endog", "endogenous"}, {"env", "environment"},
      {"Rest", "rest"},     {"END", "endogenous"},   {"Swap", "swap"},
      {"showx", "shock"},   {"restore", "rest"},     {"exo", "exogenous"},
      {"en", "en"},         {"tshock", "tshock"},    {"xset", "xset"},
      {"sh", "shock"},      {"s", "s"},              {"AS", "ashock"},
      {"usE", "use"},       {"mod", "mod"},          {"MODI", "modify"},
      {"lux", "lu"},        {"r", "r"},              {"", ""},
      {std::string(50, 'Q'), std::string(40, 'q')},
  };
  for (const Case& c : cases) {
    std::string w = c.in;
    ExpandCMFKeyword(w);
    EXPECT_EQ(w, c.out) << c.in;
  }
}

// Start and next are positions from 1, and next is where the following call resumes. In "  ;a" the
// two blanks are skipped, ";" is taken at 3 and next is 4. A start past the end gives an empty
// word and leaves next at 5.
TEST(GetCMFWord, EqualsAndSemicolonStandAlone) {
  struct Case {
    std::string line;
    int start;
    std::string word;
    int next;
  } cases[] = {
      {"x=1;", 1, "x", 2}, {"x=1;", 2, "=", 3}, {"x=1;", 3, "1", 4},
      {"x=1;", 4, ";", 5}, {"x=1;", 5, "", 5},  {"  ;a", 1, ";", 4},
      {"ab;=c d", 1, "ab", 3},
  };
  for (const Case& c : cases) {
    std::string word;
    int next = 0;
    GetCMFWord(c.line, c.start, word, next);
    EXPECT_EQ(word, c.word) << c.line << " @" << c.start;
    EXPECT_EQ(next, c.next) << c.line << " @" << c.start;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
