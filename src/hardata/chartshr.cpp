/*
 * Prepares table text for Lintrop, makes sure that program is listening and posts the text to its
 * channel. ChartInfoText picks the whole table or reduces one row or column to a two-row table,
 * without needing Lintrop. CheckLintropRunning must succeed before PostLintropMsg, since it waits
 * until a newly started program answers. The check and the post both take the channel name from
 * LintropChannel, so they address the same display.
 */
#include "hardata/chartshr.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <unistd.h>

#include "foundations/oneinst.h"
#include "hardata/simtab.h"
#include "platform/msgchannel.h"
#include "platform/process.h"

namespace kx {

namespace {

constexpr const char* kLaunchFailed = "Could not locate or launch the Lintrop";

// What was tried follows the text, so that the user can see which program
// failed or where it was looked for.
bool LaunchFailed(const std::string& tried, std::string& err) {
  err = std::string(kLaunchFailed) + ": " + tried + "[CheckLintropRunning]";
  return false;
}

// Whole seconds are shown as such: 20000 gives "20 seconds", while 1500 gives "1500 ms".
std::string Duration(int ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
}

// Two-row table: row 0 the categories, row 1 the one series.
bool TwoRowTable(SimTab& tmp, const TPStrVec& labels, const TPStrVec& series, std::int32_t ncol,
                 std::int32_t lastDataCol, std::string& err) {
  // Both vectors need ncol + 1 entries, because slot 0 holds the row's label and the values follow
  // in 1 to ncol.
  if (!InitSimTab(tmp, 1, ncol, 1, 1, err)) return false;
  for (std::int32_t j = 0; j <= ncol; ++j) {
    tmp.Contents[0][static_cast<std::size_t>(j)] = labels[static_cast<std::size_t>(j)];
    tmp.Contents[1][static_cast<std::size_t>(j)] = series[static_cast<std::size_t>(j)];
  }
  tmp.FirstDataRow = 1;
  tmp.LastDataRow = 1;
  tmp.FirstDataCol = 1;
  tmp.LastDataCol = lastDataCol;
  return SetUpSimTab(tmp, err);
}

// The program in the first absolute folder of PATH that holds it; relative
// entries are skipped, so that the current folder never decides what starts.
std::string FindOnAbsolutePath(const std::string& name) {
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "";
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t colon = path.find(':', pos);
    // The last entry has no colon after it; taking the end of the string instead puts pos past the
    // size and ends the loop.
    if (colon == std::string::npos) colon = path.size();
    const std::string folder = path.substr(pos, colon - pos);
    if (!folder.empty() && folder[0] == '/') {
      std::string hit = FindProgramInFolder(folder, name);
      if (!hit.empty()) return hit;
    }
    pos = colon + 1;
  }
  return {};
}

}  // namespace

std::string LintropChannel() {
  return std::string(kLintropMsg) + "-" + OneInstanceDisplay(WindowPlatformInUse());
}

std::string OwnProgramFolder() {
  char buf[4096];
  const ssize_t len = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (len <= 0) return {};
  // readlink writes no terminating zero, so the string is built from the returned length.
  std::string self(buf, static_cast<std::size_t>(len));
  const std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  // A program directly in the root folder keeps "/", as cutting at the slash would leave an empty
  // name, which means unknown here.
  return slash == 0 ? "/" : self.substr(0, slash);
}

bool CheckLintropRunningIn(const std::string& programFolder, int timeoutMs, std::string& err) {
  if (ChannelAnswers(LintropChannel())) return true;
  // The suite's own copy first: the search path could name another program.
  std::string program;
  if (!programFolder.empty()) program = FindProgramInFolder(programFolder, kLintropProgram);
  if (program.empty()) program = FindOnAbsolutePath(kLintropProgram);
  if (program.empty()) {
    const std::string where = programFolder.empty() ? "" : " in " + programFolder + " or";
    return LaunchFailed("no " + std::string(kLintropProgram) + where + " along PATH", err);
  }
  // From here on, each way out after a successful start releases the child's handle, on success as
  // well as on failure.
  ChildProcess child;
  int code = 0;
  // The chart is the user's work: Lintrop stays when its starter ends.
  if (!SpawnChild(ChildKind::Window, program, {program}, "", child, code))
    return LaunchFailed(program + " (" + StartFailedWhy(program, code) + ")", err);
  // Wait until it listens, so that the first table is not lost.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Each round asks the channel first, then whether the child has ended, and looks at the deadline
  // last, so even a limit of 0 gives the program one chance to answer.
  for (;;) {
    if (ChannelAnswers(LintropChannel())) {
      ReleaseChild(child.handle);
      return true;
    }
    if (int exitCode = 0; ChildHasEnded(child.handle, &exitCode)) {
      // it may have handed over to a Lintrop that started meanwhile
      const bool answers = ChannelAnswers(LintropChannel());
      ReleaseChild(child.handle);
      return answers ? true
                     : LaunchFailed(program + " (it ended with code " + std::to_string(exitCode) +
                                        " before it took the table)",
                                    err);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ReleaseChild(child.handle);
      return LaunchFailed(program + " (it did not answer within " + Duration(timeoutMs) + ")", err);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

bool CheckLintropRunning(std::string& err) {
  return CheckLintropRunningIn(OwnProgramFolder(), kLintropStartTimeoutMs, err);
}

bool ChartInfoText(std::int32_t row, std::int32_t col, const SimTab& t, bool withTotals,
                   char seriesTag, std::string& text, bool& send, std::string& err) {
  text.clear();
  send = false;
  if (row != 0 && col != 0) return true;
  // Set before the checks below, so send can be true on a failure; callers must test the result
  // first.
  send = true;
  const std::int32_t flags = kSimTabWithLabels | (withTotals ? kSimTabWithTotals : 0);
  if (SimTabIsEmpty(t)) {
    err = "nothing to copy";
    return false;
  }
  if (row == 0 && col == 0) return SimTabAsTabText(t, flags, text, err);
  SimTab tmp;
  if (col != 0) {
    // A column is turned on its side: column 0 supplies the categories and column col the series.
    // The source's NRow and LastDataRow therefore become the new table's column count and last
    // data column, so a table with NRow 3 gives one row of three values.
    TPStrVec labels, series;
    if (!GetSimTabColumn(t, 0, labels, err) || !GetSimTabColumn(t, col, series, err)) return false;
    if (!TwoRowTable(tmp, labels, series, t.NRow, t.LastDataRow, err)) return false;
  } else {
    // The cells of a row are read one by one below, so its range is checked here, negative numbers
    // included.
    if (row < 0 || row > t.NRow) {
      err = "Row out of range";
      return false;
    }
    TPStrVec labels, series;
    if (!AllocPStrVec(labels, t.NCol, err) || !AllocPStrVec(series, t.NCol, err)) return false;
    for (std::int32_t j = 0; j <= t.NCol; ++j) {
      labels[static_cast<std::size_t>(j)] = SimTabCell(t, 0, j);
      series[static_cast<std::size_t>(j)] = SimTabCell(t, row, j);
    }
    // With tag 'a' the label "Sales" becomes "Sales(a)"; an empty label stays empty.
    if (seriesTag != '?' && !series[0].empty()) series[0] += std::string("(") + seriesTag + ")";
    if (!TwoRowTable(tmp, labels, series, t.NCol, t.LastDataCol, err)) return false;
  }
  return SimTabAsTabText(tmp, flags, text, err);
}

bool PostLintropMsg(const std::string& text, std::string& err) {
  return PostChannelMessage(LintropChannel(), {kLintropMsgParam, kLintropMsgParam, text}, err);
}

}  // namespace kx
