// The chain of a sensitivity analysis in one folder (Kembir, Tolva's
// calculations 1, 2 and 3, Mursen, Varnix on the means), each step reached
// in the ways a user reaches it after something went wrong: a rerun after a
// kill anywhere in its commit, a copy of the folder with and without its
// hidden files, the moments' record deleted, a file the step replaces
// changed by another program during its commit, a teammate's run killed in a
// shared group folder and in a folder with the sticky bit, a rerun whose
// files have the bytes they replace killed between its intent and its
// backups, a run killed once its results were all in place and then copied,
// made group-writable or met by a teammate, and a run killed before its
// intent was whole, then made group-writable. Each chain ends with the
// numbers of the chain never killed, or a
// step refuses, saying why on the terminal, and what it says to do (the
// commands it gives, typed as written, or the analysis started again from
// its first calculation) leads to them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "console/killrun.h"
#include "console/safiles.h"
#include "platform/shellword.h"
#include "subs/rtcommit.h"
#include "subs/sol_testutil.h"
#include "support/testutil.h"
#include "support/otheruser.h"
#include "support/typedsteps.h"
#include "support/wrapped.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::testing;

namespace {

namespace fs = std::filesystem;

using kx::testutil::ReadAll;
using kx::testutil::WriteAll;

const std::string kBin = std::string(KX_BINARY_DIR) + "/apps/";

struct Step {
  const char* name;
  const char* program;
  std::string sti;
  const char* replaces;  // the first file there that its run replaces
};

enum { kKembir, kTolva1, kTolva2, kTolva3, kMursen, kVarnix, kSteps };

std::string Slf(double scale) {
  std::string s = "-1\n 1 1 " + std::to_string(1.5 * scale) + "\n 0 0 0.0\n 4 1\n";
  for (const double v : {1.0, 2.0, 3.5, -4.0}) {
    char field[17];
    std::snprintf(field, sizeof field, "%16.9E", v * scale);
    s += field;
  }
  return s + "\n";
}

const std::vector<Step>& Steps() {
  static const std::vector<Step> steps = {
      {"kembir", "kembir/kembir", "rpt\nkembir.rpt\n  !\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\nr\n", "new1.dat"},
      {"tolva1", "tolva/tolva", "rpt\ntolva1.rpt\n \nc1.clc\nw1.wgt\nsaend.end\ns1.slf\n2\nssasim.m1\nssasim.m2\n",
       "ssasim.m1"},
      {"tolva2", "tolva/tolva", "rpt\ntolva2.rpt\n \nc2.clc\nw2.wgt\nsaend.end\ns2.slf\n2\nssasim.m1\nssasim.m2\n",
       "ssasim.m1"},
      {"tolva3", "tolva/tolva", "rpt\ntolva3.rpt\n \nc3.clc\nw3.wgt\nsaend.end\ns3.slf\n2\nssasim.m1\nssasim.m2\n",
       "ssasim.m1"},
      {"mursen", "mursen/mursen", "rpt\nmursen.rpt\n\nw3.wgt\nssasim.m1\nssasim.m2\nssasim.sd\n", "ssasim.m1"},
      {"varnix", "varnix/varnix", "rpt\nvarnix.rpt\n \nsrc\nmean\na\nssasim.m1\n", "mean.sl4"},
  };
  return steps;
}

bool IsTolva(int step) { return step >= kTolva1 && step <= kTolva3; }

// Every visible file but logs, reports and the ending file the batch writes
// afresh before each Tolva run, with the times files hold masked.
using State = std::map<std::string, std::string>;

std::string Names(const State& a, const State& b) {
  std::string out;
  for (const auto& [n, t] : a)
    if (!b.count(n) || b.at(n) != t) out += " " + n;
  for (const auto& [n, t] : b)
    if (!a.count(n)) out += " " + n;
  return out;
}

// What a refusal may say on the terminal: each is a reason.
const char* const kReasons[] = {"%% Unable to go on: a killed run left its results unfinished.",
                                "cannot be known",
                                "already holds the means",
                                "Another run is putting its results in place",
                                "another run of this suite is at work on",
                                "holds moments, not means",
                                "has changed since the record",
                                "the analysis is not complete",
                                "this folder shares its files with another folder",
                                "this copy holds a run's results half put in place"};

enum class Way { Rerun, CopyWithHidden, CopyWithoutHidden, RecordDeleted, ChangedInCommit, SharedFolder,
                 StickyFolder, SameBytesRerun, CopyAfterCommit, GroupWritableAfterCommit, TeammateAfterCommit,
                 IntentNotWritten };

class ChainTest : public SolTest, public ::testing::WithParamInterface<Way> {
 protected:
  void SetUp() override {
    SolTest::SetUp();
    // The folders above are passable to the other users of the tests.
    for (fs::path p = Path(""); p != p.root_path(); p = p.parent_path()) {
      struct stat sb{};
      if (::stat(p.c_str(), &sb) == 0) ::chmod(p.c_str(), (sb.st_mode & 07777) | 0005);
    }
    Create(60, "seed.sl4");
    std::string st;
    WriteSolution(60, "ha", SolModel{}, st);
    ASSERT_EQ(st, "");
    RtClose(60, false);
    solution_ = ReadAll(Path("seed.sl4"));
  }
  void TearDown() override {
    ::umask(022);
    SolTest::TearDown();
  }

  std::string Dir(const std::string& folder = "chain") const { return Path(folder); }
  std::string Shown() const { return ReadAll(Path("out.txt")); }

  void Fresh() const {
    std::error_code ec;
    fs::remove_all(Dir(), ec);
    fs::create_directories(Dir());
    const std::map<std::string, std::string> files = {
        {"or1.dat", "! dependent\n2 3 real ;\n2 3 4\n5 6 7\n"},
        {"or2.dat", "2 3 ;\n4 -0.0 2\n1 2 3\n"},
        {"new2.dat", "2 3 real row_order ;\n8 5 1\n2*3 1.5\n"},
        {"new1.dat", "old output\n"},
        {"c1.clc", "1\n3\n"},
        {"c2.clc", "2\n3\n"},
        {"c3.clc", "3\n3\n"},
        {"w1.wgt", "0.25\n0.25\n"},
        {"w2.wgt", "0.25\n0.5\n"},
        {"w3.wgt", "0.5\n1.0\n"},
        {"s1.slf", Slf(1)},
        {"s2.slf", Slf(2)},
        {"s3.slf", Slf(-0.5)},
        // What an earlier analysis left: the first calculation starts anew.
        {"ssasim.m1", "moments of an earlier analysis\n"},
        {"ssasim.m2", "moments of an earlier analysis\n"},
        {"ssasim.sd", "old deviations\n"},
        {"src.sl4", solution_},
        {"mean.sl4", "old output\n"},
    };
    for (const auto& [name, text] : files) WriteAll(Dir() + "/" + name, text);
    for (const Step& s : Steps()) WriteAll(Dir() + "/" + s.name + ".sti", s.sti);
  }

  State Now(const std::string& folder = "chain") const {
    State s;
    static const std::regex kTime("at [0-9][0-9]:[0-9][0-9]:[0-9][0-9] on [0-9][0-9]-[A-Z]{3}-[0-9]{4}");
    for (const auto& e : fs::directory_iterator(Dir(folder))) {
      const std::string n = e.path().filename().string();
      if (n[0] == '.' || n.rfind("zkxx", 0) == 0 || n.rfind("mate", 0) == 0 || n == "saend.end" ||
          e.path().extension() == ".log" ||
          e.path().extension() == ".rpt")
        continue;
      s[n] = std::regex_replace(ReadAll(e.path().string()), kTime, "at TIME");
    }
    return s;
  }
  // The hidden files of the folder that are not the teammate's.
  std::vector<std::string> Hidden(const std::string& folder = "chain") const {
    std::vector<std::string> h;
    for (const auto& e : fs::directory_iterator(Dir(folder))) {
      struct stat sb{};
      const std::string n = e.path().filename().string();
      if (n[0] == '.' && ::lstat(e.path().c_str(), &sb) == 0 && sb.st_uid != kMate) h.push_back(n);
    }
    return h;
  }
  bool IntentLeft(const std::string& folder = "chain") const {
    for (const auto& e : fs::directory_iterator(Dir(folder)))
      if (e.path().filename().string().find(".kxcommit~") != std::string::npos) return true;
    return false;
  }
  bool IntentsMade(const std::string& folder = "chain") const {
    for (const auto& e : fs::directory_iterator(Dir(folder)))
      if (e.path().filename().string().find(".kxcommit~") != std::string::npos &&
          ReadAll(e.path().string()).substr(13, 1) != "C")
        return false;
    return true;
  }

  // Every intent in the folder still has each new file under its temporary
  // name: the run was killed before its first rename.
  bool NoneRenamed() const {
    for (const auto& e : fs::directory_iterator(Dir())) {
      if (e.path().filename().string().find(".kxcommit~") == std::string::npos) continue;
      CommitIntent in;
      if (!ParseCommitIntent(ReadAll(e.path().string()), in)) return false;
      for (const IntentStep& st : in.steps)
        if (!st.temp.empty() && !fs::exists(Dir() + "/" + st.temp)) return false;
    }
    return true;
  }

