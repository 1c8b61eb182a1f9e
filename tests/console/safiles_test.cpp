/*
 * Checks the readers and writers of number files: fixed-width fields, free-form lists, and shock
 * sections made of triplets. Open puts literal text in a file and attaches it to unit 40, and the
 * calls of a test then read on from where the one before stopped, so their order matters. Unit 41
 * takes the files that the writers produce, which are rewound or closed before they are read back.
 */
#include "console/safiles.h"

#include "console/freeread.h"
#include "subs/runtime.h"
#include "subs/zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class SafilesTest : public ZkFixture {
 protected:
  void Open(const std::string& text) {
    Write("f.txt", text);
    // Closing unit 40 first lets one test call Open several times. The ASSERT below returns from
    // Open only, so the test body still goes on after a failure.
    RtClose(40, false);
    ASSERT_EQ(RtOpen(40, "f.txt", RtStatus::Old, false, true), 0);
  }
};

TEST_F(SafilesTest, FixedFields) {
  // Digits without a decimal point are scaled by 1e-9: 123456789 gives 0.123456789, and -5E2 gives
  // -5 * 1e-9 * 100 = -5e-7. A blank field is 0, D works like E, and +003 is an exponent even
  // without a letter.
  const std::pair<const char*, double> cases[] = {
      {"      1.25000000", 1.25},  {"       123456789", 0.123456789}, {"                ", 0.0},
      {"   -2.500000E+02", -250},  {"    1.500000D-01", 0.15},        {"   1.2345678+003", 1234.5678},
      {"           -5E2", -5e-7}, {"     0.000000000", 0.0},
  };
  for (const auto& [field, want] : cases) {
    double v = -1;
    EXPECT_TRUE(SaFixedField(field, v)) << field;
    EXPECT_DOUBLE_EQ(v, want) << field;
  }
  double v = 0;
  EXPECT_FALSE(SaFixedField("   abc", v));
}

TEST_F(SafilesTest, FiftyThreeValuesTakeElevenLines) {
  std::string text;
  for (int i = 1; i <= 53; ++i) {
    char b[20];
    std::snprintf(b, sizeof b, "%16.6f", i * 0.5);
    text += b;
    // Ten full lines of five and one of three make the 11 lines; reading "after" next shows that
    // no line too many or too few was used.
    if (i % 5 == 0 || i == 53) text += "\n";
  }
  text += "after\n";
  Open(text);
  std::vector<double> v;
  ASSERT_EQ(SaReadFixedValues(40, 53, v), 0);
  ASSERT_EQ(v.size(), 53u);
  EXPECT_DOUBLE_EQ(v[52], 26.5);
  std::string line;
  ASSERT_EQ(RtReadLine(40, line), 0);
  EXPECT_EQ(line, "after");
}

TEST_F(SafilesTest, ACountBeyondTheFileEndsAtItsEnd) {
  // The count is the file's own word: storage follows the values actually read.
  Open("      1.25000000      2.50000000\n");
  std::vector<double> v;
  EXPECT_EQ(SaReadFixedValues(40, 10000000, v), kRtEof);
  EXPECT_LT(v.capacity(), 1000u);
}

TEST_F(SafilesTest, FreeFormReadStatements) {
  // Weights: each line is its own read statement, so extra values are skipped.
  Open("0.25 0.5\n1.0\n");
  std::vector<double> w;
  ASSERT_EQ(FreeReadReals(40, 1, w), 0);
  EXPECT_EQ(w[0], 0.25);
  ASSERT_EQ(FreeReadReals(40, 1, w), 0);
  EXPECT_EQ(w[0], 1.0);
  EXPECT_EQ(FreeReadReals(40, 1, w), kRtEof);
  // Values may spread over lines, with repeats; calculation numbers on one line.
  Open("3\n1.5,\n 2*2.5D0\n2 4\n");
  int n = 0;
  ASSERT_EQ(SaReadInt(40, n), 0);
  ASSERT_EQ(FreeReadReals(40, n, w), 0);
  EXPECT_EQ(w, (std::vector<double>{1.5, 2.5, 2.5}));
  std::vector<int> c;
  ASSERT_EQ(FreeReadInts(40, 2, c), 0);
  EXPECT_EQ(c, (std::vector<int>{2, 4}));
  Open("1 x\n");
  EXPECT_EQ(FreeReadReals(40, 2, w), kRtErrListItem);
}

