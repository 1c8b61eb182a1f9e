// The kinds of file a user saves onto, made for a test and read back: an
// access list and an extended attribute on a file, a fifo with a reader, the
// test's standard output sent to a file, a long name, another user's file. For the rows of
// CheckEverySaveDoor (support/savedoors.h). And the ways a name reaches a file
// the suite keeps (WaysIn), for the tables of the protected-target check.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/accesslist.h"
#include "support/testutil.h"

namespace kx::testutil {

// The access list as the system keeps it (the attribute system.posix_acl_access).
inline constexpr const char* kAclAttr = "system.posix_acl_access";

// A reader that takes whatever is written into a fifo, from its making to
// Stop(), as "cat fifo" would, so that a writer never waits for one. A
// command that opens the fifo to read waits for a writer: past a long bound
// the reader lets it go (an empty write end opened and closed) and says so.
class FifoReader {
 public:
  explicit FifoReader(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) thread_ = std::thread([this] { Loop(); });
  }
  ~FifoReader() { Stop(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  bool Ok() const { return fd_ >= 0; }
  // What came through; whether some opener was let go after waiting to read.
  std::string Stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    std::lock_guard<std::mutex> lock(mutex_);
    return got_;
  }
  bool LetAReaderGo() const { return released_; }

 private:
  void Loop() {
    using Clock = std::chrono::steady_clock;
    auto since = Clock::now();
    char buf[65536];
    for (bool last = false; !last;) {
      // once told to stop, what is in the fifo still comes
      last = stop_;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        got_.append(buf, static_cast<std::size_t>(n));
        since = Clock::now();
        last = false;
        continue;
      }
      if (last) break;
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, 20);
      if (n == 0 || (p.revents & POLLHUP) != 0)
        PauseNotAWait(std::chrono::milliseconds(5), "a fifo that no writer holds answers at once: the reader's pace");
      // One long bound: a save that writes has long written by then.
      if (Clock::now() - since > std::chrono::milliseconds(kWaitMs)) {
        const int w = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (w >= 0) {
          ::close(w);
          released_ = true;
        }
        since = Clock::now();
      }
    }
  }
  std::string path_;
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false}, released_{false};
  std::mutex mutex_;
  std::string got_;
};

// This process's standard output sent to the file path for the life of the
// object, as "> path" sends a program's; its children have it too.
class StdoutToFile {
 public:
  explicit StdoutToFile(const std::string& path) {
    std::fflush(stdout);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    saved_ = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    ok_ = fd >= 0 && saved_ >= 0 && ::dup2(fd, 1) == 1;
    if (fd >= 0) ::close(fd);
  }
  ~StdoutToFile() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      ::dup2(saved_, 1);
      ::close(saved_);
    }
  }
  StdoutToFile(const StdoutToFile&) = delete;
  StdoutToFile& operator=(const StdoutToFile&) = delete;
  bool Ok() const { return ok_; }

 private:
  int saved_ = -1;
  bool ok_ = false;
};

// For the length of a scope this process (with the programs it starts) is
// the user nobody (65534), in no group of root's, with a home, settings,
// work and temporary folders of its own: a user saving a file that is not its own. Root
// only; the folder top (that holds them) is opened to it meanwhile.
class AsAnotherUser {
 public:
  explicit AsAnotherUser(std::string top) : top_(std::move(top)) {
    struct stat st{};
    if (::geteuid() != 0 || ::stat(top_.c_str(), &st) != 0) return;
    mode_ = st.st_mode & 07777;
    const std::string own = top_ + "/nobody";
    ::mkdir(own.c_str(), 0755);
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "ZKKEEP",
                            "ZKTEMP", "TMPDIR"}) {
      const char* was = std::getenv(var);
      env_.emplace_back(var, was ? std::optional<std::string>(was) : std::nullopt);
      std::string folder = own + "/" + var;
      if (std::string(var) == "XDG_RUNTIME_DIR") {
        runtime_.emplace("nobodyrt");
        folder = runtime_->Path();
      }
      ::mkdir(folder.c_str(), 0700);
      [[maybe_unused]] const int c = ::chown(folder.c_str(), 65534, 65534);
      ::setenv(var, folder.c_str(), 1);
    }
    groups_.resize(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    if (::getgroups(static_cast<int>(groups_.size()), groups_.data()) < 0) groups_.clear();
    ok_ = ::chmod(top_.c_str(), 0755) == 0 && ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 0) == 0 &&
          ::setresuid(65534, 65534, 0) == 0;
  }
  ~AsAnotherUser() {
    if (mode_ == 0) return;
    [[maybe_unused]] const int u = ::setresuid(0, 0, 0);
    [[maybe_unused]] const int g = ::setresgid(0, 0, 0);
    [[maybe_unused]] const int s = ::setgroups(groups_.size(), groups_.data());
    ::chmod(top_.c_str(), mode_);
    for (const auto& [var, was] : env_) {
      if (was)
        ::setenv(var.c_str(), was->c_str(), 1);
      else
        ::unsetenv(var.c_str());
    }
  }
  AsAnotherUser(const AsAnotherUser&) = delete;
  AsAnotherUser& operator=(const AsAnotherUser&) = delete;
  bool Ok() const { return ok_; }

 private:
  std::string top_;
  mode_t mode_ = 0;
  std::vector<gid_t> groups_;
  std::vector<std::pair<std::string, std::optional<std::string>>> env_;
  std::optional<RuntimeFolder> runtime_;  // removed as root, after the user is root again
  bool ok_ = false;
};

