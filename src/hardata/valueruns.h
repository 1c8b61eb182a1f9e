#pragma once
// Sums and extremes over runs of stored values, in vector code where the
// processor has it. Every sum is taken in one fixed order that vector code
// can keep, so the same values give the same figure to the last bit on any
// machine, whichever form of the code runs and however the work is shared.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx {

// Eight lanes by position (value k goes to lane k mod 8), each summed in
// order from zero, then the lanes added in order.
double LaneSum(const float* v, std::size_t n);

// acc[k] += v[k] for each k: running sums, each in its own order.
void AddEach(const float* v, std::size_t n, double* acc);

// A table's row or column total: its values in bands of this many, each band
// summed by lanes from its own start, the bands' sums added in order. The
// same figure whichever way the values lie in memory, and the viewer shares
// a long column's bands among the cores.
constexpr std::size_t kLineBand = 1024;
double LineSum(const float* v, std::size_t n);

// Figures of a run of values; values that are not numbers take no part.
struct TRunSummary {
  float lo = HUGE_VALF, hi = -HUGE_VALF;
  double totPos = 0, totNeg = 0;  // by lanes
  std::int32_t numPos = 0, numNeg = 0;
  float leastAbs = HUGE_VALF;  // least size of a non-zero value
  float firstLeast = 0;        // the first value of that size
};
TRunSummary SummariseRun(const float* v, std::size_t n);

// A stretch of a stored column: its sum by lanes, its lowest and highest
// value, smallest positive and largest negative, and the first positions
// (1-based, 0 for none) of each and of a zero. Each value is also added to
// rowTot[k], so a row's total grows column by column in order.
struct TColumnStretch {
  double total = 0;
  float lo = HUGE_VALF, hi = -HUGE_VALF, pos = HUGE_VALF, neg = -HUGE_VALF;
  std::array<std::int32_t, 5> at{0, 0, 0, 0, 0};
};
void AddColumnStretch(const float* v, std::size_t n, double* rowTot, TColumnStretch& out);

// The lowest, highest, smallest positive and largest negative value of each
// of a band of columns whose values come a row at a time, and the first rows
// (0 for none) of each and of a zero.
struct TColumnsAcross {
  std::vector<float> lo, hi, pos, neg;
  std::array<std::vector<std::int32_t>, 5> at;
  explicit TColumnsAcross(std::size_t n);
};
// Row `row` (1-based) of the band: value k goes to column k, and is added to
// colTot[k].
void AddRowAcross(const float* v, std::size_t n, std::int32_t row, double* colTot, TColumnsAcross& c);

// The plain forms, which the vector forms match bit for bit.
namespace valueruns_plain {
double LaneSum(const float* v, std::size_t n);
void AddEach(const float* v, std::size_t n, double* acc);
TRunSummary SummariseRun(const float* v, std::size_t n);
void AddColumnStretch(const float* v, std::size_t n, double* rowTot, TColumnStretch& out);
void AddRowAcross(const float* v, std::size_t n, std::int32_t row, double* colTot, TColumnsAcross& c);
}  // namespace valueruns_plain

// Whether this machine runs the vector forms.
bool VectorRunsUsed();

}  // namespace kx
