// Colour classes of the variables of a loaded solution.
#include "analysis/ancolours.h"
#include "support/solfixture.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

namespace {

using namespace kx;

// The fixture files are written and loaded first, and the tables are then altered in memory, so
// one load serves all the classes. Each change stays in force for the calls after it.
TEST(AnColours, ClassesOfTheLoadedSolution) {
  kxtest::TempFolder dir;
  std::string err;
  const std::string sl4 = dir.File("run.sl4"), slc = dir.File("run.slc");
  ASSERT_TRUE(kxtest::MakeSolutionSpec().Write(sl4, err)) << err;
  kxtest::HarSpec cs = kxtest::MakeCoeffValuesSpec();
  kxtest::AddCoeffValueHeaders(cs);
  ASSERT_TRUE(cs.Write(slc, err)) << err;
  TAnNameTables t;
  t.SolutionKind = "sl4";
  t.Files.SolutionFile = sl4;
  t.Files.CoeffValuesFile = slc;
  ASSERT_TRUE(t.ReadSolSliSlcMinInfo()) << t.ErrorText;
  // Give the variables every status the classes know; pm ("X") has results.
  const char stats[] = {'N', 'X', 'x', 'N', 's', 'X'};
  // SVarData counts from 1 and stats from 0, so variable 5 (z) gets 's' and comes out as
  // pt_SubbedOut.
  for (int j = 1; j <= 6; ++j) t.SlInfo.SVarData[j].ExoStat = stats[j - 1];
  t.NameValueHeader[6] = -1;  // gdp: no results header, stays shocked
  std::vector<std::string> list;
  ASSERT_TRUE(ColourClassLines(t, true, list, err)) << err;
  EXPECT_EQ(list, (std::vector<std::string>{
                      "'qo'   _non_alpha_    pt_Endog", "'pm'   _non_alpha_    pt_ShockedVar",
                      "'tx'   _non_alpha_    pt_MixedClos", "'y'   _non_alpha_    pt_Endog",
                      "'z'   _non_alpha_    pt_SubbedOut", "'gdp'   _non_alpha_    pt_ShockedVar"}));
  // All results zero: not shocked.
  THeadRec& pm = *t.ValueHarData->Headers[t.NameValueHeader[2]];
  // An 'X' variable counts as shocked only while its results hold something other than zero. A
  // variable without a results header, such as gdp, cannot be judged that way and stays shocked.
  for (float& x : pm.HeadMat.Root.Elems) x = 0;
  ASSERT_TRUE(ColourClassLines(t, true, list, err)) << err;
  EXPECT_EQ(list[1], "'pm'   _non_alpha_    pt_ExoNotShocked");

  // The list still holds the lines of the previous call, so this also shows that it is emptied.
  EXPECT_TRUE(ColourClassLines(t, false, list, err));
  EXPECT_TRUE(list.empty());

  // Variable 4 is y, the name the message has to give.
  for (char bad : {'B', '?'}) {
    t.SlInfo.SVarData[4].ExoStat = bad;
    EXPECT_FALSE(ColourClassLines(t, true, list, err));
    EXPECT_EQ(err, std::string("Unknown ExoStatChar \"") + bad +
                       "\" for variable y[PrepareToHighlightVariables]");
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
