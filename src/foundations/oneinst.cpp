#include "foundations/oneinst.h"
#include "foundations/linkedfolder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/msgchannel.h"
#include "platform/readfile.h"
#include "platform/sysinfo.h"
#include "platform/shellword.h"
#include "platform/userfile.h"

namespace kx {

std::string OneInstanceName() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  std::string path(buf.data(), static_cast<std::size_t>(n));
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The display of the platform's kind, as its environment names it; for X,
// host:number without the screen, "unix" being the local host.
std::string DisplayOf(bool wayland) {
  const char* env = std::getenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
  std::string display = env != nullptr ? env : "";
  if (wayland) return display.empty() ? "wayland-0" : display;
  const std::size_t colon = display.rfind(':');
  if (colon != std::string::npos) {
    const std::size_t dot = display.find('.', colon);
    if (dot != std::string::npos) display.resize(dot);
    if (display.compare(0, colon, "unix") == 0) display.erase(0, colon);
  }
  return display;
}

}  // namespace

std::string OneInstanceDisplay(const std::string& platform) {
  const std::string display = DisplayOf(platform.rfind("wayland", 0) == 0);
  std::string word = platform.empty() ? "none" : platform;
  if (!display.empty()) word += "-" + display;
  for (char& c : word)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  return word;
}

std::string WindowPlatformInUse() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  std::string platform = qpa != nullptr ? qpa : "";
  // "xcb:option", "wayland;xcb": the first platform named
  platform = platform.substr(0, platform.find_first_of(":;"));
  if (!platform.empty()) return platform;
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (session != nullptr && std::string(session) == "wayland" && wayland != nullptr && *wayland != '\0')
    return "wayland";
  return "xcb";
}

std::string OneInstanceKey(const std::string& name, const std::string& platform) {
  return name + "-" + OneInstanceDisplay(platform);
}

std::string OneInstanceChannel(const std::string& name) { return "OneInst-" + name; }

std::string OneInstanceDisplayText(const std::string& platform) {
  const bool wayland = platform.rfind("wayland", 0) == 0;
  if (!wayland && platform != "xcb") return platform.empty() ? "none" : platform;
  return DisplayOf(wayland);
}

