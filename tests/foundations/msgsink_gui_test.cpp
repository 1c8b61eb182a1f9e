// The message and question boxes as a user meets them: Escape closes a box
// that has OK and Help as OK does, without opening the help.
#include "foundations/msgsink.h"
#include "foundations/msgsink_gui.h"
#include "support/onmodal.h"
#include "support/qtenv.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace KX_TEST_FILE {

namespace {

using namespace kx;

// Presses Escape on the next box; a box still up long after (kWaitMs) is
// closed with its OK button and counted as stuck.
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
        watchdog.start(kx::testutil::kWaitMs);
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

// Presses the keys given on the boxes as they come up, one key per showing
// of a box (Help ends a showing and the box comes back); a box still up long
// after a key (kWaitMs) is closed with Cancel, No or OK and counted as stuck.
struct KeysOnBoxes {
  std::vector<int> keys;
  std::size_t next = 0;
  bool stuck = false;
  QMessageBox* seen = nullptr;
  QTimer poll, watchdog;
  explicit KeysOnBoxes(std::vector<int> k) : keys(std::move(k)) {
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || box == seen || next >= keys.size()) return;
      // the box's next showing is another one to answer
      if (seen != box) QObject::connect(box, &QDialog::finished, &poll, [this] { seen = nullptr; });
      seen = box;
      QWidget* target = box->focusWidget() != nullptr ? box->focusWidget() : box;
      QTest::keyClick(target, static_cast<Qt::Key>(keys[next++]));
      watchdog.start(kx::testutil::kWaitMs);
    });
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      stuck = true;
      for (auto b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
        if (box->button(b)) {
          box->button(b)->click();
          return;
        }
    });
    poll.start();
  }
};

// Enter presses the box's default button: No where a Yes would destroy
// something, else Yes or OK. After Help the box is back with that button in
// focus, so that Enter answers it rather than opening the help again.
TEST(QtBoxes, EnterPressesTheDefaultAlsoAfterHelp) {
  InstallQtMessageSink();
  int helps = 0;
  const HelpSink prev = SetHelpSink([&](int) { ++helps; });
  const struct {
    const char* name;
    unsigned buttons, defaultButton, answer;
  } cases[] = {
      {"destructive", kMbYes | kMbNo | kMbHelp, kMbNo, kMbNo},
      {"usual", kMbYes | kMbNo | kMbHelp, 0, kMbYes},
      {"three ways", kMbYes | kMbNo | kMbCancel | kMbHelp, kMbNo, kMbNo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    helps = 0;
    KeysOnBoxes keys({Qt::Key_Return});
    EXPECT_EQ(AskMsg(MsgKind::Confirmation, c.name, c.buttons, 8051, c.defaultButton), c.answer);
    EXPECT_FALSE(keys.stuck);
  }
  {
    // Help by its key, then Enter: the box closes and the help was asked for once.
    helps = 0;
    KeysOnBoxes keys({Qt::Key_Space, Qt::Key_Return});
    QTimer focusHelp;
    focusHelp.setInterval(5);
    QObject::connect(&focusHelp, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box && keys.next == 0 && box->button(QMessageBox::Help)) box->button(QMessageBox::Help)->setFocus();
    });
    focusHelp.start();
    ShowMsg(MsgKind::Error, "A run failed", true, 4345);
    EXPECT_FALSE(keys.stuck);
    EXPECT_EQ(keys.next, 2u);
    EXPECT_TRUE(kx::testutil::WaitUntil([&] { return helps > 0; }));
    ASSERT_TRUE(kx::testutil::EventsHandled());
    EXPECT_EQ(helps, 1);
  }
  SetHelpSink(prev);
}

}  // namespace

namespace {

// A box that a window in sight speaks for is that window's dialog; one shown
// before any window (a refusal at start) is a window of its own, so that the
// window system does not make it belong to a hidden window of the program.
TEST(QtBoxes, ABoxWithoutAWindowInSightIsAWindowOfItsOwn) {
  InstallQtMessageSink();
  struct Seen {
    QWidget* parent = nullptr;
    Qt::WindowType type = Qt::Widget;
  };
  const auto shown = [](const std::function<void()>& show) {
    Seen seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      seen = {box->parentWidget(), box->windowType()};
      box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    show();
    return seen;
  };
  for (const bool ask : {false, true}) {
    SCOPED_TRACE(ask ? "a question" : "a message");
    const auto show = [ask] {
      if (ask) AskMsg(MsgKind::Error, "Refused", kMbOK);
      else ShowMsg(MsgKind::Error, "Refused");
    };
    const Seen alone = shown(show);
    EXPECT_EQ(alone.parent, nullptr);
    EXPECT_EQ(alone.type, Qt::Window);
    QWidget main;
    main.show();
    ASSERT_TRUE(kx::testutil::WaitExposed(&main));
    main.activateWindow();
    const Seen owned = shown(show);
    EXPECT_EQ(owned.parent, &main);
    EXPECT_EQ(owned.type, Qt::Dialog);
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
