// The help window stands beside the program's windows and never for them:
// the box-owner routine never picks it, it never follows a window it owns,
// it is placed whole beside the window it was asked from, and the program
// ends with its own windows whatever state the help is in.
#include "foundations/helpwin_gui.h"
#include "foundations/msgsink.h"
#include "foundations/msgsink_gui.h"
#include "foundations/screenfit_gui.h"
#include "hardata/usehtmlhelp.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KX_TEST_FILE {

namespace {

using namespace kx;
using testutil::WaitUntil;

// A help book of two pages, and the help window routed to it.
class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.File("book.chm"));
    testutil::WriteAll(dir.File("book.chm/context.map"), "7=seven.htm\n");
    testutil::WriteAll(dir.File("book.chm/contents.htm"), "<title>Contents</title><h1>Contents</h1>");
    testutil::WriteAll(dir.File("book.chm/seven.htm"), "<title>Seven</title><h1>Seven</h1>");
    saved = ApplicationHelpFile();
    SetApplicationHelpFile(dir.File("book.chm"));
    InstallQtMessageSink();
  }
  void TearDown() override {
    if (THelpWindow* h = TheHelpWindow()) h->hide();
    SetApplicationHelpFile(saved);
  }
  // Shows w and makes it the active window.
  static void Activate(QWidget* w) {
    w->show();
    w->activateWindow();
    ASSERT_TRUE(WaitUntil([w] { return QApplication::activeWindow() == w->window(); })) << w->objectName().toStdString();
  }
  // Help asked while `from` is in front; the help window is active after.
  static THelpWindow* HelpFrom(QWidget* from) {
    if (from != nullptr) Activate(from);
    ShowHelpContext(7);
    THelpWindow* h = TheHelpWindow();
    EXPECT_NE(h, nullptr);
    if (h != nullptr) {
      EXPECT_TRUE(WaitUntil([h] { return IsHelpWindow(QApplication::activeWindow()); }));
    }
    return h;
  }
  testutil::TempFolder dir{"helpwin"};
  std::string saved;
};

std::unique_ptr<QWidget> Window(const char* name, Qt::WindowFlags f = Qt::Window) {
  auto w = std::make_unique<QWidget>(nullptr, f);
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(100, 100, 400, 300);
  return w;
}

