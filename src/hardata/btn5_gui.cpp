/*
 * Turns a press on a small square button into one of five screen regions, and fits a window to
 * such a region. A press goes through Btn5ClickCode, and its code is handed to the callback and
 * then to the signal; the button itself moves no window. ArrangeWindow is the other half: it takes
 * a code, gets the rectangle from Btn5Arrangement and applies it. An event filter on the parent
 * panel keeps the button in place.
 */
#include "hardata/btn5_gui.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace kx {

int Btn5ClickCode(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return -1;
    // The centre is tested before the diagonals, which cross inside it. On a 90 by 90 button it
    // spans 30 to 60 with the edges excluded, so (30, 45) falls through and counts as Left.
    int left = (w - w / 3) / 2, right = left + w / 3;
    int top = (h - h / 3) / 2, bottom = top + h / 3;
    if (x > left && x < right && y > top && y < bottom) return Btn5Centre;
    // x/y > w/h and x/w + y/h > 1, multiplied out so that y = 0 needs no division
    long long xh = static_cast<long long>(x) * h, yw = static_cast<long long>(y) * w;
    long long wh = static_cast<long long>(w) * h;
    if (xh == yw || xh + yw == wh) return -1;
    // At (80, 40) on a 90 by 90 button xh is 7200, yw 3600 and wh 8100: above the first diagonal
    // and, with a sum of 10800, below the second, hence Right.
    bool aboveFirst = xh > yw;
    bool belowSecond = xh + yw > wh;
    if (aboveFirst) return belowSecond ? Btn5Right : Btn5Top;
    return belowSecond ? Btn5Bottom : Btn5Left;
}

QRect Btn5Arrangement(const QRect& wa, int code) {
    switch (code) {
        case Btn5Left: return QRect(wa.x(), wa.y(), wa.width() / 2, wa.height());
        case Btn5Right:
            // The second half takes the odd pixel: a width of 1921 gives 960 on the left and 961
            // on the right, with no gap.
            return QRect(wa.x() + wa.width() / 2, wa.y(), wa.width() - wa.width() / 2, wa.height());
        case Btn5Top: return QRect(wa.x(), wa.y(), wa.width(), wa.height() / 2);
        case Btn5Bottom:
            return QRect(wa.x(), wa.y() + wa.height() / 2, wa.width(), wa.height() - wa.height() / 2);
        case Btn5Centre: {
            int w = wa.width() * 2 / 3, h = wa.height() * 2 / 3;
            return QRect(wa.x() + (wa.width() - w) / 2, wa.y() + (wa.height() - h) / 2, w, h);
        }
        default: return QRect();
    }
}

void ArrangeWindow(QWidget* window, int code) {
    if (!window) return;
    QScreen* screen = window->screen();
    if (!screen) return;
    QRect target = Btn5Arrangement(screen->availableGeometry(), code);
    // An unknown code, -1 included, ends here, before the window is restored or moved.
    if (target.isEmpty()) return;
    window->showNormal();
    // the target is for the whole window, frame included
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    // Qt's move places the frame's corner while resize sets the inner size, so the frame is
    // subtracted only from the size.
    window->move(target.topLeft());
    window->resize(target.size() - frame);
}

TBtn5::TBtn5(QWidget* owner, Callback callback, QObject* callbackOwner, QWidget* parentPanel)
    : QFrame(parentPanel), owner_(owner), callback_(std::move(callback)), callbackOwner_(callbackOwner) {
    setFrameShape(QFrame::NoFrame);
    setToolTip(QStringLiteral("Fill half-screen"));
    if (parentPanel) {
        // A child gets no event when its parent is resized, so the panel is watched to keep the
        // button at its right edge.
        parentPanel->installEventFilter(this);
        AlignToParent();
    }
    ComputeCentre();
}

void TBtn5::AlignToParent() {
    QWidget* p = parentWidget();
    if (!p) return;
    int side = p->height();
    setGeometry(p->width() - side, 0, side, side);
}

bool TBtn5::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        AlignToParent();
    return QFrame::eventFilter(watched, event);
}

// Uses the same arithmetic as Btn5ClickCode; change both together, or the painted square and the
// clickable one drift apart.
void TBtn5::ComputeCentre() {
    int w = width(), h = height();
    left_ = (w - w / 3) / 2;
    right_ = left_ + w / 3;
    top_ = (h - h / 3) / 2;
    bottom_ = top_ + h / 3;
}

void TBtn5::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    ComputeCentre();
    const int w = width(), h = height();
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));

    // the diagonals: highlight, with a shadow and a black edge beside them
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(1, 0, w - 1, h - 2);
    p.drawLine(w - 2, 0, 0, h - 2);
    p.setPen(Qt::black);
    p.drawLine(0, 1, w - 2, h - 1);
    p.drawLine(w - 1, 1, 1, h - 1);
    p.setPen(pal.color(QPalette::Highlight));
    p.drawLine(0, 0, w - 1, h - 1);
    p.drawLine(w - 1, 0, 0, h - 1);

    // the centre square with a raised edge and a black outline
    QRect c(left_, top_, right_ - left_, bottom_ - top_);
    p.fillRect(c, pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(c.left(), c.top(), c.right(), c.top());
    p.drawLine(c.left(), c.top(), c.left(), c.bottom());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(c.left(), c.bottom(), c.right(), c.bottom());
    p.drawLine(c.right(), c.top(), c.right(), c.bottom());
    p.setPen(Qt::black);
    // drawRect reaches one pixel past the width, so for a square covering 30 to 59 the outline
    // lies at 29 and 60, just outside it.
    p.drawRect(c.adjusted(-1, -1, 0, 0));

    // raised frame round the whole button
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
}

void TBtn5::mousePressEvent(QMouseEvent* event) {
    QPoint pos = event->position().toPoint();
    int code = Btn5ClickCode(pos.x(), pos.y(), width(), height());
    if (code < 0) return;
    // The signal is emitted on this object afterwards, so the callback must not delete the button.
    if (callback_) callback_(callbackOwner_, this, code);
    emit arrangeClicked(code);
}

}  // namespace kx
