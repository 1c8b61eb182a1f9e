#include "subs/solval.h"

#include <gtest/gtest.h>

#include "subs/sol_testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using kx::testing::SolModel;
using kx::testing::WriteSolution;

class SolValTest : public kx::testing::SolTest {
 protected:
  // Everything on the file chosen.
  static ZkSsl4 Args(const SolModel& m, int unit, const std::string& lay) {
    ZkSsl4 a;
    a.unit = unit;
    a.readType = lay;
    a.nvar = 3;
    a.varncp = m.ncp;
    a.eni = m.innd;
    a.cum = m.cmnd;
    a.exc = m.inex;
    a.enc = m.innd;
    a.cuc = m.cmnd;
    a.cumans = m.cum;
    a.solknd = 'b';
    a.nsubha = 2;
    a.ncmpto = 6;
    a.nexcto = 2;
    a.nencto = 3;
    a.ncucto = 4;
    a.nendin = 3;
    a.solval.assign(40, -1.0f);
    a.subdsc.assign(4, "");
    a.subflg.assign(24, '?');
    a.sbc.ptr.assign(3, 0);
    a.sbc.list.assign(10, 0);
    a.keepfl.assign(8, 0);
    a.wrkcmp.assign(4, 0);
    return a;
  }
  static std::vector<float> Vals(const ZkSsl4& a) {
    return std::vector<float>(a.solval.begin(), a.solval.begin() + a.nvalues);
  }
};

TEST_F(SolValTest, EveryResultKindInEveryStorageForm) {
  struct Case {
    const char* lay;
    int ns1a, ncph;
    bool subAsN, form2;
  } cases[] = {
      {"ha", 1, 1, false, false}, {"ha", 2, 2, false, false}, {"ha", 2, 1, true, false},
      {"4b", 1, 1, false, false}, {"4b", 1, 1, false, true},
  };
  const std::vector<float> want{11, 12, 13, 21, 22, 23, 0.1f, 0.2f, 0.3f, 0.4f,
                                0.9f, 0.8f, 0.7f, 0.6f, 1, 2, 3, 4};
  for (const auto& c : cases) {
    SolModel m;
    m.ind = 'y';
    m.ns1a = c.ns1a;
    m.ncph = c.ncph;
    m.subAsN = c.subAsN;
    m.form2 = c.form2;
    Make(150, "v.sl4", c.lay, m);
    ZkSsl4 a = Args(m, 150, c.lay);
    std::string st;
    RDSSL4(a, st);
    ASSERT_EQ(st, "") << c.lay << c.ns1a << c.ncph << Out();
    // After a switch to descriptions without the record name the subtotals are
    // still stored once.
    EXPECT_EQ(Vals(a), want) << c.lay << c.ns1a << c.ncph << c.form2;
    EXPECT_EQ(a.nsubt, 2);
    EXPECT_EQ(a.ncumto, 4);
    EXPECT_EQ(ZkTrim(a.subdsc[1]), "second subtotal");
    EXPECT_EQ(a.subflg.substr(0, 12), "nynnnnnnnnny");
    EXPECT_EQ(a.sbc.ptr, m.sub[1].ptr);
  }
}

TEST_F(SolValTest, PartialChoicesArePacked) {
  for (const char* lay : {"ha", "4b"}) {
    SolModel m;
    m.ind = 'y';
    Make(151, "p.sl4", lay, m);
    ZkSsl4 a = Args(m, 151, lay);
    // Only the second column, found by its (variable, component) and not by its place.
    a.exc = ZkSelection{{0, 0, 1}, 0, {}};
    a.nexcto = 1;
    // Component 3 of v1 and component 2 of v2 out of the class {1, 3} and {2}.
    a.enc = ZkSelection{{1, 1, 0}, 2, {3, 2}};
    a.nencto = 2;
    // Component 3 of v1 out of the cumulative class.
    a.cuc = ZkSelection{{1, 0, 0}, 1, {3}};
    a.ncucto = 1;
    std::string st;
    RDSSL4(a, st);
    ASSERT_EQ(st, "") << lay << Out();
    EXPECT_EQ(Vals(a), (std::vector<float>{22, 23, 0.2f, 0.8f, 2})) << lay;
  }
}

