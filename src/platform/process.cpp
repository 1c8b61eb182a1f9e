#include "platform/process.h"

#include "platform/msgchannel.h"

#include "platform/pathcase.h"
#include "platform/pathjoin.h"
#include "platform/readfile.h"
#include "platform/shellword.h"
#include "platform/sysinfo.h"
#include "platform/textutil.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

KX_DOOR_FUNCTION("the launcher, whose keeper reads /proc after fork, where nothing may allocate")

extern char** environ;

namespace kx {

namespace {

bool ProcessBlank(char c) { return c == ' ' || c == '\t'; }

bool IsExecutableFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Exact name first, then any entry equal without regard to case.
std::string FindExecutableIn(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty()) return {};
  const std::string exact = JoinPath(folder, name);
  if (IsExecutableFile(exact)) return exact;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return {};
  std::vector<std::string> hits;
  while (const dirent* e = ::readdir(d))
    if (SameTextAscii(e->d_name, name)) hits.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(hits.begin(), hits.end());
  for (const auto& h : hits) {
    const std::string p = JoinPath(folder, h);
    if (IsExecutableFile(p)) return p;
  }
  return {};
}

std::string MakeAbsolute(const std::string& p) {
  if (p.empty() || p.front() == '/') return p;
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return p;
  return JoinPath(buf, p);
}

// One record per started child. Its waiter thread is the only one that reaps
// the pid, so the pid cannot be reused while the record can still see it.
struct ChildRecord {
  int pid = 0;     // the process waited for: a computation's keeper
  int jobPid = 0;  // the program started, the leader of its own group
  bool ended = false;
  int exitCode = -1;
  int signal = 0;  // the signal that ended the child itself, 0 when it exited
  bool hasWaiter = false;
  bool ownGroup = false;  // leads a process group of its own
  // The processes below the leader seen when the group was signalled, by pid
  // and start time: one that left the group is still ended with it.
  std::vector<std::pair<int, unsigned long long>> tree;
};

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}

std::map<std::uint32_t, std::shared_ptr<ChildRecord>>& Table() {
  static std::map<std::uint32_t, std::shared_ptr<ChildRecord>> t;
  return t;
}

// Told when a waiter has seen its child end.
std::condition_variable& EndedSignal() {
  static std::condition_variable c;
  return c;
}

std::uint32_t NextHandle() {
  static std::uint32_t next = 0;
  do {
    ++next;
  } while (next == 0 || Table().count(next) != 0);
  return next;
}

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void WaitForChild(std::shared_ptr<ChildRecord> rec) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(rec->pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  std::lock_guard<std::mutex> lock(TableMutex());
  rec->ended = true;
  rec->exitCode = r == rec->pid ? DecodeStatus(status) : -1;
  rec->signal = r == rec->pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  EndedSignal().notify_all();
}

// Without a waiter thread the poll reaps; called under the table lock.
void ReapWithoutWaiting(ChildRecord& rec) {
  if (rec.ended || rec.hasWaiter) return;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(rec.pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == rec.pid) {
    rec.ended = true;
    rec.exitCode = DecodeStatus(status);
    rec.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  } else if (r < 0) {
    rec.ended = true;
    rec.exitCode = -1;
  }
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && ProcessBlank(line[i])) ++i;
  if (i >= n) return args;
  // The program: ends at the next quote, or at the first blank.
  std::string prog;
  if (line[i] == '"') {
    ++i;
    while (i < n && line[i] != '"') prog += line[i++];
    if (i < n) ++i;
  } else {
    while (i < n && !ProcessBlank(line[i])) prog += line[i++];
  }
  args.push_back(prog);
  while (i < n && ProcessBlank(line[i])) ++i;
  if (i >= n) return args;

  std::string cur;
  int qcount = 0;  // quotes seen in the current run; odd = inside quotes
  int bcount = 0;  // backslashes just before the current character
  while (i < n) {
    const char c = line[i];
    if (ProcessBlank(c) && qcount == 0) {
      args.push_back(cur);
      cur.clear();
      bcount = 0;
      while (i < n && ProcessBlank(line[i])) ++i;
      if (i >= n) return args;
      continue;
    }
    if (c == '\\') {
      cur += c;
      ++bcount;
      ++i;
    } else if (c == '"') {
      if ((bcount & 1) == 0) {
        cur.resize(cur.size() - bcount / 2);
        ++qcount;
      } else {
        cur.resize(cur.size() - bcount / 2 - 1);
        cur += '"';
      }
      ++i;
      bcount = 0;
      while (i < n && line[i] == '"') {
        if (++qcount == 3) {
          cur += '"';
          qcount = 0;
        }
        ++i;
      }
      if (qcount == 2) qcount = 0;
    } else {
      cur += c;
      bcount = 0;
      ++i;
    }
  }
  args.push_back(cur);
  return args;
}

