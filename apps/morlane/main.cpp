// Morlane: the simulation front end's main window.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QGuiApplication>

#include "foundations/msgsink.h"
#include "foundations/dropcopy_gui.h"
#include "foundations/msgsink_gui.h"
#include "foundations/screenfit_gui.h"
#include "foundations/oneinst_gui.h"
#include "foundations/vyutil.h"
#include "foundations/winstart_gui.h"
#include "frontend/mainform_gui.h"
#include "frontend/prefs.h"
#include "frontend/smallwin.h"
#include "frontend/smallwin_gui.h"
#include "sensitivity/morlanewin_gui.h"
#include "platform/pathname_gui.h"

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
  kx::InstallWindowPlacement();
  QApplication::setApplicationName(QStringLiteral("Morlane"));
  kx::InstallQtMessageSink();
  kx::InstallCopyDrops();
  // Two copies on one program folder would empty each other's work folder
  // under a running batch: one Morlane per folder, on any display.
  const std::string folder =
      home.empty() ? kx::QStringToPath(QCoreApplication::applicationDirPath()) : home;
  kx::TInstanceOwner owner;
  std::string why;
  const kx::FolderLockState lock = kx::CheckOneInstanceOfFolder(folder, owner, why);
  if (lock != kx::FolderLockState::Taken) {
    // The box's sentences, and the same on standard error.
    const std::string text = kx::FolderLockRefusal(
        lock, std::filesystem::absolute(folder).lexically_normal().string(), owner, why);
    std::fprintf(stderr, "morlane: %s\n", kx::RefusalLine(text).c_str());
    if (!start.Headless) kx::ShowMsg(kx::MsgKind::Error, text);
    return 1;
  }
  kx::TMainForm form;
  kx::InstallSmallWindows(&form);
  // Without a screen Morlane's small message windows go to standard error too.
  if (start.Headless)
    kx::SetLuskSink([](const kx::TLuskRequest& r) { std::fprintf(stderr, "%s\n", r.Text.c_str()); });
  // The other units' commands on the window's controls and menus.
  kx::BindMorlaneWindow(form);
  form.FormCreate(kx::QStringToPath(QCoreApplication::applicationFilePath()), home);
  form.showMaximized();
  const int code = app.exec();
  kx::ReadWritePrefs(form.State, true);
  return code;
}
