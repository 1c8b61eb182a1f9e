// Index sort: orders positions of a key vector from the largest key to the
// smallest without moving the keys.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kx {

// Keys are addressed 1..n (slot 0 unused); index is grown to at least n + 1
// entries and receives 1..n so that keys[index[1]] >= ... >= keys[index[n]].
// n is limited to what keys holds. Equal keys come in no promised order; a
// NaN key counts as smaller than every number.
void IndexSort(std::span<const double> keys, std::vector<std::int32_t>& index, std::int32_t n);
// Sorts index[first..last] by descending key; the keys are only read. Entries
// of index must address keys.
void QuickSortIndex(std::span<const double> keys, std::span<std::int32_t> index,
                    std::int32_t first, std::int32_t last);

}  // namespace kx