std::string QuoteCommandLineArg(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  std::size_t bs = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++bs;
      continue;
    }
    if (c == '"') {
      out.append(bs * 2 + 1, '\\');
      out += '"';
    } else {
      out.append(bs, '\\');
      out += c;
    }
    bs = 0;
  }
  out.append(bs * 2, '\\');
  out += '"';
  return out;
}

std::string FindProgramFile(ProgramToStart program, const std::vector<std::string>& extraFolders) {
  const std::string name(program.View());
  if (name.empty()) return {};
  std::string folder;
  std::string base = name;
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    folder = slash == 0 ? "/" : name.substr(0, slash);
    base = name.substr(slash + 1);
  }
  if (base.size() > 4 && SameTextAscii(std::string_view(base).substr(base.size() - 4), ".exe"))
    base.resize(base.size() - 4);
  if (base.empty()) return {};

  // A name with a folder names that one file, as Windows takes it: no search,
  // so a missing program is never replaced by one of the same name elsewhere.
  if (!folder.empty()) return MakeAbsolute(FindExecutableIn(folder, base));
  std::vector<std::string> folders;
  for (const auto& f : extraFolders)
    if (!f.empty()) folders.push_back(f);
  if (const char* path = std::getenv("PATH")) {
    std::string_view p(path);
    std::size_t pos = 0;
    while (pos <= p.size()) {
      std::size_t colon = p.find(':', pos);
      if (colon == std::string_view::npos) colon = p.size();
      if (colon > pos) folders.emplace_back(p.substr(pos, colon - pos));
      pos = colon + 1;
    }
  }
  for (const auto& f : folders) {
    const std::string hit = FindExecutableIn(f, base);
    if (!hit.empty()) return MakeAbsolute(hit);
  }
  return {};
}

std::string FindProgramInFolder(const std::string& folder, ProgramToStart name) {
  std::string base(name.View());
  if (base.size() > 4 && SameTextAscii(std::string_view(base).substr(base.size() - 4), ".exe"))
    base.resize(base.size() - 4);
  if (base.empty() || base.find('/') != std::string::npos) return {};
  return MakeAbsolute(FindExecutableIn(folder, base));
}

