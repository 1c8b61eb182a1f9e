// The checks a windowed program's main makes before any window exists: an
// unknown switch, and whether there is a display to open windows on.
#pragma once

#include <string>
#include <vector>

namespace kx {

// The first argument that begins with "-" and is neither one of the known
// switches (whose value, the argument after it, is then passed over) nor the
// name of an existing file; "" when there is none. Switches compare exactly.
std::string UnknownSwitch(const std::vector<std::string>& args,
                          const std::vector<std::string>& switchesWithValue);

// The display the window system would use: QT_QPA_PLATFORM when it names a
// platform that needs none ("offscreen", "minimal"), else WAYLAND_DISPLAY or
// DISPLAY; "" when none is set.
std::string DisplayInUse();

// True when the windows are drawn where nobody sees them (the offscreen or
// minimal platform), so that no box can ever be answered.
bool DisplayIsHeadless();

}  // namespace kx
