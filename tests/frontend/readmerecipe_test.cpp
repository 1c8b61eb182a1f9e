// Morlane started as a user starts it. The README's recipe for the staged
// sample, taken from the README and typed as a newcomer types it, again after
// a rebuild: the copy starts without a single box and keeps its versions'
// model information, and a later typing runs the rebuilt programs on the same
// copy with every file the user changed or made. On X displays of
// the test's own: nothing said on standard error without a sound server, and
// one Morlane per program folder whatever the display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundations/oneinst.h"
#include "support/processes.h"
#include "support/readmecommand.h"
#include "support/samplecopy.h"
#include "support/testutil.h"
#include "support/xserver.h"

namespace KX_TEST_FILE {


namespace {

namespace fs = std::filesystem;
using kx::testutil::ReadAll;

const fs::path kSource = fs::path(KX_FIXTURES_DIR).parent_path().parent_path();

// The page of Help > What's New, as the programs' help stages it.
std::string WhatsNew() { return ReadAll((kSource / "help/morlane/whatsnew.htm").string()); }

using kx::testutil::CommandInReadme;
using kx::testutil::ReplaceAll;

// The pid of the running program file, 0 when none runs.
int RunningProgram(const std::string& file) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code e2;
    if (fs::read_symlink(it->path() / "exe", e2) == fs::path(file)) return std::stoi(name);
  }
  return 0;
}

// Waits until the program is up and idle in its event loop: its start-up is
// over and it waits for the user; the long bound of a program's start.
bool WaitUntilIdle(pid_t pid) { return kx::testutil::IdleWithin(pid, kx::testutil::kRunWaitMs); }

// What the program wrote to standard error, without what Qt says about the
// display-less platform.
std::vector<std::string> Boxes(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l.rfind("This plugin does not support", 0) == 0 ||
        l.rfind("QStandardPaths:", 0) == 0 || l.rfind("qt.", 0) == 0)
      continue;
    lines.push_back(l);
  }
  return lines;
}

// The environment of this test with some variables set (or, with an empty
// value, removed).
std::vector<std::string> EnvWith(const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    bool replaced = false;
    for (const auto& [k, value] : set) replaced = replaced || v.rfind(k + "=", 0) == 0;
    if (!replaced) env.push_back(v);
  }
  for (const auto& [k, value] : set)
    if (!value.empty()) env.push_back(k + "=" + value);
  return env;
}

// Starts argv in the source folder as the leader of a process group of its
// own, standard error to errFile; 0 when it could not start.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string& errFile) {
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, kSource.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args, envp;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &fa, &attr, args.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  return pid;
}

// Ends the process group that leader leads and waits for the leader; kills
// the group when the leader has not ended within the long bound of a run.
void EndGroup(pid_t leader) {
  if (leader <= 0) return;
  ::kill(-leader, SIGTERM);
  const auto ended = [leader] {
    const pid_t r = ::waitpid(leader, nullptr, WNOHANG);
    return r == leader || r < 0;  // ended, or already waited for
  };
  if (kx::testutil::PollUntil(ended, kx::testutil::kRunWaitMs)) return;
  ::kill(-leader, SIGKILL);
  ::waitpid(leader, nullptr, 0);
}

// The exit code of pid once it has ended; -1 when it still runs after the
// long bound of a run.
int ExitOf(pid_t pid) {
  int code = -1;
  kx::testutil::PollUntil(
      [&] {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid) return false;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        return true;
      },
      kx::testutil::kRunWaitMs);
  return code;
}

// One typing of the recipe: waits for the copy's Morlane to be up and idle,
// then ends it. What it wrote to standard error is in err.
struct Typing {
  bool started = false, idle = false;
  std::string err;
};

