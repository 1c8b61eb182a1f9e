// Joining a folder and a name into a path. An empty folder is the current
// folder: the name stays relative to it, never put under the root.
#pragma once

#include <string>

namespace kx {

// folder without trailing '/', one '/', name without leading '/'; for an
// empty folder the name alone (without leading '/').
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace kx
