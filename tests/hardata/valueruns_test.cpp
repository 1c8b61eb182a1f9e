// Sums and extremes over runs of values: the vector forms against the plain
// ones bit for bit, and the plain ones against what they stand for.
#include "hardata/valueruns.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kx {
namespace {

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }
std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Runs whose sums depend on the order of adding, with zeros of both signs,
// values that are not numbers, infinities and tiny values; extremes in the
// last, short block and on block edges.
std::vector<float> Values(const std::string& kind, std::size_t n, unsigned seed) {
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
      const std::vector<float> v = Values(kind, n, static_cast<unsigned>(n) + 11);
      EXPECT_EQ(Bits(LaneSum(v.data(), n)), Bits(valueruns_plain::LaneSum(v.data(), n)));

      const TRunSummary a = SummariseRun(v.data(), n), b = valueruns_plain::SummariseRun(v.data(), n);
      EXPECT_EQ(Bits(a.lo), Bits(b.lo));
      EXPECT_EQ(Bits(a.hi), Bits(b.hi));
      EXPECT_EQ(Bits(a.totPos), Bits(b.totPos));
      EXPECT_EQ(Bits(a.totNeg), Bits(b.totNeg));
      EXPECT_EQ(a.numPos, b.numPos);
      EXPECT_EQ(a.numNeg, b.numNeg);
      EXPECT_EQ(Bits(a.leastAbs), Bits(b.leastAbs));
      EXPECT_EQ(Bits(a.firstLeast), Bits(b.firstLeast));

      std::vector<double> ra(n, 0.5), rb(n, 0.5);
      TColumnStretch ca, cb;
      AddColumnStretch(v.data(), n, ra.data(), ca);
      valueruns_plain::AddColumnStretch(v.data(), n, rb.data(), cb);
      EXPECT_EQ(Bits(ca.total), Bits(cb.total));
      EXPECT_EQ(Bits(ca.lo), Bits(cb.lo));
      EXPECT_EQ(Bits(ca.hi), Bits(cb.hi));
      EXPECT_EQ(Bits(ca.pos), Bits(cb.pos));
      EXPECT_EQ(Bits(ca.neg), Bits(cb.neg));
      EXPECT_EQ(ca.at, cb.at);
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(Bits(ra[i]), Bits(rb[i])) << i;
      AddEach(v.data(), n, ra.data());
      valueruns_plain::AddEach(v.data(), n, rb.data());
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(Bits(ra[i]), Bits(rb[i])) << i;
    }
}

TEST(ValueRuns, ColumnsAcrossRowsMatchThePlainFormAndKeepFirstRows) {
  for (std::size_t n : {3u, 8u, 13u, 64u}) {
    SCOPED_TRACE(n);
    TColumnsAcross a(n), b(n);
    std::vector<double> ta(n, 0.0), tb(n, 0.0);
    for (std::int32_t row = 1; row <= 40; ++row) {
      std::vector<float> v = Values(row % 3 ? "odd" : "zeros", n, static_cast<unsigned>(row));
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

TEST(ValueRuns, SumsGoByLanesAndBands) {
  // A large value and its opposite eight places apart meet in one lane and
  // cancel before the ones of the other lanes are added; in plain order the
  // ones between them would be lost.
  std::vector<float> v(17, 1.0f);
  v[0] = 1e20f;
  v[8] = -1e20f;
  EXPECT_EQ(LaneSum(v.data(), v.size()), 15.0);
  double plain = 0;
  for (float x : v) plain += x;
  EXPECT_NE(plain, 15.0);
  // A stored column's bands are each summed apart, then added in order.
  std::vector<float> col(kLineBand + 9, 1.0f);
  col[kLineBand - 8] = 1e20f;  // lane 0 of the first band
  col[kLineBand] = -1e20f;     // lane 0 of the second: the two never meet
  const double first = LaneSum(col.data(), kLineBand), second = LaneSum(col.data() + kLineBand, 9);
  EXPECT_EQ(LineSum(col.data(), col.size()), first + second);
  EXPECT_NE(LineSum(col.data(), col.size()), LaneSum(col.data(), col.size()));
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
    EXPECT_TRUE(std::isnan(c.total));

    const TRunSummary s = SummariseRun(v.data(), n);
    EXPECT_EQ(s.lo, -7.0f);
    EXPECT_EQ(s.hi, 9.0f);
    EXPECT_EQ(s.leastAbs, 0.25f);
    EXPECT_EQ(s.firstLeast, 0.25f);  // met before its negative
    EXPECT_EQ(s.numNeg, 3);
    EXPECT_EQ(s.numPos, static_cast<std::int32_t>(n) - 3 - 3);  // less the zeros and NaN
    EXPECT_EQ(s.totNeg, -14.25);
  }
  // Nothing but values that are not numbers: no extremes, no places.
  const std::vector<float> nan(70, std::nanf(""));
  std::vector<double> rows(70, 0.0);
  TColumnStretch c;
  AddColumnStretch(nan.data(), nan.size(), rows.data(), c);
  EXPECT_EQ(c.at, (std::array<std::int32_t, 5>{0, 0, 0, 0, 0}));
  const TRunSummary s = SummariseRun(nan.data(), nan.size());
  EXPECT_EQ(s.numPos + s.numNeg, 0);
  EXPECT_EQ(s.totPos, 0.0);
}

}  // namespace
}  // namespace kx
