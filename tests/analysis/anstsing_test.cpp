// Structural singularity information of a solution file.
#include "analysis/anstsing.h"
#include "support/solfixture.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

namespace {

using namespace kx;

// Checks how singularity details stored in a solution file are read back and turned into an
// explanation for the user. WriteSol builds a temporary file whose STSE and STSV headers hold
// generated names, ReadStSingInfo fills a TStSingInfo from it, and StSingInfoLines makes the text
// from the counts and lists in that record. The tests cover short lists shown whole, long ones cut
// off, and headers that are absent or disagree.
std::vector<std::string> Names(const std::string& stem, int n) {
  std::vector<std::string> v;
  for (int k = 1; k <= n; ++k) v.push_back(stem + std::to_string(k));
  return v;
}

// A negative count leaves that header out altogether, which is not the same as writing an empty
// list. A failed write is recorded as a test failure, but the path is still returned.
std::string WriteSol(kxtest::TempFolder& dir, int nEq, int nVar, std::int32_t len = 128) {
  kxtest::HarSpec s = kxtest::MakeSolutionSpec();
  if (nEq >= 0) s.Text("STSE", Names("E_eq", nEq), len);
  if (nVar >= 0) s.Text("STSV", Names("x", nVar), len);
  std::string err;
  const std::string f = dir.File("s.sl4");
  EXPECT_TRUE(s.Write(f, err)) << err;
  return f;
}

TEST(AnStSing, ThreeOfEach) {
  kxtest::TempFolder dir;
  TStSingInfo info;
  ASSERT_TRUE(ReadStSingInfo(WriteSol(dir, 3, 3), info));
  ASSERT_TRUE(info.StSingFound);
  EXPECT_EQ(info.RankDeficiency, 3);
  EXPECT_EQ(info.ShownCount, 3);
  const auto lines = StSingInfoLines(info.RankDeficiency, info.ShownCount,
                                     info.ModifiedEquations, info.ZeroedVariables);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "This solution was obtained after modifying the equations of a model",
                       " with a structurally singular LHS Matrix.",
                       "See section 15.2 of VAV-3 for more information.",
                       "The rank deficiency was 3.", " ", "The variables set to zero were:",
                       " x1", " x2", " x3", " ", "The modified equations were:", " E_eq1",
                       " E_eq2", " E_eq3"}));
}

TEST(AnStSing, LongListsShow201) {
  kxtest::TempFolder dir;
  TStSingInfo info;
  ASSERT_TRUE(ReadStSingInfo(WriteSol(dir, 250, 250), info));
  EXPECT_EQ(info.RankDeficiency, 250);
  // The deficiency keeps the full count of 250; only the names held for display stop at 201.
  EXPECT_EQ(info.ShownCount, 201);
  ASSERT_EQ(info.ZeroedVariables.size(), 201u);
  const auto lines = StSingInfoLines(250, 201, info.ModifiedEquations, info.ZeroedVariables);
  EXPECT_EQ(lines[5], "The first 201 variables set to zero were:");
  // Entries 0 to 5 are the introduction and first heading, 6 to 206 the variables and 207 a
  // separator, so this heading is at 208.
  EXPECT_EQ(lines[5 + 201 + 2], "The first 201 modified equations were:");
  EXPECT_EQ(lines.size(), 6u + 201 + 2 + 201);
}

TEST(AnStSing, MissingOrInconsistentHeaders) {
  struct Case {
    int nEq, nVar;
    std::int32_t len;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{-1, -1, 128, true},   // no headers
                                         {3, 3, 80, true},      // other length: ignored
                                         {4, 3, 128, false},    // counts differ
                                         {3, -1, 128, false}}) {  // STSV missing
    kxtest::TempFolder dir;
    TStSingInfo info;
    // Set beforehand so that the check below proves the reader clears an old result, whether it
    // succeeds or fails.
    info.StSingFound = true;
    EXPECT_EQ(ReadStSingInfo(WriteSol(dir, c.nEq, c.nVar, c.len), info), c.ok) << c.nEq;
    EXPECT_FALSE(info.StSingFound);
    EXPECT_EQ(info.RankDeficiency, 0);
  }
  TStSingInfo info;
  EXPECT_FALSE(ReadStSingInfo("/nonexistent/s.sl4", info));
}

}  // namespace

}  // namespace KX_TEST_FILE
