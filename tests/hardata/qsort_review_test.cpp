// Index sort against a reference ordering on keys with many ties and NaNs.
#include "hardata/qsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(QsortReview, RandomKeysComeOutDescendingAsAPermutation) {
  std::mt19937 rng(3);
  for (int round = 0; round < 400; ++round) {
    const int n = static_cast<int>(rng() % 300);
    // Slot 0 is not a key; the keys occupy 1 to n. n may be 0, and then the loops below do
    // nothing.
    std::vector<double> keys(static_cast<std::size_t>(n) + 1, -7.0);
    // Between 1 and 20 distinct values, so most rounds are full of ties.
    const unsigned spread = 1 + rng() % 20;
    for (int k = 1; k <= n; ++k) keys[static_cast<std::size_t>(k)] = static_cast<double>(rng() % spread);
    // One round in three starts ascending, one descending and one unsorted. This must come before
    // the NaN keys go in, because std::sort needs a strict weak ordering and NaN breaks it.
    if (round % 3 == 0) std::sort(keys.begin() + 1, keys.end());
    if (round % 3 == 1) std::sort(keys.begin() + 1, keys.end(), std::greater<>());
    // Some rounds carry NaN keys, which go after every number.
    if (round % 5 == 4)
      for (int k = 1; k <= n; k += 1 + static_cast<int>(rng() % 7))
        keys[static_cast<std::size_t>(k)] = std::nan("");
    std::vector<std::int32_t> index;
    IndexSort(keys, index, n);
    ASSERT_GE(index.size(), static_cast<std::size_t>(n) + 1);
    std::vector<std::int32_t> seen(index.begin() + 1, index.begin() + 1 + n);
    std::sort(seen.begin(), seen.end());
    // Once sorted, the positions must read 1 to n, which rules out lost and repeated ones.
    for (int k = 0; k < n; ++k) ASSERT_EQ(seen[static_cast<std::size_t>(k)], k + 1);
    for (int k = 1; k < n; ++k) {
      const double a = keys[static_cast<std::size_t>(index[static_cast<std::size_t>(k)])];
      const double b = keys[static_cast<std::size_t>(index[static_cast<std::size_t>(k + 1)])];
      // NaN may follow anything, but when b is a number a must be one too.
      if (std::isnan(b)) continue;
      ASSERT_FALSE(std::isnan(a)) << "NaN before a number, round " << round << " at " << k;
      ASSERT_GE(a, b) << "round " << round << " at " << k;
    }
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
