/*
 * Checks the routines that find, size, skip and read header arrays in a record file. The tests
 * with a file write it first, through the PUT routines or record by record, rewind it, and then
 * call the reader on the same unit. Position is shared through that unit: a search leaves the file
 * just past the name record, where the descriptor reader expects to start. Results come back in
 * output arguments and in a status string, which stays empty on success and otherwise takes an E-
 * or W- text.
 */
#include "subs/harin.h"

#include <gtest/gtest.h>

#include "subs/har_testutil.h"
#include "subs/harout.h"
#include "subs/hartyp.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using kx::testing::Bytes;

class HarInTest : public kx::testing::HarTest {
 protected:
  // A file of three headers: "ABCD" (2R 3x4), "TXTS" (1C 5x12), "EFGH" (2I 1x1).
  void ThreeHeaders(int unit) {
    Create(unit, "three.har");
    std::string st;
    std::vector<float> r(12, 1.5f);
    PUTRV(unit, "ABCD", r, 1, 3, 4, "reals", st);
    std::vector<std::string> t(5, "name");
    PUTCV(unit, "TXTS", t, 12, 1, 5, 12, "texts", st);
    std::vector<std::int32_t> i{7};
    PUTIV(unit, "EFGH", i, 1, 1, 1, "one integer", st);
    ASSERT_EQ(st, "");
    RtRewind(unit);
  }
  // Header name record, then a descriptor of the given fields.
  void Descriptor(int unit, const std::string& pre, const std::string& type, const std::string& storage,
                  std::vector<std::int32_t> dims, int ndim = -1) {
    WriteRaw(unit, Bytes().S("HEAD").b);
    Bytes d;
    d.S(pre).S(type).S(storage).S(std::string(70, 'L')).I(ndim < 0 ? static_cast<int>(dims.size()) : ndim);
    for (auto v : dims) d.I(v);
    WriteRaw(unit, d.b);
  }
  // A file of the given records, ready to be read from its start.
  void WriteRecords(int unit, const char* name, const std::vector<std::vector<unsigned char>>& recs) {
    Create(unit, name);
    for (const auto& r : recs) WriteRaw(unit, r);
    RtRewind(unit);
  }
};

// The first record of a sparse header: count and kinds.
std::vector<unsigned char> SparseHead(int n, int ki = 4, int kr = 4) {
  // The record is 96 bytes long: a 4-character prefix, three 4-byte integers and 80 blanks. Kinds
  // other than 4 are passed only to provoke a refusal.
  return Bytes().S("    ").I(n).I(ki).I(kr).S(std::string(80, ' ')).b;
}

TEST_F(HarInTest, SearchWrapsOnceAndComparesAsEachRoutineSays) {
  ThreeHeaders(80);
  std::string st;
  int found = 0;
  PS4BFS(80, "EFGH", found, st);
  EXPECT_EQ(found, 1);
  // "ABCD" stands before the current position: found in the second pass, any case.
  PS4BFS(80, "abcd", found, st);
  EXPECT_EQ(found, 1);
  std::int64_t total = 0;
  // HAHMD0 takes no header name: it reads the descriptor at the place where the search above
  // stopped, and 3 x 4 gives 12.
  HAHMD0(80, total, st);
  EXPECT_EQ(total, 12);
  PSFILS(80, "abcd", found, st);
  EXPECT_EQ(found, 0);
  int fd = 0;
  std::string as;
  // With the flags true, false the search ignores case and hands back the name as spelt on the
  // file. With false, true it compares exactly and turns a miss into an error status.
  PSFIL2(80, "abcd", true, false, fd, as, st);
  EXPECT_EQ(fd, 1);
  EXPECT_EQ(as, "ABCD");
  PSFIL2(80, "abcd", false, true, fd, as, st);
  EXPECT_EQ(st, "E-header \"abcd\" not found");
  st.clear();
  POSFIL(80, "XXXX", st);
  EXPECT_EQ(st, "E--TYPE: 5");
  EXPECT_NE(Out().find("unable to find header 'XXXX'."), std::string::npos);
  st.clear();
  PS4BFS(80, "ABC", found, st);
  EXPECT_EQ(st, "E-HEADER HAS WRONG LENGTH");
  st.clear();
  PS4BFS(80, "    ", found, st);
  EXPECT_EQ(st, "E-INVALID HEADER: ALL BLANKS");
}

