#include "platform/msgchannel.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/readfile.h"
#include "platform/userfolder.h"

namespace kx {

namespace {

constexpr char kMagic[4] = {'K', 'X', 'M', '1'};
constexpr std::size_t kHeaderSize = 16;  // magic, wParam, lParam, text length
// How long either side waits for the other in the middle of a message.
constexpr int kIoTimeoutMs = 5000;

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::string ErrnoText(int e) { return std::strerror(e); }

// A folder that is ours and closed to others; no link.
bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool ValidName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('@') == std::string::npos && name.find('\0') == std::string::npos;
}

// Words that keep the sockets of the listeners in one process apart.
std::atomic<unsigned> listenerCount{0};

bool MakeAddress(const std::string& path, sockaddr_un& addr, std::string& err) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    err = "Channel path too long for a socket (at most " + std::to_string(sizeof addr.sun_path - 1) +
          " bytes): " + path;
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

void SetTimeouts(int fd) {
  timeval tv{};
  tv.tv_sec = kIoTimeoutMs / 1000;
  tv.tv_usec = (kIoTimeoutMs % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

// Connected socket to the listener on path, or -1 (refused tells a socket
// that nobody listens on any more).
int ConnectTo(const std::string& path, std::string& err, bool* refused = nullptr) {
  if (refused) *refused = false;
  sockaddr_un addr{};
  if (!MakeAddress(path, addr, err)) return -1;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) {
    err = "Cannot make a socket: " + ErrnoText(errno);
    return -1;
  }
  SetTimeouts(fd.get());
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (refused) *refused = errno == ECONNREFUSED || errno == ENOENT;
    err = "Nobody listens on " + path + ": " + ErrnoText(errno);
    return -1;
  }
  if (!PeerIsUs(fd.get())) {
    err = "The listener on " + path + " belongs to another user";
    return -1;
  }
  return fd.release();
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// 1 whole, 0 end of stream before the first byte, -1 failure or partial.
int ReadAll(int fd, char* p, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, p + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) return got == 0 ? 0 : -1;
    got += static_cast<std::size_t>(r);
  }
  return 1;
}

void PutU32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t GetU32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

// One message from an accepted sender.
bool ReadMessage(int conn, ChannelMessage& msg) {
  SetTimeouts(conn);
  if (!PeerIsUs(conn)) return false;
  char head[kHeaderSize];
  if (ReadAll(conn, head, sizeof head) != 1) return false;
  if (std::memcmp(head, kMagic, 4) != 0) return false;
  const std::uint32_t len = GetU32(head + 12);
  if (len > kMaxChannelText) return false;
  std::string text(len, '\0');
  if (len > 0 && ReadAll(conn, text.data(), len) != 1) return false;
  msg.WParam = static_cast<std::int32_t>(GetU32(head + 4));
  msg.LParam = static_cast<std::int32_t>(GetU32(head + 8));
  msg.Text = std::move(text);
  return true;
}

// Whether a name of the folder is a listener's socket as Listen names it
// ("<channel>@<pid>.<n>"), or its lock (the same + ".lock"): nothing else in
// a runtime folder that the session shares with other software is touched.
bool IsListenerName(const std::string& n, bool lock) {
  std::string_view v(n);
  if (lock) {
    if (v.size() <= 5 || v.substr(v.size() - 5) != ".lock") return false;
    v.remove_suffix(5);
  }
  const std::size_t at = v.find('@');
  if (at == 0 || at == std::string_view::npos) return false;
  const std::string_view word = v.substr(at + 1);
  const std::size_t dot = word.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == word.size()) return false;
  return word.find_first_not_of("0123456789.") == std::string_view::npos &&
         word.find('.', dot + 1) == std::string_view::npos;
}

