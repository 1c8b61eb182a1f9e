// Sending a table, or one row or column of it, to the charting program.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

struct SimTab;

// The whole table when row and col are both 0, table row `row` when only it
// is nonzero, table column `col` when only it is nonzero; with both nonzero
// nothing is sent and the result is true. Starts Lintrop when needed, puts
// the text on the clipboard and posts LintropMsg carrying the same text.
// Failures end in "[SendChartInfo]"; the message is then not posted.
bool SendChartInfo(std::int32_t row, std::int32_t col, const SimTab& t, bool withTotals,
                   char seriesTag, std::string& err);

}  // namespace kx
