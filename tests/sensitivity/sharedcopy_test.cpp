// Two users on one shared program folder (its files made a+rw, each user's
// umask 022): the first solves and quits, then the second (uid 65534)
// solves another shock. The second's Solve either succeeds whole, its saved
// copies its own, or says in the window what failed, with the file and the
// reason; and View > Results then opens the second's own results, never the
// first's. And a team's copy, made and started as the README says, played by
// two members of one group.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zipfile.h"
#include "sensitivity/sessionrun.h"
#include "support/otheruser.h"
#include "support/processes.h"
#include "support/readmecommand.h"
#include "support/samplecopy.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using kx::testutil::ReadAll;

const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

// What the probe wrote (each message after "said: ", the file View > Results
// opened after "viewed: "), and whether it ended well. A current folder is
// recorded as the system names it, links resolved.
struct Session {
  std::string report;
  bool ended = false;
  std::string viewed;
};

// A user who runs a session: the words that make a process that user (none
// for this test's own), and the user's ids for the folders of their own.
struct Player {
  std::vector<std::string> runAs;
  uid_t uid = 0;
  gid_t gid = 0;
};

const Player kNobody{kAsNobody, 65534, 65534};

Session Play(const std::string& folder, const std::string& home, const std::string& value, const std::string& name,
             const std::string& mode, const std::optional<Player>& as) {
  Session s;
  const std::string report = folder + "/" + name + ".txt", record = folder + "/" + name + ".rec";
  // A team's session keeps the settings as they are: no viewer of its own.
  std::vector<std::string> env;
  if (mode != "team") env = {std::string("KX_PROBE_DRAVIK=") + KX_ARGRECORDER, "KX_RECORD_FILE=" + record};
  std::optional<kx::testutil::RuntimeFolder> runtime;
  if (as) {
    // The other user's own home, settings and runtime folders.
    const std::string own = folder + "/" + name;
    runtime.emplace(name);
    for (const std::string& d : {own, own + "/home", own + "/config", own + "/data", own + "/cache",
                                 runtime->Path(), own + "/keep", own + "/ztemp"}) {
      ::mkdir(d.c_str(), 0700);
      (void)!::chown(d.c_str(), as->uid, as->gid);
    }
    for (const std::string& v : {"HOME=" + own + "/home", "XDG_CONFIG_HOME=" + own + "/config",
                                 "XDG_DATA_HOME=" + own + "/data", "XDG_CACHE_HOME=" + own + "/cache",
                                 "XDG_RUNTIME_DIR=" + runtime->Path(), "ZKKEEP=" + own + "/keep",
                                 "ZKTEMP=" + own + "/ztemp"})
      env.push_back(v);
  }
  const pid_t pid = kx::testutil::StartSession(report, home, value, mode, env,
                                               as ? as->runAs : std::vector<std::string>{});
  if (pid <= 0) return s;
  kx::testutil::EndOnExit ends(pid);
  int status = 0;
  if (kx::testutil::PollUntil([&] { return !kx::testutil::Running(pid); }, kx::testutil::kRunWaitMs)) {
    ends.Release();
    ::waitpid(pid, &status, 0);
    s.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  s.report = ReadAll(report);
  std::istringstream in(s.report);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("viewed: ", 0) == 0) s.viewed = l.substr(8);
  }
  return s;
}

Session Solve(const std::string& folder, const kx::testutil::SampleCopy& home, const std::string& value,
              const std::string& name, bool nobody) {
  return Play(folder, home.Path(), value, name, "solve", nobody ? std::optional<Player>(kNobody) : std::nullopt);
}

// A message the session was shown, by its beginning (its lines whole).
bool SaidStarting(const Session& s, const std::string& start) {
  return s.report.find("said: " + start) != std::string::npos;
}