// The owner routine over every state of the program's windows with the
// help window in front: a box always belongs to a window of the program that
// is in sight, never to the help window.
TEST_F(HelpWindowTest, ABoxNeverBelongsToTheHelpWindow) {
  struct Row {
    const char* state;
    std::function<QWidget*(std::vector<std::unique_ptr<QWidget>>&)> arrange;  // the owner expected
  };
  const std::vector<Row> rows = {
      {"help asked from the main window, in front now",
       [](auto& w) {
         w.push_back(Window("main"));
         w.push_back(Window("other"));
         w[1]->show();
         HelpFrom(w[0].get());
         return w[0].get();
       }},
      {"the window the help was asked from closed since",
       [](auto& w) {
         w.push_back(Window("viewer"));
         w.push_back(Window("analysis"));
         w[1]->show();
         HelpFrom(w[0].get());
         w[0]->hide();
         return w[1].get();
       }},
      {"the window the help was asked from minimised",
       [](auto& w) {
         w.push_back(Window("viewer"));
         w.push_back(Window("editor"));
         w[1]->show();
         HelpFrom(w[0].get());
         w[0]->showMinimized();
         THelpWindow* h = TheHelpWindow();
         h->activateWindow();
         EXPECT_TRUE(WaitUntil([h] { return QApplication::activeWindow() == h; }));
         return w[1].get();
       }},
      {"a window kept above the others",
       [](auto& w) {
         w.push_back(Window("editor kept above", Qt::Window | Qt::WindowStaysOnTopHint));
         HelpFrom(w[0].get());
         return w[0].get();
       }},
      {"no other window of the program in sight",
       [](auto& w) {
         w.push_back(Window("gone"));
         HelpFrom(w[0].get());
         w[0]->hide();
         return static_cast<QWidget*>(nullptr);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    std::vector<std::unique_ptr<QWidget>> windows;
    QWidget* expected = r.arrange(windows);
    ASSERT_TRUE(IsHelpWindow(QApplication::activeWindow()));
    QWidget* owner = BoxOwner();
    EXPECT_FALSE(IsHelpWindow(owner));
    EXPECT_EQ(owner, expected) << (owner ? owner->objectName().toStdString() : std::string("none"));
    // a box shown now belongs to that window and shows in front of it
    QString asked;
    bool seen = false;
    testutil::OnModal([&](QWidget* box) {
      seen = true;
      EXPECT_EQ(box->parentWidget(), expected);
      EXPECT_FALSE(IsHelpWindow(box));
      static_cast<QDialog*>(box)->done(0);
    });
    ShowMsg(MsgKind::Information, "A box", false);
    EXPECT_TRUE(seen);
    TheHelpWindow()->hide();
  }
}

// Help asked from a box in front of the help window (the owner routine once
// chose the help window, and the help window then made itself the child of
// its own child, for good): the help window stays where it is and takes
// input, and the box answers.
TEST_F(HelpWindowTest, HelpFromAWindowItOwnsLeavesItWhereItIs) {
  auto main = Window("main");
  THelpWindow* h = HelpFrom(main.get());
  ASSERT_NE(h, nullptr);
  QDialog box(h);
  box.setObjectName("box of the help window's own");
  auto* help = new QPushButton(QStringLiteral("&Help"), &box);
  QObject::connect(help, &QPushButton::clicked, &box, [] { ShowHelpContext(7); });
  bool answered = false;
  testutil::OnModal([&](QWidget* w) {
    ASSERT_EQ(w, &box);
    help->click();
    EXPECT_EQ(h->parentWidget(), nullptr);
    EXPECT_EQ(box.parentWidget(), h);
    EXPECT_TRUE(h->isVisible());
    h->ContentsBtn->click();
    EXPECT_TRUE(h->Browser->source().toLocalFile().endsWith(QStringLiteral("contents.htm")));
    answered = true;
    box.accept();
  });
  EXPECT_EQ(box.exec(), QDialog::Accepted);
  EXPECT_TRUE(answered);
}

// Help from a modal dialog: the help window belongs to the dialog as a window
// the window system keeps above it (transient for it), takes input while the
// dialog waits, and is a plain window of its own again once the dialog goes.
TEST_F(HelpWindowTest, HelpFromAModalDialogIsTransientForIt) {
  auto main = Window("main");
  Activate(main.get());
  QDialog dlg(main.get());
  dlg.setObjectName("dialog");
  auto* help = new QPushButton(QStringLiteral("&Help"), &dlg);
  QObject::connect(help, &QPushButton::clicked, &dlg, [] { ShowHelpContext(7); });
  bool checked = false;
  testutil::OnModal([&](QWidget* w) {
    ASSERT_EQ(w, &dlg);
    help->click();
    THelpWindow* h = TheHelpWindow();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->parentWidget(), &dlg);
    // the type the window system is told is transient for its owner
    EXPECT_EQ(h->windowType(), Qt::Dialog);
    ASSERT_NE(h->windowHandle(), nullptr);
    EXPECT_EQ(h->windowHandle()->transientParent(), dlg.windowHandle());
    EXPECT_FALSE(QApplication::activeModalWidget() != &dlg);
    EXPECT_FALSE(h->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    checked = true;
    dlg.accept();
  });
  dlg.exec();
  EXPECT_TRUE(checked);
  THelpWindow* h = TheHelpWindow();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->parentWidget(), nullptr);
  EXPECT_EQ(h->windowType(), Qt::Window);
  EXPECT_TRUE(h->isVisible());
}

// The first show of the help window puts it beside the window it was
// asked from, whole on that window's screen, title bar included, hiding none
// of it where the screen has room; with no
// such window, in the middle of the screen. Never at the screen's corner.
TEST_F(HelpWindowTest, IsPlacedWholeBesideTheWindowItWasAskedFrom) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // a fresh help window for each case: the first show places it
  auto fresh = [] {
    HTMLHelpRequest(HelpCommand::Quit, 0);
    delete TheHelpWindow();
  };
  struct Case {
    const char* name;
    QRect asker;  // empty: asked with no window in front
  };
  const Case cases[] = {
      {"a box in the middle", QRect(area.center() - QPoint(150, 60), QSize(300, 120))},
      {"a box in the bottom right corner", QRect(area.right() - 250, area.bottom() - 150, 240, 140)},
      {"a box at the left edge", QRect(area.left() + 10, area.top() + 40, 240, 140)},
      {"no window", QRect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    std::unique_ptr<QWidget> from;
    if (!c.asker.isEmpty()) {
      from = Window("asker");
      from->setGeometry(c.asker);
    }
    THelpWindow* h = HelpFrom(from.get());
    ASSERT_NE(h, nullptr);
    const QRect frame = h->geometry().marginsAdded(ExpectedFrame(h));
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_TRUE(h->testAttribute(Qt::WA_Moved));
    if (c.asker.isEmpty()) {
      EXPECT_LE((h->geometry().center() - area.center()).manhattanLength(), 40);
    } else {
      // beside the box, hiding none of it
      EXPECT_FALSE(frame.intersects(from->frameGeometry()))
          << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    }
  }
  // Already up, it moves beside a box or dialog asking, whether it lay over
  // it or not.
  fresh();
  THelpWindow* h = HelpFrom(nullptr);
  ASSERT_NE(h, nullptr);
  h->setGeometry(area.left() + 10, area.top() + 40, 300, 200);
  const QRect was = h->geometry();
  for (const bool under : {false, true}) {
    SCOPED_TRACE(under ? "a box under it" : "a box beside it");
    auto box = Window("box", Qt::Dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), box.get());
    ok->setGeometry(10, 90, 80, 30);
    const QRect spot = under ? QRect(was.center() - QPoint(120, 70), QSize(240, 140))
                             : QRect(area.right() - 250, area.bottom() - 150, 240, 140);
    box->setGeometry(spot);
    HelpFrom(box.get());
    const QRect okOnScreen(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    EXPECT_FALSE(h->frameGeometry().intersects(okOnScreen));
    EXPECT_FALSE(h->frameGeometry().intersects(box->frameGeometry()));
    EXPECT_NE(h->geometry(), was);
  }
  // A main window asking leaves it where the user put it.
  h->setGeometry(was);
  auto main = Window("main");
  main->setGeometry(area.right() - 250, area.bottom() - 150, 240, 140);
  HelpFrom(main.get());
  EXPECT_EQ(h->geometry(), was);
  fresh();
}

// Help from a message box's Help button or F1, the help window closed or
// already open over the box's place: the help stands beside the box, and
// beside the dialog the box waits over, never over either; the box still
// takes its answer.
TEST_F(HelpWindowTest, HelpFromAMessageBoxStandsBesideIt) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  auto main = Window("main");
  main->setGeometry(area.adjusted(40, 40, -40, -40));
  QDialog dialog(main.get());
  dialog.setObjectName("dialog");
  // at the left, with room for the help beside it and its box
  dialog.setGeometry(area.left() + 10, area.top() + 60, 380, 260);
  for (const bool open : {false, true})
    for (const bool overDialog : {false, true}) {
      SCOPED_TRACE(std::string(open ? "help open" : "help closed") + (overDialog ? ", box over a dialog" : ""));
      if (THelpWindow* h = TheHelpWindow()) h->hide();
      Activate(main.get());
      if (open) {
        ShowHelpContext(7);
        ASSERT_NE(TheHelpWindow(), nullptr);
        TheHelpWindow()->setGeometry(QRect(QPoint(0, 0), TheHelpWindow()->size()).translated(area.center() - QPoint(300, 200)));
      }
      bool checked = false;
      auto ask = [&] {
        testutil::OnModal([&](QWidget* w) {
          auto* box = qobject_cast<QMessageBox*>(w);
          ASSERT_NE(box, nullptr);
          box->button(QMessageBox::Help)->click();
          // the rest once the box waits again with its help up
          auto* poll = new QTimer(box);
          auto* since = new QElapsedTimer;
          since->start();
          poll->setInterval(10);
          QObject::connect(poll, &QTimer::timeout, [&, poll, since, box] {
            THelpWindow* h = TheHelpWindow();
            const bool ready = h != nullptr && h->isVisible() && QApplication::activeModalWidget() == box &&
                               h->Browser->source().fileName() == QStringLiteral("seven.htm");
            if (!ready && since->elapsed() < testutil::kWaitMs) return;
            poll->stop();
            delete since;
            if (ready) {
              const QRect frame = h->geometry().marginsAdded(ExpectedFrame(h));
              EXPECT_TRUE(area.contains(frame));
              EXPECT_FALSE(frame.intersects(box->frameGeometry()));
              if (overDialog) {
                EXPECT_FALSE(frame.intersects(dialog.frameGeometry()));
              }
              checked = true;
            }
            if (QApplication::activeModalWidget() == box) box->button(QMessageBox::Ok)->click();
          });
          poll->start();
        });
        ShowMsg(MsgKind::Error, "A file that is not there", true, 7);
      };
      if (overDialog) {
        testutil::OnModal([&](QWidget* w) {
          ASSERT_EQ(w, &dialog);
          ask();
          dialog.accept();
        });
        dialog.exec();
      } else {
        ask();
      }
      EXPECT_TRUE(checked);
    }
}

