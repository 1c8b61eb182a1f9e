// The new-version wizard's data: its settings in MRLNVWIZ.INI, the checks of
// the chosen files and the copying that Finish does. The window is verwiz_gui.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kx {

struct TVerWizState {
  std::string OldName;      // the current version's name, upper-cased, at most 8
  std::string VersionsDir;  // the program folder
  std::string OldDir;       // the current version folder
  std::string NewDir;
  std::string LocateDir;
  std::string FlowsFile = "??", SetsFile = "??", ParmFile = "??", ZipFile = "??";
  std::string NewName;
  bool SameAgg = true;
  bool FromZip = true;
  bool PromptBeforeOverWrite = true;
  int AdaptMethod = 0;
  std::array<int, 6> PagePrev{-1, -1, -1, -1, -1, -1};
  std::string IniPath;  // MRLNVWIZ.INI
  bool WizardDone = false;
};

// Reads [NVWiz] with its defaults and settles the values: a file setting
// naming no existing file becomes "??", a LocateDir that is no folder the
// temporary folder (or "??").
void ReadWizardSettings(TVerWizState& w);
// Writes all nine keys, beside the old file and renamed over it.
bool WriteWizardSettings(const TVerWizState& w, std::string& err);

// "NewVer" + the smallest n from 1 whose folder does not exist in versionsDir;
// "" when NewVer1 to NewVer99 all exist.
std::string DefaultNewVersionName(const std::string& versionsDir);

// The typed name made into a version name: lower-cased, cut to 8 characters,
// then every space removed.
std::string NormaliseNewVersionName(const std::string& typed);
// "" when the name may be used, else the refusal.
std::string NewVersionNameProblem(const std::string& name, const std::string& oldName);

// The flows or sets file: exists, is a record file and reads as a header-array
// file. Otherwise shows why and gives false.
bool CheckDataFile(const std::string& file);
// The archive opens, its entries may be extracted, and it holds basedata.har,
// sets.har and default.prm (bare names, any case). Otherwise shows why.
bool CheckZipArchive(const std::string& zip);

// Copies one file; asks before overwriting when ask is on. False when the
// source is missing or the copy failed (each shown); true also when declined.
bool CopyWithPrompt(const std::string& source, const std::string& target, bool ask);
// Copies the named files of one folder into another; a missing source is
// warned about and passed over. False when a copy failed.
bool CopyFileList(const std::string& from, const std::string& to,
                  const std::vector<std::string>& names, bool ask);

// Finish: prepares NewDir on the road the settings give. False when a copy or
// the extraction failed (WizardDone stays false).
bool WizardFinish(TVerWizState& w, const std::string& homeDir, const std::string& workDir);

}  // namespace kx
