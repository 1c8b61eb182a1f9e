// The sender's side of the chart hand-off: make sure Lintrop runs, and
// announce a tab-separated table to it over the "LintropMsg" channel of the
// display it shows its windows on.
//
// The message carries both parameters (666, 666) and the table's text as
// well: the table is also put on the clipboard, but a program in the
// background cannot read the clipboard on every desktop, so the receiver
// takes the clipboard when it can and the carried text otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

struct SimTab;

inline constexpr const char* kLintropMsg = "LintropMsg";
inline constexpr std::int32_t kLintropMsgParam = 666;
inline constexpr const char* kLintropProgram = "lintrop";
// How long a freshly started Lintrop may take until its channel answers.
inline constexpr int kLintropStartTimeoutMs = 20000;

// The channel of the Lintrop on this process's display: "LintropMsg-" and the
// display's word (OneInstanceDisplay), so that a table sent on one display is
// drawn there and never by the same user's Lintrop on another.
std::string LintropChannel();

// The folder of the running program (of /proc/self/exe); "" when unknown.
std::string OwnProgramFolder();

// True when Lintrop's channel answers. Otherwise starts Lintrop, the copy in
// the suite's own program folder first and the search path (its absolute
// folders) only when there is none there, and waits until its channel answers. Fails with "Could not
// locate or launch the Lintrop[CheckLintropRunning]" when it cannot be found
// or started, ends before answering, or does not answer in time.
bool CheckLintropRunning(std::string& err);
// The same with a given program folder and time limit.
bool CheckLintropRunningIn(const std::string& programFolder, int timeoutMs, std::string& err);

// The text that goes to Lintrop for the whole table (both numbers 0), table
// row `row` (column 0) or table column `col` (row 0); nothing (send false)
// when both are nonzero. seriesTag other than '?' marks a sent row's label.
bool ChartInfoText(std::int32_t row, std::int32_t col, const SimTab& t, bool withTotals,
                   char seriesTag, std::string& text, bool& send, std::string& err);

// Posts LintropMsg with both parameters 666, carrying text.
bool PostLintropMsg(const std::string& text, std::string& err);

}  // namespace kx
