// Single-instance guard of a windowed program.
#pragma once

#include <string>

#include "foundations/oneinst.h"

namespace kx {

// Returns when this is the only running copy of the program file on this
// display (a copy under another file name, or on another display, does not
// count), and then listens for later starts, restoring and raising this
// program's windows when one asks. When another copy on this display holds
// the lock and takes the request to come forward, ends this process at once
// (exit code 0); when no copy answers, returns.
// Call after setting the application's name and before creating any window.
void CheckOneInstance();

// One running copy per program folder, whatever the display or user. Taken
// when this copy may run; it then holds the folder's lock (having written
// who it is into it) and takes later starts' requests to come forward on
// its display. When a copy on this display holds the folder and comes
// forward, ends this process at once (exit code 0). Held when another copy
// holds it, with what that copy wrote of itself in owner (empty when it
// wrote nothing yet). Refused, with the reason in why, when the folder
// cannot be read or its lock file cannot be taken (a link, a folder, a file
// this user may not write): never guarded some other way.
FolderLockState CheckOneInstanceOfFolder(const std::string& folder, TInstanceOwner& owner,
                                         std::string& why);

}  // namespace kx
