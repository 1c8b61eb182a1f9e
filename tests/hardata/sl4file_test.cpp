/*
 * Checks how solution files are read and how one chosen solution is turned into headers of an
 * output data file. The usual path is that a spec is built and written to a temporary folder, Load
 * fills the two information records from it, and Solution then passes those records back with the
 * same path to extract values. Load must come first, because the extraction depends on the counts
 * and lists it stored. Damaged specs are made by replacing or removing single headers, and the
 * tests compare the whole error text, including the chain of method names in brackets. The
 * remaining tests call helpers directly, such as the percentage change, the stored texts and the
 * component numbering.
 */
#include "hardata/sl4file.h"

#include "foundations/solinfo.h"
#include "support/solfixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <sstream>

namespace KX_TEST_FILE {

using namespace kx;
using kxtest::HarSpec;
using kxtest::TempFolder;

namespace {

// Marks a value that has no result. CumulativeResults also compares its bit pattern, since callers
// may need to recognise exactly this float.
constexpr float kNo = 1.0E10f;

// Returns an empty vector when the header is absent, because header numbers start at 1 and
// FindHeaderNo gives 0 for a missing name. A comparison with expected values then fails cleanly,
// but a caller that indexes the result directly relies on the header being there.
std::vector<float> Sl4fileValues(const THarData& h, const std::string& name) {
  const std::int32_t no = FindHeaderNo(&h, name);
  if (no <= 0) return {};
  const THeadRec& r = *h.Headers[static_cast<std::size_t>(no)];
  return std::vector<float>(r.HeadMat.Root.Elems.begin(), r.HeadMat.Root.Elems.end());
}

std::vector<float> Scaled(std::vector<float> v, float f) {
  for (auto& x : v) x *= f;
  return v;
}

// Holds the records and output that Load and Solution share, so a test can run several extractions
// after one Load. gtest builds a new fixture for each test, so nothing carries over between tests.
class Sl4Test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.Ok()); }
  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  // The default name is reused, so a second Write in the same test replaces the earlier run.sl4,
  // and Load must be called again before the records match it.
  std::string Write(const HarSpec& s, const std::string& name = "run.sl4") {
    const std::string p = dir.File(name);
    std::string e;
    EXPECT_TRUE(s.Write(p, e)) << e;
    return p;
  }
  // Refills rec and sl4 in place, and leaves the result to the caller so that it can be asserted
  // together with err.
  bool Load(const std::string& file) {
    return GetSlInfoAndSl4FileRecFromHAFile(file, 4, 10, err, sl4, true, rec, true, true);
  }
  // Loads a solution and adds one of its solutions to a new output file.
  bool Solution(const std::string& file, const std::string& kind, std::int32_t n,
                bool changeKind = true) {
    // Starts from an empty output, so header counts and numbers belong to this one solution. Tests
    // that append to existing output call AddOneSolutionDataToHarData themselves.
    out.reset();
    return AddOneSolutionDataToHarData(file, kind, n, err, shock, comp, var, out, changeKind, rec,
                                       sl4, &info);
  }
  TempFolder dir;
  TSlInfoRec rec;
  TSl4FileInfoRec sl4;
  std::string err;
  PHarData out;
  float shock = 0;
  std::int32_t comp = 0, var = 0;
  std::vector<TSolResultInfo> info;
};

TEST_F(Sl4Test, FileTests) {
  const std::string f = Write(kxtest::MakeSolutionSpec());
  EXPECT_TRUE(IsXXWTha(f));
  EXPECT_FALSE(IsTembraSolution(f));
  HarSpec s = kxtest::MakeSolutionSpec();
  // The header is still present but holds another text, so the check must look at the content and
  // not just at the name. Removing the header and naming an absent file cover the other two ways
  // to get false.
  s.Text("XXWT", {"hb"}, 2);
  EXPECT_FALSE(IsXXWTha(Write(s, "hb.sl4")));
  s.Remove("XXWT");
  EXPECT_FALSE(IsXXWTha(Write(s, "none.sl4")));
  EXPECT_FALSE(IsXXWTha(dir.File("missing.sl4")));
  kxtest::SolFixOptions o;
  o.tembra = true;
  EXPECT_TRUE(IsTembraSolution(Write(kxtest::MakeSolutionSpec(o), "t.sl4")));
}