namespace {

// The first bytes of the file at path, up to 200 ("" when it cannot be
// read): a program's mark, or a script's interpreter.
std::string FirstBytesOf(const std::string& path) {
  const int fd = OpenToRead(path, ReadHow::NoWait);
  if (fd < 0) return {};
  char head[200];
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return n > 0 ? std::string(head, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string ScriptInterpreter(std::string_view head) {
  if (head.substr(0, 2) != "#!") return {};
  // to its end where the text has no newline: substr takes no more than there is
  const std::string_view line = head.substr(2, head.find('\n') - 2);
  const std::size_t from = line.find_first_not_of(" \t"), to = line.find_last_not_of(" \t\r");
  return from == std::string_view::npos ? std::string() : std::string(line.substr(from, to - from + 1));
}

std::string StartFailedWhy(const std::string& exe, int errorCode) {
  // A script whose interpreter is not there is told as such, not as missing itself.
  const std::string interpreter = errorCode == ENOENT ? ScriptInterpreter(FirstBytesOf(exe)) : std::string();
  if (!interpreter.empty()) return "the interpreter its first line names, " + interpreter + ", is not there";
  if (errorCode == ENOEXEC) return "it is neither a program nor a script whose first line names its interpreter (#!)";
  return SystemErrorMessage(errorCode);
}

std::string NotRunnableWhy(const std::string& name, const std::string& curDir) {
  std::filesystem::path p(name);
  if (!p.is_absolute()) p = std::filesystem::path(curDir.empty() ? std::string(".") : curDir) / p;
  const std::string full = p.lexically_normal().string();
  struct stat sb{};
  if (::stat(p.c_str(), &sb) != 0)
    return errno == EACCES ? "you may not enter the folder " + p.parent_path().lexically_normal().string() +
                                 ", which holds it"
                           : std::string();
  if (S_ISDIR(sb.st_mode)) return full + " is a folder";
  if (!S_ISREG(sb.st_mode)) return full + " is no file a program is run from";
  if ((sb.st_mode & 0111) != 0) {
    struct statvfs v{};
    if (::statvfs(p.c_str(), &v) == 0 && (v.f_flag & ST_NOEXEC) != 0)
      return full + " is on a disk mounted so that no program runs from it (noexec)";
    if (sb.st_uid != ::geteuid())
      return full + " belongs to " + UserNameOf(sb.st_uid) + ", who has not let you run it";
  }
  const std::string head = FirstBytesOf(p.string());
  if (head.rfind("\x7f" "ELF", 0) == 0) return full + " has no permission to run (chmod +x it)";
  const std::string interpreter = ScriptInterpreter(head);
  return full + " has no permission to run (chmod +x it, or name its interpreter first: " +
         (interpreter.empty() ? std::string("sh") : interpreter) + " " + ShellWord(name) + ")";
}

namespace {

// What the spawning thread needs, all made before the fork: the child may
// only make async-signal-safe calls between fork and exec.
struct SpawnRequest {
  const char* exe = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* folder = nullptr;  // null: stay
  const SpawnOptions* options = nullptr;
  ChildKind kind = ChildKind::Computation;
  pid_t pid = -1;     // the child: a window itself, a computation's keeper
  pid_t jobPid = -1;  // the program started
  int errorCode = 0;
};

// The error pipe carries ints: a job's pid (from its keeper), or an errno
// value, negated, from whichever side failed.
void SendOnPipe(int pipeFd, int value) {
  ssize_t r;
  do {
    r = ::write(pipeFd, &value, sizeof value);
  } while (r < 0 && errno == EINTR);
}

[[noreturn]] void ChildFails(int pipeFd, int code) {
  SendOnPipe(pipeFd, -code);
  ::_exit(127);
}

// Puts a descriptor at a standard stream's place, open across exec.
bool PlaceStream(int from, int to) {
  if (from < 0) return true;
  if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
  return ::dup2(from, to) == to;
}

// Runs in the child after fork.
[[noreturn]] void ChildSide(const SpawnRequest& rq, pid_t starter, int pipeFd) {
  const SpawnOptions& o = *rq.options;
  if (rq.kind == ChildKind::Computation) {
    // Killed when the starting thread (one that lives as long as the process)
    // ends; a starter that has ended already is noticed here.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ChildFails(pipeFd, errno);
    if (::getppid() != starter) ::_exit(127);
    if (o.ownGroup && ::setpgid(0, 0) != 0) ChildFails(pipeFd, errno);
  } else if (::setsid() < 0) {
    ChildFails(pipeFd, errno);
  }
  if (!PlaceStream(o.stdinFd, 0) || !PlaceStream(o.stdoutFd, 1) || !PlaceStream(o.stderrFd, 2))
    ChildFails(pipeFd, errno);
  if (rq.folder != nullptr && ::chdir(rq.folder) != 0) ChildFails(pipeFd, errno);
  // Nothing of ours beyond the standard three goes on; the error pipe closes
  // itself at a successful exec.
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    const int maxFd = static_cast<int>(::sysconf(_SC_OPEN_MAX));
    for (int fd = 3; fd < maxFd; ++fd)
      if (fd != pipeFd) ::close(fd);
  }
  struct sigaction dfl;
  ::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(rq.exe, rq.argv, rq.envp);
  ChildFails(pipeFd, errno);
}

// The keeper of a computation: a forked copy of the starter that runs no
// code of the starter's (only system calls, as after any fork of a process
// with threads) and is the parent of the job's first process and, as a
// subreaper, of every process of the job whose parent ends, in whatever group
// or session it put itself. So the job's whole tree stays below it, and it
// ends that tree when the starter ends, however that ends, and when the
// job's first process ends.

// The parent of a process from /proc/PID/stat, 0 when it is gone or has ended.
pid_t KeeperParentOf(const char* pidName) {
  char path[64] = "/proc/";
  std::size_t at = 6;
  for (const char* c = pidName; *c != '\0' && at < sizeof path - 8; ++c) path[at++] = *c;
  std::memcpy(path + at, "/stat", 6);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[512];
  ssize_t n;
  do {
    n = ::read(fd, buf, sizeof buf - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  const char* p = nullptr;
  for (const char* c = buf; *c != '\0'; ++c)  // the name may hold anything: the last ')'
    if (*c == ')') p = c;
  if (p == nullptr || p[1] != ' ' || p[2] == '\0' || p[3] != ' ') return 0;
  if (p[2] == 'Z' || p[2] == 'X') return 0;
  pid_t parent = 0;
  for (const char* c = p + 4; *c >= '0' && *c <= '9'; ++c) parent = parent * 10 + (*c - '0');
  return parent;
}

// Signals every process below the keeper that a walk of /proc finds (its
// children first, then theirs), as far as the walk's room goes; true when
// any was found.
bool KeeperSignalTree(pid_t keeper, int sig) {
  static pid_t tree[4096];
  std::size_t count = 0;
  bool grew = true;
  for (int pass = 0; grew && pass < 64; ++pass) {
    grew = false;
    const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) break;
    alignas(8) char buf[8192];
    for (;;) {
      const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
      if (n <= 0) break;
      for (long off = 0; off < n;) {
        const char* rec = buf + off;
        unsigned short len;
        std::memcpy(&len, rec + 16, sizeof len);
        const char* name = rec + 19;
        off += len;
        if (name[0] < '1' || name[0] > '9') continue;
        pid_t pid = 0;
        bool digits = true;
        for (const char* c = name; *c != '\0'; ++c) {
          if (*c < '0' || *c > '9') digits = false;
          pid = pid * 10 + (*c - '0');
        }
        if (!digits) continue;
        bool known = false;
        for (std::size_t i = 0; i < count && !known; ++i) known = tree[i] == pid;
        if (known) continue;
        const pid_t parent = KeeperParentOf(name);
        bool below = parent == keeper;
        for (std::size_t i = 0; i < count && !below; ++i) below = tree[i] == parent;
        if (!below || count == sizeof tree / sizeof tree[0]) continue;
        tree[count++] = pid;
        ::kill(pid, sig);
        grew = true;
      }
    }
    ::close(dir);
  }
  return count != 0;
}

// Kills what is below the keeper until nothing is: a killed process's
// children come to the keeper and are killed in their turn.
void KeeperKillAll(pid_t keeper, pid_t job, int& jobStatus, bool& jobEnded) {
  for (;;) {
    KeeperSignalTree(keeper, SIGKILL);
    int status = 0;
    const pid_t r = ::waitpid(-1, &status, 0);
    if (r < 0 && errno == ECHILD) return;
    if (r == job) {
      jobStatus = status;
      jobEnded = true;
    }
  }
}

long long KeeperNowMs() {
  struct timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// How long the processes a job leaves behind at its end have to end on the
// polite signal.
constexpr long long kLeftBehindGraceMs = 2000;

[[noreturn]] void KeeperSide(const SpawnRequest& rq, pid_t starter, int pipeFd) {
  struct sigaction dfl;
  ::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  // Every signal waits to be taken; SIGTERM is the starter's end.
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) ChildFails(pipeFd, errno);
  if (::getppid() != starter) ::_exit(127);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) ChildFails(pipeFd, errno);
  const pid_t keeper = ::getpid();
  const pid_t job = ::fork();
  if (job == 0) ChildSide(rq, keeper, pipeFd);
  if (job < 0) ChildFails(pipeFd, errno);
  // The group exists when the starter hears of the job.
  if (rq.options->ownGroup) ::setpgid(job, job);
  // Nothing of the starter's stays open here: a pipe's reader would never see
  // its end, a lock would outlive its holder.
  if ((pipeFd > 0 && ::syscall(SYS_close_range, 0u, static_cast<unsigned>(pipeFd - 1), 0u) != 0) ||
      ::syscall(SYS_close_range, static_cast<unsigned>(pipeFd + 1), ~0u, 0u) != 0) {
    const int maxFd = static_cast<int>(::sysconf(_SC_OPEN_MAX));
    for (int fd = 0; fd < maxFd; ++fd)
      if (fd != pipeFd) ::close(fd);
  }
  SendOnPipe(pipeFd, job);
  ::close(pipeFd);
  // Never a process that works in a user's folder.
  if (::chdir("/") != 0) {
  }

  int jobStatus = 0;
  bool jobEnded = false;
  long long graceEnds = -1;  // set once the job's first process has ended
  for (;;) {
    if (::getppid() != starter) {
      KeeperKillAll(keeper, job, jobStatus, jobEnded);
      break;
    }
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(-1, &status, WNOHANG)) > 0)
      if (r == job) {
        jobStatus = status;
        jobEnded = true;
      }
    if (r < 0 && errno == ECHILD) break;
    if (jobEnded && graceEnds < 0) {
      // What the job leaves behind is asked to end, then made to.
      KeeperSignalTree(keeper, SIGTERM);
      graceEnds = KeeperNowMs() + kLeftBehindGraceMs;
    }
    if (graceEnds >= 0) {
      const long long left = graceEnds - KeeperNowMs();
      if (left <= 0) {
        KeeperKillAll(keeper, job, jobStatus, jobEnded);
        break;
      }
      struct timespec wait = {static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
      ::sigtimedwait(&all, nullptr, &wait);
    } else {
      ::sigwaitinfo(&all, nullptr);
    }
  }
  if (jobEnded && WIFSIGNALED(jobStatus)) {
    // The job's end by a signal is told as the keeper's own: an exit code
    // of 128 + N is what a job says when a program it ran was ended so.
    const int sig = WTERMSIG(jobStatus);
    const struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::raise(sig);
    ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
  }
  ::_exit(!jobEnded ? 128 + SIGKILL : DecodeStatus(jobStatus));
}

void ForkRequest(SpawnRequest& rq) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    rq.errorCode = errno;
    return;
  }
  const bool kept = rq.kind == ChildKind::Computation;
  const pid_t starter = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (kept) KeeperSide(rq, starter, fds[1]);
    ChildSide(rq, starter, fds[1]);
  }
  ::close(fds[1]);
  if (pid < 0) {
    rq.errorCode = errno;
    ::close(fds[0]);
    return;
  }
  const auto readInt = [&](int& value) {
    ssize_t n;
    do {
      n = ::read(fds[0], &value, sizeof value);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof value);
  };
  // A computation's keeper names the job's first process, which then reports
  // like any child: nothing when its program runs, an errno when it failed.
  int job = pid, code = 0;
  bool failed = false;
  if (kept) {
    if (!readInt(job)) {
      failed = true;  // the keeper ended before it started anything
    } else if (job <= 0) {
      failed = true;
      code = -job;
    }
  }
  if (!failed && readInt(code)) {
    failed = true;
    code = -code;
  }
  ::close(fds[0]);
  if (failed) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    rq.errorCode = code > 0 ? code : ECHILD;
    return;
  }
  rq.pid = pid;
  rq.jobPid = job;
}

