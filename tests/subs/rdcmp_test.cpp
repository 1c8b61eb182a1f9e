/*
 * Checks how typed answers such as "1-3,5" become integer lists. RDCMP reads lines until the
 * wanted count is reached or a line is wrong, CLCMP and CLCMP2 parse a single given line, and PONE
 * and PRANGE append a number or a range. The tests compare the stored entries, the status string
 * and the messages on the terminal, including the "?" placed under a wrong word.
 */
#include "subs/rdcmp.h"

#include <vector>

#include "subs/zkrcon.h"
#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class RdcmpTest : public ZkFixture {
 protected:
  bool Shows(const std::string& text) const {
    for (auto& l : Handed())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // The marker line written under the offending word.
  std::string Marker() const {
    // Accepts a line of blanks and tabs ending in "?", so its length is the 1-based column of the
    // mark when no tab is in it. Returns the first one, hence the output must be cleared between
    // cases.
    for (auto& l : Handed())
      if (!l.empty() && l.back() == '?' && l.find_first_not_of(" \t?") == std::string::npos) return l;
    return "";
  }
};

struct RdcmpCase {
  const char* input;  // answer lines
  int ntot;
  std::vector<int> list;  // expected entries after "ok"
  const char* answer;
  const char* message;  // a line expected on the terminal ("" none)
  // 0 skips the column check; it does not assert that no marker was written.
  int markerCol;        // column of "?" (0: no marker)
};

TEST_F(RdcmpTest, TableOfAnswers) {
  // An answer may go on over several lines: "1 -" followed by "4" gives 1 to 4, and a leading
  // empty line is passed over. The marker column counts within the line that failed, so the x in
  // "2 -", "x" is at column 1.
  const RdcmpCase cases[] = {
      {"1-3,5\n", 4, {1, 2, 3, 5}, "ok", "", 0},
      {"1 - 3 5\n", 4, {1, 2, 3, 5}, "ok", "", 0},
      {"1-3 5\n", 4, {1, 2, 3, 5}, "ok", "", 0},
      {"5 3\n", 2, {5, 3}, "ok", "", 0},
      {"1 2\n3\n", 3, {1, 2, 3}, "ok", "", 0},
      {"1 -\n4\n", 4, {1, 2, 3, 4}, "ok", "", 0},
      {"1,2\n", 2, {1, 2}, "ok", "", 0},
      {"1 , 2\n", 2, {1, 2}, "ok", "", 0},
      {"\n7 8\n", 2, {7, 8}, "ok", "", 0},
      {"3-1\n", 2, {}, "no", " Input of the form M - N is only accepted if M is less than or equal to N.", 3},
      {"2 2\n", 2, {}, "no", " Number 2 is duplicated.", 3},
      {"1-3 2\n", 4, {}, "no", " Number 2 is duplicated.", 5},
      {"1,,2\n", 2, {}, "no", " Expecting an integer.", 3},
      {"1-2 x\n", 3, {}, "no", " Expecting ',' or an integer.", 5},
      {"1 2 3\n", 2, {}, "no", " Expected 2 integers but found 3.", 0},
      {"1 2 3 4\n", 2, {}, "no", " Expected 2 integers but found 4.", 0},
      {"1-5\n", 2, {}, "no", " Expected 2 integers but found 5.", 0},
      {"+3\n", 1, {}, "no", " Expecting an integer.", 1},
      {"3.0\n", 1, {}, "no", " Expecting an integer.", 1},
      {"2 -\nx\n", 2, {}, "no", " Expecting an integer.", 1},
      // A range far past the list's room is a wrong line, not the end of the run.
      {"1-100000\n", 2, {}, "no", " Expected 2 integers but found 100000.", 0},
      // A range of every integer from 0 counts past 32 bits: the count stops at the largest.
      {"0-2147483647\n", 2, {}, "no", " Expected 2 integers but found 2147483647.", 0},
  };
  for (const RdcmpCase& c : cases) {
    SCOPED_TRACE(c.input);
    ClearOut();
    Input(c.input);
    // The -1 filler shows whether entries before offset 3 were written; the results start at index
    // 3.
    std::vector<std::int32_t> list(20, -1);
    std::string answer, st;
    RDCMP(list, "MMAXLI", c.ntot, 3, 80, answer, st);
    EXPECT_EQ(st, "");
    EXPECT_EQ(answer, c.answer);
    if (answer == "ok") {
      std::vector<int> got(list.begin() + 3, list.begin() + 3 + c.ntot);
      EXPECT_EQ(got, c.list);
      EXPECT_EQ(list[2], -1);  // the caller's entries are untouched
    }
    if (*c.message) { EXPECT_TRUE(Shows(c.message)) << out_.str(); }
    if (c.markerCol > 0) { EXPECT_EQ(Marker().size(), static_cast<std::size_t>(c.markerCol)) << out_.str(); }
  }
}

TEST_F(RdcmpTest, SortedFlagAndTabsInMarker) {
  std::vector<std::int32_t> list(10, 0);
  int nfound = 0, sorted = 0;
  ZkCmpLine out;
  std::string st;
  // 1-3 and 5 expand to the four entries wanted, in ascending order, so sorted becomes 1; "5 3"
  // below is accepted too but clears it.
  CLCMP('w', "1-3 5", list, "P", 0, 4, nfound, sorted, false, false, false, out, st);
  EXPECT_EQ(sorted, 1);
  EXPECT_EQ(out.lineok, 1);
  CLCMP('w', "5 3", list, "P", 0, 2, nfound, sorted, false, false, false, out, st);
  EXPECT_EQ(sorted, 0);
  EXPECT_EQ(out.lineok, 1);
  ClearOut();
  // The marker line repeats the tab of the input, so the "?" stands under the x whatever the tab
  // width: tab, two blanks, mark.
  CLCMP('w', "\t1 x", list, "P", 0, 2, nfound, sorted, false, false, false, out, st);
  EXPECT_EQ(out.lineok, 0);
  EXPECT_EQ(Marker(), "\t  ?");
  EXPECT_EQ(st, "");
}

