/*
 * Gives the analysis its Qt windows and ties it to the main window. BindSensitivity creates one
 * host, connects the menu actions to the start routines and installs the hook through which an
 * ended job reaches SSAJobEnded. During a start the host opens the set-up form and then TSSAQuadF,
 * which writes the chosen rule and the wish to keep separate solutions straight into the shared
 * run state. While jobs run, TSSAWindowHost turns wait-window requests into calls on the run
 * hooks.
 */
#include "sensitivity/ssastart_gui.h"
#include "foundations/savename_gui.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "platform/newentry.h"
#include "platform/textutil.h"
#include "frontend/mainstate.h"
#include "sensitivity/sensstate.h"
#include "frontend/simlaunch.h"
#include "sensitivity/ssaseq.h"
#include "sensitivity/pvpage_gui.h"
#include "sensitivity/sensform_gui.h"
#include "platform/outputcheck.h"
#include "platform/pathname_gui.h"

namespace kx {

// Holds the run state by reference, so choices take effect there at once and nothing is copied
// back afterwards. The xx and yy captions are placeholders until SetItemCaptions puts in the real
// counts.
TSSAQuadF::TSSAQuadF(TSSARunState& run, QWidget* owner) : QDialog(owner), run_(run) {
  setObjectName("SSAQuadF");
  setWindowTitle("Which quadrature to use ?");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  QFont f = font();
  f.setBold(true);
  setFont(f);
  RadioGroup1 = new QGroupBox("Which quadrature ? ", this);
  RadioGroup1->setObjectName("RadioGroup1");
  auto* gl = new QVBoxLayout(RadioGroup1);
  const char* texts[] = {"Stroud (solve model xx times)", "Liu (solve model yy times)",
                         "Neither (do not proceed with SSA)"};
  for (int i = 0; i < 3; ++i) {
    Items[i] = new QRadioButton(texts[i], RadioGroup1);
    gl->addWidget(Items[i]);
  }
  Items[0]->setChecked(true);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  HelpBtn = new QPushButton("&Help", this);
  HelpBtn->setObjectName("HelpBtn");
  auto* bl = new QHBoxLayout;
  for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn}) bl->addWidget(b);
  auto* l = new QVBoxLayout(this);
  l->addWidget(RadioGroup1);
  l->addLayout(bl);
  // FormCreate.
  CancelBtn->hide();
  // Until OK is clicked the choice counts as none, so leaving with Escape ends the start just as
  // "Neither" does.
  run_.QuadLetter = 'n';
  run_.KeepSeparateSols = false;
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // HelpContext is read at the click, so the caller can set it after construction.
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext); });
  // Kept as a replaceable function, so AskAboutSeparateSolFiles can run with another picker or
  // with none.
  SSAOpenDialog1 = [this](std::string& name) {
    QFileDialog d(this, "Select Root for Separate SSA Solution files",
                  DialogFolder(ExtractFolder(run_.SeparateSolRoot)), "Root name (*.)");
    d.setAcceptMode(QFileDialog::AcceptOpen);
    // A root is only the front part of a name, so it need not match an existing file.
    d.setFileMode(QFileDialog::AnyFile);
    ProposeFileName(d, run_.SeparateSolRoot);
    // A refused name reopens the dialog in the folder just chosen; only an accepted name or a
    // cancel ends the loop.
    for (;;) {
      if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
      name = QStringToPath(d.selectedFiles().front());
      // The root names the solutions that the run writes beside it.
      if (AcceptChosenName(RemoveExt(name) + "1.sl4", TOwnFiles{})) return true;
      d.setDirectory(DialogFolder(name));
    }
  };
}

void TSSAQuadF::SetItemCaptions(const QString& stroud, const QString& liu) {
  Items[0]->setText(stroud);
  Items[1]->setText(liu);
}

void TSSAQuadF::OKBtnClick() {
  run_.QuadLetter = Items[0]->isChecked() ? 's' : Items[1]->isChecked() ? 'l' : 'n';
  accept();
}

