// Whether a window shows every caption whole, as a user sees it: the font's
// metrics of each text of a label, button, group and column heading, tab,
// menu title and box fit the room the widget draws it in (its contents
// rectangle), no text is elided and no caption shows a literal "&". A widget
// a pixel smaller than its size hint is no fault while its text fits. Small
// picture buttons are not squeezed below the size they need, and nothing
// sticks out of the widget that holds it.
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
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace kx::fitcheck {

inline std::string Name(const QWidget* w) {
  std::string n = w->metaObject()->className();
  if (!w->objectName().isEmpty()) n += " " + w->objectName().toStdString();
  return n;
}

// The text as shown: a single "&" marks the next letter, "&&" is one "&".
inline QString Shown(const QString& text) {
  QString s;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    s += text[i];
  }
  return s;
}

// A lone "&" in a label without a partner to focus is drawn as it is.
inline bool LiteralAmpersand(const QLabel* l) {
  if (l->buddy() != nullptr || l->textFormat() == Qt::RichText) return false;
  const QString t = l->text();
  for (int i = 0; i < t.size(); ++i) {
    if (t[i] != QLatin1Char('&')) continue;
    if (i + 1 < t.size() && t[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

// Qt's elision mark: a text showing it was cut to fit.
inline bool Elided(const QString& text) { return text.contains(QChar(0x2026)); }

// Whether the text, laid out as plain lines in the font and placed in the
// room with the vertical alignment, is drawn there whole: its widest line fits
// the room's width and the ink of its first and last lines (not the font's
// line box, which some fonts make far taller than any Latin letter) stays
// within the room's height. need gets the width and height the text takes.
inline bool LinesFit(const QFontMetrics& fm, const QString& text, const QRect& room, Qt::Alignment align,
                     QSize& need) {
  const QStringList lines = text.split(QLatin1Char('\n'));
  need = fm.size(Qt::TextExpandTabs, text);
  if (need.width() > room.width()) return false;
  const int block = need.height();
  int top = room.top() + (room.height() - block) / 2;
  if (align & Qt::AlignTop) top = room.top();
  if (align & Qt::AlignBottom) top = room.bottom() + 1 - block;
  const int firstBaseline = top + fm.ascent();
  const int lastBaseline = firstBaseline + static_cast<int>(lines.size() - 1) * fm.lineSpacing();
  const QRect first = fm.tightBoundingRect(lines.front());
  const QRect last = fm.tightBoundingRect(lines.back());
  const int inkTop = first.isEmpty() ? firstBaseline : firstBaseline + first.top();
  const int inkBottom = last.isEmpty() ? lastBaseline : lastBaseline + last.bottom();
  // Qt rounds the ink's bounds outward and the ascent to a pixel: a pixel
  // beyond is no more than that rounding.
  return inkTop >= room.top() - 1 && inkBottom <= room.bottom() + 1;
}

// The room a label draws its text in: the contents rectangle less its margin
// and, for text at a side, its indent.
inline QRect LabelRoom(const QLabel* l) {
  QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
  int indent = l->indent();
  if (indent < 0) indent = l->frameWidth() > 0 ? QFontMetrics(l->font()).horizontalAdvance(QLatin1Char('x')) / 2 : 0;
  if (indent > 0) {
    const Qt::Alignment a = l->alignment();
    if (a & Qt::AlignLeft) r.setLeft(r.left() + indent);
    if (a & Qt::AlignRight) r.setRight(r.right() - indent);
    if (a & Qt::AlignTop) r.setTop(r.top() + indent);
    if (a & Qt::AlignBottom) r.setBottom(r.bottom() - indent);
  }
  return r;
}

// The room a button draws its caption in, less its icon.
inline QRect ButtonRoom(const QAbstractButton* b) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  opt.icon = b->icon();
  opt.iconSize = b->iconSize();
  QStyle::SubElement e = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox*>(b))
    e = QStyle::SE_CheckBoxContents;
  else if (qobject_cast<const QRadioButton*>(b))
    e = QStyle::SE_RadioButtonContents;
  else if (!qobject_cast<const QPushButton*>(b))
    return b->contentsRect().adjusted(2, 2, -2, -2);  // tool buttons: their frame
  QRect r = b->style()->subElementRect(e, &opt, b);
  if (!b->icon().isNull()) r.setLeft(r.left() + b->iconSize().width() + 4);
  return r;
}

inline bool Shows(const QWidget* w, const QWidget* window) {
  return w->isVisibleTo(window) && w->width() > 0 && w->height() > 0;
}

// Every misfit of the window, one line each.
inline std::vector<std::string> Misfits(QWidget* window) {
  std::vector<std::string> out;
  auto bad = [&](const QWidget* w, const QString& text, const std::string& what) {
    out.push_back(Name(w) + " \"" + Shown(text).toStdString() + "\": " + what);
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!Shows(w, window)) continue;
    const QFontMetrics fm(w->font());
    // Inside what holds it, unless something scrolls it.
    if (QWidget* p = w->parentWidget(); p != nullptr && !w->isWindow() &&
                                        qobject_cast<QAbstractScrollArea*>(p) == nullptr &&
                                        !p->inherits("QScrollArea") && p->objectName() != "qt_scrollarea_viewport" &&
                                        !p->inherits("QStackedWidget") && !p->inherits("QTabBar") &&
                                        !p->inherits("QComboBox")) {
      if (!p->rect().contains(w->geometry()))
        out.push_back(Name(w) + ": sticks out of " + Name(p));
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->text().isEmpty() || l->textFormat() == Qt::RichText) continue;
      if (LiteralAmpersand(l)) bad(l, l->text(), "shows a literal &");
      const QString text = l->buddy() ? Shown(l->text()) : l->text();
      if (Elided(text)) bad(l, text, "is elided");
      const QRect room = LabelRoom(l);
      QSize need;
      const bool fits =
          l->wordWrap()
              ? (need = fm.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text)
                            .size(),
                 need.width() <= room.width() && need.height() <= room.height())
              : LinesFit(fm, text, room, l->alignment(), need);
      if (!fits)
        bad(l, text, "needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) +
                         ", has " + std::to_string(room.width()) + "x" + std::to_string(room.height()));
      continue;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      if (b->text().isEmpty()) {
        // An arrow or picture button keeps the size it needs to be clicked.
        const QSize min = b->minimumSizeHint();
        if (b->width() < min.width() || b->height() < min.height())
          bad(b, b->toolTip(), "squeezed to " + std::to_string(b->width()) + "x" +
                                   std::to_string(b->height()) + ", needs " + std::to_string(min.width()) +
                                   "x" + std::to_string(min.height()));
        continue;
      }
      const QString text = Shown(b->text());
      if (Elided(text)) bad(b, b->text(), "is elided");
      const QRect room = ButtonRoom(b);
      QSize need;
      if (!LinesFit(fm, text, room, Qt::AlignVCenter, need))
        bad(b, b->text(), "needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) +
                              ", has " + std::to_string(room.width()) + "x" + std::to_string(room.height()));
      continue;
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
      const int need = fm.horizontalAdvance(Shown(g->title())) + 16;
      if (!g->title().isEmpty() && need > g->width())
        bad(g, g->title(), "title needs " + std::to_string(need) + ", has " + std::to_string(g->width()));
      continue;
    }
    if (auto* t = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < t->count(); ++i) {
        const QRect r = t->tabRect(i);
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
      for (int i = 0; i < n && i < 40; ++i) {
        if (h->isSectionHidden(i)) continue;
        const QString text = m->headerData(i, h->orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty()) continue;
        const int need = h->orientation() == Qt::Horizontal ? fm.horizontalAdvance(text) : fm.height();
        if (need > h->sectionSize(i))
          bad(h, text, "heading needs " + std::to_string(need) + ", has " + std::to_string(h->sectionSize(i)));
        // a row of column headings holds a line of its font
        if (h->orientation() == Qt::Horizontal && fm.height() > h->height())
          bad(h, text, "heading needs " + std::to_string(fm.height()) + " px high, has " +
                           std::to_string(h->height()));
      }
      continue;
    }
    if (auto* mb = qobject_cast<QMenuBar*>(w)) {
      for (QAction* a : mb->actions()) {
        if (!a->isVisible()) continue;
        if (!mb->rect().contains(mb->actionGeometry(a)) || mb->actionGeometry(a).isEmpty())
          bad(mb, a->text(), "menu title does not fit the bar");
      }
      continue;
    }
    // A box's text field holds a line of its font.
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      QStyleOptionComboBox opt;
      opt.initFrom(c);
      opt.editable = c->isEditable();
      opt.frame = c->hasFrame();
      const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
      if (field.height() < fm.height())
        out.push_back(Name(w) + ": text field " + std::to_string(field.height()) + " px high, its font needs " +
                      std::to_string(fm.height()));
      continue;
    }
    if (auto* sb = qobject_cast<QAbstractSpinBox*>(w)) {
      QStyleOptionSpinBox opt;
      opt.initFrom(sb);
      opt.frame = sb->hasFrame();
      opt.subControls = QStyle::SC_SpinBoxEditField;
      const QRect field = sb->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, sb);
      if (field.height() < fm.height())
        out.push_back(Name(w) + ": text field " + std::to_string(field.height()) + " px high, its font needs " +
                      std::to_string(fm.height()));
    }
  }
  return out;
}

// Every shown box (a list to choose from) whose chosen text is wider than its
// text field: a cut "Sum COMMODITY" or a "Just 1" that reads "Just .".
inline std::vector<std::string> BoxTextMisfits(QWidget* window) {
  std::vector<std::string> out;
  for (QComboBox* c : window->findChildren<QComboBox*>()) {
    if (!Shows(c, window) || c->currentText().isEmpty()) continue;
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    // the label is drawn a pixel in from each side of the field
    const int need = QFontMetrics(c->font()).horizontalAdvance(c->currentText()) + 2;
    if (need > field.width())
      out.push_back(Name(c) + " \"" + c->currentText().toStdString() + "\": needs " + std::to_string(need) +
                    ", has " + std::to_string(field.width()));
  }
  return out;
}

}  // namespace kx::fitcheck
