// Whether a window shows every caption whole: labels, buttons, group and
// column headings, tabs and menus fit their texts in the font each one uses,
// no caption shows a literal "&", small controls are not squeezed below the
// size they need, and nothing sticks out of the widget that holds it.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace kx::fitcheck {

// Gives the class and, if one is set, the object name, as in "QLabel title", so that a report line
// leads to the widget.
inline std::string Name(const QWidget* w) {
  std::string n = w->metaObject()->className();
  if (!w->objectName().isEmpty()) n += " " + w->objectName().toStdString();
  return n;
}

// The text as shown: a single "&" marks the next letter, "&&" is one "&".
inline QString Shown(const QString& text) {
  QString s;
  for (int i = 0; i < text.size(); ++i) {
    // The index moves past the mark and the next character is copied unseen, so "Save &As" gives
    // "Save As" and "A && B" gives "A & B". An "&" at the very end has nothing to mark and is
    // kept.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    s += text[i];
  }
  return s;
}

// A lone "&" in a label without a partner to focus is drawn as it is.
inline bool LiteralAmpersand(const QLabel* l) {
  // With a buddy the "&" marks a shortcut letter and is not drawn, and in rich text it belongs to
  // the markup, so neither counts.
  if (l->buddy() != nullptr || l->textFormat() == Qt::RichText) return false;
  const QString t = l->text();
  for (int i = 0; i < t.size(); ++i) {
    if (t[i] != QLatin1Char('&')) continue;
    // A pair is stepped over as a whole. In "&&&" the first two are passed and the third is
    // reported.
    if (i + 1 < t.size() && t[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

// Visibility is asked relative to the window, so the check also works on a window that is not on
// screen. A widget without width or height counts as not shown.
inline bool Shows(const QWidget* w, const QWidget* window) {
  return w->isVisibleTo(window) && w->width() > 0 && w->height() > 0;
}

// Every misfit of the window, one line each.
inline std::vector<std::string> Misfits(QWidget* window) {
  std::vector<std::string> out;
  auto bad = [&](const QWidget* w, const QString& text, const std::string& what) {
    out.push_back(Name(w) + " \"" + Shown(text).toStdString() + "\": " + what);
  };
  // The search goes through all levels below the window; the window itself is not measured. Each
  // kind of widget is handled by one branch, which ends with continue.
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!Shows(w, window)) continue;
    // Measured in the widget's own font, since a style or a parent may give it another than the
    // window's.
    const QFontMetrics fm(w->font());
    // Inside what holds it, unless something scrolls it.
    if (QWidget* p = w->parentWidget(); p != nullptr && !w->isWindow() &&
                                        qobject_cast<QAbstractScrollArea*>(p) == nullptr &&
                                        !p->inherits("QScrollArea") && p->objectName() != "qt_scrollarea_viewport" &&
                                        !p->inherits("QStackedWidget") && !p->inherits("QTabBar") &&
                                        !p->inherits("QComboBox")) {
      // Both rectangles are in the parent's coordinates. In a parent 100 px wide, a child at x 90
      // with a width of 20 sticks out.
      if (!p->rect().contains(w->geometry()))
        out.push_back(Name(w) + ": sticks out of " + Name(p));
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->text().isEmpty() || l->textFormat() == Qt::RichText) continue;
      if (LiteralAmpersand(l)) bad(l, l->text(), "shows a literal &");
      const QString text = l->buddy() ? Shown(l->text()) : l->text();
      // What the label itself asks for to draw its text.
      if (l->wordWrap()) {
        // A wrapped label adapts to its width by taking more lines, so what can be missing is the
        // height for the width it has now.
        const int need = l->heightForWidth(l->width());
        if (need > l->height())
          bad(l, text, "needs " + std::to_string(need) + " px height, has " + std::to_string(l->height()));
      } else {
        const QSize need = l->sizeHint();
        if (need.width() > l->width() || need.height() > l->height())
          bad(l, text, "needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) +
                           ", has " + std::to_string(l->width()) + "x" + std::to_string(l->height()));
      }
      continue;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      QStyle* st = b->style();
      if (b->text().isEmpty()) {
        // An arrow or picture button keeps the size it needs to be clicked.
        const QSize min = b->minimumSizeHint();
        // With no text to quote, the report names the button by its tooltip.
        if (b->width() < min.width() || b->height() < min.height())
          bad(b, b->toolTip(), "squeezed to " + std::to_string(b->width()) + "x" +
                                   std::to_string(b->height()) + ", needs " + std::to_string(min.width()) +
                                   "x" + std::to_string(min.height()));
        continue;
      }
      const QString text = Shown(b->text());
      // The text is measured without its shortcut mark, which takes no room on screen. A plain
      // button with a text of 50 px needs 58; check boxes and radio buttons add the indicator and
      // the gap beside it, as the style sizes them.
      int need = fm.horizontalAdvance(text);
      if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
        need += st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
      else
        need += 8;  // the frame and a little air
      if (need > b->width() || fm.height() > b->height())
        bad(b, b->text(), "needs " + std::to_string(need) + "x" + std::to_string(fm.height()) + ", has " +
                              std::to_string(b->width()) + "x" + std::to_string(b->height()));
      continue;
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
      // The 16 px leave room for the frame at both ends of the title. An untitled box is not
      // reported, however narrow.
      const int need = fm.horizontalAdvance(Shown(g->title())) + 16;
      if (!g->title().isEmpty() && need > g->width())
        bad(g, g->title(), "title needs " + std::to_string(need) + ", has " + std::to_string(g->width()));
      continue;
    }
    if (auto* t = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < t->count(); ++i) {
        const QRect r = t->tabRect(i);
        // Only the text is counted here, not the padding or an icon, so a tab reported as too
        // narrow certainly cuts its caption.
        const int need = fm.horizontalAdvance(Shown(t->tabText(i)));
        if (need > r.width() || r.right() >= t->width() + 1)
          bad(t, t->tabText(i), "tab needs " + std::to_string(need) + ", has " + std::to_string(r.width()) +
                                    (r.right() >= t->width() ? " and lies beyond the bar" : ""));
      }
      continue;
    }
    if (auto* h = qobject_cast<QHeaderView*>(w)) {
      QAbstractItemModel* m = h->model();
      if (m == nullptr) continue;
      const int n = h->count();
      // At most the first 40 sections are measured, so a long table does not cost a pass over all
      // its rows; a misfit further on is not reported.
      for (int i = 0; i < n && i < 40; ++i) {
        if (h->isSectionHidden(i)) continue;
        const QString text = m->headerData(i, h->orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty()) continue;
        // A section's size is its width in a horizontal header and its height in a vertical one,
        // so the need is taken in the same direction.
        const int need = h->orientation() == Qt::Horizontal ? fm.horizontalAdvance(text) : fm.height();
        if (need > h->sectionSize(i))
          bad(h, text, "heading needs " + std::to_string(need) + ", has " + std::to_string(h->sectionSize(i)));
      }
      continue;
    }
    if (auto* mb = qobject_cast<QMenuBar*>(w)) {
      for (QAction* a : mb->actions()) {
        if (!a->isVisible()) continue;
        // A title with an empty rectangle has no place in the bar at all and counts as a misfit
        // too.
        if (!mb->rect().contains(mb->actionGeometry(a)) || mb->actionGeometry(a).isEmpty())
          bad(mb, a->text(), "menu title does not fit the bar");
      }
      continue;
    }
    if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)) {
      // For these only the height is compared; a narrow one is not reported.
      const QSize min = w->minimumSizeHint();
      if (w->height() < min.height())
        out.push_back(Name(w) + ": " + std::to_string(w->height()) + " px high, needs " +
                      std::to_string(min.height()));
    }
  }
  // An empty list means that no misfit was found.
  return out;
}

}  // namespace kx::fitcheck
