// The version commands of the main window: change, new, delete, save the
// version description, check one or all versions, archive the current version
// and install an archive as a version. Archive work runs through
// RunInBackground, off the window's thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kx {

struct TMainState;

// What the commands ask of the window and of units that live elsewhere. Each
// one left empty gives the quiet answer noted beside it.
struct TVersionSeams {
  // The file dialog's choice of a version folder: its full path, "" cancelled.
  std::function<std::string(TMainState&, const std::string& folder, const std::string& ext,
                            bool folders, int helpContext, const std::string& title)>
      ChooseFileToLoad;
  // The save dialog; name in and out. Empty: cancelled.
  std::function<bool(TMainState&, std::string& name, const std::string& filter, int helpContext,
                     const std::string& title)>
      AskSaveFileName;
  // The open dialog of an archive: its path, "" cancelled (empty: cancelled).
  std::function<std::string(TMainState&, const std::string& startDir)> AskOpenZip;
  // The short-name question; false when cancelled (empty: cancelled).
  std::function<bool(std::string& name, const std::string& prompt, const std::string& title,
                     int helpContext)>
      GetShortName;
  // The new-version wizard: the folder it made, "" when it made none.
  std::function<std::string(TMainState&)> RunWizard;
  // The report dialog of the version check: true when closed with OK
  // (empty: OK).
  std::function<bool(const std::string& caption, const std::vector<std::string>& lines)>
      ShowReport;
  std::function<void()> Beep;
  // The lines of the Version page's memo.
  std::function<std::vector<std::string>()> VersionMemoLines;
  std::function<void(bool enabled)> SetWindowEnabled;
  std::function<void()> BringToFront;
  // Sets the flag that makes the next solve skip the GE-elasticity jobs.
  std::function<void(TMainState&)> SetAutoSolve;
  // Loading a version (empty: LoadVersion of the version unit).
  std::function<bool(TMainState&, const std::string& name, bool newVersion)> LoadVersion;
  // Runs work off the window's thread, then done on it (empty: both at once).
  std::function<void(std::function<void()> work, std::function<void()> done)> RunInBackground;
};

// Help contexts.
inline constexpr int kVersionCheckHelp = 446634;
inline constexpr int kVersionZipHelp = 333768;
inline constexpr int kUnZipHelp = 333784;
inline constexpr int kVersionArchivesHelp = 333752;

// Opening the Version menu: false when nothing may change; otherwise
// enableDeleteNew says whether "&Delete" and "&New" are enabled.
bool Version1Click(TMainState& st, bool& enableDeleteNew);
void Change1Click(TMainState& st, const TVersionSeams& seams);
void NewVersion1Click(TMainState& st, const TVersionSeams& seams);
// True when a version was deleted.
bool DeleteVersionClick(TMainState& st, const TVersionSeams& seams);
// Opening the Developer menu: false when nothing may change; otherwise
// enableSave says whether "&Save Version.txt " is enabled.
bool Developer1Click(TMainState& st, bool& enableSave);
void SaveVersiontxt1Click(TMainState& st, const TVersionSeams& seams);
void CheckCurrentVersions1Click(TMainState& st, const TVersionSeams& seams);
void CheckAllVersions1Click(TMainState& st, const TVersionSeams& seams);
// Opening the Version Archive submenu.
bool VersionArchiveClick(TMainState& st);
// done (may be empty) runs on the window's thread when the command has ended,
// with true when an archive was written or installed.
void VersionZipClick(TMainState& st, const TVersionSeams& seams,
                     std::function<void(bool)> done = nullptr);
void UnZipVersionClick(TMainState& st, const TVersionSeams& seams,
                       std::function<void(bool)> done = nullptr);

// The last folder component of a path.
std::string VersionNameOf(const std::string& folder);
// "" when the folder holds only plain, non-hidden files and a SaveSims folder
// holding only such files; otherwise what blocks its deletion.
std::string DeleteBlocker(const std::string& folder);

}  // namespace kx
