/*
 * Binds the launch, poll and check code to one main window by filling hook tables with lambdas
 * that hold a pointer to it. A Solve click passes through the state's hook to the launcher;
 * BeginWait disables the window, puts up the wait form and starts the timer, and EndWait undoes
 * the first two while StopTimer ends the ticks. The wait form lives in one guarded global pointer,
 * which the hooks test before use. A close during a run is refused at first and carried out later
 * through CloseMain.
 */
#include "frontend/simlaunch_gui.h"
#include "foundations/bytetext_gui.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "foundations/msgsink.h"
#include "foundations/solmdlg.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "frontend/guards.h"
#include "frontend/shockpage.h"
#include "platform/pathcase.h"
#include "platform/textutil.h"
#include "frontend/mainform_gui.h"
#include "frontend/simcheck.h"
#include "frontend/simcmf.h"
#include "frontend/simlaunch.h"
#include "frontend/waitform_gui.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

// Becomes null by itself when the form is destroyed, by EndWait or along with its parent window.
QPointer<TWaitForm> g_wait;

QString SimlaunchL1(const std::string& s) { return BytesText(s); }
std::string SimlaunchFromL1(const QString& s) { return TextBytes(s); }

// An empty editor gives no lines at all; without the early return, split would yield one empty
// line.
std::vector<std::string> Lines(const QPlainTextEdit* memo) {
  std::vector<std::string> v;
  const QString text = EditorText(memo);
  if (text.isEmpty()) return v;
  for (const QString& l : text.split(QLatin1Char('\n'))) v.push_back(SimlaunchFromL1(l));
  return v;
}

// The memo is filled only after the whole file has been read and closed, so on failure it keeps
// its old text and err holds the reason.
bool LoadTextInto(QPlainTextEdit* memo, const std::string& path, std::string& err) {
  TextFile f;
  if (!TxtOpen(f, path, err)) return false;
  QStringList lines;
  std::string line;
  while (f.ReadLine(line)) lines << SimlaunchL1(line);
  // A read error ends the loop just as the end of the file does; only this flag tells them apart.
  const bool failed = f.Failed();
  if (!TxtClose(f, err)) return false;
  if (failed) {
    err = "Cannot read file " + path;
    return false;
  }
  memo->setPlainText(lines.join(QLatin1Char('\n')));
  return true;
}

bool LoadLog(TMainForm& form, const std::string& path, std::string& err) {
  if (!LoadTextInto(form.ErrorLogMemo, path, err)) return false;
  form.ErrorLogMemo->show();
  form.ErrorLogMemoLabel->show();
  return true;
}

// Closing the main window while a batch runs: the batch and every program it
// started would run on without an owner, so they end first, or nothing closes.
// The job timer watches them end, and closes the window when they have.
bool EndRunBeforeClosing(TMainForm& form, TMainState& s) {
  // Already stopping: the window closes when the timer has seen the run and
  // its programs end (the batch itself may be gone before its programs).
  if (s.StopPolls >= 0) {
    s.CloseAfterStop = true;
    return false;
  }
  // True lets the window close at once; the returns of false below keep it open.
  if (!BatchJobRunning(s)) return true;
  // No poll may judge the run while the question is open.
  const bool polling = form.DosJobTimer->isActive();
  form.DosJobTimer->stop();
  // The saved results the run has deleted already are lost with it.
  const std::string removed = RemovedResultsNote(s, " that this run removed are not made again if it stops:");
  if (AskMsg(MsgKind::Confirmation, removed.empty() ? std::string(kCloseDuringRunText) : kCloseDuringRunText + ("\r\n" + removed),
             kMbYes | kMbNo, 0, kMbNo) != kMbYes) {
    // Restarted only if it was ticking before, so a refused close leaves the polling as it was.
    if (polling) form.DosJobTimer->start();
    return false;
  }
  BeginStopBatchJob(s, true);
  // Started even if it was not running before: only its ticks can see the batch end and then close
  // the window.
  form.DosJobTimer->start();
  return false;
}

}  // namespace

TWaitForm* CurrentWaitForm() { return g_wait.data(); }

// The experiment stays untouched until both questions are answered with OK. After that the shocks
// are cleared and the closure, description, parameter file and solution method are replaced.
void DevurOzu1Click(TMainForm& form) {
  TMainState& s = form.State;
  if (!s.VersionWritable) return;
  constexpr int kHelp = 446631;
  if (AskMsg(MsgKind::Confirmation,
             "Press Help to learn more about DevurOzu\r\nor press OK to go on, or Cancel to quit",
             kMbOK | kMbCancel | kMbHelp, kHelp) != kMbOK)
    return;
  const std::string prm = JoinPath(s.VersionDir, "devurozu.prm");
  std::string cls = FindNameNoCase(s.VersionDir, "devurozu.cls");
  if (FindNameNoCase(s.VersionDir, "devurozu.prm").empty())
    ShowMsg(MsgKind::Warning,
            "Nothing done: cannot locate file: " + prm + "\r\nRun any simulation to regenerate it",
            true, 333304);
  if (cls.empty()) {
    cls = JoinPath(s.VersionDir, "devurozu.cls");
    ShowMsg(MsgKind::Error, "Problem: cannot locate file: " + cls);
  }
  if (AskMsg(MsgKind::Confirmation, "Load DevurOzu closure and parameters files?",
             kMbOK | kMbCancel | kMbHelp, kHelp) != kMbOK)
    return;
  form.ShockMemo->clear();
  std::string err;
  if (!LoadTextInto(form.ClosureMemo, cls, err)) form.ClosureMemo->clear();
  // Takes the lines back from the memo, so the state follows what the page shows, also when
  // loading failed and the memo was emptied.
  ClosureChanged(s, Lines(form.ClosureMemo));
  if (s.Hooks.SetActivePage) s.Hooks.SetActivePage(3);
  form.VerbalDescriptionEdit->setText(QStringLiteral("Alter Tax Rates"));
  // setText resets the modified flag, so it has to be set afterwards.
  form.VerbalDescriptionEdit->setModified(true);
  // Skipped when this stem is already chosen, so that repeating the command does not mark the
  // parameter file as changed.
  if (!SameTextAscii(s.ParamStem, "devurozu")) {
    s.ParamStem = "devurozu";
    MarkChanged(s, "Parameter file");
    form.ParamFileLabel->setText(PathToQString("Parameter file: " + s.ParamStem));
  }
  SetAutoAccuracyMethod(CurrentMethod);
  form.SolMethodLabel->setText(SimlaunchL1("Solution Method: " + GetMethodSummary()));
  ShowMsg(MsgKind::Information,
          "Now use Shocks page to set rate targets, then Solve.\r\nThen use Version..New to "
          "create a new version with post-solution data.",
          true, kHelp);
}

