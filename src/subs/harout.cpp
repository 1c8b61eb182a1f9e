/*
 * Writes real arrays, or boxes cut out of them, to header-array files as a series of records.
 * PUT7R hands over to PUT7RE, which checks its arguments, picks full or sparse storage, writes the
 * header start and any set information, and then lets WR7RM or WriteSparse put out the values.
 * Both reach the data through ForRuns, which turns a box into contiguous runs along dimension 1,
 * so BoxFits has to pass before a box is read. Data records carry a count of the records still to
 * come, so the number of records is worked out before the first of them is written. Errors travel
 * in st and end the routine at the next test. The echo line and the size texts such as 3x4 are
 * built at the end of the file.
 */
#include "subs/harout.h"
#include "platform/textutil.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Compiles the AVX2 packer only where the target attribute and __builtin_cpu_supports exist;
// whether it runs is decided at run time by HasAvx2.
#define KX_PACK_AVX2 1
#endif

#include "subs/harrec.h"
#include "subs/hartyp.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zktog.h"

namespace kx {
namespace {

// Four-character prefix of the sparse and set-information records; PUT7RE also passes it to WR7RM.
const char* const kHaroutBlank4 = "    ";

// Bit j set when v[j] is not zero, j < 8; NaN counts as not zero, -0 as zero.
inline unsigned NonZeroMask8(const float* v) {
#if defined(__SSE2__)
  const __m128 z = _mm_setzero_ps();
  // The second group of four moves up to bits 4 to 7. Values 0 5 0 0 0 0 0 2 set bits 1 and 7,
  // giving 0x82. The comparison is true for NaN, like the scalar != below.
  return static_cast<unsigned>(_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(v), z)) |
                               (_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(v + 4), z)) << 4));
#else
  unsigned m = 0;
  for (int j = 0; j < 8; ++j) m |= static_cast<unsigned>(v[j] != 0.0f) << j;
  return m;
#endif
}

#if defined(KX_PACK_AVX2)
// For each mask of eight values, the lanes of its non-zero values in order,
// four bits a lane.
constexpr std::array<std::uint32_t, 256> kPackOrder = [] {
  // Mask 0xA2 has bits 1, 5 and 7 set, so its entry is 0x751: lane 1 in the lowest four bits, then
  // 5, then 7. Unused places stay 0 and just repeat lane 0 in the output, where later stores
  // overwrite them or the returned count leaves them out.
  std::array<std::uint32_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m)
    for (unsigned j = 0, k = 0; j < 8; ++j)
      if (m >> j & 1u) t[m] |= j << (4 * k++);
  return t;
}();

// The non-zero values of blocks of eight at v, and their positions from first
// on, packed at pp and vp; every block stores eight lanes, so there must be
// room for 8 * blocks entries. Returns how many were kept.
__attribute__((target("avx2,popcnt"))) int PackNonZeroAvx2(const float* v, int blocks, std::int32_t first,
                                                          std::int32_t* pp, float* vp) {
  const __m256 z = _mm256_setzero_ps();
  // Each lane shifts the same 32-bit table entry by its own amount, and the mask with 7 then
  // leaves that lane's source index.
  const __m256i shifts = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28), seven = _mm256_set1_epi32(7);
  // Positions of the eight values in the current block. The loop header advances them, so a block
  // skipped because it is all zero still moves the positions on.
  __m256i at = _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(first));
  const __m256i step = _mm256_set1_epi32(8);
  int n = 0;
  for (int b = 0; b < blocks; ++b, v += 8, at = _mm256_add_epi32(at, step)) {
    const __m256 x = _mm256_loadu_ps(v);
    // The unordered comparison keeps NaN as non-zero. It has to agree with NonZeroMask8 and
    // CountNonZero, or the entries packed would not match the count already written.
    const auto m = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(x, z, _CMP_NEQ_UQ)));
    if (m == 0) continue;
    const __m256i order =
        _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(kPackOrder[m])), shifts), seven);
    // All eight lanes are stored but n grows only by the number kept, so the next block overwrites
    // the leftovers. Before block b, n is at most 8 * b, which is why 8 * blocks entries of room
    // are enough.
    _mm256_storeu_ps(vp + n, _mm256_permutevar8x32_ps(x, order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pp + n), _mm256_permutevar8x32_epi32(at, order));
    n += std::popcount(m);
  }
  return n;
}

bool HasAvx2() {
  // Asked once and remembered. Both features are tested because PackNonZeroAvx2 is compiled to use
  // both.
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return yes;
}
#endif

