// Message boxes and help for the message sink in the windowed programs.
#pragma once

namespace kx {

// Makes Qt message boxes the default sink (a test's own sink still wins).
// Calling it again does nothing.
void InstallQtMessageSink();
// Only the questions as Qt boxes (messages keep their sink): for a run whose
// messages go to standard error but that asks the user on a display.
void InstallQtAskSink();

}  // namespace kx