std::string OneInstanceFolderKey(const std::string& name, const std::string& folder) {
  struct stat st;
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return name + "-dir-" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

std::string OneInstanceFolderLock(const std::string& name, const std::string& folder) {
  struct stat st;
  if (name.empty() || folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return {};
  return (folder.back() == '/' ? folder : folder + "/") + "." + name + ".lock";
}

bool ReadInstanceOwnerFile(const std::string& path, TInstanceOwner& owner) {
  owner = TInstanceOwner{};
  const int fd = OpenToRead(path, ReadHow::NoFollow);
  if (fd < 0) return false;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  return ParseInstanceOwner(std::string(buf, static_cast<std::size_t>(n)), owner);
}

std::string OneInstanceUser() { return UserNameOf(::geteuid()); }

std::string FormatInstanceOwner(const TInstanceOwner& owner) {
  auto oneLine = [](std::string t) {
    for (char& c : t)
      if (c == '\n' || c == '\r') c = ' ';
    return t;
  };
  return oneLine(owner.Display) + "\n" + oneLine(owner.DisplayText) + "\n" +
         std::to_string(owner.Pid) + "\n" + oneLine(owner.User) + "\n";
}

std::string InstanceOwnerText(const TInstanceOwner& owner) {
  std::string text = owner.User.empty() ? std::string() : "by " + owner.User + " ";
  text += owner.DisplayText.empty() ? std::string("on another display") : "on display " + owner.DisplayText;
  if (owner.Pid > 0) text += " (process " + std::to_string(owner.Pid) + ")";
  return text;
}

bool ParseInstanceOwner(const std::string& text, TInstanceOwner& owner) {
  owner = TInstanceOwner{};
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(text.substr(at, nl - at));
  if (lines.size() != 4 || lines[0].empty() || lines[2].empty() ||
      lines[2].size() > 18 || lines[2].find_first_not_of("0123456789") != std::string::npos)
    return false;
  owner.Display = lines[0];
  owner.DisplayText = lines[1];
  owner.Pid = std::strtol(lines[2].c_str(), nullptr, 10);
  owner.User = lines[3];
  // Only the writer's own form is an owner (no CR in a line, no leading
  // zeros): anything else would be written back as another owner.
  if (FormatInstanceOwner(owner) != text) {
    owner = TInstanceOwner{};
    return false;
  }
  return true;
}

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

KX_DOOR_FUNCTION("the single-instance lock file, rewritten with the owner's id")
bool InstanceLock::WriteOwner(const TInstanceOwner& owner) {
  if (fd_ < 0) return false;
  const std::string text = FormatInstanceOwner(owner);
  if (::ftruncate(fd_, 0) != 0) return false;
  const ssize_t n = ::pwrite(fd_, text.data(), text.size(), 0);
  if (n == static_cast<ssize_t>(text.size())) return true;
  if (n >= 0) errno = ENOSPC;  // a short write sets no reason of its own
  return false;
}
KX_DOOR_END

void InstanceLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

// False with errno as flock left it.
bool TryLockFd(int fd, std::string& err, const std::string& path) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  const int e = errno;
  err = e == EWOULDBLOCK ? std::string() : "Cannot lock " + path;
  errno = e;
  return false;
}

// Who owns a file, by name when the user database knows it.
std::string OwnerName(uid_t uid) {
  const std::string name = UserNameOf(uid);
  return name.rfind("user id ", 0) == 0 ? name : "user " + name;
}

std::string NotPlain(const std::string& path, mode_t mode) {
  const char* what = S_ISLNK(mode) ? "a symbolic link" : S_ISDIR(mode) ? "a folder" : "no plain file";
  return path + " is " + what + "; Morlane takes its lock only on a plain file.\r\nRemove it, and start again.";
}

// A file the system keeps from every change, whoever asks (root too), by a
// mark that only an administrator clears: "" when it bears none.
std::string ChangeMark(const std::string& path) {
  const int fd = OpenToRead(path, ReadHow::NoFollow | ReadHow::NoWait);
  if (fd < 0) return {};
  int flags = 0;
  const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  if (!known) return {};
  if (flags & FS_IMMUTABLE_FL) return "i";
  if (flags & FS_APPEND_FL) return "a";
  return {};
}

std::string Marked(const std::string& path, const std::string& mark, const std::string& said) {
  const std::string what = mark == "i" ? "immutable" : "append-only";
  return path + " is marked " + what + " (chattr +" + mark +
         "): no user, root included, may write, remove or rename it, whatever its mode." + said + "\r\n"
         "An administrator can clear the mark (chattr -" + mark + " " + path +
         ") while no Morlane runs there; then start again.";
}

// Whether a Morlane holds a lock file now, told as the holder wrote itself,
// so that whoever is refused can tell whether removing it is safe; a shared
// lock, taken only to look, tells whether anyone does. "" when that cannot
// be told.
std::string HolderNow(int fd) {
  if (fd < 0) return {};
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    (void)::flock(fd, LOCK_UN);
    return " No Morlane holds it now.";
  }
  if (errno != EWOULDBLOCK) return {};  // cannot tell: no word rather than a wrong one
  char buf[512];
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  TInstanceOwner owner;
  if (n > 0 && ParseInstanceOwner(std::string(buf, static_cast<std::size_t>(n)), owner))
    return " A Morlane holds it now, " + InstanceOwnerText(owner) + ".";
  return " A Morlane holds it now.";
}

// The same for a lock file this user could not open to write.
std::string HolderNow(const std::string& path) {
  const int fd = OpenToRead(path, ReadHow::NoFollow | ReadHow::NoWait);
  if (fd < 0) return {};
  struct stat st{};
  const std::string said = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? HolderNow(fd) : std::string();
  ::close(fd);
  return said;
}

bool HeldNow(const std::string& said) { return said.rfind(" A Morlane holds it now", 0) == 0; }

