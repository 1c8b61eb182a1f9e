#include "editor/edsave.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "editor/edopen.h"
#include "foundations/savename.h"
#include "foundations/vyutil.h"
#include "hardata/tbfilter.h"
#include "platform/inifile.h"
#include "platform/stagedfile.h"
#include "platform/textutil.h"
#include "platform/userfile.h"

namespace kx {
namespace {

constexpr int kBackupsHelp = 88888895;

std::string ClockNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  return std::strftime(buf, sizeof buf, "%H:%M:%S", &local) ? buf : "";
}

// Why no backup of name could be made beside it, its folder named; for a
// full disk, the room that the backup and the new text need together.
std::string NoBackupWhy(int errnum, const std::string& name, std::size_t newBytes) {
  std::string folder = ExtractFolder(name);
  if (folder.empty()) folder = ".";
  if (errnum == ENOSPC || errnum == EDQUOT) {
    const std::int64_t old = std::max<std::int64_t>(GetFileSizeBytes(name), 0);
    return FullDiskWhy(errnum, folder, static_cast<std::uint64_t>(old) + newBytes, false,
                       "with the backup of the older file, ");
  }
  if (errnum == EACCES || errnum == EPERM) {
    const std::string others = errnum == EACCES ? OthersFolderWhy(UserFileTarget(name)) : std::string();
    return others.empty() ? FolderWhy(errnum, folder) : others;
  }
  return BackupWhy(errnum, name);
}

}  // namespace

TAnswer TEditorSaves::Ask(MsgKind kind, const std::string& text, TAskButtons buttons) const {
  return Hooks.Ask ? Hooks.Ask(kind, text, buttons, 0) : TAnswer::Cancel;
}

bool TEditorSaves::Save(TEditorFile& file, const std::string& bytes) {
  const std::string& name = file.FileName;
  const bool exists = SafeFileExists(name);
  if (exists && FileIsReadOnly(name)) {
    ShowMsg(MsgKind::Warning,
            "Existing file: " + name + "\nis READ-ONLY and so cannot be renamed or deleted.\nFile not saved",
            true, kBackupsHelp);
    return false;
  }
  // The backup is a copy of the older file, and the new text takes the
  // file's place only once it is whole on the disk.
  std::string backup;
  if (const int why = exists ? KeepNumberedBackup(name, "quil", backupCounter_, backup) : 0; why != 0) {
    // The backup is a copy: nothing was to be renamed or deleted, so the
    // reason is where the copy goes.
    ShowMsg(MsgKind::Warning,
            "Existing file: " + name + "\ncannot be kept as a backup: " + NoBackupWhy(why, name, bytes.size()) +
                ".\nFile not saved",
            true, kBackupsHelp);
    return false;
  }
  const SavedFileId was = IdOfFileSaved(name);
  std::string err;
  if (!ReplaceFileContents(name, bytes, err)) {
    DropBackupOf(name, backup);
    // The door's message names the file and says why.
    ShowMsg(MsgKind::Error, err + "\nFile not saved");
    return false;
  }
  const auto flash = [&](const std::string& text) {
    if (Hooks.FlashCaption) Hooks.FlashCaption(text);
  };
  // A fifo or a device is written in place: no older version was kept.
  if (exists && backup.empty()) {
    flash("Saved " + ExtractFileName(name) + " - no old version kept");
  } else if (exists) {
    // Written in place (a teammate's file, a file of several names), the
    // file stayed where it was and the backup is a copy of it.
    flash("Saved " + ExtractFileName(name) +
          (WrittenInPlace(was, name) ? " - old version copied to " : " - old version renamed to ") +
          ExtractFileName(backup));
    backupLog_ += "\n" + ClockNow() + " Old version of " + name + " saved as: " + backup;
  }
  file.FileAge = GetFileDateTime(name);
  file.Modified = false;
  return true;
}

