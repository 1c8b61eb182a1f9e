#include "viewer/orvanesave.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundations/msgsink.h"
#include "foundations/savename.h"
#include "foundations/vyutil.h"
#include "hardata/rdkaltxt.h"
#include "platform/outputcheck.h"
#include "platform/pathcase.h"
#include "platform/pathjoin.h"
#include "platform/userfile.h"
#include "viewer/taboutput.h"

namespace kx {

TDialogNameStep JudgeDialogName(std::string& name, const std::function<bool(const std::string& name)>& accept,
                                const std::function<bool(std::string& name)>& confirmOtherCase) {
  // A folder's name opens the folder, as a save dialog does; it is no file name
  // lacking its extension.
  std::error_code ec;
  if (!name.empty() && std::filesystem::is_directory(name, ec)) return TDialogNameStep::OpenFolder;
  // Linux never hides extensions: the short text, with OK only.
  if (!SaveNameHasExtension(name)) {
    ShowMsg(MsgKind::Error, kNeedExtensionText);
    return TDialogNameStep::StayOpen;
  }
  // The programs' files are refused before a question about replacing them.
  if (accept && !accept(name)) return TDialogNameStep::StayOpen;
  // A name in other letters means the file there, asked about first.
  const std::string typed = name;
  if (confirmOtherCase && !confirmOtherCase(name)) return TDialogNameStep::StayOpen;
  return name == typed ? TDialogNameStep::Close : TDialogNameStep::CloseAsAsked;
}

TOwnFiles TOrvaneSaver::OwnFiles() const { return SaveHooks.OwnFiles ? SaveHooks.OwnFiles() : TOwnFiles{}; }

TOrvaneSaver::TSaveStep TOrvaneSaver::SaveStep() const {
  if (doc_.ReadOnlyFile || !doc_.FData) return TSaveStep::Nothing;
  return doc_.FromTextFile || doc_.FileName == "NoName.HAR" ? TSaveStep::ChooseFirst : TSaveStep::Save;
}

std::string TOrvaneSaver::SaveFolder() const {
  return SaveStartFolder(doc_.FileName, ResultsFileName, doc_.DefPath);
}

bool TOrvaneSaver::AskSaveName(std::string& name, int help, int type, const std::string& extentText,
                               const std::string& folder) {
  if (type < 0 || type > 2) type = 0;
  const TSaveType& st = SaveTypes[static_cast<std::size_t>(type)];
  TSaveDialogSpec spec;
  RemoveBlanks(ExtractFileName(name), spec.Name);
  FixSaveExtension(spec.Name, type);
  spec.Title = std::string("Save ") + extentText + " as " + st.DefaultExt + " file";
  const std::string filt = st.Filter;
  const auto bar = filt.find('|');
  spec.Filter = filt.substr(0, bar) + " (" + filt.substr(bar + 1) + ")";
  spec.At = JoinPath(folder.empty() ? SaveFolder() : folder, "x");
  spec.AskBeforeReplacing = doc_.PromptOverWrite;
  spec.Help = help;
  spec.Own = OwnFiles();
  const std::unique_ptr<TSaveNameDialog> dlg = SaveHooks.SaveDialog ? SaveHooks.SaveDialog(spec) : nullptr;
  if (!dlg) return false;
  for (;;) {
    std::string chosen;
    if (!dlg->Run(chosen)) return false;
    chosen.erase(std::remove(chosen.begin(), chosen.end(), '"'), chosen.end());
    const std::string typed = chosen;
    const std::string msg = FixSaveExtension(chosen, type);
    if (!msg.empty())
      ShowMsg(MsgKind::Warning, "File extension changed, file will be saved as:\r\n" + chosen + "\r\n" + msg);
    // The dialog asked about the name typed: the file the new extension names
    // is asked about itself.
    struct stat there{};
    if (chosen != typed && doc_.PromptOverWrite && ::lstat(chosen.c_str(), &there) == 0 &&
        AskMsg(MsgKind::Warning, ExtractFileName(chosen) + " already exists.\r\nDo you want to replace it?",
               kMbYes | kMbNo) != kMbYes) {
      dlg->MoveTo(chosen, false);
      continue;
    }
    // A name that the extension's fix turned into one of the programs' files.
    if (!AcceptChosenName(chosen, OwnFiles())) {
      dlg->MoveTo(chosen, false);
      continue;
    }
    if (!CanReplaceFile(chosen)) {
      RefuseSaveName(chosen);
      // Back where the refused name was, to pick another beside it or move on.
      dlg->MoveTo(chosen, true);
      continue;
    }
    name = chosen;
    return true;
  }
}

bool TOrvaneSaver::SaveThroughDialog(const std::string& name, const std::string& folder, int help, int type,
                                     const std::string& extentText, const std::string& lead, const TWrite& write) {
  // The name is taken by writing it: one the write refuses is told, with the
  // file and the reason, and the dialog comes back at it.
  auto writeIt = [&](std::string& chosen) {
    std::string backup;
    if (!BackupBeforeSave(chosen, backup)) return false;
    std::string err;
    bool ok = false;
    Busy(true);
    auto work = [&] { ok = write(chosen, err); };
    if (doc_.DocHooks.RunWork)
      doc_.DocHooks.RunWork(work);
    else
      work();
    Busy(false);
    if (EndSave(ok, chosen, backup)) return true;
    ShowMsg(MsgKind::Error, SaveFailureText(chosen, err, lead), true, help);
    return false;
  };
  auto ask = [&](const std::string& start) {
    std::string chosen = ExtractFileName(start);
    return AskSaveName(chosen, help, type, extentText, PathFolderPart(start)) ? chosen : std::string();
  };
  return !ChooseSaveAsName(JoinPath(folder, name), writeIt, OwnFiles(), ask).empty();
}

std::string TOrvaneSaver::SelectedHeaderName() const {
  return doc_.HeadNo > 0 && doc_.CurHead ? HeaderNameTrimmed(doc_.CurHead->Name) : std::string();
}

bool TOrvaneSaver::SaveAs(int type, int extent) {
  if (extent == 0 && type == 0) return SaveFile();
  if (type < 0 || type > 1) return false;  // no writer for the rest: the choice is never offered
  const std::string name = extent == 1 ? SelectedHeaderName() + SaveTypes[static_cast<std::size_t>(type)].DefaultExt
                                       : ExtractFileName(doc_.FileName);
  return SaveThroughDialog(name, SaveFolder(), 65592, type, extent == 1 ? "Selected Header" : "All",
                           "Cannot save file", [&](const std::string& chosen, std::string& err) {
                             return WriteSelection(chosen, type, extent, err);
                           });
}

bool TOrvaneSaver::SaveShownTable() {
  const TTableAccess* table = doc_.ShownTab;
  if (table == nullptr) return false;
  doc_.CheckDefPath();
  const std::string name = doc_.ScreenState == 2 && doc_.CurHead ? HeaderNameTrimmed(doc_.CurHead->Name) + ".csv"
                                                                 : std::string("contents.csv");
  return SaveThroughDialog(name, SaveFolder(), 65572, 1, "Current Screen", "Can't Save File",
                           [&](const std::string& chosen, std::string& err) {
                             return SaveTableAsCSV(*table, ExportFlags(doc_.ExportOpts), chosen, err);
                           });
}

void TOrvaneSaver::Busy(bool on) {
  if (SaveHooks.Waiting) SaveHooks.Waiting(on);
}

bool TOrvaneSaver::SaveFile(const TBeforeWrite& beforeWrite) {
  TOrvaneDoc& d = doc_;
  if (!d.FData) return true;
  if (d.ReadOnlyFile) return false;
  d.CheckDefPath();
  bool named = !SavedResultsName.empty();
  const std::string start = named ? SavedResultsName : ResultsFileName;
  std::string proposed = ExtractFileName(start);
  std::string folder = SaveStartFolder(std::string(), start, d.DefPath);
  // A save that fails or is given up leaves the open file's name and its
  // history as they were: the file keeps no line about a save that never was.
  const std::string openName = d.FileName;
  THeadRec* const hs = d.FData->XXHS.get();
  const std::int32_t histLines = hs ? hs->NStrings : 0;
  auto giveUp = [&] {
    d.FileName = openName;
    if (hs && hs->NStrings > histLines) hs->NStrings = histLines;
    return false;
  };
  // A name chosen in the dialog that cannot be written brings the dialog back
  // (another folder, another name); only its Cancel gives up, and then the
  // results count as not saved. A named save that fails goes on to the
  // dialog likewise, where someone can answer it.
  for (;;) {
    std::string backup;
    bool replacing = false;
    if (named) {
      // A file there in other letters is the one asked about and written.
      d.FileName = UserFileName(SavedResultsName);
      // A file of that name that these results did not come from (a batch
      // run's result kept open, an older file) is replaced only when the
      // user says so, and then with a backup.
      if (!NamedSaveOnly && SafeFileExists(d.FileName) && !SameFilePath(d.FileName, d.WrittenAs)) {
        const TViewerAnswer a = SaveHooks.AskReplace ? SaveHooks.AskReplace(d.FileName) : TViewerAnswer::Cancel;
        if (a == TViewerAnswer::Cancel) return giveUp();
        if (a == TViewerAnswer::No) {
          named = false;
          continue;
        }
        replacing = true;
      }
    } else {
      d.FileName = proposed;
      const bool chosen = SaveHooks.AskResultsName ? SaveHooks.AskResultsName(d.FileName, folder)
                                                   : AskSaveName(d.FileName, 0, 0, "Dravik calculations", folder);
      if (!chosen) return giveUp();
    }
    // Later saves of the results go over their own file without a backup.
    if ((!named || replacing) && !BackupBeforeSave(d.FileName, backup)) {
      proposed = ExtractFileName(d.FileName);
      folder = PathFolderPart(d.FileName);
      giveUp();
      if (named && NamedSaveOnly) return false;
      named = false;
      continue;
    }
    if (beforeWrite && !beforeWrite(d.FileName)) {
      DropBackupOf(d.FileName, backup);
      return giveUp();
    }
    std::string err;
    bool ok = AddHistLine(hs, "Saved by Orvane at " + ViewerNowText() + " as file:", err) &&
              AddHistLine(hs, "  " + d.FileName, err);
    if (ok && !backup.empty()) ok = AddHistLine(hs, "Previous version saved as: " + backup, err);
    if (!ok) ShowViewerProgramError("Problem adding History", err, 10023);
    if (SaveHarFile(backup)) {
      SavedResultsName = d.FileName;
      TellBackup(d.FileName, backup);
      return true;
    }
    proposed = ExtractFileName(d.FileName);
    folder = PathFolderPart(d.FileName);
    giveUp();
    if (named && NamedSaveOnly) return false;
    named = false;
  }
}

bool TOrvaneSaver::SaveHarFile(const std::string& backup) {
  TOrvaneDoc& d = doc_;
  const std::string& name = d.FileName;
  // A save that fails takes back the backup made for it before any box
  // about the failure: a run that ends at the box leaves no backup behind.
  auto dropBackup = [&] { DropBackupOf(name, backup); };
  Busy(true);
  const std::string creator = OrvaneCreatorText(d.CallerName);
  std::string reason, failure;
  const std::int64_t expected = EstimateHarFileBytes(d.FData);
  const std::int64_t free =
      SaveHooks.DiskFree ? SaveHooks.DiskFree(name, reason) : DiskFreeForFile(name, reason);
  if (free < 0) {
    dropBackup();
    ShowMsg(MsgKind::Error, "Cannot save file \"" + name + "\" , reason:\r\n" + reason);
    failure = "Cannot save file " + name + ": " + (reason.empty() ? "its disk cannot be found" : reason);
  } else if (expected > free) {
    dropBackup();
    ShowMsg(MsgKind::Error, "Insufficient diskspace to save file:\r\n" + name + "\r\n" +
                                "Estimated space needed = " + std::to_string(expected) + " bytes." + "\r\n" +
                                "Free disk space = " + std::to_string(free) + " bytes.");
    failure = "Cannot save file " + name + ": its disk has too little free space for it";
  } else {
    std::string headName, err;
    // What a killed save of an earlier run left in the folder goes first.
    RemoveDeadSaveTemps(PathFolderPart(name));
    if (d.ForcePreferredFormatWrites) d.FData->NewFujitsu = d.FujitsuPreferred;
    if (WriteHarFile(name, creator, ViewerNowText(), d.FData, headName, err)) {
      ++HarFilesWritten;
      if (d.FData == d.OrigData.get()) {
        d.WrittenAs = name;
        d.Modified = false;
        d.FileDate = std::max(d.FileDate, GetFileDateTime(name));
      }
      Busy(false);
      if (!HeaderNameTrimmed(headName).empty())
        ShowMsg(MsgKind::Warning, "Incomplete labelling information was not saved for header " + headName, true,
                10078);
      return true;
    }
    dropBackup();
    Busy(false);
    if (SaveHooks.Settle) SaveHooks.Settle();
    // The reason and what to do, in words: the writer's trace of routine
    // names tells a user nothing.
    ShowMsg(MsgKind::Error, SaveFailureText(name, err), true, 65592);
    return false;
  }
  Busy(false);
  if (SaveHooks.Settle) SaveHooks.Settle();
  ShowMsg(MsgKind::Error, SaveFailureText(name, failure, "Can't save file"), true, 65592);
  return false;
}

void TOrvaneSaver::RefuseSaveName(const std::string& name) {
  // What is known is said plainly; the guesses only where nothing is.
  const std::string why = ReplaceRefusal(name);
  ShowMsg(MsgKind::Error,
          "You must use a different name.\r\nThe file \"" + name + "\"" +
              (why.empty() ? std::string("\r\nmay be read-only,\r\nor in use by another program.")
                           : "\r\ncannot be saved: " + AsSentence(why)),
          true, 65593);
}

bool TOrvaneSaver::BackupBeforeSave(const std::string& name, std::string& backup) {
  std::string why;
  backedUp_ = IdOfFileSaved(name);
  if (MakeBackupFile(name, backup, backupCounter_, &why)) return true;
  // A file that could be replaced but not kept first (a full disk) is not
  // saved, and the user is told why.
  if (!why.empty())
    ShowMsg(MsgKind::Error,
            "Can't Save File " + name + ": its older version could not be kept as a backup first: " + why +
                ".\nChoose another folder or name.",
            true, 10023);
  else
    RefuseSaveName(name);
  return false;
}

void TOrvaneSaver::TellBackup(const std::string& name, const std::string& backup) {
  // Told once the save is done: a run that ends while the box is up has
  // both the new file and the older one's backup.
  // Written in place (a teammate's file, a file of several names), the file
  // stayed where it was and the backup is a copy of it.
  if (!backup.empty() && doc_.BackupMessages)
    ShowMsg(MsgKind::Information,
            "Existing file: " + name + (WrittenInPlace(backedUp_, name) ? "\r\ncopied to: " : "\r\nrenamed to: ") +
                backup,
            true, 65593);
}

bool TOrvaneSaver::EndSave(bool ok, const std::string& name, const std::string& backup) {
  if (ok)
    TellBackup(name, backup);
  else
    DropBackupOf(name, backup);  // the older file is still under its name
  return ok;
}

bool TOrvaneSaver::CanCloseOldFile(const TBeforeWrite& beforeWrite) {
  const TOrvaneDoc& d = doc_;
  const std::int32_t n = d.OrigData ? d.OrigData->NHeaders : 0;
  const bool alwaysAsk = !d.Embedded && d.CallerName.empty();
  switch (CloseOldFileStep(d.Modified && !d.ReadOnlyFile, d.OrigData != nullptr, n, !SavedResultsName.empty(),
                           alwaysAsk)) {
    case TCloseStep::CloseNow:
      return true;
    case TCloseStep::Save:
      return SaveFile(beforeWrite);
    case TCloseStep::Ask:
      break;
  }
  // Cancel keeps the file open and changes nothing.
  switch (SaveHooks.AskSaveResults ? SaveHooks.AskSaveResults() : TViewerAnswer::Cancel) {
    case TViewerAnswer::Yes:
      return SaveFile(beforeWrite);
    case TViewerAnswer::No:
      return true;
    case TViewerAnswer::Cancel:
      break;
  }
  return false;
}

bool TOrvaneSaver::WriteSelection(const std::string& name, int type, int extent, std::string& err) {
  const TOrvaneDoc& d = doc_;
  if (extent == 0) return SaveHARasKalTextFile(name, d.FData, err);
  if (type == 0) {
    PHeadRec copy;
    std::string hn;
    return CloneHeader(d.CurHead, copy, err) &&
           WriteHeaderAsHarFile(name, "Orvane", ViewerNowText(), copy, hn, err);
  }
  return SaveHeaderAsKalTextFile(name, d.CurHead, 1.0f, err);
}

}  // namespace kx
