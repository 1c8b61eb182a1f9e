// The kinds of file a user saves onto, made for a test and read back: an
// access list and an extended attribute on a file, a fifo with a reader, the
// test's standard output sent to a file, a long name, another user's file. For the rows of
// CheckEverySaveDoor (support/savedoors.h).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
      if (n == 0 || (p.revents & POLLHUP) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

}  // namespace kx::testutil
