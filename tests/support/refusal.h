// Widget tests: the box that refuses a character a file cannot hold.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "support/nametext.h"  // TypeText
#include "support/onmodal.h"

namespace kx::testutil {

// Runs act, then lets every event it left run: returns the text of the
// message box it showed (closing it), or an empty text when none showed. A
// box comes from act itself or from what act queued; a busy machine makes
// neither later than the events before it, so no time is waited out.
// informative, when given, gets the box's informative text.
inline QString BoxAfter(const std::function<void()>& act, QString* informative = nullptr) {
  auto text = std::make_shared<QString>();
  auto more = std::make_shared<QString>();
  auto seen = std::make_shared<bool>(false);
  auto* t = new QTimer;
  t->setInterval(5);
  QObject::connect(t, &QTimer::timeout, [t, text, more, seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    *text = box->text();
    *more = box->informativeText();
    *seen = true;
    t->stop();
    box->accept();
  });
  t->start();
  QWidget* const around = QApplication::activeModalWidget();  // a window the test runs in, if any
  act();
  // queued after whatever act queued: once it has run, so has all that
  auto drained = std::make_shared<bool>(false);
  QTimer::singleShot(0, [drained] { *drained = true; });
  WaitUntil([&] { return *seen || (*drained && QApplication::activeModalWidget() == around); });
  t->stop();
  t->deleteLater();
  if (informative != nullptr) *informative = *more;
  return *text;
}

// Puts text on the clipboard and pastes it with Ctrl+V.
inline void PasteText(QWidget* w, const QString& text) {
  QApplication::clipboard()->setText(text);
  QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace kx::testutil
