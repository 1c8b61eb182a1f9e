/*
 * Turns one command-line argument into a shown window and runs the event loop on it. The
 * argument's first character decides where the file name comes from and whether the file may be
 * edited. If the window cannot be made, its exit code ends the program before the loop starts.
 */
#include "viewer/orvanemain_gui.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "foundations/dropcopy_gui.h"
#include "foundations/msgsink_gui.h"
#include "foundations/screenfit_gui.h"
#include "viewer/orvane1_gui.h"
#include "platform/pathname_gui.h"
#include "platform/stagedfile.h"

#include <filesystem>

namespace kx {

std::unique_ptr<TOrvaneForm> OpenOrvaneWindow(const std::string& arg, int& exitCode) {
  exitCode = 0;
  auto form = std::make_unique<TOrvaneForm>();
  if (form->CreateFailed) {
    exitCode = 1;
    return nullptr;
  }
  form->DoIni(false);
  form->show();
  std::string file;
  bool readOnly = true;
  if (!arg.empty() && arg[0] == '#') {
    file = arg.substr(1);
  } else if (arg.empty() || arg[0] == '%') {
    // "%/data" starts the dialog in /data; the file chosen keeps readOnly true.
    const std::string folder = arg.empty() ? QStringToPath(QDir::currentPath()) : arg.substr(1);
    QFileDialog dlg(form.get(), QStringLiteral("Open Header Array File"));
    dlg.setObjectName("OpenDialog1");
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setFileMode(QFileDialog::ExistingFile);
    // Cancel is no failure: the window stays up without a file and exitCode stays 0.
    if (!form->ExecuteOpenDialog(&dlg, file, folder)) return form;
  } else {
    file = arg;
    readOnly = false;
  }
  form->Doc().ReadOnlyFile = readOnly;
  form->OpenFileForView(file);
  return form;
}

int OrvaneMain(int argc, char** argv) {
  QApplication app(argc, argv);
  InstallWindowPlacement();
  QApplication::setApplicationName("Orvane");
  InstallQtMessageSink();
  InstallCopyDrops();
  int code = 0;
  // Declared after app, so the window is destroyed before it, as Qt requires of widgets.
  auto form = OpenOrvaneWindow(argc > 1 ? std::string(argv[1]) : std::string(), code);
  if (!form) return code;
  return QApplication::exec();
}

}  // namespace kx
