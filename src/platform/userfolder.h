// This user's own folder inside a folder that every user of the machine may
// write in (/tmp): what the suite keeps there (the message channels when the
// runtime folder is unusable, the fallback temporary folder) is kept apart
// per user, so that one user's folder never stands in another's way.
#pragma once

#include <string>

namespace kx {

// Others may write in the folder (it is shared, as /tmp is).
bool IsSharedFolder(const std::string& path);

// <shared>/kaldrex-<uid>, created with mode 0700 when missing; refused (false,
// err says why) when it is a link, belongs to another user or is open to others.
bool UserFolderIn(const std::string& shared, std::string& folder, std::string& err);

// The same folder for a reader, never made: false when it is not there (or
// not this user's own), where nothing of this user's can be.
bool ExistingUserFolderIn(const std::string& shared, std::string& folder);

}  // namespace kx