TEST_F(Sl4Test, ModelClosureAndSolutionInformation) {
  ASSERT_TRUE(Load(Write(kxtest::MakeSolutionSpec()))) << err;
  // The expected numbers fit together by hand. The variables on the file are qo with 6 components,
  // pm with 2, tx with 3, y with 1 and gdp with 3, which gives the 15 of TotComps; z is in the
  // model but not on the file.
  EXPECT_EQ(rec.NKalSet, 3);
  EXPECT_EQ(rec.NKalVar, 6);
  EXPECT_EQ(rec.NSVarData, 10);
  EXPECT_EQ(rec.NDescription, 3);
  EXPECT_EQ(rec.Description[2], "raising pm food");
  EXPECT_EQ(rec.SubSetMaps[3][2][2], 2);

  EXPECT_EQ(rec.SVarData[1].ExoStat, 'N');
  // Capital X means the whole variable is exogenous, here both components of pm. Small x, as for
  // tx below, means only some are, and IsExog then tells which: components 1 and 3.
  EXPECT_EQ(rec.SVarData[2].ExoStat, 'X');
  EXPECT_EQ(rec.SVarData[2].NExog, 2);
  const TSlVarRec& tx = rec.SVarData[3];
  EXPECT_EQ(tx.ExoStat, 'x');
  EXPECT_EQ(tx.NExog, 2);
  EXPECT_TRUE(tx.IsExog[1]);
  EXPECT_FALSE(tx.IsExog[2]);
  EXPECT_TRUE(tx.IsExog[3]);
  EXPECT_EQ(rec.SVarData[5].ExoStat, 's');  // not on the file: its status character

  EXPECT_FALSE(sl4.MadeByTembra);
  EXPECT_EQ(sl4.NVar, 6);
  EXPECT_EQ(sl4.NVarOnFile, 5);
  EXPECT_EQ(sl4.TotComps, 15);
  // Four components are exogenous, but the list holds 2, because pm is exogenous as a whole and
  // needs no entries. Only the partly exogenous tx is listed, with components 1 and 3.
  EXPECT_EQ(sl4.ExogListLen, 2);
  EXPECT_EQ(sl4.ShockListLen, 2);
  EXPECT_EQ(sl4.TotShocked, 2);
  EXPECT_FLOAT_EQ(sl4.ShockValues[2], -2.5f);
  EXPECT_EQ(sl4.CumFlag, 'c');
  EXPECT_EQ(sl4.IndivFlag, 'y');
  EXPECT_EQ(sl4.LevelsAvail, 3);
  // The 10 stored results are 6 for qo, 1 for tx, 1 for y and 2 for gdp. The list length of 3
  // below counts just the partly covered variables: one entry for tx and two for gdp.
  EXPECT_EQ(sl4.TotCumEndog, 10);
  EXPECT_EQ(sl4.CumEndogListLen, 3);
  // Levels exist for qo, pm and y, so 6 + 2 + 1 = 9.
  EXPECT_EQ(sl4.TotLevelsComps, 9);
  EXPECT_EQ(sl4.NSubtotals, 2);
  EXPECT_EQ(sl4.SubtotalDescs[2], "tx shock");
  EXPECT_EQ(sl4.NIndivCols, 2);
  EXPECT_EQ(sl4.TotIndivEndog, 10);
  EXPECT_EQ(sl4.TotIndivExog, 4);

  // Both ends are included: pm and tx give 2 + 3 = 5. A range whose end lies before its start sums
  // to 0.
  EXPECT_EQ(SumRange(sl4.VarSizes, 2, 3), 5);
  EXPECT_EQ(SumRange(sl4.VarSizes, 3, 2), 0);
  // A count equal to the variable's size adds nothing, so pm drops out and the 2 comes from tx.
  EXPECT_EQ(CountListed(sl4.ExogCounts, sl4.VarSizes, 5), 2);

  // A coefficient-values file gives the sets only.
  TSlInfoRec cv;
  // Separate records are used here, so the zero counts cannot be mistaken for values left by the
  // solution loaded above.
  TSl4FileInfoRec none;
  const std::string cvl = dir.File("run.cvl");
  ASSERT_TRUE(kxtest::MakeCoeffValuesSpec().Write(cvl, err)) << err;
  ASSERT_TRUE(GetSlInfoAndSl4FileRecFromHAFile(cvl, 0, 10, err, none, true, cv, true, true)) << err;
  EXPECT_EQ(cv.NKalSet, 3);
  EXPECT_EQ(cv.NKalVar, 0);
  EXPECT_EQ(none.NVarOnFile, 0);
}

