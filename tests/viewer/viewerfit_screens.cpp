// The viewer on a screen of a given size (--screen WIDTHxHEIGHT, an offscreen
// screen of that size): a position saved on another display, a header of
// four to seven dimensions; the window stays on the screen, its slice lists
// share the top panel and show every caption whole.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/mrufiles_gui.h"
#include "foundations/msgsink.h"
#include "foundations/screenfit_gui.h"
#include "hardata/harfile_testutil.h"
#include "platform/inifile.h"
#include "support/fitcheck.h"
#include "support/onmodal.h"
#include "support/screenmain.h"
#include "support/testutil.h"
#include "viewer/orvane1_gui.h"
#include "viewer/orvanegrid_gui.h"
#include "viewer/orvanemain_gui.h"
#include "viewer/searchit_gui.h"

namespace kx {
namespace {

std::string gScreen = "1280x1024";

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Where the window lies beyond the screen's available area, if anywhere.
std::string OffScreen(QWidget* w) {
  const QRect f = w->frameGeometry(), a = Available();
  if (a.contains(f)) return {};
  char buf[160];
  std::snprintf(buf, sizeof buf, "window %dx%d at %d,%d beyond the screen's %dx%d at %d,%d", f.width(),
                f.height(), f.x(), f.y(), a.width(), a.height(), a.x(), a.y());
  return buf;
}

// The fit check's findings less the viewer's narrow picture strips (the
// transpose and special-view strips, the size arrows), which are drawn
// smaller than a plain button on purpose, and less the status line's text,
// which ends at the window's edge when it is longer than the window is wide.
std::vector<std::string> Misfits(QWidget* w) {
  std::vector<std::string> out;
  for (const std::string& m : fitcheck::Misfits(w)) {
    const bool strip = m.find("squeezed to") != std::string::npos &&
                       (m.rfind("QPushButton TransposeBtn ", 0) == 0 || m.rfind("QPushButton SpecialViewBtn ", 0) == 0 ||
                        m.rfind("QToolButton Up ", 0) == 0 || m.rfind("QToolButton Down ", 0) == 0);
    const bool status = m.rfind("QLabel StatusLabel ", 0) == 0 && m.find("\": needs ") != std::string::npos;
    if (!strip && !status) out.push_back(m);
  }
  return out;
}

class ViewerOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.Ok());
    std::filesystem::create_directories(tmp.File("keep/ZKKEEP/Orvane"));
    std::filesystem::create_directories(tmp.File("temp"));
    ::setenv("ZKKEEP", tmp.File("keep").c_str(), 1);
    ::setenv("ZKTEMP", tmp.File("temp").c_str(), 1);
    sink = std::make_unique<ScopedMessageSink>([this](const MsgRequest& m) { msgs.push_back(m.text); });
  }
  std::string Ini() const { return tmp.File("keep/ZKKEEP/Orvane/orvane.ini"); }

  // A file with one real header of the given sizes, each dimension a named
  // set with long labels except those of size 1, which have none.
  std::string File(std::initializer_list<std::int32_t> sizes) {
    PHarData f = testutil::NewFile();
    PHeadRec h = testutil::MakeReal("DATA", sizes, [](std::size_t i) { return 1.5f * static_cast<float>(i % 11); });
    const char* sets[] = {"COMMODITY", "INDUSTRY", "REGION", "SOURCE", "MARGIN", "PRODUCT", "HOUSEHOLD"};
    int k = 1;
    for (auto s : sizes) {
      if (s > 1)
        testutil::NameSet(h.get(), k, sets[k - 1], testutil::Labels(std::string(sets[k - 1]) + "_element", s));
      ++k;
    }
    testutil::Add(f.get(), std::move(h));
    std::string err, hn;
    const std::string path = tmp.File("dims" + std::to_string(sizes.size()) + ".har");
    EXPECT_TRUE(WriteHarFile(path, "test", "now", f.get(), hn, err)) << err;
    return path;
  }

  testutil::TempFolder tmp;
  std::vector<std::string> msgs;
  std::unique_ptr<ScopedMessageSink> sink;
};

// A position saved on a taller or wider display (or larger than any screen)
// opens whole on this one, its status line and scroll bars in view.
TEST_F(ViewerOnScreen, ASavedPositionFromAnotherDisplayOpensOnThisScreen) {
  const std::string path = File({4, 3});
  struct Saved {
    int left, top, width, height;
  } cases[] = {{100, 150, 1000, 850}, {0, 0, 2400, 1600}, {1300, 900, 800, 600}, {-500, -400, 900, 700},
               {0, 0, 1250, 980},     {60, 40, 1250, 980}};
  for (const Saved& c : cases) {
    IniFile ini(Ini());
    ini.WriteInteger("Position", "Left", c.left);
    ini.WriteInteger("Position", "Top", c.top);
    ini.WriteInteger("Position", "Width", c.width);
    ini.WriteInteger("Position", "Height", c.height);
    ini.WriteBool("Position", "Maxed", false);
    std::string err;
    ASSERT_TRUE(ini.UpdateFile(err)) << err;
    int code = -1;
    auto w = OpenOrvaneWindow("#" + path, code);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(kx::testutil::EventsHandled());
    const std::string what = std::to_string(c.left) + "," + std::to_string(c.top) + " " + std::to_string(c.width) +
                             "x" + std::to_string(c.height);
    EXPECT_EQ(OffScreen(w.get()), "") << what;
    EXPECT_EQ(Misfits(w.get()), std::vector<std::string>{}) << what << " contents";
    w->ContentsChoose(1);
    ASSERT_EQ(w->Doc().ScreenState, 2);
    EXPECT_EQ(OffScreen(w.get()), "") << what;
    EXPECT_EQ(Misfits(w.get()), std::vector<std::string>{}) << what;
    w->close();
  }
}

