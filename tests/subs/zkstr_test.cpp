/*
 * Calls the helpers for text, numbers, file names and dates directly with literal values, and
 * compares the results and the status text each one sets. Positions in a text or list count from
 * 1, and a word's end is its last character, so the tests convert them before using substr. Since
 * a status may stay in the shared string, it is cleared after an expected error where the next
 * check needs a fresh one.
 */
#include "subs/zkstr.h"

#include "subs/zktime.h"
#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class ZkstrTest : public ZkFixture {};

TEST_F(ZkstrTest, TrimmedLengthCaseAndComparison) {
  EXPECT_EQ(TBSLL("abc   "), 3);
  EXPECT_EQ(TBSLL("a b  "), 3);
  // Blanks alone still give a length of 1; an empty text gives 0.
  EXPECT_EQ(TBSLL("    "), 1);
  EXPECT_EQ(TBSLL(""), 0);
  std::string st;
  bool eq = false;
  ICCHEQ("OLD", "old", eq, st);
  EXPECT_TRUE(eq);
  ICCHEQ("old ", "old", eq, st);
  EXPECT_FALSE(eq);
  ICCHEQ("o1d", "O1D", eq, st);
  EXPECT_TRUE(eq);
  std::string t = "abc1";
  TBTRCS(t, "UPPER", 2, st);
  EXPECT_EQ(t, "ABc1");
  // The type must be written in capitals, but with a count of 0 nothing is translated and "Upper"
  // passes; the same word with a count of 1 is refused.
  TBTRCS(t, "Upper", 0, st);
  EXPECT_EQ(st, "");
  TBTRCS(t, "Upper", 1, st);
  EXPECT_EQ(st, "E - Invalid TYPE of case translation");
  st.clear();
  TBTRCS(t, "", 1, st);
  EXPECT_EQ(st, "E - Empty TYPE");
}

TEST_F(ZkstrTest, ListSearch) {
  std::string st;
  bool found = false;
  int index = 0;
  // Entries 1 and 3 both match, as case and trailing blanks are ignored; the first one wins.
  GICFD("sln", 3, {"SLN   ", "sl    ", "sln   "}, 1, 3, found, index, st);
  EXPECT_TRUE(found);
  EXPECT_EQ(index, 1);
  GICFD("sln", 1, {"slnx  "}, 1, 1, found, index, st);
  EXPECT_FALSE(found);
  GICFD("sln", 3, {"a", "b", "c"}, 2, 3, found, index, st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 120");
}

TEST_F(ZkstrTest, DigitsAndIntegers) {
  std::string st;
  bool all = false;
  ZKALLDG("0123  ", all, st);
  EXPECT_TRUE(all);
  ZKALLDG(" 123", all, st);
  EXPECT_FALSE(all);
  ZKALLDG("12a", all, st);
  EXPECT_FALSE(all);
  // 2147483647 is the largest 32-bit integer, and one more is refused with the value -1. Leading
  // zeros do not count towards the size.
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"42", true, 42},        {"2147483647", true, 2147483647}, {"2147483648", false, -1},
               {"99999999999", false, -1}, {"-5", false, -1},            {"4 2", false, -1},
               {"0000000000042", true, 42}};
  for (const auto& c : cases) {
    bool ok = !c.ok;
    int v = 0;
    ZKCTIP(c.text, ok, v, st);
    EXPECT_EQ(st, "") << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  int v = 0;
  ZKCHTI("99999999999", v, st);  // refused, not wrapped
  EXPECT_EQ(st, "E-Integer too large");
  st.clear();
  bool ok = false;
  ZKCTAI("-0", ok, v, st);
  EXPECT_TRUE(ok);
  EXPECT_EQ(v, 0);
  ZKCTAI("-17", ok, v, st);
  EXPECT_EQ(v, -17);
  ZKCTAI("-", ok, v, st);
  EXPECT_FALSE(ok);
}

TEST_F(ZkstrTest, Reals) {
  // D marks an exponent just as E does, so "7D2" is 7 times 100. An exponent letter needs digits
  // on both sides.
  struct Case {
    const char* text;
    bool ok;
    float value;
  } cases[] = {{"-1.5E+3", true, -1500.f}, {"2.", true, 2.f}, {".5", true, .5f}, {"7D2", true, 700.f},
               {"1.2.3", false, 0},        {"1E5E2", false, 0}, {"1E", false, 0}, {"E.5", false, 0},
               {" 1", false, 0},           {"-", false, 0},     {"+3", true, 3.f}};
  for (const auto& c : cases) {
    std::string st;
    bool ok = false;
    float v = -9;
    ZKCHTR(c.text, ok, v, st);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
  }
}

