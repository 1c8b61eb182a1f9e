/*
 * Runs the chart program: it sets up the application, shows the window and feeds it the tables
 * that arrive on a message channel. A socket notifier wakes HandleAppMessage, which drains the
 * channel and gives the last message to the window; while a modal dialog is up, a timer polls
 * instead. Listen must have succeeded before that, as it creates the notifier. SIGTERM reaches the
 * event loop through a pipe.
 */
#include "charting/lintrop_gui.h"
#include "foundations/bytetext_gui.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "charting/chart2_gui.h"
#include "foundations/msgsink.h"
#include "foundations/dropcopy_gui.h"
#include "foundations/helpwin_gui.h"
#include "foundations/msgsink_gui.h"
#include "foundations/screenfit_gui.h"
#include "hardata/chartshr.h"
#include "hardata/simtab.h"
#include "platform/pathname_gui.h"
#include "platform/userfile_gui.h"

namespace kx {

TLintropIntake::TLintropIntake(TChartDlg* dlg) : QObject(dlg), dlg_(dlg) {
  retry_ = new QTimer(this);
  retry_->setSingleShot(true);
  retry_->setInterval(200);
  connect(retry_, &QTimer::timeout, this, [this] { HandleAppMessage(); });
}

bool TLintropIntake::Listen(std::string& err) {
  if (!listener_.Listen(LintropChannel(), err)) return false;
  notifier_ = new QSocketNotifier(listener_.Fd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { HandleAppMessage(); });
  return true;
}

int TLintropIntake::HandleAppMessage() {
  if (busy_ || QApplication::activeModalWidget() != nullptr) {
    // a dialog works on the table now: the hand-off waits until it is closed
    notifier_->setEnabled(false);
    // The unread message would make an enabled notifier fire again and again, so the timer tries
    // every 200 ms until the way is free.
    retry_->start();
    return 0;
  }
  notifier_->setEnabled(true);
  ChannelMessage msg, last;
  int taken = 0;
  while (listener_.Receive(msg, 0)) {
    // Each message replaces the one before: with three waiting, one table is handed on and the
    // return value is 3.
    last = std::move(msg);
    ++taken;
  }
  if (taken == 0) return 0;
  // WriteSnapshot runs the event loop, where a retry timer could call this method again.
  busy_ = true;
  const int before = dlg_->IntakeCount;
  dlg_->HandleIntake(last.Text);
  // An unchanged count means there is no new intake to record.
  if (dlg_->IntakeCount != before) {
    if (const char* snap = std::getenv(kLintropSnapshotEnv); snap && *snap) WriteSnapshot(snap);
  }
  busy_ = false;
  return taken;
}

bool TLintropIntake::WriteSnapshot(const std::string& folder) {
  const std::string stem = folder + "/intake-" + std::to_string(dlg_->IntakeCount);
  std::string text, err;
  if (!SimTabIsEmpty(dlg_->Tab) &&
      !SimTabAsTabText(dlg_->Tab, kSimTabWithLabels | kSimTabWithTotals, text, err))
    return false;
  // the chart lays itself out in posted events; no hand-off is taken meanwhile
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::ExcludeUserInputEvents);
  // A failed picture does not stop the text from being written, but the result is still false.
  const bool png = SaveImageAsUserFile(dlg_->grab().toImage(), stem + ".png", "PNG", err);
  // the text comes last and whole: a reader waiting for it finds the picture there
  return WriteUserFileBytes(stem + ".txt", text, err) && png;
}

namespace {

// At file scope because a signal handler gets no context argument.
int termPipe[2] = {-1, -1};

extern "C" void OnTerm(int) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const char c = 't';
  (void)!::write(termPipe[1], &c, 1);
  errno = saved;
}

}  // namespace

int LintropMain(int argc, char** argv, const TChartServices& services) {
  QApplication app(argc, argv);
  InstallWindowPlacement();
  QApplication::setApplicationName(BytesText(kLintropTitle));
  InstallQtMessageSink();
  // the application keeps its title; its help window is Lintrop's help
  SetHelpProgramName(QStringLiteral("Lintrop"));
  InstallCopyDrops();
  TChartDlg dlg(services);
  if (!dlg.FormCreate()) return 1;
  // Declared after dlg, its parent, so that it is destroyed first and dlg does not try to delete a
  // stack object.
  TLintropIntake intake(&dlg);
  std::string err;
  if (!intake.Listen(err)) {
    ShowMsg(MsgKind::Error, "Cannot listen for tables: " + err);
    return 1;
  }
  // SIGTERM closes the window in order, so that the preferences are written
  if (::pipe2(termPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    auto* term = new QSocketNotifier(termPipe[0], QSocketNotifier::Read, &dlg);
    QObject::connect(term, &QSocketNotifier::activated, &dlg, [&dlg] {
      char c;
      // Reads until the non-blocking pipe is empty, or the notifier would fire again; several
      // signals thus end in one close.
      while (::read(termPipe[0], &c, 1) > 0) {
      }
      dlg.close();
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
  }
  dlg.show();
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
  const int rc = QApplication::exec();
  dlg.FormClose();
  return rc;
}

}  // namespace kx