std::int64_t CountNonZero(const float* v, std::int32_t n) {
  std::int64_t count = 0;
  std::int32_t i = 0;
#if defined(__SSE2__)
  const __m128 z = _mm_setzero_ps();
  // Lane counts of at most 2^20 each before they are added up.
  while (i + 8 <= n) {
    // The last start that leaves a whole block of eight is n - 8, hence n - 7 as the bound. The
    // other bound ends the round after 2^22 values, two per lane for each eight, before the 32-bit
    // lanes are emptied into count.
    const std::int32_t stop = std::min(n - 7, i + (1 << 22));
    __m128i acc = _mm_setzero_si128();
    for (; i < stop; i += 8) {
      // A true comparison sets all bits of its lane, which is -1 as an integer, so subtracting it
      // adds one.
      acc = _mm_sub_epi32(acc, _mm_castps_si128(_mm_cmpneq_ps(_mm_loadu_ps(v + i), z)));
      acc = _mm_sub_epi32(acc, _mm_castps_si128(_mm_cmpneq_ps(_mm_loadu_ps(v + i + 4), z)));
    }
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    count += static_cast<std::int64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
  }
#endif
  // Takes the last values that do not fill a block, or all of them when SSE2 is absent.
  for (; i < n; ++i) count += v[i] != 0.0f;
  return count;
}

// Distance in elements between neighbours along each dimension, first index fastest. Sizes 10, 5,
// 2 give strides 1, 10, 50, 100. Sizes below 1 count as 1, and the size of dimension 7 is not used
// at all.
struct Strides {
  std::int64_t s[7];
  explicit Strides(const ZkDims7& d) {
    s[0] = 1;
    for (int k = 1; k < 7; ++k) s[k] = s[k - 1] * std::max<std::int32_t>(d[static_cast<std::size_t>(k - 1)], 1);
  }
};

// The box must lie inside the caller's array; a caller's mistake here would
// otherwise read beyond it.
bool BoxFits(const ZkBox7& b) {
  bool empty = false;
  for (int k = 0; k < 7; ++k) {
    auto K = static_cast<std::size_t>(k);
    if (b.n[K] < 0 || b.l[K] < 1) return false;
    if (b.n[K] == 0) empty = true;
    // Dimension 7 is left out because no stride depends on its size; the offset test at the end
    // bounds it instead.
    if (k < 6 && b.n[K] > 0 && static_cast<std::int64_t>(b.l[K]) + b.n[K] - 1 > b.d[K]) return false;
  }
  // A box with a zero size touches no element, so the length of the array does not matter.
  if (empty) return true;
  Strides s(b.d);
  // Zero-based offset of the box's last element. With d 10x5, l 3,2 and n 4,2 and the rest 1, it
  // is 5 * 1 + 2 * 10 = 25, so the array needs at least 26 elements.
  std::int64_t last = 0;
  for (int k = 0; k < 7; ++k)
    last += (static_cast<std::int64_t>(b.l[static_cast<std::size_t>(k)]) + b.n[static_cast<std::size_t>(k)] - 2) * s.s[k];
  return last < static_cast<std::int64_t>(b.arr.size());
}

// Calls f(offset, run) for each run of dimension 1 of the block lo..hi (1-based
// within the box), dimension 2 next fastest.
template <class F>
void ForRuns(const ZkBox7& b, const Strides& s, const std::int32_t* lo, const std::int32_t* hi, F f) {
  // An empty range in any dimension means no call at all; without this test the loop below would
  // still make one.
  for (int k = 0; k < 7; ++k)
    if (hi[k] < lo[k]) return;
  std::int32_t i[7];
  for (int k = 0; k < 7; ++k) i[k] = lo[k];
  const std::int32_t run = hi[0] - lo[0] + 1;
  while (true) {
    // Both l and the block index start at 1, so two is taken off to get a zero-based offset.
    std::int64_t off = b.l[0] + lo[0] - 2;
    for (int k = 1; k < 7; ++k) off += (static_cast<std::int64_t>(b.l[static_cast<std::size_t>(k)]) + i[k] - 2) * s.s[k];
    f(off, run);
    int k = 1;
    // Counts like an odometer from dimension 2 up: an index past its end goes back to lo and
    // carries into the next. Reaching k == 7 means dimension 7 has run out too.
    while (k < 7 && ++i[k] > hi[k]) {
      i[k] = lo[k];
      ++k;
    }
    if (k == 7) return;
  }
}

