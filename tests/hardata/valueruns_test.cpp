// Sums and extremes over runs of values: the vector forms against the plain
// ones bit for bit, and the plain ones against what they stand for.
#include "hardata/valueruns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <random>
#include <string>
#include <vector>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }
std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Runs whose sums depend on the order of adding, with zeros of both signs,
// values that are not numbers, infinities and tiny values; extremes in the
// last, short block and on block edges.
std::vector<float> ValuerunsValues(const std::string& kind, std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1, 1);
  std::uniform_int_distribution<int> e(-40, 38);
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (kind == "wide") v[i] = u(rng) * std::pow(10.0f, static_cast<float>(e(rng)));
    else if (kind == "zeros") v[i] = i % 3 == 0 ? 0.0f : i % 3 == 1 ? -0.0f : u(rng);
    else if (kind == "equal") v[i] = -2.5f;
    else if (kind == "positive") v[i] = 1.0f + static_cast<float>(i % 7);
    else v[i] = u(rng) * 1000;
  }
  if (kind == "odd" && n > 0) {
    v[0] = std::numeric_limits<float>::quiet_NaN();
    v[n / 2] = std::numeric_limits<float>::infinity();
    v[n - 1] = -std::numeric_limits<float>::denorm_min();
    if (n > 64) v[64] = -1e30f, v[63] = 1e30f;
    if (n > 3) v[n - 2] = -0.0f, v[n - 3] = 0.0f;
  }
  return v;
}

TEST(ValueRuns, VectorFormsMatchThePlainOnesBitForBit) {
  if (!VectorRunsUsed()) GTEST_SKIP() << "this machine runs the plain forms only";
  for (const char* kind : {"wide", "zeros", "equal", "positive", "odd", "plain"})
    for (std::size_t n : {0u, 1u, 7u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 1000u, 1024u, 4099u}) {
      SCOPED_TRACE(std::string(kind) + " n=" + std::to_string(n));
      const std::vector<float> v = ValuerunsValues(kind, n, static_cast<unsigned>(n) + 11);
      EXPECT_EQ(Bits(LineSum(v.data(), n)), Bits(valueruns_plain::LineSum(v.data(), n)));

      const TRunSummary a = SummariseRun(v.data(), n), b = valueruns_plain::SummariseRun(v.data(), n);
      EXPECT_EQ(Bits(a.lo), Bits(b.lo));
      EXPECT_EQ(Bits(a.hi), Bits(b.hi));
      EXPECT_EQ(Bits(a.totPos.Value()), Bits(b.totPos.Value()));
      EXPECT_EQ(Bits(a.totNeg.Value()), Bits(b.totNeg.Value()));
      EXPECT_EQ(a.numPos, b.numPos);
      EXPECT_EQ(a.numNeg, b.numNeg);
      EXPECT_EQ(Bits(a.leastAbs), Bits(b.leastAbs));
      EXPECT_EQ(Bits(a.firstLeast), Bits(b.firstLeast));

      std::vector<double> ra(n, 0.5), rb(n, 0.5);
      TColumnStretch ca, cb;
      AddColumnStretch(v.data(), n, ra.data(), ca);
      valueruns_plain::AddColumnStretch(v.data(), n, rb.data(), cb);
      EXPECT_EQ(Bits(ca.total.Value()), Bits(cb.total.Value()));
      EXPECT_EQ(Bits(ca.lo), Bits(cb.lo));
      EXPECT_EQ(Bits(ca.hi), Bits(cb.hi));
      EXPECT_EQ(Bits(ca.pos), Bits(cb.pos));
      EXPECT_EQ(Bits(ca.neg), Bits(cb.neg));
      EXPECT_EQ(ca.at, cb.at);
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(Bits(ra[i]), Bits(rb[i])) << i;
      float bigA = 0, leastA = HUGE_VALF, bigB = 0, leastB = HUGE_VALF;
      AddEach(v.data(), n, ra.data(), bigA, leastA);
      valueruns_plain::AddEach(v.data(), n, rb.data(), bigB, leastB);
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(Bits(ra[i]), Bits(rb[i])) << i;
      EXPECT_EQ(Bits(bigA), Bits(bigB));
      EXPECT_EQ(Bits(leastA), Bits(leastB));
    }
}

TEST(ValueRuns, ColumnsAcrossRowsMatchThePlainFormAndKeepFirstRows) {
  for (std::size_t n : {3u, 8u, 13u, 64u}) {
    SCOPED_TRACE(n);
    TColumnsAcross a(n), b(n);
    std::vector<double> ta(n, 0.0), tb(n, 0.0);
    for (std::int32_t row = 1; row <= 40; ++row) {
      std::vector<float> v = ValuerunsValues(row % 3 ? "odd" : "zeros", n, static_cast<unsigned>(row));
      if (row == 7) v.assign(n, -1e30f);  // a lowest met again later
      if (row == 31) v.assign(n, -1e30f);
      AddRowAcross(v.data(), n, row, ta.data(), a);
      valueruns_plain::AddRowAcross(v.data(), n, row, tb.data(), b);
    }
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(Bits(ta[k]), Bits(tb[k])) << k;
      EXPECT_EQ(Bits(a.lo[k]), Bits(b.lo[k])) << k;
      EXPECT_EQ(Bits(a.hi[k]), Bits(b.hi[k])) << k;
      EXPECT_EQ(Bits(a.pos[k]), Bits(b.pos[k])) << k;
      EXPECT_EQ(Bits(a.neg[k]), Bits(b.neg[k])) << k;
      for (std::size_t e = 0; e < 5; ++e) EXPECT_EQ(a.at[e][k], b.at[e][k]) << e << "," << k;
      EXPECT_EQ(a.lo[k], -1e30f);
      EXPECT_EQ(a.at[0][k], 7);
    }
  }
}

