/*
 * Totals runs of singles exactly and finds their extremes, in AVX2 code where the processor has it
 * and in plain loops otherwise. A run is first added up in eight lanes of doubles, value i in lane
 * i % 8, while the sizes it spans are gathered. Those sizes decide whether the lanes held their
 * sums without rounding: if so the lanes go into the fixed-point chunks of TExactSum, else the
 * values are added again one by one. Running lanes handed in by the caller are only added to,
 * never judged here. The functions near the end choose the form by length and processor.
 */
#include "hardata/valueruns.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The vector code relies on the target attribute and __builtin_cpu_supports of GCC and Clang;
// elsewhere only the plain forms are built.
#define KX_AVX2_RUNS 1
#include <immintrin.h>
#endif

namespace kx {

// ---- the exact sum ----------------------------------------------------------

void TExactSum::AddOdd(float x) {
  // The marks are or-ed in, so a later value cannot undo them, and Value reads them before it
  // looks at the chunks.
  odd_ |= std::isnan(x) ? 1 : x > 0 ? 2 : 4;
}

void TExactSum::Settle() {
  // Each chunk but the top one is brought into [0, 2^16), its carry (a
  // floor, so negative sums carry down) going up.
  for (int k = 0; k + 1 < kChunks; ++k) {
    // The right shift rounds down: a chunk of -1 gives carry -1, becomes 65535 and takes 1 from
    // the next chunk, which leaves the sum unchanged.
    const std::int64_t carry = c_[k] >> 16;
    c_[k] -= carry * 65536;
    c_[k + 1] += carry;
  }
  adds_ = 0;
}

// Splits the double's 53-bit significand over the chunks it overlaps. 1.0 has ex = 1023, so p =
// 98, k = 6 and w = 2^54; its only non-zero piece is 2^6 in chunk 9, which weighs 2^-6.
void TExactSum::Add(double x) {
  if (!std::isfinite(x)) {
    odd_ |= std::isnan(x) ? 1 : x > 0 ? 2 : 4;
    return;
  }
  if (x == 0) return;
  const auto b = std::bit_cast<std::uint64_t>(x);
  int ex = static_cast<int>((b >> 52) & 0x7FF);
  std::uint64_t m = b & ((std::uint64_t{1} << 52) - 1);
  if (ex != 0) m |= std::uint64_t{1} << 52;
  else ex = 1;
  // p is the place of m's lowest bit counted in units of 2^-150, the weight of chunk 0.
  int p = ex - 1075 + 150;  // |x| = m 2^(ex - 1075)
  if (p < 0) {
    // A shift by 64 or more is undefined for a 64-bit value, so such a tiny number is set to 0
    // outright.
    m = -p >= 64 ? 0 : m >> -p;
    p = 0;
  }
  unsigned __int128 w = static_cast<unsigned __int128>(m) << (p & 15);
  const int k = p >> 4;
  // Pieces of 16 bits: each takes no more room than a single's addition.
  for (int t = 0; w != 0 && k + t < kChunks; ++t, w >>= 16) {
    const auto piece = static_cast<std::int64_t>(static_cast<std::uint64_t>(w & 0xFFFFu));
    c_[static_cast<std::size_t>(k + t)] += x < 0 ? -piece : piece;
  }
  if (++adds_ >= kSettleAfter) Settle();
}

// The copy leaves the other sum untouched and lets a sum be added to itself. With both sides
// settled, the chunks below the top one hold less than 2^17 afterwards, so the result counts as
// just two additions towards the next settling.
void TExactSum::Add(const TExactSum& other) {
  TExactSum b = other;
  b.Settle();
  Settle();
  for (int k = 0; k < kChunks; ++k) c_[static_cast<std::size_t>(k)] += b.c_[static_cast<std::size_t>(k)];
  odd_ |= b.odd_;
  adds_ = 2;
}

// Works on a settled copy, so reading leaves the sum as it was and more values may follow.
double TExactSum::Value() const {
  if ((odd_ & 1) != 0 || (odd_ & 6) == 6) return std::numeric_limits<double>::quiet_NaN();
  if ((odd_ & 2) != 0) return HUGE_VAL;
  if ((odd_ & 4) != 0) return -HUGE_VAL;
  TExactSum t = *this;
  t.Settle();
  // After settling only the top chunk can be negative, so its sign is the sign of the whole sum.
  const bool neg = t.c_[kChunks - 1] < 0;
  if (neg) {
    for (auto& c : t.c_) c = -c;
    // Negating turned the lower chunks negative or zero; settling again brings them back into [0,
    // 2^16), which the joining below needs.
    t.Settle();
  }
  int k = kChunks - 1;
  while (k >= 0 && t.c_[static_cast<std::size_t>(k)] == 0) --k;
  if (k < 0) return 0.0;
  // The leading hundred bits and more, the rest folded into the last bit:
  // rounding that once to a double rounds the whole sum as it should.
  unsigned __int128 w = 0;
  // Stops once w has more than 100 bits; as the test comes before each shift by 16, w stays within
  // 116 bits and cannot overflow.
  for (; k >= 0 && (w >> 100) == 0; --k)
    w = (w << 16) | static_cast<std::uint64_t>(t.c_[static_cast<std::size_t>(k)]);
  for (int j = k; j >= 0; --j)
    if (t.c_[static_cast<std::size_t>(j)] != 0) {
      // This bit lies far below the 53 that a double keeps, so it only breaks what would otherwise
      // look like an exact tie.
      w |= 1;
      break;
    }
  // The last chunk taken was k + 1, which gives w its weight. For a sum of 1.0, chunk 9 holds 64
  // and six zero chunks follow it, so w = 2^102, k = 2 and the scale is 2^-102.
  const double d = std::ldexp(static_cast<double>(w), 16 * (k + 1) - 150);
  return neg ? -d : d;
}

// Counts the bits a sum may need, from the finest unit of the values up to the largest possible
// total, against a double's 53. With big = 1000, least = 1 and perLane = 128 that is 10 + 23 + 8 =
// 41, so the lanes are exact.
bool LanesHoldExactly(float big, float least, std::size_t perLane) {
  // Written as a negation so that a NaN is refused along with infinity.
  if (!(big < HUGE_VALF)) return false;
  // Must come before the logarithms: a run of zeros leaves least at infinity, which has no usable
  // exponent.
  if (big == 0 || perLane == 0) return true;
  const int e = std::ilogb(big) + 1;                       // every size below 2^e
  // Subnormals share the unit of the least normal exponent, 2^-149, hence the floor of -126.
  const int f = std::max(std::ilogb(least), -126) - 23;    // every value a multiple of 2^f
  return e - f + static_cast<int>(std::bit_width(perLane)) <= 53;
}

float BigOf(float lo, float hi) {
  const float a = std::fabs(lo), b = std::fabs(hi);
  // An untouched pair is still +infinity and -infinity; returning 0 keeps LanesHoldExactly from
  // taking that for an infinite value.
  if (lo > hi) return 0;  // nothing met
  return a > b ? a : b;
}

float LeastOf(float pos, float neg) {
  // neg is the negative value nearest to zero, so its size competes with the smallest positive
  // one. A side that met nothing is infinite and loses.
  const float a = std::fabs(neg);
  return pos < a ? pos : a;
}

namespace {

constexpr std::size_t kL = kLanes;

// The band's lanes into the sum when they held it exactly, else its values
// one by one.
void JoinLanes(const double* lanes, const float* v, std::size_t n, float big, float least, TExactSum& into) {
  // Testing with all n values covers the sum of the eight lanes as well, so one addition is
  // enough. A NaN has no part in the sizes but is carried by its lane and still marks the sum.
  if (LanesHoldExactly(big, least, n)) {
    // the lanes' own sum is exact too
    double t = 0;
    for (std::size_t k = 0; k < kL; ++k) t += lanes[k];
    into.Add(t);
    return;
  }
  // The fullest lane took n / 8 values, rounded up: for 1024 values that is 128, which allows
  // three bits more of range than the test above.
  if (LanesHoldExactly(big, least, (n + kL - 1) / kL)) {
    for (std::size_t k = 0; k < kL; ++k) into.Add(lanes[k]);
    return;
  }
  // The lanes are dropped here. An infinity ends up on this path too, as it makes big infinite, so
  // its sign is noted by TExactSum itself.
  for (std::size_t i = 0; i < n; ++i) into.Add(v[i]);
}

// The signed parts of a run, value by value: values that are not numbers
// take no part.
void SignedParts(const float* v, std::size_t n, TExactSum& pos, TExactSum& neg) {
  for (std::size_t i = 0; i < n; ++i) {
    const float x = v[i];
    if (x > 0) pos.Add(x);
    else if (x < 0) neg.Add(x);
  }
}

void JoinSigned(TRunSummary& s, const double* pos, const double* neg, const float* v, std::size_t n) {
  // lo, hi and leastAbs must be final by now, since they tell whether the lanes can be used. The
  // tests grow stricter with n, so a long run is more likely to be added again value by value.
  if (LanesHoldExactly(BigOf(s.lo, s.hi), s.leastAbs, n)) {
    double p = 0, q = 0;
    for (std::size_t k = 0; k < kL; ++k) p += pos[k], q += neg[k];
    s.totPos.Add(p);
    s.totNeg.Add(q);
    return;
  }
  if (LanesHoldExactly(BigOf(s.lo, s.hi), s.leastAbs, (n + kL - 1) / kL)) {
    for (std::size_t k = 0; k < kL; ++k) {
      s.totPos.Add(pos[k]);
      s.totNeg.Add(neg[k]);
    }
    return;
  }
  SignedParts(v, n, s.totPos, s.totNeg);
}

// A NaN fails both comparisons and leaves the sizes alone. Zero never becomes the least, which
// must stay a non-zero size.
inline void Sizes(float x, float& big, float& least) {
  const float a = std::fabs(x);
  big = a > big ? a : big;
  least = a > 0 && a < least ? a : least;
}

void PlainBandLanes(const float* v, std::size_t n, double* lanes, float& big, float& least) {
  for (std::size_t i = 0; i < n; ++i) {
    // The same spread over lanes as in the vector form, where a vector's eight values fill lanes 0
    // to 7 in order.
    lanes[i % kL] += v[i];
    Sizes(v[i], big, least);
  }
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
  // Both are false for a zero and for a NaN, so neither is counted and the lanes get 0.0 instead.
  const bool p = x > 0, q = x < 0;
  pos[i % kL] += p ? d : 0.0;
  neg[i % kL] += q ? d : 0.0;
  s.numPos += p;
  s.numNeg += q;
  return p || q;
}

// Columns [from, n) of a row, one value at a time.
void AcrossFrom(const float* v, std::size_t from, std::size_t n, std::int32_t row, double* colLanes,
                TColumnsAcross& c) {
  for (std::size_t k = from; k < n; ++k) {
    const float x = v[k];
    colLanes[k] += x;
    // The strict comparisons keep the first row among equal values, provided that rows come in
    // rising order.
    if (x < c.lo[k]) c.lo[k] = x, c.at[0][k] = row;
    if (x > c.hi[k]) c.hi[k] = x, c.at[1][k] = row;
    if (x > 0 && x < c.pos[k]) c.pos[k] = x, c.at[2][k] = row;
    if (x < 0 && x > c.neg[k]) c.neg[k] = x, c.at[3][k] = row;
    if (x == 0 && c.at[4][k] == 0) c.at[4][k] = row;
  }
}

}  // namespace

namespace valueruns_plain {

// Takes no lanes at all: each value goes straight into the fixed-point chunks.
double LineSum(const float* v, std::size_t n) {
  TExactSum t;
  for (std::size_t i = 0; i < n; ++i) t.Add(v[i]);
  return t.Value();
}

void AddEach(const float* v, std::size_t n, double* acc, float& big, float& least) {
  for (std::size_t i = 0; i < n; ++i) {
    acc[i] += v[i];
    Sizes(v[i], big, least);
  }
}

TRunSummary SummariseRun(const float* v, std::size_t n) {
  TRunSummary s;
  double pos[kL] = {}, neg[kL] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const float x = v[i];
    // Strictly less, so the first value of the least size stays: 3, -2, 2 gives leastAbs 2 and
    // firstLeast -2.
    if (Tally(s, pos, neg, i, x) && std::fabs(x) < s.leastAbs) {
      s.leastAbs = std::fabs(x);
      s.firstLeast = x;
    }
  }
  s.hi = PlainZero(s.hi);
  s.lo = PlainZero(s.lo);
  JoinSigned(s, pos, neg, v, n);
  return s;
}

// For 5, -1, 0, -1 this gives lowest -1 at 2, highest 5 at 1, smallest positive 5 at 1, largest
// negative -1 at 2 and a zero at 3. out is overwritten, whereas rowLanes is added to and has to be
// set up by the caller.
void AddColumnStretch(const float* v, std::size_t n, double* rowLanes, TColumnStretch& out) {
  TColumnStretch c;
  double lanes[kL] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const float x = v[i];
    lanes[i % kL] += x;
    rowLanes[i] += x;
    const auto at = static_cast<std::int32_t>(i + 1);
    if (x < c.lo) c.lo = x, c.at[0] = at;
    if (x > c.hi) c.hi = x, c.at[1] = at;
    if (x > 0 && x < c.pos) c.pos = x, c.at[2] = at;
    if (x < 0 && x > c.neg) c.neg = x, c.at[3] = at;
    if (x == 0 && c.at[4] == 0) c.at[4] = at;
  }
  JoinLanes(lanes, v, n, BigOf(c.lo, c.hi), LeastOf(c.pos, c.neg), c.total);
  out = c;
}

