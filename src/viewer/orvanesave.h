// How the viewer saves its document: the name asked for or known, the
// question before replacing a file the results did not come from, the
// backup, the history lines, the free-space check, the write, and another
// name after a failure; the save dialog's name checks and its round; and the
// question before the file closes. The questions and the dialog are the
// window's (hooks); tests answer them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/outputcheck.h"
#include "platform/stagedfile.h"
#include "viewer/orvanedoc.h"

namespace kx {

// What the save dialog shows when it first opens.
struct TSaveDialogSpec {
  std::string Title;   // "Save All as .HAR file"
  std::string Filter;  // "HAR Files (*.har)"
  // A path in the folder it opens in, and the name its name box proposes.
  std::string At, Name;
  // The dialog asks before a name chosen there replaces a file.
  bool AskBeforeReplacing = false;
  int Help = 0;
  // Files no name may be: refused in the dialog, before any question.
  TOwnFiles Own;
};

// One save's dialog, shown by the window as often as the policy asks; every
// name chosen in it passes JudgeDialogName before it closes.
class TSaveNameDialog {
 public:
  virtual ~TSaveNameDialog() = default;
  // False when cancelled, else the name chosen.
  virtual bool Run(std::string& chosen) = 0;
  // The next Run opens in path's folder (path itself when it is a folder),
  // proposing path's file name when propose, else the name box as it was.
  virtual void MoveTo(const std::string& path, bool propose) = 0;
};

// What the save dialog does with a name chosen in it before it closes.
enum class TDialogNameStep {
  Close,         // the name as it was chosen
  CloseAsAsked,  // the name of the file there in other letters, asked about already
  OpenFolder,    // a folder's name: the dialog opens that folder
  StayOpen,      // refused, the user told why
};
// A name without an extension is refused (one ending in a point asks for
// none), then one that accept refuses (the suite's check of a chosen name,
// AcceptChosenName with the dialog's own files, which says why); a name in
// other letters than a file there means that file, after confirmOtherCase
// (false: No). Quotes go from name.
TDialogNameStep JudgeDialogName(std::string& name, const std::function<bool(const std::string& name)>& accept,
                                const std::function<bool(std::string& name)>& confirmOtherCase);

// What the save policy asks of the window; an unset question answers Cancel,
// an unset dialog gives up, the rest do nothing.
struct TOrvaneSaveHooks {
  // The window is busy (on) or free again.
  std::function<void(bool on)> Waiting;
  // The window draws itself before a box about a failure.
  std::function<void()> Settle;
  // The save dialog of one save (the window's file dialog); unset or
  // giving none, no name is chosen.
  std::function<std::unique_ptr<TSaveNameDialog>(const TSaveDialogSpec& spec)> SaveDialog;
  // Stands in for the whole of the results' name round, proposing name in
  // folder; false: cancelled. Unset, AskSaveName's round through SaveDialog.
  std::function<bool(std::string& name, const std::string& folder)> AskResultsName;
  // Files no save may name (the caller's and the window's settings), as
  // they are when a save asks.
  std::function<TOwnFiles()> OwnFiles;
  // Before a named save replaces a file that does not hold these results:
  // Yes replaces it (keeping a backup), No asks for another name.
  std::function<TViewerAnswer(const std::string& name)> AskReplace;
  // Closing a file whose results are unsaved: Yes saves them first.
  std::function<TViewerAnswer()> AskSaveResults;
  // Free bytes where name is to be saved, below 0 with the reason when its
  // disk cannot be asked; unset, the disk's own answer (tests stand in a full disk).
  std::function<std::int64_t(const std::string& name, std::string& reason)> DiskFree;
};

class TOrvaneSaver {
 public:
  explicit TOrvaneSaver(TOrvaneDoc& doc) : doc_(doc) {}
  TOrvaneSaver(const TOrvaneSaver&) = delete;
  TOrvaneSaver& operator=(const TOrvaneSaver&) = delete;
  virtual ~TOrvaneSaver() = default;

