// A solution file written by the console library is read by the windowed
// programs' solution reader.
#include <gtest/gtest.h>

#include "foundations/solinfo.h"
#include "hardata/sl4file.h"
#include "subs/sol_testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

std::vector<float> SolwriteCrossValues(const THarData& h, const std::string& name) {
  const std::int32_t no = FindHeaderNo(&h, name);
  if (no <= 0) return {};
  const THeadRec& r = *h.Headers[static_cast<std::size_t>(no)];
  return std::vector<float>(r.HeadMat.Root.Elems.begin(), r.HeadMat.Root.Elems.end());
}

class SolCrossTest : public kx::testing::SolTest {};

TEST_F(SolCrossTest, ConsoleSolutionFileReadByTheWindowedReader) {
  kx::testing::SolModel m;
  m.ind = 'y';
  Create(170, "run.sl4");
  std::string st;
  kx::testing::WriteSolution(170, "ha", m, st);
  // The model's variable headers, which the solvers write and Varnix copies
  // unchanged into the new file.
  std::vector<std::string> vn{"v1", "v2", "v3"}, stat{"c", "c", "c"}, ct{"p", "c", "p"};
  PUTCV(170, "VCNM", vn, 15, 1, 3, 15, "names", st);
  PUTIV(170, "VCNI", m.vcna, 1, 3, 1, "arguments", st);
  PUTIV(170, "VCSN", m.vcar, 1, 2, 1, "argument sets", st);
  PUTCV(170, "VCS0", stat, 1, 1, 3, 1, "status", st);
  PUTCV(170, "VCT0", ct, 1, 1, 3, 1, "change types", st);
  PUTCV(170, "VCL0", m.vclb, 80, 1, 3, 80, "labels", st);
  ASSERT_EQ(st, "");
  RtClose(170, false);
  const std::string f = Path("run.sl4");
  EXPECT_TRUE(IsXXWTha(f));
  // Morlane's record: sets, subsets, variables and closure, without the
  // intertemporal stems that only the solvers write.
  SolInfoRec rec;
  TSl4FileInfoRec sl4;
  std::string err;
  ASSERT_TRUE(GetSlInfoAndSl4FileRecFromHAFile(f, 0, 10, err, sl4, true, rec, true, true)) << err;
  EXPECT_EQ(rec.NKalSet, 3);
  // Element addresses are the places of each set's first name in STEL.
  auto names = [&rec](int set) {
    std::vector<std::string> out;
    const auto& s = *rec.SetData[static_cast<std::size_t>(set)];
    for (std::int32_t k = 1; k <= s.NumElements; ++k) out.push_back(s.SetElms[static_cast<std::size_t>(k)]);
    return out;
  };
  EXPECT_EQ(names(1), (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(names(2), (std::vector<std::string>{"c1", "c2", "c3"}));
  EXPECT_EQ(names(3), (std::vector<std::string>{"UNK1", "UNK2", "UNK3", "UNK4"}));
  EXPECT_EQ(sl4.NVarOnFile, 3);
  EXPECT_EQ(sl4.TotComps, 6);
  EXPECT_EQ(sl4.TotShocked, 2);
  EXPECT_FLOAT_EQ(sl4.ShockValues[2], 1.5f);
  EXPECT_EQ(sl4.TotCumEndog, 4);
  EXPECT_EQ(sl4.NSubtotals, 2);
  EXPECT_EQ(sl4.NIndivCols, 2);
  EXPECT_EQ(sl4.TotIndivEndog, 3);

  PHarData out;
  float shock = 0;
  std::int32_t comp = 0, var = 0;
  ASSERT_TRUE(AddOneSolutionDataToHarData(f, "cumulative", 1, err, shock, comp, var, out, true,
                                          rec, sl4))
      << err;
  // v1: components 1 and 3 endogenous (2 shocked), v2 both, v3 exogenous.
  EXPECT_EQ(SolwriteCrossValues(*out, "0001"), (std::vector<float>{1, 0.5f, 2}));
  EXPECT_EQ(SolwriteCrossValues(*out, "0002"), (std::vector<float>{3, 4}));
  out.reset();
  ASSERT_TRUE(AddOneSolutionDataToHarData(f, "subtotal", 2, err, shock, comp, var, out, true, rec,
                                          sl4))
      << err;
  EXPECT_EQ(SolwriteCrossValues(*out, "0002"), (std::vector<float>{0.7f, 0.6f}));
  // The second individual column (v3's component), stored under "002I".
  out.reset();
  ASSERT_TRUE(AddOneSolutionDataToHarData(f, "indiv col", 2, err, shock, comp, var, out, true,
                                          rec, sl4))
      << err;
  EXPECT_EQ(var, 3);
  EXPECT_EQ(comp, 1);
  const std::vector<float> v1 = SolwriteCrossValues(*out, "0001");
  ASSERT_EQ(v1.size(), 3u);
  EXPECT_EQ(v1[0], 21.0f);
  EXPECT_EQ(v1[2], 22.0f);
  EXPECT_EQ(SolwriteCrossValues(*out, "0002").at(1), 23.0f);
}

}  // namespace

}  // namespace KX_TEST_FILE