TEST_F(Sl4Test, CumulativeResults) {
  ASSERT_TRUE(Load(Write(kxtest::MakeSolutionSpec()))) << err;
  ASSERT_TRUE(Solution(dir.File("run.sl4"), "cumulative", 1)) << err;
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->NHeaders, 5);
  // Values come in component order with the first argument running fastest, so the sixth value is
  // qo(mfg, row), as the At call further down confirms.
  EXPECT_EQ(Sl4fileValues(*out, "0001"), (std::vector<float>{1.5f, 2.5f, -3.0f, 4.0f, 0.5f, 6.0f}));
  EXPECT_EQ(Sl4fileValues(*out, "0002"), (std::vector<float>{0.0f, 5.0f}));  // shocked takes its shock
  // Shows the three sources of a value in one variable: component 1 is exogenous and not shocked,
  // so 0; component 2 is endogenous and read from the file, 7.25; component 3 takes its shock,
  // -2.5.
  EXPECT_EQ(Sl4fileValues(*out, "0003"), (std::vector<float>{0.0f, 7.25f, -2.5f}));
  EXPECT_EQ(Sl4fileValues(*out, "0004"), (std::vector<float>{8.0f}));
  const std::vector<float> gdp = Sl4fileValues(*out, "0005");
  ASSERT_EQ(gdp.size(), 3u);
  EXPECT_EQ(gdp[0], 9.0f);
  // The bits are compared because this is the exact float pattern of 1.0E10, with no rounding
  // tolerance.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(gdp[1]), 0x501502F9u);  // no result on the file
  EXPECT_EQ(gdp[2], -10.0f);

  const THeadRec& qo = *out->Headers[1];
  EXPECT_EQ(qo.Name, "0001");
  EXPECT_EQ(qo.Type, "RE");
  EXPECT_EQ(qo.LongName, "qo # output #");
  EXPECT_EQ(qo.NDim, 2);
  // Arguments fill the seven dimensions from the last one backwards, so COM with 2 elements sits
  // at position 7 and REG with 3 at position 6. SetElements follows the same positions, while
  // StName counts arguments from 1.
  EXPECT_EQ(qo.Dims[7], 2);
  EXPECT_EQ(qo.Dims[6], 3);
  EXPECT_EQ(qo.RE.StName[1], "COM");
  EXPECT_EQ(qo.RE.StName[2], "REG");
  EXPECT_EQ(qo.RE.CoeffName, "qo");
  ASSERT_NE(qo.SetElements[6], nullptr);
  EXPECT_EQ((*qo.SetElements[6])[3], "row");
  EXPECT_FLOAT_EQ(qo.HeadMat.At(1, 1, 1, 1, 1, 3, 2), 6.0f);  // qo(mfg, row)

  // One entry per variable on the file. This vector counts from 0 while Headers counts from 1, so
  // y is info[3] but Headers[4].
  ASSERT_EQ(info.size(), 5u);
  EXPECT_EQ(info[3].VarName, "y");
  EXPECT_EQ(info[3].VarNumber, 4);
  EXPECT_FLOAT_EQ(info[3].Value, 8.0f);
  EXPECT_EQ(info[2].NExogCounted, 2);
  EXPECT_EQ(info[2].ExoStat, 'x');
  EXPECT_EQ(info[2].VCType, 'c');
  EXPECT_EQ(out->Headers[4]->ShortLabel, "y");

  // A second solution goes to the same output file after the first.
  ASSERT_TRUE(AddOneSolutionDataToHarData(dir.File("run.sl4"), "levels", 1, err, shock, comp,
                                          var, out, true, rec, sl4))
      << err;
  // The levels solution adds qo, pm and y to the 5 cumulative headers, 5 + 3 = 8. The output was
  // not reset in between.
  EXPECT_EQ(out->NHeaders, 8);
}

TEST_F(Sl4Test, BothRecordLayoutsRead) {
  const std::string f = dir.File("fujitsu.sl4");
  // The final argument selects the other record layout. The same spec must give the same tx values
  // as in CumulativeResults, so the layout has to be recognised from the file itself.
  ASSERT_TRUE(kxtest::MakeSolutionSpec().Write(f, err, true)) << err;
  EXPECT_TRUE(IsXXWTha(f));
  ASSERT_TRUE(Load(f)) << err;
  ASSERT_TRUE(Solution(f, "cumulative", 1)) << err;
  EXPECT_EQ(Sl4fileValues(*out, "0003"), (std::vector<float>{0.0f, 7.25f, -2.5f}));
}

TEST_F(Sl4Test, SubtotalsInSharedAndSingleHeaders) {
  // With 2 per header both subtotals are columns of one group; with 1 each has its own group. The
  // results must not depend on which grouping the file uses.
  for (std::int32_t per : {2, 1}) {
    kxtest::SolFixOptions o;
    o.subtotalsPerHeader = per;
    ASSERT_TRUE(Load(Write(kxtest::MakeSolutionSpec(o)))) << err;
    ASSERT_TRUE(Solution(dir.File("run.sl4"), "subtotal", 1)) << per << err;
    // The fixture splits the cumulative results into a quarter for subtotal 1 and three quarters
    // for subtotal 2. Shocks are not scaled: a component shocked in the subtotal gets its full
    // shock, and other exogenous components get 0.
    EXPECT_EQ(Sl4fileValues(*out, "0001"), Scaled({1.5f, 2.5f, -3.0f, 4.0f, 0.5f, 6.0f}, 0.25f));
    EXPECT_EQ(Sl4fileValues(*out, "0002"), (std::vector<float>{0.0f, 5.0f})) << per;
    EXPECT_EQ(Sl4fileValues(*out, "0003"), (std::vector<float>{0.0f, 7.25f * 0.25f, 0.0f})) << per;
    ASSERT_TRUE(Solution(dir.File("run.sl4"), "subtotal", 2)) << per << err;
    // The shock of pm is not in this subtotal.
    EXPECT_EQ(Sl4fileValues(*out, "0002"), (std::vector<float>{0.0f, 0.0f})) << per;
    EXPECT_EQ(Sl4fileValues(*out, "0003"), (std::vector<float>{0.0f, 7.25f * 0.75f, -2.5f})) << per;
    // A component without a result on the file stays marked as such in a subtotal too; it does not
    // become 0.
    EXPECT_EQ(Sl4fileValues(*out, "0005")[1], kNo);
  }
}

