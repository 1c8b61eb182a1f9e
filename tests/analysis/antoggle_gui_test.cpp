/*
 * Drives the toggle dialog as a user would and checks what it writes back into the TToggleAsk
 * request. Ask blocks while the dialog is up, so each test first queues its keystrokes and clicks
 * through WhenShown, then calls Ask and inspects the request. The cases cover a name alone,
 * characters the target file cannot hold, and the longer form for the end of a group.
 */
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
#include "support/qtenv.h"
#include "support/refusal.h"

namespace KX_TEST_FILE {

namespace {

// Runs what the user does once the modal dialog is up.
void WhenShown(kx::TToggleF& d, std::function<void()> user) {
  // A zero timer fires only once an event loop runs, here the one inside Ask, so this must be
  // called before Ask. Tying it to the dialog drops the call if the dialog is destroyed first.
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
    // Selecting everything makes the typing replace "tog1" instead of adding to it.
    d.ToggleNameEdit->selectAll();
    QTest::keyClicks(d.ToggleNameEdit, "first");
    QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  ASSERT_TRUE(d.Ask(a));
  EXPECT_EQ(a.Name, "first");
  WhenShown(d, [&] { d.reject(); });
  EXPECT_FALSE(d.Ask(a));
}

// The names end in the statements file: a character it cannot hold is
// refused with the box, typed or pasted, and the rest is kept as bytes.
TEST(ToggleF, NamesBeyondTheFileBytesAreRefused) {
  const auto u = [](const char* s) { return QString::fromUtf8(s); };
  kx::TToggleF d;
  kx::TToggleAsk a;
  a.NameLabel = "Toggle Name : ";
  QString typed, pasted;
  WhenShown(d, [&] {
    d.ToggleNameEdit->setFocus();
    typed = kx::testutil::BoxAfter([&] { kx::testutil::TypeText(d.ToggleNameEdit, u("t\u00f6g\u20ac")); });
    pasted = kx::testutil::BoxAfter([&] { kx::testutil::PasteText(d.ToggleNameEdit, u("\u2018x\u2019")); });
    QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  ASSERT_TRUE(d.Ask(a));
  EXPECT_EQ(typed, u("The file cannot hold: \"\u20ac\""));
  EXPECT_EQ(pasted, u("The file cannot hold: \"\u2018\", \"\u2019\"; type \"'\" for \"\u2018\", \"'\" for \"\u2019\""));
  EXPECT_EQ(a.Name, "t\xf6g");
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
    // With a maximum of 3, three steps up end at 3 from any start between 0 and 3, so the result
    // does not reveal the starting value.
    QTest::keyClick(d.ToggleArgPosSpinEdit, Qt::Key_Up);
    QTest::keyClick(d.ToggleArgPosSpinEdit, Qt::Key_Up);
    QTest::keyClick(d.ToggleArgPosSpinEdit, Qt::Key_Up);
    // Help reports its context number and leaves the dialog open, so OK can still be pressed
    // afterwards.
    QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help), Qt::LeftButton);
    d.grab().save(QString(KX_BINARY_DIR) + "/toggledlg.png");
    QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  ASSERT_TRUE(d.Ask(a));
  // The sink refers to the local vector, so it is detached before that vector goes out of scope.
  kx::SetHelpSink(nullptr);
  EXPECT_EQ(a.ArgPos, 3);
  EXPECT_EQ(a.IndexName, "itog1");
  EXPECT_EQ(help, std::vector<int>{8031});
}

}  // namespace

}  // namespace KX_TEST_FILE