// ForRuns over the whole box.
template <class F>
void ForBoxRuns(const ZkBox7& b, F f) {
  const Strides s(b.d);
  std::int32_t lo[7], hi[7];
  for (int k = 0; k < 7; ++k) {
    lo[k] = 1;
    hi[k] = b.n[static_cast<std::size_t>(k)];
  }
  ForRuns(b, s, lo, hi, f);
}

// The count of non-zero values, or, once a part of the box holds more than
// limit, that part's count: the rest need not be read.
std::int64_t CountBoxNonZero(const ZkBox7& b, std::int64_t limit = std::numeric_limits<std::int64_t>::max()) {
  std::int64_t n = 0;
  ForBoxRuns(b, [&](std::int64_t off, std::int32_t run) {
    // The limit is tested between runs, not inside one. A result above limit therefore only says
    // that the limit was passed and is not the box's full count.
    if (n <= limit) n += CountNonZero(b.arr.data() + off, run);
  });
  return n;
}

// Names compared trimmed and blind to ASCII case.
bool SameName(std::string_view a, std::string_view b) { return SameTextAscii(ZkTrim(a), ZkTrim(b)); }

}  // namespace

// ===== full storage ================================================================

void WR7RM(int unit, std::string_view access, std::string_view prefix, int recNo,
           const ZkBox7& box, int recl, std::string& st) {
  (void)access;
  (void)recNo;
  // The most values one data record may hold.
  const std::int64_t cap = static_cast<std::int64_t>(recl) - 4;
  if (cap < 1) return ZkStopWith("WR7RM", "E-MMRECL too small", true, st);
  if (!BoxFits(box)) return ZkStopWith("WR7RM", "E-Box outside the array", true, st);
  const auto& N = box.n;
  bool anyZero = std::any_of(N.begin(), N.end(), [](std::int32_t v) { return v == 0; });
  // K is the number of leading dimensions that fit whole into one record and PK the product of
  // their sizes. With a zero size K stays 7, and a single block without values is written.
  int K = 7;
  std::int64_t PK = 1;
  if (!anyZero) {
    K = 0;
    std::int64_t p = 1;
    for (int k = 0; k < 7; ++k) {
      p *= N[static_cast<std::size_t>(k)];
      if (p > cap) break;
      K = k + 1;
      PK = p;
    }
  }
  std::int64_t S = 0, blocks = 1;
  if (K < 7) {
    // S is how many indices of dimension K+1 go in one block; it is at least 1 since PK never
    // exceeds cap. With cap 1000 and sizes 100x30x4, K is 1, PK 100, S 10, and there are 3 * 4 =
    // 12 blocks.
    S = cap / PK;
    blocks = (N[static_cast<std::size_t>(K)] + S - 1) / S;
    for (int k = K + 1; k < 7; ++k) blocks *= N[static_cast<std::size_t>(k)];
  }
  // Two records a block plus the dimensions record. The count written in each record includes that
  // record, so 12 blocks start at 25 and the last record carries 1.
  std::int64_t count = 2 * blocks + 1;
  if (count > INT_MAX) return ZkStopWith("WR7RM", "E-MMRECL too small", true, st);
  HaOutRecord rec;
  rec.Chars(prefix).I32(static_cast<std::int32_t>(count)).I32(7).Words(N.data(), 7);
  if (!rec.Write(unit, st)) return (void)PERETM("WR7RM", st);
  Strides s(box.d);
  std::int32_t lo[7], hi[7];
  for (int k = 0; k < 7; ++k) {
    lo[k] = 1;
    hi[k] = N[static_cast<std::size_t>(k)];
  }
  // Writes the block lo..hi as two records: its first and last index in each dimension, counted
  // within the box, then its values. The shared lo and hi must be set before the call.
  auto writeBlock = [&]() {
    rec.Clear();
    rec.Chars(prefix).I32(static_cast<std::int32_t>(--count));
    for (int k = 0; k < 7; ++k) rec.I32(lo[k]).I32(hi[k]);
    if (!rec.Write(unit, st)) return false;
    rec.Clear();
    rec.Chars(prefix).I32(static_cast<std::int32_t>(--count));
    ForRuns(box, s, lo, hi, [&](std::int64_t off, std::int32_t run) {
      rec.WordsAt(box.arr.data() + off, static_cast<std::size_t>(run));
    });
    return rec.Write(unit, st);
  };
  if (K == 7) {
    if (!writeBlock()) return (void)PERETM("WR7RM", st);
  } else {
    // Outer dimensions K+2..7 single indices, dimension 7 slowest; runs of
    // dimension K+1 innermost.
    for (int k = K + 1; k < 7; ++k) lo[k] = hi[k] = 1;
    while (true) {
      const std::int32_t nk = N[static_cast<std::size_t>(K)];
      // Steps through dimension K+1 in pieces of S, the last of which may be shorter: size 25 with
      // S 10 gives 1-10, 11-20 and 21-25. The 64-bit index cannot wrap when S is added near the
      // top of the range.
      for (std::int64_t a = 1; a <= nk; a += S) {
        lo[K] = static_cast<std::int32_t>(a);
        hi[K] = static_cast<std::int32_t>(std::min<std::int64_t>(a + S - 1, nk));
        if (!writeBlock()) return (void)PERETM("WR7RM", st);
      }
      // Moves on to the next single index of the outer dimensions, carrying as ForRuns does. When
      // K is 6 there are none, and the loop ends after one pass.
      int k = K + 1;
      while (k < 7 && ++lo[k] > N[static_cast<std::size_t>(k)]) {
        lo[k] = hi[k] = 1;
        ++k;
      }
      if (k == 7) break;
      hi[k] = lo[k];
    }
  }
  // The last record must have carried 1; anything else means the blocks written differ from the
  // number announced in the first record.
  if (count != 1) return ZkStopWith("WR7RM", "E-Unexpected KREC", true, st);
}