  // Step of the chain in folder, as the user as_ names (root when empty),
  // stopped as inject says at the when-th call of syscall when given.
  pid_t Start(int step, const std::string& folder, const std::string& syscall = "", int when = 0,
              const std::string& inject = "signal=KILL") const {
    const Step& s = Steps()[static_cast<std::size_t>(step)];
    // The batch file writes the ending file afresh before every Tolva run.
    if (IsTolva(step) && !noEnding_) {
      WriteAll(Dir(folder) + "/saend.end", " \n");
      if (!as_.empty()) Own(Dir(folder) + "/saend.end");
    }
    std::vector<std::string> args = as_;
    if (!syscall.empty())
      for (const std::string& a : kx::testutil::TracedAt(syscall, when, inject)) args.push_back(a);
    for (const std::string& a : {kBin + s.program, std::string("-sti"), std::string(s.name) + ".sti",
                                 std::string("-lon"), std::string(s.name) + ".log"})
      args.push_back(a);
    return kx::testutil::SpawnIn(Dir(folder), args, Path("out.txt"), true);
  }
  int Run(int step, const std::string& folder, const std::string& syscall = "", int when = 0) const {
    return kx::testutil::WaitFor(Start(step, folder, syscall, when), !syscall.empty());
  }
  // Step of the chain in its folder, with its log when withLog, its standard
  // output to out and its standard error to err.txt; the exit code.
  int RunApart(int step, bool withLog, const std::string& out) const {
    const Step& s = Steps()[static_cast<std::size_t>(step)];
    std::vector<std::string> args = {kBin + s.program, "-sti", std::string(s.name) + ".sti"};
    if (withLog) args.insert(args.end(), {"-lon", std::string(s.name) + ".log"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, Dir().c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, Path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return kx::testutil::WaitFor(pid, false);
  }
  // A file made by the test, as the user whose chain it is would have it.
  void Own(const std::string& path) const {
    if (::chown(path.c_str(), kMe, kGroup) != 0) ADD_FAILURE() << path;
    ::chmod(path.c_str(), 0664);
  }

  // The chain never killed, and the folder before each of its steps.
  void Baseline() {
    Fresh();
    for (int i = 0; i < kSteps; ++i) {
      std::error_code ec;
      fs::remove_all(Path("before" + std::to_string(i)), ec);
      ASSERT_EQ(std::system(("cp -a '" + Dir() + "' '" + Path("before" + std::to_string(i)) + "'").c_str()), 0);
      ASSERT_EQ(Run(i, "chain"), 0) << Steps()[static_cast<std::size_t>(i)].name << "\n"
                                    << ReadAll(Dir() + "/" + Steps()[static_cast<std::size_t>(i)].name + ".log");
    }
    unkilled_ = Now();
    ASSERT_TRUE(Hidden().empty());
    // The numbers are the chain's: the means and deviations were made.
    ASSERT_NE(unkilled_.at("mean.sl4"), "old output\n");
    ASSERT_NE(unkilled_.at("ssasim.sd"), "old deviations\n");
  }
  // The folder as it was just before step (after the steps before it).
  void Before(int step, const std::string& folder = "chain") const {
    std::error_code ec;
    fs::remove_all(Dir(folder), ec);
    ASSERT_EQ(std::system(("cp -a '" + Path("before" + std::to_string(step)) + "' '" + Dir(folder) + "'").c_str()), 0);
  }
  // The folder as it is after step, run in it unkilled.
  void After(int step, const std::string& folder = "chain") const {
    if (step + 1 < kSteps) {
      Before(step + 1, folder);
      return;
    }
    Before(step, folder);
    ASSERT_EQ(Run(step, folder), 0) << Shown();
  }

  // The chain goes on from step in folder as its user: each step that
  // refuses says why on the terminal, and what it says to do is done (the
  // commands typed, the analysis started again from calculation 1, a
  // teammate's run left unfinished run again by the teammate); then the
  // folder holds the numbers of the chain never killed.
  void GoOn(int step, const std::string& folder, const State& expected) {
    int refusals = 0;
    for (int i = step; i < kSteps;) {
      SCOPED_TRACE(Steps()[static_cast<std::size_t>(i)].name);
      const int code = Run(i, folder);
      if (code == 0) {
        ++i;
        continue;
      }
      const std::string shown = Shown();
      ASSERT_EQ(code, 1) << shown;
      ASSERT_LT(++refusals, 5) << shown;
      // The reason is on the terminal, not in the log alone.
      EXPECT_TRUE(std::any_of(std::begin(kReasons), std::end(kReasons),
                              [&](const char* r) { return shown.find(r) != std::string::npos; }))
          << shown;
      EXPECT_EQ(shown.find("Intel"), std::string::npos) << shown;
      if (shown.find(kx::testutil::kTypeTheseHead) != std::string::npos) {
        ASSERT_EQ(kx::testutil::TypeSteps(shown, Path("steps.sh"), Typist()), 0) << shown;
        // Commands that finish the killed run leave its step done.
        if (shown.find("To finish putting the killed run's results in place") != std::string::npos) ++i;
      } else if (shown.find("again from calculation 1") != std::string::npos) {
        // Results a run had put in place are never lost on the way.
        ASSERT_TRUE(restartAllowed_) << "the chain had to start again:\n" << shown;
        i = kTolva1;
      } else if (i == kMursen && shown.find("already holds the means") != std::string::npos) {
        ++i;
      } else if (i == kMursen && shown.find("once Tolva has counted the last calculation") != std::string::npos) {
        i = kTolva3;
      } else if (shown.find("The user whose run it was (" + kx::testutil::UserNameText(kMate) + ")") !=
                     std::string::npos &&
                 mateAgain_) {
        mateAgain_();
      } else {
        FAIL() << "a refusal with nothing to do about it:\n" << shown;
      }
    }
    EXPECT_TRUE(Now(folder) == expected) << "differ:" << Names(Now(folder), expected);
    EXPECT_TRUE(Hidden(folder).empty()) << Hidden(folder).front();
  }
  std::string Typist() const {
    std::string t;
    for (const std::string& a : as_) t += a + " ";
    return t;
  }

  // Which kills count: any, those that leave an intent not yet made (the
  // run's results not all in place), or one made (all in place, the old
  // files being let go), or an intent not yet whole.
  enum class Left { Any, Unmade, Made, Unwritten };
  bool Counts(Left left) const {
    switch (left) {
      case Left::Any: return true;
      case Left::Unmade: return IntentLeft() && !IntentsMade();
      case Left::Made: return IntentLeft() && IntentsMade() && IntentsWhole();
      case Left::Unwritten: return IntentLeft() && !IntentsWhole();
    }
    return false;
  }
  bool IntentsWhole() const {
    for (const auto& e : fs::directory_iterator(Dir())) {
      CommitIntent in;
      if (e.path().filename().string().find(".kxcommit~") != std::string::npos &&
          !ParseCommitIntent(ReadAll(e.path().string()), in))
        return false;
    }
    return true;
  }
  // Kills step (as as_ runs it) at each call of syscall in turn, in a folder
  // made as before() makes it; each kill that leaves what left asks for goes
  // to then(). How many kills there were.
  int KillEach(int step, const std::string& syscall, const std::function<void()>& before,
               const std::function<void(int when)>& then, Left left = Left::Unmade) {
    int kills = 0;
    for (int when = 1; when < 60; ++when) {
      SCOPED_TRACE(syscall + " " + std::to_string(when));
      before();
      const int code = Run(step, "chain", syscall, when);
      if (code != 1000 + SIGKILL) break;
      if (!Counts(left)) continue;
      ++kills;
      then(when);
    }
    return kills;
  }

  static constexpr uid_t kMe = 65533, kMate = 65534;
  static constexpr gid_t kGroup = 65530;
  // A team's folder (02775, the group's) holding the teammate's chain
  // folder "team/chain" as it stands before step.
  void TeammatesFolder(int step) {
    const std::string team = Path("team");
    std::error_code ec;
    fs::remove_all(team, ec);
    fs::create_directories(team);
    ASSERT_EQ(::chown(team.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
    Before(step, "team/chain");
    ASSERT_EQ(std::system(("chown -R " + std::to_string(kMate) + ":" + std::to_string(kGroup) + " '" +
                           Dir("team/chain") + "' && chmod -R g+w '" + Dir("team/chain") + "' && chmod g+s '" +
                           Dir("team/chain") + "'")
                              .c_str()),
              0);
  }
  static std::vector<std::string> As(uid_t uid) {
    return {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
            "--groups=" + std::to_string(kGroup)};
  }
  std::string solution_;
  State unkilled_;
  std::vector<std::string> as_;
  std::function<void()> mateAgain_;
  // Whether going on may take starting the analysis again from its first
  // calculation (moments that can no longer be vouched for).
  bool restartAllowed_ = true;
  bool noEnding_ = false;  // a Tolva run without its ending file written first
};

TEST_P(ChainTest, EveryStepReachedAfterAMishapEndsWithTheUnkilledNumbersOrATrueRefusal) {
  const Way way = GetParam();
  if (std::string why; (way == Way::SharedFolder || way == Way::StickyFolder || way == Way::TeammateAfterCommit) &&
                       !kx::testutil::CanBeAnotherUser(why))
    GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(Baseline());
  for (int step = 0; step < kSteps; ++step) {
    const Step& s = Steps()[static_cast<std::size_t>(step)];
    SCOPED_TRACE(s.name);
    switch (way) {
      case Way::Rerun: {
        const int kills = KillEach(step, "renameat", [&] { Before(step); }, [&](int) { GoOn(step, "chain", unkilled_); },
                                   Left::Any);
        EXPECT_GT(kills, 1);
        break;
      }
      case Way::CopyWithHidden:
      case Way::CopyWithoutHidden: {
        const bool hidden = way == Way::CopyWithHidden;
        const int kills = KillEach(step, "renameat", [&] { Before(step); }, [&](int) {
          std::error_code ec;
          fs::remove_all(Dir("copy"), ec);
          if (hidden) {
            ASSERT_EQ(std::system(("cp -a '" + Dir() + "' '" + Dir("copy") + "'").c_str()), 0);
          } else {
            fs::create_directories(Dir("copy"));
            ASSERT_EQ(std::system(("cp '" + Dir() + "'/* '" + Dir("copy") + "/'").c_str()), 0);
          }
          const State killed = Now();
          GoOn(step, "copy", unkilled_);
          // The folder it was copied from is as the kill left it.
          EXPECT_TRUE(Now() == killed) << Names(Now(), killed);
          EXPECT_TRUE(IntentLeft());
        });
        EXPECT_GT(kills, 0);
        break;
      }
      case Way::RecordDeleted: {
        Before(step);
        std::error_code ec;
        fs::remove(Dir() + "/ssasim.m1.counted", ec);
        // Deleted once the means are made, the record is made by nothing later.
        State expected = unkilled_;
        if (step == kVarnix) expected.erase("ssasim.m1.counted");
        GoOn(step, "chain", expected);
        break;
      }
      case Way::ChangedInCommit: {
        // Another program holds the file the step replaces open and writes to
        // it once the run has recorded what it holds (as a shared mapping
        // does, keeping the file's times); the run is killed in its commit.
        // Which comes first, the write or the kill, makes no difference to
        // what the next run finds.
        int fd = -1;
        const std::string target = Dir() + "/" + s.replaces;
        const int kills = KillEach(step, "renameat",
                                   [&] {
                                     Before(step);
                                     if (fd >= 0) ::close(fd);
                                     fd = ::open(target.c_str(), O_WRONLY | O_APPEND);
                                     ASSERT_GE(fd, 0) << target;
                                   },
                                   [&](int) {
                                     ASSERT_EQ(::write(fd, "changed by another program\n", 27), 27);
                                     ::close(fd);
                                     fd = -1;
                                     GoOn(step, "chain", unkilled_);
                                   });
        if (fd >= 0) ::close(fd);
        EXPECT_GT(kills, 0);
        break;
      }
      case Way::SharedFolder:
      case Way::StickyFolder: {
        // The folder root's and the group's, the chain's files the user's,
        // each user's new files the group's (umask 002).
        const bool sticky = way == Way::StickyFolder;
        const auto share = [&] {
          Before(step);
          ASSERT_EQ(std::system(("chown -R " + std::to_string(kMe) + ":" + std::to_string(kGroup) + " '" + Dir() +
                                 "' && chmod -R g+w '" + Dir() + "'")
                                    .c_str()),
                    0);
          ASSERT_EQ(::chown(Dir().c_str(), 0, kGroup), 0);
          ASSERT_EQ(::chmod(Dir().c_str(), sticky ? 01777 : 02775), 0);
          ::umask(002);
        };
        // A teammate's run on the teammate's own files, killed in the middle
        // of its commit, and a file the teammate planted that this user
        // cannot read, named like an intent: neither stops this user's chain.
        const std::string mateSti = "rpt\nmate.rpt\n  !\nor1.dat\nor2.dat\nnew2.dat\nmate1.dat\nr\n";
        const auto mateRun = [&](const std::string& syscall, int when) {
          as_ = As(kMate);
          std::vector<std::string> args = as_;
          if (!syscall.empty())
            for (const std::string& a : kx::testutil::TracedAt(syscall, when, "signal=KILL")) args.push_back(a);
          for (const std::string& a : {kBin + "kembir/kembir", std::string("-sti"), std::string("mate.sti"),
                                       std::string("-lon"), std::string("mate.log")})
            args.push_back(a);
          const int code =
              kx::testutil::WaitFor(kx::testutil::SpawnIn(Dir(), args, Path("mate.txt"), true), !syscall.empty());
          as_ = As(kMe);
          return code;
        };
        share();
        WriteAll(Dir() + "/mate.sti", mateSti);
        WriteAll(Dir() + "/mate1.dat", "the teammate's old output\n");
        for (const char* n : {"mate.sti", "mate1.dat"}) {
          ASSERT_EQ(::chown((Dir() + "/" + n).c_str(), kMate, kGroup), 0);
          ::chmod((Dir() + "/" + n).c_str(), 0664);
        }
        bool killed = false;
        for (int when = 1; when < 10 && !killed; ++when) {
          WriteAll(Dir() + "/mate1.dat", "the teammate's old output\n");
          ASSERT_EQ(::chown((Dir() + "/mate1.dat").c_str(), kMate, kGroup), 0);
          ASSERT_EQ(mateRun("renameat", when), 1000 + SIGKILL);
          killed = IntentLeft() && !IntentsMade() && ReadAll(Dir() + "/mate1.dat") != "the teammate's old output\n";
        }
        ASSERT_TRUE(killed);
        const std::string planted = Dir() + "/.kx0123456789abcdef-1.kxcommit~";
        WriteAll(planted, "not for others to read\n");
        ASSERT_EQ(::chown(planted.c_str(), kMate, kGroup), 0);
        ::chmod(planted.c_str(), 0600);
        as_ = As(kMe);
        GoOn(step, "chain", unkilled_);
        // The teammate's own rerun settles the teammate's run.
        EXPECT_EQ(mateRun("", 0), 0) << ReadAll(Path("mate.txt"));
        EXPECT_EQ(ReadAll(Dir() + "/mate1.dat").find("old output"), std::string::npos);
        as_.clear();
        if (sticky) break;
        // The teammate's run of the step itself, over this user's files,
        // killed mid-commit: this user's chain stops there, saying whose run
        // it was; the commands it gives, typed by this user, lead on.
        for (int when = 1; when < 20; ++when) {
          SCOPED_TRACE("the teammate's run of the step, renameat " + std::to_string(when));
          share();
          as_ = As(kMate);
          const int code = Run(step, "chain", "renameat", when);
          as_ = As(kMe);
          if (code != 1000 + SIGKILL) break;
          if (!IntentLeft() || IntentsMade()) continue;
          mateAgain_ = [&] {
            as_ = As(kMate);
            EXPECT_EQ(Run(step, "chain"), 0) << Shown();
            as_ = As(kMe);
          };
          GoOn(step, "chain", unkilled_);
          mateAgain_ = nullptr;
        }
        as_.clear();
        break;
      }
      case Way::CopyAfterCommit:
      case Way::GroupWritableAfterCommit: {
        // Killed once its results were all in place, while it let the old
        // files go: copied elsewhere whole (as cp -a, rsync -a or a restore
        // to a new folder do), or made writable by the group. The commands
        // given finish the run; they never put an old file back over a
        // result it kept.
        const bool copy = way == Way::CopyAfterCommit;
        restartAllowed_ = false;
        int kills = 0;
        for (const std::string syscall : {"fsync", "unlinkat"})
          kills += KillEach(step, syscall, [&] { Before(step); }, [&](int) {
            const State killed = Now();
            if (copy) {
              std::error_code ec;
              fs::remove_all(Dir("copy"), ec);
              ASSERT_EQ(std::system(("cp -a '" + Dir() + "' '" + Dir("copy") + "'").c_str()), 0);
              GoOn(step, "copy", unkilled_);
              EXPECT_TRUE(Now() == killed) << Names(Now(), killed);
            } else {
              ASSERT_EQ(std::system(("chmod -R g+w '" + Dir() + "'").c_str()), 0);
              GoOn(step, "chain", unkilled_);
            }
          }, Left::Made);
        EXPECT_GT(kills, 0);
        break;
      }
      case Way::TeammateAfterCommit: {
        // The teammate's chain in a shared group folder (setgid, group
        // writable, umask 002), the teammate's step killed once its results
        // were all in place. This user's run of the step stops, changes
        // nothing, says whose run it was and that its user settles it; what
        // it gives this user to type, typed, only finishes the run; then
        // the teammate goes on, and the chain ends with the unkilled numbers.
        const auto shared = [&] {
          Before(step);
          ASSERT_EQ(std::system(("chown -R " + std::to_string(kMate) + ":" + std::to_string(kGroup) + " '" + Dir() +
                                 "' && chmod -R g+w '" + Dir() + "'")
                                    .c_str()),
                    0);
          ASSERT_EQ(::chown(Dir().c_str(), 0, kGroup), 0);
          ASSERT_EQ(::chmod(Dir().c_str(), 02775), 0);
          ::umask(002);
        };
        restartAllowed_ = false;
        int kills = 0;
        for (const std::string syscall : {"fsync", "unlinkat"}) {
          as_ = As(kMate);
          kills += KillEach(step, syscall, shared, [&](int) {
            as_ = As(kMe);
            const State killed = Now();
            EXPECT_EQ(Run(step, "chain"), 1) << Shown();
            const std::string shown = Shown();
            EXPECT_NE(shown.find("%% Unable to go on: a killed run left its results unfinished."), std::string::npos)
                << shown;
            EXPECT_NE(shown.find("The user whose run it was (" + kx::testutil::UserNameText(kMate) +
                                 ") can settle it by running again in this folder"),
                      std::string::npos)
                << shown;
            EXPECT_TRUE(Now() == killed) << Names(Now(), killed);
            if (!kx::testutil::StepsIn(shown).empty()) {
              EXPECT_NE(shown.find("To finish putting the killed run's results in place"), std::string::npos) << shown;
              ASSERT_EQ(kx::testutil::TypeSteps(shown, Path("steps.sh"), Typist()), 0) << shown;
            }
            as_ = As(kMate);
            GoOn(step, "chain", unkilled_);
          }, Left::Made);
        }
        as_.clear();
        EXPECT_GT(kills, 0);
        break;
      }
      case Way::IntentNotWritten: {
        // Killed after it made its intent and before the intent was whole
        // (before its lock, its mode or its first bytes), then the folder
        // made writable by the group: the next run takes away what that run
        // left, without a word, and gives the unkilled numbers.
        int kills = 0;
        for (const std::string syscall : {"flock", "fchmod"})
          kills += KillEach(step, syscall, [&] { Before(step); }, [&](int) {
            ASSERT_EQ(std::system(("chmod -R g+w '" + Dir() + "'").c_str()), 0);
            EXPECT_EQ(Run(step, "chain"), 0) << Shown();
            EXPECT_EQ(Shown().find("Unable to go on"), std::string::npos) << Shown();
            EXPECT_TRUE(Hidden().empty()) << Hidden().front();
            GoOn(step + 1, "chain", unkilled_);
          }, Left::Unwritten);
        EXPECT_GT(kills, 0);
        break;
      }
      case Way::SameBytesRerun: {
        // Run again on the files it made: its new files have their bytes (its
        // log and report aside). Killed after its intent, before its links.
        int kills = 0, between = 0;
        for (const std::string syscall : {"fsync", "linkat"}) {
          kills += KillEach(step, syscall, [&] { After(step); }, [&](int) {
            // Only kills before its first rename: every new file still waits
            // under its temporary name.
            if (!NoneRenamed()) return;
            ++between;
            const State killed = Now();
            // Nothing was changed: the rerun settles it without a word.
            const int code = Run(step, "chain");
            EXPECT_EQ(Shown().find("Unable to go on"), std::string::npos) << Shown();
            EXPECT_EQ(code, step == kMursen ? 1 : 0) << Shown();
            EXPECT_TRUE(Hidden().empty()) << Hidden().front();
            EXPECT_TRUE(Now() == killed) << Names(Now(), killed);
            GoOn(step + 1, "chain", unkilled_);
          });
        }
        EXPECT_GT(kills, 0);
        EXPECT_GT(between, 0);
        break;
      }
    }
  }
}

// Beside a run at work on the moments (the last Tolva calculation held after
// it read them and staged its new files, at keeping the old files aside, and
// with the first moments file replaced and the second not yet), a step that
// goes on from the moments says that another run is at work, on the
// terminal, and changes nothing; a step on other files goes on; once that
// run has finished, the chain goes on.
TEST_F(ChainTest, AStepBesideARunAtWorkOnItsFilesSaysSo) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  struct Hold {
    const char* syscall;
    long number;
    int when;
  };
  for (const Hold& h : {Hold{"fsync", SYS_fsync, 1}, Hold{"linkat", SYS_linkat, 1}, Hold{"renameat", SYS_renameat, 2}}) {
    SCOPED_TRACE(std::string(h.syscall) + " " + std::to_string(h.when));
    Before(kTolva3);
    const pid_t tracer = Start(kTolva3, "chain", h.syscall, h.when, "delay_enter=8000000");
    ASSERT_GT(tracer, 0);
    ASSERT_GT(kx::testutil::HeldIn(tracer, h.number), 0);
    for (const int step : {kMursen, kVarnix, kTolva3}) {
      SCOPED_TRACE(Steps()[static_cast<std::size_t>(step)].name);
      const State now = Now();
      // The ending file is the held run's: it is not written afresh under it.
      noEnding_ = true;
      const int code = Run(step, "chain");
      noEnding_ = false;
      EXPECT_EQ(code, 1) << Shown();
      EXPECT_NE(Shown().find("Run again once that run has finished"), std::string::npos) << Shown();
      EXPECT_NE(Shown().find("(E-Another run is at work in the folder)"), std::string::npos) << Shown();
      EXPECT_TRUE(Now() == now) << Names(Now(), now);
    }
    EXPECT_EQ(Run(kKembir, "chain"), 0) << Shown();
    EXPECT_EQ(kx::testutil::WaitFor(tracer, true), 0);
    GoOn(kMursen, "chain", unkilled_);
  }
}

// Mursen held at a rename of its commit in a folder of a first analysis (no
// deviations yet): Varnix, reading the means or the deviations beside it, is
// told that another run is at work, also while the deviations are between no
// name and their new one, and changes nothing; once Mursen has finished it
// goes on.
TEST_F(ChainTest, AFileAnotherRunIsPuttingInPlaceIsNotSaidToBeMissing) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  const Step& varnix = Steps()[kVarnix];
  const std::string means = varnix.sti, deviations = means.substr(0, means.rfind("ssasim.m1")) + "ssasim.sd\n";
  // The first rename puts the deviations in place, the third the means.
  for (const int when : {1, 3}) {
    SCOPED_TRACE("rename " + std::to_string(when));
    Before(kMursen);
    fs::remove(Dir() + "/ssasim.sd");
    const pid_t tracer = Start(kMursen, "chain", "renameat", when, "delay_enter=8000000");
    ASSERT_GT(tracer, 0);
    ASSERT_GT(kx::testutil::HeldIn(tracer, SYS_renameat), 0);
    ASSERT_TRUE(IntentLeft());
    for (const std::string& sti : {deviations, means}) {
      SCOPED_TRACE(sti.substr(sti.rfind("ssasim")));
      WriteAll(Dir() + "/varnix.sti", sti);
      const State now = Now();
      EXPECT_EQ(Run(kVarnix, "chain"), 1) << Shown();
      EXPECT_NE(Shown().find("(E-Another run is at work in the folder)"), std::string::npos) << Shown();
      EXPECT_NE(Shown().find("Run again once that run has finished"), std::string::npos) << Shown();
      EXPECT_EQ(Shown().find("does not exist"), std::string::npos) << Shown();
      EXPECT_TRUE(Now() == now) << Names(Now(), now);
    }
    EXPECT_EQ(kx::testutil::WaitFor(tracer, true), 0);
    WriteAll(Dir() + "/varnix.sti", deviations);
    EXPECT_EQ(Run(kVarnix, "chain"), 0) << Shown();
  }
}

// Mursen started beside the last Tolva calculation, a few milliseconds
// apart either way: whichever way they meet, no run ends well on moments
// that lack the last calculation, and none replaces the other's results;
// what each says leads on to the unkilled numbers.
TEST_F(ChainTest, MursenStartedBesideTheLastCalculationNeverTakesItsMomentsHalfDone) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Before(kTolva3);
    const bool tolvaFirst = round % 2 == 0;
    const int apart = (round / 2) % 12;
    const pid_t first = Start(tolvaFirst ? kTolva3 : kMursen, "chain");
    kx::testutil::PauseNotAWait(std::chrono::milliseconds(apart), "the starts lie this far apart on purpose");
    const pid_t second =
        kx::testutil::SpawnIn(Dir(), {kBin + Steps()[tolvaFirst ? kMursen : kTolva3].program, "-sti",
                                      std::string(Steps()[tolvaFirst ? kMursen : kTolva3].name) + ".sti", "-lon",
                                      std::string(Steps()[tolvaFirst ? kMursen : kTolva3].name) + ".log"},
                              Path("second.txt"), true);
    const int a = kx::testutil::WaitFor(first, false), b = kx::testutil::WaitFor(second, false);
    const int tolva = tolvaFirst ? a : b, mursen = tolvaFirst ? b : a;
    ASSERT_TRUE(tolva == 0 || tolva == 1) << tolva;
    ASSERT_TRUE(mursen == 0 || mursen == 1) << mursen;
    // Mursen ended well only on the moments of every calculation.
    if (mursen == 0) {
      EXPECT_EQ(tolva, 0);
      EXPECT_TRUE(Now() == unkilled_ || Now().at("ssasim.sd") == unkilled_.at("ssasim.sd")) << Names(Now(), unkilled_);
    }
    GoOn(tolva == 0 ? kMursen : kTolva3, "chain", unkilled_);
  }
}

// Files the last Tolva calculation read, changed by another program once it
// read them (its moments replaced by a save, its solution file written to):
// its results are not kept, the terminal says which file changed, and the
// changed file stays as the other program left it.
TEST_F(ChainTest, TolvaKeepsNothingMadeFromAFileChangedSinceItReadIt) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  struct Change {
    const char* file;
    bool replaced;  // a new file in its place, else written to in place
  };
  for (const Change& c : {Change{"ssasim.m1", true}, Change{"s3.slf", false}}) {
    SCOPED_TRACE(c.file);
    Before(kTolva3);
    const pid_t tracer = Start(kTolva3, "chain", "fsync", 1, "delay_enter=2000000");
    ASSERT_GT(tracer, 0);
    ASSERT_GT(kx::testutil::HeldIn(tracer, SYS_fsync), 0);
    const std::string path = Dir() + "/" + c.file;
    const std::string bytes = ReadAll(path) + " \n";
    if (c.replaced) {
      WriteAll(path + ".saving", bytes);
      fs::rename(path + ".saving", path);
    } else {
      const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, " \n", 2), 2);
      ::close(fd);
    }
    State before = Now();
    EXPECT_EQ(kx::testutil::WaitFor(tracer, true), 1) << Shown();
    EXPECT_NE(Shown().find("have not been kept: '" + fs::canonical(Dir()).string() + "/" + c.file +
                           "' has changed since this run read it"),
              std::string::npos)
        << Shown();
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_TRUE(Now() == before) << Names(Now(), before);
    EXPECT_TRUE(Hidden().empty()) << Hidden().front();
  }
}