// A file of the folder that has a name in another folder too (a copy made
// with hard links, cp -al, or a snapshot tool's): a save would change the
// other folder's as well, so Morlane's saves refuse it one by one. Which of
// the two is the original cannot be told; either may be the one in use.
std::string SharedFolderFile(const std::string& file, nlink_t links, const std::string& folder,
                             const std::string& holder) {
  const std::string here = ShellWord(folder), barred = ParentBarred(folder);
  return file + " has " + std::to_string(static_cast<unsigned long long>(links)) +
         " names (hard links), not all of them in this folder: this folder shares its files with another folder, "
         "as a copy made with cp -al or a snapshot tool does, so a save of such a file in either folder would be "
         "refused, as it would change the other folder's file as well." + holder +
         "\r\nIf the other folder is a copy that is no longer needed, remove it, and start Morlane here again."
         "\r\nTo keep both, the folder's owner can give this folder files of its own under the same name, so that "
         "the same start line serves, while no Morlane runs here, with these commands" +
         (barred.empty() ? std::string()
                         : " (" + barred + ": the owner of that folder, or a user who may write it, can type them)") +
         ":\r\n  " + OwnFilesCommands(folder) +  // on a line of its own: no full stop to be typed with its last name
         "\r\nOr make a separate copy with cp -a (cp -a " + here + " NEWFOLDER), and start Morlane there.";
}

// The depth of the folders below the program folder whose files are looked
// at: the versions and the work folder, and the results saved in a version.
constexpr int kSharedDepth = 2;
constexpr const char* kWorkFolder = "work";

struct LinkedFile {
  std::string path;
  nlink_t links = 0;
  nlink_t here = 0;  // names found in the folder
  // A name outside the work folder, which holds the runs' own files, never
  // the user's: each run gives its files their own before it writes, and a
  // start or a version load empties it, so that a snapshot of it stops nobody.
  bool usersOwn = false;
};
using LinkedFiles = std::map<std::pair<dev_t, ino_t>, LinkedFile>;

// Notes each plain file with more than one name in the folder at dirfd and
// its folders below, as deep as depth allows. Programs are left out: Morlane
// never writes them (an update puts a new file in their place), and a
// program folder may take them as links of the build's.
void NoteLinkedFiles(int dirfd, const std::string& path, int depth, const struct stat& lock, LinkedFiles& found,
                     bool inWork = false) {
  DIR* dir = ::fdopendir(dirfd);
  if (dir == nullptr) {
    ::close(dirfd);
    return;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (e->d_type != DT_REG && e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
    struct stat st{};
    if (!FreshStatAt(::dirfd(dir), name.c_str(), AT_SYMLINK_NOFOLLOW, st)) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth >= kSharedDepth) continue;
      const int sub = OpenToReadAt(::dirfd(dir), name, ReadHow::Folder | ReadHow::NoFollow);
      if (sub >= 0) NoteLinkedFiles(sub, path + "/" + name, depth + 1, lock, found, inWork || (depth == 0 && name == kWorkFolder));
      continue;
    }
    const bool isLock = st.st_ino == lock.st_ino && st.st_dev == lock.st_dev;
    if (!S_ISREG(st.st_mode) || st.st_nlink < 2 || ((st.st_mode & 0111) != 0 && !isLock)) continue;
    LinkedFile& f = found[{st.st_dev, st.st_ino}];
    if (f.here++ == 0) f = {path + "/" + name, st.st_nlink, 1, false};
    if (!inWork && !f.usersOwn) {
      f.path = path + "/" + name;
      f.usersOwn = true;
    }
  }
  ::closedir(dir);
}

// Why the program folder may not be used, when a file of it that Morlane
// writes has a name outside it; "" when none
// has. A second name inside the folder (a run's own backup) shares nothing.
std::string WhyFolderShared(const std::string& folder, int lockFd, const struct stat& lock) {
  std::error_code ec;
  std::string f = std::filesystem::absolute(folder, ec).lexically_normal().string();
  if (ec) f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  const int fd = OpenToRead(f, ReadHow::Folder);
  if (fd < 0) return {};
  LinkedFiles found;
  NoteLinkedFiles(fd, f, 0, lock, found);
  // The file named: the lock, else one the user knows rather than a hidden one.
  const auto rank = [&](const std::pair<dev_t, ino_t>& key, const LinkedFile& file) {
    const bool isLock = key.first == lock.st_dev && key.second == lock.st_ino;
    const std::size_t slash = file.path.find_last_of('/');
    return std::make_tuple(!isLock, file.path.compare(slash + 1, 1, ".") == 0, std::cref(file.path));
  };
  const LinkedFiles::value_type* first = nullptr;
  for (const auto& entry : found)
    if (entry.second.here < entry.second.links && entry.second.usersOwn &&
        (first == nullptr || rank(entry.first, entry.second) < rank(first->first, first->second)))
      first = &entry;
  if (first == nullptr) return {};
  const bool isLock = first->first.first == lock.st_dev && first->first.second == lock.st_ino;
  std::string holder = isLock ? HolderNow(lockFd) : std::string();
  // the lock is one of the files shared: its holder may run from either folder
  if (HeldNow(holder)) holder += " It may be one started from the other folder, which shares this lock file.";
  return SharedFolderFile(first->second.path, first->second.links, f, holder);
}

}  // namespace

