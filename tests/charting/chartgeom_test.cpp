#include "charting/chartgeom.h"

#include "charting/chartdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(ValueScale, StepsGrowAsMultiplesUntilLabelsFit) {
  struct Case {
    double lo, hi, inc, length, label;
    double wantLo, wantHi, wantStep;
  } cases[] = {
      {-3, 7, 0.25, 400, 10, -3, 7, 0.25},     // 40 steps of 10 px
      {-3, 7, 0.25, 200, 10, -3, 7, 0.5},      // 0.25 would leave 5 px a label
      {-3, 7, 0.25, 100, 10, -3, 7, 1},        // 0.5 would leave 5 px
      {-3, 7, 0.25, 20, 10, -10, 10, 10},      // 0.25, 0.5, 1, 2.5, 5, 10
      {0.1, 0.9, 0.25, 1000, 10, 0, 1, 0.25},  // rounded out to multiples
      {5, 5, 2.5, 1000, 10, 2.5, 7.5, 2.5},    // no range: one step each way
      {-150000, 150000, 2500, 600, 20, -150000, 150000, 10000},
      {-3, 7, 0.25, 0, 10, -10, 10, 10},  // no room at all: the fewest labels
  };
  for (const auto& c : cases) {
    const TValueScale s = ValueScale(c.lo, c.hi, c.inc, c.length, c.label);
    EXPECT_DOUBLE_EQ(s.Step, c.wantStep) << c.lo << " " << c.hi << " " << c.length;
    EXPECT_DOUBLE_EQ(s.Lo, c.wantLo) << c.lo << " " << c.hi << " " << c.length;
    EXPECT_DOUBLE_EQ(s.Hi, c.wantHi) << c.lo << " " << c.hi << " " << c.length;
  }
  // a float's whole range on a tiny axis still ends with a step
  const TValueScale huge = ValueScale(-3e38, 3e38, 0.000025, 10, 30);
  EXPECT_GT(huge.Step, 1e37);
  EXPECT_LE(huge.Lo, -3e38);
  EXPECT_GE(huge.Hi, 3e38);
}

// Data of any size spans the value axis with the least step the chart
// gives it (its clamps of 0.000025 and 25000 included): the axis covers the
// data without dwarfing it, and carries several labels that read apart.
TEST(ValueScale, DataOfAnySizeSpansTheAxisWithDistinctLabels) {
  struct Case {
    double lo, hi;
  } cases[] = {
      {1e-10, 5e-10},  {0, 1e-10},      {1e-7, 4e-7},     {0, 1e-7},       {-3e-8, 7e-8},
      {-5e-10, -1e-10}, {2.5e-6, 2.5e-6}, {1e-10, 1e-10},  {-4e-12, -4e-12}, {0.1, 0.9},
      {-3, 7},         {1e6, 3e6},      {1e12, 4e12},     {-2e15, 1e15},   {1e30, 1.9e30},
      {-3e38, -1e38},  {1e-30, 1e-29},  {0.99999994, 1.0},
  };
  for (const auto& c : cases) {
    for (double length : {150.0, 400.0}) {
      char what[96];
      std::snprintf(what, sizeof what, "%g .. %g on %g px", c.lo, c.hi, length);
      SCOPED_TRACE(what);
      const double inc = AxisIncrement(static_cast<float>(c.lo), static_cast<float>(c.hi));
      const TValueScale s = ValueScale(c.lo, c.hi, inc, length, 20);
      EXPECT_LE(s.Lo, c.lo);
      EXPECT_GE(s.Hi, c.hi);
      // scaled to the data: the axis at most a few times as wide as the data
      // (or, for one value, as the value's own size)
      const double span = c.hi > c.lo ? c.hi - c.lo : std::fabs(c.lo);
      EXPECT_LE(s.Hi - s.Lo, 5 * span);
      std::set<std::string> labels;
      const double n = std::round((s.Hi - s.Lo) / s.Step);
      for (int i = 0; i <= static_cast<int>(n); ++i) labels.insert(AxisNumber(s.Lo + i * s.Step, s.Step));
      EXPECT_EQ(labels.size(), static_cast<std::size_t>(n) + 1);
      EXPECT_GE(labels.size(), 3u);
      EXPECT_LE(labels.size(), static_cast<std::size_t>(length / 20) + 1);
    }
  }
}

