// The run's first and last test (tests/support/testrun.cpp), run here on a
// run of this test's own: the last unmounts a small disk whose test was
// stopped, and the short name of the run's folder comes and goes with it.
// A small disk goes with its own test however that test ends, run or no run.
// A test program's /tmp is its own where it may be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/otheruser.h"
#include "support/processes.h"
#include "support/readonly.h"
#include "support/smalldisk.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {


namespace {

namespace fs = std::filesystem;
namespace testutil = kx::testutil;

// kx_testrun's exit code for what (start or check), its output in out (kept
// in logs, by default the state folder); run straight from this process,
// which is its run's ctest.
int TestRun(const std::string& what, const std::string& run, const std::string& state, const std::string& shortName,
            std::string& out, const std::string& logs = "") {
  const std::string log = (logs.empty() ? state : logs) + "/" + what + ".out";
  std::vector<std::string> args = {KX_TESTRUN_PATH, what, run, state, shortName};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  out = testutil::ReadAll(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TestRunCheck : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec;
    for (const std::string& p : planted_) fs::remove_all(p, ec);
    fs::remove(shortName_, ec);
  }
  std::string Plant(const std::string& tail) {
    planted_.push_back("/tmp/kxplant-" + std::to_string(::getpid()) + "-" + tail);
    return planted_.back();
  }

  testutil::TempFolder run_{"runrun"}, state_{"runstate"};
  const std::string shortName_ = "/tmp/kxr-t" + std::to_string(::getpid());
  std::vector<std::string> planted_;
};

TEST_F(TestRunCheck, UnmountsTheSmallDiskOfAStoppedTest) {
  const std::string disk = run_.File("diskstopped");
  fs::create_directory(disk);
  // a test process that has ended, as one stopped at its time limit
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  testutil::WriteAll(disk + ".owner", std::to_string(gone));
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no right to mount";
  const auto mounted = [&] {
    return testutil::ReadAll("/proc/self/mountinfo").find(" " + disk + " ") != std::string::npos;
  };
  ASSERT_TRUE(mounted());
  std::string out;
  ASSERT_EQ(TestRun("start", run_.Path(), state_.Path(), shortName_, out), 0) << out;
  EXPECT_FALSE(mounted()) << out;
  if (mounted()) ::umount2(disk.c_str(), MNT_DETACH);
  // one whose test still runs stays until the run's end (its folder, gone
  // with the stopped test's disk, made again)
  fs::create_directory(disk);
  testutil::WriteAll(disk + ".owner", std::to_string(::getpid()));
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k"), 0);
  ASSERT_EQ(TestRun("start", run_.Path(), state_.Path(), shortName_, out), 0) << out;
  EXPECT_TRUE(mounted());
  EXPECT_EQ(TestRun("check", run_.Path(), state_.Path(), shortName_, out), 0) << out;
  EXPECT_FALSE(mounted()) << out;
  if (mounted()) ::umount2(disk.c_str(), MNT_DETACH);
}

// A second run of the same build tree, as a user starts one by hand beside
// the whole suite: a ctest of its own (no descendant of this process) that
// runs kx_testrun on command: 's' start, 'c' check (each answers with its
// exit code; their output in logs), 'q' ends it.
class OtherRunOfTheTree {
 public:
  OtherRunOfTheTree(const std::string& run, const std::string& state, const std::string& shortName,
                    const std::string& logs) {
    int ask[2], tell[2];
    if (::pipe(ask) != 0 || ::pipe(tell) != 0) return;
    const pid_t middle = ::fork();
    if (middle == 0) {
      const pid_t self = ::getpid();
      if (::fork() != 0) ::_exit(0);
      if (!testutil::PollUntil([self] { return ::getppid() != self; }, testutil::kWaitMs, std::chrono::milliseconds(1)))
        ::_exit(1);
      ::close(ask[1]);
      ::close(tell[0]);
      for (char c = 0; ::read(ask[0], &c, 1) == 1 && c != 'q';) {
        std::string out;
        char rc = 0;
        if (c == 's' || c == 'c') rc = static_cast<char>(TestRun(c == 's' ? "start" : "check", run, state, shortName, out, logs));
        if (::write(tell[1], &rc, 1) != 1) break;
      }
      ::_exit(0);
    }
    ::close(ask[0]);
    ::close(tell[1]);
    ::waitpid(middle, nullptr, 0);
    ask_ = ask[1];
    tell_ = tell[0];
  }
  ~OtherRunOfTheTree() {
    Do('q');
    // its end closes the other end: ended once this reads nothing
    for (char c = 0; tell_ >= 0 && ::read(tell_, &c, 1) > 0;) {
    }
    ::close(ask_);
    ::close(tell_);
  }
  // The exit code of what it was asked, -1 if it did not answer.
  int Do(char what) {
    char rc = 0;
    if (ask_ < 0 || ::write(ask_, &what, 1) != 1 || ::read(tell_, &rc, 1) != 1) return -1;
    return rc;
  }

