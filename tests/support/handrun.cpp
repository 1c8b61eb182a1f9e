// Linked into every test program, whether or not its tests include the
// shared helpers, so that each gets a home and a temporary folder of its own
// (HandRunHome), and each test starts from the environment the one before it
// found.
#include <gtest/gtest.h>

#include <clocale>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/owntmp.h"
#include "support/processstart.h"
#include "support/testutil.h"
#include "support/unmark.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace testutil = kx::testutil;

std::map<std::string, std::string> Environment() {
  std::map<std::string, std::string> vars;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos && eq > 0) vars.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return vars;
}

// A program under test sets variables for its own children (Morlane points
// TMPDIR at its work folder, which goes with the test): in a run of several
// tests in one process, as by hand, the next test would make its folders
// there. Each test's changes go when it ends, after its fixture.
class EnvironmentPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { start_ = Environment(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (const auto& [name, value] : Environment())
      if (start_.count(name) == 0) ::unsetenv(name.c_str());
    for (const auto& [name, value] : start_) {
      const char* now = std::getenv(name.c_str());
      if (now == nullptr || value != now) ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  std::map<std::string, std::string> start_;
};

// Two tests of one name (a file that gave a neighbour's test its name again):
// each of the two ctest tests of that name would run both bodies, and the
// neighbour's fail for the newcomer's fault. The program refuses to run.
class OneNameEach : public ::testing::EmptyTestEventListener {
  void OnTestProgramStart(const ::testing::UnitTest& u) override {
    std::map<std::string, std::vector<std::string>> seen;  // where each name is given
    for (int i = 0; i < u.total_test_suite_count(); ++i) {
      const ::testing::TestSuite* s = u.GetTestSuite(i);
      for (int j = 0; j < s->total_test_count(); ++j) {
        const ::testing::TestInfo* t = s->GetTestInfo(j);
        seen[std::string(s->name()) + "." + t->name()].push_back(std::string(t->file()) + ":" +
                                                                  std::to_string(t->line()));
      }
    }
    std::string twice;
    for (const auto& [name, where] : seen) {
      if (where.size() < 2) continue;
      twice += (twice.empty() ? "" : "; ") + name + " (";
      for (std::size_t k = 0; k < where.size(); ++k) twice += (k ? ", " : "") + where[k];
      twice += ")";
    }
    if (twice.empty()) return;
    std::fprintf(stderr, "two tests of this program are named %s: give the newer file's suite a name of its own\n",
                 twice.c_str());
    std::exit(1);
  }
};

// A program whose tests failed ends as soon as they are told, with status 1:
// nothing that runs after them (a static object's destructor that ends the
// process with 0, say) can make ctest count the failure as a pass. A program
// ended by exit() or quick_exit() before its tests were all told (a test that
// calls it) ends with 1 too, saying so. What the program made to run in
// goes first, as its end would take it.
std::atomic<pid_t> gTestsRunIn{0};
std::atomic<bool> gAllTold{false};

[[noreturn]] void EndAsFailed() {
  std::fflush(nullptr);
  kx::testutil::MadeForRun().RemoveOwn();
  std::_Exit(1);
}

void EndedBeforeAllWereTold() {
  // a child forked by a test ends as it will
  if (gAllTold || gTestsRunIn != ::getpid()) return;
  std::fprintf(stderr, "kx test program: a test ended the program before its tests were all told\n");
  EndAsFailed();
}

// The program's own /tmp (owntmp.h), made by the process named, and what
// its start made there (the short names): the rest is the tests'.
struct OwnTmp {
  pid_t madeBy = 0;
  std::string folder;
  std::vector<std::string> made;
};
OwnTmp& TheOwnTmp() {
  static OwnTmp own;
  return own;
}

// What the tests left in the program's own /tmp, but the folders of the
// tests' helpers that go as the program ends: a program that writes there
// and not under TMPDIR would leave it in a user's /tmp.
std::vector<std::string> LeftInOwnTmp() {
  const OwnTmp& own = TheOwnTmp();
  std::vector<std::string> left;
  if (own.madeBy != ::getpid()) return left;
  std::error_code ec;
  for (fs::directory_iterator it(own.folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = "/tmp/" + it->path().filename().string();
    bool ours = std::find(own.made.begin(), own.made.end(), path) != own.made.end();
    for (const auto& [pid, folder] : testutil::MadeForRun().folders) ours = ours || folder == path;
    if (!ours) left.push_back(path);
  }
  std::sort(left.begin(), left.end());
  return left;
}

class FailureEndsTheProgram : public ::testing::EmptyTestEventListener {
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    gTestsRunIn = ::getpid();
    std::atexit(EndedBeforeAllWereTold);
    std::at_quick_exit(EndedBeforeAllWereTold);
  }
  void OnTestProgramEnd(const ::testing::UnitTest& u) override {
    gAllTold = true;
    const std::vector<std::string> left = LeftInOwnTmp();
    for (const std::string& path : left)
      std::fprintf(stderr, "kx test program: the tests left %s: make it under TMPDIR, or take it away\n", path.c_str());
    if (u.Failed() || !left.empty()) EndAsFailed();
  }
};

const bool kEnvironmentPerTest = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new OneNameEach);
  ::testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentPerTest);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FailureEndsTheProgram);
  return true;
}();

