#include "platform/stagedfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace kx {

int CreateLockedTemp(const std::string& stem, std::string_view tail, int flags, unsigned mode,
                     std::string& name) {
  for (int n = 1; n <= 1000; ++n) {
    name = stem + std::to_string(n) + std::string(tail);
    const int fd = ::open(name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    struct stat a{}, b{};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &a) == 0 && ::lstat(name.c_str(), &b) == 0 &&
        a.st_dev == b.st_dev && a.st_ino == b.st_ino)
      return fd;
    // Taken for a dead run's by a cleaner before it was locked: it goes.
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

void RemoveDeadTemps(const std::string& folder, const std::function<bool(const std::string& entry)>& tempOf) {
  const std::string dir = folder.empty() ? std::string(".") : folder;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (tempOf(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(d);
  // A live run holds its temporary locked until it is renamed away; the
  // process id in a name proves nothing, as ids are reused.
  for (const std::string& entry : names) {
    const std::string path = dir + "/" + entry;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat a{}, b{};
    if (::fstat(fd, &a) == 0 && S_ISREG(a.st_mode) && a.st_uid == ::geteuid() && a.st_nlink == 1 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
      ::unlink(path.c_str());  // under the lock, so no new run's file of that name goes
    ::close(fd);
  }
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