KX_DOOR_FUNCTION("the program folder's lock file, writable by every writer of the folder")
FolderLockState InstanceLock::TakeFolderLock(const std::string& path, std::string& why) {
  Release();
  why.clear();
  // Readable by all, so that other users meet the lock and read its owner,
  // and writable by whoever may write the folder, so that each of them can
  // take it and say who holds it.
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat fst{};
  const mode_t wanted = 0644 | (::stat(folder.c_str(), &fst) == 0 ? (fst.st_mode & 0022) : 0);
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    why = NotPlain(path, st.st_mode);
    return FolderLockState::Refused;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, wanted);
  if (fd < 0) {
    const int e = errno;
    std::string mark;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      why = NotPlain(path, st.st_mode);
    } else if (e == EPERM && !(mark = ChangeMark(path)).empty()) {
      why = Marked(path, mark, HolderNow(path));
    } else if (::lstat(path.c_str(), &st) == 0) {
      const std::string said = HolderNow(path);
      why = path + " belongs to " + OwnerName(st.st_uid) + ", and you may not write it: " + std::strerror(e) +
            "." + said + "\r\nIts owner can make it writable for the users of the folder (chmod a+w), or remove it " +
            (HeldNow(said) ? "once that Morlane has closed." : "while no Morlane runs there.");
    } else {
      why = path + " cannot be made: " + std::string(std::strerror(e)) +
            ".\r\nMorlane needs a program folder it can write to.";
    }
    return FolderLockState::Refused;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    why = NotPlain(path, st.st_mode);
    return FolderLockState::Refused;
  }
  if (const std::string shared = WhyFolderShared(folder, fd, st); !shared.empty()) {
    why = shared;
    ::close(fd);
    return FolderLockState::Refused;
  }
  if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != wanted) (void)::fchmod(fd, wanted);
  std::string err;
  if (!TryLockFd(fd, err, path)) {
    const int e = errno;
    ::close(fd);
    if (err.empty()) return FolderLockState::Held;
    why = path + " cannot be locked: " + std::strerror(e) + ".";
    return FolderLockState::Refused;
  }
  fd_ = fd;
  return FolderLockState::Taken;
}
KX_DOOR_END

KX_DOOR_FUNCTION("the single-instance lock file")
bool InstanceLock::TryLock(const std::string& name, std::string& err) {
  Release();
  std::string folder;
  if (!ChannelFolder(folder, err)) return true;
  const std::string path = folder + "/" + name + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    err = "Cannot open " + path;
    return true;
  }
  if (!TryLockFd(fd, err, path)) {
    ::close(fd);
    return !err.empty();
  }
  fd_ = fd;
  return true;
}
KX_DOOR_END

std::string FolderLockRefusal(FolderLockState state, const std::string& folder, const TInstanceOwner& owner,
                              const std::string& why) {
  if (state == FolderLockState::Held)
    return "Morlane is already running in the program folder " + folder + " " + InstanceOwnerText(owner) +
           ".\r\nClose it there first, or start Morlane in another program folder.";
  return "Morlane cannot take the lock of the program folder " + folder + ":\r\n" +
         (why.empty() ? std::string("The reason is not known.") : why);
}

std::string RefusalLine(const std::string& text) {
  // A command to type (an indented line) keeps a line of its own: run into
  // the next sentence it could not be copied as it stands.
  std::string out;
  bool command = false;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const bool nowCommand = line.rfind("  ", 0) == 0;
    if (at > 0) out += command || nowCommand ? "\n" : " ";
    out += line;
    command = nowCommand;
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return out;
}

bool AskRunningCopyForward(const std::string& name, const std::string& title) {
  ChannelMessage msg;
  msg.WParam = kRestoreCommand;
  msg.Text = title;
  std::string err;
  return PostChannelMessage(OneInstanceChannel(name), msg, err);
}

}  // namespace kx
