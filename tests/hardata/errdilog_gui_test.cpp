/*
 * Checks the error window: its geometry, its copy, help and close buttons, and its modal call. The
 * fixture diverts messages and help requests into vectors, so a click on Help can be checked by
 * what was recorded. A help number of 0 means that no topic exists and leads to a message instead.
 */
#include "hardata/errdilog_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>

#include "foundations/msgsink.h"
#include "support/qtenv.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// The vectors are declared before the sinks that write to them, so they are built first and
// destroyed last. Installing the help sink returns the previous one, which the destructor puts
// back.
class ErrDlgTest : public ::testing::Test {
 protected:
  std::vector<MsgRequest> msgs_;
  std::vector<int> help_;
  ScopedMessageSink sink_{[this](const MsgRequest& r) { msgs_.push_back(r); }};
  HelpSink prevHelp_ = SetHelpSink([this](int c) { help_.push_back(c); });
  ~ErrDlgTest() override { SetHelpSink(prevHelp_); }
};

TEST_F(ErrDlgTest, WindowIsHalfTheScreenWideWithButtonsBelowTheMessage) {
  TErrDlg d;
  d.Setup("Something went wrong in a rather long message that has to wrap over more than one "
          "line of the window, since the window is only half as wide as the screen.",
          0);
  d.show();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(d.windowTitle(), "Error");
  EXPECT_EQ(d.width(), screen.width() / 2);
  // Half the screen's width with a quarter left on the left side centres the window: on a screen
  // 800 wide it is 400 wide and starts at 200.
  EXPECT_EQ(d.x(), screen.width() / 4);
  EXPECT_EQ(d.Label1->width(), d.width() - 20);
  EXPECT_TRUE(d.Label1->wordWrap());
  const int bh = d.HelpBtn->height();
  EXPECT_EQ(d.HelpBtn->y(), d.Label1->geometry().bottom() + bh);
  EXPECT_EQ(d.CloseBtn->y(), d.HelpBtn->y());
  EXPECT_EQ(d.CopyBtn->y(), d.HelpBtn->y());
  // One button height for the buttons and half of one as margin below: with a height of 24 the
  // window ends 36 below the top of the buttons.
  EXPECT_EQ(d.height(), d.HelpBtn->y() + 3 * bh / 2);
  EXPECT_EQ(d.CopyBtn->text(), "Copy message");
  EXPECT_EQ(d.CopyBtn->toolTip(), "Copy message to clipboard for use in bug report");
  d.grab().save(QString(KX_BINARY_DIR) + "/errdlg.png");
}

TEST_F(ErrDlgTest, CopyPutsExactlyTheShownMessageOnTheClipboard) {
  TErrDlg d;
  d.Setup(ErrorCodeMessage("Program error", "X"), 0);
  EXPECT_EQ(d.Label1->text(), "Program error\nProgram Error Code was:\nX");
  // Clearing the clipboard first ensures that the text found later came from this click.
  QApplication::clipboard()->clear();
  QTest::mouseClick(d.CopyBtn, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), d.Label1->text());
}

TEST_F(ErrDlgTest, HelpOpensTheTopicOrExplainsHowToReport) {
  TErrDlg withTopic;
  withTopic.Setup("m", 8051);
  QTest::mouseClick(withTopic.HelpBtn, Qt::LeftButton);
  EXPECT_EQ(help_, std::vector<int>{8051});
  EXPECT_TRUE(msgs_.empty());

  TErrDlg without;
  without.Setup("m", 0);
  QTest::mouseClick(without.HelpBtn, Qt::LeftButton);
  // Still one entry, the 8051 from the first window, so the click without a topic asked for no
  // help.
  EXPECT_EQ(help_.size(), 1u);
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].kind, MsgKind::Error);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(msgs_[0].text.rfind("There is no specific help for this problem.\r\nIf you think", 0), 0u);
  EXPECT_NE(msgs_[0].text.find("to the KALDREX developers ["), std::string::npos);
  EXPECT_EQ(msgs_[0].text.back(), '.');
}

TEST_F(ErrDlgTest, ShowErrorDialogIsModalAndClosesWithClose) {
  bool seen = false;
  // The timer must be armed before ShowErrDlgText, which does not return until the window is
  // closed. It fires inside the dialog's own event loop, and the flag proves that the callback ran
  // and saw the text.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TErrDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    seen = d->Label1->text() == "boom";
    QTest::mouseClick(d->CloseBtn, Qt::LeftButton);
  });
  ShowErrDlgText("boom", 0);
  EXPECT_TRUE(seen);
}

}  // namespace

}  // namespace KX_TEST_FILE