TEST(LabelStride, ThinsOnlyWhatDoesNotFit) {
  EXPECT_EQ(LabelStride(5, 100, 20), 1);
  EXPECT_EQ(LabelStride(500, 2.4, 14), 6);
  EXPECT_EQ(LabelStride(600, 1.9, 14), 8);
  EXPECT_EQ(LabelStride(3, 1, 100), 3);  // one label at least
  EXPECT_EQ(LabelStride(3, 0, 100), 3);
  EXPECT_EQ(LabelStride(1, 1, 100), 1);
}

TEST(AxisNumber, DecimalsOfTheStep) {
  struct Case {
    double value, step;
    const char* text;
  } cases[] = {
      {0.5, 0.25, "0.50"}, {2, 0.25, "2.00"},  {-3, 2.5, "-3.0"},        {25000, 2500, "25000"},
      {1e-12, 1, "0"},     {-1e-12, 0.5, "0.0"}, {0.000025, 0.000025, "0.000025"}, {1e12, 1e11, "1000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(AxisNumber(c.value, c.step), c.text) << c.value << " " << c.step;
}

// Near 1e30 the plain form prints thirty digits of which only the first
// fifteen or so are the value's: the label keeps the digits the step needs.
TEST(AxisNumber, HugeAndTinyValuesKeepTheStepsDigits) {
  struct Case {
    double value, step;
    const char* text;
  } cases[] = {
      {1.2e30, 2e29, "1.2e+30"},     {1.25e30, 2.5e29, "1.25e+30"}, {-3e30, 1e30, "-3e+30"},
      {1e30, 5e28, "1.00e+30"},      {0, 2e29, "0"},                {2e28, 2e28, "2e+28"},
      {-4e-12, 2e-12, "-4e-12"},     {2.5e-13, 2.5e-13, "2.5e-13"}, {9.99999e14, 1e14, "999999000000000"},
      {1e15, 5e14, "1.0e+15"},
  };
  for (const auto& c : cases) EXPECT_EQ(AxisNumber(c.value, c.step), c.text) << c.value << " " << c.step;
  // Every label of a scale near 1e30 is short and the labels differ.
  const TValueScale s = ValueScale(1.1e30, 1.9e30, 0.25, 400, 20);
  std::vector<std::string> seen;
  for (double t = s.Lo; t <= s.Hi + s.Step / 2; t += s.Step) {
    const std::string text = AxisNumber(t, s.Step);
    EXPECT_LE(text.size(), 10u) << text;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << text;
    seen.push_back(text);
  }
}

// An axis writes all its numbers in one form: with an exponent throughout
// when one of them needs it (a tick at 0 reads "0"), else plain throughout.
TEST(AxisNumbers, OneFormForAWholeAxis) {
  const std::vector<double> fifteen = {0, 2.5e14, 5e14, 7.5e14, 1e15};
  EXPECT_EQ(AxisNumbers(fifteen, 2.5e14),
            (std::vector<std::string>{"0", "2.50e+14", "5.00e+14", "7.50e+14", "1.00e+15"}));
  EXPECT_EQ(AxisNumbers({0, 2.5e13, 5e13}, 2.5e13), (std::vector<std::string>{"0", "25000000000000", "50000000000000"}));
  auto exponentForm = [](const std::string& t) { return t.find('e') != std::string::npos; };
  const struct {
    double lo, hi;
  } ranges[] = {{0, 1e15},      {-9e14, 2e15},     {7e14, 1.2e15}, {0.0000999, 0.0001001}, {-3e-7, 1.2e-6},
                {0.1, 0.10000002}, {-1e30, 1e30}, {0, 100},      {-3, 7},                {1e-12, 4e-12},
                {999999, 1000001}, {0, 3.4e38}};
  for (const auto& r : ranges)
    for (double length : {150.0, 400.0, 1200.0}) {
      const TValueScale sc = ValueScale(r.lo, r.hi, 0.25, length, 20);
      std::vector<double> ticks;
      for (double t = sc.Lo; t <= sc.Hi + sc.Step / 2 && ticks.size() < 3000; t += sc.Step) ticks.push_back(t);
      const std::vector<std::string> texts = AxisNumbers(ticks, sc.Step);
      ASSERT_EQ(texts.size(), ticks.size());
      std::size_t withExponent = 0, zeros = 0;
      std::set<std::size_t> mantissas;
      for (const std::string& t : texts) {
        withExponent += exponentForm(t);
        zeros += t == "0";
        if (exponentForm(t)) mantissas.insert(t.find('e') - (t[0] == '-'));
      }
      EXPECT_LE(mantissas.size(), 1u) << ::testing::PrintToString(texts);
      EXPECT_TRUE(withExponent == 0 || withExponent + zeros == texts.size())
          << r.lo << ".." << r.hi << " at " << length << ": " << ::testing::PrintToString(texts);
      // still one label a tick
      EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size()) << ::testing::PrintToString(texts);
    }
}

// The labels of a whole axis, for data of every size and sign as the chart
// scales it: each label reads back as its tick's value to within a hundredth
// of a step, consecutive labels differ by one step (equal spacing shown
// equal), and none is long. Ticks of 2.5e-10 were once cut at ten decimals:
// 0.0000000003, 0.0000000005, 0.0000000008, 0.0000000010.
TEST(AxisNumber, EveryTickOfARangeReadsAsItsValue) {
  const struct {
    double lo, hi;
  } ranges[] = {
      {1e-9, 3e-9},        {-3e-9, -3e-9},     {-2e-9, 5e-9},  {1e-12, 4e-12},    {1.1e20, 3.3e20},
      {-4e30, 1e30},       {2e37, 3.4e38},     {-1.5, 2.5},    {0, 25000},        {0.00001, 0.00009},
      {1e6, 3e6},          {-0.003, -0.001},   {7, 7},         {123456, 123789},  {0.5, 0.75},
  };
  for (const auto& r : ranges) {
    const float lo = static_cast<float>(r.lo), hi = static_cast<float>(r.hi);
    const TValueScale s = ValueScale(lo, hi, AxisIncrement(lo, hi), 400, 20);
    const int n = static_cast<int>(std::round((s.Hi - s.Lo) / s.Step));
    ASSERT_GE(n, 2) << r.lo << ".." << r.hi;
    std::vector<double> read;
    std::string shown;
    for (int i = 0; i <= n; ++i) {
      const double tick = s.Lo + i * s.Step;
      const std::string text = AxisNumber(tick, s.Step);
      shown += text + " ";
      char* end = nullptr;
      read.push_back(std::strtod(text.c_str(), &end));
      EXPECT_EQ(*end, '\0') << text;
      EXPECT_NEAR(read.back(), tick, s.Step / 100) << text << " in " << r.lo << ".." << r.hi;
      EXPECT_LE(text.size(), 10u) << text;
    }
    for (int i = 1; i <= n; ++i)
      EXPECT_NEAR(read[static_cast<std::size_t>(i)] - read[static_cast<std::size_t>(i - 1)], s.Step, s.Step / 100)
          << r.lo << ".." << r.hi << ": " << shown;
  }
}

TEST(AxisNumber, TheStepsOfTinyDataInExponentForm) {
  const struct {
    double value, step;
    const char* text;
  } cases[] = {
      {1e-9, 2.5e-10, "1.00e-09"},   {1.25e-9, 2.5e-10, "1.25e-09"}, {2.75e-9, 2.5e-10, "2.75e-09"},
      {7.5e-10, 2.5e-10, "7.5e-10"}, {9.99999999e-10, 2.5e-10, "1.00e-09"}, {-3e-9, 1e-9, "-3e-09"},
      {3e-7, 1e-7, "3e-07"},         {0.000025, 0.000025, "0.000025"},  {1e-10, 2.5e-10, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(AxisNumber(c.value, c.step), c.text) << c.value << " " << c.step;
}

TEST(DenseBars, LaterBarsHideWhatTheyCover) {
  // bars fed last-drawn first, all standing on value pixel 50
  TDenseBars bars(4);
  bars.Add(1, 1, 50, 30, 3);  // drawn last: whole
  bars.Add(1, 1, 50, 10, 2);  // above it: only 10..29 shows
  bars.Add(1, 1, 50, 40, 1);  // hidden
  bars.Add(1, 2, 50, 60, 4);  // a negative bar over two columns
  bars.Add(-3, 9, 50, 50, 5); // outside columns dropped, the rest a pixel each
  std::vector<std::tuple<int, int, int, int>> got;
  for (const TBarPiece& p : bars.Pieces()) got.emplace_back(p.U, p.V0, p.V1, p.Series);
  const std::vector<std::tuple<int, int, int, int>> want = {
      {1, 30, 50, 3}, {1, 10, 29, 2}, {1, 51, 60, 4}, {2, 50, 60, 4}, {0, 50, 50, 5}, {3, 50, 50, 5}};
  EXPECT_EQ(got, want);
  const auto& cols = bars.Columns();
  EXPECT_EQ(cols[1].Lo, 10);
  EXPECT_EQ(cols[1].Hi, 60);
  EXPECT_EQ(cols[1].LowSeries, 2);
  EXPECT_EQ(cols[1].HighSeries, 4);
  // the pixels written never exceed the column's span
  long pixels = 0;
  for (const TBarPiece& p : bars.Pieces())
    if (p.U == 1) pixels += p.V1 - p.V0 + 1;
  EXPECT_EQ(pixels, 60 - 10 + 1);
}

TEST(DenseBarDepth, NearerColumnsAndFrontsHideFartherDepth) {
  // three columns of vertical bars on value pixel 20: tall, short, empty,
  // then room for the depth
  TDenseBars bars(8);
  bars.Add(0, 0, 20, 5, 1);
  bars.Add(1, 1, 20, 15, 2);
  const auto depth = DenseBarDepth(bars.Columns(), 3, 1, -1);
  std::set<std::tuple<int, int, bool, int>> lit, any;  // (u, v, end face, series)
  for (const TDepthPiece& p : depth)
    for (int v = p.V0; v <= p.V1; ++v) {
      // no pixel is painted twice, and none over a front
      EXPECT_TRUE(any.insert({p.U, v, false, 0}).second) << p.U << "," << v;
      EXPECT_FALSE(p.U == 0 && v >= 5 && v <= 20);
      EXPECT_FALSE(p.U == 1 && v >= 15 && v <= 20);
      lit.insert({p.U, v, p.EndFace, p.Series});
    }
  // column 1 shows column 0's top edge one pixel up, and its side face
  // above the short bar's front
  EXPECT_TRUE(lit.count({1, 4, true, 1}));
  EXPECT_TRUE(lit.count({1, 10, false, 1}));
  // column 3 sees column 0 three pixels back: its top edge at 2
  EXPECT_TRUE(lit.count({3, 2, true, 1}));
  // the short bar's own top edge shows behind it only where the tall one
  // does not stand in front: column 2, pixel 14, is column 1's end face
  EXPECT_TRUE(lit.count({2, 14, true, 2}));
  // nothing reaches past the depth
  for (const TDepthPiece& p : depth) EXPECT_LE(p.U, 1 + 3);
  // horizontal bars: rows recede upwards, values to the right
  TDenseBars rows(6);
  rows.Add(5, 5, 0, 10, 7);
  const auto up = DenseBarDepth(rows.Columns(), 2, -1, 1);
  std::vector<std::tuple<int, int, int, bool>> got;
  for (const TDepthPiece& p : up) {
    EXPECT_EQ(p.Series, 7);
    got.emplace_back(p.U, p.V0, p.V1, p.EndFace);
  }
  // each row above shows the row below shifted right: its end a pixel wide
  const std::vector<std::tuple<int, int, int, bool>> want = {
      {3, 12, 12, true}, {3, 2, 11, false}, {4, 11, 11, true}, {4, 1, 10, false}};
  EXPECT_EQ(got, want);
}

}  // namespace

}  // namespace KX_TEST_FILE
