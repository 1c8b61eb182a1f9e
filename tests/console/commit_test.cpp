// How Varnix, Kembir, Tolva and Mursen put their results in place. Killed at
// every rename, link, fsync, unlink and mark of a run (strace stops the
// program as the call starts), the next run with the same answers leaves
// every file byte for byte as a run never killed does; a kill after the
// commit was made leaves that result already. Process ids play no part: a
// killed run whose id lives on in another process, or a rerun that gets the
// dead run's id (each in a pid namespace of its own), change nothing. The
// folder renamed after a kill recovers; a copy of it refuses and changes
// nothing; a log folder emptied by a reboot changes nothing either. A run
// killed while another commits the same name leaves the other's result. A
// commit call that fails leaves every file as it was and says the results
// were not kept. A result whose name is taken by an input while the program
// waits at a prompt is not kept, and the run fails.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "subs/foreign.h"
#include "subs/rtcommit.h"
#include "console/killrun.h"
#include "subs/sol_testutil.h"
#include "support/counted.h"
#include "support/otheruser.h"
#include "support/readonly.h"
#include "support/testutil.h"
#include "support/typedsteps.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::testing;

namespace {

namespace fs = std::filesystem;

const std::string kCommitBin = std::string(KX_BINARY_DIR) + "/apps/";

using kx::testutil::ReadAll;
using kx::testutil::WriteAll;

using kx::testutil::Strace;

struct CommitJob {
  std::string program;
  std::vector<std::pair<std::string, std::string>> files;  // what the folder holds before the run
  std::string sti;
  int counted = 0;  // the calculation that the moments files count (Tolva)
};

// Every visible file of the folder but the log, the report and the temporary
// log that a killed run leaves, with the times that files hold masked.
using FolderState = std::map<std::string, std::string>;

std::string ChangedNames(const FolderState& a, const FolderState& b) {
  std::string out;
  for (const auto& [n, t] : a)
    if (!b.count(n) || b.at(n) != t) out += " " + n;
  for (const auto& [n, t] : b)
    if (!a.count(n)) out += " " + n;
  return out;
}

// The calls of a commit, each swept on its own.
const std::vector<std::string> kCommitCalls = {"rename", "renameat", "renameat2", "link",    "linkat",
                                               "fsync",  "unlink",   "unlinkat",  "pwrite64"};

// How a run is started: plain, or as process 2 of a pid namespace of its own
// (so that a killed run's id is held by a process of this machine, and a
// rerun there gets the dead run's id).
enum class Ns { None, Own };

// What starts a command as process 1 of a pid namespace of its own: unshare
// alone where this user may make one, else with a user namespace of its own
// that maps the user to itself (open to a user who is not root, where the
// system allows it, and no more rights once the program runs). Empty where
// neither may be made.
const std::vector<std::string>& PidNamespace() {
  static const std::vector<std::string> way = [] {
    const std::vector<std::vector<std::string>> ways = {{"/usr/bin/unshare", "-pf"},
                                                        {"/usr/bin/unshare", "--map-current-user", "-pf"}};
    for (const std::vector<std::string>& w : ways) {
      std::string cmd;
      for (const std::string& a : w) cmd += a + " ";
      if (std::system((cmd + "/bin/true >/dev/null 2>&1").c_str()) == 0) return w;
    }
    return std::vector<std::string>{};
  }();
  return way;
}

// The folders above passable, the folder and its files the group's (65534),
// written by the group, new files in it the group's.
// The command words that run a program as the teammate of the team's
// folders MakeTeamsFolder makes (uid and group 65534).
std::vector<std::string> Teammate() {
  return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

void MakeTeamsFolder(const std::string& dir) {
  for (fs::path p = dir; p != p.root_path(); p = p.parent_path()) {
    struct stat sb{};
    if (::stat(p.c_str(), &sb) == 0) ::chmod(p.c_str(), (sb.st_mode & 07777) | 0005);
  }
  ASSERT_EQ(std::system(("chgrp -R 65534 '" + dir + "' && chmod -R g+w '" + dir + "' && chmod g+s '" + dir + "'").c_str()), 0);
}

class CommitTest : public SolTest {
 public:
  std::string folder_ = "run";
  std::string log_ = "run.log";
  std::vector<std::string> as_;  // what starts a program as another user
  std::string Dir() const { return Path(folder_); }
  std::string Shown() const { return ReadAll(Path("out.txt")); }
  void Fresh(const CommitJob& job) const {
    std::error_code ec;
    fs::remove_all(Dir(), ec);
    fs::create_directories(Dir());
    for (const auto& [name, text] : job.files) WriteAll(Dir() + "/" + name, text);
    WriteAll(Dir() + "/run.sti", job.sti);
    // Mursen's moments count every calculation; Tolva's record is of the
    // older kind, which does not say how many there are.
    if (job.counted > 0)
      kx::testutil::CountedAs({Dir() + "/ssasim.m1", Dir() + "/ssasim.m2"}, job.counted,
                              job.program == std::string("mursen/mursen") ? job.counted : 0);
  }
  FolderState Now() const {
    FolderState s;
    for (const auto& e : fs::directory_iterator(Dir())) {
      const std::string n = e.path().filename().string();
      if (n[0] == '.' || n == "run.log" || n == "run.rpt" || n.rfind("zkxx", 0) == 0) continue;
      static const std::regex kTime("at [0-9][0-9]:[0-9][0-9]:[0-9][0-9] on [0-9][0-9]-[A-Z]{3}-[0-9]{4}");
      s[n] = std::regex_replace(ReadAll(e.path().string()), kTime, "at TIME");
    }
    return s;
  }
  std::vector<std::string> Hidden() const {
    std::vector<std::string> h;
    for (const auto& e : fs::directory_iterator(Dir()))
      if (e.path().filename().string().rfind(".kx", 0) == 0) h.push_back(e.path().filename().string());
    return h;
  }
  // Hidden() but the claims of names, which a killed run leaves too and the
  // next run that looks through the folder removes, refused or not.
  std::vector<std::string> CommitFiles() const {
    std::vector<std::string> h = Hidden();
    std::erase_if(h, [](const std::string& n) { return n.find(".kxclaim~") != std::string::npos; });
    return h;
  }
  bool IntentLeft() const {
    for (const std::string& h : Hidden())
      if (h.find(".kxcommit~") != std::string::npos) return true;
    return false;
  }
  // The program on the folder, under kx_faultat that does what inject says
  // (kills it) at the when-th call of syscall when syscall is given; what it
  // shows goes to out.txt beside the folder. The exit code, or 1000 + the
  // signal.
  pid_t Start(const CommitJob& job, const std::string& syscall = "", int when = 0, Ns ns = Ns::None,
              const std::string& inject = "signal=KILL") const {
    const std::string exe = kCommitBin + job.program;
    std::vector<std::string> args = as_;
    if (ns == Ns::Own) args.insert(args.end(), PidNamespace().begin(), PidNamespace().end());
    // In a namespace of its own, kx_faultat is the program's parent there.
    if (!syscall.empty())
      for (const std::string& a : kx::testutil::TracedAt(syscall, when, inject)) args.push_back(a);
    else if (ns == Ns::Own)
      args.insert(args.end(), {FAULTAT_PATH, "none"});
    for (const std::string& a : {exe, std::string("-sti"), std::string("run.sti"), std::string("-lon"), log_})
      args.push_back(a);
    return SpawnInDir(args, Path("out.txt"), true);
  }
  // Starts args in the work folder with standard output to out (and standard
  // input from /dev/null when noInput); the process id, or -1.
  pid_t SpawnInDir(std::vector<std::string> args, const std::string& out, bool noInput) const {
    return kx::testutil::SpawnIn(Dir(), std::move(args), out, noInput);
  }
  int Wait(pid_t pid, bool traced) const { return kx::testutil::WaitFor(pid, traced); }
  // Starts program in the work folder with "-log log", its answers typed
  // into input and what it shows read from output: the process id, or -1.
  pid_t StartTyped(const std::string& program, const std::string& log, int& input, int& output) const {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return -1;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return -1;
    }
    const std::string exe = kCommitBin + program, dir = Dir();
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execl(exe.c_str(), exe.c_str(), "-log", log.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
      ::close(in[1]);
      ::close(out[0]);
      return -1;
    }
    input = in[1];
    output = out[0];
    return pid;
  }
  // The folder before and after an unkilled run of job.
  void Baseline(const CommitJob& job, FolderState& before, FolderState& done) {
    Fresh(job);
    before = Now();
    ASSERT_EQ(Run(job), 0) << Shown();
    done = Now();
  }
  // Every intent left is marked as a made commit.
  bool IntentsMade() const {
    for (const std::string& h : Hidden())
      if (h.find(".kxcommit~") != std::string::npos && ReadAll(Dir() + "/" + h).substr(13, 1) != "C") return false;
    return true;
  }
  // How many times a plain run of job makes syscall.
  int Calls(const CommitJob& job, const std::string& syscall) const {
    const std::string trace = Path("trace.txt");
    std::vector<std::string> args = {Strace(), "-qqq", "-o", trace, "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                                     "trace=" + syscall, kCommitBin + job.program, "-sti", "run.sti", "-lon", log_};
    const pid_t pid = SpawnInDir(args, "/dev/null", false);
    if (pid < 0 || Wait(pid, true) != 0) return -1;
    std::istringstream lines(ReadAll(trace));
    int n = 0;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(syscall + "(", 0) == 0) ++n;
    return n;
  }
  int Run(const CommitJob& job, const std::string& syscall = "", int when = 0, Ns ns = Ns::None,
          const std::string& inject = "signal=KILL") const {
    return Wait(Start(job, syscall, when, ns, inject), !syscall.empty() || ns == Ns::Own);
  }

  std::string SolutionFile() {
    Create(60, "seed.sl4");
    std::string st;
    WriteSolution(60, "ha", SolModel{}, st);
    EXPECT_EQ(st, "");
    RtClose(60, false);
    return ReadAll(Path("seed.sl4"));
  }

  std::vector<CommitJob> Jobs() {
    const std::string slf =
        "-1\n 2 1 1.5\n 0 0 0.0\n 6 1\n 1.000000000E+00 2.000000000E+00 3.500000000E+00"
        "-4.000000000E+00 5.000000000E+00\n 6.000000000E+00\n";
    const std::string m1 = "-1\n 2 1 0.5\n 0 0 0.0\n 6\n 1.25 2.0 3.0\n 4.0 5.0 6.0\n";
    const std::string m2 = "-1\n 2 1 0.75\n 0 0 0.0\n 6\n 2.0 5.0 10.0\n 17.0 26.0 37.0\n";
    return {
        {"varnix/varnix",
         {{"src.sl4", SolutionFile()}, {"vals.txt", "-1\n1\n1 1 2.5\n4\n4 3 2 1\n"}, {"new.sl4", "old output\n"}},
         "rpt\nrun.rpt\n \nsrc\nnew\na\nvals.txt\n"},
        {"kembir/kembir",
         {{"or1.dat", "! dependent\n2 3 real ;\n2 3 4\n5 6 7\n"},
          {"or2.dat", "2 3 ;\n4 -0.0 2\n1 2 3\n"},
          {"new2.dat", "2 3 real row_order ;\n8 5 1\n2*3 1.5\n"},
          {"new1.dat", "old output\n"}},
         "rpt\nrun.rpt\n  !\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\nr\n"},
        // The last calculation: the ending file goes, and the file the batch
        // job looks for to see that the run failed.
        {"tolva/tolva",
         {{"saclc.clc", "2\n2\n"},
          {"sawgt.wgt", "0.5\n1.0\n"},
          {"saend.end", " \n"},
          {"ssasim.slf", slf},
          {"ssasim.m1", m1},
          {"ssasim.m2", m2},
          {"tolva.err", "TOLVA Error\n"}},
         "rpt\nrun.rpt\ndro\ntolva.err\n \nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n2\nssasim.m1\nssasim.m2\n", 1},
        {"mursen/mursen",
         {{"sawgt.wgt", "0.5\n1.0\n"}, {"ssasim.m1", m1}, {"ssasim.m2", m2}, {"ssasim.sd", "old deviations\n"}},
         "rpt\nrun.rpt\n\nsawgt.wgt\nssasim.m1\nssasim.m2\nssasim.sd\n", 2},
        // A calculation before the last: the moments files are all it changes,
        // and a rerun must never count it twice.
        {"tolva/tolva",
         {{"saclc.clc", "2\n4\n"},
          {"sawgt.wgt", "0.25\n1.0\n"},
          {"saend.end", " \n"},
          {"ssasim.slf", slf},
          {"ssasim.m1", m1},
          {"ssasim.m2", m2},
          {"tolva.err", "TOLVA Error\n"}},
         "rpt\nrun.rpt\ndro\ntolva.err\n \nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n2\nssasim.m1\nssasim.m2\n", 1},
    };
  }
};

// One program a test, each well inside the time limit.
class KillTest : public CommitTest, public ::testing::WithParamInterface<int> {};

TEST_P(KillTest, ARerunAfterAKillAnywhereInTheCommitGivesTheUnkilledResult) {
  if (PidNamespace().empty()) GTEST_SKIP() << "needs the right to make a pid namespace (unshare -p)";
  {
    const CommitJob job = Jobs()[static_cast<std::size_t>(GetParam())];
    // Tolva before the last calculation can be rerun whatever the kill left.
    const bool middle = GetParam() == 4;
    SCOPED_TRACE(job.program);
    Fresh(job);
    const FolderState before = Now();
    ASSERT_EQ(Run(job), 0) << ReadAll(Dir() + "/run.log");
    ASSERT_NE(ReadAll(Dir() + "/run.rpt").find("Status = ok"), std::string::npos);
    const FolderState done = Now();
    ASSERT_NE(done, before);
    EXPECT_TRUE(Hidden().empty());
    int kills = 0, finished = 0;
    for (const std::string& syscall : kCommitCalls) {
      for (int when = 1; when < 200; ++when) {
        // Every third kill in a pid namespace: the dead run's id then lives
        // on in a process of this machine; every third rerun there too,
        // with the dead run's id.
        const Ns killedIn = when % 3 == 0 ? Ns::None : Ns::Own;
        const Ns rerunIn = when % 3 == 2 ? Ns::Own : Ns::None;
        SCOPED_TRACE(syscall + " " + std::to_string(when));
        Fresh(job);
        const int code = Run(job, syscall, when, killedIn);
        ASSERT_NE(code, -1) << "strace could not be started";
        ASSERT_NE(code, -2) << "the run hung";
        if (code != 1000 + SIGKILL) {
          // Fewer calls than when: the run went through.
          EXPECT_EQ(code, 0) << Shown();
          EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
          break;
        }
        ++kills;
        const FolderState killed = Now();
        if (killed == done && IntentsMade()) {
          // Killed once the commit was made, while the old files were let
          // go: it is complete, and only they (and a marked intent, and the
          // claims of the names it held) are left.
          ++finished;
          for (const std::string& h : Hidden())
            EXPECT_TRUE(h.find(".kxold~") != std::string::npos || h.find(".kxcommit~") != std::string::npos ||
                        h.find(".kxclaim~") != std::string::npos)
                << h;
          if (!middle) continue;
        }
        // The batch file writes the flag file afresh before every Tolva run.
        if (middle && !fs::exists(Dir() + "/tolva.err")) WriteAll(Dir() + "/tolva.err", "TOLVA Error\n");
        ASSERT_EQ(Run(job, "", 0, rerunIn), 0) << ReadAll(Dir() + "/run.log") << Shown();
        EXPECT_NE(ReadAll(Dir() + "/run.rpt").find("Status = ok"), std::string::npos);
        EXPECT_TRUE(Now() == done) << "differ:" << ChangedNames(Now(), done) << "; killed state "
                                   << (killed == before ? "old" : "mixed:" + ChangedNames(killed, before));
        EXPECT_TRUE(Hidden().empty()) << Hidden().front();
      }
    }
    EXPECT_GT(kills, 10);
    EXPECT_LT(finished, kills / 2);
  }
}

std::string ProgramName(const ::testing::TestParamInfo<int>& i) {
  static const char* const kNames[] = {"Varnix", "Kembir", "Tolva", "Mursen", "TolvaMiddle"};
  return kNames[i.param];
}

INSTANTIATE_TEST_SUITE_P(Programs, KillTest, ::testing::Values(0, 1, 2, 3, 4), ProgramName);

// Kills Kembir's run at the when-th rename of temp onto result: the first
// kill that leaves an intent not yet made with its result in place (its log
// and report not yet). False when there is none.
bool KillMidCommit(CommitTest& t, const CommitJob& job, const FolderState& before, FolderState& killed) {
  for (int when = 1; when < 50; ++when) {
    t.Fresh(job);
    if (t.Run(job, "renameat", when) != 1000 + SIGKILL) return false;
    killed = t.Now();
    if (t.IntentLeft() && !t.IntentsMade() && killed != before) return true;
  }
  return false;
}

TEST_F(CommitTest, AFolderRenamedAfterAKillRecoversAndACopyOfItRefusesAndChangesNothing) {
  const CommitJob job = Jobs()[1];
  Fresh(job);
  const FolderState before = Now();
  ASSERT_EQ(Run(job), 0);
  const FolderState done = Now();
  FolderState killed;
  ASSERT_TRUE(KillMidCommit(*this, job, before, killed));
  // A copy, as cp -a makes it: the intent in it names the original folder.
  ASSERT_EQ(std::system(("cp -a '" + Dir() + "' '" + Path("copy") + "'").c_str()), 0);
  folder_ = "copy";
  EXPECT_EQ(Run(job), 1);
  EXPECT_NE(Shown().find("cannot be settled with certainty"), std::string::npos) << Shown();
  EXPECT_TRUE(Now() == killed) << ChangedNames(Now(), killed);
  EXPECT_TRUE(IntentLeft());
  // The commands it gives, typed as written, make the copy what it was
  // before the killed run; the next run then gives the unkilled result.
  ASSERT_EQ(kx::testutil::TypeSteps(Shown(), Path("steps.sh")), 0) << Shown();
  EXPECT_TRUE(Now() == before) << ChangedNames(Now(), before);
  ASSERT_EQ(Run(job), 0) << Shown();
  EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
  EXPECT_TRUE(Hidden().empty());
  folder_ = "run";
  EXPECT_TRUE(Now() == killed) << "the original folder changed:" << ChangedNames(Now(), killed);
  EXPECT_TRUE(IntentLeft());
  // The original renamed: the rerun there puts things right.
  std::error_code ec;
  fs::remove_all(Path("moved"), ec);
  fs::rename(Dir(), Path("moved"));
  folder_ = "moved";
  ASSERT_EQ(Run(job), 0) << Shown();
  EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
  EXPECT_TRUE(Hidden().empty());
}

// What users do to a folder between a kill in the middle of a commit and the
// rerun. Each rerun gives the unkilled result, or stops having changed
// nothing, and then the commands it gives, typed as written, lead to it (a
// folder that takes no changes gets none: the run once it does).
TEST_F(CommitTest, WhatIsDoneToTheFolderAfterAKillNeverLeadsToAWrongResult) {
  const auto sh = [](const std::string& cmd) { return std::system(cmd.c_str()); };
  struct Step {
    const char* what;
    std::function<void()> act;
    int refuses;  // 1: the rerun stops; 0: it settles without a word; 2: either (a
                  // folder made anew may get its old inode back)
    std::function<void()> undo = nullptr;  // what puts it right where no command can
    // The outputs have second names (the snapshot's): the commands give
    // them files of their own, and the snapshot keeps what it was made with.
    bool linked = false;
    bool newFolder = false;  // another folder than the run's, told as a copy
  };
  // Every file of a folder, hidden ones too, by name and bytes.
  const auto contents = [](const std::string& folder) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file()) all[e.path().filename().string()] = ReadAll(e.path().string());
    return all;
  };
  std::map<std::string, std::string> snapped;
  std::unique_ptr<kx::testutil::ReadOnlyScope> readOnly;
  const std::string dir = Dir();
  const std::vector<Step> steps = {
      {"nothing", [] {}, 0},
      // A group folder (setgid) rerun with umask 002: the intent was made
      // for its owner alone, so the owner's rerun settles it.
      {"a setgid group folder and umask 002",
       [&] {
         ASSERT_EQ(sh("chmod g+s '" + dir + "'"), 0);
         ::umask(002);
       },
       0},
      {"chmod -R g+w", [&] { ASSERT_EQ(sh("chmod -R g+w '" + dir + "'"), 0); }, 1},
      {"a linked snapshot, cp -al",
       [&] {
         std::error_code ec;
         fs::remove_all(Path("snap"), ec);
         ASSERT_EQ(sh("cp -al '" + dir + "' '" + Path("snap") + "'"), 0);
         snapped = contents(Path("snap"));
       },
       1, nullptr, true},
      {"touch of every file", [&] { ASSERT_EQ(sh("cd '" + dir + "' && touch ./* ./.[!.]*"), 0); }, 0},
      {"each file saved again with the same bytes",
       [&] {
         for (const auto& e : fs::directory_iterator(dir)) {
           const std::string n = e.path().string();
           const std::string bytes = ReadAll(n);
           WriteAll(n + ".saving", bytes);
           fs::rename(n + ".saving", n);
         }
       },
       0},
      {"restored at the same path from a tar archive",
       [&] {
         ASSERT_EQ(sh("cd '" + Path("") + "' && tar -cf snap.tar '" + folder_ + "' && rm -rf '" + folder_ +
                      "' && tar -xpf snap.tar"),
                   0);
       },
       2},
      {"restored at the same path from a tar archive, the old folder moved aside",
       [&] {
         std::error_code ec;
         fs::remove_all(Path("aside"), ec);
         ASSERT_EQ(sh("cd '" + Path("") + "' && tar -cf snap.tar '" + folder_ + "' && mv '" + folder_ +
                      "' aside && tar -xpf snap.tar && rm -rf aside"),
                   0);
       },
       1, nullptr, false, true},
      // Nothing can be put back: no command is given, and nothing is computed.
      {"the folder made read-only",
       [&] {
         readOnly = std::make_unique<kx::testutil::ReadOnlyScope>(dir);
         ASSERT_TRUE(readOnly->Ok());
       },
       1, [&] { readOnly.reset(); }},
  };
  for (const int which : {4, 1}) {
    const CommitJob job = Jobs()[static_cast<std::size_t>(which)];
    SCOPED_TRACE(job.program);
    FolderState before, done;
    ASSERT_NO_FATAL_FAILURE(Baseline(job, before, done));
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      FolderState killed;
      ASSERT_TRUE(KillMidCommit(*this, job, before, killed));
      // The batch file writes the flag file afresh before every Tolva run.
      if (which == 4 && !fs::exists(dir + "/tolva.err")) WriteAll(dir + "/tolva.err", "TOLVA Error\n");
      killed = Now();
      step.act();
      const int first = step.refuses == 2 ? Run(job) : -1;
      if (step.refuses == 1 || first == 1) {
        if (first == -1) {
          ASSERT_EQ(Run(job), 1) << Shown();
        }
        // A folder made anew holds the record of another folder's run: it is
        // told as a copy, which it is.
        const bool asCopy =
            step.newFolder || (step.refuses == 2 && Shown().find("this copy holds a run's results half put in place") !=
                                                         std::string::npos);
        if (asCopy) {
          EXPECT_NE(Shown().find("this copy holds a run's results half put in place"), std::string::npos) << Shown();
        }
        if (asCopy) {
          EXPECT_TRUE(kx::testutil::HasWrapped(Shown(), "this folder is a copy (cp -a, or a restore)")) << Shown();
        } else {
          EXPECT_NE(Shown().find("%% Unable to go on: a killed run left its results unfinished."), std::string::npos)
              << Shown();
          EXPECT_NE(Shown().find("(E-Killed run's results unfinished)"), std::string::npos) << Shown();
        }
        EXPECT_EQ(Shown().find("Intel"), std::string::npos) << Shown();
        // The trace names the cause, not the log.
        EXPECT_EQ(Shown().find("temporary log"), std::string::npos) << Shown();
        EXPECT_NE(Shown().find(fs::canonical(dir).string()), std::string::npos) << Shown();
        EXPECT_TRUE(Now() == killed) << ChangedNames(Now(), killed);
        if (step.undo) {
          EXPECT_EQ(kx::testutil::StepsIn(Shown()), "") << Shown();
          step.undo();
        } else {
          ASSERT_EQ(kx::testutil::TypeSteps(Shown(), Path("steps.sh")), 0) << Shown();
          if (!asCopy) {
            EXPECT_TRUE(Now() == before) << ChangedNames(Now(), before);
          }
        }
      }
      if (step.linked) {
        EXPECT_NE(Shown().find("copied from with hard links (cp -al"), std::string::npos) << Shown();
        EXPECT_TRUE(contents(Path("snap")) == snapped);
      }
      if (first != 0) {
        ASSERT_EQ(Run(job), 0) << Shown();
      }
      ::umask(022);
      EXPECT_NE(ReadAll(dir + "/run.rpt").find("Status = ok"), std::string::npos);
      EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
      EXPECT_TRUE(Hidden().empty()) << Hidden().front();
      if (step.linked) {
        EXPECT_TRUE(contents(Path("snap")) == snapped);
      }
      std::error_code ec;
      fs::remove_all(Path("snap"), ec);
    }
  }
}

