// Mixed skipping and reading over records whose markers and data fall on every
// side of the reader's refill boundaries, checked against the records written.
#include "foundations/lheyfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using Bytes = std::vector<unsigned char>;

// Serves the hand-built file, which exists in the old layout only and so takes no parameter.
class LheyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "lheywideXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

// The parameter picks the layout: true for the new Fujitsu one, false for the old Lahey one. Tests
// on this fixture run once for each.
class LheyMixTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "lheymixXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

INSTANTIATE_TEST_SUITE_P(Layouts, LheyMixTest, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "NewFujitsu" : "OldLahey"; });

// Lengths around the marker changes and the refill sizes (512 bytes, 1 MiB).
const std::int32_t kLens[] = {0,    1,    2,     3,     5,     59,    60,    61,
                              62,   63,   64,    65,    500,   503,   506,   507,
                              508,  509,  510,   511,   512,   513,   1023,  1024,
                              16379, 16380, 16381, 16382, 16383, 16384, 70000,
                              (1 << 20) - 9, (1 << 20) - 3, (1 << 20), (1 << 20) + 5};

TEST_P(LheyMixTest, RandomSkipsAndReadsMatchTheRecordsWritten) {
  const bool nf = GetParam();
  // Fixed seeds make a failure repeatable. The same generator later picks the reading steps, so an
  // added or removed draw changes everything after it.
  std::mt19937 rng(nf ? 7 : 11);
  for (int round = 0; round < 12; ++round) {
    // Build a file of names and data records (data never 4 bytes long).
    std::vector<Bytes> recs;
    const int n = 20 + static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      Bytes r;
      // About a third of the records are four-byte names; the others are data records with a
      // length from kLens or, one time in four, a random length from 0 to 1999.
      if (rng() % 3 == 0) {
        r = {static_cast<unsigned char>('a' + i % 26), 'B', 'c', static_cast<unsigned char>('0' + i % 10)};
      } else {
        std::int32_t len = kLens[rng() % std::size(kLens)];
        if (rng() % 4 == 0) len = static_cast<std::int32_t>(rng() % 2000);
        // A four-byte data record could not be told from a name, either by the search below or by
        // the expected result, so that length is moved to 6.
        if (len == 4) len = 6;
        r.resize(static_cast<std::size_t>(len));
        for (auto& b : r) b = static_cast<unsigned char>(rng());
      }
      recs.push_back(std::move(r));
    }
    const std::string p = dir_ + "/mix" + std::to_string(round) + ".bin";
    {
      LaheyRecordFile f;
      std::string err;
      ASSERT_TRUE(CreateLaheyFile(f, p, nf, err)) << err;
      // A leading name keeps the file recognisable.
      ASSERT_TRUE(WriteLaheyRec(f, "HEAD", 4, nf, err)) << err;
      for (const auto& r : recs)
        ASSERT_TRUE(WriteLaheyRec(f, r.data(), static_cast<std::int32_t>(r.size()), nf, err))
            << err;
      ASSERT_TRUE(f.Close(err)) << err;
    }
    // HEAD was written apart from recs, so it is put in front here to make the list match the file
    // record for record.
    recs.insert(recs.begin(), Bytes{'H', 'E', 'A', 'D'});

    LaheyRecordFile f;
    std::string err;
    // Starts as the wrong layout, so the check below passes only if OpenLaheyFile works out the
    // layout and sets it.
    bool layout = !nf;
    ASSERT_TRUE(OpenLaheyFile(f, p, layout, err)) << err;
    ASSERT_EQ(layout, nf);
    // Index in recs of the record the reader stands before. Each branch must move it exactly as
    // far as the call moved the file, or later comparisons go wrong.
    std::size_t cur = 0;
    while (true) {
      const unsigned op = rng() % 3;
      // Once the records are used up only a skip is tried, and its failure to find a name is the
      // normal way out of the loop.
      if (op == 0 || cur >= recs.size()) {
        std::array<char, 4> nm{};
        bool found = false;
        ASSERT_TRUE(SkipHead(f, nm, found, nf, err)) << err << " round " << round;
        // Works out the expected answer: the first four-byte record at or after cur. With sizes
        // 60, 0, 4 from cur = 5, next becomes 7 and cur then moves to 8.
        std::size_t next = cur;
        while (next < recs.size() && recs[next].size() != 4) ++next;
        // Running out of names is not an error: SkipHead still returns true, with found false and
        // the file at its end.
        if (next == recs.size()) {
          EXPECT_FALSE(found) << "round " << round;
          EXPECT_TRUE(f.Eof());
          break;
        }
        ASSERT_TRUE(found) << "round " << round << " rec " << next;
        EXPECT_EQ(Bytes(nm.begin(), nm.end()), recs[next]) << "round " << round;
        cur = next + 1;
      } else if (op == 1) {
        std::span<const unsigned char> rec;
        ASSERT_TRUE(GetLaheyRec(f, rec, nf, err)) << err << " round " << round << " rec " << cur;
        ASSERT_EQ(Bytes(rec.begin(), rec.end()), recs[cur]) << "round " << round << " rec " << cur;
        ++cur;
      } else {
        std::span<const unsigned char> head, elems;
        std::int32_t count = -1;
        // A record too short for its first four bytes makes the call fail, yet the record is still
        // consumed, so cur advances below in both cases.
        if (recs[cur].size() < 4) {
          EXPECT_FALSE(GetRecBuf(f, head, 0, elems, count, 1, nf, err));
          err.clear();
        } else {
          ASSERT_TRUE(GetRecBuf(f, head, 0, elems, count, 1, nf, err)) << err;
          // The first four bytes are not counted as elements: a 60-byte record gives a count of
          // 56, and a name record gives 0 and an empty span.
          ASSERT_EQ(static_cast<std::size_t>(count), recs[cur].size() - 4);
          EXPECT_EQ(Bytes(elems.begin(), elems.end()), Bytes(recs[cur].begin() + 4, recs[cur].end()));
        }
        ++cur;
      }
    }
  }
}