struct Case {
  const char* name;
  mode_t firstUmask;  // the first user's
  bool stickyWork;    // the work folder lets each user remove only their own files
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SharedCopyTest : public ::testing::TestWithParam<Case> {};

TEST_P(SharedCopyTest, TheSecondUsersSolveSucceedsWholeOrSaysWhatFailed) {
  const Case& c = GetParam();
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(fs::exists(kx::testutil::StagedSample() + "/BASIC/basedata.har")) << "sample not staged";
  kx::testutil::SampleCopy home("shr");
  kx::testutil::TempFolder reports("shrrep");
  ASSERT_EQ(std::system(("chmod -R a+rwX '" + home.Path() + "' '" + reports.Path() + "'").c_str()), 0);
  const fs::path work = home.Dir() / "work", saved = home.Dir() / "BASIC" / "SaveSims";

  const mode_t old = ::umask(c.firstUmask);
  const Session first = Solve(reports.Path(), home, "-10", "first", false);
  ::umask(022);
  ASSERT_TRUE(first.ended) << first.report;
  ASSERT_TRUE(SaidStarting(first, "New Solution cut generated in ")) << first.report;
  const std::string firstRun = ReadAll((saved / "cut.sl4").string());
  ASSERT_FALSE(firstRun.empty());
  if (c.stickyWork) {
    ASSERT_EQ(::chmod(work.c_str(), 01777), 0);
  }

  const Session second = Solve(reports.Path(), home, "-50", "second", true);
  ::umask(old);
  EXPECT_TRUE(second.ended) << second.report;
  const std::string own = ReadAll((work / "cut.sl4").string());
  if (SaidStarting(second, "New Solution cut generated in ")) {
    // Whole: the saved copy is this run's, and that is what is shown.
    EXPECT_NE(own, firstRun);
    EXPECT_EQ(ReadAll((saved / "cut.sl4").string()), own);
    EXPECT_EQ(second.viewed, fs::weakly_canonical(work).string() + "\t" + (saved / "cut.sl4").string()) << second.report;
    EXPECT_FALSE(c.stickyWork || c.firstUmask == 022) << second.report;
    return;
  }
  // Not whole: the window says which file and why, and shows only this
  // run's own results, or none.
  if (c.stickyWork) {
    EXPECT_TRUE(SaidStarting(second, "Morlane cannot remove the files of an earlier run from the work folder\r\n" +
                                         work.string() + ":\r\n" + (work / "AlterPar.cmf").string() +
                                         ": Operation not permitted\r\n"))
        << second.report;
    EXPECT_NE(second.report.find(" more)\r\nThis run could take them for its own, so it is not started."),
              std::string::npos);
    EXPECT_EQ(own, ReadAll((saved / "cut.sl4").string()));  // nothing ran: still the first user's

    EXPECT_EQ(second.viewed.find(saved.string()), std::string::npos) << second.report;
    return;
  }
  EXPECT_TRUE(SaidStarting(second, "Simulation cut: 24 steps of Morlane.bat failed:\r\nMorlane.bat line 2: could not "
                                   "delete " + (saved / "cut.cmf").string() + ": Permission denied\r\n"))
      << second.report;
  EXPECT_TRUE(SaidStarting(second, "Simulation cut: 24 steps of Morlane.bat failed:\r\n")) << second.report;
  EXPECT_NE(second.report.find("(16 more are in " + (work / "Morlane.err").string() +
                               ")\r\nThe results Morlane offers are this run's own, from the work folder\r\n"),
            std::string::npos);
  const std::string errors = ReadAll((work / "Morlane.err").string());
  EXPECT_NE(errors.find("Cannot create file " + (saved / "cut.sl4").string() +
                        ": the file belongs to another user (root), who has not let you write it"),
            std::string::npos)
      << errors;
  EXPECT_NE(own, firstRun);
  EXPECT_EQ(ReadAll((saved / "cut.sl4").string()), firstRun);
  EXPECT_EQ(second.viewed, fs::weakly_canonical(work).string() + "\t" + (work / "cut.sl4").string()) << second.report;
}

INSTANTIATE_TEST_SUITE_P(
    Copies, SharedCopyTest,
    ::testing::Values(Case{"SaveSimsOfTheFirstUser", 022, false}, Case{"EverythingOpenToBoth", 0, false},
                      Case{"StickyWorkFolder", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first user's Solve killed outright (kill -9) while its solver works,
// leaving its job files in the work folder, unlisted, with a temporary of a
// save on the way; then the second user solves. Where the second may remove
// them (the work folder open to all), its Solve removes them and succeeds
// whole; where it may not (a sticky work folder), it starts nothing and names
// each file with the reason. Never a routine's tag in place of a reason.
class KilledRunOfAnotherUserTest : public ::testing::TestWithParam<bool> {};

TEST_P(KilledRunOfAnotherUserTest, TheNextSolveClearsItsFilesOrNamesEachWithItsReason) {
  const bool sticky = GetParam();
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(fs::exists(kx::testutil::StagedSample() + "/BASIC/basedata.har")) << "sample not staged";
  kx::testutil::SampleCopy home("shk");
  kx::testutil::TempFolder reports("shkrep");
  ASSERT_EQ(std::system(("chmod -R a+rwX '" + home.Path() + "' '" + reports.Path() + "'").c_str()), 0);
  const fs::path work = home.Dir() / "work";
  const std::string firstReport = reports.File("first.txt");
  // The saved copies' folder open to both, so that only the work folder tells.
  ASSERT_TRUE(fs::create_directories(home.Dir() / "BASIC" / "SaveSims"));
  ASSERT_EQ(::chmod((home.Dir() / "BASIC" / "SaveSims").c_str(), 0777), 0);

  const mode_t old = ::umask(022);
  const pid_t a = kx::testutil::StartSession(firstReport, home.Path(), "-10", "solve",
                                             {"MORLANE_STANDIN_FAIL=ulvo:slow", "MORLANE_STANDIN_SLOW_SECONDS=60"});
  ASSERT_GT(a, 0);
  kx::testutil::EndOnExit endA(a);
  const std::string solver = home.File("poldex");
  ASSERT_TRUE(kx::testutil::PollUntil(
      [&] {
        return ReadAll(firstReport).find("solving") != std::string::npos &&
               !kx::testutil::ProcessesOf(solver).empty();
      },
      kx::testutil::kRunWaitMs))
      << ReadAll(firstReport);
  ::kill(a, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(a, &status, 0), a);
  endA.Release();
  ASSERT_TRUE(kx::testutil::PollUntil([&] { return kx::testutil::ProcessesOf(solver).empty(); },
                                      kx::testutil::kWaitMs));
  ASSERT_TRUE(fs::exists(work / "UlvoVu2.cmf"));
  if (sticky) {
    ASSERT_EQ(::chmod(work.c_str(), 01777), 0);
  }

  const Session second = Solve(reports.Path(), home, "-50", "second", true);
  ::umask(old);
  EXPECT_TRUE(second.ended) << second.report;
  EXPECT_EQ(second.report.find("[Txt"), std::string::npos) << second.report;
  if (!sticky) {
    EXPECT_TRUE(SaidStarting(second, "New Solution cut generated in ")) << second.report;
    // Nothing of the killed run is left: every plain file of the folder is the second user's.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work, ec)) {
      struct stat st;
      ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 65534u) << e.path();
    }
    return;
  }
  EXPECT_TRUE(SaidStarting(second, "Morlane cannot remove the files of an earlier run from the work folder\r\n" +
                                       work.string() + ":\r\n"))
      << second.report;
  EXPECT_NE(second.report.find((work / "AlterPar.cmf").string() + ": Operation not permitted\r\n"), std::string::npos)
      << second.report;
  EXPECT_EQ(second.report.find("New Solution cut generated"), std::string::npos) << second.report;
}

INSTANTIATE_TEST_SUITE_P(WorkFolder, KilledRunOfAnotherUserTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Sticky" : "OpenToAll"); });

// ---- a team's copy, as the README makes and starts it ----------------------

// A member of the team kxteam: the user, the umask of their sessions.
struct Member {
  std::string user;
  mode_t umask;
  uid_t uid = 0;
  gid_t gid = 0;
  Player AsPlayer() const {
    return {{"/usr/bin/setpriv", "--reuid=" + user, "--regid=kxteam", "--init-groups"}, uid, gid};
  }
};

// The group kxteam and its members kxowner and kxmate, made when missing;
// false with why when they cannot be.
bool Teammates(Member& owner, Member& mate, std::string& why) {
  if (std::system("getent group kxteam >/dev/null || groupadd kxteam") != 0 ||
      std::system("for u in kxowner kxmate; do id $u >/dev/null 2>&1 || useradd -M -N -g kxteam -s /bin/sh $u "
                  "|| exit 1; done") != 0) {
    why = "cannot make the group kxteam and the users kxowner, kxmate";
    return false;
  }
  for (Member* m : {&owner, &mate}) {
    const passwd* pw = ::getpwnam(m->user.c_str());
    const group* gr = ::getgrnam("kxteam");
    if (pw == nullptr || gr == nullptr) {
      why = "no user " + m->user + " or group kxteam";
      return false;
    }
    m->uid = pw->pw_uid;
    m->gid = gr->gr_gid;
  }
  return true;
}

// The pid of the running program file, 0 when none runs.
pid_t RunningProgram(const std::string& file) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code e2;
    if (fs::read_symlink(it->path() / "exe", e2) == fs::path(file)) return std::stoi(name);
  }
  return 0;
}

// What a start wrote to standard error, less Qt's words about the platform
// without a screen: a box or a refusal, or nothing.
std::string Said(const std::string& err) {
  std::string said;
  std::istringstream in(err);
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l.rfind("This plugin does not support", 0) != 0 && l.rfind("QStandardPaths:", 0) != 0 &&
        l.rfind("qt.", 0) != 0)
      said += l + "\n";
  return said;
}