// A shared group folder (setgid, group-writable, umask 002) whose moments
// are root's (the teammate's, where the teammate's run is killed), Tolva
// killed mid-commit and rerun by the same user or the other. Whose files the
// run replaced says nothing of what they hold: the user whose intent it is
// settles it; the other stops having changed nothing, says what is true of
// each file, and what it says to type (never removing the only copy of a
// file) leads to the unkilled result. A run of the teammate over root's
// files (a new file could not keep their owner) writes them in place, and
// a kill there is settled alike.
TEST_F(CommitTest, AKillInASharedFolderIsSettledByItsUserAndRefusedTrulyByAnother) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  const CommitJob job = Jobs()[4];
  const std::string dir = Dir();
  const std::vector<std::string> mate = Teammate();
  const auto fresh = [&]() {
    Fresh(job);
    MakeTeamsFolder(dir);
  };
  ::umask(002);
  FolderState before, done;
  fresh();
  before = Now();
  ASSERT_EQ(Run(job), 0) << Shown();
  done = Now();
  // The teammate's run over root's files, which it may write but whose
  // owner a new file could not keep: written in place, every one of them
  // still root's, nothing left beside them.
  const auto rootsStill = [&](const FolderState& was) {
    for (const auto& [n, text] : was) {
      struct stat sb{};
      if (::stat((dir + "/" + n).c_str(), &sb) == 0) {
        EXPECT_EQ(sb.st_uid, 0u) << n;
      }
    }
  };
  fresh();
  as_ = mate;
  EXPECT_EQ(Run(job), 0) << Shown();
  as_.clear();
  EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
  EXPECT_TRUE(Hidden().empty()) << Hidden().front();
  rootsStill(before);
  // Killed at each write of those files in place (their copies first, then
  // the files): the teammate's rerun settles it; root, whose run it was not,
  // is refused with commands that put every file back as it was, owners
  // kept, and then runs.
  int kills = 0;
  for (int when = 1; when < 200; ++when) {
    SCOPED_TRACE("killed at pwrite64 " + std::to_string(when));
    fresh();
    as_ = mate;
    const int code = Run(job, "pwrite64", when);
    as_.clear();
    if (code != 1000 + SIGKILL) {
      EXPECT_EQ(code, 0) << Shown();
      break;
    }
    ++kills;
    WriteAll(dir + "/tolva.err", "TOLVA Error\n");
    const bool byMate = when % 2 == 1;
    if (!byMate && IntentLeft()) {
      const FolderState killed = Now();
      EXPECT_EQ(Run(job), 1) << Shown();
      EXPECT_NE(Shown().find("cannot be settled with certainty"), std::string::npos) << Shown();
      EXPECT_TRUE(Now() == killed) << ChangedNames(Now(), killed);
      ASSERT_EQ(kx::testutil::TypeSteps(Shown(), Path("steps.sh")), 0) << Shown();
      EXPECT_TRUE(Now() == before) << ChangedNames(Now(), before);
      rootsStill(before);
    }
    as_ = byMate ? mate : std::vector<std::string>{};
    EXPECT_EQ(Run(job), 0) << Shown();
    as_.clear();
    EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
    EXPECT_TRUE(Hidden().empty()) << Hidden().front();
    rootsStill(before);
  }
  EXPECT_GT(kills, 2);
  // The teammate's own files, which a run of the teammate replaces.
  const auto mates = [&]() {
    for (const auto& e : fs::directory_iterator(dir)) ASSERT_EQ(::chown(e.path().c_str(), 65534, 65534), 0);
  };
  struct Case {
    const char* what;
    bool killedAsMate, rerunAsMate;
  };
  for (const Case& c : {Case{"root's run, the teammate reruns", false, true},
                        Case{"the teammate's run, the teammate reruns", true, true},
                        Case{"the teammate's run, root reruns", true, false}}) {
    SCOPED_TRACE(c.what);
    FolderState killed;
    for (int when = 1; when < 50; ++when) {
      fresh();
      if (c.killedAsMate) mates();
      as_ = c.killedAsMate ? mate : std::vector<std::string>{};
      ASSERT_EQ(Run(job, "renameat", when), 1000 + SIGKILL);
      as_.clear();
      killed = Now();
      if (IntentLeft() && !IntentsMade() && killed != before) break;
    }
    ASSERT_TRUE(IntentLeft() && !IntentsMade());
    WriteAll(dir + "/tolva.err", "TOLVA Error\n");
    killed = Now();
    as_ = c.rerunAsMate ? mate : std::vector<std::string>{};
    const int code = Run(job);
    as_.clear();
    if (c.killedAsMate == c.rerunAsMate) {
      EXPECT_EQ(code, 0) << Shown();
    } else {
      EXPECT_EQ(code, 1) << Shown();
      EXPECT_NE(Shown().find("cannot be settled with certainty"), std::string::npos) << Shown();
      EXPECT_EQ(Shown().find("neither the killed run's new file"), std::string::npos) << Shown();
      EXPECT_EQ(Shown().find("changed since"), std::string::npos) << Shown();
      EXPECT_TRUE(Now() == killed) << ChangedNames(Now(), killed);
      // Each can read the other's record (it is as readable as the files it
      // names): who can settle it, and the commands, typed by the one refused.
      EXPECT_NE(Shown().find("The user whose run it was (" + kx::testutil::UserNameText(c.killedAsMate ? 65534 : 0) +
                             ") can settle it by running again in this folder"),
                std::string::npos)
          << Shown();
      // Put back, the files are root's again, which a run of the teammate
      // writes in place: the commands lead on whoever types them.
      ASSERT_EQ(kx::testutil::TypeSteps(Shown(), Path("steps.sh")), 0) << Shown();
      EXPECT_TRUE(Now() == before) << ChangedNames(Now(), before);
      // Root runs again: its own run's record, or a folder put right.
      ASSERT_EQ(Run(job), 0) << Shown();
    }
    EXPECT_NE(ReadAll(dir + "/run.rpt").find("Status = ok"), std::string::npos);
    EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
    EXPECT_TRUE(Hidden().empty()) << Hidden().front();
  }
  ::umask(022);
}

