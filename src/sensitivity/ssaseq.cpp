#include "sensitivity/ssaseq.h"

#include <filesystem>
#include <vector>

#include "foundations/jxutil.h"
#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "frontend/mainstate.h"
#include "frontend/simlaunch.h"
#include "frontend/workfiles.h"
#include "sensitivity/sensstate.h"
#include "platform/process.h"
#include "platform/userfile.h"
#include "platform/textutil.h"
#include "sensitivity/ssajobs.h"

namespace kx {

namespace {

namespace fs = std::filesystem;

// Appends every line of a file; false with the file and the reason when it
// cannot be read.
bool AppendWhole(TextFile& out, const std::string& file, std::string& why) {
  TextFile in;
  std::string e, line;
  if (!TxtOpen(in, file, e)) {
    why = WithoutRoutineTrace(e);
    return false;
  }
  while (in.ReadLine(line)) out.WriteLine(line);
  const bool ok = !in.Failed();
  TxtClose(in, e);
  if (!ok) why = "Cannot read file " + file;
  return ok;
}

}  // namespace

bool CheckSSAJob(TMainState& st, TSSAHost& host, const std::string& /*jobName*/,
                 const std::string& logFile, bool showAlways) {
  if (!SafeFileExists(logFile)) {
    ShowMsg(MsgKind::Error, "SSA Job failed to run", true, 9797);
    return false;
  }
  if (!showAlways && !SafeFileExists(RemoveExt(logFile) + ".flg")) return true;
  host.SetHelpFile(st.SSAHelpFileName);
  ShowMsg(MsgKind::Error, "Error at SSA Job stage - see log window", true, 9024);
  host.SetHelpFile(st.HelpFileName);
  host.LoadErrorLog(logFile, st.ErrorText);
  return false;
}

void SSAJobEnded(TMainState& st, TSSAHost& host, int exitCode, std::uint32_t runner) {
  TSSARunState& s = SensState(st).SSA;
  const char mode = st.ModeChar;
  // Its runner, or a program it ran, ended by a signal: the point's flag and
  // log only say that it failed. One box says what happened, as a Solve's does.
  if (const std::string ended =
          runner != 0 ? RunnerEndedText(exitCode, st.JobSignal, runner, {}, "start the analysis again to run it.")
                      : std::string();
      !ended.empty()) {
    host.CloseWaitWindow();
    const std::string removed = RemovedResultsText(st);
    host.SetHelpFile(st.SSAHelpFileName);
    ShowMsg(MsgKind::Error, removed.empty() ? ended : ended + "\r\n" + removed, true, 9024);
    host.ShowSolvePage(st);
    host.HideErrorLog(st);
    host.SetHelpFile(st.HelpFileName);
    return;
  }
  const bool solve = SSAJobIsSolve(mode, s.SSAStep, s.SSAFileCount);
  const bool flagLeft = SafeFileExists(JoinPath(st.WorkDir, solve ? "ssasim1.flg" : "ssapar.flg"));
  // A step the batch could not do (a file it could not delete or replace)
  // fails the analysis as a failed program does: its later points would
  // build on what is left.
  const std::string batch = JoinPath(st.WorkDir, solve ? "ssasim1.bat" : "ssapar.bat");
  const std::vector<std::string> steps = FailedBatchSteps(batch);
  // An exit code of -1 is unknown (the end was seen elsewhere): the flag decides.
  bool failed = flagLeft || exitCode > 0 || !steps.empty();
  const bool more = !(s.SSAPoint == s.SSAPointCount && (mode != 'p' || s.SSAStep == s.SSAFileCount + 1));
  bool started = false;
  if (!failed && more) {
    if (mode == 'p') {
      if (s.SSAStep > s.SSAFileCount) {
        ++s.SSAPoint;
        s.SSAStep = 1;
      } else {
        ++s.SSAStep;
      }
    } else {
      ++s.SSAPoint;
    }
    if (s.SimProgZKRelNo > 0) {
      st.ErrorText.clear();
      started = StartSSAJob(st, host, MakeSSAJobArgs(st, host, mode));
      failed = !started;
      // A file the next point's job could not make or read: which, and why.
      if (!started && !st.ErrorText.empty()) ShowMsg(MsgKind::Error, WithoutRoutineTrace(st.ErrorText));
    } else {
      ShowMsg(MsgKind::Error, "SimProgZKRelNo is not set.", true, 9024);
      failed = true;
    }
  }
  if (started) return;
  host.CloseWaitWindow();
  host.SetHelpFile(st.SSAHelpFileName);
  if (failed) {
    if (!steps.empty())
      ShowMsg(MsgKind::Error, FailedStepsText("SSA job number " + std::to_string(s.SSAPoint), batch, steps),
              true, 9024);
    // What the program that stopped the job said, where it said why.
    const std::string reason = BatchFailureReason(batch);
    const std::string removed = RemovedResultsText(st);
    ShowMsg(MsgKind::Information,
            "SSA job number " + std::to_string(s.SSAPoint) + " failed." +
                (reason.empty() ? std::string() : "\r\n" + reason + "\r\n(from " + BatchErrorFile(batch) + ")") +
                (removed.empty() ? std::string() : "\r\n" + removed),
            true, 9024);
    host.ShowSolvePage(st);
    host.HideErrorLog(st);
    const bool inHandSolve = SSAJobIsSolve(mode, s.SSAStep, s.SSAFileCount);
    CheckSSAJob(st, host, "SSA Job",
                JoinPath(st.WorkDir, inHandSolve ? "ssasim1.log" : "ssapar.log"),
                !flagLeft && exitCode > 0);
  } else {
    st.EarlierResults.clear();
    const std::string sim = st.SimName;
    SaveSSAResults(st, host, mode, JoinPath(st.ModelDir, st.MainModelName + ".sin"),
                   JoinPath(st.WorkDir, sim + ".cmf"), JoinPath(st.WorkDir, sim + ".sl4"));
  }
  host.SetHelpFile(st.HelpFileName);
}

namespace {

// The names that go with means chosen as "...M1.SL4".
std::string SdNameOf(const std::string& means) { return means.substr(0, means.size() - 6) + "sd.sl4"; }
std::string ReportNameOf(const std::string& means) { return means.substr(0, means.size() - 6) + "m1.srp"; }

// Each work file that is saved, with the name it is saved under.
std::vector<std::pair<std::string, std::string>> SavedSSACopies(const std::string& means) {
  const std::string sd = SdNameOf(means);
  return {{"ssameans.sl4", means},
          {"ssameans.sli", RemoveExt(means) + ".sli"},
          {"ssameans.sol", RemoveExt(means) + ".sol"},
          {"ssa-sd.sl4", sd},
          {"ssa-sd.sli", RemoveExt(sd) + ".sli"},
          {"ssa-sd.sol", RemoveExt(sd) + ".sol"}};
}

// The save dialog asked only about the means file: the files saved beside it
// that already exist are named before any of them is replaced.
bool ConfirmReplacingBeside(const std::string& means) {
  std::vector<std::string> names;
  for (const auto& copy : SavedSSACopies(means)) names.push_back(copy.second);
  names.push_back(ReportNameOf(means));
  std::string existing;
  // Each is saved over the file there in whatever letters, and named so.
  for (const std::string& n : names)
    if (const std::string there = UserFileName(n); n != means && SafeFileExists(there)) existing += "\r\n" + there;
  if (existing.empty()) return true;
  return AskMsg(MsgKind::Confirmation, "These files exist and will be replaced:" + existing + "\r\nReplace them?",
                kMbYes | kMbNo, 9005, kMbNo) == kMbYes;
}

}  // namespace

bool SaveSSAResults(TMainState& st, TSSAHost& host, char mode, const std::string& sinFile,
                    const std::string& cmdFile, const std::string& originalSolution) {
  const std::string& work = st.WorkDir;
  std::string means, sd;  // as saved; empty when nothing was saved
  if (AskMsg(MsgKind::Confirmation,
             "All SSA Solve jobs ended.\r\nDo you want to save the two Solutions reporting\r\n"
             "means and standard deviatons,\r\nand a report of these SSA runs?",
             kMbYes | kMbNo | kMbHelp, 9005) == kMbYes) {
    // The experiment's own name for its means: what the user would type.
    std::string name = st.ExperimentName.empty() ? std::string() : st.ExperimentName + "m1.sl4";
    // Until the results are saved, or the user gives up: they stay in the
    // work folder meanwhile, so a save that fails asks for another name.
    for (bool again = true; again;) {
      again = false;
      for (;;) {
        ShowMsg(MsgKind::Information,
                "Please choose the name for means.\r\n[The name must end with \"M1.SL4\" and then "
                "the\r\n standard deviations will be saved with the\r\n same name but ending with "
                "\"SD.SL4\".\r\n The report file name will end with \"M1.SRP\".]",
                true, 9005);
        // Never offered the work folder, which the next Solve empties of the
        // runs' files; chosen all the same, only after a warning.
        if (!host.ChooseMeansName(KeepFolder(st), name)) {
          name.clear();
          break;
        }
        if (InWorkFolder(st, name) && !ConfirmSaveInWork(st, name)) continue;
        if (name.size() >= 6 && LowerAscii(name.substr(name.size() - 6)) == "m1.sl4") {
          if (ConfirmReplacingBeside(name)) break;
          continue;
        }
        if (AskMsg(MsgKind::Confirmation,
                   "Name must end with \"M1.SL4\"\r\nDo you still want to save these results?",
                   kMbYes | kMbNo | kMbHelp, 9005) != kMbYes) {
          name.clear();
          break;
        }
      }
      if (name.empty()) break;
      means = name;
      sd = SdNameOf(means);
      // Each failure with its file and reason; those of a file written make
      // another name worth asking for.
      std::vector<std::string> failures;
      bool notWritten = false;
      const auto copies = SavedSSACopies(means);
      for (const auto& [from, to] : copies) {
        std::string why;
        const int code = CopyFileKeepDate(JoinPath(work, from), to, why);
        if (code == 0) continue;
        failures.push_back(WithoutRoutineTrace(why));
        notWritten = notWritten || code == 2 || code == 4;
      }
      const std::string report = ReportNameOf(means);
      if (InWorkFolder(st, means))
        for (const auto& [from, to] : copies) SavedByUser(st, to);
      TextFile r;
      std::string e, why;
      if (TxtCreate(r, report, e)) {
        r.WriteLine(mode == 's' ? "Report of Systematic Sensitivity Analysis varying Shocks."
                                : "Report of Systematic Sensitivity Analysis varying Parameters.");
        r.WriteLine("Solution file containing means is: " + means);
        r.WriteLine("Solution file containing standard deviations is: " + sd);
        r.WriteLine("This report is: " + report);
        r.WriteLine(" ");
        r.WriteLine("+++ Summary of the Variations (from Sensitivity Choice Form) +++");
        if (!AppendWhole(r, JoinPath(work, "ssashkv.lis"), why)) failures.push_back(why + " (for the report)");
        r.WriteLine("+++ End of Summary of the Variations (from Sensitivity Choice Form) +++");
        if (SafeFileExists(sinFile)) {
          r.WriteLine(" ");
          r.WriteLine("+++ The Sensitivity Information File used +++");
          if (!AppendWhole(r, sinFile, why)) failures.push_back(why + " (for the report)");
          r.WriteLine("+++ End of the Sensitivity Information File used +++");
        }
        r.WriteLine(" ");
        r.WriteLine("+++ Command File for the Original Simulation Follows +++");
        if (!AppendWhole(r, cmdFile, why)) failures.push_back(why + " (for the report)");
        r.WriteLine("+++ Command File for the Original Simulation Ends +++");
        if (!TxtClose(r, e)) {
          failures.push_back(WithoutRoutineTrace(e));
          notWritten = true;
        }
      } else {
        failures.push_back(WithoutRoutineTrace(e));
        notWritten = true;
      }
      if (failures.empty()) break;
      std::string text = "Some SSA results could not be saved:";
      for (const std::string& f : failures) text += "\r\n" + f;
      if (!notWritten) {
        ShowMsg(MsgKind::Error, text);
        break;
      }
      // Not saved whole: what is shown next comes from the work folder.
      means.clear();
      sd.clear();
      // Told first, as every failed save is; then the question.
      ShowMsg(MsgKind::Error, text + "\r\nThe results are still in the work folder " + work + ".", true, 9005);
      again = AskMsg(MsgKind::Confirmation, "Choose another name for the SSA results?", kMbYes | kMbNo, 9005) ==
              kMbYes;
    }
  }
  const std::string pellane = FindProgramInFolder(st.HomeDir, "pellane.exe");
  if (!pellane.empty() &&
      AskMsg(MsgKind::Confirmation,
             "Do you want to look at the SSA results now?\r\n[If so, you will see three "
             "solutions:\r\n (i) the results of the original simulation,\r\n (ii) the SSA means,\r\n "
             "(iii) the SSA standard deviations.]",
             kMbYes | kMbNo | kMbHelp, 9005) == kMbYes) {
    const std::string seq = JoinPath(work, "ssasim.seq");
    TextFile f;
    std::string e;
    bool ok = TxtCreate(f, seq, e);
    if (ok) {
      f.WriteLine("3 0");
      f.WriteLine(originalSolution);
      f.WriteLine(means.empty() ? JoinPath(work, "ssameans.sl4") : means);
      f.WriteLine(sd.empty() ? JoinPath(work, "ssa-sd.sl4") : sd);
      ok = TxtClose(f, e);
      NoteRunFile(st, seq);
    }
    TProcessInformation pi;
    if (ok)
      ok = StartProcess(nullptr, JoinPath(st.HomeDir, "pellane.exe"), QuoteIfNeeded(seq), pi, kShowNormal, work,
                        ChildKind::Window, "", &e);
    if (ok)
      ReleaseProcess(pi);
    else
      ShowMsg(MsgKind::Error, "Could not launch Pellane !\r\n" + e, true, 0);
  }
  return true;
}

}  // namespace kx