 private:
  int ask_ = -1, tell_ = -1;
};

// Two runs of one build tree at once: the one that ends first keeps the
// other's short name (though it made it), notes and folders.
TEST_F(TestRunCheck, TwoRunsOfOneTreeAtOnceKeepWhatTheOtherUses) {
  testutil::TempFolder logsFolder("otherlogs");
  const std::string logs = logsFolder.Path(), work = run_.File("other-work");
  std::string out;
  ASSERT_EQ(TestRun("start", run_.Path(), state_.Path(), shortName_, out), 0) << out;
  OtherRunOfTheTree other(run_.Path(), state_.Path(), shortName_, logs);
  ASSERT_EQ(other.Do('s'), 0) << testutil::ReadAll(logs + "/start.out");
  EXPECT_NE(testutil::ReadAll(logs + "/start.out").find("another run of this build tree goes on"), std::string::npos)
      << testutil::ReadAll(logs + "/start.out");
  fs::create_directories(work);  // a folder the other run's test works in

  EXPECT_EQ(TestRun("check", run_.Path(), state_.Path(), shortName_, out), 0) << out;
  EXPECT_EQ(fs::read_symlink(shortName_), fs::path(run_.Path())) << out;
  EXPECT_TRUE(fs::is_directory(work));

  // The other run's end takes the short name.
  EXPECT_EQ(other.Do('c'), 0) << testutil::ReadAll(logs + "/check.out");
  EXPECT_FALSE(fs::exists(fs::symlink_status(shortName_)));
}

// A run whose folders cannot be written (a read-only build tree, a file in
// the way), or whose short name something else in /tmp has, does not start:
// ctest then runs none of its tests, rather than failing each for a reason
// none of them names, or letting them make their folders in another's.
TEST_F(TestRunCheck, DoesNotStartWhereItsFoldersCannotBeWritten) {
  testutil::TempFolder logs("startlogs");
  const std::string file = logs.File("a-file"), taken = Plant("taken"), emptyFolder = Plant("empty"),
                    aFile = Plant("file"), aLink = Plant("link");
  testutil::WriteAll(file, "in the way\n");
  fs::create_directory(taken);
  testutil::WriteAll(taken + "/theirs.txt", "another's\n");
  fs::create_directory(emptyFolder);
  testutil::WriteAll(aFile, "my notes\n");
  fs::create_directory_symlink(logs.Path(), aLink);
  const struct {
    const char* name;
    std::string run, state, shortName, said;
  } cases[] = {
      {"run", file + "/run", state_.Path(), shortName_, "the run's folder " + file + "/run cannot be written"},
      {"state", run_.Path(), file + "/state", shortName_, "the run's folder " + file + "/state cannot be written"},
      {"short name", run_.Path(), state_.Path(), taken, "the run's short name " + taken + " cannot be made"},
      {"an empty folder", run_.Path(), state_.Path(), emptyFolder, "the run's short name " + emptyFolder + " cannot"},
      {"a file", run_.Path(), state_.Path(), aFile, "the run's short name " + aFile + " cannot be made"},
      {"a link of the user's", run_.Path(), state_.Path(), aLink, "the run's short name " + aLink + " cannot be made"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(TestRun("start", c.run, c.state, c.shortName, out, logs.Path()), 1) << c.name << ": " << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << c.name << ": " << out;
    EXPECT_FALSE(fs::exists(fs::symlink_status(shortName_))) << c.name;
  }
  EXPECT_EQ(testutil::ReadAll(taken + "/theirs.txt"), "another's\n");
  EXPECT_TRUE(fs::is_directory(emptyFolder));
  EXPECT_EQ(testutil::ReadAll(aFile), "my notes\n");
  EXPECT_EQ(fs::read_symlink(aLink), fs::path(logs.Path()));
}

// A run killed, then its build tree removed, leaves its short name in /tmp;
// the next run of any tree takes it away, never one of a tree still there,
// nor another user's, nor anything but a link.
TEST_F(TestRunCheck, TakesAwayTheShortNamesOfRunsWhoseTreeIsGone) {
  const std::string stem = shortName_ + "-";
  const std::string gone = stem + "gone", here = stem + "here", folder = stem + "dir";
  planted_.insert(planted_.end(), {gone, here, folder});
  fs::create_directory_symlink(run_.File("tree-removed/testtmp"), gone);
  fs::create_directory_symlink(run_.Path(), here);
  fs::create_directory(folder);
  std::string out;
  ASSERT_EQ(TestRun("start", run_.Path(), state_.Path(), shortName_, out), 0) << out;
  EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << out;
  EXPECT_TRUE(fs::is_symlink(here));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(TestRun("check", run_.Path(), state_.Path(), shortName_, out), 0) << out;
}

// What a test stopped at its time limit left in the run's folder goes at
// the next run's start once it is old, read-only fixtures (immutable,
// append-only) included; the test programs' runtime folders stay.
TEST_F(TestRunCheck, TakesAwayWhatStoppedTestsLeftButTheRuntimeFolders) {
  const std::string left = run_.File("kxleft"), ro = left + "/rodir", runtime = run_.File("rt/prog");
  fs::create_directories(ro);
  fs::create_directories(runtime);
  testutil::WriteAll(ro + "/old.txt", "kept by a mark\n");
  testutil::WriteAll(left + "/log.txt", "appended\n");
  const auto mark = [](const std::string& path, int flag) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                    (flags |= flag, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) ::close(fd);
    return ok;
  };
  if (!mark(ro + "/old.txt", FS_IMMUTABLE_FL)) GTEST_SKIP() << "no right to mark files immutable here";
  ASSERT_TRUE(mark(left + "/log.txt", FS_APPEND_FL));
  ASSERT_TRUE(mark(ro, FS_IMMUTABLE_FL));
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(left, old);
  fs::last_write_time(run_.File("rt"), old);
  std::string out;
  ASSERT_EQ(TestRun("start", run_.Path(), state_.Path(), shortName_, out), 0) << out;
  EXPECT_FALSE(fs::exists(left)) << out;
  EXPECT_TRUE(fs::is_directory(runtime));
  ASSERT_EQ(TestRun("check", run_.Path(), state_.Path(), shortName_, out), 0) << out;
  if (fs::exists(left)) std::system(("chattr -R -i -a '" + left + "'").c_str());
}

// What a test killed a moment ago left (a read-only fixture among it) goes
// at the next run's start, and at the end of the run it was killed in; a
// run going on beside keeps it.
TEST_F(TestRunCheck, TakesAwayWhatAKilledTestJustLeftUnlessARunGoesOn) {
  const std::string left = run_.File("kxjustleft"), ro = left + "/rodir";
  const auto plant = [&] {
    fs::create_directories(ro);
    testutil::WriteAll(ro + "/old.txt", "kept by a mark\n");
    return testutil::SetReadOnly(ro, true);
  };
  std::string out;
  testutil::TempFolder logs("besidelogs");
  {
    // A run beside.
    OtherRunOfTheTree beside(run_.Path(), state_.Path(), shortName_, logs.Path());
    ASSERT_EQ(beside.Do('s'), 0) << testutil::ReadAll(logs.File("start.out"));
    if (!plant()) GTEST_SKIP() << "no right to make a folder read-only here";
    ASSERT_EQ(TestRun("start", run_.Path(), state_.Path(), shortName_, out), 0) << out;
    EXPECT_TRUE(fs::exists(ro + "/old.txt")) << "taken from a run going on beside";
    ASSERT_EQ(TestRun("check", run_.Path(), state_.Path(), shortName_, out), 0) << out;
    EXPECT_TRUE(fs::exists(ro + "/old.txt")) << "taken from a run going on beside";
  }
  fs::remove(shortName_);  // the run beside ended without its check

  ASSERT_EQ(TestRun("start", run_.Path(), state_.Path(), shortName_, out), 0) << out;
  EXPECT_FALSE(fs::exists(left)) << out;
  ASSERT_TRUE(plant());
  ASSERT_EQ(TestRun("check", run_.Path(), state_.Path(), shortName_, out), 0) << out;
  EXPECT_FALSE(fs::exists(left)) << out;
  if (fs::exists(left)) testutil::SetReadOnly(ro, false);
}

// A test stopped from outside, not by ctest (kill -9, timeout's SIGTERM to
// its process group, Ctrl-C to the terminal's group, kill -9 of the whole
// group), takes its small disk with it at once: unmounted, its folder and
// its owner's note gone. The test stopped is a child run of this one that
// mounts a disk, names it, and waits.
// This test program run again in a child, on the tests filter names, with
// this environment changed by env ("NAME=value" set, "NAME" taken away); its standard output and error to
// out, in a process group
// of its own when ownGroup, as a program started from a shell. 0 when it
// could not start.
pid_t SpawnSelf(const std::string& filter, const std::vector<std::string>& extraEnv, const std::string& out,
                bool ownGroup) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 0;
  self[n] = '\0';
  std::vector<std::string> args = {self, "--gtest_filter=" + filter};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  std::set<std::string> changed;
  for (const std::string& e : extraEnv) {
    changed.insert(e.substr(0, e.find('=')));
    if (e.find('=') != std::string::npos) env.push_back(e);
  }
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (changed.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (ownGroup) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out == "/dev/null")
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : 0;
}