  TOrvaneSaveHooks SaveHooks;
  // Where the results go first (the caller's work name), and the name they
  // were last saved as (later saves go there without a dialog).
  std::string ResultsFileName, SavedResultsName;
  // Header-array files written (the caller tells a new file from an older
  // one of the same name by it).
  int HarFilesWritten = 0;
  // A save under SavedResultsName that fails ends there, with no dialog for
  // another name: nobody is there to answer one (a batch run).
  bool NamedSaveOnly = false;

  // beforeWrite, when given, is asked once the name is settled and before
  // anything is written; false gives the save up.
  using TBeforeWrite = std::function<bool(const std::string& name)>;
  // Saves the results as a header-array file: to SavedResultsName when set
  // (asking first when a file there did not come from them), else to a name
  // the dialog gives; a name that cannot be written brings the dialog back.
  // A save given up or failed leaves FileName and the history as they were.
  bool SaveFile(const TBeforeWrite& beforeWrite = {});
  // What Save does: nothing (no file, or one opened read-only), Save As
  // with its choices first (a text data file, or a new file not yet named),
  // else the results' save (SaveFile).
  enum class TSaveStep { Nothing, ChooseFirst, Save };
  TSaveStep SaveStep() const;
  // The folder the save dialogs open in (SaveStartFolder).
  std::string SaveFolder() const;
  // The save dialog's round for a file of type (0..2: SaveTypes) holding
  // extentText ("All", "Current Screen"), proposing name's file name without
  // blanks and with the type's extension in folder (SaveFolder when ""). A
  // chosen name is given the type's extension (told), asked about again when
  // that names a file there and the settings ask before replacing, and
  // refused (told) when it is one of the programs' files or cannot be
  // replaced: each brings the dialog back. False when cancelled.
  bool AskSaveName(std::string& name, int help, int type, const std::string& extentText,
                   const std::string& folder);
  using TWrite = std::function<bool(const std::string& name, std::string& err)>;
  // Save As's round for a write of its own (a header, the file as text, the
  // screen as CSV): the dialog, the backup and write; a failed write is told
  // (lead, the file, the reason) and brings the dialog back. False when cancelled.
  bool SaveThroughDialog(const std::string& name, const std::string& folder, int help, int type,
                         const std::string& extentText, const std::string& lead, const TWrite& write);
  // The current header's name, for the Save As options; "" when none is shown.
  std::string SelectedHeaderName() const;
  // Save As once its options are chosen: the whole file as a header-array
  // file is the results' save (SaveFile); the rest go through the dialog.
  bool SaveAs(int type, int extent);
  // The shown table as a CSV file, through the dialog.
  bool SaveShownTable();
  // The backup of a file about to be saved over, made just before the write,
  // so that it holds what the write replaces; false (with the message) when
  // it cannot be made.
  bool BackupBeforeSave(const std::string& name, std::string& backup);
  // After a good write: the message about the backup it made.
  void TellBackup(const std::string& name, const std::string& backup);
  // After the write: tells of the backup, or takes it back when the write
  // failed. Returns ok.
  bool EndSave(bool ok, const std::string& name, const std::string& backup);
  void RefuseSaveName(const std::string& name);
  // Whether the open file may close: saved, or the user's answer; false
  // keeps it open.
  bool CanCloseOldFile(const TBeforeWrite& beforeWrite = {});
  // Save As's writes: the whole file as a text data file (extent 0), or the
  // current header as a header-array (type 0) or text data file.
  bool WriteSelection(const std::string& name, int type, int extent, std::string& err);

 private:
  // backup: the one made for this save, taken back if the save fails.
  // Writes the open file under FileName, as it is.
  bool SaveHarFile(const std::string& backup);
  void Busy(bool on);
  TOwnFiles OwnFiles() const;

  TOrvaneDoc& doc_;
  int backupCounter_ = 0;
  SavedFileId backedUp_;  // the file the last backup was made of, as it was before the save
};

}  // namespace kx
