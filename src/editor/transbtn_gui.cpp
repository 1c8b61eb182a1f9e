/*
 * Draws and runs a button with a picture strip, caption, frame styles and an optional drop-down
 * menu. Setting the glyph or its count makes RebuildImages prepare all pictures in advance;
 * PictureIndex then picks one from the current state, and PaintTo draws frame, picture and
 * caption. The mouse handlers keep that state: pressed_ is the look, tracking_ marks a press under
 * way, hot_ the mouse over the button, and down_ holds the pressed look until SetDown(false).
 * Click comes from a release over the button or from Alt with the caption's marked letter.
 */
#include "editor/transbtn_gui.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace kx {

// The weights add up to 100, so white stays 255; pure green gives 59 * 255 / 100 = 150.
int GrayLevel(QRgb c) { return (30 * qRed(c) + 59 * qGreen(c) + 11 * qBlue(c)) / 100; }

TTransparentButton::TTransparentButton(QWidget* parent) : QWidget(parent) {
  resize(40, 40);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  // Without tracking, moves would arrive only while a mouse button is held.
  setMouseTracking(true);
  // Every button is the button's own (its MouseDown, its drop-down menu): a
  // right press must not go on to open the window's menu as well, which,
  // once a dialog the press opened has closed, would take the next click.
  setContextMenuPolicy(Qt::PreventContextMenu);
}

// Also sets tracking_, so a release over a button held down still emits Click, though
// mouseReleaseEvent then skips MouseUp.
void TTransparentButton::SetDown(bool v) {
  down_ = v;
  pressed_ = v;
  tracking_ = v;
  update();
}

void TTransparentButton::SetGlyph(const QImage& g) {
  glyph_ = g.convertToFormat(QImage::Format_ARGB32);
  // A strip of square pictures tells its own count: 64 by 16 gives 4. More than four, as in 80 by
  // 16, is taken as one wide picture, and a width that is no multiple of the height keeps the
  // earlier count.
  if (glyph_.height() > 0 && glyph_.width() % glyph_.height() == 0) {
    const int n = glyph_.width() / glyph_.height();
    numGlyphs_ = n > 4 ? 1 : std::max(1, n);
  }
  RebuildImages();
  update();
}

void TTransparentButton::SetNumGlyphs(int n) {
  n = std::clamp(n, 1, 4);
  if (n == numGlyphs_) return;
  numGlyphs_ = n;
  RebuildImages();
  update();
}

// Fills images_ in the order PictureIndex relies on: the n cut pictures at 0 to n - 1, the grey
// one at n, the disabled one at n + 1. The count is zeroed first, so leaving early means no
// picture.
void TTransparentButton::RebuildImages() {
  imageCount_ = 0;
  if (glyph_.isNull()) return;
  const int w = glyph_.width() / numGlyphs_, h = glyph_.height();
  if (w <= 0) return;
  for (int i = 0; i < numGlyphs_; ++i) {
    QImage img = glyph_.copy(i * w, 0, w, h);
    // The colour of the lower-left pixel stands for transparency.
    const QRgb key = img.pixel(0, h - 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (img.pixel(x, y) == key) img.setPixel(x, y, qRgba(0, 0, 0, 0));
    images_[static_cast<std::size_t>(imageCount_++)] = img;
  }
  // Cut afresh from the glyph because images_[0] has already lost its key colour, and the corner
  // test below needs the original pixels.
  const QImage first = glyph_.copy(0, 0, w, h);
  QImage gray = images_[0];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = gray.pixel(x, y);
      const int g = GrayLevel(c);
      // Keeps the alpha, so the pixels made transparent above stay so in the grey picture.
      gray.setPixel(x, y, qRgba(g, g, g, qAlpha(c)));
    }
  images_[static_cast<std::size_t>(imageCount_++)] = gray;
  // Disabled: white or corner-coloured pixels give way, the rest is a shape
  // drawn embossed on the button face.
  const QRgb corner = first.pixel(0, 0);
  QImage mask(w, h, QImage::Format_ARGB32);
  mask.fill(Qt::transparent);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = first.pixel(x, y);
      if (!(c == corner || (qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255)))
        mask.setPixel(x, y, qRgba(0, 0, 0, 255));
    }
  QImage disabled(w, h, QImage::Format_ARGB32);
  disabled.fill(palette().color(QPalette::Button));
  {
    // The inner block ends the painter before the image is stored.
    QPainter p(&disabled);
    auto tinted = [&](const QColor& col) {
      QImage t = mask;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (qAlpha(t.pixel(x, y))) t.setPixel(x, y, col.rgb());
      return t;
    };
    // The light shape goes first, one pixel down and right; the dark one covers all but its edge,
    // which gives the embossed look.
    p.drawImage(1, 1, tinted(palette().color(QPalette::Light)));
    p.drawImage(0, 0, tinted(palette().color(QPalette::Dark)));
  }
  images_[static_cast<std::size_t>(imageCount_++)] = disabled;
}

