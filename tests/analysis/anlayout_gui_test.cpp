// The analysis window's first layout on screens of the sizes users have: two
// screens of the offscreen platform, 1280 x 1024 and 1366 x 768.
#include "analysis/analyseu.h"
#include "analysis/anwindow.h"
#include "support/onmodal.h"
#include "support/qtenv.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

using namespace kx;
using anwin::Rig;

// Before the application starts: the platform's screens come from its
// configuration file, written in the build folder and removed at the end.
struct ScreensFile {
  std::string path =
      std::string(KX_BINARY_DIR) + "/anlayout-screens-" + std::to_string(::getpid()) + ".json";
  ScreensFile() {
    std::ofstream(path) << R"({"screens": [
    {"name": "wide", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "laptop", "x": 1280, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
  ]})";
  }
  ~ScreensFile() { std::remove(path.c_str()); }
};
const ScreensFile kScreens;
// At the start of a line, where the build sees that the file changes its
// program's environment and gives it a program of its own.
const bool kScreensSet = setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + kScreens.path).c_str(), 1) == 0;

QRect Rect(const TAnRect& r) { return {r.Left, r.Top, r.Width, r.Height}; }

// Records the memo's place when it is first painted.
struct FirstPaint : QObject {
  QWidget* memo;
  QRect at;
  explicit FirstPaint(QWidget* m) : memo(m) { m->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && at.isNull()) at = memo->geometry();
    return false;
  }
};

TEST(AnalyseWindowLayout, MaximisedWhollyOnScreenWithTheMemoFillingItFromTheFirstPaint) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), 2);
  for (QScreen* sc : screens) {
    const QRect g = sc->geometry();
    Rig r;
    TAnalyseF& w = r.Make(r.sl4);
    w.setScreen(sc);
    w.move(g.topLeft() + QPoint(20, 20));
    FirstPaint paint(w.ExpressionMemo);
    ASSERT_TRUE(r.StartAndLoad()) << ::testing::PrintToString(r.messages);
    ASSERT_TRUE(kx::testutil::WaitExposed(&w));
    EXPECT_TRUE(kx::testutil::WaitUntil([&] { return w.isMaximized(); }));
    EXPECT_TRUE(sc->availableGeometry().contains(w.frameGeometry()))
        << g.width() << "x" << g.height() << ": " << w.frameGeometry().x() << "," << w.frameGeometry().y()
        << " " << w.frameGeometry().width() << "x" << w.frameGeometry().height();
    const QWidget* client = w.centralWidget();
    const TAnLayout l = AnalyseLayout(g.width(), g.height(), client->width(), client->height());
    EXPECT_EQ(w.ExpressionMemo->geometry(), Rect(l.ExpressionMemo));
    EXPECT_EQ(paint.at, Rect(l.ExpressionMemo)) << "first painted at " << paint.at.width() << "x"
                                                << paint.at.height();
    // The memo reaches to a margin of the client's right and bottom edges.
    const int u = g.width() / 88;
    EXPECT_EQ(w.ExpressionMemo->geometry().right() + 1 + u, client->width());
    EXPECT_EQ(w.ExpressionMemo->geometry().bottom() + 1 + u, client->height());
    const std::string shot = kx::testutil::ShotName("analysis_window_" + std::to_string(g.width()) + "x" +
                                                    std::to_string(g.height()) + ".png");
    EXPECT_TRUE(w.grab().save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(shot)));
    w.close();
  }
}

}  // namespace
