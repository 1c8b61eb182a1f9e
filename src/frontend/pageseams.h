// The services of the main window's other units that the closure, shock and
// experiment pages, the View menu and the saved outputs call. The main window
// fills them in once at start; each left empty gives the quiet answer noted
// beside it, so that the routines of these pages run headless in tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontend/mainstate.h"

namespace kx {

class TextFile;

// What the file dialog of the version files is asked: choosing one of the
// files of an extension in a folder (or one of the version folders), or
// naming a new one with a description.
struct TFileChoice {
  bool Naming = false;        // false: choosing an existing file
  std::string Folder;         // no trailing '/'
  std::string Ext;            // ".CLS", ".SHF", ".EXP", ".PRM"; "" with Folders
  bool Folders = false;       // choose among the version folders of Folder
  int HelpContext = 0;
  std::string Title;
  std::string ProposedName;   // naming: "NEW" + the first free number
  std::string Description;    // naming: the proposed description
};
struct TFileChoiceResult {
  bool Ok = false;
  // Choosing: the file's (or folder's) name as it is in the folder; naming:
  // the name as typed, without extension.
  std::string Name;
  std::string Description;  // naming: the description as edited
};

struct TPageSeams {
  // The closure check of the Closure page.
  std::function<void(TMainState&)> ClosureChanged;

  // The experiment file's core statements (parameter file, description,
  // method, accuracy, closure) and the CMFSTART record.
  std::function<bool(TMainState&, TextFile&, const std::string& description,
                     const std::vector<std::string>& closure)>
      WriteExpCoreStatements;  // empty: false with "no writer of the core statements"
  std::function<bool(TMainState&, TextFile&)> InsertCMFStartRecord;  // empty: true

  // The version-file dialog (empty: cancelled) and the description of a file.
  std::function<TFileChoiceResult(TMainState&, const TFileChoice&)> RunFileDialog;
  // The description of memo lines (comment mode); empty: "?".
  std::function<std::string(const std::vector<std::string>&)> MemoDescription;
  // Writes a description into memo lines (comment mode); empty: unchanged.
  std::function<void(std::vector<std::string>&, const std::string&)> DescribeMemo;

  // The last simulation.
  std::function<std::string(TMainState&)> SimulationName;  // empty: "ulvosim"
  std::function<std::string(TMainState&)> SimLogName;      // empty: name + ".log"
  std::function<std::string(TMainState&)> SimCmfName;      // empty: name + ".cmf"
  std::function<std::string(TMainState&)> SaveSimsDir;     // empty: ""
  std::function<bool(TMainState&)> UpdatedData;            // empty: false
  std::function<bool(TMainState&)> AccSummaryFlag;         // empty: false
  std::function<void(TMainState&)> ClearAccSummaryFlag;
  std::function<std::vector<std::string>(TMainState&)> InputFileList;  // empty: none
  // Reads the accuracy summary of a log and shows it; false with the reason
  // in the error text.
  std::function<bool(TMainState&, const std::string& log)> ShowAccSummaryOfLog;

  // Model texts of the modules: the model-text file of module k, and the main
  // module's stored-input file. Empty: "".
  std::function<std::string(TMainState&, int k)> ModuleVldFile;
  std::function<std::string(TMainState&)> MainStiFile;

  // Editors and windows of other units.
  std::function<void(TMainState&)> ValidateEditorChoice;
  // The built-in text editor, modal; returns the file name in effect at its close.
  std::function<std::string(TMainState&, const std::string& file, const std::string& caption,
                            int helpContext, bool editable)>
      ShowTextEditor;  // empty: the file unchanged
  std::function<bool(TMainState&)> ShowInspector;  // empty: true
  std::function<void(TMainState&)> FatalProgramError;
  // An open dialog over any file of a folder: "" when cancelled.
  std::function<std::string(TMainState&, const std::string& folder, const std::string& filter,
                            int helpContext, const std::string& title)>
      OpenDialog;
  // A save dialog: "" when cancelled.
  std::function<std::string(TMainState&, const std::string& startFolder, const std::string& name,
                            const std::string& filter, int helpContext, const std::string& title)>
      SaveDialog;
};

// The one set of the running program.
TPageSeams& PageSeams();

// Each calls its seam or gives the quiet answer.
void PgClosureChanged(TMainState& st);
void PgUpdateCaption(TMainState& st);
std::string PgMemoDescription(const std::vector<std::string>& lines);
void PgDescribeMemo(std::vector<std::string>& lines, const std::string& description);
std::string PgSimulationName(TMainState& st);
std::string PgSimLogName(TMainState& st);
std::string PgSimCmfName(TMainState& st);
std::string PgSaveSimsDir(TMainState& st);
bool PgUpdatedData(TMainState& st);
bool PgAccSummaryFlag(TMainState& st);
std::vector<std::string> PgInputFileList(TMainState& st);
std::string PgModuleVldFile(TMainState& st, int k);
std::string PgMainStiFile(TMainState& st);

}  // namespace kx