// The README's start line typed by a member in a shell of their own, without
// a screen: whether Morlane came up and waited for the user, and what was
// said on standard error. Morlane is then ended as the shell is.
struct Typing {
  bool up = false;
  int shellExit = -1;  // when the line ended before Morlane came up
  std::string said;
};

Typing TypeAs(const Member& m, const std::string& line, const std::string& copy, const std::string& own) {
  Typing t;
  const std::string errFile = own + "/typing.err", runtime = own + "/rt", keep = own + "/keep",
                    temp = own + "/ztemp";
  for (const std::string& d : {runtime, keep, temp}) {
    ::mkdir(d.c_str(), 0700);
    (void)!::chown(d.c_str(), m.uid, m.gid);
  }
  char mask[8];
  std::snprintf(mask, sizeof mask, "%03o", static_cast<unsigned>(m.umask));
  std::vector<std::string> argv = m.AsPlayer().runAs;
  for (const std::string& a : {std::string("/usr/bin/env"), "HOME=" + own, "XDG_RUNTIME_DIR=" + runtime,
                               "ZKKEEP=" + keep, "ZKTEMP=" + temp,
                               std::string("QT_QPA_PLATFORM=offscreen"), std::string("/bin/sh"), std::string("-c"),
                               "umask " + std::string(mask) + "; " + line})
    argv.push_back(a);
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t shell = 0;
  const bool spawned = posix_spawn(&shell, args[0], &fa, &attr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (!spawned) return t;
  pid_t morlane = 0;
  int status = 0;
  bool ended = false;
  kx::testutil::PollUntil(
      [&] {
        morlane = RunningProgram(copy + "/morlane");
        ended = morlane == 0 && ::waitpid(shell, &status, WNOHANG) == shell;
        return morlane != 0 || ended;
      },
      kx::testutil::kRunWaitMs);
  if (ended) t.shellExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  t.up = morlane != 0 && kx::testutil::IdleWithin(morlane, kx::testutil::kRunWaitMs);
  if (!ended) {
    ::kill(-shell, SIGTERM);
    if (!kx::testutil::PollUntil([&] { return ::waitpid(shell, nullptr, WNOHANG) == shell; },
                                 kx::testutil::kRunWaitMs)) {
      ::kill(-shell, SIGKILL);
      ::waitpid(shell, nullptr, 0);
    }
  }
  // Morlane closes its windows after the shell has gone.
  const auto gone = [&] { return morlane == 0 || !kx::testutil::Running(morlane); };
  if (!kx::testutil::PollUntil(gone, kx::testutil::kRunWaitMs)) ::kill(morlane, SIGKILL);
  t.said = Said(ReadAll(errFile));
  return t;
}

// Owner, group and mode of every file and folder of the copy but for what
// runs make and remove (the work folder, the versions' saved results).
std::map<std::string, std::string> Modes(const std::string& copy) {
  std::map<std::string, std::string> modes;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(copy, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name == "work" || name == "SaveSims")) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    modes[it->path().string()] = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode;
  }
  return modes;
}