// The thread every child is forked from. A child's death signal follows the
// thread that forked it, not the process, so that thread must never end
// before the process does; it is made once per process (a forked copy of
// this process makes its own) and never destroyed.
class Spawner {
 public:
  static Spawner& Get() {
    static std::mutex made;
    static Spawner* current = nullptr;
    std::lock_guard<std::mutex> lock(made);
    if (current == nullptr || current->owner_ != ::getpid()) current = new Spawner();
    return *current;
  }

  void Run(SpawnRequest& rq) {
    std::unique_lock<std::mutex> lock(m_);
    idle_.wait(lock, [this] { return pending_ == nullptr; });
    pending_ = &rq;
    done_ = false;
    wake_.notify_all();
    finished_.wait(lock, [this] { return done_; });
    pending_ = nullptr;
    idle_.notify_all();
  }

 private:
  Spawner() : owner_(::getpid()) { std::thread([this] { Loop(); }).detach(); }

  void Loop() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      wake_.wait(lock, [this] { return pending_ != nullptr && !done_; });
      ForkRequest(*pending_);
      done_ = true;
      finished_.notify_all();
    }
  }

  const pid_t owner_;
  std::mutex m_;
  std::condition_variable wake_, finished_, idle_;
  SpawnRequest* pending_ = nullptr;
  bool done_ = false;
};

}  // namespace

