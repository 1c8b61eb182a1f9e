/*
 * Drives the small message box, the timed notice, the staff picture and the wait window as real Qt
 * widgets. ShowLuskMessage and ShowTempMessage reach their windows through sinks shared by the
 * whole process, which the fixture installs with its main window as parent and takes out again
 * after each test. A modal box holds up its caller, so the checks are queued on a timer first and
 * run inside the box's own event loop. The wait window is built directly, on a temporary folder
 * that may or may not hold its animation.
 */
#include "frontend/smallwin_gui.h"
#include "frontend/waitform_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QMainWindow>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "foundations/msgsink.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class SmallWinTest : public ::testing::Test {
 protected:
  SmallWinTest() {
    main_.resize(800, 600);
    main_.move(100, 100);
    main_.show();
    InstallSmallWindows(&main_);
  }
  // This body runs before any member is destroyed, so the sinks are gone while main_ and help_
  // still exist. The help sink captures this and would otherwise outlive the fixture it writes to.
  ~SmallWinTest() override {
    SetHelpSink(prevHelp_);
    SetLuskSink(nullptr);
    SetTempMessageSinks(nullptr, nullptr);
  }
  QMainWindow main_;
  std::vector<int> help_;
  // SetHelpSink returns the sink it replaces, kept here for the destructor to put back. The member
  // stands after help_ so that the vector exists before the sink that fills it.
  HelpSink prevHelp_ = SetHelpSink([this](int c) { help_.push_back(c); });
};

// Runs check on the next modal message box, then presses OK.
void OnNextBox(const std::function<void(TLuskMessageDlg*)>& check) {
  // The timer fires when events are next handled, which is inside the box opened after this call,
  // so OnNextBox has to come before the call that shows the box. check is captured by value
  // because the timer outlives this function. The click on OK at the end is what lets the showing
  // call return.
  QTimer::singleShot(0, [check] {
    auto* d = qobject_cast<TLuskMessageDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    check(d);
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
  });
}

TEST_F(SmallWinTest, TwelveBoxesShowEveryPictureOnceThenTheFirstAgain) {
  // The counter holds the last picture shown and is stepped before use: 5 gives picture 6 first,
  // 11 is followed by 1, and the twelfth box is back at 6.
  SetLuskPictureCounter(5);
  std::vector<int> pictures;
  for (int i = 0; i < 12; ++i) {
    // Capturing i and pictures by reference works because the check runs before ShowLuskMessage
    // returns, while i still has this round's value.
    OnNextBox([&](TLuskMessageDlg* d) {
      pictures.push_back(d->ShownPicture());
      int visible = 0;
      for (auto* p : d->Pictures) visible += p->isVisible() ? 1 : 0;
      EXPECT_EQ(visible, 1);
      EXPECT_EQ(d->windowTitle(), "Caption");
      EXPECT_EQ(d->Label1->text(), "A short hint");
      EXPECT_EQ(d->parent(), &main_);
      if (i == 0) d->grab().save(QString(KX_BINARY_DIR) + "/luskmessage.png");
    });
    ShowLuskMessage("Caption", "A short hint", 0);
  }
  EXPECT_EQ(pictures, (std::vector<int>{6, 7, 8, 9, 10, 11, 1, 2, 3, 4, 5, 6}));
}

TEST_F(SmallWinTest, HelpButtonAndPictureClicksFollowTheContext) {
  SetLuskPictureCounter(2);  // picture 3 is due: no context of its own
  OnNextBox([](TLuskMessageDlg* d) {
    EXPECT_EQ(d->ShownPicture(), 3);
    EXPECT_FALSE(d->HelpBtn->isVisible());
    // Pictures counts from 0 and picture numbers from 1, so picture 3 is Pictures[2].
    EXPECT_TRUE(d->Pictures[2]->toolTip().isEmpty());
  });
  ShowLuskMessage("c", "t", 0);

  OnNextBox([](TLuskMessageDlg* d) {  // picture 4
    EXPECT_TRUE(d->HelpBtn->isVisible());
    EXPECT_EQ(d->HelpContext(), 3335111);
    EXPECT_EQ(d->Pictures[3]->toolTip(), "Click me");
    QTest::mouseClick(d->HelpBtn, Qt::LeftButton);
  });
  ShowLuskMessage("c", "t", 0);

  OnNextBox([](TLuskMessageDlg* d) {  // picture 5, but the caller's context wins
    EXPECT_EQ(d->HelpContext(), 8472);
    QTest::mouseClick(d->Pictures[4], Qt::LeftButton);
  });
  ShowLuskMessage("c", "t", 8472);
  // The first box was given no help click, so there are two entries: the picture's own context
  // from the button, then the caller's from the click on the picture.
  EXPECT_EQ(help_, (std::vector<int>{3335111, 8472}));
}

