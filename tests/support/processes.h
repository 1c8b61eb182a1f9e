// The processes a test started: found by their program and their parent (this
// test process), never by the program alone, so that a copy the user or an
// earlier run left running is never watched or ended; and ended on every
// path, failing ones included, so that none outlives the test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/testutil.h"

namespace kx::testutil {

// Every running process of a program file, whoever started it. The file is
// compared as the system names a process's program: by its real path, links
// resolved (a test's folder may be named through the run's short link).
inline std::vector<pid_t> ProcessesOf(const std::string& given) {
  namespace fs = std::filesystem;
  std::vector<pid_t> out;
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(given, ec);
  const fs::path program = ec ? fs::path(given) : real;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link;
    if (fs::read_symlink(e.path() / "exe", link) == fs::path(program)) out.push_back(std::atoi(name.c_str()));
  }
  return out;
}

// Every running process whose program lies in a folder or below it (a test's
// copy of the suite's programs), whoever started it; by real paths, as
// ProcessesOf compares them.
inline std::vector<pid_t> ProcessesUnder(const std::string& given) {
  namespace fs = std::filesystem;
  std::vector<pid_t> out;
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(given, ec);
  const std::string folder = (ec ? fs::path(given) : real).generic_string() + "/";
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link;
    const std::string exe = fs::read_symlink(e.path() / "exe", link).generic_string();
    if (!link && exe.compare(0, folder.size(), folder) == 0) out.push_back(std::atoi(name.c_str()));
  }
  return out;
}

// The state letter and parent of a process from /proc; false when it is gone.
inline bool ProcessStat(pid_t pid, char& state, pid_t& parent) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto close = line.rfind(')');  // the name may hold spaces and brackets
  if (close == std::string::npos || close + 4 > line.size()) return false;
  state = line[close + 2];
  parent = static_cast<pid_t>(std::atol(line.c_str() + close + 4));
  return true;
}

// Running: there and not yet ended (a zombie has ended).
inline bool Running(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return pid > 0 && ProcessStat(pid, state, parent) && state != 'Z' && state != 'X';
}

// The running processes of a program that this process started itself.
inline std::vector<pid_t> ChildrenOf(const std::string& program) {
  std::vector<pid_t> out;
  for (pid_t pid : ProcessesOf(program)) {
    char state = 0;
    pid_t parent = 0;
    if (ProcessStat(pid, state, parent) && parent == ::getpid() && state != 'Z') out.push_back(pid);
  }
  return out;
}

// The children of a program that this process started, once at least one
// runs or the time is up.
inline std::vector<pid_t> WaitForChildrenOf(const std::string& program, int ms) {
  std::vector<pid_t> found;
  PollUntil(
      [&] {
        found = ChildrenOf(program);
        return !found.empty();
      },
      ms, std::chrono::milliseconds(50));
  return found;
}

// True once the process has ended, false when it still runs after the time.
inline bool EndsWithin(pid_t pid, int ms) {
  return PollUntil([pid] { return !Running(pid); }, ms, std::chrono::milliseconds(20));
}

// The number of the system call a thread of a process is blocked in; -1
// while it runs or when it is gone. Read in one call: a stream's buffered
// read gets nothing from this file.
inline long CallOf(pid_t pid, pid_t thread) {
  char call[32] = {};
  const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/syscall";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t got = fd < 0 ? -1 : ::read(fd, call, sizeof call - 1);
  if (fd >= 0) ::close(fd);
  if (got <= 0 || call[0] < '0' || call[0] > '9') return -1;  // "running", or gone
  return std::atol(call);
}

// Whether a process and all it started have done what they had to do at
// once: every thread of each asleep (a thread reading a file or computing
// is running or in the disk's wait), and the process's own main thread
// waiting for its next event in the event loop's poll. What a timer starts
// later is not waited for.
inline bool IdleOnce(pid_t pid, bool top) {
  namespace fs = std::filesystem;
  std::error_code ec;
  bool any = false;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    any = true;
    const pid_t tid = static_cast<pid_t>(std::atol(e.path().filename().c_str()));
    char state = 0;
    pid_t parent = 0;
    if (!ProcessStat(tid, state, parent)) continue;  // the thread ended
    if (state != 'S' && state != 'Z') return false;
    if (top && tid == pid) {
      const long call = CallOf(pid, tid);
      if (call != SYS_poll && call != SYS_ppoll && call != SYS_select && call != SYS_pselect6 &&
          call != SYS_epoll_wait && call != SYS_epoll_pwait)
        return false;
    }
    std::ifstream children(e.path() / "children");
    for (long child = 0; children >> child;)
      if (!IdleOnce(static_cast<pid_t>(child), false)) return false;
  }
  return any;
}