// Where the help window's frame goes beside its asker, on a small screen and
// on a wide one, for the boxes and dialogs of the suite's sizes: whole on the
// area, a box or dialog moved along (whole on the area, as little as it
// takes) and the help shrunk where they must be, so that the asker is covered
// only where the screen cannot hold both even so, or a main window leaves no
// room for a comfortable page, and then off its buttons. The help is never
// less than a readable page, whatever it is asked at.
TEST(HelpPlacement, BesideTheAskerWholeOnTheScreen) {
  const QSize help(736, 570), least(360, 300), usable(120, 110), readable(300, 300);
  const QRect small(0, 0, 1024, 768), wide(0, 0, 1366, 768);
  enum Room { AsItStands, Moved, Shrunk, Over };
  struct Row {
    const char* name;
    QRect avail, asker, buttons;
    bool box;   // a box or dialog, which may be moved
    Room room;  // what it takes to stand beside it
  };
  auto centred = [](const QRect& avail, int w, int h) { return QRect(avail.center() - QPoint(w / 2, h / 2), QSize(w, h)); };
  const Row rows[] = {
      {"a box in the middle of 1024x768", small, QRect(362, 300, 300, 150), QRect(450, 410, 160, 30), true, AsItStands},
      {"a dialog in the middle of 1366x768", wide, QRect(483, 184, 400, 400), QRect(600, 540, 260, 30), true, AsItStands},
      {"a box at the right edge", small, QRect(700, 100, 320, 200), QRect(800, 260, 160, 30), true, AsItStands},
      {"a box at the bottom", small, QRect(300, 600, 420, 160), QRect(400, 720, 160, 30), true, AsItStands},
      {"a 560-wide dialog in the middle of 1024x768", small, centred(small, 560, 500), QRect(), true, Moved},
      {"a 799x633 dialog on 1024x768", small, centred(small, 799, 633), QRect(700, 660, 200, 30), true, Over},
      {"a viewer's Options (712x633) on 1024x768", small, centred(small, 712, 633), QRect(600, 660, 200, 30), true, Shrunk},
      {"a 680x500 dialog on 1024x768", small, centred(small, 680, 500), QRect(500, 560, 160, 30), true, Shrunk},
      {"a viewer's Options (799x633) on 1366x768", wide, centred(wide, 799, 633), QRect(900, 660, 200, 30), true, Moved},
      {"an About box (620x560) on 1024x768", small, centred(small, 620, 560), QRect(540, 600, 80, 30), true, Moved},
      {"a wide short dialog (1000x300) on 1024x768", small, centred(small, 1000, 300), QRect(800, 490, 200, 30), true, Moved},
      {"a dialog 880x640 on 1024x768", small, centred(small, 880, 640), QRect(700, 600, 160, 30), true, Over},
      {"a dialog 900x700 on 1024x768", small, centred(small, 900, 700), QRect(700, 660, 160, 30), true, Over},
      {"a dialog 1000x700 on 1366x768", wide, centred(wide, 1000, 700), QRect(800, 660, 160, 30), true, Moved},
      {"a dialog as large as the screen", small, small, QRect(800, 700, 200, 30), true, Over},
      {"a main window 700 wide on 1024x768", small, QRect(0, 40, 700, 600), QRect(450, 600, 200, 30), false, Over},
      {"a main window 640 wide on 1024x768", small, QRect(0, 40, 640, 600), QRect(400, 600, 200, 30), false, AsItStands},
      {"the viewer (1024x768) on 1280x1024, low", QRect(0, 0, 1280, 1024), QRect(0, 160, 1024, 768),
       QRect(900, 880, 100, 30), false, Over},
      {"a main window filling the screen", small, QRect(0, 0, 1024, 768), QRect(800, 700, 200, 30), false, Over},
      {"a wide window with buttons down the right", small, QRect(20, 20, 900, 700), QRect(820, 60, 90, 200), false, Over},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const THelpSpot spot = HelpFrameBeside(help, least, usable, r.asker, r.buttons, r.avail, r.box);
    const QRect& h = spot.Help;
    EXPECT_TRUE(r.avail.contains(h)) << h.x() << "," << h.y() << " " << h.width() << "x" << h.height();
    EXPECT_EQ(spot.Asker.size(), r.asker.size());
    EXPECT_TRUE(r.avail.contains(spot.Asker));
    const QPoint moved = spot.Asker.topLeft() - r.asker.topLeft();
    // a window moves only to make room, along one way, by no more than the help takes
    EXPECT_EQ(moved.isNull(), r.room == AsItStands || r.room == Over || !r.box) << moved.x() << "," << moved.y();
    EXPECT_TRUE(moved.x() == 0 || moved.y() == 0);
    EXPECT_LE(moved.manhattanLength(), std::max(h.width(), h.height()));
    EXPECT_EQ(h.intersects(spot.Asker), r.room == Over);
    EXPECT_FALSE(h.intersects(r.buttons.translated(moved)));
    const QSize atLeast = r.room == Over ? readable : r.room == Shrunk ? readable : least;
    EXPECT_GE(h.width(), atLeast.width());
    EXPECT_GE(h.height(), atLeast.height());
    if (r.room == Shrunk) {
      EXPECT_LT(std::min(h.width() - least.width(), h.height() - least.height()), 0) << "shrunk for nothing";
    }
  }
  // Never given less room than the window can be: a box with a page's height
  // below it but not the help's least with its frame (as Qt would grow it,
  // pushed back onto the screen, over the box's buttons).
  {
    const QSize windowLeast(302, 327);
    const QRect box(298, 281, 428, 184), buttons(526, 428, 166, 25);
    const THelpSpot spot = HelpFrameBeside(help, least, windowLeast, box, buttons, small, true);
    EXPECT_GE(spot.Help.width(), windowLeast.width());
    EXPECT_GE(spot.Help.height(), windowLeast.height());
    EXPECT_FALSE(spot.Help.intersects(spot.Asker));
    EXPECT_TRUE(small.contains(spot.Help));
  }
  // a help the user made a slit of, or asked at a slit's least, still opens readable
  for (const bool box : {true, false}) {
    const QRect h = HelpFrameBeside(QSize(200, 90), QSize(150, 60), QSize(120, 50), QRect(0, 0, 1000, 740),
                                    QRect(), small, box).Help;
    EXPECT_GE(h.width(), readable.width()) << box;
    EXPECT_GE(h.height(), readable.height()) << box;
  }
}

