// Placing top-level windows: a window's saved or computed rectangle is
// brought whole, with its frame, onto the available area of the screen it
// opens on (a position saved on a larger display or another screen
// arrangement included), and the placement door sends every top-level
// window of a program through that routine.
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

// The frame the window system gives the window: its own once known (once the
// window is on the screen), else that of another shown window of the
// program drawn with borders on every side, else a title bar's worth and
// thin borders (none for a window without a frame).
QMargins ExpectedFrame(QWidget* window);

// Whether the window system has told the window's frame (on X, once the
// window is on the screen); till then ExpectedFrame only expects it.
bool FrameKnown(const QWidget* window);

// The width a window needs for the window system to show its whole title:
// the caption in a bold face of the window's font, as most desktops draw it,
// with the title bar's icon and buttons beside it.
int TitleWidth(const QWidget* window);

// Sets the window's geometry to the saved rectangle, at no less than the
// window's least size, fitted, with its frame, to the available area of the
// screen it opens on. Where the frame is only
// expected, the window is fitted again once the window system tells it. The
// one way a window takes a saved or computed place on the screen.
void PlaceOnScreen(QWidget* window, const QRect& saved);

// The placement door. From here on every top-level window of the program
// (main windows, dialogs, boxes, tool windows, frameless ones and the help
// window alike, of any class, made later too) is fitted through
// PlaceOnScreen when it is shown and whenever the program moves or resizes
// it while it is shown, so that its frame, title bar included, lies whole
// on the screen it opens on. What it keeps: a window that already fits
// keeps its place; one that asks for no place keeps the one the window
// system gives it and has only its size fitted; moves and sizes made by
// the user or the window system, maximised, full-screen and minimised
// windows, popups and tooltips are left alone. Each program calls it once,
// right after making its QApplication; calling it again does nothing.
void InstallWindowPlacement();
// Whether the door stands in this process.
bool WindowPlacementInstalled();

}  // namespace kx
