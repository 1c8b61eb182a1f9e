/*
 * Tests how a chart window takes tables handed over through the message channel, with sender and
 * receiver in one process. A test posts messages, calls HandleAppMessage itself and compares the
 * window's table, turned back into text, with what was sent. The fixture gives each test its own
 * folders and runtime folder and collects messages that would otherwise be shown. Two further
 * tests cover the Help menu and a start without a writeable settings folder.
 */
#include "charting/lintrop_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "charting/chart2_gui.h"
#include "foundations/msgsink.h"
#include "foundations/vyabout_gui.h"
#include "hardata/usehtmlhelp.h"
#include "hardata/chartshr.h"
#include "hardata/commapnt.h"
#include "hardata/simtab.h"
#include "platform/msgchannel.h"
#include "support/onmodal.h"
#include "support/testutil.h"
#include "support/qtenv.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;

class IntakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.Ok());
    ASSERT_TRUE(runtime_.Use().Ok());
    for (const char* d : {"keep", "temp", "snap"}) ::mkdir(root_.File(d).c_str(), 0700);
    setenv("ZKKEEP", root_.File("keep").c_str(), 1);
    setenv("ZKTEMP", root_.File("temp").c_str(), 1);
    // Without this, a snapshot folder set outside the test would make plain intakes write files.
    unsetenv(kLintropSnapshotEnv);
    InitCommaPntWith('.');
  }
  std::unique_ptr<TChartDlg> Window() {
    auto d = std::make_unique<TChartDlg>();
    EXPECT_TRUE(d->FormCreate());
    return d;
  }
  // Gives the window's table as tab-separated text with labels, or an empty string when the window
  // has no table yet.
  static std::string Table(const TChartDlg& d) {
    std::string text, err;
    if (!SimTabIsEmpty(d.Tab)) SimTabAsTabText(d.Tab, kSimTabWithLabels | kSimTabWithTotals, text, err);
    return text;
  }
  TempFolder root_{"intake"};
  testutil::RuntimeFolder runtime_;
  std::vector<MsgRequest> msgs_;
  // Declared after msgs_, so it is destroyed first and its callback cannot reach a vector that is
  // gone.
  ScopedMessageSink sink_{[this](const MsgRequest& m) { msgs_.push_back(m); }};
};

TEST_F(IntakeTest, WaitingHandOffsAreOneIntakeOfTheLast) {
  auto dlg = Window();
  TLintropIntake intake(dlg.get());
  std::string err;
  ASSERT_TRUE(intake.Listen(err)) << err;
  EXPECT_EQ(intake.HandleAppMessage(), 0);
  ASSERT_TRUE(PostLintropMsg(" \ta\tb\r\nfirst\t1\t2\r\n", err)) << err;
  ASSERT_TRUE(PostLintropMsg(" \ta\tb\r\nsecond\t3\t4\r\n", err)) << err;
  // The result counts the messages drained, not the tables charted: two were waiting, yet
  // IntakeCount rises by one and the first table never shows.
  EXPECT_EQ(intake.HandleAppMessage(), 2);
  EXPECT_EQ(dlg->IntakeCount, 1);
  EXPECT_EQ(Table(*dlg), " \ta\tb\r\nsecond\t3\t4\r\n");

  // a hand-off without text takes the clipboard; a clipboard without text
  // only restores the window
  QGuiApplication::clipboard()->setText(" \tx\ty\r\nclip\t5\t6\r\n");
  ASSERT_TRUE(PostChannelMessage(LintropChannel(), {666, 666, ""}, err));
  EXPECT_EQ(intake.HandleAppMessage(), 1);
  // The clipboard table has the same two columns, so its row is appended under the headings a and
  // b.
  EXPECT_EQ(Table(*dlg), " \ta\tb\r\nsecond\t3\t4\r\nclip\t5\t6\r\n");
  QGuiApplication::clipboard()->clear();
  dlg->showMinimized();
  ASSERT_TRUE(PostChannelMessage(LintropChannel(), {666, 666, ""}, err));
  EXPECT_EQ(intake.HandleAppMessage(), 1);
  // The message was handled but brought no table, so the count stays at 2: one for the posted
  // table and one for the clipboard.
  EXPECT_EQ(dlg->IntakeCount, 2);
  EXPECT_FALSE(dlg->isMinimized());
  EXPECT_TRUE(msgs_.empty());
}