// With two pictures the second is the disabled one; with three or more, index 2 is the pressed
// one. Returns -1 when there are none.
int TTransparentButton::PictureIndex() const {
  if (imageCount_ == 0) return -1;
  const bool enabled = isEnabled();
  int i = 0;
  if (numGlyphs_ == 2)
    i = enabled ? 0 : 1;
  else if (numGlyphs_ >= 3)
    i = !enabled ? 1 : pressed_ ? 2 : 0;
  if (frameStyle_ == fsExplorer && autoGray_ && !hot_) i = numGlyphs_;  // the grey picture
  // Comes after the grey choice so that disabled wins: with one picture the grey index is 1 and
  // this makes it 2.
  if (!enabled && numGlyphs_ == 1) i = numGlyphs_ + 1;                  // the disabled picture
  return i;
}

// Draws w rings, each one pixel further in. Swapping tl and br turns a raised edge into a sunken
// one.
void TTransparentButton::Frame(QPainter& p, const QRect& r, const QColor& tl, const QColor& br, int w) const {
  for (int k = 0; k < w; ++k) {
    const QRect q = r.adjusted(k, k, -k, -k);
    p.setPen(tl);
    p.drawLine(q.topLeft(), q.topRight());
    p.drawLine(q.topLeft(), q.bottomLeft());
    p.setPen(br);
    p.drawLine(q.bottomLeft(), q.bottomRight());
    p.drawLine(q.topRight(), q.bottomRight());
  }
}

