// The first and last test of a run (a ctest fixture). Every test makes its
// folders under the run's own folder in the build tree (TMPDIR), so that
// even a killed child leaves nothing outside it.
//
//   kx_testrun start RUN STATE SHORT  takes away what earlier runs left in
//       RUN (their small disks unmounted first), notes what /tmp holds,
//       watches /tmp for the run, and makes SHORT (in /tmp) a link to RUN:
//       its short name for the tests that need one
//   kx_testrun check RUN STATE SHORT  unmounts the small disks of tests
//       stopped at their time limit, takes away what they left, takes SHORT
//       away, and fails when /tmp holds an entry this run made
//
// Two runs of one build tree may go on at once (the whole suite, and one
// test run by hand beside it): each keeps its notes in a folder of its own
// under STATE, named by its ctest, and neither takes away what the other
// still uses (the short name, a small disk, a test's folder).
//
// Other work on the machine may make entries in /tmp meanwhile: a watcher
// (fanotify) notes who made each new entry, and only those made by a
// process of this run count: one whose environment names the run
// (KX_TEST_RUN) or that descends from the ctest that started it. Where the
// watcher cannot run or would not be told who makes an entry (an ordinary
// user's is told only of its own), or nobody could be named, an entry
// counts only under CI (where nothing else runs) and is reported otherwise.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/fanotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/unmark.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> TmpEntries() {
  std::set<std::string> names;
  if (DIR* d = ::opendir("/tmp")) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    ::closedir(d);
  }
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// When process pid started (in clock ticks since the machine did), "" if it
// has ended: with its number, it names the process, whose number the system
// gives to another once it ends.
std::string Started(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream f(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && f >> field; ++i) {
  }
  return field;
}

// The notes of the run that ctest started, in a folder of their own.
std::string RunState(const std::string& state, pid_t ctest) { return state + "/" + std::to_string(ctest); }

// The ctest of a run's notes (STATE/<its pid>), 0 when the folder is not a
// run's or its ctest has ended: the note of its start time, taken at the
// run's start, must be that process's still.
pid_t GoingOn(const fs::path& notes) {
  const std::string name = notes.filename().string();
  if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return 0;
  const auto pid = static_cast<pid_t>(std::atol(name.c_str()));
  const std::string started = ReadFile(notes.string() + "/ctest");
  return !started.empty() && started == Started(pid) + "\n" ? pid : 0;
}

// Whether a run of this build tree other than ctest's goes on.
bool OtherRunsGoingOn(const std::string& state, pid_t ctest) {
  std::error_code ec;
  for (fs::directory_iterator it(state, ec), end; !ec && it != end; it.increment(ec))
    if (const pid_t pid = GoingOn(it->path()); pid != 0 && pid != ctest) return true;
  return false;
}

// The notes of runs whose ctest has ended, and those that older versions of
// this program kept in STATE itself.
void TakeAwayEndedRuns(const std::string& state) {
  std::error_code ec;
  std::vector<fs::path> ended;
  for (fs::directory_iterator it(state, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool numbered = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
    if ((numbered && GoingOn(it->path()) == 0) || name == "tmp-before" || name == "tmp-made" || name == "watcher")
      ended.push_back(it->path());
  }
  for (const fs::path& p : ended) fs::remove_all(p, ec);
}

// The numbers of the processes running now.
std::vector<pid_t> Processes() {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") == std::string::npos) pids.push_back(static_cast<pid_t>(std::atol(name.c_str())));
  }
  return pids;
}