// The run and check hooks are shared by the whole program and keep a bare pointer to the form, so
// the form must outlive their use. Call it once per window: a second call would connect the
// signals again, and one click would then solve twice.
void BindSimulation(TMainForm& form) {
  TMainForm* w = &form;
  TMainState& s = form.State;
  // Reads the editors anew at each call, so the caller gets the text as it stands then, not as it
  // was at binding.
  ExperimentTextSource() = [w](const TMainState&) {
    TExperimentText e;
    e.Description = SimlaunchFromL1(w->VerbalDescriptionEdit->text());
    e.ClosureLines = Lines(w->ClosureMemo);
    e.ShockLines = Lines(w->ShockMemo);
    return e;
  };
  s.Hooks.SolveButtonClick = [](TMainState& st) { SolveButtonClick(st); };
  s.Hooks.BatchJobRunning = [](TMainState& st) { return BatchJobRunning(st); };
  s.Hooks.EndRunBeforeClosing = [w](TMainState& st) { return EndRunBeforeClosing(*w, st); };
  s.Hooks.UpdateCaption = [w] {
    // Version and experiment are names of files; the description is text of the experiment file.
    const std::string description = SimlaunchFromL1(w->VerbalDescriptionEdit->text());
    // The title is joined from two parts because file names and experiment text are converted to
    // QString differently; the property keeps the unconverted bytes of the whole caption.
    w->setWindowTitle(PathToQString(MainCaption(w->State, std::string())) + SimlaunchL1(CleanDescription(description)));
    const std::string made = MainCaption(w->State, description);
    w->setProperty("CaptionBytes", QByteArray(made.data(), static_cast<qsizetype>(made.size())));
  };
  QObject::connect(form.DevurOzu1, &QAction::triggered, w, [w] { DevurOzu1Click(*w); });
  QObject::connect(form.SolveButton, &QPushButton::clicked, w,
                   [w] { w->State.Hooks.SolveButtonClick(w->State); });
  form.DosJobTimer->setInterval(300);
  QObject::connect(form.DosJobTimer, &QTimer::timeout, w, [w] {
    // Lets a waiting click on Stop reach the wait form first, so that this tick's poll already
    // sees it.
    QApplication::processEvents();
    DosJobTimerTimer(w->State);
  });

  TRunHooks& run = RunHooks();
  run.BeginWait = [w](const std::string& caption) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Comes before the disabling, which takes the keyboard focus away; ReturnFocus in EndWait is
    // its counterpart.
    w->HoldFocus();
    w->setEnabled(false);
    QApplication::processEvents();
    if (g_wait) g_wait->deleteLater();
    g_wait = new TWaitForm(w->State.HomeDir, w);
    // A new child takes over the disabled state of its parent, so without this line the form's own
    // buttons would not answer.
    g_wait->setEnabled(true);
    g_wait->SetJobText(caption);
    g_wait->show();
    w->DosJobTimer->start();
  };
  run.EndWait = [w] {
    if (g_wait) {
      g_wait->close();
      // Deleting at once also clears g_wait, so from here StopRequested gives false and the
      // display hooks do nothing.
      delete g_wait.data();
    }
    if (w->isMinimized()) w->showNormal();
    w->raise();
    QApplication::processEvents();
    // Qt stacks override cursors, so each BeginWait needs exactly one EndWait, or the hourglass
    // stays.
    QApplication::restoreOverrideCursor();
    // Enabling comes before the focus is given back, since a disabled widget cannot take it.
    w->setEnabled(true);
    w->ReturnFocus();
    w->activateWindow();
    QApplication::processEvents();
  };
  run.StopTimer = [w] { w->DosJobTimer->stop(); };
  // Queued: the window closes after the timer's tick has returned.
  run.CloseMain = [w] { QTimer::singleShot(0, w, [w] { w->close(); }); };
  run.StopRequested = [] { return g_wait && g_wait->StopRequested; };
  run.Minimised = [w] { return w->isMinimized(); };
  run.ShowElapsed = [](long long secs) {
    if (!g_wait) return;
    g_wait->raise();
    g_wait->SetElapsed(secs);
  };
  run.ShowStep = [](const std::string& desc, const std::string& exe) {
    if (!g_wait) return;
    g_wait->SetJobText(desc);
    g_wait->SetExeText(exe);
  };

  TSimCheckHooks& check = SimCheckHooks();
  check.ShowErrorLog = [w](const std::string& log, std::string& err) {
    return LoadLog(*w, log, err);
  };
  check.SaveExperiment = [](TMainState& st) {
    if (st.Hooks.SaveExpBtnClick) st.Hooks.SaveExpBtnClick(st);
  };
}

}  // namespace kx
