/*
 * Starts the editor as a program: QuilletMain installs the application-wide services,
 * OpenQuilletWindow checks the folders, builds and shows the form and opens the argument, and then
 * the event loop runs. The caller owns the form; a null one ends the program with the exit code
 * set beside it.
 */
#include "editor/quilletmain_gui.h"

#include <QApplication>

#include "editor/editform_gui.h"
#include "foundations/msgsink.h"
#include "foundations/dropcopy_gui.h"
#include "foundations/msgsink_gui.h"
#include "foundations/screenfit_gui.h"
#include "foundations/vyutil.h"
#include "hardata/locdirs.h"
#include "hardata/usehtmlhelp.h"
#include "platform/pathname_gui.h"
#include "platform/stagedfile.h"

#include <filesystem>

namespace kx {

std::unique_ptr<TEditorForm> OpenQuilletWindow(const std::string& arg, int& exitCode) {
  exitCode = 0;
  std::string tempDir, keepDir, log;
  if (!CheckKeepAndTempDirs("Quillet", "TempTest.$$$", tempDir, kKeepDirHelpContext,
                            kTempDirHelpContext, log, keepDir)) {
    ShowMsg(MsgKind::Warning, "This problem may cause Quillet to crash");
    exitCode = 1;
    return nullptr;
  }
  auto form = std::make_unique<TEditorForm>();
  form->SetFolders(keepDir, tempDir, QStringToPath(QCoreApplication::applicationDirPath()));
  form->FindTranslator();
  // No analysis window here: the editor keeps its settings itself.
  std::string analyseKeep, keepLog;
  bool defined = false;
  // This lookup is optional: when it fails, FallbackIniName is left alone and start-up goes on.
  if (LocateKeepDir("DRAV", "TempTest.$$$", analyseKeep, defined, keepLog))
    form->FallbackIniName = JoinPath(analyseKeep, "quillet.ini");
  form->DoIni(false);
  form->show();
  if (!arg.empty()) {
    form->OpenEditorFile(arg);
  }
  return form;
}

int QuilletMain(int argc, char** argv) {
  InitVyUtilStartup();
  QApplication app(argc, argv);
  InstallWindowPlacement();
  QApplication::setApplicationName(QStringLiteral("Quillet"));
  SetApplicationHelpFile("dravquil.hlp");
  InstallQtMessageSink();
  InstallCopyDrops();
  int code = 0;
  // Declared after app, so the form is destroyed first; widgets must not outlive the QApplication.
  // Arguments after the first are ignored.
  auto form = OpenQuilletWindow(argc > 1 ? std::string(argv[1]) : std::string(), code);
  if (!form) return code;
  return QApplication::exec();
}

}  // namespace kx
