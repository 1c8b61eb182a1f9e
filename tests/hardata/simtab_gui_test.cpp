/*
 * Checks copying of a table to the system clipboard, whole or by row and column. The clipboard
 * needs a running QGuiApplication, so a global test environment creates one before the first test
 * and removes it after the last. The tests build a small table, copy a part of it and compare the
 * clipboard text byte for byte.
 */
#include "hardata/simtab_gui.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "hardata/simtab.h"

namespace kx {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The 0 keeps a platform that was already chosen; otherwise no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  // QGuiApplication keeps referring to argc and argv, so they are members, declared before app_
  // and thus destroyed after it.
  int argc_ = 1;
  char arg0_[20] = "simtab_gui_test";
  char* argv_[2] = {arg0_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};
// Registered while statics are set up, before the tests run. googletest takes ownership and
// deletes the object.
[[maybe_unused]] ::testing::Environment* const kQtEnv =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Latin-1 maps each character back to one byte, so \xC4 comes back as it went in.
std::string Clip() { return QGuiApplication::clipboard()->text().toLatin1().toStdString(); }

SimTab Table() {
  SimTab t;
  std::string err;
  InitSimTab(t, 2, 2, 1, 1, err);
  const char* cells[3][3] = {{"", "x", "Total"}, {"A\xC4", "1,5", "1,5"}, {"Total", "2", "2"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) SetSimTabString(t, r, c, cells[r][c], err);
  t.FirstDataRow = t.LastDataRow = t.FirstDataCol = t.LastDataCol = 1;
  SetUpSimTab(t, err);
  return t;
}

TEST(SimTabClipboard, WholeRowAndColumn) {
  const SimTab t = Table();
  std::string err;
  ASSERT_TRUE(CopySimTabToClipboard(t, kSimTabWithLabels, err)) << err;
  EXPECT_EQ(Clip(), "\tx\r\nA\xC4\t1,5\r\n");  // bytes survive as Latin-1
  ASSERT_TRUE(CopySimTabToClipboard(t, kSimTabWithTotals | kSimTabTransposed, err));
  // Transposed, each data column becomes a line: column x holds 1,5 and 2, and so does the total
  // column.
  EXPECT_EQ(Clip(), "1,5\t2\r\n1,5\t2\r\n");
  ASSERT_TRUE(CopySimTabRowToClipboard(t, 0, kSimTabWithLabels | kSimTabWithTotals, err));
  EXPECT_EQ(Clip(), "\tx\tTotal\r\n");
  ASSERT_TRUE(CopySimTabColToClipboard(t, 1, kSimTabWithLabels, err));
  EXPECT_EQ(Clip(), "x\r\n1,5\r\n");

  // failures leave the clipboard alone
  SimTab empty;
  err.clear();
  EXPECT_FALSE(CopySimTabToClipboard(empty, 0, err));
  EXPECT_EQ(err, "nothing to copy");
  // Rows and columns run from 0 to 2, so 3 is the first number outside.
  EXPECT_FALSE(CopySimTabRowToClipboard(t, 3, 0, err));
  EXPECT_EQ(err, "Row out of range");
  EXPECT_FALSE(CopySimTabColToClipboard(t, 3, 0, err));
  EXPECT_EQ(err, "Col out of range");
  EXPECT_EQ(Clip(), "x\r\n1,5\r\n");
}

}  // namespace
}  // namespace kx
