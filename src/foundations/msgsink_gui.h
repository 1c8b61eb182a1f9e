// Message boxes and help for the message sink in the windowed programs.
#pragma once

namespace kx {

// Makes Qt message boxes the default sink (a test's own sink still wins).
// Calling it again does nothing.
void InstallQtMessageSink();

}  // namespace kx