// A run whose old file another program changes while the run puts its
// results in place, not killed: its result is in place, and the old file
// goes, as it would unchanged; no backup stays.
TEST_F(ChainTest, AFileChangedDuringACommitThatIsMadeLeavesNoBackup) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  for (int step = 0; step < kSteps; ++step) {
    const Step& s = Steps()[static_cast<std::size_t>(step)];
    SCOPED_TRACE(s.name);
    Before(step);
    const int fd = ::open((Dir() + "/" + s.replaces).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    // Held at its first rename: the old file has its backup name beside it.
    const pid_t tracer = Start(step, "chain", "renameat", 1, "delay_enter=2000000");
    ASSERT_GT(kx::testutil::HeldIn(tracer, SYS_renameat), 0);
    EXPECT_EQ(::write(fd, "changed by another program\n", 27), 27);
    ::close(fd);
    ASSERT_EQ(kx::testutil::WaitFor(tracer, true), 0) << Shown();
    EXPECT_TRUE(Hidden().empty()) << Hidden().front();
    const State done = Now();
    After(step, "after");
    EXPECT_TRUE(done == Now("after")) << Names(done, Now("after"));
  }
}

// Mursen and Varnix go on from moments and means only as far as their record
// speaks for them, and say the true reason when it does not, on the
// terminal; nothing is changed. Moments whose record is put back from an
// earlier calculation have the sizes it has and other bytes; means read as
// moments fail to read, and are refused for their record, not for that.
// Mursen makes means only of moments that count every calculation, and
// Varnix takes moments without a record for what they are; the last Tolva
// calculation run again after it took its ending file away says so.
TEST_F(ChainTest, MursenAndVarnixGoOnOnlyFromFilesTheirRecordSpeaksFor) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  const std::string record = "/ssasim.m1.counted";
  struct Case {
    const char* what;
    int step;      // the folder as just before it
    bool made;     // the folder as just after it
    int recordOf;  // the record as it was just before this step (-1: deleted; 0: as it is)
    int program;   // the step run
    const char* says;
    const char* status;  // "" it goes on
    bool olderRecord = false;  // the record as an older Tolva wrote it, without the number of calculations
    bool noEnding = false;     // no ending file written before a Tolva run
  };
  const Case cases[] = {
      {"moments without their record", kMursen, false, -1, kMursen, "is missing", "E-Moments not known"},
      {"moments counting 3 with the record of 2", kMursen, false, kTolva3, kMursen, "have changed since",
       "E-Moments not known"},
      {"means with their record", kMursen, true, 0, kMursen, "already holds the means", "E-Means already computed"},
      {"means without their record", kMursen, true, -1, kMursen, "is missing", "E-Moments not known"},
      {"means with the moments' record put back", kMursen, true, kMursen, kMursen, "have changed since",
       "E-Moments not known"},
      {"Varnix on means without their record", kMursen, true, -1, kVarnix, "", ""},
      {"Varnix on means with the moments' record put back", kMursen, true, kMursen, kVarnix,
       "has changed since the record", "E-Values file not known"},
      {"Varnix on moments", kMursen, false, 0, kVarnix, "holds moments, not means", "E-Values file holds moments"},
      {"Varnix on moments without their record", kMursen, false, -1, kVarnix, "holds moments, not means",
       "E-Values file holds moments"},
      // Moments of calculations 1 and 2 of 3: no means are made of them.
      {"moments that lack the last calculation", kTolva3, false, 0, kMursen, "count calculations 1 to 2 of 3",
       "E-Calculations not complete"},
      {"moments whose record does not say how many calculations there are", kMursen, false, 0, kMursen,
       "does not say how many calculations the analysis has", "E-Calculations not complete", true},
      // The last calculation run again once its ending file has gone with it.
      {"the last calculation again without its ending file", kMursen, false, 0, kTolva3,
       "All 3 calculations are counted in the moments files already", "E-Calculations complete", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.made) After(c.step);
    else Before(c.step);
    std::error_code ec;
    if (c.recordOf < 0) fs::remove(Dir() + record, ec);
    if (c.recordOf > 0) fs::copy_file(Path("before" + std::to_string(c.recordOf)) + record, Dir() + record,
                                      fs::copy_options::overwrite_existing);
    if (c.olderRecord) WriteAll(Dir() + record, std::regex_replace(ReadAll(Dir() + record), std::regex(" of 3\n"), "\n"));
    if (c.noEnding) fs::remove(Dir() + "/saend.end", ec);
    noEnding_ = c.noEnding;
    const State before = Now();
    const int code = Run(c.program, "chain");
    noEnding_ = false;
    if (!*c.status) {
      EXPECT_EQ(code, 0) << Shown();
      continue;
    }
    EXPECT_EQ(code, 1) << Shown();
    EXPECT_NE(Shown().find(c.says), std::string::npos) << Shown();
    EXPECT_NE(Shown().find(std::string("(") + c.status + ")"), std::string::npos) << Shown();
    EXPECT_EQ(Shown().find("E-Read error"), std::string::npos) << Shown();
    EXPECT_TRUE(Now() == before) << Names(Now(), before);
    EXPECT_TRUE(Hidden().empty()) << Hidden().front();
  }
}

