/*
 * Works out which model files each module uses and whether they are fit to run, by laying tables
 * over each other. LoadGlobalModules stacks factory values, options.ini and the user's ini into
 * GlobalModules; LoadVersionModules reads version.ini and merges it on top into CurrentModules, so
 * the global load has to come first. CheckModules runs last, because it fills in UsesPoldex, which
 * reading an ini leaves false. The accessors that take a module number answer from CurrentModules.
 */
#include "frontend/modules.h"

#include "foundations/msgsink.h"
#include "foundations/valid8.h"
#include "foundations/vyutil.h"
#include "frontend/mainstate.h"
#include "platform/inifile.h"
#include "platform/pathcase.h"
#include "platform/process.h"

namespace kx {

namespace {

struct ModuleInfo {
  const char* name;
  const char* longName;
  std::vector<std::string> extras;
};

// The row index is the module number, so the order must stay: SetFactoryModules, for one, counts
// on 7 being GEELAS. A k outside 1 to 8 gets the blank row 0, so the reference returned is valid
// for any argument.
const ModuleInfo& Info(int k) {
  static const ModuleInfo kInfo[kModuleCount + 1] = {
      {"", "", {}},
      {"ULVO", "Main model", {".exp", ".map", ".min", ".sin", ".clg", ".clp"}},
      {"SHOCKS", "Shocks", {}},
      {"UVOVEW", "UlvoView", {}},
      {"UVOVOL", "UlvoVol", {}},
      {"DECOMP", "Welfare Decomp", {".map"}},
      {"PEELAS", "Partial Elasticities", {}},
      {"GEELAS", "GE Elasticities", {".map"}},
      {"ALTPAR", "Devurozu", {}},
  };
  return kInfo[(k >= 1 && k <= kModuleCount) ? k : 0];
}

bool ValidModule(int k) { return k >= 1 && k <= kModuleCount; }

std::string Cut8(std::string s) {
  if (s.size() > 8) s.resize(8);
  return s;
}

// The existing file of that name in the folder whatever its case, else the
// name as given.
std::string IniPath(const std::string& folder, const std::string& name) {
  const std::string found = FindNameNoCase(folder, name);
  return found.empty() ? JoinPath(folder, name) : found;
}

// Uses VersionDir as it is at the time of the call, so the same record points elsewhere once the
// version changes.
std::string FolderOf(const TMainState& st, const TModuleRec& rec) {
  return rec.InVerDir ? st.VersionDir : st.HomeDir;
}

}  // namespace

std::string ModuleName(int k) { return Info(k).name; }
std::string ModuleLongName(int k) { return Info(k).longName; }
const std::vector<std::string>& ModuleExtraFiles(int k) { return Info(k).extras; }

void SetFactoryModules(TModuleTable& table) {
  table = TModuleTable{};
  for (int k = 1; k <= kModuleCount; ++k) {
    TModuleRec& r = table[k];
    // GEELAS starts switched off until a table laid on top has RunIt 1. The value 2 is not used
    // here, since no table lies underneath to follow.
    r.RunIt = (k == 7) ? 0 : 1;
    r.UsesPoldex = false;
    r.InVerDir = true;
    r.ModelName = ModuleName(k);
  }
}

// Starts as a copy of the overlay, and only a RunIt of 2 or an empty name reaches down to the
// base, each on its own. A base with RunIt 1 and "SHOCKS" under an overlay with RunIt 0 and no
// name gives 0 with "SHOCKS".
TModuleTable MergeModuleTable(const TModuleTable& base, const TModuleTable& overlay) {
  TModuleTable result = overlay;
  for (int k = 1; k <= kModuleCount; ++k) {
    if (overlay[k].RunIt == 2) result[k].RunIt = base[k].RunIt;
    if (overlay[k].ModelName.empty()) {
      result[k].ModelName = base[k].ModelName;
      // An inherited stem is looked for in the program folder, whatever InVerDir says in either
      // table.
      result[k].InVerDir = false;
    }
  }
  return result;
}

void SetMainModel(TMainState& st, const TModuleTable& table) {
  st.MainModelName = Cut8(table[1].ModelName);
  // Stored as a finished path, unlike FolderOf, so this has to run again whenever VersionDir or
  // module 1 changes.
  st.ModelDir = table[1].InVerDir ? st.VersionDir : st.HomeDir;
}

void ReadModuleTable(const std::string& file, TModuleTable& table) {
  IniFile ini(file);
  for (int k = 1; k <= kModuleCount; ++k) {
    const std::string sec = ModuleName(k);
    TModuleRec& r = table[k];
    // The defaults for missing keys, 2 here and an empty ModelName below, are the values that
    // MergeModuleTable replaces from the table underneath. An absent section therefore inherits
    // both.
    r.RunIt = ini.ReadInteger(sec, "RunIt", 2);
    r.UsesPoldex = false;
    r.InVerDir = ini.ReadBool(sec, "InVerDir", true);
    // Cutting comes before the check, so an overlong name is shortened rather than refused for its
    // length: "LONGMODEL" becomes "LONGMODE".
    r.ModelName = Cut8(ini.ReadString(sec, "ModelName", ""));
    std::string why;
    if (!r.ModelName.empty() && !CheckFileName8(r.ModelName, why)) {
      // The stem becomes part of paths and batch lines: a name that is no
      // short file name is dropped, so the module inherits its model.
      ShowMsg(MsgKind::Error, "The model name \"" + r.ModelName + "\" in section [" + sec +
                                  "] of " + file + " is ignored:\r\n" + why);
      r.ModelName.clear();
    }
  }
}

bool WriteModuleTable(TMainState& st, const std::string& file, const TModuleTable& table) {
  IniFile ini(file);
  std::string err;
  // Stop before setting anything: saving over a file that could not be read would lose its other
  // settings.
  if (ini.LoadFailed()) {
    st.ErrorText = "Could not read " + file + "[WriteModuleTable]";
    return false;
  }
  for (int k = 1; k <= kModuleCount; ++k) {
    const std::string sec = ModuleName(k);
    ini.WriteInteger(sec, "RunIt", table[k].RunIt);
    ini.WriteString(sec, "ModelName", Cut8(table[k].ModelName));
    ini.WriteBool(sec, "InVerDir", table[k].InVerDir);
  }
  if (!ini.UpdateFile(err)) {
    st.ErrorText = err + "[WriteModuleTable]";
    return false;
  }
  return true;
}

std::string ModelFilePath(const std::string& folder, const std::string& stem,
                          const std::string& ext) {
  if (stem.empty()) return folder + "/" + ext;  // no stem names no file
  // Executables have a lookup of their own, and the fallback carries no suffix: stem "ULVO" in
  // "/v" gives "/v/ULVO" when no program is found.
  if (ext == ".exe" || ext == ".EXE") {
    const std::string exe = FindProgramInFolder(folder, stem + ".exe");
    return exe.empty() ? folder + "/" + stem : exe;
  }
  return IniPath(folder, stem + ext);
}

std::string ModuleModelName(const TMainState& st, int k) {
  return ValidModule(k) ? st.CurrentModules[k].ModelName : std::string();
}

bool ModuleUsesPoldex(const TMainState& st, int k) {
  return ValidModule(k) && st.CurrentModules[k].UsesPoldex;
}

// A 2 that is still there after merging counts as not running.
bool ModuleRuns(const TMainState& st, int k) {
  return ValidModule(k) && st.CurrentModules[k].RunIt == 1;
}

std::string ModuleFolder(const TMainState& st, int k) {
  return ValidModule(k) ? FolderOf(st, st.CurrentModules[k]) : std::string();
}

std::string ModuleVldFile(const TMainState& st, int k) {
  if (!ValidModule(k)) return {};
  return ModelFilePath(ModuleFolder(st, k), ModuleModelName(st, k), ".vld");
}

// Follows UsesPoldex, so before CheckModules has run on freshly merged tables this names the
// executable even for a Poldex module.
std::string ModuleProgramFile(const TMainState& st, int k) {
  if (!ValidModule(k)) return {};
  return ModelFilePath(ModuleFolder(st, k), ModuleModelName(st, k),
                       ModuleUsesPoldex(st, k) ? ".gss" : ".exe");
}

// The later table wins. With GEELAS 0 from the factory, no entry in options.ini (read as 2) and 1
// in the user's ini, the first merge keeps 0 and the second gives 1.
void LoadGlobalModules(TMainState& st, const std::string& programFolder) {
  TModuleTable factory, options, user;
  SetFactoryModules(factory);
  ReadModuleTable(IniPath(programFolder, "options.ini"), options);
  const TModuleTable base = MergeModuleTable(factory, options);
  ReadModuleTable(st.IniFileName, user);
  st.GlobalModules = MergeModuleTable(base, user);
  SetMainModel(st, st.GlobalModules);
}

// This replaces CurrentModules, UsesPoldex included, so CheckModules must follow before the flag
// can be relied on.
void ApplyVersionModules(TMainState& st) {
  st.CurrentModules = MergeModuleTable(st.GlobalModules, st.VersionModules);
  SetMainModel(st, st.CurrentModules);
}

// VersionDir must already name the new version. Problems found by the check are shown to the user
// but do not stop the load.
void LoadVersionModules(TMainState& st) {
  ReadModuleTable(IniPath(st.VersionDir, "version.ini"), st.VersionModules);
  ApplyVersionModules(st);
  CheckModules(st);
}

bool SaveVersionModules(TMainState& st) {
  if (!WriteModuleTable(st, IniPath(st.VersionDir, "version.ini"), st.VersionModules)) {
    st.ErrorText += "[SaveVersionModules]";
    return false;
  }
  return true;
}

bool SaveGlobalModules(TMainState& st) {
  if (!WriteModuleTable(st, st.IniFileName, st.GlobalModules)) {
    st.ErrorText += "[SaveGlobalModules]";
    return false;
  }
  return true;
}

bool CheckModuleFiles(const std::string& folder, const std::string& stem, bool& poldexValid,
                      bool& exeValid, std::string& message) {
  enum { Vld, Axs, Axt, Gss, Gst, Sti, Exe, Count };
  static const char* const kExt[Count] = {".vld", ".axs", ".axt", ".gss", ".gst", ".sti", ".exe"};
  double d[Count];
  bool has[Count];
  for (int i = 0; i < Count; ++i) {
    d[i] = GetFileDateTime(ModelFilePath(folder, stem, kExt[i]));
    has[i] = d[i] > 0;
  }
  message = "?";
  poldexValid = false;
  exeValid = false;
  if (!has[Vld]) {
    message = "Missing VLD file";
    return false;
  }
  if (!has[Sti]) {
    message = "Missing STI file";
    return false;
  }
  const bool triple = has[Axs] && has[Axt] && has[Exe];
  const bool pair = has[Gss] && has[Gst];
  if (!triple && !pair) {
    message = "Neither AXS/AXT/EXE nor GSS/GST files are present";
    return false;
  }
  // Equal times count as up to date.
  auto fresh = [&](int f) { return d[f] >= d[Vld] && d[f] >= d[Sti]; };
  const bool pairCurrent = fresh(Gst) && fresh(Gss);
  // The EXE is compared with AXS and AXT only; as both must be no older than VLD and STI, neither
  // is the EXE. With VLD 10, STI 12, AXS 13 and AXT 14, an EXE of 14 passes and one of 13 fails.
  const bool tripleCurrent =
      fresh(Axt) && fresh(Axs) && d[Exe] >= d[Axs] && d[Exe] >= d[Axt];
  poldexValid = pair && pairCurrent;
  exeValid = triple && tripleCurrent;
  // One valid set is enough, so an outdated triple does no harm beside a current pair.
  if (poldexValid || exeValid) return true;
  message = "Need to run VELDO and/or HUBRIC to bring AXS/AXT/EXE or GSS/GST files up-to-date";
  return false;
}

// Modules that are switched off are examined too, and a problem does not end the loop, so the user
// sees them all in one pass.
bool CheckModuleTable(TMainState& st, TModuleTable& table) {
  bool ok = true;
  for (int k = 1; k <= kModuleCount; ++k) {
    TModuleRec& r = table[k];
    const std::string folder = FolderOf(st, r);
    const std::string& stem = r.ModelName;
    bool pair = false, triple = false;
    std::string msg;
    if (CheckModuleFiles(folder, stem, pair, triple, msg)) {
      // When both sets are current the Poldex pair wins over the executable.
      r.UsesPoldex = pair;
    } else {
      r.UsesPoldex = false;
      ok = false;
      ShowMsg(MsgKind::Error, "Problem with  " + ModuleName(k) + " module\r\nVLD file: " + folder +
                                  "/" + stem + "\r\n" + msg);
    }
    std::string missing;
    // Extra files are checked for presence only, not for their dates.
    for (const std::string& ext : ModuleExtraFiles(k)) {
      if (FindNameNoCase(folder, stem + ext).empty()) missing += "  " + folder + "/" + stem + ext;
    }
    if (!missing.empty()) {
      ok = false;
      ShowMsg(MsgKind::Error,
              "Problem with  " + ModuleName(k) + " module\r\nMissing extra files:\r\n" + missing);
    }
  }
  return ok;
}

bool CheckModules(TMainState& st) {
  const bool ok = CheckModuleTable(st, st.CurrentModules);
  if (!ok)
    ShowMsg(MsgKind::Error,
            "Preceding problems are potentially serious - you should fix them as soon as "
            "possible");
  return ok;
}

}  // namespace kx
