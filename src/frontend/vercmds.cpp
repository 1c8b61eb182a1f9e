/*
 * Carries out the commands that load, create, delete, check, zip and unzip version folders and
 * save a version's text. User choices and some actions go through optional callbacks in
 * TVersionSeams; one that is not set is skipped, replaced by a default or ends the command. The
 * commands share TMainState, where VersionDir is the current version's folder and HomeDir the
 * place where the others are looked for. Zipping and unzipping go through RunArchiveWork in two
 * steps, the work itself and then the report to user and caller.
 */
#include "frontend/vercmds.h"
#include "platform/textutil.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "foundations/txtfile.h"
#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "frontend/checkver.h"
#include "frontend/fileform.h"
#include "frontend/guards.h"
#include "frontend/mainstate.h"
#include "frontend/modules.h"
#include "frontend/saveouts.h"
#include "frontend/smallwin.h"
#include "frontend/versions.h"
#include "platform/inifile.h"
#include "platform/pathcase.h"
#include "platform/userfile.h"
#include "platform/zipfile.h"

namespace kx {

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only; the bytes of other characters pass through as they are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string VercmdsLower(std::string_view s) { return LowerAscii(s); }

// Two paths name one folder, letter case ignored (links and "." resolved).
bool SameFolder(const std::string& a, const std::string& b) {
  // When a path cannot be resolved, the result is empty and the path as given is compared instead.
  // Both callers refuse to act on a match, so ignoring letter case errs towards refusing.
  std::error_code ec;
  const std::string ca = fs::weakly_canonical(a, ec).string();
  const std::string cb = fs::weakly_canonical(b, ec).string();
  return VercmdsLower(ca.empty() ? a : ca) == VercmdsLower(cb.empty() ? b : cb);
}

// With a background runner this may return before the work has run, so both functions must own
// what they use. Without one, work and then done run here, before the caller goes on.
void RunArchiveWork(const TVersionSeams& seams, std::function<void()> work,
                    std::function<void()> done) {
  if (seams.RunInBackground) {
    seams.RunInBackground(std::move(work), std::move(done));
  } else {
    work();
    done();
  }
}

// closedOk is true when no report callback is set; false tells CheckAllVersions1Click to stop.
void ShowVersionReport(TMainState& st, const TVersionSeams& seams, const std::string& caption,
                       const std::string& name, const std::string& folder, bool& closedOk) {
  bool problems = false;
  const std::vector<std::string> lines = VersionReportLines(st, name, folder, problems);
  if (problems && seams.Beep) seams.Beep();
  closedOk = seams.ShowReport ? seams.ShowReport(caption, lines) : true;
}

// A LoadVersion callback takes the place of the program's own function of that name.
bool Load(TMainState& st, const TVersionSeams& seams, const std::string& name, bool isNew) {
  return seams.LoadVersion ? seams.LoadVersion(st, name, isNew) : LoadVersion(st, name, isNew);
}

}  // namespace

// "/work/Ver2/" gives "Ver2", and a name without a slash comes back whole. The loop stops at one
// character, so "/" keeps its slash there and yields an empty name.
std::string VersionNameOf(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  const std::size_t slash = f.rfind('/');
  return slash == std::string::npos ? f : f.substr(slash + 1);
}

// enableDeleteNew is set only on success; on false the caller's value stays.
bool Version1Click(TMainState& st, bool& enableDeleteNew) {
  if (OldJobStillRunning(st) || !CheckVersionFolder(st)) return false;
  enableDeleteNew = st.VersionWritable;
  return true;
}

// Unsaved work is offered for saving first, and a refusal there ends the command before a folder
// is chosen.
void Change1Click(TMainState& st, const TVersionSeams& seams) {
  if (!OfferSaveExperiment(st, "before changing to another version?")) return;
  WarnBadVersionNames(st);
  if (!seams.ChooseFileToLoad) return;
  const std::string folder = seams.ChooseFileToLoad(st, st.HomeDir, "", true, 600, "Load Version");
  if (folder.empty()) return;
  const std::string name = VersionNameOf(folder);
  // Both data files are checked before anything is loaded, so a rejected folder leaves the current
  // version in place.
  for (const char* file : {"basedata.har", "sets.har"}) {
    fs::file_time_type date;
    std::string err;
    const std::string found = FindNameNoCase(folder, file);
    // When no spelling of the name is found, the plain path is passed, so that a missing file goes
    // through the same check.
    if (!CheckVersionHarFile(found.empty() ? folder + "/" + file : found, date, err)) {
      ShowMsg(MsgKind::Error, "Sorry, you cannot select version " + name, true, 9399);
      return;
    }
  }
  if (Load(st, seams, name, false) && st.Hooks.SetActivePage) st.Hooks.SetActivePage(2);
}