// Seven subtotals are stored as a group of 5 and a group of 2, so number 7 is column 2 of the
// second group (7 - 5 = 2). Reading the wrong group or column changes the factor, because column k
// is scaled by k.
TEST_F(Sl4Test, SubtotalSevenOfFivePerHeader) {
  HarSpec s = kxtest::MakeSolutionSpec();
  s.Ints("STLS", {7, 10});
  s.Text("STDS", {"1", "2", "3", "4", "5", "6", "7"}, 77);
  s.Ints("NS1A", {5});
  s.Ints("STNL", {1, 1, 1, 1, 1, 1, 1});
  std::vector<float> g1;
  std::vector<std::int32_t> c1;
  for (int k = 1; k <= 5; ++k) {
    for (float x : kxtest::FixCums()) g1.push_back(x * static_cast<float>(k));
    // Row 2 is pm, so each of the first five subtotals shocks one component of pm; 001L names it
    // as component 2.
    for (int r = 1; r <= 5; ++r) c1.push_back(r == 2 ? 1 : 0);
  }
  s.RealMat("001S", 10, 5, g1);
  s.IntMat("001C", 5, 5, c1);
  s.Ints("001L", {2, 2, 2, 2, 2});
  std::vector<float> g2 = Scaled(kxtest::FixCums(), 6.0f);
  for (float x : kxtest::FixCums()) g2.push_back(x * 7.0f);
  s.RealMat("002S", 10, 2, g2);
  // Stored column by column with one row per variable: subtotal 6 shocks one component of pm,
  // subtotal 7 one of tx. To reach the 3 in 002L, the reader must first skip the single entry of
  // subtotal 6.
  s.IntMat("002C", 5, 2, {0, 1, 0, 0, 0, 0, 0, 1, 0, 0});
  s.Ints("002L", {2, 3});
  ASSERT_TRUE(Load(Write(s))) << err;
  ASSERT_TRUE(Solution(dir.File("run.sl4"), "subtotal", 7)) << err;
  EXPECT_EQ(Sl4fileValues(*out, "0001")[0], 1.5f * 7.0f);
  // 7.25 * 7 = 50.75 for the endogenous component, while the shock of tx(3) stays -2.5.
  EXPECT_EQ(Sl4fileValues(*out, "0003"), (std::vector<float>{0.0f, 7.25f * 7.0f, -2.5f}));
  EXPECT_EQ(Sl4fileValues(*out, "0002"), (std::vector<float>{0.0f, 0.0f}));
  ASSERT_TRUE(Solution(dir.File("run.sl4"), "subtotal", 6)) << err;
  EXPECT_EQ(Sl4fileValues(*out, "0002"), (std::vector<float>{0.0f, 5.0f}));
}

TEST_F(Sl4Test, LevelsResults) {
  HarSpec s = kxtest::MakeSolutionSpec();
  s.Text("VCT0", {"c", "c", "c", "p", "p", "p"}, 1);  // qo and pm ordinary-change
  ASSERT_TRUE(Load(Write(s))) << err;
  const std::string f = dir.File("run.sl4");
  ASSERT_TRUE(Solution(f, "levels", 1)) << err;
  EXPECT_EQ(out->NHeaders, 3);
  // Number 1 gives the levels before the simulation and number 2 those after it. For pm these are
  // 4, 8 and 5, 6, which number 3 turns into the changes of 25 and -25 percent below.
  EXPECT_EQ(Sl4fileValues(*out, "0002"), (std::vector<float>{4, 8}));
  // The file has no levels for tx, so its header is left out while y keeps the name 0004. Header
  // names follow the variable's place on the file, not the place in the output.
  EXPECT_EQ(FindHeaderNo(out.get(), "0003"), 0);
  ASSERT_TRUE(Solution(f, "levels", 2)) << err;
  EXPECT_EQ(Sl4fileValues(*out, "0004"), (std::vector<float>{1100}));
  // Change: "p" variables get the difference, the others the percentage change.
  ASSERT_TRUE(Solution(f, "levels", 3, true)) << err;
  // The first qo component goes from 200 to 210, which is 5 percent. With the flag off, as below,
  // the same component gives the plain difference of 10.
  EXPECT_EQ(Sl4fileValues(*out, "0001"), (std::vector<float>{5, 10, -10, 0, 100, 0}));
  EXPECT_EQ(Sl4fileValues(*out, "0002"), (std::vector<float>{25, -25}));
  // y goes from 1000 to 1100, so the difference is 100, where a percentage would be 10.
  EXPECT_EQ(Sl4fileValues(*out, "0004"), (std::vector<float>{100}));
  ASSERT_TRUE(Solution(f, "levels", 3, false)) << err;
  EXPECT_EQ(Sl4fileValues(*out, "0001"), (std::vector<float>{10, 10, -5, 0, 1, 0}));
  EXPECT_FALSE(Solution(f, "levels", 4));
  EXPECT_EQ(err, "Unexpected levels solution number [AddOneSolutionDataToHarData]");
  // Other kinds add nothing.
  EXPECT_TRUE(Solution(f, "deviation", 1)) << err;
  // An unknown kind counts as success but leaves the output null, so a caller must check the
  // pointer before using it.
  EXPECT_EQ(out, nullptr);
}

