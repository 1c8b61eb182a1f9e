// Permissions for a file written beside another and renamed over it.
#pragma once

#include <sys/types.h>

#include <string>

namespace kx {

// target's own permission bits, or the usual ones for a new file (0666 less the
// umask) when there is no target yet.
mode_t ReplacementMode(const std::string& target);

}  // namespace kx
