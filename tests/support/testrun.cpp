// The first and last test of a run (a ctest fixture). Every test makes its
// folders under the run's own folder in the build tree (TMPDIR), so that
// even a killed child leaves nothing outside it; where it may, each test
// program has a /tmp of its own there too (tests/support/owntmp.h).
//
//   kx_testrun start RUN STATE SHORT  takes away what earlier runs left in
//       RUN (their small disks unmounted first) and makes SHORT (in /tmp) a
//       link to RUN: its short name for the tests that need one
//   kx_testrun check RUN STATE SHORT  unmounts the small disks of tests
//       stopped at their time limit, takes away what they left, and takes
//       SHORT away
//
// Two runs of one build tree may go on at once (the whole suite, and one
// test run by hand beside it): each keeps its notes in a folder of its own
// under STATE, named by its ctest, and neither takes away what the other
// still uses (the short name, a small disk, a test's folder).
#include <fcntl.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/unmark.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// When process pid started (in clock ticks since the machine did), "" if it
// has ended (reaped or not): with its number, it names the process, whose number the system
// gives to another once it ends.
std::string Started(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream f(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && f >> field; ++i)
    if (i == 3 && field == "Z") return {};  // ended, waiting to be reaped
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

// What earlier runs left in the run's folder, read-only fixtures of killed
// tests included. A run going on beside this one in the same build tree
// keeps what it uses now: while one does, only what has not changed for a
// quarter of an hour goes.
void TakeAwayStale(const std::string& folder, bool othersGoingOn) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::vector<std::string> mounts = kx::testutil::MountsUnder(folder);
  const auto now = fs::file_time_type::clock::now();
  const auto old = othersGoingOn ? now - std::chrono::minutes(15) : now + std::chrono::hours(1);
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
  return 0;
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
  bool kept = others;
  if (others) {
    std::printf("another run of this build tree goes on: its short name %s stays\n", shortName.c_str());
  } else {
    TakeShortNameAway(run, shortName);
    // one that started meanwhile made the link before its note: it keeps it
    kept = OtherRunsGoingOn(states, ctest) && MakeShortName(run, shortName);
  }
  std::error_code gone;
  if (!kept && fs::is_symlink(shortName, gone) && fs::read_symlink(shortName, gone) == fs::path(run)) {
    std::printf("the run's short name %s could not be taken away\n", shortName.c_str());
    return 1;
  }
  std::printf("the run's folders are as the next run needs them\n");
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