TEST_F(SmallWinTest, TempMessageClosesItselfAfterItsTime) {
  // Started before the notice is shown, so the measured time cannot come out shorter than the time
  // on screen.
  QElapsedTimer clock;
  clock.start();
  ShowTempMessage("Data copied to Clipboard", "Note", 1500);
  TTempMessage* t = CurrentTempMessage();
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->isVisible());
  EXPECT_EQ(t->windowTitle(), " Note");
  EXPECT_EQ(t->Label->text(), "Data copied to Clipboard");
  EXPECT_TRUE(t->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(t->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(t->Panel->palette().color(QPalette::Window), QColor(0xF0, 0xFB, 0xFF));
  EXPECT_EQ(t->parent(), &main_);
  t->grab().save(QString(KX_BINARY_DIR) + "/tempmessage.png");
  // Shown for its time and no shorter, however long a busy machine takes to close it.
  EXPECT_TRUE(kx::testutil::WaitUntil([] { return CurrentTempMessage() == nullptr; }));
  // The 50 ms below the requested 1500 allow for a timer that fires slightly early.
  EXPECT_GE(clock.elapsed(), 1450);
}

TEST_F(SmallWinTest, TempMessageWithoutTimeStaysUntilClosed) {
  ShowTempMessage("Please wait", "Wait", -2000);
  // A QPointer turns null when its object is deleted, which tells a deleted notice from one that
  // is merely no longer remembered.
  QPointer<TTempMessage> t = CurrentTempMessage();
  ASSERT_FALSE(t.isNull());
  EXPECT_FALSE(t->Timer->isActive());
  // The wait is as long as the negative time without its sign, so a notice that ignored the sign
  // would have closed by now.
  ASSERT_TRUE(kx::testutil::TimersDueWithinHandled(2000));
  ASSERT_FALSE(t.isNull());
  EXPECT_TRUE(t->isVisible());
  EXPECT_EQ(CurrentTempMessage(), t.data());
  CloseTempMessage();
  EXPECT_EQ(CurrentTempMessage(), nullptr);
  // The notice is forgotten at once, but its widget may be deleted only when later events are
  // handled, hence the wait.
  EXPECT_TRUE(kx::testutil::WaitUntil([&] { return t.isNull(); }));
  CloseTempMessage();  // nothing remembered: nothing happens
}

TEST_F(SmallWinTest, ANewNoticeReplacesTheOldOne) {
  ShowTempMessage("first", "a", 0);
  QPointer<TTempMessage> first = CurrentTempMessage();
  ShowTempMessage("second", "b", 0);
  // Holds whether the first notice is already deleted or not: first.data() is then null or the old
  // address, and the current notice must be neither.
  EXPECT_NE(CurrentTempMessage(), first.data());
  EXPECT_TRUE(kx::testutil::WaitUntil([&] { return first.isNull(); }));
  CloseTempMessage();
  EXPECT_EQ(CurrentTempMessage(), nullptr);
}

TEST_F(SmallWinTest, StaffPictureSitsAtTenTen) {
  QPixmap pic(200, 120);
  pic.fill(Qt::gray);
  TStaffPicFrm f(pic);
  EXPECT_EQ(f.pos(), QPoint(10, 10));
  // The form is smaller than its picture, by 10 pixels across and 5 down: 200 by 120 gives 190 by
  // 115.
  EXPECT_EQ(f.size(), QSize(190, 115));
  EXPECT_EQ(f.windowTitle(), " Age shall not weary them ...");
}

// --- wait window ------------------------------------------------------------------

// A 1 x 1 animated GIF of two frames.
std::string TinyAnimatedGif() {
  std::string g = "GIF89a";
  // The explicit lengths are needed because the pieces contain zero bytes, at which a string made
  // from a bare literal would end.
  g += std::string("\x01\x00\x01\x00\x80\x00\x00", 7);
  g += std::string("\x00\x00\x00\xff\xff\xff", 6);
  g += std::string("\x21\xff\x0b", 3) + "NETSCAPE2.0" + std::string("\x03\x01\x00\x00\x00", 5);
  for (int frame = 0; frame < 2; ++frame) {
    g += std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
    g += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    g += std::string("\x02\x02\x44\x01\x00", 5);
  }
  g += "\x3b";
  return g;
}

TEST_F(SmallWinTest, WaitWindowLayoutAndTexts) {
  testutil::TempFolder home;
  // Written before the form is built, since the form takes its animation from the folder it is
  // given.
  testutil::WriteAll(home.File("A-Earth.GIF"), TinyAnimatedGif());
  TWaitForm w(home.Path(), &main_);
  w.show();
  EXPECT_EQ(w.windowTitle(), "Please Wait - KALDREX at work");
  EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(w.Label1->text(), "Calculating solution");
  EXPECT_TRUE(w.Label1->font().bold());
  EXPECT_TRUE(w.Label1->wordWrap());
  EXPECT_TRUE(w.TimeLabel->text().isEmpty());
  EXPECT_TRUE(w.ExeLabel->text().isEmpty());
  EXPECT_FALSE(w.StopRequested);
  ASSERT_NE(w.Movie, nullptr);
  EXPECT_EQ(w.Movie->state(), QMovie::Running);

  // QRect::right() is the last pixel inside the rectangle, so 1 leads to the first free pixel and
  // 5 is the gap. A button at x 5 and 75 wide has right() 79, which puts the label at 85. The
  // wider reaching of button and animation decides.
  const int x = std::max(w.StopBtn->geometry().right(), w.Animate1->geometry().right()) + 1 + 5;
  EXPECT_EQ(w.Label1->x(), x);
  EXPECT_EQ(w.Label1->geometry().right() + 1, w.width() - 5);
  EXPECT_EQ(w.StopBtn->y(), w.Animate1->geometry().bottom() + 1 + 5);
  EXPECT_EQ(w.HideBtn->y(), w.StopBtn->geometry().bottom() + 1 + 5);
  EXPECT_EQ(w.TimeLabel->pos(), QPoint(x, w.HideBtn->y() - 8));
  EXPECT_EQ(w.ExeLabel->pos(), QPoint(x, w.HideBtn->y() + 8));

  // A step text of two lines shows as two lines, without a stray CR.
  w.SetJobText("Preparing data file ULVOPARM\r\nprior to SSA Solution number 1");
  EXPECT_EQ(w.Label1->text(), "Preparing data file ULVOPARM\nprior to SSA Solution number 1");
  w.SetJobText("Running the main model ULVO");
  w.SetElapsed(42);
  w.SetExeText("ulvo");
  EXPECT_EQ(w.TimeLabel->text(), "42 sec");
  EXPECT_EQ(w.TimeLabel->width(), w.TimeLabel->sizeHint().width());
  EXPECT_EQ(w.ExeLabel->text(), "ulvo");
  w.grab().save(QString(KX_BINARY_DIR) + "/waitform.png");

  // Escape does not close it; only the job timer does.
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isVisible());
  QTest::mouseClick(w.StopBtn, Qt::LeftButton);
  // Stop only raises the flag; the window stays up.
  EXPECT_TRUE(w.StopRequested);
  EXPECT_TRUE(w.isVisible());
}

TEST_F(SmallWinTest, WaitWindowWithoutAnimationAndHide) {
  testutil::TempFolder home;
  TWaitForm w(home.Path(), &main_);
  w.show();
  // A folder without the GIF is no error: the form opens with a null Movie, which code using it
  // has to allow for.
  EXPECT_EQ(w.Movie, nullptr);
  QTest::mouseClick(w.HideBtn, Qt::LeftButton);
  // Hide minimizes the main window along with the wait window, and does not count as a request to
  // stop.
  EXPECT_TRUE(main_.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(w.windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(w.StopRequested);
  main_.setWindowState(Qt::WindowNoState);
}

}  // namespace

}  // namespace KX_TEST_FILE
