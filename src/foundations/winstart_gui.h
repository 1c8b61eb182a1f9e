// The start of every windowed program, before its QApplication: a switch it
// does not know gets the usage message, a missing display a message of its
// own instead of the window system's abort, and a run that nobody can see
// (the offscreen platform) writes its messages to standard error and never
// waits on a box.
#pragma once

#include <string>
#include <vector>

namespace kx {

struct TWindowedProgram {
  std::string Name;   // the program's file name; the lines it writes begin with it
  std::string Usage;  // "usage: ..." lines, written after an unknown switch
  std::vector<std::string> SwitchesWithValue;
  bool Batch = false;  // a run that needs no display: offscreen when there is none
};

struct TWindowedStart {
  int ExitCode = -1;      // -1: go on and make the windows; else end with it
  bool Headless = false;  // nobody sees the windows: messages go to standard error
};

// Unknown switch: the usage on standard error and exit code 2. No display and
// no batch run: a message and exit code 1 (also when the display named cannot
// be opened, which the window system reports while the QApplication is made).
// Headless: messages go to standard error as "Error: ..." lines and questions
// take the first of OK, Yes, No and Cancel; SIGTERM closes every window as
// the user would (again while one holds on, for up to ten seconds), so that
// the program ends in order with exit code 0. Without a runtime folder from
// the session, the program (and so every child) is given one
// (ProvideRuntimeFolder). Batch
// and headless runs keep the window system's chatter off standard error.
TWindowedStart StartWindowedProgram(const TWindowedProgram& program, int argc, char** argv);

}  // namespace kx
