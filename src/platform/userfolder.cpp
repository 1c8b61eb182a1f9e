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

bool UserFolderIn(const std::string& shared, std::string& folder, std::string& err) {
  folder.clear();
  std::string base = shared;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string f = (base == "/" ? std::string() : base) + "/kaldrex-" + std::to_string(::geteuid());
  if (std::string why; !CreateFolder(f, why, NewEntry::Private)) {
    err = "Cannot create folder " + why;
    return false;
  }
  struct stat st {};
  if (::lstat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    err = "Unsafe folder " + f + " (a link, another user's, or open to others)";
    return false;
  }
  folder = f;
  return true;
}

}  // namespace kx
