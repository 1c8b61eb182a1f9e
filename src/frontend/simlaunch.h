// From the Solve button to the end of the run batch: the experiment's checks,
// preparing the work folder, starting Morlane.bat through the command
// interpreter and the timer's polls until it ends or Stop is pressed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundations/childsaid.h"

namespace kx {

struct TMainState;

// What the run asks of the main window and the wait window; set by the
// window (simlaunch_gui.h), by tests, and by the sensitivity analysis for
// the end of its jobs.
struct TRunHooks {
  // Hourglass, main window disabled, wait window shown with the caption,
  // job timer started.
  std::function<void(const std::string& caption)> BeginWait;
  // Wait window closed, main window enabled and brought to the front.
  std::function<void()> EndWait;
  std::function<void()> StopTimer;
  std::function<bool()> StopRequested;
  std::function<bool()> Minimised;
  std::function<void(long long seconds)> ShowElapsed;
  std::function<void(const std::string& description, const std::string& exe)> ShowStep;
  // A sensitivity-analysis job (kind 4) ended without Stop.
  std::function<void(TMainState&, int exitCode, std::uint32_t runner)> SensitivityJobEnded;
  // A Stop asked for by closing the main window has ended the run.
  std::function<void()> CloseMain;
};
TRunHooks& RunHooks();

// The Solve button: checks in order, then LaunchSim.
void SolveButtonClick(TMainState& s);
// Prepares the work folder and files of an ordinary run and starts it. When
// the run's rate shocks need standard shock files that its Shocks job makes,
// and mayPrepare holds, it starts the jobs up to Shocks alone; the timer
// starts the rest when they have ended.
bool LaunchSim(TMainState& s);
bool LaunchSim(TMainState& s, bool mayPrepare);
// Every job of the last batch that was on left its log and outputs and no
// flag file.
bool PreparedJobsDone(const TMainState& s);
// Starts batchFile in folder through the command interpreter; false after
// its error box.
bool LaunchJob(TMainState& s, int kind, const std::string& batchFile, const std::string& caption,
               const std::string& folder);
// The file a batch's standard error goes to, its interpreter's messages
// among them: the batch's name with ".err", beside it.
std::string BatchErrorFile(const std::string& batchFile);
// The steps of the batch that its interpreter says failed (a file it could
// not delete, copy or write, a program it could not start), from the batch's
// error file: one "<batch> line N: what and why" each, in order.
std::vector<std::string> FailedBatchSteps(const std::string& batchFile);
// The message for failed steps: what ran, the first few steps and where the
// rest are.
std::string FailedStepsText(const std::string& what, const std::string& batchFile,
                            const std::vector<std::string>& steps);
// Why a program of the batch stopped, as it said on its standard error: where
// the interpreter filed what each program said, SaidText of the last program
// that ran; else the first "%%" line and the lines that follow it to the next
// blank one, or else the first lines that speak of an error; "" when the file
// says neither.
std::string BatchFailureReason(const std::string& batchFile);
// What each program of the batch said on its standard error, as its
// interpreter filed it in the batch's error file (foundations/childsaid.h).
std::vector<TProgramSaid> ProgramsSaid(const std::string& batchFile);
// SaidText of the program that line runs ("" when none said anything there),
// with the line break that puts it under a message.
std::string SaidAtLine(const std::string& batchFile, int line);
// The first line of the batch file that holds text (trailing blanks and CR
// aside), 1-based; 0 when none does.
int BatchLineOf(const std::string& batchFile, const std::string& text);
// The results of an earlier run that a run removed and did not replace:
// each file that existed as it began (s.EarlierResults) and is gone now.
// The message that names them ("" when none), each folder on a line of its
// own with the names of its files after it; those names are then forgotten.
std::string RemovedResultsText(TMainState& s);
// The same message while the run goes on, the names kept: "The earlier
// results of experiment <name>" + said + the files.
std::string RemovedResultsNote(const TMainState& s, const std::string& said);
// One tick of the 300 ms job timer.
void DosJobTimerTimer(TMainState& s);
// The running job (last one on whose log exists): false when none has
// started yet.
bool ShowCurrentStep(const TMainState& s, std::string& description, std::string& exe);
// "Morlane: <version>/<experiment>  <description>".
std::string MainCaption(const TMainState& s, const std::string& description);
// True while the batch started last has not ended.
bool BatchJobRunning(TMainState& s);
// Stop: writes the work folder's cancel.flg and ends the batch with every
// program it started, without waiting, so that the window stays responsive:
// the next polls of the job timer see the batch gone (or end it by force
// after a grace time) and then tell the user; with closing, the main window
// closes then (RunHooks().CloseMain).
void BeginStopBatchJob(TMainState& s, bool closing);
// What the user is told after Stop.
inline constexpr const char* kRunStoppedText =
    "The run was stopped.\r\nMorlane ended the batch job and every program it had started;\r\n"
    "no results were read.";

// What the user is told when the process running a Solve or an analysis's
// job (pid) was ended by a signal (runnerSignal, from its own end), or ended
// with exitCode 128 + N, its way of saying that a program it ran (program,
// when known) was ended by signal N; again says how to run it anew. "" for
// any other end.
std::string RunnerEndedText(int exitCode, int runnerSignal, std::uint32_t pid, const std::string& program = {},
                            const std::string& again = "Solve again to run it.");

// The question when the main window is closed while a run goes on.
inline constexpr const char* kCloseDuringRunText =
    "A simulation is running.\r\nClosing Morlane stops it and every program it has "
    "started.\r\nStop the run and close Morlane?";

// The simulation name for an experiment name: "ulvosim" for none; false with
// the reason when the name is reserved by a job or is no valid short name.
bool SimulationNameFor(const TMainState& s, const std::string& experiment, std::string& name,
                       std::string& message);

}  // namespace kx