// The editor's placement, saved on another display, is fitted the same way.
TEST_F(ViewerOnScreen, TheEditorsSavedPlacementFitsTheScreen) {
  const std::string ini = tmp.File("placement.ini");
  testutil::WriteAll(ini, "[xpos]\nLeft=200\nTop=180\nRight=1480\nBottom=1200\nShowCmd=1\n");
  QWidget w;
  RestorePlacement(ini, &w);
  w.show();
  ASSERT_TRUE(kx::testutil::WaitExposed(&w));
  EXPECT_EQ(OffScreen(&w), "");
  // A rectangle already on the screen stays as it was.
  testutil::WriteAll(ini, "[xpos]\nLeft=10\nTop=20\nRight=610\nBottom=420\nShowCmd=1\n");
  RestorePlacement(ini, &w);
  EXPECT_EQ(w.geometry(), QRect(10, 20, 600, 400));
}

// Before the window system tells a window's frame, a title bar's worth is
// kept free above it: a saved place from a taller screen never puts the title
// bar above this one.
TEST(FitRectToArea, AnUnknownFrameKeepsRoomForTheTitleBar) {
  QWidget w;  // not shown: no frame known yet
  const QMargins frame = ExpectedFrame(&w);
  EXPECT_GE(frame.top(), 24);
  for (const QRect& area : {QRect(0, 0, 1366, 768), QRect(0, 0, 1024, 768)}) {
    const QRect fitted = FitRectToArea({0, 0, 1250, 980}, area, frame);
    EXPECT_TRUE(area.contains(fitted.marginsAdded(frame))) << area.width();
    EXPECT_GE(fitted.top(), frame.top());
  }
  QWidget frameless(nullptr, Qt::Window | Qt::FramelessWindowHint);
  EXPECT_TRUE(ExpectedFrame(&frameless).isNull());
}

TEST(FitRectToArea, SizeFirstThenPosition) {
  const QRect a(0, 0, 1366, 768);
  EXPECT_EQ(FitRectToArea({100, 150, 1000, 850}, a), QRect(100, 0, 1000, 768));
  EXPECT_EQ(FitRectToArea({100, 150, 1000, 500}, a), QRect(100, 150, 1000, 500));
  EXPECT_EQ(FitRectToArea({1300, 700, 400, 300}, a), QRect(966, 468, 400, 300));
  EXPECT_EQ(FitRectToArea({-50, -20, 3000, 2000}, a), QRect(0, 0, 1366, 768));
  EXPECT_EQ(FitRectToArea({0, 0, 3000, 2000}, a, QMargins(4, 30, 4, 4)), QRect(4, 30, 1358, 734));
  EXPECT_EQ(FitRectToArea({1500, 10, 300, 200}, QRect(1366, 0, 1280, 1024)), QRect(1500, 10, 300, 200));
}

// Headers of four to seven dimensions: the window keeps to the screen, the
// slice lists share the top panel, every list showing its chosen text whole
// ("Sum COMMODITY", "Just 1"), on a second row when one cannot hold them.
TEST_F(ViewerOnScreen, SliceListsShareTheRoomOfTheScreen) {
  for (std::initializer_list<std::int32_t> sizes :
       {std::initializer_list<std::int32_t>{6, 5, 1, 4}, {6, 5, 4, 1, 3}, {6, 5, 4, 3, 1, 2}, {6, 5, 4, 3, 2, 1, 3}}) {
    const std::string path = File(sizes);
    const std::string what = std::to_string(sizes.size()) + " dimensions";
    int code = -1;
    auto w = OpenOrvaneWindow("#" + path, code);
    ASSERT_NE(w, nullptr);
    const int before = w->frameGeometry().width();
    w->ContentsChoose(1);
    ASSERT_EQ(w->Doc().ScreenState, 2) << what;
    ASSERT_TRUE(kx::testutil::EventsHandled());
    EXPECT_EQ(OffScreen(w.get()), "") << what;
    EXPECT_LE(w->frameGeometry().width(), std::max(before, Available().width())) << what;
    EXPECT_EQ(Misfits(w.get()), std::vector<std::string>{}) << what;
    EXPECT_EQ(fitcheck::BoxTextMisfits(w.get()), std::vector<std::string>{}) << what;
    // The status line ends before the size buttons, never under them.
    EXPECT_LT(w->StatusLabel->geometry().right(), w->SpinButtons[0]->geometry().left()) << what;
    // Every list and the shares and decimals lists lie inside the panel.
    for (QComboBox* c : w->TopPanel->findChildren<QComboBox*>()) {
      if (!c->isVisible()) continue;
      EXPECT_TRUE(w->TopPanel->rect().contains(c->geometry())) << what << " " << c->objectName().toStdString();
      EXPECT_LE(c->mapTo(w.get(), QPoint(c->width(), 0)).x(), w->width()) << what;
    }
    w->grab().save(QString(KX_BINARY_DIR) + "/" +
                   QString::fromStdString(testutil::ShotName("viewer_dims" + std::to_string(sizes.size()) + "_" +
                                                             gScreen + ".png")));
    w->close();
  }
}

