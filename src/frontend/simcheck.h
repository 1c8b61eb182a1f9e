// Judging a finished simulation from what Morlane.bat left in the work folder,
// and the accuracy summary read from the main model's log.
#pragma once

#include <functional>
#include <string>

#include "analysis/accsum.h"

namespace kx {

// The help page on a run that failed.
inline constexpr int kRunFailedHelp = 4345;

class TextFile;
struct TMainState;

// The record of Dravik's accuracy-summary window, shared with it. Its fields
// stand for the ones this front end's summary names: OverallPresent for
// OverallFound, OverallHasData for OverallDataFound, OverallRow for
// OverallResults, WorstVar/WorstData for LeastAccurate, Places for Average,
// Faces for Class, FigureCounts for Counts, HasVar/HasData for the presence
// flags. OverallRow is -1 when there is no overall summary.

// Ten times the average number of accurate figures and its class 0..10.
void RateAccuracy(const TFigureCounts& counts, std::int32_t& cls, float& average);
void FindLeastAccurate(TAccSumRec& rec, bool skipOverall);
// Reads one block of "results are judged accurate to" lines from f.
bool GetPlacesSumry(TextFile& f, TFigureCounts& counts, std::int32_t& cls, std::string& msg,
                    float& average);
bool GetAccSummary2(const std::string& log, bool updatedData, int fileCount, std::string& msg,
                    TAccSumRec* rec, int startCount, bool overallOnly, bool expectOne);
bool GetAccSummary(const std::string& log, bool updatedData, int fileCount, std::string& msg,
                   TAccSumRec* rec);
// The whole text converts to an integer.
bool ShortStrToIntOk(const std::string& text, std::int32_t& value);

// What the check needs of the window and of the results viewer; each may be
// left empty (the step is then skipped).
struct TSimCheckHooks {
  // The built-in viewer's loading of a solution; false with its message.
  std::function<bool(TMainState&, const std::string& sol, const std::string& sli, bool levels,
                     std::string& err)>
      LoadSolution;
  // Loads a job's log into the Solve page's error log and shows it.
  std::function<bool(const std::string& log, std::string& err)> ShowErrorLog;
  std::function<void(const TAccSumRec& rec, int helpContext)> ShowAccuracySummary;
  std::function<void(TMainState&)> SaveExperiment;
  // Refills the Shocks page's variable list and resets the page.
  std::function<void(TMainState&)> RefreshShocksPage;
  // The closure check of the Closure page (true: accepted).
  std::function<bool(TMainState&)> CheckClosure;
};
TSimCheckHooks& SimCheckHooks();

// True when every job that was on is done; shows its boxes.
bool CheckSimOK(TMainState& s);

}  // namespace kx
