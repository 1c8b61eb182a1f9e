// How the editor writes a page's text to its file: the backup of the older
// file (quilNNN.bak, numbered for the whole run), the refusals and their
// texts, Save As with its questions, and the question before a modified page
// closes. The window hands over the page's text as its file's bytes and
// fills in the hooks.
#pragma once

#include <functional>
#include <string>

#include "editor/edfile.h"

namespace kx {

struct TOwnFiles;

struct TSaveHooks {
  TAskHook Ask;  // unset: every question is cancelled
  // The window's caption for a while: what a save did.
  std::function<void(const std::string&)> FlashCaption;
};

// The Save As dialog: shows the file name and filter; accept judges a name
// typed there (and may change it) while the dialog stays open. Returns a name
// that AcceptChosenName took, "" when cancelled.
using TSaveAsDialog = std::function<std::string(const std::string& startName, const std::string& filter,
                                                const std::function<bool(std::string&)>& accept)>;

// Saved: a file holds the text; SavedAsStream: a fifo or a device took it as
// it came, and nothing can be read back.
enum class TSaveAsResult { Cancelled, Failed, Saved, SavedAsStream };

class TEditorSaves {
 public:
  TSaveHooks Hooks;

  // Writes bytes over file's file, the older file kept as the next quilNNN.bak
  // beside it; the file is at no moment missing under its name. False, having
  // said why, when the file is read-only, no backup can be made or the bytes
  // cannot be written (the old file then stays as it was). Saved, the page
  // is no longer modified.
  bool Save(TEditorFile& file, const std::string& bytes);
  // A modified page that closes: the user is asked to save it. False keeps
  // the page open: Cancel, or a save (save) that failed.
  bool MayClose(const TEditorFile& file, const std::function<bool()>& save);
  // Asks for a name until one is taken, then saves bytes under it: the page's
  // own name is refused while the page is read-only, a name in other letters
  // than a file there means that file and is asked about. A save that fails
  // leaves file with the name it had and brings the dialog back at the name
  // that failed; Failed when it is then cancelled.
  TSaveAsResult SaveAs(TEditorFile& file, bool readOnly, const std::string& bytes, const TSaveAsDialog& dialog);
  // A name typed in the Save As dialog: quotes go, an extension is required
  // (a final dot asks for none and goes), and a name the editor refuses to
  // show (UnviewableWhy) is refused: the page is reopened under the name.
  static bool AcceptTypedName(std::string& chosen);
  // Why Save As refuses a read-only page's own name (name), and what to do.
  static std::string ReadOnlyPageRefusal(const std::string& name);
  static std::string SaveAsFilter();

  // "\nhh:mm:ss Old version of NAME saved as: BACKUP" for each backup made.
  const std::string& BackupLog() const { return backupLog_; }
  void ShowBackups() const;

 private:
  TAnswer Ask(MsgKind kind, const std::string& text, TAskButtons buttons) const;

  int backupCounter_ = 0;  // the last backup number tried
  std::string backupLog_;
};

}  // namespace kx
