/*
 * Connects the main window's menus and actions to the version commands and supplies those commands
 * with Qt dialogs. BindVersionCommands creates one shared TVersionSeams, has VercmdsInstallDialogs
 * fill it with lambdas that hold a pointer to the window, then connects the actions. A click runs
 * a command with the window's State and the seams; the command calls back through the seams when
 * it needs a dialog, the memo's text or a worker thread.
 */
#include "frontend/vercmds_gui.h"
#include "foundations/bytetext_gui.h"
#include "foundations/savename_gui.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QThread>

#include "foundations/msgsink.h"
#include <filesystem>

#include "frontend/checkver_gui.h"
#include "frontend/fileform_gui.h"
#include "frontend/workfiles.h"
#include "frontend/getname8_gui.h"
#include "frontend/mainform_gui.h"
#include "frontend/pagefiles.h"
#include "frontend/pageseams.h"
#include "frontend/saveouts.h"
#include "frontend/veroptfm_gui.h"
#include "frontend/verwiz_gui.h"
#include "platform/outputcheck.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

QString VercmdsL1(const std::string& s) { return BytesText(s); }
std::string VercmdsS(const QString& q) { return TextBytes(q); }

// Changes a to z alone; bytes outside that range pass through whatever the locale.
std::string VercmdsUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The lambdas keep the window's address, so they must not be called once the window is gone.
// SetAutoSolve and LoadVersion are not filled in here.
void VercmdsInstallDialogs(TMainForm& form, TVersionSeams& seams) {
  TMainForm* f = &form;
  // The pages' own routines once their dialogs are installed; until then the
  // version file dialog and a plain save dialog.
  seams.ChooseFileToLoad = [f](TMainState& st, const std::string& folder, const std::string& ext,
                               bool folders, int helpContext, const std::string& title) {
    // Tested at each call, not at binding, so page dialogs installed later take over without
    // binding again.
    if (PageSeams().RunFileDialog)
      return ChooseFileToLoad(st, folder, ext, folders, helpContext, title);
    TFileFormDlg dlg(f);
    dlg.SetupFileDialog(folder, ext, folders, true, helpContext, "", title);
    return dlg.exec() == QDialog::Accepted ? dlg.ResultPath : std::string();
  };
  seams.AskSaveFileName = [f](TMainState& st, std::string& name, const std::string& filter,
                              int helpContext, const std::string& title) {
    if (PageSeams().SaveDialog) return AskSaveFileName(st, name, filter, helpContext, title);
    // A refused name brings the dialog up again. name is written only on success, so each new
    // round proposes the same starting name and a cancel leaves the caller's text as it was.
    for (;;) {
      const QString chosen = QFileDialog::getSaveFileName(
          f, VercmdsL1(title), PathToQString(ProposedFileName(KeepFolder(st) + "/" + name)), QStringLiteral("Zip Files (*.ZIP *.zip)"));
      if (chosen.isEmpty()) return false;
      std::string path = QStringToPath(chosen);
      if (!AcceptChosenName(path, TOwnFiles{})) continue;
      if (!ConfirmNameInOtherCase(VercmdsL1(title), path)) continue;
      // The question about saving in the work folder is put only for a path inside it.
      if (!InWorkFolder(st, path) || ConfirmSaveInWork(st, path)) {
        name = path;
        break;
      }
    }
    SavedByUser(st, name);
    return true;
  };
  seams.AskOpenZip = [f](TMainState&, const std::string& startDir) {
    return QStringToPath(QFileDialog::getOpenFileName(f, QStringLiteral("Load Version ZIP"), DialogFolder(startDir),
                                          QStringLiteral("Zip Files (*.ZIP *.zip)")));
  };
  seams.GetShortName = [f](std::string& name, const std::string& prompt, const std::string& title,
                           int helpContext) {
    GetShortName(name, f, 8, helpContext, prompt, title);
    // The dialog's own result is not looked at: an empty name counts as cancelled.
    return !name.empty();
  };

  seams.RunWizard = [f](TMainState& st) {
    TVerWizDlg dlg(st, f, f->font().family());
    // The fields of W are the wizard's input and are set before InitWizard runs.
    dlg.W.IniPath = st.IniDir + "/MRLNVWIZ.INI";
    dlg.W.VersionsDir = st.HomeDir;
    dlg.W.OldDir = st.VersionDir;
    // Upper case first, then the first eight bytes: a folder ending in "longname12" gives
    // "LONGNAME".
    dlg.W.OldName = VercmdsUpper(VersionNameOf(st.VersionDir)).substr(0, 8);
    dlg.InitWizard();
    dlg.exec();
    // WizardDone decides, not the result of exec.
    return dlg.W.WizardDone ? dlg.W.NewDir : std::string();
  };
  seams.ShowReport = [f](const std::string& caption, const std::vector<std::string>& lines) {
    TCheckVersionDlg dlg(f, kVersionCheckHelp);
    dlg.setWindowTitle(VercmdsL1(caption));
    dlg.SetLines(lines);
    return dlg.exec() == QDialog::Accepted;
  };
  seams.Beep = [] { QApplication::beep(); };
  seams.VersionMemoLines = [f] {
    std::vector<std::string> lines;
    // Without this test an empty memo would give one empty line, because splitting an empty text
    // yields one empty piece.
    if (!f->VersionMemo || f->VersionMemo->document()->isEmpty()) return lines;
    for (const QString& l : EditorText(f->VersionMemo).split(QLatin1Char('\n')))
      lines.push_back(VercmdsS(l));
    return lines;
  };
  seams.SetWindowEnabled = [f](bool on) { f->setEnabled(on); };
  seams.BringToFront = [f] {
    f->raise();
    f->activateWindow();
  };
  seams.RunInBackground = [f](std::function<void()> work, std::function<void()> done) {
    QThread* t = QThread::create(std::move(work));
    // With the window as context object Qt queues this slot to the window's thread, which lets
    // done touch widgets. The connection is made before start, so even very short work cannot
    // finish unnoticed.
    QObject::connect(t, &QThread::finished, f, [t, done] {
      t->deleteLater();
      done();
    });
    t->start();
  };
}

}  // namespace

