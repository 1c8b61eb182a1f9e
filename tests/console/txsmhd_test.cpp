#include "console/txsmhd.h"

#include "subs/runtime.h"
#include "subs/zkrcon.h"
#include "subs/zktest.h"
#include "subs/zkunit.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class TxsmhdTest : public ZkFixture {
 protected:
  void SetUp() override {
    ZkFixture::SetUp();
    std::string st;
    ZKUNIT("new", U, st);
    ASSERT_EQ(RtOpen(U, "m.txt", RtStatus::Replace, true, true), 0);
    sets.nsets = 3;
    sets.setnam = {"REG", "COM", "SRC"};
    sets.setknd = {'k', 'k', 'n'};
    sets.setoff = {1, 3, 0};
    sets.nelnam = 6;
    sets.elnams = {"north       ", "south       ", "food        ", "mnfcs       ", "svces       ", "averyverylongname"};
  }
  std::vector<std::string> Lines() {
    RtClose(U, false);
    std::vector<std::string> v;
    std::istringstream is(Slurp("m.txt"));
    std::string l;
    while (std::getline(is, l)) v.push_back(l);
    return v;
  }
  int U = 0;
  TxSets sets;
};

TEST_F(TxsmhdTest, FieldsAndArgumentLists) {
  std::string st;
  std::string f(12, '*');
  ZKPTCS('c', "7", f, st);
  EXPECT_EQ(f, "     7      ");
  ZKPTCS('r', "abc", f, st);
  EXPECT_EQ(f, "         abc");
  ZKPTCS('l', "abcdefghijklmn", f, st);
  EXPECT_EQ(f, "abcdefghij..");
  ZKPTCS2('l', "abcdefghijklmn", f, 'l', st);
  EXPECT_EQ(f, "..efghijklmn");
  EXPECT_EQ(st, "");
  std::string small(2, ' ');
  ZKPTCS('c', "x", small, st);
  EXPECT_EQ(st, "E-WIDTH too small");
  st.clear();
  ZKPTCS('q', "x", f, st);
  EXPECT_EQ(st, "E-Unexpected POSCH");
  st.clear();
  std::string text;
  int len = 0;
  ZKSES2(3, ',', {0, 1, 2, 3, 0, 0, 0, 0}, {0, -1, 2, 0, 0, 0, 0, 0}, sets, 80, text, len, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(len, 16);
  EXPECT_EQ(text.substr(0, 16), "(%1,\"mnfcs\",SRC)");
  // Set 0 and an element that the names do not hold are shown by number.
  ZKSES2(2, ',', {0, 0, 1, 0, 0, 0, 0, 0}, {0, 4, 9, 0, 0, 0, 0, 0}, sets, 80, text, len, st);
  EXPECT_EQ(text.substr(0, static_cast<std::size_t>(len)), "(4,9)");
  ZKSES2(3, ',', {0, 1, 2, 3, 0, 0, 0, 0}, {0, -1, 2, 0, 0, 0, 0, 0}, sets, 10, text, len, st);
  EXPECT_EQ(st, "E-SECH too small");
}

TEST_F(TxsmhdTest, HeadingCommentsAndLabel) {
  std::string st, label;
  int ll = 0;
  TxPos8 setno{0, 1, 2, 0, 0, 0, 0, 0}, cur{0, 0, 0, 0, 0, 0, 0, 0};
  TXSMHD(1, U, 2, true, "SHR", ',', setno, cur, {1, 2, 0, 0, 0, 0, 0}, {2, 3, 1, 1, 1, 1, 1}, sets, label, ll, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(label.substr(0, static_cast<std::size_t>(ll)), "SHR(REG,COM)");
  // Without labels, the section of the array's dimensions.
  cur = {0, 0, 0, 3, 0, 0, 0, 0};
  TXSMHD(1, U, 3, false, "", ',', {0, 1, 1, 1, 0, 0, 0, 0}, cur, {1, 2, 3, 0, 0, 0, 0}, {2, 3, 4, 1, 1, 1, 1}, sets,
         label, ll, st);
  EXPECT_EQ(st, "");
  // A long coefficient name splits the labelled comment.
  TxSets longSets = sets;
  longSets.setnam[0] = "AVERYLONGSETNAMEFORREGIONS";
  longSets.setnam[1] = "ANOTHERQUITELONGSETNAME";
  cur = {0, 0, 0, 0, 0, 0, 0, 0};
  TXSMHD(1, U, 2, true, "COEFFICIENTNM", ',', setno, cur, {1, 2, 0, 0, 0, 0, 0}, {2, 3, 1, 1, 1, 1, 1}, longSets,
         label, ll, st);
  EXPECT_EQ(st, "");
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], " ! The matrix SHR(%1,%2) with %1 in REG and %2 in COM. " + std::string(23, '+'));
  EXPECT_EQ(lines[0].size(), 78u);
  EXPECT_EQ(lines[1].rfind(" ! The (%1, %2, 3) submatrix with %1=1-2, %2=1-3. +++", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], " ! The matrix COEFFICIENTNM(%1,%2)");
  EXPECT_EQ(lines[3].substr(0, 16), " !  with %1 in A");
  // A no-label comment of 72 characters or more is refused.
  std::string st2;
  ASSERT_EQ(RtOpen(U, "n.txt", RtStatus::Replace, true, true), 0);
  cur = {0, 0, 0, 1000, 1000, 1000, 1000, 1000};
  TXSMHD(1, U, 7, false, "", ',', {0, 1, 1, 1, 1, 1, 1, 1}, cur, {1, 2, 3, 4, 5, 6, 7},
         {123456, 234567, 1, 1, 1, 1, 1}, sets, label, ll, st2);
  EXPECT_EQ(st2, "E-Line too long");
}

