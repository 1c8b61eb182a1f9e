/*
 * Lets the user replace the temporary folder through a series of questions, each of which can end
 * the dialogue without a change. OfferChangeTempDir asks first, then takes the default folder or
 * calls ChooseWriteableDir, which runs either the installed chooser or the Qt dialog and checks
 * the answer. Output folders are written only after the last check, so a caller can compare old
 * and new to see whether anything changed.
 */
#include "hardata/tempdirchk_gui.h"

#include <QApplication>
#include <QFileDialog>

#include "foundations/msgsink.h"
#include "hardata/anutil.h"
#include "hardata/tempdirchk.h"
#include "platform/textutil.h"
#include "platform/pathname_gui.h"
#include "foundations/msgsink_gui.h"
#include "foundations/savename_gui.h"

namespace kx {

namespace {

constexpr const char* kQ = "\"";

// Empty until SetFolderChooser fills it; an empty chooser means the Qt dialog is used.
FolderChooser& Chooser() {
  static FolderChooser chooser;
  return chooser;
}

bool QtChooseFolder(std::string& folder, int helpContext) {
  (void)helpContext;
  QFileDialog dlg(BoxOwner());
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly);
  dlg.setDirectory(DialogFolder(folder));
  // An accepted dialog may still hold no selection, so the list is tested before its first entry
  // is taken.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  folder = QStringToPath(dlg.selectedFiles().first());
  return true;
}

}  // namespace

// Gives back the previous chooser, so that a caller can restore it by passing it in again.
FolderChooser SetFolderChooser(FolderChooser chooser) {
  FolderChooser prev = std::move(Chooser());
  Chooser() = std::move(chooser);
  return prev;
}

bool ChooseWriteableDir(std::string& folder, bool mustWrite, int helpContext) {
  // Works on a copy, so that folder keeps its value when a check below fails.
  std::string chosen = folder;
  const bool ok = Chooser() ? Chooser()(chosen, helpContext) : QtChooseFolder(chosen, helpContext);
  if (!ok) return false;
  // The slash of the original list is the separator here.
  for (char c : std::string("*?\"<>|")) {
    if (chosen.find(c) != std::string::npos) {
      ShowMsg(MsgKind::Error, std::string("Sorry. This name contains the illegal character ") + c, true, helpContext);
      return false;
    }
  }
  chosen = StripTrailingBackslash(chosen);
  // Choosing the same folder again counts as no choice: the user is told and false is returned.
  if (SameTextAscii(chosen, folder)) {
    ShowMsg(MsgKind::Information, "Output directory is unchanged\r\nDOUBLE-clicking is required");
    return false;
  }
  std::string why;
  // The folder is tested for writing only when mustWrite is set; why then holds the text for the
  // box.
  if (mustWrite && !DirIsWriteable(chosen, why)) {
    ShowMsg(MsgKind::Error, "You cannot write to directory:" + why, true, helpContext);
    return false;
  }
  folder = chosen;
  return true;
}

void OfferChangeTempDir(const std::string& program, const std::string& programDir, const std::string& keepDir,
                        int helpContext, const std::string& defaultDir, bool offerDefault,
                        std::string& newFolder, const std::string& currentDir) {
  // Set before the first question, so that every early return means no change.
  newFolder = currentDir;
  const std::string intro =
      program + " writes files to a temporary directory.\r\n"
      "This directory should be on a drive with at least 5-10 Mb free.\r\n"
      "Each time you exit from " + program + ", all files in this directory are deleted, so you should not "
      "use this directory for any other purpose.\r\n\r\nThis temporary directory is currently\r\n  " +
      currentDir + "\r\nDo you wish to change it?";
  if (AskMsg(MsgKind::Confirmation, intro, kMbYes | kMbNo | kMbHelp, helpContext) != kMbYes) return;

  std::string chosen = currentDir;
  bool takeDefault = false;
  if (offerDefault) {
    const unsigned a = AskMsg(MsgKind::Confirmation,
                              "You can either\r\n1. Change to the default directory, which is\r\n    " + defaultDir +
                                  "\r\nor\r\n2. Specify the directory via a file dialog.\r\nClick on " + kQ + "Yes" +
                                  kQ + " for option 1 and " + kQ + "No" + kQ + " for option 2.",
                              kMbYes | kMbNo | kMbCancel, helpContext);
    // Yes takes the default and No goes on to the folder dialog; any other answer, such as Cancel,
    // ends without a change.
    if (a == kMbYes) {
      takeDefault = true;
      chosen = defaultDir;
    } else if (a != kMbNo) {
      return;
    }
  }
  // These checks apply to a folder picked in the dialog. The default folder goes straight to the
  // name check below.
  if (!takeDefault) {
    // chosen still holds the current folder here, so the dialog starts there and picking it again
    // ends the dialogue.
    if (!ChooseWriteableDir(chosen, true, helpContext)) return;
    bool exeFiles = false;
    // Files in this folder are deleted when the program exits, as the first box says, so
    // unsuitable folders are refused outright and one that is merely not empty needs a Yes.
    if (IsRefusedTempDir(chosen, programDir, keepDir, exeFiles)) {
      std::string text = "Sorry, the directory\r\n" + chosen + "\r\ncannot be used as the temporary directory";
      text += exeFiles ? " since\r\nit contains .EXE files which it may not be safe to delete." : ".";
      ShowMsg(MsgKind::Information, text, true, helpContext);
      return;
    }
    if (HasMatchingFile(chosen, "*") &&
        AskMsg(MsgKind::Confirmation,
               "The directory\r\n" + chosen + "\r\nyou have nominated is not empty. Do you want to continue?",
               kMbYes | kMbNo | kMbHelp, helpContext, kMbNo) != kMbYes)
      return;
  }
  bool unusual = false;
  // An unusual name is allowed once the user confirms it; otherwise a box says that nothing was
  // changed.
  HasUnusualChars(chosen, unusual);
  if (unusual &&
      AskMsg(MsgKind::Confirmation,
             "We recommend that the name of the Temporary Directory\r\n contains only letters (A-Z) and digits "
             "(0-9).\r\nThe name you have just chosen\r\n  " + chosen +
                 "\r\ncontains other characters.\r\nDo you wish to continue with this choice?",
             kMbYes | kMbNo | kMbHelp, helpContext) != kMbYes) {
    AskMsg(MsgKind::Confirmation, "Making no change in the name of the Temporary Directory.", kMbOK | kMbHelp,
           helpContext);
    return;
  }
  newFolder = chosen;
}

}  // namespace kx
