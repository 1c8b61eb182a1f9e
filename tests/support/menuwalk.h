// Widget tests: every shortcut that a window's menus show, pressed as a user
// would with no menu opened first, reaches its item exactly when opening the
// menu shows the item enabled.
#pragma once

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcutEvent>
#include <QTest>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

namespace kx::testutil {

struct TMenuKey {
  QAction* Item = nullptr;
  std::vector<QMenu*> Path;  // the menus on the way, outermost first
  QKeySequence Key;
  std::string Name;  // "Search > Replace... (Ctrl+R)"
};

// Every item of the window's own menu bars that carries a shortcut.
inline std::vector<TMenuKey> MenuKeys(QWidget* window) {
  std::vector<TMenuKey> out;
  std::vector<QMenu*> path;
  auto add = [&](QAction* a) {
    for (const QKeySequence& k : a->shortcuts()) {
      std::string name;
      for (QMenu* m : path) name += m->title().remove('&').toStdString() + " > ";
      name += a->text().remove('&').toStdString() + " (" + k.toString().toStdString() + ")";
      out.push_back({a, path, k, name});
    }
  };
  auto walk = [&](auto&& self, QMenu* menu) -> void {
    path.push_back(menu);
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      if (QMenu* sub = a->menu())
        self(self, sub);
      else
        add(a);
    }
    path.pop_back();
  };
  for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
    if (bar->window() != window) continue;
    for (QAction* a : bar->actions()) {
      if (QMenu* m = a->menu())
        walk(walk, m);
      else
        add(a);
    }
  }
  return out;
}

// Notes which objects a shortcut reaches and keeps it from running them, so
// that a walk over every key leaves the window as it was.
class TShortcutCatcher : public QObject {
 public:
  TShortcutCatcher() { qApp->installEventFilter(this); }
  ~TShortcutCatcher() override { qApp->removeEventFilter(this); }
  std::set<QObject*> Reached;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Shortcut) return false;
    if (!static_cast<QShortcutEvent*>(e)->isAmbiguous()) Reached.insert(o);
    return true;
  }
};

// Opens the item's menus as a user would, outermost first (their opening
// handlers, as a shown menu runs them), and tells whether
// the item then shows, and shows enabled. A hidden or disabled menu opens
// nothing below it.
inline void OpenAndRead(const TMenuKey& k, bool& shown, bool& enabled) {
  shown = true;
  enabled = true;
  for (QMenu* m : k.Path) {
    if (!m->menuAction()->isVisible()) {
      shown = false;
      return;
    }
    if (!m->menuAction()->isEnabled()) {
      enabled = false;
      return;
    }
    emit m->aboutToShow();  // what showing it runs, without taking the keyboard
  }
  shown = k.Item->isVisible();
  enabled = enabled && k.Item->isEnabled();
}

// First presses every key with no menu opened, then opens each item's menus and compares. Returns one line per
// item whose key did not do what the item showed: "File > Print (Ctrl+P):
// the key did nothing, the item shows enabled". Keys in skip are left out
// (a text control that takes them as its own).
inline std::vector<std::string> WalkMenuShortcuts(QWidget* window,
                                                  const std::set<QKeySequence>& skip = {}) {
  std::vector<std::string> faults;
  const std::vector<TMenuKey> keys = MenuKeys(window);
  std::vector<bool> reached(keys.size(), false);
  {
    TShortcutCatcher catcher;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (skip.count(keys[i].Key)) continue;
      window->activateWindow();
      if (!QTest::qWaitForWindowActive(window)) {
        faults.push_back("the window did not become active");
        return faults;
      }
      // The key is offered as a shortcut to the focus widget, as any key is;
      // one that no shortcut takes then goes to the window, not into a text.
      catcher.Reached.clear();
      const QKeyCombination c = keys[i].Key[0];
      QTest::keyClick(window, c.key(), c.keyboardModifiers());
      reached[i] = catcher.Reached.count(keys[i].Item) > 0;
    }
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (skip.count(keys[i].Key)) continue;
    bool shown = false, enabled = false;
    OpenAndRead(keys[i], shown, enabled);
    if (!shown || reached[i] == enabled) continue;
    faults.push_back(keys[i].Name + (reached[i] ? ": the key ran the item, which shows disabled"
                                                : ": the key did nothing, the item shows enabled"));
  }
  return faults;
}

}  // namespace kx::testutil
