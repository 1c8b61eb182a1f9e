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

int OpenToRead(const std::string& path, ReadHow how) { return ::open(path.c_str(), Flags(how)); }

std::FILE* OpenStreamToRead(const std::string& path) {
  const int fd = OpenToRead(path);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

}  // namespace kx