// Whether the environment of process pid names the run (KX_TEST_RUN).
bool NamesTheRun(pid_t pid, const std::string& run) {
  const std::string env = ReadFile("/proc/" + std::to_string(pid) + "/environ");
  const std::string mark = "KX_TEST_RUN=" + run;
  for (std::size_t at = 0; at < env.size();) {
    const std::size_t end = env.find('\0', at);
    if (env.compare(at, (end == std::string::npos ? env.size() : end) - at, mark) == 0) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

// Unmounts the small disks under folder whose test has ended (each notes its
// test's process beside it, in <disk>.owner); all of them when every test
// of the run has ended.
void UnmountDead(const std::string& folder, bool all) {
  for (const std::string& point : kx::testutil::MountsUnder(folder)) {
    const std::string owner = ReadFile(point + ".owner");
    const pid_t pid = owner.empty() ? 0 : static_cast<pid_t>(std::atol(owner.c_str()));
    if (!all && Alive(pid)) continue;
    if (::umount2(point.c_str(), MNT_DETACH) == 0) std::printf("unmounted a small disk left by a stopped test: %s\n", point.c_str());
  }
}

// Whether a process other than this one names the run (KX_TEST_RUN): a
// test, or a child of one, of a run going on in the same build tree.
bool RunGoingOn(const std::string& run) {
  for (const pid_t pid : Processes())
    if (pid != ::getpid() && NamesTheRun(pid, run)) return true;
  return false;
}

// What earlier runs left in the run's folder, read-only fixtures of killed
// tests included. A run going on beside this one in the same build tree
// keeps what it uses now: while one does, only what has not changed for a
// quarter of an hour goes.
void TakeAwayStale(const std::string& folder, bool othersGoingOn) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::vector<std::string> mounts = kx::testutil::MountsUnder(folder);
  const auto now = fs::file_time_type::clock::now();
  const auto old =
      othersGoingOn || RunGoingOn(folder) ? now - std::chrono::minutes(15) : now + std::chrono::hours(1);
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    const std::string p = it->path().string();
    bool mounted = false;
    for (const std::string& m : mounts) mounted = mounted || m == p || m.rfind(p + "/", 0) == 0;
    // the test programs' runtime folders, made when the build is set up
    if (it->path().filename() == "rt") continue;
    if (!mounted && fs::last_write_time(it->path(), e2) < old && !e2) stale.push_back(it->path());
  }
  for (const fs::path& p : stale) {
    kx::testutil::Unmark(p);
    fs::remove_all(p, ec);
  }
}

// Whether process pid descends from ctest.
bool Descends(pid_t pid, pid_t ctest) {
  for (int hop = 0; pid > 1 && hop < 64; ++hop) {
    if (pid == ctest) return true;
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream f(stat.substr(close + 2));
    char state;
    long parent = 0;
    f >> state >> parent;
    pid = static_cast<pid_t>(parent);
  }
  return false;
}

// Who made an entry: "ours", "other" or "unknown". The system reuses a
// process's number soon (32768 of them on many machines, a run starting
// thousands of processes): the maker's own handle (pidfd), where the system
// gives one, says that the process read by that number is still the maker.
// A process that names the build tree's run (one that left its test's
// process tree, as a program that stays after its test) but descends from
// no ctest of it is this run's unless another run of the tree goes on.
const char* Maker(pid_t pid, bool withPidfd, int pidfd, const std::string& run, const std::string& state, pid_t ctest) {
  if (withPidfd && pidfd < 0) return "unknown";  // gone before the event was read
  if (!Alive(pid)) return "unknown";
  bool ours = Descends(pid, ctest);
  if (!ours && NamesTheRun(pid, run)) {
    if (OtherRunsGoingOn(state, ctest)) return "unknown";
    ours = true;
  }
  if (withPidfd) {
    pollfd p{pidfd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 0) return "unknown";  // ended meanwhile: its number may be another's now
  }
  return ours ? "ours" : "other";
}

volatile std::sig_atomic_t stopAsked = 0;
void AskStop(int) { stopAsked = 1; }

