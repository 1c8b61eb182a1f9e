// Files written beside their target and renamed over it once complete: the
// temporary created exclusively and held locked while it is written, the
// temporaries that dead runs left behind, and the folder's entry made durable.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kx {

// Creates stem + n + tail for the first n from 1 that names nothing yet (never
// through a link) with open flags added to O_CREAT | O_EXCL | O_NOFOLLOW,
// locked, and still under that name once locked (a cleaner may take an
// unlocked new file for a dead one's). The descriptor, or -1 with errno set;
// name receives the file's name. mode as for open.
int CreateLockedTemp(const std::string& stem, std::string_view tail, int flags, unsigned mode,
                     std::string& name);

// Removes from folder each entry that tempOf recognises as a temporary, when
// it is a regular file of this user, under this name only, that no process
// holds locked: its run has ended. Links and anything else stay.
void RemoveDeadTemps(const std::string& folder, const std::function<bool(const std::string& entry)>& tempOf);

// Puts the entries of the folder holding path on the disk (after a rename into
// it). False when that cannot be done.
bool SyncFolderOf(const std::string& path);

}  // namespace kx
