// A Morlane session killed outright (kill -9) during a Solve, or during a
// sensitivity analysis, and a new session started at once on the same
// program folder: the new one's Solve and analysis are its own, and nothing
// of the killed session's run writes into the folder afterwards.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "sensitivity/sessionrun.h"
#include "support/processes.h"
#include "support/samplecopy.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using kx::testutil::ReadAll;

const std::string kStaged = kx::testutil::StagedSample();

// The running processes of programs in the program folder (the batch runner
// and the stand-ins), whoever started them.
std::vector<pid_t> RunsIn(const fs::path& home) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(home, ec))
    if (e.is_regular_file() && ::access(e.path().c_str(), X_OK) == 0)
      for (pid_t p : kx::testutil::ProcessesOf(e.path().string()))
        if (kx::testutil::Running(p)) pids.push_back(p);
  return pids;
}

using kx::testutil::kRunWaitMs;
using kx::testutil::PollUntil;

bool HasLine(const std::string& text, const std::string& start) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(start, 0) == 0) return true;
  return false;
}

// What a run of either session leaves for the next: the files the issue of
// a killed run showed rewritten, and what the solver read at each point.
std::map<std::string, std::string> Outputs(const fs::path& home) {
  std::map<std::string, std::string> out;
  for (const char* f : {"work/ssashk.lis", "work/decomp.har", "work/UlvoVol.har", "BASIC/decomp.har",
                        "BASIC/UlvoVol.har", "work/standin.rcv"})
    if (fs::exists(home / f)) out[f] = ReadAll((home / f).string());
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(home / "BASIC" / "SaveSims", ec))
    out["SaveSims/" + e.path().filename().string()] = ReadAll(e.path().string());
  return out;
}

struct KillCase {
  const char* name;
  const char* mode;     // what the killed session does
  const char* marker;   // its report line before which it is not killed
  const char* slow;     // the stand-in's run that takes its time
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledSessionTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledSessionTest, TheNextSessionsRunsAreItsOwn) {
  const KillCase& c = GetParam();
  ASSERT_TRUE(fs::exists(kStaged + "/BASIC/basedata.har")) << "sample not staged";
  kx::testutil::SampleCopy home("kill");
  kx::testutil::TempFolder reports{"killrep"};
  const std::string first = reports.File("first.txt"), second = reports.File("second.txt");

  // The first session: its slow run goes on for half a minute.
  const pid_t a = kx::testutil::StartSession(first, home.Path(), "-10", c.mode,
                               {std::string("MORLANE_STANDIN_FAIL=") + c.slow,
                                "MORLANE_STANDIN_SLOW_SECONDS=30"});
  ASSERT_GT(a, 0);
  kx::testutil::EndOnExit endA(a);
  ASSERT_TRUE(PollUntil([&] { return HasLine(ReadAll(first), c.marker) && !RunsIn(home.Dir()).empty(); },
                        kRunWaitMs))
      << ReadAll(first);
  ::kill(a, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(a, &status, 0), a);
  endA.Release();
  fs::remove(home.File("work/standin.rcv"));

  // At once a new session on the folder: Solve of its own, and an analysis.
  const pid_t b = kx::testutil::StartSession(second, home.Path(), "-50", "ssa", {});
  ASSERT_GT(b, 0);
  kx::testutil::EndOnExit endB(b);
  // two runs: its Solve and its analysis
  ASSERT_TRUE(PollUntil([&] { return !kx::testutil::Running(b); }, 2 * kRunWaitMs)) << ReadAll(second);
  ASSERT_EQ(::waitpid(b, &status, 0), b);
  endB.Release();
  const std::string said = ReadAll(second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_TRUE(HasLine(said, "said: New Solution cut generated in ")) << said;
  EXPECT_TRUE(HasLine(said, "said: All SSA Solve jobs ended.")) << said;
  const auto afterSecond = Outputs(home.Dir());
  ASSERT_TRUE(afterSecond.count("work/ssashk.lis")) << said;

  // Whatever of the first session's run still lives is given its time: none
  // of it may write anything afterwards.
  EXPECT_TRUE(PollUntil([&] { return RunsIn(home.Dir()).empty(); }, kRunWaitMs));
  for (pid_t p : RunsIn(home.Dir())) ::kill(p, SIGKILL);
  EXPECT_EQ(Outputs(home.Dir()), afterSecond);

  // The analysis varied the new Solve's shock: every point read tms near -50.
  std::istringstream rcv(ReadAll(home.File("work/standin.rcv")));
  int points = 0;
  for (std::string line; std::getline(rcv, line);) {
    ++points;
    std::istringstream words(line);
    for (std::string w; words >> w;) {
      if (w.rfind("tms", 0) == 0 && w.find('=') != std::string::npos) {
        EXPECT_NEAR(std::stod(w.substr(w.find('=') + 1)), -50.0, 3.0) << line;
      }
    }
  }
  EXPECT_GE(points, 2);
}

INSTANTIATE_TEST_SUITE_P(During, KilledSessionTest,
                         ::testing::Values(KillCase{"Solve", "solve", "solving", "ulvo:slow"},
                                           KillCase{"Sensitivity", "ssa", "analysing", "ulvo:slow@1"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace KX_TEST_FILE
