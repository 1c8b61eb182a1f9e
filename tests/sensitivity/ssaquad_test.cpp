/*
 * Tests two rules for placing equally weighted points over n varying quantities, chosen by the
 * letter s (Stroud) or l (Liu). MakeRule prepares a rule, and Points gets each coordinate from
 * PointDeviation and divides it by sigma, so that moments can be compared with 0 and 1. For Liu,
 * LiuPointCount must run first, as it yields the passes and column count needed to allocate and
 * build the signs. The last test covers the parsers for Vary and Shock lines.
 */
#include "sensitivity/ssaquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Points of one rule in units of sigma (amount sqrt(3), uniform: sigma 1).
struct Rule {
  // n quantities and N points, both numbered from 1. signs stays unallocated for the Stroud rule.
  int n = 0, N = 0;
  TBoolArr2 signs;
  TVaryAmounts amounts{};
  TVaryDists dists{};
};

Rule MakeRule(char quad, int n) {
  Rule r;
  r.n = n;
  int passes = 0, d = 0;
  if (quad == 'l') {
    // d is half of N: signs are stored for the first half of the points only, the second half
    // being their mirror image.
    r.N = LiuPointCount(n, passes, d);
    std::string err;
    EXPECT_TRUE(AllocBoolArr2(r.signs, n, d, err)) << err;
    BuildLiuSigns(r.signs, n, passes);
  } else {
    r.N = StroudPointCount(n);
  }
  for (int q = 1; q <= n; ++q) {
    r.amounts[q] = 1.0f;
    r.dists[q] = 'u';
  }
  return r;
}

std::vector<std::vector<double>> Points(char quad, Rule& r) {
  // An amount of 1 gives a sigma of 1 / sqrt(3), about 0.577, so a deviation of 0.577 becomes a
  // coordinate of 1.
  const double sigma = QuantitySigma(1.0f, 'u');
  std::vector<std::vector<double>> pts(r.N + 1, std::vector<double>(r.n + 1));
  for (int k = 1; k <= r.N; ++k)
    for (int q = 1; q <= r.n; ++q) {
      float dev = 0;
      EXPECT_TRUE(PointDeviation(k, r.n, r.amounts, r.dists, r.signs, quad, r.N, q, dev));
      pts[k][q] = dev / sigma;
    }
  return pts;
}

// Means of 0, an identity matrix of second moments and vanishing third moments make a rule exact
// up to degree 3 for independent symmetric quantities. The tolerance allows for deviations held in
// single precision.
TEST(Quadrature, MomentsOfBothRulesUpToFortyQuantities) {
  for (char quad : {'s', 'l'})
    for (int n = 1; n <= 40; ++n) {
      Rule r = MakeRule(quad, n);
      auto p = Points(quad, r);
      const double w = 1.0 / r.N;
      for (int q = 1; q <= n; ++q) {
        double m1 = 0;
        for (int k = 1; k <= r.N; ++k) m1 += w * p[k][q];
        ASSERT_NEAR(m1, 0.0, 1e-5) << quad << " n=" << n << " q=" << q;
        for (int s = 1; s <= n; ++s) {
          double m2 = 0;
          for (int k = 1; k <= r.N; ++k) m2 += w * p[k][q] * p[k][s];
          ASSERT_NEAR(m2, q == s ? 1.0 : 0.0, 1e-5) << quad << " n=" << n << " " << q << "," << s;
          for (int t = 1; t <= n; ++t) {
            double m3 = 0;
            for (int k = 1; k <= r.N; ++k) m3 += w * p[k][q] * p[k][s] * p[k][t];
            ASSERT_NEAR(m3, 0.0, 1e-5) << quad << " n=" << n;
          }
        }
      }
      // The mirrored half is what cancels the odd moments. Exact comparison works because a Liu
      // deviation is plus or minus sigma itself.
      if (quad == 'l')
        for (int k = 1; k <= r.N / 2; ++k)
          for (int q = 1; q <= n; ++q) {
            ASSERT_TRUE(p[k][q] == 1.0 || p[k][q] == -1.0);
            ASSERT_EQ(p[k + r.N / 2][q], -p[k][q]);
          }
    }
}

TEST(Quadrature, PointCounts) {
  // Stroud takes 2n points, Liu twice the smallest power of two above n: 7 gives 2 * 8 = 16, but 8
  // gives 2 * 16 = 32. The cases sit on both sides of such jumps.
  struct Case {
    int n, stroud, liu;
  } cases[] = {{1, 2, 4},   {2, 4, 8},   {3, 6, 8},    {4, 8, 16},   {7, 14, 16},
               {8, 16, 32}, {15, 30, 32}, {16, 32, 64}, {31, 62, 64}};
  for (const auto& c : cases) {
    int passes = 0, d = 0;
    EXPECT_EQ(StroudPointCount(c.n), c.stroud);
    EXPECT_EQ(LiuPointCount(c.n, passes, d), c.liu) << c.n;
    EXPECT_EQ(d, c.liu / 2);
  }
}

