// Zip archives of whole folders of plain files: written with every entry under
// its bare file name, and read back only into one folder, never outside it.
// No state is shared, so the routines may run on any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace kx {

// True when name matches a wildcard mask ("*", "?") without regard to case;
// "*.*" matches every name, with or without a dot.
bool MatchesMaskNoCase(const std::string& name, const std::string& mask);

// Names of the plain, non-hidden files of folder that match mask, sorted
// ignoring case. Empty when the folder cannot be read.
std::vector<std::string> ListFilesByMask(const std::string& folder, const std::string& mask);

// Writes zipFile holding the given files (paths), deflated, each stored under
// its bare file name in the order given, with the archive comment. The archive
// is built beside zipFile and renamed over it only when complete, so an
// existing archive is replaced by a complete one or left as it was. Two files
// with one bare name (ignoring case) are refused. False with the reason in err.
bool WriteZipArchive(const std::string& zipFile, const std::vector<std::string>& files,
                     const std::string& comment, std::string& err);

struct ZipEntryInfo {
  std::string name;  // as stored
  std::uint64_t size = 0;
  std::time_t mtime = 0;
  bool isDir = false;
  bool isSymlink = false;
};

// The entries and comment of an archive. False when it cannot be opened or
// read as a zip archive, with libzip's reason in err.
bool ReadZipDirectory(const std::string& zipFile, std::vector<ZipEntryInfo>& entries,
                      std::string& comment, std::string& err);

// An entry name without its folder parts ("/" and "\" both separate).
std::string ZipBareName(const std::string& entryName);

// True when every entry may be extracted under its bare name: no entry holds
// "..", an absolute name (leading "/", "\" or a drive), a symbolic link or no
// file name, and no two file entries share one bare name ignoring case. Folder
// entries are passed over. Otherwise false, naming the entry in err.
bool CheckZipEntries(const std::vector<ZipEntryInfo>& entries, std::string& err);

// Extracts every file entry under its bare name into folder (created when
// missing). The entries are first written into a fresh folder beside it and
// moved in only when all were written; a refused archive or a failed write
// leaves folder as it was (not even created). An existing file of the same
// name, in any letter case, is written through the user's-file door
// (userfile.h), so it keeps its owner, group and mode; one this user may not
// write refuses the archive, with the door's reason, before anything changed.
// The files take the archive's dates; loaded over a folder where a file
// written in place is another user's (whose date only its owner may set),
// every file is dated as loaded instead, in the archive's order of age.
// written receives the names moved in.
bool ExtractZipArchive(const std::string& zipFile, const std::string& folder, std::string& err,
                       std::vector<std::string>* written = nullptr);

}  // namespace kx