TEST_F(Sl4Test, PercentChange) {
  struct Case {
    float post, pre, expected;
  };
  const float tiny = 1.0E-44f;  // pre / 100 underflows to 0
  // Zero to zero counts as no change, but a change from zero has no percentage and gives kNo. So
  // does 5.0E30 against 0.5, although 1.0E33 would still fit in a float. From -8 to -4 gives -50,
  // because the divisor keeps its sign. The tiny case fails if pre is divided by 100 first, since
  // that makes the divisor 0.
  const std::vector<Case> cases = {
      {210, 200, 5}, {0, 0, 0}, {1, 0, kNo}, {5.0E30f, 0.5f, kNo}, {-4, -8, -50},
      {2 * tiny, tiny, 100}, {0.5f, 0.25f, 100},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(PercentChangeOf(c.post, c.pre), c.expected) << c.post << " " << c.pre;
}

TEST_F(Sl4Test, IndividualColumns) {
  for (std::int32_t per : {2, 1}) {
    kxtest::SolFixOptions o;
    o.indivPerHeader = per;
    ASSERT_TRUE(Load(Write(kxtest::MakeSolutionSpec(o)))) << err;
    const std::string f = dir.File("run.sl4");
    ASSERT_TRUE(Solution(f, "indiv col", 1)) << err;
    // For this kind the call also reports which shock the column belongs to: 5.0 on component 2 of
    // variable 2, pm. Exogenous components other than that one get 0, so tx(3) is 0 here and takes
    // -2.5 in column 2.
    EXPECT_FLOAT_EQ(shock, 5.0f);
    EXPECT_EQ(var, 2);
    EXPECT_EQ(comp, 2);
    EXPECT_EQ(Sl4fileValues(*out, "0002"), (std::vector<float>{0.0f, 5.0f}));
    // The fixture adds 100 to the cumulative results in column 1 and 200 in column 2, so 7.25
    // becomes 107.25 and later 207.25. A mix-up of columns therefore shows at once.
    EXPECT_EQ(Sl4fileValues(*out, "0003"), (std::vector<float>{0.0f, 107.25f, 0.0f}));
    ASSERT_TRUE(Solution(f, "indiv col", 2)) << err;
    EXPECT_FLOAT_EQ(shock, -2.5f);
    EXPECT_EQ(var, 3);
    EXPECT_EQ(comp, 3);
    EXPECT_EQ(Sl4fileValues(*out, "0001")[0], 201.5f);
    EXPECT_EQ(Sl4fileValues(*out, "0003"), (std::vector<float>{0.0f, 207.25f, -2.5f}));
    EXPECT_FALSE(Solution(f, "indiv col", 3));
    EXPECT_EQ(err, "SubtotalOrLevelsOrIndivSolNumber out of range - indiv col case "
                   "[AddOneSolutionDataToHarData]");
  }
}

// Runs the same file through the overloads that take the other information record, and expects the
// values found with TSlInfoRec in the tests above.
TEST_F(Sl4Test, MorlaneRecordGivesTheSameResults) {
  const std::string f = Write(kxtest::MakeSolutionSpec());
  SolInfoRec m;
  ASSERT_TRUE(GetSlInfoAndSl4FileRecFromHAFile(f, 0, 10, err, sl4, true, m, true, true)) << err;
  EXPECT_EQ(m.NKalSet, 3);
  EXPECT_TRUE(m.IsSubSet[3][2]);
  EXPECT_EQ(m.Description.Count, 3);
  EXPECT_EQ(m.SVarData[3].ExoStat, 'x');
  EXPECT_EQ(m.SVarData[3].ArgSetsText, "REG");
  // The search ignores case, and the number is the place in the model, 6, although gdp is the
  // fifth variable on the file.
  EXPECT_EQ(GetSolInfoVarNum("GDP", m), 6);
  out.reset();
  ASSERT_TRUE(AddOneSolutionDataToHarData(f, "cumulative", 1, err, shock, comp, var, out, true, m,
                                          sl4))
      << err;
  EXPECT_EQ(Sl4fileValues(*out, "0003"), (std::vector<float>{0.0f, 7.25f, -2.5f}));
  EXPECT_EQ(Sl4fileValues(*out, "0005")[1], kNo);
  out.reset();
  ASSERT_TRUE(AddOneSolutionDataToHarData(f, "levels", 3, err, shock, comp, var, out, true, m,
                                          sl4))
      << err;
  // Here pm keeps the kind set by the fixture and so gets differences: 5 - 4 = 1 and 6 - 8 = -2.
  // LevelsResults changes the kind and gets percentages from the same levels.
  EXPECT_EQ(Sl4fileValues(*out, "0002"), (std::vector<float>{1, -2}));
}

TEST_F(Sl4Test, TembraSolution) {
  kxtest::SolFixOptions o;
  o.tembra = true;
  HarSpec s = kxtest::MakeSolutionSpec(o);
  // One label for each of the six model variables, with blanks for z and gdp. The blank label is
  // why the long name of gdp below ends in two spaces.
  s.Text("VCLB", {"output", "import prices", "tax", "income", "", ""}, 40);
  ASSERT_TRUE(Load(Write(s))) << err;
  EXPECT_TRUE(sl4.MadeByTembra);
  // Here z counts as on the file although it has no results. That moves gdp from 0005 to 0006, and
  // the header for z is left out of the output.
  EXPECT_EQ(sl4.NVarOnFile, 6);
  EXPECT_EQ(rec.SVarData[5].VCStat, 'c');
  ASSERT_TRUE(Solution(dir.File("run.sl4"), "cumulative", 1)) << err;
  EXPECT_EQ(FindHeaderNo(out.get(), "0005"), 0);  // z has no results
  const std::int32_t g = FindHeaderNo(out.get(), "0006");
  // Must stop the test on failure, because g is used as an index right after.
  ASSERT_GT(g, 0);
  EXPECT_EQ(out->Headers[static_cast<std::size_t>(g)]->LongName, "gdp  ");
  EXPECT_EQ(Sl4fileValues(*out, "0006")[2], -10.0f);
}

TEST_F(Sl4Test, DamagedFilesFailWithTheirMessages) {
  // Each case changes one header of a good spec, so the message can come from that change alone.
  // The expected text leaves out the outermost method name, which the loop appends.
  struct Case {
    const char* what;
    std::function<void(HarSpec&)> change;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"exogenous component beyond the variable", [](HarSpec& s) { s.Ints("OREL", {1, 4}); },
       "Component number 4 of variable 3 out of range at header OREL[GetCompsAndList] "
       "[AddClosureInfoFromHAFileToSolInfo]"},
      {"exogenous count beyond the variable", [](HarSpec& s) { s.Ints("OREX", {0, 3, 2, 0, 0}); },
       "Count 3 of variable 2 out of range at header OREX[GetCompsAndList] "
       "[AddClosureInfoFromHAFileToSolInfo]"},
      {"shock list of the wrong length", [](HarSpec& s) { s.Ints("SHCL", {2}); },
       "At header SHCL,  expected 2 integers, but found 1. \nAt 2I header SHCL [GetHarVector]"
       "[GetCompsAndList]"},
      {"subtotal total", [](HarSpec& s) { s.Ints("STLS", {2, 9}); },
       "TotCumRetEndogComp problems at header STLS"},
      {"individual total", [](HarSpec& s) { s.Ints("INC1", {2, 2, 11}); },
       "TotIndivRetEndogComp problems at header INC1"},
      {"description length", [](HarSpec& s) { s.Text("VDSC", {"short"}, 60); },
       "Expect verbal description strings to have length 79"},
      {"variable set number", [](HarSpec& s) { s.Ints("VCSN", {1, 2, 1, 7, 1, 2}); },
       "Error reading Variable info - Argument set number 7 out of range for var tx"},
      {"closure sizes", [](HarSpec& s) { s.Ints("VNCP", {6, 2, 3, 1}); },
       "Error reading Variable info - At header VNCP,  expected 5 integers, but found 4. \n"
       "At 2I header VNCP [GetHarVector]"},
  };
  for (const auto& c : cases) {
    HarSpec s = kxtest::MakeSolutionSpec();
    c.change(s);
    // Fresh records for each case, so a failed read cannot leave data behind for the next one.
    TSlInfoRec r;
    TSl4FileInfoRec i;
    EXPECT_FALSE(GetSlInfoAndSl4FileRecFromHAFile(Write(s), 0, 10, err, i, true, r, true, true))
        << c.what;
    EXPECT_EQ(err, c.expected + " [GetSlInfoAndSl4FileRecFromHAFile]") << c.what;
  }
  // x.har was never written, yet the message is about the type, so the extension is judged before
  // the file is opened.
  EXPECT_FALSE(GetSlInfoAndSl4FileRecFromHAFile(dir.File("x.har"), 0, 10, err, sl4, true, rec,
                                                true, true));
  EXPECT_EQ(err, "Unexpected file type: har [GetSlInfoAndSl4FileRecFromHAFile]");
}

