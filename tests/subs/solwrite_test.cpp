/*
 * Writes the set, element, subset, variable and pointer groups of a solution file, reopens the
 * file, and checks it either record by record or through the matching RD routines. Two layouts are
 * driven: "ha" stores header arrays with long names, "4b" stores a name record followed by its
 * data. The filter tests also pass a mark per set or subset, y for post-simulation and n for
 * ordinary, and expect what remains to be renumbered consistently. A run of writes shares one
 * status string, which stays empty on success and holds the message of a refusal.
 */
#include "subs/solwrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "subs/harin.h"
#include "subs/runtime.h"
#include "subs/sol_testutil.h"
#include "subs/solread.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using kx::testing::SolModel;

class SolWriteTest : public kx::testing::SolTest {
 protected:
  // Records come back in file order, so each call depends on the ones before it. The check is
  // EXPECT because a fatal gtest assertion cannot be used in a function that returns a value.
  std::vector<unsigned char> Next(int unit) {
    std::vector<unsigned char> r;
    EXPECT_EQ(RtReadRecord(unit, r), 0);
    return r;
  }
  // The range is not checked here: at + n must lie within the record, so callers check the
  // record's size first or pass the size itself.
  static std::string Text(const std::vector<unsigned char>& r, std::size_t at, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(r.data()) + at, n);
  }
  // Binary mode keeps the bytes unchanged for comparison. A file that cannot be opened gives an
  // empty string.
  static std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // Copies four bytes in the machine's own byte order; memcpy avoids an unaligned read. The record
  // must hold at least at + 4 bytes.
  static std::int32_t Int(const std::vector<unsigned char>& r, std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, r.data() + at, 4);
    return v;
  }
  // Returns the long name still padded, which is why the caller pads its expected text to 70
  // before comparing.
  std::string LongName(int unit, const char* header) {
    std::string type, ln, st;
    int d1 = 0, d2 = 0, found = 0;
    FNDARR(unit, header, type, d1, d2, ln, found, st);
    EXPECT_EQ(found, 1) << header;
    return ln;
  }
};

TEST_F(SolWriteTest, RecordLayoutOfSetGroups) {
  SolModel m;
  Create(140, "b.sl4");
  std::string st;
  std::vector<std::string> none;
  WRSTS(140, "4b", 3, m.setNames, m.setSizes, m.setLabels, false, false, none, st);
  ASSERT_EQ(st, "");
  Reopen(140, "b.sl4");
  auto r = Next(140);
  EXPECT_EQ(Text(r, 0, r.size()), "STNM");
  r = Next(140);
  // 4 blanks, three 4-byte counts and three names of 12 characters make 52 bytes. The assertion is
  // fatal because the offsets read below depend on this size.
  ASSERT_EQ(r.size(), 4u + 12 + 36);
  EXPECT_EQ(Text(r, 0, 4), "    ");
  EXPECT_EQ(Int(r, 4), 1);  // records still to come, this one included
  EXPECT_EQ(Int(r, 8), 3);  // total
  EXPECT_EQ(Int(r, 12), 3); // in this record
  EXPECT_EQ(Text(r, 16, 36), "REG         COM         UNK         ");
  r = Next(140);
  EXPECT_EQ(Text(r, 0, r.size()), "STSZ");
  r = Next(140);
  // The same 16 bytes lead the data, then one 4-byte size per set: REG's 2 is at offset 16 and
  // UNK's 4 at offset 24.
  ASSERT_EQ(r.size(), 16u + 12);
  EXPECT_EQ(Int(r, 16), 2);
  EXPECT_EQ(Int(r, 24), 4);
  r = Next(140);
  EXPECT_EQ(Text(r, 0, r.size()), "STLB");
  r = Next(140);
  // After the 16 leading bytes come three labels of 80 characters each.
  EXPECT_EQ(r.size(), 16u + 240);
}