bool SpawnChild(ChildKind kind, ProgramToStart program, const std::vector<std::string>& argv,
                const SpawnOptions& options, ChildProcess& child, int& errorCode) {
  errorCode = 0;
  if (program.View().empty()) {
    errorCode = ENOENT;
    return false;
  }
  const std::string exe = MakeAbsolute(std::string(program.View()));
  std::vector<std::string> args = argv;
  if (args.empty()) args.push_back(std::string(program.View()));
  std::vector<char*> cargv;
  cargv.reserve(args.size() + 1);
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  // A window carries no mark of a run, not even its starter's own.
  const std::string markName = std::string(kStartedByVariable) + "=";
  // A child whose session gives no runtime folder gets one, so that its
  // libraries make none of their own in its temporary folder (a model's work
  // folder, under Morlane).
  const std::string runtimeName = "XDG_RUNTIME_DIR=", runtime = RuntimeFolderToProvide();
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view v(*e);
    if (v.rfind(markName, 0) == 0 || (!runtime.empty() && v.rfind(runtimeName, 0) == 0)) continue;
    env.emplace_back(*e);
  }
  if (!runtime.empty()) env.push_back(runtimeName + runtime);
  if (kind == ChildKind::Computation) env.push_back(markName + std::to_string(::getpid()));
  std::vector<char*> cenv;
  cenv.reserve(env.size() + 1);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  SpawnRequest rq;
  rq.exe = exe.c_str();
  rq.argv = cargv.data();
  rq.envp = cenv.data();
  rq.folder = options.folder.empty() ? nullptr : options.folder.c_str();
  rq.options = &options;
  rq.kind = kind;

  // The table lock is held from the start until the record is in, so that no
  // poll reaps the new pid before it has a record.
  std::lock_guard<std::mutex> lock(TableMutex());
  Spawner::Get().Run(rq);
  if (rq.pid <= 0) {
    errorCode = rq.errorCode != 0 ? rq.errorCode : ECHILD;
    return false;
  }
  auto rec = std::make_shared<ChildRecord>();
  rec->pid = rq.pid;
  rec->jobPid = rq.jobPid;
  rec->ownGroup = kind == ChildKind::Computation && options.ownGroup;
  try {
    std::thread(WaitForChild, rec).detach();
    rec->hasWaiter = true;
  } catch (...) {
    rec->hasWaiter = false;  // the polls reap it instead
  }
  const std::uint32_t h = NextHandle();
  Table()[h] = rec;
  child.handle = h;
  child.pid = rq.jobPid;
  return true;
}