// The wizard returns the folder it made, or nothing to end the command. Only a version that loads
// goes on to the solve step.
void NewVersion1Click(TMainState& st, const TVersionSeams& seams) {
  if (OldJobStillRunning(st) || !seams.RunWizard) return;
  const std::string made = seams.RunWizard(st);
  if (made.empty()) return;
  const std::string name = VersionNameOf(made).substr(0, 8);
  if (!Load(st, seams, name, true)) return;
  if (st.Hooks.SetActivePage) st.Hooks.SetActivePage(5);
  // Automatic solving has to be switched on before the solve hook below is called.
  if (seams.SetAutoSolve) seams.SetAutoSolve(st);
  else st.AutoSolve = true;
  if (st.Hooks.SolveButtonClick) st.Hooks.SolveButtonClick(st);
}

// Lists what stands in the way of a deletion, one entry per "\r\n" line; empty means nothing does.
// It looks at the folder and at SaveSims inside it, no deeper, because any other subfolder is
// itself a blocker. A folder holding "sets.har" and a subfolder "old" gives just "folder " and the
// path of "old".
std::string DeleteBlocker(const std::string& folder) {
  std::vector<std::string> blocks;
  auto scan = [&](const std::string& dir, bool top) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const std::string path = it->path().string();
      std::error_code e2;
      // symlink_status does not follow links, so a link is reported as a special file, even when
      // it points to a folder or is itself called SaveSims.
      const fs::file_status s = it->symlink_status(e2);
      // SaveSims is let through only at the top, where it gets a scan of its own; a folder of that
      // name inside it still blocks.
      if (top && fs::is_directory(s) && VercmdsLower(name) == "savesims") continue;
      if (!name.empty() && name[0] == '.')
        blocks.push_back("hidden " + std::string(fs::is_directory(s) ? "folder " : "file ") + path);
      else if (fs::is_directory(s))
        blocks.push_back("folder " + path);
      else if (!fs::is_regular_file(s))
        blocks.push_back("special file " + path);
    }
    // An error in opening or stepping through the folder ends the loop and becomes an entry too,
    // so a list cut short cannot pass for an empty one.
    if (ec) blocks.push_back("unreadable folder " + dir);
  };
  scan(folder, true);
  const std::string saveSims = FindNameNoCase(folder, "SaveSims");
  if (!saveSims.empty() && SafeDirExists(saveSims)) scan(saveSims, false);
  std::string text;
  for (const std::string& b : blocks) text += (text.empty() ? "" : "\r\n") + b;
  return text;
}

// Returns true only when the folder itself is gone. The tests come before the first removal: not
// the current version, confirmed by the user, nothing found by DeleteBlocker.
bool DeleteVersionClick(TMainState& st, const TVersionSeams& seams) {
  if (!seams.ChooseFileToLoad) return false;
  const std::string folder =
      seams.ChooseFileToLoad(st, st.HomeDir, "", true, 600, "Choose Version to delete");
  if (folder.empty()) return false;
  const std::string name = Upper(VersionNameOf(folder));
  // Compares resolved folders, not names, so the current version is recognised through a link as
  // well.
  if (SameFolder(folder, st.VersionDir)) {
    ShowLuskMessage(" Error:", "You may not delete the current version !", 0);
    return false;
  }
  if (AskMsg(MsgKind::Confirmation, "Do you really want to delete version: " + name + " ?",
             kMbYes | kMbNo, 0, kMbNo) != kMbYes)
    return false;
  // Nothing goes before it is sure that everything can go.
  const std::string blocker = DeleteBlocker(folder);
  if (!blocker.empty()) {
    ShowMsg(MsgKind::Error, "Version " + name + " was not deleted, because the folder " + folder +
                                " holds:\r\n" + blocker);
    return false;
  }
  std::error_code ec;
  // fs::remove takes a folder only when it is empty, so SaveSims is emptied and removed first. If
  // that fails, the version's own files have not been touched yet.
  const std::string saveSims = FindNameNoCase(folder, "SaveSims");
  if (!saveSims.empty()) {
    DeleteFilesInDir(fs::absolute(saveSims).string());
    fs::remove(saveSims, ec);
    if (ec) {
      ShowMsg(MsgKind::Error, "Could not remove " + saveSims + ":\r\n" + ec.message());
      return false;
    }
  }
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    // An error here needs no message: the file stays, the folder is then not empty, and its
    // removal below fails and is reported.
    fs::remove(it->path(), e2);
  }
  fs::remove(folder, ec);
  if (ec) {
    ShowMsg(MsgKind::Error, "Could not remove " + folder + ":\r\n" + ec.message());
    return false;
  }
  ShowLuskMessage("You've done it now!", "Deleted version: " + name, 0);
  return true;
}

