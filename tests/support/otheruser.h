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
#include <functional>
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

// Runs work in a process of its own, as member with group as its only group
// when member is not 0, else as this user; what work says goes to said. True
// when work returned true.
inline bool AsMember(uid_t member, gid_t group, const std::function<bool(std::string&)>& work, std::string& said) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return false;
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    const gid_t groups[] = {group};
    if (member != 0 && (::setgroups(1, groups) != 0 || ::setgid(group) != 0 || ::setuid(member) != 0)) ::_exit(2);
    std::string words;
    const bool ok = work(words);
    for (std::size_t done = 0; done < words.size();) {
      const ssize_t n = ::write(pipeFds[1], words.data() + done, words.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(ok ? 0 : 1);
  }
  ::close(pipeFds[1]);
  said.clear();
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kx::testutil
