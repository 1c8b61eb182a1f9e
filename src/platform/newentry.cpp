#include "platform/newentry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/stagedfile.h"
#include "platform/userfile.h"

KX_DOOR_FUNCTION("the creation door: new files and folders asked 0666/0777 of the system")

namespace kx {

mode_t AskedMode(NewEntry how, bool folder) {
  if (how == NewEntry::Private) return folder ? 0700 : 0600;
  return folder || how == NewEntry::Executable ? 0777 : 0666;
}

NewEntry KindOfCopy(mode_t source) { return (source & 0111) != 0 ? NewEntry::Executable : NewEntry::Shared; }

namespace {

std::string Trimmed(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool CreateFolder(const std::string& path, std::string& why, NewEntry how) {
  const std::string p = Trimmed(path);
  if (::mkdir(p.c_str(), AskedMode(how, true)) == 0) return true;
  const int e = errno;
  if (e == EEXIST && IsFolder(p)) return true;
  why = path + ": " + std::strerror(e == EEXIST ? ENOTDIR : e);
  return false;
}

bool CreateFolders(const std::string& path, std::string& why, NewEntry how) {
  const std::string p = Trimmed(path);
  if (p.empty() || IsFolder(p)) return true;
  const std::size_t cut = p.find_last_of('/');
  if (cut != std::string::npos && cut > 0 && !CreateFolders(p.substr(0, cut), why, how)) return false;
  return CreateFolder(p, why, how);
}

bool CreateUniqueFolder(const std::string& parent, const std::string& stem, const std::string& kind,
                        std::string& path, std::string& why) {
  const std::string dir = parent.empty() ? std::string(".") : Trimmed(parent);
  int e = EEXIST;
  for (int tries = 0; tries < 100 && e == EEXIST; ++tries) {
    path = dir + "/." + stem + "." + kind + "-" + RandomHex(6);
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    e = errno;
  }
  path.clear();
  why = dir + ": " + std::strerror(e);
  return false;
}

int CreateFile(const std::string& path, int flags, NewEntry how) { return CreateFileAt(AT_FDCWD, path, flags, how); }

int CreateFileAt(int dir, const std::string& name, int flags, NewEntry how) {
  // Emptied, a file of several names (a snapshot's, cp -al) would be emptied
  // under its other names too: the name takes a new file, they keep theirs.
  if ((flags & O_TRUNC) != 0 && (flags & O_EXCL) == 0) {
    struct stat st{};
    if (FreshStatAt(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, st) && S_ISREG(st.st_mode) && st.st_nlink > 1 &&
        ::unlinkat(dir, name.c_str(), 0) != 0)
      return -1;
  }
  return ::openat(dir, name.c_str(), flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, AskedMode(how, false));
}

bool GiveNewFileAttributes(const std::string& folder, int fd, NewEntry how, std::string& why) {
  // What the system gives a new file there (umask, default access list,
  // setgid folder) is told by making one: no rule of ours stands in for it.
  std::string probe;
  const int made = CreateLockedTemp(SaveTempStem((folder.empty() ? std::string(".") : folder) + "/new"),
                                    kSaveTempTail, O_RDONLY, AskedMode(how, false), probe);
  if (made >= 0) {
    const bool given = CarryFileAttributes(made, fd, why);
    ::unlink(probe.c_str());
    ::close(made);
    if (given) return true;
  }
  const mode_t um = ::umask(0);  // read only by setting it
  ::umask(um);
  if (::fchmod(fd, AskedMode(how, false) & ~um) == 0) return true;
  why = std::strerror(errno);
  return false;
}

bool KeepCopyWithin(int fd, const struct stat& source) {
  struct stat made{};
  if (::fstat(fd, &made) != 0) return false;
  mode_t mode = (made.st_mode & source.st_mode & 0777) | S_IRUSR | S_IWUSR;
  // Another group than the file's would read what only the file's may.
  if (made.st_gid != source.st_gid) mode &= ~(S_IRWXG & ~((mode & S_IRWXO) << 3));
  return (made.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0;
}

}  // namespace kx
KX_DOOR_END