// enableSave keeps the caller's value when this returns false.
bool Developer1Click(TMainState& st, bool& enableSave) {
  if (!CheckVersionFolder(st) || OldJobStillRunning(st)) return false;
  enableSave = st.VersionWritable;
  return true;
}

void SaveVersiontxt1Click(TMainState& st, const TVersionSeams& seams) {
  const std::vector<std::string> lines =
      seams.VersionMemoLines ? seams.VersionMemoLines() : std::vector<std::string>{};
  // A memo with one empty line counts as empty, so a version file is not overwritten with a blank
  // one.
  if (lines.empty() || (lines.size() == 1 && lines[0].empty())) {
    ShowLuskMessage(" Error:", "No version info to save", 0);
    return;
  }
  if (!st.VersionWritable) {
    ShowMsg(MsgKind::Information, "Not allowed to save version files", true, 333304);
    return;
  }
  // An existing file is reused under its own spelling, such as "Version.TXT", so no second one
  // differing only in letter case appears beside it.
  const std::string found = FindNameNoCase(st.VersionDir, "version.txt");
  const std::string path = found.empty() ? st.VersionDir + "/version.txt" : found;
  std::string text, err;
  for (const std::string& l : lines) text += l + "\n";
  if (!ReplaceFileContents(path, text, err)) {
    ShowMsg(MsgKind::Error, "Could not save " + path + ":\r\n" + WithoutRoutineTrace(err));
    return;
  }
  ShowLuskMessage("Saved OK", "Saved file: " + path, 0);
}

void CheckCurrentVersions1Click(TMainState& st, const TVersionSeams& seams) {
  const std::string name = VersionNameOf(st.VersionDir);
  // There is a single report, so the answer is not needed.
  bool ok = false;
  ShowVersionReport(st, seams, "Report on Current Version: " + name, name, st.VersionDir, ok);
}

// First lists old program files in the home folder in one warning, then reports on each subfolder
// that has a version.txt, with that folder made the current version for the time of its report.
void CheckAllVersions1Click(TMainState& st, const TVersionSeams& seams) {
  std::string old;
  for (const std::string& f : ListFilesByMask(st.HomeDir, "*")) {
    const std::string path = st.HomeDir + "/" + f;
    const std::string low = VercmdsLower(f);
    struct stat sb;
    // A program is a name ending in ".exe" with something before the dot, or a name without any
    // dot whose owner may execute it. "run.exe" and an executable "run" qualify, "run.sh" does
    // not.
    const bool program = (low.size() > 4 && low.compare(low.size() - 4, 4, ".exe") == 0) ||
                         (low.find('.') == std::string::npos && ::stat(path.c_str(), &sb) == 0 &&
                          (sb.st_mode & S_IXUSR));
    if (program && IsOldLaheyExe(path)) old += "\r\nExeFile: " + low + " is of old Lahey LF90 type.";
  }
  if (!old.empty())
    ShowMsg(MsgKind::Warning,
            "The following EXE files in " + st.HomeDir + " were of the old Lahey LF90 type:" + old,
            true, kVersionCheckHelp);

  std::vector<std::string> folders, versions;
  ListSubfolders(st.HomeDir, folders);
  for (const std::string& f : folders)
    if (!FindNameNoCase(st.HomeDir + "/" + f, "version.txt").empty()) versions.push_back(f);

  // The loop changes VersionDir, from which the modules are loaded, so the user's own folder is
  // kept here.
  const std::string saved = st.VersionDir;
  for (const std::string& f : versions) {
    st.VersionDir = st.HomeDir + "/" + f;
    LoadVersionModules(st);
    bool ok = false;
    ShowVersionReport(st, seams, "Report on Version: " + Upper(f), Upper(f), st.VersionDir, ok);
    // Leaves the loop but not the function, so the restoring below still happens.
    if (!ok) break;
  }
  // The folder goes back first, since LoadVersionModules is given nothing but the state.
  st.VersionDir = saved;
  LoadVersionModules(st);
}

