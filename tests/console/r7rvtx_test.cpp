/*
 * Checks the reader that turns text lines into a float vector, together with the two helpers it is
 * tested beside: the one that words a section such as "(2, 1-3)" and the one that splits a word
 * into repeat count and value. A typical test writes a small file, opens it on unit 20, calls
 * R7RVTX and compares the vector, the ok flag, the status string and the captured output. Faulty
 * data normally shows as ok false with a message and an empty status; a vector that is too short,
 * or a fault with recovery switched off, also fills the status.
 */
#include "console/r7rvtx.h"

#include <vector>

#include "subs/runtime.h"
#include "subs/zkrcon.h"
#include "subs/zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class R7rvtxTest : public ZkFixture {
 protected:
  // Closing unit 20 first lets one test open several texts in turn. A failed ASSERT here leaves
  // only this helper, so the calling test would still go on.
  void OpenText(const std::string& text) {
    Write("v.txt", text);
    RtClose(20, false);
    ASSERT_EQ(RtOpen(20, "v.txt", RtStatus::Old, false, true), 0);
  }
  // Searches everything captured since the last ClearOut, so a message from an earlier case can
  // satisfy a later check unless the output is cleared between them.
  bool Shown(const std::string& piece) const { return out_.str().find(piece) != std::string::npos; }
  // The vector starts at -9, a value no test text holds, so elements the reader leaves alone can
  // be told from stored ones. The status is passed through as it is: text left by an earlier call
  // is still there.
  std::vector<float> Read(const std::string& text, const char* order, ZkDims7 fs, int ndim, bool& ok,
                          std::string& st, int size = 6) {
    OpenText(text);
    std::vector<float> v(static_cast<std::size_t>(size), -9.0f);
    R7RVTX(20, order, fs, ndim, v, size, 1, ok, st);
    return v;
  }
};

