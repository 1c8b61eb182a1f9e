#pragma once
// Sums and extremes over runs of stored values, in vector code where the
// processor has it. Every total is exact: singles are whole multiples of
// 2^-149 below 2^128, so a fixed-point sum wide enough for all of them never
// rounds, and the total is rounded once, to the nearest double, when it is
// read. It is the same figure whatever the order of the values, whichever
// form of the code runs and however the work is shared among the cores.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx {

// The one way the suite totals stored values.
class TExactSum {
 public:
  void Add(float x);
  // x: a sum of singles, so a whole multiple of 2^-149 (lower bits are lost).
  void Add(double x);
  void Add(const TExactSum& other);
  // Every value of a run.
  void AddRun(const float* v, std::size_t n);
  // The sum rounded to the nearest double; not a number when a value was not
  // one or infinities of both signs met.
  double Value() const;

 private:
  void Settle();
  void AddOdd(float x);
  // Chunk k weighs 2^(16k - 150); between settlings each takes less than
  // 2^40 an addition.
  static constexpr int kChunks = 24;
  std::array<std::int64_t, kChunks> c_{};
  std::uint32_t adds_ = 0;
  std::uint8_t odd_ = 0;  // 1 not a number, 2 plus infinity, 4 minus infinity
  static constexpr std::uint32_t kSettleAfter = 1u << 22;
};

inline void TExactSum::Add(float x) {
  const auto b = std::bit_cast<std::uint32_t>(x);
  std::uint32_t e = (b >> 23) & 0xFFu;
  if (e == 0xFFu) return AddOdd(x);
  std::int64_t m = b & 0x7FFFFFu;
  if (e != 0) m |= 0x800000;
  else e = 1;  // a subnormal has the least normal exponent's weight
  m <<= (e & 15u);
  const std::int64_t s = -static_cast<std::int64_t>(b >> 31);
  c_[e >> 4] += (m ^ s) - s;
  if (++adds_ == kSettleAfter) Settle();
}

// The exact total of a run, rounded to the nearest double.
double LineSum(const float* v, std::size_t n);

// Whether doubles that each add up at most perLane values, of sizes up to
// `big` and none non-zero below `least`, hold their sums without rounding:
// then vector lanes of doubles sum exactly, in any order.
bool LanesHoldExactly(float big, float least, std::size_t perLane);

// Runs are summed in lanes over bands of this many values.
constexpr std::size_t kLineBand = 1024;
constexpr std::size_t kLanes = 8;

// Figures of a run of values; values that are not numbers take no part.
struct TRunSummary {
  float lo = HUGE_VALF, hi = -HUGE_VALF;
  TExactSum totPos, totNeg;
  std::int32_t numPos = 0, numNeg = 0;
  float leastAbs = HUGE_VALF;  // least size of a non-zero value
  float firstLeast = 0;        // the first value of that size
};
TRunSummary SummariseRun(const float* v, std::size_t n);

// A stretch of a stored column of at most kLineBand values: its exact sum,
// its lowest and highest value, smallest positive and largest negative, and
// the first positions (1-based, 0 for none) of each and of a zero. Each value
// is also added to rowLanes[k], the running lane of its row; the caller
// checks with LanesHoldExactly that those lanes held their sums.
struct TColumnStretch {
  TExactSum total;
  float lo = HUGE_VALF, hi = -HUGE_VALF, pos = HUGE_VALF, neg = -HUGE_VALF;
  std::array<std::int32_t, 5> at{0, 0, 0, 0, 0};
};
void AddColumnStretch(const float* v, std::size_t n, double* rowLanes, TColumnStretch& out);

// acc[k] += v[k] for each k, each running sum in its own lane; big and least
// grow to take in the values' sizes, for LanesHoldExactly.
void AddEach(const float* v, std::size_t n, double* acc, float& big, float& least);

// The sizes a stretch spans, for LanesHoldExactly: its largest size and its
// least non-zero one.
float BigOf(float lo, float hi);
float LeastOf(float pos, float neg);

// The lowest, highest, smallest positive and largest negative value of each
// of a band of columns whose values come a row at a time, and the first rows
// (0 for none) of each and of a zero.
struct TColumnsAcross {
  std::vector<float> lo, hi, pos, neg;
  std::array<std::vector<std::int32_t>, 5> at;
  explicit TColumnsAcross(std::size_t n);
};
// Row `row` (1-based) of the band: value k goes to column k, and is added to
// colLanes[k], the running lane of its column.
void AddRowAcross(const float* v, std::size_t n, std::int32_t row, double* colLanes, TColumnsAcross& c);

// The plain forms, which the vector forms match bit for bit.
namespace valueruns_plain {
double LineSum(const float* v, std::size_t n);
void AddEach(const float* v, std::size_t n, double* acc, float& big, float& least);
TRunSummary SummariseRun(const float* v, std::size_t n);
void AddColumnStretch(const float* v, std::size_t n, double* rowLanes, TColumnStretch& out);
void AddRowAcross(const float* v, std::size_t n, std::int32_t row, double* colLanes, TColumnsAcross& c);
}  // namespace valueruns_plain

// Whether this machine runs the vector forms.
bool VectorRunsUsed();

}  // namespace kx
