// The sparse dialog's number check.
#include "viewer/sparsdlg.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Checks that a typed number is stripped of blanks, tested against its bounds and refused with a
// message naming the field, and that the dialog's choices carry over into table options.
TEST(SparseNumber, BlanksBoundsAndMessages) {
  struct Case {
    const char* text;
    std::int64_t hi;
    const char* cleaned;
    int value;  // -1: refused
    const char* err;
  } cases[] = {
      {"1 0", 100, "10", 10, ""},
      {" 0 ", 100, "0", 0, ""},
      {"100", 100, "100", 100, ""},
      {"101", 100, "101", -1, "Cap\r\nmust not exceed 100"},
      {"-1", 100, "-1", -1, "Cap\r\nmust not be less than 0"},
      {"x1", 100, "x1", -1, "Cap\r\nmust be an integer"},
      {"", 100, "", -1, "Cap\r\nmust be an integer"},
      {"1.5", 100, "1.5", -1, "Cap\r\nmust be an integer"},
      {"99999", 2147483647, "99999", 99999, ""},
  };
  // The text is changed in place, so "1 0" becomes "10" before it is read. The upper bound is
  // inclusive: 100 passes, 101 does not. A refusal leaves v at its starting -7.
  for (const auto& c : cases) {
    std::string text = c.text, err;
    std::int32_t v = -7;
    EXPECT_EQ(ReadSparseNumber(text, 0, c.hi, "Cap", v, err), c.value >= 0) << c.text;
    EXPECT_EQ(text, c.cleaned);
    if (c.value >= 0) {
      EXPECT_EQ(v, c.value) << c.text;
    } else {
      EXPECT_EQ(err, c.err) << c.text;
      EXPECT_EQ(v, -7);
    }
  }
  const TSparseTableOptions t = SparseTableOptions({true, 3, 20, false, true});
  EXPECT_TRUE(t.SortByAbsVal);
  EXPECT_EQ(t.MaxEntries, 3);
  EXPECT_DOUBLE_EQ(t.MinEntryPct, 20);
  EXPECT_FALSE(t.IncludeRest);
}

}  // namespace

}  // namespace KX_TEST_FILE