// A double click on the dialog's own surface is the way to the question about separate solution
// files; no button leads there.
void TSSAQuadF::mouseDoubleClickEvent(QMouseEvent* ev) {
  QDialog::mouseDoubleClickEvent(ev);
  AskAboutSeparateSolFiles();
}

void TSSAQuadF::AskAboutSeparateSolFiles() {
  if (AskMsg(MsgKind::Confirmation, "Keep separate SSA Solution files?", kMbOK | kMbCancel) !=
      kMbOK)
    return;
  ShowMsg(MsgKind::Information,
          "Please choose root name for the SSA Solutions.\r\nSeparate files will add 1.sl4, 2.sl4 "
          "etc to this root name");
  const std::string folder = ExtractFolder(run_.SeparateSolRoot);
  // Created before the dialog opens, so that the proposed folder, at first "ssa" in the work
  // folder, is there to be shown.
  if (std::string err; !folder.empty() && !SafeDirExists(folder)) CreateFolders(folder, err);
  std::string name;
  // With no picker, a cancel or a name without a folder, both the root and KeepSeparateSols stay
  // as they were.
  if (!SSAOpenDialog1 || !SSAOpenDialog1(name) || ExtractFolder(name).empty()) return;
  // The extension goes because the number is added directly to the root: choosing "run.sl4" gives
  // run1.sl4, run2.sl4 and so on.
  run_.SeparateSolRoot = RemoveExt(name);
  const std::string called = "Separate SSA Solution files will be called\r\n" + run_.SeparateSolRoot + "1.sl4 (etc)";
  const std::vector<std::string> there = SeparateSolsThere(run_.SeparateSolRoot);
  if (there.empty()) {
    if (AskMsg(MsgKind::Confirmation, called, kMbOK | kMbCancel) == kMbOK) run_.KeepSeparateSols = true;
    return;
  }
  // The run writes over them point by point: asked first, No unless the user says so.
  constexpr std::size_t kShown = 8;
  std::string list;
  // Keeps the box to a readable height: 11 files give eight names and "(and 3 more)".
  for (std::size_t i = 0; i < there.size() && i < kShown; ++i) list += "\r\n" + there[i];
  if (there.size() > kShown) list += "\r\n(and " + std::to_string(there.size() - kShown) + " more)";
  run_.KeepSeparateSols = AskMsg(MsgKind::Warning,
                                 called + "\r\nThese files exist and will be replaced:" + list + "\r\nReplace them?",
                                 kMbYes | kMbNo, 0, kMbNo) == kMbYes;
}

// Finds the files that a run with this root could replace. A folder that cannot be read sets ec,
// which ends the loop, so a missing folder gives an empty list.
std::vector<std::string> SeparateSolsThere(const std::string& root) {
  std::vector<std::string> found;
  const std::string folder = ExtractFolder(root);
  const std::string stem = LowerAscii(std::filesystem::path(root).filename().string());
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    // root1.sl4, root2.sl4, ... in any letters.
    const std::string n = LowerAscii(it->path().filename().string());
    // The length test demands at least one character between stem and extension. For the root
    // "ssa", "ssa.sl4" has 7 characters, not more than 3 + 4, and is passed over, while
    // "ssa12.sl4" goes on with "12".
    if (n.size() <= stem.size() + 4 || n.compare(0, stem.size(), stem) != 0 || n.substr(n.size() - 4) != ".sl4")
      continue;
    const std::string number = n.substr(stem.size(), n.size() - stem.size() - 4);
    // Digits only, so "ssam1.sl4" is not taken for a numbered solution of the root "ssa".
    if (number.find_first_not_of("0123456789") == std::string::npos) found.push_back(it->path().string());
  }
  // Directory order is unspecified, so the list is sorted to be stable. The order is by text:
  // ssa10.sl4 comes before ssa2.sl4.
  std::sort(found.begin(), found.end());
  return found;
}

bool TSSAGuiHost::RunSetUpWindow(TMainState& st, char mode, const std::string& sinFile) {
  TSensForm f(st, main_);
  if (mode == 's')
    f.SetUpShocks("Set up Shock sensitivity calculation", sinFile);
  else
    f.SetUpParameters("Set up Parameter sensitivity calculation", sinFile);
  return f.exec() == QDialog::Accepted;
}

