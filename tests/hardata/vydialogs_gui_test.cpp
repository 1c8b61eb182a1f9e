/*
 * Drives a modal dialog from inside its own event loop. ShowVYDialog blocks until an answer is
 * given, so a test first queues a zero-delay timer; its lambda runs once the dialog is up, finds
 * it as the active modal widget, checks it and clicks a button. The click ends the call, which
 * returns the button's position counted from 1. Refused prompts give -1 and a message, which the
 * fixture's sink collects in msgs_.
 */
#include "hardata/vydialogs_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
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

// Button text and explanation alternate, so eight strings make four answers: strings 4 and 5 are
// button index 2, "Cancel", which is answer 3.
const std::vector<std::string> kClosing = {
    "No", "I do not want to save any results", "Yes", "I do want to save some results",
    "Cancel", "I do not want to close Dravik", "Never again", "I never want to be asked this question again"};

class VYDialogTest : public ::testing::Test {
 protected:
  // Runs the dialog; the action sees it while it is up.
  int Run(float fraction, int help, const std::vector<std::string>& prompts,
          const std::function<void(Tvydialog&)>& action) {
    // Must be queued before the blocking call below. The action has to end the dialog itself, or
    // Run does not return.
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<Tvydialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      action(*d);
    });
    return ShowVYDialog("Closing down Dravik",
                        "Do you want to save any results (Header Array or instructions) from this session?",
                        help, fraction, prompts);
  }
  std::vector<MsgRequest> msgs_;
  // Declared after msgs_ so that it is destroyed first; its lambda writes to that vector.
  ScopedMessageSink sink_{[this](const MsgRequest& r) { msgs_.push_back(r); }};
};

TEST_F(VYDialogTest, ReturnsTheChosenAnswerAndLaysOutOneButtonPerPair) {
  int width = 0;
  const int r = Run(0.4f, 0, kClosing, [&](Tvydialog& d) {
    EXPECT_EQ(d.windowTitle(), "Closing down Dravik");
    ASSERT_EQ(d.NumButtons, 4);
    EXPECT_EQ(d.Buttons[2]->text(), "Cancel");
    EXPECT_EQ(d.Labels[3]->text(), "I never want to be asked this question again");
    for (int k = 0; k < 4; ++k) {
      // Each label is centred on its button, one pixel higher.
      const int bc = d.Buttons[k]->y() + d.Buttons[k]->height() / 2;
      // Integer halves: a button at y 100 with height 30 has its centre at 115, and a label of
      // height 17 then belongs at 115 - 8 - 1 = 106.
      EXPECT_EQ(d.Labels[k]->y(), bc - d.Labels[k]->height() / 2 - 1);
      EXPECT_EQ(d.Buttons[k]->x(), d.MessLabel->x());
      if (k > 0) {
        EXPECT_GE(d.Buttons[k]->y(), d.Buttons[k - 1]->y() + d.Buttons[k - 1]->height());
      }
      EXPECT_GT(d.Labels[k]->x(), d.Buttons[k]->geometry().right());
    }
    width = d.width();
    d.grab().save(QString(KX_BINARY_DIR) + "/vydialog.png");
    QTest::mouseClick(d.Buttons[1], Qt::LeftButton);
  });
  // Buttons is indexed from 0 and answers from 1, so clicking Buttons[1] returns 2.
  EXPECT_EQ(r, 2);
  // The fraction applies to the whole primary screen and is rounded: 1366 pixels * 0.4 = 546.4
  // gives 546.
  EXPECT_EQ(width, static_cast<int>(std::lround(QGuiApplication::primaryScreen()->geometry().width() * 0.4)));
  EXPECT_TRUE(msgs_.empty());
}

TEST_F(VYDialogTest, WidthFractionIsHeldBetweenTwoAndSevenTenths) {
  auto widthFor = [&](float f) {
    int w = 0;
    Run(f, 0, {"OK", "fine"}, [&](Tvydialog& d) {
      w = d.width();
      QTest::mouseClick(d.Buttons[0], Qt::LeftButton);
    });
    return w;
  };
  EXPECT_EQ(widthFor(0.1f), widthFor(0.2f));
  EXPECT_EQ(widthFor(0.9f), widthFor(0.7f));
  // Without this, a width that ignored the fraction altogether would pass the two checks above.
  EXPECT_LT(widthFor(0.2f), widthFor(0.7f));
}