TEST_F(Sl4Test, DamagedSolutionsFailWithTheirMessages) {
  HarSpec s = kxtest::MakeSolutionSpec();
  s.Remove("001L");
  s.Remove("INC2");
  s.Ints("STNL", {1, 2});
  const std::string f = Write(s);
  // Loading still succeeds: the headers of single solutions are looked for when that solution is
  // asked for, so the errors appear in the calls below.
  ASSERT_TRUE(Load(f)) << err;
  EXPECT_FALSE(Solution(f, "subtotal", 1));
  EXPECT_EQ(err, "Did not find all headers associated with subtotal [AddOneSolutionDataToHarData]");
  // Number 3 exceeds the 2 subtotals on the file, and the range message shows that this is tested
  // before the headers are searched.
  EXPECT_FALSE(Solution(f, "subtotal", 3));
  EXPECT_EQ(err, "SubtotalOrLevelsOrIndivSolNumber out of range - subtotal case "
                 "[AddOneSolutionDataToHarData]");
  EXPECT_FALSE(Solution(f, "indiv col", 1));
  EXPECT_EQ(err, "Did not find header \"INC2\" [AddOneSolutionDataToHarData]");

  HarSpec t = kxtest::MakeSolutionSpec();
  t.Ints("STNL", {1, 2});
  // The lengths 1 + 2 agree with the three entries here, so the total gives nothing away. The
  // error is found because subtotal 2 shocks one component by its counts, while STNL claims two.
  t.Ints("001L", {2, 3, 1});
  const std::string g = Write(t, "t.sl4");
  ASSERT_TRUE(Load(g)) << err;
  EXPECT_FALSE(Solution(g, "subtotal", 2));
  EXPECT_EQ(err, "TotThisSubtotalShockList problem [AddOneSolutionDataToHarData]");

  // Records that do not hold a solution.
  TSlInfoRec emptyRec;
  TSl4FileInfoRec emptySl4;
  EXPECT_FALSE(AddOneSolutionDataToHarData(g, "cumulative", 1, err, shock, comp, var, out, true,
                                           emptyRec, emptySl4));
  EXPECT_EQ(err, "The solution information records hold no data [AddOneSolutionDataToHarData]");
}

