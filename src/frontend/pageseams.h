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
  // The version-file dialog. Empty: cancelled.
  std::function<TFileChoiceResult(TMainState&, const TFileChoice&)> RunFileDialog;
  // The built-in text editor, modal; returns the file name in effect at its close.
  std::function<std::string(TMainState&, const std::string& file, const std::string& caption,
                            int helpContext, bool editable)>
      ShowTextEditor;  // empty: the file unchanged
  // The information window on sets and variables: false on failure.
  std::function<bool(TMainState&)> ShowInspector;  // empty: true
  // An open dialog over any file of a folder: "" when cancelled.
  std::function<std::string(TMainState&, const std::string& folder, const std::string& filter,
                            int helpContext, const std::string& title)>
      OpenDialog;
  // The built-in results viewer: copying its current table (false with the
  // reason), giving it the focus, closing it. Empty: "No results viewer",
  // nothing, nothing.
  std::function<bool(TMainState&, std::string& err)> CopyPVTable;
  std::function<void(TMainState&)> RefocusPVTable;
  std::function<void(TMainState&)> ClosePPell;
  // Told when the Results page is entered (true) and when a page is left.
  std::function<void(TMainState&, bool showing)> SetResultsPageShowing;
  // The printout of the viewer's table on show. Empty: "No table to print".
  std::function<bool(TMainState&, int linesPerPage, int charsPerLine, const std::string& header,
                     std::vector<std::string>& lines, std::string& err)>
      PrintPVTable;
  // A save dialog: "" when cancelled.
  std::function<std::string(TMainState&, const std::string& startFolder, const std::string& name,
                            const std::string& filter, int helpContext, const std::string& title)>
      SaveDialog;
};

// The one set of the running program.
TPageSeams& PageSeams();

void PgUpdateCaption(TMainState& st);

}  // namespace kx