// A listener's lock that this user holds for nobody: taken here (and proved
// to be the file still under its name), or -1 when a listener holds it, it
// is another user's, or it cannot be told.
int TakeDeadLock(const std::string& lockPath) {
  UniqueFd lock(OpenToRead(lockPath, ReadHow::NoFollow | ReadHow::NoWait));
  if (lock.get() < 0) return -1;
  struct stat held {}, named {};
  if (::fstat(lock.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) return -1;
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return -1;
  // the lock file may have been replaced meanwhile by a new listener's
  if (::lstat(lockPath.c_str(), &named) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev)
    return -1;
  return lock.release();
}

// Removes a listener's socket (and its lock) when its listener has gone: the
// lock, held for the listener's life, is free, and a connection is refused.
// A socket of another user's, one whose lock is held, one that answers, or
// one whose lock cannot be told, stays.
void SweepDeadListener(const std::string& sock) {
  struct stat st {};
  if (::lstat(sock.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return;
  const std::string lockPath = sock + ".lock";
  struct stat lst {};
  const bool hasLock = ::lstat(lockPath.c_str(), &lst) == 0;
  if (!hasLock && errno != ENOENT) return;
  UniqueFd lock(hasLock ? TakeDeadLock(lockPath) : -1);
  if (hasLock && lock.get() < 0) return;
  std::string err;
  bool refused = false;
  UniqueFd probe(ConnectTo(sock, err, &refused));
  if (probe.get() >= 0 || !refused) return;
  ::unlink(sock.c_str());
  if (hasLock) ::unlink(lockPath.c_str());
}

// What killed listeners of every channel left in the folder: their sockets,
// and locks whose socket has gone already.
void SweepDeadListeners(const std::string& folder) {
  std::vector<std::string> sockets, locks;
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (IsListenerName(n, false)) sockets.push_back(n);
    if (IsListenerName(n, true)) locks.push_back(n);
  }
  ::closedir(d);
  for (const std::string& n : sockets) SweepDeadListener(folder + "/" + n);
  for (const std::string& n : locks) {
    const std::string lockPath = folder + "/" + n, sock = lockPath.substr(0, lockPath.size() - 5);
    struct stat st {};
    if (::lstat(sock.c_str(), &st) == 0 || errno != ENOENT) continue;
    UniqueFd lock(TakeDeadLock(lockPath));
    if (lock.get() >= 0) ::unlink(lockPath.c_str());
  }
}

// The lock file at lockPath, made when missing and held for its taker's
// life (proved to be the file still under its name: a sweeper may have
// removed the name just before it was taken); -1 with err saying why.
KX_DOOR_FUNCTION("the lock files of the message channel's listeners and of the records kept for a process's life")
int TakeOwnLock(const std::string& lockPath, std::string& err) {
  for (int attempt = 0;; ++attempt) {
    UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
      err = "Cannot open " + lockPath + ": " + ErrnoText(errno);
      return -1;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      err = "Cannot lock " + lockPath;
      return -1;
    }
    struct stat held {}, named {};
    if (::fstat(fd.get(), &held) == 0 && ::lstat(lockPath.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev)
      return fd.release();
    if (attempt == 3) {
      err = "Cannot lock " + lockPath + ": it is removed as it is taken";
      return -1;
    }
  }
}
KX_DOOR_END

// Socket paths of the channel's listeners, in no particular order.
std::vector<std::string> ListenerSockets(const std::string& basePath) {
  std::vector<std::string> out;
  const std::size_t slash = basePath.rfind('/');
  const std::string folder = basePath.substr(0, slash);
  const std::string prefix = basePath.substr(slash + 1) + "@";
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return out;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() <= prefix.size() || n.compare(0, prefix.size(), prefix) != 0) continue;
    if (n.size() >= 5 && n.compare(n.size() - 5, 5, ".lock") == 0) continue;
    const std::string full = folder + "/" + n;
    struct stat st {};
    if (::lstat(full.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid())
      out.push_back(full);
  }
  ::closedir(d);
  return out;
}

// Connects to each live listener in turn; sweeps the dead ones.
template <class F>
int ForEachListener(const std::string& basePath, F&& each) {
  int reached = 0;
  for (const std::string& sock : ListenerSockets(basePath)) {
    std::string e;
    bool refused = false;
    UniqueFd fd(ConnectTo(sock, e, &refused));
    if (fd.get() < 0) {
      if (refused) SweepDeadListener(sock);
      continue;
    }
    if (each(fd.get())) ++reached;
  }
  return reached;
}

}  // namespace