// The watcher: notes "ours NAME", "other NAME" or "unknown NAME" for each
// entry made in /tmp, until asked to stop or ctest is gone.
void Watch(int fan, const std::string& log, const std::string& run, const std::string& state, pid_t ctest) {
  std::signal(SIGTERM, AskStop);
  std::ofstream out(log, std::ios::app);
  alignas(fanotify_event_metadata) char buf[65536];
  for (;;) {
    pollfd p{fan, POLLIN, 0};
    const int ready = ::poll(&p, 1, stopAsked ? 0 : 500);
    if (ready > 0) {
      ssize_t n = ::read(fan, buf, sizeof buf);
      if (n <= 0) continue;
      for (auto* m = reinterpret_cast<fanotify_event_metadata*>(buf); FAN_EVENT_OK(m, n); m = FAN_EVENT_NEXT(m, n)) {
        if (m->vers != FANOTIFY_METADATA_VERSION || m->event_len <= m->metadata_len) continue;
        const char* name = nullptr;
        int pidfd = -1;
        bool withPidfd = false;
        for (std::size_t at = m->metadata_len; at + sizeof(fanotify_event_info_header) <= m->event_len;) {
          const auto* hdr = reinterpret_cast<const fanotify_event_info_header*>(reinterpret_cast<const char*>(m) + at);
          if (hdr->len == 0) break;
          if (hdr->info_type == FAN_EVENT_INFO_TYPE_DFID_NAME) {
            const auto* fh = reinterpret_cast<const file_handle*>(reinterpret_cast<const fanotify_event_info_fid*>(hdr)->handle);
            name = reinterpret_cast<const char*>(fh->f_handle + fh->handle_bytes);
          } else if (hdr->info_type == FAN_EVENT_INFO_TYPE_PIDFD) {
            withPidfd = true;
            pidfd = reinterpret_cast<const fanotify_event_info_pidfd*>(hdr)->pidfd;
          }
          at += hdr->len;
        }
        if (name != nullptr) out << Maker(m->pid, withPidfd, pidfd, run, state, ctest) << ' ' << name << ' ' << m->pid << '\n' << std::flush;
        if (pidfd >= 0) ::close(pidfd);
      }
      continue;
    }
    // The stop's signal breaks the wait: what is queued still counts.
    if (ready < 0 && errno == EINTR) continue;
    if (stopAsked || !Alive(ctest)) break;
  }
}

// Why a watcher would not be told who makes an entry ("" when it would):
// one without the right to learn other processes' ids (an ordinary user's)
// is told only of its own. Tried on the run's state folder, with an entry
// made by a child.
std::string WhyMakersUnnamed(const std::string& state) {
  const int fan = ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
  if (fan < 0) return std::strerror(errno);
  const std::string probe = state + "/maker-probe";
  ::rmdir(probe.c_str());
  std::string why = "no right to learn who makes an entry";
  if (::fanotify_mark(fan, FAN_MARK_ADD, FAN_CREATE | FAN_ONDIR, AT_FDCWD, state.c_str()) != 0) {
    why = std::strerror(errno);
  } else {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(::mkdir(probe.c_str(), 0700) == 0 ? 0 : 1);
    int status = 0;
    // The event is queued as the entry is made, before the child ends.
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      alignas(fanotify_event_metadata) char buf[4096];
      pollfd p{fan, POLLIN, 0};
      ssize_t n = ::poll(&p, 1, 0) > 0 ? ::read(fan, buf, sizeof buf) : -1;
      for (auto* m = reinterpret_cast<fanotify_event_metadata*>(buf); n > 0 && FAN_EVENT_OK(m, n); m = FAN_EVENT_NEXT(m, n))
        if (m->pid == child) why.clear();
    }
    ::rmdir(probe.c_str());
  }
  ::close(fan);
  return why;
}

// Makes short a link to run, unless it is one already; false, saying why,
// when something else has the name (the tests would make their folders in it).
bool MakeShortName(const std::string& run, const std::string& shortName) {
  std::error_code ec;
  if (fs::is_symlink(shortName, ec)) {
    const fs::path to = fs::read_symlink(shortName, ec);
    if (to == fs::path(run)) return true;
    // a link of a run's that went stale (its tree moved); never another entry of the user's
    if (to.filename() == fs::path(run).filename()) fs::remove(shortName, ec);
  }
  fs::create_directory_symlink(run, shortName, ec);
  if (!ec) return true;
  std::printf("the run's short name %s cannot be made (%s): no test can run; something else has that name\n",
              shortName.c_str(), ec.message().c_str());
  return false;
}