TEST_F(RdcmpTest, EndsAtSemicolonOrWordThatIsNoNumber) {
  std::vector<std::int32_t> list(10, 0);
  int nfound = 0, sorted = 0;
  ZkCmpLine out;
  std::string st;
  // A count of 0 leaves the length open, and the second flag lets a semicolon end the list. The
  // semicolon is at column 7 and endpos is 8, just past it.
  CLCMP('w', "1 2-4 ; rest", list, "P", 0, 0, nfound, sorted, false, true, false, out, st);
  EXPECT_EQ(out.fndend, 1);
  EXPECT_EQ(out.endpos, 8);
  EXPECT_EQ(nfound, 4);
  // The first flag ends the list at a word that is no number; endpos 6 is the column of the x
  // itself, so the caller can read on from there. nfound comes in as 4 and leaves as 2: the call
  // starts its own count.
  CLCMP('w', "7, 9 x y", list, "P", 0, 0, nfound, sorted, true, false, false, out, st);
  EXPECT_EQ(out.fndend, 1);
  EXPECT_EQ(out.endpos, 6);
  EXPECT_EQ(nfound, 2);
  EXPECT_EQ(st, "");
}

TEST_F(RdcmpTest, DuplicatesMayStandWhenAllowed) {
  std::vector<std::int32_t> list(10, 0);
  int nfound = 0, sorted = 0;
  ZkCmpLine out;
  std::string st;
  // The last flag permits repeats, and both 4s are stored and counted; the table above shows "2 2"
  // refused by RDCMP.
  CLCMP('w', "4 4", list, "P", 0, 2, nfound, sorted, false, false, true, out, st);
  EXPECT_EQ(out.lineok, 1);
  EXPECT_EQ(nfound, 2);
  EXPECT_EQ(list[1], 4);
}

TEST_F(RdcmpTest, InternalAndParameterErrors) {
  std::vector<std::int32_t> list(10, 0);
  int nfound = 0, sorted = 0;
  ZkCmpLine out;
  std::string st;
  CLCMP('x', "1", list, "P", 0, 1, nfound, sorted, false, false, false, out, st);
  EXPECT_EQ(st, "E-Unexpected ACTION");
  st.clear();
  // A fixed count cannot be combined with a flag that lets the list end early.
  CLCMP('w', "1", list, "P", 0, 1, nfound, sorted, true, false, false, out, st);
  EXPECT_EQ(st, "E-NTOT,ENDNI,ENDSCO problem");
  st.clear();
  // Offset 8 plus 5 entries would need 13 places in a list of 10.
  CLCMP('w', "1", list, "P", 8, 5, nfound, sorted, false, false, false, out, st);
  EXPECT_EQ(st, "E-Parameter value problem");
  // A list without a count that outgrows the room is a parameter problem.
  st.clear();
  CLCMP('w', "1-100000 ;", list, "PARN", 0, 0, nfound, sorted, false, true, false, out, st);
  EXPECT_EQ(st, "E-Parameter value problem");
  EXPECT_TRUE(Shows("PARN"));
  // With the size check, too many components is the user's error.
  st.clear();
  // The limit of 12 components belongs to the named variable, so the message speaks of xvar and
  // not of the list parameter.
  CLCMP2('w', "1-100000 ;", true, "xvar", 12, list, "P", 0, 0, nfound, sorted, false, true, false,
         out, st);
  EXPECT_EQ(st, "E-Too many components specified");
  EXPECT_TRUE(Shows(" variable 'xvar' but this only has 12 components."));
}

TEST_F(RdcmpTest, LongLinesWarnAndAreCut) {
  // The 1 lands in column 199 and the 2 in column 201, one past the last column read.
  std::string line = std::string(198, ' ') + "1 2";
  Input(line + "\n3\n");
  std::vector<std::int32_t> list(10, 0);
  std::string answer, st;
  // The 300 asks for more than the 200 columns allowed, which gives the warning while the answer
  // is still read.
  RDCMP(list, "P", 2, 0, 300, answer, st);
  EXPECT_EQ(st, "W-INPUT LINE SHORTENED IN RDCMP ");
  EXPECT_EQ(answer, "ok");
  // "1 2" was cut to "1" at column 200, so the 3 of the next line completes it.
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 3);
  EXPECT_TRUE(Shows("Only the first 200 characters per line will be read."));
}

TEST_F(RdcmpTest, PoneAndPrangeResults) {
  std::vector<std::int32_t> list(5, 0);
  int nfound = 0, sorted = 1, result = -1, erval = -1;
  // The calls build on each other through nfound: 4 is stored first, then 2 to 5 fills the five
  // places. Result 1 reports the repeated 4 in erval, yet the repeat is counted, and sorted drops
  // to 0 because 2 follows 4.
  PONE(list, 0, 4, nfound, sorted, result, erval);
  EXPECT_EQ(result, 0);
  PRANGE(list, 0, 2, 5, nfound, sorted, result, erval);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(erval, 4);
  EXPECT_EQ(nfound, 5);
  EXPECT_EQ(sorted, 0);
  // The list is full, so result 3 reports no room and erval gives the 6 places needed.
  PONE(list, 0, 9, nfound, sorted, result, erval);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(erval, 6);
  // A reversed range gives result 2, even with the list already full.
  PRANGE(list, 0, 3, 2, nfound, sorted, result, erval);
  EXPECT_EQ(result, 2);
}

}  // namespace

}  // namespace KX_TEST_FILE