TEST_F(TxsmhdTest, RowsWithLabelLines) {
  std::string st;
  std::vector<float> v(20);
  for (int i = 0; i < 20; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
  // A 4 x 5 matrix, row mode: rows of 5 take lines of 4 and 1; both carry labels.
  for (int r = 1; r <= 2; ++r)
    ZKOARE('u', U, 20, v, r, 5, 4, true, true, r == 1, '1', '2', 1, r, 2, sets, st);
  EXPECT_EQ(st, "");
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], " ");
  // Names as stored (12 characters fill the field), a longer one cut to 12.
  EXPECT_EQ(lines[1], " !%2= food           mnfcs           svces           averyverylon");
  EXPECT_EQ(lines[2], "   1.0000000       5.0000000       9.0000000       13.000000     !%1=north");
  EXPECT_EQ(lines[3], " !%2=      5");
  EXPECT_EQ(lines[4], "   17.000000");
  EXPECT_EQ(lines[5], " ");
  EXPECT_EQ(lines[7], "   2.0000000       6.0000000       10.000000       14.000000     !%1=south");
}

TEST_F(TxsmhdTest, ShortRowsAndNoLabels) {
  std::string st;
  std::vector<float> v(12, 1.0f);
  // A 3 x 3 matrix: only the first row has the empty line and the label line.
  for (int r = 1; r <= 3; ++r) ZKOARE('u', U, 12, v, r, 3, 3, true, false, r == 1, '1', '2', 1, r, 1, sets, st);
  // Without label lines a row of 12 values takes 5, 5 and 2.
  ZKOARE('u', U, 12, v, 1, 12, 1, false, false, true, '2', ' ', 0, 0, 0, sets, st);
  EXPECT_EQ(st, "");
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 8u);
  // Numbers centred in fields at columns 6, 21 and 37 (one more in the file).
  EXPECT_EQ(lines[1], " !%2=      1" + std::string(14, ' ') + "2" + std::string(15, ' ') + "3");
  EXPECT_EQ(lines[2], "   1.0000000       1.0000000       1.0000000     !%1=1");
  EXPECT_EQ(lines[3], "   1.0000000       1.0000000       1.0000000     !%1=2");
  EXPECT_EQ(lines[5].size(), 76u);  // trailing blanks of the last field dropped
  EXPECT_EQ(lines[7], "   1.0000000       1.0000000");
  // A negative set number with label lines is refused.
  ZKOARE('u', 0, 12, v, 1, 3, 1, true, false, true, '1', '2', -1, 1, 1, sets, st);
  EXPECT_EQ(st, "E-Bad SETNO");
}

}  // namespace

}  // namespace KX_TEST_FILE
