// The viewer as a program of its own for the test of what a window it started
// does when the viewer ends: opens the header-array file of its second
// argument, shows the first header's data and right-clicks the table's
// corner, which sends the table to Lintrop (started when none runs). It
// writes "sent" to the report file (first argument) once Lintrop has the
// table, then waits; when a file named like the report with ".exit" appears,
// it chooses File > Exit and ends as the viewer does.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundations/msgsink.h"
#include "viewer/orvane1_gui.h"
#include "viewer/orvanegrid_gui.h"
#include "viewer/orvanemain_gui.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string report = argv[1], file = argv[2];
  QApplication app(argc, argv);
  QApplication::setApplicationName("Orvane");
  kx::ScopedMessageSink sink{
      [&](const kx::MsgRequest& r) { std::ofstream(report, std::ios::app) << "said: " << r.text << std::endl; }};
  int code = 0;
  auto form = kx::OpenOrvaneWindow("#" + file, code);
  if (!form) return 3;
  form->ContentsTable->setFocus();
  QTest::keyClick(form->ContentsTable, Qt::Key_Space);
  if (form->Doc().ScreenState != 2) return 4;
  auto* corner = form->DataTable->findChild<QAbstractButton*>();
  if (corner == nullptr) return 5;
  QTest::mouseClick(corner, Qt::RightButton);
  std::ofstream(report, std::ios::app) << "sent" << std::endl;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!std::filesystem::exists(report + ".exit")) return;
    poll.stop();
    form->Action("File_Exit")->trigger();
  });
  poll.start(50);
  return QApplication::exec();
}
