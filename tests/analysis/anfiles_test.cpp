// The engine over a model read from solution and coefficient-values files
// by the header-array library's own readers.
#include "analysis/anengine.h"
#include "analysis/anmodel.h"
#include "hardata/harhelp.h"
#include "hardata/sl4file.h"
#include "hardata/solinfan.h"
#include "support/solfixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace KX_TEST_FILE {

namespace {

using namespace kx;

// Changes only the bytes 'a' to 'z', whatever the locale, so digits, brackets and blanks stay as
// they are and no position in the text moves.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Links names to value headers the way the loading of a solution does:
// results headers by the variable's name and a blank at the start of the long
// name, coefficient headers with all-digit names, "[UPDATED] " copies.
void LinkNames(const TSlInfoRec& rec, THarData& har, std::int32_t resultsLast,
               std::vector<std::int32_t>& value, std::vector<std::int32_t>& post) {
  // Variables, headers and both link tables count from 1. A name without a matching header keeps
  // whatever the caller put in its slot, here -1.
  for (std::int32_t j = 1; j <= rec.NKalVar; ++j) {
    const TSlVarRec& v = rec.SVarData[static_cast<std::size_t>(j)];
    const bool coeff = v.VCStat == 'C';
    if (!coeff && v.VCStat != 'c' && v.VCStat != 'b') continue;
    // The blank goes on before the cut, so a short name must match as a whole word: "SHR " does
    // not fit a long name starting "SHRX". A coefficient of 12 or more characters loses the blank
    // and matches on its first 12.
    std::string key = Upper(v.Name + " ").substr(0, coeff ? 12 : 15);
    for (std::int32_t h = 1; h <= har.NHeaders; ++h) {
      const THeadRec* hr = har.Headers[static_cast<std::size_t>(h)].get();
      const bool inResults = h <= resultsLast;
      // Coefficients look only past resultsLast and the other names only up to it, so a variable
      // and a coefficient of the same name cannot take each other's header.
      if (coeff == inResults) continue;
      const std::string ln = Upper(hr->LongName + " ");
      if (coeff && IsAllDigits(hr->Name.substr(0, 4)) && ln.compare(0, key.size(), key) == 0)
        value[static_cast<std::size_t>(j)] = h;
      if (!coeff && ln.compare(0, key.size(), key) == 0) value[static_cast<std::size_t>(j)] = h;
      const std::string pk = "[UPDATED] " + key;
      // Tests characters 2 to 4 and leaves the first one free; the prefix on the long name is what
      // keeps plain value headers out of this table.
      if (coeff && IsAllDigits(hr->Name.substr(1, 3)) && ln.compare(0, pk.size(), pk) == 0)
        post[static_cast<std::size_t>(j)] = h;
    }
  }
}

TEST(AnFiles, EvaluatesOverASolutionAndItsCoefficients) {
  kxtest::TempFolder dir;
  std::string err;
  const std::string sl4 = dir.File("run.sl4");
  ASSERT_TRUE(kxtest::MakeSolutionSpec().Write(sl4, err)) << err;
  kxtest::HarSpec cs = kxtest::MakeCoeffValuesSpec();
  kxtest::AddCoeffValueHeaders(cs);
  const std::string slc = dir.File("run.slc");
  ASSERT_TRUE(cs.Write(slc, err)) << err;

  TSlInfoRec rec;
  TSl4FileInfoRec info;
  ASSERT_TRUE(GetSlInfoAndSl4FileRecFromHAFile(sl4, 4, 1000, err, info, true, rec, false, true))
      << err;
  PHarData har;
  float shock = 0;
  std::int32_t comp = 0, var = 0;
  ASSERT_TRUE(AddOneSolutionDataToHarData(sl4, "cumulative", 1, err, shock, comp, var, har, true,
                                          rec, info))
      << err;
  // The boundary LinkNames needs. It must be taken before the coefficient headers are read into
  // the same har, which raises NHeaders.
  const std::int32_t resultsLast = har->NHeaders;
  bool skipped = false;
  ASSERT_TRUE(ReadMoreIntoHarFile(slc, har.get(), false, false, skipped, err)) << err;
  ASSERT_TRUE(AddCoeffsToSolInfo(false, 4, har.get(), err, rec)) << err;
  EXPECT_TRUE(rec.SVarData[7].CSIUMark);  // VOM
  EXPECT_FALSE(rec.SVarData[8].CSIUMark);

  kxtest::AnRun run;  // the harness, pointed at this model
  run.eng.SlInfo = &rec;
  run.eng.ValueHarData = har.get();
  // LinkNames writes only the links it finds, so indexes left from the harness's own model would
  // point at unrelated headers here.
  std::fill(run.eng.NameValueHeader.begin(), run.eng.NameValueHeader.end(), -1);
  std::fill(run.eng.NamePostsimHeader.begin(), run.eng.NamePostsimHeader.end(), -1);
  LinkNames(rec, *har, resultsLast, run.eng.NameValueHeader, run.eng.NamePostsimHeader);

  std::vector<float> out;
  ASSERT_EQ(run.Calc("(all,c,COM) qo(c,\"usa\");", out), "");
  EXPECT_EQ(out, (std::vector<float>{1.5f, 2.5f}));
  // Two commodities by three regions, the first set running fastest: out[0] is food in usa, 10 *
  // (1 + 1.5/100) = 10.15, and out[2] is food in the second region.
  ASSERT_EQ(run.Calc("(all,c,COM)(all,r,REG) VOM(c,r) * (1 + qo(c,r)/100);", out), "");
  ASSERT_EQ(out.size(), 6u);
  EXPECT_FLOAT_EQ(out[0], 10.15f);
  EXPECT_FLOAT_EQ(out[2], 30.0f * 0.97f);
  // MAPD swaps the two elements: the first gives SHR of the second, 0.3, plus its own 0.2.
  ASSERT_EQ(run.Calc("(all,d,DEV) SHR(MAPD(d)) + SHR(d);", out), "");
  EXPECT_EQ(out, (std::vector<float>{0.3f + 0.2f, 0.2f + 0.3f}));
  EXPECT_DOUBLE_EQ(run.Scalar("NREG;"), 3.0);
  // The values are stored as floats, so 0.2 and 0.3 are widened from float; the double literals
  // would differ by more than this comparison allows.
  EXPECT_DOUBLE_EQ(run.Scalar("SUM(r,REG, SHR(r)) + y;"),
                   static_cast<double>(0.2f) + static_cast<double>(0.3f) + 0.5 + 8.0);
  EXPECT_EQ(run.Calc("z(\"food\");", out),
            "parse: Sorry, the variable z has been substituted out so its values are not "
            "available here");
  // Postsim: SHR from its updated header; VOM carries the CSIU mark.
  run.eng.UsePostsim = true;
  ASSERT_EQ(run.Calc("(all,r,REG) SHR(r) + VOM(\"food\",r);", out), "");
  EXPECT_EQ(out, (std::vector<float>{0.25f + 10, 0.25f + 30, 0.5f + 50}));
}

}  // namespace

}  // namespace KX_TEST_FILE
