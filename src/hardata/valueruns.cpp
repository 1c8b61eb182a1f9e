#include "hardata/valueruns.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KX_AVX2_RUNS 1
#include <immintrin.h>
#endif

namespace kx {

namespace {

constexpr int kLanes = 8;

double JoinLanes(const double* lanes) {
  double t = 0;
  for (int k = 0; k < kLanes; ++k) t += lanes[k];
  return t;
}

// A zero lowest or highest value is given as +0 whichever zero came first:
// the vector form cannot tell which it met first.
float PlainZero(float x) { return x == 0 ? 0.0f : x; }

// Value x, at position i of a run, into a summary's extremes, counts and
// lanes; true for a non-zero number.
bool Tally(TRunSummary& s, double* pos, double* neg, std::size_t i, float x) {
  const double d = x;
  s.hi = x > s.hi ? x : s.hi;
  s.lo = x < s.lo ? x : s.lo;
  const bool p = x > 0, q = x < 0;
  pos[i % kLanes] += p ? d : 0.0;
  neg[i % kLanes] += q ? d : 0.0;
  s.numPos += p;
  s.numNeg += q;
  return p || q;
}

void EndSummary(TRunSummary& s, const double* pos, const double* neg) {
  s.hi = PlainZero(s.hi);
  s.lo = PlainZero(s.lo);
  s.totPos = JoinLanes(pos);
  s.totNeg = JoinLanes(neg);
}

// Columns [from, n) of a row, one value at a time.
void AcrossFrom(const float* v, std::size_t from, std::size_t n, std::int32_t row, double* colTot,
                TColumnsAcross& c) {
  for (std::size_t k = from; k < n; ++k) {
    const float x = v[k];
    colTot[k] += x;
    if (x < c.lo[k]) c.lo[k] = x, c.at[0][k] = row;
    if (x > c.hi[k]) c.hi[k] = x, c.at[1][k] = row;
    if (x > 0 && x < c.pos[k]) c.pos[k] = x, c.at[2][k] = row;
    if (x < 0 && x > c.neg[k]) c.neg[k] = x, c.at[3][k] = row;
    if (x == 0 && c.at[4][k] == 0) c.at[4][k] = row;
  }
}

}  // namespace

namespace valueruns_plain {

double LaneSum(const float* v, std::size_t n) {
  double lanes[kLanes] = {};
  for (std::size_t i = 0; i < n; ++i) lanes[i % kLanes] += v[i];
  return JoinLanes(lanes);
}

void AddEach(const float* v, std::size_t n, double* acc) {
  for (std::size_t i = 0; i < n; ++i) acc[i] += v[i];
}

TRunSummary SummariseRun(const float* v, std::size_t n) {
  TRunSummary s;
  double pos[kLanes] = {}, neg[kLanes] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const float x = v[i];
    if (Tally(s, pos, neg, i, x) && std::fabs(x) < s.leastAbs) {
      s.leastAbs = std::fabs(x);
      s.firstLeast = x;
    }
  }
  EndSummary(s, pos, neg);
  return s;
}

void AddColumnStretch(const float* v, std::size_t n, double* rowTot, TColumnStretch& out) {
  TColumnStretch c;
  double lanes[kLanes] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const float x = v[i];
    lanes[i % kLanes] += x;
    rowTot[i] += x;
    const auto at = static_cast<std::int32_t>(i + 1);
    if (x < c.lo) c.lo = x, c.at[0] = at;
    if (x > c.hi) c.hi = x, c.at[1] = at;
    if (x > 0 && x < c.pos) c.pos = x, c.at[2] = at;
    if (x < 0 && x > c.neg) c.neg = x, c.at[3] = at;
    if (x == 0 && c.at[4] == 0) c.at[4] = at;
  }
  c.total = JoinLanes(lanes);
  out = c;
}

void AddRowAcross(const float* v, std::size_t n, std::int32_t row, double* colTot, TColumnsAcross& c) {
  AcrossFrom(v, 0, n, row, colTot, c);
}

}  // namespace valueruns_plain

TColumnsAcross::TColumnsAcross(std::size_t n)
    : lo(n, HUGE_VALF), hi(n, -HUGE_VALF), pos(n, HUGE_VALF), neg(n, -HUGE_VALF) {
  for (auto& a : at) a.assign(n, 0);
}

