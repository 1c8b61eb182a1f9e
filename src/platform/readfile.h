// The one way the suite's code opens a file by its name to read it: always
// read-only and closed across exec, and the caller gives no open mode, so
// that none can be made to write. (The standard file streams, which take a
// mode, are for the doors alone: the build refuses them elsewhere.) Writing
// a user's file is the save door's (userfile.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace kx {

enum class ReadHow : unsigned {
  Plain = 0,
  NoFollow = 1,    // a symbolic link at the last step is refused (ELOOP)
  NoWait = 2,      // a pipe or device opens without waiting for a writer
  Folder = 4,      // only a folder opens (to look through it, or to name files in it)
  NoTerminal = 8,  // a terminal does not become the process's own
};
constexpr ReadHow operator|(ReadHow a, ReadHow b) {
  return static_cast<ReadHow>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// A descriptor of the file opened to read, or -1 with errno set.
int OpenToRead(const std::string& path, ReadHow how = ReadHow::Plain);
// The same for a name in the folder open as dir (or AT_FDCWD).
int OpenToReadAt(int dir, const std::string& name, ReadHow how = ReadHow::Plain);
// A stream of the file opened to read ("rb"), or nullptr with errno set.
std::FILE* OpenStreamToRead(const std::string& path);
// Its owner, which closes it: ReadStream f(OpenStreamToRead(path)).
struct CloseReadStream {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using ReadStream = std::unique_ptr<std::FILE, CloseReadStream>;
// The rest of an open stream's bytes appended; false on a read error.
bool ReadRest(std::FILE* f, std::string& bytes);
// The file's bytes, for code that would otherwise open it through Qt (which
// the build refuses outside the doors); false with errno set when it cannot
// be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Its last bytes, at most count of them.
bool ReadFileTail(const std::string& path, std::size_t count, std::string& bytes);

}  // namespace kx
