// Finds the file that exists under a name whatever its letter case: files that
// the programs name in one case may have been written in another.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// The entry of the folder ("" = current folder) whose name equals name without
// regard to case, joined to the folder; an exact match wins, otherwise the first
// match in byte order. "" when there is none or the folder cannot be read.
std::string FindNameNoCase(const std::string& folder, const std::string& name);

// The existing path that matches path component by component without regard to
// case (the path itself when it exists as given). False and found empty when no
// such path exists.
bool ResolvePathCase(const std::string& path, std::string& found);

// True when a and b name one file: the same device and inode when both exist
// (any spelling, ".", "..", a symbolic or a hard link), otherwise the same
// absolute path once "." and ".." are resolved and links followed as far as
// they lead.
bool SameFilePath(const std::string& a, const std::string& b);

}  // namespace kx