TEST_F(SolWriteTest, HeaderNamesAndLongNamesOfTheHeaderArrayLayout) {
  SolModel m;
  Create(141, "h.sl4");
  std::string st;
  std::vector<std::string> none;
  WRSTS(141, "ha", 3, m.setNames, m.setSizes, m.setLabels, false, false, none, st);
  WRSTEL(141, "ha", 3, m.setSizes, m.stelst, m.stel, false, false, none, true, m.elad, st);
  // With '?' as the variable choice the names go to header VARS, and the long name of VNCP refers
  // to that header.
  WRVARS(141, "ha", '?', 3, m.varNames, m.ncp, st);
  // The pointer array goes to OREX and its list to OREL; the long name of the pointer header is
  // the name of the list header.
  WRPTR(141, "OREX", "ha", "OREL", 3, m.orex.ptr, m.orex.nl, m.orex.list, st);
  WRVCAL(141, "ha", 'b', 3, m.vcna, m.vcar, m.vclb, st);
  WRSSMP(141, "ha", 1, m.ssl, m.ssb, m.ssio, m.ssms, 3, m.sttp, m.setSizes, 2, m.ssmp, false,
         false, none, none, st);
  ASSERT_EQ(st, "");
  Reopen(141, "h.sl4");
  const std::pair<const char*, std::string> want[] = {
      {"STNM", "STNAM(NUMST) - names of the sets"},
      {"SSZ ", "SSZ(NUMST) - sizes of the sets"},
      {"STLB", "STLB(NUMST) - labelling information for the sets"},
      {"ELST", "STELST(NUMST) - whether sets have known elements (k means known)"},
      {"STEL", "STEL array"},
      {"ELAD", "ELAD array"},
      {"VARS", "Names of the variables"},
      {"VNCP", "Number of components of variables at header VARS"},
      {"OREX", "OREL"},
      {"OREL", "LIST for OREL"},
      {"VCNA", "VCNIND - number of arguments for variables (condensed+backsolved)"},
      {"VCAR", "VCSTN - arguments for variables (condensed+backsolved)"},
      {"VCLB", "VCLB - labelling information for variables (condensed+backsolved)"},
      {"STTP", "STTP(NUMST) - set types (n=nonintertemporal, i=intertemporal)"},
      {"SSLS", "SSLTSN(NUMSS) - Subsets. Small set numbers"},
      {"SSBS", "SSBGSN(NUMSS) - Subsets. Big set numbers"},
      {"SSIO", "SSIOS(NUMSS) - Subsets. Offsets when sets are intertemporal"},
      {"SSMS", "SSMPST(NUMSS) - Start position in SSMP of subset mappings"},
      {"SSMP", "SSMP(NSSMP) - Values of subset mappings - starts at header SSMS"},
  };
  for (const auto& [h, ln] : want) EXPECT_EQ(LongName(141, h), ZkPad(ln, 70)) << h;
  int found = 0;
  PS4BFS(141, "STSZ", found, st);
  EXPECT_EQ(found, 0);  // sizes are "SSZ " in this layout
}

// Leaving out B changes three numberings at once: C moves from set 3 to set 2, its element from
// position 3 to 1, and the surviving subset mapping is rebuilt. The same expectations must hold in
// both layouts.
TEST_F(SolWriteTest, PostSimulationSetsAreLeftOut) {
  // Sets A, B, C marked n, y, n; B is known, A unknown, C known.
  std::vector<std::string> names{"A", "B", "C"}, labels{"la", "lb", "lc"}, stelst{"u", "k", "k"};
  // A is unknown and so has address 0; B's two names start at 1 and C's single name at 3 in stel.
  std::vector<std::int32_t> sizes{2, 2, 1}, elad{0, 1, 3};
  std::vector<std::string> stel{"b1", "b2", "c1"}, marks{"n", "y", "n"}, sttp{"n", "i", "n"};
  // Subsets: (C in A), (B in A) and (C in A) marked y.
  std::vector<std::int32_t> sl{3, 2, 3}, sb{1, 1, 1}, so{0, 5, 0}, sm{1, 2, 4}, mp{2, 1, 2, 1};
  std::vector<std::string> ssm{"n", "n", "y"};
  for (const char* lay : {"ha", "4b"}) {
    Create(142, "p.sl4");
    std::string st;
    WRSTS(142, lay, 3, names, sizes, labels, true, true, marks, st);
    WRSTEL(142, lay, 3, sizes, stelst, stel, true, true, marks, true, elad, st);
    WRSSMP(142, lay, 3, sl, sb, so, sm, 3, sttp, sizes, 4, mp, true, true, marks, ssm, st);
    ASSERT_EQ(st, "") << Out();
    Reopen(142, "p.sl4");
    int f = 0, numst = 0;
    std::vector<std::string> rn(3), rl(3), rs(3), re(3), rt(3);
    std::vector<std::int32_t> rz(3), ra(3);
    RDSTS(142, true, lay, "MMNST", f, numst, rn, rz, rl, st);
    ASSERT_EQ(st, "") << Out();
    // Of the three sets A and C remain, so index 1 in the arrays read back is C, originally the
    // third.
    EXPECT_EQ(numst, 2);
    EXPECT_EQ(ZkTrim(rn[1]), "C");
    EXPECT_EQ(rz[1], 1);
    int ef = 0, rd = 0, nel = 0;
    RDSTE2(142, true, lay, "MMNST", 2, rz, ra, ef, rd, rs, "MMEL", re, nel, st);
    ASSERT_EQ(st, "") << Out();
    // b1 and b2 go with B, which leaves c1 as the single stored name.
    EXPECT_EQ(nel, 1);
    EXPECT_EQ(ZkTrim(re[0]), "c1");
    // The unknown set takes no element position; C's names start at 1.
    EXPECT_EQ(ra[0], 0);
    EXPECT_EQ(ra[1], 1);
    int numss = 0, nssmp = 0;
    std::vector<std::int32_t> a(3), b(3), c(3), d(3), map(4);
    RDSSMP(142, f, true, lay, "MMNSS", numss, a, b, c, d, "MMNST", 2, rt, "MMSSMP", nssmp, map, st);
    ASSERT_EQ(st, "") << Out();
    EXPECT_EQ(ZkTrim(rt[1]), "n");
    // Only (C in A) remains, as (2 in 1); the subset of B goes with B.
    EXPECT_EQ(numss, 1);
    // The small set C was number 3 and is now 2, while the big set A stays 1.
    EXPECT_EQ(a[0], 2);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(d[0], 1);
    // Only the first subset's value is kept. It is 2, C's place within A, and is not renumbered
    // because A's elements are unchanged.
    EXPECT_EQ(nssmp, 1);
    EXPECT_EQ(map[0], 2);
    if (std::string(lay) == "4b") {
      // Element groups keep the old numbers, post-simulation sets included.
      for (const char* g : {"E002", "E003"}) {
        PSFILS(142, g, f, st);
        EXPECT_EQ(f, 1) << g;
      }
      PSFILS(142, "E001", f, st);
      // A's elements are unknown, so it has no element group.
      EXPECT_EQ(f, 0);
    }
  }
}

