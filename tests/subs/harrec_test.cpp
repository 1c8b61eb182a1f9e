/*
 * Checks the binary records that the block writers put into a file and the block readers take
 * back, for vectors, strings, position and value pairs, and matrices. The layout tests write
 * through a writer, split the file into raw records and compare their header words with
 * hand-computed cuts. The damage tests go the other way: they write hand-made bytes, rewind, and
 * compare the reader's status text and the internalError flag, which lives in ZKRUN() and outlasts
 * a call. Positions given to the routines count from 1 while the vectors here are indexed from 0,
 * and matrices lie column by column.
 */
#include "subs/harrec.h"
#include "subs/zkrcon.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <numeric>

#include "har_testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using kx::testing::Bytes;

class HarRecTest : public kx::testing::HarTest {
 protected:
  // Reads the raw records of the file on unit from its start.
  std::vector<std::vector<unsigned char>> Records(int unit) {
    // The loop stops at the first nonzero return, so a read error ends the list just as the end of
    // the file does. Tests that compare the number of records notice a list that stopped early.
    RtRewind(unit);
    std::vector<std::vector<unsigned char>> all;
    std::vector<unsigned char> r;
    while (RtReadRecord(unit, r) == 0) all.push_back(r);
    // Leaves the unit at the first record again, so that a reader called next sees the whole file.
    RtRewind(unit);
    return all;
  }
  // Copies the four bytes out, because a byte buffer promises no alignment for an integer at this
  // offset. There is no bounds check: the record must hold at least at + 4 bytes.
  static std::int32_t Int(const std::vector<unsigned char>& r, std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, r.data() + at, 4);
    return v;
  }
};

// The refusals that still come with the internal-error banner: a record that
// does not fit the caller's array, or holds another header's prefix.
bool BannerExpected(const std::string& status) {
  // A status with TYPE: 3 counts whatever its position, which covers the vector reader's 240 and
  // the matrix reader's 310. The third text has no type or position, so it is compared whole.
  return status.find("TYPE: 3") != std::string::npos || status.find("POSITION: 225") != std::string::npos ||
         status == "E-Parameter value problem";
}

// A vector record is a 16-byte head (prefix, records remaining, total, count here) followed by the
// items. With a capacity of 8000 words the head takes 4, which leaves 7996 items: 7997 items need
// a second record for the last one, and 20000 are cut into 7996 + 7996 + 4008. An empty vector
// still takes one record, with count 0.
TEST_F(HarRecTest, VectorRecordsFollowTheCapacities) {
  struct Case {
    int n;
    std::vector<int> counts;
  } cases[] = {{0, {0}}, {7996, {7996}}, {7997, {7996, 1}}, {20000, {7996, 7996, 4008}}};
  for (const auto& c : cases) {
    Create(60, "v.bin");
    // At least one element, so that first position 1 lies inside the array even when no items are
    // written.
    std::vector<std::int32_t> v(static_cast<std::size_t>(std::max(c.n, 1)));
    std::iota(v.begin(), v.end(), 1);
    std::string st;
    WR1I1B(60, v, 1, c.n, 8000, "    ", st);
    ASSERT_EQ(st, "") << c.n;
    auto recs = Records(60);
    ASSERT_EQ(recs.size(), c.counts.size()) << c.n;
    for (std::size_t k = 0; k < recs.size(); ++k) {
      // The number includes the record itself: three records carry 3, 2, 1, and the last one
      // always carries 1.
      EXPECT_EQ(Int(recs[k], 4), static_cast<int>(recs.size() - k));  // records remaining
      EXPECT_EQ(Int(recs[k], 8), c.n);
      EXPECT_EQ(Int(recs[k], 12), c.counts[k]);
      EXPECT_EQ(recs[k].size(), 16u + 4u * static_cast<unsigned>(c.counts[k]));
    }
    // Reading starts at position 5, so the four elements in front act as guards and must still be
    // -7 afterwards.
    std::vector<std::int32_t> back(v.size() + 4, -7);
    // Starts at a value no file can give, so the empty case shows that the reader really stores 0.
    int count = -1;
    R1I1BD(60, back, "MMX", 5, count, "    ", st);
    ASSERT_EQ(st, "");
    EXPECT_EQ(count, c.n);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back[static_cast<std::size_t>(i)], -7);
    for (int i = 0; i < c.n; ++i) ASSERT_EQ(back[static_cast<std::size_t>(i + 4)], i + 1);
    RtClose(60, true);
  }
}

