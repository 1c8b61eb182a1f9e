// Morlane.bat: the one batch file that runs a simulation's jobs in the work
// folder, each followed by its error-level test and a flag-file label.
#pragma once

#include <string>
#include <vector>

namespace kx {

struct TMainState;
struct TJobSwitches;

// Every text the batch holds unquoted (simulation name, the jobs' names,
// files and descriptions) must not change what a line does: false with a
// message naming the first that would.
bool CheckBatchTexts(const TMainState& s, std::string& msg);
// The command line of job j (1-based) as the batch runs it.
std::string JobCommandLine(const TMainState& s, int j);
// The saved copies of the simulation's results in the SaveSims folder that
// the batch deletes before it runs and copies anew when every job has run:
// each path, whether it exists or not; none without a SaveSims folder.
std::vector<std::string> SavedSimFiles(const TMainState& s);
// Writes <work>/Morlane.bat from the job table; shows the conversion notes.
bool WriteRunBatch(TMainState& s, const TJobSwitches& sw, std::string& msg);

}  // namespace kx
