// The sparse view's options, kept for the whole run, and the check of the
// dialog's two numbers.
#pragma once

#include <cstdint>
#include <string>

#include "hardata/simtab.h"

namespace kx {

struct TSparseOptions {
  bool SortByAbsVal = false;
  std::int32_t MaxEntries = 5;  // 0 no limit
  std::int32_t MinEntry = 1;    // percent of the row total; 0 no limit
  bool IncludeRest = true;
  bool IncludeTotal = true;
};
extern TSparseOptions SparseOpts;

TSparseTableOptions SparseTableOptions(const TSparseOptions& o);

// Removes every blank from text, then requires an integer lo..hi; err holds
// the box's text (the caption, a line break and the reason).
bool ReadSparseNumber(std::string& text, std::int64_t lo, std::int64_t hi,
                      const std::string& caption, std::int32_t& value, std::string& err);

}  // namespace kx