// Whether the test program that wrote the owner note (testutil::OwnerNote)
// still runs: the same process number, started at the same time, not ended
// and waiting to be reaped. What is not such a note counts as running.
bool OwnerRuns(const std::string& note) {
  std::istringstream f(note);
  std::string kx, test, program, start;
  long pid = 0;
  if (!(f >> kx >> test >> program >> pid >> start) || kx + " " + test + " " + program != "kx test program" || pid <= 0)
    return true;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  return testutil::ProcessStart(static_cast<pid_t>(pid)) == start;
}

// A hand run stopped by Ctrl-C or kill -9 leaves its folder, read-only
// fixtures and small disks all: the next one takes away each of this user's
// folders named stem + six characters in parent whose program has ended. A
// folder without the note goes only empty and a minute old (a program
// stopped before it wrote it); one being made now is younger.
void TakeAwayEnded(const std::string& parent, const std::string& stem) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) continue;
    struct stat st{};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    std::error_code e2;
    const fs::path note = it->path() / "owner";
    if (!fs::exists(fs::symlink_status(note, e2))) {
      if (::time(nullptr) - st.st_mtime > 60) fs::remove(it->path(), e2);  // only while empty
      continue;
    }
    if (OwnerRuns(testutil::ReadAll(note.string()))) continue;
    for (const std::string& disk : testutil::MountsUnder(it->path().string())) ::umount2(disk.c_str(), MNT_DETACH);
    testutil::Unmark(it->path());
    fs::remove_all(it->path(), e2);
  }
}