TEST(SmallDisk, GoesWithItsTestHoweverTheTestEnds) {
  const char* const noteVar = "KX_SMALL_DISK_NOTE";
  if (const char* note = std::getenv(noteVar)) {
    testutil::SmallDisk disk;
    testutil::WriteAll(std::string(note) + ".part", disk.Mounted() ? disk.Path() : "-");
    fs::rename(std::string(note) + ".part", note);
    testutil::PauseNotAWait(std::chrono::milliseconds(testutil::kRunWaitMs), "stays till stopped");
    return;
  }
  const auto mounted = [](const std::string& disk) {
    return testutil::ReadAll("/proc/self/mountinfo").find(" " + disk + " ") != std::string::npos;
  };
  struct Stop {
    const char* how;
    int sig;
    bool group;
  };
  for (const Stop& stop : {Stop{"kill -9", SIGKILL, false}, Stop{"SIGTERM to the group, as timeout", SIGTERM, true},
                           Stop{"Ctrl-C", SIGINT, true}, Stop{"kill -9 of the group", SIGKILL, true}}) {
    SCOPED_TRACE(stop.how);
    testutil::TempFolder notes("disknote");
    const std::string note = notes.File("disk");
    const pid_t pid = SpawnSelf("SmallDisk.GoesWithItsTestHoweverTheTestEnds", {std::string(noteVar) + "=" + note},
                                "/dev/null", true);
    ASSERT_GT(pid, 0);
    const bool named = testutil::PollUntil([&] { return fs::exists(note); });
    const std::string disk = testutil::ReadAll(note);
    if (!named || disk == "-") {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ASSERT_TRUE(named) << "the test never named its disk";
      GTEST_SKIP() << "no right to mount";
    }
    EXPECT_TRUE(mounted(disk)) << disk;
    EXPECT_TRUE(fs::exists(disk + ".owner"));
    ::kill(stop.group ? -pid : pid, stop.sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop.sig) << status;
    EXPECT_TRUE(testutil::PollUntil([&] {
      return !mounted(disk) && !fs::exists(fs::symlink_status(disk)) && !fs::exists(disk + ".owner");
    })) << disk << (mounted(disk) ? " is still mounted" : " or its owner's note is still there");
    if (mounted(disk)) ::umount2(disk.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove(disk, ec);
    fs::remove(disk + ".owner", ec);
  }
}

// The probe the tests of two users skip by: true exactly when this process
// may become nobody, and never in a process that is nobody already.
TEST(OtherUser, TheProbeSaysWhetherThisProcessMayBecomeAnother) {
  std::string why;
  const bool may = testutil::CanBeAnotherUser(why);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::string inner;
    ::_exit(testutil::CanBeAnotherUser(inner) || inner.empty() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) {
    EXPECT_FALSE(may);
    EXPECT_FALSE(why.empty());
  } else {
    EXPECT_TRUE(may) << why;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "nobody was told it may become another user";
  }
}

// Several tests in one process, as when a test program is started by hand:
// what one test changed in the environment (a program under test points
// TMPDIR at its own work folder, which goes with the test) is gone before
// the next starts. The second test is a step of the first, run in a child.
TEST(TestEnvironment, AChangeGoesWithItsTest) {
  const char* const probe = std::getenv("KX_ENV_PROBE");
  if (probe != nullptr) {
    ::setenv("TMPDIR", "/nonexistent/kx-work", 1);
    ::setenv("KX_ENV_ADDED", "1", 1);
    ::unsetenv("KX_ENV_KEPT");
    return;
  }
  testutil::TempFolder notes("envprobe");
  const std::string log = notes.File("out");
  const char* tmp = std::getenv("TMPDIR");
  const pid_t pid = SpawnSelf(
      "TestEnvironment.*", {"KX_ENV_PROBE=" + std::string(tmp != nullptr ? tmp : "-"), "KX_ENV_KEPT=kept"}, log, false);
  ASSERT_GT(pid, 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::string out = testutil::ReadAll(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out;
}

TEST(TestEnvironment, TheNextTestFindsItAsItWas) {
  const char* const probe = std::getenv("KX_ENV_PROBE");
  if (probe == nullptr) return;  // only a step of the test above
  const char* tmp = std::getenv("TMPDIR");
  EXPECT_EQ(std::string(tmp != nullptr ? tmp : "-"), probe);
  EXPECT_EQ(std::getenv("KX_ENV_ADDED"), nullptr);
  ASSERT_NE(std::getenv("KX_ENV_KEPT"), nullptr);
  EXPECT_STREQ(std::getenv("KX_ENV_KEPT"), "kept");
}

// A test program started by hand keeps what it and the programs it starts
// make in one folder of its own under TMPDIR (home, settings, temporary
// folder) and in a short one in /tmp (runtime folder, short names), which
// others may pass through as through a run's folder. They go when the
// program ends; a program stopped by Ctrl-C, kill -9 or a timeout leaves
// them, read-only fixture and all, and the next hand run takes them away,
// while a hand run still going keeps its own. Each hand run here is a child
// run of this test that makes a folder and a read-only file as tests do,
// names its folders, and waits to be stopped.
TEST(HandRun, AStoppedRunsFolderGoesWithTheNext) {
  const char* const noteVar = "KX_HAND_RUN_NOTE";
  if (const char* note = std::getenv(noteVar)) {
    testutil::TempFolder folder("handstep");
    testutil::WriteAll(folder.File("fixture"), "kept");
    testutil::ReadOnlyScope readOnly(folder.File("fixture"));
    std::string said;
    for (const char* name : {"TMPDIR", "HOME", "KX_TEST_SHORT", "XDG_RUNTIME_DIR"})
      said += std::string(std::getenv(name) != nullptr ? std::getenv(name) : "") + "\n";
    // in a /tmp of its own, the short name a link to its folder there
    std::string why;
    std::error_code ec;
    const bool own = testutil::HasOwnTmp(why) && std::getenv("KX_TEST_SHORT") != nullptr &&
                     fs::read_symlink(std::getenv("KX_TEST_SHORT"), ec) == fs::path(std::getenv("HOME")).parent_path();
    testutil::WriteAll(std::string(note) + ".part", said + folder.Path() + "\n" + (own ? "own" : "machine's") + "\n");
    fs::rename(std::string(note) + ".part", note);
    testutil::PauseNotAWait(std::chrono::milliseconds(testutil::kRunWaitMs), "stays till stopped");
    return;
  }
  testutil::TempFolder parent("handrun"), notes("handnote");
  const std::vector<std::string> byHand = {"KX_TEST_RUN", "KX_TEST_OWN_HOME", "KX_TEST_SHORT",
                                           "TMPDIR=" + parent.Path()};
  const mode_t umask = ::umask(022);  // as a shell's usual
  struct Own {
    std::string home, shortName;  // parent/kxhomeXXXXXX, /tmp/kxsXXXXXX
    bool ownTmp = false;          // the short name in its /tmp, gone with it
  };
  // A hand run that stays till stopped.
  const auto start = [&](const std::string& name, pid_t& pid) {
    std::vector<std::string> env = byHand;
    env.push_back(std::string(noteVar) + "=" + notes.File(name));
    pid = SpawnSelf("HandRun.AStoppedRunsFolderGoesWithTheNext", env, "/dev/null", true);
    EXPECT_TRUE(testutil::PollUntil([&] { return fs::exists(notes.File(name)); })) << name << " never named its folders";
    std::istringstream said(testutil::ReadAll(notes.File(name)));
    std::string tmp, home, shortName, runtime, made, where;
    for (std::string* line : {&tmp, &home, &shortName, &runtime, &made, &where}) std::getline(said, *line);
    const bool ownTmp = where == "own";
    const fs::path own = fs::path(tmp).parent_path();
    EXPECT_EQ(own.parent_path(), fs::path(parent.Path())) << tmp;
    EXPECT_EQ(own.filename().string().rfind("kxhome", 0), 0u) << tmp;
    EXPECT_EQ(fs::path(home).parent_path(), own) << home;
    EXPECT_EQ(fs::path(made).parent_path(), fs::path(tmp)) << made;
    EXPECT_EQ(shortName.rfind("/tmp/kxs", 0), 0u) << shortName;
    EXPECT_EQ(shortName.size(), std::string("/tmp/kxsXXXXXX").size()) << shortName;
    EXPECT_EQ(fs::path(runtime).parent_path(), fs::path(shortName)) << runtime;
    struct stat st{};
    for (const std::string& passable : {own.string(), tmp, ownTmp ? own.string() : shortName})
      EXPECT_TRUE(::stat(passable.c_str(), &st) == 0 && (st.st_mode & 0711) == 0711) << passable << " " << std::oct << st.st_mode;
    const std::string ownRuntime = ownTmp ? own.string() + "/rt" : runtime;
    for (const std::string& own : {home, ownRuntime})
      EXPECT_TRUE(::stat(own.c_str(), &st) == 0 && (st.st_mode & 0077) == 0) << own << " " << std::oct << st.st_mode;
    return Own{own.string(), shortName, ownTmp};
  };
  // A hand run that ends by itself.
  const auto runToItsEnd = [&] {
    const pid_t pid = SpawnSelf("TestEnvironment.TheNextTestFindsItAsItWas", byHand, "/dev/null", false);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  };
  const auto left = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(parent.Path())) names.push_back(e.path().filename().string());
    return names;
  };
  struct Stop {
    const char* how;
    int sig;
  };
  for (const Stop& stop : {Stop{"Ctrl-C", SIGINT}, Stop{"kill -9", SIGKILL}, Stop{"timeout", SIGTERM}}) {
    SCOPED_TRACE(stop.how);
    for (const char* n : {"stopped", "going"}) fs::remove(notes.File(n));
    pid_t stopped = 0, going = 0;
    const Own stoppedOwn = start("stopped", stopped), goingOwn = start("going", going);
    ::kill(-stopped, stop.sig);
    ::waitpid(stopped, nullptr, 0);
    EXPECT_TRUE(fs::exists(stoppedOwn.home)) << "nothing but the next hand run takes a stopped one's folder";
    runToItsEnd();
    EXPECT_FALSE(fs::exists(stoppedOwn.home));
    EXPECT_FALSE(fs::exists(stoppedOwn.shortName));
    EXPECT_TRUE(fs::exists(goingOwn.home)) << "a hand run still going keeps its folders";
    EXPECT_TRUE(goingOwn.ownTmp || fs::exists(goingOwn.shortName)) << "a hand run still going keeps its folders";
    EXPECT_EQ(left(), std::vector<std::string>{fs::path(goingOwn.home).filename().string()});
    ::kill(-going, SIGKILL);
    ::waitpid(going, nullptr, 0);
    runToItsEnd();
    EXPECT_TRUE(left().empty()) << left().front();
    EXPECT_FALSE(fs::exists(goingOwn.shortName));
  }
  ::umask(umask);
}

// In a run of ctest each test is a process of its own, and each makes a
// home of its own in the run's folder: two at once never share settings, a
// runtime folder or a socket, and neither sees what the other left. The
// runtime folder is named through the run's short link while there is one;
// the run's folder stays the temporary folder; both homes go with their
// programs. Each program here is a child run of this test that names its
// folders.
TEST(RunHome, EachTestProgramOfARunHasAHomeOfItsOwn) {
  const char* const noteVar = "KX_RUN_HOME_NOTE";
  if (const char* note = std::getenv(noteVar)) {
    std::string said;
    for (const char* name : {"TMPDIR", "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
      said += std::string(std::getenv(name) != nullptr ? std::getenv(name) : "") + "\n";
    testutil::WriteAll(note, said);
    return;
  }
  testutil::TempFolder run("runhome"), notes("runnote");
  // the run's short link in /tmp, as the run's first test makes it; a
  // program with a /tmp of its own makes it there
  const std::string link = "/tmp/kxr-h" + std::to_string(::getpid());
  fs::create_directory_symlink(run.Path(), link);
  struct Gone {
    std::string link;
    ~Gone() { ::unlink(link.c_str()); }
  } gone{link};
  struct Case {
    const char* when;
    bool withLink;
  };
  for (const Case c : {Case{"the run's short link made", true}, Case{"no short link yet", false}}) {
    SCOPED_TRACE(c.when);
    std::vector<std::vector<std::string>> seen;
    for (const char* name : {"first", "second"}) {
      const pid_t pid = SpawnSelf("RunHome.EachTestProgramOfARunHasAHomeOfItsOwn",
                                  {"KX_TEST_OWN_HOME", "KX_TEST_RUN=" + run.Path(), "TMPDIR=" + run.Path(),
                                   c.withLink ? "KX_TEST_SHORT=" + link : "KX_TEST_SHORT",
                                   std::string(noteVar) + "=" + notes.File(name)},
                                  "/dev/null", false);
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " " << status;
      std::istringstream said(testutil::ReadAll(notes.File(name)));
      std::vector<std::string> lines(4);
      for (std::string& line : lines) std::getline(said, line);
      seen.push_back(lines);
    }
    for (const auto& s : seen) {
      EXPECT_EQ(s[0], run.Path());
      const fs::path home = fs::path(s[1]).parent_path();
      EXPECT_EQ(home.parent_path(), fs::path(run.Path())) << s[1];
      EXPECT_EQ(home.filename().string().rfind("kxhome", 0), 0u) << s[1];
      EXPECT_EQ(fs::path(s[2]).parent_path(), home) << s[2];
      EXPECT_EQ(s[3], (c.withLink ? fs::path(link) / home.filename() : home).string() + "/rt");
    }
    EXPECT_NE(seen[0][1], seen[1][1]);
    EXPECT_TRUE(fs::is_empty(run.Path())) << "a test program's home goes with it";
  }
}

// What the next hand run takes away is a stopped test program's folder
// alone, whatever is in it: not a folder of the same name without the
// program's note, another's note, a program's still running, a name of
// another length or a link; an empty folder without a note goes once a
// minute old (a program stopped before it wrote it).
TEST(HandRun, TakesAwayOnlyWhatAStoppedTestProgramLeft) {
  testutil::TempFolder parent("handsweep");
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string deadNote = "kx test program " + std::to_string(dead) + " 1\n";
  const auto old = [](const std::string& path) {
    const timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  };
  struct Case {
    const char* name;
    const char* note;  // nullptr: none; "dead": a stopped program's; "self": this one's
    bool aFile, aged, goes;
  };
  const Case cases[] = {
      {"kxhomeSTOP01", "dead", true, false, true},
      {"kxhomeUSER01", "999998 1\n", true, false, false},
      {"kxhomeUSER02", "1 1\n", true, false, false},
      {"kxhomeLIVE01", "self", true, false, false},
      {"kxhomeEMPTY1", nullptr, false, true, true},
      {"kxhomeEMPTY2", nullptr, false, false, false},
      {"kxhomeFILES1", nullptr, true, true, false},
      {"kxhomeSTOP", "dead", true, false, false},
  };
  for (const Case& c : cases) {
    const std::string f = parent.File(c.name);
    ASSERT_EQ(::mkdir(f.c_str(), 0700), 0) << f;
    if (c.note != nullptr)
      testutil::WriteAll(f + "/owner", std::string(c.note) == "dead"   ? deadNote
                                       : std::string(c.note) == "self" ? testutil::OwnerNote()
                                                                       : std::string(c.note));
    if (c.aFile) testutil::WriteAll(f + "/data.txt", "a user's");
    if (c.aged) old(f);
  }
  // What a stopped program's test had in hand: a read-only file and a small disk.
  testutil::ReadOnlyScope readOnly(parent.File("kxhomeSTOP01/data.txt"));
  const std::string disk = parent.File("kxhomeSTOP01/disk");
  ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
  const bool mounted = ::geteuid() == 0 && ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") == 0;
  fs::create_directory_symlink(parent.File("kxhomeUSER01"), parent.File("kxhomeLINK01"));
  const pid_t pid = SpawnSelf("TestEnvironment.TheNextTestFindsItAsItWas",
                              {"KX_TEST_RUN", "KX_TEST_OWN_HOME", "KX_TEST_SHORT", "TMPDIR=" + parent.Path()},
                              "/dev/null", false);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (const Case& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(parent.File(c.name))), !c.goes) << c.name;
  EXPECT_TRUE(fs::is_symlink(parent.File("kxhomeLINK01")));
  EXPECT_EQ(testutil::ReadAll(parent.File("kxhomeUSER01/data.txt")), "a user's");
  if (mounted) {
    EXPECT_EQ(testutil::ReadAll("/proc/self/mountinfo").find(" " + disk + " "), std::string::npos);
    ::umount2(disk.c_str(), MNT_DETACH);
  }
}

}  // namespace

// A stranger ends with its test however the test ends (an assertion that
// returns early: the end of the test is played here), and with its test
// program however that ends.
TEST(StrangerProcess, EndsWithItsTestAndWithItsProgram) {
  const pid_t stranger = testutil::StartInStranger([] {});
  ASSERT_GT(stranger, 0);
  EXPECT_TRUE(testutil::Running(stranger));
  testutil::StrangersEndWithTheirTest().OnTestEnd(*::testing::UnitTest::GetInstance()->current_test_info());
  EXPECT_TRUE(testutil::PollUntil([&] { return !testutil::Running(stranger); }));

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t program = ::fork();
  if (program == 0) {
    const pid_t s = testutil::StartInStranger([] {});
    (void)!::write(fds[1], &s, sizeof s);
    ::_exit(0);  // as under kill -9: no test end
  }
  ::close(fds[1]);
  pid_t orphan = -1;
  ASSERT_EQ(::read(fds[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
  ::close(fds[0]);
  ::waitpid(program, nullptr, 0);
  ASSERT_GT(orphan, 0);
  EXPECT_TRUE(testutil::PollUntil([&] { return !testutil::Running(orphan); }));
}

// Where it may, each test program has a /tmp of its own, which every process
// it starts shares, another user's too: nothing they make there reaches the
// /tmp of the program that started it, nor do they see what that one holds;
// what the tests leave there fails the program, naming it, and what they
// take away again does not. Each program here is a child run of this test.
TEST(OwnTmp, ATestProgramsTmpIsItsOwnAndIsLeftEmpty) {
  const char* const stepVar = "KX_OWN_TMP_STEP";
  if (const char* step = std::getenv(stepVar)) {
    std::istringstream words(step);
    std::string mark, how, note;
    words >> mark >> how >> note;
    const std::string mine = "/tmp/kxown-mine", nobodys = "/tmp/kxown-nobody";
    std::string said = fs::exists(mark) ? "seen\n" : "unseen\n";
    fs::create_directory(mine);
    std::string why;
    if (testutil::CanBeAnotherUser(why)) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        const bool as = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(as && ::mkdir(nobodys.c_str(), 0700) == 0 ? 0 : 1);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      said += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "nobody made\n" : "nobody could not make\n";
    }
    if (how == "tidy") {
      fs::remove(mine);
      fs::remove(nobodys);
    }
    testutil::WriteAll(note, said);
    return;
  }
  std::string why;
  if (!testutil::HasOwnTmp(why)) GTEST_SKIP() << why;
  testutil::TempFolder notes("owntmp");
  const std::string mark = "/tmp/kxown-mark" + std::to_string(::getpid());
  fs::create_directory(mark);
  struct Gone {
    std::string mark;
    ~Gone() { ::rmdir(mark.c_str()); }
  } gone{mark};
  const bool nobody = testutil::CanBeAnotherUser(why);
  for (const std::string how : {"leave", "tidy"}) {
    SCOPED_TRACE(how);
    const std::string note = notes.File(how), out = notes.File(how + ".out");
    const pid_t pid = SpawnSelf("OwnTmp.ATestProgramsTmpIsItsOwnAndIsLeftEmpty",
                                {"KX_TEST_OWN_HOME", std::string(stepVar) + "=" + mark + " " + how + " " + note}, out,
                                false);
    ASSERT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string said = testutil::ReadAll(out);
    EXPECT_EQ(testutil::ReadAll(note), std::string("unseen\n") + (nobody ? "nobody made\n" : "")) << said;
    EXPECT_FALSE(fs::exists("/tmp/kxown-mine"));
    EXPECT_FALSE(fs::exists("/tmp/kxown-nobody"));
    ASSERT_TRUE(WIFEXITED(status)) << said;
    if (how == "leave") {
      EXPECT_EQ(WEXITSTATUS(status), 1) << said;
      EXPECT_NE(said.find("the tests left /tmp/kxown-mine: make it under TMPDIR"), std::string::npos) << said;
      EXPECT_EQ(said.find("the tests left /tmp/kxown-nobody") != std::string::npos, nobody) << said;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    }
  }
}

}  // namespace KX_TEST_FILE