// ===== sparse storage ==============================================================

namespace {

// The sparse header's records after its first; numNZ is the box's count of
// non-zero values.
void WriteSparseEntries(int unit, const ZkBox7& box, int numNZ, std::string& st) {
  if (numNZ < 1) {
    // With nothing to store, the spans still get one placeholder pair, while the count passed on
    // remains numNZ.
    const std::int32_t pos0 = 0;
    const float val0 = 0.0f;
    WR1IRB(unit, numNZ, std::span<const std::int32_t>(&pos0, 1), std::span<const float>(&val0, 1), 1, numNZ, st);
    return;
  }
  // The entries go out a record at a time, as WR1IRB writes them, without a
  // copy of them all: records of cap pairs counting down to 1.
  int mmrli = 8000, mmrlr = 8000;
  ZKBNF1("mmrli", mmrli, st);
  ZKBNF1("mmrlr", mmrlr, st);
  if (ZkFailed("WR1IRB", st)) return;
  // Each entry takes a position and a value, so the smaller limit is halved. Limits of 8000 give
  // 3996 entries.
  const int cap = std::min(mmrli, mmrlr) / 2 - 4;
  std::vector<std::int32_t> pos(static_cast<std::size_t>(cap));
  std::vector<float> val(static_cast<std::size_t>(cap));
  // r is the number of entry records, rounded up, and k the entries waiting in the buffers. With
  // cap 3996, 10000 values give r = 3.
  int r = (numNZ - 1) / cap + 1, k = 0;
  bool failed = false;
  HaOutRecord rec;
  // Writes the k waiting entries, positions first and then values, behind the records left, the
  // overall total and k itself. The failed flag makes the remaining runs return at once, since
  // ForBoxRuns cannot be stopped from inside.
  auto emit = [&]() {
    rec.Clear();
    rec.Chars(kHaroutBlank4).I32(r).I32(numNZ).I32(k);
    rec.WordsAt(pos.data(), static_cast<std::size_t>(k));
    rec.WordsAt(val.data(), static_cast<std::size_t>(k));
    if (!rec.Write(unit, st)) {
      PERETM("WR1IRB", st);
      failed = true;
    }
    --r;
    k = 0;
  };
  // Positions count from 1 through the box, first index fastest, not through the caller's larger
  // array.
  std::int32_t p = 0;  // position of the value before the run
  std::int32_t* const pp = pos.data();
  float* const vp = val.data();
#if defined(KX_PACK_AVX2)
  const bool avx2 = HasAvx2();
#endif
  ForBoxRuns(box, [&](std::int64_t off, std::int32_t run) {
    if (failed) return;
    const float* v = box.arr.data() + off;
    const std::int32_t first = p + 1;
    // The count in a local, so that it stays in a register between entries.
    int n = k;
    // Adds one entry and returns false only after a failed write. The local n has to go back into
    // k before emit, which takes the entry count from k.
    auto keep = [&](std::int32_t i) {
      pp[n] = first + i;
      vp[n] = v[i];
      if (++n < cap) return true;
      k = n;
      emit();
      n = 0;
      return !failed;
    };
    std::int32_t i = 0;
    // Eight values at a time: a mask of the non-zero ones, then only those.
    while (i + 8 <= run) {
#if defined(KX_PACK_AVX2)
      // Whole blocks packed at once while the record has room for all of them.
      if (const int blocks = std::min((run - i) / 8, (cap - n) / 8); blocks > 0 && avx2) {
        n += PackNonZeroAvx2(v + i, blocks, first + i, pp + n, vp + n);
        i += 8 * blocks;
        continue;
      }
#endif
      // Clearing the lowest set bit each time visits the values in rising order, so positions stay
      // ascending: mask 0x82 yields i + 1 and then i + 7.
      for (unsigned m = NonZeroMask8(v + i); m != 0; m &= m - 1)
        if (!keep(i + std::countr_zero(m))) return;
      i += 8;
    }
    for (; i < run; ++i)
      if (v[i] != 0.0f && !keep(i)) return;
    // Entries left over carry on into the next run, so a record can span several runs.
    k = n;
    // Advances by the whole run, zeros included, because positions count every element of the box.
    p += run;
  });
  // Writes the last, partly filled record.
  if (!failed && k > 0) emit();
}

// WR7RSP; counted: the caller has just counted the box's non-zero values.
void WriteSparse(int unit, const ZkBox7& box, int numNZ, bool counted, std::string& st) {
  if (!BoxFits(box)) return ZkStopWith("WR7RSP", "E-Box outside the array", true, st);
  HaOutRecord head;
  head.Chars(kHaroutBlank4).I32(numNZ).I32(4).I32(4).Chars("", 80);
  if (!head.Write(unit, st)) return (void)PERETM("WR7RSP", st);
  // The count is checked before any entry is written.
  const std::int64_t found = counted ? numNZ : CountBoxNonZero(box);
  if (found != numNZ) {
    std::string ms;
    ZKTO(" Bad count of non-zero values", ms);
    return ZkStopWith("WR7RSP", "E-Bad NUMNZThisHA count", true, st);
  }
  WriteSparseEntries(unit, box, numNZ, st);
  ZkPassed("WR7RSP", st);
}
}  // namespace