// Every test program gives itself a home, settings, data, cache, keep, work
// and runtime folder of its own, in one folder that goes when it ends: so
// what the user keeps in the home, or another test or an earlier run left
// behind, never changes a result, and the tests and the programs under test
// (a viewer's ZKTEMP and ZKKEEP folders, the registry store, a dialog's
// settings, every test's folders) leave nothing in the user's home or
// temporary folder; its own runtime folder keeps its channels' sockets from
// meeting the user's running programs and another test's. A child test
// program keeps its parent's (KX_TEST_OWN_HOME).
//
// In a run of ctest (KX_TEST_RUN, cmake/KxHelpers.cmake) the folder is made
// in the run's folder, which is also the temporary folder, and the runtime
// folder is named through the run's short link (KX_TEST_SHORT). Started by
// hand, the folder is made under TMPDIR, with a temporary folder in it, and
// the runtime folder and a short name for what must be named shortly in a
// short folder of its own in /tmp, as the run's /tmp/kxr-<tag>; what a hand
// run that was stopped left goes with the next one. Where it may, the
// program has a /tmp of its own (owntmp.h), in its folder, and the short
// names are links made there.
struct HandRunHome {
  HandRunHome() {
    const auto set = [](const char* name) { return std::getenv(name) != nullptr && *std::getenv(name) != '\0'; };
    if (set("KX_TEST_OWN_HOME")) return;
    const bool run = set("KX_TEST_RUN");
    std::string parent = run ? std::getenv("KX_TEST_RUN") : set("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    if (parent.back() != '/') parent += '/';
    if (!run) {
      TakeAwayEnded(parent, "kxhome");
      TakeAwayEnded("/tmp/", "kxs");
    }
    // others may pass through both, as through a run's folder in the build
    // tree (a test plays another user); the home's own folders stay private
    std::string t = parent + "kxhomeXXXXXX", shortName;
    if (testutil::MkdtempForRun(t, 0711) == nullptr) {
      // never on in the user's own home and runtime folder
      std::fprintf(stderr, "kx test program: cannot make a folder of its own under %s: %s\n", parent.c_str(),
                   std::strerror(errno));
      std::_Exit(2);
    }
    std::ofstream(t + "/owner") << testutil::OwnerNote();
    // Before any thread: a namespace is made for one that has no other.
    std::string whyNot;
    OwnTmp& own = TheOwnTmp();
    // a home under /tmp (a hand run without TMPDIR) would be hidden by the
    // mount over /tmp: such a run keeps the machine's /tmp
    std::error_code canon;
    const bool underTmp = fs::weakly_canonical(t, canon).string().rfind("/tmp/", 0) == 0;
    if (!underTmp && testutil::MakeOwnTmp(t + "/slashtmp", whyNot)) {
      own = {::getpid(), t + "/slashtmp", {}};
      ::setenv("KX_TEST_OWN_TMP", own.folder.c_str(), 1);
    } else {
      ::unsetenv("KX_TEST_OWN_TMP");
    }
    // The short name in the program's own /tmp: the run's link, or one to
    // the program's folder started by hand.
    const auto shortLink = [&own](const std::string& name, const std::string& to) {
      if (own.madeBy == 0 || fs::path(name).parent_path() != "/tmp") return;
      std::error_code ec;
      fs::create_directory_symlink(to, name, ec);
      if (!ec) own.made.push_back(name);
    };
    if (run) {
      // only the run's own link, as testutil::ShortTempDir takes it; none
      // while the tests are listed, before the run's first test made it
      const char* link = std::getenv("KX_TEST_SHORT");
      if (link != nullptr && *link != '\0') shortLink(link, std::getenv("KX_TEST_RUN"));
      std::error_code ec;
      if (link != nullptr && *link != '\0' && fs::is_symlink(link, ec) &&
          fs::read_symlink(link, ec) == fs::path(std::getenv("KX_TEST_RUN")))
        shortName = std::string(link) + "/" + t.substr(parent.size());
    } else if (own.madeBy != 0) {
      const std::string link = "/tmp/kxs" + t.substr(t.size() - 6);
      shortLink(link, t);
      if (!own.made.empty()) {
        shortName = link;
        ::setenv("KX_TEST_SHORT", shortName.c_str(), 1);
      }
    } else {
      shortName = "/tmp/kxsXXXXXX";
      if (testutil::MkdtempForRun(shortName, 0711) != nullptr) {
        std::ofstream(shortName + "/owner") << testutil::OwnerNote();
        ::setenv("KX_TEST_SHORT", shortName.c_str(), 1);
      } else {
        shortName.clear();
      }
    }
    ::setenv("KX_TEST_OWN_HOME", t.c_str(), 1);
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
        {"ZKKEEP", "keep"}, {"ZKTEMP", "ztemp"}};
    for (const auto& [name, folder] : folders) {
      const std::string path = t + "/" + folder;
      ::mkdir(path.c_str(), 0700);
      ::setenv(name, path.c_str(), 1);
    }
    // private: Qt will not use a runtime folder others may enter
    const std::string runtime = (shortName.empty() ? t : shortName) + "/rt";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (!run) {
      const std::string tmp = t + "/tmp";
      ::mkdir(tmp.c_str(), 0711);
      ::setenv("TMPDIR", tmp.c_str(), 1);
    }
  }
};
// Before every other test's own start-up, which may name a folder.
__attribute__((init_priority(101))) const HandRunHome kHandRunHome;