#ifdef KX_AVX2_RUNS
namespace {

// Values are taken in blocks of eight vectors; a block that holds a new
// extreme is noted, and the extreme's first position is looked for in it
// at the end.
constexpr std::size_t kBlock = 64;

// First position in [from, to) holding exactly x (as a number: -0 == +0);
// the caller knows one is there.
std::size_t FirstAt(const float* v, std::size_t from, std::size_t to, float x) {
  for (std::size_t i = from; i < to; ++i)
    if (v[i] == x) return i;
  return from;
}

std::size_t FirstLeastAt(const float* v, std::size_t from, std::size_t to, float least) {
  for (std::size_t i = from; i < to; ++i)
    if (v[i] != 0 && std::fabs(v[i]) == least) return i;
  return from;
}

#define KX_AVX2 __attribute__((target("avx2")))

KX_AVX2 inline bool AnyBelow(__m256 x, float y) {
  return _mm256_movemask_ps(_mm256_cmp_ps(x, _mm256_set1_ps(y), _CMP_LT_OQ)) != 0;
}

KX_AVX2 inline bool AnyAbove(__m256 x, float y) {
  return _mm256_movemask_ps(_mm256_cmp_ps(x, _mm256_set1_ps(y), _CMP_GT_OQ)) != 0;
}

// Lowest and highest of eight values that are all numbers.
KX_AVX2 inline float Least(__m256 x) {
  __m256 m = _mm256_min_ps(x, _mm256_permute2f128_ps(x, x, 1));
  m = _mm256_min_ps(m, _mm256_permute_ps(m, 0x4e));
  m = _mm256_min_ps(m, _mm256_permute_ps(m, 0xb1));
  return _mm256_cvtss_f32(m);
}

KX_AVX2 inline float Most(__m256 x) {
  __m256 m = _mm256_max_ps(x, _mm256_permute2f128_ps(x, x, 1));
  m = _mm256_max_ps(m, _mm256_permute_ps(m, 0x4e));
  m = _mm256_max_ps(m, _mm256_permute_ps(m, 0xb1));
  return _mm256_cvtss_f32(m);
}

KX_AVX2 inline __m256d Low4(__m256 x) { return _mm256_cvtps_pd(_mm256_castps256_ps128(x)); }
KX_AVX2 inline __m256d High4(__m256 x) { return _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)); }

// min/max(x, y) give y where x is not a number: such values take no part.

KX_AVX2 double LaneSumAvx2(const float* v, std::size_t n) {
  __m256d a = _mm256_setzero_pd(), b = _mm256_setzero_pd();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 x = _mm256_loadu_ps(v + i);
    a = _mm256_add_pd(a, Low4(x));
    b = _mm256_add_pd(b, High4(x));
  }
  double lanes[kLanes];
  _mm256_storeu_pd(lanes, a);
  _mm256_storeu_pd(lanes + 4, b);
  for (; i < n; ++i) lanes[i % kLanes] += v[i];
  return JoinLanes(lanes);
}

KX_AVX2 void AddEachAvx2(const float* v, std::size_t n, double* acc) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 x = _mm256_loadu_ps(v + i);
    _mm256_storeu_pd(acc + i, _mm256_add_pd(_mm256_loadu_pd(acc + i), Low4(x)));
    _mm256_storeu_pd(acc + i + 4, _mm256_add_pd(_mm256_loadu_pd(acc + i + 4), High4(x)));
  }
  for (; i < n; ++i) acc[i] += v[i];
}

KX_AVX2 TRunSummary SummariseRunAvx2(const float* v, std::size_t n) {
  const __m256 zero = _mm256_setzero_ps(), inf = _mm256_set1_ps(HUGE_VALF);
  const __m256 size = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256d dzero = _mm256_setzero_pd();
  __m256 hi = _mm256_set1_ps(-HUGE_VALF), lo = inf;
  __m256i numPos = _mm256_setzero_si256(), numNeg = _mm256_setzero_si256();
  __m256d pos0 = dzero, pos1 = dzero, neg0 = dzero, neg1 = dzero;
  float least = HUGE_VALF;
  std::size_t leastFrom = 0;
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    __m256 bleast = inf;
    for (std::size_t k = i; k < i + kBlock; k += 8) {
      const __m256 x = _mm256_loadu_ps(v + k);
      hi = _mm256_max_ps(x, hi);
      lo = _mm256_min_ps(x, lo);
      const __m256 p = _mm256_cmp_ps(x, zero, _CMP_GT_OQ), q = _mm256_cmp_ps(x, zero, _CMP_LT_OQ);
      numPos = _mm256_sub_epi32(numPos, _mm256_castps_si256(p));
      numNeg = _mm256_sub_epi32(numNeg, _mm256_castps_si256(q));
      bleast = _mm256_min_ps(_mm256_blendv_ps(inf, _mm256_and_ps(x, size), _mm256_or_ps(p, q)), bleast);
      const __m256d a = Low4(x), b = High4(x);
      pos0 = _mm256_add_pd(pos0, _mm256_max_pd(a, dzero));
      pos1 = _mm256_add_pd(pos1, _mm256_max_pd(b, dzero));
      neg0 = _mm256_add_pd(neg0, _mm256_min_pd(a, dzero));
      neg1 = _mm256_add_pd(neg1, _mm256_min_pd(b, dzero));
    }
    if (AnyBelow(bleast, least)) {
      least = Least(bleast);
      leastFrom = i;
    }
  }
  TRunSummary s;
  s.hi = Most(hi);
  s.lo = Least(lo);
  double pos[kLanes], neg[kLanes];
  _mm256_storeu_pd(pos, pos0);
  _mm256_storeu_pd(pos + 4, pos1);
  _mm256_storeu_pd(neg, neg0);
  _mm256_storeu_pd(neg + 4, neg1);
  std::int32_t np[8], nn[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(np), numPos);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(nn), numNeg);
  for (int k = 0; k < 8; ++k) {
    s.numPos += np[k];
    s.numNeg += nn[k];
  }
  const std::size_t tail = i;
  for (; i < n; ++i) {
    const float x = v[i];
    if (Tally(s, pos, neg, i, x) && std::fabs(x) < least) {
      least = std::fabs(x);
      leastFrom = tail;
    }
  }
  EndSummary(s, pos, neg);
  s.leastAbs = least;
  if (s.numPos + s.numNeg > 0)
    s.firstLeast = v[FirstLeastAt(v, leastFrom, std::min(n, leastFrom + kBlock), least)];
  return s;
}

