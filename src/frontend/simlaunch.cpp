#include "frontend/simlaunch.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <filesystem>

#include "foundations/childsaid.h"
#include "foundations/cmfutil.h"
#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "foundations/valid8.h"
#include "foundations/vyutil.h"
#include "frontend/guards.h"
#include "frontend/jobtable.h"
#include "frontend/mainstate.h"
#include "frontend/modules.h"
#include "frontend/runbat.h"
#include "frontend/simcheck.h"
#include "frontend/simcmf.h"
#include "frontend/smallwin.h"
#include "platform/process.h"
#include "frontend/workfiles.h"
#include "platform/pathcase.h"
#include "platform/newentry.h"
#include "platform/textutil.h"
#include "platform/userfile.h"

namespace kx {

namespace {

constexpr int kClosurePage = 3;
constexpr int kShocksPage = 4;
constexpr float kTimerSeconds = 0.3f;
constexpr int kTimerMs = 300;
// Stop: how long the batch's programs may take to end when asked, and how
// long after they were ended by force the run still counts as running.
constexpr int kStopGraceMs = 3000;
constexpr int kStopKillMs = 1000;

bool AllBlank(const std::vector<std::string>& lines) {
  for (const auto& l : lines)
    if (!TrimBlanks(l).empty()) return false;
  return true;
}

}  // namespace

TRunHooks& RunHooks() {
  static TRunHooks hooks;
  return hooks;
}

bool SimulationNameFor(const TMainState& s, const std::string& experiment, std::string& name,
                       std::string& message) {
  name = experiment.empty() ? std::string(kDefaultSimName) : experiment;
  for (int j = 1; j <= s.JobCount; ++j) {
    const TJobRec& r = s.JobTable[j];
    if (r.Module != 1 && SameTextAscii(r.Name, name)) {
      message = "You must not choose \"" + name +
                "\" as your experiment name.\r\nThat name is reserved for system use.\r\n"
                "Please save the experiment with a different name.";
      return false;
    }
  }
  std::string problem;
  if (!CheckFileName8(name, problem)) {
    message = "You must not choose \"" + name + "\" as your experiment name.\r\n" + problem +
              "\r\nPlease save the experiment with a different name.";
    return false;
  }
  return true;
}

void SolveButtonClick(TMainState& s) {
  if (s.Hooks.HideErrorLog) s.Hooks.HideErrorLog();
  if (OldJobStillRunning(s) || !CheckVersionFolder(s) || !CheckModules(s)) return;
  if (!OfferSaveExperiment(s, "before solving the model?")) return;
  std::string name, message;
  if (!SimulationNameFor(s, s.ExperimentName, name, message)) {
    ShowMsg(MsgKind::Error, message);
    return;
  }
  s.SimName = name;
  s.SimCmfName = (name + ".cmf").substr(0, 50);
  s.SimLogName = (name + ".log").substr(0, 50);
  const TExperimentText e = CurrentExperimentText(s);
  if (AllBlank(e.ClosureLines)) {
    ShowLuskMessage("Hold on !", "You must set the closure first !", 0);
    return;
  }
  if (AllBlank(e.ShockLines)) {
    ShowLuskMessage("Hold on !", "You must set some shocks first !", 0);
    return;
  }
  if (!CheckClosureMemoKeyWords(e.ClosureLines, 601)) {
    if (s.Hooks.SetActivePage) s.Hooks.SetActivePage(kClosurePage);
    return;
  }
  if (!CheckShocksMemoKeyWords(e.ShockLines, false, 602)) {
    if (s.Hooks.SetActivePage) s.Hooks.SetActivePage(kShocksPage);
    return;
  }
  LaunchSim(s);
}

bool LaunchSim(TMainState& s) { return LaunchSim(s, true); }

bool LaunchSim(TMainState& s, bool mayPrepare) {
  s.UpdatedDataFlag = false;
  s.AccSumFlag = false;
  // A file of an earlier run left in the work folder could be taken for
  // this run's own.
  const std::vector<std::string> kept = EmptyRunFiles(s);
  if (!kept.empty()) {
    constexpr std::size_t kShown = 8;
    std::string lines;
    for (std::size_t i = 0; i < kept.size() && i < kShown; ++i) lines += "\r\n" + kept[i];
    if (kept.size() > kShown) lines += "\r\n(and " + std::to_string(kept.size() - kShown) + " more)";
    ShowMsg(MsgKind::Error,
            "Morlane cannot remove the files of an earlier run from the work folder\r\n" + s.WorkDir +
                ":" + lines + "\r\nThis run could take them for its own, so it is not started.",
            true, 700);
    return false;
  }
  BeginRunFiles(s);
  const auto fail = [&s] {
    EndRunFiles(s);
    return false;
  };
  s.SaveSimsDir = JoinPath(s.VersionDir, "SaveSims");
  if (s.VersionWritable && !SafeDirExists(s.SaveSimsDir)) {
    std::string err;
    CreateFolder(s.SaveSimsDir, err);
  }
  if (!SafeDirExists(s.SaveSimsDir)) s.SaveSimsDir.clear();
  s.InputFiles = {JoinPath(s.VersionDir, s.ParamStem + ".prm"),
                  JoinPath(s.VersionDir, "basedata.har"), JoinPath(s.VersionDir, "sets.har")};
  const TExperimentText e = CurrentExperimentText(s);
  if (!WriteJobFiles(s, mayPrepare ? RateShockSources(e.ShockLines) : std::vector<std::string>{}))
    return fail();
  // A preparing batch makes the shock files the command file is computed
  // from; the command file follows when it has ended.
  if (!s.PreparingRun && !CreateCMF(s, e, JoinPath(s.WorkDir, s.SimCmfName), kModeSim))
    return fail();
  // The saved results of an earlier run of this simulation, which the batch
  // deletes first: named to the user when the run does not replace them.
  std::vector<std::string> earlier;
  for (const std::string& file : SavedSimFiles(s))
    if (SafeFileExists(file)) earlier.push_back(file);
  if (!LaunchJob(s, kJobSimulation, JoinPath(s.WorkDir, "Morlane.bat"), "Calculating Solution",
                 s.WorkDir))
    return fail();
  s.EarlierResults = std::move(earlier);
  // From now on what an earlier run left is no result of this experiment's.
  s.ResultsExist = false;
  s.ResultsCurrent = false;
  return true;
}

bool LaunchJob(TMainState& s, int kind, const std::string& batchFile, const std::string& caption,
               const std::string& folder) {
  if (!SafeFileExists(batchFile)) {
    ShowMsg(MsgKind::Error, "Could not find batch file \"" + batchFile + "\"", true, 700);
    return false;
  }
  if (!SafeDirExists(folder)) {
    ShowMsg(MsgKind::Error, "Could not find directory \"" + folder + "\"", true, 700);
    return false;
  }
  if (!FolderFreeOfOtherRuns(folder)) return false;
  std::string why;
  if (!StartProcess(nullptr, ComspecValue(), "/c " + QuotePath(batchFile), s.JobProcess, kShowMinNoActive, folder,
                    ChildKind::Computation, BatchErrorFile(batchFile), &why)) {
    ShowMsg(MsgKind::Error, "Could not launch KALDREX process !\r\n" + why, true, 700);
    return false;
  }
  s.JobKind = kind;
  s.ModeChar = kModeSim;
  s.ElapsedSecs = 0.0f;
  if (RunHooks().BeginWait) RunHooks().BeginWait(caption);
  return true;
}

std::string BatchErrorFile(const std::string& batchFile) { return RemoveExt(batchFile) + ".err"; }

std::vector<std::string> FailedBatchSteps(const std::string& batchFile) {
  std::vector<std::string> steps;
  TextFile f;
  std::string err, line;
  if (!TxtOpen(f, BatchErrorFile(batchFile), err)) return steps;
  const std::string batch = std::filesystem::path(batchFile).filename().string();
  // The interpreter's own lines; what the programs it ran wrote there is theirs.
  static constexpr std::string_view kMark = "kxcmd: ";
  while (f.ReadLine(line)) {
    if (line.compare(0, kMark.size(), kMark) != 0) continue;
    std::string step = line.substr(kMark.size());
    if (step.compare(0, 5, "line ") == 0) step = batch + " " + step;
    steps.push_back(step);
  }
  TxtClose(f, err);
  return steps;
}

std::string BatchFailureReason(const std::string& batchFile) {
  // The program that stopped the batch ran last, and its heading stays when
  // it failed: its words, and no other program's.
  if (const std::vector<TProgramSaid> parts = ProgramsSaid(batchFile); !parts.empty())
    return SaidText(parts.back());
  constexpr std::size_t kShown = 8, kWide = 300;
  TextFile f;
  std::string err, line;
  if (!TxtOpen(f, BatchErrorFile(batchFile), err)) return {};
  std::vector<std::string> said, errors;
  bool inSaid = false;
  while (f.ReadLine(line) && said.size() < kShown) {
    const std::string l = TrimRight(line).substr(0, kWide);
    if (inSaid) {
      if (Trim(l).empty()) break;
      said.push_back(Trim(l));
      continue;
    }
    if (l.find("%%") != std::string::npos) {
      inSaid = true;
      said.push_back(Trim(l));
      continue;
    }
    std::string lower = l;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The interpreter's own lines are the failed steps, told apart.
    if (errors.size() < 3 && lower.find("error") != std::string::npos && l.compare(0, 7, "kxcmd: ") != 0)
      errors.push_back(Trim(l));
  }
  TxtClose(f, err);
  const std::vector<std::string>& lines = said.empty() ? errors : said;
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\r\n") + l;
  return text;
}

std::vector<TProgramSaid> ProgramsSaid(const std::string& batchFile) {
  return ReadProgramsSaid(BatchErrorFile(batchFile));
}

std::string SaidAtLine(const std::string& batchFile, int line) {
  if (line <= 0) return {};
  std::string text;
  // A line that ran more than once (a loop) speaks for its last run.
  for (const TProgramSaid& p : ProgramsSaid(batchFile))
    if (p.Line == line) text = SaidText(p);
  return text.empty() ? text : "\r\n" + text;
}

int BatchLineOf(const std::string& batchFile, const std::string& text) {
  TextFile f;
  std::string err, line;
  if (!TxtOpen(f, batchFile, err)) return 0;
  int number = 0, found = 0;
  while (found == 0 && f.ReadLine(line)) {
    ++number;
    if (TrimRight(line) == TrimRight(text)) found = number;
  }
  TxtClose(f, err);
  return found;
}

std::string RemovedResultsText(TMainState& s) {
  const std::string text = RemovedResultsNote(s, " were removed by this run and not replaced:");
  s.EarlierResults.clear();
  return text;
}

std::string RemovedResultsNote(const TMainState& s, const std::string& said) {
  std::vector<std::string> gone;
  for (const std::string& file : s.EarlierResults)
    if (!SafeFileExists(file)) gone.push_back(file);
  if (gone.empty()) return {};
  std::string text = "The earlier results of " +
                     (s.ExperimentName.empty() ? std::string("this experiment") : "experiment " + s.ExperimentName) +
                     said;
  // Each folder once, its files' names after it.
  std::string folder;
  for (const std::string& file : gone) {
    const std::string in = ExtractFolder(file);
    const std::string name = file.substr(file.rfind('/') + 1);
    if (in != folder || folder.empty()) {
      folder = in;
      text += "\r\n" + folder + ":\r\n  " + name;
    } else {
      text += ", " + name;
    }
  }
  return text;
}

std::string FailedStepsText(const std::string& what, const std::string& batchFile,
                            const std::vector<std::string>& steps) {
  constexpr std::size_t kShown = 8;
  // What the programs of the failed steps said, for the first few of them.
  constexpr int kSaid = 2;
  std::string text = what + ": " +
                     (steps.size() == 1 ? std::string("a step") : std::to_string(steps.size()) + " steps") +
                     " of " + std::filesystem::path(batchFile).filename().string() + " failed:";
  const std::string lineMark = std::filesystem::path(batchFile).filename().string() + " line ";
  int said = 0;
  for (std::size_t i = 0; i < steps.size() && i < kShown; ++i) {
    text += "\r\n" + steps[i];
    if (said >= kSaid || steps[i].compare(0, lineMark.size(), lineMark) != 0) continue;
    const std::string program = SaidAtLine(batchFile, std::atoi(steps[i].c_str() + lineMark.size()));
    if (program.empty()) continue;
    text += program;
    ++said;
  }
  if (steps.size() > kShown)
    text += "\r\n(" + std::to_string(steps.size() - kShown) + " more are in " + BatchErrorFile(batchFile) + ")";
  return text;
}

bool PreparedJobsDone(const TMainState& s) {
  for (int j = 1; j <= s.JobCount; ++j) {
    const TJobRec& r = s.JobTable[j];
    if (!r.Run) continue;
    if (FindNameNoCase(s.WorkDir, r.LogFile).empty() ||
        !FindNameNoCase(s.WorkDir, r.Name + ".flg").empty())
      return false;
    const std::string& outDir = r.OutputsInWork == 0 ? s.VersionDir : s.WorkDir;
    for (const std::string* out : {&r.Output1, &r.Output2})
      if (!out->empty() && FindNameNoCase(outDir, *out).empty()) return false;
  }
  return true;
}

namespace {

// The preparing batch has ended: the run goes on with the main jobs, or its
// failure is reported as any run's.
void ContinueAfterPreparing(TMainState& s) {
  s.PreparingRun = false;
  if (!PreparedJobsDone(s) || !FailedBatchSteps(JoinPath(s.WorkDir, "Morlane.bat")).empty()) {
    CheckSimOK(s);
    return;
  }
  const float elapsed = s.ElapsedSecs;
  if (LaunchSim(s, false)) s.ElapsedSecs = elapsed;
}

}  // namespace

void BeginStopBatchJob(TMainState& s, bool closing) {
  s.CloseAfterStop = s.CloseAfterStop || closing;
  if (s.StopPolls >= 0) return;
  s.PreparingRun = false;
  // The batch tests for this file before every job, so none starts after it.
  TextFile flag;
  std::string err;
  if (TxtCreate(flag, JoinPath(s.WorkDir, "cancel.flg"), err)) {
    flag.WriteLine("cancel");
    TxtClose(flag, err);
  }
  BeginEndingProcess(s.JobProcess);
  s.StopPolls = 0;
}

bool BatchJobRunning(TMainState& s) {
  return !s.JobProcess.IsEmpty() && !ProcessHasEnded(s.JobProcess);
}

namespace {

// A log that the batch file redirects into is written beside its name and
// takes it when the job ends: until then its temporary shows the job running.
bool LogStarted(const std::string& folder, const std::string& log) {
  if (!FindNameNoCase(folder, log).empty()) return true;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (IsUserFileTemp(it->path().filename().string(), log)) return true;
  return false;
}

}  // namespace

std::string RunnerEndedText(int exitCode, int runnerSignal, std::uint32_t pid, const std::string& program,
                            const std::string& again) {
  const std::string incomplete = " before the run finished.\r\nIts results are incomplete and are not offered; ";
  if (runnerSignal > 0)
    return "The run was ended from outside Morlane: the process running it (process " + std::to_string(pid) +
           ") was sent " + SignalText(runnerSignal) + incomplete + again;
  // The runner itself exited: it was one of its programs that the signal ended.
  if (exitCode <= 128 || exitCode > 128 + 64) return {};
  return "The run was ended: a program it ran" + (program.empty() ? std::string() : " (" + program + ")") +
         " was ended by " + SignalText(exitCode - 128) + incomplete + again;
}

bool ShowCurrentStep(const TMainState& s, std::string& description, std::string& exe) {
  for (int j = s.JobCount; j >= 1; --j) {
    const TJobRec& r = s.JobTable[j];
    if (!r.Run || !LogStarted(s.WorkDir, r.LogFile)) continue;
    description = r.Description;
    exe = LowerAscii(JoinPath(r.ProgramDir, r.Program));
    if (r.Module != 0 && ModuleUsesPoldex(s, r.Module)) exe = "POLDEX: " + exe;
    return true;
  }
  return false;
}

std::string MainCaption(const TMainState& s, const std::string& description) {
  std::string version = s.VersionDir;
  while (!version.empty() && version.back() == '/') version.pop_back();
  version = version.substr(version.rfind('/') == std::string::npos ? 0 : version.rfind('/') + 1);
  return "Morlane: " + version + "/" + s.ExperimentName + "  " + CleanDescription(description);
}

void DosJobTimerTimer(TMainState& s) {
  auto& h = RunHooks();
  s.ElapsedSecs += kTimerSeconds;
  if (!(h.Minimised && h.Minimised())) {
    if (h.ShowElapsed) h.ShowElapsed(std::lround(s.ElapsedSecs));
    std::string desc, exe;
    if (s.JobKind != kJobSensitivity && ShowCurrentStep(s, desc, exe) && h.ShowStep)
      h.ShowStep(desc, exe);
  }
  const bool stop = s.StopPolls >= 0 || (h.StopRequested && h.StopRequested());
  if (stop) {
    // The batch and its programs are asked to end and this timer watches them
    // go, so the window never waits on them; what still runs after the grace
    // time is ended by force.
    if (s.StopPolls < 0) {
      BeginStopBatchJob(s, false);
      return;
    }
    ++s.StopPolls;
    const bool kill = s.StopPolls * kTimerMs >= kStopGraceMs;
    const bool ended = EndingProcessDone(s.JobProcess, kill);
    if (!ended && s.StopPolls * kTimerMs < kStopGraceMs + kStopKillMs) return;
    if (h.StopTimer) h.StopTimer();
    // A stopped run is not judged: what it left behind is incomplete.
    s.StopPolls = -1;
    EndRunFiles(s);
    const bool closing = s.CloseAfterStop;
    s.CloseAfterStop = false;
    if (h.EndWait) h.EndWait();
    if (!ended) {
      OldJobStillRunning(s);
      return;
    }
    const std::string removed = RemovedResultsText(s);
    if (closing && h.CloseMain)
      h.CloseMain();
    else
      ShowMsg(removed.empty() ? MsgKind::Information : MsgKind::Warning,
              removed.empty() ? std::string(kRunStoppedText) : std::string(kRunStoppedText) + "\r\n" + removed);
    return;
  }
  int exitCode = -1;
  const std::uint32_t runner = s.JobProcess.dwProcessId;
  s.JobSignal = 0;
  if (!s.JobProcess.IsEmpty() && !ProcessHasEnded(s.JobProcess, exitCode, s.JobSignal)) return;
  if (h.StopTimer) h.StopTimer();
  // The step under way when the run ended is the program a signal may have
  // ended, named while its log still shows it started.
  std::string stepProgram;
  if (std::string desc, exe; s.JobSignal == 0 && exitCode > 128 && ShowCurrentStep(s, desc, exe))
    stepProgram = exe.substr(exe.find_last_of(" /") == std::string::npos ? 0 : exe.find_last_of(" /") + 1);
  EndRunFiles(s);
  if (s.JobKind != kJobSensitivity) {
    if (h.EndWait) h.EndWait();
    if (OldJobStillRunning(s) || s.ModeChar != kModeSim) return;
    // Its runner, or the program it ran, ended by a signal: every step after
    // would only say it failed to run. One box says what happened, as a
    // Stop's does.
    if (const std::string ended = RunnerEndedText(exitCode, s.JobSignal, runner, stepProgram); !ended.empty()) {
      s.PreparingRun = false;
      const std::string removed = RemovedResultsText(s);
      ShowMsg(MsgKind::Error, removed.empty() ? ended : ended + "\r\n" + removed, true, kRunFailedHelp);
      return;
    }
    if (s.PreparingRun)
      ContinueAfterPreparing(s);
    else
      CheckSimOK(s);
    return;
  }
  if (h.SensitivityJobEnded) h.SensitivityJobEnded(s, exitCode, runner);
}

}  // namespace kx
