#include "platform/inputfile.h"
#include "platform/readfile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

InputCheck Failed(int e) {
  InputCheck c;
  c.errorCode = e;
  if (e == ENOENT || e == ENOTDIR) c.state = InputState::Missing;
  else if (e == EACCES || e == EPERM) c.state = InputState::NoPermission;
  else if (e == EISDIR) c.state = InputState::Folder;
  else c.state = InputState::Unreadable;
  return c;
}

}  // namespace

InputCheck CheckInputFile(const std::string& path) {
  if (path.empty()) return Failed(ENOENT);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Failed(errno);
  if (S_ISDIR(st.st_mode)) return Failed(EISDIR);
  if (S_ISREG(st.st_mode)) {
    // Opened as the program will open it: the mode bits alone do not tell
    // (access lists, a read-only mount, root's rights).
    const int fd = OpenToRead(path, ReadHow::NoTerminal | ReadHow::NoWait);
    if (fd < 0) return Failed(errno);
    ::close(fd);
    return {};
  }
  // A pipe or a device is not opened here: an open can be what it waits for.
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) return Failed(errno);
  return {};
}

std::string InputReason(const InputCheck& check) {
  switch (check.state) {
    case InputState::Readable: return {};
    case InputState::Missing: return "it does not exist";
    case InputState::Folder: return "it is a folder";
    case InputState::NoPermission: return "you have no permission to read it";
    case InputState::Unreadable: break;
  }
  char buf[256];
  buf[0] = '\0';
  const char* msg = ::strerror_r(check.errorCode, buf, sizeof buf);
  return msg != nullptr ? msg : "it cannot be read";
}

std::string InputFailureText(const InputCheck& check) {
  if (check.state == InputState::Readable) return {};
  if (check.state == InputState::Missing) return "does not exist";
  return "cannot be read: " + InputReason(check);
}

}  // namespace kx