// A teammate's run killed as it cuts an output of root's it wrote in place
// to length (its bytes then half new): the output bears the save door's mark,
// so that kxcmd's >, >> and copy F+B, as either user, refuse it and change
// nothing, and the next console run still settles it to the unkilled result.
TEST_F(CommitTest, ATeammatesCommitKilledWritingInPlaceStopsEveryWriter) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  ASSERT_STRNE(KXCMD_PATH, "");
  const CommitJob job = Jobs()[4];
  const std::string dir = Dir();
  const std::vector<std::string> mate = Teammate();
  const auto fresh = [&]() {
    Fresh(job);
    MakeTeamsFolder(dir);
  };
  ::umask(002);
  FolderState done;
  fresh();
  ASSERT_EQ(Run(job), 0) << Shown();
  done = Now();
  // One kxcmd line on file as who; its exit code.
  const auto line = [&](const std::vector<std::string>& who, const std::string& text) {
    WriteAll(Path("job.bat"), text + "\r\n");
    ::chmod(Path("job.bat").c_str(), 0644);
    std::vector<std::string> args = who;
    // Its refusals go to its standard error.
    for (const std::string& a : {std::string("/bin/sh"), std::string("-c"),
                                 "exec '" + std::string(KXCMD_PATH) + "' /c '" + Path("job.bat") + "' 2>&1"})
      args.push_back(a);
    return Wait(SpawnInDir(args, Path("kxcmd.txt"), true), false);
  };
  WriteAll(Path("more.txt"), "more\n");
  ::chmod(Path("more.txt").c_str(), 0644);
  int marked = 0;
  for (int when = 1; when < 40; ++when) {
    SCOPED_TRACE("killed at ftruncate " + std::to_string(when));
    fresh();
    as_ = mate;
    const int code = Run(job, "ftruncate", when);
    as_.clear();
    if (code != 1000 + SIGKILL) {
      EXPECT_EQ(code, 0) << Shown();
      break;
    }
    // What the teammate's commit left beside the outputs (backups, staged
    // copies, claims) is the team's, as the outputs are; only its record,
    // which nobody else may write, is its maker's.
    for (const std::string& h : Hidden()) {
      if (h.find(".kxcommit~") != std::string::npos) continue;
      struct stat sb{};
      ASSERT_EQ(::lstat((dir + "/" + h).c_str(), &sb), 0) << h;
      EXPECT_EQ(sb.st_gid, 65534u) << h;
      EXPECT_EQ(sb.st_mode & 07777, 0664u) << h;
    }
    for (const auto& [name, text] : Now()) {
      const std::string f = dir + "/" + name;
      if (::getxattr(f.c_str(), "user.kxsave", nullptr, 0) < 0) continue;
      ++marked;
      const FolderState killed = Now();
      for (const auto& who : {std::vector<std::string>{}, mate})
        for (const std::string& l : {"echo x>> " + name, "echo x> " + name, "copy " + name + "+" + Path("more.txt")}) {
          SCOPED_TRACE(l + (who.empty() ? " as root" : " as the teammate"));
          EXPECT_NE(line(who, "cd " + dir + "\r\n" + l), 0);
          EXPECT_NE(ReadAll(Path("kxcmd.txt")).find("an earlier save was stopped while writing it in place"),
                    std::string::npos)
              << ReadAll(Path("kxcmd.txt"));
          EXPECT_TRUE(Now() == killed) << ChangedNames(Now(), killed);
        }
    }
    WriteAll(dir + "/tolva.err", "TOLVA Error\n");
    as_ = mate;
    EXPECT_EQ(Run(job), 0) << Shown();
    as_.clear();
    EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
    EXPECT_TRUE(Hidden().empty()) << Hidden().front();
    for (const auto& [name, text] : Now()) EXPECT_LT(::getxattr((dir + "/" + name).c_str(), "user.kxsave", nullptr, 0), 0) << name;
  }
  EXPECT_GT(marked, 0);
  ::umask(022);
}

// A teammate's commit killed once it has marked an output of root's it is to
// write in place, before the output's first new byte: a kxcmd line may then
// add to the output (it holds its older bytes whole, so nothing is lost),
// but the copy the commit kept aside is the commit's, which only its next
// run settles: it stays, with the record, and that run is told the file has
// changed since, not that the copy has gone.
TEST_F(CommitTest, AWriterAfterATeammatesCommitKilledBeforeItsFirstByteKeepsTheCommitsCopy) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  ASSERT_STRNE(KXCMD_PATH, "");
  const CommitJob job = Jobs()[4];
  const std::string dir = Dir();
  const std::vector<std::string> mate = Teammate();
  ::umask(002);
  std::string name;
  for (int when = 1; when < 200 && name.empty(); ++when) {
    Fresh(job);
    MakeTeamsFolder(dir);
    const FolderState before = Now();
    as_ = mate;
    const int code = Run(job, "pwrite64", when);
    as_.clear();
    if (code != 1000 + SIGKILL) break;
    for (const auto& [n, text] : Now())
      if (::getxattr((dir + "/" + n).c_str(), "user.kxsave", nullptr, 0) >= 0 && before.count(n) != 0 &&
          before.at(n) == text)
        name = n;
  }
  ASSERT_FALSE(name.empty()) << "no kill left a marked output with its older bytes";
  const auto copies = [&] {
    std::vector<std::string> h = Hidden();
    std::erase_if(h, [](const std::string& n) { return n.find(".kxold~") == std::string::npos; });
    return h;
  };
  const std::vector<std::string> kept = copies();
  ASSERT_FALSE(kept.empty());
  ASSERT_TRUE(IntentLeft());
  WriteAll(Path("job.bat"), "cd " + dir + "\r\necho x>> " + name + "\r\n");
  ::chmod(Path("job.bat").c_str(), 0644);
  std::vector<std::string> args = mate;
  for (const std::string& a : {std::string(KXCMD_PATH), std::string("/c"), Path("job.bat")}) args.push_back(a);
  EXPECT_EQ(Wait(SpawnInDir(args, Path("kxcmd.txt"), true), false), 0) << ReadAll(Path("kxcmd.txt"));
  EXPECT_EQ(copies(), kept);
  EXPECT_TRUE(IntentLeft());
  WriteAll(dir + "/tolva.err", "TOLVA Error\n");
  as_ = mate;
  EXPECT_EQ(Run(job), 1) << Shown();
  as_.clear();
  EXPECT_EQ(Shown().find(".kxold~', is not there"), std::string::npos) << Shown();
  EXPECT_NE(Shown().find(".kxold~', are not put back over it unasked"), std::string::npos) << Shown();
  EXPECT_EQ(copies(), kept);
  ::umask(022);
}

// A teammate's commit killed while it copies an output of root's aside,
// before it marks the output: a writer may then add to the output, and the
// commit's next run tells the copy cut short as such, not as changed since.
TEST_F(CommitTest, ACommitsCopyCutShortByAKillIsToldAsSuch) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  ASSERT_STRNE(KXCMD_PATH, "");
  CommitJob job = Jobs()[1];
  // An output of a few megabytes, so that its copy takes more than one write.
  const int rows = 200, cols = 1000;
  std::string values = std::to_string(rows) + " " + std::to_string(cols) + " real row_order ;\n";
  for (int i = 0; i < rows * cols; ++i) values += i % 5 == 4 ? "1.50000000E+00\n" : "1.50000000E+00 ";
  for (auto& [name, text] : job.files) text = name == "new1.dat" ? values + "! older\n" : values;
  const std::string dir = Dir();
  const std::vector<std::string> mate = Teammate();
  ::umask(002);
  bool cut = false;
  for (int when = 1; when < 40 && !cut; ++when) {
    Fresh(job);
    MakeTeamsFolder(dir);
    as_ = mate;
    const int code = Run(job, "pwrite64", when);
    as_.clear();
    if (code != 1000 + SIGKILL) break;
    for (const std::string& h : Hidden()) {
      struct stat sb{};
      if (h.find(".kxold~") != std::string::npos && ::stat((dir + "/" + h).c_str(), &sb) == 0 && sb.st_size > 0 &&
          static_cast<std::size_t>(sb.st_size) < values.size())
        cut = ::getxattr((dir + "/new1.dat").c_str(), "user.kxsave", nullptr, 0) < 0;
    }
  }
  ASSERT_TRUE(cut) << "no kill cut the copy short";
  WriteAll(Path("job.bat"), "cd " + dir + "\r\necho x>> new1.dat\r\n");
  ::chmod(Path("job.bat").c_str(), 0644);
  std::vector<std::string> args = mate;
  for (const std::string& a : {std::string(KXCMD_PATH), std::string("/c"), Path("job.bat")}) args.push_back(a);
  EXPECT_EQ(Wait(SpawnInDir(args, Path("kxcmd.txt"), true), false), 0) << ReadAll(Path("kxcmd.txt"));
  as_ = mate;
  EXPECT_EQ(Run(job), 1) << Shown();
  as_.clear();
  EXPECT_NE(Shown().find("is shorter than those bytes: most likely the run was killed while it made that copy"),
            std::string::npos)
      << Shown();
  EXPECT_EQ(Shown().find("has been changed since"), std::string::npos) << Shown();
  ::umask(022);
}

// A teammate's run killed once it has claimed its outputs' names, before
// its commit, leaves those claims (empty files) in the team's folder; the
// next run there, of another user and on names of its own, removes them, as
// a folder without the sticky bit lets it.
TEST_F(CommitTest, ATeammatesDeadClaimsGoWithTheNextRunInTheTeamsFolder) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  const CommitJob job = Jobs()[1];
  const std::string dir = Dir();
  const std::vector<std::string> mate = Teammate();
  const auto claims = [&] {
    std::vector<std::string> h = Hidden();
    std::erase_if(h, [](const std::string& n) { return n.find(".kxclaim~") == std::string::npos; });
    return h;
  };
  ::umask(002);
  bool left = false;
  for (int when = 2; when < 12 && !left; ++when) {
    Fresh(job);
    MakeTeamsFolder(dir);
    as_ = mate;
    const int code = Run(job, "flock", when);
    as_.clear();
    if (code != 1000 + SIGKILL) break;
    left = claims().size() >= 2 && !IntentLeft();
  }
  ASSERT_TRUE(left) << ::testing::PrintToString(Hidden());
  for (const std::string& c : claims()) {
    struct stat sb{};
    ASSERT_EQ(::lstat((dir + "/" + c).c_str(), &sb), 0);
    EXPECT_EQ(sb.st_uid, 65534u) << c;
  }
  // Root's run beside them, with a log, a report and a result of its own.
  std::string sti = job.sti;
  for (const auto& [was, now] : {std::pair{std::string("run.rpt"), std::string("two.rpt")},
                                 std::pair{std::string("new1.dat"), std::string("two1.dat")}})
    sti.replace(sti.find(was), was.size(), now);
  WriteAll(dir + "/run.sti", sti);
  log_ = "two.log";
  EXPECT_EQ(Run(job), 0) << Shown();
  log_ = "run.log";
  EXPECT_TRUE(claims().empty()) << ::testing::PrintToString(Hidden());
  ::umask(022);
}

// The command words that run a program as the user uid of the group 65530.
std::vector<std::string> AsUser(int uid) {
  return {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid), "--groups=65530"};
}

