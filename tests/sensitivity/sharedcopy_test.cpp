// Two users on one shared program folder (its files made a+rw, each user's
// umask 022): the first solves and quits, then the second (uid 65534)
// solves another shock. The second's Solve either succeeds whole, its saved
// copies its own, or says in the window what failed, with the file and the
// reason; and View > Results then opens the second's own results, never the
// first's.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sensitivity/sessionrun.h"
#include "support/otheruser.h"
#include "support/processes.h"
#include "support/samplecopy.h"
#include "support/testutil.h"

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

Session Solve(const std::string& folder, const kx::testutil::SampleCopy& home, const std::string& value,
              const std::string& name, bool nobody) {
  Session s;
  const std::string report = folder + "/" + name + ".txt", record = folder + "/" + name + ".rec";
  std::vector<std::string> env = {"KX_PROBE_DRAVIK=" KX_ARGRECORDER, "KX_RECORD_FILE=" + record};
  std::optional<kx::testutil::RuntimeFolder> runtime;
  if (nobody) {
    // The other user's own home, settings and runtime folders.
    const std::string own = folder + "/" + name;
    runtime.emplace(name);
    for (const std::string& d : {own, own + "/home", own + "/config", own + "/data", own + "/cache",
                                 runtime->Path(), own + "/keep", own + "/ztemp"}) {
      ::mkdir(d.c_str(), 0700);
      (void)!::chown(d.c_str(), 65534, 65534);
    }
    for (const std::string& v : {"HOME=" + own + "/home", "XDG_CONFIG_HOME=" + own + "/config",
                                 "XDG_DATA_HOME=" + own + "/data", "XDG_CACHE_HOME=" + own + "/cache",
                                 "XDG_RUNTIME_DIR=" + runtime->Path(), "ZKKEEP=" + own + "/keep",
                                 "ZKTEMP=" + own + "/ztemp"})
      env.push_back(v);
  }
  const pid_t pid = kx::testutil::StartSession(report, home.Path(), value, "solve", env,
                                               nobody ? kAsNobody : std::vector<std::string>{});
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
  EXPECT_NE(errors.find("Cannot create file " + (saved / "cut.sl4").string() + ": the file is read-only"),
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

}  // namespace
