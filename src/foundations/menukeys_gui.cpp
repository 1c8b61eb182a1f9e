#include "foundations/menukeys_gui.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace kx {
namespace {

class TMenuKeyWatch : public QObject {
 public:
  explicit TMenuKeyWatch(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    // A key is offered as a shortcut to a widget of the window (the focus
    // widget, then its parents, while none takes it): the first offer is the
    // one to act on; the key's release ends it.
    if (e->type() == QEvent::KeyRelease) offer_ = {};
    if (e->type() != QEvent::ShortcutOverride || !window_) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    auto* w = qobject_cast<QWidget*>(obj);
    if (!((w && w->window() == window_) || (obj->isWindowType() && obj == window_->windowHandle())))
      return false;
    const TOffer offer{e, k->keyCombination(), k->timestamp()};
    if (!(offer == offer_)) {
      offer_ = offer;
      take_ = Prepare(k);
    }
    // A key that an enabled item shows is that item's, whatever control has
    // the focus: none of them may claim it (a text control's own binding of
    // Ctrl+U or Ctrl+L would otherwise run instead). Kept from every widget
    // on the way, the offer stays unclaimed and the item runs.
    return take_;
  }

 private:
  // Runs the opening handlers of the menus that hold the key's items and
  // tells whether one of those items then shows enabled.
  bool Prepare(const QKeyEvent* k) {
    const int key = k->key();
    if (key == 0 || key == Qt::Key_unknown || key == Qt::Key_Control || key == Qt::Key_Shift ||
        key == Qt::Key_Alt || key == Qt::Key_Meta)
      return false;
    const QKeySequence pressed(
        QKeyCombination(k->modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(key)));
    std::vector<QMenu*> run;
    std::vector<QMenu*> path;
    std::vector<std::pair<QPointer<QAction>, std::vector<QPointer<QMenu>>>> items;
    auto walk = [&](auto&& self, QMenu* menu) -> void {
      path.push_back(menu);
      for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
          self(self, sub);
          continue;
        }
        const QList<QKeySequence> keys = a->shortcuts();
        if (std::find(keys.begin(), keys.end(), pressed) == keys.end()) continue;
        items.push_back({a, std::vector<QPointer<QMenu>>(path.begin(), path.end())});
        for (QMenu* m : path)
          if (std::find(run.begin(), run.end(), m) == run.end()) run.push_back(m);
      }
      path.pop_back();
    };
    for (QMenuBar* bar : window_->findChildren<QMenuBar*>()) {
      if (bar->window() != window_) continue;
      for (QAction* a : bar->actions())
        if (QMenu* m = a->menu()) walk(walk, m);
    }
    // Outer menus come first in the list; an inner handler may rely on its
    // parent's. A menu that is disabled now opens nothing below it.
    std::vector<QMenu*> blocked;
    for (QMenu* m : run) {
      QPointer<QMenu> guard(m);
      const bool parentBlocked = std::any_of(blocked.begin(), blocked.end(), [m](QMenu* b) {
        return b->isAncestorOf(m) || IsSubmenuOf(m, b);
      });
      if (parentBlocked || !m->menuAction()->isEnabled()) {
        blocked.push_back(m);
        continue;
      }
      emit m->aboutToShow();
      if (!guard) return false;
    }
    return std::any_of(items.begin(), items.end(), [](const auto& item) {
      const QAction* a = item.first;
      if (!a || !a->isEnabled() || !a->isVisible()) return false;
      return std::all_of(item.second.begin(), item.second.end(), [](const QPointer<QMenu>& m) {
        return m && m->menuAction()->isEnabled() && m->menuAction()->isVisible();
      });
    });
  }

  static bool IsSubmenuOf(const QMenu* m, const QMenu* outer) {
    for (QAction* a : outer->actions())
      if (QMenu* sub = a->menu()) {
        if (sub == m || IsSubmenuOf(m, sub)) return true;
      }
    return false;
  }

  struct TOffer {
    const QEvent* Event = nullptr;
    QKeyCombination Key;
    quint64 Time = 0;
    bool operator==(const TOffer&) const = default;
  };
  QPointer<QWidget> window_;
  TOffer offer_;
  bool take_ = false;
};

}  // namespace

void KeepMenuShortcutsCurrent(QWidget* window) {
  if (window) new TMenuKeyWatch(window);
}

}  // namespace kx
