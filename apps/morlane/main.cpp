// Morlane: the simulation front end's main window.
#include <cstdio>
#include <cstring>
#include <string>

#include <QApplication>
#include <QGuiApplication>

#include "foundations/msgsink.h"
#include "foundations/msgsink_gui.h"
#include "foundations/oneinst_gui.h"
#include "foundations/vyutil.h"
#include "foundations/winstart_gui.h"
#include "frontend/mainform_gui.h"
#include "frontend/prefs.h"
#include "frontend/smallwin.h"
#include "frontend/smallwin_gui.h"
#include "frontend/vercmds_gui.h"
#include "analysis/accsum_gui.h"
#include "frontend/pages_gui.h"
#include "frontend/pageseams.h"
#include "frontend/printer_gui.h"
#include "frontend/shockpage_gui.h"
#include "frontend/simcheck.h"
#include "frontend/simlaunch_gui.h"
#include "sensitivity/pvpage_gui.h"
#include "sensitivity/pvview.h"
#include "sensitivity/ssastart_gui.h"

namespace {

constexpr const char* kUsage = "usage: morlane [--home FOLDER]";

int Usage() {
  std::fprintf(stderr, "%s\n", kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const kx::TWindowedStart start = kx::StartWindowedProgram({"morlane", kUsage, {"--home"}, false}, argc, argv);
  if (start.ExitCode >= 0) return start.ExitCode;
  // The program folder is the executable's unless an installed binary is
  // pointed at one.
  std::string home;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc && home.empty()) {
      home = argv[++i];
    } else {
      return Usage();
    }
  }
  kx::InitVyUtilStartup();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Morlane"));
  kx::InstallQtMessageSink();
  kx::CheckOneInstance();
  kx::TMainForm form;
  kx::InstallSmallWindows(&form);
  // Without a screen Morlane's small message windows go to standard error too.
  if (start.Headless)
    kx::SetLuskSink([](const kx::TLuskRequest& r) { std::fprintf(stderr, "%s\n", r.Text.c_str()); });
  // The other units' commands on the window's controls and menus.
  const auto versionSeams = kx::BindVersionCommands(form);
  kx::InstallQtPrinter();
  kx::BindPages(form);
  kx::BindShocksPage(form);
  kx::BindSimulation(form);
  kx::BindSensitivity(&form, form.State, form.wrtParameters1, form.wrtShocks1, form.SSAHelp1,
                      form.DosJobTimer, form.ErrorLogMemo, form.ErrorLogMemoLabel);
  form.CreatePPellPage = [](kx::TMainForm& f) {
    kx::CreatePPellPage(f.State, f.ContentsTable, f.DataTable, f.Panel1, &f);
  };
  kx::TPageSeams& pages = kx::PageSeams();
  pages.CopyPVTable = [](kx::TMainState& s, std::string& err) { return kx::CopyPVTable(s, err); };
  pages.RefocusPVTable = [](kx::TMainState& s) { kx::RefocusPVTable(s); };
  pages.ClosePPell = [](kx::TMainState& s) { kx::ClosePPell(s); };
  kx::TSimCheckHooks& check = kx::SimCheckHooks();
  check.LoadSolution = [](kx::TMainState& s, const std::string& sol, const std::string& sli,
                          bool levels, std::string& err) {
    return kx::PVLoadSol(s, sol, s.SimName, sli, levels, err);
  };
  check.ShowAccuracySummary = [&form](const kx::TAccSumRec& rec, int helpContext) {
    kx::ShowAccuracySummary(&form, rec, false, helpContext, "");
  };
  form.State.Hooks.ResetResultsFlags = [](kx::TMainState& s) { s.AccSumFlag = false; };
  form.State.Hooks.ResetSimProgRelNo = [](kx::TMainState& s) { s.SSA.SimProgZKRelNo = 0; };
  form.FormCreate(QCoreApplication::applicationFilePath().toStdString(), home);
  form.showMaximized();
  const int code = app.exec();
  kx::ReadWritePrefs(form.State, true);
  return code;
}
