#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "support/processes.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

std::string MakeProcessDir() {
  std::string tmpl = ::testing::TempDir() + "kxprocXXXXXX";
  char* d = kx::testutil::MkdtempForRun(tmpl);
  EXPECT_NE(d, nullptr);
  return tmpl;
}

bool WaitEnded(std::uint32_t h, int& code) {
  return kx::testutil::PollUntil([&] { return ChildHasEnded(h, &code); });
}

// True once the pid is gone entirely: a zombie still answers kill(pid, 0).
bool PidGone(int pid) {
  return kx::testutil::PollUntil([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; });
}

std::string Which(const char* name) { return FindProgramFile(std::string(name), {}); }

struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  const SplitCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog a b", {"prog", "a", "b"}},
      {"  prog\ta   b  ", {"prog", "a", "b"}},
      {"\"/My Programs/x.exe\" \"a b\" c", {"/My Programs/x.exe", "a b", "c"}},
      {"\"p q\"r s", {"p q", "r", "s"}},
      {"\"C:\\dir\\\" a", {"C:\\dir\\", "a"}},  // no backslash rule in the program name
      {"p a\\b", {"p", "a\\b"}},
      {"p a\\\\b", {"p", "a\\\\b"}},
      {"p a\\\"b", {"p", "a\"b"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},
      {"p \"\"", {"p", ""}},
      {"p \"\" x", {"p", "", "x"}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p \"unclosed arg", {"p", "unclosed arg"}},
      {"p -sti \"my file.sti\" -los %sti", {"p", "-sti", "my file.sti", "-los", "%sti"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(SplitCommandLine, QuotedArgumentsComeBackUnchanged) {
  const std::vector<std::string> args = {"", "plain", "a b", "a\\\"b", "ends\\", "a b\\", "x\"y\"",
                                         "\\\\server\\share\\", "tab\there", "\"", "a\\\\\"\\"};
  std::string line = "prog";
  for (const auto& a : args) line += " " + QuoteCommandLineArg(a);
  std::vector<std::string> expected = {"prog"};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(SplitCommandLine(line), expected) << line;
}

TEST(FindProgramFile, MapsExeNamesAndIgnoresCase) {
  const std::string dir = MakeProcessDir();
  const std::string tool = dir + "/MyTool";
  { std::ofstream(tool) << "#!/bin/true\n"; }
  ::chmod(tool.c_str(), 0755);
  { std::ofstream(dir + "/data") << "x"; }  // not executable
  ::chmod((dir + "/data").c_str(), 0644);

  EXPECT_EQ(FindProgramFile("mytool.exe", {dir}), tool);
  EXPECT_EQ(FindProgramFile("MYTOOL.EXE", {dir}), tool);
  EXPECT_EQ(FindProgramFile("mytool", {dir}), tool);
  EXPECT_EQ(FindProgramFile(dir + "/MYTOOL.EXE", {}), tool);
  EXPECT_EQ(FindProgramInFolder(dir, "MyTool.exe"), tool);
  EXPECT_EQ(FindProgramFile("data", {dir}), "");
  EXPECT_EQ(FindProgramFile("", {dir}), "");
  EXPECT_EQ(FindProgramFile(".exe", {dir}), "");
  // Along PATH once the extra folders do not hold it.
  const std::string t = FindProgramFile("TRUE.EXE", {dir});
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.substr(t.size() - 5), "/true");
}

TEST(FindProgramFile, NameWithAFolderIsLookedForThereOnly) {
  // A missing program under a named folder must not be replaced by another
  // program of the same name from the extra folders or PATH.
  const std::string dir = MakeProcessDir();
  const std::string other = MakeProcessDir();
  { std::ofstream(other + "/mytool") << "#!/bin/true\n"; }
  ::chmod((other + "/mytool").c_str(), 0755);
  EXPECT_EQ(FindProgramFile(dir + "/MYTOOL.EXE", {other}), "");
  EXPECT_EQ(FindProgramFile(dir + "/TRUE.EXE", {}), "");
  EXPECT_EQ(FindProgramFile(dir + "/true", {}), "");
  EXPECT_EQ(FindProgramFile(other + "/MyTool.exe", {dir}), other + "/mytool");
}

TEST(SpawnChild, ReportsEndAndExitCode) {
  const std::string t = Which("true"), f = Which("false");
  ASSERT_FALSE(t.empty());
  ASSERT_FALSE(f.empty());
  ChildProcess c1, c2;
  int err = 0, code = 99;
  ASSERT_TRUE(SpawnChild(ChildKind::Computation, t, {"true"}, "", c1, err));
  EXPECT_NE(c1.handle, 0u);
  ASSERT_TRUE(SpawnChild(ChildKind::Computation, f, {"false"}, "", c2, err));
  EXPECT_NE(c1.handle, c2.handle);
  ASSERT_TRUE(WaitEnded(c1.handle, code));
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(WaitEnded(c2.handle, code));
  EXPECT_EQ(code, 1);
  ReleaseChild(c1.handle);
  ReleaseChild(c2.handle);
  // A released or unknown handle reads as ended.
  EXPECT_TRUE(ChildHasEnded(c1.handle, &code));
  EXPECT_EQ(code, -1);
  EXPECT_TRUE(ChildHasEnded(123456789u, &code));
}

TEST(SpawnChild, RunningChildIsNotEndedUntilItIs) {
  const std::string s = Which("sleep");
  ASSERT_FALSE(s.empty());
  ChildProcess c;
  int err = 0, code = 0;
  ASSERT_TRUE(SpawnChild(ChildKind::Computation, s, {"sleep", "30"}, "", c, err));
  EXPECT_FALSE(ChildHasEnded(c.handle, &code));
  EXPECT_FALSE(ChildHasEnded(c.handle, &code));
  ::kill(c.pid, SIGKILL);
  ASSERT_TRUE(WaitEnded(c.handle, code));
  EXPECT_EQ(code, 128 + SIGKILL);
  ReleaseChild(c.handle);
}

// A runner that a signal ended is told from one that exited 128 + N, as a
// runner does when a program it ran was ended by signal N: only the first
// was signalled itself, whether it ran as a computation (below its keeper)
// or as a window.
TEST(SpawnChild, ARunnerEndedByASignalIsToldFromOneExitingWithItsCode) {
  const std::string sh = Which("sh");
  ASSERT_FALSE(sh.empty());
  struct Case {
    ChildKind kind;
    const char* script;
    int code, signal;
  } cases[] = {
      {ChildKind::Computation, "exit 137", 137, 0},
      {ChildKind::Computation, "sleep 30 & wait $!; exit $?", 128 + SIGKILL, 0},  // its program killed, below
      {ChildKind::Computation, "kill -KILL $$", 128 + SIGKILL, SIGKILL},
      {ChildKind::Computation, "kill -TERM $$", 128 + SIGTERM, SIGTERM},
      {ChildKind::Computation, "exit 0", 0, 0},
      {ChildKind::Window, "exit 137", 137, 0},
      {ChildKind::Window, "kill -KILL $$", 128 + SIGKILL, SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + (c.kind == ChildKind::Window ? " (window)" : ""));
    ChildProcess child;
    int err = 0, code = -5, signal = -5;
    ASSERT_TRUE(SpawnChild(c.kind, sh, {"sh", "-c", c.script}, "", child, err));
    if (std::string(c.script).rfind("sleep", 0) == 0) {
      // the program below the runner is killed, not the runner
      int below = 0;
      ASSERT_TRUE(kx::testutil::PollUntil([&] {
        std::ifstream kids("/proc/" + std::to_string(child.pid) + "/task/" + std::to_string(child.pid) + "/children");
        return static_cast<bool>(kids >> below);
      }));
      ASSERT_EQ(::kill(below, SIGKILL), 0);
    }
    ASSERT_TRUE(kx::testutil::PollUntil([&] { return ChildHasEnded(child.handle, &code, &signal); }));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(signal, c.signal);
    ReleaseChild(child.handle);
  }
}

TEST(SpawnChild, ChildrenNobodyPollsLeaveNoZombie) {
  const std::string t = Which("true"), s = Which("sleep");
  ChildProcess never, released;
  int err = 0;
  ASSERT_TRUE(SpawnChild(ChildKind::Computation, t, {"true"}, "", never, err));
  ASSERT_TRUE(SpawnChild(ChildKind::Computation, s, {"sleep", "0.2"}, "", released, err));
  ReleaseChild(released.handle);
  EXPECT_TRUE(PidGone(never.pid));
  EXPECT_TRUE(PidGone(released.pid));
}

// A child of its own group is ended with the programs it started; one that
// ignores the polite signal is killed after the grace time; a child without a
// group of its own is left alone.
TEST(EndChildGroup, EndsTheLeaderAndWhatItStarted) {
  const std::string sh = Which("sh");
  ASSERT_FALSE(sh.empty());
  const std::string dir = MakeProcessDir();
  // A grandchild that put itself in a session of its own (as a daemon a
  // converter starts does) ends with the rest.
  const struct {
    const char* name;
    bool stubborn;
    const char* start;
  } cases[] = {{"plain", false, "sleep 30 &"}, {"stubborn", true, "sleep 30 &"}, {"apart", false, "setsid sleep 300 &"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const bool stubborn = k.stubborn;
    const std::string pidFile = dir + "/" + k.name;
    const std::string script = std::string(stubborn ? "trap '' TERM; " : "") + k.start + " echo $! > '" +
                               pidFile + "'; wait; sleep 30";
    ChildProcess c;
    int err = 0, code = 0;
    ASSERT_TRUE(SpawnChild(ChildKind::Computation, sh, {"sh", "-c", script}, "", c, err, true));
    EXPECT_EQ(::getpgid(c.pid), c.pid);
    int grandchild = 0;
    kx::testutil::PollUntil([&] {
      std::ifstream in(pidFile);
      if (!(in >> grandchild)) grandchild = 0;
      return grandchild != 0;
    });
    ASSERT_GT(grandchild, 0);
    if (std::string_view(k.start).rfind("setsid", 0) == 0) {
      ASSERT_TRUE(kx::testutil::PollUntil([&] { return ::getsid(grandchild) == grandchild; }));
    }
    // The stubborn one is killed after its grace time, not much later: the
    // time counted less what others had of the processors. A group that
    // ends on the polite signal is waited for, however busy the machine,
    // and never to the end of its grace.
    const int graceMs = stubborn ? 500 : kx::testutil::kRunWaitMs;
    const auto start = std::chrono::steady_clock::now();
    const auto readyBefore = kx::testutil::ReadyWaited();
    EXPECT_TRUE(EndChildGroup(c.handle, graceMs));
    const auto took = (std::chrono::steady_clock::now() - start) - (kx::testutil::ReadyWaited() - readyBefore);
    EXPECT_LT(took, stubborn ? std::chrono::milliseconds(3000) : std::chrono::milliseconds(graceMs));
    ASSERT_TRUE(WaitEnded(c.handle, code));
    EXPECT_EQ(code, 128 + (stubborn ? SIGKILL : SIGTERM)) << stubborn;
    EXPECT_TRUE(PidGone(grandchild));
    if (::getsid(grandchild) == grandchild) ::kill(grandchild, SIGKILL);  // left behind: the test's own doing
    ReleaseChild(c.handle);
  }
  ChildProcess plain;
  int err = 0, code = 0;
  ASSERT_TRUE(SpawnChild(ChildKind::Computation, Which("sleep"), {"sleep", "30"}, "", plain, err));
  EXPECT_NE(::getpgid(plain.pid), plain.pid);
  EXPECT_FALSE(EndChildGroup(plain.handle, 100));
  EXPECT_FALSE(EndChildGroup(987654321u, 100));
  ::kill(plain.pid, SIGKILL);
  ASSERT_TRUE(WaitEnded(plain.handle, code));
  ReleaseChild(plain.handle);
}

// The launcher starts what a user names, whatever it is: the system's tools
// that write files too, by any name or path. Only the suite's own code is
// kept from naming them (its build fails), which their names are checked for.
TEST(SpawnChild, StartsTheToolsThatWriteFilesAUserNames) {
  const std::string dir = MakeProcessDir();
  const std::string users = dir + "/users-file";
  kx::testutil::WriteAll(users, "the user's words\n");
  ASSERT_EQ(::symlink(Which("cp").c_str(), (dir + "/copier").c_str()), 0);
  struct Case {
    std::string program;
    std::vector<std::string> argv;
    std::string made;  // the file the tool makes, with the user's words
  };
  const Case cases[] = {
      {Which("cp"), {"cp", users, "copy"}, "copy"},
      {dir + "/copier", {"copier", users, "linked-copy"}, "linked-copy"},
      {Which("mv"), {"mv", "copy", "moved"}, "moved"},
      {Which("ln"), {"ln", users, "second-name"}, "second-name"},
      {Which("dd"), {"dd", "if=" + users, "of=dd-copy", "status=none"}, "dd-copy"},
  };
  for (const Case& c : cases) {
    if (c.program.empty() || ::access(c.program.c_str(), X_OK) != 0) continue;  // not on this machine
    ChildProcess child;
    int err = 0, code = -2;
    ASSERT_TRUE(SpawnChild(ChildKind::Computation, c.program, c.argv, dir, child, err)) << c.program << ": " << err;
    ASSERT_TRUE(WaitEnded(child.handle, code));
    EXPECT_EQ(code, 0) << c.program;
    EXPECT_EQ(kx::testutil::ReadAll(dir + "/" + c.made), "the user's words\n") << c.program;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/copy"));

  struct Name {
    const char* name;
    bool tool;
  };
  const Name names[] = {{"cp", true},       {"/usr/bin/cp", true}, {"CP.EXE", true},     {"bin/Rsync", true},
                        {"tee", true},      {"kxcmd", false},      {"cpx", false},        {"cp.exe.bak", false},
                        {"/bin/cp/", false}, {"", false},           {"LINTROP.EXE", false}};
  for (const Name& n : names) EXPECT_EQ(NamesFileWritingTool(n.name), n.tool) << n.name;
}

TEST(SpawnChild, StartFolderEnvironmentAndDescriptors) {
  const std::string dir = MakeProcessDir();
  ChildProcess c;
  int err = 0, code = -2;
  // The start folder: a relative name lands in it.
  ASSERT_TRUE(SpawnChild(ChildKind::Computation, Which("sh"), {"sh", "-c", ": > made-here"}, dir, c, err));
  ASSERT_TRUE(WaitEnded(c.handle, code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(::access((dir + "/made-here").c_str(), F_OK), 0);

  // The environment as this process has it now.
  ::setenv("KX_PROCESS_TEST_VAR", "1", 1);
  ASSERT_TRUE(SpawnChild(ChildKind::Computation, Which("printenv"), {"printenv", "KX_PROCESS_TEST_VAR"}, "", c, err));
  ASSERT_TRUE(WaitEnded(c.handle, code));
  EXPECT_EQ(code, 0);
  ::unsetenv("KX_PROCESS_TEST_VAR");
  ASSERT_TRUE(SpawnChild(ChildKind::Computation, Which("printenv"), {"printenv", "KX_PROCESS_TEST_VAR"}, "", c, err));
  ASSERT_TRUE(WaitEnded(c.handle, code));
  EXPECT_EQ(code, 1);

  // A descriptor of ours that is not close-on-exec does not reach the child.
  const int fd = ::open((dir + "/made-here").c_str(), O_RDONLY);
  ASSERT_GE(fd, 3);
  const std::string probe = "/proc/self/fd/" + std::to_string(fd);
  ASSERT_TRUE(SpawnChild(ChildKind::Computation, Which("test"), {"test", "-e", probe}, "", c, err));
  ASSERT_TRUE(WaitEnded(c.handle, code));
  EXPECT_EQ(code, 1);
  ::close(fd);
}

// A child whose session gives it no runtime folder (XDG_RUNTIME_DIR unset or
// empty) is given this user's own, so that its libraries make none in its
// temporary folder; one the session names is passed on as it is, whatever it
// names; and either kind of child gets the same.
TEST(SpawnChild, AChildWithoutARuntimeFolderIsGivenThisUsersOwn) {
  const kx::testutil::OwnTmpFolderUse ownUse;  // what the test makes in /tmp goes again
  if (!ownUse.Ok()) GTEST_SKIP() << ownUse.Why();
  const std::string dir = MakeProcessDir(), own = kx::testutil::OwnTmpFolderUse::Path();
  const kx::testutil::RuntimeFolder runtime;
  ASSERT_TRUE(runtime.Ok());
  const std::string& given = runtime.Path();
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = before != nullptr ? before : "";
  struct Case {
    const char* what;
    const char* value;  // nullptr: unset
    std::string child;
  };
  const Case cases[] = {
      {"unset", nullptr, own},
      {"empty", "", own},
      {"a private folder", given.c_str(), given},
      {"a folder open to others", dir.c_str(), dir},
      {"a relative name", "relative/rt", "relative/rt"},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (const ChildKind kind : {ChildKind::Computation, ChildKind::Window}) {
      SCOPED_TRACE(std::string(c.what) + (kind == ChildKind::Window ? " window" : " computation"));
      if (c.value == nullptr)
        ::unsetenv("XDG_RUNTIME_DIR");
      else
        ::setenv("XDG_RUNTIME_DIR", c.value, 1);
      const std::string out = dir + "/env" + std::to_string(++n);
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      SpawnOptions o;
      o.stdoutFd = fd;
      ChildProcess c2;
      int err = 0, code = -2;
      ASSERT_TRUE(SpawnChild(kind, Which("printenv"), {"printenv", "XDG_RUNTIME_DIR"}, o, c2, err)) << err;
      ::close(fd);
      ASSERT_TRUE(WaitEnded(c2.handle, code));
      EXPECT_EQ(code, 0);
      EXPECT_EQ(kx::testutil::ReadAll(out), c.child + "\n");
      // Nor is the starter's own changed.
      EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR") == nullptr, c.value == nullptr);
    }
  }
  if (before != nullptr)
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

// The launcher's contract at a starter's end, for each kind of child: both
// started by one starter (a job of a terminal, leading its own session),
// which then ends one way or another. The computation ends with it; the
// window, in a session of its own, lives on, carries no mark of a run and is
// never taken for one that holds its folder.
TEST(SpawnChild, AtItsStartersEndAComputationEndsAndAWindowStays) {
  struct Way {
    const char* name;
    bool group;  // the signal goes to the starter's whole process group
    int signal;
  };
  const Way ways[] = {{"killed", false, SIGKILL}, {"its terminal hung up", true, SIGHUP},
                      {"asked to end", false, SIGTERM}};
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    const std::string dir = MakeProcessDir(), pids = dir + "/pids";
    const std::string sleeper = Which("sleep");
    const pid_t starter = testutil::StartInStranger([&] {
      ::setsid();
      ChildProcess run, window;
      int err = 0;
      SpawnChild(ChildKind::Computation, sleeper, {sleeper, "300"}, dir, run, err, true);
      SpawnChild(ChildKind::Window, sleeper, {sleeper, "301"}, dir, window, err, true);
      std::ofstream(pids) << run.pid << " " << window.pid << "\n";
    });
    ASSERT_GT(starter, 0);
    int run = 0, window = 0;
    ASSERT_TRUE(testutil::PollUntil([&] { return (std::ifstream(pids) >> run >> window) && window > 0; }));
    testutil::EndOnExit endWindow(window), endRun(run);
    EXPECT_EQ(::getsid(window), window);
    EXPECT_NE(::getsid(run), run);
    const std::string env = testutil::ReadAll("/proc/" + std::to_string(window) + "/environ");
    EXPECT_EQ(env.find(kStartedByVariable), std::string::npos);
    EXPECT_NE(testutil::ReadAll("/proc/" + std::to_string(run) + "/environ").find(kStartedByVariable),
              std::string::npos);
    std::vector<int> holders;
    for (const FolderHolder& h : ProcessesHoldingFolder(dir)) holders.push_back(h.pid);
    EXPECT_EQ(holders, std::vector<int>{run});

    ::kill(w.group ? -starter : starter, w.signal);
    EXPECT_TRUE(testutil::EndsWithin(starter, testutil::kWaitMs));
    EXPECT_TRUE(testutil::EndsWithin(run, testutil::kWaitMs));
    // By now the starter's end has reached whatever it reaches.
    EXPECT_TRUE(testutil::Running(window));
  }
}

// A computation is its whole tree. The job is a wrapper script (as installed
// programs often are) that starts a child, a child that starts a grandchild,
// and a daemon that left by a double fork into a session of its own; its
// starter then ends each way a program ends. Nothing of the job remains.
TEST(SpawnChild, AComputationsWholeTreeEndsWithItsStarter) {
  struct Way {
    const char* name;
    bool group;  // the signal goes to the starter's whole process group
    int signal;
  };
  // SIGUSR1 is the starter's own way to exit normally, as a program does when
  // its user closes it or its display is gone.
  const Way ways[] = {{"ends normally", false, SIGUSR1},
                      {"killed", false, SIGKILL},
                      {"asked to end", false, SIGTERM},
                      {"its terminal hung up (log-out)", true, SIGHUP}};
  const std::string sh = Which("sh");
  ASSERT_FALSE(sh.empty());
  for (const Way& w : ways) {
    for (const bool ownGroup : {false, true}) {
      SCOPED_TRACE(std::string(w.name) + (ownGroup ? ", job in a group of its own" : ""));
      const std::string dir = MakeProcessDir(), pids = dir + "/pids";
      const std::string script = "sleep 300 & echo $! > child; "
                                 "sh -c 'sleep 301 & echo $! > grandchild; wait' & "
                                 "(setsid sleep 302 & echo $! > daemon); wait";
      const pid_t starter = testutil::StartInStranger([&] {
        ::setsid();
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = [](int) { ::_exit(0); };
        ::sigaction(SIGUSR1, &sa, nullptr);
        ChildProcess run;
        int err = 0;
        SpawnChild(ChildKind::Computation, sh, {"sh", "-c", script}, dir, run, err, ownGroup);
        std::ofstream(pids) << run.pid << "\n";
      });
      ASSERT_GT(starter, 0);
      int job = 0, child = 0, grandchild = 0, daemon = 0;
      const auto read = [&](const char* name, int& pid) {
        return testutil::PollUntil([&] { return (std::ifstream(dir + "/" + name) >> pid) && pid > 0; });
      };
      ASSERT_TRUE(read("pids", job));
      ASSERT_TRUE(read("child", child));
      ASSERT_TRUE(read("grandchild", grandchild));
      ASSERT_TRUE(read("daemon", daemon));
      testutil::EndOnExit endJob(job), endChild(child), endGrandchild(grandchild), endDaemon(daemon);
      ASSERT_TRUE(testutil::PollUntil([&] { return ::getsid(daemon) == daemon; }));
      EXPECT_EQ(::getpgid(job) == job, ownGroup);
      char state = 0;
      pid_t keeper = 0;
      ASSERT_TRUE(testutil::ProcessStat(job, state, keeper));
      testutil::EndOnExit endKeeper(keeper);

      ::kill(w.group ? -starter : starter, w.signal);
      EXPECT_TRUE(testutil::EndsWithin(starter, testutil::kWaitMs));
      for (const auto& [what, pid] : {std::pair<const char*, int>{"job", job},
                                      {"child", child},
                                      {"grandchild", grandchild},
                                      {"daemon", daemon},
                                      {"keeper", keeper}})
        EXPECT_TRUE(testutil::EndsWithin(pid, testutil::kWaitMs)) << what;
    }
  }
}

// What a job leaves running at its own end is ended before the job counts as
// ended: asked first, and killed after a grace time when it does not listen.
// The job's own exit code is the one reported.
TEST(SpawnChild, WhatAJobLeavesBehindEndsWithIt) {
  const std::string sh = Which("sh");
  ASSERT_FALSE(sh.empty());
  for (const bool stubborn : {false, true}) {
    SCOPED_TRACE(stubborn ? "ignores the polite signal" : "ends when asked");
    const std::string dir = MakeProcessDir();
    const std::string script = std::string(stubborn ? "trap '' TERM; " : "") +
                               "sleep 300 & echo $! > child; (setsid sleep 302 & echo $! > daemon); "
                               "while [ ! -e go ]; do sleep 0.05; done; exit 3";
    ChildProcess run;
    int err = 0, code = 0;
    ASSERT_TRUE(SpawnChild(ChildKind::Computation, sh, {"sh", "-c", script}, dir, run, err, true));
    int child = 0, daemon = 0;
    ASSERT_TRUE(testutil::PollUntil([&] { return (std::ifstream(dir + "/child") >> child) && child > 0; }));
    ASSERT_TRUE(testutil::PollUntil([&] { return (std::ifstream(dir + "/daemon") >> daemon) && daemon > 0; }));
    testutil::EndOnExit endChild(child), endDaemon(daemon);
    EXPECT_FALSE(ChildHasEnded(run.handle));
    std::ofstream(dir + "/go") << "";
    ASSERT_TRUE(WaitEnded(run.handle, code));
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(testutil::Running(child));
    EXPECT_FALSE(testutil::Running(daemon));
    ReleaseChild(run.handle);
  }
}

TEST(SpawnChild, FailuresGiveTheErrno) {
  ChildProcess c;
  int err = 0;
  EXPECT_FALSE(SpawnChild(ChildKind::Computation, Which("true"), {"true"}, "/no/such/folder/kx", c, err));
  EXPECT_EQ(err, ENOENT);
  EXPECT_FALSE(SpawnChild(ChildKind::Computation, "/no/such/program/kx", {"x"}, "", c, err));
  EXPECT_EQ(err, ENOENT);
  EXPECT_FALSE(SpawnChild(ChildKind::Computation, "", {}, "", c, err));
  EXPECT_EQ(c.handle, 0u);
  EXPECT_EQ(SystemErrorMessage(ENOENT), "No such file or directory");
}

TEST(OpenWithDesktop, WithoutAnOpenerNothingStarts) {
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  const std::string dir = MakeProcessDir();
  ::setenv("PATH", dir.c_str(), 1);
  EXPECT_FALSE(OpenWithDesktop("https://example.org/ a;b"));
  ::setenv("PATH", saved.c_str(), 1);
}

TEST(OpenWithDesktop, HandsTheTargetOverAsOneArgument) {
  // A stand-in opener that makes the file it is given.
  const std::string bin = MakeProcessDir();
  const std::string work = MakeProcessDir();
  {
    std::ifstream in(Which("touch"), std::ios::binary);
    std::ofstream out(bin + "/xdg-open", std::ios::binary);
    out << in.rdbuf();
  }
  ::chmod((bin + "/xdg-open").c_str(), 0755);
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  ::setenv("PATH", bin.c_str(), 1);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(work.c_str()), 0);
  EXPECT_TRUE(OpenWithDesktop(work + "/a b;c $(x)"));
  EXPECT_TRUE(OpenWithDesktop("-dash"));
  ASSERT_EQ(::chdir(cwd), 0);
  ::setenv("PATH", saved.c_str(), 1);
  bool made = false, dash = false;
  kx::testutil::PollUntil([&] {
    made = ::access((work + "/a b;c $(x)").c_str(), F_OK) == 0;
    dash = ::access((work + "/-dash").c_str(), F_OK) == 0;
    return made && dash;
  });
  EXPECT_TRUE(made);
  EXPECT_TRUE(dash);
}

}  // namespace

}  // namespace KX_TEST_FILE
