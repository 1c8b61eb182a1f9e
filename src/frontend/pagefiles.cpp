/*
 * Does the work behind the buttons and menus for closure and shock files, the results page and
 * printing. Loads and saves go through the two Choose functions, which fill a TFileChoice and pass
 * it to the file dialog held in PageSeams. Text then moves between the panes of TExpPages and a
 * file as a list of lines. The button handlers check the version folder before they show a file
 * dialog. The print functions only prepare lines and sizes for a caller to print.
 */
#include "frontend/pagefiles.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "frontend/fileform.h"
#include "frontend/guards.h"
#include "frontend/pageseams.h"
#include "frontend/shockpage.h"
#include "frontend/smallwin.h"
#include "hardata/simtab.h"
#include "platform/pathcase.h"
#include "platform/userfile.h"
#include "platform/textutil.h"

namespace kx {

// An empty result stands for a cancelled choice, an empty name or no dialog installed; callers
// just test for that.
std::string ChooseFileToLoad(TMainState& st, const std::string& folder, const std::string& ext,
                             bool folders, int helpContext, const std::string& title) {
  auto& run = PageSeams().RunFileDialog;
  if (!run) return {};
  TFileChoice c;
  c.Folder = StripTrailingBackslash(folder);
  c.Ext = ext;
  c.Folders = folders;
  c.HelpContext = helpContext;
  c.Title = title;
  const TFileChoiceResult r = run(st, c);
  if (!r.Ok || r.Name.empty()) return {};
  return JoinPath(c.Folder, r.Name);
}

bool ChooseFileToSave(TMainState& st, const std::string& folder, const std::string& ext,
                      int helpContext, std::string& description, const std::string& title,
                      std::string& path) {
  path.clear();
  auto& run = PageSeams().RunFileDialog;
  if (!run) return false;
  TFileChoice c;
  c.Naming = true;
  c.Folder = StripTrailingBackslash(folder);
  c.Ext = UpperAscii(ext);
  c.HelpContext = helpContext;
  c.Title = title;
  // The proposal is built from Folder and the upper-case Ext, so both must be set first.
  c.ProposedName = ProposeNewName(c.Folder, c.Ext);
  c.Description = description;
  const TFileChoiceResult r = run(st, c);
  // Up to here description is untouched, so a cancelled dialog leaves the caller's text alone,
  // with path empty.
  if (!r.Ok || r.Name.empty()) return false;
  // The file there under the name in other letters is the one meant.
  path = UserFileName(JoinPath(c.Folder, r.Name + c.Ext));
  description = r.Description;
  return true;
}

bool WriteLinesReplacing(const std::string& path, const std::vector<std::string>& lines,
                         std::string& err) {
  // The user's-file door: the older file stays until the new one is whole;
  // a write that failed puts nothing in place, and the close says why.
  TextFile f;
  if (!TxtCreate(f, path, err)) {
    err = WithoutRoutineTrace(err);
    return false;
  }
  // A failed line only ends the loop; TxtClose still has to run, and its result decides between
  // success and failure.
  for (const auto& l : lines)
    if (!f.WriteLine(l)) break;
  if (!TxtClose(f, err)) {
    err = WithoutRoutineTrace(err);
    return false;
  }
  return true;
}

namespace {

// Holds what differs between the two kinds of file, so that SaveMemoFile can serve both.
struct TMemoFileKind {
  bool closure;
  const char* emptyText;
  int helpContext;
  const char* ext;
  const char* saveTitle;
};
constexpr TMemoFileKind kClosureFile{true, "No closure to save", 601, ".CLS", "Save Closure File"};
constexpr TMemoFileKind kShockFile{false, "No Shocks to save", 9739, ".SHF", "Save Shock File"};

// An empty pane or a version that may not be written ends the save before the user is asked for a
// name. The pane gets the new lines only after the write succeeded.
void SaveMemoFile(TMainState& st, TExpPages& pages, const TMemoFileKind& k) {
  if (!CheckVersionFolder(st)) return;
  std::vector<std::string> lines = k.closure ? pages.ClosureLines() : pages.ShockLines();
  if (lines.empty()) {
    ShowMsg(MsgKind::Error, k.emptyText, true, k.helpContext);
    return;
  }
  if (!st.VersionWritable) {
    ShowMsg(MsgKind::Information, "Not allowed to save version files", true, 333304);
    return;
  }
  std::string description = MemoDescription(lines, true);
  std::string path;
  if (!ChooseFileToSave(st, st.VersionDir, k.ext, k.helpContext, description, k.saveTitle, path))
    return;
  // The description from the dialog goes into the lines before they are written, so the file and
  // then the pane both carry it.
  DescribeMemo(lines, description);
  std::string err;
  if (!WriteLinesReplacing(path, lines, err)) {
    // The pane keeps the user's text as it was: the file was not saved.
    ShowMsg(MsgKind::Error, WithoutRoutineTrace(err), true, k.helpContext);
    return;
  }
  if (k.closure)
    pages.SetClosureLines(lines);
  else
    pages.SetShockLines(lines);
}

}  // namespace

void SaveClosureBtnClick(TMainState& st, TExpPages& pages) { SaveMemoFile(st, pages, kClosureFile); }
void SaveShockFileButtonClick(TMainState& st, TExpPages& pages) {
  SaveMemoFile(st, pages, kShockFile);
}

void LoadClosureBtnClick(TMainState& st, TExpPages& pages) {
  if (!CheckVersionFolder(st)) return;
  const std::string path =
      ChooseFileToLoad(st, st.VersionDir, ".CLS", false, 601, "Load Closure File");
  if (!path.empty()) {
    std::vector<std::string> lines;
    TextFile f;
    std::string err;
    if (TxtOpen(f, path, err)) {
      std::string line;
      while (f.ReadLine(line)) lines.push_back(line);
      TxtClose(f, err);
      pages.SetClosureLines(lines);
    } else {
      ShowMsg(MsgKind::Error, "Cannot open file\r\n" + path, true, 601);
    }
  }
  // Runs whether a file was loaded, the choice was cancelled or the open failed, with the lines
  // the pane then holds.
  ClosureChanged(st, pages.ClosureLines());
}

// Takes a path rather than asking, so the button handler only adds the dialog. A file that cannot
// be opened leaves the pane's list as it was and marks nothing changed.
bool LoadShockFile(TMainState& st, TExpPages& pages, const std::string& path) {
  TextFile f;
  std::string err;
  if (!TxtOpen(f, path, err)) {
    ShowMsg(MsgKind::Error, "Cannot open file\r\n" + path, true, 8844);
    return false;
  }
  std::vector<std::string> lines;
  std::string line;
  while (f.ReadLine(line)) lines.push_back(line);
  TxtClose(f, err);
  pages.SetShockLines(lines);
  MarkChanged(st, "Shocks list");
  return true;
}

void LoadShockFileButtonClick(TMainState& st, TExpPages& pages) {
  if (!CheckVersionFolder(st)) return;
  const std::string path =
      ChooseFileToLoad(st, st.VersionDir, ".SHF", false, 8844, "Load Shock File");
  if (!path.empty()) LoadShockFile(st, pages, path);
}

void ClearShocksButtonClick(TMainState& st, TExpPages& pages) {
  pages.SetShockLines({});
  MarkChanged(st, "Shocks list");
}

// Missing results bar the page; outdated ones only bring a warning, and the user still gets in.
bool EnterResultsPage(TMainState& st) {
  if (!st.ResultsExist) {
    ShowLuskMessage(" Sorry !", "You must solve before viewing results", PageHelpContext(pgResults));
    return false;
  }
  if (!st.ResultsCurrent)
    ShowMsg(MsgKind::Warning,
            OutdatedResultsSubject(st) + " was changed:\r\nresults have not been updated\r\nto reflect latest settings.",
            true, 333864);
  return true;
}

bool CanCopyPage(int page) {
  return page == pgMorlane || page == pgVersion || page == pgClosure || page == pgShocks ||
         page == pgResults;
}

TToolsMenuState ToolsMenuState(TMainState& st, int page) {
  TToolsMenuState s;
  // When the folder check says no, the state goes back with its default values.
  if (!CheckVersionFolder(st)) return s;
  OldJobStillRunning(st);
  s.Changed = true;
  s.DevurOzuEnabled = st.VersionWritable;
  s.ClosureItemsVisible = page == pgClosure;
  s.ShockItemsVisible = page == pgShocks;
  return s;
}

TFileMenuState FileMenuState(TMainState& st, int page, const std::string& pageCaption) {
  TFileMenuState s;
  OldJobStillRunning(st);
  s.SaveOutputsEnabled = s.ExportEnabled = st.UpdatedDataFlag;
  s.PrintEnabled = CanCopyPage(page);
  s.PrintCaption = s.PrintEnabled ? "&Print " + pageCaption : "Can't print this page";
  return s;
}

std::string PrintHeaderLine(const std::string& dateTime) { return "Morlane Printout, " + dateTime; }

std::string PrintTitle(int page) {
  switch (page) {
    case pgMorlane: return "Morlane information";
    case pgVersion: return "Version information";
    case pgClosure: return "Closure information";
    case pgShocks: return "Shocks List";
    // Pages without a title here, the results page among them, get an empty string.
    default: return {};
  }
}

std::vector<std::string> PrintMemoLines(const std::string& header, const std::string& title,
                                        const std::vector<std::string>& memo) {
  std::vector<std::string> out{header, title};
  out.insert(out.end(), memo.begin(), memo.end());
  return out;
}

bool PrintTableLines(const SimTab& table, int linesPerPage, int charsPerLine,
                     const std::string& header, const std::string& title,
                     std::vector<std::string>& out, std::string& err) {
  // The table writer writes a text file; the printer takes its lines.
  std::string tmp;
  int counter = 0;
  NewTempFileName(counter, tmp);
  if (tmp.empty()) {
    err = "No temporary file for printing";
    return false;
  }
  // Deletes the temporary file on every way out from here. It is declared before f and so
  // destroyed after it, when the stream object is gone.
  struct Remove {
    std::string p;
    ~Remove() { std::remove(p.c_str()); }
  } remover{tmp};
  TextFile f;
  if (!TxtCreate(f, tmp, err)) return false;
  if (!WriteSimTabAsText(table, f, linesPerPage, charsPerLine, header, title, err)) {
    std::string ignored;
    // The close error goes into a throwaway string, so err keeps the table writer's reason.
    TxtClose(f, ignored);
    return false;
  }
  if (!TxtClose(f, err)) return false;
  if (!TxtOpen(f, tmp, err)) return false;
  out.clear();
  std::string line;
  while (f.ReadLine(line)) out.push_back(line);
  return TxtClose(f, err);
}

// A page height of 6600 with characters 100 high gives 66 - 6 = 60 lines; a character height of 0
// gives 0 instead of a division by zero.
int PrintLinesPerPage(int pageHeight, int charHeight) {
  return charHeight > 0 ? pageHeight / charHeight - 6 : 0;
}
// Rounds down: a width of 4850 at 80 a character gives 60.
int PrintCharsPerLine(int pageWidth, int avgCharWidth) {
  return avgCharWidth > 0 ? pageWidth / avgCharWidth : 0;
}

}  // namespace kx
