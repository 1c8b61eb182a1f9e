// Linked into every test program, whether or not its tests include the
// shared helpers, so that each started by hand gets a home and a temporary
// folder of its own (HandRunHome), and each test starts from the environment
// the one before it found.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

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

const bool kEnvironmentPerTest = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentPerTest);
  return true;
}();

// Whether the program that wrote the owner note (testutil::OwnerNote) still
// runs: the same process number, started at the same time. A folder without
// a note may be one being made.
bool OwnerRuns(const std::string& note) {
  std::istringstream f(note);
  long pid = 0;
  std::string start;
  if (!(f >> pid >> start) || pid <= 0) return true;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  return testutil::ProcessStart(static_cast<pid_t>(pid)) == start;
}

// A hand run stopped by Ctrl-C or kill -9 leaves its folder, read-only
// fixtures and all: the next one takes away each of this user's folders
// named stem + six characters in parent whose program has ended.
void TakeAwayEnded(const std::string& parent, const std::string& stem) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) continue;
    struct stat st{};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (OwnerRuns(testutil::ReadAll((it->path() / "owner").string()))) continue;
    std::error_code e2;
    testutil::Unmark(it->path());
    fs::remove_all(it->path(), e2);
  }
}

// A test program started by hand, outside a run of ctest (no KX_TEST_RUN),
// gives itself what the run gives each test program (kx_test_home in
// cmake/KxHelpers.cmake): a home, settings, data, cache, keep, work and
// temporary folder of its own, in one folder under TMPDIR that goes when the
// program ends (and, when it is stopped, with the next hand run). So what
// the user keeps in the home never changes a result, and the tests and the
// programs under test (a viewer's ZKTEMP and ZKKEEP folders, the registry
// store, a dialog's settings, every test's folders) leave nothing in the
// user's home or temporary folder; its own runtime folder keeps its
// channels' sockets from meeting the user's running programs. A child test
// program keeps its parent's (KX_TEST_OWN_HOME).
struct HandRunHome {
  HandRunHome() {
    const auto set = [](const char* name) { return std::getenv(name) != nullptr && *std::getenv(name) != '\0'; };
    if (set("KX_TEST_RUN") || set("KX_TEST_OWN_HOME")) return;
    std::string parent = set("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    if (parent.back() != '/') parent += '/';
    TakeAwayEnded(parent, "kxhome");
    TakeAwayEnded("/tmp/", "kxs");  // ShortTempDir's, from a deep TMPDIR
    std::string t = parent + "kxhomeXXXXXX";
    // others may pass through, as to a run's folder in the build tree (a
    // test plays another user); the home's own folders stay private
    if (testutil::MkdtempForRun(t, 0711) == nullptr) return;
    std::ofstream(t + "/owner") << testutil::OwnerNote();
    ::setenv("KX_TEST_OWN_HOME", t.c_str(), 1);
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},   {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},     {"XDG_CACHE_HOME", "cache"},
        {"ZKKEEP", "keep"}, {"ZKTEMP", "ztemp"},           {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& [name, folder] : folders) {
      const std::string path = t + "/" + folder;
      ::mkdir(path.c_str(), 0700);  // private: Qt will not use a runtime folder others may enter
      ::setenv(name, path.c_str(), 1);
    }
    const std::string tmp = t + "/tmp";
    ::mkdir(tmp.c_str(), 0711);
    ::setenv("TMPDIR", tmp.c_str(), 1);
  }
};
// Before every other test's own start-up, which may name a folder.
__attribute__((init_priority(101))) const HandRunHome kHandRunHome;

}  // namespace
