// Sequencing the jobs of a sensitivity analysis: what the main window's job
// timer does when an analysis job has ended, the report of a failed job, and
// saving the means, standard deviations and report after the last point.
#pragma once

#include <cstdint>
#include <string>

#include "sensitivity/ssastart.h"

namespace kx {

struct TMainState;

// The analysis job in hand ended (not stopped) with the interpreter's exit
// code (-1 when unknown). Judges it by its flag file and the exit code, starts the next job or
// ends the analysis (closing the wait window, then reporting the failure or
// offering to save the results). runner is the process that ran the job,
// named when it was ended from outside (0 when not known).
void SSAJobEnded(TMainState& st, TSSAHost& host, int exitCode, std::uint32_t runner = 0);

// Shows the log of a failed job; true when the job's flag file is absent.
// showAlways shows the log even without a flag file (the interpreter
// reported the failure).
bool CheckSSAJob(TMainState& st, TSSAHost& host, const std::string& jobName,
                 const std::string& logFile, bool showAlways = false);

// After the last point. Always true; failures of the copies and the report
// are listed in one error box.
bool SaveSSAResults(TMainState& st, TSSAHost& host, char mode, const std::string& sinFile,
                    const std::string& cmdFile, const std::string& originalSolution);

}  // namespace kx