KX_AVX2 void AddColumnStretchAvx2(const float* v, std::size_t n, double* rowTot, TColumnStretch& out) {
  const __m256 zero = _mm256_setzero_ps(), inf = _mm256_set1_ps(HUGE_VALF),
               ninf = _mm256_set1_ps(-HUGE_VALF);
  __m256d lane0 = _mm256_setzero_pd(), lane1 = _mm256_setzero_pd();
  TColumnStretch c;
  // Start of the block that last gave each extreme.
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::array<std::size_t, 5> from{none, none, none, none, none};
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    __m256 blo = inf, bhi = ninf, bpos = inf, bneg = ninf, bzero = zero;
    for (std::size_t k = i; k < i + kBlock; k += 8) {
      const __m256 x = _mm256_loadu_ps(v + k);
      blo = _mm256_min_ps(x, blo);
      bhi = _mm256_max_ps(x, bhi);
      bpos = _mm256_min_ps(_mm256_blendv_ps(inf, x, _mm256_cmp_ps(x, zero, _CMP_GT_OQ)), bpos);
      bneg = _mm256_max_ps(_mm256_blendv_ps(ninf, x, _mm256_cmp_ps(x, zero, _CMP_LT_OQ)), bneg);
      bzero = _mm256_or_ps(bzero, _mm256_cmp_ps(x, zero, _CMP_EQ_OQ));
      const __m256d a = Low4(x), b = High4(x);
      lane0 = _mm256_add_pd(lane0, a);
      lane1 = _mm256_add_pd(lane1, b);
      _mm256_storeu_pd(rowTot + k, _mm256_add_pd(_mm256_loadu_pd(rowTot + k), a));
      _mm256_storeu_pd(rowTot + k + 4, _mm256_add_pd(_mm256_loadu_pd(rowTot + k + 4), b));
    }
    if (AnyBelow(blo, c.lo)) c.lo = Least(blo), from[0] = i;
    if (AnyAbove(bhi, c.hi)) c.hi = Most(bhi), from[1] = i;
    if (AnyBelow(bpos, c.pos)) c.pos = Least(bpos), from[2] = i;
    if (AnyAbove(bneg, c.neg)) c.neg = Most(bneg), from[3] = i;
    if (from[4] == none && _mm256_movemask_ps(bzero) != 0) from[4] = i;
  }
  double lanes[kLanes];
  _mm256_storeu_pd(lanes, lane0);
  _mm256_storeu_pd(lanes + 4, lane1);
  const std::size_t tail = i;
  for (; i < n; ++i) {
    const float x = v[i];
    lanes[i % kLanes] += x;
    rowTot[i] += x;
    if (x < c.lo) c.lo = x, from[0] = tail;
    if (x > c.hi) c.hi = x, from[1] = tail;
    if (x > 0 && x < c.pos) c.pos = x, from[2] = tail;
    if (x < 0 && x > c.neg) c.neg = x, from[3] = tail;
    if (x == 0 && from[4] == none) from[4] = tail;
  }
  c.total = JoinLanes(lanes);
  const float want[5] = {c.lo, c.hi, c.pos, c.neg, 0.0f};
  float* got[5] = {&c.lo, &c.hi, &c.pos, &c.neg, nullptr};
  for (std::size_t e = 0; e < 5; ++e) {
    if (from[e] == none) continue;
    const std::size_t at = FirstAt(v, from[e], std::min(n, from[e] + kBlock), want[e]);
    c.at[e] = static_cast<std::int32_t>(at + 1);
    // The first of equal values, of either sign of zero, as the plain form keeps it.
    if (got[e]) *got[e] = v[at];
  }
  out = c;
}

