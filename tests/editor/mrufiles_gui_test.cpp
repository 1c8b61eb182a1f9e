/*
 * Checks the recent-files menu and the restoring of a window's place, both driven by ini files in
 * a temporary folder. A list is filled by Init, changed by Add and written back by Save, which
 * also empties Items, so captions and actions are checked before it. RestorePlacement is tried on
 * real windows and compared with the geometry they end up with.
 */
#include "editor/mrufiles_gui.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include "platform/inifile.h"
#include "support/testutil.h"
#include "support/qtapp.h"
#include "editor/lsan_fontconfig.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;
using testutil::WriteAll;

// The suite's set-up creates the application first, because the QMenu member is a widget and needs
// one.
class Mru : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testutil::Application("mrufiles_gui_test");
  }
  std::string F(const std::string& n) { return WriteAll(dir.File(n), "x"); }
  TempFolder dir;
  QMenu menu;
};

TEST_F(Mru, ReadsAddsAndSaves) {
  const std::string a = F("a.sl4"), b = F("b.sl4"), c = F("c.sl4");
  WriteAll(dir.File("mru.ini"), "[MRUFiles]\nMRU1=" + a + "\nMRU2=" + dir.File("A.SL4") +
                                    "\nMRU3=" + dir.File("gone.sl4") + "\nMRU4=" + b +
                                    "\nMRU5=" + c + "\nMRU9=keep\n");
  QAction* exit = menu.addAction("Exit");
  TMRUFILES m;
  int clicked = 0;
  // A.SL4 and gone.sl4 take no place, so b and c close up to second and third. The 100 asked for
  // is cut to 60.
  m.Init(&menu, exit, dir.File("mru.ini"), [&](QAction*) { ++clicked; }, 100);
  EXPECT_EQ(m.Count, 60);
  EXPECT_EQ(m.Caption(1), a);
  EXPECT_EQ(m.Caption(2), b);
  EXPECT_EQ(m.Caption(3), c);
  EXPECT_TRUE(m.Items[2]->isVisible());
  EXPECT_FALSE(m.Items[3]->isVisible());
  EXPECT_EQ(menu.actions().back(), exit);
  m.Items[0]->trigger();
  EXPECT_EQ(clicked, 1);
  // C.SL4 matches c.sl4 whatever the letter case: the entry moves to the front in its new
  // spelling, and no fourth one appears.
  m.Add(dir.File("C.SL4"));
  EXPECT_EQ(m.Caption(1), dir.File("C.SL4"));
  EXPECT_EQ(m.Caption(2), a);
  EXPECT_EQ(m.Caption(3), b);
  EXPECT_EQ(m.Caption(4), "");
  std::filesystem::remove(a);
  std::string err;
  EXPECT_TRUE(m.Save(err)) << err;
  IniFile ini(dir.File("mru.ini"));
  // The vanished file is dropped and the next name moves up; C.SL4 does not exist on disk.
  EXPECT_EQ(ini.ReadString("MRUFiles", "MRU1", ""), b);
  EXPECT_EQ(ini.ReadString("MRUFiles", "MRU9", ""), "keep");
  EXPECT_TRUE(m.Items.empty());
}

TEST_F(Mru, NewNamePushesTheLastOut) {
  TMRUFILES m;
  // With room for two names, the third Add drops "one", the oldest.
  m.Init(&menu, nullptr, "", nullptr, 2);
  m.Add("one");
  m.Add("two");
  m.Add("three");
  EXPECT_EQ(m.Caption(1), "three");
  EXPECT_EQ(m.Caption(2), "two");
}

TEST_F(Mru, PlacementMaximisesAndComesBackOnScreen) {
  QMainWindow w;
  w.setGeometry(100, 100, 400, 300);
  // No rectangle is given, so the window is maximised but keeps 400 by 300 as its normal size.
  WriteAll(dir.File("q.ini"), "[xpos]\nShowCmd=3\n");
  RestorePlacement(dir.File("q.ini"), &w);
  EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(w.normalGeometry().size(), QSize(400, 300));
  QMainWindow v;
  // The size comes from the differences, 50300 - 50000 by 50200 - 50000; the position is off
  // screen and must be moved back.
  WriteAll(dir.File("p.ini"), "[xpos]\nLeft=50000\nTop=50000\nRight=50300\nBottom=50200\n");
  RestorePlacement(dir.File("p.ini"), &v);
  EXPECT_EQ(v.geometry().size(), QSize(300, 200));
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().intersects(v.geometry()));
  WriteAll(dir.File("r.ini"), "[xpos]\nLeft=10\nTop=20\nRight=310\nBottom=220\nShowCmd=1\n");
  RestorePlacement(dir.File("r.ini"), &v);
  EXPECT_EQ(v.geometry(), QRect(10, 20, 300, 200));
}

}  // namespace

}  // namespace KX_TEST_FILE
