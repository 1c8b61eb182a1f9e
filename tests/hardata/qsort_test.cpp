/*
 * Tests an index sort that leaves the keys in place and arranges their positions so that the keys
 * descend, with NaN last. Keys and index count from 1 and slot 0 is unused.
 * ExpectDescendingPermutation checks the order and that no position is lost or repeated, while
 * ReferenceSort also settles the order among ties. AdversarialKeys builds its input by running the
 * same partition steps against answers invented on the way, which drives a plain quicksort to
 * quadratic work.
 */
#include "hardata/qsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Takes keys without the unused slot and shifts them up by one, so the result counts from 1: {3,
// 1, 2} gives {1, 3, 2}. The return relies on index having a slot 0 even when there are no keys.
std::vector<std::int32_t> Sorted(const std::vector<double>& keys1) {
  std::vector<double> keys{0.0};  // slot 0 unused
  keys.insert(keys.end(), keys1.begin(), keys1.end());
  std::vector<std::int32_t> index;
  IndexSort(keys, index, static_cast<std::int32_t>(keys1.size()));
  return std::vector<std::int32_t>(index.begin() + 1, index.end());
}

// index holds slot 0 (unused) and 1..n.
void ExpectDescendingPermutation(const std::vector<double>& keys, std::vector<std::int32_t> index) {
  ASSERT_EQ(index.size(), keys.size());
  std::vector<std::int32_t> idx(index.begin() + 1, index.end());
  for (std::size_t k = 1; k < idx.size(); ++k)
    ASSERT_GE(keys[idx[k - 1]], keys[idx[k]]) << "at " << k;
  std::sort(idx.begin(), idx.end());
  for (std::size_t k = 0; k < idx.size(); ++k) ASSERT_EQ(idx[k], static_cast<std::int32_t>(k + 1));
}