void AddRowAcross(const float* v, std::size_t n, std::int32_t row, double* colLanes, TColumnsAcross& c) {
  AcrossFrom(v, 0, n, row, colLanes, c);
}

}  // namespace valueruns_plain

TColumnsAcross::TColumnsAcross(std::size_t n)
    : lo(n, HUGE_VALF), hi(n, -HUGE_VALF), pos(n, HUGE_VALF), neg(n, -HUGE_VALF) {
  // Rows count from 1, so 0 can stand for "none yet".
  for (auto& a : at) a.assign(n, 0);
}

#ifdef KX_AVX2_RUNS
namespace {

// Values are taken in blocks of eight vectors; a block that holds a new
// extreme is noted, and the extreme's first position is looked for in it
// at the end.
constexpr std::size_t kValuerunsBlock = 64;

// First position in [from, to) holding exactly x (as a number: -0 == +0);
// the caller knows one is there.
std::size_t FirstAt(const float* v, std::size_t from, std::size_t to, float x) {
  for (std::size_t i = from; i < to; ++i)
    if (v[i] == x) return i;
  return from;
}

// Matches either sign: a least size of 2 finds -2 as well as 2.
std::size_t FirstLeastAt(const float* v, std::size_t from, std::size_t to, float least) {
  for (std::size_t i = from; i < to; ++i)
    if (v[i] != 0 && std::fabs(v[i]) == least) return i;
  return from;
}

#define KX_AVX2 __attribute__((target("avx2")))

// The ordered comparison is false for a NaN, and being strict it keeps an earlier block's extreme
// when a later one only equals it.
KX_AVX2 inline bool AnyBelow(__m256 x, float y) {
  return _mm256_movemask_ps(_mm256_cmp_ps(x, _mm256_set1_ps(y), _CMP_LT_OQ)) != 0;
}

KX_AVX2 inline bool AnyAbove(__m256 x, float y) {
  return _mm256_movemask_ps(_mm256_cmp_ps(x, _mm256_set1_ps(y), _CMP_GT_OQ)) != 0;
}

// Lowest and highest of eight values that are all numbers.
KX_AVX2 inline float Least(__m256 x) {
  // Folds eight values to one in three steps, comparing each with its partner in the other half,
  // then in the other pair, then next to it; the answer ends up in every position.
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

// Widening a single to a double is exact. The low half feeds lanes 0 to 3 and the high half lanes
// 4 to 7.
KX_AVX2 inline __m256d Low4(__m256 x) { return _mm256_cvtps_pd(_mm256_castps256_ps128(x)); }
KX_AVX2 inline __m256d High4(__m256 x) { return _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)); }