// A teammate's commit killed while writing an output of the owner's in place
// leaves it bearing the mark; what settles it puts the older bytes back only
// over a file that still holds just what the kill left. One mended since, by
// hand, by taking the mark off to keep it, or by copying the backup back
// (in a sticky folder, where the owner may not remove the teammate's
// backup), then added to, is refused by the teammate's run and the owner's
// alike, left as it is, and both ways on are told: the commands keep it as
// it is and let the run go on.
TEST_F(CommitTest, AFileChangedSinceATeammatesCommitWasKilledWritingItInPlaceKeepsItsChanges) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  const CommitJob job = Jobs()[4];
  const std::string dir = Dir();
  const std::vector<std::string> owner = AsUser(65534), mate = AsUser(65533);
  // The owner's files, shared with the group; the flag file, which each run
  // deletes, the teammate's.
  const auto fresh = [&](mode_t mode) {
    Fresh(job);
    for (fs::path p = fs::path(dir).parent_path(); p != p.root_path(); p = p.parent_path()) {
      struct stat sb{};
      if (::stat(p.c_str(), &sb) == 0) ::chmod(p.c_str(), (sb.st_mode & 07777) | 0005);
    }
    for (const auto& e : fs::directory_iterator(dir)) {
      ASSERT_EQ(::chown(e.path().c_str(), e.path().filename() == "tolva.err" ? 65533 : 65534, 65530), 0);
      ::chmod(e.path().c_str(), 0664);
    }
    ASSERT_EQ(::chown(dir.c_str(), 0, 65530), 0);
    ASSERT_EQ(::chmod(dir.c_str(), mode), 0);
  };
  const auto flag = [&]() {
    WriteAll(dir + "/tolva.err", "TOLVA Error\n");
    ASSERT_EQ(::chown((dir + "/tolva.err").c_str(), 65533, 65530), 0);
  };
  // Written in place as an editor does, keeping the file and its owner.
  const auto writeIn = [](const std::string& f, const std::string& text, bool append) {
    const int fd = ::open(f.c_str(), O_WRONLY | (append ? O_APPEND : O_TRUNC));
    ASSERT_GE(fd, 0) << f;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  };
  enum Change { Untouched, MendedByHand, UnmarkedAndAppended, BackupBackAndAppended };
  struct Case {
    const char* what;
    mode_t mode;
    Change change;
  };
  ::umask(002);
  for (const Case& c : {Case{"left untouched", 02775, Untouched}, Case{"mended by hand", 02775, MendedByHand},
                        Case{"its mark taken off, then added to", 02775, UnmarkedAndAppended},
                        Case{"its backup copied back, then added to, in a sticky folder", 01775,
                             BackupBackAndAppended}}) {
    SCOPED_TRACE(c.what);
    fresh(c.mode);
    as_ = mate;
    ASSERT_EQ(Run(job), 0) << Shown();
    as_.clear();
    const FolderState done = Now();
    // Killed as it cuts a marked output to length.
    std::string name, backup;
    for (int when = 1; when < 40 && name.empty(); ++when) {
      fresh(c.mode);
      as_ = mate;
      ASSERT_EQ(Run(job, "ftruncate", when), 1000 + SIGKILL) << Shown();
      as_.clear();
      for (const auto& [n, text] : Now()) {
        char mark[4096];
        const ssize_t got = ::getxattr((dir + "/" + n).c_str(), "user.kxsave", mark, sizeof mark);
        if (got <= 0) continue;
        const std::string first(mark, static_cast<std::size_t>(got));
        name = n;
        backup = fs::path(first.substr(0, first.find('\n'))).filename().string();
      }
    }
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(IntentLeft() && !IntentsMade());
    ASSERT_TRUE(fs::exists(dir + "/" + backup)) << backup;
    if (!fs::exists(dir + "/tolva.err")) flag();
    const std::string file = dir + "/" + name;
    switch (c.change) {
      case Untouched:
        break;
      case MendedByHand:
        writeIn(file, "mended by hand\n", false);
        break;
      case UnmarkedAndAppended:
        ASSERT_EQ(::removexattr(file.c_str(), "user.kxsave"), 0);
        writeIn(file, "added\n", true);
        break;
      case BackupBackAndAppended:
        writeIn(file, ReadAll(dir + "/" + backup), false);
        writeIn(file, "added\n", true);
        break;
    }
    if (c.change == Untouched) {
      as_ = mate;
      EXPECT_EQ(Run(job), 0) << Shown();
      as_.clear();
      EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
      EXPECT_TRUE(Hidden().empty()) << Hidden().front();
      continue;
    }
    const std::string kept = ReadAll(file);
    const FolderState changed = Now();
    for (const auto& who : {mate, owner}) {
      SCOPED_TRACE(who == mate ? "the teammate runs again" : "the owner runs");
      as_ = who;
      EXPECT_EQ(Run(job), 1) << Shown();
      as_.clear();
      EXPECT_EQ(ReadAll(file), kept);
      EXPECT_TRUE(Now() == changed) << ChangedNames(Now(), changed);
      EXPECT_NE(Shown().find("'" + name + "' is no longer as the killed run left it"), std::string::npos) << Shown();
      EXPECT_NE(Shown().find("to keep the file as it is"), std::string::npos) << Shown();
      EXPECT_NE(Shown().find("or, to take the bytes it had instead, copy them over it: cp -- '" + backup + "' '" +
                             name + "'"),
                std::string::npos)
          << Shown();
      // The older bytes are a way told, never a command given.
      EXPECT_EQ(kx::testutil::StepsIn(Shown()).find("cp -- '" + backup + "'"), std::string::npos) << Shown();
    }
    // Kept as it is, the run is stopped by no record of the killed one.
    as_ = mate;
    Run(job);
    as_.clear();
    ASSERT_EQ(kx::testutil::TypeSteps(Shown(), Path("steps.sh"), "/usr/bin/setpriv --reuid=65533 --regid=65533 "
                                                                 "--groups=65530"),
              0)
        << Shown();
    EXPECT_EQ(ReadAll(file), kept);
    EXPECT_LT(::getxattr(file.c_str(), "user.kxsave", nullptr, 0), 0);
    EXPECT_FALSE(IntentLeft());
    if (!fs::exists(dir + "/tolva.err")) flag();
    as_ = mate;
    Run(job);
    as_.clear();
    EXPECT_EQ(Shown().find("a killed run left its results unfinished"), std::string::npos) << Shown();
  }
  ::umask(022);
}

// A folder with the sticky bit, shared as /tmp is (1777) or with a group
// (1775), where a user may rename or delete only their own files. Tolva of
// one user killed mid-commit there: that user's rerun settles it; another
// user, who may not move those files, stops having changed nothing, says what
// it knows of each file and who can settle it, and gives no command that
// fails as typed; root, who may, is given commands that work. A run over
// another user's file there writes it in place where that user may write it,
// else is refused whole, and leaves no backup behind.
TEST_F(CommitTest, AKillInAStickyFolderIsSettledByItsUserAndRefusedTrulyByAnother) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  const CommitJob job = Jobs()[4];
  const std::string dir = Dir();
  const std::vector<std::string> owner = AsUser(65534), other = AsUser(65533), root;
  // The folder root's, the files the given user's, shared with the group.
  const auto fresh = [&](mode_t mode, int files) {
    Fresh(job);
    for (fs::path p = fs::path(dir).parent_path(); p != p.root_path(); p = p.parent_path()) {
      struct stat sb{};
      if (::stat(p.c_str(), &sb) == 0) ::chmod(p.c_str(), (sb.st_mode & 07777) | 0005);
    }
    for (const auto& e : fs::directory_iterator(dir)) {
      ASSERT_EQ(::chown(e.path().c_str(), files, 65530), 0);
      ::chmod(e.path().c_str(), 0664);
    }
    ASSERT_EQ(::chown(dir.c_str(), 0, 65530), 0);
    ASSERT_EQ(::chmod(dir.c_str(), mode), 0);
  };
  // The batch file writes the flag file afresh before every Tolva run.
  const auto flag = [&](int uid) {
    WriteAll(dir + "/tolva.err", "TOLVA Error\n");
    ASSERT_EQ(::chown((dir + "/tolva.err").c_str(), uid, 65530), 0);
  };
  FolderState before, done;
  fresh(01777, 65534);
  before = Now();
  as_ = owner;
  ASSERT_EQ(Run(job), 0) << Shown();
  done = Now();
  // Another user's run over the owner's files, which that user may write but
  // not replace: written in place, still the owner's, and nothing stays
  // beside them that nobody may let go; the flag file it deletes is its own.
  fresh(01775, 65534);
  flag(65533);
  as_ = other;
  EXPECT_EQ(Run(job), 0) << Shown();
  EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
  EXPECT_TRUE(Hidden().empty()) << Hidden().front();
  for (const auto& [n, text] : before) {
    struct stat sb{};
    if (::stat((dir + "/" + n).c_str(), &sb) == 0) {
      EXPECT_EQ(sb.st_uid, 65534u) << n;
    }
  }
  // A flag file of the owner's, which only the owner may delete there: the
  // run is refused whole, saying so, and nothing is changed.
  fresh(01775, 65534);
  EXPECT_EQ(Run(job), 1) << Shown();
  EXPECT_NE(Shown().find("another user's file (" + testutil::UserNameText(65534) +
                         "), in a folder whose sticky bit is set (as on /tmp), where only its owner may delete it, "
                         "and this step deletes it: " + testutil::UserNameText(65534) + " may run this step"),
            std::string::npos)
      << Shown();
  EXPECT_TRUE(Now() == before) << ChangedNames(Now(), before);
  EXPECT_TRUE(Hidden().empty()) << Hidden().front();
  as_.clear();
  enum Then { Settles, Refuses, RefusesWithCommands };
  struct Case {
    const char* what;
    mode_t mode;
    bool readable;  // the owner made every file readable to all after the kill
    const std::vector<std::string>& rerun;
    Then then;
  };
  for (const Case& c : {Case{"1777, the same user reruns", 01777, false, owner, Settles},
                        Case{"1777, another user reruns", 01777, false, other, Refuses},
                        Case{"1775 with a group, its record readable to all, another user reruns", 01775, true, other,
                             Refuses},
                        Case{"1777, root reruns", 01777, false, root, RefusesWithCommands}}) {
    SCOPED_TRACE(c.what);
    FolderState killed;
    for (int when = 1; when < 50; ++when) {
      fresh(c.mode, 65534);
      as_ = owner;
      ASSERT_EQ(Run(job, "renameat", when), 1000 + SIGKILL);
      as_.clear();
      killed = Now();
      if (IntentLeft() && !IntentsMade() && killed != before) break;
    }
    ASSERT_TRUE(IntentLeft() && !IntentsMade());
    if (!fs::exists(dir + "/tolva.err")) flag(65534);
    if (c.readable) {
      ASSERT_EQ(std::system(("chmod -R a+r '" + dir + "'").c_str()), 0);
    }
    killed = Now();
    const std::vector<std::string> left = Hidden();
    as_ = c.rerun;
    const int code = Run(job);
    as_.clear();
    if (c.then == Settles) {
      EXPECT_EQ(code, 0) << Shown();
    } else {
      EXPECT_EQ(code, 1) << Shown();
      EXPECT_NE(Shown().find("%% Unable to go on: a killed run left its results unfinished."), std::string::npos)
          << Shown();
      EXPECT_NE(Shown().find(fs::canonical(dir).string()), std::string::npos) << Shown();
      EXPECT_TRUE(Now() == killed) << ChangedNames(Now(), killed);
      EXPECT_EQ(Hidden(), left);
      if (c.then == Refuses) {
        // The files it may not move: no command to type, and who can settle it.
        EXPECT_EQ(kx::testutil::StepsIn(Shown()), "") << Shown();
        EXPECT_NE(Shown().find("The user whose run it was (" + kx::testutil::UserNameText(65534) +
                                     ") can settle it by running again in this folder."),
                  std::string::npos)
            << Shown();
        if (c.readable) {
          EXPECT_NE(Shown().find("'ssasim.m1' is the killed run's new file"), std::string::npos) << Shown();
          EXPECT_NE(Shown().find("only a file's owner or the folder's owner may rename or delete it"), std::string::npos)
              << Shown();
        }
      } else {
        ASSERT_EQ(kx::testutil::TypeSteps(Shown(), Path("steps.sh")), 0) << Shown();
        EXPECT_TRUE(Now() == before) << ChangedNames(Now(), before);
      }
      // The owner runs again: its own run's record, or a folder put right.
      as_ = owner;
      ASSERT_EQ(Run(job), 0) << Shown();
      as_.clear();
    }
    EXPECT_NE(ReadAll(dir + "/run.rpt").find("Status = ok"), std::string::npos);
    EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
    EXPECT_TRUE(Hidden().empty()) << Hidden().front();
  }
}

TEST_F(CommitTest, ALogFolderEmptiedAfterAKillLeavesTheResultsOfOneWholeRun) {
  const CommitJob job = Jobs()[1];
  log_ = "../logs/run.log";
  std::error_code ec;
  fs::create_directories(Path("logs"));
  Fresh(job);
  const FolderState before = Now();
  ASSERT_EQ(Run(job), 0) << Shown();
  const FolderState done = Now();
  int kills = 0;
  for (const std::string syscall : {"renameat", "linkat", "fsync", "pwrite64"}) {
    for (int when = 1; when < 100; ++when) {
      SCOPED_TRACE(syscall + " " + std::to_string(when));
      Fresh(job);
      fs::remove_all(Path("logs"), ec);
      fs::create_directories(Path("logs"));
      if (Run(job, syscall, when) != 1000 + SIGKILL) break;
      ++kills;
      // A reboot empties the log folder on its temporary file system.
      fs::remove_all(Path("logs"), ec);
      fs::create_directories(Path("logs"));
      const FolderState killed = Now();
      ASSERT_EQ(Run(job), 0) << Shown();
      // Never a mix: the killed run whole, or not at all (and then the rerun's).
      EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done) << "; killed:" << ChangedNames(killed, before);
      EXPECT_TRUE(Hidden().empty());
    }
  }
  EXPECT_GT(kills, 5);
}

// A log folder reached through a symbolic link: a kill anywhere in the commit
// over the two folders, then the log folder settled first, or the data folder
// alone (a run that never opens the log folder), leaves the results of one
// whole run: the killed run's log with its results, or the earlier log with
// the earlier results.
TEST_F(CommitTest, ACommitOverALinkedLogFolderIsSettledWhole) {
  const CommitJob job = Jobs()[1];
  log_ = "loglink/run.log";
  const std::string logs = Path("logs");
  const auto fresh = [&]() {
    Fresh(job);
    std::error_code ec;
    fs::remove_all(logs, ec);
    fs::create_directories(logs);
    WriteAll(logs + "/run.log", "earlier log\n");
    fs::create_symlink(logs, Dir() + "/loglink");
  };
  fresh();
  const FolderState before = Now();
  ASSERT_EQ(Run(job), 0) << Shown();
  const FolderState done = Now();
  int kills = 0, made = 0;
  for (const std::string syscall : {"renameat", "linkat", "fsync", "pwrite64", "unlink"}) {
    for (int when = 1, logsFirst = 1; when < 100; when += 1 - logsFirst, logsFirst = 1 - logsFirst) {
      SCOPED_TRACE(syscall + " " + std::to_string(when) + (logsFirst ? " log folder first" : " data folder alone"));
      fresh();
      if (Run(job, syscall, when) != 1000 + SIGKILL) break;
      ++kills;
      std::string problem;
      if (logsFirst) {
        EXPECT_TRUE(RecoverCommits(logs, problem)) << problem;
      }
      EXPECT_TRUE(RecoverCommits(Dir(), problem)) << problem;
      const bool whole = Now() == done;
      EXPECT_TRUE(whole || Now() == before) << ChangedNames(Now(), before);
      EXPECT_EQ(ReadAll(logs + "/run.log") != "earlier log\n", whole) << ReadAll(logs + "/run.log");
      if (whole) ++made;
      EXPECT_TRUE(Hidden().empty()) << Hidden().front();
      // What the killed run left in the log folder before its commit began
      // goes with the next run there, and changes nothing.
      if (!logsFirst) {
        const std::string log = ReadAll(logs + "/run.log");
        EXPECT_TRUE(RecoverCommits(logs, problem)) << problem;
        EXPECT_EQ(ReadAll(logs + "/run.log"), log);
        EXPECT_TRUE(Now() == (whole ? done : before));
      }
      for (const auto& e : fs::directory_iterator(logs))
        EXPECT_NE(e.path().filename().string().rfind(".kx", 0), 0u) << e.path().filename();
    }
  }
  EXPECT_GT(kills, 5);
  EXPECT_GT(made, 0);
}

