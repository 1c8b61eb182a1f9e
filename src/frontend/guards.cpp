/*
 * Holds the checks and small commands behind the main window: recording what changed in the
 * experiment, offering to save it, testing folders and running jobs, starting the test simulation
 * and redating version files. LastChange names the change not yet saved, while ResultsChange
 * remembers what made the results out of date and outlives it. Changes arrive through MarkChanged,
 * called directly or by CollectEdits from the edit flags, and OfferSaveExperiment collects before
 * it asks. Actions of the window itself go through s.Hooks, whose entries may be unset and are
 * tested before use.
 */
#include "frontend/guards.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "frontend/mainstate.h"
#include "frontend/versions.h"
#include "platform/pathcase.h"
#include "platform/userfile.h"

namespace kx {

namespace fs = std::filesystem;

// A non-empty what records a change and makes the results out of date. An empty one means no
// change is outstanding; it leaves ResultsCurrent and ResultsChange alone, because saving an
// experiment does not bring its results up to date.
void MarkChanged(TMainState& s, const std::string& what) {
  s.LastChange = what.substr(0, 20);
  if (!what.empty()) {
    s.ResultsCurrent = false;
    s.ResultsChange = s.LastChange;
    return;
  }
  // The edit flags are dropped together with the mark; otherwise the next CollectEdits would
  // report the same edits as a new change.
  if (s.Hooks.ClearEditModified)
    for (TEditPart p : {TEditPart::ClosureMemo, TEditPart::ShockMemo,
                        TEditPart::VerbalDescriptionEdit})
      s.Hooks.ClearEditModified(p);
}

std::string OutdatedResultsSubject(const TMainState& s) {
  // The unsaved change comes first, then the one remembered after saving, then the general word
  // "Experiment".
  if (!s.LastChange.empty()) return s.LastChange;
  return s.ResultsChange.empty() ? std::string("Experiment") : s.ResultsChange;
}

void CollectEdits(TMainState& s) {
  TMainHooks& h = s.Hooks;
  if (!h.EditModified) return;
  // The three tests run in a fixed order and each MarkChanged overwrites LastChange, so with
  // several parts edited the last one names the change: closure before shocks, shocks before
  // verbal description.
  if (h.EditModified(TEditPart::VerbalDescriptionEdit)) {
    MarkChanged(s, "Verbal Description");
    if (h.ClearEditModified) h.ClearEditModified(TEditPart::VerbalDescriptionEdit);
    if (h.UpdateCaption) h.UpdateCaption();
  }
  if (h.EditModified(TEditPart::ShockMemo)) {
    MarkChanged(s, "Shocks list");
    if (h.ClearEditModified) h.ClearEditModified(TEditPart::ShockMemo);
  }
  // The closure flag stays: the closure is tested again when its page is left.
  if (h.EditModified(TEditPart::ClosureMemo)) MarkChanged(s, "Closure");
}

bool OfferSaveExperiment(TMainState& s, const std::string& purpose) {
  // Text typed but not yet recorded must reach LastChange first, or the test below would see no
  // change and skip the question.
  CollectEdits(s);
  if (!s.SuggestSaveExp || s.LastChange.empty()) return true;
  const unsigned answer =
      AskMsg(MsgKind::Confirmation,
             s.LastChange + " was changed" + "\r\n" +
                 "Would you like to save your experiment details " + purpose,
             kMbYes | kMbNo | kMbCancel | kMbHelp, 333272);
  // What is left is Yes or a cancel. Without a save hook, Yes gives false as a failed save does.
  if (answer == kMbNo) return true;
  // Yes goes on only with the experiment saved: the user wanted it kept.
  return answer == kMbYes && s.Hooks.SaveExpBtnClick && s.Hooks.SaveExpBtnClick(s);
}

bool CheckVersionFolder(TMainState& s) {
  if (SafeDirExists(s.VersionDir)) return true;
  // After a failed first load there is no folder to name.
  if (s.VersionDir.empty()) {
    ShowMsg(MsgKind::Warning,
            "No version is loaded.\r\nUse Version..Change to choose one.", true, 333273);
    return false;
  }
  ShowMsg(MsgKind::Warning,
          "Cannot locate current version directory:\r\n" + s.VersionDir + "\r\n" +
              "Potentially serious problem -- please see online help",
          true, 333273);
  return false;
}

bool WorkFileExists(TMainState& s, const std::string& name) {
  return SafeFileExists(JoinPath(s.WorkDir, name));
}

bool OldJobStillRunning(TMainState& s) {
  // With no hook to ask, no job is taken to be running.
  if (!s.Hooks.BatchJobRunning || !s.Hooks.BatchJobRunning(s)) return false;
  // No console window shows the job here: name its process group instead.
  const std::string group = std::to_string(s.JobProcess.dwProcessId);
  // kill takes a negative number as a process group, and the -- keeps it from being read as an
  // option: group 4321 gives "kill -- -4321".
  ShowMsg(MsgKind::Warning,
          "Old job still running\r\nThe \"KALDREX task in progress\" (process group " + group +
              ") has not ended yet.\r\nPlease wait for it, or end it with: kill -- -" + group,
          true, 364183);
  return true;
}

void TestSimulation(TMainState& s) {
  if (!OfferSaveExperiment(s, "before running test simulation?")) return;
  const std::string name = s.MainModelName + ".exp";
  // An existing file is used under its own spelling; otherwise the path is made up, so that the
  // copy below has a target.
  std::string verFile = FindNameNoCase(s.VersionDir, name);
  if (verFile.empty()) verFile = JoinPath(s.VersionDir, name);
  const std::string progFile = FindNameNoCase(s.HomeDir, name);
  // The copy keeps the program's date, so a version's test experiment that
  // is newer than the program's was saved by the user: it stays.
  std::error_code ec1, ec2;
  // The dates are compared only when both files exist; the tests before them short-circuit.
  const bool userSaved = SafeFileExists(verFile) && !progFile.empty() &&
                         fs::last_write_time(verFile, ec1) > fs::last_write_time(progFile, ec2);
  std::string copyWhy;
  // A failed copy does not end the command, as a file already there can still be loaded. Its
  // reason is kept in copyWhy for the message below.
  if (!progFile.empty() && s.VersionWritable && !userSaved) CopyOneFile(progFile, verFile, copyWhy);
  // A read-only version is refused only when it lacks the experiment file; one that has it runs
  // without being written to.
  if (!SafeFileExists(verFile) && !s.VersionWritable) {
    std::string why;
    // Called for the reason it puts in why; the answer itself is not needed here.
    DirIsWriteable(s.VersionDir, why);
    ShowMsg(MsgKind::Error, "Problem: no write access to version directory" + (why.empty() ? "" : "\r\n" + why));
    return;
  }
  if (!SafeFileExists(verFile)) {
    ShowMsg(MsgKind::Error, "Problem: could not create or find file " + verFile + (copyWhy.empty() ? "" : "\r\n" + copyWhy));
    return;
  }
  // The order matters: the experiment is loaded first, then the page is shown, and the solve comes
  // last so that it works on the loaded experiment.
  if (s.Hooks.LoadExperiment) s.Hooks.LoadExperiment(s, verFile);
  if (s.Hooks.SetActivePage) s.Hooks.SetActivePage(5);
  if (s.Hooks.SolveButtonClick) s.Hooks.SolveButtonClick(s);
}

KX_DOOR_FUNCTION("opens the model's files only to prove write access and dates them: nothing is written")
bool TouchAllVersions(TMainState& s) {
  if (AskMsg(MsgKind::Warning,
             "Please click Help unless you are quite sure what this command does.\r\n"
             "Then click Cancel unless you are quite sure that you want to go ahead.",
             kMbOK | kMbCancel | kMbHelp, 824731) != kMbOK)
    return false;
  // The time is taken once, before the loop, so all files get the same date and none comes out
  // newer than another because it was reached later.
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::vector<std::string> subs;
  ListSubfolders(s.HomeDir, subs);
  int givenOwn = 0;
  for (const std::string& sub : subs) {
    const std::string folder = JoinPath(s.HomeDir, sub);
    // Only subfolders with a version.txt, in any case, count as versions; others keep their dates.
    if (FindNameNoCase(folder, "version.txt").empty()) continue;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string fname = it->path().filename().string();
      std::error_code e2;
      // is_regular_file follows a link to its target, so links need the second test. Hidden files
      // are passed over too.
      if (fname.empty() || fname[0] == '.' || !it->is_regular_file(e2) || it->is_symlink(e2))
        continue;
      const std::string path = it->path().string();
      // Opened for writing only to prove access: never truncated.
      int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
      struct stat st {};
      if (fd >= 0 && FreshStatAt(fd, "", AT_EMPTY_PATH, st) && st.st_nlink > 1) {
        // Dates belong to the file, not the name: a copy made with cp -al (a
        // snapshot) would be dated too. This name gets a file of its own, so
        // that the version's files count as new here and the copy's keep
        // their dates.
        ::close(fd);
        std::string why;
        if (!GiveFileItsOwn(path, why)) {
          ShowMsg(MsgKind::Error, "Could not reset date of file " + path + "\r\nIt has " +
                                      std::to_string(static_cast<unsigned long long>(st.st_nlink)) +
                                      " names (hard links), and it could not be given a file of its own: " + why +
                                      "\r\nProcedure aborted");
          return false;
        }
        ++givenOwn;
        // The path now leads to the new file, while the closed descriptor stood for the shared
        // one, so it has to be opened again before dating.
        fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
      }
      if (fd < 0) {
        ShowMsg(MsgKind::Error, "Could not access file " + path + "\r\nProcedure aborted");
        return false;
      }
      // Access time and modification time, in the order futimens expects.
      struct timespec times[2] = {now, now};
      const bool dated = ::futimens(fd, times) == 0;
      ::close(fd);
      // The first failure ends the command. Files handled before it keep their new date, so the
      // versions may then be dated only in part.
      if (!dated) {
        ShowMsg(MsgKind::Error, "Could not reset date of file " + path + "\r\nProcedure aborted");
        return false;
      }
    }
  }
  char buf[64];
  struct tm lt {};
  const time_t secs = now.tv_sec;
  ::localtime_r(&secs, &lt);
  std::strftime(buf, sizeof buf, "%x %X", &lt);
  std::string shared;
  if (givenOwn > 0)
    shared = "\r\nFiles that had other names (hard links, as in a copy made with cp -al): " +
             std::to_string(givenOwn) +
             ", each first given a file of its own; the other names keep the older file and its dates.";
  ShowMsg(MsgKind::Information,
          std::string("Date/Times of all version files have been set to ") + buf + shared);
  return true;
}
KX_DOOR_END

std::vector<std::string> PackSubtotalLines(const std::vector<std::string>& lines) {
  // Joins neighbouring lines, with nothing put between them, for as long as the result stays under
  // 60 characters. The order is kept.
  std::vector<std::string> out;
  std::string packed;
  for (const std::string& full : lines) {
    const std::string line = full.substr(0, 255);
    // Lengths 30 and 29 make 59 and are joined; 30 and 30 make 60, so the second starts a new
    // line. A single line of 60 or more is not split and stands alone, and an empty packed is not
    // written out before it.
    if (packed.size() + line.size() >= 60) {
      if (!packed.empty()) out.push_back(packed);
      packed = line;
    } else {
      packed += line;
    }
  }
  // The last group has no following line to push it out.
  if (!packed.empty()) out.push_back(packed);
  return out;
}

}  // namespace kx