// min/max(x, y) give y where x is not a number: such values take no part.

KX_AVX2 inline __m256 ValuerunsSizeOf(__m256 x) {
  // Clearing the sign bit gives the absolute value.
  return _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
}

// Lanes of a band and the sizes it spans; a value that is not a number
// takes no part in the sizes (max and min give their second operand then).
KX_AVX2 void BandLanesAvx2(const float* v, std::size_t n, double* lanes, float& big, float& least) {
  const __m256 inf = _mm256_set1_ps(HUGE_VALF), zero = _mm256_setzero_ps();
  __m256d a = _mm256_setzero_pd(), b = _mm256_setzero_pd();
  __m256 vbig = _mm256_setzero_ps(), vleast = inf;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 x = _mm256_loadu_ps(v + i);
    a = _mm256_add_pd(a, Low4(x));
    b = _mm256_add_pd(b, High4(x));
    const __m256 s = ValuerunsSizeOf(x);
    vbig = _mm256_max_ps(s, vbig);
    // Zeros and NaNs are swapped for infinity first, so neither can become the least size.
    vleast = _mm256_min_ps(_mm256_blendv_ps(inf, s, _mm256_cmp_ps(s, zero, _CMP_GT_OQ)), vleast);
  }
  // Overwrites whatever lanes held, unlike the plain form, which adds to it; the rest of the band
  // is then added on top.
  _mm256_storeu_pd(lanes, a);
  _mm256_storeu_pd(lanes + 4, b);
  big = std::max(big, Most(vbig));
  least = std::min(least, Least(vleast));
  for (; i < n; ++i) {
    // i is a multiple of 8 here, so the leftover values start again at lane 0.
    lanes[i % kL] += v[i];
    Sizes(v[i], big, least);
  }
}