// The files whose owner, group or mode changed, and the new ones that are not
// the team's to write (group kxteam, writable by it).
std::string ModesChanged(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& now, gid_t team) {
  std::string changed;
  for (const auto& [file, was] : before) {
    const auto it = now.find(file);
    if (it != now.end() && it->second != was) changed += file + ": " + was + " -> " + it->second + "\n";
  }
  for (const auto& [file, is] : now) {
    if (before.count(file) != 0) continue;
    struct stat st;
    if (::lstat(file.c_str(), &st) == 0 && (st.st_gid != team || (st.st_mode & S_IWGRP) == 0))
      changed += file + " (new): " + is + "\n";
  }
  return changed;
}

// What a session was told but the news of its Solve and the questions a
// user meets on the way (the offers to save the changed experiment, and
// whether to replace the experiment saved before): a warning, a refusal.
std::string ToldBesidesTheSolve(const Session& s) {
  std::string told;
  std::istringstream in(s.report);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("said: ", 0) != 0) continue;
    bool expected = false;
    for (const char* start : {"said: New Solution cut generated in ", "said: Shocks list was changed\r",
                              "said: File name is in use.\r"})
      expected = expected || l.rfind(start, 0) == 0;
    if (!expected) told += l + "\n";
  }
  return told;
}

