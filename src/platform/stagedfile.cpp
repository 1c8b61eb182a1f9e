#include "platform/stagedfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace kx {

int CreateLockedTemp(const std::string& stem, std::string_view tail, int flags, unsigned mode,
                     std::string& name) {
  int fd = -1;
  for (int n = 1; fd < 0 && n <= 1000; ++n) {
    name = stem + std::to_string(n) + std::string(tail);
    fd = ::open(name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = e;
    return -1;
  }
  return fd;
}

void RemoveDeadTemps(const std::string& folder,
                     const std::function<bool(const std::string& entry, long& pid)>& tempOf) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return;
  std::vector<std::string> dead;
  while (dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    long pid = 0;
    if (!tempOf(entry, pid) || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + entry;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat sb{};
    if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) dead.push_back(path);
    ::close(fd);
  }
  ::closedir(d);
  for (const std::string& p : dead) ::unlink(p.c_str());
}

bool SyncFolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems cannot sync a folder; their renames are as durable as they get.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

}  // namespace kx