KX_AVX2 void AddEachAvx2(const float* v, std::size_t n, double* acc, float& big, float& least) {
  const __m256 inf = _mm256_set1_ps(HUGE_VALF), zero = _mm256_setzero_ps();
  __m256 vbig = _mm256_setzero_ps(), vleast = inf;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 x = _mm256_loadu_ps(v + i);
    // Each acc[k] gets exactly one addition per call, as in the plain loop, so the running sums
    // come out the same even where they round.
    _mm256_storeu_pd(acc + i, _mm256_add_pd(_mm256_loadu_pd(acc + i), Low4(x)));
    _mm256_storeu_pd(acc + i + 4, _mm256_add_pd(_mm256_loadu_pd(acc + i + 4), High4(x)));
    const __m256 s = ValuerunsSizeOf(x);
    vbig = _mm256_max_ps(s, vbig);
    vleast = _mm256_min_ps(_mm256_blendv_ps(inf, s, _mm256_cmp_ps(s, zero, _CMP_GT_OQ)), vleast);
  }
  big = std::max(big, Most(vbig));
  least = std::min(least, Least(vleast));
  for (; i < n; ++i) {
    acc[i] += v[i];
    Sizes(v[i], big, least);
  }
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
  for (; i + kValuerunsBlock <= n; i += kValuerunsBlock) {
    __m256 bleast = inf;
    for (std::size_t k = i; k < i + kValuerunsBlock; k += 8) {
      const __m256 x = _mm256_loadu_ps(v + k);
      hi = _mm256_max_ps(x, hi);
      lo = _mm256_min_ps(x, lo);
      const __m256 p = _mm256_cmp_ps(x, zero, _CMP_GT_OQ), q = _mm256_cmp_ps(x, zero, _CMP_LT_OQ);
      // A true comparison sets all 32 bits, which reads as -1, so subtracting the mask adds one to
      // the count.
      numPos = _mm256_sub_epi32(numPos, _mm256_castps_si256(p));
      numNeg = _mm256_sub_epi32(numNeg, _mm256_castps_si256(q));
      bleast = _mm256_min_ps(_mm256_blendv_ps(inf, _mm256_and_ps(x, size), _mm256_or_ps(p, q)), bleast);
      const __m256d a = Low4(x), b = High4(x);
      // With the value as first operand, max gives the zero for a NaN as well as for a negative
      // value, so the positive lanes take in positive numbers only; min does the same for the
      // negative ones.
      pos0 = _mm256_add_pd(pos0, _mm256_max_pd(a, dzero));
      pos1 = _mm256_add_pd(pos1, _mm256_max_pd(b, dzero));
      neg0 = _mm256_add_pd(neg0, _mm256_min_pd(a, dzero));
      neg1 = _mm256_add_pd(neg1, _mm256_min_pd(b, dzero));
    }
    // Only the start of the block is noted, and only on a strictly smaller size, so leastFrom
    // stays at the first block that holds the least.
    if (AnyBelow(bleast, least)) {
      least = Least(bleast);
      leastFrom = i;
    }
  }
  TRunSummary s;
  s.hi = Most(hi);
  s.lo = Least(lo);
  double pos[kL], neg[kL];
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
  // Fewer than 64 values remain, so they count as one last block. With n = 100, the block at 0 is
  // followed by a tail from 64 to 99.
  const std::size_t tail = i;
  for (; i < n; ++i) {
    const float x = v[i];
    if (Tally(s, pos, neg, i, x) && std::fabs(x) < least) {
      least = std::fabs(x);
      leastFrom = tail;
    }
  }
  s.hi = PlainZero(s.hi);
  s.lo = PlainZero(s.lo);
  s.leastAbs = least;
  // Without a non-zero number there is nothing to look for, and firstLeast stays 0.
  if (s.numPos + s.numNeg > 0)
    s.firstLeast = v[FirstLeastAt(v, leastFrom, std::min(n, leastFrom + kValuerunsBlock), least)];
  JoinSigned(s, pos, neg, v, n);
  return s;
}