// An answer naming one of the run's inputs as its output is refused, and
// the terminal says why, not the log alone.
TEST_F(ChainTest, AnOutputNamedAsAnInputIsRefusedOnTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  Before(kMursen);
  WriteAll(Dir() + "/mursen.sti", "rpt\nmursen.rpt\n\nw3.wgt\nssasim.m1\nssasim.m2\nssasim.m2\n");
  const State before = Now();
  EXPECT_EQ(Run(kMursen, "chain"), 1) << Shown();
  EXPECT_NE(Shown().find("This file is also an input of this run; it cannot be its output too"), std::string::npos)
      << Shown();
  EXPECT_TRUE(Now() == before) << Names(Now(), before);
}

// Outputs a step may not replace: moments with a second name (a linked
// snapshot of the folder, cp -al; a folder of the output's name). The step stops before it changes
// anything, and the terminal says which file and why; no disk is blamed. A
// teammate's moments and deviations in a shared group folder, which the
// group may write, are written in place, still the teammate's.
TEST_F(ChainTest, AnOutputTheStepMayNotReplaceIsRefusedWithItsReasonOnTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  struct Case {
    const char* what;
    int step;
    bool mates;  // the moments are the teammate's, the step this user's
    const char* groupMay;  // what chmod gives the group on the teammate's files
    const char* file;  // the first output the step cannot write; nullptr: written
    const char* says;
    bool folder = false;  // file is a folder of the output's name, not a linked snapshot
  };
  // Mursen opens its standard deviations before the means.
  const Case cases[] = {
      {"a linked snapshot, Tolva", kTolva2, false, "", "ssasim.m1", "the file has more than one name"},
      {"a linked snapshot, Mursen", kMursen, false, "", "ssasim.sd", "the file has more than one name"},
      {"a teammate's moments, Tolva", kTolva2, true, "g+w", nullptr, ""},
      {"a teammate's moments, Mursen", kMursen, true, "g+w", nullptr, ""},
      {"a folder of the deviations' name, Mursen", kMursen, false, "", "ssasim.sd",
       "it is a folder, which an output never replaces", true},
  };
  kx::testutil::LeftOutCases leftOut;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string why; c.mates && !kx::testutil::CanBeAnotherUser(why)) {
      leftOut.Add(c.what, why);
      continue;
    }
    Before(c.step);
    std::error_code ec;
    fs::remove_all(Path("snap"), ec);
    if (c.mates) {
      const std::string mine = " '" + Dir() + "/ssasim.m1' '" + Dir() + "/ssasim.m2' '" + Dir() +
                               "/ssasim.m1.counted' '" + Dir() + "/ssasim.sd'";
      ASSERT_EQ(std::system(("chmod -R g+w '" + Dir() + "' && chown " + std::to_string(kMate) + ":" +
                             std::to_string(kGroup) + mine + " && chmod " + c.groupMay + mine)
                                .c_str()),
                0);
      ASSERT_EQ(::chown(Dir().c_str(), 0, kGroup), 0);
      ASSERT_EQ(::chmod(Dir().c_str(), 02775), 0);
      ::umask(002);
      as_ = As(kMe);
    } else if (c.folder) {
      fs::remove(Dir() + "/" + c.file, ec);
      ASSERT_TRUE(fs::create_directory(Dir() + "/" + c.file));
    } else {
      ASSERT_EQ(std::system(("cp -al '" + Dir() + "' '" + Path("snap") + "'").c_str()), 0);
    }
    const State before = Now();
    const int code = Run(c.step, "chain");
    as_.clear();
    ::umask(022);
    if (c.file == nullptr) {
      EXPECT_EQ(code, 0) << Shown();
      for (const char* n : {"ssasim.m1", "ssasim.m2", "ssasim.m1.counted", "ssasim.sd"}) {
        struct stat sb{};
        if (::stat((Dir() + "/" + n).c_str(), &sb) == 0) {
          EXPECT_EQ(sb.st_uid, static_cast<uid_t>(kMate)) << n;
          EXPECT_EQ(sb.st_mode & 0777, 0664u) << n;
        }
      }
      EXPECT_FALSE(Now() == before);
      EXPECT_TRUE(Hidden().empty()) << Hidden().front();
      continue;
    }
    EXPECT_EQ(code, 1) << Shown();
    EXPECT_NE(Shown().find("UNABLE TO "), std::string::npos) << Shown();
    EXPECT_TRUE(testutil::HasWrapped(
        Shown(), " FILE '" + fs::canonical(Dir()).string() + "/" + c.file + "'.\n  Because " + c.says))
        << Shown();
    EXPECT_EQ(Shown().find("Is the disk full"), std::string::npos) << Shown();
    EXPECT_TRUE(Now() == before) << Names(Now(), before);
    EXPECT_TRUE(Hidden().empty()) << Hidden().front();
  }
  std::error_code ec;
  fs::remove_all(Path("snap"), ec);
}

