// Index sort by descending key.
#include "hardata/qsort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace kx {

namespace {

// Strict "a below b" with NaN below every number, so that the partition
// scans always meet a stopper.
bool Below(double a, double b) {
  if (std::isnan(a)) return !std::isnan(b);
  if (std::isnan(b)) return false;
  return a < b;
}

struct Sorter {
  std::span<const double> keys;
  std::span<std::int32_t> index;

  double K(std::int32_t p) const { return keys[static_cast<std::size_t>(index[static_cast<std::size_t>(p)])]; }
  void Swap(std::int32_t a, std::int32_t b) {
    std::swap(index[static_cast<std::size_t>(a)], index[static_cast<std::size_t>(b)]);
  }

  // Fallback for inputs that defeat the median of three: keeps the
  // n log n bound.
  void HeapSort(std::int32_t first, std::int32_t last) {
    auto b = index.begin() + first;
    auto e = index.begin() + last + 1;
    auto later = [this](std::int32_t x, std::int32_t y) {
      return Below(keys[static_cast<std::size_t>(y)], keys[static_cast<std::size_t>(x)]);
    };
    std::make_heap(b, e, later);
    std::sort_heap(b, e, later);
  }

  void Sort(std::int32_t first, std::int32_t last, int budget) {
    while (first < last) {
      if (last - first < 2) {
        if (Below(K(first), K(last))) Swap(first, last);
        return;
      }
      if (budget-- <= 0) {
        HeapSort(first, last);
        return;
      }
      const std::int32_t mid = first + (last - first) / 2;
      if (Below(K(first), K(mid))) Swap(first, mid);
      if (Below(K(first), K(last))) Swap(first, last);
      if (Below(K(mid), K(last))) Swap(mid, last);
      const double pivot = K(mid);
      std::int32_t i = first - 1;
      std::int32_t j = last + 1;
      for (;;) {
        do --j; while (Below(K(j), pivot));
        do ++i; while (Below(pivot, K(i)));
        if (j <= i) break;
        Swap(i, j);
      }
      // Recurse into the smaller part and loop on the larger, so the stack
      // stays O(log n) deep whatever the keys.
      if (j - first < last - j) {
        Sort(first, j, budget);
        first = j + 1;
      } else {
        Sort(j + 1, last, budget);
        last = j;
      }
    }
  }
};

}  // namespace

void QuickSortIndex(std::span<const double> keys, std::span<std::int32_t> index,
                    std::int32_t first, std::int32_t last) {
  if (first < 0) first = 0;
  if (last >= static_cast<std::int64_t>(index.size()))
    last = static_cast<std::int32_t>(index.size()) - 1;
  if (first >= last) return;
  for (std::int32_t p = first; p <= last; ++p) {
    const std::int32_t k = index[static_cast<std::size_t>(p)];
    if (k < 0 || static_cast<std::size_t>(k) >= keys.size()) return;  // not an index of keys
  }
  const auto n = static_cast<unsigned>(last - first + 1);
  const int budget = 4 * std::bit_width(n) + 8;
  Sorter{keys, index}.Sort(first, last, budget);
}

void IndexSort(std::span<const double> keys, std::vector<std::int32_t>& index, std::int32_t n) {
  if (keys.empty()) return;
  n = static_cast<std::int32_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(keys.size()) - 1));
  if (n < 1) n = 0;
  if (index.size() < static_cast<std::size_t>(n) + 1) index.resize(static_cast<std::size_t>(n) + 1);
  for (std::int32_t k = 1; k <= n; ++k) index[static_cast<std::size_t>(k)] = k;
  QuickSortIndex(keys, index, 1, n);
}

}  // namespace kx
