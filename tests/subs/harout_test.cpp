/*
 * Writes real arrays and set information and checks the records that reach the file. The tests
 * look into raw records for counts, bounds and positions, and some read the values back with
 * RD7RB1 to see that writer and reader agree. A box describes the part of an array to write by its
 * storage extents, lower corner and sizes. The counts in the data records run down to 1, which
 * marks the end of an array. The last two tests check formatted text and write no file.
 */
#include "subs/harout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "subs/har_testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class HarOutTest : public kx::testing::HarTest {
 protected:
  // Rewinds again at the end, so that a test can hand the unit straight to a reader.
  std::vector<std::vector<unsigned char>> Records(int unit) {
    RtRewind(unit);
    std::vector<std::vector<unsigned char>> all;
    std::vector<unsigned char> r;
    while (RtReadRecord(unit, r) == 0) all.push_back(r);
    RtRewind(unit);
    return all;
  }
  // Takes integer k, counted from 0, after the 4-character prefix. In a full-storage record
  // integer 0 is the number of records left.
  static std::int32_t Int(const std::vector<unsigned char>& r, std::size_t k) {
    std::int32_t v;
    std::memcpy(&v, r.data() + 4 + 4 * k, 4);
    return v;
  }
  // The storage extent is at least 1 even for a size of 0. The box refers to v and does not copy
  // it, so v must outlive the box.
  static ZkBox7 Box(const std::vector<float>& v, ZkDims7 n) {
    ZkBox7 b;
    b.arr = v;
    for (int k = 0; k < 7; ++k) b.d[static_cast<std::size_t>(k)] = std::max(n[static_cast<std::size_t>(k)], 1);
    b.n = n;
    return b;
  }
};

