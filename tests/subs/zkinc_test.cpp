/*
 * Drives the input routines with text prepared beforehand, either a stored-input file, simulated
 * terminal input or a data file on its own unit. Each test compares the answers, the status and
 * the messages handed to the output. Recovery mode decides what bad input does: when it is on, the
 * routine reports and reads again, so a test supplies a second answer; after ZKSREC(false) the
 * same mistake sets an error status.
 */
#include "subs/zkinc.h"

#include "subs/zkans.h"
#include "subs/zkrcon.h"
#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

using ZkincLs = std::vector<std::string>;

class ZkincTest : public ZkFixture {
 protected:
  // Answers come from a stored-input file holding text.
  void UseStoredInput(const std::string& text, char state = 'u') {
    Write("in.sti", text);
    std::string st;
    int unit = 0;
    ZKUNIT("new", unit, st);
    ASSERT_EQ(RtOpen(unit, "in.sti", RtStatus::Old, state == 'a', true), 0);
    ZKSSTI(std::string(1, state), unit, st);
    stiUnit_ = unit;
  }
  // Reads up to n answers and stops at the first error, so the result holds just the answers
  // accepted before it.
  std::vector<std::string> Answers(int n, std::string& st) {
    std::vector<std::string> v;
    for (int i = 0; i < n && !ZkIsErr(st); ++i) {
      std::string a;
      ZKINCS(a, st);
      if (!ZkIsErr(st)) v.push_back(a);
    }
    return v;
  }
  bool Contains(const std::string& line) const {
    for (auto& l : Handed())
      if (l.find(line) != std::string::npos) return true;
    return false;
  }
  int stiUnit_ = 0;
};