// With no window manager to close it: Escape, Ctrl+W and its Close button.
TEST_F(HelpWindowTest, EscapeCtrlWAndCloseCloseIt) {
  const std::vector<std::pair<const char*, std::function<void(THelpWindow*)>>> ways = {
      {"Escape", [](THelpWindow* h) { QTest::keyClick(h->Browser, Qt::Key_Escape); }},
      {"Ctrl+W", [](THelpWindow* h) { QTest::keyClick(h->Browser, Qt::Key_W, Qt::ControlModifier); }},
      {"Close", [](THelpWindow* h) { h->CloseBtn->click(); }},
  };
  auto main = Window("main");
  for (const auto& [name, close] : ways) {
    SCOPED_TRACE(name);
    THelpWindow* h = HelpFrom(main.get());
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(h->isVisible());
    close(h);
    EXPECT_TRUE(WaitUntil([h] { return !h->isVisible(); }));
  }
}

// F1 in a window or dialog with a Help button and no F1 of its own does what
// its Help button does, whatever control has the focus; the window's own F1
// wins, and a hidden or greyed Help is not pressed.
TEST_F(HelpWindowTest, F1InADialogPressesItsHelpButton) {
  struct Row {
    const char* name;
    QString caption;  // the help button's, empty: none
    bool buttonBox = false, hidden = false, greyed = false, ownF1 = false;
    int pressed;      // presses of the button expected
  };
  const Row rows[] = {
      {"a Help button", "&Help", false, false, false, false, 1},
      {"Hel&p", "Hel&p", false, false, false, false, 1},
      {"a button box's Help", "", true, false, false, false, 1},
      {"a hidden Help", "&Help", false, true, false, false, 0},
      {"a greyed Help", "&Help", false, false, true, false, 0},
      {"an F1 of its own", "&Help", false, false, false, true, 0},
      {"no Help", "", false, false, false, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QDialog d;
    auto* edit = new QTextBrowser(&d);
    edit->setGeometry(0, 0, 200, 100);
    int pressed = 0, own = 0;
    QAbstractButton* help = nullptr;
    if (r.buttonBox) {
      auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Help, &d);
      box->move(0, 110);
      QObject::connect(box, &QDialogButtonBox::helpRequested, [&] { ++pressed; });
    } else if (!r.caption.isEmpty()) {
      help = new QPushButton(r.caption, &d);
      help->move(0, 110);
      QObject::connect(help, &QAbstractButton::clicked, [&] { ++pressed; });
    }
    if (r.ownF1) AddHelpKey(&d, [&] { ++own; });
    Activate(&d);
    if (help != nullptr) {
      help->setVisible(!r.hidden);
      help->setEnabled(!r.greyed);
    }
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(pressed, r.pressed);
    EXPECT_EQ(own, r.ownF1 ? 1 : 0);
    d.hide();
  }
}

// The program ends when its last window of its own closes, whatever the help
// window does: in front, minimised or behind; the help window goes with it.
TEST_F(HelpWindowTest, TheProgramEndsWithItsOwnWindowsAndTheHelpGoesWithIt) {
  struct Row {
    const char* help;
    std::function<void(THelpWindow*)> set;
  };
  const std::vector<Row> rows = {
      {"in front", [](THelpWindow*) {}},
      {"minimised", [](THelpWindow* h) { h->showMinimized(); }},
      {"behind the main window", [](THelpWindow* h) { h->lower(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.help);
    auto main = Window("main");
    THelpWindow* h = HelpFrom(main.get());
    ASSERT_NE(h, nullptr);
    r.set(h);
    QPointer<THelpWindow> help = h;
    bool ended = false;
    QTimer::singleShot(0, main.get(), [&] { main->close(); });
    // a program that lived on would be ended here, and said so
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] { QCoreApplication::exit(1); });
    watchdog.start(testutil::kWaitMs);
    ended = QApplication::exec() == 0;
    watchdog.stop();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(help.isNull() || !help->isVisible());
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