TEST_F(VYDialogTest, HelpButtonOpensTheTopicAndCloseKeysLeaveTheDialogOpen) {
  std::vector<int> help;
  // The sink is global and the lambda refers to a local vector, so the previous sink is put back
  // before the test ends.
  HelpSink prev = SetHelpSink([&](int c) { help.push_back(c); });
  const int r = Run(0.4f, 8051, kClosing, [&](Tvydialog& d) {
    // A nonzero help topic adds one button after the four answers, at index 4.
    ASSERT_EQ(d.NumButtons, 5);
    EXPECT_EQ(d.Buttons[4]->text(), "Help");
    EXPECT_EQ(d.Labels[4]->text(), "View Help topic");
    QTest::mouseClick(d.Buttons[4], Qt::LeftButton);
    // This call names no Escape answer, so neither Escape nor close() may end the dialog; the
    // click on Buttons[3] does, giving 4.
    QTest::keyClick(&d, Qt::Key_Escape);
    d.close();
    EXPECT_TRUE(d.isVisible());
    QTest::mouseClick(d.Buttons[3], Qt::LeftButton);
  });
  SetHelpSink(prev);
  EXPECT_EQ(r, 4);
  EXPECT_EQ(help, std::vector<int>{8051});
}

// A dialog that names an Escape answer gives it for Escape and for its
// frame's close button (which it then shows); an answer out of range is no
// Escape answer, and the dialog stays up for both.
TEST_F(VYDialogTest, EscapeAndTheCloseButtonGiveTheNamedAnswer) {
  for (const bool key : {true, false}) {
    // 3 and 1 are valid answers. 5 is out of range although the help topic adds a fifth button,
    // because Help does not count as an answer.
    for (const int escape : {3, 1, 5}) {
      SCOPED_TRACE(key ? "Escape" : "close button");
      bool stayed = false, closeButton = false;
      QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<Tvydialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        closeButton = d->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        if (key)
          QTest::keyClick(d, Qt::Key_Escape);
        else
          d->close();
        stayed = d->isVisible();
        // When the dialog ignored the key or the close, a click must end it or the blocking call
        // would never return; that is why escape 5 expects 2 below.
        if (stayed) QTest::mouseClick(d->Buttons[1], Qt::LeftButton);
      });
      const int r = ShowVYDialog("Closing down Dravik", "q", 8051, 0.4f, kClosing, escape);
      EXPECT_EQ(r, escape == 5 ? 2 : escape) << escape;
      EXPECT_EQ(stayed, escape == 5) << escape;
      EXPECT_EQ(closeButton, escape != 5) << escape;
    }
  }
}

TEST_F(VYDialogTest, PromptsNotInPairsOrTooManyGiveMinusOne) {
  // Called without a timer, since refused prompts bring up no dialog that would need closing.
  EXPECT_EQ(ShowVYDialog("c", "q", 0, 0.4f, {"Yes", "y", "No"}), -1);
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "program error: expected an even number of prompts");
  std::vector<std::string> eleven;
  // Each pass adds a button and its explanation, so 11 passes give 22 strings: an even number, but
  // one answer too many.
  for (int i = 0; i < 11; ++i) eleven.insert(eleven.end(), {"b" + std::to_string(i), "e"});
  EXPECT_EQ(ShowVYDialog("c", "q", 0, 0.4f, eleven), -1);
  ASSERT_EQ(msgs_.size(), 2u);
  EXPECT_EQ(msgs_[1].text, "program error: more prompts than answer buttons");
  // Ten answers fit without Help; with Help only nine do.
  eleven.resize(20);
  // Twenty strings are ten answers; Help would need an eleventh button, so the same list that
  // works below with help 0 is refused here.
  EXPECT_EQ(ShowVYDialog("c", "q", 7, 0.4f, eleven), -1);
  EXPECT_EQ(Run(0.4f, 0, eleven, [](Tvydialog& d) { QTest::mouseClick(d.Buttons[9], Qt::LeftButton); }), 10);
}

}  // namespace

}  // namespace KX_TEST_FILE