bool SpawnChild(ChildKind kind, ProgramToStart program, const std::vector<std::string>& argv,
                const std::string& folder, ChildProcess& child, int& errorCode,
                bool ownGroup) {
  SpawnOptions o;
  o.folder = folder;
  o.ownGroup = ownGroup;
  return SpawnChild(kind, program, argv, o, child, errorCode);
}

int WaitChild(std::uint32_t handle) {
  std::unique_lock<std::mutex> lock(TableMutex());
  auto it = Table().find(handle);
  if (it == Table().end()) return -1;
  const std::shared_ptr<ChildRecord> rec = it->second;
  if (!rec->hasWaiter) {
    while (!rec->ended) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      lock.lock();
      ReapWithoutWaiting(*rec);
    }
  } else {
    EndedSignal().wait(lock, [&rec] { return rec->ended; });
  }
  Table().erase(handle);
  return rec->exitCode;
}

bool ChildHasEnded(std::uint32_t handle, int* exitCode, int* signal) {
  std::lock_guard<std::mutex> lock(TableMutex());
  for (auto& [h, rec] : Table()) ReapWithoutWaiting(*rec);
  auto it = Table().find(handle);
  if (signal) *signal = 0;
  if (it == Table().end()) {
    if (exitCode) *exitCode = -1;
    return true;
  }
  if (!it->second->ended) return false;
  if (exitCode) *exitCode = it->second->exitCode;
  if (signal) *signal = it->second->signal;
  return true;
}

namespace {

std::shared_ptr<ChildRecord> GroupLeader(std::uint32_t handle) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Table().find(handle);
  if (it == Table().end() || !it->second->ownGroup) return nullptr;
  return it->second;
}

}  // namespace

namespace {

struct ProcStat {
  int ppid = 0;
  char state = 0;
  unsigned long long start = 0;  // clock ticks since boot: tells a reused pid
};

bool ReadProcStat(int pid, ProcStat& out) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buf[1024];
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The program's name may hold blanks and parentheses: the fields follow the last ')'.
  const char* p = std::strrchr(buf, ')');
  if (p == nullptr) return false;
  int pgrp = 0, session = 0, tty = 0, tpgid = 0;
  unsigned flags = 0;
  unsigned long minflt = 0, cminflt = 0, majflt = 0, cmajflt = 0, utime = 0, stime = 0;
  long cutime = 0, cstime = 0, priority = 0, nice = 0, threads = 0, itreal = 0;
  return std::sscanf(p + 1, " %c %d %d %d %d %d %u %lu %lu %lu %lu %lu %lu %ld %ld %ld %ld %ld %ld %llu",
                     &out.state, &out.ppid, &pgrp, &session, &tty, &tpgid, &flags, &minflt, &cminflt, &majflt,
                     &cmajflt, &utime, &stime, &cutime, &cstime, &priority, &nice, &threads, &itreal,
                     &out.start) == 20;
}

// A remembered process that still runs (a zombie has ended).
bool StillRuns(const std::pair<int, unsigned long long>& p) {
  ProcStat st;
  return ReadProcStat(p.first, st) && st.start == p.second && st.state != 'Z';
}