TEST_F(Sl4Test, ComponentStatusChecks) {
  ASSERT_TRUE(Load(Write(kxtest::MakeSolutionSpec()))) << err;
  // Calls the inner step directly with a solution of ones, sized from the record under test, so
  // that inconsistent records reach the checks made while components are walked. Arrays count from
  // 1, hence the loop bounds.
  auto run = [&](TSl4FileInfoRec& i, bool cum, bool sub) {
    TSingleArr sol;
    std::string e;
    EXPECT_TRUE(AllocSingleArr(sol, i.TotCumEndog, e));
    for (std::int32_t k = 1; k <= i.TotCumEndog; ++k) sol[static_cast<std::size_t>(k)] = 1;
    PHarData o;
    TSolutionExtras ex;
    EXPECT_TRUE(AllocIntegerArr(ex.SubShockCounts, i.NVarOnFile, e));
    const bool ok = AddThisSolutionToHarData(sol, i.TotCumEndog, cum, sub, false, false, ex,
                                             shock, o, rec, i, err);
    EXPECT_TRUE(sol.IsNil());  // released in every case
    return ok;
  };
  // Each case alters its own copy. The copies must not share arrays with sl4, which has to pass
  // unchanged at the end.
  TSl4FileInfoRec a = sl4;
  // tx needs two list entries, so the second one lies beyond the shortened list.
  a.ExogListLen = 1;
  EXPECT_FALSE(run(a, true, false));
  EXPECT_EQ(err, "ExogList value out of range[GetComponentStatus] [AddThisSolutionToHarData]");
  TSl4FileInfoRec b = sl4;
  // Entry 3 belongs to gdp, which has 3 components, so 5 is out of range.
  b.CumEndogList[3] = 5;
  EXPECT_FALSE(run(b, true, false));
  EXPECT_EQ(err, "CumRetEndog CompNumber out of range[GetComponentStatus] [AddThisSolutionToHarData]");
  TSl4FileInfoRec c = sl4;
  // With the shock of tx gone, the walk uses one of the two entries in the shock list. The
  // leftover is reported after the walk.
  c.ShockCounts[3] = 0;
  c.TotShocked = 1;
  EXPECT_FALSE(run(c, true, false));
  EXPECT_EQ(err, "\nShockListSkip problem [AddThisSolutionToHarData]");
  TSl4FileInfoRec d = sl4;
  // The variables use 10 results, so one of the 11 is left over.
  d.TotCumEndog = 11;
  EXPECT_FALSE(run(d, true, false));
  EXPECT_EQ(err, "\nSolutionArraySkip problem [AddThisSolutionToHarData]");
  // A solution can be of one kind at most, so two flags set together are refused at the start.
  EXPECT_FALSE(run(sl4, true, true));
  EXPECT_EQ(err, "at start of AddThisSolutionToHarData\nNumTrue(2)>MaxTrue(1) [CheckBools] "
                 "[AddThisSolutionToHarData]");
  EXPECT_TRUE(run(sl4, true, false)) << err;

  // A size its argument sets do not give is refused before any value is built
  // for it, so a short file cannot make the reader fill a huge variable.
  TSl4FileInfoRec e = sl4;
  e.ExogListLen = 1;
  // The size is changed in both records so that they agree with each other, and only the 2
  // elements of the argument set reveal the mismatch. As rec belongs to the fixture and is altered
  // here, this case comes last.
  e.VarSizes[2] = 5;
  rec.SVarData[2].Size = 5;
  EXPECT_FALSE(run(e, true, false));
  EXPECT_EQ(err, "The argument sets of pm have 2 elements, the variable 5 [AddThisSolutionToHarData]");
}

