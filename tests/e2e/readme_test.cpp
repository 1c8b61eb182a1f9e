// The README's commands, each run exactly as written, as a newcomer runs them:
// in a fresh copy of the build tree, with a home, settings and temporary
// folder of their own, COMSPEC unset and no display (the windowed programs on
// the offscreen platform, where a message box is written to standard error).
// Each must end with exit code 0, show no box and write no error line; the
// main job also after a run killed at load and beside a concurrent run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hardata/chartshr.h"
#include "platform/msgchannel.h"
#include "support/processes.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using kx::testutil::ReadAll;
using Clock = std::chrono::steady_clock;

constexpr const char* kMainJob = "build/default/apps/dravik/dravik samples/demo.sl4";
// Varnix's solution, opened once its coefficient-values file is beside it.
constexpr const char* kNewSolutionJob = "build/default/apps/dravik/dravik demo-new.sl4";
// The chain's mean, opened likewise.
constexpr const char* kChainSolutionJob = "build/default/apps/dravik/dravik ssa-results/demo-mean.sl4";
constexpr const char* kBatchLine =
    "build/default/apps/dravik/dravik samples/demo.sl4 -text samples/demo-stmts.txt -savehar demo-results.har";

enum class Kind {
  Build,    // builds the tree the others run in: not run here
  Batch,    // ends by itself, needs no display
  Windows,  // a windowed program: closed with SIGTERM once it is up
};

struct Command {
  std::string line;
  Kind kind;
  std::vector<std::string> outputs;  // files it leaves in the tree's root
};

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"./setup.sh", Kind::Build, {}},
      {kMainJob, Kind::Windows, {}},
      {kBatchLine, Kind::Batch, {"demo-results.har"}},
      {"build/default/apps/dravik/dravik samples/demo.sl4 -eval \"(all,c,COM)(all,r,REG) qo(c,r)\" -saveas qo.txt",
       Kind::Batch,
       {"qo.txt"}},
      {"build/default/apps/orvane/orvane \"#samples/demo.sl4\"", Kind::Windows, {}},
      {"build/default/apps/quillet/quillet samples/demo.vld", Kind::Windows, {}},
      {"build/default/apps/lintrop/lintrop", Kind::Windows, {}},
      {"build/default/apps/varnix/varnix -sti samples/varnix.sti -lon varnix.log", Kind::Batch,
       {"demo-new.sl4", "varnix.log"}},
      {"cp samples/demo.slc demo-new.slc", Kind::Batch, {"demo-new.slc"}},
      {kNewSolutionJob, Kind::Windows, {}},
      {"samples/ssa/chain.sh build/default/apps ssa-results", Kind::Batch,
       {"ssa-results/new1.dat", "ssa-results/ssasim.sd", "ssa-results/demo-mean.sl4", "ssa-results/demo-sd.sl4"}},
      {"cat samples/demo.slc > ssa-results/demo-mean.slc", Kind::Batch, {"ssa-results/demo-mean.slc"}},
      {kChainSolutionJob, Kind::Windows, {}},
  };
  return commands;
}

// The commands the README shows: its indented lines.
std::vector<std::string> ReadmeCommands() {
  std::ifstream in(std::string(KX_SOURCE_DIR) + "/README.md");
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);)
    if (l.rfind("    ", 0) == 0 && l.find_first_not_of(' ') != std::string::npos) out.push_back(l.substr(4));
  return out;
}

bool IsErrorLine(std::string line) {
  for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return line.find("error") != std::string::npos && line.find("without error") == std::string::npos;
}

std::vector<std::string> ErrorLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (IsErrorLine(l)) out.push_back(l);
  return out;
}

// A started command: its shell runs the program in its own place (exec).
struct Process {
  pid_t pid = -1;
  std::string out, err;  // files that take its standard output and error
  Clock::time_point started;
  fs::file_time_type startedOnDisk;
  // Its process group ends with the test, whichever way the test ends.
  std::shared_ptr<kx::testutil::EndOnExit> ends;
};

