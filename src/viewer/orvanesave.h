// How the viewer saves its document: the name asked for or known, the
// question before replacing a file the results did not come from, the
// backup, the history lines, the free-space check, the write, and another
// name after a failure; and the question before the file closes. The
// questions and the dialog are the window's (hooks); tests answer them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/stagedfile.h"
#include "viewer/orvanedoc.h"

namespace kx {

// What the save policy asks of the window; an unset question answers Cancel,
// an unset dialog gives up, the rest do nothing.
struct TOrvaneSaveHooks {
  // The window is busy (on) or free again.
  std::function<void(bool on)> Waiting;
  // The window draws itself before a box about a failure.
  std::function<void()> Settle;
  // The results' save dialog, proposing name in folder; false: cancelled.
  std::function<bool(std::string& name, const std::string& folder)> AskResultsName;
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

  TOrvaneDoc& doc_;
  int backupCounter_ = 0;
  SavedFileId backedUp_;  // the file the last backup was made of, as it was before the save
};

}  // namespace kx
