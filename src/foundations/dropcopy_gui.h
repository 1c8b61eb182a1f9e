// Files and texts dragged in from another program are only ever copied: a
// drop accepted as a Move has the file manager delete the original.
#pragma once

namespace kx {

// Makes every drop from outside the program a copy, whichever control takes
// it; a drag that cannot be copied is refused. Calling it again does nothing.
void InstallCopyDrops();

}  // namespace kx