// Here numNZ comes from outside, so the box is counted again before any entry goes out.
void WR7RSP(int unit, const ZkBox7& box, int numNZ, std::string& st) { WriteSparse(unit, box, numNZ, false, st); }

// ===== whole real headers ==========================================================

void PUT7RE(int unit, std::string_view header, const ZkBox7& box, bool setInfo,
            const ZkSetArgs& sa, std::string_view longName, int recl, bool echo,
            std::string& st) {
  std::string ln70;
  CKHLN(header, longName, ln70, st);
  if (ZkPassed("PUT7RE", st)) return;
  // Has to come before the storage choice, which reads the box to count its values.
  if (!BoxFits(box)) return ZkStopWith("PUT7RE", "E-Box outside the array", true, st);
  const auto& N = box.n;
  // Storage.
  std::string storage = "FULL";
  std::int64_t nnz = 0;
  if (ZKRUN().writeSparse) {
    float total = 1.0f;
    for (auto v : N) total *= static_cast<float>(v);
    // An array without elements stays FULL, and the upper bound of 2^31 keeps the count within the
    // int that the sparse records use.
    if (total != 0.0f && total < 2147483648.0f) {
      // The largest count still sparse enough: the share only grows as more
      // are counted, so a dense array is known long before its end.
      auto sparse = [total](std::int64_t c) { return static_cast<float>(c) / total <= 0.4f; };
      // This estimate is then nudged until the float test holds for limit and fails for limit + 1,
      // since rounding can put it slightly off. For 100 values the limit is 40: 40 non-zeros go
      // sparse, 41 go full.
      auto limit = static_cast<std::int64_t>(0.4 * static_cast<double>(total));
      while (limit >= 0 && !sparse(limit)) --limit;
      while (sparse(limit + 1)) ++limit;
      // A count within limit is exact and can be handed to WriteSparse as it is; a larger one may
      // be partial and serves only to keep FULL.
      nnz = CountBoxNonZero(box, limit);
      if (nnz <= limit) storage = "SPSE";
    }
  }
  // Everything about the set information is checked before anything is written.
  int K = 0, m = 0;
  // Zero-based arguments at which each distinct known set first appears; K is their number.
  // Likewise named holds the m single elements of the 'e' arguments.
  std::vector<int> distinct;
  std::vector<std::string> named;
  if (setInfo) {
    if (sa.acdim < 0 || sa.acdim > 7) return ZkStopWith("PUT7RE", "E-Unexpected ACDIM", true, st);
    const auto A = static_cast<std::size_t>(sa.acdim);
    if (sa.setNames.size() < A || sa.stelst.size() < A || sa.sizes.size() < A ||
        sa.elad.size() < A)
      return ZkStopWith("PUT7RE", "E-Unexpected ACDIM", true, st);
    // Set information covers only the first acdim arguments, so any dimension beyond them may not
    // be larger than 1.
    if (sa.argsKnown)
      for (int k = sa.acdim; k < 7; ++k)
        if (N[static_cast<std::size_t>(k)] > 1) return ZkStopWith("PUT7RE", "E-ACDIM,ARDIM problem", true, st);
    const int nList = static_cast<int>(sa.list.size());
    // List positions start at 1, and the callers below check the range before using this.
    auto name12 = [&](int pos) { return ZkPad(sa.list[static_cast<std::size_t>(pos - 1)], 12); };
    // When the sets are not known, K and m stay 0 and no element names are written.
    if (sa.setsKnown) {
      for (int i = 0; i < sa.acdim; ++i) {
        auto I = static_cast<std::size_t>(i);
        char c = sa.stelst[I];
        if (c == 'k' || c == 'u') {
          bool repeat = false;
          for (int j = 0; j < i && !repeat; ++j) {
            auto J = static_cast<std::size_t>(j);
            char cj = sa.stelst[J];
            // Arguments over the same set name must agree in size whether known or not; the
            // elements can be compared only when both are 'k'.
            if ((cj != 'k' && cj != 'u') || !SameName(sa.setNames[J], sa.setNames[I])) continue;
            if (N[I] != N[J]) {
              std::string ms;
              ZKTO2("\n \\%\\% Two arguments corresponding to set \"%t\" have",
                    "\n    different sizes, namely %i and %i.\n%t", ZkTrim(sa.setNames[I]),
                    "    That is not allowed.", N[J], N[I], ms);
              return ZkStopWith("PUT7RE", "E-Size mismatch for arguments over same set", false, st);
            }
            if (c == 'k' && cj == 'k') {
              if (N[I] <= 0) {
                repeat = true;
                break;
              }
              // Both ranges must lie in the list before they are compared.
              if (sa.elad[I] < 1 || sa.elad[J] < 1 ||
                  static_cast<std::int64_t>(sa.elad[I]) + N[I] - 1 > nList ||
                  static_cast<std::int64_t>(sa.elad[J]) + N[J] - 1 > nList)
                return ZkStopWith("PUT7RE", "E-Unexpected ELAD", true, st);
              for (int q = 0; q < N[I]; ++q)
                if (!SameName(name12(sa.elad[J] + q), name12(sa.elad[I] + q))) {
                  std::string ms;
                  ZKTOG('t', 0, "\n \\%\\% Sets corresponding to arguments number %i and %i",
                        "\n   are both called \"%t\". But the sets over which these\n%t", "\\x",
                        ZkTrim(sa.setNames[J]), "   arguments range have different elements.", "",
                        j + 1, i + 1, 0, 0, ms);
                  return ZkStopWith("PUT7RE", "E-Set has different elements in 2 places", false, st);
                }
              // The first appearance's names serve for this argument too. Known sets A, B, B give
              // K = 2 and two name arrays.
              repeat = true;
            }
          }
          if (!repeat && c == 'k') {
            ++K;
            distinct.push_back(i);
          }
        } else if (c == 'e') {
          ++m;
          if (sa.elad[I] < 1 || sa.elad[I] > nList)
            return ZkStopWith("PUT7RE", "E-Unexpected ELAD", true, st);
          named.push_back(name12(sa.elad[I]));
        } else {
          ZkStopWith("PUT7RE", std::string("E-Unexpected STELST ") + c, true, st);
          return;
        }
      }
      // The element blocks' ranges, as the block writer tests them.
      for (int i : distinct) {
        auto I = static_cast<std::size_t>(i);
        TSTLEI(1, sa.elad[I], "E 1 110", st);
        if (ZkFailed("PUT7RE", st)) return;
        TSTLEI(sa.elad[I], nList, "E 1 120", st);
        if (ZkFailed("PUT7RE", st)) return;
        // The last list position is summed in 64 bits and capped, so a huge size cannot wrap round
        // and pass the test.
        TSTLEI(static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(sa.elad[I]) + N[I] - 1, INT_MAX)),
               nList, "E 1 140", st);
        if (ZkFailed("PUT7RE", st)) return;
      }
    }
  }
  // The record limits are settled while the file is still untouched. The recl test repeats WR7RM's
  // own, which would come only after the header start was written.
  int mmrlch = 30000;
  ZKBNF1("mmrlch", mmrlch, st);
  if (ZkPassed("PUT7RE", st)) return;
  if (recl - 4 < 1) return ZkStopWith("PUT7RE", "E-MMRECL too small", true, st);

  if (!ZkWriteHeaderStart(unit, header, setInfo ? "RE" : "RL", storage, ln70, N, st))
    return (void)PERETM("PUT7RE", st);
  if (setInfo) {
    const auto A = static_cast<std::size_t>(sa.acdim);
    HaOutRecord rec;
    // The field order is the file format: K, two flags around acdim and the coefficient name, then
    // per-argument names, status letters and sizes, then m and the named elements.
    rec.Chars(kHaroutBlank4).I32(K).I32(sa.argsKnown ? 1 : 0).I32(sa.acdim).Chars(sa.coeffName, 12);
    rec.I32(sa.setsKnown ? 1 : 0);
    for (std::size_t i = 0; i < A; ++i) rec.Chars(sa.setNames[i], 12);
    for (std::size_t i = 0; i < A; ++i) rec.Chars(sa.stelst.substr(i, 1), 1);
    rec.Words(sa.sizes.data(), A);
    rec.I32(m);
    for (const auto& e : named) rec.Chars(e, 12);
    if (!rec.Write(unit, st)) return (void)PERETM("PUT7RE", st);
    int written = 0;
    // One block of names per distinct set, in order of first appearance, so their number matches
    // the K already written.
    for (int i : distinct) {
      auto I = static_cast<std::size_t>(i);
      XMPWCB(unit, sa.list, 12, sa.elad[I], N[I], 12, mmrlch, kHaroutBlank4, st);
      if (ZkPassed("PUT7RE", st)) return;
      ++written;
    }
    TSTEQI(written, K, "E 1 160", st);
    if (ZkFailed("PUT7RE", st)) return;
  }
  if (storage == "FULL") {
    WR7RM(unit, "seq", kHaroutBlank4, 0, box, recl, st);
  } else {
    if (ZKRUN().echoSparse) {
      ZKTO1(" [Writing sparse header \"%t\".]", header, 0, st);
      if (ZkPassed("PUT7RE", st)) return;
    }
    WriteSparse(unit, box, static_cast<int>(nnz), true, st);
  }
  if (ZkPassed("PUT7RE", st)) return;
  if (echo) {
    // Reached only after the values went out without error, so a failed write is not echoed.
    RPRWHS("w", "r", 7, N, true, header, 78, st);
    ZkPassed("PUT7RE", st);
  }
}

