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

// Sets the window's geometry to the saved rectangle fitted to the available
// area of the screen it opens on; the frame a shown window has is counted.
void PlaceOnScreen(QWidget* window, const QRect& saved);

}  // namespace kx