TEST_F(SolWriteTest, PostSimulationSubsetAloneIsLeftOut) {
  // No set is left out; the first of two subsets is: set numbers stay, the
  // mapping is rebuilt without its values.
  std::vector<std::string> sttp{"n", "n", "n"}, marks{"n", "n", "n"}, ssm{"y", "n"};
  // The first subset owns mapping value 3 at position 1, the second owns 1 and 2 from position 2.
  // Without the first, the second must start at 1 and two values remain.
  std::vector<std::int32_t> sizes{1, 2, 3}, sl{1, 2}, sb{3, 3}, so{0, 0}, sm{1, 2}, mp{3, 1, 2};
  Create(147, "s.sl4");
  std::string st;
  WRSSMP(147, "ha", 2, sl, sb, so, sm, 3, sttp, sizes, 3, mp, true, true, marks, ssm, st);
  ASSERT_EQ(st, "");
  Reopen(147, "s.sl4");
  int f = 0, numss = 0, nssmp = 0;
  std::vector<std::int32_t> a(2), b(2), c(2), d(2), map(3);
  std::vector<std::string> tt(3);
  RDSSMP(147, f, true, "ha", "MMNSS", numss, a, b, c, d, "MMNST", 3, tt, "MMSSMP", nssmp, map, st);
  ASSERT_EQ(st, "") << Out();
  EXPECT_EQ(numss, 1);
  EXPECT_EQ(a[0], 2);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(nssmp, 2);
  EXPECT_EQ(map[0], 1);
  EXPECT_EQ(map[1], 2);
}

// Writes the same model twice, first with the filter off and then with it on and every set marked
// n, and requires identical files.
TEST_F(SolWriteTest, FilterOffOrAllOrdinaryWritesEverything) {
  SolModel m;
  // The single "?" is neither a valid mark nor enough for three sets; it passes because marks are
  // not looked at while the filter is off.
  std::vector<std::string> odd{"?"}, alln{"n", "n", "n"};
  std::string bytes[2];
  for (int k = 0; k < 2; ++k) {
    Create(143, "f.sl4");
    std::string st;
    WRSTS(143, "ha", 3, m.setNames, m.setSizes, m.setLabels, k == 1, true, k ? alln : odd, st);
    WRSTEL(143, "ha", 3, m.setSizes, m.stelst, m.stel, k == 1, true, k ? alln : odd, true, m.elad, st);
    ASSERT_EQ(st, "");
    // The unit is closed before the file is read back, so the comparison sees the finished file.
    RtClose(143, false);
    bytes[k] = Slurp(Path("f.sl4"));
  }
  EXPECT_EQ(bytes[0], bytes[1]);
}