Typing TypeRecipe(const std::string& recipe, const std::string& copy, const std::string& errFile) {
  Typing t;
  const pid_t shell = Spawn({"/bin/sh", "-c", recipe},
                            EnvWith({{"QT_QPA_PLATFORM", "offscreen"}}), errFile);
  if (shell == 0) return t;
  int morlane = 0;
  kx::testutil::PollUntil(
      [&] {
        morlane = RunningProgram(copy + "/morlane");
        return morlane != 0 || ::waitpid(shell, nullptr, WNOHANG) == shell;  // or the copy failed
      },
      kx::testutil::kRunWaitMs);
  t.started = morlane != 0;
  t.idle = t.started && WaitUntilIdle(morlane);
  EndGroup(shell);
  // The shell ends at once; Morlane closes its windows first.
  const auto gone = [morlane] { return !kx::testutil::Running(morlane); };
  if (morlane != 0 && !kx::testutil::PollUntil(gone, kx::testutil::kRunWaitMs)) {
    ::kill(morlane, SIGKILL);
    kx::testutil::PollUntil(gone, kx::testutil::kRunWaitMs);
  }
  t.err = ReadAll(errFile);
  return t;
}

// Every regular file under folder gets its date moved by the same amount, as
// a build that stages everything again gives it later dates in the same order.
void MoveDates(const fs::path& folder, std::chrono::hours by) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2)) fs::last_write_time(it->path(), fs::last_write_time(it->path(), e2) + by, e2);
  }
}

// The README's recipe, typed on a copy in a folder of this run's own, with a
// build folder that is a copy of this build's staged folders (dates kept) so
// that the test can stage them again; every other word is the README's. The
// copy lies where the README puts it, in /tmp: Morlane takes its folder from
// where its program really lies, and warns above 30 characters; it goes with
// the test.
struct RecipeCopy {
  std::string recipe, copy = "/tmp/mrrXXXXXX", build = ::testing::TempDir() + "mrbXXXXXX";
  ~RecipeCopy() {
    std::error_code ec;
    fs::remove_all(copy, ec);
    fs::remove_all(build, ec);
  }
};

::testing::AssertionResult MakeRecipeCopy(RecipeCopy& r) {
  r.recipe = CommandInReadme("ZKDIR=/tmp/morlane");
  if (r.recipe.find("/tmp/morlane") == std::string::npos)
    return ::testing::AssertionFailure() << "no Morlane recipe in the README: " << r.recipe;
  if (::mkdtemp(r.copy.data()) == nullptr || ::mkdtemp(r.build.data()) == nullptr)
    return ::testing::AssertionFailure() << "no temporary folder";
  fs::remove(r.copy);
  for (const char* staged : {"morlane-home", "morlane-programs"}) {
    const std::string cp = "cp -a " + std::string(KX_BINARY_DIR) + "/" + staged + " " + r.build + "/";
    if (std::system(cp.c_str()) != 0) return ::testing::AssertionFailure() << cp;
  }
  ReplaceAll(r.recipe, "/tmp/morlane", r.copy);
  ReplaceAll(r.recipe, "build/default", r.build);
  return ::testing::AssertionSuccess();
}