// The same commit, killed with its intents left in both folders (made or
// not), and then the log folder out of reach: removed, moved away, made
// read-only, or made unsearchable to the user. The rerun stops before it
// computes, names the log folder and changes nothing. The folder put back,
// the next run gives the unkilled result; gone for good, the commands the
// refusal gives, typed, leave a folder that reruns to it.
TEST_F(CommitTest, ACommitWhoseOtherFolderIsOutOfReachIsRefusedWhole) {
  const CommitJob job = Jobs()[1];
  log_ = "loglink/run.log";
  const std::string logs = Path("logs"), away = Path("logs.away");
  const bool root = ::geteuid() == 0;
  // root passes by the mode bits: the runs must be another user's
  if (std::string why; root && !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  const auto logFiles = [&]() {
    FolderState s;
    for (const auto& e : fs::directory_iterator(logs)) s[e.path().filename().string()] = ReadAll(e.path().string());
    return s;
  };
  // Root passes by the mode bits: there the runs are nobody's.
  const auto fresh = [&](bool asNobody) {
    Fresh(job);
    std::error_code ec;
    fs::remove_all(logs, ec);
    fs::remove_all(away, ec);
    fs::create_directories(logs);
    WriteAll(logs + "/run.log", "earlier log\n");
    fs::create_symlink("../logs", Dir() + "/loglink");
    if (asNobody) {
      for (fs::path p = fs::path(Dir()).parent_path().parent_path(); p != p.root_path(); p = p.parent_path()) {
        struct stat sb{};
        if (::stat(p.c_str(), &sb) == 0) ::chmod(p.c_str(), (sb.st_mode & 07777) | 0005);
      }
      ASSERT_EQ(std::system(("chown -R -h 65534:65534 '" + Dir() + "' '" + logs + "' '" + Path("") + "'").c_str()), 0);
    }
  };
  std::unique_ptr<kx::testutil::ReadOnlyScope> readOnly;
  struct Case {
    const char* what;
    std::function<void()> off, on;  // out of reach, and back (none: gone for good)
    const char* says;
    bool commands;  // for a folder gone for good
    bool asNobody = false;
  };
  const std::vector<Case> cases = {
      {"removed", [&] { fs::remove_all(logs); }, nullptr, "is not there", true},
      {"moved away", [&] { fs::rename(logs, away); }, [&] { fs::rename(away, logs); }, "put it back", true},
      {"read-only",
       [&] {
         readOnly = std::make_unique<kx::testutil::ReadOnlyScope>(logs);
         ASSERT_TRUE(readOnly->Ok());
       },
       [&] { readOnly.reset(); }, "may not change files in", false},
      {"unsearchable", [&] { ASSERT_EQ(::chmod(logs.c_str(), 0), 0); }, [&] { ::chmod(logs.c_str(), 0755); },
       "cannot be reached by this user", false, root},
  };
  fresh(false);
  const FolderState before = Now();
  ASSERT_EQ(Run(job), 0) << Shown();
  const FolderState done = Now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    as_ = c.asNobody ? std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}
                     : std::vector<std::string>{};
    int kills = 0, made = 0;
    for (const std::string syscall : {"renameat", "pwrite64"}) {
      for (int when = 1; when < 20; ++when) {
        SCOPED_TRACE(syscall + " " + std::to_string(when));
        fresh(c.asNobody);
        if (Run(job, syscall, when) != 1000 + SIGKILL) break;
        // Both folders still hold their part.
        const FolderState logsKilled = logFiles();
        if (!IntentLeft() || std::none_of(logsKilled.begin(), logsKilled.end(), [](const auto& f) {
              return f.first.find(".kxcommit~") != std::string::npos;
            }))
          continue;
        ++kills;
        const bool isMade = IntentsMade();
        made += isMade;
        const FolderState killed = Now();
        const std::vector<std::string> left = CommitFiles();
        const std::string where = fs::canonical(logs).string();
        c.off();
        ASSERT_EQ(Run(job), 1) << Shown();
        EXPECT_NE(Shown().find("%% Unable to go on: a killed run left its results unfinished."), std::string::npos)
            << Shown();
        EXPECT_NE(Shown().find("'" + where + "'"), std::string::npos) << Shown();
        EXPECT_NE(Shown().find(c.says), std::string::npos) << Shown();
        EXPECT_TRUE(Now() == killed) << ChangedNames(Now(), killed);
        EXPECT_EQ(CommitFiles(), left);
        EXPECT_EQ(kx::testutil::StepsIn(Shown()) != "", c.commands) << Shown();
        if (c.on) {
          c.on();
          EXPECT_TRUE(logFiles() == logsKilled) << ChangedNames(logFiles(), logsKilled);
        } else {
          ASSERT_EQ(kx::testutil::TypeSteps(Shown(), Path("steps.sh")), 0) << Shown();
          EXPECT_TRUE(Now() == (isMade ? done : before)) << ChangedNames(Now(), isMade ? done : before);
          EXPECT_TRUE(Hidden().empty()) << Hidden().front();
          fs::create_directories(logs);
        }
        ASSERT_EQ(Run(job), 0) << Shown();
        EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
        EXPECT_TRUE(Hidden().empty()) << Hidden().front();
        EXPECT_NE(ReadAll(logs + "/run.log"), "earlier log\n");
        for (const auto& [n, t] : logFiles()) EXPECT_NE(n.rfind(".kx", 0), 0u) << n;
      }
    }
    EXPECT_GT(kills, 2);
    EXPECT_GT(made, 0);
  }
  as_.clear();
}

// Two runs write new1.dat in one folder: the first is held inside its
// commit, and the second, which may not take a file the first holds, says so
// and changes nothing. Another program then puts its own new1.dat in place,
// and the first run is killed. The next run in the folder stops; what it
// says to type keeps the other program's new1.dat.
TEST_F(CommitTest, ARunKilledWhileAnotherCommitsTheSameNameLeavesTheOthersResult) {
  CommitJob first = Jobs()[1];
  CommitJob second = first;
  second.files.push_back({"or1b.dat", "! dependent\n2 3 real ;\n3 4 5\n6 7 8\n"});
  second.sti = "rpt\nrun2.rpt\n  !\nor1b.dat\nor2.dat\nnew2.dat\nnew1.dat\nr\n";
  first.files = second.files;
  Fresh(second);
  WriteAll(Dir() + "/run2.sti", second.sti);
  // The second run alone: what new1.dat then holds.
  const auto runSecond = [&]() {
    return Wait(SpawnInDir({kCommitBin + second.program, "-sti", "run2.sti", "-lon", "run2.log"}, "/dev/null", false),
                false);
  };
  ASSERT_EQ(runSecond(), 0);
  const std::string secondResult = ReadAll(Dir() + "/new1.dat");
  Fresh(first);
  WriteAll(Dir() + "/run2.sti", second.sti);
  const std::string oldNew1 = ReadAll(Dir() + "/new1.dat");
  ASSERT_NE(secondResult, oldNew1);
  // The first run held at the mark that makes its commit: its results are in place.
  const pid_t tracer = Start(first, "pwrite64", 1, Ns::None, "delay_enter=4000000");
  ASSERT_GT(tracer, 0);
  ASSERT_GT(kx::testutil::HeldIn(tracer, SYS_pwrite64), 0);
  ASSERT_TRUE(IntentLeft());
  const std::string held = ReadAll(Dir() + "/new1.dat");
  ASSERT_EQ(runSecond(), 1) << ReadAll(Dir() + "/run2.log");
  EXPECT_NE(ReadAll(Dir() + "/run2.log").find("(E-Another run is at work in the folder)"), std::string::npos)
      << ReadAll(Dir() + "/run2.log");
  EXPECT_EQ(ReadAll(Dir() + "/new1.dat"), held);
  WriteAll(Dir() + "/new1.dat.saving", secondResult);
  fs::rename(Dir() + "/new1.dat.saving", Dir() + "/new1.dat");
  // The first run dies in its commit.
  std::string children = ReadAll("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children");
  ASSERT_FALSE(children.empty());
  kill(std::stoi(children), SIGKILL);
  Wait(tracer, true);
  ASSERT_TRUE(IntentLeft());
  // An unrelated run in the folder.
  CommitJob other = first;
  other.sti = "rpt\nrun3.rpt\n  !\nor1.dat\nor2.dat\nnew2.dat\nnew3.dat\nr\n";
  WriteAll(Dir() + "/run.sti", other.sti);
  // It cannot tell the other run's new1.dat from one changed by hand: it
  // stops, and its commands keep new1.dat as it is, and the file it replaced
  // too, the only copy of what new1.dat held before.
  ASSERT_EQ(Run(other), 1) << Shown();
  const std::string refusal = Shown();
  EXPECT_EQ(ReadAll(Dir() + "/new1.dat"), secondResult) << "the surviving run's result was undone";
  ASSERT_EQ(kx::testutil::TypeSteps(Shown(), Path("steps.sh")), 0) << Shown();
  ASSERT_EQ(Run(other), 0) << Shown();
  EXPECT_EQ(ReadAll(Dir() + "/new1.dat"), secondResult) << "the surviving run's result was undone";
  ASSERT_EQ(Hidden().size(), 1u);
  EXPECT_NE(Hidden().front().find(".kxold~"), std::string::npos) << Hidden().front();
  EXPECT_EQ(ReadAll(Dir() + "/" + Hidden().front()), oldNew1);
  EXPECT_NE(refusal.find("or delete '" + Hidden().front() + "' once it is no longer wanted"), std::string::npos)
      << refusal;
}