void TTransparentButton::PaintTo(QPainter& p) const {
  const QPalette& pal = palette();
  const QColor face = pal.color(QPalette::Button), hi = pal.color(QPalette::Light), sh = pal.color(QPalette::Mid),
               dark = pal.color(QPalette::Dark);
  const QRect r = rect();
  const int bw = static_cast<int>(borderWidth_);
  switch (frameStyle_) {
    case fsRegular:
      if (transparent_)
        Frame(p, r, Qt::black, Qt::black, 1);
      else {
        p.fillRect(r, face);
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(1, 1, -1, -1));
      }
      break;
    case fsIndent:
      // Two rings with their colours exchanged look like a groove.
      Frame(p, r, sh, hi, 1);
      Frame(p, r.adjusted(1, 1, -1, -1), hi, sh, 1);
      break;
    default:
      if (!transparent_) p.fillRect(r, face);
  }
  const bool shift = pressed_ && showPressed_;
  if (pressed_ && frameStyle_ != fsNone) {
    switch (frameStyle_) {
      case fsRegular:
      case fsIndent:
        if (showPressed_) {
          Frame(p, r, Qt::black, hi, bw);
          Frame(p, r.adjusted(bw, bw, -bw, -bw), sh, face, bw);
        }
        break;
      case fsExplorer:
        if (hot_ || down_) {
          if (showPressed_)
            Frame(p, r, sh, hi, bw);
          else
            Frame(p, r, hi, sh, bw);
        }
        break;
      case fsLight:
        if (showPressed_) Frame(p, r, sh, hi, 1);
        break;
      case fsDark:
        if (showPressed_) Frame(p, r, dark, face, bw);
        break;
      case fsMono:
        if (showPressed_) Frame(p, r, dark, hi, bw);
        break;
      default: break;
    }
  } else if (!pressed_) {
    switch (frameStyle_) {
      case fsRegular:
        Frame(p, r, hi, Qt::black, bw);
        Frame(p, r.adjusted(bw, bw, -bw, -bw), face, sh, bw);
        break;
      case fsIndent: Frame(p, r, sh, hi, bw); break;
      case fsExplorer:
        if (hot_) Frame(p, r, hi, sh, bw);
        break;
      case fsLight: Frame(p, r, hi, sh, 1); break;
      case fsDark: Frame(p, r, face, dark, bw); break;
      case fsMono: Frame(p, r, hi, dark, bw); break;
      default: break;
    }
  }
  // Picture and caption.
  const int idx = PictureIndex();
  const QImage* pic = idx >= 0 ? &images_[static_cast<std::size_t>(idx)] : nullptr;
  const int pw = pic ? pic->width() : 0, ph = pic ? pic->height() : 0;
  int top = (height() - ph) / 2, left = (width() - pw) / 2;
  // The picture gives way to the side opposite the caption. With height 40, a picture 16 high and
  // spacing 4, a caption on top puts the picture at 40 - 16 - 4 = 20.
  switch (textAlign_) {
    case ttaBottomRight: case ttaBottom: case ttaBottomLeft: top = spacing_; break;
    case ttaTopLeft: case ttaTop: case ttaTopRight: top = height() - ph - spacing_; break;
    default: break;
  }
  if (textAlign_ == ttaLeft) left = width() - pw - spacing_;
  if (textAlign_ == ttaRight) left = spacing_;
  const int d = shift ? 1 : 0;
  if (pic) {
    if (!transparent_) p.fillRect(left + d, top + d, pw, ph, face);
    p.drawImage(left + d, top + d, *pic);
  }
  if (!caption_.isEmpty()) {
    const QFontMetrics fm(font());
    // The same flags measure and draw the caption, so the box fits the text. TextShowMnemonic
    // turns "&" into an underline, the same mark event() looks for.
    const int flags = Qt::TextShowMnemonic | (wordWrap_ ? Qt::TextWordWrap : Qt::TextSingleLine);
    QRect tr = fm.boundingRect(QRect(0, 0, width(), height()), flags, caption_);
    const int tw = tr.width(), th = tr.height();
    QPoint at;
    switch (textAlign_) {
      case ttaTopLeft: at = {spacing_, top - th - spacing_}; break;
      case ttaTop: at = {(width() - tw) / 2, top - th - spacing_}; break;
      case ttaTopRight: at = {width() - tw - spacing_, top - th - spacing_}; break;
      case ttaRight: at = {width() - tw - spacing_, (height() - th) / 2}; break;
      case ttaBottomRight: at = {width() - tw - spacing_, top + ph + spacing_}; break;
      case ttaBottom: at = {(width() - tw) / 2, top + ph + spacing_}; break;
      case ttaBottomLeft: at = {spacing_, top + ph + spacing_}; break;
      case ttaLeft: at = {spacing_, (height() - th) / 2}; break;
      case ttaCenter: at = {(width() - tw) / 2, (height() - th) / 2}; break;
    }
    tr = QRect(at + QPoint(d, d), QSize(tw, th));
    if (isEnabled()) {
      p.setPen(Qt::black);
      p.drawText(tr, flags | Qt::AlignCenter, caption_);
    } else {
      p.setPen(hi);
      p.drawText(tr.translated(1, 1), flags | Qt::AlignCenter, caption_);
      p.setPen(sh);
      p.drawText(tr, flags | Qt::AlignCenter, caption_);
    }
  }
}

void TTransparentButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintTo(p);
}

void TTransparentButton::SetHot(bool hot) {
  if (hot_ == hot) return;
  hot_ = hot;
  // Only this style draws differently when hot_ changes, so others need no repaint.
  if (frameStyle_ == fsExplorer) update();
}

void TTransparentButton::mousePressEvent(QMouseEvent* e) {
  // A MouseDown slot may run an event loop of its own, as a dialog does; inMouseDown_ drops a
  // second press that arrives meanwhile.
  if (!isEnabled() || inMouseDown_) return;
  inMouseDown_ = true;
  if (movable_) dragStart_ = e->position().toPoint();
  emit MouseDown(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    pressed_ = true;
    tracking_ = true;
    update();
  }
  inMouseDown_ = false;
  if (popup_) {
    // exec returns once the menu has closed. The release may have gone to the menu, so the press
    // is ended here unless down_ holds it.
    popup_->exec(mapToGlobal(rect().bottomLeft()));
    if (!down_) {
      pressed_ = tracking_ = false;
      update();
    }
  }
}

void TTransparentButton::mouseMoveEvent(QMouseEvent* e) {
  emit MouseMove(e);
  if (!tracking_) return;
  const QPoint pt = e->position().toPoint();
  // Keeps the grabbed point under the mouse: grabbed at x 5 with the mouse now at x 8, the button
  // moves 3 to the right.
  if (movable_) move(mapToParent(pt - dragStart_));
  // A movable button follows the mouse, so the grabbed point is tested instead and dragging does
  // not end the pressed look.
  const bool on = rect().contains(movable_ ? dragStart_ : pt);
  if (!down_ && on != pressed_) {
    pressed_ = on;
    update();
  }
}

void TTransparentButton::mouseReleaseEvent(QMouseEvent* e) {
  // Saved before the state is cleared, since Click depends on it.
  const bool wasTracking = tracking_;
  const bool on = rect().contains(e->position().toPoint());
  if (!down_) {
    // Releasing ends the pressed look at once.
    pressed_ = false;
    tracking_ = false;
    update();
    emit MouseUp(e);
  }
  // The enabled state is asked again because a MouseUp slot may have disabled the button.
  if (wasTracking && on && e->button() == Qt::LeftButton && isEnabled()) emit Click();
}

void TTransparentButton::enterEvent(QEnterEvent*) {
  if (!isEnabled()) return;
  hot_ = true;
  emit MouseEnter();
  if (frameStyle_ == fsExplorer) update();
}

void TTransparentButton::leaveEvent(QEvent*) {
  if (!isEnabled()) return;
  hot_ = false;
  emit MouseExit();
  if (frameStyle_ == fsExplorer) update();
}

void TTransparentButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange && !isEnabled()) {
    // While disabled, the press, enter and leave handlers return at once, so leftover state would
    // not be cleared by them.
    pressed_ = tracking_ = hot_ = inMouseDown_ = false;
    update();
  }
  QWidget::changeEvent(e);
}

bool TTransparentButton::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int amp = caption_.indexOf('&');
    if (isEnabled() && amp >= 0 && amp + 1 < caption_.size() && (k->modifiers() & Qt::AltModifier) &&
        k->text().compare(caption_.mid(amp + 1, 1), Qt::CaseInsensitive) == 0) {
      // Accepting ShortcutOverride makes Qt deliver the key as a KeyPress instead of a shortcut;
      // emitting only on the latter gives one Click. A caption "&Open" answers to Alt+O in either
      // case.
      if (e->type() == QEvent::KeyPress) emit Click();
      e->accept();
      return true;
    }
  }
  return QWidget::event(e);
}

}  // namespace kx
