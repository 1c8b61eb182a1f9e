#include "foundations/oneinst.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/msgchannel.h"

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
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  return ParseInstanceOwner(std::string(buf, static_cast<std::size_t>(n)), owner);
}

bool ReadInstanceOwner(const std::string& name, TInstanceOwner& owner) {
  owner = TInstanceOwner{};
  std::string folder, err;
  if (!ChannelFolder(folder, err)) return false;
  return ReadInstanceOwnerFile(folder + "/" + name + ".lock", owner);
}

std::string FormatInstanceOwner(const TInstanceOwner& owner) {
  auto oneLine = [](std::string t) {
    for (char& c : t)
      if (c == '\n' || c == '\r') c = ' ';
    return t;
  };
  return oneLine(owner.Display) + "\n" + oneLine(owner.DisplayText) + "\n" +
         std::to_string(owner.Pid) + "\n";
}

bool ParseInstanceOwner(const std::string& text, TInstanceOwner& owner) {
  owner = TInstanceOwner{};
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(text.substr(at, nl - at));
  if (lines.size() != 3 || lines[0].empty() || lines[2].empty() ||
      lines[2].size() > 18 || lines[2].find_first_not_of("0123456789") != std::string::npos)
    return false;
  owner.Display = lines[0];
  owner.DisplayText = lines[1];
  owner.Pid = std::strtol(lines[2].c_str(), nullptr, 10);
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

bool InstanceLock::WriteOwner(const TInstanceOwner& owner) {
  if (fd_ < 0) return false;
  const std::string text = FormatInstanceOwner(owner);
  if (::ftruncate(fd_, 0) != 0) return false;
  return ::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

void InstanceLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool InstanceLock::TryLock(const std::string& name, std::string& err) {
  Release();
  std::string folder;
  if (!ChannelFolder(folder, err)) return true;
  return TryLockFile(folder + "/" + name + ".lock", err);
}

bool InstanceLock::TryLockFile(const std::string& path, std::string& err) {
  Release();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // Readable by all whatever the umask, so that other users meet the lock;
  // another user's lock file is locked read-only (taking a lock needs no writing).
  if (fd >= 0)
    (void)::fchmod(fd, 0644);
  else if (errno == EACCES)
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    err = "Cannot open " + path;
    return true;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    if (!busy) err = "Cannot lock " + path;
    return !busy;
  }
  fd_ = fd;
  return true;
}

bool AskRunningCopyForward(const std::string& name, const std::string& title) {
  ChannelMessage msg;
  msg.WParam = kRestoreCommand;
  msg.Text = title;
  std::string err;
  return PostChannelMessage(OneInstanceChannel(name), msg, err);
}

}  // namespace kx