// Exact sums of awkward runs against sums taken in 128-bit integers: the
// runs are whole numbers, so the integer sums are exact.
TEST(ValueRuns, SumsAreExactInAnyOrder) {
  struct Case {
    const char* what;
    std::vector<float> v;
  };
  auto ones = [](std::size_t n, std::initializer_list<std::pair<std::size_t, float>> at) {
    std::vector<float> v(n, 1.0f);
    for (auto [i, x] : at) v[i] = x;
    return v;
  };
  std::vector<float> sevens(3000);
  for (std::size_t i = 0; i < sevens.size(); ++i) sevens[i] = 12345678.0f - static_cast<float>(i % 17);
  std::vector<float> wide;  // singles from 2^-20 to 2^40 with their negatives
  for (int e = -20; e <= 40; ++e) wide.push_back(std::ldexp(1.0f + 1.0f / 1024, e));
  const Case cases[] = {
      {"cancelling 1e20s", ones(40, {{0, 1e20f}, {39, -1e20f}})},
      {"1e20s far apart", ones(kLineBand + 9, {{kLineBand - 8, 1e20f}, {kLineBand, -1e20f}})},
      {"three 1e30s and ones", ones(70, {{3, 1e30f}, {30, 1e30f}, {64, 1e30f}})},
      {"1e30s that cancel but one", ones(70, {{3, 1e30f}, {30, -1e30f}, {64, 3e29f}})},
      {"values near 10^7", sevens},
      {"wide", wide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> v = c.v;
    // The exact sum in 128-bit integers, of the values scaled by 2^30 where
    // they are small (every value here is a multiple of 2^-30), else of the
    // whole numbers they are.
    const int scale = c.v.size() == wide.size() ? 30 : 0;
    __int128 scaled = 0;
    for (float x : v) scaled += static_cast<__int128>(std::ldexp(static_cast<long double>(x), scale));
    const double want = std::ldexp(static_cast<double>(scaled), -scale);
    std::mt19937 rng(5);
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(LineSum(v.data(), v.size()), want);
      EXPECT_EQ(valueruns_plain::LineSum(v.data(), v.size()), want);
      TExactSum halves, whole;
      halves.AddRun(v.data(), v.size() / 2);
      TExactSum rest;
      rest.AddRun(v.data() + v.size() / 2, v.size() - v.size() / 2);
      halves.Add(rest);
      for (float x : v) whole.Add(x);
      EXPECT_EQ(halves.Value(), want);
      EXPECT_EQ(whole.Value(), want);
      const TRunSummary s = SummariseRun(v.data(), v.size());
      TExactSum both = s.totPos;
      both.Add(s.totNeg);
      EXPECT_EQ(both.Value(), want);
      std::shuffle(v.begin(), v.end(), rng);
    }
  }
  // Rounded once: 2^60 + 1 + 1 is 2^60 + 2 exactly, which a double holds,
  // where adding the ones one at a time to a double leaves 2^60.
  TExactSum t;
  t.Add(std::ldexp(1.0f, 60));
  t.Add(1.0f);
  t.Add(1.0f);
  EXPECT_EQ(t.Value(), std::ldexp(1.0, 60) + 2);
  // Sums of doubles that are sums of singles join exactly.
  TExactSum d;
  d.Add(1e30);
  d.Add(0.5);
  d.Add(-1e30);
  EXPECT_EQ(d.Value(), 0.5);
  // Infinities and values that are not numbers.
  TExactSum inf, both, nan;
  inf.Add(HUGE_VALF);
  inf.Add(1.0f);
  both.Add(HUGE_VALF);
  both.Add(-HUGE_VALF);
  nan.Add(std::nanf(""));
  EXPECT_EQ(inf.Value(), HUGE_VAL);
  EXPECT_TRUE(std::isnan(both.Value()));
  EXPECT_TRUE(std::isnan(nan.Value()));
  EXPECT_EQ(TExactSum{}.Value(), 0.0);
  EXPECT_EQ(LineSum(nullptr, 0), 0.0);
}

