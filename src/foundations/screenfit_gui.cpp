#include "foundations/screenfit_gui.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStyle>
#include <QScreen>
#include <QWindow>
#include <QWidget>

#include <QPointer>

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

namespace {

bool Framed(const QWidget* w) {
  return w->isWindow() && !w->windowFlags().testFlag(Qt::FramelessWindowHint) && w->windowType() != Qt::Popup &&
         w->windowType() != Qt::ToolTip && w->windowType() != Qt::SplashScreen;
}

// Empty while the window system has not told it. X tells it only once the
// window is on the screen: before that Qt gives the window's own offset from
// the screen's corner as its frame (and keeps it).
QMargins KnownFrame(const QWidget* w) {
  const QWindow* h = w->windowHandle();
  if (h == nullptr) return {};
  if (!h->isExposed() && QGuiApplication::platformName() == QLatin1String("xcb")) return {};
  return h->frameMargins();
}

// Fits the window once more when the window system has told its frame: the
// first fit could only expect it. The frame is known once the window is on
// the screen, which its native window hears first (Expose).
class TFrameRefit : public QObject {
 public:
  explicit TFrameRefit(QWidget* window) : QObject(window), window_(window), native_(window->windowHandle()) {
    setObjectName(QStringLiteral("kxFrameRefit"));
    window->installEventFilter(this);
    if (native_) native_->installEventFilter(this);
  }
  ~TFrameRefit() override {
    if (window_) window_->removeEventFilter(this);
    if (native_) native_->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (done_ || (watched != window_ && watched != native_) ||
        (t != QEvent::Move && t != QEvent::Resize && t != QEvent::Show && t != QEvent::Expose))
      return false;
    const QMargins frame = KnownFrame(window_);
    if (frame.isNull()) return false;
    done_ = true;
    deleteLater();
    if (window_->isMaximized() || window_->isFullScreen()) return false;
    if (QScreen* s = window_->screen()) {
      const QRect area = s->availableGeometry();
      if (!area.contains(window_->geometry().marginsAdded(frame)))
        window_->setGeometry(FitRectToArea(window_->geometry(), area, frame));
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
  QPointer<QWindow> native_;
  bool done_ = false;
};

}  // namespace

bool FrameKnown(const QWidget* window) {
  const QWindow* h = window != nullptr ? window->windowHandle() : nullptr;
  return h != nullptr && (h->isExposed() || QGuiApplication::platformName() != QLatin1String("xcb"));
}

QMargins ExpectedFrame(QWidget* window) {
  if (window == nullptr || !Framed(window)) return {};
  if (const QMargins own = KnownFrame(window); !own.isNull()) return own;
  // a window drawn without borders (maximised, on most desktops) is no model
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != window && w->isVisible() && Framed(w))
      if (const QMargins m = KnownFrame(w); m.left() > 0 && m.right() > 0 && m.bottom() > 0 && m.top() > 0) return m;
  // a title bar with its buttons, and thin borders
  const int title = std::max(30, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
  return {4, title, 4, 4};
}

int TitleWidth(const QWidget* window) {
  if (window == nullptr) return 0;
  QFont bold = window->font();
  bold.setBold(true);
  const QFontMetrics fm(bold);
  // an icon and three buttons, each about as wide as the bar is high, and some room around the caption
  const int bar = std::max(fm.height() + 8, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
  return fm.horizontalAdvance(window->windowTitle()) + 4 * bar + 4 * fm.averageCharWidth();
}

void PlaceOnScreen(QWidget* window, const QRect& saved) {
  if (!window) return;
  QScreen* s = ScreenOfRect(saved, window);
  if (!s) {
    window->setGeometry(saved);
    return;
  }
  if (!window->isWindow()) {
    window->setGeometry(saved);
    return;
  }
  if (!window->windowHandle()) (void)window->winId();
  const QMargins frame = ExpectedFrame(window);
  // Fitted at a size the window cannot take, Qt would grow it from its
  // corner afterwards, past the place fitted for it.
  QRect wanted = saved;
  wanted.setSize(saved.size().expandedTo(window->minimumSize()).boundedTo(window->maximumSize()));
  window->setGeometry(FitRectToArea(wanted, s->availableGeometry(), frame));
  if (Framed(window) && KnownFrame(window).isNull()) {
    delete window->findChild<TFrameRefit*>(QStringLiteral("kxFrameRefit"), Qt::FindDirectChildrenOnly);
    new TFrameRefit(window);
  }
}

namespace {

// The windows the door fits: every kind of top-level window but the
// transient ones that the window system or Qt place against the cursor or a
// control (menus, tooltips, combo lists).
bool Placeable(const QWidget* w) {
  if (!w->isWindow() || w->testAttribute(Qt::WA_DontShowOnScreen)) return false;
  switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
    case Qt::SubWindow:
    case Qt::ForeignWindow:
      return false;
    default:
      break;
  }
  return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// The frame known once shown, else the one expected.
QMargins FrameOf(QWidget* w) {
  const QMargins known = KnownFrame(w);
  return known.isNull() || !Framed(w) ? ExpectedFrame(w) : known;
}

class TPlacementDoor : public QObject {
 public:
  TPlacementDoor() : QObject(qApp) { setObjectName(QStringLiteral("kxPlacementDoor")); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t != QEvent::Show && t != QEvent::Move && t != QEvent::Resize) return false;
    if (!watched->isWidgetType() || busy_) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isWindow()) {
      busy_ = true;
      const bool placed = PlaceBox(box, t);
      busy_ = false;
      if (placed) return false;
    }
    // what the user or the window system did stays as they did it
    if (t != QEvent::Show && (e->spontaneous() || !w->isVisible())) return false;
    if (!Placeable(w)) return false;
    busy_ = true;
    Fit(w, t == QEvent::Show);
    busy_ = false;
    return false;
  }

 private:
  // A box stands over the window it speaks for (its owner, which BoxOwner()
  // gave it), or in the middle of its screen, whole on the screen. Its size settles
  // only while it is being shown, or after (a box with further text lays itself
  // out again once up), and the window system may tell the new size only once
  // the box is up: placed before, it would keep a corner that fitted another
  // size, so it is placed again at each new size. A user moves a box but
  // cannot size it, so a move of theirs stays. A busy window system may still
  // tell a size the box had before it was fixed: the box is centred at the
  // size its limits let it take.
  static bool PlaceBox(QMessageBox* box, QEvent::Type t) {
    if (t == QEvent::Move || !box->isVisible()) return false;
    static const char* const kPlacedAt = "kxPlacedAtSize";
    const QSize size = box->size().expandedTo(box->minimumSize()).boundedTo(box->maximumSize());
    if (t == QEvent::Resize && box->property(kPlacedAt).toSize() == size) return true;
    QWidget* owner = box->parentWidget() != nullptr ? box->parentWidget()->window() : nullptr;
    QRect over;
    if (owner != nullptr && owner->isVisible() && !owner->isMinimized()) {
      over = owner->frameGeometry();
    } else if (QScreen* s = box->screen(); s != nullptr) {
      over = s->availableGeometry();
    } else {
      return false;
    }
    PlaceOnScreen(box, QRect(over.center() - QPoint(size.width() / 2, size.height() / 2), size));
    box->setProperty(kPlacedAt, size);
    return true;
  }
  static void Fit(QWidget* w, bool showing) {
    const QRect g = w->geometry();
    if (showing && !w->testAttribute(Qt::WA_Moved)) {
      // no place asked for: the window system's choice, at a size it can hold
      QScreen* s = w->screen();
      if (s == nullptr) return;
      const QRect inner = s->availableGeometry().marginsRemoved(FrameOf(w));
      const QSize size(std::min(g.width(), std::max(1, inner.width())), std::min(g.height(), std::max(1, inner.height())));
      if (size != g.size()) w->resize(size);
      return;
    }
    QScreen* s = ScreenOfRect(g, w);
    if (s == nullptr) return;
    if (FitRectToArea(g, s->availableGeometry(), FrameOf(w)) != g) PlaceOnScreen(w, g);
  }
  bool busy_ = false;
};

QPointer<TPlacementDoor>& TheDoor() {
  static QPointer<TPlacementDoor> door;
  return door;
}

}  // namespace

void InstallWindowPlacement() {
  if (TheDoor() || qApp == nullptr) return;
  TheDoor() = new TPlacementDoor;
  qApp->installEventFilter(TheDoor());
}

bool WindowPlacementInstalled() { return !TheDoor().isNull(); }

}  // namespace kx