// Each case number in the switch is the index of its row in cases, so the two lists must stay in
// the same order.
TEST_F(SolWriteTest, Refusals) {
  SolModel m;
  std::vector<std::string> none, upper{"n", "Y", "n"};
  std::vector<std::int32_t> one{1};
  struct Case {
    const char* what;
    std::string status;
  };
  auto run = [&](int which) {
    Create(144, "r.sl4");
    std::string st;
    switch (which) {
      case 0: WRSTS(144, "zz", 3, m.setNames, m.setSizes, m.setLabels, false, false, none, st); break;
      // Marks are case sensitive: "Y" is refused, not taken as y.
      case 1: WRSTS(144, "ha", 3, m.setNames, m.setSizes, m.setLabels, true, true, upper, st); break;
      case 2: WRVARS(144, "ha", 'x', 3, m.varNames, m.ncp, st); break;
      // The same bad letter as in case 2, but accepted, since the "4b" layout does not use it.
      case 3: WRVARS(144, "4b", 'x', 3, m.varNames, m.ncp, st); break;
      case 4: WRPTR(144, "SHCK", "ha", "SHCL", 0, one, 0, one, st); break;
      case 5: WRPTR(144, "SHCL", "ha", "SHCL", 1, one, 0, one, st); break;
      case 6: WRVCAL(144, "ha", 'b', 3, m.vcna, std::span<const std::int32_t>(m.vcar).first(1), m.vclb, st); break;
      case 7: {
        std::vector<std::int32_t> n;
        TGORDS(3, std::vector<std::string>{"n", "x", "y"}, n, st);
        break;
      }
      // No marks are given for three sets while the filter is on, so the length check refuses the
      // call.
      case 8: WRSTS(144, "ha", 3, m.setNames, m.setSizes, m.setLabels, true, true, none, st); break;
      case 9: WRSSMP(144, "4b", 1, m.ssl, m.ssb, m.ssio, m.ssms, 3, m.sttp, m.setSizes, 2, m.ssmp,
                     true, true, std::vector<std::string>{"n", "n", "n"}, std::vector<std::string>{"q"}, st); break;
    }
    return st;
  };
  const Case cases[] = {
      {"write type", "E-Unexpected WriteType:zz"},
      {"upper-case mark", "E-Unexpected STPostsim value:Y"},
      {"which var", "E-Unexpected WhichVar:x"},
      {"which var not read in 4b", ""},
      {"no variables", "E--TYPE: 1  POSITION: 120"},
      {"list name equals pointer name", "E-Headers must not agree"},
      {"arguments beyond VCSTN", "E--TYPE: 1  POSITION: 110"},
      {"set mark", "E-Unexpected STPOSTSIM: x"},
      {"marks shorter than NUMST", "E-DimSTPostsim error"},
      {"subset mark", "E-Unexpected SSPostsim value:q"},
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
    EXPECT_EQ(run(i), cases[i].status) << cases[i].what;
  // The pointer header is on the file before the list name is refused.
  run(5);
  // Every run recreates r.sl4, so case 5 is repeated after the loop to leave its file in place for
  // this look.
  Reopen(144, "r.sl4");
  std::string st;
  int f = 0;
  PS4BFS(144, "SHCL", f, st);
  EXPECT_EQ(f, 1);
}

TEST_F(SolWriteTest, EmptySetsAndTooManyElementGroups) {
  std::vector<std::string> none;
  for (const char* lay : {"ha", "4b"}) {
    Create(145, "z.sl4");
    std::string st;
    std::vector<std::string> e;
    std::vector<std::int32_t> z;
    WRSTS(145, lay, 0, e, z, e, false, false, none, st);
    ASSERT_EQ(st, "") << lay;
    Reopen(145, "z.sl4");
    // Starting numst at -1 shows that the reader really stored the 0.
    int f = 0, numst = -1;
    std::vector<std::string> n(1), l(1);
    std::vector<std::int32_t> s(1);
    RDSTS(145, true, lay, "MMNST", f, numst, n, s, l, st);
    EXPECT_EQ(st, "") << lay << Out();
    EXPECT_EQ(numst, 0);
  }
  // An element group is named E and three digits, so 999 is the last number that fits and set 1000
  // is refused.
  const int many = 1000;
  std::vector<std::string> k(many, "k"), stel(many, "e");
  std::vector<std::int32_t> sizes(many, 1), elad(many, 0);
  Create(146, "many.sl4");
  std::string st;
  WRSTEL(146, "4b", many, sizes, k, stel, false, false, none, false, elad, st);
  EXPECT_EQ(st, "E - too many sets ");
  EXPECT_NE(Out().find("Unable to write header Eddd for set 1000"), std::string::npos);
}

}  // namespace

}  // namespace KX_TEST_FILE
