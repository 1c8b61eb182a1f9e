/*
 * Reads and writes the program's settings and picks the experiment a version opens with.
 * Options.ini in the home folder supplies the start values, and the preferences file then
 * overrides some of them and adds program paths, the version folder and the editor choice. The
 * state passed in carries all of it, so a second call works on what the first left there. Paths
 * are checked against the disk on the way in and out, and one that names no existing file is
 * blanked rather than kept.
 */
#include "frontend/prefs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "foundations/vyutil.h"
#include "frontend/mainstate.h"
#include "frontend/options.h"
#include "hardata/inihelp.h"
#include "platform/inifile.h"
#include "platform/pathcase.h"
#include "platform/process.h"

namespace kx {

namespace {

// Trailing slashes go first, so "/a/v1/" gives "v1" and not an empty text. This matters for the
// keys of DefaultExp, which must be the same however the folder was written.
std::string LastComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The file name without folder and without its extension.
std::string PrefsStemOf(const std::string& path) { return RemoveExt(LastComponent(path)); }

bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) !=
        std::tolower(static_cast<unsigned char>(end[i])))
      return false;
  return true;
}

}  // namespace

// Without the file the state keeps its values. With it, a missing key gives the default written
// here, and the model name is cut to 8 bytes.
void ReadOptionsIni(TMainState& s) {
  const std::string file = JoinPath(s.HomeDir, "Options.ini");
  if (!SafeFileExists(file)) return;
  IniFile ini(file);
  s.PlayMusic = ini.ReadBool("Options", "PlayMusic", false);
  s.SuggestSaveExp = ini.ReadBool("Options", "SuggestSaveExp", true);
  s.UseMainMap = ini.ReadBool("Options", "UseMainMap", true);
  s.DeveloperMode = ini.ReadBool("Options", "DeveloperMode", false);
  s.IgnoreLevelsResults = ini.ReadBool("Options", "IgnoreLevelsResults", false);
  s.ShowAccSum = ini.ReadBool("Options", "ShowAccSum", true);
  s.Sensitive = ini.ReadBool("Options", "Sensitive", true);
  s.MainModelName = ini.ReadString("Options", "UlvoName", "ULVO").substr(0, 8);
}

void DropMissingPath(std::string& path) {
  if (!path.empty() && !SafeFileExists(path)) path.clear();
}

// A program found in the package is stored as an empty text, while the caller's variable keeps its
// path. A path whose file is gone is cleared in the variable as well.
void WritePrefPath(IniFile& ini, const std::string& key, std::string& path) {
  DropMissingPath(path);
  ini.WriteString("Prefs", key, IsPackageFilePath(path) ? std::string() : path);
}