// A name of about bytes bytes (letters outside ASCII among them) that ends
// in name, cut only between whole letters.
inline std::string LongName(const std::string& name, std::size_t bytes = 240) {
  const std::string piece = "zollsenkung-f\xc3\xbcr-k\xc3\xa4se-\xc3\xa9t\xc3\xa9-";
  std::string stem;
  while (stem.size() + name.size() < bytes) stem += piece;
  stem.resize(bytes - name.size());
  // A letter of two bytes cut after its first goes whole.
  if (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xc0) == 0xc0) stem.pop_back();
  return stem + name;
}

// A name relative to folder that leads to path: what a user types into
// folder's save dialog to save onto path.
inline std::string RelativeFrom(const std::string& folder, const std::string& path) {
  std::string up;
  for (char c : folder)
    if (c == '/') up += "../";
  return up + path.substr(1);
}

// The folder folder bound onto the new folder at for the life of the object,
// as "mount --bind" does: root only, where the system lets a test mount (Ok()
// false and Why() says why otherwise). Made after the temporary folder at lies
// in, so that it is gone before that folder is removed.
class BindMount {
 public:
  BindMount(const std::string& folder, std::string at) : at_(std::move(at)) {
    std::error_code ec;
    std::filesystem::create_directories(at_, ec);
    ok_ = ::mount(folder.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!ok_) why_ = std::string("no folder can be bound elsewhere here (mount: ") + std::strerror(errno) + ")";
  }
  ~BindMount() {
    if (ok_) ::umount2(at_.c_str(), MNT_DETACH);
    ::rmdir(at_.c_str());
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }

 private:
  std::string at_, why_;
  bool ok_ = false;
};

// One way a name reaches a file: what it is, the name, and the folder it is
// typed in when it is relative ("./NAME"), else "".
struct WayIn {
  std::string way, name, from;
};

// The ways a user's name reaches path, a file or a new name in a folder that
// exists: its own name; a symbolic link to it; a second (hard) name of it; its
// folder through a linked folder and through a bound one; its name in other
// letters; "./NAME" typed in its folder. The links and folders are made in
// scratch, an existing folder, the bound ones kept in binds (their owner
// outlives the rows); a way that cannot be made here is told in skipped.
inline std::vector<WayIn> WaysIn(const std::string& path, const std::string& scratch,
                                 std::vector<std::unique_ptr<BindMount>>& binds, std::string& skipped) {
  namespace fs = std::filesystem;
  const fs::path p(path);
  const std::string folder = p.parent_path().string(), name = p.filename().string();
  const std::string n = std::to_string(binds.size()) + "-" + std::to_string(std::hash<std::string>{}(path) % 100000);
  std::vector<WayIn> ways{{"own name", path, ""}};
  std::error_code ec;
  const std::string link = scratch + "/link" + n;
  fs::create_symlink(path, link, ec);
  if (!ec) ways.push_back({"symbolic link", link, ""});
  struct stat st{};
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists) {
    const std::string hard = scratch + "/hard" + n;
    fs::create_hard_link(path, hard, ec);
    if (!ec) ways.push_back({"hard link", hard, ""});
  }
  const std::string linked = scratch + "/lf" + n;
  fs::create_directory_symlink(folder, linked, ec);
  if (!ec) ways.push_back({"linked folder", linked + "/" + name, ""});
  binds.push_back(std::make_unique<BindMount>(folder, scratch + "/bound" + n));
  if (binds.back()->Ok())
    ways.push_back({"bound folder", scratch + "/bound" + n + "/" + name, ""});
  else
    skipped = binds.back()->Why();
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (exists && upper != name && ::lstat((folder + "/" + upper).c_str(), &st) != 0)
    ways.push_back({"other letters", folder + "/" + upper, ""});
  ways.push_back({"./", "./" + name, folder});
  return ways;
}

}  // namespace kx::testutil
