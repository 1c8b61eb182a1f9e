// A solution file made by the windowed programs' header-array writer is read by
// the console readers.
#include <gtest/gtest.h>

#include "subs/sol_testutil.h"
#include "subs/solread.h"
#include "subs/solval.h"
#include "support/solfixture.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class SolReadCrossTest : public kx::testing::SolTest {};

// The readers run in the order a program calls them. RDNEQSL finds the layout, AVSL uses it to get
// the number of subtotals, RDTSL4 delivers the class lists, and all of these feed the arguments of
// RDSSL4.
TEST_F(SolReadCrossTest, WindowedWriterFileReadByTheConsoleReaders) {
  kx::testing::SolModel m;
  kxtest::HarSpec s;
  s.Text("XXWT", {"ha"}, 2);
  s.Text("MODL", {m.name, "3", m.ident}, 60);
  s.Text("VDSC", m.desc, 79);
  s.Text("STNM", m.setNames, 12);
  s.Ints("SSZ ", m.setSizes);
  s.Text("STLB", m.setLabels, 80);
  s.Text("ELST", m.stelst, 1);
  s.Text("STEL", m.stel, 12);
  s.Text("VARS", m.varNames, 15);
  s.Ints("VNCP", m.ncp);
  s.Ints("VCNA", m.vcna);
  s.Ints("VCAR", m.vcar);
  s.Text("VCLB", m.vclb, 80);
  s.Ints("OREX", m.orex.ptr);
  s.Ints("OREL", m.orex.list);
  s.Ints("ORND", m.ornd.ptr);
  s.Ints("ORNL", m.ornd.list);
  s.RealMat("UVAL", 1, 1, {m.u});
  s.Ints("SHCK", m.shck.ptr);
  s.Ints("SHCL", m.shck.list);
  s.Reals("SHOC", m.shocks);
  s.Text("CINA", {"b", "y"}, 1);
  s.Ints("CMND", m.cmnd.ptr);
  s.Ints("CMNL", m.cmnd.list);
  s.Ints("INEX", m.inex.ptr);
  s.Ints("INEL", m.inex.list);
  s.Ints("INND", m.innd.ptr);
  s.Ints("INNL", m.innd.list);
  s.Reals("CUMS", m.cums);
  s.Ints("STLS", {2, 4});
  // Two subtotals to a group put both in group 001, so no 002C, 002L or 002S is needed. STNL then
  // splits the shared list: the first subtotal owns one entry of 001L, the second none.
  s.Ints("NS1A", {2});
  s.Ints("STNL", {1, 0});
  s.Text("STDS", {m.subDesc[0], m.subDesc[1]}, 77);
  s.IntMat("001C", 3, 2, {1, 0, 0, 0, 0, 1});
  s.Ints("001L", {2});
  std::vector<float> sv = m.subVals[0];
  sv.insert(sv.end(), m.subVals[1].begin(), m.subVals[1].end());
  s.RealMat("001S", 4, 2, sv);
  // Two columns, one column to a header, three values each: hence the separate 001I and 002I. INC2
  // gives the variables 1 and 3 first, then their components 2 and 1.
  s.Ints("INC1", {2, 1, 3});
  s.IntMat("INC2", 2, 2, {1, 3, 2, 1});
  s.Reals("001I", m.cols[0]);
  s.Reals("002I", m.cols[1]);
  std::string err;
  ASSERT_TRUE(s.Write(Path("w.sl4"), err, true)) << err;
  ASSERT_EQ(RtOpen(180, Path("w.sl4"), RtStatus::Old, false, false), 0);

  std::string st, lay;
  ZkSolSizes sz;
  RDNEQSL(180, false, lay, sz, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(lay, "ha");
  EXPECT_EQ(sz.nvar, 3);
  EXPECT_EQ(sz.numst, 3);
  EXPECT_EQ(sz.nElements, 5);
  ZkSolKinds k;
  AVSL(180, lay, k, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_TRUE(k.indiv);
  EXPECT_EQ(k.nsubt, 2);
  ZkTsl4 t;
  t.desc.resize(4);
  t.names.resize(3);
  t.ncp.resize(3);
  t.mmlvec = 3;
  for (auto& p : t.pairs) {
    p.ptr.resize(3);
    p.list.resize(8);
  }
  t.shocks.resize(2);
  RDTSL4(180, lay, t, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(t.modver, 3);
  EXPECT_EQ(t.pairs[kINND].nl, 3);

  ZkSsl4 a;
  a.unit = 180;
  a.readType = lay;
  a.nvar = 3;
  a.varncp = m.ncp;
  a.eni = t.pairs[kINND];
  a.cum = t.pairs[kCMND];
  a.exc = t.pairs[kINEX];
  // The chosen classes equal the classes on the file, so no value is filtered out.
  a.enc = a.eni;
  a.cuc = a.cum;
  a.cumans = t.cumAns;
  a.solknd = 'b';
  a.nsubha = k.nsubt;
  a.ncmpto = 6;
  a.nexcto = 2;
  a.nencto = 3;
  a.ncucto = 4;
  a.nendin = 3;
  a.solval.assign(30, 0.0f);
  a.subdsc.assign(2, "");
  // One flag for each subtotal and component: 2 x 6 = 12.
  a.subflg.assign(12, ' ');
  a.sbc.ptr.assign(3, 0);
  a.sbc.list.assign(4, 0);
  a.keepfl.assign(4, 0);
  a.wrkcmp.assign(3, 0);
  RDSSL4(a, st);
  ASSERT_EQ(st, "") << Out();
  // Individual columns come first, then the subtotals, then the cumulative results: 2 x 3 + 2 x 4
  // + 4 = 18 values in the 30 places of solval.
  EXPECT_EQ(std::vector<float>(a.solval.begin(), a.solval.begin() + a.nvalues),
            (std::vector<float>{11, 12, 13, 21, 22, 23, 0.1f, 0.2f, 0.3f, 0.4f, 0.9f, 0.8f, 0.7f,
                                0.6f, 1, 2, 3, 4}));
  EXPECT_EQ(ZkTrim(a.subdsc[0]), "first subtotal");
}

}  // namespace

}  // namespace KX_TEST_FILE
