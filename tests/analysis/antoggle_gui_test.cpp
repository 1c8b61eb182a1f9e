#include "analysis/antoggle_gui.h"

#include "foundations/msgsink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char arg0_[20] = "antoggle_gui_test";
  char* argv_[2] = {arg0_, nullptr};
  std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kQtEnv =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs what the user does once the modal dialog is up.
void WhenShown(kx::TToggleF& d, std::function<void()> user) {
  QTimer::singleShot(0, &d, [user] { user(); });
}

TEST(ToggleF, NameOnly) {
  kx::TToggleF d;
  kx::TToggleAsk a;
  a.Info = "Please specify the name for this toggle.";
  a.NameLabel = "Toggle Name : ";
  a.Name = "tog1";
  WhenShown(d, [&] {
    EXPECT_EQ(d.windowTitle(), "Toggle Information");
    EXPECT_TRUE(d.ToggleNameEdit->isVisible());
    EXPECT_FALSE(d.ToggleCoeffNameEdit->isVisible());
    EXPECT_FALSE(d.ToggleArgPosSpinEdit->isVisible());
    EXPECT_EQ(d.ToggleNameEdit->text(), "tog1");
    d.ToggleNameEdit->selectAll();
    QTest::keyClicks(d.ToggleNameEdit, "first");
    QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  ASSERT_TRUE(d.Ask(a));
  EXPECT_EQ(a.Name, "first");
  WhenShown(d, [&] { d.reject(); });
  EXPECT_FALSE(d.Ask(a));
}

TEST(ToggleF, EndOfGroup) {
  kx::TToggleF d;
  kx::TToggleAsk a;
  a.EndOfGroup = true;
  a.Name = "TogSet1";
  a.CoeffName = "TempCoeff";
  a.IndexName = "itog1";
  a.ArgPosMax = 3;
  std::vector<int> help;
  kx::SetHelpSink([&](int c) { help.push_back(c); });
  WhenShown(d, [&] {
    EXPECT_TRUE(d.ToggleCoeffNameEdit->isVisible());
    EXPECT_EQ(d.ToggleCoeffNameLabel->text(), "Toggle Coefficient Name : ");
    EXPECT_EQ(d.ToggleIndexNameLabel->text(), "Name of index to range over Toggle Set : ");
    EXPECT_EQ(d.ToggleArgPosLabel->text(), "Argument Position of Toggle Set :");
    EXPECT_EQ(d.ToggleArgPosSpinEdit->maximum(), 3);
    QTest::keyClick(d.ToggleArgPosSpinEdit, Qt::Key_Up);
    QTest::keyClick(d.ToggleArgPosSpinEdit, Qt::Key_Up);
    QTest::keyClick(d.ToggleArgPosSpinEdit, Qt::Key_Up);
    QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help), Qt::LeftButton);
    d.grab().save(QStringLiteral(KX_BINARY_DIR "/toggledlg.png"));
    QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  ASSERT_TRUE(d.Ask(a));
  kx::SetHelpSink(nullptr);
  EXPECT_EQ(a.ArgPos, 3);
  EXPECT_EQ(a.IndexName, "itog1");
  EXPECT_EQ(help, std::vector<int>{8031});
}

}  // namespace
