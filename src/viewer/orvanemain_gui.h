// The viewer as a program of its own: one argument names the file to show
// ("#FILE" read-only, "FILE" for editing, "%FOLDER" or nothing: choose one).
#pragma once

#include <memory>
#include <string>

namespace kx {

class TOrvaneForm;

// Makes and shows the stand-alone window for the argument. Without a usable
// keep or temporary folder it returns nullptr with exitCode 1.
std::unique_ptr<TOrvaneForm> OpenOrvaneWindow(const std::string& arg, int& exitCode);
// The whole program: the window above and the event loop.
int OrvaneMain(int argc, char** argv);

}  // namespace kx
