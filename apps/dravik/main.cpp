// Dravik: one process, the model-text editor as its main window.
#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/anedlink_gui.h"
#include "analysis/analyseu_gui.h"
#include "frontend/setsinfo_gui.h"
#include "editor/dravcmd.h"
#include "editor/editform_gui.h"
#include "foundations/msgsink.h"
#include "foundations/msgsink_gui.h"
#include "foundations/vyutil.h"
#include "hardata/locdirs.h"
#include "hardata/usehtmlhelp.h"

int main(int argc, char** argv) {
  using namespace kx;
  std::vector<std::string> args(argv + 1, argv + argc);
  const TDravikCmdLine cmd = ParseDravikCmdLine(args);
  const bool batch = cmd.IsBatch();
  // A batch run needs no display (offscreen when there is none) and never
  // waits on a box; the window system's own chatter stays out of its report.
  if (batch && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (batch)
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
  InitVyUtilStartup();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Dravik");
  SetApplicationHelpFile("dravquil.hlp");
  SetsInspector() = ShowSetsInspector;
  if (!batch) InstallQtMessageSink();

  std::string tempDir, keepDir, log;
  if (!CheckKeepAndTempDirs("Quillet", "TempTest.$$$", tempDir, kKeepDirHelpContext,
                            kTempDirHelpContext, log, keepDir)) {
    ShowMsg(MsgKind::Warning, "This problem may cause Quillet to crash");
    return 1;
  }
  TEditorForm form;
  form.SetFolders(keepDir, tempDir, QCoreApplication::applicationDirPath().toStdString());
  form.FindTranslator();
  form.CmdLine = cmd;
  if (batch) {
    form.Peripherals.Ask = [](MsgKind, const std::string& text, TAskButtons, int) {
      std::fprintf(stderr, "%s\n", text.c_str());
      return TAnswer::Cancel;
    };
  }
  // Until the analysis window exists the editor keeps its settings in the
  // analysis program's keep folder itself.
  std::string analyseKeep;
  bool defined = false;
  std::string keepLog;
  if (LocateKeepDir("DRAV", "TempTest.$$$", analyseKeep, defined, keepLog))
    form.FallbackIniName = JoinPath(analyseKeep, "quillet.ini");
  // The analysis window, created at the editor's first show, owned by it.
  form.AnalyseFactory = [](TEditorForm* editor) { return CreateAnalyseWindow(editor); };
  form.DoIni(false);
  form.show();
  return QApplication::exec();
}
