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
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// The first show puts the help window over the middle of the window it was
// asked from, whole on that window's screen, title bar included; with no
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
      {"a window in the middle", QRect(area.center() - QPoint(200, 150), QSize(400, 300))},
      {"a window in the bottom right corner", QRect(area.right() - 250, area.bottom() - 150, 240, 140)},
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
    const QPoint centre = c.asker.isEmpty() ? area.center() : c.asker.center();
    // as near that middle as the screen allows
    const QRect fitted = FitRectToArea(QRect(centre - QPoint(h->width() / 2, h->height() / 2), h->size()), area,
                                       ExpectedFrame(h));
    EXPECT_LE((h->geometry().center() - fitted.center()).manhattanLength(), 4);
  }
  fresh();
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
