// Widget tests: every shortcut that a window's menus show, pressed as a user
// would with no menu opened first, reaches its item exactly when opening the
// menu shows the item enabled.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcutEvent>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/onmodal.h"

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

// What a control a user types into holds: its text, or a grid's cells. A key
// the walk catches runs nothing, so this must not change.
using TTextReader = std::function<std::string()>;

inline std::string ControlText(QWidget* w) {
  if (auto* l = qobject_cast<QLineEdit*>(w)) return l->text().toStdString();
  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText().toStdString();
  if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText().toStdString();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
  if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model()) {
    const QAbstractItemModel* m = v->model();
    std::string out;
    for (int r = 0; r < std::min(m->rowCount(), 200); ++r) {
      for (int c = 0; c < std::min(m->columnCount(), 50); ++c)
        out += m->data(m->index(r, c)).toString().toStdString() + '\t';
      out += '\n';
    }
    return out;
  }
  return {};
}

// First presses every key with no menu opened, then opens each item's menus and compares. Returns one line per
// item whose key did not do what the item showed: "File > Print (Ctrl+P):
// the key did nothing, the item shows enabled". Each key goes where a user's
// key goes, to the control that has the focus (the window's focus widget is
// given the focus again before each key), and that control's text (read by
// text, else by ControlText) must stay as it was: "... (Ctrl+L): the key
// changed the text in QsciScintilla". Keys in skip are left out.
inline std::vector<std::string> WalkMenuShortcuts(QWidget* window,
                                                  const std::set<QKeySequence>& skip = {},
                                                  const TTextReader& text = {}) {
  std::vector<std::string> faults;
  const std::vector<TMenuKey> keys = MenuKeys(window);
  std::vector<bool> reached(keys.size(), false);
  if (!kx::testutil::ActivateAndWait(window)) return {"the window did not become active"};
  QPointer<QWidget> focus = window->focusWidget() ? window->focusWidget() : window;
  auto read = [&] { return text ? text() : focus ? ControlText(focus) : std::string(); };
  {
    TShortcutCatcher catcher;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (skip.count(keys[i].Key)) continue;
      if (!kx::testutil::ActivateAndWait(window)) {
        faults.push_back("the window did not become active");
        return faults;
      }
      if (!focus) {
        faults.push_back(keys[i].Name + ": the control that had the focus is gone");
        return faults;
      }
      focus->setFocus();
      const std::string before = read();
      // The key is offered as a shortcut to the focus widget, as any key is;
      // one that no shortcut takes then goes into that control.
      catcher.Reached.clear();
      const QKeyCombination c = keys[i].Key[0];
      QTest::keyClick(focus.data(), c.key(), c.keyboardModifiers());
      reached[i] = catcher.Reached.count(keys[i].Item) > 0;
      if (read() != before)
        faults.push_back(keys[i].Name + ": the key changed the text in " + focus->metaObject()->className());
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

// The letter "&" marks in a caption ("&&" is a plain "&"), upper case; 0 when none.
inline QChar MnemonicLetter(const QString& text) {
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return text[i + 1].toUpper();
  }
  return QChar();
}

// Two captions of one level sharing a letter make Alt+letter (or the letter
// in the open menu) only move between them. The window's level holds its menu
// bar's titles and the captions of what it shows now (buttons, labels with a
// partner, group titles, tabs); each menu (popups and button menus too) is a
// level of its own. Lists every letter two captions of a level share:
// "Menu Copy: S for "as &SVG" and "&Save to file"".
inline std::vector<std::string> MnemonicClashes(QWidget* window) {
  std::vector<std::string> out;
  using TCaptions = std::vector<QString>;
  auto check = [&](const std::string& where, const TCaptions& captions) {
    std::vector<std::pair<QChar, QString>> seen;
    for (const QString& text : captions) {
      const QChar c = MnemonicLetter(text);
      if (c.isNull()) continue;
      for (const auto& [letter, other] : seen)
        if (letter == c)
          out.push_back(where + ": " + QString(c).toStdString() + " for \"" + other.toStdString() + "\" and \"" +
                        text.toStdString() + "\"");
      seen.push_back({c, text});
    }
  };
  auto captionsOf = [](const QList<QAction*>& actions) {
    TCaptions t;
    for (QAction* a : actions)
      if (!a->isSeparator()) t.push_back(a->menu() && a->text().isEmpty() ? a->menu()->title() : a->text());
    return t;
  };
  TCaptions top;
  for (QMenuBar* bar : window->findChildren<QMenuBar*>())
    if (bar->window() == window && bar->isVisibleTo(window)) {
      const TCaptions t = captionsOf(bar->actions());
      top.insert(top.end(), t.begin(), t.end());
    }
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->window() != window || !w->isVisibleTo(window)) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) top.push_back(b->text());
    if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) top.push_back(l->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) top.push_back(g->title());
    if (auto* t = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < t->count(); ++i) top.push_back(t->tabText(i));
  }
  check("Window", top);
  for (QMenu* m : window->findChildren<QMenu*>())
    check("Menu " + (m->title().isEmpty() ? m->objectName() : m->title()).remove('&').toStdString(),
          captionsOf(m->actions()));
  return out;
}

}  // namespace kx::testutil
