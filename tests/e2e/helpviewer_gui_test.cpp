// The viewer's Help items open pages of its help file beside the program, in
// the desktop's browser (a stand-in that records what it was asked to open),
// with no box.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundations/msgsink.h"
#include "support/testutil.h"
#include "viewer/orvane1_gui.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::TempFolder;

int argc = 1;
char arg0[] = "helpviewer_gui_test";
char* argv[] = {arg0, nullptr};

TEST(ViewerHelp, EveryHelpItemOpensAPage) {
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  TempFolder bin{"helpbin"};
  ASSERT_TRUE(bin.Ok());
  fs::copy_file(FAKE_XDG_OPEN_PATH, bin.File("xdg-open"));
  const char* path = std::getenv("PATH");
  const std::string oldPath = path ? path : "";
  ::setenv("PATH", (bin.Path() + ":" + oldPath).c_str(), 1);
  const std::string record = bin.File("opened.txt");
  ::setenv("KX_FAKE_OPEN_RECORD", record.c_str(), 1);
  fs::create_directories(bin.File("keep"));
  fs::create_directories(bin.File("temp"));
  ::setenv("ZKKEEP", bin.File("keep").c_str(), 1);
  ::setenv("ZKTEMP", bin.File("temp").c_str(), 1);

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
    fs::remove(record);
    std::vector<std::string> boxes;
    {
      ScopedMessageSink sink([&](const MsgRequest& m) { boxes.push_back(m.text); });
      a->trigger();
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // the contents and the topic (Contents: the default page), in any order
    const std::size_t want = 2;
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kx::testutil::kWaitMs);
    while (lines.size() < want && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      lines.clear();
      std::istringstream in(ReadAll(record));
      for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    ASSERT_EQ(lines.size(), want);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "file://" + book + "/contents.htm"), lines.end());
    for (const std::string& l : lines) {
      EXPECT_EQ(l.rfind("file://" + book + "/", 0), 0u) << l;
      EXPECT_TRUE(fs::is_regular_file(l.substr(7))) << l;
    }
  }
  EXPECT_GE(items, 3);
  ::setenv("PATH", oldPath.c_str(), 1);
  ::unsetenv("KX_FAKE_OPEN_RECORD");
}

}  // namespace
}  // namespace kx
