// A file or folder made read-only for this process for the length of a test,
// also for root (through the immutable flag, as root passes by the mode bits).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace kx::testutil {

// False when the system does not allow it.
inline bool SetReadOnly(const std::string& path, bool on) {
  if (::geteuid() != 0) return ::chmod(path.c_str(), on ? 0555 : 0755) == 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// Undoes SetReadOnly when the test ends, before its folder is removed.
class ReadOnlyScope {
 public:
  explicit ReadOnlyScope(std::string path) : path_(std::move(path)), ok_(SetReadOnly(path_, true)) {}
  ~ReadOnlyScope() {
    if (ok_) SetReadOnly(path_, false);
  }
  ReadOnlyScope(const ReadOnlyScope&) = delete;
  ReadOnlyScope& operator=(const ReadOnlyScope&) = delete;
  bool Ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_;
};

}  // namespace kx::testutil
