/*
 * Tells whether a file is hard-linked from another folder and words the shell commands that part
 * the two. SharedFolderWhy works out the absolute folder, then asks ParentBarred whether this user
 * may rename it: if so the text carries the commands of OwnFilesCommands, if not one
 * copy-and-rename line for each file HasNameOutsideFolder picks. The code only reads the disk; the
 * user runs the commands.
 */
#include "foundations/linkedfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/shellword.h"
#include "platform/sysinfo.h"
#include "platform/userfile.h"

namespace kx {

std::string OwnFilesCommands(const std::string& folder) {
  const std::string here = ShellWord(folder), linked = ShellWord(folder + ".linked");
  // With &&, a failed step stops the rest, so the linked folder is removed only after a complete
  // copy. The rm drops this folder's old names; the data lives on under the other folder's.
  std::string commands = "mv " + here + " " + linked + " && cp -a " + linked + " " + here + " && rm -r " + linked;
  // cp -a drops the set-group-ID bit from each folder the one typing it does
  // not own: a team's folder gets it back, or its members' later files would
  // be of each member's own group.
  struct stat st{};
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) != 0)
    commands += " && find " + here + " -type d -exec chmod g+s {} +";
  return commands;
}

std::string ParentBarred(const std::string& folder) {
  const std::string parent = std::filesystem::path(folder).parent_path().string();
  if (parent.empty()) return {};
  // AT_EACCESS tests the effective user, the one a rename is checked against.
  if (::faccessat(AT_FDCWD, parent.c_str(), W_OK, AT_EACCESS) != 0)
    return "moving this folder aside needs write access to the folder above it, " + ShellWord(parent) +
           ", which this user does not have";
  // In a sticky folder only the owner of an entry (or of the folder) may move it.
  struct stat above{}, self{};
  const uid_t me = ::geteuid();
  if (me != 0 && ::stat(parent.c_str(), &above) == 0 && (above.st_mode & S_ISVTX) != 0 && above.st_uid != me &&
      ::lstat(folder.c_str(), &self) == 0 && self.st_uid != me)
    return "the folder above it, " + ShellWord(parent) + ", is sticky, so only this folder's owner (" +
           UserNameOf(self.st_uid) + ") may move it aside";
  return {};
}

std::string SharedFolderWhy(const std::string& path) {
  std::error_code ec;
  // From /work, ./a.har gives /work/ here. With that slash left on, the folder moved aside would
  // be named /work/.linked, inside the folder itself, so the loop below strips it.
  std::string folder = std::filesystem::absolute(std::filesystem::path(path).parent_path(), ec).lexically_normal();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string why =
      "the file has more than one name (hard links), not all of them in this folder: this folder shares its files "
      "with another folder, as a copy made with cp -al, rsync --link-dest or a snapshot tool does, so a result "
      "written here would change the other folder's file as well, or leave it the older one\n";
  const std::string copy = "Or make a separate copy with cp -a (cp -a " + ShellWord(folder) + " NEWFOLDER) and run there.";
  if (const std::string barred = ParentBarred(folder); !barred.empty()) {
    // Each such file gets a file of its own in this folder, which this
    // user may write.
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
      while (const dirent* e = ::readdir(d))
        if (HasNameOutsideFolder(folder + "/" + e->d_name)) names.push_back(e->d_name);
      ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string lines;
    for (const std::string& name : names) {
      // The copy is a new inode in the same folder, so mv just renames it over the old name: a.har
      // goes through .a.har.kxown~. Copying onto a.har directly would write into the shared data.
      const std::string own = ShellWord("." + name + ".kxown~");
      lines += "  cp -p -- " + ShellWord(name) + " " + own + " && mv -f -- " + own + " " + ShellWord(name) + "\n";
    }
    return why + "The commands that give the whole folder files of its own cannot be typed here: " + barred +
           ". To keep both folders, give each of its files that has a name in the other folder a file of its own "
           "under the same name (while no run works in either): type these commands, then run again:\n"
           "  cd -- " + ShellWord(folder) + "\n" + lines + copy;
  }
  // A shell standing in the folder follows it through the mv and is left in a removed one; the
  // closing cd takes it into the new folder.
  return why +
         "To keep both folders, give this folder files of its own under the same name (while no run works in "
         "either): type these commands, then run again:\n"
         "  " + OwnFilesCommands(folder) + "\n"
         "  cd -- " + ShellWord(folder) + "\n" + copy;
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
    // The entry's inode number spares a stat for most names; the full check adds the device, since
    // inode numbers are unique only within one file system.
    if (e->d_ino != file.st_ino) continue;
    struct stat st{};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == file.st_ino &&
        st.st_dev == file.st_dev)
      ++here;
  }
  ::closedir(d);
  // The file's own name counts too: 2 links with 1 here means a name elsewhere, 2 with 2 here
  // means none.
  return here < file.st_nlink;
}

}  // namespace kx
