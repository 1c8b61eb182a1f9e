#include "foundations/printsetup_gui.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "support/smalldisk.h"
#include "support/onmodal.h"
#include "support/printtofile.h"
#include "support/qtenv.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

// Three pages of text: more than a file system of one 4 KB page holds.
bool PaintPages(QPrinter& printer, QPainter& p) {
  for (int page = 0; page < 3; ++page) {
    if (page > 0 && !printer.newPage()) return false;
    for (int line = 0; line < 60; ++line)
      p.drawText(20, 40 + line * 30, QStringLiteral("page %1 line %2 of the printout").arg(page).arg(line));
  }
  return true;
}

bool PrintTo(const std::string& file, std::string& err) {
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(file));
  const bool ok = PrintWhole(printer, [&](QPainter& p) { return PaintPages(printer, p); }, err);
  EXPECT_EQ(printer.outputFileName().toStdString(), file);  // the user's choice stays
  return ok;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(PrintWhole, ReplacesAFileOnlyWithAWholePrintout) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  const std::string pdf = base + "/out.pdf";
  testutil::WriteAll(pdf, "old");
  std::string err;
  ASSERT_TRUE(PrintTo(pdf, err)) << err;
  const std::string bytes = testutil::ReadAll(pdf);
  EXPECT_EQ(bytes.substr(0, 4), "%PDF");
  EXPECT_NE(bytes.find("%%EOF", bytes.size() - 16), std::string::npos);
  EXPECT_EQ(Entries(base), std::vector<std::string>{"out.pdf"});  // no temporary left

  // A device that fills up, a folder that is gone: a failure that names the
  // file and says why (the printer itself tells of no write that fails).
  const struct {
    std::string bad, why;
  } cases[] = {{"/dev/full", "Cannot write file /dev/full: the disk is full"},
               {base + "/gone/out.pdf", "Cannot create file " + base + "/gone/out.pdf: its folder does not exist"}};
  for (const auto& c : cases) {
    err.clear();
    EXPECT_FALSE(PrintTo(c.bad, err)) << c.bad;
    EXPECT_EQ(err, "Cannot print on " + c.bad + "\r\n" + c.why);
  }
  EXPECT_EQ(Entries(base), std::vector<std::string>{"out.pdf"});
}

// A print is a file the user names like a save: never a program, a file of a
// folder of the suite's programs (with their help folders), a folder or a
// read-only file. Each is refused before anything is written, saying why.
TEST(PrintWhole, NeverPrintsOverAProgramOrAFileOfAProgramFolder) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  fs::create_directories(base + "/app/lintrop.chm");
  const std::string program = testutil::WriteAll(base + "/app/lintrop", "#!/bin/sh\n");
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  testutil::WriteAll(base + "/app/lintrop.chm/context.map", "1=a.htm\n");
  const std::string job = testutil::WriteAll(base + "/job", "#!/bin/sh\n");
  fs::permissions(job, fs::perms::owner_all);
  const std::string ro = testutil::WriteAll(base + "/ro.pdf", "mine");
  fs::permissions(ro, fs::perms::owner_read);
  const std::string programs = "holds the suite's programs, which a result must never replace; choose another folder.";
  // the package folder is a program folder: a folder that merely holds a
  // program of the same name is the user's
  testutil::ScopedEnv env;
  env.Set("ZKDIR", base + "/app");
  const struct {
    std::string file, why;
  } cases[] = {
      {base + "/app/lintrop", programs},
      {base + "/app/chart.pdf", programs},
      {base + "/app/lintrop.chm/context.map", programs},
      {job, "it is a program, which a result must never replace; choose another name."},
      {ro, "the file is read-only."},
      {base + "/app", "it is a folder."},
  };
  const auto before = [&] {
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& e : fs::recursive_directory_iterator(base))
      all.emplace_back(e.path().string(), e.is_regular_file() ? testutil::ReadAll(e.path().string()) : "");
    return all;
  };
  const auto was = before();
  for (const auto& c : cases) {
    std::string err;
    EXPECT_FALSE(PrintTo(c.file, err)) << c.file;
    EXPECT_EQ(err.rfind("Cannot print on " + c.file + ": ", 0), 0u) << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
  }
  EXPECT_TRUE(before() == was);
}

// A name that differs only in letter case from a file there is that file:
// asked about by its own name, kept on No, replaced under its own name on Yes.
TEST(PrintWhole, ANameInOtherLettersAsksAboutTheFileThere) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  const std::string there = testutil::WriteAll(base + "/Print.PDF", "the user's own");
  for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(base + "/print.pdf"));
    QString asked;
    testutil::AnswerNextBox(answer, asked);
    std::string err = "unchanged";
    const bool ok = PrintWhole(printer, [&](QPainter& p) { return PaintPages(printer, p); }, err);
    EXPECT_EQ(asked.toStdString(), "Print.PDF already exists.\nDo you want to replace it?");
    EXPECT_EQ(Entries(base), std::vector<std::string>{"Print.PDF"});
    if (answer == QMessageBox::No) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(err, "");
      EXPECT_EQ(testutil::ReadAll(there), "the user's own");
    } else {
      EXPECT_TRUE(ok) << err;
      EXPECT_EQ(testutil::ReadAll(there).substr(0, 4), "%PDF");
      EXPECT_EQ(printer.outputFileName().toStdString(), there);
    }
  }
}