// Each commit call failing once with an input/output error: the run ends with
// an error that says the results were not kept, and every file is as before.
TEST_F(CommitTest, ACommitCallThatFailsKeepsNothingAndSaysSo) {
  for (const int which : {1, 4}) {
    const CommitJob job = Jobs()[static_cast<std::size_t>(which)];
    SCOPED_TRACE(job.program);
    const auto fresh = [&]() {
      Fresh(job);
      WriteAll(Dir() + "/run.log", "earlier log\n");
      WriteAll(Dir() + "/run.rpt", "Status = ok\n");
    };
    fresh();
    const FolderState before = Now();
    int failures = 0;
    for (const std::string syscall : {"renameat", "linkat", "fsync", "pwrite64"}) {
      fresh();
      const int calls = Calls(job, syscall);
      ASSERT_GT(calls, 0) << syscall;
      for (int when = 1; when <= calls; ++when) {
        SCOPED_TRACE(syscall + " " + std::to_string(when));
        fresh();
        const int code = Run(job, syscall, when, Ns::None, "error=EIO");
        const std::string shown = Shown();
        if (code == 0) {
          // A call that the run can do without: it kept its whole result,
          // its log among it.
          EXPECT_EQ(shown.find("not been kept"), std::string::npos) << shown;
          EXPECT_NE(ReadAll(Dir() + "/run.log"), "earlier log\n") << shown;
          continue;
        }
        EXPECT_EQ(code, 1) << shown;
        EXPECT_EQ(shown.find("completed without error"), std::string::npos) << shown;
        EXPECT_TRUE(Now() == before) << ChangedNames(Now(), before);
        EXPECT_TRUE(Hidden().empty()) << Hidden().front();
        // A failure before the run's end keeps its log; one in the commit
        // keeps nothing at all, and says so.
        if (shown.find("not been kept") == std::string::npos) continue;
        ++failures;
        EXPECT_EQ(shown.find("has been deleted"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Input/output error"), std::string::npos) << shown;
        EXPECT_EQ(ReadAll(Dir() + "/run.log"), "earlier log\n");
        EXPECT_EQ(ReadAll(Dir() + "/run.rpt"), "Status = ok\n");
      }
    }
    EXPECT_GT(failures, 3);
  }
}

// A folder that stops taking changes partway through the commit (as chmod 555
// does): from the n-th rename on every rename fails, those of the undo too.
// The run fails, and what it says of the files is true: either every file is
// as before, or each file that is not is named with what it holds. The next
// run puts them back and gives the unkilled result.
TEST_F(CommitTest, AFolderThatStopsTakingChangesMidCommitIsDescribedAsItIs) {
  ASSERT_NE(Strace(), "") << "strace is needed (setup.sh installs it)";
  for (const int which : {1, 4}) {
    const CommitJob job = Jobs()[static_cast<std::size_t>(which)];
    SCOPED_TRACE(job.program);
    FolderState before, done;
    ASSERT_NO_FATAL_FAILURE(Baseline(job, before, done));
    Fresh(job);
    const int calls = Calls(job, "renameat");
    ASSERT_GT(calls, 1);
    int partly = 0;
    for (int when = 1; when <= calls; ++when) {
      SCOPED_TRACE(when);
      Fresh(job);
      const int code = Run(job, "renameat", when, Ns::None, "error=EACCES:when=" + std::to_string(when) + "+");
      const std::string shown = Shown();
      if (code == 0) continue;
      EXPECT_EQ(code, 1) << shown;
      EXPECT_EQ(shown.find("completed without error"), std::string::npos) << shown;
      if (shown.find("as it was before the run.") != std::string::npos || shown.find("not been kept") == std::string::npos) {
        EXPECT_TRUE(Now() == before) << ChangedNames(Now(), before) << shown;
      } else {
        ++partly;
        EXPECT_NE(shown.find("Not every file could be put back"), std::string::npos) << shown;
        EXPECT_TRUE(IntentLeft());
        for (const auto& [n, t] : Now()) {
          if (!before.count(n) || before.at(n) != t) {
            EXPECT_NE(shown.find("/" + n + "'"), std::string::npos) << n << shown;
          }
        }
      }
      if (which == 4 && !fs::exists(Dir() + "/tolva.err")) WriteAll(Dir() + "/tolva.err", "TOLVA Error\n");
      ASSERT_EQ(Run(job), 0) << Shown();
      EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
      EXPECT_TRUE(Hidden().empty()) << Hidden().front();
    }
    EXPECT_GT(partly, 0);
  }
}

// A calculation counted in the moments is never counted again: its rerun
// leaves them as they are, and a calculation after a later one is refused.
TEST_F(CommitTest, TolvaNeverCountsACalculationTwice) {
  const CommitJob second = Jobs()[4];
  Fresh(second);
  // Moments that count calculation 1 only: calculation 3 would leave out 2.
  {
    const FolderState one = Now();
    WriteAll(Dir() + "/saclc.clc", "3\n4\n");
    EXPECT_EQ(Run(second), 1) << Shown();
    EXPECT_NE(ReadAll(Dir() + "/run.log").find("count calculations 1 to 1 only"), std::string::npos)
        << ReadAll(Dir() + "/run.log");
    EXPECT_NE(ReadAll(Dir() + "/run.log").find("(E-Earlier calculations not counted)"), std::string::npos);
    WriteAll(Dir() + "/saclc.clc", "2\n4\n");
    EXPECT_TRUE(Now() == one) << ChangedNames(Now(), one);
  }
  ASSERT_EQ(Run(second), 0) << Shown();
  const FolderState done = Now();
  WriteAll(Dir() + "/tolva.err", "TOLVA Error\n");
  ASSERT_EQ(Run(second), 0) << Shown();
  EXPECT_NE(ReadAll(Dir() + "/run.log").find("Calculation 2 is already counted"), std::string::npos);
  EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
  // The third calculation, then the second once more.
  WriteAll(Dir() + "/saclc.clc", "3\n4\n");
  WriteAll(Dir() + "/tolva.err", "TOLVA Error\n");
  ASSERT_EQ(Run(second), 0) << Shown();
  const FolderState third = Now();
  EXPECT_NE(ReadAll(Dir() + "/ssasim.m1"), done.at("ssasim.m1"));
  WriteAll(Dir() + "/saclc.clc", "2\n4\n");
  WriteAll(Dir() + "/tolva.err", "TOLVA Error\n");
  EXPECT_EQ(Run(second), 1);
  EXPECT_NE(ReadAll(Dir() + "/run.log").find("already count calculation 3"), std::string::npos)
      << ReadAll(Dir() + "/run.log");
  EXPECT_EQ(ReadAll(Dir() + "/ssasim.m1"), third.at("ssasim.m1"));
  EXPECT_EQ(ReadAll(Dir() + "/ssasim.m2"), third.at("ssasim.m2"));
  // The folder's files copied as cp A/* B/ copies them: the record goes
  // along, and the copy counts calculation 2 no more than the original does.
  {
    std::error_code ec;
    fs::remove_all(Path("copy"), ec);
    fs::create_directories(Path("copy"));
    ASSERT_EQ(std::system(("cp '" + Dir() + "'/* '" + Path("copy") + "/'").c_str()), 0);
    folder_ = "copy";
    const FolderState copied = Now();
    EXPECT_EQ(Run(second), 1);
    EXPECT_NE(ReadAll(Dir() + "/run.log").find("already count calculation 3"), std::string::npos);
    EXPECT_TRUE(Now() == copied) << ChangedNames(Now(), copied);
    folder_ = "run";
  }
  // Moments files changed by hand since, or without their record: whether a
  // calculation is in them cannot be known, and none is counted on a guess.
  const auto unknown = [&](const char* how) {
    SCOPED_TRACE(how);
    WriteAll(Dir() + "/saclc.clc", "4\n4\n");
    WriteAll(Dir() + "/tolva.err", "TOLVA Error\n");
    const FolderState now = Now();
    EXPECT_EQ(Run(second), 1);
    EXPECT_NE(ReadAll(Dir() + "/run.log").find("(E-Calculations counted not known)"), std::string::npos)
        << ReadAll(Dir() + "/run.log");
    EXPECT_NE(ReadAll(Dir() + "/run.log").find("ssasim.m1.counted"), std::string::npos);
    EXPECT_TRUE(Now() == now) << ChangedNames(Now(), now);
  };
  WriteAll(Dir() + "/ssasim.m1", third.at("ssasim.m1") + " ");
  unknown("changed by hand");
  WriteAll(Dir() + "/ssasim.m1", third.at("ssasim.m1"));
  fs::remove(Dir() + "/ssasim.m1.counted");
  unknown("record missing");
  // The first calculation begins a new analysis: it starts the moments anew
  // whatever they counted.
  const FolderState before = Now();
  WriteAll(Dir() + "/saclc.clc", "1\n4\n");
  WriteAll(Dir() + "/tolva.err", "TOLVA Error\n");
  EXPECT_EQ(Run(second), 0) << Shown();
  EXPECT_EQ(ReadAll(Dir() + "/run.log").find("already count"), std::string::npos);
  EXPECT_NE(ReadAll(Dir() + "/ssasim.m1"), before.at("ssasim.m1"));
}

// Two good runs at once in one folder leave no backup: here the second
// starts while the first waits between looking at the old files and keeping
// them aside, and stops, as the first holds its files.
TEST_F(CommitTest, TwoGoodRunsAtOnceLeaveNoBackups) {
  const CommitJob job = Jobs()[4];
  Fresh(job);
  const pid_t slow = SpawnInDir({FAULTAT_PATH, "linkat:delay_enter=1500000:when=1", kCommitBin + job.program, "-sti",
                                 "run.sti", "-lon", "slow.log"},
                                Path("slow.txt"), true);
  // The first is in its commit (held at keeping the old files aside) before
  // the second starts, however slow the machine. The second may not take the
  // files the first holds: it says so, and the first goes on.
  ASSERT_TRUE(kx::testutil::PollUntil([&] { return IntentLeft(); }));
  const pid_t quick = SpawnInDir({kCommitBin + job.program, "-sti", "run.sti", "-lon", "quick.log"}, Path("quick.txt"), true);
  EXPECT_EQ(Wait(quick, false), 1) << ReadAll(Path("quick.txt"));
  EXPECT_NE(ReadAll(Path("quick.txt")).find("(E-Another run is at work in the folder)"), std::string::npos)
      << ReadAll(Path("quick.txt"));
  EXPECT_EQ(Wait(slow, true), 0) << ReadAll(Path("slow.txt"));
  EXPECT_TRUE(Hidden().empty()) << ::testing::PrintToString(Hidden());
  EXPECT_TRUE(fs::exists(Dir() + "/ssasim.m1.counted"));
}

// Moments that Tolva counts are not means: Varnix given them refuses by name,
// with no internal-error report, and writes nothing.
TEST_F(CommitTest, VarnixRefusesMomentsAsItsValues) {
  Fresh(Jobs()[4]);
  ASSERT_EQ(Run(Jobs()[4]), 0) << Shown();
  CommitJob varnix = Jobs()[0];
  for (const auto& [name, text] : varnix.files) WriteAll(Dir() + "/" + name, text);
  varnix.sti.replace(varnix.sti.find("vals.txt"), 8, "ssasim.m1");
  WriteAll(Dir() + "/run.sti", varnix.sti);
  const FolderState before = Now();
  EXPECT_EQ(Run(varnix), 1) << Shown();
  const std::string log = ReadAll(Dir() + "/run.log");
  EXPECT_NE(log.find("ssasim.m1 holds moments, not means: run Mursen first."), std::string::npos) << log;
  EXPECT_EQ(log.find("internal program error"), std::string::npos) << log;
  EXPECT_TRUE(Now() == before) << ChangedNames(Now(), before);
}

// Start-up logs that killed runs left (a hundred of them would stop every
// run in the folder) go by the same test as the temporaries: a log that a
// living run holds, and a user's own file of such a name, stay.
TEST_F(CommitTest, StartUpLogsOfKilledRunsAreRemoved) {
  const CommitJob job = Jobs()[1];
  Fresh(job);
  const std::string head = " \n This KALDREX log file was created at 10:00:00 on 01-JAN-2026 by the program\n";
  for (int i = 1; i <= 99; ++i) {
    std::string name = "zkxxx";
    const std::string d = std::to_string(i);
    name.replace(5 - d.size(), d.size(), d);
    WriteAll(Dir() + "/" + name + ".log", head);
    // As a run leaves it: its temporary name still a second link.
    if (i != 70) fs::create_hard_link(Dir() + "/" + name + ".log", Dir() + "/.kx00000000000000aa-" + d + ".kxnew~");
  }
  WriteAll(Dir() + "/zkxxx.log", head);
  fs::create_hard_link(Dir() + "/zkxxx.log", Dir() + "/.kx00000000000000aa-100.kxnew~");
  WriteAll(Dir() + "/zkx50.log", "the user's own notes\n");
  const int live = open((Dir() + "/zkx60.log").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  ASSERT_EQ(Run(job), 0) << Shown();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(Dir()))
    if (e.path().filename().string().rfind("zkx", 0) == 0) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // zkx70.log has one name only: a log of the user's, however it begins.
  EXPECT_EQ(left, (std::vector<std::string>{"zkx50.log", "zkx60.log", "zkx70.log"}));
  EXPECT_EQ(ReadAll(Dir() + "/zkx50.log"), "the user's own notes\n");
  close(live);
  // The living run's second name stays with it.
  EXPECT_EQ(Hidden(), (std::vector<std::string>{".kx00000000000000aa-60.kxnew~"}));
}

// A user's files named like the suite's own: a log the user named zkxx1.log
// with -lon, and files named like a run's temporaries and backups, stay.
TEST_F(CommitTest, AUsersFilesNamedLikeTheSuitesOwnStay) {
  const CommitJob job = Jobs()[1];
  Fresh(job);
  const std::vector<std::string> own = {".kx0-1.kxold~", ".kx0-1.kxnew~", ".kx1-1.kxcommit~", ".kx12-7.kxold~"};
  for (const std::string& n : own) WriteAll(Dir() + "/" + n, "mine\n");
  log_ = "zkxx1.log";
  ASSERT_EQ(Run(job), 0) << Shown();
  const std::string userLog = ReadAll(Dir() + "/zkxx1.log");
  ASSERT_NE(userLog.find("This KALDREX log file was created"), std::string::npos);
  log_ = "run.log";
  for (int i = 0; i < 2; ++i) ASSERT_EQ(Run(job), 0) << Shown();
  EXPECT_EQ(ReadAll(Dir() + "/zkxx1.log"), userLog);
  for (const std::string& n : own) EXPECT_EQ(ReadAll(Dir() + "/" + n), "mine\n") << n;
}

// Every rename and link of the run's commit fails as in a folder made
// read-only at the last prompt. The run fails, every file is as it was, and
// no closing line says that a file was written or deleted: the terminal says
// why nothing was kept, also after a run that failed on its own.
TEST_F(CommitTest, ACommitThatCannotBeMadeNamesNothingAsWrittenAndSaysWhy) {
  std::vector<CommitJob> jobs = Jobs();
  // Tolva at the last calculation with weights that do not add up to one:
  // the run fails, and then its log cannot be kept either.
  CommitJob badWeights = jobs[2];
  badWeights.files[1].second = "0.5\n0.75\n";
  jobs.push_back(badWeights);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const CommitJob& job = jobs[i];
    SCOPED_TRACE(job.program + " " + std::to_string(i));
    Fresh(job);
    WriteAll(Dir() + "/run.log", "earlier log\n");
    WriteAll(Dir() + "/run.rpt", "Status = ok\n");
    const FolderState before = Now();
    const std::string calls = "rename,renameat,renameat2";
    const pid_t pid = SpawnInDir({FAULTAT_PATH, calls + ":error=EROFS", kCommitBin + job.program, "-sti", "run.sti",
                                  "-lon", log_},
                                 Path("out.txt"), true);
    EXPECT_EQ(Wait(pid, true), 1);
    const std::string shown = Shown();
    EXPECT_NE(shown.find("(The program terminated with an error.)"), std::string::npos) << shown;
    // Which file the commit failed on, and why.
    EXPECT_NE(shown.find("have not been kept: '" + fs::canonical(Dir()).string() + "/"), std::string::npos) << shown;
    EXPECT_NE(shown.find("': the disk is read-only."), std::string::npos) << shown;
    for (const char* claim : {"completed without error", "also been written to log file", "has been deleted",
                              "so deleting specified file", "Specified file is"})
      EXPECT_EQ(shown.find(claim), std::string::npos) << claim << "\n" << shown;
    EXPECT_TRUE(Now() == before) << ChangedNames(Now(), before);
    EXPECT_EQ(ReadAll(Dir() + "/run.log"), "earlier log\n");
    EXPECT_EQ(ReadAll(Dir() + "/run.rpt"), "Status = ok\n");
  }
}

// On a file system that has no rename which refuses to replace (bindfs and
// other FUSE mounts answer EINVAL), every run commits as it does elsewhere:
// its outputs in place, its ending file gone, nothing of the commit left.
TEST_F(CommitTest, CommitsWhereRenameCannotRefuseToReplace) {
  for (const CommitJob& job : Jobs()) {
    SCOPED_TRACE(job.program);
    FolderState before, done;
    Baseline(job, before, done);
    Fresh(job);
    const pid_t pid = SpawnInDir({FAULTAT_PATH, "renameat2:error=EINVAL", kCommitBin + job.program, "-sti",
                                  "run.sti", "-lon", log_},
                                 Path("out.txt"), true);
    EXPECT_EQ(Wait(pid, true), 0) << Shown();
    EXPECT_TRUE(Now() == done) << ChangedNames(Now(), done);
    EXPECT_EQ(Shown().find("have not been kept"), std::string::npos) << Shown();
    EXPECT_FALSE(IntentLeft());
  }
}

// A commit that fails ends a run with an error: the file to delete on error
// goes, and the one to delete on success stays, while every result is as it
// was. The log's line is dropped whole though its long name holds ")".
TEST_F(CommitTest, ACommitThatFailsIsARunWithError) {
  folder_ = "run (1) of the sensitivity analysis for the trade model, with its parameters (all of them)";
  CommitJob job = Jobs()[1];
  job.files.push_back({"on-error.flg", "flag\n"});
  job.files.push_back({"on-ok.flg", "flag\n"});
  job.sti = "dre\non-error.flg\ndro\non-ok.flg\n" + job.sti;
  Fresh(job);
  WriteAll(Dir() + "/run.log", "earlier log\n");
  FolderState before = Now();
  const std::string calls = "rename,renameat,renameat2";
  const pid_t pid = SpawnInDir({FAULTAT_PATH, calls + ":error=EIO", kCommitBin + job.program, "-sti", "run.sti",
                                "-lon", log_},
                               Path("out.txt"), true);
  EXPECT_EQ(Wait(pid, true), 1);
  const std::string shown = Shown();
  EXPECT_NE(shown.find("/new1.dat': Input/output error."), std::string::npos) << shown;
  EXPECT_NE(shown.find("(Ran with error so deleting specified file)"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Ran ok"), std::string::npos) << shown;
  // Nothing of the log's closing line: neither its head nor a piece of its
  // name (the line that says why names the file the commit failed on).
  std::string end = shown.substr(std::min(shown.size(), shown.find("(The program terminated")));
  if (const std::size_t why = end.find("have not been kept: "); why != std::string::npos)
    end.erase(why, end.find('\n', why) - why);
  EXPECT_EQ(end.find("also been written"), std::string::npos) << shown;
  EXPECT_EQ(end.find(".log'"), std::string::npos) << shown;
  EXPECT_EQ(end.find("parameters"), std::string::npos) << shown;
  EXPECT_FALSE(fs::exists(Dir() + "/on-error.flg"));
  before.erase("on-error.flg");
  EXPECT_TRUE(Now() == before) << ChangedNames(Now(), before);
  EXPECT_EQ(ReadAll(Dir() + "/run.log"), "earlier log\n");
  // A run that went through keeps the file to delete on error.
  Fresh(job);
  ASSERT_EQ(Run(job), 0) << Shown();
  EXPECT_TRUE(fs::exists(Dir() + "/on-error.flg"));
  EXPECT_FALSE(fs::exists(Dir() + "/on-ok.flg"));
}

// A run after the last step, as a batch run again would make it: Tolva on
// moments that Mursen has made means of, and Mursen once more, are refused
// with a message and change nothing; Tolva's last calculation run again
// leaves the moments as they are.
TEST_F(CommitTest, RerunsAfterTheLastStepChangeNothing) {
  CommitJob tolva = Jobs()[2];
  Fresh(tolva);
  ASSERT_EQ(Run(tolva), 0) << Shown();
  const FolderState counted = Now();
  // The batch writes the ending and flag files afresh before every Tolva run.
  WriteAll(Dir() + "/saend.end", " \n");
  WriteAll(Dir() + "/tolva.err", "TOLVA Error\n");
  EXPECT_EQ(Run(tolva), 0) << Shown();
  EXPECT_NE(ReadAll(Dir() + "/run.log").find("Calculation 2 is already counted"), std::string::npos)
      << ReadAll(Dir() + "/run.log");
  EXPECT_TRUE(Now() == counted) << ChangedNames(Now(), counted);
  CommitJob mursen = Jobs()[3];
  Fresh(mursen);
  const FolderState moments = Now();
  ASSERT_EQ(Run(mursen), 0) << ReadAll(Dir() + "/run.log");
  const FolderState means = Now();
  ASSERT_NE(means.at("ssasim.m1"), moments.at("ssasim.m1"));
  EXPECT_EQ(Run(mursen), 1) << Shown();
  EXPECT_NE(ReadAll(Dir() + "/run.log").find("already holds the means"), std::string::npos)
      << ReadAll(Dir() + "/run.log");
  EXPECT_TRUE(Now() == means) << ChangedNames(Now(), means);
  for (const auto& [name, text] : tolva.files)
    if (name.rfind("ssasim.m", 0) != 0) WriteAll(Dir() + "/" + name, text);
  WriteAll(Dir() + "/run.sti", tolva.sti);
  WriteAll(Dir() + "/saclc.clc", "2\n2\n");
  const FolderState again = Now();
  EXPECT_EQ(Run(tolva), 1) << Shown();
  EXPECT_NE(ReadAll(Dir() + "/run.log").find("already holds the means of the analysis"), std::string::npos)
      << ReadAll(Dir() + "/run.log");
  EXPECT_TRUE(Now() == again) << ChangedNames(Now(), again);
  // A new analysis in the same folder begins with the first calculation.
  WriteAll(Dir() + "/saclc.clc", "1\n2\n");
  EXPECT_EQ(Run(tolva), 0) << Shown();
  EXPECT_NE(ReadAll(Dir() + "/ssasim.m1"), means.at("ssasim.m1"));
}

// A run killed anywhere while it makes its start-up log leaves no empty log
// (which no later run could tell from a user's file), and the next run
// removes whatever it left.
TEST_F(CommitTest, ARunKilledWhileItMakesItsStartUpLogLeavesNothingBehind) {
  const CommitJob job = Jobs()[1];
  int kills = 0;
  for (const std::string syscall : {"openat", "flock", "link", "write", "unlink"}) {
    for (int when = 1; when < 12; ++when) {
      SCOPED_TRACE(syscall + " " + std::to_string(when));
      Fresh(job);
      if (Run(job, syscall, when) != 1000 + SIGKILL) break;
      ++kills;
      for (const auto& e : fs::directory_iterator(Dir())) {
        const std::string n = e.path().filename().string();
        if (n.rfind("zkx", 0) == 0) {
          EXPECT_GT(fs::file_size(e.path()), 0u) << n;
        }
      }
      ASSERT_EQ(Run(job), 0) << Shown();
      for (const auto& e : fs::directory_iterator(Dir()))
        EXPECT_NE(e.path().filename().string().rfind("zkx", 0), 0u) << e.path().filename();
      EXPECT_TRUE(Hidden().empty()) << Hidden().front();
    }
  }
  EXPECT_GT(kills, 10);
  // A file system that makes no hard links.
  Fresh(job);
  EXPECT_EQ(Run(job, "link,linkat", 1, Ns::None, "error=EPERM"), 0) << Shown();
  for (const auto& e : fs::directory_iterator(Dir()))
    EXPECT_NE(e.path().filename().string().rfind("zkx", 0), 0u) << e.path().filename();
  EXPECT_TRUE(Hidden().empty());
}

// A binary input in the foreign layout is read through a copy in the folder
// that TEMP names: the copy goes when the run ends, well or not. Copies that
// killed runs left go with the next run that converts; a copy a living run
// holds, a link (symbolic or hard) and a file of another name stay. The log
// and the report name the file the user gave, never the copy.
TEST_F(CommitTest, ConvertedCopiesOfInputsGoHoweverTheRunEnds) {
  CommitJob varnix = Jobs()[0];
  const std::string temp = Path("tempdir");
  std::error_code ec;
  fs::remove_all(temp, ec);
  fs::create_directories(temp);
  WriteAll(Path("seed.sl4"), varnix.files[0].second);
  {
    std::string st;
    int done = 0, ok = 0;
    ZKTCLF("fuj", Path("seed.sl4"), "lah", Path("lahey.sl4"), true, done, ok, st);
    ASSERT_EQ(done * ok, 1) << st;
  }
  varnix.files[0].second = ReadAll(Path("lahey.sl4"));
  WriteAll(temp + "/z0010001.tmz", "a killed run's copy\n");
  WriteAll(temp + "/z0010002.tmz", "a living run's copy\n");
  WriteAll(temp + "/notes.tmz", "the user's\n");
  fs::create_symlink("notes.tmz", temp + "/z0010003.tmz");
  fs::create_hard_link(temp + "/notes.tmz", temp + "/z0010004.tmz");
  const int live = open((temp + "/z0010002.tmz").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  const char* old = getenv("TEMP");
  const std::string saved = old ? old : "";
  setenv("TEMP", temp.c_str(), 1);
  struct Case {
    const char* what;
    std::string sti;
    int code;
  } cases[] = {
      {"run that goes through", varnix.sti, 0},
      {"run that fails after the conversion", "rpt\nrun.rpt\n \nsrc\nnew\na\nmissing.txt\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommitJob job = varnix;
    job.sti = c.sti;
    Fresh(job);
    EXPECT_EQ(Run(job), c.code) << Shown();
    const std::string log = ReadAll(Dir() + "/run.log");
    EXPECT_NE(log.find("[Converted Lahey file"), std::string::npos) << log;
    const std::size_t original = log.find("(The original Solution file is");
    ASSERT_NE(original, std::string::npos) << log;
    const std::string named = log.substr(original, log.find(".)", original) - original);
    EXPECT_NE(named.find("src.sl4"), std::string::npos) << named;
    EXPECT_EQ(named.find(".tmz"), std::string::npos) << named;
    const std::string report = ReadAll(Dir() + "/run.rpt");
    const std::size_t line = report.find("Solution file = ");
    ASSERT_NE(line, std::string::npos) << report;
    EXPECT_EQ(report.substr(line, report.find('\n', line) - line), "Solution file = " + Dir() + "/src.sl4");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(temp)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"notes.tmz", "z0010002.tmz", "z0010003.tmz", "z0010004.tmz"}));
  }
  if (old) setenv("TEMP", saved.c_str(), 1);
  else unsetenv("TEMP");
  close(live);
}

// Answers typed one at a time: at the prompt that follows the answer naming
// the result, an input is renamed onto the result's name.
struct Typed {
  std::string program;
  std::vector<std::pair<std::string, std::string>> files;
  std::string before, prompt, after, input, output;
};

TEST_F(CommitTest, AnInputRenamedOntoTheResultAtAPromptFailsTheRun) {
  const std::vector<Typed> cases = {
      {"varnix/varnix",
       {{"src.sl4", SolutionFile()}, {"vals.txt", "-1\n1\n1 1 2.5\n4\n4 3 2 1\n"}},
       "rpt\nrun.rpt\n \nsrc\nnew\na\n", "FILE CONTAINING NEW SOLUTION VALUES", "vals.txt\n", "src.sl4", "new.sl4"},
      {"kembir/kembir",
       {{"or1.dat", "! dependent\n2 3 real ;\n2 3 4\n5 6 7\n"},
        {"or2.dat", "2 3 ;\n4 -0.0 2\n1 2 3\n"},
        {"new2.dat", "2 3 real row_order ;\n8 5 1\n2*3 1.5\n"}},
       "rpt\nrun.rpt\n  !\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\n", "Constant Ratio", "r\n", "or1.dat", "new1.dat"},
      {"tolva/tolva",
       {{"saclc.clc", "1\n2\n"},
        {"sawgt.wgt", "0.5\n0.5\n"},
        {"saend.end", " \n"},
        {"ssasim.slf", "-1\n 2 1 1.5\n 0 0 0.0\n 2 1\n 1.000000000E+00 2.000000000E+00\n"}},
       "rpt\nrun.rpt\n \nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n2\nssasim.m1\n", "MOMENTS FILE number 2",
       "ssasim.m2\n", "ssasim.slf", "ssasim.m1"},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.program);
    Fresh(CommitJob{c.program, c.files, ""});
    const std::string input = ReadAll(Dir() + "/" + c.input);
    int in[2], out[2];
    const pid_t pid = StartTyped(c.program, "run.log", in[1], out[0]);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(write(in[1], c.before.data(), c.before.size()), static_cast<ssize_t>(c.before.size()));
    // What the program shows until the prompt, within a time limit.
    std::string shown;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kx::testutil::kRunWaitMs);
    while (shown.find(c.prompt) == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      shown.append(buf, static_cast<std::size_t>(n));
    }
    const bool atPrompt = shown.find(c.prompt) != std::string::npos;
    if (atPrompt) {
      fs::rename(Dir() + "/" + c.input, Dir() + "/" + c.output);
      EXPECT_EQ(write(in[1], c.after.data(), c.after.size()), static_cast<ssize_t>(c.after.size()));
    }
    close(in[1]);
    // The rest of what it shows.
    for (;;) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) {
        if (std::chrono::steady_clock::now() > until) break;
        continue;
      }
      char buf[4096];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      shown.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(atPrompt) << shown;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << shown;
    EXPECT_NE(ReadAll(Dir() + "/run.rpt").find("Status = error"), std::string::npos);
    EXPECT_EQ(shown.find("The new Solution file is"), std::string::npos) << shown;
    EXPECT_NE(shown.find(c.output), std::string::npos) << shown;
    EXPECT_NE(ReadAll(Dir() + "/run.log").find("is not kept"), std::string::npos);
    // The input stays under the name it was given.
    EXPECT_EQ(ReadAll(Dir() + "/" + c.output), input);
    EXPECT_TRUE(Hidden().empty());
  }
}