// The result of exec is not needed: QuadLetter in the run state carries the answer.
void TSSAGuiHost::RunQuadDialog(TMainState& st, int stroudCount, int liuCount) {
  TSSAQuadF d(SensState(st).SSA, main_);
  d.SetItemCaptions(QString("Stroud (solve the model %1 times)").arg(stroudCount),
                    QString("Liu (solve the model %1 times)").arg(liuCount));
  d.HelpContext = 9030;
  d.exec();
}

// On entry name is the proposal, on return the chosen file; an empty name means that the dialog
// was cancelled.
bool TSSAGuiHost::ChooseMeansName(const std::string& saveDir, std::string& name) {
  QFileDialog d(main_, "Name for saving means", DialogFolder(saveDir), "Solution Files (*.sl4)");
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setFileMode(QFileDialog::AnyFile);
  ProposeFileName(d, name);
  name = ExecSaveDialog(d);
  return !name.empty();
}

// Without an editor it returns false and leaves err as it was. The label appears only after the
// log has loaded.
bool TSSAGuiHost::LoadErrorLog(const std::string& path, std::string& err) {
  if (memo_ == nullptr || !LoadFileIntoEditor(path, memo_, err)) return false;
  if (memoLabel_ != nullptr) memoLabel_->setVisible(true);
  return true;
}

// Qt stacks override cursors, so each set needs exactly one restore. busy_ keeps the pair balanced
// however often either method is called.
void TSSAGuiHost::SetBusyCursor() {
  if (busy_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  busy_ = true;
}

void TSSAGuiHost::RestoreCursor() {
  if (!busy_) return;
  QApplication::restoreOverrideCursor();
  busy_ = false;
}

// The first text after a wait window is requested opens it through BeginWait; later texts only
// change the step shown. pending_ is cleared before the hook runs, so the opening happens once per
// request.
void TSSAWindowHost::SetWaitLabel(const std::string& text) {
  TRunHooks& run = RunHooks();
  if (pending_) {
    pending_ = false;
    if (run.BeginWait) run.BeginWait(text);  // also starts the job timer
  } else if (run.ShowStep) {
    run.ShowStep(text, "");
  }
}

void TSSAWindowHost::CloseWaitWindow() {
  shown_ = pending_ = false;
  if (RunHooks().EndWait) RunHooks().EndWait();
}

// Starting an active QTimer would restart its interval, so a running one is left to finish its
// count.
void TSSAWindowHost::EnableJobTimer() {
  if (timer_ != nullptr && !timer_->isActive()) timer_->start();
}

// An action may be null and is then skipped. The lambdas keep a plain pointer to st, so the state
// must outlive the window's connections.
void BindSensitivity(QWidget* mainWindow, TMainState& st, QAction* wrtParameters1,
                     QAction* wrtShocks1, QAction* ssaHelp1, QTimer* dosJobTimer,
                     QPlainTextEdit* errorLogMemo, QLabel* errorLogMemoLabel) {
  auto* host = new TSSAWindowHost(mainWindow, dosJobTimer, errorLogMemo, errorLogMemoLabel);
  // The host lives as long as the window.
  QObject::connect(mainWindow, &QObject::destroyed, [host] { delete host; });
  TMainState* s = &st;
  if (wrtParameters1)
    QObject::connect(wrtParameters1, &QAction::triggered, mainWindow,
                     [s, host] { StartSensitivityFromMenu(*s, *host, 'p'); });
  if (wrtShocks1)
    QObject::connect(wrtShocks1, &QAction::triggered, mainWindow,
                     [s, host] { StartSensitivityFromMenu(*s, *host, 's'); });
  if (ssaHelp1)
    QObject::connect(ssaHelp1, &QAction::triggered, mainWindow, [s, host] { SSAHelpClick(*s, *host); });
  // The hook is program-wide and holds the raw host pointer: it may be called only while the
  // window lives, and a second binding would replace the first.
  RunHooks().SensitivityJobEnded = [host](TMainState& m, int exitCode, std::uint32_t runner) {
    SSAJobEnded(m, *host, exitCode, runner);
  };
}

}  // namespace kx
