// A folder whose files share names with another folder's (a copy made with
// cp -al, rsync --link-dest or a snapshot tool): the one wording of the way
// out that every program of the suite gives, so that typed as written it
// works the same whoever prints it.
#pragma once

#include <string>

namespace kx {

// The commands that give folder (an absolute path) files of its own under
// the same name, its other folder keeping the shared ones:
// "mv FOLDER FOLDER.linked && cp -a FOLDER.linked FOLDER && rm -r FOLDER.linked".
std::string OwnFilesCommands(const std::string& folder);

// Why this user may not type those commands for folder (they move it aside,
// in the folder above it): "" when it may.
std::string ParentBarred(const std::string& folder);

// Why a console run may not replace or write the file at path, which has a
// name in another folder: what the folder is, and the commands that give it
// files of its own (each on a line of its own, to be typed as written from
// any folder, the last one back into it), or cp -a.
std::string SharedFolderWhy(const std::string& path);

// Whether the file at path, which has more than one name, has a name outside
// its folder: true when fewer of its names than it has are in its folder.
bool HasNameOutsideFolder(const std::string& path);

}  // namespace kx