bool VersionArchiveClick(TMainState& st) { return CheckVersionFolder(st); }

// Gathers the answers, then the file list, and starts the archive work last. done is called once
// on each path: by finish when the command ends early, otherwise after the archive has been tried.
void VersionZipClick(TMainState& st, const TVersionSeams& seams, std::function<void(bool)> done) {
  // Holds done by reference, so it serves only while this function runs; the later step takes its
  // own copy.
  auto finish = [&done](bool ok) {
    if (done) done(ok);
  };
  const std::vector<std::string> memo =
      seams.VersionMemoLines ? seams.VersionMemoLines() : std::vector<std::string>{};
  std::string description = MemoDescription(memo, false);
  if (description.empty()) description = "?";
  const std::string version = VersionNameOf(st.VersionDir);
  std::string archive = version + ".ZIP";
  if (!seams.AskSaveFileName ||
      !seams.AskSaveFileName(st, archive, "Zip Files|*.ZIP", kVersionZipHelp,
                             "Choose Name for Version ZIP"))
    return finish(false);
  // A bare "Ver2.ZIP" has no parent path, so "." stands in and the working directory is compared.
  const fs::path chosen(archive);
  const std::string chosenFolder =
      chosen.has_parent_path() ? chosen.parent_path().string() : std::string(".");
  // An archive stored there would be found among the version's own files by the next "*.zip"
  // listing.
  if (SameFolder(chosenFolder, st.VersionDir)) {
    ShowMsg(MsgKind::Error, "Sorry - you may not store the archive in " + st.VersionDir +
                                "\r\nChoose another location.");
    return finish(false);
  }
  if (VercmdsLower(chosen.extension().string()) != ".zip" && !NameWithForcedExt(archive, ".ZIP", archive))
    return finish(false);

  const std::vector<std::string> zips = ListFilesByMask(st.VersionDir, "*.zip");
  bool withZips = true, withGels = true;
  if (!zips.empty())
    withZips = AskMsg(MsgKind::Confirmation,
                      "Version directory " + st.VersionDir + " already includes ZIP files." +
                          "\r\nDo you want to include these in your new archive?",
                      kMbYes | kMbNo) == kMbYes;
  // The question about GEL files comes only when there are some and basedata.har is larger than
  // 100000 bytes; otherwise they go in unasked.
  const std::string basedata = FindNameNoCase(st.VersionDir, "basedata.har");
  if (!basedata.empty() && GetFileSizeBytes(basedata) > 100000 &&
      !ListFilesByMask(st.VersionDir, "*.gel").empty())
    withGels = AskMsg(MsgKind::Confirmation,
                      "Version directory " + st.VersionDir +
                          " contains bulky files of general equilibrium elasticities (GEL)" +
                          " which can be regenerated later." +
                          "\r\nDo you want to include these in your archive?",
                      kMbYes | kMbNo) == kMbYes;

  std::vector<std::string> files;
  for (const std::string& f : ListFilesByMask(st.VersionDir, "*.*")) {
    if ((!withZips && MatchesMaskNoCase(f, "*.zip")) || (!withGels && MatchesMaskNoCase(f, "*.gel")))
      continue;
    files.push_back(st.VersionDir + "/" + f);
  }
  const std::string comment = "Archive of Morlane version " + version + ": " + description;

  // The window stays disabled during the work, and the second step enables it again whether or not
  // the archive was written.
  if (seams.SetWindowEnabled) seams.SetWindowEnabled(false);
  ShowTempMessage("\r\nPlease wait until\r\nthe archive has been created.", "Hang in there !", 0);
  // Shared by both steps: the work stores success and error text here and the report reads them,
  // possibly after this function has returned. For the same reason the steps capture copies.
  auto result = std::make_shared<std::pair<bool, std::string>>(false, std::string());
  RunArchiveWork(
      seams,
      [result, archive, files, comment] {
        result->first = WriteZipArchive(archive, files, comment, result->second);
      },
      [result, archive, version, seams, done] {
        if (seams.SetWindowEnabled) seams.SetWindowEnabled(true);
        CloseTempMessage();
        if (seams.BringToFront) seams.BringToFront();
        if (result->first)
          ShowMsg(MsgKind::Information, "Archived version:  " + version + "\r\nas:   " + archive,
                  true, kVersionZipHelp);
        else
          ShowMsg(MsgKind::Error, "The archive " + archive + " was not written:\r\n" + result->second,
                  true, kVersionZipHelp);
        if (done) done(result->first);
      });
}

