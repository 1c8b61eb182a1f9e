// Morlane's program-wide state: the values that the main window owns for the
// whole run and that every routine of the front end and of the sensitivity
// analysis reads and changes by these names. The window holds one TMainState;
// routines take it by reference, so tests can build one without a window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundations/solinfo.h"
#include "foundations/vyutil.h"
#include "frontend/jobtable.h"
#include "frontend/simrun.h"
#include "frontend/shockpage.h"
#include "frontend/mainhooks.h"
#include "frontend/taxrates.h"
#include "frontend/modules.h"
#include "frontend/workfiles.h"

namespace kx {

// The results viewer's and the sensitivity analysis's state: the units above
// the front end own it and fill the pointer in (sensitivity/sensstate.h).
struct TSensState;
using TSensStatePtr = std::unique_ptr<TSensState, void (*)(TSensState*)>;

struct TMainState {
  // Folders and files.
  std::string HomeDir;      // program folder; ini files, programs, versions
  std::string WorkDir;      // HomeDir + "/work"; every job file goes here
  std::string IniDir;       // folder of Morlane.ini and MRLNVWIZ.INI
  std::string IniFileName;  // Morlane.ini in HomeDir
  std::string VersionDir;   // full path of the current version folder
  std::string ModelDir;     // folder of the main model program and its MIN, SIN, map files
  std::string MainModelName = "ULVO";  // at most 8 characters
  std::string HelpFileName;
  std::string SSAHelpFileName;
  std::string SaveDir;

  // A failing routine writes or extends it; each caller on the way back
  // appends its tag in square brackets.
  std::string ErrorText;

  // Programs Morlane starts; empty when not found.
  std::string PoldexPath, OrvanePath, PellanePath, QuilletPath, AltEditorPath, VeldoPath,
      DravikPath;
  int ChosenEd = 2;  // 0 built-in editor, 1 alternative editor, 2 Quillet

  // Program options.
  bool IgnoreLevelsResults = false;
  bool PlayMusic = false;
  bool SuggestSaveExp = false;
  bool UseMainMap = false;
  bool DeveloperMode = false;
  bool ShowAccSum = false;
  bool SoundDevice = false;
  bool Sensitive = true;  // Options.ini: the Tools item "Se&nsitivity" is shown

  // The current version and experiment.
  SolInfoRec SolInfo;
  // Exogenous variables of the closure with their variable numbers, kept in
  // name order (names compared ignoring case).
  std::vector<std::pair<std::string, int>> ExoVarList;
  std::string LastChange;  // at most 20 characters
  // What last made the results out of date; stays when a save or load of the
  // experiment empties LastChange, so the warning can still name it.
  std::string ResultsChange;
  bool ResultsExist = false;
  bool ResultsCurrent = false;
  bool VersionWritable = false;
  std::filesystem::file_time_type BaseDataDate{};
  std::filesystem::file_time_type SetsDate{};
  std::string ExperimentName;
  std::string ParamStem;
  int BaseFontHeight = 0;
  bool FirstVersionLoad = true;

  // The solution method and accuracy are the program-wide CurrentMethod and
  // CurrentAccuracy of foundations/solmdlg.h.

  // Values of the units that own them (module tables, job table, process
  // record and job kind, sensitivity-analysis run state ...) follow, one
  // member line each, added by those units.
  TJobTable JobTable{};                    // frontend/jobtable.h: jobs 1..JobCount
  int JobCount = 0;                        // frontend/jobtable.h
  bool JobsNeedPoldex = false;             // frontend/jobtable.h
  std::vector<std::string> InputFiles;     // frontend/jobtable.h: inputs of the last run
  bool PreparingRun = false;               // frontend/jobtable.h: the batch makes shock files first
  TProcessInformation JobProcess{};        // frontend/simrun.h: the running batch
  int JobSignal = 0;  // the signal that ended the batch's runner itself, 0 when it exited
  int JobKind = kJobSimulation;            // frontend/simrun.h
  char ModeChar = kModeSim;                // frontend/simrun.h
  float ElapsedSecs = 0.0f;                // frontend/simrun.h: sum of the poll intervals
  int StopPolls = -1;                      // frontend/simlaunch.h: polls since Stop; -1 none
  bool CloseAfterStop = false;             // frontend/simlaunch.h: the window closes when stopped
  std::string SimName = kDefaultSimName;   // frontend/simrun.h: stem of the main job's files
  std::string SimCmfName = std::string(kDefaultSimName) + ".cmf";  // frontend/simrun.h
  std::string SimLogName = std::string(kDefaultSimName) + ".log";  // frontend/simrun.h
  std::string SaveSimsDir;                 // frontend/simrun.h: "" when absent
  TWorkSnapshot RunFilesBefore;            // frontend/workfiles.h: the work folder as a run began
  std::vector<std::string> EarlierResults; // frontend/simlaunch.h: results a run may remove, as it began
  bool UpdatedDataFlag = false;            // frontend/simrun.h
  bool AccSumFlag = false;                 // frontend/simrun.h
  TShockPageState ShockPage;               // frontend/shockpage.h
  TMainHooks Hooks;  // what the data routines ask of the window and other units
  TRegionList Regions;  // region list of the current version and its slack region
  TModuleTable GlobalModules{};
  TModuleTable VersionModules{};
  TModuleTable CurrentModules{};
  TSensStatePtr Sens{nullptr, nullptr};  // sensitivity/sensstate.h
  bool AutoSolve = false;  // set by New version; the next solve skips the GE-elasticity jobs
};

}  // namespace kx
