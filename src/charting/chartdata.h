// What a chart is drawn from, without widgets: the labels and single-precision
// values taken from the chart table, the value-axis step, the font sizes and
// the per-series styles of the four chart types.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace kx {

struct SimTab;

inline constexpr int kMaxChartSeries = 900;
inline constexpr int kMaxChartCategories = 600;
inline constexpr std::size_t kChartLabelLength = 20;

// Chart types in the order of the "Chart Type" group.
inline constexpr int kLines = 0;
inline constexpr int kHorizBars = 1;
inline constexpr int kVertBars = 2;
inline constexpr int kXYScatter = 3;

using TValueBlock = std::array<float, kMaxChartCategories + 1>;  // [1..600]

struct TChartData {
  int NSeries = 0;
  int NCategories = 0;
  std::array<std::string, kMaxChartCategories + 1> CategoryLabels;  // [1..600]
  std::array<std::string, kMaxChartSeries + 1> SeriesNames;         // [1..900]
  // [1..900]; a block is made zero-filled when its series is first filled and
  // kept until FreeValues.
  std::array<std::unique_ptr<TValueBlock>, kMaxChartSeries + 1> Values;

  float Value(int series, int category) const {
    const auto& b = Values[static_cast<std::size_t>(series)];
    return b ? (*b)[static_cast<std::size_t>(category)] : 0.0f;
  }
  void FreeValues();
};

// The value of one cell: blanks around the number are dropped; empty gives 0;
// under a decimal comma the first comma becomes a point; a text
// ShortStrToSingle rejects gives 0.
float ChartCellValue(const std::string& cell);

// What Lintrop says of a table holding values it cannot draw: a number
// beyond single precision (1e39, 1e300) or so near 0 that it would be drawn
// as 0 (1e-50), "nan", "inf" or "infinity", and a cell that holds no number
// the chart reads ("abc", "1,5" where the decimal mark is a point). Names
// each such cell by its series and category (the first few, then how many
// more) and says what to do; "" when every value can be drawn (an empty cell
// is drawn as 0).
std::string UndrawableValuesText(const SimTab& t);

// Why the table's texts cannot be taken: a label, series name or any other
// cell holding a control character (ESC, a vertical tab), which the chart
// would draw as nothing and no picture file can carry; names the first such
// cell by its row and column and the character. "" when none holds one.
std::string ControlCharInTableText(const SimTab& t);

// Counts, labels (cut to 20 characters) and values of the table, capped at
// 900 series and 600 categories. Values beyond the counts are left alone.
void LoadChartData(const SimTab& t, TChartData& d);

// An X-Y chart needs exactly two series; otherwise it falls back to lines.
int ChartTypeAfterLoad(int seriesType, int nseries);

// The first of 2500, 250, 25, 2.5, 0.25, ... below a fifth of the range (the
// fifth held between 0.000025 and 25000).
double AxisIncrement(float min, float max);

// Smallest and largest value drawn by types 0 to 2; false when none is drawn.
bool ChartValueRange(const TChartData& d, float& min, float& max);
// The left axis's step for a chart type.
double ChartStep(const TChartData& d, int seriesType);

// Every "|" becomes a carriage return.
std::string BarToLineBreak(std::string text);

// The integer nearest to fontSize x factor (a single-precision factor, so
// 0.7 x 5 gives 3), halves to the even neighbour.
int ChartFontSize(int fontSize, float factor);

// Mono styles of series r (1-based).
// Pointer shapes: 0 rectangle, 1 circle, 2 triangle, 3 down triangle, 4 cross,
// 5 diagonal cross, 6 star, 7 diamond, 8 small dot.
int PointerStyleOf(int r);
// Bar brushes: 0 clear, 1 horizontal, 2 vertical, 3 forward diagonal,
// 4 backward diagonal, 5 cross, 6 diagonal cross.
int BarBrushStyleOf(int r);
// Windows colour number of the bar brush: white, grey, silver.
std::uint32_t BarBrushColourOf(int r);

}  // namespace kx
