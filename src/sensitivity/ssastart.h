// Starting a sensitivity analysis: the run state that every step of an
// analysis shares, the seam through which the analysis reaches the main
// window, the menu commands' start routine, the check of the console
// programs and the list of varying parameter files.
#pragma once

#include <string>

#include "foundations/vyutil.h"
#include "hardata/mystrucs.h"
#include "sensitivity/ssaparinfo.h"
#include "sensitivity/ssaquad.h"

namespace kx {

struct TMainState;

// The run state of an analysis: set up by the start, filled by the set-up
// window, read by every job writer and advanced by the sequencing.
struct TSSARunState {
  int SSAPoint = 1;       // k
  int SSAPointCount = 0;  // N
  int SSAStep = 1;        // j, within a point in parameter mode
  int SSAFileCount = 0;   // F
  double WeightTotal = 0;
  char QuadLetter = 'n';  // 's' Stroud, 'l' Liu, 'n' none
  std::string SeparateSolRoot;
  bool KeepSeparateSols = false;
  TReadsTable SSAReads;
  TParTable SSAParams;
  // Release number of the simulation program: 0 when a version is loaded,
  // read back when a finished simulation is checked.
  int SimProgZKRelNo = 0;
  // The varying quantities and Liu's sign table.
  int VaryCount = 0;
  TVaryAmounts VaryAmounts{};
  TVaryDists VaryDists{};
  TBoolArr2 LiuSigns;  // [0..LiuRows][0..LiuColumns]
  int LiuRows = 0, LiuColumns = 0;
};

// What the analysis needs of the main window beyond the program-wide state
// (the running job's process record, job kind and mode character are the
// state's). The main window implements it; tests supply their own.
class TSSAHost {
 public:
  virtual ~TSSAHost() = default;

  // The wait window in front of the disabled main window.
  virtual bool WaitWindowShown() = 0;
  // Disables the main window, processes pending messages, creates and shows it.
  virtual void ShowWaitWindow() = 0;
  virtual void SetWaitLabel(const std::string& text) = 0;
  // Closes it, brings the main window to the front, restores the cursor and
  // enables the main window.
  virtual void CloseWaitWindow() = 0;
  virtual void SetBusyCursor() {}
  virtual void EnableJobTimer() = 0;

  // The simulation's command file for the analysis (the mode decides which
  // statements it leaves out); the front end's writer unless replaced.
  virtual bool CreateCMF(TMainState& st, const std::string& path, char mode);

  // The error log of the Solve page.
  // The state's hooks unless replaced.
  virtual void HideErrorLog(TMainState& st);
  virtual void ShowSolvePage(TMainState& st);
  // Loads a log into the error log and shows it; false (err extended) when it
  // is empty or missing.
  virtual bool LoadErrorLog(const std::string& path, std::string& err) = 0;
  // Makes `file` the application's help file, so that the analysis's windows
  // and boxes ask their own book.
  virtual void SetHelpFile(const std::string& file);

  // The modal windows of a start: the set-up window (true for OK) and the
  // quadrature choice (sets QuadLetter, KeepSeparateSols, SeparateSolRoot).
  virtual bool RunSetUpWindow(TMainState& st, char mode, const std::string& sinFile) = 0;
  virtual void RunQuadDialog(TMainState& st, int stroudCount, int liuCount) = 0;
  // The save dialog for the means, proposing name (a name, never a pattern);
  // false when cancelled, else the chosen file in name.
  virtual bool ChooseMeansName(const std::string& saveDir, std::string& name) = 0;
};

// Tools > Sensitivity > Help on Sensitivity: topic 9001 of the analysis's
// help file, then the program's help file again.
void SSAHelpClick(TMainState& st, TSSAHost& host);

// Tools > Sensitivity > w.r.t. Parameters ('p') or Shocks ('s').
void StartSensitivityFromMenu(TMainState& st, TSSAHost& host, char mode);
void StartSensitivityAnalysis(TMainState& st, TSSAHost& host, char mode,
                              const std::string& minFile, const std::string& simProgram);

// Every console program of the analysis is in homeDir; otherwise false after
// the message that lists the missing ones.
bool CheckSSAPrograms(const std::string& homeDir, char mode);

// varyf1.lis and varyfile.lis from sensanal.dat; count is F.
bool WriteVaryFileList(const std::string& workDir, int& count, std::string& err);

// The simulation program of the analysis.
std::string SSASimProgram(TMainState& st, TSSAHost& host);

}  // namespace kx