// Around 4194304 the trailer needs one byte more than the leading marker
// (L = 4194301: 3-byte leading marker, 4-byte trailer).
TEST_P(LheyMixTest, RecordsAroundTheFourByteMarkerSkipAndRead) {
  const bool nf = GetParam();
  const std::string p = dir_ + "/four.bin";
  // Where the marker length varies, 4194300 + 3 = 4194303 still fits a three-byte trailer, while
  // 4194301 + 3 = 4194304 does not. At 4194304 the leading marker needs four bytes too.
  const std::int32_t lens[] = {4194300, 4194301, 4194302, 4194303, 4194304};
  {
    LaheyRecordFile f;
    std::string err;
    ASSERT_TRUE(CreateLaheyFile(f, p, nf, err)) << err;
    std::vector<unsigned char> data(4194304);
    // Neighbouring bytes differ by 7 modulo 256, so a record framed one byte off shows a wrong
    // last byte.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    for (std::int32_t len : lens) {
      ASSERT_TRUE(WriteLaheyRec(f, "NAME", 4, nf, err)) << err;
      ASSERT_TRUE(WriteLaheyRec(f, data.data(), len, nf, err)) << err;
    }
    ASSERT_TRUE(f.Close(err)) << err;
  }
  // The first pass reads only names, so each GetHead must skip the large record before it; the
  // second pass reads the data as well.
  for (int pass = 0; pass < 2; ++pass) {
    LaheyRecordFile f;
    std::string err;
    bool layout = !nf;
    ASSERT_TRUE(OpenLaheyFile(f, p, layout, err)) << err;
    for (std::int32_t len : lens) {
      std::string name;
      bool found = false;
      ASSERT_TRUE(GetHead(f, name, found, nf, err)) << err << " " << len;
      ASSERT_TRUE(found);
      if (pass == 1) {
        std::span<const unsigned char> rec;
        ASSERT_TRUE(GetLaheyRec(f, rec, nf, err)) << err << " " << len;
        ASSERT_EQ(rec.size(), static_cast<std::size_t>(len));
        // For len 4194301 the last index is 4194300, and 4194300 * 7 modulo 256 is 228.
        EXPECT_EQ(rec[static_cast<std::size_t>(len) - 1], static_cast<unsigned char>((len - 1) * 7));
      }
    }
    std::string name;
    // Set to true beforehand, so the check shows that GetHead itself clears it at the end of the
    // file.
    bool found = true;
    ASSERT_TRUE(GetHead(f, name, found, nf, err)) << err;
    EXPECT_FALSE(found);
    EXPECT_TRUE(f.Eof());
  }
}

// A leading marker one byte longer than it needs to be is still a valid
// marker: the trailer is the marker of L + (leading marker length), whatever
// that length, and both reading and skipping must frame by it.
TEST_F(LheyFileTest, OldLaheyLeadingMarkerLongerThanNeeded) {
  // Name ABCD, then 62 data bytes behind a 2-byte marker (M = 64: trailer 01 01),
  // then name WXYZ.
  Bytes b{0xFD, 0x10, 'A', 'B', 'C', 'D', 0x14};
  // Read low byte first, F9 00 is 249 = 4 * 62 + 1, although 62 would fit a one-byte marker as F8.
  // The trailer 01 01 is 257 = 4 * 64 + 1, with 64 = 62 + 2. A reader that assumed the shortest
  // marker would expect a trailer for 63 and lose its place.
  b.push_back(0xF9);
  b.push_back(0x00);
  for (int i = 0; i < 62; ++i) b.push_back(static_cast<unsigned char>(i));
  b.push_back(0x01);
  b.push_back(0x01);
  for (unsigned char x : Bytes{0x10, 'W', 'X', 'Y', 'Z', 0x14}) b.push_back(x);
  const std::string p = dir_ + "/wide.bin";
  {
    // The inner block closes the stream, so the bytes are in the file before it is opened for
    // reading.
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  for (int pass = 0; pass < 2; ++pass) {
    LaheyRecordFile f;
    std::string err;
    bool nf = true;
    ASSERT_TRUE(OpenLaheyFile(f, p, nf, err)) << err;
    EXPECT_FALSE(nf);
    std::string name;
    bool found = false;
    ASSERT_TRUE(GetHead(f, name, found, false, err)) << err;
    EXPECT_EQ(name, "ABCD");
    // Here the first pass reads the record and the second leaves it for GetHead to skip, so both
    // ways must arrive at WXYZ.
    if (pass == 0) {
      std::span<const unsigned char> rec;
      ASSERT_TRUE(GetLaheyRec(f, rec, false, err)) << err;
      ASSERT_EQ(rec.size(), 62u);
      // Each data byte holds its own index, so the last one is 61 only if the data starts after
      // both marker bytes.
      EXPECT_EQ(rec[61], 61);
    }
    ASSERT_TRUE(GetHead(f, name, found, false, err)) << err;
    EXPECT_TRUE(found);
    EXPECT_EQ(name, "WXYZ");
    // The end is already reported after the last name has been read, without a further call that
    // finds nothing.
    EXPECT_TRUE(f.Eof());
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
