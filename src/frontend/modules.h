// The module table: which of the eight model programs of a simulation run,
// which model stem each uses, where that stem's files lie, and whether the
// program is the Poldex GSS/GST pair or the module's own executable.
// GlobalModules hold the settings of every version, VersionModules the current
// version's overrides, CurrentModules the two laid over each other.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct TMainState;

struct TModuleRec {
  std::int32_t RunIt = 0;   // 1 runs, 0 does not, 2 follows the table underneath
  bool UsesPoldex = false;  // set only by the module check, in CurrentModules
  bool InVerDir = false;    // files in the version folder, else the program folder
  std::string ModelName;    // at most 8 characters; empty inherits
};

constexpr int kModuleCount = 8;
// Entry 0 holds no module; every operation runs over 1 to 8.
using TModuleTable = std::array<TModuleRec, kModuleCount + 1>;

// "ULVO", "SHOCKS", ... : the ini section and the factory stem. "" outside 1..8.
std::string ModuleName(int k);
// "Main model", "Shocks", ... as shown to the user. "" outside 1..8.
std::string ModuleLongName(int k);
// Suffixes of the files that must lie beside the module's model files.
const std::vector<std::string>& ModuleExtraFiles(int k);

void SetFactoryModules(TModuleTable& table);
TModuleTable MergeModuleTable(const TModuleTable& base, const TModuleTable& overlay);
// MainModelName and ModelDir from module 1 of the table.
void SetMainModel(TMainState& st, const TModuleTable& table);

// Fills entries 1 to 8 from the module sections of an ini file; a missing or
// unreadable file gives the defaults. A model name that is no valid short
// name is taken as empty and reported.
void ReadModuleTable(const std::string& file, TModuleTable& table);
// Sets the three keys of all eight sections, keeping everything else in the
// file, and writes it beside the old one and renames it over it.
bool WriteModuleTable(TMainState& st, const std::string& file, const TModuleTable& table);

// The file of a model stem in a folder, found without regard to case; ext is
// ".vld", ".gss", ... and ".exe" stands for the executable named by the stem.
// When nothing exists, the path the file would have.
std::string ModelFilePath(const std::string& folder, const std::string& stem,
                          const std::string& ext);

// Accessors of CurrentModules.
std::string ModuleModelName(const TMainState& st, int k);
bool ModuleUsesPoldex(const TMainState& st, int k);
bool ModuleRuns(const TMainState& st, int k);
std::string ModuleFolder(const TMainState& st, int k);
std::string ModuleVldFile(const TMainState& st, int k);
std::string ModuleProgramFile(const TMainState& st, int k);

void LoadGlobalModules(TMainState& st, const std::string& programFolder);
void LoadVersionModules(TMainState& st);
void ApplyVersionModules(TMainState& st);
bool SaveVersionModules(TMainState& st);
bool SaveGlobalModules(TMainState& st);

// True when the stem's files are complete and up to date, with which of the
// Poldex pair and the EXE triple is valid; otherwise the reason in message.
bool CheckModuleFiles(const std::string& folder, const std::string& stem, bool& poldexValid,
                      bool& exeValid, std::string& message);
// Examines every module of the table, sets UsesPoldex and shows each problem
// in its own box. True when none was found.
bool CheckModuleTable(TMainState& st, TModuleTable& table);
bool CheckModules(TMainState& st);

}  // namespace kx
