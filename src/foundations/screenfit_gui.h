// A window's saved rectangle on the screen it opens on now: a position saved
// on a larger display (or another screen arrangement) is brought whole onto
// the screen's available area.
#pragma once

#include <QMargins>
#include <QRect>

class QScreen;
class QWidget;

namespace kx {

// The saved rectangle (the window's inside, as setGeometry takes it) made to
// fit the available area with the frame around it: no larger than the area,
// then moved in so that nothing lies outside it.
QRect FitRectToArea(const QRect& saved, const QRect& available, const QMargins& frame = {});

// The screen a saved rectangle opens on: the one holding most of it, else
// the window's own screen, else the primary one (nullptr without screens).
QScreen* ScreenOfRect(const QRect& saved, const QWidget* window);

// The frame the window system gives the window: its own once known, else
// that of another shown window of the program, else a title bar's worth
// (none for a window without a frame). A window not yet shown has no known
// frame on most desktops.
QMargins ExpectedFrame(QWidget* window);

// Sets the window's geometry to the saved rectangle fitted, with its frame,
// to the available area of the screen it opens on. Where the frame is only
// expected, the window is fitted again once the window system tells it. The
// one way a window takes a saved or computed place on the screen.
void PlaceOnScreen(QWidget* window, const QRect& saved);

}  // namespace kx
