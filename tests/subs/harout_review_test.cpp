// Exact bytes of a real header with set information, record by record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subs/har_testutil.h"
#include "subs/harout.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class HarOutBytesTest : public kx::testing::HarTest {
 protected:
  // Stops at the first non-zero result of RtReadRecord and leaves the unit there, so a test must
  // rewind before reading again.
  std::vector<std::vector<unsigned char>> Records(int unit) {
    RtRewind(unit);
    std::vector<std::vector<unsigned char>> all;
    std::vector<unsigned char> r;
    while (RtReadRecord(unit, r) == 0) all.push_back(r);
    return all;
  }
  static std::string Pad(const std::string& s, std::size_t n) {
    std::string t = s;
    t.resize(n, ' ');
    return t;
  }
};

TEST_F(HarOutBytesTest, SetInformationAndElementRecords) {
  // Statuses k, e, k over three different sets: two element blocks, one named element.
  ZkSetArgs sa;
  sa.argsKnown = true;
  sa.acdim = 3;
  sa.coeffName = "COEF";
  sa.setsKnown = true;
  sa.setNames = {"REG", "COM", "IND"};
  sa.stelst = "kek";
  sa.sizes = {2, 5, 3};
  // Start places in list, counted from 1. The e argument names the single element at place 4, c2,
  // so its box dimension is 1 although its entry in sizes is 5. IND starts at place 5 and takes i1
  // to i3.
  sa.elad = {1, 4, 5};
  sa.list = {"r1", "r2", "c1", "c2", "i1", "i2", "i3"};
  ZkDims7 n{2, 1, 3, 1, 1, 1, 1};
  std::vector<float> v(6);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i + 1);
  ZkBox7 box;
  box.arr = v;
  box.d = {2, 1, 3, 1, 1, 1, 1};
  box.n = n;
  Create(97, "re.bin");
  std::string st;
  PUT7RE(97, "Abcd", box, true, sa, "long", 8000, false, st);
  ASSERT_EQ(st, "");
  auto recs = Records(97);
  ASSERT_EQ(recs.size(), 2u + 1u + 2u + 3u);  // name, descriptor, sets, 2 blocks, full data

  using kx::testing::Bytes;
  EXPECT_EQ(recs[0], Bytes().S("Abcd").b);
  Bytes desc;
  desc.S("    RE").S("FULL").S(Pad("long", 70)).I(7);
  for (auto x : n) desc.I(x);
  EXPECT_EQ(recs[1], desc.b);
  Bytes sets;
  // The leading 2 counts the distinct known sets, REG and IND. COM gets no element block: its one
  // element, c2, is written at the end of this record.
  sets.S("    ").I(2).I(1).I(3).S(Pad("COEF", 12)).I(1);
  sets.S(Pad("REG", 12)).S(Pad("COM", 12)).S(Pad("IND", 12)).S("kek").I(2).I(5).I(3);
  sets.I(1).S(Pad("c2", 12));
  EXPECT_EQ(recs[2], sets.b);
  EXPECT_EQ(recs[3], Bytes().S("    ").I(1).I(2).I(2).S(Pad("r1", 12)).S(Pad("r2", 12)).b);
  EXPECT_EQ(recs[4],
            Bytes().S("    ").I(1).I(3).I(3).S(Pad("i1", 12)).S(Pad("i2", 12)).S(Pad("i3", 12)).b);
  Bytes dims;
  // The countdown starts afresh at 3 here, since the set records are not part of the array's own
  // count.
  dims.S("    ").I(3).I(7);
  for (auto x : n) dims.I(x);
  EXPECT_EQ(recs[5], dims.b);
  Bytes bounds;
  bounds.S("    ").I(2);
  for (auto x : n) bounds.I(1).I(x);
  EXPECT_EQ(recs[6], bounds.b);
  Bytes vals;
  vals.S("    ").I(1);
  for (float x : v) vals.F(x);
  EXPECT_EQ(recs[7], vals.b);
}

TEST_F(HarOutBytesTest, SparseHeadAndPairRecords) {
  ZKRUN().writeSparse = true;
  ZkDims7 n{3, 2, 1, 1, 1, 1, 1};
  // -0.0 equals zero and is left out, so two of the six values remain, at positions 2 and 6. That
  // is about 33 percent, few enough for sparse storage.
  std::vector<float> v{0.0f, 2.5f, -0.0f, 0.0f, 0.0f, 7.0f};
  ZkBox7 box;
  box.arr = v;
  box.d = {3, 2, 1, 1, 1, 1, 1};
  box.n = n;
  Create(98, "sp.bin");
  std::string st;
  PUT7R(98, "SPRS", box, "sparse", 8000, false, st);
  ASSERT_EQ(st, "");
  auto recs = Records(98);
  ASSERT_EQ(recs.size(), 4u);
  using kx::testing::Bytes;
  EXPECT_EQ(std::string(recs[1].begin() + 4, recs[1].begin() + 10), "RLSPSE");
  EXPECT_EQ(recs[2], Bytes().S("    ").I(2).I(4).I(4).S(std::string(80, ' ')).b);
  EXPECT_EQ(recs[3], Bytes().S("    ").I(1).I(2).I(2).I(2).I(6).F(2.5f).F(7.0f).b);
}

}  // namespace

}  // namespace KX_TEST_FILE
