// The small square button in a window's status strip that moves the window to one
// half of the screen (left, right, top, bottom) or to a centred two-thirds window.
#pragma once

#include <QFrame>
#include <QRect>

#include <functional>

namespace kx {

// Codes a click gives: which part of the screen's work area the window is to fill.
enum TBtn5Code { Btn5Left = 0, Btn5Right = 1, Btn5Top = 2, Btn5Bottom = 3, Btn5Centre = 4 };

// The code of a click at (x, y) on a w by h button, or -1 for a click exactly on a
// diagonal, which gives no call.
int Btn5ClickCode(int x, int y, int w, int h);

// The part of workArea that a code stands for; an empty rectangle for another code.
QRect Btn5Arrangement(const QRect& workArea, int code);
// What the owners do with a code: restore the window and fill that part of its screen.
void ArrangeWindow(QWidget* window, int code);

class TBtn5 : public QFrame {
    Q_OBJECT
public:
    using Callback = std::function<void(QObject* callbackOwner, TBtn5* sender, int code)>;

    // Placed on parentPanel, kept square at the panel's right edge.
    TBtn5(QWidget* owner, Callback callback, QObject* callbackOwner, QWidget* parentPanel);

    QWidget* Owner() const { return owner_; }
    // Edges of the centre square, as last painted.
    int CentreLeft() const { return left_; }
    int CentreRight() const { return right_; }
    int CentreTop() const { return top_; }
    int CentreBottom() const { return bottom_; }

signals:
    void arrangeClicked(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AlignToParent();
    void ComputeCentre();

    QWidget* owner_;
    Callback callback_;
    QObject* callbackOwner_;
    int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
};

}  // namespace kx