// Adds to the record every process now below its leader or below a process
// it remembers, whatever group or session it went to.
void RememberTree(ChildRecord& rec) {
  std::map<int, std::vector<std::pair<int, unsigned long long>>> children;
  if (DIR* d = ::opendir("/proc")) {
    while (const dirent* e = ::readdir(d)) {
      char* end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      ProcStat st;
      if (end == e->d_name || *end != '\0' || !ReadProcStat(static_cast<int>(pid), st)) continue;
      children[st.ppid].emplace_back(static_cast<int>(pid), st.start);
    }
    ::closedir(d);
  }
  // An ended leader's number may be another process's by now.
  std::vector<int> roots;
  if (!rec.ended) roots.push_back(rec.pid);
  for (const auto& p : rec.tree)
    if (StillRuns(p)) roots.push_back(p.first);
  while (!roots.empty()) {
    const int parent = roots.back();
    roots.pop_back();
    for (const auto& child : children[parent])
      if (std::find(rec.tree.begin(), rec.tree.end(), child) == rec.tree.end()) {
        rec.tree.push_back(child);
        roots.push_back(child.first);
      }
  }
}

}  // namespace

bool SignalChildGroup(std::uint32_t handle, bool kill) {
  const std::shared_ptr<ChildRecord> rec = GroupLeader(handle);
  if (!rec) return false;
  const int sig = kill ? SIGKILL : SIGTERM;
  std::lock_guard<std::mutex> lock(TableMutex());
  // Taken before the group is signalled, while the parents still tell who is
  // whose: a program that put itself in a group or session of its own (a
  // daemon a converter starts) is no less part of the run.
  RememberTree(*rec);
  // The group outlives its leader while any member runs, and its number is not
  // given to a new process before the last member is gone.
  ::kill(-rec->jobPid, sig);
  for (const auto& p : rec->tree)
    if (StillRuns(p)) ::kill(p.first, sig);
  return true;
}

bool ChildGroupGone(std::uint32_t handle) {
  const std::shared_ptr<ChildRecord> rec = GroupLeader(handle);
  if (!rec) return true;
  std::lock_guard<std::mutex> lock(TableMutex());
  ReapWithoutWaiting(*rec);
  if (::kill(-rec->jobPid, 0) == 0 || errno != ESRCH) return false;
  return std::none_of(rec->tree.begin(), rec->tree.end(), StillRuns);
}

bool EndChildGroup(std::uint32_t handle, int graceMs) {
  if (!SignalChildGroup(handle, false)) return false;
  constexpr int kStepMs = 20;
  for (int waited = 0; waited < graceMs; waited += kStepMs) {
    if (ChildGroupGone(handle)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  }
  SignalChildGroup(handle, true);
  return true;
}

void ReleaseChild(std::uint32_t handle) {
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Table().find(handle);
  if (it == Table().end()) return;
  // A child without a waiter that still runs stays in the table so that later
  // polls reap it; everything else can go.
  if (it->second->ended || it->second->hasWaiter) Table().erase(it);
}

namespace {

void KillOwnGroup(int) {
  ::kill(-::getpgrp(), SIGKILL);
  ::_exit(128 + SIGKILL);
}

}  // namespace

void EndGroupWithStarter() {
  if (::getpgrp() != ::getpid()) return;
  struct sigaction sa;
  ::memset(&sa, 0, sizeof sa);
  sa.sa_handler = KillOwnGroup;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGHUP, &sa, nullptr);
  // Until now the starter's death killed this program alone; from here on it
  // takes the group with it. A starter gone before the swap is noticed too.
  const pid_t starter = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGHUP);
  if (::getppid() != starter) KillOwnGroup(0);
}

namespace {

// The NUL-separated entries of a /proc file.
std::vector<std::string> ProcEntries(const std::string& path) {
  std::vector<std::string> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  std::string cur;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\0') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(c);
    }
  }
  std::fclose(f);
  return out;
}

// The fields of pid's /proc stat line from its state on; "" when it is gone
// or a zombie.
std::string StatAfterName(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "rb");
  if (f == nullptr) return {};
  char buf[1024];
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  const char* close = std::strrchr(buf, ')');  // the name may hold anything
  if (close == nullptr || close[1] == '\0' || close[2] == '\0') return {};
  if (close[2] == 'Z' || close[2] == 'X') return {};
  return close + 2;
}

pid_t ParentOf(pid_t pid) {
  const std::string fields = StatAfterName(pid);
  char state = 0;
  int parent = 0;
  if (std::sscanf(fields.c_str(), "%c %d", &state, &parent) != 2) return 0;
  return parent;
}

bool DescendsFrom(pid_t pid, pid_t ancestor) {
  for (int depth = 0; pid > 1 && depth < 64; ++depth) {
    pid = ParentOf(pid);
    if (pid == ancestor) return true;
  }
  return false;
}