KX_AVX2 void AddColumnStretchAvx2(const float* v, std::size_t n, double* rowLanes, TColumnStretch& out) {
  const __m256 zero = _mm256_setzero_ps(), inf = _mm256_set1_ps(HUGE_VALF),
               ninf = _mm256_set1_ps(-HUGE_VALF);
  __m256d lane0 = _mm256_setzero_pd(), lane1 = _mm256_setzero_pd();
  TColumnStretch c;
  // Start of the block that last gave each extreme.
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  // A start of 0 is a real block, so "none" needs a value of its own.
  std::array<std::size_t, 5> from{none, none, none, none, none};
  std::size_t i = 0;
  for (; i + kValuerunsBlock <= n; i += kValuerunsBlock) {
    __m256 blo = inf, bhi = ninf, bpos = inf, bneg = ninf, bzero = zero;
    for (std::size_t k = i; k < i + kValuerunsBlock; k += 8) {
      const __m256 x = _mm256_loadu_ps(v + k);
      blo = _mm256_min_ps(x, blo);
      bhi = _mm256_max_ps(x, bhi);
      bpos = _mm256_min_ps(_mm256_blendv_ps(inf, x, _mm256_cmp_ps(x, zero, _CMP_GT_OQ)), bpos);
      bneg = _mm256_max_ps(_mm256_blendv_ps(ninf, x, _mm256_cmp_ps(x, zero, _CMP_LT_OQ)), bneg);
      bzero = _mm256_or_ps(bzero, _mm256_cmp_ps(x, zero, _CMP_EQ_OQ));
      const __m256d a = Low4(x), b = High4(x);
      lane0 = _mm256_add_pd(lane0, a);
      lane1 = _mm256_add_pd(lane1, b);
      _mm256_storeu_pd(rowLanes + k, _mm256_add_pd(_mm256_loadu_pd(rowLanes + k), a));
      _mm256_storeu_pd(rowLanes + k + 4, _mm256_add_pd(_mm256_loadu_pd(rowLanes + k + 4), b));
    }
    // The new extreme is kept at once, so later blocks are measured against it; its exact position
    // waits for the search at the end.
    if (AnyBelow(blo, c.lo)) c.lo = Least(blo), from[0] = i;
    if (AnyAbove(bhi, c.hi)) c.hi = Most(bhi), from[1] = i;
    if (AnyBelow(bpos, c.pos)) c.pos = Least(bpos), from[2] = i;
    if (AnyAbove(bneg, c.neg)) c.neg = Most(bneg), from[3] = i;
    // Only the first block with a zero matters, so this is set once.
    if (from[4] == none && _mm256_movemask_ps(bzero) != 0) from[4] = i;
  }
  double lanes[kL];
  _mm256_storeu_pd(lanes, lane0);
  _mm256_storeu_pd(lanes + 4, lane1);
  const std::size_t tail = i;
  for (; i < n; ++i) {
    const float x = v[i];
    lanes[i % kL] += x;
    rowLanes[i] += x;
    if (x < c.lo) c.lo = x, from[0] = tail;
    if (x > c.hi) c.hi = x, from[1] = tail;
    if (x > 0 && x < c.pos) c.pos = x, from[2] = tail;
    if (x < 0 && x > c.neg) c.neg = x, from[3] = tail;
    if (x == 0 && from[4] == none) from[4] = tail;
  }
  const float want[5] = {c.lo, c.hi, c.pos, c.neg, 0.0f};
  float* got[5] = {&c.lo, &c.hi, &c.pos, &c.neg, nullptr};
  for (std::size_t e = 0; e < 5; ++e) {
    // An extreme that was never met keeps its starting value and position 0.
    if (from[e] == none) continue;
    // At most 64 values are searched for each extreme, however long the stretch is.
    const std::size_t at = FirstAt(v, from[e], std::min(n, from[e] + kValuerunsBlock), want[e]);
    c.at[e] = static_cast<std::int32_t>(at + 1);
    // The first of equal values, of either sign of zero, as the plain form keeps it.
    if (got[e]) *got[e] = v[at];
  }
  JoinLanes(lanes, v, n, BigOf(c.lo, c.hi), LeastOf(c.pos, c.neg), c.total);
  out = c;
}