// Totals of stored values have one door, TExactSum: no code of the tables,
// summaries and windows keeps a running total of its own, and the contents
// screen's Total and the tables' totals are written as sums.
TEST(ValueRuns, TotalsGoThroughTheExactSumOnly) {
  namespace fs = std::filesystem;
  const fs::path src = fs::path(KX_FIXTURES_DIR).parent_path().parent_path() / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  const std::regex running(R"(\b(grand\w*|[Tt]otal\w*|tot(Pos|Neg)\w*|rowTot\w*|colTot\w*)\s*(\[[^\]]*\])?\s*\+=)");
  // Counts of arguments, not values.
  const std::vector<std::string> counting = {"solinfan.cpp", "anparse.cpp"};
  int files = 0;
  for (const char* folder : {"hardata", "viewer", "analysis", "editor", "charting"}) {
    for (const auto& e : fs::recursive_directory_iterator(src / folder)) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || (e.path().extension() != ".cpp" && e.path().extension() != ".h")) continue;
      if (name.rfind("valueruns.", 0) == 0 ||
          std::find(counting.begin(), counting.end(), name) != counting.end())
        continue;
      ++files;
      std::ifstream in(e.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n)
        EXPECT_FALSE(std::regex_search(line, running)) << e.path().string() << ":" << n << ": " << line;
    }
  }
  EXPECT_GT(files, 50);
  auto text = [&](const char* rel) {
    std::ifstream in(src / rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  for (const char* rel : {"hardata/simtabform.cpp", "hardata/simtab.cpp", "hardata/newdim.cpp"})
    EXPECT_NE(text(rel).find("TExactSum"), std::string::npos) << rel;
  EXPECT_NE(text("viewer/orvane1.cpp").find("FormatTableSum(2, m.Total)"), std::string::npos);
}

TEST(ValueRuns, LanesHoldExactlyOnlyWhatFitsADouble) {
  // Sizes below 2^10, multiples of 2^-30: forty binary orders, and 1024
  // values a lane need eleven more bits.
  EXPECT_TRUE(LanesHoldExactly(600.0f, 0.01f, 1024));
  EXPECT_FALSE(LanesHoldExactly(1e20f, 1.0f, 8));
  EXPECT_FALSE(LanesHoldExactly(HUGE_VALF, 1.0f, 8));
  EXPECT_TRUE(LanesHoldExactly(0.0f, HUGE_VALF, 8));
  // At the edge: sizes below 2^29, multiples of 2^-23 (least 1), one value a lane.
  EXPECT_TRUE(LanesHoldExactly(std::ldexp(1.0f, 29) - 64, 1.0f, 1));
  EXPECT_FALSE(LanesHoldExactly(std::ldexp(1.0f, 29), 1.0f, 1));
}

TEST(ValueRuns, ExtremesAndTheirFirstPlaces) {
  for (std::size_t n : {12u, 200u}) {
    SCOPED_TRACE(n);
    std::vector<float> v(n, 3.0f);
    v[1] = -0.0f;
    v[2] = 0.0f;
    v[3] = -7.0f;
    v[n - 1] = -7.0f;  // a later equal lowest
    v[n - 2] = 9.0f;
    v[n / 2] = 0.25f;
    v[n / 2 + 1] = -0.25f;
    v[0] = std::nanf("");
    std::vector<double> rows(n, 1.0);
    TColumnStretch c;
    AddColumnStretch(v.data(), n, rows.data(), c);
    EXPECT_EQ(c.lo, -7.0f);
    EXPECT_EQ(c.hi, 9.0f);
    EXPECT_EQ(c.pos, 0.25f);
    EXPECT_EQ(c.neg, -0.25f);
    const std::array<std::int32_t, 5> at{4, static_cast<std::int32_t>(n - 1),
                                         static_cast<std::int32_t>(n / 2 + 1),
                                         static_cast<std::int32_t>(n / 2 + 2), 2};
    EXPECT_EQ(c.at, at);
    EXPECT_TRUE(std::isnan(rows[0]));
    EXPECT_EQ(rows[3], -6.0);
    EXPECT_TRUE(std::isnan(c.total.Value()));

    const TRunSummary s = SummariseRun(v.data(), n);
    EXPECT_EQ(s.lo, -7.0f);
    EXPECT_EQ(s.hi, 9.0f);
    EXPECT_EQ(s.leastAbs, 0.25f);
    EXPECT_EQ(s.firstLeast, 0.25f);  // met before its negative
    EXPECT_EQ(s.numNeg, 3);
    EXPECT_EQ(s.numPos, static_cast<std::int32_t>(n) - 3 - 3);  // less the zeros and NaN
    EXPECT_EQ(s.totNeg.Value(), -14.25);
  }
  // Nothing but values that are not numbers: no extremes, no places.
  const std::vector<float> nan(70, std::nanf(""));
  std::vector<double> rows(70, 0.0);
  TColumnStretch c;
  AddColumnStretch(nan.data(), nan.size(), rows.data(), c);
  EXPECT_EQ(c.at, (std::array<std::int32_t, 5>{0, 0, 0, 0, 0}));
  const TRunSummary s = SummariseRun(nan.data(), nan.size());
  EXPECT_EQ(s.numPos + s.numNeg, 0);
  EXPECT_EQ(s.totPos.Value(), 0.0);
}

}  // namespace

}  // namespace KX_TEST_FILE
