#include "foundations/winstart_gui.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "foundations/msgsink.h"
#include "foundations/winstart.h"
#include "platform/msgchannel.h"

namespace kx {

namespace {

// What the window system's message handler needs: it is a plain function.
struct StartState {
  std::string name, display;
  bool quiet = false;
  QtMessageHandler previous = nullptr;
  int termPipe[2] = {-1, -1};
};

StartState& State() {
  static StartState s;
  return s;
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const StartState& s = State();
  const QByteArray bytes = text.toLocal8Bit();
  // The window system gives up on a display it cannot open with an abort
  // and advice to reinstall; say what is wrong instead.
  if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
    std::fprintf(stderr, "%s: cannot open the display %s\n", s.name.c_str(), s.display.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  // The window system's own words on the display are replaced by the line above.
  if (text.contains(QLatin1String("could not connect to display")) ||
      text.contains(QLatin1String("Could not load the Qt platform plugin")))
    return;
  if (s.quiet) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", bytes.constData());
    return;
  }
  if (s.previous) {
    s.previous(type, context, text);
    return;
  }
  std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

void PrintLine(MsgKind kind, const std::string& text) {
  std::string line = MessageLine(kind, text);
  for (std::size_t p = 0; (p = line.find("\r\n", p)) != std::string::npos;) line.erase(p, 1);
  std::fprintf(stderr, "%s\n", line.c_str());
}

void OnTerm(int) {
  const char c = 't';
  [[maybe_unused]] const ssize_t n = ::write(State().termPipe[1], &c, 1);
}

bool AnyWindowShown() {
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) return true;
  return false;
}

// Every shown window is asked to close, in whatever order the window system
// lists them: one that refuses (a window that only its owner may close) does
// not stop the others, whose closing may take it along.
void CloseEachWindow() {
  QList<QPointer<QWidget>> refused;
  for (;;) {
    QWidget* next = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !refused.contains(QPointer<QWidget>(w))) {
        next = w;
        break;
      }
    if (!next) return;
    if (!next->close()) refused.append(next);
  }
}

// Each window closes as the user would close it, saving what it saves. One
// that holds on (a load finishing first) is asked again a little later; after
// ten seconds the program ends all the same.
void CloseWindows(int attempt) {
  CloseEachWindow();
  if (!AnyWindowShown() || attempt >= 100) {
    QCoreApplication::exit(0);
    return;
  }
  QTimer::singleShot(100, qApp, [attempt] { CloseWindows(attempt + 1); });
}

// Runs in the QApplication's constructor: from the first turn of the event
// loop a SIGTERM closes the windows in order.
void WatchTermPipe() {
  QTimer::singleShot(0, qApp, [] {
    auto* notifier = new QSocketNotifier(State().termPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
      char c;
      while (::read(State().termPipe[0], &c, 1) > 0) {
      }
      CloseWindows(0);
    });
  });
}

void CloseOnTerminate() {
  StartState& s = State();
  if (::pipe2(s.termPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnTerm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  qAddPreRoutine(WatchTermPipe);
}

void InstallHeadlessSinks() {
  SetMessageSink([](const MsgRequest& r) { PrintLine(r.kind, r.text); });
  SetAskSink([](const AskRequest& r) -> unsigned {
    PrintLine(r.kind, r.text);
    for (unsigned b : {kMbOK, kMbYes, kMbNo, kMbCancel})
      if (r.buttons & b) return b;
    return 0;
  });
}

}  // namespace

TWindowedStart StartWindowedProgram(const TWindowedProgram& program, int argc, char** argv) {
  TWindowedStart start;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string unknown = UnknownSwitch(args, program.SwitchesWithValue);
  if (!unknown.empty()) {
    std::fprintf(stderr, "%s: unknown switch %s\n%s\n", program.Name.c_str(), unknown.c_str(),
                 program.Usage.c_str());
    start.ExitCode = 2;
    return start;
  }
  std::string display = DisplayInUse();
  if (display.empty()) {
    if (!program.Batch) {
      std::fprintf(stderr, "%s: no display to show its windows on (DISPLAY is not set)\n", program.Name.c_str());
      start.ExitCode = 1;
      return start;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    display = DisplayInUse();
  }
  // The program's own libraries and every child it starts take their runtime
  // folders there, never in a temporary folder that may be a model's.
  ProvideRuntimeFolder();
  start.Headless = DisplayIsHeadless() && !program.Batch;
  StartState& s = State();
  s.name = program.Name;
  s.display = display;
  s.quiet = program.Batch || start.Headless;
  s.previous = qInstallMessageHandler(OnQtMessage);
  if (start.Headless) {
    InstallHeadlessSinks();
    CloseOnTerminate();
  }
  return start;
}

}  // namespace kx