// Where x beats the value kept for its column, x and the row are kept.
KX_AVX2 inline void KeepWhere(__m256 beats, __m256 x, float* value, std::int32_t* at, __m256i row) {
  // Most of the cost is saved when no column improves: nothing is loaded or written back.
  if (_mm256_movemask_ps(beats) == 0) return;
  _mm256_storeu_ps(value, _mm256_blendv_ps(_mm256_loadu_ps(value), x, beats));
  auto* a = reinterpret_cast<__m256i*>(at);
  // Rows and singles are both 32 bits wide, so the mask that chose the values chooses the rows
  // too.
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
      // Marks columns that hold a zero now and have no row noted yet, so the first row stays.
      const __m256i fresh = _mm256_and_si256(_mm256_castps_si256(isZero),
                                             _mm256_cmpeq_epi32(had, _mm256_setzero_si256()));
      _mm256_storeu_si256(a, _mm256_blendv_epi8(had, rows, fresh));
    }
  }
  // Takes the last columns, fewer than eight, from k onwards.
  AcrossFrom(v, k, n, row, colTot, c);
}

bool HaveAvx2() {
  // The processor is asked once, on the first call, and the answer is kept for the process.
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

void AddEach(const float* v, std::size_t n, double* acc, float& big, float& least) {
#ifdef KX_AVX2_RUNS
  if (n >= kVectorFrom && HaveAvx2()) return AddEachAvx2(v, n, acc, big, least);
#endif
  valueruns_plain::AddEach(v, n, acc, big, least);
}

void AddRowAcross(const float* v, std::size_t n, std::int32_t row, double* colLanes, TColumnsAcross& c) {
#ifdef KX_AVX2_RUNS
  // One full vector is enough here, as this form has no extremes to fold or search for afterwards.
  if (n >= 8 && HaveAvx2()) return AddRowAcrossAvx2(v, n, row, colLanes, c);
#endif
  AcrossFrom(v, 0, n, row, colLanes, c);
}

void TExactSum::AddRun(const float* v, std::size_t n) {
  for (std::size_t b = 0; b < n; b += kLineBand) {
    // A run of 2500 values is taken as bands of 1024, 1024 and 452. Sizes and lanes start afresh
    // in each, so a band with too wide a range sends only its own values down the slow path.
    const std::size_t len = std::min(kLineBand, n - b);
    double lanes[kL] = {};
    float big = 0, least = HUGE_VALF;
#ifdef KX_AVX2_RUNS
    if (len >= kVectorFrom && HaveAvx2()) BandLanesAvx2(v + b, len, lanes, big, least);
    else
#endif
      PlainBandLanes(v + b, len, lanes, big, least);
    JoinLanes(lanes, v + b, len, big, least, *this);
  }
}

double LineSum(const float* v, std::size_t n) {
  TExactSum t;
  t.AddRun(v, n);
  return t.Value();
}

TRunSummary SummariseRun(const float* v, std::size_t n) {
#ifdef KX_AVX2_RUNS
  if (n >= kVectorFrom && HaveAvx2()) return SummariseRunAvx2(v, n);
#endif
  return valueruns_plain::SummariseRun(v, n);
}

void AddColumnStretch(const float* v, std::size_t n, double* rowLanes, TColumnStretch& out) {
#ifdef KX_AVX2_RUNS
  if (n >= kVectorFrom && HaveAvx2()) return AddColumnStretchAvx2(v, n, rowLanes, out);
#endif
  valueruns_plain::AddColumnStretch(v, n, rowLanes, out);
}

}  // namespace kx