TEST_F(ZkstrTest, WordsQuotesAndNames) {
  std::string st;
  std::string line = "12,13 , 14";
  std::vector<std::string> words;
  // Each search starts just after the last word: "12" ends at 2, so the next begins at 3 and
  // returns the comma as a word of its own.
  int p = 1;
  for (;;) {
    bool found = false;
    int ws = 0, we = 0;
    ZKGNW2(line, p, true, ",", found, ws, we, st);
    if (!found) break;
    words.push_back(line.substr(static_cast<std::size_t>(ws - 1), static_cast<std::size_t>(we - ws + 1)));
    p = we + 1;
  }
  EXPECT_EQ(words, (std::vector<std::string>{"12", ",", "13", ",", "14"}));
  bool found = false;
  int ws = 0, we = 0;
  std::string q = "-sti \"my file.sti\" x";
  ZKGNW3(q, 5, false, "", true, found, ws, we, st);
  EXPECT_EQ(q.substr(static_cast<std::size_t>(ws - 1), static_cast<std::size_t>(we - ws + 1)), "\"my file.sti\"");
  ZKGNW3("a \"open", 2, false, "", true, found, ws, we, st);
  EXPECT_FALSE(found);
  EXPECT_EQ(st, "");
  std::string t = "\"a b\"";
  // Quotes go only when they enclose the whole text and something stands between them.
  ZKOMQ(t, st);
  EXPECT_EQ(t, "a b");
  t = "\"a\"b";
  ZKOMQ(t, st);
  EXPECT_EQ(t, "\"a\"b");
  t = "\"\"";
  ZKOMQ(t, st);
  EXPECT_EQ(t, "\"\"");
  std::string out;
  ZKCFE("job.sti", ".log", out, 512, st);
  EXPECT_EQ(out, "job.log");
  ZKCFE("/a.b/job", ".log", out, 512, st);  // a dot in a folder name is not a suffix
  EXPECT_EQ(out, "/a.b/job.log");
  ZKCFE("job.sti", ".log", out, 5, st);
  EXPECT_EQ(st, "E-NEWFN not long enough");
  st.clear();
  ZKADQN("plain  ", out, 10, st);
  EXPECT_EQ(out, "plain");
  ZKADQN("a b", out, 10, st);
  EXPECT_EQ(out, "\"a b\"");
  int pos = 0;
  // The last match counts: the points are at 2 and 4.
  ZKFPLC("a.b.c", ".", found, pos);
  EXPECT_EQ(pos, 4);
  std::string r = "a\1b\1  ";
  ZKRCST(r, "\1", " ", st);
  EXPECT_EQ(r, "a b   ");
}

TEST_F(ZkstrTest, SearchInIntegers) {
  int a[6] = {5, 6, 7, 8, 9, 10};
  std::string st;
  bool found = false;
  int pos = 0;
  // The last two numbers act as a start and a count: 2 and 4 reach element 5, while 3 and 5 would
  // reach element 7 of 6.
  IARFD(8, 6, a, 2, 4, found, pos, st);
  EXPECT_TRUE(found);
  EXPECT_EQ(pos, 4);
  IARFD(8, 6, a, 3, 5, found, pos, st);
  EXPECT_EQ(st, "E-END too large");
}

TEST_F(ZkstrTest, DayNumbersAndElapsedTime) {
  // In a leap year 1 March is day 31 + 29 + 1 = 61.
  EXPECT_EQ(ZKDNO(3, 1, 2008), 61);
  EXPECT_EQ(ZKDNO(3, 1, 2009), 60);
  EXPECT_EQ(ZKDNO(3, 1, 1900), 61);
  EXPECT_EQ(ZkElapsedText(2 * 3600 + 3 * 60 + 45), " 2 hours,  3 minutes, 45 seconds.");
  EXPECT_EQ(ZkElapsedText(86400 + 5), "   1 days,  5 seconds.");
  EXPECT_EQ(ZkElapsedText(5), " 5 seconds.");
  EXPECT_EQ(ZkElapsedText(0), "less than one second.");
  EXPECT_EQ(ZkElapsedText(-30), "less than one second.");
  // Across a year end, and across the end of a leap year (day 366).
  EXPECT_EQ(ZkElapsedSeconds(2009, 365, 86390, 2010, 1, 10), 20);
  EXPECT_EQ(ZkElapsedSeconds(2008, 366, 86390, 2009, 1, 10), 20);
  EXPECT_EQ(ZkElapsedSeconds(2008, 59, 0, 2008, 61, 0), 2 * 86400);
  int m = 0;
  bool found = false;
  ZKCMN("jan", m, found);
  EXPECT_FALSE(found);
  ZKCMN("DEC", m, found);
  EXPECT_EQ(m, 12);
  std::string st, mon;
  ZKMNTH("13", mon, st);
  EXPECT_EQ(mon, "???");
  EXPECT_EQ(st, "E-Unexpected MM");
}

TEST_F(ZkstrTest, DateAndTimeTexts) {
  std::string st, date, time, tdc;
  ZKDATE(date, st);
  ASSERT_EQ(date.size(), 11u);
  EXPECT_EQ(date[2], '-');
  EXPECT_EQ(date[6], '-');
  ZKTIME(time);
  EXPECT_EQ(time.size(), 8u);
  ZKTDC(tdc, st);
  // Time and date are cut from the text itself, as the clock moves on between calls. The lengths
  // add up to 3 + 8 + 4 + 11 = 26.
  EXPECT_EQ(tdc, "at " + tdc.substr(3, 8) + " on " + tdc.substr(15));
  EXPECT_EQ(tdc.size(), 26u);
  ZKTDC(tdc, st, 30);
  EXPECT_EQ(st, "E-LEN(TMDATE) problem");
  st.clear();
  ZKTDC(tdc, st, 20);
  EXPECT_EQ(st, "E-TMDATE too short");
}

TEST_F(ZkstrTest, ElapsedLineLayout) {
  std::string st;
  int y = 0, d = 0, s = 0;
  ZKIELAPS(y, d, s, st);
  ASSERT_GT(y, 2000);
  ZKRELAPS(" Total elapsed time is:", y, d, s, st);
  EXPECT_EQ(Lines().back().substr(0, 24), "  Total elapsed time is:");
  ClearOut();
  // A label of 70 characters leaves no room for the time, which moves to a second, indented line.
  ZKRELAPS(std::string(70, 'L'), y, d, s, st);
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Lines()[1].substr(0, 3), "   ");
}

}  // namespace

}  // namespace KX_TEST_FILE