// Waits until the process is idle (as above), seen five times in a row so
// that a worker caught between two steps does not count; false when it
// ended or the time is up.
inline bool IdleWithin(pid_t pid, int ms) {
  int steady = 0;
  bool ended = false;
  PollUntil(
      [&] {
        ended = ended || !Running(pid);
        if (!ended) steady = IdleOnce(pid, true) ? steady + 1 : 0;
        return ended || steady >= 5;
      },
      ms, std::chrono::milliseconds(20));
  return !ended && steady >= 5;
}

// The strangers a test started end with it, however it ends (an assertion
// that returns early), each only while it is the same process; and with the
// test program, however that ends, by a pipe only the program writes to.
class StrangersEndWithTheirTest : public ::testing::EmptyTestEventListener {
 public:
  static std::vector<std::pair<pid_t, std::string>>& Started() {
    static std::vector<std::pair<pid_t, std::string>> started;
    return started;
  }
  static void Note(pid_t pid) {
    static const bool installed = [] {
      ::testing::UnitTest::GetInstance()->listeners().Append(new StrangersEndWithTheirTest);
      return true;
    }();
    (void)installed;
    Started().emplace_back(pid, ProcessStart(pid));
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (const auto& [pid, start] : Started())
      if (!start.empty() && ProcessStart(pid) == start) ::kill(pid, SIGKILL);
    Started().clear();
  }
};

// Runs start() in a process that is no descendant of this one (as a session
// started elsewhere), which then waits until it is killed, its test ends or
// the test program ends; its pid, or -1. What start() begins is therefore a
// stranger's run to this process.
template <class Start>
pid_t StartInStranger(Start start) {
  int fds[2], life[2];
  if (::pipe(fds) != 0) return -1;
  if (::pipe2(life, O_CLOEXEC) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  const pid_t middle = ::fork();
  if (middle < 0) return -1;
  if (middle == 0) {
    ::close(fds[0]);
    ::close(life[1]);
    const pid_t starter = ::fork();
    if (starter != 0) ::_exit(starter > 0 ? 0 : 1);
    start();
    const pid_t self = ::getpid();
    (void)!::write(fds[1], &self, sizeof self);
    ::close(fds[1]);
    // ends once nothing holds the other end: the test program has ended
    char c = 0;
    ssize_t n = 0;
    do n = ::read(life[0], &c, 1);
    while (n < 0 && errno == EINTR);
    ::_exit(0);
  }
  ::close(fds[1]);
  ::close(life[0]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t starter = -1;
  if (::read(fds[0], &starter, sizeof starter) != static_cast<ssize_t>(sizeof starter)) starter = -1;
  ::close(fds[0]);
  if (starter > 0) StrangersEndWithTheirTest::Note(starter);
  // life[1] stays open for the program's life: its end is the stranger's
  return starter;
}

// Ends a process the test started when the object goes, whatever path the
// test took: asked with SIGTERM, killed when it has not ended after the grace
// time. With group, the whole process group the process leads.
class EndOnExit {
 public:
  explicit EndOnExit(pid_t pid = 0, bool group = false, int graceMs = 5000)
      : pid_(pid), group_(group), graceMs_(graceMs) {}
  EndOnExit(const EndOnExit&) = delete;
  EndOnExit& operator=(const EndOnExit&) = delete;
  ~EndOnExit() { End(); }
  void Watch(pid_t pid) { pid_ = pid; }
  // The test saw it end (and may have reaped it): nothing left to do.
  void Release() { pid_ = 0; }
  void End() {
    if (pid_ <= 0) return;
    const pid_t target = group_ ? -pid_ : pid_;
    if (Running(pid_)) {
      ::kill(target, SIGTERM);
      if (!EndsWithin(pid_, graceMs_)) ::kill(target, SIGKILL);
      EndsWithin(pid_, kRunWaitMs);
    } else if (group_) {
      ::kill(target, SIGKILL);  // what it started may outlive it
    }
    pid_ = 0;
  }

 private:
  pid_t pid_;
  bool group_;
  int graceMs_;
};

}  // namespace kx::testutil