// ChangedNames up to the longest a folder entry may have: the staged temporary and
// the commit's own files need no more room than the result's name.
TEST_F(CommitTest, ResultsTakeTheLongestNamesTheFileSystemTakes) {
  CommitJob kembir = Jobs()[1];
  CommitJob mursen = Jobs()[3];
  for (const std::size_t len : {232u, 233u, 250u, 255u}) {
    SCOPED_TRACE(len);
    std::string name(len - 4, 'n');
    name += ".dat";
    CommitJob k = kembir;
    k.files.pop_back();
    k.sti = "rpt\nrun.rpt\n  !\nor1.dat\nor2.dat\nnew2.dat\n" + name + "\nr\n";
    Fresh(k);
    ASSERT_EQ(Run(k), 0) << ReadAll(Dir() + "/run.log");
    EXPECT_TRUE(fs::exists(Dir() + "/" + name));
    CommitJob m = mursen;
    m.files = {{"sawgt.wgt", "0.5\n1.0\n"}, {name, mursen.files[1].second}, {"ssasim.m2", mursen.files[2].second}};
    std::string sd = name;
    sd.back() = 's';
    m.sti = "rpt\nrun.rpt\n\nsawgt.wgt\n" + name + "\nssasim.m2\n" + sd + "\n";
    m.counted = 0;
    Fresh(m);
    kx::testutil::CountedAs({Dir() + "/" + name, Dir() + "/ssasim.m2"}, 2, 2);
    ASSERT_EQ(Run(m), 0) << ReadAll(Dir() + "/run.log");
    EXPECT_TRUE(fs::exists(Dir() + "/" + sd));
    EXPECT_NE(ReadAll(Dir() + "/" + name), mursen.files[1].second);
    EXPECT_TRUE(Hidden().empty());
  }
}

