// Single-instance guard of a windowed program.
#pragma once

namespace kx {

// Returns when this is the only running copy of the program file on this
// display (a copy under another file name, or on another display, does not
// count), and then listens for later starts, restoring and raising this
// program's windows when one asks. When another copy on this display holds
// the lock and takes the request to come forward, ends this process at once
// (exit code 0); when no copy answers, returns.
// Call after setting the application's name and before creating any window.
void CheckOneInstance();

}  // namespace kx