// In a folder with the sticky bit shared by a group (1775), this user's last
// Tolva calculation, whose ending file the teammate's batch wrote: that file
// may not be deleted by this user, so nothing of the calculation is kept,
// and the terminal names the file and says why; Mursen then makes no means
// of moments that lack the last calculation.
TEST_F(ChainTest, ALastCalculationThatMayNotDeleteItsEndingFileKeepsNothing) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(Baseline());
  Before(kTolva3);
  ASSERT_EQ(std::system(("chown -R " + std::to_string(kMe) + ":" + std::to_string(kGroup) + " '" + Dir() +
                         "' && chmod -R g+w '" + Dir() + "'")
                            .c_str()),
            0);
  ASSERT_EQ(::chown(Dir().c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(Dir().c_str(), 01775), 0);
  WriteAll(Dir() + "/saend.end", " \n");
  ASSERT_EQ(::chown((Dir() + "/saend.end").c_str(), kMate, kGroup), 0);
  ASSERT_EQ(::chmod((Dir() + "/saend.end").c_str(), 0664), 0);
  ::umask(002);
  as_ = As(kMe);
  noEnding_ = true;
  const State before = Now();
  EXPECT_EQ(Run(kTolva3, "chain"), 1) << Shown();
  // Who may do what: the teammate may run the step or delete the file.
  const std::string mate = testutil::UserNameText(kMate);
  EXPECT_NE(Shown().find("have not been kept: '" + fs::canonical(Dir()).string() + "/saend.end': another user's file (" +
                         mate + "), in a folder whose sticky bit is set"),
            std::string::npos)
      << Shown();
  const std::string end = "'" + fs::canonical(Dir()).string() + "/saend.end'",
                    copy = "'" + fs::canonical(Dir()).string() + "/.saend.end.kxmine~'";
  const std::string way = "only its owner may delete it, and this step deletes it: " + mate +
                          " may run this step; or, for this user to run it, this user copies the file (cp -p -- " +
                          end + " " + copy + "), " + mate + " deletes the file (rm -- " + end +
                          "), and this user puts the copy in its place (mv -- " + copy + " " + end +
                          ") and runs the step";
  EXPECT_TRUE(testutil::HasWrapped(Shown(), way)) << Shown();
  EXPECT_TRUE(fs::exists(Dir() + "/saend.end"));
  EXPECT_TRUE(Now() == before) << Names(Now(), before);
  EXPECT_EQ(Run(kMursen, "chain"), 1) << Shown();
  EXPECT_NE(Shown().find("count calculations 1 to 2 of 3"), std::string::npos) << Shown();
  EXPECT_TRUE(Now() == before) << Names(Now(), before);
  EXPECT_TRUE(Hidden().empty()) << Hidden().front();
  // The way for this user, each member typing their part, leads on.
  const auto typed = [&](uid_t who, const std::string& command) {
    std::string line;
    for (const std::string& a : As(who)) line += a + " ";
    return std::system((line + "sh -c " + kx::ShellWord(command)).c_str());
  };
  ASSERT_EQ(typed(kMe, "cp -p -- " + end + " " + copy), 0);
  ASSERT_EQ(typed(kMate, "rm -- " + end), 0);
  ASSERT_EQ(typed(kMe, "mv -- " + copy + " " + end), 0);
  EXPECT_EQ(Run(kTolva3, "chain"), 0) << Shown();
  EXPECT_FALSE(fs::exists(Dir() + "/saend.end"));
  noEnding_ = false;
  as_.clear();
}

