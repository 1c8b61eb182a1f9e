// A windowed program for the single-instance tests: runs the guard, then
// writes "started" to the file named by its first argument, shows its window
// minimised, writes "restored" when it is brought back, and ends after the
// seconds of its second argument. With a folder as third argument the guard
// is the one of a program folder: a start that is held off writes whom it
// met, one that is refused writes why.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <string>

#include "foundations/oneinst_gui.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Probe"));
  const std::string out = argv[1];
  if (argc > 3) {
    // One copy per folder: a refused start says whom it met and ends.
    kx::TInstanceOwner owner;
    std::string why;
    switch (kx::CheckOneInstanceOfFolder(argv[3], owner, why)) {
      case kx::FolderLockState::Taken:
        break;
      case kx::FolderLockState::Held:
        std::ofstream(out, std::ios::app) << "refused " << owner.DisplayText << " " << owner.Pid << " "
                                          << owner.User << std::endl;
        return 1;
      case kx::FolderLockState::Refused:
        std::ofstream(out, std::ios::app) << "cannot lock: " << why << std::endl;
        return 1;
    }
  } else {
    kx::CheckOneInstance();
  }
  std::ofstream(out, std::ios::app) << "started" << std::endl;
  QWidget w;
  w.setWindowTitle(QStringLiteral("Probe"));
  w.showMinimized();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!w.isMinimized()) {
      std::ofstream(out, std::ios::app) << "restored" << std::endl;
      poll.stop();
    }
  });
  poll.start(20);
  QTimer::singleShot(std::stoi(argv[2]) * 1000, &app, &QApplication::quit);
  return app.exec();
}
