/*
 * Opens files for reading and takes in their bytes, whole or from the tail. Both open functions
 * draw their flags from one mapping of ReadHow, streams are built on such a descriptor, and the
 * whole-file and tail readers share one loop that appends until the input ends or fails.
 */
#include "platform/readfile.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace kx {

namespace {

int Flags(ReadHow how) {
  const auto has = [how](ReadHow h) { return (static_cast<unsigned>(how) & static_cast<unsigned>(h)) != 0; };
  int flags = O_RDONLY | O_CLOEXEC;
  if (has(ReadHow::NoFollow)) flags |= O_NOFOLLOW;
  if (has(ReadHow::NoWait)) flags |= O_NONBLOCK;
  if (has(ReadHow::Folder)) flags |= O_DIRECTORY;
  if (has(ReadHow::NoTerminal)) flags |= O_NOCTTY;
  return flags;
}

}  // namespace

KX_DOOR_FUNCTION("the read door: its flags are read-only whatever it is asked")
int OpenToRead(const std::string& path, ReadHow how) { return ::open(path.c_str(), Flags(how)); }

int OpenToReadAt(int dir, const std::string& name, ReadHow how) {
  return ::openat(dir, name.c_str(), Flags(how));
}
KX_DOOR_END

bool ReadRest(std::FILE* f, std::string& bytes) {
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  // fread returns 0 at the end of the file and on an error alike, so only ferror tells them apart.
  return std::ferror(f) == 0;
}

std::FILE* OpenStreamToRead(const std::string& path) {
  const int fd = OpenToRead(path);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    // close may change errno, and the caller is to see why fdopen failed.
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const ReadStream f(OpenStreamToRead(path));
  return f && ReadRest(f.get(), bytes);
}

bool ReadFileTail(const std::string& path, std::size_t count, std::string& bytes) {
  bytes.clear();
  const ReadStream f(OpenStreamToRead(path));
  if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(f.get());
  if (size < 0) return false;
  // With size 100 and count 30 reading starts at 70; a count of 100 or more starts at 0.
  const long from = static_cast<std::size_t>(size) > count ? size - static_cast<long>(count) : 0;
  return std::fseek(f.get(), from, SEEK_SET) == 0 && ReadRest(f.get(), bytes);
}

}  // namespace kx