TEST_F(HarOutTest, FullStorageBlocks) {
  // At a record limit of 8000 a block takes at most 7996 values. For 100 x 50 x 3, two layers
  // would be 10000, so each of 3 blocks holds one layer, and with the dimension record that makes
  // 7 records. In the third case one step of the last dimension is 2000 values, so three steps fit
  // and four, at 8000, do not. An empty array still gets one block, with an upper bound of 0.
  struct Case {
    ZkDims7 n;
    int records;
    // bounds of dimensions 1..7 of the first and last block, as (lower, upper)
    std::vector<std::int32_t> first, last;
  } cases[] = {
      {{100, 50, 3, 1, 1, 1, 1}, 7, {1, 100, 1, 50, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 100, 1, 50, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1}},
      {{20000, 1, 1, 1, 1, 1, 1}, 7, {1, 7996, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {15993, 20000, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {{10, 10, 20, 1, 1, 1, 6}, 5, {1, 10, 1, 10, 1, 20, 1, 1, 1, 1, 1, 1, 1, 3}, {1, 10, 1, 10, 1, 20, 1, 1, 1, 1, 1, 1, 4, 6}},
      {{2, 3, 1, 1, 1, 1, 1}, 3, {1, 2, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 2, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {{4, 0, 2, 1, 1, 1, 1}, 3, {1, 4, 1, 0, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 4, 1, 0, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    std::int64_t total = 1;
    for (auto v : c.n) total *= v;
    std::vector<float> v(static_cast<std::size_t>(std::max<std::int64_t>(total, 1)));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i);
    Create(90, "full.bin");
    std::string st;
    WR7RM(90, "seq", "    ", 0, Box(v, c.n), 8000, st);
    ASSERT_EQ(st, "");
    auto recs = Records(90);
    ASSERT_EQ(static_cast<int>(recs.size()), c.records) << c.n[0];
    for (int k = 0; k < c.records; ++k) EXPECT_EQ(Int(recs[static_cast<std::size_t>(k)], 0), c.records - k);
    // The last two records are the bounds and the values of the final block, hence size - 2.
    for (int q = 0; q < 14; ++q) {
      EXPECT_EQ(Int(recs[1], static_cast<std::size_t>(1 + q)), c.first[static_cast<std::size_t>(q)]);
      EXPECT_EQ(Int(recs[recs.size() - 2], static_cast<std::size_t>(1 + q)), c.last[static_cast<std::size_t>(q)]);
    }
    // Read back with the reader: the same values in the same order.
    std::vector<float> back(v.size(), -1.0f);
    ZkDims7 d{};
    RD7RB1(90, "    ", back, 1, d, st);
    ASSERT_EQ(st, "");
    if (total > 0) {
      EXPECT_EQ(back, v);
    }
    RtClose(90, true);
  }
  std::string st;
  Create(91, "small.bin");
  std::vector<float> v(1);
  WR7RM(91, "seq", "    ", 0, Box(v, {1, 1, 1, 1, 1, 1, 1}), 4, st);
  EXPECT_EQ(st, "E-MMRECL too small");
  EXPECT_TRUE(Records(91).empty());
}

TEST_F(HarOutTest, BoxInsideALargerArray) {
  // A 4x5 array; the box is rows 2-3, columns 3-5.
  std::vector<float> a(20);
  for (int i = 0; i < 20; ++i) a[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
  ZkBox7 b;
  b.arr = a;
  b.d = {4, 5, 1, 1, 1, 1, 1};
  // Stored by columns, place (r, c) holds r + 4 * (c - 1). The box therefore yields 10 and 11,
  // then 14 and 15, then 18 and 19.
  b.l = {2, 3, 1, 1, 1, 1, 1};
  b.n = {2, 3, 1, 1, 1, 1, 1};
  Create(92, "box.bin");
  std::string st;
  WR7RM(92, "seq", "    ", 0, b, 8000, st);
  ASSERT_EQ(st, "");
  std::vector<float> back(6);
  ZkDims7 d{};
  RtRewind(92);
  RD7RB1(92, "    ", back, 1, d, st);
  EXPECT_EQ(back, (std::vector<float>{10, 11, 14, 15, 18, 19}));
  Create(93, "boxsp.bin");
  a[9] = 0.0f;  // (2,3) of the array, position 1 of the box
  // The box refers to a, so it sees the new zero without being set up again. Five entries remain,
  // and the count passed in must match them.
  WR7RSP(93, b, 5, st);
  ASSERT_EQ(st, "");
  auto recs = Records(93);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(Int(recs[1], 3), 2);  // first position
  b.l[1] = 4;                     // now reaching past the array
  WR7RSP(93, b, 5, st);
  EXPECT_EQ(st, "E-Box outside the array");
}

TEST_F(HarOutTest, SparseEntries) {
  std::vector<float> v(6, 0.0f);
  v[1] = 4.0f;   // (2,1)
  v[5] = -1.0f;  // (3,2)
  v[3] = -0.0f;
  Create(94, "sp.bin");
  std::string st;
  WR7RSP(94, Box(v, {3, 2, 1, 1, 1, 1, 1}), 2, st);
  ASSERT_EQ(st, "");
  auto recs = Records(94);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(Int(recs[0], 0), 2);
  EXPECT_EQ(Int(recs[0], 1), 4);
  EXPECT_EQ(Int(recs[0], 2), 4);
  EXPECT_EQ(recs[0].size(), 96u);
  EXPECT_EQ(Int(recs[1], 3), 2);
  EXPECT_EQ(Int(recs[1], 4), 6);
  // NaN is not zero, so there are now three entries against a count of 2, and the writer refuses
  // the mismatch.
  v[2] = std::nanf("");
  WR7RSP(94, Box(v, {3, 2, 1, 1, 1, 1, 1}), 2, st);
  EXPECT_EQ(st, "E-Bad NUMNZThisHA count");
}

TEST_F(HarOutTest, SparseEntriesOfABoxOverManyRecords) {
  // A 37 x 700 box inside a 40 x 700 array: runs that are no multiple of
  // eight, entries over several records, NaN kept, both zeros dropped.
  const int rows = 40, cols = 700;
  std::vector<float> v(static_cast<std::size_t>(rows * cols), 0.0f);
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Later lines win: index 33 ends as -0.0, and index 0 matches all three tests and ends as NaN.
    if (i % 3 == 0) v[i] = static_cast<float>(i) + 0.5f;
    if (i % 11 == 0) v[i] = -0.0f;
    if (i % 97 == 0) v[i] = std::nanf("");
  }
  ZkBox7 b = Box(v, {37, cols, 1, 1, 1, 1, 1});
  b.d[0] = rows;
  b.l[0] = 2;
  std::vector<std::pair<std::int32_t, float>> want;
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < 37; ++r) {
      // The extra 1 in the index is there because the box starts at row 2, while the position
      // counts within the 37 rows of the box. The test x != 0.0f drops both zeros and keeps NaN.
      const float x = v[static_cast<std::size_t>(c * rows + r + 1)];
      if (x != 0.0f) want.emplace_back(c * 37 + r + 1, x);
    }
  Create(96, "spbig.bin");
  std::string st;
  WR7RSP(96, b, static_cast<int>(want.size()), st);
  ASSERT_EQ(st, "");
  std::vector<std::pair<std::int32_t, float>> got;
  auto recs = Records(96);
  ASSERT_GT(recs.size(), 2u);
  for (std::size_t q = 1; q < recs.size(); ++q) {
    // The head record is not part of the countdown: the first entry record carries size - 1, the
    // last one 1.
    EXPECT_EQ(Int(recs[q], 0), static_cast<std::int32_t>(recs.size() - q));
    const int k = Int(recs[q], 2);
    for (int i = 0; i < k; ++i) {
      float x;
      std::memcpy(&x, recs[q].data() + 16 + 4 * (k + i), 4);
      got.emplace_back(Int(recs[q], 3 + static_cast<std::size_t>(i)), x);
    }
  }
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got[i].first, want[i].first) << i;
    if (std::isnan(want[i].second)) EXPECT_TRUE(std::isnan(got[i].second)) << i;
    else EXPECT_EQ(got[i].second, want[i].second) << i;
  }
}

TEST_F(HarOutTest, StorageChoice) {
  // Sizes as rows by columns; the non-zero values first or last. The count
  // stops once a box is plainly dense, so the dense part comes first in some.
  struct Case {
    // Sparse storage needs this switch on and at most 40 percent non-zero values: 40 of 100 and 2
    // of 7 pass, while 41 of 100 and 3 of 7, about 43 percent, do not. An empty array is written
    // in full storage.
    bool whs;
    int nonzero;
    int rows, cols;
    bool last;
    const char* storage;
  } cases[] = {{false, 1, 100, 1, false, "FULL"}, {true, 40, 100, 1, false, "SPSE"},
               {true, 41, 100, 1, false, "FULL"}, {true, 0, 100, 1, false, "SPSE"},
               {true, 0, 0, 1, false, "FULL"},    {true, 2, 7, 1, false, "SPSE"},
               {true, 3, 7, 1, false, "FULL"},    {true, 41, 10, 10, false, "FULL"},
               {true, 41, 10, 10, true, "FULL"},  {true, 40, 10, 10, true, "SPSE"},
               {true, 40, 1, 100, false, "SPSE"}, {true, 41, 1, 100, true, "FULL"}};
  for (const auto& c : cases) {
    ZKRUN().writeSparse = c.whs;
    const int size = c.rows * c.cols;
    std::vector<float> v(static_cast<std::size_t>(std::max(size, 1)), 0.0f);
    for (int i = 0; i < c.nonzero; ++i) v[static_cast<std::size_t>(c.last ? size - 1 - i : i)] = 1.0f;
    Create(95, "st.bin");
    std::string st;
    PUT7R(95, "REAL", Box(v, {c.rows, c.cols, 1, 1, 1, 1, 1}), "real", 8000, false, st);
    ASSERT_EQ(st, "");
    auto recs = Records(95);
    const std::string what = std::to_string(c.nonzero) + " of " + std::to_string(c.rows) + "x" +
                             std::to_string(c.cols) + (c.last ? " last" : " first");
    EXPECT_EQ(std::string(recs[1].begin() + 6, recs[1].begin() + 10), c.storage) << what;
    EXPECT_EQ(std::string(recs[1].begin() + 4, recs[1].begin() + 6), "RL");
    if (std::string(c.storage) == "SPSE") {
      // The sparse head record carries the whole count.
      std::int32_t n = 0;
      std::memcpy(&n, recs[2].data() + 4, 4);
      EXPECT_EQ(n, c.nonzero) << what;
    }
    RtClose(95, true);
  }
}

TEST_F(HarOutTest, RefusedSetInformationLeavesNothingOnFile) {
  std::vector<std::string> list{"a", "b", "c", "A", "B", "X", "q"};
  // Set names and elements compare without case. At size 3, REG has a, b, c and reg has A, B, X,
  // so the third pair differs; at size 2 they agree. COM from place 4 with 5 elements would need
  // place 8 of a list of 7. In the last case the u argument gives no elements, so the k argument
  // alone supplies the set.
  struct Case {
    const char* what;
    std::vector<std::string> sets;
    std::string status;
    ZkDims7 n;
    std::vector<std::int32_t> elad;
    bool argsKnown;
    const char* result;
  } cases[] = {
      {"different elements", {"REG", "reg"}, "kk", {3, 3, 1, 1, 1, 1, 1}, {1, 4}, false, "E-Set has different elements in 2 places"},
      {"same set, case apart", {"REG", "reg"}, "kk", {2, 2, 1, 1, 1, 1, 1}, {1, 4}, false, ""},
      {"sizes differ", {"REG", "REG"}, "kk", {3, 4, 1, 1, 1, 1, 1}, {1, 1}, false, "E-Size mismatch for arguments over same set"},
      {"bad status", {"REG", "COM"}, "kn", {3, 2, 1, 1, 1, 1, 1}, {1, 4}, false, "E-Unexpected STELST n"},
      {"arguments known, extra dimension", {"REG", "COM"}, "kk", {3, 2, 2, 1, 1, 1, 1}, {1, 4}, true, "E-ACDIM,ARDIM problem"},
      {"element outside list", {"REG", "COM"}, "ke", {3, 1, 1, 1, 1, 1, 1}, {1, 9}, false, "E-Unexpected ELAD"},
      {"set range past the list", {"REG", "COM"}, "kk", {3, 5, 1, 1, 1, 1, 1}, {1, 4}, false, "E--TYPE: 1  POSITION: 140"},
      {"earlier u, later k", {"REG", "REG"}, "uk", {3, 3, 1, 1, 1, 1, 1}, {0, 1}, false, ""},
  };
  for (const auto& c : cases) {
    ZkSetArgs sa;
    sa.argsKnown = c.argsKnown;
    sa.acdim = 2;
    sa.coeffName = "COEF";
    sa.setsKnown = true;
    sa.setNames = c.sets;
    sa.stelst = c.status;
    sa.sizes = {c.n[0], c.n[1]};
    sa.elad = c.elad;
    sa.list = list;
    std::vector<float> v(30, 1.0f);
    Create(96, "sets.bin");
    std::string st;
    PUT7RE(96, "SETS", Box(v, c.n), true, sa, "sets", 8000, false, st);
    EXPECT_EQ(st, c.result) << c.what;
    auto recs = Records(96);
    // A non-empty expected status means a refusal. No record may then be on the file, not even the
    // name, so the checks must run before writing starts.
    if (*c.result) {
      EXPECT_TRUE(recs.empty()) << c.what;
    } else {
      ASSERT_GE(recs.size(), 3u);
      EXPECT_EQ(Int(recs[2], 0), 1) << c.what;  // one distinct known set
    }
    RtClose(96, true);
  }
  EXPECT_NE(Out().find("different sizes, namely 3 and 4."), std::string::npos);
}

TEST_F(HarOutTest, DimensionTexts) {
  // With -1 the number of dimensions is taken from the last size that is not 1, and is at least 1,
  // so 1x3 keeps its leading 1. The text 12x34 needs five characters and is refused in a room of
  // three.
  struct Case {
    int acdim;
    ZkDims7 n;
    std::size_t room;
    int acdimOut;
    const char* text;
    const char* status;
  } cases[] = {
      {-1, {5, 3, 2, 1, 1, 1, 1}, 20, 3, "5x3x2", ""},
      {-1, {1, 3, 1, 1, 1, 1, 1}, 20, 2, "1x3", ""},
      {-1, {1, 1, 1, 1, 1, 1, 1}, 20, 1, "1", ""},
      {-1, {0, 1, 1, 1, 1, 1, 1}, 20, 1, "0", ""},
      {2, {12, 34, 1, 1, 1, 1, 1}, 3, 2, "", "E-CHAR is not long enough (case 2)"},
      {2, {12, 3, 1, 1, 1, 1, 1}, 2, 2, "", "E-CHAR is not long enough (case 1)"},
  };
  for (const auto& c : cases) {
    int a = c.acdim, used = 0;
    std::string text(c.room, ' '), st;
    ZKCXSZ2(a, c.n, text, used, st);
    EXPECT_EQ(st, c.status);
    if (!*c.status) {
      EXPECT_EQ(a, c.acdimOut);
      EXPECT_EQ(text.substr(0, static_cast<std::size_t>(used)), c.text);
    }
  }
  std::string text(10, ' '), st;
  int used = 0;
  std::vector<std::int32_t> none;
  // No dimensions at all means a single value, written as 1. The next call passes 8, one more than
  // the seven dimensions allowed.
  ZKCXSZ(0, none, text, used, st);
  EXPECT_EQ(text.substr(0, 1), "1");
  ZKCXSZ(8, none, text, used, st);
  EXPECT_EQ(st, "E-ACDIM is out of range");
}

TEST_F(HarOutTest, EchoLine) {
  ZKRCON()[12] = 'l';
  std::string st;
  RPRWHS("w", "r", 3, {3, 1, 4, 1, 1, 1, 1}, true, "ABCD", 78, st);
  // Sizes that are all 1 shrink to a single 1 although seven dimensions are passed, and with false
  // the header part is left out.
  RPRWHS("r", "i", 7, {1, 1, 1, 1, 1, 1, 1}, false, "", 78, st);
  EXPECT_EQ(st, "");
  EXPECT_NE(Out().find("(Written real array, size 3x1x4, header 'ABCD'.)"), std::string::npos) << Out();
  EXPECT_NE(Out().find("(Read integer array, size 1.)"), std::string::npos);
  RPRWHS("x", "r", 3, {3, 1, 4, 1, 1, 1, 1}, true, "ABCD", 78, st);
  EXPECT_EQ(st, "E-ACT or TYPE incorrect");
}

}  // namespace

}  // namespace KX_TEST_FILE
