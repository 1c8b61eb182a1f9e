#include "platform/process.h"

#include "platform/pathcase.h"
#include "platform/pathjoin.h"
#include "platform/textutil.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

extern char** environ;

namespace kx {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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
  int pid = 0;
  bool ended = false;
  int exitCode = -1;
  bool hasWaiter = false;
  bool ownGroup = false;  // leads a process group of its own
};

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}

std::map<std::uint32_t, std::shared_ptr<ChildRecord>>& Table() {
  static std::map<std::uint32_t, std::shared_ptr<ChildRecord>> t;
  return t;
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
  while (i < n && IsBlank(line[i])) ++i;
  if (i >= n) return args;
  // The program: ends at the next quote, or at the first blank.
  std::string prog;
  if (line[i] == '"') {
    ++i;
    while (i < n && line[i] != '"') prog += line[i++];
    if (i < n) ++i;
  } else {
    while (i < n && !IsBlank(line[i])) prog += line[i++];
  }
  args.push_back(prog);
  while (i < n && IsBlank(line[i])) ++i;
  if (i >= n) return args;

  std::string cur;
  int qcount = 0;  // quotes seen in the current run; odd = inside quotes
  int bcount = 0;  // backslashes just before the current character
  while (i < n) {
    const char c = line[i];
    if (IsBlank(c) && qcount == 0) {
      args.push_back(cur);
      cur.clear();
      bcount = 0;
      while (i < n && IsBlank(line[i])) ++i;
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

std::string FindProgramFile(const std::string& name, const std::vector<std::string>& extraFolders) {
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

std::string FindProgramInFolder(const std::string& folder, const std::string& name) {
  std::string base = name;
  if (base.size() > 4 && SameTextAscii(std::string_view(base).substr(base.size() - 4), ".exe"))
    base.resize(base.size() - 4);
  if (base.empty() || base.find('/') != std::string::npos) return {};
  return MakeAbsolute(FindExecutableIn(folder, base));
}

bool SpawnChild(const std::string& program, const std::vector<std::string>& argv,
                const std::string& folder, ChildProcess& child, int& errorCode,
                bool ownGroup) {
  errorCode = 0;
  if (program.empty()) {
    errorCode = ENOENT;
    return false;
  }
  const std::string exe = MakeAbsolute(program);
  std::vector<std::string> args = argv;
  if (args.empty()) args.push_back(program);
  std::vector<char*> cargv;
  cargv.reserve(args.size() + 1);
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  if ((errorCode = posix_spawn_file_actions_init(&fa)) != 0) return false;
  if ((errorCode = posix_spawnattr_init(&attr)) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    return false;
  }
  // The child starts clean: default signal handling, nothing blocked, and no
  // descriptor of ours beyond the standard three.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (ownGroup) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());

  std::lock_guard<std::mutex> lock(TableMutex());
  pid_t pid = 0;
  errorCode = ::posix_spawn(&pid, exe.c_str(), &fa, &attr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (errorCode != 0) return false;

  auto rec = std::make_shared<ChildRecord>();
  rec->pid = pid;
  rec->ownGroup = ownGroup;
  try {
    std::thread(WaitForChild, rec).detach();
    rec->hasWaiter = true;
  } catch (...) {
    rec->hasWaiter = false;  // the polls reap it instead
  }
  const std::uint32_t h = NextHandle();
  Table()[h] = rec;
  child.handle = h;
  child.pid = pid;
  return true;
}

bool ChildHasEnded(std::uint32_t handle, int* exitCode) {
  std::lock_guard<std::mutex> lock(TableMutex());
  for (auto& [h, rec] : Table()) ReapWithoutWaiting(*rec);
  auto it = Table().find(handle);
  if (it == Table().end()) {
    if (exitCode) *exitCode = -1;
    return true;
  }
  if (!it->second->ended) return false;
  if (exitCode) *exitCode = it->second->exitCode;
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

bool SignalChildGroup(std::uint32_t handle, bool kill) {
  const std::shared_ptr<ChildRecord> rec = GroupLeader(handle);
  if (!rec) return false;
  // The group outlives its leader while any member runs, and its number is not
  // given to a new process before the last member is gone.
  ::kill(-rec->pid, kill ? SIGKILL : SIGTERM);
  return true;
}

bool ChildGroupGone(std::uint32_t handle) {
  const std::shared_ptr<ChildRecord> rec = GroupLeader(handle);
  if (!rec) return true;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    ReapWithoutWaiting(*rec);
  }
  return ::kill(-rec->pid, 0) != 0 && errno == ESRCH;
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

std::string SystemErrorMessage(int errorCode) {
  char buf[512];
  buf[0] = '\0';
  const char* msg = ::strerror_r(errorCode, buf, sizeof buf);
  return msg ? std::string(msg) : std::string();
}

bool OpenWithDesktop(const std::string& target) {
  const std::string opener = FindProgramFile("xdg-open", {});
  if (opener.empty()) return false;
  ChildProcess child;
  int err = 0;
  // A name starting with '-' would be read as an option of the opener.
  const std::string arg = !target.empty() && target.front() == '-' ? "./" + target : target;
  if (!SpawnChild(opener, {"xdg-open", arg}, "", child, err)) return false;
  ReleaseChild(child.handle);
  return true;
}

}  // namespace kx