namespace {

bool PrivateRuntimeFolder(std::string& folder) {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
    std::string f = xdg;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    if (IsPrivateFolder(f)) {
      folder = f;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ChannelFolder(std::string& folder, std::string& err) {
  folder.clear();
  if (PrivateRuntimeFolder(folder)) return true;
  return UserFolderIn("/tmp", folder, err);
}

std::string RuntimeFolderToProvide() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') return {};
  std::string folder, err;
  return ChannelFolder(folder, err) ? folder : std::string();
}

void ProvideRuntimeFolder() {
  const std::string folder = RuntimeFolderToProvide();
  if (!folder.empty()) ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

bool ChannelPath(const std::string& name, std::string& path, std::string& err) {
  path.clear();
  if (!ValidName(name)) {
    err = "Bad channel name \"" + name + "\"";
    return false;
  }
  std::string folder;
  if (!ChannelFolder(folder, err)) return false;
  path = folder + "/" + name;
  return true;
}

bool ChannelAnswers(const std::string& name) {
  std::string path, err;
  if (!ChannelPath(name, path, err)) return false;
  bool any = false;
  // one answer is enough, but the loop also sweeps the dead ones
  ForEachListener(path, [&](int) { return any = true; });
  return any;
}

bool PostChannelMessage(const std::string& name, const ChannelMessage& msg, std::string& err) {
  if (msg.Text.size() > kMaxChannelText) {
    err = "Message text too long";
    return false;
  }
  std::string path;
  if (!ChannelPath(name, path, err)) return false;
  char head[kHeaderSize];
  std::memcpy(head, kMagic, 4);
  PutU32(head + 4, static_cast<std::uint32_t>(msg.WParam));
  PutU32(head + 8, static_cast<std::uint32_t>(msg.LParam));
  PutU32(head + 12, static_cast<std::uint32_t>(msg.Text.size()));
  bool anyFound = false;
  int lastErrno = 0;
  const int took = ForEachListener(path, [&](int fd) {
    anyFound = true;
    if (WriteAll(fd, head, sizeof head) && WriteAll(fd, msg.Text.data(), msg.Text.size()))
      return true;
    lastErrno = errno;
    return false;
  });
  if (took > 0) return true;
  if (anyFound)
    err = "Cannot send to " + path + ": " + ErrnoText(lastErrno);
  else
    err = "Nobody listens on " + path;
  return false;
}

// ---- listener -------------------------------------------------------------------

ChannelListener::~ChannelListener() { Close(); }

ChannelListener::ChannelListener(ChannelListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      lockFd_(std::exchange(other.lockFd_, -1)),
      path_(std::move(other.path_)) {}

ChannelListener& ChannelListener::operator=(ChannelListener&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    lockFd_ = std::exchange(other.lockFd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

bool ChannelListener::Listen(const std::string& name, std::string& err) {
  Close();
  std::string base;
  if (!ChannelPath(name, base, err)) return false;
  const std::string path = base + "@" + std::to_string(::getpid()) + "." +
                           std::to_string(listenerCount.fetch_add(1) + 1);
  sockaddr_un addr{};
  if (!MakeAddress(path, addr, err)) return false;
  // A start clears what killed listeners left (no one else would, on a
  // channel nobody posts to), so that they do not pile up run after run.
  SweepDeadListeners(base.substr(0, base.rfind('/')));
  // The lock, held for the listener's life, tells senders whether a socket
  // still has its listener; a socket is made only while it is held, under
  // its name (a sweeper may have removed the name just before it was taken).
  const std::string lockPath = path + ".lock";
  UniqueFd lock(TakeOwnLock(lockPath, err));
  if (lock.get() < 0) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    // left by a dead process that had our number
    if (!S_ISSOCK(st.st_mode)) {
      err = "Not a socket: " + path;
      ::unlink(lockPath.c_str());
      return false;
    }
    ::unlink(path.c_str());
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) {
    err = "Cannot make a socket: " + ErrnoText(errno);
    ::unlink(lockPath.c_str());
    return false;
  }
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    err = "Cannot bind " + path + ": " + ErrnoText(errno);
    ::unlink(lockPath.c_str());
    return false;
  }
  if (::listen(fd.get(), 16) != 0) {
    err = "Cannot listen on " + path + ": " + ErrnoText(errno);
    ::unlink(path.c_str());
    ::unlink(lockPath.c_str());
    return false;
  }
  fd_ = fd.release();
  lockFd_ = lock.release();
  path_ = path;
  return true;
}

bool ChannelListener::Receive(ChannelMessage& msg, int timeoutMs) {
  if (fd_ < 0) return false;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd p{fd_, POLLIN, 0};
    const int rc = ::poll(&p, 1, wait);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    UniqueFd conn(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (conn.get() < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
        if (timeoutMs == 0) return false;
        continue;
      }
      return false;
    }
    if (ReadMessage(conn.get(), msg)) return true;
    // a probe or a stranger: wait on for a real sender while time is left
    if (timeoutMs == 0) return false;
  }
}

void ChannelListener::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
  }
  if (lockFd_ >= 0) {
    // removed while still held, so no sweeper takes a lock that is ours
    ::unlink((path_ + ".lock").c_str());
    ::close(lockFd_);
    lockFd_ = -1;
  }
  path_.clear();
}

LiveRecord::~LiveRecord() { Withdraw(); }

LiveRecord::LiveRecord(LiveRecord&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

LiveRecord& LiveRecord::operator=(LiveRecord&& other) noexcept {
  if (this != &other) {
    Withdraw();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

bool LiveRecord::Publish(const std::string& kind, const std::string& text, std::string& err) {
  Withdraw();
  std::string base;
  if (!ChannelPath(kind, base, err)) return false;
  // Named as a listener's lock is, so that one sweep of the folder takes
  // away what killed processes left of either.
  const std::string path = base + "@" + std::to_string(::getpid()) + "." +
                           std::to_string(listenerCount.fetch_add(1) + 1) + ".lock";
  UniqueFd fd(TakeOwnLock(path, err));
  if (fd.get() < 0) return false;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t w = ::write(fd.get(), text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      err = "Cannot write " + path + ": " + ErrnoText(w < 0 ? errno : ENOSPC);
      ::unlink(path.c_str());
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  fd_ = fd.release();
  path_ = path;
  return true;
}

void LiveRecord::Withdraw() {
  if (fd_ < 0) return;
  // The name goes while the lock is held: no reader takes it for a dead one's.
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

std::vector<LiveRecordText> LiveRecordTexts(const std::string& kind) {
  std::vector<LiveRecordText> out;
  // A reader makes no folder: where there is none, no record lives.
  std::string folder;
  if (!ValidName(kind) || (!PrivateRuntimeFolder(folder) && !ExistingUserFolderIn("/tmp", folder))) return out;
  const std::string prefix = kind + "@";
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n.compare(0, prefix.size(), prefix) == 0 && IsListenerName(n, true)) names.push_back(n);
    }
    ::closedir(d);
  }
  for (const std::string& n : names) {
    const std::string path = folder + "/" + n;
    UniqueFd fd(OpenToRead(path, ReadHow::NoFollow | ReadHow::NoWait));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // A lock that can be had is a dead keeper's: passed over, and taken away.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
      ::flock(fd.get(), LOCK_UN);
      UniqueFd dead(TakeDeadLock(path));
      if (dead.get() >= 0) ::unlink(path.c_str());
      continue;
    }
    std::string text;
    char buf[4096];
    for (;;) {
      const ssize_t r = ::read(fd.get(), buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || text.size() > 65536) break;
      text.append(buf, static_cast<std::size_t>(r));
    }
    const std::size_t at = n.find('@') + 1;
    out.push_back({std::strtol(n.c_str() + at, nullptr, 10), std::move(text)});
  }
  return out;
}

}  // namespace kx
