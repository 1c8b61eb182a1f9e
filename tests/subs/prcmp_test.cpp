/*
 * Checks how PRCMP prints a whole integer list and how ZKLSTC prints one number at a time, both
 * folding runs into ranges and breaking lines at a width. The tests read back the captured
 * terminal text as lines and compare them exactly, blanks included.
 */
#include "subs/prcmp.h"

#include <gtest/gtest.h>

#include <sstream>

#include "subs/har_testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class PrCmpTest : public kx::testing::HarTest {
 protected:
  std::vector<std::string> Lines() {
    std::vector<std::string> v;
    std::istringstream is(Out());
    std::string l;
    while (std::getline(is, l)) v.push_back(l);
    // Empties the capture, so the next case sees only its own lines.
    out_.str("");
    return v;
  }
  std::vector<std::string> Print(std::vector<std::int32_t> list, int width, std::string& st) {
    PRCMP(0, list, static_cast<int>(list.size()), 0, width, st);
    return Lines();
  }
};

TEST_F(PrCmpTest, WholeLists) {
  // The terminal shows each line after one blank; the format adds another.
  struct Case {
    std::vector<std::int32_t> list;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {{1, 2, 3, 4, 5, 7, 8, 10}, 20, {"  1 - 5, 7, 8, 10"}},
      {{1, 3, 5, 7, 9}, 10, {"  1, 3, 5,", "  7, 9"}},
      {{1, 2, 3, 4, 5, 7, 8, 9, 10}, 12, {"  1 - 5,", "  7 - 10"}},
      {{5, 4, 3}, 20, {"  5, 4, 3"}},
      {{4, 4}, 20, {"  4, 4"}},
      {{7, 8}, 20, {"  7, 8"}},
      {{1, 2, 3, 20, 21, 22, 23}, 300, {"  1 - 3, 20 - 23"}},
  };
  // PRCMP folds runs of three or more ascending numbers: 7, 8 stays as two entries and 5, 4, 3 is
  // not a range. At width 12, "  1 - 5," takes 8 columns and " 7 - 10" would need 7 more, so it
  // wraps.
  for (const auto& c : cases) {
    std::string st;
    auto got = Print(c.list, c.width, st);
    EXPECT_EQ(st, "");
    EXPECT_EQ(got, c.lines) << c.width;
  }
  std::string st;
  std::vector<std::int32_t> ten{10};
  PRCMP(0, ten, 1, 0, 2, st);
  EXPECT_EQ(st, "E-No room to write next part");
  st.clear();
  PRCMP(0, ten, 0, 0, 20, st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 120");
  st.clear();
  std::vector<std::int32_t> neg{-1};
  PRCMP(0, neg, 1, 0, 20, st);
  EXPECT_EQ(st, "E-Negative integer not allowed here");
}

// Count 3 from offset 1 picks 1, 2, 3; a slip at either end would print a 9.
TEST_F(PrCmpTest, PrintsOnlyTheEntriesAfterTheOffset) {
  std::string st;
  std::vector<std::int32_t> list{9, 1, 2, 3, 9};
  PRCMP(0, list, 3, 1, 40, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"  1 - 3"}));
}

TEST_F(PrCmpTest, StreamedLists) {
  auto stream = [&](std::vector<int> nums, int width) {
    std::string line(80, ' '), st;
    bool started = false;
    // These carry the open run and the filled columns from call to call, so one list must keep the
    // same variables throughout.
    int last = 0, first = 0, used = 0;
    for (int n : nums) ZKLSTC(0, width, line, true, n, started, last, first, used, st);
    // The closing call writes out the run still pending and resets started; its 0 is not printed.
    ZKLSTC(0, width, line, false, 0, started, last, first, used, st);
    EXPECT_EQ(st, "");
    EXPECT_FALSE(started);
    return Lines();
  };
  // Unlike PRCMP, a pair such as 9, 10 is folded here.
  EXPECT_EQ(stream({1, 2, 3, 7, 9, 10}, 40), (std::vector<std::string>{"  1-3, 7, 9-10"}));
  EXPECT_EQ(stream({7, 8}, 40), (std::vector<std::string>{"  7-8"}));
  EXPECT_EQ(stream({}, 40), (std::vector<std::string>{}));
  // A piece that does not fit ends the line with a comma; the next line has no blank.
  EXPECT_EQ(stream({10, 20, 30, 40}, 12), (std::vector<std::string>{"  10, 20, 30,", " 40"}));
}

}  // namespace

}  // namespace KX_TEST_FILE
