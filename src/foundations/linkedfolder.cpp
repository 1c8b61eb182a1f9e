#include "foundations/linkedfolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/shellword.h"
#include "platform/userfile.h"

namespace kx {

std::string OwnFilesCommands(const std::string& folder) {
  const std::string here = ShellWord(folder), linked = ShellWord(folder + ".linked");
  return "mv " + here + " " + linked + " && cp -a " + linked + " " + here + " && rm -r " + linked;
}

std::string SharedFolderWhy(const std::string& path) {
  std::error_code ec;
  std::string folder = std::filesystem::absolute(std::filesystem::path(path).parent_path(), ec).lexically_normal();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return "the file has more than one name (hard links), not all of them in this folder: this folder shares its files "
         "with another folder, as a copy made with cp -al, rsync --link-dest or a snapshot tool does, so a result "
         "written here would change the other folder's file as well, or leave it the older one\n"
         "To keep both folders, give this folder files of its own under the same name (while no run works in "
         "either): type these commands, then run again:\n"
         "  " + OwnFilesCommands(folder) + "\n"
         "  cd -- " + ShellWord(folder) + "\n"
         "Or make a separate copy with cp -a (cp -a " + ShellWord(folder) + " NEWFOLDER) and run there.";
}

bool HasNameOutsideFolder(const std::string& path) {
  struct stat file{};
  if (!FreshStatAt(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, file) || !S_ISREG(file.st_mode) ||
      file.st_nlink < 2)
    return false;
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return false;
  nlink_t here = 0;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_ino != file.st_ino) continue;
    struct stat st{};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == file.st_ino &&
        st.st_dev == file.st_dev)
      ++here;
  }
  ::closedir(d);
  return here < file.st_nlink;
}

}  // namespace kx