// The experiment file saved as name (in any letter case) in one of the
// copy's versions, "" when none.
std::string SavedExperiment(const std::string& copy, const std::string& name) {
  std::error_code ec;
  for (const auto& version : fs::directory_iterator(copy, ec))
    if (version.is_directory())
      for (const auto& e : fs::directory_iterator(version.path(), ec))
        if (strcasecmp(e.path().filename().c_str(), name.c_str()) == 0) return e.path().string();
  return {};
}

// The README's copy for a team, made from a fresh copy: the owner (umask
// 002) makes it with the README's start line and makes it the team's with
// its set-up line. A place like /tmp holds it, short as Morlane wants it, and
// a folder of each member's own files.
class TeamCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
    if (std::string why; !Teammates(owner, mate, why)) GTEST_SKIP() << why;
    ASSERT_TRUE(fs::exists(kx::testutil::StagedSample() + "/BASIC/basedata.har")) << "sample not staged";
    start = kx::testutil::CommandInReadme("ZKDIR=/tmp/morlane");
    setUp = kx::testutil::CommandInReadme("chgrp -R TEAM");
    ASSERT_NE(start, "") << "no Morlane start line in " << kx::testutil::ReadmeFile();
    ASSERT_NE(setUp, "") << "no set-up of a team's copy in " << kx::testutil::ReadmeFile();
    ASSERT_NE(::mkdtemp(place.path.data()), nullptr);
    ASSERT_EQ(::chmod(place.path.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(reports.Path().c_str(), 01777), 0);
    copy = place.path + "/morlane";
    for (std::string* line : {&start, &setUp}) {
      kx::testutil::ReplaceAll(*line, "build/default", KX_BINARY_DIR);
      kx::testutil::ReplaceAll(*line, "/tmp/morlane", copy);
      kx::testutil::ReplaceAll(*line, "TEAM", "kxteam");
    }
    for (const Member* m : {&owner, &mate}) {
      own[m->user] = reports.File(m->user);
      ASSERT_EQ(::mkdir(own[m->user].c_str(), 0700), 0);
      ASSERT_EQ(::chown(own[m->user].c_str(), m->uid, m->gid), 0);
    }
    Type(owner, "the copy made");
    ASSERT_TRUE(fs::exists(copy + "/morlane"));
    ASSERT_EQ(std::system(As(owner, setUp).c_str()), 0) << setUp;
  }

  // line as a shell of the member's would run it, with the member's umask.
  std::string As(const Member& m, const std::string& line) const {
    std::string cmd;
    for (const std::string& a : m.AsPlayer().runAs) cmd += a + " ";
    char mask[8];
    std::snprintf(mask, sizeof mask, "%03o", static_cast<unsigned>(m.umask));
    std::string quoted = "umask " + std::string(mask) + "; " + line;
    kx::testutil::ReplaceAll(quoted, "'", "'\\''");
    return cmd + "/bin/sh -c '" + quoted + "'";
  }
  void Type(const Member& m, const char* when) {
    SCOPED_TRACE(m.user + ", " + when);
    const Typing t = TypeAs(m, start, copy, own[m.user]);
    EXPECT_TRUE(t.up) << start << "\nexit " << t.shellExit << "\n" << t.said;
    EXPECT_EQ(t.said, "");
  }
  // A session of the member's, with the member's umask.
  Session PlayAs(const Member& m, const std::string& value, const std::string& name, const std::string& mode) {
    const mode_t old = ::umask(m.umask);
    const Session s = Play(reports.Path(), copy, value, name, mode, m.AsPlayer());
    ::umask(old);
    return s;
  }

  Member owner{"kxowner", 002}, mate{"kxmate", 022};
  std::string start, setUp, copy;
  struct Place {
    std::string path = "/tmp/kxtmXXXXXX";
    ~Place() {
      std::error_code ec;
      if (path.find("XXXXXX") == std::string::npos) fs::remove_all(path, ec);
    }
  } place;
  kx::testutil::TempFolder reports{"teamrep"};
  std::map<std::string, std::string> own;
};