// When pid started (clock ticks since boot), 0 when it is gone or a zombie.
unsigned long long StartedAt(pid_t pid) {
  const std::string fields = StatAfterName(pid);
  if (fields.empty()) return 0;
  // From the state on, the start time is the 20th field.
  const char* p = fields.c_str();
  for (int field = 1; field < 20 && *p != '\0'; ++field) {
    while (*p != '\0' && *p != ' ') ++p;
    while (*p == ' ') ++p;
  }
  return std::strtoull(p, nullptr, 10);
}

// The starter a process's run mark names, 0 when it has none.
pid_t MarkedStarter(pid_t pid) {
  const std::string mark = std::string(kStartedByVariable) + "=";
  for (const std::string& v : ProcEntries("/proc/" + std::to_string(pid) + "/environ"))
    if (v.rfind(mark, 0) == 0) return static_cast<pid_t>(std::atol(v.c_str() + mark.size()));
  return 0;
}

// True when the session that started pid's run is gone: along the marks
// (a run's programs start others in turn), a starter that no longer runs,
// or whose number a later process has taken.
bool RunSessionGone(pid_t pid) {
  unsigned long long started = StartedAt(pid);
  for (int depth = 0; depth < 64; ++depth) {
    const pid_t starter = MarkedStarter(pid);
    if (starter <= 0) return false;
    const unsigned long long at = StartedAt(starter);
    if (at == 0 || at > started) return true;
    pid = starter;
    started = at;
  }
  return false;
}

}  // namespace

std::vector<FolderHolder> ProcessesHoldingFolder(const std::string& folder) {
  std::vector<FolderHolder> out;
  struct stat want;
  if (folder.empty() || ::stat(folder.c_str(), &want) != 0) return out;
  const pid_t self = ::getpid();
  const std::string mark = std::string(kStartedByVariable) + "=";
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return out;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
    if (pid == self) continue;
    const std::string proc = "/proc/" + name;
    // The current folder or one inside it: walk up to the root.
    char buf[4096];
    const ssize_t n = ::readlink((proc + "/cwd").c_str(), buf, sizeof buf - 1);
    if (n <= 0) continue;
    std::string cwd(buf, static_cast<std::size_t>(n));
    bool inside = false;
    while (!cwd.empty() && !inside) {
      struct stat st;
      inside = ::stat(cwd.c_str(), &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino;
      if (cwd == "/") break;
      const std::size_t slash = cwd.rfind('/');
      cwd = slash == 0 ? "/" : cwd.substr(0, slash == std::string::npos ? 0 : slash);
    }
    if (!inside) continue;
    bool ours = false;
    for (const std::string& v : ProcEntries(proc + "/environ")) ours = ours || v.rfind(mark, 0) == 0;
    if (!ours || ParentOf(pid) == 0 || DescendsFrom(pid, self)) continue;
    FolderHolder h;
    h.pid = pid;
    h.runEnded = RunSessionGone(pid);
    const ssize_t m = ::readlink((proc + "/exe").c_str(), buf, sizeof buf - 1);
    if (m > 0) {
      const std::string exe(buf, static_cast<std::size_t>(m));
      h.program = exe.substr(exe.rfind('/') + 1);
    }
    out.push_back(h);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const FolderHolder& a, const FolderHolder& b) { return a.pid < b.pid; });
  return out;
}

std::string SystemErrorMessage(int errorCode) {
  char buf[512];
  buf[0] = '\0';
  const char* msg = ::strerror_r(errorCode, buf, sizeof buf);
  return msg ? std::string(msg) : std::string();
}

std::string SignalText(int sig) {
  const char* name = ::strsignal(sig);
  return "signal " + std::to_string(sig) + (name != nullptr ? std::string(" (") + name + ")" : std::string());
}

bool OpenWithDesktop(const std::string& target, ChildProcess& opener, int& errorCode) {
  const std::string program = FindProgramFile("xdg-open", {});
  if (program.empty()) {
    errorCode = ENOENT;
    return false;
  }
  // A name starting with '-' would be read as an option of the opener.
  const std::string arg = !target.empty() && target.front() == '-' ? "./" + target : target;
  return SpawnChild(ChildKind::Window, program, {"xdg-open", arg}, "", opener, errorCode);
}

bool OpenWithDesktop(const std::string& target) {
  ChildProcess child;
  int err = 0;
  if (!OpenWithDesktop(target, child, err)) return false;
  ReleaseChild(child.handle);
  return true;
}

}  // namespace kx
KX_DOOR_END
