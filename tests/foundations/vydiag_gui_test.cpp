/*
 * Tests the diagnostics window from showing a report to saving it. SetReport fills the memo;
 * showing the window starts a timer that runs the translator once and adds its outcome at the end.
 * Copy and Save then work on the memo's text. Saving goes through modal dialogs that block the
 * click, so a repeating timer in the test plays the user inside them.
 */
#include "foundations/vydiag_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <vector>

#include "foundations/msgsink.h"
#include "support/nametext.h"
#include "support/readonly.h"
#include "support/onmodal.h"
#include "support/testutil.h"
#include "support/qtenv.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;

// Gives each test two folders of its own: zk_, where the window looks for the translator, and
// temp_, which takes its working files and the registry file. Both reach the code through the
// environment or the form's constructor.
class DiagFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zk_.Ok());
    ASSERT_TRUE(temp_.Ok());
    ::setenv("ZKDIR", zk_.Path().c_str(), 1);
    ::setenv("KALDREX_REGISTRY", temp_.File("registry.ini").c_str(), 1);
  }
  // The environment belongs to the whole process, so values left behind would reach later tests.
  void TearDown() override {
    ::unsetenv("ZKDIR");
    ::unsetenv("KALDREX_REGISTRY");
  }
  static bool WaitFor(const std::function<bool()>& pred) {
    return kx::testutil::WaitUntil(pred);
  }

  TempFolder zk_{"zk"};
  TempFolder temp_{"zktemp"};
};

TEST_F(DiagFormTest, WindowShowsTheReportAndRunsTheTranslatorForSectionEleven) {
  std::filesystem::copy_file(KXSTUB_PATH, zk_.File("veldo"));
  // The window has to start this copy as a program, so its owner needs the right to execute it.
  std::filesystem::permissions(zk_.File("veldo"), std::filesystem::perms::owner_all);
  TvyDiagForm form(temp_.Path());
  std::string report;
  BuildDiagnosticsReport("Dravik", temp_.Path(), "/k", "", 2.94, report);
  form.SetReport(report);
  EXPECT_EQ(form.windowTitle(), " Diagnostics");
  EXPECT_EQ(form.size(), QSize(592, 471));
  EXPECT_TRUE(form.Memo->isReadOnly());
  // The cursor at 0 means the window opens at the top of the report, not at its end.
  EXPECT_EQ(form.Memo->textCursor().position(), 0);
  // Filling the memo must not start the translator; that waits for the window to be shown.
  EXPECT_FALSE(form.Timer->isActive());
  EXPECT_EQ(form.Timer->interval(), 100);
  EXPECT_TRUE(form.ExplainLabel->text().startsWith("If you would like to report a problem"));
  const QString text = form.Memo->toPlainText();
  // The report is built with CR LF, but the memo's plain text has LF alone, so the expected
  // strings use that.
  EXPECT_TRUE(text.contains("\nSECTION 1: Program and compiler\nProgram: Dravik\nVersion 2.94,  "));
  EXPECT_TRUE(text.contains("\nSECTION 10: INI file\nNo INI file"));
  EXPECT_TRUE(text.contains("KALDREX directory is " + QString::fromStdString(zk_.Path())));

  form.show();
  ASSERT_TRUE(WaitFor([&] { return form.Memo->toPlainText().contains("SECTION 11"); }));
  // The timer has to be stopped by now, or the translator would run again and add the section
  // twice.
  EXPECT_FALSE(form.Timer->isActive());
  const std::string rpt = temp_.File("veldo.rpt");
  // The stand-in's report has two lines, so only the heading is added.
  EXPECT_TRUE(form.Memo->toPlainText().endsWith(
      QString::fromStdString("\n  \nSECTION 11: Contents of RPT file from VELDO: " + rpt)));
  // Both working files are removed once the report has been taken into the memo.
  EXPECT_FALSE(std::filesystem::exists(rpt));
  EXPECT_FALSE(std::filesystem::exists(temp_.File("vldrpt.sti")));
  form.grab().save(QString(KX_BINARY_DIR) + "/diagnostics.png");

  // Cleared first so that text left from earlier can't pass for a copy.
  QApplication::clipboard()->clear();
  QTest::mouseClick(form.CopyBtn, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), form.Memo->toPlainText());
}

// Nothing is put in zk_ here, so the search for the translator fails. The message joins the report
// on a new line instead of replacing it, and the stopped timer shows that there is no second try.
TEST_F(DiagFormTest, MissingTranslatorIsReportedInTheMemo) {
  TvyDiagForm form(temp_.Path());
  form.SetReport("report");
  form.show();
  ASSERT_TRUE(WaitFor([&] { return form.Memo->toPlainText().contains("Could not locate"); }));
  EXPECT_EQ(form.Memo->toPlainText().toStdString(), "report\nCould not locate file: " + zk_.File("veldo"));
  EXPECT_FALSE(form.Timer->isActive());
}

