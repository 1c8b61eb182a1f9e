#include "hardata/chartshr_gui.h"

#include "hardata/chartshr.h"
#include "hardata/simtab.h"
#include "hardata/simtab_gui.h"

namespace kx {

bool SendChartInfo(std::int32_t row, std::int32_t col, const SimTab& t, bool withTotals,
                   char seriesTag, std::string& err) {
  std::string text;
  bool send = false;
  // The text is made first, so that a table that cannot be sent starts nothing.
  if (!ChartInfoText(row, col, t, withTotals, seriesTag, text, send, err)) {
    err += "[SendChartInfo]";
    return false;
  }
  if (!send) return true;
  if (!CheckLintropRunning(err) || !PutTextOnClipboard(text, err) || !PostLintropMsg(text, err)) {
    err += "[SendChartInfo]";
    return false;
  }
  return true;
}

}  // namespace kx
