// What the front end's data routines ask of the main window and of units
// that live elsewhere (forms, the experiment loader, the run), as plain
// callbacks: the window sets them, tests set their own, an unset one does
// nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kx {

struct TMainState;

// The three parts of an experiment the user types into.
enum class TEditPart { ClosureMemo, ShockMemo, VerbalDescriptionEdit };

struct TMainHooks {
  // Window: error log, version text, experiment pages.
  std::function<void()> HideErrorLog;
  // Fills VersionMemo; courier asks for the fixed-pitch font.
  std::function<void(const std::vector<std::string>& lines, bool courier)> ShowVersionText;
  // Empties ClosureMemo, ShockMemo and VerbalDescriptionEdit.
  std::function<void()> ClearExperimentPages;
  std::function<void(int page)> SetActivePage;
  std::function<bool(TEditPart)> EditModified;
  std::function<void(TEditPart)> ClearEditModified;
  std::function<void()> UpdateCaption;

  // Experiments and the run.
  std::function<void(TMainState&, const std::string& path)> LoadExperiment;
  // True when the experiment was saved.
  std::function<bool(TMainState&)> SaveExpBtnClick;
  std::function<void(TMainState&)> SolveButtonClick;
  // Clears the menus' results-available flag and the accuracy-summary flag.
  std::function<void(TMainState&)> ResetResultsFlags;
  // The simulation program's release number for the sensitivity analysis
  // (0 after a version load, the report file's after a run).
  std::function<void(TMainState&, int)> SetSimProgRelNo;
  // Answer of a running batch job: true while one runs.
  std::function<bool(TMainState&)> BatchJobRunning;
  // The main window is being closed: false keeps it open. While a batch
  // runs the user is asked, and the batch with every program it started is
  // ended before the window may close.
  std::function<bool(TMainState&)> EndRunBeforeClosing;

};

}  // namespace kx