TEST_F(ZkincTest, CommentsBlanksAndTabs) {
  // A single "!" starts a comment and "!!" stands for one "!". The line starting with "!" gives no
  // answer at all, but one with blanks before the "!" gives those blanks. An empty line is
  // returned as one blank, and a tab becomes a blank.
  UseStoredInput("abc ! comment\na!!b ! c\nx!\n!skipped line\n   ! note\n\nt\tab\nlast!!\n");
  std::string st;
  auto a = Answers(7, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(a, (ZkincLs{"abc ", "a!b ", "x", "   ", " ", "t ab", "last!"}));
  // Each line read is echoed after the prompt's blank lines, comment included.
  EXPECT_TRUE(Contains("abc ! comment"));
}

TEST_F(ZkincTest, CrLfStoredInputReadsLikeLf) {
  UseStoredInput("one\r\ntwo ! c\r\n\r\n");
  std::string st;
  EXPECT_EQ(Answers(3, st), (ZkincLs{"one", "two ", " "}));
  EXPECT_EQ(st, "");
}

TEST_F(ZkincTest, EndOfStoredInputIsAnError) {
  UseStoredInput("only\n");
  std::string st;
  auto a = Answers(2, st);
  EXPECT_EQ(a, ZkincLs{"only"});
  EXPECT_EQ(st, "E--END OF FILE DURING READ");
  EXPECT_TRUE(Contains("** END OF FILE reached during a read from"));
}

TEST_F(ZkincTest, ControlCharacters) {
  // The literal is split because "\x01b" would be read as one longer hexadecimal escape,
  // swallowing the b.
  UseStoredInput("ok\na\x01" "b\n");
  std::string st;
  Answers(2, st);
  EXPECT_EQ(st, "E-Control character in Stored-input file/terminal input");
  EXPECT_TRUE(Contains("%% Found a Control Character in the Stored-input file"));
  EXPECT_TRUE(Contains("at character position 2 in line 2"));
  EXPECT_TRUE(Contains("[The offending character has ICHAR value 1.]"));
}

TEST_F(ZkincTest, FinalCtrlZAndTextAfterIt) {
  UseStoredInput("abc\x1a\n\nmore\n");
  std::string st;
  auto a = Answers(3, st);
  EXPECT_EQ(a, (ZkincLs{"abc ", " "}));
  EXPECT_EQ(st, "E-Control character in Stored-input file/terminal input");
  EXPECT_TRUE(Contains("at character position 4 in line 1."));
}

TEST_F(ZkincTest, TooLongAnswer) {
  UseStoredInput(std::string(600, 'x') + "\n");
  std::string st, a;
  ZKINCS(a, st);
  EXPECT_EQ(st, "E-Terminal input too long");
  EXPECT_TRUE(Contains("input line has at least 512 non-comment characters."));
  // 500 characters before a comment (the blank before it included) are accepted.
  UseStoredInput(std::string(499, 'y') + " ! note\n");
  st.clear();
  ZKINCS(a, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(ZkTrim(a), std::string(499, 'y'));
}

TEST_F(ZkincTest, LongTerminalLinesAreCutAndEndlessOnesRefused) {
  // A long comment is dropped with the rest of its line: the next line is the next answer.
  Input("ab ! " + std::string(100000, 'c') + "\r\nnext\r\n");
  std::string st;
  EXPECT_EQ(Answers(2, st), (ZkincLs{"ab ", "next"}));
  EXPECT_EQ(st, "");
  // A line with no end in sight is given up on, whatever it holds, after a
  // bounded read: the rest of the input is left unread.
  for (char c : {'\0', 'a', ' ', '!'}) {
    SCOPED_TRACE(static_cast<int>(c));
    ClearOut();
    // The limit is 2 to the power 20, or 1048576, characters, and this line is 10 longer. The zero
    // byte, the blank and the "!" are tried because they might otherwise be skipped without being
    // counted.
    Input(std::string((std::size_t{1} << 20) + 10, c) + "\nlater\n");
    st.clear();
    std::string a;
    ZKINCS(a, st);
    EXPECT_EQ(st, "E-Terminal input too long");
    EXPECT_TRUE(Contains("input line has more than 1048576 characters."));
  }
}

TEST_F(ZkincTest, IncompleteStoredInputContinuesAtTheTerminal) {
  UseStoredInput("first\n", 'a');
  Input("typed ! mine\nsecond\n");
  std::string st;
  auto a = Answers(3, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(a, (ZkincLs{"first", "typed ", "second"}));
  EXPECT_EQ(ZKRCON()[8], 'n');
  EXPECT_EQ(ZKRCON()[10], 'y');
  EXPECT_TRUE(Contains("Please respond to the previous prompt and to all that follow."));
  // The unit is closed before the file is read back, so that added lines still in a buffer reach
  // it.
  RtClose(stiUnit_, false);
  EXPECT_EQ(Slurp("in.sti"), "first\ntyped ! mine\nsecond\n");
}

TEST_F(ZkincTest, TerminalEndOfFile) {
  Input("");
  std::string st, a;
  ZKINCS(a, st);
  EXPECT_EQ(st, "E--END OF FILE DURING READ");
}

TEST_F(ZkincTest, CommentCutting) {
  struct Case {
    const char* in;
    const char* out;
    int n;
  } cases[] = {{"ab!cd", "ab", 2}, {"ab!", "ab", 2}, {"a!!b", "a!b", 3}, {"a!!", "a!", 2},
               {"a!!b!c", "a!b", 3}, {"!x", "", 0}, {"plain", "plain", 5}};
  for (const auto& c : cases) {
    std::string l = c.in;
    int n = -1;
    // n returns the length to keep. Just that part is compared: for "a!!b!c" it is 3, covering
    // "a!b".
    ZKISEX(l, n);
    EXPECT_EQ(n, c.n) << c.in;
    EXPECT_EQ(l.substr(0, static_cast<std::size_t>(n)), c.out) << c.in;
  }
}

TEST_F(ZkincTest, IntegerLists) {
  // A list may run over several lines, and "n*v" repeats v n times. In the last case "0*9" adds
  // nothing, the empty line is passed over and -2 completes the list.
  struct Case {
    const char* input;
    int count;
    std::vector<int> values;
  } cases[] = {{"1 2 3\n4,5\n", 5, {1, 2, 3, 4, 5}},
               {"5*0\n", 5, {0, 0, 0, 0, 0}},
               {"2*7 3*1\n", 5, {7, 7, 1, 1, 1}},
               {"0*9 1\n\n-2 ! c\n", 2, {1, -2}}};
  for (const auto& c : cases) {
    Input(c.input);
    std::string st;
    // -99 occurs in no expected list, so an element left unset would show.
    std::vector<int> v(static_cast<std::size_t>(c.count), -99);
    ZKINIA(c.count, v, 1, c.count, 1, st);
    EXPECT_EQ(st, "") << c.input;
    EXPECT_EQ(v, c.values) << c.input;
  }
}

TEST_F(ZkincTest, IntegerListErrors) {
  ZKSREC(false);
  struct Case {
    const char* input;
    int count;
    const char* message;
    // Counted from 1. In "3*1 3*2" the second group brings the total to 6 where 5 are wanted, and
    // the mark stands under its last character, at 7. In the last case the count is already at the
    // largest int, and adding one for the "2" at position 14 would overflow.
    int marker;  // position of "?" in the marker line
  } cases[] = {{"3*1 3*2\n", 5, "Expecting 5 integers but found (at least) 6.", 7},
               {"*3\n", 1, "Expecting a (positive) integer.", 1},
               {"1 3*\n", 2, "Expecting an integer.", 4},
               {"1,,2\n", 2, "Expecting an integer.", 3},
               {"x1\n", 1, "Expecting an integer.", 1},
               // A count past the largest integer stops there.
               {"2147483647*7 2\n", 2, "Expecting 2 integers but found (at least) 2147483647.", 14}};
  for (const auto& c : cases) {
    ClearOut();
    Input(c.input);
    std::string st;
    std::vector<int> v(5, 0);
    ZKINIA(5, v, 1, c.count, 1, st);
    EXPECT_EQ(st, "E-Unexpected input in non-recovery mode") << c.input;
    EXPECT_TRUE(Contains(c.message)) << c.input;
    auto h = Handed();
    bool marker = false;
    for (auto& l : h) marker |= ZkTrim(l) == std::string(static_cast<std::size_t>(c.marker - 1), ' ') + "?";
    EXPECT_TRUE(marker) << c.input;
  }
}

TEST_F(ZkincTest, IntegerBetweenBoundsAndLetters) {
  // 12 is above the bound, so ZKBET reports it and reads again, taking 7.
  Input("12\n7\n");
  std::string st;
  int v = 0;
  ZKBET(1, 10, v, st);
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(Contains("Your input 12 is larger than expected."));
  ZKSREC(false);
  Input("0\n");
  ZKBET(1, 10, v, st);
  EXPECT_EQ(st, "E-INVALID INPUT IN NON-RECOVERY MODE");
  st.clear();
  // A lower bound above the upper one is refused as a consistency error, without any new input
  // being supplied.
  ZKBET(5, 1, v, st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 110");
  st.clear();
  ZKSREC(true);
  // An upper-case answer is matched against the lower-case choices and returned in lower case.
  Input("Y\n");
  char a = ' ';
  ANSCK(a, "yn", st);
  EXPECT_EQ(a, 'y');
  ClearOut();
  Input("q\nn\n");
  ANSCK(a, "yn", st);
  EXPECT_EQ(a, 'n');
  EXPECT_TRUE(Contains("Your choice 'q' is not one of those expected."));
  EXPECT_TRUE(Contains("y  n"));
  ZKSREC(false);
  Input("q\n");
  ANSCK(a, "yn", st);
  EXPECT_EQ(st, "E-Unexpected choice in batch");
}

}  // namespace

namespace {

class ZkincFileTest : public ZkFixture {
 protected:
  int OpenData(const std::string& text) {
    Write("data.txt", text);
    std::string st;
    int unit = 0;
    ZKUNIT("new", unit, st);
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(RtOpen(unit, "data.txt", RtStatus::Old, false, true), 0);
    return unit;
  }
};

TEST_F(ZkincFileTest, IntegerListsFromATextFile) {
  int unit = OpenData("! a comment line\n1 2\n3*4 ! tail\n");
  std::string st;
  std::vector<int> v(5, 0);
  bool done = false;
  // The comment line is skipped and reading goes on to the next line until five values are there:
  // 1, 2 and three fours.
  ZKINI2(unit, "zk", 5, v, 1, 5, 1, done, st);
  EXPECT_TRUE(done);
  EXPECT_EQ(v, (std::vector<int>{1, 2, 4, 4, 4}));
  EXPECT_TRUE(Lines().empty());  // no echo in file mode
  // At its end, in recovery mode: no answer and no error.
  ZKINI2(unit, "zk", 5, v, 1, 1, 1, done, st);
  EXPECT_FALSE(done);
  EXPECT_EQ(st, "");
  int ft = OpenData("1, 2*3\n9\n");
  std::vector<int> w(6, 0);
  // First 2, count 3 and step 2, counted from 1, fill elements 2, 4 and 6 with 1, 3, 3; those
  // between keep their zeros.
  ZKINI2(ft, "ft", 6, w, 2, 3, 2, done, st);
  EXPECT_TRUE(done);
  EXPECT_EQ(w, (std::vector<int>{0, 1, 0, 3, 0, 3}));
  // Unit 0 is the terminal, for which the "ft" style is not allowed.
  ZKINI2(0, "ft", 6, w, 1, 1, 1, done, st);
  EXPECT_EQ(st, "E-Bad terminal STYLE");
}

TEST_F(ZkincFileTest, LongLineInAFileShowsTheWordAlone) {
  // With 85 blanks in front the line is too long to show with a mark below it, so just the word is
  // printed and the "?" stands under its third character, the x.
  int unit = OpenData(std::string(85, ' ') + "12x\n");
  ZKSREC(false);
  std::string st;
  std::vector<int> v(1, 0);
  bool done = false;
  ZKINI2(unit, "zk", 1, v, 1, 1, 1, done, st);
  EXPECT_EQ(st, "E-Unexpected input in non-recovery mode");
  auto h = Handed();
  ASSERT_GE(h.size(), 3u);
  EXPECT_EQ(ZkTrim(h[0]), "12x");
  EXPECT_EQ(ZkTrim(h[1]), "  ?");
}

}  // namespace

}  // namespace KX_TEST_FILE