bool TEditorSaves::MayClose(const TEditorFile& file, const std::function<bool()>& save) {
  if (!file.Modified) return true;
  const TAnswer a = Ask(MsgKind::Warning,
                        "File \"" + file.FileName + "\" has changed.\nDo you wish to save the changes ?",
                        TAskButtons::YesNoCancel);
  if (a == TAnswer::Cancel) return false;
  return a != TAnswer::Yes || save();
}

std::string TEditorSaves::ReadOnlyPageRefusal(const std::string& name) {
  return "Please choose another name. The current file " + name +
         " is open read-only; to save it under its own name, choose Options > Switch off read-only first.";
}

bool TEditorSaves::AcceptTypedName(std::string& chosen) {
  chosen.erase(std::remove(chosen.begin(), chosen.end(), '"'), chosen.end());
  const std::string file = ExtractFileName(chosen);
  if (!file.empty() && file.back() == '.') {
    chosen.pop_back();  // a final dot asks for no extension
  } else if (file.find('.') == std::string::npos) {
    ShowMsg(MsgKind::Error,
            "You must explicitly type in the extension (or 3-letter suffix) for the file name\n"
            "If you want no extension, terminate the file name with a period (dot).\n"
            "Click Help for more information",
            true, 4538193);
    return false;
  }
  // Saved, the page is reopened under its new name: a name the editor
  // refuses to show would close the page with nothing in its place.
  if (const std::string why = UnviewableWhy(chosen); !why.empty()) {
    ShowMsg(MsgKind::Error, why + "\nChoose another name.");
    return false;
  }
  return true;
}

std::string TEditorSaves::SaveAsFilter() {
  return "Text files|" + GetExtFilter() +
         "|Veldo files(*.vld)|*.VLD|CMF files(*.cmf)|*.CMF|HTML files(*.ht*)|*.HT*|"
         "Backups|*.BAK|All files|*.*";
}

TSaveAsResult TEditorSaves::SaveAs(TEditorFile& file, bool readOnly, const std::string& bytes,
                                   const TSaveAsDialog& dialog) {
  std::string chosen, start = file.FileName;
  bool failed = false;
  for (;;) {
    chosen = dialog ? dialog(start, SaveAsFilter(), AcceptTypedName) : std::string();
    if (chosen.empty()) return failed ? TSaveAsResult::Failed : TSaveAsResult::Cancelled;
    if (readOnly && SameTextAscii(chosen, file.FileName)) {
      // The page is what is read-only, not always the file: say which file,
      // and how to save over it.
      if (Ask(MsgKind::Warning, ReadOnlyPageRefusal(file.FileName), TAskButtons::OkCancel) == TAnswer::Ok)
        continue;
      return TSaveAsResult::Cancelled;
    }
    // A name in other letters means the file there: asked about, then written
    // under its own name.
    const std::string there = UserFileName(chosen);
    if (there != chosen) {
      if (Ask(MsgKind::Warning, ExtractFileName(there) + " already exists.\nDo you want to replace it?",
              TAskButtons::YesNo) != TAnswer::Yes)
        continue;
      chosen = there;
    }
    // A save that fails leaves the page with the file it had: the next save
    // goes where it went before, not to a name that was never written. The
    // dialog comes back at the name that failed, its reason told.
    const std::string oldName = file.FileName;
    file.SetName(chosen);
    if (Save(file, bytes)) break;
    file.SetName(oldName);
    failed = true;
    start = chosen;
  }
  struct stat st{};
  const bool plain = ::stat(chosen.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  return plain ? TSaveAsResult::Saved : TSaveAsResult::SavedAsStream;
}

void TEditorSaves::ShowBackups() const {
  if (backupLog_.empty())
    ShowMsg(MsgKind::Information, "No backups produced during this Quillet session", true, kBackupsHelp);
  else
    ShowMsg(MsgKind::Information, "Backups:" + backupLog_, true, kBackupsHelp);
}

}  // namespace kx