TEST(Quadrature, LiuSignRowsForThree) {
  int passes = 0, d = 0;
  ASSERT_EQ(LiuPointCount(3, passes, d), 8);
  TBoolArr2 s;
  std::string err;
  ASSERT_TRUE(AllocBoolArr2(s, 3, d, err));
  BuildLiuSigns(s, 3, passes);
  // Each row has two of either sign and two rows agree in just two columns, so means and cross
  // moments vanish. The product of all three rows is +1 in every column; the mirrored points are
  // needed to cancel it.
  const bool want[3][4] = {{true, false, true, false},
                           {false, false, true, true},
                           {false, true, true, false}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(s[i + 1][j + 1], want[i][j]) << i << "," << j;
}

TEST(Quadrature, NumericExamples) {
  // Uniform: 10 / sqrt(3). Triangular: 10 / sqrt(6).
  EXPECT_NEAR(QuantitySigma(10.0f, 'u'), 5.7735028f, 1e-6);
  EXPECT_NEAR(QuantitySigma(10.0f, 't'), 4.0824823f, 2e-6);
  // The triangular sigma goes through its s and h, each rounded to single.
  const float a = 0.3f;
  // h is the height of the triangle and s its slope. Unrounded, the variance is 2 * (a^2 / 3 - a^2
  // / 4) = a^2 / 6. The test for equality needs the same roundings in the same order.
  const float s = static_cast<float>(1.0 / (double(a) * a));
  const float h = static_cast<float>(double(s) * a);
  const float want = static_cast<float>(
      std::sqrt(2.0 * (h * std::pow(double(a), 3) / 3.0 - s * std::pow(double(a), 4) / 4.0)));
  EXPECT_EQ(QuantitySigma(a, 't'), want);

  Rule r = MakeRule('s', 1);
  r.amounts[1] = 10.0f;
  float d1 = 0, d2 = 0;
  // Point 1 deviates by -5.7735 percent, taking a value of 2 to 2 * 0.942265 = 1.88453; point 2 is
  // its mirror image.
  ASSERT_TRUE(PointDeviation(1, 1, r.amounts, r.dists, r.signs, 's', 2, 1, d1));
  ASSERT_TRUE(PointDeviation(2, 1, r.amounts, r.dists, r.signs, 's', 2, 1, d2));
  EXPECT_NEAR(2.0f * (d1 / 100 + 1), 1.8845299f, 1e-6);
  EXPECT_NEAR(2.0f * (d2 / 100 + 1), 2.1154701f, 1e-6);

  // n = 2: (0, r2), (-r2, 0), (0, -r2), (r2, 0); the zeros are of order 1E-7.
  Rule two = MakeRule('s', 2);
  auto p = Points('s', two);
  const double r2 = std::sqrt(2.0);
  const double want2[5][2] = {{0, 0}, {0, r2}, {-r2, 0}, {0, -r2}, {r2, 0}};
  for (int k = 1; k <= 4; ++k)
    for (int q = 1; q <= 2; ++q) EXPECT_NEAR(p[k][q], want2[k][q - 1], 1e-6);
  // n = 3: the third coordinate alternates -1, +1.
  Rule three = MakeRule('s', 3);
  auto p3 = Points('s', three);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(p3[k][3], k % 2 ? -1.0 : 1.0);

  // An amount of 0 gives 0 everywhere.
  r.amounts[1] = 0.0f;
  ASSERT_TRUE(PointDeviation(1, 1, r.amounts, r.dists, r.signs, 's', 2, 1, d1));
  EXPECT_EQ(d1, 0.0f);
}

TEST(Quadrature, RefusesBadLettersAndQuantities) {
  Rule r = MakeRule('s', 2);
  float d = 1;
  // One argument is wrong at a time: the rule letter, then a quantity below 1, then one above the
  // range. The last call has valid arguments but an unknown distribution.
  EXPECT_FALSE(PointDeviation(1, 2, r.amounts, r.dists, r.signs, 'n', 4, 1, d));
  EXPECT_FALSE(PointDeviation(1, 2, r.amounts, r.dists, r.signs, 's', 4, 0, d));
  EXPECT_FALSE(PointDeviation(1, 2, r.amounts, r.dists, r.signs, 's', 4, 1001, d));
  r.dists[1] = 'x';
  EXPECT_FALSE(PointDeviation(1, 2, r.amounts, r.dists, r.signs, 's', 4, 1, d));
}

TEST(Quadrature, SensLines) {
  TSensLine p;
  // Positions is the text between the backslash and the star without its outer blanks, while
  // LogicalFile keeps its padding to 20 columns.
  ASSERT_TRUE(ParseSensLine(
      " Vary ESUB 2 \\ 3 1  * F 12 = h ESUB ULVOPARM             ; ESUB(\"a\",\"b\")", p));
  EXPECT_EQ(p.ReadKind, 'h');
  EXPECT_EQ(p.Header, "ESUB");
  EXPECT_EQ(p.LogicalFile, "ULVOPARM            ");
  EXPECT_EQ(p.TypeLetter, 'F');
  EXPECT_EQ(p.Quantity, 12);
  EXPECT_EQ(p.Positions, "3 1");
  // A short line never reads past its end.
  EXPECT_FALSE(ParseSensLine(" Vary ESUB 2 \\ 3 1  * F 12 = h ES", p));
  EXPECT_FALSE(ParseSensLine(" Vary ESUB 2 \\ 3 1  * F x = h ESUB ULVOPARM             ; E", p));

  TSensShockLine s;
  // Key keeps its leading blank but loses those before the star. Original stays text, so the shock
  // is kept as it was written.
  ASSERT_TRUE(ParseSensShockLine(" Shock tms 3  * P 2 = -1.5 ; tms(\"c\")", s));
  EXPECT_EQ(s.Key, " Shock tms 3");
  EXPECT_EQ(s.TypeLetter, 'P');
  EXPECT_EQ(s.Quantity, 2);
  EXPECT_EQ(s.Original, "-1.5");
}

}  // namespace

}  // namespace KX_TEST_FILE