// The connected lambdas share ownership of the seams and read them at the click, so a seam
// replaced through the returned pointer takes effect at the next command.
std::shared_ptr<TVersionSeams> BindVersionCommands(TMainForm& form) {
  auto seams = std::make_shared<TVersionSeams>();
  VercmdsInstallDialogs(form, *seams);
  TMainForm* f = &form;
  TMainState* st = &form.State;
  // An action the window does not have is skipped.
  auto on = [f](QAction* a, std::function<void()> fn) {
    if (a) QObject::connect(a, &QAction::triggered, f, std::move(fn));
  };
  // The state is worked out afresh at each opening. When Version1Click returns false, both items
  // keep the state they had.
  if (form.Version1)
    QObject::connect(form.Version1, &QMenu::aboutToShow, f, [f, st] {
      bool enable = false;
      if (!Version1Click(*st, enable)) return;
      if (f->DeleteVersion) f->DeleteVersion->setEnabled(enable);
      if (f->NewVersion1) f->NewVersion1->setEnabled(enable);
    });
  if (form.Developer1)
    QObject::connect(form.Developer1, &QMenu::aboutToShow, f, [f, st] {
      bool enable = false;
      if (!Developer1Click(*st, enable)) return;
      if (f->SaveVersiontxt1) f->SaveVersiontxt1->setEnabled(enable);
    });
  if (form.VersionArchive)
    QObject::connect(form.VersionArchive, &QMenu::aboutToShow, f,
                     [st] { VersionArchiveClick(*st); });
  on(form.Change1, [st, seams] { Change1Click(*st, *seams); });
  on(form.NewVersion1, [st, seams] { NewVersion1Click(*st, *seams); });
  on(form.DeleteVersion, [st, seams] { DeleteVersionClick(*st, *seams); });
  on(form.VersionZip, [st, seams] { VersionZipClick(*st, *seams); });
  on(form.UnZipVersion, [st, seams] { UnZipVersionClick(*st, *seams); });
  on(form.HelponVersionArchives1, [] { ShowHelpContext(kVersionArchivesHelp); });
  on(form.SaveVersiontxt1, [st, seams] { SaveVersiontxt1Click(*st, *seams); });
  on(form.CheckCurrentVersions1, [st, seams] { CheckCurrentVersions1Click(*st, *seams); });
  on(form.CheckAllVersions1, [st, seams] { CheckAllVersions1Click(*st, *seams); });
  form.RunVerOptDialog = [](TMainForm& w) {
    TVerOptForm dlg(w.State, &w, w.font().family());
    // Must come before exec: it takes the copies that leaving without OK writes back. Without it,
    // Cancel would put blank tables into State.
    dlg.PrepareModuleOptions(w.State.VersionDir);
    return dlg.exec() == QDialog::Accepted;
  };
  return seams;
}

}  // namespace kx