// Settles a target folder under HomeDir, extracts into it, adds a version.txt if the archive
// brought none, and loads the version.
void UnZipVersionClick(TMainState& st, const TVersionSeams& seams, std::function<void(bool)> done) {
  auto finish = [&done](bool ok) {
    if (done) done(ok);
  };
  const std::string zip = seams.AskOpenZip ? seams.AskOpenZip(st, st.SaveDir) : std::string();
  if (zip.empty()) return finish(false);
  const fs::path zp(zip);
  if (Upper(zp.extension().string()) != ".ZIP") {
    ShowMsg(MsgKind::Error, zip + "\r\ndoes not have ZIP suffix", true, kUnZipHelp);
    return finish(false);
  }
  std::string name = zp.stem().string();
  std::string target;
  // Repeats until the name is free or the user agrees to overwrite. Cancel, or an empty name, ends
  // the command.
  for (;;) {
    if (!seams.GetShortName ||
        !seams.GetShortName(name, "Max 8 letters", "Choose Version Name", kUnZipHelp) ||
        name.empty())
      return finish(false);
    const std::string existing = FindNameNoCase(st.HomeDir, name);
    if (existing.empty()) {
      target = st.HomeDir + "/" + name;  // created by the extraction, once it succeeded
      break;
    }
    const unsigned answer =
        AskMsg(MsgKind::Confirmation, "Overwrite existing version:   " + name + "  ?",
               kMbYes | kMbNo | kMbCancel | kMbHelp, kUnZipHelp, kMbNo);
    if (answer == kMbYes) {
      // The existing folder's spelling wins: "ver2" typed for a folder "Ver2" installs into and
      // loads "Ver2".
      target = existing;
      name = VersionNameOf(existing);
      break;
    }
    if (answer != kMbNo) return finish(false);
    // After No, the first free name is offered: with Ver1 and Ver2 present, the question comes
    // back with Ver3.
    int n = 1;
    while (!FindNameNoCase(st.HomeDir, "Ver" + std::to_string(n)).empty()) ++n;
    name = "Ver" + std::to_string(n);
  }

  if (seams.SetWindowEnabled) seams.SetWindowEnabled(false);
  auto result = std::make_shared<std::pair<bool, std::string>>(false, std::string());
  // The second step loads the version through this pointer, so the state must outlive the
  // background work.
  TMainState* state = &st;
  RunArchiveWork(
      seams, [result, zip, target] { result->first = ExtractZipArchive(zip, target, result->second); },
      [result, zip, target, name, state, seams, done] {
        if (seams.SetWindowEnabled) seams.SetWindowEnabled(true);
        if (!result->first) {
          ShowMsg(MsgKind::Error,
                  "The archive " + zip + " was not installed:\r\n" +
                      ElsewhereAs(result->second, "load it under another version name"),
                  true, kUnZipHelp);
          if (done) done(false);
          return;
        }
        ShowMsg(MsgKind::Information, "Installed archive :  " + zip + "\r\nas version:   " + name,
                true, kUnZipHelp);
        // CheckAllVersions1Click recognises a version by this file, so a blank one is supplied. If
        // the copy fails, the user is told and loading still goes on.
        if (FindNameNoCase(target, "version.txt").empty()) {
          const std::string blank = FindNameNoCase(state->HomeDir, "blankver.txt");
          std::string why;
          if (CopyOneFile(blank.empty() ? state->HomeDir + "/blankver.txt" : blank,
                          target + "/version.txt", why) != 0)
            ShowMsg(MsgKind::Error, "Could not copy blankver.txt to " + target + "/version.txt\r\n" + why);
        }
        if (Load(*state, seams, name, false) && state->Hooks.SetActivePage)
          state->Hooks.SetActivePage(2);
        // true stands for the extraction; it is passed even when the load above did not succeed.
        if (done) done(true);
      });
}

}  // namespace kx