TEST_F(SolValTest, WhatIsReadFollowsTheAnswers) {
  SolModel m;
  m.ind = 'y';
  Make(152, "k.sl4", "ha", m);
  std::string st;
  ZkSsl4 a = Args(m, 152, "ha");
  a.solknd = 'i';
  a.indaut = 'x';
  RDSSL4(a, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(a.nvalues, 0);
  a = Args(m, 152, "ha");
  a.solknd = 't';
  a.cumans = 'y';
  RDSSL4(a, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(Vals(a), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(a.nsubt, 0);
  a = Args(m, 152, "ha");
  a.solknd = 't';
  a.cumans = 'n';
  a.ncucto = 3;  // the keep flags are still built and checked
  RDSSL4(a, st);
  EXPECT_EQ(st, "E--TYPE: 4  POSITION: 245");
}

TEST_F(SolValTest, LevelsMode) {
  SolModel m;
  m.cum = 'b';
  Create(153, "l.sl4");
  std::string st;
  WriteSolution(153, "ha", m, st);
  // v2 has no levels: LEVB/LEVA hold v1's three and v3's one.
  std::vector<float> b{1, 2, 3, 7}, f{2, 4, 6, 9};
  PUTRV(153, "LEVB", b, 1, 4, 1, "pre", st);
  PUTRV(153, "LEVA", f, 1, 4, 1, "post", st);
  ASSERT_EQ(st, "");
  Reopen(153, "l.sl4");
  ZkSsl4 a = Args(m, 153, "ha");
  a.solknd = 't';
  a.getlev = true;
  a.tlval = 4;
  a.haslev = {"y", "n", "y"};
  a.ctknown = true;
  a.vctype = {"c", "o", "o"};
  RDSSL4(a, st);
  ASSERT_EQ(st, "") << Out();
  const float big = 1.0E10f;
  EXPECT_EQ(Vals(a), (std::vector<float>{1, 3, big, big, 2, 6, big, big, 100, 100, big, big, 1, 2, 3, 4}));
  EXPECT_EQ(a.nsubt, 3);
  a = Args(m, 153, "ha");
  a.solknd = 't';
  a.getlev = true;
  a.cumans = 's';
  RDSSL4(a, st);
  EXPECT_EQ(st, "E-Unexpected CUMANS when GETLEV is true");
  st.clear();
  a = Args(m, 153, "ha");
  a.solknd = 't';
  a.getlev = true;
  a.tlval = 4;
  a.haslev = {"y", "y", "y"};  // more levels than the file holds
  RDSSL4(a, st);
  EXPECT_EQ(st, "E-LvalSkip problem");
  EXPECT_NE(Out().find("LvalSkip=5, TLVAL=4"), std::string::npos);
}

TEST_F(SolValTest, GroupSizesBeyondTheCountsOnTheFile) {
  // NS1A and INC1(2) far above the number of subtotals and columns: everything
  // still lies in group 001, and the work space follows what the file holds.
  SolModel m;
  m.ind = 'y';
  m.ns1a = 2147483647;
  m.ncph = 2147483647;
  Make(157, "big.sl4", "ha", m);
  ZkSsl4 a = Args(m, 157, "ha");
  std::string st;
  RDSSL4(a, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(Vals(a), (std::vector<float>{11, 12, 13, 21, 22, 23, 0.1f, 0.2f, 0.3f, 0.4f, 0.9f,
                                         0.8f, 0.7f, 0.6f, 1, 2, 3, 4}));
}

TEST_F(SolValTest, IndividualColumnCountBeyondInc2) {
  // INC1 claims far more columns than INC2 holds: refused by the INC2 read, with
  // no work space sized from the claim.
  SolModel m;
  m.ind = 'y';
  Create(158, "inc.sl4");
  std::string st;
  // Found before the INC1 that the model writes.
  std::vector<std::int32_t> inc1{2147483647, 1, 3};
  PUTIV(158, "INC1", inc1, 1, 3, 1, "indiv", st);
  WriteSolution(158, "ha", m, st);
  ASSERT_EQ(st, "");
  Reopen(158, "inc.sl4");
  ZkSsl4 a = Args(m, 158, "ha");
  a.solknd = 'i';
  RDSSL4(a, st);
  EXPECT_EQ(st.substr(0, 1), "E");
  EXPECT_EQ(a.nvalues, 0);
}

TEST_F(SolValTest, SubtotalGroupBeyond999) {
  // One variable of one component; 1000 subtotals stored one a group.
  Create(156, "many.sl4");
  std::string st, h;
  std::vector<std::int32_t> one{1}, zero{0};
  std::vector<float> val{2.5f};
  std::vector<std::int32_t> ns1a{1}, stnl(1000, 0);
  PUTIV(156, "NS1A", ns1a, 1, 1, 1, "per group", st);
  PUTIV(156, "STNL", stnl, 1, 1000, 1, "lengths", st);
  for (int k = 1; k <= 999; ++k) {
    SolNumberedHeader(k, 'C', h);
    PUTIV(156, h, one, 1, 1, 1, "c", st);
    SolNumberedHeader(k, 'L', h);
    PUTIV(156, h, zero, 1, 0, 1, "l", st);
    SolNumberedHeader(k, 'S', h);
    PUTRV(156, h, val, 1, 1, 1, "s", st);
  }
  ASSERT_EQ(st, "");
  Reopen(156, "many.sl4");
  ZkSsl4 a;
  a.unit = 156;
  a.nvar = 1;
  a.varncp = {1};
  a.cum = ZkSelection{{1}, 0, {}};
  a.cuc = a.cum;
  a.eni = a.exc = a.enc = ZkSelection{{0}, 0, {}};
  a.cumans = 's';
  a.solknd = 't';
  a.nsubha = 1000;
  a.ncmpto = 1;
  a.ncucto = 1;
  a.solval.assign(1001, 0.0f);
  a.subdsc.assign(1000, "");
  a.subflg.assign(1000, ' ');
  a.sbc.ptr.assign(1, 0);
  a.sbc.list.assign(1, 0);
  a.keepfl.assign(1, 0);
  a.wrkcmp.assign(1, 0);
  RDSSL4(a, st);
  EXPECT_EQ(st, "E-SubtotalHeaderNumber is out of range");
  EXPECT_EQ(a.solval[998], 2.5f);
}

TEST_F(SolValTest, DamagedFiles) {
  // INC1 that disagrees with the class, and a column the file does not hold.
  SolModel m;
  m.ind = 'y';
  Make(154, "d.sl4", "ha", m);
  std::string st;
  ZkSsl4 a = Args(m, 154, "ha");
  a.solknd = 'i';
  a.nendin = 4;
  a.eni = ZkSelection{{2, 2, 0}, 2, {1, 3}};
  a.enc = a.eni;
  a.nencto = 4;
  RDSSL4(a, st);
  EXPECT_EQ(st, "E-TIndivEndRet problem");
  st.clear();
  a = Args(m, 154, "ha");
  a.solknd = 'i';
  a.exc = ZkSelection{{1, 0, 0}, 1, {1}};
  a.nexcto = 1;
  RDSSL4(a, st);
  EXPECT_EQ(st, "E-Individual column not on file");
  st.clear();
  Make(155, "d4.sl4", "4b", m);
  a = Args(m, 155, "4b");
  a.solknd = 'i';
  a.exc = ZkSelection{{1, 0, 0}, 1, {1}};
  a.nexcto = 1;
  RDSSL4(a, st);
  EXPECT_EQ(st, "E--TYPE: 6");
  EXPECT_NE(Out().find(" unable to find variable number 1"), std::string::npos);
}

}  // namespace

}  // namespace KX_TEST_FILE
