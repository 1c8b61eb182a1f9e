// The message and question boxes as a user meets them: Escape closes a box
// that has OK and Help as OK does, without opening the help.
#include "foundations/msgsink.h"
#include "foundations/msgsink_gui.h"
#include "support/qtenv.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

using namespace kx;

// Presses Escape on the next box; a box still up a second later is closed
// with its OK button and counted as stuck.
struct EscapeOnNextBox {
  bool pressed = false, stuck = false;
  QTimer poll, watchdog;
  EscapeOnNextBox() {
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      if (!pressed) {
        pressed = true;
        QTest::keyClick(box, Qt::Key_Escape);
        watchdog.start(1000);
      }
    });
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      stuck = true;
      box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->done(0);
    });
    poll.start();
  }
};

TEST(QtBoxes, EscapeClosesBoxesWithOkAndHelp) {
  InstallQtMessageSink();
  int helps = 0;
  const HelpSink prev = SetHelpSink([&](int) { ++helps; });
  {
    EscapeOnNextBox esc;
    ShowMsg(MsgKind::Information, "A box with OK and Help", true, 8010);
    EXPECT_TRUE(esc.pressed);
    EXPECT_FALSE(esc.stuck);
  }
  {
    EscapeOnNextBox esc;
    EXPECT_EQ(AskMsg(MsgKind::Error, "A question with OK and Help", kMbOK | kMbHelp, 8012), kMbOK);
    EXPECT_FALSE(esc.stuck);
  }
  {
    // With No among the answers Escape still means No.
    EscapeOnNextBox esc;
    EXPECT_EQ(AskMsg(MsgKind::Confirmation, "Yes, No and Help", kMbYes | kMbNo | kMbHelp, 8051), kMbNo);
    EXPECT_FALSE(esc.stuck);
  }
  {
    // A "save changes?" question: Escape means Cancel, never No.
    EscapeOnNextBox esc;
    EXPECT_EQ(AskMsg(MsgKind::Confirmation, "Save Changes?", kMbYes | kMbNo | kMbCancel), kMbCancel);
    EXPECT_FALSE(esc.stuck);
  }
  EXPECT_EQ(helps, 0);
  SetHelpSink(prev);
}

// Every box, a message or a question, shows what is wrong without the trace
// of routine names a text may carry; names in brackets that are no routine's
// (a set "[COM]", an index "[1]") stay.
TEST(QtBoxes, BoxesShowNoRoutineNames) {
  InstallQtMessageSink();
  struct Case {
    bool ask;
    const char* text;
    const char* shown;
  } cases[] = {
      {false, "Can't create file /d/out.har [CreateLaheyFile] [WriteHarFile]", "Can't create file /d/out.har"},
      {true, "Cannot write file /d/x.txt[TxtCreate]\nTry again?", "Cannot write file /d/x.txt\nTry again?"},
      {false, "Set [COM] has no element [1]", "Set [COM] has no element [1]"},
  };
  for (const Case& c : cases) {
    QString seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      seen = box->text();
      poll.stop();
      box->done(0);
    });
    poll.start();
    if (c.ask)
      AskMsg(MsgKind::Confirmation, c.text, kMbYes | kMbNo);
    else
      ShowMsg(MsgKind::Error, c.text);
    EXPECT_EQ(seen, QString::fromUtf8(c.shown)) << c.text;
  }
}

}  // namespace
