// Whether a program file carries the class library's licence resource.
#pragma once

#include <string>

namespace kx {

// True when the file is a PE program whose resources hold a raw-data
// resource named DVCLAL. Every offset read is checked against the file, so a
// damaged or foreign file gives false.
bool IsDelphiExe(const std::string& file);

}  // namespace kx