// Strings of 12 characters go 2499 to a record, although 2500 of them would fill exactly 30000
// bytes. Pairs take two words each and go 3996 to a record, so 4000 pairs leave 4 for the second.
TEST_F(HarRecTest, StringsAndPairsUseTheirOwnCapacities) {
  Create(61, "s.bin");
  std::vector<std::string> names(2500);
  for (int i = 0; i < 2500; ++i) names[static_cast<std::size_t>(i)] = "e" + std::to_string(i + 1);
  std::string st;
  WR1C1B(61, names, 12, 1, 2500, 30000, "    ", st);
  ASSERT_EQ(st, "");
  auto recs = Records(61);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(Int(recs[0], 12), 2499);
  EXPECT_EQ(Int(recs[1], 12), 1);
  // Read 12 characters into elements of 20: characters 13 to 20 keep what they held.
  std::vector<std::string> into(2500, std::string(20, '#'));
  int count = 0;
  XMRCBD(61, into, 20, "MMEL", 1, 12, count, "    ", st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(count, 2500);
  EXPECT_EQ(into[2499], "e2500       ########");

  Create(62, "p.bin");
  std::vector<std::int32_t> pos(4000);
  std::vector<float> val(4000);
  for (int i = 0; i < 4000; ++i) {
    // Whole numbers and halves of this size are exact in a float, so the values read back can be
    // compared for equality.
    pos[static_cast<std::size_t>(i)] = 3 * i + 1;
    val[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(i);
  }
  WR1IRB(62, 4000, pos, val, 1, 4000, st);
  ASSERT_EQ(st, "");
  recs = Records(62);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(Int(recs[0], 12), 3996);
  EXPECT_EQ(Int(recs[1], 12), 4);
  std::vector<std::int32_t> p2(4000);
  std::vector<float> v2(4000);
  count = 4000;
  RD1IRB(62, 4000, p2, v2, 1, count, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(p2, pos);
  EXPECT_EQ(v2, val);
}

TEST_F(HarRecTest, EmptyVectorAndCountOnlyPairs) {
  Create(63, "e.bin");
  std::vector<std::int32_t> none(3, 9);
  std::vector<float> fnone(3, 9.0f);
  std::string st;
  WR1IRB(63, 0, none, fnone, 1, 0, st);
  ASSERT_EQ(st, "");
  auto recs = Records(63);
  ASSERT_EQ(recs.size(), 1u);
  // The whole record is compared, which also shows that nothing follows the head when there are no
  // pairs.
  EXPECT_EQ(recs[0], (Bytes().S("    ").I(1).I(0).I(0).b));
  int count = 0;
  RD1IRB(63, 3, none, fnone, 1, count, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(none, std::vector<std::int32_t>(3, 9));
}

TEST_F(HarRecTest, DamagedVectorRecordsAreRefusedBeforeStoring) {
  // Each case is a list of raw records, with the head words in the order remaining, total, count.
  // In the first, remaining stays at 2 where the second record should say 1. In the last, each
  // count fits the total of 2, but together they bring 4 items, so only a running sum can notice
  // it. The same oversized total of 9 is given to both readers, since they report it with
  // different texts.
  struct Case {
    const char* what;
    std::vector<std::vector<unsigned char>> recs;
    bool rd;  // RD1I1B rather than R1I1BD
    const char* status;
  } cases[] = {
      {"count not falling", {Bytes().S("    ").I(2).I(2).I(1).I(5).b, Bytes().S("    ").I(2).I(2).I(1).I(6).b}, false,
       "E--TYPE: 2  POSITION: 230"},
      {"counts short of total", {Bytes().S("    ").I(1).I(3).I(2).I(5).I(6).b}, false, "E--TYPE: 4  POSITION: 260"},
      {"wrong prefix", {Bytes().S("ABCD").I(1).I(1).I(1).I(5).b}, false, "E--TYPE: 2  POSITION: 225"},
      {"count above total", {Bytes().S("    ").I(1).I(1).I(2).I(5).I(6).b}, false, "E--TYPE: 1  POSITION: 220"},
      {"lying count: record holds fewer items", {Bytes().S("    ").I(1).I(3).I(3).I(5).b}, false, "E-Read error"},
      {"total beyond the array", {Bytes().S("    ").I(1).I(9).I(0).b}, false, "E-Parameter value problem"},
      {"total beyond the array, coded", {Bytes().S("    ").I(1).I(9).I(0).b}, true, "E--TYPE: 3  POSITION: 240"},
      {"end of file inside", {Bytes().S("    ").I(2).I(2).I(1).I(5).b}, false, "E--END OF FILE DURING READ"},
      {"more items than total over records",
       {Bytes().S("    ").I(2).I(2).I(2).I(5).I(6).b, Bytes().S("    ").I(1).I(2).I(2).I(7).I(8).b}, false,
       "E--TYPE: 4  POSITION: 260"},
  };
  for (const auto& c : cases) {
    Create(64, "d.bin");
    for (const auto& r : c.recs) WriteRaw(64, r);
    RtRewind(64);
    std::vector<std::int32_t> arr(3, -1);
    int count = 0;
    std::string st;
    // The flag would otherwise carry over from the case before and hide a missing or an extra
    // banner.
    ZKRUN().internalError = false;
    if (c.rd) RD1I1B(64, arr, 1, count, "    ", st);
    else R1I1BD(64, arr, "MMX", 1, count, "    ", st);
    EXPECT_EQ(st, c.status) << c.what;
    EXPECT_EQ(ZKRUN().internalError, BannerExpected(c.status)) << c.what;
    RtClose(64, true);
  }
}

TEST_F(HarRecTest, MatricesAreCutIntoColumnBlocksAndPieces) {
  // A matrix record has a head of eight words and is seen here to hold at most 7991 values. With
  // 100 rows that gives 79 whole columns (7900 values), so 200 columns are cut into 79 + 79 + 42.
  // A column of 7992 rows no longer fits and is cut itself, its pieces following each other before
  // the next column starts. With no rows, one record remains, whose row range 1 to 0 is empty.
  struct Case {
    int m, n;
    std::vector<std::array<int, 5>> rects;  // remaining, a, b, e, f
  } cases[] = {
      {100, 200, {{3, 1, 100, 1, 79}, {2, 1, 100, 80, 158}, {1, 1, 100, 159, 200}}},
      {7991, 3, {{3, 1, 7991, 1, 1}, {2, 1, 7991, 2, 2}, {1, 1, 7991, 3, 3}}},
      {7992, 3,
       {{6, 1, 7991, 1, 1}, {5, 7992, 7992, 1, 1}, {4, 1, 7991, 2, 2}, {3, 7992, 7992, 2, 2},
        {2, 1, 7991, 3, 3}, {1, 7992, 7992, 3, 3}}},
      {0, 5, {{1, 1, 0, 1, 5}}},
  };
  for (const auto& c : cases) {
    Create(65, "m.bin");
    std::vector<float> a(static_cast<std::size_t>(std::max(c.m * c.n, 1)));
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>(i) * 0.25f;
    std::string st;
    XW1R2B(65, a, 1, c.m, c.n, 8000, "    ", st);
    ASSERT_EQ(st, "");
    auto recs = Records(65);
    ASSERT_EQ(recs.size(), c.rects.size()) << c.m;
    for (std::size_t k = 0; k < recs.size(); ++k) {
      EXPECT_EQ(Int(recs[k], 4), c.rects[k][0]);
      EXPECT_EQ(Int(recs[k], 8), c.m);
      EXPECT_EQ(Int(recs[k], 12), c.n);
      // The rectangle's four words lie at bytes 16, 20, 24 and 28, after the two sizes.
      for (int q = 1; q < 5; ++q) EXPECT_EQ(Int(recs[k], 12 + 4 * static_cast<std::size_t>(q)), c.rects[k][static_cast<std::size_t>(q)]);
    }
    std::vector<float> b(a.size(), -1.0f);
    int rows = -1, cols = -1;
    XR2R1B(65, b, 1, rows, cols, "    ", st);
    ASSERT_EQ(st, "");
    EXPECT_EQ(rows, c.m);
    EXPECT_EQ(cols, c.n);
    // For the empty matrix, a holds a single 0 and b a single -1 that no value replaces, so the
    // two differ by design.
    if (c.m * c.n > 0) {
      EXPECT_EQ(b, a);
    }
    RtClose(65, true);
  }
}

TEST_F(HarRecTest, MatrixSectionsLandInTheirPlace) {
  Create(66, "sec.bin");
  std::vector<float> a(25);
  for (int i = 0; i < 25; ++i) a[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
  std::string st;
  XW2R2B(66, 5, 5, a, 3, 2, 2, 2, 8000, "    ", st);  // rows 3-4, columns 2-3
  ASSERT_EQ(st, "");
  auto recs = Records(66);
  ASSERT_EQ(recs.size(), 1u);
  // The row range in the record counts within the section, 1 to 2, and not within the array it was
  // cut from, 3 to 4. That is why a reader can place it anywhere.
  EXPECT_EQ(Int(recs[0], 16), 1);
  EXPECT_EQ(Int(recs[0], 20), 2);
  std::vector<float> big(100, 0.0f);
  int rows = 0, cols = 0;
  XR2R2B(66, 10, 10, big, 6, 7, rows, cols, "    ", st);
  ASSERT_EQ(st, "");
  // (6,7)=a(3,2)=8, (7,7)=a(4,2)=9, (6,8)=a(3,3)=13, (7,8)=14; nothing else.
  std::vector<float> want(100, 0.0f);
  // Element (row, column) of the 10 by 10 array is at (row - 1) + 10 * (column - 1), so (6,7) is 5
  // + 60.
  want[5 + 60] = 8;
  want[6 + 60] = 9;
  want[5 + 70] = 13;
  want[6 + 70] = 14;
  EXPECT_EQ(big, want);

  Create(67, "ivec.bin");
  std::vector<std::int32_t> iv(20);
  std::iota(iv.begin(), iv.end(), 1);
  XW1I2B(67, iv, 11, 2, 3, 8000, "    ", st);
  ASSERT_EQ(st, "");
  recs = Records(67);
  std::vector<std::int32_t> vals(6);
  // The values start at byte 32, behind the eight head words. Each equals its position in iv, so a
  // start at 11 must give 11 to 16.
  std::memcpy(vals.data(), recs[0].data() + 32, 24);
  EXPECT_EQ(vals, (std::vector<std::int32_t>{11, 12, 13, 14, 15, 16}));
}

TEST_F(HarRecTest, DamagedMatrixRecordsStoreNothing) {
  auto head = [](int r, int m, int n, int a, int b, int e, int f) {
    return Bytes().S("    ").I(r).I(m).I(n).I(a).I(b).I(e).I(f);
  };
  // The cases with INT_MIN make a size or the end of a range so low that subtracting 1 from it
  // overflows an int. They expect an ordinary refusal, also where the other size is 0 and there
  // would be no values to read.
  struct Case {
    const char* what;
    std::vector<std::vector<unsigned char>> recs;
    const char* status;
  } cases[] = {
      {"matrix too large for the leading dimension", {head(1, 3, 4, 1, 3, 1, 4).b}, "E--TYPE: 3  POSITION: 310"},
      {"rectangle beyond the rows", {head(1, 2, 2, 1, 3, 1, 2).F(1).F(2).F(3).F(4).F(5).F(6).b},
       "E--TYPE: 2  POSITION: 260"},
      {"count not falling", {head(2, 2, 2, 1, 2, 1, 1).F(1).F(2).b, head(2, 2, 2, 1, 2, 2, 2).F(3).F(4).b},
       "E--TYPE: 2  POSITION: 210"},
      {"fewer values than the matrix", {head(1, 2, 2, 1, 2, 1, 1).F(1).F(2).b}, "E--TYPE: 4  POSITION: 360"},
      {"record shorter than its rectangle", {head(1, 2, 2, 1, 2, 1, 2).F(1).b}, "E--READ ERROR"},
      {"end of file inside", {head(2, 2, 2, 1, 2, 1, 1).F(1).F(2).b}, "E--END OF FILE DURING READ"},
      {"negative row count", {head(1, INT_MIN, 0, 1, INT_MIN, 1, 0).b}, "E--TYPE: 2  POSITION: 280"},
      {"negative column count", {head(1, 0, INT_MIN, 1, 0, 1, INT_MIN).b}, "E--TYPE: 2  POSITION: 290"},
      {"no rows, a row range ending at the least integer", {head(1, 0, 2, 1, INT_MIN, 1, 2).b},
       "E--TYPE: 2  POSITION: 240"},
      {"no columns, a column range ending at the least integer", {head(1, 2, 0, 1, 2, 1, INT_MIN).b},
       "E--TYPE: 2  POSITION: 250"},
  };
  for (const auto& c : cases) {
    Create(68, "dm.bin");
    for (const auto& r : c.recs) WriteRaw(68, r);
    RtRewind(68);
    std::vector<float> arr(4, -1.0f);
    int rows = 0, cols = 0;
    std::string st;
    ZKRUN().internalError = false;
    XR2R2B(68, 2, 2, arr, 1, 1, rows, cols, "    ", st);
    EXPECT_EQ(st, c.status) << c.what;
    // Numbers of the file that do not fit together are the file's damage, not
    // the program's error: no internal-error banner.
    EXPECT_EQ(ZKRUN().internalError, BannerExpected(c.status)) << c.what;
    // The array is compared only where the first head is already out of bounds. In a case such as
    // "end of file inside" the first record is sound, and whether its values 1 and 2 were stored
    // is left open.
    if (std::string(c.what).find("leading") != std::string::npos ||
        std::string(c.what).find("beyond") != std::string::npos) {
      EXPECT_EQ(arr, std::vector<float>(4, -1.0f)) << c.what;
    }
    RtClose(68, true);
  }
}

TEST_F(HarRecTest, WriterEntryTests) {
  Create(69, "w.bin");
  std::vector<std::int32_t> v(5);
  std::vector<std::string> s(5, "abc");
  std::string st;
  // Four items from position 3 would end at position 6 of an array of 5.
  WR1I1B(69, v, 3, 4, 8000, "    ", st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 140");
  st.clear();
  // An empty vector whose first position lies outside: XMPWCB refuses, WR1C1B accepts.
  XMPWCB(69, s, 3, 9, 0, 3, 30000, "    ", st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 120");
  st.clear();
  WR1C1B(69, s, 3, 9, 0, 30000, "    ", st);
  EXPECT_EQ(st, "");
  // Two rows from row 2 would reach row 3 of an array with 2 rows.
  XW2I2B(69, 2, 2, v, 2, 1, 2, 1, 8000, "    ", st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 170");
}

}  // namespace

}  // namespace KX_TEST_FILE