// Then the owner and a member (umask 022) each start Morlane with the start
// line, and each solves, saves the experiment over the one saved before (the
// owner's, for the member) and closes the main window. No start fails or is
// refused, nothing but the Solve's news is said, and the copy's files keep
// their owners and modes; what is new is the team's to write. The owner's
// start after the member's session takes the lock again.
TEST_F(TeamCopy, TwoMembersStartSolveSaveAndCloseWithoutAWord) {
  const auto modes = Modes(copy);
  Type(owner, "the owner's later start");
  EXPECT_EQ(ModesChanged(modes, Modes(copy), owner.gid), "");
  Type(mate, "the member's start");
  EXPECT_EQ(ModesChanged(modes, Modes(copy), owner.gid), "");

  const Session first = PlayAs(owner, "-10", "owner", "team");
  const Session second = PlayAs(mate, "-50", "mate", "team");
  for (const Session* s : {&first, &second}) {
    EXPECT_TRUE(s->ended) << s->report;
    EXPECT_NE(s->report.find("said: New Solution cut generated in "), std::string::npos) << s->report;
    EXPECT_NE(s->report.find("\nsaved\nclosed\n"), std::string::npos) << s->report;
    EXPECT_EQ(ToldBesidesTheSolve(*s), "") << s->report;
  }
  // The member's experiment, in the owner's file.
  const std::string experiment = SavedExperiment(copy, "cut.exp");
  struct stat st;
  ASSERT_EQ(::stat(experiment.c_str(), &st), 0) << experiment;
  EXPECT_EQ(st.st_uid, owner.uid);
  EXPECT_NE(ReadAll(experiment).find("-50"), std::string::npos) << ReadAll(experiment);
  Type(owner, "the owner's start after the member's session");
  EXPECT_EQ(ModesChanged(modes, Modes(copy), owner.gid), "");
}

// Every entry under folder (itself included) that is not the team's group's
// or not writable by it, with its owner, group and mode.
std::string NotTheTeams(const std::string& folder, gid_t team) {
  std::string found;
  std::error_code ec;
  const auto note = [&](const fs::path& p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    if (st.st_gid == team && (st.st_mode & S_IWGRP) != 0) return;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    found += p.string() + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode + "\n";
  };
  note(folder);
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) note(it->path());
  return found;
}