// A linked snapshot (cp -al) of the folder taken after each step: the next
// step, in the folder or in the snapshot, says what the folder is and how to
// give it files of its own; typed as printed, the commands lead on, and each
// folder ends with the results of the chain never copied.
TEST_F(ChainTest, ALinkedSnapshotAfterEachStepSaysWhatItIsAndItsWayOutLeadsOn) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE(std::string("snapshot before ") + Steps()[static_cast<std::size_t>(step)].name);
    Before(step);
    std::error_code ec;
    fs::remove_all(Path("snap"), ec);
    ASSERT_EQ(std::system(("cp -al '" + Dir() + "' '" + Path("snap") + "'").c_str()), 0);
    const State snapshot = Now("snap");
    ASSERT_EQ(Run(step, "chain"), 1) << Shown();
    const std::string shown = Shown();
    EXPECT_TRUE(testutil::HasWrapped(shown, "this folder shares its files with another folder, as a copy made with "
                                            "cp -al, rsync --link-dest or a snapshot tool does"))
        << shown;
    EXPECT_NE(shown.find("Or make a separate copy with cp -a (cp -a " + fs::canonical(Dir()).string()), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("non-recovery mode"), std::string::npos) << shown;
    // The refused run changed neither folder.
    EXPECT_TRUE(Now("snap") == snapshot) << Names(Now("snap"), snapshot);
    ASSERT_EQ(kx::testutil::TypeSteps(shown, Path("steps.sh")), 0) << shown;
    GoOn(step, "chain", unkilled_);
    // The snapshot kept its files through it all, and goes on as well.
    EXPECT_TRUE(Now("snap") == snapshot) << Names(Now("snap"), snapshot);
    GoOn(step, "snap", unkilled_);
  }
  std::error_code ec;
  fs::remove_all(Path("snap"), ec);
}

// A linked snapshot (cp -al) in a folder whose own folder this user may not
// write (root's, 755): moving the snapshot aside cannot be done, and the
// refusal says so and gives each shared file a file of its own instead;
// typed as that user, they lead to the results of the chain never copied.
TEST_F(ChainTest, ALinkedSnapshotInAFolderThisUserMayNotWriteSaysSoAndLeadsOn) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(Baseline());
  const std::string ro = Path("ro");
  std::error_code ec;
  fs::remove_all(ro, ec);
  fs::create_directories(ro);
  ASSERT_EQ(::chown(ro.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(ro.c_str(), 0755), 0);
  Before(kTolva2, "ro/chain");
  ASSERT_EQ(std::system(("chown -R " + std::to_string(kMe) + ":" + std::to_string(kGroup) + " '" + Dir("ro/chain") +
                         "' && cp -al '" + Dir("ro/chain") + "' '" + Dir("ro/snap") + "'")
                            .c_str()),
            0);
  as_ = As(kMe);
  ASSERT_EQ(Run(kTolva2, "ro/snap"), 1) << Shown();
  const std::string shown = Shown();
  EXPECT_TRUE(testutil::HasWrapped(shown, "moving this folder aside needs write access to the folder above it, " +
                                              fs::canonical(ro).string() + ", which this user does not have"))
      << shown;
  EXPECT_EQ(kx::testutil::StepsIn(shown).find(".linked"), std::string::npos) << shown;
  GoOn(kTolva2, "ro/snap", unkilled_);
  // The other folder kept its files.
  as_.clear();
  GoOn(kTolva2, "ro/chain", unkilled_);
  fs::remove_all(ro, ec);
}