void PUT7R(int unit, std::string_view header, const ZkBox7& box, std::string_view longName,
           int recl, bool echo, std::string& st) {
  ZkSetArgs none;
  none.coeffName = " ";
  // With setInfo false the set arguments are ignored and the header is marked RL instead of RE.
  PUT7RE(unit, header, box, false, none, longName, recl, echo, st);
  ZkPassed("PUT7R", st);
}

// ===== echo lines and dimension texts ==============================================

void RPRWHS(std::string_view action, std::string_view kind, int ndim, const ZkDims7& dims,
            bool hasHeader, std::string_view header, int maxLine, std::string& st) {
  std::string eha(5, ' ');
  ZKEHA(eha, st);
  if (ZkPassed("RPRWHS", st)) return;
  // Leaves before the argument checks, so wrong lengths go unreported while echoing is off.
  if (eha == "off  ") return;
  if (action.size() != 1 || kind.size() != 1 || (hasHeader && header.size() != 4))
    return ZkStopWith("RPRWHS", "E-length error", true, st);
  if ((action != "r" && action != "w") || (kind != "r" && kind != "i"))
    return ZkStopWith("RPRWHS", "E-ACT or TYPE incorrect", true, st);
  TSTLEI(ndim, 7, "E 1 110", st);
  if (ZkFailed("RPRWHS", st)) return;
  // Dimensions past ndim stay 1, which lets ZKCXSZ2 drop them from the text; an ndim of 0 or less
  // shows as size 1.
  ZkDims7 e{1, 1, 1, 1, 1, 1, 1};
  for (int k = 0; k < std::max(ndim, 0); ++k) e[static_cast<std::size_t>(k)] = dims[static_cast<std::size_t>(k)];
  // Builds a line such as (Written real array, size 3x4, header 'ABCD'.)
  std::string line = action == "r" ? "(Read " : "(Written ";
  line += kind == "r" ? "real array, size " : "integer array, size ";
  std::string text(80, ' ');
  int acdim = -1, used = 0;
  ZKCXSZ2(acdim, e, text, used, st);
  if (ZkPassed("RPRWHS", st)) return;
  line += text.substr(0, static_cast<std::size_t>(used));
  if (hasHeader) {
    TSTLEI(static_cast<int>(line.size()) + 16, maxLine, "E 3 120", st);
    if (ZkFailed("RPRWHS", st)) return;
    line += ", header '" + std::string(header) + "'";
  }
  line += ".)";
  ZKTO1("%t", line, 0, st);
  ZkPassed("RPRWHS", st);
}

