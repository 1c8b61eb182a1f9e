// The user's on/off switches shared by the windowed programs, kept under \Software\Kaldrex.
#pragma once

#include <string>

namespace kx {

inline constexpr const char* ZKRegKeyPath = "\\Software\\Kaldrex";

// Opens the key, creating it when missing; when it cannot be opened gives the default
// with exists false. A value that is not a number counts as missing.
bool ReadRegSwitch(const std::string& name, bool& exists, bool defaultValue);
bool GetRegSwitch(const std::string& name, bool defaultValue);
// Writes 1 or 0; lost without a message when the key cannot be opened.
void SetRegSwitch(const std::string& name, bool value);

bool GetFlashTaskBar();
void SetFlashTaskBar(bool value);

// One line for the diagnostics report on the switch's state.
std::string ZKRegKeyText(const std::string& name);

}  // namespace kx