TEST_F(R7rvtxTest, SectionTexts) {
  struct Case {
    int acdim;
    ZkDims7 pos, siz;
    const char* text;
  };
  // In the first row, dimension 1 has size 1 and shows its position 2, dimension 2 runs from 1
  // over 4 entries and shows 1-4, and position -1 gives a placeholder. Placeholders are numbered
  // among themselves, so the third dimension is %1, not %3. A size of 0 shows as 0 whatever the
  // position.
  const Case cases[] = {
      {3, {2, 1, -1, 1, 1, 1, 1}, {1, 4, 1, 1, 1, 1, 1}, "(2, 1-4, %1)"},
      {1, {5, 1, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1}, "(0)"},
      {2, {-1, -1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, "(%1, %2)"},
      {2, {1, 3, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 1, 1, 1}, "(1-2, 3)"},
  };
  for (const Case& c : cases) {
    std::string t(40, ' ');
    int len = 0;
    std::string st;
    ZKCPSZ(c.acdim, c.pos, c.siz, t, len, st);
    EXPECT_EQ(st, "");
    EXPECT_EQ(t.substr(0, static_cast<std::size_t>(len)), c.text);
  }
  std::string t(40, ' '), st;
  int len = 0;
  ZKCPSZ(0, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, t, len, st);
  EXPECT_EQ(st, "E-Expected ACDIM at least 1");
  st.clear();
  std::string small(5, ' ');
  // The full text would be "(10-19, 1-4)", 12 characters against a string of 5: the string's
  // length on entry is the room available.
  ZKCPSZ(2, {10, 1, 1, 1, 1, 1, 1}, {10, 4, 1, 1, 1, 1, 1}, small, len, st);
  EXPECT_EQ(st, "E-CHAR not long enough");
}

TEST_F(R7rvtxTest, ValueWords) {
  struct Case {
    const char* word;
    bool ok;
    int rp;
    float v;
    int fault;
  };
  // Fault 1 is a bad plain number or a bad count before the star, 2 a star with nothing after it,
  // 3 a bad value after a good count. A word without a star has a repeat of 1, and D works as an
  // exponent letter like E.
  const Case cases[] = {
      {"1.5e3", true, 1, 1500.0f, 0}, {"-2", true, 1, -2.0f, 0},   {"+.5", true, 1, 0.5f, 0},
      {"3.D-2", true, 1, 0.03f, 0},   {"3*1.5", true, 3, 1.5f, 0}, {"0*7", true, 0, 7.0f, 0},
      {"1e", false, 0, 0, 1},         {"1.2.3", false, 0, 0, 1},   {"1e5.0", false, 0, 0, 1},
      {"-", false, 0, 0, 1},          {"2*", false, 0, 0, 2},      {"*2", false, 0, 0, 1},
      {"x*2", false, 0, 0, 1},        {"2*y", false, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    bool ok = false;
    // No case expects a repeat of -1 or a fault of 0, so an output that was never set fails the
    // comparison.
    int rp = -1, fp = 0;
    float v = 0;
    std::string st;
    ZKCTMR(c.word, ok, rp, v, fp, st);
    EXPECT_EQ(st, "");
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(rp, c.rp);
      EXPECT_FLOAT_EQ(v, c.v);
    } else {
      EXPECT_EQ(fp, c.fault);
    }
  }
}

TEST_F(R7rvtxTest, RowColumnAndSpreadsheetOrders) {
  bool ok = false;
  std::string st;
  // The vector runs down the columns, first index fastest: the row 1 2 3 goes to elements 0, 2 and
  // 4, and 4 5 6 to elements 1, 3 and 5.
  auto v = Read("1 2 3\n4 5 6\n", "row", {2, 3, 1, 1, 1, 1, 1}, 2, ok, st);
  EXPECT_TRUE(ok);
  EXPECT_EQ(v, (std::vector<float>{1, 4, 2, 5, 3, 6}));
  v = Read("1 2\n3 4\n5 6\n", "col", {2, 3, 1, 1, 1, 1, 1}, 2, ok, st);
  EXPECT_TRUE(ok);
  EXPECT_EQ(v, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  // A row may run over several lines, with comments and repeats.
  v = Read("1 ! first\n! only a comment\n2, 3\n2*4 5 ! end\n", "row", {2, 3, 1, 1, 1, 1, 1}, 2, ok, st);
  EXPECT_TRUE(ok);
  EXPECT_EQ(v, (std::vector<float>{1, 4, 2, 4, 3, 5}));
  // Spreadsheet rows: what follows the values on a line is not read.
  v = Read("1,2,3, rest\n4 5 6\n", "sso", {2, 3, 1, 1, 1, 1, 1}, 2, ok, st);
  EXPECT_TRUE(ok);
  EXPECT_EQ(v, (std::vector<float>{1, 4, 2, 5, 3, 6}));
  // Three dimensions: matrices one after another.
  OpenText("1 2\n3 4\n5 6\n7 8\n");
  std::vector<float> w(8, 0);
  // The third index is slowest, so the matrix with rows 1 2 and 3 4 fills elements 0 to 3 as 1, 3,
  // 2, 4 before the next one begins.
  R7RVTX(20, "row", {2, 2, 2, 1, 1, 1, 1}, 3, w, 8, 1, ok, st);
  EXPECT_TRUE(ok);
  EXPECT_EQ(w, (std::vector<float>{1, 3, 2, 4, 5, 7, 6, 8}));
  // One dimension; a repeat of 0 stands for no value.
  v = Read("0*7 3*1.5, 2\n", "row", {4, 1, 1, 1, 1, 1, 1}, 1, ok, st);
  EXPECT_TRUE(ok);
  // Three times 1.5 and one 2 make up the four values asked for; the last two elements keep their
  // -9.
  EXPECT_EQ(v, (std::vector<float>{1.5f, 1.5f, 1.5f, 2.0f, -9.0f, -9.0f}));
  EXPECT_EQ(st, "");
}

TEST_F(R7rvtxTest, FaultsAreMarked) {
  bool ok = true;
  std::string st;
  Read("1 2 3 4\n", "row", {2, 3, 1, 1, 1, 1, 1}, 2, ok, st);
  EXPECT_FALSE(ok);
  EXPECT_EQ(st, "");
  EXPECT_TRUE(Shown("Expecting 3 real numbers but found (at least) 4."));
  auto lines = Handed();
  auto it = std::find(lines.begin(), lines.end(), "1 2 3 4");
  ASSERT_NE(it, lines.end());
  // The faulty line is echoed with a mark below it: six blanks put the question mark in column 7,
  // under the surplus 4.
  EXPECT_EQ(*(it + 1), "      ?");
  for (const char* bad : {"1,,2\n", ",1 2\n", "1 x 2\n"}) {
    ClearOut();
    Read(bad, "row", {3, 1, 1, 1, 1, 1, 1}, 1, ok, st);
    EXPECT_FALSE(ok) << bad;
    EXPECT_TRUE(Shown("Expecting one or more real numbers.")) << bad;
  }
  ClearOut();
  // The text ends after two of the three values, which is reported as a read error and not as a
  // malformed number.
  Read("1 2\n", "row", {3, 1, 1, 1, 1, 1, 1}, 1, ok, st);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Shown("Error reading from file."));
  // With recovery off, a bad word comes back as an error in the status. This stays last because
  // the test does not switch recovery on again.
  ZKSREC(false);
  Read("1 2 x\n", "row", {3, 1, 1, 1, 1, 1, 1}, 1, ok, st);
  EXPECT_EQ(st, "E-Unexpected input in non-recovery mode");
}

// A line read in one pass gives what the word-by-word reading gives: a word
// is a number only up to a blank, a tab, a comma or the line's end.
TEST_F(R7rvtxTest, WordsEndAtTheirSeparators) {
  const std::string longOne = "1." + std::string(62, '0');
  struct Case {
    std::string line;
    bool ok;
    std::vector<float> v;
  };
  // Blanks around a single comma belong to one separator, while a sign directly after a digit does
  // not start a new number, so "1-2" is one bad word.
  const Case cases[] = {
      {"1.5e3\t-2,+.5\n", true, {1500.0f, -2.0f, 0.5f}},
      {"3.D-2 1 2\n", true, {0.03f, 1.0f, 2.0f}},
      {"1 ,2 , 3\n", true, {1.0f, 2.0f, 3.0f}},
      {longOne + " 2 3\n", true, {1.0f, 2.0f, 3.0f}},
      {"1 2 3.0x\n", false, {}},
      {"1e5.0 2 3\n", false, {}},
      {"1 2- 3\n", false, {}},
      {"1-2 3\n", false, {}},
      {"1 2 +\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ClearOut();
    // Starting from the opposite of the expected answer makes a flag that is never set fail.
    bool ok = !c.ok;
    std::string st;
    auto v = Read(c.line, "row", {3, 1, 1, 1, 1, 1, 1}, 1, ok, st, 3);
    EXPECT_EQ(st, "");
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      ASSERT_EQ(v.size(), 3u);
      for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(v[i], c.v[i]);
    } else {
      EXPECT_TRUE(Shown("Expecting one or more real numbers."));
    }
  }
}

TEST_F(R7rvtxTest, NothingIsStoredPastTheVector) {
  bool ok = true;
  std::string st;
  auto v = Read("1 2 3\n4 5 6\n", "row", {2, 3, 1, 1, 1, 1, 1}, 2, ok, st, 5);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ZkIsErr(st));
  // Five places cannot hold 2x3 values, and not even the first row, which would fit, has been
  // stored.
  EXPECT_EQ(v, std::vector<float>(5, -9.0f));
  // A size of 0 reads nothing and leaves the file where it was.
  st.clear();
  OpenText("7\n");
  std::vector<float> w(1, 0);
  R7RVTX(20, "row", {0, 3, 1, 1, 1, 1, 1}, 2, w, 1, 1, ok, st);
  EXPECT_TRUE(ok);
  std::string line;
  ASSERT_EQ(RtReadLine(20, line), 0);
  EXPECT_EQ(line, "7");
}

TEST_F(R7rvtxTest, TerminalPromptsNameTheSection) {
  // Unit 0 is the terminal, and Input supplies the lines that would be typed there.
  Input("1 2 3\n4 5 6\n");
  bool ok = false;
  std::string st;
  std::vector<float> v(6, 0);
  R7RVTX(0, "row", {2, 3, 1, 1, 1, 1, 1}, 2, v, 6, 1, ok, st);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(Shown("Please input the (1, 1-3) entries."));
  EXPECT_TRUE(Shown("Please input the (2, 1-3) entries."));
  ClearOut();
  Input("1 2\n3 4\n5 6\n");
  R7RVTX(0, "col", {2, 3, 1, 1, 1, 1, 1}, 2, v, 6, 1, ok, st);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(Shown("Please input the (1-2, 3) entries."));
  EXPECT_EQ(v, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

}  // namespace

}  // namespace KX_TEST_FILE