// A linked snapshot (cp -al) taken while a step puts its results in place
// (held at its first rename): the step finishes in its own folder, and the
// copy never calls that run killed; it says what the copy holds and gives
// the commands that finish it there, which typed as printed, with the copy's
// own way out after them, lead to the results of the chain never copied.
TEST_F(ChainTest, ALinkedSnapshotTakenDuringAStepNeverCallsItsRunKilledAndLeadsOn) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  for (const int step : {kTolva2, kMursen}) {
    SCOPED_TRACE(std::string("snapshot during ") + Steps()[static_cast<std::size_t>(step)].name);
    Before(step);
    std::error_code ec;
    fs::remove_all(Path("snap"), ec);
    const pid_t tracer = Start(step, "chain", "renameat", 1, "delay_enter=8000000");
    ASSERT_GT(tracer, 0);
    ASSERT_GT(kx::testutil::HeldIn(tracer, SYS_renameat), 0);
    ASSERT_EQ(std::system(("cp -al '" + Dir() + "' '" + Path("snap") + "'").c_str()), 0);
    EXPECT_EQ(kx::testutil::WaitFor(tracer, true), 0);
    noEnding_ = true;
    EXPECT_EQ(Run(step, "snap"), 1) << Shown();
    noEnding_ = false;
    for (const char* killed : {"killed run", "run killed", "Killed run", "all in place already"})
      EXPECT_EQ(Shown().find(killed), std::string::npos) << killed << "\n" << Shown();
    EXPECT_NE(Shown().find("this copy holds a run's results half put in place"), std::string::npos) << Shown();
    EXPECT_TRUE(testutil::HasWrapped(Shown(), "that run was not killed")) << Shown();
    GoOn(step, "snap", unkilled_);
    GoOn(step + 1, "chain", unkilled_);
  }
  std::error_code ec;
  fs::remove_all(Path("snap"), ec);
}

// The same copy met as the README's chain meets it, from its first step:
// Kembir refuses its log, which has a second name; the copy given files of
// its own as that refusal prints, the run there judges the record by what
// the copy holds, never calling the live run killed nor its results both
// unfinished and all in place, and leads to the results of the chain never
// copied. A copy with files of its own (cp -a) taken at the same moment is
// told by its folder, not the record's: the step there says what the copy
// holds, and the live run's folder goes on untouched.
TEST_F(ChainTest, ALinkedSnapshotTakenDuringAStepGivenFilesOfItsOwnLeadsOn) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  for (const char* copy : {"cp -al", "cp -a"}) {
    const bool linked = std::string(copy) == "cp -al";
    for (const int step : {kTolva2, kMursen}) {
      for (const int rename : {1, 2}) {
        SCOPED_TRACE(std::string(copy) + " during " + Steps()[static_cast<std::size_t>(step)].name + " at rename " +
                     std::to_string(rename));
        Before(step);
        std::error_code ec;
        fs::remove_all(Path("snap"), ec);
        const pid_t tracer = Start(step, "chain", "renameat", rename, "delay_enter=8000000");
        ASSERT_GT(tracer, 0);
        ASSERT_GT(kx::testutil::HeldIn(tracer, SYS_renameat), 0);
        ASSERT_EQ(std::system((std::string(copy) + " '" + Dir() + "' '" + Path("snap") + "'").c_str()), 0);
        EXPECT_EQ(kx::testutil::WaitFor(tracer, true), 0);
        if (linked) {
          ASSERT_EQ(Run(kKembir, "snap"), 1) << Shown();
          ASSERT_TRUE(testutil::HasWrapped(Shown(), "this folder shares its files with another folder")) << Shown();
          ASSERT_EQ(kx::testutil::TypeSteps(Shown(), Path("steps.sh")), 0) << Shown();
        }
        bool refused = false;
        for (int i = kKembir; i < kSteps; ++i) {
          noEnding_ = i == step;
          const int code = Run(i, "snap");
          noEnding_ = false;
          if (code == 0) continue;
          refused = true;
          const std::string shown = Shown();
          for (const char* killed : {"killed run", "run killed", "Killed run", "all in place already"})
            EXPECT_EQ(shown.find(killed), std::string::npos) << killed << "\n" << shown;
          if (!linked) {
            EXPECT_NE(shown.find("this copy holds a run's results half put in place"), std::string::npos) << shown;
            EXPECT_TRUE(testutil::HasWrapped(shown, "this folder is a copy (cp -a, or a restore) of another folder, "
                                                    "the one that run worked in"))
                << shown;
          }
          ASSERT_EQ(kx::testutil::TypeSteps(shown, Path("steps.sh")), 0) << shown;
          break;
        }
        if (!linked) {
          EXPECT_TRUE(refused);
        }
        GoOn(kKembir, "snap", unkilled_);
        if (!linked) GoOn(step + 1, "chain", unkilled_);
      }
    }
  }
  std::error_code ec;
  fs::remove_all(Path("snap"), ec);
}

// A linked snapshot (cp -al) that one member of a team takes while the
// other's step puts its results in place: what the member may not link (the
// teammate's claims and record) stays behind, and the backups the live run
// had made come along as second names of the copy's files still in place.
// The next run there lets them go (or its refusals' ways out, typed, lead
// on): the chain there ends with the results of the chain never copied.
TEST_F(ChainTest, ALinkedSnapshotATeammateTakesDuringAStepLeadsOn) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  std::string asMe;
  for (const std::string& a : As(kMe)) asMe += a + " ";
  for (const int step : {kTolva1, kMursen}) {
    SCOPED_TRACE(std::string("snapshot during the teammate's ") + Steps()[static_cast<std::size_t>(step)].name);
    ASSERT_NO_FATAL_FAILURE(TeammatesFolder(step));
    as_ = As(kMate);
    const pid_t tracer = Start(step, "team/chain", "renameat", 1, "delay_enter=8000000");
    ASSERT_GT(tracer, 0);
    ASSERT_GT(kx::testutil::HeldIn(tracer, SYS_renameat), 0);
    // Some of the teammate's files cannot be linked: cp says so and goes on.
    std::system((asMe + "cp -al '" + Dir("team/chain") + "' '" + Dir("team/snap") + "' 2>/dev/null").c_str());
    EXPECT_EQ(kx::testutil::WaitFor(tracer, true), 0);
    as_ = As(kMe);
    GoOn(step, "team/snap", unkilled_);
    as_.clear();
  }
  std::error_code ec;
  fs::remove_all(Path("team"), ec);
}

// A copy (cp -a) that the member whose step runs takes of the team's
// folder meanwhile: the other member's next run there is told it is a copy
// of a run that went on, never a killed one, and the way out leads on.
TEST_F(ChainTest, ACopyTheRunnerTakesDuringItsStepIsToldAsACopyToATeammate) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  ASSERT_NO_FATAL_FAILURE(TeammatesFolder(kTolva1));
  std::string asMate;
  for (const std::string& a : As(kMate)) asMate += a + " ";
  as_ = As(kMate);
  const pid_t tracer = Start(kTolva1, "team/chain", "renameat", 2, "delay_enter=8000000");
  ASSERT_GT(tracer, 0);
  ASSERT_GT(kx::testutil::HeldIn(tracer, SYS_renameat), 0);
  ASSERT_EQ(std::system((asMate + "cp -a '" + Dir("team/chain") + "' '" + Dir("team/copy") + "'").c_str()), 0);
  EXPECT_EQ(kx::testutil::WaitFor(tracer, true), 0);
  as_ = As(kMe);
  const int code = Run(kTolva2, "team/copy");
  ASSERT_EQ(code, 1) << Shown();
  const std::string shown = Shown();
  for (const char* killed : {"killed run", "run killed", "Killed run"})
    EXPECT_EQ(shown.find(killed), std::string::npos) << killed << "\n" << shown;
  EXPECT_NE(shown.find("this copy holds a run's results half put in place"), std::string::npos) << shown;
  EXPECT_TRUE(testutil::HasWrapped(shown, "this folder is a copy (cp -a, or a restore) of another folder")) << shown;
  // The whole reason, however long its line: whose the record is.
  EXPECT_TRUE(testutil::HasWrapped(shown, "its record here proves nothing, as it belongs to another user (" +
                                              testutil::UserNameText(kMate) + ")"))
      << shown;
  GoOn(kTolva1, "team/copy", unkilled_);
  as_.clear();
  std::error_code ec;
  fs::remove_all(Path("team"), ec);
}

// A result whose file has another name in its own folder: a name the user
// gave is named in the refusal, whose way out, typed, leads on, the name
// keeping the older file; a backup named as a run makes them, which no run
// holds or names (a copy's leftover), is let go without a word.
TEST_F(ChainTest, AResultWithAnotherNameInItsFolderNamesItOrLetsALeftoverGo) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  struct C {
    const char* what;
    const char* other;
    bool leftover;
  };
  const C cases[] = {{"a name the user gave", "keep.m1", false},
                     {"a run's backup that no run holds or names", ".kx0123456789abcdef-1.kxold~", true}};
  for (const C& c : cases) {
    SCOPED_TRACE(c.what);
    Before(kTolva2);
    const std::string other = Dir() + "/" + c.other;
    ASSERT_EQ(::link((Dir() + "/ssasim.m1").c_str(), other.c_str()), 0);
    const std::string older = ReadAll(other);
    if (c.leftover) {
      EXPECT_EQ(Run(kTolva2, "chain"), 0) << Shown();
    } else {
      ASSERT_EQ(Run(kTolva2, "chain"), 1) << Shown();
      EXPECT_TRUE(testutil::HasWrapped(Shown(), std::string("Its other names in this folder: '") + c.other + "'"))
          << Shown();
      ASSERT_EQ(kx::testutil::TypeSteps(Shown(), Path("steps.sh")), 0) << Shown();
      EXPECT_EQ(ReadAll(other), older);
      fs::remove(other);
    }
    EXPECT_FALSE(fs::exists(other));
    GoOn(kTolva2, "chain", unkilled_);
  }
}