// A fresh copy of the installed build tree: each program's folder, file by
// file (linked, which is a copy as far as the programs can tell), and the
// samples, with a home, settings, runtime and temporary folder of its own.
class FreshTree {
 public:
  FreshTree() {
    // Without its folder every name below would be one under the root
    // folder: the test stops here instead.
    if (dir_.Path().empty()) throw std::runtime_error(std::string("cannot make a folder in ") + KX_BINARY_DIR + "/readme-trees");
    root_ = fs::path(dir_.Path()).lexically_normal().string();
    std::error_code ec;
    for (const char* p : {"dravik", "orvane", "quillet", "lintrop", "varnix", "kembir", "tolva", "mursen", "kxcmd"}) {
      const fs::path from = fs::path(KX_BINARY_DIR) / "apps" / p, to = fs::path(root_) / "build/default/apps" / p;
      fs::create_directories(to, ec);
      for (const auto& e : fs::directory_iterator(from, ec))
        if (e.is_regular_file()) kx::testutil::LinkOrCopy(e.path(), to / e.path().filename());
    }
    const fs::path samples = fs::path(KX_SOURCE_DIR) / "samples";
    fs::create_directories(fs::path(root_) / "samples", ec);
    for (const auto& e : fs::directory_iterator(samples, ec))
      if (e.path().filename() != "morlane")
        fs::copy(e.path(), fs::path(root_) / "samples" / e.path().filename(), fs::copy_options::recursive, ec);
    fs::create_directories(fs::path(root_) / "home", ec);
    if (scratch_.Ok()) {
      tmp_ = scratch_.File("tmp");
      fs::create_directories(tmp_, ec);
    }
  }

  const std::string& Root() const { return root_; }
  const std::string& Runtime() const { return runtime_.Path(); }
  std::string File(const std::string& rel) const { return root_ + "/" + rel; }
  // Where Dravik keeps its work files and its settings for this home.
  std::string DravikTemp() const { return tmp_ + "/ZKTEMP/DRAV"; }
  std::string DravikIni() const { return root_ + "/home/.config/ZKKEEP/DRAV/dravik.ini"; }

  Process Start(const std::string& line, bool windows) {
    Process p;
    const std::string tag = std::to_string(++runs_);
    p.out = root_ + "/run" + tag + ".out";
    p.err = root_ + "/run" + tag + ".err";
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                    "HOME=" + root_ + "/home",
                                    "XDG_CONFIG_HOME=" + root_ + "/home/.config",
                                    "XDG_DATA_HOME=" + root_ + "/home/.local/share",
                                    "XDG_CACHE_HOME=" + root_ + "/home/.cache",
                                    "XDG_RUNTIME_DIR=" + runtime_.Path(),
                                    "TMPDIR=" + tmp_,
                                    "LANG=C.UTF-8"};
    if (windows) env.push_back("QT_QPA_PLATFORM=offscreen");
    const std::string script = "exec " + line;
    p.started = Clock::now();
    p.startedOnDisk = fs::file_time_type::clock::now();
    p.pid = ::fork();
    if (p.pid == 0) {
      ::setpgid(0, 0);
      if (::chdir(root_.c_str()) != 0) ::_exit(127);
      const int o = ::open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(o, 1);
      ::dup2(e, 2);
      const int n = ::open("/dev/null", O_RDONLY);
      ::dup2(n, 0);
      std::vector<char*> envp;
      for (auto& s : env) envp.push_back(s.data());
      envp.push_back(nullptr);
      char sh[] = "/bin/sh", c[] = "-c";
      char* argv[] = {sh, c, const_cast<char*>(script.c_str()), nullptr};
      ::execve("/bin/sh", argv, envp.data());
      ::_exit(127);
    }
    // Its own group from the start, so that the group can be ended even
    // before the child has made it so.
    if (p.pid > 0) ::setpgid(p.pid, p.pid);
    p.ends = std::make_shared<kx::testutil::EndOnExit>(p.pid, true);
    return p;
  }

  // The exit code when the process ends within the time; -1 otherwise (it is
  // then killed), 128 + n after signal n.
  static int Wait(Process& p, int seconds) {
    int status = 0;
    const bool ended = kx::testutil::PollUntil([&] { return ::waitpid(p.pid, &status, WNOHANG) == p.pid; },
                                               seconds * 1000, std::chrono::milliseconds(50));
    // What it started in its group goes with it.
    ::kill(-p.pid, SIGKILL);
    if (!ended) ::waitpid(p.pid, &status, 0);
    if (p.ends) p.ends->Release();
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  // In the build tree, so that its programs are linked rather than copied.
  struct Dir {
    std::string path;
    Dir() {
      std::error_code ec;
      fs::create_directories(std::string(KX_BINARY_DIR) + "/readme-trees", ec);
      path = std::string(KX_BINARY_DIR) + "/readme-trees/treeXXXXXX";
      if (!::mkdtemp(path.data())) path.clear();
    }
    ~Dir() {
      std::error_code ec;
      if (!path.empty()) fs::remove_all(path, ec);
    }
    const std::string& Path() const { return path; }
  } dir_;
  // The runtime and temporary folders in short, plain paths of their own,
  // as a newcomer's are: sockets need a short one, and Dravik warns about
  // a temporary folder whose name holds more than letters and digits.
  kx::testutil::RuntimeFolder runtime_{"kxrr"};
  kx::testutil::TempFolder scratch_{"kxrm", kx::testutil::TempName::Short};
  std::string root_, tmp_;
  int runs_ = 0;
};

