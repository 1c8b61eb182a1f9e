/*
 * Gives each user a folder of their own inside a shared one, named by effective uid, and hands out
 * its path only after checking what really stands there.
 */
#include "platform/userfolder.h"
#include "platform/newentry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx {

bool IsSharedFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWOTH) != 0;
}

namespace {

std::string UserFolderName(const std::string& shared) {
  // Trailing slashes go first, so for uid 1000 both "/tmp" and "/tmp/" give "/tmp/kaldrex-1000",
  // and "/" gives "/kaldrex-1000".
  std::string base = shared;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return (base == "/" ? std::string() : base) + "/kaldrex-" + std::to_string(::geteuid());
}

bool IsOwnPrivateFolder(const std::string& f) {
  struct stat st {};
  // lstat does not follow a link, so a link fails S_ISDIR even when it points to a good folder;
  // mode 0750 fails on 077.
  return ::lstat(f.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

bool UserFolderIn(const std::string& shared, std::string& folder, std::string& err) {
  folder.clear();
  const std::string f = UserFolderName(shared);
  if (std::string why; !CreateFolder(f, why, NewEntry::Private)) {
    err = "Cannot create folder " + why;
    return false;
  }
  if (!IsOwnPrivateFolder(f)) {
    err = "Unsafe folder " + f + " (a link, another user's, or open to others)";
    return false;
  }
  folder = f;
  return true;
}

bool ExistingUserFolderIn(const std::string& shared, std::string& folder) {
  folder.clear();
  const std::string f = UserFolderName(shared);
  if (!IsOwnPrivateFolder(f)) return false;
  folder = f;
  return true;
}

}  // namespace kx
