// Widget tests: waiting for a window or a condition, and acting on a modal
// window once it shows, from inside the modal loop that opened it.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace kx::testutil {

// The only waits of the widget tests: each ends as soon as its condition
// holds and gives up only after the generous kWaitMs, never after Qt's
// short defaults, so that a busy machine does not fail a test.
inline bool WaitActive(QWidget* w, int ms = kWaitMs) { return QTest::qWaitForWindowActive(w, ms); }
inline bool WaitExposed(QWidget* w, int ms = kWaitMs) { return QTest::qWaitForWindowExposed(w, ms); }
// Keeps the event loop running until pred holds; false when it never did.
template <class Pred>
bool WaitUntil(Pred pred, int ms = kWaitMs) {
  return QTest::qWaitFor(pred, ms);
}
// Brings w's window to the front, as a user's click does, and waits until it
// is the active one. The platform drops an activation asked for before the
// window is exposed, and another window may take it meanwhile: so it asks
// again while it waits.
// When it never is, what held the front instead is told, to find why.
inline bool ActivateAndWait(QWidget* w, int ms = kWaitMs) {
  const bool active = WaitUntil(
                          [w] {
                            if (!w->isActiveWindow()) w->activateWindow();
                            return w->isActiveWindow();
                          },
                          ms) &&
                      WaitActive(w, ms);
  if (!active) {
    const auto name = [](const QWidget* x) {
      return x == nullptr ? std::string("none")
                          : std::string(x->metaObject()->className()) + " \"" + x->windowTitle().toStdString() + "\"" +
                                (x->isVisible() ? "" : " (hidden)");
    };
    ADD_FAILURE() << name(w) << " never came to the front: active " << name(QApplication::activeWindow())
                  << ", modal " << name(QApplication::activeModalWidget()) << ", popup "
                  << name(QApplication::activePopupWidget());
  }
  return active;
}

// Keeps the event loop running until what was posted before the call has
// been handled, and what that posted in turn, rounds deep: a window's
// layout and geometry settled before it is measured or pictured. It counts
// turns of the loop, not time, so a busy machine makes it slower, never
// shorter.
inline bool EventsHandled(int rounds = 3) {
  for (int i = 0; i < rounds; ++i) {
    auto done = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(qApp, [done] { *done = true; }, Qt::QueuedConnection);
    if (!WaitUntil([done] { return *done; })) return false;
  }
  return true;
}

// Keeps the event loop running until every timer due within ms from now has
// fired and everything posted before has been handled: for a check that
// something does not happen in that time. A timer of its own, due after all
// of those, marks the point; timers fire in the order they are due, so a
// busy machine makes the wait longer, never shorter.
inline bool TimersDueWithinHandled(int ms) {
  auto fired = std::make_shared<bool>(false);
  QTimer mark;
  mark.setSingleShot(true);
  // after a coarse timer of the same time, which may come due up to 5% late
  mark.setTimerType(Qt::PreciseTimer);
  QObject::connect(&mark, &QTimer::timeout, [fired] { *fired = true; });
  mark.start(ms + ms / 10 + 1);
  return WaitUntil([fired] { return *fired; }, kWaitMs + ms);
}

// A handler whose window never showed ends with its test: left running, it
// would meet a later test's window and leave that one waiting for good.
class HandlersEndWithTheirTest : public ::testing::EmptyTestEventListener {
 public:
  static std::vector<QPointer<QTimer>>& Pending() {
    static std::vector<QPointer<QTimer>> pending;
    return pending;
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (QPointer<QTimer>& t : Pending()) delete t.data();
    Pending().clear();
  }
};

// The timer of a handler of windows yet to show.
inline QTimer* NewHandlerTimer() {
  static const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new HandlersEndWithTheirTest);
    return true;
  }();
  (void)installed;
  auto* t = new QTimer;
  HandlersEndWithTheirTest::Pending().push_back(t);
  return t;
}

// After a handler has met its window: should that window still be the one
// in front a long while later, the handler did not end it as it meant to.
// Told as a failure and closed, so that the test program goes on and names
// the window, rather than waiting for good.
inline void WatchHandledWindow(QWidget* w) {
  QPointer<QWidget> met(w);
  auto* t = NewHandlerTimer();
  t->setSingleShot(true);
  t->setInterval(kWaitMs);
  QObject::connect(t, &QTimer::timeout, [t, met] {
    t->deleteLater();
    if (!met || !met->isVisible() || QApplication::activeModalWidget() != met) return;
    std::string what = met->metaObject()->className();
    what += " \"" + met->windowTitle().toStdString() + "\"";
    if (auto* box = qobject_cast<QMessageBox*>(met.data())) what += ": " + box->text().toStdString();
    ADD_FAILURE() << "a window met by a handler is still waiting: " << what;
    if (auto* d = qobject_cast<QDialog*>(met.data())) d->reject();
    else met->close();
  });
  t->start();
}

// The windows handlers are acting on now, the innermost last. A handler set
// from inside another must not take the window its setter is still filling
// in: on a busy machine the loop turns (typing, a repaint, a wait) before
// the action that brings the window the new handler is for. Once the setter
// has returned, the window may be met again, as a dialog that refused a name
// and stayed is.
inline std::vector<QPointer<QWidget>>& WindowsBeingHandled() {
  static std::vector<QPointer<QWidget>> handled;
  return handled;
}
inline bool BeingHandled(const QWidget* w) {
  for (const QPointer<QWidget>& h : WindowsBeingHandled())
    if (h.data() == w) return true;
  return false;
}
// Runs f on w with w marked as being handled.
inline void HandleWindow(QWidget* w, const std::function<void(QWidget*)>& f) {
  struct Mark {
    explicit Mark(QWidget* x) { WindowsBeingHandled().emplace_back(x); }
    ~Mark() { WindowsBeingHandled().pop_back(); }
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;
  } mark(w);
  f(w);
}

// Runs f on the next modal window once it shows.
inline void OnModal(std::function<void(QWidget*)> f) {
  auto* t = NewHandlerTimer();
  t->setInterval(10);
  QObject::connect(t, &QTimer::timeout, [t, f] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || BeingHandled(w)) return;
    t->stop();
    t->deleteLater();
    QPointer<QWidget> met(w);
    HandleWindow(w, f);
    if (met) WatchHandledWindow(met);
  });
  t->start();
}

// Answers the next box with the button, noting the box's text in asked.
inline void AnswerNextBox(QMessageBox::StandardButton answer, QString& asked) {
  OnModal([answer, &asked](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    asked = box->text();
    box->button(answer)->click();
  });
}

// Runs f on the modal window of the object name once it is in front; a
// window it opens from f is met by a later call.
inline void OnModalNamed(const QString& name, std::function<void(QWidget*)> f) {
  auto* t = NewHandlerTimer();
  t->setInterval(10);
  QObject::connect(t, &QTimer::timeout, [t, name, f] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->objectName() != name || BeingHandled(w)) return;
    t->stop();
    t->deleteLater();
    QPointer<QWidget> met(w);
    HandleWindow(w, f);
    if (met) WatchHandledWindow(met);
  });
  t->start();
}

}  // namespace kx::testutil
