// Widget tests: acting on a modal window once it shows, from inside the
// modal loop that opened it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kx::testutil {

// Runs f on the next modal window once it shows.
inline void OnModal(std::function<void(QWidget*)> f) {
  auto* t = new QTimer;
  t->setInterval(10);
  QObject::connect(t, &QTimer::timeout, [t, f] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    t->stop();
    t->deleteLater();
    f(w);
  });
  t->start();
}

// Runs f on the modal window of the object name once it is in front; a
// window it opens from f is met by a later call.
inline void OnModalNamed(const QString& name, std::function<void(QWidget*)> f) {
  auto* t = new QTimer;
  t->setInterval(10);
  QObject::connect(t, &QTimer::timeout, [t, name, f] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->objectName() != name) return;
    t->stop();
    t->deleteLater();
    f(w);
  });
  t->start();
}

}  // namespace kx::testutil
