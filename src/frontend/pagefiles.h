// The closure and shock pages: page changes, the Tools and File menus, the
// closure (.CLS) and shock (.SHF) files, the two dialogs through which every
// version file is chosen or named, and the printed text of a page.
#pragma once

#include <string>
#include <vector>

#include "frontend/expfile.h"
#include "frontend/mainstate.h"

namespace kx {

struct SimTab;

// Page indexes of the main window's book.
enum TMainPage : int {
  pgTitle = 0, pgMorlane = 1, pgVersion = 2, pgClosure = 3, pgShocks = 4, pgSolve = 5,
  pgResults = 6
};

// The full path of the chosen file or folder; "" when cancelled or when
// nothing is there to choose.
std::string ChooseFileToLoad(TMainState& st, const std::string& folder, const std::string& ext,
                             bool folders, int helpContext, const std::string& title);
// Naming mode: proposes "NEW" + the first free number and the description.
// True with the path (folder, name as typed, extension in upper case) and the
// edited description; false when cancelled.
bool ChooseFileToSave(TMainState& st, const std::string& folder, const std::string& ext,
                      int helpContext, std::string& description, const std::string& title,
                      std::string& path);

// Writes lines to a new file beside path and renames it over path; a failure
// leaves any old file intact. False with the reason in err.
bool WriteLinesReplacing(const std::string& path, const std::vector<std::string>& lines,
                         std::string& err);

// The file commands of the Closure and Shocks pages.
void SaveClosureBtnClick(TMainState& st, TExpPages& pages);
void SaveShockFileButtonClick(TMainState& st, TExpPages& pages);
void LoadClosureBtnClick(TMainState& st, TExpPages& pages);
void LoadShockFileButtonClick(TMainState& st, TExpPages& pages);
// Replaces the shock list by the lines of the file; false (list untouched)
// when it cannot be opened.
bool LoadShockFile(TMainState& st, TExpPages& pages, const std::string& path);
void ClearShocksButtonClick(TMainState& st, TExpPages& pages);

// Entering a page: false when the window must step back to the page left
// (the Results page before any solve).
bool EnterResultsPage(TMainState& st);
// Pages whose text can be copied and printed.
bool CanCopyPage(int page);

struct TToolsMenuState {
  bool Changed = false;  // false: the version folder has gone, nothing changes
  bool DevurOzuEnabled = false;
  bool ClosureItemsVisible = false;
  bool ShockItemsVisible = false;
};
TToolsMenuState ToolsMenuState(TMainState& st, int page);

struct TFileMenuState {
  bool SaveOutputsEnabled = false;
  bool ExportEnabled = false;
  bool PrintEnabled = false;
  std::string PrintCaption;
};
// pageCaption: the caption of the page in front.
TFileMenuState FileMenuState(TMainState& st, int page, const std::string& pageCaption);

// Help topic of "Current Page".
inline int PageHelpContext(int page) { return 598 + page; }

// The printed text: the header line, the title and the memo's lines, or the
// viewer's table in pages of linesPerPage lines of at most charsPerLine
// characters ("\f" starts a new page). False with the reason in err.
std::string PrintHeaderLine(const std::string& dateTime);
std::string PrintTitle(int page);  // "" for a page without printed text
std::vector<std::string> PrintMemoLines(const std::string& header, const std::string& title,
                                        const std::vector<std::string>& memo);
bool PrintTableLines(const SimTab& table, int linesPerPage, int charsPerLine,
                     const std::string& header, const std::string& title,
                     std::vector<std::string>& out, std::string& err);
// Lines per page and characters per line from the printer font's metrics.
int PrintLinesPerPage(int pageHeight, int charHeight);
int PrintCharsPerLine(int pageWidth, int avgCharWidth);

}  // namespace kx
