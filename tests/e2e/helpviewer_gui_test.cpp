// The viewer's Help items show pages of its help file beside the program in
// the suite's help window, with no box and no program on the search path.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QPrinter>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/lsan_fontconfig.h"
#include "foundations/helpwin_gui.h"
#include "foundations/msgsink.h"
#include "support/dialoghelp.h"
#include "support/onmodal.h"
#include "support/testutil.h"
#include "support/qtapp.h"
#include "viewer/exportdlg_gui.h"
#include "viewer/history1_gui.h"
#include "viewer/options1_gui.h"
#include "viewer/orvane1_gui.h"
#include "viewer/searchit_gui.h"
#include "viewer/sparsdlg_gui.h"
#include "viewer/vldcode_gui.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::TempFolder;

TEST(ViewerHelp, EveryHelpItemShowsItsPageInTheHelpWindow) {
  static QApplication* app = &testutil::Application("helpviewer_gui_test");
  (void)app;
  TempFolder bin{"helpbin"};
  ASSERT_TRUE(bin.Ok());
  // put back before the folder goes: a later test's viewer would make it again
  testutil::ScopedEnv env;
  env.Set("PATH", bin.Path());
  fs::create_directories(bin.File("keep"));
  fs::create_directories(bin.File("temp"));
  env.Set("ZKKEEP", bin.File("keep"));
  env.Set("ZKTEMP", bin.File("temp"));
  InstallHelpWindow();

  const std::string book = std::string(KX_BINARY_DIR) + "/apps/orvane/dravorva.chm";
  TOrvaneForm viewer;
  viewer.ProgDir = std::string(KX_BINARY_DIR) + "/apps/orvane";
  viewer.show();
  QMenu* help = nullptr;
  for (QAction* top : viewer.menuBar()->actions())
    if (top->menu() && top->text().remove('&') == "Help") help = top->menu();
  ASSERT_NE(help, nullptr);
  int items = 0;
  for (QAction* a : help->actions()) {
    const QString t = a->text().remove('&');
    if (a->isSeparator() || t.contains("About") || t.contains("Wisdom")) continue;
    SCOPED_TRACE(t.toStdString());
    ++items;
    if (THelpWindow* w = TheHelpWindow()) w->hide();
    std::vector<std::string> boxes;
    {
      ScopedMessageSink sink([&](const MsgRequest& m) { boxes.push_back(m.text); });
      a->trigger();
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    THelpWindow* w = TheHelpWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    const std::string page = w->Browser->source().toLocalFile().toStdString();
    EXPECT_EQ(page.rfind(book + "/", 0), 0u) << page;
    EXPECT_TRUE(fs::is_regular_file(page)) << page;
    EXPECT_FALSE(w->Browser->toPlainText().isEmpty());
  }
  EXPECT_GE(items, 3);
  // F1 typed into the window shows its help too
  if (THelpWindow* w = TheHelpWindow()) w->hide();
  viewer.activateWindow();
  ASSERT_TRUE(testutil::WaitUntil([&] { return QApplication::activeWindow() == &viewer; }));
  QTest::keyClick(viewer.focusWidget() != nullptr ? viewer.focusWidget() : &viewer, Qt::Key_F1);
  ASSERT_NE(TheHelpWindow(), nullptr);
  EXPECT_TRUE(TheHelpWindow()->isVisible());
  EXPECT_EQ(TheHelpWindow()->Browser->source().toLocalFile().toStdString().rfind(book + "/", 0), 0u);
}

// Each of the viewer's dialogs and its Special View menu asks the page of its
// own: the page names it, and the pages written for one dialog name each of
// its controls.
TEST(ViewerHelp, EachDialogsHelpShowsThePageOfThatDialog) {
  static QApplication* app = &testutil::Application("helpviewer_gui_test");
  (void)app;
  TempFolder bin{"helpbin"};
  const char* path = std::getenv("PATH");
  const std::string oldPath = path ? path : "";
  ::setenv("PATH", bin.Path().c_str(), 1);
  InstallHelpWindow();
  const std::string book = std::string(KX_BINARY_DIR) + "/apps/orvane/dravorva.chm";
  auto run = [](const std::function<void()>& click) {
    if (THelpWindow* w = TheHelpWindow()) w->hide();
    std::vector<std::string> boxes;
    ScopedMessageSink sink([&](const MsgRequest& m) { boxes.push_back(m.text); });
    click();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
  };
  QPrinter printer;
  TOrvaneForm viewer;
  viewer.ProgDir = std::string(KX_BINARY_DIR) + "/apps/orvane";
  const std::vector<testutil::DialogHelpRow> rows = {
      {"Search", book, [] { return std::make_unique<TsearchitDlg>("GDP"); }, "", true},
      {"File History", book, [] { return std::make_unique<THistoryDlg>(nullptr, nullptr); }, "", true},
      {"Sparse View Details", book, [] { return std::make_unique<TSparseViewDlg>(); }, "", true},
      {"Options", book, [&viewer] { return std::make_unique<TOptionsDlgOrvane>(&viewer); }},
      {"Create VELDO code", book, [] { return std::make_unique<TVldCodeForm>(); }, "", true},
      {"Print", book, [&printer] { return std::make_unique<TPrntDlg>(&printer, 10040); }},
  };
  testutil::CheckDialogHelp(rows, run);

  // Export Options, made with its buttons where the Export menu asks it
  SetApplicationHelpFile(book);
  bool checked = false;
  testutil::OnModal([&](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Export Options");
    QAbstractButton* help = testutil::HelpButtonOf(d);
    ASSERT_NE(help, nullptr);
    run([help] { help->click(); });
    const QString page = testutil::ShownPageText();
    EXPECT_TRUE(page.contains("Export Options")) << page.toStdString();
    for (const QString& c : testutil::Captions(d)) EXPECT_TRUE(page.contains(c, Qt::CaseInsensitive)) << c.toStdString();
    checked = true;
    static_cast<QDialog*>(d)->reject();
  });
  TExportOpts opts;
  ChooseCopyOptions(opts, 8388971, nullptr);
  EXPECT_TRUE(checked);

  // the Special View menu's Help item
  QAction* special = nullptr;
  for (QAction* a : viewer.findChildren<QAction*>())
    if (a->objectName() == "HelpSpecialView") special = a;
  ASSERT_NE(special, nullptr);
  run([special] { special->trigger(); });
  EXPECT_TRUE(testutil::ShownPageText().contains(special->text().remove('&').remove("Help on "), Qt::CaseInsensitive))
      << testutil::ShownPageText().toStdString();
  ::setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace

}  // namespace KX_TEST_FILE
