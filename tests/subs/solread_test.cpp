/*
 * Checks the console readers of solution files against files written moments before in the "ha"
 * and "4b" layouts. The parameterized tests write a whole SolModel with Make and compare what
 * comes back with the model. The other tests mostly build a small or damaged file by hand: Create,
 * a few writers, Reopen, then the reader under test. The outcome travels in the status string:
 * empty for success, a leading W for a warning with usable results, a leading E for a refusal.
 * After a refusal a test clears that string before using it again. Printed messages are checked
 * through Out().
 */
#include "subs/solread.h"

#include <gtest/gtest.h>

#include <fstream>

#include "subs/runtime.h"
#include "subs/sol_testutil.h"
#include "subs/zktog.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using kx::testing::SolModel;
using kx::testing::Rec4b;
using kx::testing::WriteSolution;

// The parameter is the layout name, so each test body runs once for "ha" and once for "4b" and
// must expect the same results from both.
class SolReadTest : public kx::testing::SolTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SolReadTest, SizesKindsSetsVariablesAndSubsets) {
  const std::string lay = GetParam();
  SolModel m;
  Make(120, "s.sl4", lay, m);
  // The layout starts as a value that is no layout, and the false argument tells RDNEQSL that it
  // is not known yet. A match with lay therefore shows that the reader worked it out from the
  // file.
  std::string st, found = "??";
  ZkSolSizes sz;
  RDNEQSL(120, false, found, sz, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(found, lay);
  EXPECT_EQ(sz.nvar, 3);
  EXPECT_EQ(sz.maxComp, 3);
  EXPECT_EQ(sz.stnmFound, 1);
  EXPECT_EQ(sz.numst, 3);
  EXPECT_EQ(sz.nElements, 5);
  EXPECT_EQ(sz.elstFound, 1);
  EXPECT_EQ(sz.totArgs, 2);
  EXPECT_EQ(sz.vclbPresent, 1);
  EXPECT_EQ(sz.subsetsFound, 1);
  EXPECT_EQ(sz.numss, 1);
  EXPECT_EQ(sz.nssmp, 2);

  ZkSolKinds k;
  AVSL(120, lay, k, st);
  ASSERT_EQ(st, "") << Out();
  // The cumulative answer of the model is 'b', which turns on both cumulative results and
  // subtotals. The answer 's', used in KindsGoToTheReportFile, leaves only the subtotals.
  EXPECT_TRUE(k.cum);
  EXPECT_TRUE(k.subtot);
  EXPECT_FALSE(k.indiv);
  EXPECT_FALSE(k.levels);
  EXPECT_EQ(k.listHeader, "STLS");
  EXPECT_EQ(k.nsubt, 2);
  EXPECT_EQ(k.totCumRetEndog, 4);

  int f = 0, numst = 0;
  std::vector<std::string> names(3), labels(3), stelst(3), stel(5);
  std::vector<std::int32_t> sizes(3), elad(3);
  RDSTS(120, true, lay, "MMNST", f, numst, names, sizes, labels, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(f, 1);
  EXPECT_EQ(numst, 3);
  // Names come back blank-filled to their full width, 12 for sets and 15 for variables, so an
  // untrimmed comparison has to spell out the blanks.
  EXPECT_EQ(names[1], "COM         ");
  EXPECT_EQ(sizes, (std::vector<std::int32_t>{2, 3, 4}));
  EXPECT_EQ(ZkTrim(labels[2]), "Unknown set");
  int eladFound = 0, read = 0, nel = 0;
  RDSTE2(120, true, lay, "MMNST", 3, sizes, elad, eladFound, read, stelst, "MMEL", stel, nel, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(eladFound, 1);
  EXPECT_EQ(read, 1);
  EXPECT_EQ(nel, 5);
  // Start positions in stel count from 1. The first set has two elements, so the second starts at
  // 1 + 2 = 3. The third set is unknown, has no elements stored and gets 0, which is why nel is 2
  // + 3 = 5 although its size is 4.
  EXPECT_EQ(elad, (std::vector<std::int32_t>{1, 3, 0}));
  EXPECT_EQ(ZkTrim(stel[4]), "c3");

  int maxc = 0, nvar = 0;
  std::vector<std::string> vn(3);
  std::vector<std::int32_t> ncp(3);
  RDVARS(120, true, lay, "MMNVC", maxc, nvar, vn, ncp, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(vn[2], "v3             ");
  EXPECT_EQ(ncp, m.ncp);

  std::vector<std::int32_t> vcnind(3), vcstn(4);
  std::vector<std::string> vclb(3);
  RDVCAL(120, true, lay, "MMNVC", nvar, f, vcnind, "MMARG", vcstn, vclb, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(f, 1);
  EXPECT_EQ(vcnind, m.vcna);
  EXPECT_EQ(vcstn[0], 2);
  EXPECT_EQ(ZkTrim(vclb[1]), "second variable");

  int numss = 0, nssmp = 0;
  std::vector<std::int32_t> a(1), b(1), c(1), d(1), map(2);
  std::vector<std::string> sttp(3);
  RDSSMP(120, f, true, lay, "MMNSS", numss, a, b, c, d, "MMNST", 3, sttp, "MMSSMP", nssmp, map, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(f, 1);
  EXPECT_EQ(numss, 1);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(sttp[2], "i");
  EXPECT_EQ(map, m.ssmp);
}

TEST_P(SolReadTest, ModelDescriptionClosureAndShocks) {
  const std::string lay = GetParam();
  SolModel m;
  // The model otherwise answers 'n' here, so 'y' shows that indAns is really taken from the file.
  m.ind = 'y';
  Make(121, "t.sl4", lay, m);
  ZkTsl4 t;
  // The arrays have more room than the file fills, for example five description lines for two and
  // four shocks for two. The counts checked below therefore cannot be just the array sizes.
  t.desc.resize(5);
  t.names.resize(3);
  t.ncp.resize(3);
  t.mmlvec = 3;
  for (auto& p : t.pairs) {
    p.ptr.resize(3);
    p.list.resize(10);
  }
  t.shocks.resize(4);
  std::string st;
  RDTSL4(121, lay, t, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(ZkTrim(t.modnam), "MODELONE");
  EXPECT_EQ(t.modver, 3);
  EXPECT_EQ(ZkTrim(t.modidt), "identifier of the model");
  EXPECT_EQ(t.ndesc, 2);
  EXPECT_EQ(t.nvar, 3);
  EXPECT_EQ(t.pairs[kORND].ptr, m.ornd.ptr);
  EXPECT_EQ(t.pairs[kORND].nl, 2);
  EXPECT_EQ(t.pairs[kINND].nl, 3);
  EXPECT_EQ(t.pairs[kINND].list[2], 2);
  EXPECT_EQ(t.pairs[kCMND].ptr, m.cmnd.ptr);
  EXPECT_EQ(t.nshock, 2);
  EXPECT_EQ(t.shocks[1], 1.5f);
  EXPECT_EQ(t.cumAns, 'b');
  EXPECT_EQ(t.indAns, 'y');
  EXPECT_FLOAT_EQ(t.u, 0.1f);
  // RDTSL4 also prints the model, the experiment description and U while it reads, so the same
  // call is checked a second time through its text.
  const std::string out = Out();
  EXPECT_NE(out.find(" THE UNDERLYING MODEL IS 'MODELONE'."), std::string::npos) << out;
  EXPECT_NE(out.find("  VERSION NUMBER IS 3"), std::string::npos);
  EXPECT_NE(out.find("What follows is a verbal description of the old experiment."),
            std::string::npos);
  EXPECT_NE(out.find(" First line of the description"), std::string::npos);
  EXPECT_NE(out.find("The value of U used in MA28A was"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SolReadTest, ::testing::Values("ha", "4b"));

// Plain fixture for the tests that pick their own layout, mostly because the damage they need is
// tied to one storage form.
class SolReadCases : public kx::testing::SolTest {};

TEST_F(SolReadCases, PointerListChecks) {
  // Each case: counts and list of a two-variable file (3 and 2 components).
  struct Case {
    // A count equal to the number of components means the whole variable and takes no list
    // entries; a smaller count takes that many. With 3 and 2 components, {2, 2} needs two entries
    // and {3, 1} needs one. The refusals are a list longer than needed (1 wanted, 2 given),
    // component 4 of 3, a count of 4 out of 3, and a list that is too short (3 wanted, 1 given).
    std::vector<std::int32_t> ptr, list;
    std::string status;
  } cases[] = {
      {{2, 2}, {1, 3}, ""},
      {{2, 0}, {3, 3}, "W-Components not in increasing order"},
      {{3, 1}, {2}, ""},
      {{1, 0}, {1, 2}, "E--TYPE: 4  POSITION: 240"},
      {{1, 0}, {4}, "E--TYPE: 2  POSITION: 240"},
      {{4, 0}, {}, "E--TYPE: 2  POSITION: 220"},
      {{2, 1}, {1}, "E--TYPE: 4  POSITION: 230"},
  };
  std::vector<std::int32_t> ncp{3, 2};
  for (const char* lay : {"ha", "4b"}) {
    for (const auto& c : cases) {
      Create(122, "p.sl4");
      std::string st;
      if (std::string(lay) == "ha") {
        std::string wt = "ha";
        ZKFLWT("wr", 122, wt, st);
      }
      std::vector<std::int32_t> l = c.list;
      // One spare entry keeps the vector from being empty in the case without a list. The length
      // passed to WRPTR leaves it out of the count.
      l.push_back(0);
      WRPTR(122, "ORND", lay, "ORNL", 2, c.ptr, static_cast<int>(c.list.size()), l, st);
      ASSERT_EQ(st, "");
      Reopen(122, "p.sl4");
      // Five places hold the longest possible list, 3 + 2 components.
      std::vector<std::int32_t> cnt(2), lst(5);
      int nl = -1;
      RPTRD(122, "ORND", false, "", 2, ncp, cnt, nl, lst, "MMAXLI", st);
      EXPECT_EQ(st, c.status) << lay << " " << Out();
      // A warning must still deliver the counts and the list length, so it is checked like a
      // success.
      if (c.status.empty() || c.status[0] == 'W') {
        EXPECT_EQ(cnt, c.ptr);
        EXPECT_EQ(nl, static_cast<int>(c.list.size()));
      }
    }
  }
  EXPECT_NE(Out().find(" Components in list for variable number  1"), std::string::npos);
  std::string st;
  std::vector<std::int32_t> cnt(2), lst(2);
  int nl = 0;
  // These two refusals come from the arguments and not from the file: no variables at all, then a
  // layout name that does not exist.
  RPTRD(122, "ORND", true, "4b", 0, ncp, cnt, nl, lst, "MMAXLI", st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 110");
  st.clear();
  RPTRD(122, "ORND", true, "zz", 2, ncp, cnt, nl, lst, "MMAXLI", st);
  EXPECT_EQ(st, "E-Unexpected ReadType:zz");
}

TEST_F(SolReadCases, ModelVersionAndDescriptionRefusals) {
  Create(123, "m.sl4");
  std::string st, wt = "ha";
  ZKFLWT("wr", 123, wt, st);
  // The version is stored as text, and "v2" does not convert to a number.
  std::vector<std::string> modl{"M", "v2", "id"};
  PUTCV(123, "MODL", modl, 60, 1, 3, 60, "model", st);
  // The description lines are 80 characters wide, which TYVB refuses. The solution file in the
  // cross test stores VDSC with 79.
  std::vector<std::string> d{std::string(80, 'x')};
  PUTCV(123, "VDSC", d, 80, 1, 1, 80, "description", st);
  ASSERT_EQ(st, "");
  Reopen(123, "m.sl4");
  std::string name(8, ' '), id(60, ' ');
  // The odd start value shows that neither the refused read nor the unknown layout touches the
  // version.
  int ver = -7;
  RMODEL(123, false, "", name, ver, id, st);
  EXPECT_EQ(st, "E-Problem getting model version number");
  st.clear();
  RMODEL(123, true, "xx", name, ver, id, st);  // unknown layout: nothing read
  EXPECT_EQ(st, "");
  EXPECT_EQ(ver, -7);
  std::vector<std::string> lines(3);
  int n = 9;
  TYVB(123, "ha", lines, n, st);
  EXPECT_EQ(st, "E-NCRead problem");
  st.clear();
  TMODEL(-1, "M", 1, "id", st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 110");
}

TEST_F(SolReadCases, UnknownElementsAndMissingGroups) {
  // "4b" without STEL or ELAD, all sets unknown: positions 0, nothing read, read flag 1.
  SolModel m;
  Create(124, "u.sl4");
  std::string st;
  std::vector<std::string> none;
  std::vector<std::string> unk{"u", "u", "u"};
  Rec4b(124, "ELST", st);
  WR1C1B(124, unk, 1, 1, 3, 30000, "    ", st);
  ASSERT_EQ(st, "");
  Reopen(124, "u.sl4");
  // Filled with 9 so that the zeros expected below must have been stored by the reader.
  std::vector<std::int32_t> elad(3, 9);
  std::vector<std::string> stelst(3), stel(1);
  int ef = -1, rd = -1, nel = -1;
  RDSTE2(124, true, "4b", "MMNST", 3, m.setSizes, elad, ef, rd, stelst, "MMEL", stel, nel, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(elad, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(ef, 0);
  EXPECT_EQ(rd, 1);
  EXPECT_EQ(nel, 0);

  // "4b" with a known set whose Eddd group is missing: quiet return, read flag 0.
  Create(125, "e.sl4");
  std::vector<std::string> k{"k", "u", "u"};
  Rec4b(125, "ELST", st);
  WR1C1B(125, k, 1, 1, 3, 30000, "    ", st);
  Reopen(125, "e.sl4");
  RDSTE2(125, true, "4b", "MMNST", 3, m.setSizes, elad, ef, rd, stelst, "MMEL", stel, nel, st);
  EXPECT_EQ(st, "");
  // The start position is worked out from the sizes before the names are looked for, so elad is
  // filled even though no element was read. Callers have to go by the read flag, not by elad or
  // the status.
  EXPECT_EQ(rd, 0);
  EXPECT_EQ(elad[0], 1);

  // A "4b" file without VCAR: length -1, no VCLB; without STSZ: RDSTS found 0.
  Create(126, "v.sl4");
  WRVARS(126, "4b", 'b', 3, m.varNames, m.ncp, st);
  Rec4b(126, "STNM", st);
  WR1C1B(126, m.setNames, 12, 1, 3, 30000, "    ", st);
  ASSERT_EQ(st, "");
  Reopen(126, "v.sl4");
  std::string lay = "4b";
  ZkSolSizes sz;
  RDNEQSL(126, true, lay, sz, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(sz.totArgs, -1);
  EXPECT_EQ(sz.vclbPresent, 0);
  EXPECT_EQ(sz.elstFound, 0);
  int f = 1, numst = 0, nv = 0;
  std::vector<std::string> names(3), labels(3), vclb(3);
  std::vector<std::int32_t> sizes(3), vcnind(3), vcstn(3);
  RDSTS(126, true, "4b", "MMNST", f, numst, names, sizes, labels, st);
  EXPECT_EQ(st, "");
  // The found flag is 0 for the missing sizes only; the three names were still read, as numst
  // shows.
  EXPECT_EQ(f, 0);
  EXPECT_EQ(numst, 3);
  RDVCAL(126, true, "4b", "MMNVC", nv, f, vcnind, "MMARG", vcstn, vclb, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(f, 0);
}

TEST_F(SolReadCases, ElementGroupsAndElementPositions) {
  SolModel m;
  // "4b" without STEL: names from E001 and E002 at the derived positions.
  Create(135, "g.sl4");
  std::string st;
  Rec4b(135, "ELST", st);
  WR1C1B(135, m.stelst, 1, 1, 3, 30000, "    ", st);
  for (int set = 0; set < 2; ++set) {
    Rec4b(135, set ? "E002" : "E001", st);
    // Set 1 takes elements 0 and 1 of the model's list, set 2 takes elements 2 to 4, matching the
    // sizes 2 and 3.
    std::vector<std::string> names(m.stel.begin() + (set ? 2 : 0), m.stel.begin() + (set ? 5 : 2));
    // The group is written with 12 characters to a name, so shorter names are filled up first.
    for (auto& n : names) n = ZkPad(n, 12);
    WR1C1B(135, names, 12, 1, static_cast<int>(names.size()), 30000, "    ", st);
  }
  ASSERT_EQ(st, "");
  Reopen(135, "g.sl4");
  std::vector<std::int32_t> elad(3);
  std::vector<std::string> stelst(3), stel(5);
  int ef = -1, rd = -1, nel = -1;
  RDSTE2(135, true, "4b", "MMNST", 3, m.setSizes, elad, ef, rd, stelst, "MMEL", stel, nel, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(rd, 1);
  EXPECT_EQ(nel, 5);
  // No ELAD is on the file, so these positions come from adding up the sizes and must equal those
  // the model would have stored.
  EXPECT_EQ(elad, m.elad);
  EXPECT_EQ(ZkTrim(stel[2]), "c1");
  // Too small an element array is reported with its name.
  std::vector<std::string> small(4);
  RDSTE2(135, true, "4b", "MMNST", 3, m.setSizes, elad, ef, rd, stelst, "MMEL", small, nel, st);
  EXPECT_EQ(st, "E-Parameter value problem");
  EXPECT_NE(Out().find("(Parameter problem with 'MMEL'.)"), std::string::npos);

  // An ELAD from the file that points past STEL is refused.
  st.clear();
  // The second set has three elements, so a start at 4 would run to position 6 of a list of five.
  m.elad = {1, 4, 0};
  Make(136, "a.sl4", "ha", m);
  RDSTE2(136, true, "ha", "MMNST", 3, m.setSizes, elad, ef, rd, stelst, "MMEL", stel, nel, st);
  EXPECT_EQ(st, "E-ELAD out of range");
  // STEL shorter than the known sets need.
  st.clear();
  m.elad = {1, 3, 0};
  // The file agrees with itself, 2 + 2 = 4 names, but the caller passes sizes that add up to 2 + 3
  // = 5. The refusal thus comes from the comparison with the caller's sizes.
  m.stel.pop_back();
  m.setSizes = {2, 2, 4};
  Make(137, "s.sl4", "ha", m);
  std::vector<std::int32_t> need{2, 3, 4};
  RDSTE2(137, true, "ha", "MMNST", 3, need, elad, ef, rd, stelst, "MMEL", stel, nel, st);
  EXPECT_EQ(st, "E-NEltExpect too large");
  EXPECT_NE(Out().find("NEltExpect=5, NEltFound=4"), std::string::npos);
}

TEST_F(SolReadCases, FileChecks) {
  // Set names of 8 characters, a VCAR count that differs from VCNA in "4b", a
  // subset that names a set beyond NUMST, a mapping past SSMP, a foreign prefix.
  std::string st, wt = "ha";
  Create(127, "n.sl4");
  ZKFLWT("wr", 127, wt, st);
  std::vector<std::string> n8{"AAAAAAAA"};
  PUTCV(127, "STNM", n8, 8, 1, 1, 8, "names", st);
  Reopen(127, "n.sl4");
  int f = 0, numst = 0;
  std::vector<std::string> names(2), labels(2);
  std::vector<std::int32_t> sizes(2);
  RDSTS(127, false, "", "MMNST", f, numst, names, sizes, labels, st);
  EXPECT_EQ(st, "E-NCRead/LLST problem");

  st.clear();
  Create(128, "c.sl4");
  // One argument for each of two variables makes 2, while VCAR holds 3.
  std::vector<std::int32_t> na{1, 1}, ar{1, 2, 3};
  Rec4b(128, "VCNA", st);
  WR1I1B(128, na, 1, 2, 8000, "    ", st);
  Rec4b(128, "VCAR", st);
  WR1I1B(128, ar, 1, 3, 8000, "    ", st);
  Reopen(128, "c.sl4");
  int nv = 0;
  std::vector<std::int32_t> vcnind(2), vcstn(3);
  std::vector<std::string> vclb(2);
  RDVCAL(128, true, "4b", "MMNVC", nv, f, vcnind, "MMARG", vcstn, vclb, st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 110");

  for (int bad = 0; bad < 2; ++bad) {
    st.clear();
    Create(129, "ss.sl4");
    std::vector<std::string> sttp{"n", "n"}, none;
    std::vector<std::int32_t> sz{1, 2};
    // Each pass spoils one value and keeps the other valid: first set number 3 where only two sets
    // exist, then mapping start 3 where the map has a single entry.
    std::vector<std::int32_t> sl{bad ? 1 : 3}, sb{2}, so{0}, sm{bad ? 3 : 1}, mp{2};
    WRSSMP(129, "4b", 1, sl, sb, so, sm, 2, sttp, sz, 1, mp, false, false, none, none, st);
    ASSERT_EQ(st, "");
    Reopen(129, "ss.sl4");
    int numss = 0, nssmp = 0;
    std::vector<std::int32_t> a(1), b(1), c(1), d(1), map(2);
    std::vector<std::string> tt(2);
    RDSSMP(129, f, true, "4b", "MMNSS", numss, a, b, c, d, "MMNST", 2, tt, "MMSSMP", nssmp, map, st);
    EXPECT_EQ(st, bad ? "E-Subset mapping start out of range" : "E-Subset set number out of range");
  }

  st.clear();
  SolModel m;
  Create(130, "x.sl4");
  wt = "ha";
  ZKFLWT("wr", 130, wt, st);
  // The number of blanks is set before WRVARS so that the records it writes carry the foreign
  // prefix.
  int nb = 2;
  ZKFLNB("wr", 130, nb, st);
  WRVARS(130, "ha", 'b', 3, m.varNames, m.ncp, st);
  ASSERT_EQ(st, "");
  Reopen(130, "x.sl4");
  std::string lay;
  ZkSolSizes sz;
  RDNEQSL(130, false, lay, sz, st);
  EXPECT_EQ(st, "E-Record prefix of 2 blanks is not supported");
}

TEST_F(SolReadCases, SizesBeyondTheFileAreRefused) {
  // A "4b" VARS group whose count record claims INT_MAX names: refused as a
  // damaged record, with no work space taken for the claim.
  std::string st;
  Create(131, "big.sl4");
  Rec4b(131, "VARS", st);
  // No name record follows this one, so the claimed count has nothing behind it.
  HaOutRecord r;
  r.Chars("    ").I32(1).I32(2147483647);
  r.Write(131, st);
  ASSERT_EQ(st, "");
  Reopen(131, "big.sl4");
  std::string lay = "4b";
  ZkSolSizes sz;
  RDNEQSL(131, true, lay, sz, st);
  EXPECT_EQ(st, "E-Read error");
  EXPECT_NE(Out().find("**STOP since error during read from unit number 131."), std::string::npos);
}

TEST_F(SolReadCases, KindsGoToTheReportFile) {
  SolModel m;
  m.ind = 'y';
  m.cum = 's';
  Make(133, "r.sl4", "4b", m);
  ASSERT_EQ(RtOpen(134, Path("report.ini"), RtStatus::Replace, true, true), 0);
  ZKSRPT(true, 134);
  std::string st;
  ZkSolKinds k;
  AVSL(133, "4b", k, st);
  ASSERT_EQ(st, "") << Out();
  // Reporting is switched on apart from the AVSL call, so it is switched off again before its unit
  // is closed. The close comes before the file is read back below.
  ZKSRPT(false, 0);
  RtClose(134, false);
  std::ifstream f(Path("report.ini"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 9u);
  // The first line holds the path of the file, which depends on where the test runs, so only its
  // start and the file name are compared. The other eight lines must match exactly.
  EXPECT_EQ(lines[0].rfind("Solution file = ", 0), 0u);
  EXPECT_NE(lines[0].find("r.sl4"), std::string::npos);
  const std::vector<std::string> want{
      "Cumulative solutions = no", "Individual solutions = yes", "Subtotal solutions = yes",
      "Levels solutions = no",     "Levels STLV = no",           "Number subtotals = 2",
      "Number Levels solutions = 0", "Total Cum-Ret Endog = 4"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), want);
}

TEST_F(SolReadCases, KindsWithLevelsAndMissingCina) {
  SolModel m;
  for (int lv61 = 0; lv61 < 2; ++lv61) {
    Create(131, "l.sl4");
    std::string st;
    m.cum = 'y';
    // WriteSolution is called directly, since the level headers have to be added before the file
    // is reopened for reading.
    WriteSolution(131, "ha", m, st);
    std::vector<std::int32_t> one{1};
    PUTIV(131, "LVOK", one, 1, 1, 1, "levels", st);
    if (lv61) {
      PUTIV(131, "LV61", one, 1, 1, 1, "levels", st);
    }
    ASSERT_EQ(st, "");
    Reopen(131, "l.sl4");
    ZkSolKinds k;
    AVSL(131, "ha", k, st);
    // With LVOK alone, a file that has cumulative results but no subtotals is refused. Adding LV61
    // makes the same answers acceptable, and the list header becomes STLV.
    if (!lv61) {
      EXPECT_EQ(st, "E-Unexpected CUM,SUB,IND in ARELEV case");
    } else {
      EXPECT_EQ(st, "");
      EXPECT_EQ(k.listHeader, "STLV");
      EXPECT_EQ(k.nlevels, 3);
      EXPECT_FALSE(k.subtot);
    }
  }
  Create(132, "nocina.sl4");
  std::string st;
  // Only the variables are written, so AVSL finds no CINA and cannot tell which kinds of results
  // exist.
  WRVARS(132, "4b", 'b', 3, m.varNames, m.ncp, st);
  Reopen(132, "nocina.sl4");
  ZkSolKinds k;
  AVSL(132, "4b", k, st);
  EXPECT_EQ(st, "E -- Error due to invalid Solution file");
  EXPECT_NE(Out().find(" Cumulative/individual information nor found"), std::string::npos);
}

TEST_F(SolReadCases, KindsWithImpossibleCounts) {
  // Counts of subtotals and cumulative results that no file can hold: a
  // negative one, and one past the file's length. Callers size arrays by them.
  struct Case {
    // 4 and 2 are the sound values; each case replaces just one of them, so each count is tested
    // by itself.
    std::int32_t cums, nsub;
  } cases[] = {{4, -2}, {4, 2147483647}, {-1, 2}, {2147483647, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cums) + " " + std::to_string(c.nsub));
    std::string st;
    Create(133, "k.sl4");
    Rec4b(133, "CINA", st);
    HaOutRecord ans;
    ans.Chars("    ").Chars("b", 1).Chars("n", 1);
    ans.Write(133, st);
    Rec4b(133, "CUMS", st);
    HaOutRecord cums;
    cums.Chars("    ").I32(c.cums);
    cums.Write(133, st);
    Rec4b(133, "STLS", st);
    // STLS holds the number of subtotals, then the number of cumulative results. The second
    // repeats the count already put in CUMS, so the refusal cannot come from the two disagreeing.
    for (std::int32_t v : {c.nsub, c.cums}) {
      HaOutRecord r;
      r.Chars("    ").I32(v);
      r.Write(133, st);
    }
    ASSERT_EQ(st, "");
    Reopen(133, "k.sl4");
    ZkSolKinds k;
    AVSL(133, "4b", k, st);
    EXPECT_EQ(st, "E--READ ERROR ON SOLUTION FILE");
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
