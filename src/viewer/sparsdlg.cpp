/*
 * Holds the run's one set of sparse view options, converts it for the table builder and checks
 * typed numbers.
 */
#include "viewer/sparsdlg.h"

#include <algorithm>
#include <charconv>

namespace kx {

TSparseOptions SparseOpts;

TSparseTableOptions SparseTableOptions(const TSparseOptions& o) {
  TSparseTableOptions t;
  t.SortByAbsVal = o.SortByAbsVal;
  t.MaxEntries = o.MaxEntries;
  t.MinEntryPct = o.MinEntry;
  t.IncludeRest = o.IncludeRest;
  t.IncludeTotal = o.IncludeTotal;
  return t;
}

bool ReadSparseNumber(std::string& text, std::int64_t lo, std::int64_t hi,
                      const std::string& caption, std::int32_t& value, std::string& err) {
  std::erase(text, ' ');
  std::int64_t v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  if (b != e && *b == '+') ++b;
  // The end pointer must be reached, so "12a" fails; a number too big for 64 bits also gets the
  // integer message.
  const auto r = std::from_chars(b, e, v);
  if (text.empty() || r.ec != std::errc() || r.ptr != e) {
    err = caption + "\r\nmust be an integer";
    return false;
  }
  if (v > hi) {
    err = caption + "\r\nmust not exceed " + std::to_string(hi);
    return false;
  }
  if (v < lo) {
    err = caption + "\r\nmust not be less than " + std::to_string(lo);
    return false;
  }
  // The cast keeps the value only while the caller's lo and hi lie within 32 bits.
  value = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace kx