TEST_F(HarInTest, SizesCountsListsAndSkips) {
  ThreeHeaders(81);
  std::string st;
  char t = ' ';
  ZkDims7 d{};
  std::int64_t total = 0;
  HAHMD7(81, "ABCD", true, true, true, 'r', t, d, total, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(t, 'r');
  EXPECT_EQ(total, 12);
  EXPECT_EQ(d, (ZkDims7{3, 4, 1, 1, 1, 1, 1}));
  std::vector<unsigned char> rec;
  ASSERT_EQ(RtReadRecord(81, rec), 0);  // stepped back to the header record
  EXPECT_EQ(std::string(rec.begin(), rec.end()), "ABCD");
  // For character data the total counts strings, 5 here, and not the 60 characters they fill.
  HAHMD1(81, "TXTS", total, st);
  EXPECT_EQ(total, 5);
  HAHMD7(81, "TXTS", true, true, true, 'i', t, d, total, st);
  EXPECT_EQ(st, "E-Unexpected data type");
  EXPECT_NE(Out().find("Expected integer data but found character data on the file."), std::string::npos) << Out();
  st.clear();
  int found = 0;
  // With false as the fourth argument a missing header is no error: found is 0, total is -1 and
  // the status stays empty.
  RHMDV2(81, "ha", "NONE", false, found, total, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(found, 0);
  EXPECT_EQ(total, -1);
  int count = 0;
  HAHMA(81, count, st);
  EXPECT_EQ(count, 3);
  std::vector<std::string> names(3);
  LSTHD2(81, false, 3, "MMHEAD", names, count, st);
  EXPECT_EQ(names, (std::vector<std::string>{"ABCD", "TXTS", "EFGH"}));
  std::vector<std::string> two(2);
  LSTHD2(81, false, 2, "MMHEAD", two, count, st);
  EXPECT_EQ(st, "E-Parameter value problem");
  st.clear();
  std::string type, ln;
  int d1 = 0, d2 = 0;
  FNDARR(81, "TXTS", type, d1, d2, ln, found, st);
  EXPECT_EQ(type, "1C");
  EXPECT_EQ(d1, 5);
  EXPECT_EQ(d2, 12);
  // Skipping: the file stands at TXTS; skip its name and descriptor, then its data.
  ASSERT_EQ(RtReadRecord(81, rec), 0);
  ASSERT_EQ(RtReadRecord(81, rec), 0);
  SKARB(81, 1, "    ", st);
  ASSERT_EQ(st, "");
  ASSERT_EQ(RtReadRecord(81, rec), 0);
  EXPECT_EQ(std::string(rec.begin(), rec.end()), "EFGH");
}

TEST_F(HarInTest, SkipChecksTheCounts) {
  // Each record starts with the number of records left, itself included, so the counts must fall
  // by one and end at 1. In 3, 1 the value 2 is missing, in 3, 2, 2 the last should be 1, and 0
  // cannot start an array.
  struct Case {
    std::vector<int> counts;
    const char* status;
  } cases[] = {{{3, 2, 1}, ""}, {{3, 1}, "E--TYPE: 2  POSITION: 130"}, {{3, 2, 2}, "E--TYPE: 2  POSITION: 140"}, {{0}, "E--TYPE: 2  POSITION: 120"}};
  for (const auto& c : cases) {
    Create(82, "sk.bin");
    for (int n : c.counts) WriteRaw(82, Bytes().S("    ").I(n).b);
    RtRewind(82);
    std::string st;
    SKARB(82, 1, "    ", st);
    EXPECT_EQ(st, c.status);
    RtClose(82, true);
  }
}

TEST_F(HarInTest, OlderLayoutArraySizes) {
  // "4b" data records: prefix, records remaining, total items.
  Create(87, "old.sl4");
  WriteRaw(87, Bytes().S("VARS").b);
  WriteRaw(87, Bytes().S("    ").I(3).I(250).b);
  WriteRaw(87, Bytes().S("    ").I(2).I(250).b);
  WriteRaw(87, Bytes().S("    ").I(1).I(250).b);
  WriteRaw(87, Bytes().S("NEXT").b);
  RtRewind(87);
  std::string st;
  int found = 0;
  std::int64_t total = 0;
  // Style 4b has no descriptor between name and data. The total of 250 comes from the second
  // integer of the data records, and the routine passes over the whole array, so NEXT is read
  // afterwards.
  RHMDV2(87, "4b", "VARS", true, found, total, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(total, 250);
  std::vector<unsigned char> rec;
  ASSERT_EQ(RtReadRecord(87, rec), 0);  // after the array's last record
  EXPECT_EQ(std::string(rec.begin(), rec.end()), "NEXT");
  RHMDV2(87, "xx", "VARS", true, found, total, st);
  EXPECT_EQ(st, "E-Unexpected ReadStyle:xx");
}

TEST_F(HarInTest, DescriptorChecks) {
  // RDR2HA is given a limit of 7 dimensions, so 8 are refused, as are none. Sizes of zero pass for
  // 2R, but not as the string length of 1C. A 2R array with three dimensions is refused even if
  // the third is 1. In the last case the record claims 5 dimensions, which needs 104 bytes, but it
  // holds one and ends at 88, so the read itself fails.
  struct Case {
    const char* what;
    std::string pre, type, storage;
    std::vector<std::int32_t> dims;
    int ndim;
    const char* status;
  } cases[] = {
      {"eight dimensions", "    ", "RE", "FULL", {1, 1, 1, 1, 1, 1, 1, 1}, -1, "E--TYPE: 3  POSITION: 110"},
      {"no dimensions", "    ", "RE", "FULL", {}, -1, "E--TYPE: 3  POSITION: 105"},
      {"prefix not blank", "XX  ", "RE", "FULL", {2}, -1, "E--TYPE: 3  POSITION: 120"},
      {"1C of length 0", "    ", "1C", "FULL", {3, 0}, -1, "E--TYPE: 3  POSITION: 250"},
      {"2R of no rows", "    ", "2R", "FULL", {0, 0}, -1, ""},
      {"RE sparse", "    ", "RE", "SPSE", {3, 4}, -1, ""},
      {"2I sparse", "    ", "2I", "SPSE", {3, 4}, -1, "E-UNEXPECTED STORAGE METHOD"},
      {"unknown type", "    ", "3X", "FULL", {3, 4}, -1, "E-UNEXPECTED DATA TYPE"},
      {"2R of three dimensions", "    ", "2R", "FULL", {3, 4, 1}, -1, "E--TYPE: 3  POSITION: 330"},
      {"dimension count lies", "    ", "RE", "FULL", {3}, 5, "E--READ ERROR"},
  };
  for (const auto& c : cases) {
    Create(83, "desc.bin");
    Descriptor(83, c.pre, c.type, c.storage, c.dims, c.ndim);
    RtRewind(83);
    std::vector<unsigned char> rec;
    // Moves past the name record, because RDR2HA expects to stand at the descriptor.
    RtReadRecord(83, rec);
    std::string st, type, storage, ln;
    int nd = 0;
    std::vector<std::int32_t> dims;
    RDR2HA(83, type, storage, 7, nd, dims, ln, st);
    EXPECT_EQ(st, c.status) << c.what;
    RtClose(83, true);
  }
}

TEST_F(HarInTest, LongNameCheck) {
  std::string st, ln;
  CKHLN("ABCD", "short", ln, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(ln.size(), 70u);
  CKHLN("ABCD", std::string(70, 'x') + std::string(10, ' '), ln, st);
  EXPECT_EQ(st, "W-Long name truncated");
  EXPECT_EQ(ln, std::string(70, 'x'));
  st.clear();
  CKHLN("    ", "x", ln, st);
  EXPECT_EQ(st, "E-INVALID HEADER");
}

// Full-storage records by hand: dimension record, then bounds and values pairs.
struct FullRecs {
  std::vector<std::vector<unsigned char>> recs;
  FullRecs& Dims(int count, std::vector<std::int32_t> d) {
    Bytes b;
    b.S("    ").I(count).I(static_cast<int>(d.size()));
    for (auto v : d) b.I(v);
    recs.push_back(b.b);
    return *this;
  }
  // One block is two records, so the values record carries count - 1 and the next block must be
  // given count - 2. A dimension record of 5 is followed by blocks of 4 and 2, giving 5, 4, 3, 2,
  // 1.
  FullRecs& Block(int count, std::vector<std::int32_t> bounds, std::vector<float> vals) {
    Bytes b;
    b.S("    ").I(count);
    // Bounds are lower and upper pairs for seven dimensions. Those left out become 1 to 1, so {1,
    // 2, 1, 3} means rows 1-2, columns 1-3 and the single place of the other five.
    bounds.resize(14, 1);
    for (auto v : bounds) b.I(v);
    recs.push_back(b.b);
    Bytes v;
    v.S("    ").I(count - 1);
    for (float x : vals) v.F(x);
    recs.push_back(v.b);
    return *this;
  }
};

TEST_F(HarInTest, FullArraysAnyCuttingAndAnyDimensionCount) {
  const std::vector<float> want{1, 2, 3, 4, 5, 6};
  // The good cuttings must all give the same six values. In the bad ones the block count stays at
  // 3 where 2 is due, six values meet a room of 5, column 4 is asked of 3 columns, or the values
  // record holds 2 of the 6 its bounds need. The last case stops with records 2 and 1 still owed.
  struct Case {
    const char* what;
    FullRecs recs;
    std::size_t capacity;
    const char* status;
  } cases[] = {
      {"one block", FullRecs().Dims(3, {2, 3, 1, 1, 1, 1, 1}).Block(2, {1, 2, 1, 3}, want), 6, ""},
      {"two blocks", FullRecs().Dims(5, {2, 3, 1, 1, 1, 1, 1}).Block(4, {1, 2, 1, 1}, {1, 2}).Block(2, {1, 2, 2, 3}, {3, 4, 5, 6}), 6, ""},
      {"two dimensions declared", FullRecs().Dims(3, {2, 3}).Block(2, {1, 2, 1, 3}, want), 6, ""},
      {"eight dimensions", FullRecs().Dims(3, {2, 3, 1, 1, 1, 1, 1, 1}), 6, "E-DIM out of range"},
      {"count not falling", FullRecs().Dims(3, {2, 3, 1, 1, 1, 1, 1}).Block(3, {1, 2, 1, 3}, want), 6, "E-NREC not as expected"},
      {"capacity one short", FullRecs().Dims(3, {2, 3, 1, 1, 1, 1, 1}).Block(2, {1, 2, 1, 3}, want), 5, "E-Not enough room in array"},
      // Sizes whose product wraps round to 0 in 64 bits must not pass the room check.
      {"sizes beyond 64 bits", FullRecs().Dims(3, {65536, 65536, 65536, 65536, 1, 1, 1}).Block(2, {1, 1, 1, 1, 1, 1, 65536, 65536}, {7}), 6, "E-Not enough room in array"},
      {"bounds outside", FullRecs().Dims(3, {2, 3, 1, 1, 1, 1, 1}).Block(2, {1, 2, 1, 4}, {1, 2, 3, 4, 5, 6, 7, 8}), 6, "E-Block bounds outside the array"},
      {"values record short", FullRecs().Dims(3, {2, 3, 1, 1, 1, 1, 1}).Block(2, {1, 2, 1, 3}, {1, 2}), 6, "E--READ ERROR"},
      {"ends half-way", FullRecs().Dims(5, {2, 3, 1, 1, 1, 1, 1}).Block(4, {1, 2, 1, 1}, {1, 2}), 6, "E--END OF FILE DURING READ"},
  };
  for (const auto& c : cases) {
    WriteRecords(84, "full.bin", c.recs.recs);
    std::vector<float> arr(c.capacity, -1.0f);
    ZkDims7 d{};
    std::string st;
    RD7RB1(84, "    ", arr, 1, d, st);
    EXPECT_EQ(st, c.status) << c.what;
    if (st.empty()) {
      EXPECT_EQ(arr, want) << c.what;
    }
    RtClose(84, true);
  }
}

// Blocks that span the first dimensions whole are taken a stretch at a time;
// the stretch must stop where a block stops spanning, and land at its place
// past the start.
TEST_F(HarInTest, FullBlocksSpanningLeadingDimensions) {
  const std::vector<std::int32_t> dims{8, 10, 3, 1, 1, 1, 1};
  std::vector<float> want(240);
  for (std::size_t i = 0; i < want.size(); ++i) want[i] = static_cast<float>(i + 1);
  // Gathers a block's values with the first dimension running fastest, the order of the file. Row
  // 1, column 3, layer 2 is index 0 + 16 + 80 = 96, which holds 97.
  auto values = [&](std::vector<std::int32_t> b) {
    std::vector<float> v;
    for (int k = b[4]; k <= b[5]; ++k)
      for (int j = b[2]; j <= b[3]; ++j)
        for (int i = b[0]; i <= b[1]; ++i) v.push_back(want[static_cast<std::size_t>((i - 1) + 8 * (j - 1) + 80 * (k - 1))]);
    return v;
  };
  // Columns 1-2 of every layer (runs of 16, gathered), then columns 3-10 of
  // every layer (runs of 64, straight into the array).
  const std::vector<std::int32_t> a{1, 8, 1, 2, 1, 3}, b{1, 8, 3, 10, 1, 3};
  FullRecs recs;
  // The blocks hold 8 x 2 x 3 = 48 and 8 x 8 x 3 = 192 values, together the 240 of the array with
  // no place covered twice.
  recs.Dims(5, dims).Block(4, a, values(a)).Block(2, b, values(b));
  WriteRecords(84, "spans.bin", recs.recs);
  // Two places more than needed: the read starts at place 2, counted from 1, so the first and the
  // last must keep -1.
  std::vector<float> arr(242, -1.0f);
  ZkDims7 d{};
  std::string st;
  RD7RB1(84, "    ", arr, 2, d, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(arr.front(), -1.0f);
  EXPECT_EQ(arr.back(), -1.0f);
  EXPECT_EQ(std::vector<float>(arr.begin() + 1, arr.end() - 1), want);
  RtClose(84, true);
}

TEST_F(HarInTest, SparseArrays) {
  // An entry record holds the number of records left, two counts, the positions and then the
  // values. Positions count from 1, so 2 and 6 land at indexes 1 and 5, and 7 is outside six
  // places. With both kinds set to 8 the integer kind is the one reported, so it is checked first.
  struct Case {
    const char* what;
    std::vector<std::vector<unsigned char>> recs;
    const char* status;
  } cases[] = {
      {"no entries", {SparseHead(0, 4, 4), Bytes().S("    ").I(1).I(0).I(0).b}, ""},
      {"two entries", {SparseHead(2, 4, 4), Bytes().S("    ").I(1).I(2).I(2).I(2).I(6).F(1.5f).F(-2).b}, ""},
      {"KIND_REAL 8", {SparseHead(0, 4, 8)}, "E - Wrong KIND_REAL on file"},
      {"KIND_INT 8 first", {SparseHead(0, 8, 8)}, "E - Wrong KIND_INT on file"},
      {"position outside", {SparseHead(1, 4, 4), Bytes().S("    ").I(1).I(1).I(1).I(7).F(1).b}, "E-Sparse position outside the array"},
      {"count beyond the array", {SparseHead(99, 4, 4)}, "E-Bad count of sparse entries"},
      {"entries cut short", {SparseHead(2, 4, 4), Bytes().S("    ").I(1).I(2).I(2).I(2).b}, "E-Read error"},
  };
  for (const auto& c : cases) {
    WriteRecords(85, "sp.bin", c.recs);
    std::vector<float> arr(6, -1.0f);
    ZkDims7 d{};
    std::string st;
    RD7RS1(85, arr, ZkDims7{3, 2, 1, 1, 1, 1, 1}, 1, d, st);
    EXPECT_EQ(st, c.status) << c.what;
    if (std::string(c.what) == "no entries") {
      // The array started at -1, so zeros here prove that the reader clears it even without
      // entries.
      EXPECT_EQ(arr, std::vector<float>(6, 0.0f));
    } else if (std::string(c.what) == "two entries") {
      EXPECT_EQ(arr, (std::vector<float>{0, 1.5f, 0, 0, 0, -2}));
    } else if (std::string(c.what).find("KIND") != std::string::npos ||
               std::string(c.what).find("count") != std::string::npos) {
      EXPECT_EQ(arr, std::vector<float>(6, -1.0f)) << c.what;  // refused before any place is touched
    }
    RtClose(85, true);
  }
}

TEST_F(HarInTest, SparsePositionsCheckedWhereverTheyLieInARecord) {
  // 20 entries: the first 16 are checked eight at a time, the last 4 one by one.
  constexpr int kTotal = 30;
  // Entries 0 and 5 lie in the first group of eight, 9 and 15 in the second, 16 and 19 among the
  // last four.
  const int where[] = {0, 5, 9, 15, 16, 19};
  const std::int32_t bad[] = {0, -1, INT32_MIN, kTotal + 1, INT32_MAX};
  auto run = [&](int at, std::int32_t p, std::string& st) {
    Bytes rec;
    rec.S("    ").I(1).I(20).I(20);
    for (int i = 0; i < 20; ++i) rec.I(i == at ? p : i + 1);
    for (int i = 0; i < 20; ++i) rec.F(static_cast<float>(100 + i));
    WriteRecords(87, "positions.bin", {SparseHead(20), rec.b});
    std::vector<float> arr(kTotal, -1.0f);
    ZkDims7 d{};
    RD7RS1(87, arr, ZkDims7{kTotal, 1, 1, 1, 1, 1, 1}, 1, d, st);
    RtClose(87, true);
    return arr;
  };
  for (int at : where) {
    for (std::int32_t p : bad) {
      std::string st;
      run(at, p, st);
      EXPECT_EQ(st, "E-Sparse position outside the array") << "position " << p << " at entry " << at;
    }
    std::string st;
    // Place 30 is named by no other entry, so it must hold this entry's value. Place 21 is named
    // by none and must be zero. Positions need not rise: with at = 0 they run 30, 2, 3 and so on.
    const auto arr = run(at, kTotal, st);
    ASSERT_EQ(st, "") << "last place at entry " << at;
    EXPECT_EQ(arr[kTotal - 1], static_cast<float>(100 + at));
    EXPECT_EQ(arr[20], 0.0f);
  }
}

TEST_F(HarInTest, SetInformationOfRepeatedAndSingleElementSets) {
  Create(86, "sets.har");
  std::vector<std::string> list{"r1", "r2", "r3", "c1", "c2", "c3", "c4", "c5", "x"};
  ZkSetArgs sa;
  sa.acdim = 3;
  sa.coeffName = "C";
  sa.setsKnown = true;
  sa.setNames = {"REG", "COM", "REG"};
  sa.stelst = "kkk";
  sa.sizes = {3, 5, 3};
  // Start places in list, counted from 1. REG takes 1 to 3 and COM 4 to 8; the two REG dimensions
  // share one stretch, and x belongs to neither set.
  sa.elad = {1, 4, 1};
  sa.list = list;
  std::vector<float> v(45, 1.0f);
  ZkBox7 b;
  b.arr = v;
  b.d = b.n = {3, 5, 3, 1, 1, 1, 1};
  std::string st;
  PUT7RE(86, "SETS", b, true, sa, "sets", 8000, false, st);
  ASSERT_EQ(st, "");
  RtRewind(86);
  int found = 0;
  PS4BFS(86, "SETS", found, st);
  std::string type, storage, ln;
  int nd = 0;
  std::vector<std::int32_t> dv;
  RDR2HA(86, type, storage, 7, nd, dv, ln, st);
  ZkDims7 dims{3, 5, 3, 1, 1, 1, 1};
  ZkSetInfo si;
  // The set record follows the descriptor, so the search, RDR2HA and RDHSET must run in this
  // order. RDHSET fills si, which is then passed on to RDHSEB for the element records.
  RDHSET(86, dims, true, si, st);
  ASSERT_EQ(st, "");
  // REG counts once although two dimensions use it, so there are 2 distinct sets with 3 + 5 = 8
  // elements in all.
  EXPECT_EQ(si.k, 2);
  EXPECT_EQ(si.tpstel, 8);
  std::vector<std::string> names(9);
  RDHSEB(86, dims, true, si, "MMEL", names, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ((std::array<int, 3>{si.startPos[0], si.startPos[1], si.startPos[2]}), (std::array<int, 3>{1, 4, 1}));
  EXPECT_EQ((std::array<int, 3>{si.firstApp[0], si.firstApp[1], si.firstApp[2]}), (std::array<int, 3>{1, 2, 1}));
  EXPECT_EQ(ZkTrim(names[7]), "c5");
  // The same record read against a third dimension of 4.
  RtRewind(86);
  PS4BFS(86, "SETS", found, st);
  RDR2HA(86, type, storage, 7, nd, dv, ln, st);
  // The record gives size 3 for the third dimension, so a shape of 4 must be refused and not read
  // as if it fitted.
  ZkDims7 bad{3, 5, 4, 1, 1, 1, 1};
  RDHSET(86, bad, true, si, st);
  EXPECT_EQ(st, "E-Size problem (known elements case)");
}

}  // namespace

}  // namespace KX_TEST_FILE
