// Message boxes and help for the message sink in the windowed programs.
#pragma once

class QWidget;

namespace kx {

// The window a box or dialog opened without an owner of its own speaks for:
// the modal window in front, else the active window, else the visible window
// kept above the others. A hidden window is never chosen, so that the box
// shows, nor the help window (nor a window inside it): with the help in
// front the box belongs to the program's window the help was asked from,
// else to a window of the program in sight. Every such box takes its owner
// from here.
QWidget* BoxOwner();
// Gives a box the owner's place above the other windows.
void KeepAboveLikeOwner(QWidget* box, QWidget* owner);

// Makes Qt message boxes the default sink (a test's own sink still wins) and
// the suite's help window the place help is shown. Calling it again does
// nothing.
void InstallQtMessageSink();
// Only the questions as Qt boxes (messages keep their sink): for a run whose
// messages go to standard error but that asks the user on a display.
void InstallQtAskSink();

}  // namespace kx