// The contents list of a header of seven dimensions in the window as it first
// opens: every header's total shows, not beyond the right edge of its column.
TEST_F(ViewerOnScreen, TheContentsListShowsTheTotals) {
  const std::string path = File({6, 5, 4, 3, 2, 1, 3});
  int code = -1;
  auto w = OpenOrvaneWindow("#" + path, code);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(kx::testutil::EventsHandled());
  ASSERT_EQ(w->Doc().ScreenState, 1);
  EXPECT_EQ(OffScreen(w.get()), "");
  std::int32_t totalCol = -1;
  for (std::int32_t c = 0; c <= w->Doc().ContentsTab.NCol(); ++c)
    if (w->Doc().ContentsTab.Cell(0, c) == " Total") totalCol = c;
  ASSERT_GT(totalCol, 0);
  TKxGrid* grid = w->ContentsTable;
  // the grid's column k shows the table's column k + 1
  const QModelIndex cell = grid->model()->index(0, totalCol - 1);
  const QRect r = grid->visualRect(cell);
  const QString text = grid->model()->data(cell).toString();
  const int textWidth = grid->fontMetrics().horizontalAdvance(text);
  EXPECT_EQ(text.toStdString(), w->Doc().ContentsTab.Cell(1, totalCol));
  EXPECT_FALSE(text.isEmpty());
  // the text is drawn at the right of its cell: that end lies in view
  EXPECT_LE(r.right(), grid->viewport()->width()) << text.toStdString() << " in a cell at " << r.left() << ".."
                                                  << r.right() << ", " << textWidth << " wide, viewport "
                                                  << grid->viewport()->width();
  w->grab().save(QString(KX_BINARY_DIR) + "/" +
                 QString::fromStdString(testutil::ShotName("viewer_contents7_" + gScreen + ".png")));
  w->close();
}

// In a window narrower than the screen, the slice lists of a header of seven
// dimensions show their texts whole ("Sum COMMODITY", not "Sum CO"): the
// window widens for them, as far as the screen allows and no further.
TEST_F(ViewerOnScreen, SliceListsWidenANarrowWindowUpToTheScreen) {
  const std::string path = File({6, 5, 4, 3, 2, 1, 3});
  int code = -1;
  auto w = OpenOrvaneWindow("#" + path, code);
  ASSERT_NE(w, nullptr);
  w->showNormal();
  w->resize(800, 600);
  ASSERT_TRUE(kx::testutil::EventsHandled());
  w->ContentsChoose(1);
  ASSERT_EQ(w->Doc().ScreenState, 2);
  ASSERT_TRUE(kx::testutil::EventsHandled());
  EXPECT_EQ(OffScreen(w.get()), "");
  EXPECT_LE(w->frameGeometry().width(), Available().width());
  EXPECT_EQ(Misfits(w.get()), std::vector<std::string>{});
  EXPECT_EQ(fitcheck::BoxTextMisfits(w.get()), std::vector<std::string>{});
  // A narrower window can no longer be made: the lists would cut again.
  w->resize(800, 600);
  ASSERT_TRUE(kx::testutil::EventsHandled());
  EXPECT_EQ(fitcheck::BoxTextMisfits(w.get()), std::vector<std::string>{});
  w->grab().save(QString(KX_BINARY_DIR) + "/" +
                 QString::fromStdString(testutil::ShotName("viewer_dims7_narrow_" + gScreen + ".png")));
  w->close();
}

// The Search dialog, of a fixed size, is wide enough for the window system
// to show its whole title, the F3 it names included, beside the title bar's
// buttons.
TEST_F(ViewerOnScreen, SearchShowsItsWholeTitle) {
  TsearchitDlg d("");
  QFont bold = d.font();
  bold.setBold(true);
  const QFontMetrics fm(bold);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Search  (F3 to repeat search)"));
  EXPECT_GE(d.width(), fm.horizontalAdvance(d.windowTitle()) + 4 * fm.height());
  EXPECT_LE(d.frameGeometry().width(), Available().width());
  // the search string's box spans the wider dialog
  EXPECT_GE(d.SearchEdit->geometry().right(), d.HelpBtn->geometry().right());
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) { return kx::testutil::RunOnScreen(argc, argv, kx::gScreen, "viewer_screen_"); }