// Where x beats the value kept for its column, x and the row are kept.
KX_AVX2 inline void KeepWhere(__m256 beats, __m256 x, float* value, std::int32_t* at, __m256i row) {
  if (_mm256_movemask_ps(beats) == 0) return;
  _mm256_storeu_ps(value, _mm256_blendv_ps(_mm256_loadu_ps(value), x, beats));
  auto* a = reinterpret_cast<__m256i*>(at);
  _mm256_storeu_si256(a, _mm256_blendv_epi8(_mm256_loadu_si256(a), row, _mm256_castps_si256(beats)));
}

KX_AVX2 void AddRowAcrossAvx2(const float* v, std::size_t n, std::int32_t row, double* colTot,
                              TColumnsAcross& c) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256i rows = _mm256_set1_epi32(row);
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256 x = _mm256_loadu_ps(v + k);
    _mm256_storeu_pd(colTot + k, _mm256_add_pd(_mm256_loadu_pd(colTot + k), Low4(x)));
    _mm256_storeu_pd(colTot + k + 4, _mm256_add_pd(_mm256_loadu_pd(colTot + k + 4), High4(x)));
    KeepWhere(_mm256_cmp_ps(x, _mm256_loadu_ps(&c.lo[k]), _CMP_LT_OQ), x, &c.lo[k], &c.at[0][k], rows);
    KeepWhere(_mm256_cmp_ps(x, _mm256_loadu_ps(&c.hi[k]), _CMP_GT_OQ), x, &c.hi[k], &c.at[1][k], rows);
    KeepWhere(_mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GT_OQ),
                            _mm256_cmp_ps(x, _mm256_loadu_ps(&c.pos[k]), _CMP_LT_OQ)),
              x, &c.pos[k], &c.at[2][k], rows);
    KeepWhere(_mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_LT_OQ),
                            _mm256_cmp_ps(x, _mm256_loadu_ps(&c.neg[k]), _CMP_GT_OQ)),
              x, &c.neg[k], &c.at[3][k], rows);
    const __m256 isZero = _mm256_cmp_ps(x, zero, _CMP_EQ_OQ);
    if (_mm256_movemask_ps(isZero) != 0) {
      auto* a = reinterpret_cast<__m256i*>(&c.at[4][k]);
      const __m256i had = _mm256_loadu_si256(a);
      const __m256i fresh = _mm256_and_si256(_mm256_castps_si256(isZero),
                                             _mm256_cmpeq_epi32(had, _mm256_setzero_si256()));
      _mm256_storeu_si256(a, _mm256_blendv_epi8(had, rows, fresh));
    }
  }
  AcrossFrom(v, k, n, row, colTot, c);
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// Below this many values the set-up of the vector form costs more than it saves.
constexpr std::size_t kVectorFrom = 32;

}  // namespace
#endif

bool VectorRunsUsed() {
#ifdef KX_AVX2_RUNS
  return HaveAvx2();
#else
  return false;
#endif
}

double LaneSum(const float* v, std::size_t n) {
#ifdef KX_AVX2_RUNS
  if (n >= kVectorFrom && HaveAvx2()) return LaneSumAvx2(v, n);
#endif
  return valueruns_plain::LaneSum(v, n);
}

void AddEach(const float* v, std::size_t n, double* acc) {
#ifdef KX_AVX2_RUNS
  if (n >= kVectorFrom && HaveAvx2()) return AddEachAvx2(v, n, acc);
#endif
  valueruns_plain::AddEach(v, n, acc);
}

void AddRowAcross(const float* v, std::size_t n, std::int32_t row, double* colTot, TColumnsAcross& c) {
#ifdef KX_AVX2_RUNS
  if (n >= 8 && HaveAvx2()) return AddRowAcrossAvx2(v, n, row, colTot, c);
#endif
  AcrossFrom(v, 0, n, row, colTot, c);
}

double LineSum(const float* v, std::size_t n) {
  double t = 0;
  for (std::size_t b = 0; b < n; b += kLineBand) t += LaneSum(v + b, std::min(kLineBand, n - b));
  return t;
}

TRunSummary SummariseRun(const float* v, std::size_t n) {
#ifdef KX_AVX2_RUNS
  if (n >= kVectorFrom && HaveAvx2()) return SummariseRunAvx2(v, n);
#endif
  return valueruns_plain::SummariseRun(v, n);
}

void AddColumnStretch(const float* v, std::size_t n, double* rowTot, TColumnStretch& out) {
#ifdef KX_AVX2_RUNS
  if (n >= kVectorFrom && HaveAvx2()) return AddColumnStretchAvx2(v, n, rowTot, out);
#endif
  valueruns_plain::AddColumnStretch(v, n, rowTot, out);
}

}  // namespace kx