// A run beside another's live commit on the same file is told that another
// run is at work, whichever program each is, and changes nothing; the other
// run then ends as it would have. The file is an output that is there (the
// other run has just kept it aside under a second name, so that it has two:
// never told as a file of more than one name), an output not there yet, or a
// new log the two share (each held just before the other gives it its name).
// Each run reads and writes files of its own but that one, so that nothing
// else stops it. Killed where it was held instead, once the second run has
// settled the folder and waits for the name, the first run's half-made
// commit is put back by the second before it takes the name and goes on.
TEST_F(CommitTest, EveryProgramBesideAnothersLiveCommitOnTheSameOutputIsToldAnotherRunIsAtWork) {
  ASSERT_NE(Strace(), "") << "strace is needed (setup.sh installs it)";
  const std::vector<CommitJob> jobs = Jobs();
  // Each program's job, with the answer that names its output (Tolva's first
  // moments file) and the answer that names shared.sl4 instead.
  struct Named {
    CommitJob job;
    std::string was, now;
  };
  const Named varnix{jobs[0], "new", "shared"}, kembir{jobs[1], "new1.dat", "shared.sl4"},
      tolva{jobs[4], "ssasim.m1", "shared.sl4"}, mursen{jobs[3], "ssasim.sd", "shared.sl4"};
  struct Case {
    std::string what;
    std::string shared;  // the one file the two runs share
    bool there = false;  // before the runs
    std::vector<Named> programs;
  };
  // Tolva's results are the moments it reads: never a new file.
  const std::vector<Case> cases = {{"an output that is there", "shared.sl4", true, {varnix, kembir, tolva, mursen}},
                                   {"a new output", "shared.sl4", false, {varnix, kembir, mursen}},
                                   {"a new log", "shared.log", false, {varnix, kembir, tolva, mursen}}};
  const std::string moments = [&] {
    for (const auto& [name, text] : tolva.job.files)
      if (name == "ssasim.m1") return text;
    return std::string();
  }();
  // The run's own copy of each file of the job, as "<run>-<name>".
  const auto own = [](const Named& n, const std::string& answer) {
    return std::any_of(n.job.files.begin(), n.job.files.end(),
                       [&](const auto& f) { return f.first == answer || f.first == answer + ".sl4"; });
  };
  const auto stiOf = [&](const Case& c, const Named& n, const std::string& run) {
    std::istringstream in(n.job.sti);
    std::string sti;
    for (std::string line; std::getline(in, line);) {
      if (line == "run.rpt") line = run + ".rpt";
      else if (c.shared == "shared.sl4" && line == n.was) line = n.now;
      else if (own(n, line)) line = run + "-" + line;
      sti += line + "\n";
    }
    return sti;
  };
  const auto fresh = [&](const Case& c, const Named& first, const Named& second) {
    std::error_code ec;
    fs::remove_all(Dir(), ec);
    fs::create_directories(Dir());
    // Moments, which Tolva reads and every other program replaces.
    if (c.there) WriteAll(Dir() + "/" + c.shared, moments);
    for (const auto& [run, n] : {std::pair{std::string("one"), first}, std::pair{std::string("two"), second}}) {
      for (const auto& [name, text] : n.job.files) WriteAll(Dir() + "/" + run + "-" + name, text);
      if (n.job.counted == 0) continue;
      const std::string m1 = c.shared == "shared.sl4" && n.was == "ssasim.m1" ? c.shared : run + "-ssasim.m1";
      kx::testutil::CountedAs({Dir() + "/" + m1, Dir() + "/" + run + "-ssasim.m2"}, n.job.counted,
                              n.job.program == "mursen/mursen" ? n.job.counted : 0);
    }
  };
  const auto run = [&](const Case& c, const Named& n, const std::string& name, const std::vector<std::string>& tracer) {
    WriteAll(Dir() + "/" + name + ".sti", stiOf(c, n, name));
    std::vector<std::string> args = tracer;
    for (const std::string& a : {kCommitBin + n.job.program, std::string("-sti"), name + ".sti", std::string("-lon"),
                                 c.shared == "shared.log" ? c.shared : name + ".log"})
      args.push_back(a);
    return SpawnInDir(args, Path(name + ".txt"), true);
  };
  const auto links = [&](const Case& c) {
    struct stat sb{};
    return ::stat((Dir() + "/" + c.shared).c_str(), &sb) == 0 ? sb.st_nlink : 0;
  };
  std::string calls;
  for (const std::string& call : kCommitCalls) calls += (calls.empty() ? "" : ",") + call;
  for (const Case& c : cases) {
    for (const Named& first : c.programs) {
      // Where the first run is held: at the link that keeps the file that is
      // there aside, or at the call just before the rename that gives the
      // new file its name.
      fresh(c, first, first);
      const std::string trace = Path("trace.txt");
      ASSERT_EQ(Wait(run(c, first, "one", {Strace(), "-qqq", "-o", trace, "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                                           "trace=" + calls}),
                     true),
                0)
          << c.what << ": " << first.job.program << ReadAll(Path("one.txt"));
      std::vector<std::string> made;
      std::istringstream lines(ReadAll(trace));
      for (std::string line; std::getline(lines, line);)
        if (!line.empty() && std::isalpha(static_cast<unsigned char>(line[0])) && line.find('(') != std::string::npos)
          made.push_back(line);
      std::size_t at = made.size();
      for (std::size_t i = 0; i < made.size() && at == made.size(); ++i) {
        if (c.there && made[i].rfind("linkat(", 0) == 0 && made[i].find("\"" + c.shared + "\"") != std::string::npos)
          at = i;
        if (!c.there && i > 0 && made[i].rfind("renameat(", 0) == 0 &&
            made[i].find("\"" + c.shared + "\")") != std::string::npos)
          at = i - 1;
      }
      ASSERT_LT(at, made.size()) << c.what << ": " << first.job.program;
      const std::string call = made[at].substr(0, made[at].find('('));
      const auto when = std::count_if(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                      [&](const std::string& l) { return l.rfind(call + "(", 0) == 0; });
      for (const Named& second : c.programs) {
        SCOPED_TRACE(c.what + ": " + first.job.program + " at work, then " + second.job.program);
        fresh(c, first, second);
        const std::string stops = Path("held.txt");
        fs::remove(stops);
        const pid_t held = run(c, first, "one", {Strace(), "-qqq", "-o", stops, "-E", "ASAN_OPTIONS=detect_leaks=0",
                                                 "-e", "trace=" + call, "-e",
                                                 "inject=" + call + ":signal=STOP:when=" + std::to_string(when)});
        ASSERT_GT(held, 0);
        const bool stopped = kx::testutil::PollUntil(
            [&] { return ReadAll(stops).find("--- stopped by SIGSTOP ---") != std::string::npos; });
        const bool ready = stopped && (c.there ? links(c) == 2 : IntentLeft() && links(c) == 0);
        int code = -1;
        std::string told;
        FolderState before, after;
        std::vector<std::string> hidden, hiddenAfter;
        if (ready) {
          before = Now();
          hidden = Hidden();
          code = Wait(run(c, second, "two", {}), false);
          told = ReadAll(Path("two.txt"));
          after = Now();
          for (const char* mine : {"two.sti", "two.log", "two.rpt"}) after.erase(mine);
          hiddenAfter = Hidden();
        }
        // The first run goes on.
        const std::string children =
            ReadAll("/proc/" + std::to_string(held) + "/task/" + std::to_string(held) + "/children");
        if (!children.empty()) ::kill(std::stoi(children), SIGCONT);
        EXPECT_EQ(Wait(held, true), 0) << ReadAll(Path("one.txt"));
        ASSERT_TRUE(ready) << stopped << ::testing::PrintToString(Hidden());
        EXPECT_EQ(code, 1) << told;
        EXPECT_NE(told.find("(E-Another run is at work in the folder)"), std::string::npos) << told;
        EXPECT_EQ(told.find("more than one name"), std::string::npos) << told;
        EXPECT_TRUE(after == before) << ChangedNames(after, before);
        EXPECT_EQ(hiddenAfter, hidden);
        EXPECT_TRUE(Hidden().empty()) << ::testing::PrintToString(Hidden());

        // The first run killed where it was held, once the second has
        // settled the folder and waits for the name (held at its first
        // pause): the second puts back what the first left half made before
        // it takes the name, and goes on.
        fresh(c, first, second);
        const auto firstsFiles = [&] {
          FolderState s = Now();
          std::erase_if(s, [](const auto& f) { return f.first.rfind("one", 0) != 0 || f.first == "one.sti"; });
          return s;
        };
        const FolderState found = firstsFiles();
        fs::remove(stops);
        const pid_t killed = run(c, first, "one", {Strace(), "-qqq", "-o", stops, "-E", "ASAN_OPTIONS=detect_leaks=0",
                                                   "-e", "trace=" + call, "-e",
                                                   "inject=" + call + ":signal=STOP:when=" + std::to_string(when)});
        ASSERT_GT(killed, 0);
        const bool stoppedAgain = kx::testutil::PollUntil(
            [&] { return ReadAll(stops).find("--- stopped by SIGSTOP ---") != std::string::npos; });
        const std::string pauses = Path("pauses.txt");
        fs::remove(pauses);
        pid_t waiting = -1;
        bool waits = false;
        if (stoppedAgain) {
          waiting = run(c, second, "two", {Strace(), "-qqq", "-o", pauses, "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                                           "trace=clock_nanosleep,nanosleep", "-e",
                                           "inject=clock_nanosleep,nanosleep:signal=STOP:when=1"});
          waits = waiting > 0 && kx::testutil::PollUntil([&] {
            return ReadAll(pauses).find("--- stopped by SIGSTOP ---") != std::string::npos;
          });
        }
        if (const pid_t p = kx::testutil::TracedChild(killed); p > 0) ::kill(p, SIGKILL);
        EXPECT_EQ(Wait(killed, true), 1000 + SIGKILL);
        if (const pid_t p = waiting > 0 ? kx::testutil::TracedChild(waiting) : -1; p > 0) ::kill(p, SIGCONT);
        const int went = waiting > 0 ? Wait(waiting, true) : -1;
        ASSERT_TRUE(stoppedAgain && waits) << ReadAll(Path("two.txt"));
        EXPECT_EQ(went, 0) << ReadAll(Path("two.txt"));
        EXPECT_EQ(ReadAll(Path("two.txt")).find("Another run is at work"), std::string::npos);
        const FolderState firsts = firstsFiles();
        EXPECT_TRUE(firsts == found) << ChangedNames(firsts, found);
        EXPECT_TRUE(Hidden().empty()) << ::testing::PrintToString(Hidden());
        EXPECT_TRUE(fs::exists(Dir() + "/" + c.shared));
      }
    }
  }
}

// A run killed in its commit after a run beside it settled the folder, and
// before that one comes to the name the killed run was giving its result
// (it waits for it to be typed): what the killed run left half made is put
// back before the name is taken, and the run goes on, whether a file had
// the name or not.
TEST_F(CommitTest, ARunKilledInItsCommitBesideAnotherIsPutBackBeforeTheOtherTakesTheName) {
  ASSERT_NE(Strace(), "") << "strace is needed (setup.sh installs it)";
  const CommitJob kembir = Jobs()[1];
  std::string calls;
  for (const std::string& call : kCommitCalls) calls += (calls.empty() ? "" : ",") + call;
  for (const bool there : {false, true}) {
    SCOPED_TRACE(there ? "an output that is there" : "a new output");
    // The killed run's files are "one-<name>", the other's "two-<name>";
    // both write shared.sl4.
    const auto fresh = [&] {
      std::error_code ec;
      fs::remove_all(Dir(), ec);
      fs::create_directories(Dir());
      for (const char* run : {"one-", "two-"})
        for (const auto& [name, text] : kembir.files)
          if (name != "new1.dat") WriteAll(Dir() + "/" + run + name, text);
      if (there) WriteAll(Dir() + "/shared.sl4", "old output\n");
      WriteAll(Dir() + "/one.sti", "rpt\none.rpt\n  !\none-or1.dat\none-or2.dat\none-new2.dat\nshared.sl4\nr\n");
    };
    const auto first = [&](const std::vector<std::string>& tracer) {
      std::vector<std::string> args = tracer;
      for (const std::string& a : {kCommitBin + kembir.program, std::string("-sti"), std::string("one.sti"),
                                   std::string("-lon"), std::string("one.log")})
        args.push_back(a);
      return SpawnInDir(args, Path("one.txt"), true);
    };
    // Where the first run is held: as in the test above.
    fresh();
    const std::string trace = Path("trace.txt");
    ASSERT_EQ(
        Wait(first({Strace(), "-qqq", "-o", trace, "-E", "ASAN_OPTIONS=detect_leaks=0", "-e", "trace=" + calls}), true),
        0)
        << ReadAll(Path("one.txt"));
    std::vector<std::string> made;
    std::istringstream lines(ReadAll(trace));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && std::isalpha(static_cast<unsigned char>(line[0]))) made.push_back(line);
    std::size_t at = made.size();
    for (std::size_t i = 0; i < made.size() && at == made.size(); ++i) {
      if (there && made[i].rfind("linkat(", 0) == 0 && made[i].find("\"shared.sl4\"") != std::string::npos) at = i;
      if (!there && i > 0 && made[i].rfind("renameat(", 0) == 0 && made[i].find("\"shared.sl4\")") != std::string::npos)
        at = i - 1;
    }
    ASSERT_LT(at, made.size());
    const std::string call = made[at].substr(0, made[at].find('('));
    const auto when = std::count_if(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                    [&](const std::string& l) { return l.rfind(call + "(", 0) == 0; });
    fresh();
    const FolderState found = Now();
    const std::string stops = Path("held.txt");
    fs::remove(stops);
    const pid_t held = first({Strace(), "-qqq", "-o", stops, "-E", "ASAN_OPTIONS=detect_leaks=0", "-e", "trace=" + call,
                              "-e", "inject=" + call + ":signal=STOP:when=" + std::to_string(when)});
    ASSERT_GT(held, 0);
    const bool stopped = kx::testutil::PollUntil(
        [&] { return ReadAll(stops).find("--- stopped by SIGSTOP ---") != std::string::npos; });
    // The other run, its answers typed, up to the name of its result.
    int in[2], out[2];
    const pid_t other = StartTyped(kembir.program, "two.log", in[1], out[0]);
    ASSERT_GT(other, 0);
    const std::string before = "rpt\ntwo.rpt\n  !\ntwo-or1.dat\ntwo-or2.dat\ntwo-new2.dat\n", after = "shared.sl4\nr\n";
    EXPECT_EQ(write(in[1], before.data(), before.size()), static_cast<ssize_t>(before.size()));
    std::string shown;
    const auto read = [&](const std::string& until) {
      return kx::testutil::PollUntil([&] {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
          char buf[4096];
          const ssize_t n = ::read(out[0], buf, sizeof buf);
          if (n > 0) shown.append(buf, static_cast<std::size_t>(n));
          if (n == 0) return true;
        }
        return !until.empty() && shown.find(until) != std::string::npos;
      });
    };
    const bool atPrompt = read("File to hold New values");
    // Killed where it was held; the other run is told the name.
    if (const pid_t p = kx::testutil::TracedChild(held); p > 0) ::kill(p, SIGKILL);
    EXPECT_EQ(Wait(held, true), 1000 + SIGKILL);
    EXPECT_EQ(write(in[1], after.data(), after.size()), static_cast<ssize_t>(after.size()));
    close(in[1]);
    read("");
    close(out[0]);
    const int code = Wait(other, false);
    ASSERT_TRUE(stopped && atPrompt) << shown;
    EXPECT_EQ(code, 0) << shown;
    EXPECT_EQ(shown.find("Another run is at work"), std::string::npos) << shown;
    // The killed run's half-made commit put back, the other's result in place.
    FolderState now = Now();
    FolderState firsts;
    for (const auto& [n, t] : now)
      if (n.rfind("one", 0) == 0) firsts[n] = t;
    FolderState foundFirsts;
    for (const auto& [n, t] : found)
      if (n.rfind("one", 0) == 0) foundFirsts[n] = t;
    EXPECT_TRUE(firsts == foundFirsts) << ChangedNames(firsts, foundFirsts);
    EXPECT_TRUE(Hidden().empty()) << ::testing::PrintToString(Hidden());
    ASSERT_TRUE(now.count("shared.sl4"));
    EXPECT_NE(now.at("shared.sl4"), "old output\n");
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
