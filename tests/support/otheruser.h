// Whether a test may play a second user: root may, unless the container it
// runs in took away the right to change a process's user; asked of the
// system by trying it, in a process of its own.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kx::testutil {

// True when this process may become nobody (65534); why not in why.
inline bool CanBeAnotherUser(std::string& why) {
  const pid_t pid = ::fork();
  if (pid < 0) {
    why = std::string("no process to try another user in: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 ? 0 : 1);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  why = "this process may not become another user: a test of two users needs root with the right to change its user";
  return false;
}

// A user as the programs' messages name one: the login name, "user id N"
// when the user database has none.
inline std::string UserNameText(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  return pw != nullptr && pw->pw_name != nullptr && *pw->pw_name != '\0' ? std::string(pw->pw_name)
                                                                        : "user id " + std::to_string(uid);
}

}  // namespace kx::testutil
