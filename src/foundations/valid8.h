// Checks the short names that become file-name stems of versions and experiments.
#pragma once

#include <string>

namespace kx {

// True with an empty message when the name is acceptable; otherwise false and
// the first problem found, as text for the user.
bool CheckFileName8(const std::string& name, std::string& msg);

}  // namespace kx