TEST(IndexSort, SmallCases) {
  EXPECT_EQ(Sorted({3, 1, 2}), (std::vector<std::int32_t>{1, 3, 2}));
  EXPECT_EQ(Sorted({1, 2}), (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(Sorted({2, 1}), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(Sorted({5}), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(Sorted({}), (std::vector<std::int32_t>{}));
  EXPECT_EQ(Sorted({-1, 4, 0, 4.5, -7}), (std::vector<std::int32_t>{4, 2, 3, 1, 5}));
}

TEST(IndexSort, EqualKeysKeepEveryIndexOnce) {
  std::vector<double> keys(1 + 50, 2.0);
  std::vector<std::int32_t> index;
  IndexSort(keys, index, 50);
  ExpectDescendingPermutation(keys, index);
}

TEST(IndexSort, KeysAreOnlyReadAndNaNGoesLast) {
  const std::vector<double> keys{0, 1.0, NAN, 3.0, NAN, -2.0};
  const std::vector<double> copy = keys;
  std::vector<std::int32_t> index;
  IndexSort(keys, index, 5);
  EXPECT_EQ(index[1], 3);
  EXPECT_EQ(index[2], 1);
  EXPECT_EQ(index[3], 5);
  // The order of the two NaN keys, at positions 2 and 4, is left open.
  EXPECT_TRUE(std::isnan(keys[index[4]]) && std::isnan(keys[index[5]]));
  for (std::size_t k = 0; k < keys.size(); ++k)
    EXPECT_TRUE(keys[k] == copy[k] || (std::isnan(keys[k]) && std::isnan(copy[k])));
}

TEST(IndexSort, CountIsLimitedToTheKeys) {
  const std::vector<double> keys{0, 1.0, 2.0};
  std::vector<std::int32_t> index;
  // Slot 0 does not count as a key, so a count of 10 is cut to 2. A negative count below sorts
  // nothing.
  IndexSort(keys, index, 10);
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[1], 2);
  EXPECT_EQ(index[2], 1);
  std::vector<std::int32_t> none;
  IndexSort(keys, none, -4);
  EXPECT_LE(none.size(), 1u);
}

TEST(QuickSortIndex, SortsOnlyTheGivenRange) {
  const std::vector<double> keys{0, 1, 2, 3, 4, 5, 6};
  std::vector<std::int32_t> index{0, 1, 2, 3, 4, 5, 6};
  // Both ends of the range belong to it: positions 2 to 5 are reversed, while 1 and 6 stay
  // although their keys are out of order.
  QuickSortIndex(keys, index, 2, 5);
  EXPECT_EQ(index, (std::vector<std::int32_t>{0, 1, 5, 4, 3, 2, 6}));
}

TEST(IndexSort, LargeInputsOfManyShapes) {
  const std::int32_t n = 100000;
  std::mt19937 rng(7);
  std::vector<std::function<double(std::int32_t)>> shapes = {
      [](std::int32_t i) { return double(i); },                          // ascending
      [n](std::int32_t i) { return double(n - i); },                     // descending
      [n](std::int32_t i) { return double(std::min(i, n - i)); },        // organ pipe
      [&](std::int32_t) { return double(rng() % 4); },                   // few values
      [&](std::int32_t) { return std::ldexp(double(rng()), -16) - 3e4; },  // random
      [](std::int32_t) { return 1.0; },
  };
  for (const auto& shape : shapes) {
    std::vector<double> keys(n + 1, 0.0);
    for (std::int32_t i = 1; i <= n; ++i) keys[i] = shape(i);
    std::vector<std::int32_t> index;
    IndexSort(keys, index, n);
    ExpectDescendingPermutation(keys, index);
  }
}

// The sort straight from its description: recursion into the lower part,
// the upper part by the loop. With cmp(a, b) < 0 meaning key a below key b.
void ReferenceSort(std::vector<std::int32_t>& ix, std::int32_t first, std::int32_t last,
                   const std::function<int(std::int32_t, std::int32_t)>& cmp) {
  while (first < last) {
    if (last - first < 2) {
      if (cmp(ix[first], ix[last]) < 0) std::swap(ix[first], ix[last]);
      return;
    }
    // The three swaps leave the keys at first, mid and last in descending order, so the middle one
    // is the median. With keys 3, 1, 2 the last swap gives positions 1, 3, 2 and the pivot is
    // position 3, key 2.
    const std::int32_t mid = (first + last) / 2;
    if (cmp(ix[first], ix[mid]) < 0) std::swap(ix[first], ix[mid]);
    if (cmp(ix[first], ix[last]) < 0) std::swap(ix[first], ix[last]);
    if (cmp(ix[mid], ix[last]) < 0) std::swap(ix[mid], ix[last]);
    // Kept as a position, not as a slot, because later swaps may move it away from mid.
    const std::int32_t pivot = ix[mid];
    std::int32_t i = first - 1, j = last + 1;
    for (;;) {
      // Both scans stop at keys equal to the pivot, so ties are swapped too; that decides the
      // order of ties, which a test below compares exactly. The ends need no bounds check, as the
      // key at first is not below the pivot and the one at last is not above it.
      do --j; while (cmp(ix[j], pivot) < 0);
      do ++i; while (cmp(pivot, ix[i]) < 0);
      if (j <= i) break;
      std::swap(ix[i], ix[j]);
    }
    if (first < j) ReferenceSort(ix, first, j, cmp);
    first = j + 1;
  }
}

TEST(IndexSort, TiesComeInTheOrderOfTheDescribedAlgorithm) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    const std::int32_t n = 1 + static_cast<std::int32_t>(rng() % 3000);
    std::vector<double> keys(n + 1, 0.0);
    for (std::int32_t i = 1; i <= n; ++i) keys[i] = double(rng() % 7);
    std::vector<std::int32_t> want(n + 1);
    std::iota(want.begin(), want.end(), 0);
    // Equal keys compare as 0 and are not told apart by position, so their final order depends
    // purely on the steps of the algorithm.
    ReferenceSort(want, 1, n, [&](std::int32_t a, std::int32_t b) {
      return keys[a] < keys[b] ? -1 : (keys[a] > keys[b] ? 1 : 0);
    });
    std::vector<std::int32_t> got;
    IndexSort(keys, got, n);
    ASSERT_EQ(got, want) << "round " << round << " n " << n;
  }
}

// Keys built by an adversary that answers each comparison of the described
// algorithm so as to make it quadratic (the "antiquicksort" construction):
// undecided keys are "gas" above every decided one, and a comparison of two
// gas keys decides the one that is not the current pivot candidate.
std::vector<double> AdversarialKeys(std::int32_t n, long& comparisons) {
  // Above every decided value, since those count up from 0 and stay below n.
  const std::int32_t gas = n + 1;
  std::vector<std::int32_t> val(n + 1, gas);
  std::int32_t solid = 0, candidate = 0;
  comparisons = 0;
  auto cmp = [&](std::int32_t x, std::int32_t y) {
    ++comparisons;
    if (val[x] == gas && val[y] == gas) {
      // The pivot candidate is decided if it takes part, otherwise y. Decided values rise, so a
      // pivot fixed early is low and few keys lie below it, which makes the partition lopsided.
      if (x == candidate)
        val[x] = solid++;
      else
        val[y] = solid++;
    }
    if (val[x] == gas)
      candidate = x;
    else if (val[y] == gas)
      candidate = y;
    // Values stay within 0 and n + 1, so the difference cannot overflow.
    return val[x] - val[y];
  };
  std::vector<std::int32_t> ix(n + 1);
  std::iota(ix.begin(), ix.end(), 0);
  // The shipped sort recurses into the smaller part first; the adversary must
  // see the comparisons in the same order.
  std::function<void(std::int32_t, std::int32_t)> sortSmallFirst = [&](std::int32_t first,
                                                                       std::int32_t last) {
    while (first < last) {
      if (last - first < 2) {
        if (cmp(ix[first], ix[last]) < 0) std::swap(ix[first], ix[last]);
        return;
      }
      const std::int32_t mid = (first + last) / 2;
      if (cmp(ix[first], ix[mid]) < 0) std::swap(ix[first], ix[mid]);
      if (cmp(ix[first], ix[last]) < 0) std::swap(ix[first], ix[last]);
      if (cmp(ix[mid], ix[last]) < 0) std::swap(ix[mid], ix[last]);
      const std::int32_t pivot = ix[mid];
      std::int32_t i = first - 1, j = last + 1;
      for (;;) {
        do --j; while (cmp(ix[j], pivot) < 0);
        do ++i; while (cmp(pivot, ix[i]) < 0);
        if (j <= i) break;
        std::swap(ix[i], ix[j]);
      }
      // Recursing into the smaller part and looping over the larger keeps the depth near log2 of
      // n, even on this input.
      if (j - first < last - j) {
        sortSmallFirst(first, j);
        first = j + 1;
      } else {
        sortSmallFirst(j + 1, last);
        last = j;
      }
    }
  };
  sortSmallFirst(1, n);
  std::vector<double> keys(n + 1, 0.0);
  // Keys never decided keep the value n + 1 and tie as the largest.
  for (std::int32_t i = 1; i <= n; ++i) keys[i] = val[i];
  return keys;
}

TEST(IndexSort, AdversarialInputStaysSortedAndFast) {
  // 10000 * 14 is roughly n log2 n, so the check asks for more than fifty times that, 7000000
  // comparisons.
  const std::int32_t n = 10000;
  long comparisons = 0;
  const std::vector<double> keys = AdversarialKeys(n, comparisons);
  // The construction really defeats the plain algorithm...
  EXPECT_GT(comparisons, 50L * n * 14) << comparisons;
  // ...while the shipped sort falls back and still orders every key.
  std::vector<std::int32_t> index;
  IndexSort(keys, index, n);
  ExpectDescendingPermutation(keys, index);
}

}  // namespace

}  // namespace KX_TEST_FILE
