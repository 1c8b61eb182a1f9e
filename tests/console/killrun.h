// A console program run in a folder as a user runs it, and killed, held or
// failed at a chosen system call (kx_faultat, which stops the program at
// that call alone). Its terminal output goes to a file; a command prefix
// (setpriv) runs it as another user. strace stays for what only a trace
// tells: which calls a run makes, in order.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace kx::testutil {

inline std::string Strace() {
  for (const char* p : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// The words that run a program under kx_faultat, which does what inject says
// (signal=KILL, delay_enter=…, error=…) at the when-th call of syscall
// (every call from the when-th on when inject holds its own "when=").
inline std::vector<std::string> TracedAt(const std::string& syscall, int when, const std::string& inject) {
  return {FAULTAT_PATH,
          syscall + ":" + inject + (inject.find("when=") == std::string::npos ? ":when=" + std::to_string(when) : "")};
}

// Starts args in dir with standard output to out (and standard input from
// /dev/null when noInput); the process id, or -1.
inline pid_t SpawnIn(const std::string& dir, std::vector<std::string> args, const std::string& out, bool noInput) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  if (noInput) posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// The exit code, 1000 + the signal that ended it, -1 when it never started
// or -2 when it hung (killed after the test's long bound).
inline int WaitFor(pid_t pid, bool traced) {
  if (pid < 0) return -1;
  int status = 0;
  if (!PollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kRunWaitMs, std::chrono::milliseconds(2))) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
  }
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  // kx_faultat (as strace) passes on the signal that ended the program as
  // 128 + signal.
  if (traced && WEXITSTATUS(status) == 128 + SIGKILL) return 1000 + SIGKILL;
  return WEXITSTATUS(status);
}

// The program kx_faultat started (its one child), or -1 while it has none.
inline pid_t TracedChild(pid_t tracer) {
  const std::string children =
      ReadAll("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children");
  return children.empty() ? -1 : std::stoi(children);
}

// Waits until the program a tracer started is held in a call of number
// syscall (a delay injected there: it stays in it, where a call not held
// passes in a moment); its process id, or -1 when the tracer ended first
// (it went through without the call) or the long bound passed. The tracer
// is left to be waited for.
inline pid_t HeldIn(pid_t tracer, long syscall) {
  pid_t child = -1;
  int steady = 0;
  bool ended = false;
  const bool held = PollUntil([&] {
    // Ended, not yet waited for: the caller waits for it as for any run.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(tracer), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == tracer)
      return ended = true;
    if (child < 0) child = TracedChild(tracer);
    // Read in one call: a stream's buffered read gets nothing from this file.
    char call[32] = {};
    const int fd = child < 0 ? -1 : ::open(("/proc/" + std::to_string(child) + "/syscall").c_str(), O_RDONLY);
    const ssize_t got = fd < 0 ? -1 : ::read(fd, call, sizeof call - 1);
    if (fd >= 0) ::close(fd);
    if (got < 0) child = -1;
    steady = got > 0 && std::string(call).rfind(std::to_string(syscall) + " ", 0) == 0 ? steady + 1 : 0;
    return steady >= 5;
  });
  return held && !ended ? child : -1;
}

}  // namespace kx::testutil