TEST(ReadmeRecipe, TheSampleCopyStartsWithoutABoxAndKeepsTheUsersFilesAcrossRebuilds) {
  RecipeCopy rc;
  ASSERT_TRUE(MakeRecipeCopy(rc));
  const std::string &recipe = rc.recipe, &copy = rc.copy, &build = rc.build;
  const std::string errFile = build + "/readmerecipe.err";

  const Typing first = TypeRecipe(recipe, copy, errFile);
  ASSERT_TRUE(first.started) << recipe << "\n" << first.err;
  EXPECT_TRUE(first.idle) << first.err;
  EXPECT_EQ(Boxes(first.err), std::vector<std::string>{}) << first.err;
  for (const char* version : {"BASIC", "TRADE"})
    EXPECT_TRUE(fs::exists(copy + "/" + version + "/version.sli")) << version;

  // Between the two: the user changes the copy's experiment and options and
  // makes an experiment of their own; then a rebuild stages the programs and
  // the sample again, every file with a later date.
  const std::string exp = copy + "/BASIC/default.exp", ini = copy + "/Options.ini",
                    mine = copy + "/BASIC/mine.exp";
  std::ofstream(exp, std::ios::app) << "! my note\n";
  std::ofstream(ini, std::ios::app) << "; my option\n";
  fs::copy_file(exp, mine);
  const std::string expText = ReadAll(exp), iniText = ReadAll(ini), mineText = ReadAll(mine);
  std::error_code ec;
  // later than the user's files however long ago this build was made
  const auto age = fs::last_write_time(exp, ec) - fs::last_write_time(build + "/morlane-programs/morlane", ec);
  MoveDates(build, std::chrono::hours(2) + std::chrono::ceil<std::chrono::hours>(std::max(age, decltype(age){})));
  const auto built = fs::last_write_time(build + "/morlane-programs/morlane", ec);
  ASSERT_GT(built, fs::last_write_time(exp, ec));

  for (int typing = 2; typing <= 3; ++typing) {
    SCOPED_TRACE(typing);
    const Typing again = TypeRecipe(recipe, copy, errFile);
    EXPECT_TRUE(again.started) << recipe << "\n" << again.err;
    EXPECT_TRUE(again.idle) << again.err;
    EXPECT_EQ(Boxes(again.err), std::vector<std::string>{}) << again.err;
    // The same copy, not one nested inside it, running the rebuilt Morlane,
    // with everything the user changed or made.
    EXPECT_FALSE(fs::exists(copy + "/morlane-home"));
    EXPECT_EQ(fs::last_write_time(copy + "/morlane", ec), built);
    EXPECT_EQ(ReadAll(exp), expText);
    EXPECT_EQ(ReadAll(ini), iniText);
    EXPECT_EQ(ReadAll(mine), mineText);
  }
}

// The console-job stand-ins of a rebuild, staged as the build stages them:
// dated a day before the build, in the sample folder and beside the
// programs; with new bytes when their code changed. A build that stages the
// sample's stand-ins anew dates its solution information after them.
void StageStandins(const fs::path& build, std::chrono::hours later, bool newBytes) {
  std::error_code ec;
  const auto when = fs::file_time_type::clock::now() + later;
  for (const char* folder : {"morlane-home", "morlane-programs"})
    for (const char* name : {"poldex", "brunixa", "tarvoa", "tembra", "convbase", "convprm", "pexoa",
                             "dexelta", "clemota"}) {
      const fs::path p = build / folder / name;
      if (!fs::exists(p, ec)) continue;
      if (newBytes) std::ofstream(p, std::ios::app | std::ios::binary) << '\0';
      fs::last_write_time(p, when - std::chrono::hours(24), ec);
    }
  if (newBytes)
    for (const char* version : {"BASIC", "TRADE"})
      fs::last_write_time(build / "morlane-home" / version / "version.sli", when, ec);
}

int SliBoxes(const std::string& err) {
  int n = 0;
  for (const std::string& l : Boxes(err)) n += l.find("Obsolete or missing SLI file") != std::string::npos;
  return n;
}

// Rebuilds days later: one that dates the stand-ins anew with the same bytes
// says nothing; one that changes them may say once that the version's SLI
// file is obsolete, and the next start, with the sample's file back, nothing.
TEST(ReadmeRecipe, ARebuildSaysAtMostOnceThatAnSliFileIsObsolete) {
  RecipeCopy rc;
  ASSERT_TRUE(MakeRecipeCopy(rc));
  const std::string &recipe = rc.recipe, &copy = rc.copy, &build = rc.build;
  const std::string errFile = build + "/readmerebuild.err";

  const Typing first = TypeRecipe(recipe, copy, errFile);
  ASSERT_TRUE(first.started) << recipe << "\n" << first.err;
  EXPECT_EQ(Boxes(first.err), std::vector<std::string>{}) << first.err;

  StageStandins(build, std::chrono::hours(72), false);
  for (int typing = 2; typing <= 3; ++typing) {
    SCOPED_TRACE(typing);
    const Typing again = TypeRecipe(recipe, copy, errFile);
    EXPECT_TRUE(again.idle) << again.err;
    EXPECT_EQ(Boxes(again.err), std::vector<std::string>{}) << again.err;
    EXPECT_TRUE(fs::exists(copy + "/BASIC/version.sli"));
  }

  StageStandins(build, std::chrono::hours(144), true);
  const Typing changed = TypeRecipe(recipe, copy, errFile);
  EXPECT_TRUE(changed.idle) << changed.err;
  EXPECT_EQ(SliBoxes(changed.err), 1) << changed.err;
  const Typing next = TypeRecipe(recipe, copy, errFile);
  EXPECT_TRUE(next.idle) << next.err;
  EXPECT_EQ(Boxes(next.err), std::vector<std::string>{}) << next.err;
  EXPECT_TRUE(fs::exists(copy + "/BASIC/version.sli"));
}