void ZKCXSZ2(int& acdim, const ZkDims7& n, std::string& text, int& used, std::string& st) {
  // A negative acdim asks for the last dimension whose size is not 1, zero included, and the
  // result goes back to the caller. Sizes 3,1,4 followed by ones give 3 and the text 3x1x4.
  if (acdim < 0) {
    acdim = 0;
    for (int k = 0; k < 7; ++k)
      if (n[static_cast<std::size_t>(k)] == 0 || n[static_cast<std::size_t>(k)] > 1) acdim = k + 1;
  }
  // The incoming length of text is its capacity; it is kept, with blanks after the used
  // characters.
  const std::size_t room = text.size();
  text.assign(room, ' ');
  // All sizes 1: the text is a single 1, and acdim comes back as 1 rather than 0.
  if (acdim == 0) {
    if (room < 1) return ZkStopWith("ZKCXSZ2", "E-CHAR is not long enough (case 2)", true, st);
    text[0] = '1';
    used = 1;
    acdim = 1;
    return;
  }
  std::size_t p = 0;
  for (int k = 0; k < std::min(acdim, 7); ++k) {
    if (k > 0) {
      if (p >= room) return ZkStopWith("ZKCXSZ2", "E-CHAR is not long enough (case 1)", true, st);
      text[p++] = 'x';
    }
    if (p >= room) return ZkStopWith("ZKCXSZ2", "E-CHAR is not long enough (case 2)", true, st);
    // The scratch text is only as long as the room left, and the digits then replace equally many
    // blanks, so text keeps its length.
    std::string piece(room - p, ' ');
    int len = 0;
    ZKPITC(std::max(n[static_cast<std::size_t>(k)], 0), piece, len, st);
    if (ZkPassed("ZKCXSZ2", st)) return;
    text.replace(p, static_cast<std::size_t>(len), piece.substr(0, static_cast<std::size_t>(len)));
    p += static_cast<std::size_t>(len);
  }
  used = static_cast<int>(p);
}

void ZKCXSZ(int acdim, std::span<const std::int32_t> sizes, std::string& text, int& used,
            std::string& st) {
  if (acdim < 0 || acdim > 7) return ZkStopWith("ZKCXSZ", "E-ACDIM is out of range", true, st);
  // Missing sizes count as 1. Because acdim is given here, trailing ones are shown: 3, 4, 1 with
  // acdim 3 gives 3x4x1.
  ZkDims7 n{1, 1, 1, 1, 1, 1, 1};
  for (int k = 0; k < acdim && k < static_cast<int>(sizes.size()); ++k)
    n[static_cast<std::size_t>(k)] = sizes[static_cast<std::size_t>(k)];
  // Works on a copy because ZKCXSZ2 may change it; the one change accepted below is 0 becoming 1.
  int local = acdim;
  ZKCXSZ2(local, n, text, used, st);
  if (ZkPassed("ZKCXSZ", st)) return;
  if (!(local == acdim || (acdim == 0 && local == 1))) {
    std::string ms;
    ZKTO2("ACDIM=%i but LocalAcdim=%i. Expect these equal.", "\\x", "", "", acdim, local, ms);
    ZkStopWith("ZKCXSZ", "E-LocalAcdim problem", true, st);
  }
}

}  // namespace kx
