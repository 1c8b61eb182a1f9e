/*
 * Tests the helpers that convert component selections between counts with lists and strings of
 * flags, compare and copy them, and find and name records of solution files. Most cases run on
 * small hand-made selections and check the status text on failure. The file cases write records,
 * reopen the file and search it again, so the writing order decides what the search meets.
 */
#include "subs/compsel.h"

#include <gtest/gtest.h>

#include "subs/sol_testutil.h"
#include "subs/solhead.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using kx::testing::Rec4b;

// Adds nothing of its own; it gives the tests below their own suite name on top of the shared file
// fixture.
class CompSelTest : public kx::testing::SolTest {};

TEST_F(CompSelTest, SelectionToFlagsAndBack) {
  // Variables of 3, 1, 4 and 2 components: v1 in part, v2 whole, v3 in part, v4 none.
  const std::vector<std::int32_t> ncp{3, 1, 4, 2};
  // v2 is chosen whole, so its count is 1 and the list has no entry for it. The five entries are
  // v1's 1, 3 and v3's 1, 2, 4.
  ZkSelection s{{2, 1, 3, 0}, 5, {1, 3, 1, 2, 4}};
  std::string st, flags(12, '?');
  // Flags start at position 2, counted from 1, and cover 10 components. The outer "?" must
  // survive, which shows that nothing is written outside that range.
  SSLTC('y', 'n', s.ptr, s.list, ncp, 10, 4, flags, 2, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(flags, "?ynyyyynynn?");
  std::vector<std::int32_t> list(8, 0);
  int nl = -1;
  SSCTL('y', flags, 2, 4, ncp, 0, s.ptr, 8, "MMAXLI", 0, list, nl, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(nl, 5);
  EXPECT_EQ(std::vector<std::int32_t>(list.begin(), list.begin() + 5), s.list);
  // Mode 1 adds yes flags only.
  std::string f2(10, 'n');
  f2[1] = 'y';
  ZkSelection one{{1, 0, 0, 0}, 1, {3}};
  // The "y" already at position 2 stays although component 2 is not in the selection, while
  // component 3 is added.
  SSLTC2(1, 'y', 'n', one.ptr, one.list, ncp, 10, 4, f2, 1, st);
  EXPECT_EQ(f2, "nyynnnnnnn");
  // Flags y, n, y of one variable add 1 and 3.
  const std::vector<std::int32_t> n3{3}, exp2{2};
  std::string yny = "yny";
  SSCTL('y', yny, 1, 1, n3, 0, exp2, 8, "MMAXLI", 0, list, nl, st);
  EXPECT_EQ(nl, 2);
  EXPECT_EQ(list[1], 3);
  const std::vector<std::int32_t> bad{3};
  // The counts passed in must agree with the flags: two yes flags against a count of 3 is an
  // error.
  SSCTL('y', yny, 1, 1, n3, 0, bad, 8, "MMAXLI", 0, list, nl, st);
  EXPECT_EQ(st, "E-Count mismatch");
  st.clear();
  out_.str("");
  // Starting at 3 with 11 flags would need position 13, but the string has 12. The status was
  // cleared first so that the message of the previous error cannot be taken for this one.
  SSLTC('y', 'n', s.ptr, s.list, ncp, 11, 4, flags, 3, st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 110");
  // Flags that do not fit are a fault of the caller: the internal-error banner.
  EXPECT_NE(Out().find("A fatal error has occurred"), std::string::npos) << Out();
  st.clear();
  // Two entries are needed and the limit is 1, so the call must report the limit and not write
  // beyond it.
  SSCTL('y', std::string("yny"), 1, 1, n3, 0, exp2, 1, "MMAXLI", 0, list, nl, st);
  EXPECT_EQ(st, "E-Parameter value problem");
}

TEST_F(CompSelTest, KeepFlagsCopiesAndContainment) {
  // Class: components 2 and 4 of a 5-component variable; choice: component 4.
  const std::vector<std::int32_t> ncp{5};
  std::vector<std::int32_t> keep(4, -1), work(5);
  int nkeep = 0, nones = 0;
  std::string st;
  // keep has one entry per component of the class, not per component of the variable. The class is
  // 2 and 4, the choice is 4, so keep starts 0, 1 with nkeep 2 and nones 1.
  SBSET(1, ncp, std::vector<std::int32_t>{2}, 2, std::vector<std::int32_t>{2, 4},
        std::vector<std::int32_t>{1}, 1, std::vector<std::int32_t>{4}, keep, nkeep, nones, work, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(nkeep, 2);
  EXPECT_EQ(nones, 1);
  EXPECT_EQ(keep[0], 0);
  EXPECT_EQ(keep[1], 1);
  // Two variables of 3 and 1: class {1, 3} and v2, choice {3} and v2.
  const std::vector<std::int32_t> ncp2{3, 1};
  // A whole variable has no list entries but still takes its place in keep: v1 gives 0, 1 and v2
  // gives the last 1.
  SBSET(2, ncp2, std::vector<std::int32_t>{2, 1}, 2, std::vector<std::int32_t>{1, 3},
        std::vector<std::int32_t>{1, 1}, 1, std::vector<std::int32_t>{3}, keep, nkeep, nones, work, st);
  EXPECT_EQ(nkeep, 3);
  EXPECT_EQ(std::vector<std::int32_t>(keep.begin(), keep.begin() + 3), (std::vector<std::int32_t>{0, 1, 1}));
  // One element of work space is too small for the variable's five components and must be
  // reported.
  std::vector<std::int32_t> small(1);
  SBSET(1, ncp, std::vector<std::int32_t>{2}, 2, std::vector<std::int32_t>{2, 4},
        std::vector<std::int32_t>{1}, 1, std::vector<std::int32_t>{4}, keep, nkeep, nones, small, st);
  EXPECT_EQ(st, "E--TYPE: 3  POSITION: 110");

  std::vector<std::int32_t> arr{7, 7, 7};
  int ptr = 0;
  VLSET(2, 3, 1, std::vector<std::int32_t>{1}, ptr, arr);
  EXPECT_EQ(arr, (std::vector<std::int32_t>{7, 7, 7}));
  EXPECT_EQ(ptr, 0);

  ZkSelection a{{2, 1}, 2, {1, 3}}, b{{1, 0}, 1, {3}}, c{{1, 0}, 1, {2}};
  int inside = -1;
  st.clear();
  // b's component 3 is in a, so it is contained. Component 2 is not, although c has the same
  // counts as b, so the lists must be compared as well.
  SUBPTR(2, ncp2, a, b, inside, st);
  EXPECT_EQ(inside, 1);
  SUBPTR(2, ncp2, a, c, inside, st);
  EXPECT_EQ(inside, 0);
  std::vector<std::int32_t> dp(2), dl(4);
  int dn = 0;
  EQPTR(2, a.ptr, a.nl, a.list, dp, dn, dl);
  EXPECT_EQ(dp, a.ptr);
  EXPECT_EQ(dn, 2);
  EXPECT_EQ(dl[1], 3);

  int total = -1;
  INTTOT(ncp2, 0, total, st);
  EXPECT_EQ(total, 0);
  INTTOT(ncp2, -1, total, st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 110");
}

// A change from 2 to 3 is 50 per cent. Results are capped at 1.0E10, which covers both the huge
// ratio in the first case and a start from zero; zero to zero counts as no change.
TEST_F(CompSelTest, PercentageChange) {
  float p = 0;
  ZKPCFLV(0.5f, 1.0E30f, p);
  EXPECT_EQ(p, 1.0E10f);
  ZKPCFLV(2, 3, p);
  EXPECT_EQ(p, 50.0f);
  ZKPCFLV(0, 0, p);
  EXPECT_EQ(p, 0.0f);
  ZKPCFLV(0, 1, p);
  EXPECT_EQ(p, 1.0E10f);
}

TEST_F(CompSelTest, ColumnSearchAndDescriptions) {
  Create(160, "c.sl4");
  std::string st;
  std::vector<float> v{1, 2};
  // Writes a record that names a column by variable and component number; the array that follows
  // holds its values.
  auto tag = [&](int a, int b) {
    HaOutRecord r;
    r.Chars("    ").I32(a).I32(b);
    r.Write(160, st);
  };
  Rec4b(160, "INDS", st);
  tag(1, 2);
  WR1R1B(160, v, 1, 2, 8000, "    ", st);
  // The 0,0 tag has no array after it, so the search for 3,1 has to pass a tag that stands alone.
  tag(0, 0);
  tag(3, 1);
  WR1R1B(160, v, 1, 2, 8000, "    ", st);
  ASSERT_EQ(st, "");
  Reopen(160, "c.sl4");
  std::vector<unsigned char> rec;
  RtReadRecord(160, rec);
  std::string buf(4, ' ');
  // The search leaves the file positioned so that the next read returns the array of the column
  // found. A column that is not there ends in an error naming it.
  POSVC(160, 3, 1, "    ", buf, st);
  ASSERT_EQ(st, "");
  std::vector<float> got(2);
  int n = 0;
  R1R1BD(160, got, "N", 1, n, "    ", st);
  EXPECT_EQ(n, 2);
  POSVC(160, 9, 9, "    ", buf, st);
  EXPECT_EQ(st, "E--TYPE: 6");
  EXPECT_NE(Out().find(" component number 9"), std::string::npos);

  // Subtotal descriptions of a "4b" file, with and without the record name,
  // and of a "ha" file whose strings are 80 long.
  for (bool form2 : {false, true}) {
    kx::testing::SolModel m;
    m.form2 = form2;
    Make(161, "g.sl4", "4b", m);
    std::vector<std::string> d(2);
    st.clear();
    GSBDES(161, "4b", 2, d, st);
    ASSERT_EQ(st, "") << Out();
    EXPECT_EQ(ZkTrim(d[0]), "first subtotal");
    EXPECT_EQ(ZkTrim(d[1]), "second subtotal");
  }
  Create(162, "d.sl4");
  std::vector<std::string> d80{std::string(80, 'd')};
  PUTCV(162, "STDS", d80, 80, 1, 1, 80, "x", st);
  Reopen(162, "d.sl4");
  std::vector<std::string> d(1);
  GSBDES(162, "ha", 1, d, st);
  // Strings of 80 characters are refused by their length and not cut short.
  EXPECT_EQ(st, "E-UNEXPECTED LENGTH OF STRINGS");
}

// Numbers in header names take three digits, so 1 to 999 are valid, and 0 and 1000 are refused.
TEST(SolHeadTest, NamesAndPositions) {
  std::string n;
  EXPECT_TRUE(SolNumberedHeader(1, 'S', n));
  EXPECT_EQ(n, "001S");
  EXPECT_TRUE(SolNumberedHeader(999, 'C', n));
  EXPECT_EQ(n, "999C");
  EXPECT_FALSE(SolNumberedHeader(1000, 'C', n));
  EXPECT_FALSE(SolNumberedHeader(0, 'C', n));
  EXPECT_TRUE(SolElementGroup(27, n));
  EXPECT_EQ(n, "E027");
  EXPECT_FALSE(SolElementGroup(1000, n));
  EXPECT_TRUE(SolIndivHeader(12, n));
  EXPECT_EQ(n, "012I");  // digits first, as the subtotal headers
  std::vector<std::int32_t> pshk;
  std::int64_t total = 0;
  SolShockPositions(std::vector<std::int32_t>{2, 0, 1}, pshk, total);
  // Positions count from 1 and an entry of size zero gets 0: sizes 2, 0, 1 start at 1, 0 and 3.
  EXPECT_EQ(pshk, (std::vector<std::int32_t>{1, 0, 3}));
  EXPECT_EQ(total, 3);
  std::vector<std::int32_t> elad;
  // Sets marked "u" have no stored elements: they get 0 and use no space, so the third set starts
  // at 1+2 = 3 despite the size 5 between.
  EXPECT_EQ(SolDeriveElad(std::vector<std::int32_t>{2, 5, 3},
                          std::vector<std::string>{"k", "u", "k"}, elad), "");
  EXPECT_EQ(elad, (std::vector<std::int32_t>{1, 0, 3}));
  EXPECT_EQ(SolDeriveElad(std::vector<std::int32_t>{-1}, std::vector<std::string>{"k"}, elad),
            "E-Expect STSZ at least zero");
  EXPECT_EQ(SolDeriveElad(std::vector<std::int32_t>{1}, std::vector<std::string>{"x"}, elad),
            "E-Unexpected STELST:x");
  std::string s;
  EXPECT_TRUE(SolVarSuffix('?', s));
  EXPECT_EQ(s, std::string(32, ' '));
  EXPECT_FALSE(SolVarSuffix('x', s));
}

}  // namespace

}  // namespace KX_TEST_FILE
