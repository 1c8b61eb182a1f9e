// Runs a program and does to it, at a chosen call of chosen system calls,
// what a test asks: kills it there, holds it there a while, or fails the
// call with an error. Only those calls stop the program (a seccomp filter
// hands them to this process); all others run at full speed, which a tracer
// stopping at every call cannot give.
//
//   kx_faultat CALLS:ACTION[:when=N[+]] PROGRAM [ARGUMENTS...]
//
// CALLS is one name or several joined by commas ("link,linkat"); "none" as
// the whole first word stops at nothing. ACTION is signal=KILL,
// delay_enter=MICROSECONDS or error=ENAME. when=N acts at the N-th call of
// each call named, when=N+ at the N-th and every later one, no when at every
// call. Calls are counted in
// the program's first thread only; its other threads and its children pass
// (a child left running once this process has ended finds its watched calls
// failing with ENOSYS).
//
// PROGRAM is looked up along PATH. The program never outlives this process:
// nothing else would answer its watched calls.
//
// The exit status is the program's, or 128 + the signal that ended it; 125
// when the words make no sense or the filter cannot be set, 126 when the
// program cannot be run, 127 when there is none of that name.
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Named {
  const char* name;
  int number;
};

// The calls the tests stop at: those a save or a commit makes.
constexpr Named kCalls[] = {
    {"renameat", SYS_renameat}, {"renameat2", SYS_renameat2}, {"rename", SYS_rename},
    {"linkat", SYS_linkat},     {"link", SYS_link},           {"unlinkat", SYS_unlinkat},
    {"unlink", SYS_unlink},     {"fsync", SYS_fsync},         {"fdatasync", SYS_fdatasync},
    {"flock", SYS_flock},       {"fchmod", SYS_fchmod},       {"fchmodat", SYS_fchmodat},
    {"fchown", SYS_fchown},     {"fchownat", SYS_fchownat},   {"pwrite64", SYS_pwrite64},
    {"write", SYS_write},       {"openat", SYS_openat},       {"ftruncate", SYS_ftruncate},
    {"fallocate", SYS_fallocate}, {"mkdirat", SYS_mkdirat},   {"close", SYS_close},
};

constexpr Named kErrors[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EPERM", EPERM},
                             {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"EXDEV", EXDEV},   {"EBUSY", EBUSY},
                             {"EEXIST", EEXIST}, {"ENOENT", ENOENT}, {"EINTR", EINTR},   {"EFBIG", EFBIG},
                             {"EINVAL", EINVAL}, {"ENOSYS", ENOSYS}};

int Lookup(const Named* table, std::size_t n, const std::string& name) {
  for (std::size_t i = 0; i < n; ++i)
    if (name == table[i].name) return table[i].number;
  return -1;
}

struct Plan {
  std::vector<int> calls;
  enum class Act { Kill, Delay, Error } act = Act::Kill;
  long delayUs = 0;
  int error = 0;
  long first = 0;  // 0: every call
  bool onwards = false;
};

std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (std::size_t next; (next = s.find(by, at)) != std::string::npos; at = next + 1) parts.push_back(s.substr(at, next - at));
  parts.push_back(s.substr(at));
  return parts;
}

bool Number(const std::string& s, long& out) {
  if (s.empty() || s.size() > 12) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  out = std::strtol(s.c_str(), nullptr, 10);
  return true;
}

bool Parse(const std::string& spec, Plan& p, std::string& why) {
  if (spec == "none") return true;
  const std::vector<std::string> parts = Split(spec, ':');
  if (parts[0] == "none") return why = "none stands alone", false;
  if (parts.size() < 2 || parts.size() > 3) return why = "expected CALLS:ACTION[:when=N[+]]", false;
  for (const std::string& c : Split(parts[0], ',')) {
    const int nr = Lookup(kCalls, std::size(kCalls), c);
    if (nr < 0) return why = "no such call here: " + c, false;
    p.calls.push_back(nr);
  }
  const std::string& act = parts[1];
  if (act == "signal=KILL") {
    p.act = Plan::Act::Kill;
  } else if (act.rfind("delay_enter=", 0) == 0 && Number(act.substr(12), p.delayUs)) {
    p.act = Plan::Act::Delay;
  } else if (act.rfind("error=", 0) == 0 && (p.error = Lookup(kErrors, std::size(kErrors), act.substr(6))) > 0) {
    p.act = Plan::Act::Error;
  } else {
    return why = "no such action: " + act, false;
  }
  if (parts.size() == 3) {
    std::string when = parts[2];
    if (when.rfind("when=", 0) != 0) return why = "expected when=N[+]: " + when, false;
    when = when.substr(5);
    if (!when.empty() && when.back() == '+') {
      p.onwards = true;
      when.pop_back();
    }
    if (!Number(when, p.first) || p.first < 1) return why = "expected when=N[+] with N from 1: " + parts[2], false;
  }
  return true;
}

// One byte with room for one descriptor beside it, as the listener is handed
// from the child to this process.
struct FdMessage {
  char byte = 'l';
  iovec iov{&byte, 1};
  alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  FdMessage() {
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = room;
    msg.msg_controllen = sizeof room;
  }
  FdMessage(const FdMessage&) = delete;
  FdMessage& operator=(const FdMessage&) = delete;
};

