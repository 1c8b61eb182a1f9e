// Morlane: the simulation front end's main window.
#include <cstdio>
#include <cstring>
#include <string>

#include <QApplication>

#include "foundations/msgsink_gui.h"
#include "foundations/oneinst_gui.h"
#include "foundations/vyutil.h"
#include "frontend/mainform_gui.h"
#include "frontend/prefs.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: morlane [--home FOLDER]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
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
  form.FormCreate(QCoreApplication::applicationFilePath().toStdString(), home);
  form.showMaximized();
  const int code = app.exec();
  kx::ReadWritePrefs(form.State, true);
  return code;
}