void TakeShortNameAway(const std::string& run, const std::string& shortName) {
  std::error_code ec;
  if (fs::is_symlink(shortName, ec) && fs::read_symlink(shortName, ec) == fs::path(run)) fs::remove(shortName, ec);
}

// The short names of this user's runs whose build tree has gone (a run
// killed, then its tree removed): no run of theirs will take them away.
void TakeAwayDeadShortNames(const std::string& shortName) {
  const fs::path dir = fs::path(shortName).parent_path();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string p = it->path().string();
    struct stat link {}, target {};
    if (it->path().filename().string().rfind("kxr-", 0) != 0 || ::lstat(p.c_str(), &link) != 0 ||
        !S_ISLNK(link.st_mode) || link.st_uid != ::geteuid())
      continue;
    if (::stat(p.c_str(), &target) != 0 && (errno == ENOENT || errno == ENOTDIR)) ::unlink(p.c_str());
  }
}

// Whether a file can be made in folder (made first if need be); why not in why.
bool Writable(const std::string& folder, std::string& why) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string probe = folder + "/.kx-testrun-probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = ec ? ec.message() : std::strerror(errno);
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

int Start(const std::string& run, const std::string& states, const std::string& shortName) {
  std::error_code ec;
  const pid_t ctest = ::getppid();
  const std::string state = RunState(states, ctest);
  for (const std::string& folder : {run, states}) {
    if (std::string why; !Writable(folder, why)) {
      std::printf("the run's folder %s cannot be written (%s): no test can run\n", folder.c_str(), why.c_str());
      return 1;
    }
  }
  TakeAwayEndedRuns(states);
  const bool others = OtherRunsGoingOn(states, ctest);
  if (others) std::printf("another run of this build tree goes on: what it uses stays\n");
  UnmountDead(run, false);
  TakeAwayStale(run, others);
  TakeAwayDeadShortNames(shortName);
  fs::create_directories(state, ec);
  // noted as going on before the link is made: a run ending now leaves it
  std::ofstream(state + "/ctest") << Started(ctest) << '\n';
  if (!MakeShortName(run, shortName)) {
    fs::remove(state + "/ctest", ec);
    return 1;
  }
  const std::set<std::string> before = TmpEntries();
  {
    std::ofstream out(state + "/tmp-before");
    for (const std::string& n : before) out << n << '\n';
    out.close();
    if (!out || ReadFile(state + "/ctest").empty()) {
      std::printf("%s could not be written: no test can run\n", state.c_str());
      return 1;
    }
  }
  if (const std::string why = WhyMakersUnnamed(state); !why.empty()) {
    std::printf("no watcher of /tmp (%s): only entries new since now are compared\n", why.c_str());
    return 0;
  }
  // With each maker's handle where the system has them (Linux 5.15 on).
  int fan = ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_REPORT_PIDFD | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
  if (fan < 0) fan = ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
  if (fan < 0 || ::fanotify_mark(fan, FAN_MARK_ADD, FAN_CREATE | FAN_MOVED_TO | FAN_ONDIR, AT_FDCWD, "/tmp") != 0) {
    std::printf("no watcher of /tmp (%s): only entries new since now are compared\n", std::strerror(errno));
    if (fan >= 0) ::close(fan);
    return 0;
  }
  int told[2];
  if (::pipe2(told, O_CLOEXEC) != 0) return 1;
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    // on its own, its output nowhere, so that ctest does not wait for it
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    if (::fork() != 0) ::_exit(0);
    const pid_t self = ::getpid();
    [[maybe_unused]] const ssize_t n = ::write(told[1], &self, sizeof self);
    ::close(told[1]);
    Watch(fan, state + "/tmp-made", run, states, ctest);
    ::_exit(0);
  }
  ::close(told[1]);
  ::waitpid(child, nullptr, 0);
  ::close(fan);
  pid_t watcher = 0;
  if (::read(told[0], &watcher, sizeof watcher) != static_cast<ssize_t>(sizeof watcher)) watcher = 0;
  ::close(told[0]);
  std::ofstream(state + "/watcher") << watcher << ' ' << Started(watcher) << '\n';
  std::printf("watching /tmp for the run started by process %d\n", static_cast<int>(ctest));
  return 0;
}