// The print set-up to a file named as a link whose file is not there yet,
// or as a fifo that no program reads: Qt's own dialog removed the link (its
// try at the file made the file and took away the name it made it under)
// and waited at the fifo for good. The link stays and nothing is made
// before the print; the fifo's dialog closes.
TEST(PrintSetup, ALinkToNothingYetStaysAndAFifoWithoutReaderDoesNotHoldTheDialog) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  fs::create_directory(base + "/real");
  fs::create_symlink("real/out.pdf", base + "/out.pdf");
  ASSERT_EQ(::mkfifo((base + "/pipe.pdf").c_str(), 0644), 0);
  for (const std::string name : {"out.pdf", "pipe.pdf"}) {
    SCOPED_TRACE(name);
    QPrinter printer;
    std::string chosen;
    testutil::OnModal([&](QWidget* w) {
      // Qt's own question about a file there (the fifo) is answered Yes
      auto* yes = new QTimer(w);
      yes->setInterval(10);
      QObject::connect(yes, &QTimer::timeout, [yes] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          yes->stop();
          box->button(QMessageBox::Yes)->click();
        }
      });
      yes->start();
      chosen = testutil::AnswerPrintToFile(w, base + "/" + name);
    });
    EXPECT_TRUE(RunPrinterSetup(printer, nullptr));
    EXPECT_FALSE(chosen.empty());
    EXPECT_TRUE(fs::is_symlink(base + "/out.pdf"));
    EXPECT_FALSE(fs::exists(base + "/real/out.pdf"));
    EXPECT_TRUE(fs::is_fifo(base + "/pipe.pdf"));
  }
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(base + "/real/out.pdf"));
  std::string err;
  EXPECT_TRUE(PrintWhole(printer, [&](QPainter& p) { return PaintPages(printer, p); }, err)) << err;
  EXPECT_TRUE(fs::is_symlink(base + "/out.pdf"));
  EXPECT_EQ(testutil::ReadAll(base + "/out.pdf").substr(0, 4), "%PDF");
}

// A file system of one page, as a full disk: mounting needs the right to.
struct TinyDisk : testutil::SmallDisk {
  TinyDisk() : SmallDisk("4k") {}
};

TEST(PrintWhole, AFullDiskLeavesTheEarlierFileAsItWas) {
  TinyDisk disk;
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system";
  std::string err;
  const std::string fresh = disk.Path() + "/new.pdf";
  // The room free as the print found it: the part it wrote goes with it.
  struct statvfs v{};
  ASSERT_EQ(::statvfs(disk.Path().c_str(), &v), 0);
  const std::string room = std::to_string((v.f_bfree * v.f_frsize + 1023) / 1024) + " KB free";
  EXPECT_FALSE(PrintTo(fresh, err));
  // the room free told after the reason
  const std::string told = "Cannot print on " + fresh + "\r\nCannot write file " + fresh + ": the disk is full; ";
  EXPECT_EQ(err.substr(0, told.size()), told);
  EXPECT_NE(err.find("the disk has " + room), std::string::npos) << err;
  EXPECT_TRUE(Entries(disk.Path()).empty());

  const std::string pdf = disk.Path() + "/out.pdf";
  testutil::WriteAll(pdf, "old");
  const std::string full = "Cannot print on " + pdf + "\r\nCannot write file " + pdf + ": the disk is full; ";
  EXPECT_FALSE(PrintTo(pdf, err));
  EXPECT_EQ(err.substr(0, full.size()), full);
  EXPECT_EQ(testutil::ReadAll(pdf), "old");
  EXPECT_EQ(Entries(disk.Path()), std::vector<std::string>{"out.pdf"});

  // Typed in other letters: the message names the file by its own name.
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(disk.Path() + "/OUT.PDF"));
  testutil::OnModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
  EXPECT_FALSE(PrintWhole(printer, [&](QPainter& p) { return PaintPages(printer, p); }, err));
  EXPECT_EQ(err.substr(0, full.size()), full);
  EXPECT_EQ(testutil::ReadAll(pdf), "old");
}

}  // namespace

// F1 in the set-up shows the page of the print it sets up, and leaves the
// set-up open for its answer.
TEST(PrintSetup, F1ShowsThePrintsPage) {
  QPrinter printer;
  int asked = 0;
  bool stillUp = false;
  testutil::OnModal([&](QWidget* w) {
    w->activateWindow();
    EXPECT_TRUE(testutil::WaitUntil([w] { return QApplication::activeWindow() == w; }));
    QTest::keyClick(w->focusWidget() != nullptr ? w->focusWidget() : w, Qt::Key_F1);
    stillUp = w->isVisible();
    w->close();
  });
  RunPrinterSetup(printer, nullptr, [&] { ++asked; });
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(stillUp);
}

}  // namespace KX_TEST_FILE
