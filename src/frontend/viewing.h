// Viewing data and results: the View menu, the Developer views of the work
// folder, and starting the viewer programs and editors with their argument.
#pragma once

#include <string>
#include <vector>

#include "frontend/expfile.h"
#include "frontend/mainstate.h"

namespace kx {

// A start of another program: program path, the argument as passed (already
// quoted when it needs it) and the current folder.
struct TViewLaunch {
  std::string Program, Argument, Folder;
};

// The start of Orvane for an argument ("#file", "%folder" or "file"): false
// with the file to report as missing when the file must exist and does not.
bool OrvaneLaunchFor(const TMainState& st, const std::string& arg, TViewLaunch& out,
                     std::string& missing);
// The start of the external editor chosen by ChosenEd.
bool EditorLaunchFor(const TMainState& st, const std::string& file, bool editable,
                     TViewLaunch& out, std::string& missing);

// Each starts its program without waiting; false (after the messages) when
// the file is missing or the start failed.
bool OpenInOrvane(TMainState& st, const std::string& arg);
bool OpenInEditor(TMainState& st, const std::string& file, bool editable);
bool OpenInPellane(TMainState& st, const std::string& file);
bool OpenInDravik(TMainState& st, const std::string& file);

// Shows a text file in the chosen editor or the built-in one; the file name in
// effect when the built-in editor closed (the file itself otherwise).
std::string OpenTextFile(TMainState& st, const std::string& file, const std::string& caption,
                         int helpContext, bool editable);
std::string OpenTextFileToRead(TMainState& st, const std::string& file,
                               const std::string& caption, int helpContext);
std::string OpenTextFileToEdit(TMainState& st, const std::string& file,
                               const std::string& caption, int helpContext);

// Why a file chosen as "other text file" is refused: 0 not refused, 1 a
// record (header-array) file, 2 an .EXE or .ZIP file.
int OtherTextFileRefusal(const std::string& file);
void OpenOtherTextFile(TMainState& st, const std::string& folder);

// After the parameter text was edited and saved as newFile.
enum class TParamRename { Same, WrongExtension, OtherFolder, Accepted };
TParamRename ParamRenameRule(const std::string& oldFile, const std::string& newFile);
void ParametersText1Click(TMainState& st, TExpPages& pages);

// The last simulation's solution file: the SaveSims copy when there is one.
std::string SolutionFileToView(TMainState& st);

// The items of the View menu that open a file in Orvane read-only.
enum TViewItem : int {
  viBaseCore, viBaseView, viBaseRates, viGEElast, viPEElast,
  viFinalCore, viFinalView, viFinalRates, viDecomp, viVolume, viSets, viCount
};
std::string ViewItemFile(const TMainState& st, int item);
// Orvane with "#" and the item's file.
bool ViewItem(TMainState& st, int item);

// The model-text items of the "VLD files" submenu.
struct TVldItem {
  const char* Caption;      // menu caption
  int Module;               // 0: the main module's stored-input file
  const char* EditorCaption;
  int HelpContext;
};
extern const TVldItem kVldItems[8];
std::string VldItemFile(TMainState& st, int index);
void ViewVldItem(TMainState& st, int index);

struct TViewMenuState {
  bool Changed = false;  // false: the version folder has gone
  bool UpdatedData = false, LogFile = false, Sets = false, Parameters = false,
       Variables = false, AccSummary = false;
  bool PellaneVisible = false, PellaneEnabled = false;
  bool DravikVisible = false, DravikEnabled = false;
  bool Base[5] = {};     // core, view, rates, GE, PE
  bool Updated[6] = {};  // core, view, rates, decomp, volume, XAC
  bool Vld[8] = {};
};
TViewMenuState ViewMenuState(TMainState& st);

void ViewLogFile(TMainState& st);
void ViewXacFile(TMainState& st);
void ViewTempDirText(TMainState& st);
void ViewTempDirHar(TMainState& st);
void SetsandVariables(TMainState& st);
void AccuracySummary(TMainState& st);

}  // namespace kx