TEST_F(IntakeTest, EveryRunningCopyTakesTheTableAndSnapshots) {
  setenv(kLintropSnapshotEnv, root_.File("snap").c_str(), 1);
  auto one = Window();
  auto two = Window();
  TLintropIntake a(one.get()), b(two.get());
  std::string err;
  ASSERT_TRUE(a.Listen(err)) << err;
  ASSERT_TRUE(b.Listen(err)) << err;
  ASSERT_TRUE(PostLintropMsg(" \tc\r\ns\t9\r\n", err)) << err;
  EXPECT_EQ(a.HandleAppMessage(), 1);
  // the other copy takes it from the event loop or here
  QApplication::processEvents();
  // The result is not checked, as it depends on whether the event loop already delivered the
  // message; IntakeCount must be 1 either way.
  b.HandleAppMessage();
  EXPECT_EQ(one->IntakeCount, 1);
  EXPECT_EQ(two->IntakeCount, 1);
  EXPECT_EQ(Table(*one), " \tc\r\ns\t9\r\n");
  EXPECT_EQ(Table(*two), " \tc\r\ns\t9\r\n");
  // Both windows are at their first intake of the same table, so the expected text does not depend
  // on which of them wrote the file.
  EXPECT_EQ(ReadAll(root_.File("snap") + "/intake-1.txt"), " \tc\r\ns\t9\r\n");
  // A PNG file begins with the byte 0x89 followed by the letters PNG, hence the three characters
  // from position 1.
  EXPECT_EQ(ReadAll(root_.File("snap") + "/intake-1.png").substr(1, 3), "PNG");
  unsetenv(kLintropSnapshotEnv);
}

// The shared about box and HTML help behind the Help menu.
TEST_F(IntakeTest, AboutBoxAndHelp) {
  auto dlg = Window();
  std::vector<std::string> pages;
  // The opener captures the local pages by reference, so the previous one is put back before this
  // test ends.
  const HelpOpener prev = SetHelpOpener([&](const std::string& file, const std::string& page) {
    pages.push_back(file + "|" + page);
  });
  dlg->Contents1->trigger();
  const std::string chm = QCoreApplication::applicationFilePath().toStdString() + ".chm";
  EXPECT_EQ(dlg->HelpFile, chm);
  EXPECT_EQ(pages, std::vector<std::string>{chm + "|default.htm"});
  SetHelpOpener(prev);

  std::string title, name, version;
  // Set up before the trigger, which returns only once the box is closed. The texts are copied out
  // while the box exists and compared afterwards.
  testutil::OnModal([&](QWidget* w) {
    auto* box = qobject_cast<TvyAboutBox*>(w);
    ASSERT_NE(box, nullptr) << w->metaObject()->className();
    title = box->windowTitle().toStdString();
    name = box->ProductName->text().toStdString();
    version = box->Version->text().toStdString();
    box->reject();
  });
  dlg->About1->trigger();
  EXPECT_EQ(title, " About The Lintrop");
  EXPECT_EQ(name, "The Lintrop");
  EXPECT_EQ(version.rfind("Version 1.50,  ", 0), 0u) << version;
}

TEST_F(IntakeTest, NoWriteableKeepFolder) {
  // a plain file where every KEEP candidate's folder would have to be
  const std::string file = testutil::WriteAll(root_.File("plain"), "x");
  setenv("ZKKEEP", file.c_str(), 1);
  const char* home = std::getenv("HOME");
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  const std::string oldHome = home ? home : "", oldCfg = cfg ? cfg : "";
  setenv("HOME", file.c_str(), 1);
  setenv("XDG_CONFIG_HOME", file.c_str(), 1);
  // Built directly, because Window() expects FormCreate to succeed.
  TChartDlg d;
  const bool ok = d.FormCreate();
  // HOME and XDG_CONFIG_HOME are restored before the checks, since a failing ASSERT would leave
  // the test early. ZKKEEP needs no restoring, as SetUp sets it anew for each test of this
  // fixture.
  setenv("HOME", oldHome.c_str(), 1);
  if (cfg) setenv("XDG_CONFIG_HOME", oldCfg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  EXPECT_FALSE(ok);
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text.rfind("FATAL ERROR: Cannot locate writeable KEEP directory for INI file", 0), 0u)
      << msgs_[0].text;
}

}  // namespace

}  // namespace KX_TEST_FILE