TEST_F(Sl4Test, StoredTextsAreExtracted) {
  const std::string f = Write(kxtest::MakeSolutionSpec());
  const std::string vld = dir.File("m.vld"), sti = dir.File("m.sti"), cmf = dir.File("m.cmf");
  bool c = false, s = false, v = false;
  ASSERT_TRUE(ExtractVLDCommandEtcFilesFromSL4CVLFile(f, vld, sti, err, c, s, v, cmf)) << err;
  EXPECT_TRUE(c && s && v);
  std::ifstream in(cmf);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(), "auxiliary files = test;\nshock pm(\"mfg\") = 5;\n");
  kxtest::SolFixOptions o;
  o.withTexts = false;
  const std::string g = Write(kxtest::MakeSolutionSpec(o), "bare.sl4");
  ASSERT_TRUE(ExtractVLDCommandEtcFilesFromSL4CVLFile(g, vld, sti, err, c, s, v, cmf)) << err;
  // Missing texts are not an error: the call succeeds and the flags tell what was found. A missing
  // file, as below, makes the call itself fail.
  EXPECT_FALSE(c || s || v);
  EXPECT_FALSE(ExtractVLDCommandEtcFilesFromSL4CVLFile(dir.File("none.sl4"), vld, sti, err, c, s,
                                                       v, cmf));
  EXPECT_NE(err.find("[ExtractVLDCommandEtcFilesFromSL4CVLFile]"), std::string::npos);
}

// Lengths from the file whose sum passes 32 bits must not wrap round to the
// length of a short list and lead the readers beyond it.
TEST_F(Sl4Test, ListLengthsBeyondThirtyTwoBitsAreRefused) {
  HarSpec s = kxtest::MakeSolutionSpec();
  s.Ints("STLS", {3, 10});
  s.Text("STDS", {"1", "2", "3"}, 77);
  s.Ints("NS1A", {3});
  s.Ints("STNL", {4, 2147483647, 2147483647});  // sums to 2 modulo 2^32
  std::vector<float> g;
  for (int k = 1; k <= 3; ++k)
    for (float x : kxtest::FixCums()) g.push_back(x);
  s.RealMat("001S", 10, 3, g);
  s.IntMat("001C", 5, 3, std::vector<std::int32_t>(15, 0));
  // Two entries, just the length that the wrapped sum would give, so a 32-bit total would match
  // and let the reader continue.
  s.Ints("001L", {2, 3});
  ASSERT_TRUE(Load(Write(s))) << err;
  EXPECT_FALSE(Solution(dir.File("run.sl4"), "subtotal", 1));
  EXPECT_EQ(err, "Subtotal shock list lengths too large at header STNL "
                 "[AddOneSolutionDataToHarData]");

  HarSpec c;
  c.Ints("CNTS", {2147483646, 2147483646, 6});  // listed counts sum to 2 modulo 2^32
  c.Ints("LIST", {1, 2});
  PHarData h;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(Write(c, "lists.har"), h, false, false, skipped, err)) << err;
  TIntegerArr sizes, list, counts;
  ASSERT_TRUE(AllocIntegerArr(sizes, 3, err));
  // The counts lie one below these sizes, so they pass the range check and still need list
  // entries. The lengths then add up to 2147483646 * 2 + 6, which is 2^32 + 2.
  sizes[1] = sizes[2] = 2147483647;
  sizes[3] = 7;
  std::int32_t len = -1;
  EXPECT_FALSE(GetCompsAndList(h.get(), "CNTS", "LIST", err, len, list, counts, 3, sizes));
  EXPECT_EQ(err, "Component list too long at header LIST[GetCompsAndList]");
}

TEST(Sl4Args, ArgumentNumbersFromComponentNumber) {
  std::string err;
  std::array<std::int32_t, 7> pos{};
  // The last position runs fastest: with sizes 3 and 4, number 5 is (2 - 1) * 4 + 1, giving
  // arguments 2 and 1. Valid numbers run from 1 to the product, 12, so 13 and 0 are refused.
  const std::array<std::int32_t, 7> sizes = {3, 4, 1, 1, 1, 1, 1};
  ASSERT_TRUE(GetArgumentNumbersFromComponentNumber(1, sizes, pos, err)) << err;
  EXPECT_EQ(pos[0], 1);
  EXPECT_EQ(pos[1], 1);
  ASSERT_TRUE(GetArgumentNumbersFromComponentNumber(5, sizes, pos, err)) << err;
  EXPECT_EQ(pos[0], 2);
  EXPECT_EQ(pos[1], 1);
  ASSERT_TRUE(GetArgumentNumbersFromComponentNumber(12, sizes, pos, err)) << err;
  EXPECT_EQ(pos[0], 3);
  EXPECT_EQ(pos[1], 4);
  EXPECT_FALSE(GetArgumentNumbersFromComponentNumber(13, sizes, pos, err));
  EXPECT_EQ(err, "Argument out of range[GetArgumentNumbersFromComponentNumber]");
  EXPECT_FALSE(GetArgumentNumbersFromComponentNumber(0, sizes, pos, err));
  // A size of 0 would lead to a division by zero, so it is refused even for component 1.
  EXPECT_FALSE(GetArgumentNumbersFromComponentNumber(1, {3, 0, 1, 1, 1, 1, 1}, pos, err));
  EXPECT_EQ(err, "DIV should not be zero[GetArgumentNumbersFromComponentNumber]");
}

}  // namespace

}  // namespace KX_TEST_FILE