// The README's chain run again in a folder of which a linked snapshot was
// taken (cp -al): Kembir may not replace its log there, which has a second
// name. The script shows why the step stopped, and that it wrote no log
// (the last run's log is not offered for the reason), and no start-up log
// is left in the folder; the way out it prints, typed, leads on.
TEST_F(ChainTest, TheChainScriptShowsWhyAStepStopped) {
  const std::string script = fs::path(KX_FIXTURES_DIR).parent_path().parent_path().string() + "/samples/ssa/chain.sh";
  const std::string work = Path("readme-chain");
  const auto chain = [&]() {
    const int rc = std::system(("sh '" + script + "' '" + std::string(KX_BINARY_DIR) + "/apps' '" + work + "' >'" +
                                Path("chain.out") + "' 2>'" + Path("chain.err") + "'")
                                   .c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  ASSERT_EQ(chain(), 0) << ReadAll(Path("chain.err"));
  std::error_code ec;
  fs::remove_all(Path("snap"), ec);
  ASSERT_EQ(std::system(("cp -al '" + work + "' '" + Path("snap") + "'").c_str()), 0);
  EXPECT_EQ(chain(), 1);
  const std::string err = ReadAll(Path("chain.err"));
  EXPECT_NE(err.find("the file has more than one name"), std::string::npos) << err;
  EXPECT_TRUE(testutil::HasWrapped(err, "/kembir.log'")) << err;
  EXPECT_NE(err.find("kembir -sti kembir.sti failed (exit code 1), for the reason above; it wrote no log"), std::string::npos) << err;
  for (const auto& e : fs::directory_iterator(work))
    EXPECT_NE(e.path().filename().string().rfind("zkx", 0), 0u) << e.path();
  // The way out, typed as printed, and the chain again: it goes on.
  ASSERT_EQ(kx::testutil::TypeSteps(err, Path("steps.sh")), 0) << err;
  EXPECT_EQ(chain(), 0) << ReadAll(Path("chain.err"));
  // A step a signal ends wrote no reason: the script names the signal.
  const std::string apps = Path("killedapps");
  fs::create_directories(apps + "/kembir");
  WriteAll(apps + "/kembir/kembir", "#!/bin/sh\nkill -9 $$\n");
  fs::permissions(apps + "/kembir/kembir", fs::perms(0755));
  const int rc = std::system(("sh '" + script + "' '" + apps + "' '" + work + "' >/dev/null 2>'" +
                              Path("chain.err") + "'").c_str());
  EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 137);
  EXPECT_NE(ReadAll(Path("chain.err")).find("kembir -sti kembir.sti failed (exit code 137), ended by signal 9 (KILL)"),
            std::string::npos)
      << ReadAll(Path("chain.err"));
  fs::remove_all(Path("snap"), ec);
}

// Each program refused by what an input file holds: the reason its log gives
// is on the terminal once and on standard error, with the log or without one,
// and the internal-error notice stays in the log.
TEST_F(ChainTest, AFailedRunsReasonIsOnTheTerminalAndOnStandardError) {
  struct C {
    const char* what;
    int step;
    const char* file;  // written with content over the folder's own
    const char* content;
    const char* reason;
  };
  const C cases[] = {
      {"varnix: variable 0", kVarnix, "bad.txt", "-1\n1\n0 1 1\n4\n1 2 3 4\n", "(E-Unexpected VAR1)"},
      {"varnix: component past the end", kVarnix, "bad.txt", "-1\n1\n1 9 1\n4\n1 2 3 4\n", "(E-Unexpected COMP1)"},
      {"varnix: too many shocks", kVarnix, "bad.txt", "-1\n7\n",
       "(E-Unexpected number of shocks on Values file)"},
      {"varnix: shocks out of order", kVarnix, "bad.txt", "-1\n2\n3 1 1\n1 2 1\n4\n1 2 3 4\n",
       "(E-Shocks on Values file not in variable and component order)"},
      {"tolva: broken point file", kTolva1, "s1.slf", "1 2\n", "(E-Unexpected NSOL2)"},
      {"kembir: a value that is no number", kKembir, "or2.dat", "2 3 ;\n4 x 2\n1 2 3\n", "(E-"},
      {"mursen: a weight that is no number", kMursen, "w3.wgt", "0.5\nx\n", "(E-"},
  };
  for (const C& c : cases) {
    // The reason the log gives, found in it for the cases named loosely.
    std::string reason = c.reason;
    for (const bool withLog : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (withLog ? ", with a log" : ", without a log"));
      Fresh();
      const Step& s = Steps()[static_cast<std::size_t>(c.step)];
      std::string sti = s.sti;
      // Varnix reads its shocks from a file of the case's own.
      if (c.step == kVarnix) sti = sti.substr(0, sti.rfind("ssasim.m1")) + "bad.txt\n";
      WriteAll(Dir() + "/" + s.name + ".sti", sti);
      WriteAll(Dir() + "/" + c.file, c.content);
      if (IsTolva(c.step)) WriteAll(Dir() + "/saend.end", " \n");
      const int code = RunApart(c.step, withLog, Path("out.txt"));
      EXPECT_TRUE(code == 1 || code == 4) << code;
      const std::string out = Shown(), err = ReadAll(Path("err.txt"));
      const auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
      };
      if (withLog) {
        const std::string log = ReadAll(Dir() + "/" + s.name + ".log");
        const std::size_t at = log.rfind(std::string("\n   ") + c.reason);
        ASSERT_NE(at, std::string::npos) << log;
        reason = log.substr(at + 4, log.find('\n', at + 1) - at - 4);
        EXPECT_EQ(count(log, reason), 1) << log;
      }
      EXPECT_EQ(count(out, reason), 1) << out;
      EXPECT_NE(err.find(reason), std::string::npos) << err;
      EXPECT_LT(err.find(reason), err.find("(The program terminated with an error.)")) << err;
      EXPECT_EQ(err.find("support@"), std::string::npos) << err;
      if (withLog) {
        EXPECT_EQ(out.find("support@"), std::string::npos) << out;
      }
    }
  }
}

// The README's chain with a point file that is not one: the script's "for
// the reason above" has the reason the log gives above it.
TEST_F(ChainTest, TheChainScriptShowsTheReasonOfAStepRefusedByWhatAFileHolds) {
  const fs::path samples = fs::path(KX_FIXTURES_DIR).parent_path().parent_path() / "samples";
  const std::string copy = Path("samples");
  std::error_code ec;
  fs::remove_all(copy, ec);
  fs::create_directories(copy);
  fs::copy(samples / "ssa", copy + "/ssa", fs::copy_options::recursive);
  fs::copy_file(samples / "demo.sl4", copy + "/demo.sl4");
  WriteAll(copy + "/ssa/point1.slf", "1 2\n");
  const std::string work = Path("broken-chain");
  const int rc = std::system(("sh '" + copy + "/ssa/chain.sh' '" + std::string(KX_BINARY_DIR) + "/apps' '" + work +
                              "' >/dev/null 2>'" + Path("chain.err") + "'")
                                 .c_str());
  EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1);
  const std::string err = ReadAll(Path("chain.err"));
  const std::size_t reason = err.find("(E-Unexpected NSOL2)");
  ASSERT_NE(reason, std::string::npos) << err;
  EXPECT_LT(reason, err.find("tolva -sti tolva1.sti failed (exit code 1), for the reason above")) << err;
  fs::remove_all(copy, ec);
}

// Each step with its standard output on a full disk: it ends with an error,
// changes nothing, and says on standard error that the disk is full.
TEST_F(ChainTest, AFullDiskOnStandardOutputIsToldAsSuch) {
  ASSERT_NO_FATAL_FAILURE(Baseline());
  for (const int step : {kKembir, kTolva2, kMursen, kVarnix}) {
    for (const bool withLog : {true, false}) {
      SCOPED_TRACE(std::string(Steps()[static_cast<std::size_t>(step)].name) + (withLog ? " with a log" : ""));
      Before(step);
      if (IsTolva(step)) WriteAll(Dir() + "/saend.end", " \n");
      const State before = Now();
      EXPECT_EQ(RunApart(step, withLog, "/dev/full"), 1);
      const std::string err = ReadAll(Path("err.txt"));
      EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
      EXPECT_EQ(err.find("Input/output error"), std::string::npos) << err;
      EXPECT_TRUE(Now() == before) << Names(Now(), before);
    }
  }
}

std::string WayName(const ::testing::TestParamInfo<Way>& i) {
  static const char* const kNames[] = {"Rerun",           "CopyWithHiddenFiles", "CopyWithoutHiddenFiles",
                                       "RecordDeleted",   "FileChangedInCommit", "TeammateInASharedFolder",
                                       "TeammateInAStickyFolder", "SameBytesRerunKilledBeforeItsLinks",
                                       "CopiedAfterItsCommit", "GroupWritableAfterItsCommit",
                                       "TeammateKilledAfterItsCommitInASharedFolder",
                                       "IntentNotYetWrittenThenGroupWritable"};
  return kNames[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, ChainTest,
                         ::testing::Values(Way::Rerun, Way::CopyWithHidden, Way::CopyWithoutHidden, Way::RecordDeleted,
                                           Way::ChangedInCommit, Way::SharedFolder, Way::StickyFolder,
                                           Way::SameBytesRerun, Way::CopyAfterCommit, Way::GroupWritableAfterCommit,
                                           Way::TeammateAfterCommit, Way::IntentNotWritten),
                         WayName);

}  // namespace

}  // namespace KX_TEST_FILE