// The tests' long bounds, in seconds: a start or a wait, a whole run.
constexpr int kWaitS = kx::testutil::kWaitMs / 1000, kRunS = kx::testutil::kRunWaitMs / 1000;

bool WaitFor(const std::function<bool()>& done, int seconds) {
  return kx::testutil::PollUntil(done, seconds * 1000, std::chrono::milliseconds(100));
}

// Dravik has loaded the sample once the variables' colours of this run are
// written into its temporary folder, the last step of a load.
bool SampleLoaded(const FreshTree& t, const Process& p) {
  std::error_code ec;
  const fs::path scheme = t.DravikTemp() + "/high-an.txt";
  return fs::exists(scheme, ec) && fs::last_write_time(scheme, ec) >= p.startedOnDisk;
}

// Ends a windowed program as its user would close it; the exit code.
int Close(Process& p) {
  ::kill(p.pid, SIGTERM);
  return FreshTree::Wait(p, kWaitS);
}

// A batch command: exit code 0, no error line, its outputs.
void ExpectBatchRuns(FreshTree& t, const Command& c) {
  Process p = t.Start(c.line, false);
  EXPECT_EQ(FreshTree::Wait(p, kRunS), 0) << c.line << "\n" << ReadAll(p.err) << ReadAll(p.out);
  EXPECT_EQ(ErrorLines(ReadAll(p.out) + ReadAll(p.err)), std::vector<std::string>{}) << c.line;
  for (const auto& f : c.outputs) EXPECT_TRUE(fs::exists(t.File(f))) << c.line << ": " << f;
}

// The main job: the solution (the sample's, unless another is named) loads,
// nothing is said, and the close ends it in order. The settings it writes
// then name the solution among the recent files only when this run loaded it
// (it started before any run had saved them).
void ExpectMainJobRuns(FreshTree& t, Process& p, const std::string& solution = "samples/demo.sl4") {
  EXPECT_TRUE(WaitFor([&] { return SampleLoaded(t, p); }, kRunS)) << ReadAll(p.err);
  std::error_code ec;
  fs::remove(t.DravikIni(), ec);
  EXPECT_EQ(Close(p), 0) << ReadAll(p.err);
  EXPECT_EQ(ReadAll(p.err), "");
  EXPECT_NE(ReadAll(t.DravikIni()).find("=" + t.File(solution)), std::string::npos)
      << ReadAll(t.DravikIni());
}

TEST(Readme, TheTestsRunEveryCommandItShows) {
  std::set<std::string> shown, run;
  for (const auto& l : ReadmeCommands()) shown.insert(l);
  for (const auto& c : Commands()) run.insert(c.line);
  EXPECT_EQ(shown, run);
}