bool ReadWritePrefs(TMainState& s, bool write) {
  IniFile ini(PrefsFileName(s));
  // When reading, the setting's present value goes in as the last argument, so the values
  // ReadOptionsIni left take part; when writing, it stands one place earlier.
  if (!write) {
    s.IgnoreLevelsResults =
        IniReadWriteBool(false, ini, "Options", "IgnoreLevelsResults", false, s.IgnoreLevelsResults);
    s.PlayMusic = IniReadWriteBool(false, ini, "Options", "PlayMusic", false, s.PlayMusic);
    s.SuggestSaveExp =
        IniReadWriteBool(false, ini, "Options", "SuggestSaveExp", false, s.SuggestSaveExp);
    s.UseMainMap = IniReadWriteBool(false, ini, "Options", "UseMainMap", false, s.UseMainMap);
    DropMissingPath(s.AltEditorPath);
    s.SaveDir = ini.ReadString("Prefs", "SaveDir", "");
    s.PoldexPath = ini.ReadString("Prefs", "PoldexExe", "");
    s.OrvanePath = ini.ReadString("Prefs", "OrvaneExe", "");
    s.DravikPath = ini.ReadString("Prefs", "AnalExe", "");
    s.PellanePath = ini.ReadString("Prefs", "PellaneExe", "");
    s.QuilletPath = ini.ReadString("Prefs", "QuilletExe", "");
    s.AltEditorPath = ini.ReadString("Prefs", "AltEdExe", "");
    s.VersionDir.clear();
    const std::string defVer = ini.ReadString("Prefs", "DefVer", "");
    if (!defVer.empty()) {
      // Version names compare ignoring case; the folder keeps its own.
      const std::string found = FindNameNoCase(s.HomeDir, defVer);
      // The spelling on disk wins when a name matches; otherwise the joined path is tried and
      // dropped again if no such folder exists.
      s.VersionDir = found.empty() ? JoinPath(s.HomeDir, defVer) : found;
      if (!SafeDirExists(s.VersionDir)) s.VersionDir.clear();
    }
    bool tidied = false;
    // Forgets the default experiments of version folders that are gone, in whatever letters. The
    // file is rewritten only if a key was removed, and a failure to do so does not stop the
    // reading.
    for (const std::string& key : ini.ReadSection("DefaultExp")) {
      if (!SafeDirExists(JoinPath(s.HomeDir, key)) &&
          FindNameNoCase(s.HomeDir, key).empty()) {
        ini.DeleteKey("DefaultExp", key);
        tidied = true;
      }
    }
    if (tidied) {
      std::string err;
      ini.UpdateFile(err);
    }
    s.ChosenEd = ini.ReadInteger("Prefs", "ChosenEd", 2);
    for (std::string* p : {&s.PoldexPath, &s.DravikPath, &s.PellanePath, &s.OrvanePath,
                           &s.QuilletPath, &s.VeldoPath, &s.AltEditorPath})
      DropMissingPath(*p);
    return true;
  }

  IniReadWriteBool(true, ini, "Options", "IgnoreLevelsResults", s.IgnoreLevelsResults, false);
  IniReadWriteBool(true, ini, "Options", "PlayMusic", s.PlayMusic, false);
  IniReadWriteBool(true, ini, "Options", "SuggestSaveExp", s.SuggestSaveExp, false);
  IniReadWriteBool(true, ini, "Options", "UseMainMap", s.UseMainMap, false);
  DropMissingPath(s.AltEditorPath);
  // Runs after a missing alternative editor has been dropped and before ChosenEd is written, so
  // the stored choice is the one that has been checked.
  ValidateEditorChoice(s);
  // Only the folder's name is stored, because reading joins it to HomeDir again.
  ini.WriteString("Prefs", "DefVer", s.VersionDir.empty() ? "" : PrefsStemOf(s.VersionDir));
  ini.WriteString("Prefs", "SaveDir", s.SaveDir);
  WritePrefPath(ini, "PoldexExe", s.PoldexPath);
  WritePrefPath(ini, "OrvaneExe", s.OrvanePath);
  WritePrefPath(ini, "AnalExe", s.DravikPath);
  WritePrefPath(ini, "PellaneExe", s.PellanePath);
  WritePrefPath(ini, "QuilletExe", s.QuilletPath);
  WritePrefPath(ini, "VeldoExe", s.VeldoPath);
  ini.WriteString("Prefs", "AltEdExe", s.AltEditorPath);
  ini.WriteInteger("Prefs", "ChosenEd", s.ChosenEd);
  std::string err;
  if (!ini.UpdateFile(err)) {
    s.ErrorText += err + "[ReadWritePrefs]";
    return false;
  }
  return true;
}

// Folder "/m/v7/" with experiment "/m/v7/base.exp" is stored as v7=base. Reading returns true even
// without a key, and experimentName is then empty.
bool DefaultExpIni(TMainState& s, bool write, const std::string& versionFolder,
                   std::string& experimentName, std::string* err) {
  IniFile ini(PrefsFileName(s));
  const std::string key = LastComponent(versionFolder);
  if (write) {
    ini.WriteString("DefaultExp", key, PrefsStemOf(experimentName));
    std::string why;
    if (ini.UpdateFile(why)) return true;
    if (err != nullptr) *err = why;
    return false;
  }
  experimentName = ini.ReadString("DefaultExp", key, "");
  return true;
}

std::string PrefsFileName(const TMainState& s) { return JoinPath(s.IniDir, LastComponent(s.IniFileName)); }

// Tries the remembered experiment, then default.exp, then the first .exp file by name. A
// remembered name whose file has gone simply falls through to the next choice.
void FindDefaultExperiment(TMainState& s, const std::string& versionFolder, std::string& path) {
  path.clear();
  std::string stem;
  DefaultExpIni(s, false, versionFolder, stem);
  if (!stem.empty()) {
    const std::string found = FindNameNoCase(versionFolder, stem + ".exp");
    if (!found.empty()) {
      path = found;
      return;
    }
  }
  const std::string def = FindNameNoCase(versionFolder, "default.exp");
  if (!def.empty()) {
    path = def;
    return;
  }
  std::vector<std::string> names;
  std::error_code ec;
  // The error code keeps a missing or unreadable folder from throwing: the loop ends, and with no
  // names found the path stays empty.
  for (std::filesystem::directory_iterator it(versionFolder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    if (it->is_regular_file(ec) && EndsWithNoCase(name, ".exp")) names.push_back(name);
  }
  if (names.empty()) return;
  // Folder order is arbitrary, so the names are sorted first: of "b.exp" and "A.EXP" the second is
  // taken.
  std::sort(names.begin(), names.end(), LessNoCase);
  path = JoinPath(versionFolder, names.front());
}

void LocateProgram(const std::string& preferredFolder, const std::string& programName,
                   std::string& path) {
  // A path that still works is kept even if preferredFolder holds another copy of the program.
  if (!path.empty() && SafeFileExists(path)) return;
  if (!preferredFolder.empty()) {
    const std::string found = FindProgramInFolder(preferredFolder, programName);
    if (!found.empty()) {
      path = found;
      return;
    }
  }
  FindPackageFile(programName, path);
}

}  // namespace kx
