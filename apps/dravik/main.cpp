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
#include "foundations/dropcopy_gui.h"
#include "foundations/msgsink_gui.h"
#include "foundations/vyutil.h"
#include "foundations/winstart.h"
#include "foundations/winstart_gui.h"
#include "hardata/locdirs.h"
#include "hardata/usehtmlhelp.h"
#include "platform/pathname_gui.h"
#include "viewer/taboutput.h"

namespace {

constexpr const char* kUsage =
    "usage: dravik [solution.sl4 [file.slc file.sol]]\n"
    "       dravik solution.sl4 -text statements.txt -savehar out.har\n"
    "       dravik solution.sl4 -eval \"expression\" -saveas out.txt [-ndec 4]";

}  // namespace

int main(int argc, char** argv) {
  using namespace kx;
  std::vector<std::string> args(argv + 1, argv + argc);
  const TDravikCmdLine cmd = ParseDravikCmdLine(args);
  const bool batch = cmd.IsBatch();
  // The decimals are stored for later runs too: a value the viewer cannot
  // show is refused before anything runs.
  if (cmd.NDecGiven && cmd.NDec.empty()) {
    std::fprintf(stderr, "dravik: -ndec needs a value (0 to 6, sci or flex)\n%s\n", kUsage);
    return 2;
  }
  if (cmd.NDecGiven && NDecOfFormatText(cmd.NDec) < 0) {
    std::fprintf(stderr, "dravik: unusable -ndec %s (0 to 6, sci or flex)\n%s\n", cmd.NDec.c_str(), kUsage);
    return 2;
  }
  // The two batch forms do different work; a line mixing their switches would
  // do only part of what it names, or wait for a window nobody sees. The
  // decimals belong to the -eval form's table.
  if ((!cmd.Text.empty() || !cmd.SaveHar.empty()) && (!cmd.Eval.empty() || !cmd.SaveAs.empty() || cmd.NDecGiven)) {
    std::fprintf(stderr, "dravik: -text/-savehar and -eval/-saveas/-ndec belong to different forms\n%s\n", kUsage);
    return 2;
  }
  // A batch run needs no display (offscreen when there is none) and never
  // waits on a box; the window system's own chatter stays out of its report.
  const TWindowedStart start =
      StartWindowedProgram({"dravik", kUsage, {"-text", "-savehar", "-eval", "-ndec", "-saveas"}, batch}, argc, argv);
  if (start.ExitCode >= 0) return start.ExitCode;
  InitVyUtilStartup();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Dravik");
  SetApplicationHelpFile("dravquil.hlp");
  SetsInspector() = ShowSetsInspector;
  if (!batch) {
    InstallQtMessageSink();
    InstallCopyDrops();
  }
  // A finished batch run on a display asks whether to stay open; its
  // messages still go to standard error.
  const bool batchOnDisplay = batch && !DisplayIsHeadless();
  if (batchOnDisplay) InstallQtAskSink();

  std::string tempDir, keepDir, log;
  if (!CheckKeepAndTempDirs("Quillet", "TempTest.$$$", tempDir, kKeepDirHelpContext,
                            kTempDirHelpContext, log, keepDir)) {
    if (batch) {
      // The caller must not take an older file of that name for the result.
      std::fprintf(stderr, "Dravik ended without writing its result to %s\n",
                   (!cmd.Text.empty() && !cmd.SaveHar.empty() ? cmd.SaveHar : cmd.SaveAs).c_str());
    } else {
      ShowMsg(MsgKind::Warning, "This problem may cause Quillet to crash");
    }
    return 1;
  }
  TEditorForm form;
  form.SetFolders(keepDir, tempDir, QStringToPath(QCoreApplication::applicationDirPath()));
  form.FindTranslator();
  form.CmdLine = cmd;
  if (batch) {
    form.Peripherals.Ask = [](MsgKind, const std::string& text, TAskButtons, int) {
      std::fprintf(stderr, "%s\n", text.c_str());
      return TAnswer::Cancel;
    };
  } else if (start.Headless) {
    form.Peripherals.Ask = [](MsgKind kind, const std::string& text, TAskButtons buttons, int) {
      std::fprintf(stderr, "%s\n", MessageLine(kind, text).c_str());
      return buttons == TAskButtons::OkCancel ? TAnswer::Ok : TAnswer::Yes;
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
  // The editor's own settings files are never a result file either.
  const std::vector<std::string> editorFiles = {keepDir.empty() ? std::string() : JoinPath(keepDir, "Quillet.ini"),
                                                form.FallbackIniName};
  form.AnalyseFactory = [headless = start.Headless, onDisplay = batchOnDisplay, editorFiles](TEditorForm* editor) {
    TAnalyseLink* link = CreateAnalyseWindow(editor);
    auto* analyse = static_cast<TAnalyseF*>(link);
    analyse->OwnSettingsFiles = editorFiles;
    // Closing without a screen saves nothing: nobody could name the files.
    if (headless) analyse->CloseDownAnswerHook = [] { return 1; };
    analyse->BatchOnDisplay = onDisplay;
    return link;
  };
  form.DoIni(false);
  form.show();
  return QApplication::exec();
}
