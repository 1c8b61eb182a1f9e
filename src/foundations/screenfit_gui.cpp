#include "foundations/screenfit_gui.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QWidget>

#include <algorithm>

namespace kx {

QRect FitRectToArea(const QRect& saved, const QRect& available, const QMargins& frame) {
  if (available.isEmpty()) return saved;
  const QRect inner = available.marginsRemoved(frame);
  const int w = std::clamp(saved.width(), 1, std::max(1, inner.width()));
  const int h = std::clamp(saved.height(), 1, std::max(1, inner.height()));
  const int x = std::clamp(saved.x(), inner.left(), std::max(inner.left(), inner.left() + inner.width() - w));
  const int y = std::clamp(saved.y(), inner.top(), std::max(inner.top(), inner.top() + inner.height() - h));
  return {x, y, w, h};
}

QScreen* ScreenOfRect(const QRect& saved, const QWidget* window) {
  QScreen* best = nullptr;
  long long most = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect common = s->geometry().intersected(saved);
    const long long area = common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
    if (area > most) {
      most = area;
      best = s;
    }
  }
  if (!best && window) best = window->screen();
  if (!best) best = QGuiApplication::primaryScreen();
  return best;
}

void PlaceOnScreen(QWidget* window, const QRect& saved) {
  if (!window) return;
  QScreen* s = ScreenOfRect(saved, window);
  if (!s) {
    window->setGeometry(saved);
    return;
  }
  // The frame that the window system gives the window counts too, as far as
  // it is known yet.
  QMargins frame;
  if (window->isWindow()) {
    if (!window->windowHandle()) (void)window->winId();
    if (QWindow* h = window->windowHandle()) frame = h->frameMargins();
  }
  window->setGeometry(FitRectToArea(saved, s->availableGeometry(), frame));
}

}  // namespace kx