// Stops the watcher of this run: it ends once ctest is gone, or when asked.
void StopWatcher(const std::string& state) {
  std::istringstream mark(ReadFile(state + "/watcher"));
  long pid = 0;
  std::string started;
  if (!(mark >> pid >> started) || pid <= 0 || Started(static_cast<pid_t>(pid)) != started) return;
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  // Gone before the check looks: waited for as the tests wait for a
  // program's end (kRunWaitMs; this program is built without the tests'
  // helpers).
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (Alive(static_cast<pid_t>(pid)) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

int Check(const std::string& run, const std::string& states, const std::string& shortName) {
  std::error_code ec;
  const pid_t ctest = ::getppid();
  const std::string state = RunState(states, ctest);
  // This run has ended for any run of the tree that starts or ends after it
  // (two checks at once: the later to decide takes the link away).
  fs::remove(state + "/ctest", ec);
  const bool others = OtherRunsGoingOn(states, ctest);
  UnmountDead(run, !others);
  TakeAwayStale(run, others);
  if (others) {
    std::printf("another run of this build tree goes on: its short name %s stays\n", shortName.c_str());
  } else {
    TakeShortNameAway(run, shortName);
    // one that started meanwhile made the link before its note: it keeps it
    if (OtherRunsGoingOn(states, ctest)) MakeShortName(run, shortName);
  }
  StopWatcher(state);
  const bool ci = std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true";
  std::set<std::string> before;
  {
    std::istringstream in(ReadFile(state + "/tmp-before"));
    for (std::string n; std::getline(in, n);) before.insert(n);
  }
  const bool watched = fs::exists(state + "/watcher");
  std::set<std::string> ours, unknown;
  {
    std::istringstream in(ReadFile(state + "/tmp-made"));
    for (std::string who, name, pid; in >> who >> name >> pid;) (who == "ours" ? ours : who == "unknown" ? unknown : before).insert(name);
  }
  // the short name this run made, kept for the other run that goes on
  if (others) ours.erase(fs::path(shortName).filename().string());
  const std::set<std::string> now = TmpEntries();
  std::vector<std::string> failed, noted;
  for (const std::string& n : now) {
    if (ours.count(n)) failed.push_back(n);
    else if (!before.count(n) && (!watched || unknown.count(n))) (ci ? failed : noted).push_back(n);
  }
  for (const std::string& n : noted)
    std::printf("note: /tmp/%s is new since the run's start; nothing tells whether this run made it\n", n.c_str());
  // made and taken away again: no fault, but a name that ignores TMPDIR
  for (const std::string& n : ours)
    if (!now.count(n)) std::printf("note: the run made /tmp/%s and took it away again\n", n.c_str());
  for (const std::string& n : failed) std::printf("this run left /tmp/%s\n", n.c_str());
  if (!failed.empty()) {
    std::printf("%zu entries in /tmp made by the run: make them under the run's folder (TMPDIR=%s)\n", failed.size(),
                run.c_str());
    return 1;
  }
  std::printf("/tmp holds nothing the run made\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kx_testrun start|check RUN STATE SHORT\n");
    return 2;
  }
  const std::string what = argv[1], run = argv[2], state = argv[3], shortName = argv[4];
  if (what == "start") return Start(run, state, shortName);
  if (what == "check") return Check(run, state, shortName);
  return 2;
}