TEST_F(SafilesTest, ShockSectionsAndWritersReadBack) {
  Open("-1\n 1 1 0.5\n 1 3 2.0\n 2 1 -1.0\n 0 0 0.0\n 2\n 7.0 8.0\n");
  int first = 0, s = 0;
  ASSERT_EQ(SaReadInt(40, first), 0);
  EXPECT_EQ(first, -1);
  // The closing zero triplet is not counted. Counting reads through the section, so the unit is
  // rewound and the -1 read again before the triplets are stored.
  ASSERT_EQ(SaCountShocks(40, s), 0);
  EXPECT_EQ(s, 3);
  ASSERT_EQ(RtRewind(40), 0);
  SaShocks sh;
  sh.present = true;
  sh.s = s;
  ASSERT_EQ(SaReadInt(40, first), 0);
  // Asking for s + 1 = 4 triplets takes in the closing zeros as index 3.
  ASSERT_EQ(SaReadTriplets(40, 0, s + 1, sh), 0);
  EXPECT_TRUE(SaIsZeroTriplet(sh, 3));
  EXPECT_TRUE(SaAscending(sh));
  std::swap(sh.comp[0], sh.comp[1]);
  EXPECT_FALSE(SaAscending(sh));
  std::swap(sh.comp[0], sh.comp[1]);
  // Both layouts written and read back; doubles keep every digit.
  const std::vector<double> vals = {1.0 / 3.0, -2e-300, 12345.678901234567, 0};
  sh.val[0] = 0.1;
  for (int layout = 0; layout < 2; ++layout) {
    RtClose(41, false);
    ASSERT_EQ(RtOpen(41, "o.txt", RtStatus::Replace, true, true), 0);
    // Layout 0 writes no count but a closing zero triplet, so 4 triplets are read back; layout 1
    // writes the count 3 and just three triplets.
    ASSERT_EQ(layout == 0 ? SaWriteMoments(41, sh, vals) : SaWriteValues(41, sh, vals), 0);
    RtRewind(41);
    ASSERT_EQ(SaReadInt(41, first), 0);
    EXPECT_EQ(first, -1);
    SaShocks back;
    if (layout == 0) {
      ASSERT_EQ(SaCountShocks(41, back.s), 0);
      EXPECT_EQ(back.s, 3);
      RtRewind(41);
      SaReadInt(41, first);
      ASSERT_EQ(SaReadTriplets(41, 0, 4, back), 0);
      EXPECT_TRUE(SaIsZeroTriplet(back, 3));
    } else {
      ASSERT_EQ(SaReadInt(41, back.s), 0);
      EXPECT_EQ(back.s, 3);
      ASSERT_EQ(SaReadTriplets(41, 0, 3, back), 0);
    }
    EXPECT_EQ(back.val[0], 0.1);
    EXPECT_EQ(back.comp[1], 3);
    int n = 0;
    ASSERT_EQ(SaReadInt(41, n), 0);
    std::vector<double> v;
    ASSERT_EQ(FreeReadReals(41, n, v), 0);
    EXPECT_EQ(v, vals);
  }
  // Without a shock section only the count and the values.
  SaShocks none;
  RtClose(41, false);
  ASSERT_EQ(RtOpen(41, "p.txt", RtStatus::Replace, true, true), 0);
  ASSERT_EQ(SaWriteValues(41, none, {2.0}), 0);
  RtClose(41, false);
  // Sixteen decimals give 17 significant digits, enough for a double to read back unchanged.
  EXPECT_EQ(Slurp("p.txt"), " 1\n 2.0000000000000000E+00\n");
}

}  // namespace

}  // namespace KX_TEST_FILE