// A runtime folder of the test's own, as a login gives one: no sound server
// listens in it.
using kx::testutil::RuntimeFolder;

// Morlane on the sample copy, on the X display given.
pid_t StartMorlane(const kx::testutil::SampleCopy& home, const std::string& display,
                   const std::string& runtime, const std::string& errFile) {
  return Spawn({home.File("morlane")},
               EnvWith({{"DISPLAY", display},
                        {"QT_QPA_PLATFORM", "xcb"},
                        {"WAYLAND_DISPLAY", ""},
                        {"XDG_RUNTIME_DIR", runtime},
                        {"PULSE_SERVER", ""},
                        {"ZKDIR", home.Path()}}),
               errFile);
}

// A start on a folder whose lock file is a link (to a file of the folder,
// here) halts with the reason, on standard error as a start without a screen
// says it, and takes no lock anywhere else in its place.
TEST(ReadmeRecipe, AStartOnALockThatIsALinkSaysWhyAndHalts) {
  kx::testutil::SampleCopy home("mrk");
  RuntimeFolder runtime;
  const std::string lock = home.File(".morlane.lock"), errFile = runtime.Path() + "/link.err";
  ASSERT_EQ(::symlink(home.File("Morlane.ini").c_str(), lock.c_str()), 0);
  const std::string before = ReadAll(home.File("Morlane.ini"));
  const pid_t m = Spawn({home.File("morlane")},
                        EnvWith({{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtime.Path()},
                                 {"ZKDIR", home.Path()}}),
                        errFile);
  ASSERT_NE(m, 0);
  EXPECT_EQ(ExitOf(m), 1);
  // The folder as the system names it, whatever path it was started by.
  const std::string folder = fs::weakly_canonical(home.Path()).string();
  EXPECT_NE(ReadAll(errFile).find("morlane: Morlane cannot take the lock of the program folder " + folder + ": " +
                                  folder + "/.morlane.lock is a symbolic link; Morlane takes its lock only on a plain "
                                  "file. Remove it, and start again.\n"),
            std::string::npos)
      << ReadAll(errFile);
  EXPECT_EQ(ReadAll(home.File("Morlane.ini")), before);
  EXPECT_TRUE(fs::is_symlink(lock));
  // What's New quotes the refusal as it is said.
  EXPECT_NE(WhatsNew().find("\"Morlane cannot take the lock of the program folder\""), std::string::npos);
}