// getrlimit(2)'s resources by number.
constexpr const char* kLimitNames[] = {"CPU",     "FSIZE", "DATA",  "STACK",      "CORE",     "RSS",
                                       "NPROC",   "NOFILE", "MEMLOCK", "AS",      "LOCKS",    "SIGPENDING",
                                       "MSGQUEUE", "NICE", "RTPRIO", "RTTIME"};
static_assert(std::size(kLimitNames) == RLIM_NLIMITS);

// What a test file's start-up may change in the process its tests share.
struct ProcessState {
  std::map<std::string, std::string> environment;
  std::string mask, locale;
  dev_t folderDev = 0;
  ino_t folderIno = 0;
  std::vector<std::uintptr_t> handlers;  // by signal number
  std::vector<bool> blocked;             // by signal number
  std::locale global;                    // C++'s, which may have no name
  std::vector<rlimit> limits;            // by resource number

  static ProcessState Now() {
    ProcessState s;
    s.environment = Environment();
    std::istringstream status(testutil::ReadAll("/proc/self/status"));
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Umask:", 0) == 0) s.mask = line.substr(6);
    if (const char* l = std::setlocale(LC_ALL, nullptr)) s.locale = l;
    struct stat st{};
    if (::stat(".", &st) == 0) s.folderDev = st.st_dev, s.folderIno = st.st_ino;
    s.handlers.resize(NSIG);
    s.blocked.resize(NSIG);
    sigset_t mask;
    const bool masked = ::pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0;
    for (int n = 1; n < NSIG; ++n) {
      struct sigaction a{};
      if (::sigaction(n, nullptr, &a) == 0)
        s.handlers[n] = (a.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<std::uintptr_t>(a.sa_sigaction)
                                                        : reinterpret_cast<std::uintptr_t>(a.sa_handler);
      s.blocked[n] = masked && ::sigismember(&mask, n) == 1;
    }
    s.limits.resize(RLIM_NLIMITS);
    for (int r = 0; r < RLIM_NLIMITS; ++r) ::getrlimit(static_cast<__rlimit_resource_t>(r), &s.limits[r]);
    return s;
  }
};
// Right after the home, in the same file: before any test file's own.
__attribute__((init_priority(101))) const ProcessState kAtStart = ProcessState::Now();

}  // namespace

std::string testutil::ChangedSinceStart() {
  const ProcessState now = ProcessState::Now();
  const ProcessState& was = kAtStart;
  for (const auto& [name, value] : now.environment) {
    const auto w = was.environment.find(name);
    if (w == was.environment.end()) return "the environment variable " + name + " was set";
    if (w->second != value) return "the environment variable " + name + " was changed";
  }
  for (const auto& [name, value] : was.environment)
    if (now.environment.count(name) == 0) return "the environment variable " + name + " was removed";
  if (now.mask != was.mask) return "the file mask was changed";
  if (now.folderDev != was.folderDev || now.folderIno != was.folderIno) return "the working folder was changed";
  if (now.locale != was.locale) return "the locale was set to " + now.locale;
  if (now.global != was.global) return "the C++ global locale was changed";
  for (int r = 0; r < RLIM_NLIMITS; ++r)
    if (now.limits[r].rlim_cur != was.limits[r].rlim_cur || now.limits[r].rlim_max != was.limits[r].rlim_max)
      return std::string("the resource limit RLIMIT_") + kLimitNames[r] + " was changed";
  for (int n = 1; n < NSIG; ++n) {
    const char* abbrev = sigabbrev_np(n);
    const std::string name = abbrev != nullptr ? std::string("SIG") + abbrev : std::to_string(n);
    if (now.handlers[n] != was.handlers[n]) return "a handler was given to the signal " + name;
    // a blocked signal stays blocked in every program a test starts
    if (now.blocked[n] != was.blocked[n]) return "the signal " + name + " was " + (now.blocked[n] ? "blocked" : "unblocked");
  }
  return {};
}