TEST(Readme, EveryCommandRunsAsWrittenInAFreshTree) {
  FreshTree t;
  ASSERT_FALSE(t.Runtime().empty());
  for (const Command& c : Commands()) {
    if (c.kind == Kind::Build) continue;
    SCOPED_TRACE(c.line);
    if (c.kind == Kind::Batch) {
      ExpectBatchRuns(t, c);
      continue;
    }
    Process p = t.Start(c.line, true);
    if (c.line == kMainJob) {
      ExpectMainJobRuns(t, p);
      continue;
    }
    if (c.line == kNewSolutionJob || c.line == kChainSolutionJob) {
      ExpectMainJobRuns(t, p, c.line == kNewSolutionJob ? "demo-new.sl4" : "ssa-results/demo-mean.sl4");
      continue;
    }
    if (c.line.find("lintrop") != std::string::npos) {
      ::setenv("XDG_RUNTIME_DIR", t.Runtime().c_str(), 1);
      // Its channel is named after the display it runs on: the command's.
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::unsetenv("DISPLAY");
      EXPECT_TRUE(WaitFor([] { return kx::ChannelAnswers(kx::LintropChannel()); }, kWaitS));
      ::unsetenv("QT_QPA_PLATFORM");
    } else {
      // Up and showing its file, with nothing left to do: a box would have
      // been written by then.
      EXPECT_TRUE(kx::testutil::IdleWithin(p.pid, kx::testutil::kWaitMs)) << ReadAll(p.err);
    }
    EXPECT_EQ(Close(p), 0) << ReadAll(p.err);
    EXPECT_EQ(ReadAll(p.err), "");
  }
}

TEST(Readme, MainJobAfterARunKilledAtLoad) {
  FreshTree t;
  Process killed = t.Start(kMainJob, true);
  // Killed once its load has extracted the model text.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(t.DravikTemp() + "/demo.vld"); }, kRunS)) << ReadAll(killed.err);
  ::kill(killed.pid, SIGKILL);
  FreshTree::Wait(killed, kWaitS);
  ASSERT_TRUE(fs::exists(t.DravikTemp() + "/an1.txt"));

  Process again = t.Start(kMainJob, true);
  ExpectMainJobRuns(t, again);
  for (const Command& c : Commands())
    if (c.line == kBatchLine) ExpectBatchRuns(t, c);
}

TEST(Readme, MainJobBesideAConcurrentRun) {
  FreshTree t;
  Process first = t.Start(kMainJob, true);
  // The others start while the first loads, and all three hold work files
  // in the one temporary folder at once.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(t.DravikTemp() + "/demo.vld"); }, kRunS)) << ReadAll(first.err);
  Process second = t.Start(kMainJob, true);
  for (const Command& c : Commands())
    if (c.line == kBatchLine) ExpectBatchRuns(t, c);
  // The second's load written, and both done with theirs: the sample's
  // file alone cannot tell whose load wrote it last.
  EXPECT_TRUE(WaitFor([&] { return SampleLoaded(t, second); }, kRunS));
  EXPECT_TRUE(kx::testutil::IdleWithin(first.pid, kx::testutil::kRunWaitMs)) << ReadAll(first.err);
  EXPECT_TRUE(kx::testutil::IdleWithin(second.pid, kx::testutil::kRunWaitMs)) << ReadAll(second.err);
  ExpectMainJobRuns(t, first);
  ExpectMainJobRuns(t, second);
}

// A table sent from the viewer starts the charting program beside it.
TEST(Readme, ViewerStartsTheChartingProgramBesideIt) {
  FreshTree t;
  ::setenv("XDG_RUNTIME_DIR", t.Runtime().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string viewerFolder = t.File("build/default/apps/orvane");
  std::string err;
  ASSERT_FALSE(kx::ChannelAnswers(kx::LintropChannel()));
  ASSERT_TRUE(kx::CheckLintropRunningIn(viewerFolder, 20000, err)) << err;
  // The started copy is the staged one, started by this test: end it.
  const std::vector<pid_t> started = kx::testutil::ChildrenOf(viewerFolder + "/lintrop");
  std::vector<std::unique_ptr<kx::testutil::EndOnExit>> ends;
  for (pid_t pid : started) ends.push_back(std::make_unique<kx::testutil::EndOnExit>(pid));
  EXPECT_EQ(started.size(), 1u);
  for (pid_t pid : started) ::kill(pid, SIGTERM);
  EXPECT_TRUE(WaitFor([] { return !kx::ChannelAnswers(kx::LintropChannel()); }, kWaitS));
  ::unsetenv("QT_QPA_PLATFORM");
}

}  // namespace

}  // namespace KX_TEST_FILE