// Morlane points its temporary folder at the work folder of the model; a
// session that gives no runtime folder (su, cron, a bare ssh) leaves none of
// the sound server's or the window system's folders there.
TEST(ReadmeRecipe, WithoutARuntimeFolderNoneIsMadeInTheWorkFolder) {
  kx::testutil::SampleCopy home("mrw");
  RuntimeFolder runtime;
  const kx::testutil::OwnTmpFolderUse ownUse;  // what Morlane's children make in /tmp goes again
  if (!ownUse.Ok()) GTEST_SKIP() << ownUse.Why();
  const std::string errFile = runtime.Path() + "/noruntime.err";
  const pid_t m = Spawn({home.File("morlane")},
                        EnvWith({{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", ""}, {"ZKDIR", home.Path()}}),
                        errFile);
  ASSERT_NE(m, 0);
  const bool idle = WaitUntilIdle(m);
  EndGroup(m);
  EXPECT_TRUE(idle) << ReadAll(errFile);
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(home.File("work")))
    if (e.is_directory()) made.push_back(e.path().filename().string());
  EXPECT_EQ(made, std::vector<std::string>{});
}

TEST(MorlaneOnX, WithoutASoundServerNothingIsSaid) {
  kx::testutil::XServer x(1280, 1024);
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb to start";
  kx::testutil::SampleCopy home("mrx");
  RuntimeFolder runtime;
  ASSERT_FALSE(fs::exists(runtime.Path() + "/pulse"));
  const std::string errFile = runtime.Path() + "/soundless.err";
  const pid_t m = StartMorlane(home, x.Display(), runtime.Path(), errFile);
  ASSERT_NE(m, 0);
  const bool idle = WaitUntilIdle(m);
  EndGroup(m);
  EXPECT_TRUE(idle) << ReadAll(errFile);
  EXPECT_EQ(ReadAll(errFile), "");
}

// One Morlane per program folder, on any display: a start of the same folder
// at a second display is refused and says where the first runs; a start at
// the first display hands over to it; another folder runs at the second.
TEST(MorlaneOnX, ASecondDisplayIsRefusedTheFolderAndTheSameDisplayHandsOver) {
  kx::testutil::XServer first(1280, 1024), second(1920, 1080);
  if (!first.Ok() || !second.Ok()) GTEST_SKIP() << "no Xvfb to start";
  kx::testutil::SampleCopy home("mrx"), other("mry");
  RuntimeFolder runtime;
  const std::string err = runtime.Path() + "/displays";
  const pid_t a = StartMorlane(home, first.Display(), runtime.Path(), err + "1.err");
  ASSERT_NE(a, 0);
  const bool aIdle = WaitUntilIdle(a);
  const pid_t b = aIdle ? StartMorlane(home, second.Display(), runtime.Path(), err + "2.err") : 0;
  // Refused: said on standard error, then shown in a box there until its OK.
  const bool bSaid = b != 0 && kx::testutil::PollUntil(
                                   [&] { return ReadAll(err + "2.err").find("already running") != std::string::npos; },
                                   kx::testutil::kRunWaitMs);
  EndGroup(b);
  // Back at the first display: a start hands over to the one running there.
  const pid_t c = aIdle ? StartMorlane(home, first.Display() + ".0", runtime.Path(), err + "3.err") : 0;
  const int cExit = c != 0 ? ExitOf(c) : -2;
  const pid_t d = aIdle ? StartMorlane(other, second.Display(), runtime.Path(), err + "4.err") : 0;
  const bool dIdle = d != 0 && WaitUntilIdle(d);
  const bool aRuns = ::waitpid(a, nullptr, WNOHANG) == 0;
  for (pid_t p : {d, c, a}) EndGroup(p);
  EXPECT_TRUE(aIdle) << ReadAll(err + "1.err");
  EXPECT_TRUE(bSaid);
  const std::string said = ReadAll(err + "2.err");
  // The folder as the system names it, whatever path it was started by.
  EXPECT_NE(said.find("Morlane is already running in the program folder " + fs::weakly_canonical(home.Path()).string() +
                      " by " + kx::OneInstanceUser() + " on display " +
                      first.Display() + " (process " + std::to_string(a) + ")."),
            std::string::npos)
      << said;
  // What's New says a start on another display is refused, in the words it is refused with.
  const std::string page = WhatsNew();
  EXPECT_EQ(page.find("runs its own copy"), std::string::npos);
  EXPECT_NE(page.find("A start on another display"), std::string::npos);
  EXPECT_NE(page.find("is refused with \"Morlane is already running in the program folder\""), std::string::npos);
  EXPECT_EQ(cExit, 0) << ReadAll(err + "3.err");
  EXPECT_TRUE(dIdle) << ReadAll(err + "4.err");
  EXPECT_TRUE(aRuns);
}

}  // namespace

}  // namespace KX_TEST_FILE
