// Quillet as a program of its own: Dravik's editor window alone, opened on
// its one argument ("#FILE" read-only, as the editor takes it, or "FILE").
#pragma once

#include <memory>
#include <string>

namespace kx {

class TEditorForm;

// Makes and shows the editor window and opens the argument in it (nothing
// opened for an empty argument). Without usable keep and temporary folders
// it returns nullptr with exitCode 1.
std::unique_ptr<TEditorForm> OpenQuilletWindow(const std::string& arg, int& exitCode);
// The whole program: the window above and the event loop.
int QuilletMain(int argc, char** argv);

}  // namespace kx