// The team's whole flow: the owner loads a version passed as a ZIP as a new
// version (File > Version Archive > Load ZIP), and the member changes to it,
// solves there and saves the experiment; both members run the README's
// sensitivity-analysis chain into one analysis folder made the team's as
// the copy is. Whatever each one's umask, every entry of the copy and of the
// analysis folder is then the team's group's and writable by it.
TEST_F(TeamCopy, AVersionPassedAsAZipAndAnAnalysisFolderStayTheTeams) {
  // The version as a teammate passes it: an archive of the sample's, solved
  // after the programs were built. An archive keeps dates to two seconds, and
  // a fresh build stages the programs within a second of the sample's SLI
  // file, which would then come back older than them.
  {
    std::error_code ec;
    fs::file_time_type newest = fs::file_time_type::min();
    for (const std::string& folder : {copy, copy + "/BASIC"})
      for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().filename() != "version.sli")
          newest = std::max(newest, e.last_write_time());
    const std::string sli = copy + "/BASIC/version.sli";
    if (fs::last_write_time(sli, ec) < newest + std::chrono::seconds(4))
      fs::last_write_time(sli, newest + std::chrono::seconds(4), ec);
    ASSERT_FALSE(ec) << sli << ": " << ec.message();
  }
  std::vector<std::string> files;
  for (const std::string& f : kx::ListFilesByMask(copy + "/BASIC", "*")) files.push_back(copy + "/BASIC/" + f);
  const std::string zip = reports.File("shared.zip");
  std::string err;
  ASSERT_TRUE(kx::WriteZipArchive(zip, files, "a version passed on", err)) << err;
  ASSERT_EQ(::chmod(zip.c_str(), 0644), 0);

  const Session loaded = PlayAs(owner, zip + "|SHARED", "owner-zip", "loadzip");
  EXPECT_TRUE(loaded.ended) << loaded.report;
  EXPECT_NE(loaded.report.find("loaded: " + copy + "/SHARED\n"), std::string::npos) << loaded.report;
  const Session solved = PlayAs(mate, "-50", "mate-shared", "team:SHARED");
  EXPECT_TRUE(solved.ended) << solved.report;
  EXPECT_NE(solved.report.find("changed: " + copy + "/SHARED\n"), std::string::npos) << solved.report;
  EXPECT_NE(solved.report.find("said: New Solution cut generated in "), std::string::npos) << solved.report;
  EXPECT_NE(solved.report.find("\nsaved\nclosed\n"), std::string::npos) << solved.report;
  EXPECT_EQ(ToldBesidesTheSolve(solved), "") << solved.report;
  EXPECT_NE(SavedExperiment(copy, "cut.exp"), "");
  EXPECT_TRUE(fs::exists(copy + "/SHARED/SaveSims/cut.sl4")) << "no results kept in the loaded version";

  // One analysis folder, the team's as the copy is, and the README's chain
  // run into it by each member in turn, with the line that puts the sample's
  // coefficient values beside its solution.
  std::string chain, companion;
  {
    std::istringstream readme(ReadAll(kx::testutil::ReadmeFile()));
    for (std::string l; std::getline(readme, l);) {
      if (l.rfind("    samples/ssa/chain.sh ", 0) == 0) chain = l.substr(4);
      if (l.rfind("    ", 0) == 0 && l.find("ssa-results/demo-mean.slc") != std::string::npos) companion = l.substr(4);
    }
  }
  ASSERT_NE(chain, "") << "no chain line in " << kx::testutil::ReadmeFile();
  ASSERT_NE(companion, "") << "no line making demo-mean.slc in " << kx::testutil::ReadmeFile();
  chain += " && " + companion;
  const std::string analysis = place.path + "/analysis";
  kx::testutil::ReplaceAll(chain, "build/default", KX_BINARY_DIR);
  kx::testutil::ReplaceAll(chain, "samples/", std::string(KX_SOURCE_DIR) + "/samples/");
  kx::testutil::ReplaceAll(chain, "ssa-results", analysis + "/ssa-results");
  std::string teamUp = setUp;
  kx::testutil::ReplaceAll(teamUp, copy, analysis);
  ASSERT_EQ(std::system(As(owner, "mkdir " + analysis + " && " + teamUp).c_str()), 0) << teamUp;
  for (const Member* m : {&owner, &mate}) {
    SCOPED_TRACE(m->user + "'s chain");
    const std::string out = own[m->user] + "/chain.out";
    EXPECT_EQ(std::system((As(*m, "cd " + analysis + " && " + chain) + " >" + out + " 2>&1").c_str()), 0)
        << ReadAll(out);
  }
  const std::string left = NotTheTeams(copy, owner.gid) + NotTheTeams(analysis, owner.gid);
  std::printf("Entries not the team's to write: %s\n", left.empty() ? "none" : ("\n" + left).c_str());
  EXPECT_EQ(left, "");
}

}  // namespace

}  // namespace KX_TEST_FILE