TEST_F(DiagFormTest, SaveProposesDiagTxtAndAsksBeforeReplacing) {
  TvyDiagForm form(temp_.Path());
  form.SetReport("line one\r\nline two");
  const std::string target = temp_.File("Diag.txt");
  testutil::WriteAll(target, "old");
  // The dialog proposes the name; taking it asks about the file there, once
  // the dialog has gone; No brings the dialog back, which is then cancelled.
  int dialogs = 0;
  std::vector<QString> asked;
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    // Each tick acts on whichever window is modal at that moment: the file dialog first, the
    // question next, then the dialog again.
    QWidget* m = QApplication::activeModalWidget();
    if (auto* d = qobject_cast<QFileDialog*>(m)) {
      // The second dialog is the one No brings back; cancelling it ends the save, so the click
      // below can return.
      if (++dialogs > 1) {
        d->reject();
        return;
      }
      EXPECT_EQ(d->windowTitle(), " Save Diagnostic File");
      EXPECT_EQ(d->findChild<QLineEdit*>("fileNameEdit")->text(), "Diag.txt");
      // The dialog may open in another folder, so it is moved to the one where Diag.txt already
      // exists.
      d->setDirectory(QString::fromStdString(temp_.Path()));
      ASSERT_TRUE(testutil::TypeFileName(d, QStringLiteral("Diag.txt")));
      // accept is protected in QFileDialog, so it is called by name through the meta-object.
      QMetaObject::invokeMethod(d, "accept");
    } else if (auto* box = qobject_cast<QMessageBox*>(m)) {
      asked.push_back(box->text());
      EXPECT_FALSE(qobject_cast<QFileDialog*>(box->parentWidget())) << "owned by the dialog";
      box->button(QMessageBox::No)->click();
    }
  });
  driver.start();
  QTest::mouseClick(form.SaveBtn, Qt::LeftButton);
  driver.stop();
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("Diag.txt already exists.\nDo you want to replace it?")});
  EXPECT_EQ(ReadAll(target), "old");
  std::string err;
  // SaveMemo is the step below the dialogs: it replaces the file without asking.
  ASSERT_TRUE(form.SaveMemo(target, err)) << err;
  // The CR LF of the report comes out as LF, and the last line gains an end it didn't have.
  EXPECT_EQ(ReadAll(target), "line one\nline two\n");
}


// A save the folder refuses is told, and the dialog comes back at that name.
TEST_F(DiagFormTest, AFailedSaveBringsTheDialogBackAtItsName) {
  TvyDiagForm form(temp_.Path());
  form.SetReport("line one");
  const std::string locked = temp_.File("locked");
  std::filesystem::create_directory(locked);
  testutil::ReadOnlyScope ro(locked);
  // Some accounts can write despite the folder's mode, and then the save would not be refused.
  if (!ro.Ok()) GTEST_SKIP() << "no read-only folder here";
  std::vector<MsgRequest> msgs;
  // Catches the failure message in a list, so no message box stands between the two dialogs.
  ScopedMessageSink sink{[&](const MsgRequest& m) { msgs.push_back(m); }};
  std::vector<std::string> shown;
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (d == nullptr) return;
    // Notes the folder and name the dialog shows before the test changes them, so the second entry
    // is what the form itself restored.
    shown.push_back(d->directory().absolutePath().toStdString() + "|" +
                    d->findChild<QLineEdit*>("fileNameEdit")->text().toStdString());
    if (shown.size() > 1) {
      d->reject();
      return;
    }
    d->setDirectory(QString::fromStdString(locked));
    ASSERT_TRUE(testutil::TypeFileName(d, QStringLiteral("mine.txt")));
    QMetaObject::invokeMethod(d, "accept");
  });
  driver.start();
  QTest::mouseClick(form.SaveBtn, Qt::LeftButton);
  driver.stop();
  ASSERT_EQ(shown.size(), 2u);
  // Both the folder and the typed name must come back, so the user can mend one without entering
  // the other again.
  EXPECT_EQ(shown[1], locked + "|mine.txt");
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_NE(msgs[0].text.find(locked), std::string::npos) << msgs[0].text;
  EXPECT_FALSE(std::filesystem::exists(locked + "/mine.txt"));
}

}  // namespace

}  // namespace KX_TEST_FILE
