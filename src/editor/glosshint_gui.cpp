/*
 * Draws a small tooltip-coloured label and brings windows to the front. SetText measures the text
 * with the same font, margin, wrap width and flags that paintEvent draws with, so a change to one
 * needs the same change in the other or the text gets cut off.
 */
#include "editor/glosshint_gui.h"
#include "foundations/bytetext_gui.h"

#include <QApplication>
#include <QPainter>
#include <QToolTip>

#include <cmath>
#include <cstdlib>

namespace kx {

TGlossHintWindow::TGlossHintWindow(QWidget* owner) : QLabel(owner) {
  setObjectName("GlossHint");
  setFont(QToolTip::font());
  // A font height of 20 gives a margin of 6 and a wrap width of 800.
  const int h = std::abs(QFontMetrics(font()).height());
  margin_ = static_cast<int>(std::lround(0.3 * h));
  maxWidth_ = 40 * h;
  setAutoFillBackground(false);
  hide();
}

void TGlossHintWindow::SetText(const std::string& text) {
  text_ = text;
  const QString t = BytesText(text);
  const QRect r = QFontMetrics(font()).boundingRect(QRect(0, 0, maxWidth_, 100000), kFlags, t);
  setGeometry(x(), y(), r.width() + 2 * margin_, r.height() + 2 * margin_);
  update();
}

void TGlossHintWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QToolTip::palette().color(QPalette::ToolTipBase));
  p.setPen(Qt::black);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setFont(font());
  p.drawText(rect().adjusted(margin_, margin_, -margin_, -margin_), kFlags,
             BytesText(text_));
}

bool ForceForegroundWindow(QWidget* w) {
  if (!w) return false;
  if (w->isMinimized()) w->showNormal();
  if (w->isActiveWindow()) return true;
  w->raise();
  w->activateWindow();
  // Activation is a request to the window system, so pending events run before the result is read.
  QApplication::processEvents();
  return w->isActiveWindow();
}

}  // namespace kx