// In the child, before its program: the calls named go to a listener, which
// is handed to the parent over sock. False when the kernel refuses.
bool Filter(const std::vector<int>& calls, int sock) {
  std::vector<sock_filter> code = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (int nr : calls) {
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
  }
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog prog{static_cast<unsigned short>(code.size()), code.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  const int listener =
      static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &prog));
  if (listener < 0) return false;
  FdMessage m;
  cmsghdr* c = CMSG_FIRSTHDR(&m.msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &listener, sizeof(int));
  // The listener and sock close as the program starts: no watched call of
  // this process's own is counted before it.
  return ::sendmsg(sock, &m.msg, 0) == 1;
}

int ReceiveFd(int sock) {
  FdMessage m;
  if (::recvmsg(sock, &m.msg, MSG_CMSG_CLOEXEC) != 1) return -1;
  cmsghdr* c = CMSG_FIRSTHDR(&m.msg);
  if (c == nullptr || c->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
  return fd;
}

// A keeper of the listener, for as long as this process lives: when it
// ends, however it ends, the program is killed before the listener closes.
// Else a held call would come back failed ("function not implemented") and
// the program run on, unwatched, until its parent-death signal came (which a
// change of user also takes away). The end of this process is the keeper's
// end of a pipe; what it returns is the pipe's other end.
int KeepListener(int pidfd, pid_t& keeper) {
  int alive[2];
  if (pidfd < 0 || ::pipe2(alive, O_CLOEXEC) != 0) return -1;
  keeper = ::fork();
  if (keeper == 0) {
    ::close(alive[1]);
    char c = 0;
    while (::read(alive[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    pollfd gone{pidfd, POLLIN, 0};
    while (::poll(&gone, 1, -1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(alive[0]);
  if (keeper < 0) {
    ::close(alive[1]);
    return -1;
  }
  return alive[1];
}

// The status of a child that has ended or is ending.
int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

int StatusOf(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Plan plan;
  std::string why;
  if (argc < 3 || !Parse(argv[1], plan, why)) {
    std::fprintf(stderr, "kx_faultat: %s\nusage: kx_faultat CALLS:ACTION[:when=N[+]] PROGRAM [ARGUMENTS...]\n",
                 why.empty() ? "too few words" : why.c_str());
    return 125;
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    std::perror("kx_faultat: socketpair");
    return 125;
  }
  const pid_t self = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("kx_faultat: fork");
    return 125;
  }
  if (child == 0) {
    ::close(pair[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != self) ::_exit(125);  // it ended before the line above
    if (!plan.calls.empty() && !Filter(plan.calls, pair[1])) {
      std::fprintf(stderr, "kx_faultat: cannot set the filter: %s\n", std::strerror(errno));
      ::_exit(125);
    }
    ::execvp(argv[2], argv + 2);
    // Told to the parent over the socket (a call no filter watches), which
    // says it: a write here could be one of the calls watched.
    const int e = errno;
    (void)!::send(pair[1], &e, sizeof e, MSG_NOSIGNAL);
    ::_exit(127);
  }
  ::close(pair[1]);
  const int listener = plan.calls.empty() ? -1 : ReceiveFd(pair[0]);
  // Nothing more comes when the program has started; its error when not.
  int startError = 0;
  ssize_t got = 0;
  while ((got = ::read(pair[0], &startError, sizeof startError)) < 0 && errno == EINTR) {
  }
  ::close(pair[0]);
  if (got == static_cast<ssize_t>(sizeof startError)) {
    std::fprintf(stderr, "kx_faultat: cannot start %s: %s\n", argv[2], std::strerror(startError));
    if (listener >= 0) ::close(listener);
    Reap(child);
    // a program there whose interpreter is not: it cannot be run
    const bool there = std::strchr(argv[2], '/') != nullptr && ::access(argv[2], F_OK) == 0;
    return startError == ENOENT && !there ? 127 : 126;
  }
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  pid_t keeper = -1;
  const int kept = listener >= 0 ? KeepListener(pidfd, keeper) : -1;
  std::map<int, long> seen;
  for (bool serving = listener >= 0; serving;) {
    pollfd p[2] = {{listener, POLLIN, 0}, {pidfd, POLLIN, 0}};
    if (::poll(p, pidfd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The program ended, or nothing holds the filter any more.
    if ((p[1].revents & POLLIN) || (p[0].revents & (POLLHUP | POLLERR))) break;
    if (!(p[0].revents & POLLIN)) continue;
    seccomp_notif req{};
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &req) != 0) continue;
    seccomp_notif_resp resp{};
    resp.id = req.id;
    resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    if (static_cast<pid_t>(req.pid) == child) {
      const long n = ++seen[req.data.nr];
      const bool now = plan.first == 0 || n == plan.first || (plan.onwards && n > plan.first);
      if (now) switch (plan.act) {
          case Plan::Act::Kill:
            // The call must not run: the kill is pending, so the program
            // ends before it sees this answer.
            ::kill(child, SIGKILL);
            resp.flags = 0;
            resp.error = -EINTR;
            break;
          case Plan::Act::Delay: {
            // Held in the call; let go early only when the program is ended.
            pollfd end{pidfd, POLLIN, 0};
            const timespec hold{plan.delayUs / 1000000, (plan.delayUs % 1000000) * 1000};
            ::ppoll(&end, pidfd >= 0 ? 1 : 0, &hold, nullptr);
            break;
          }
          case Plan::Act::Error:
            resp.flags = 0;
            resp.error = -plan.error;
            break;
        }
    }
    ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &resp);  // gone already when killed
  }
  if (listener >= 0) ::close(listener);
  const int status = Reap(child);
  if (kept >= 0) {
    ::close(kept);
    Reap(keeper);
  }
  return StatusOf(status);
}
