// The structural singularity box.
#include "analysis/anoverview_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "support/qtapp.h"

namespace KX_TEST_FILE {

namespace {

TEST(AnOverviewBox, ShowsTheInformation) {
  kx::testutil::Application("anoverview_gui_test");
  kx::TOverviewBox box;
  kx::FillStSingBox(box, 2, 2, {"E_a", "E_b"}, 8136, {"x1", "x2"});
  EXPECT_EQ(box.windowTitle(), "Structural Singularity Information");
  EXPECT_EQ(box.HelpBtnTopic, 8136);
  EXPECT_TRUE(box.RefreshButton->isHidden());
  EXPECT_TRUE(box.Label1->isHidden());
  EXPECT_EQ(box.size(), QSize(592, 400));
  const QStringList lines = box.OverviewMemo->toPlainText().split('\n');
  // ASSERT ends the test on a wrong count, because the indexes up to 11 below would run past a
  // shorter list.
  ASSERT_EQ(lines.size(), 12);
  EXPECT_EQ(lines[3], "The rank deficiency was 2.");
  EXPECT_EQ(lines[6], " x1");
  EXPECT_EQ(lines[11], " E_b");
}

}  // namespace

}  // namespace KX_TEST_FILE
