// A console program run in a folder as a terminal starts it, for the tests
// that read what it says.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/killedsave.h"

namespace kx::testutil {

struct ConsoleRan {
  int code = -1;
  std::string said;
};

// args run in folder: its error stream kept, with its terminal output when
// terminalToo; TEMP unset when withoutTemp. A kill of it by the save-kill
// shim is passed on to this process, as the kill tests expect.
inline ConsoleRan RunConsoleIn(const std::string& folder, const std::vector<std::string>& args, bool terminalToo,
                               bool withoutTemp) {
  ConsoleRan r;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (terminalToo) {
      ::dup2(fds[1], 1);
    } else if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) {
      ::dup2(null, 1);
    }
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    if (withoutTemp) ::unsetenv("TEMP");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (::chdir(folder.c_str()) == 0) ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    r.said.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status) && KilledSaveTarget() != nullptr) ::raise(WTERMSIG(status));
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace kx::testutil
