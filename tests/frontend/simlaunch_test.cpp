#include "frontend/simlaunch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "frontend/simfixture.h"
#include "platform/stagedfile.h"
#include "platform/textutil.h"

#include "support/testutil.h"

namespace kx {
namespace {

using testutil::SimFolder;

TEST(SimulationName, ReservedAndBadNamesAreRefused) {
  SimFolder f;
  f.Data(5, 5);
  f.AllDerived();
  ASSERT_TRUE(WriteJobFiles(f.s));  // the previous run's job table
  struct Case {
    const char* experiment;
    bool ok;
    const char* name;
  } cases[] = {
      {"", true, "ulvosim"},     {"cut10", true, "cut10"}, {"ULVO", true, "ULVO"},
      {"shocks", false, ""},     {"UlvoVol", false, ""},   {"TARVOSHK", false, ""},
      {"much2long", false, ""},  {"a b", false, ""},
  };
  for (const auto& c : cases) {
    std::string name, msg;
    EXPECT_EQ(SimulationNameFor(f.s, c.experiment, name, msg), c.ok) << c.experiment;
    if (c.ok) {
      EXPECT_EQ(name, c.name);
    } else {
      EXPECT_TRUE(msg.starts_with("You must not choose \"")) << msg;
    }
  }
  std::string name, msg;
  SimulationNameFor(f.s, "Shocks", name, msg);
  EXPECT_EQ(msg, "You must not choose \"Shocks\" as your experiment name.\r\nThat name is "
                 "reserved for system use.\r\nPlease save the experiment with a different name.");
  // Before any run the table is empty and nothing is reserved.
  SimFolder g;
  EXPECT_TRUE(SimulationNameFor(g.s, "shocks", name, msg));
}

TEST(LaunchJob, MissingBatchOrFolderStartsNothing) {
  SimFolder f;
  EXPECT_FALSE(LaunchJob(f.s, 1, f.W("none.bat"), "x", f.s.WorkDir));
  testutil::WriteAll(f.W("Morlane.bat"), "goto end\n:end\n");
  EXPECT_FALSE(LaunchJob(f.s, 1, f.W("Morlane.bat"), "x", f.W("nofolder")));
  ASSERT_EQ(f.msgs.size(), 2u);
  EXPECT_EQ(f.msgs[0].text, "Could not find batch file \"" + f.W("none.bat") + "\"");
  EXPECT_EQ(f.msgs[1].text, "Could not find directory \"" + f.W("nofolder") + "\"");
  EXPECT_TRUE(f.s.JobProcess.IsEmpty());
}

TEST(CurrentStep, LastJobWithALogAndThePoldexMark) {
  SimFolder f;
  f.Data(5, 5);
  f.AllDerived();
  f.mods.Poldex[1] = true;
  f.Modules();
  f.Text(f.s.PoldexPath, "x");
  ASSERT_TRUE(WriteJobFiles(f.s));
  std::string desc = "before", exe = "before";
  EXPECT_FALSE(ShowCurrentStep(f.s, desc, exe));
  EXPECT_EQ(desc, "before");
  // A log that the batch redirects into is written beside its name till the job ends.
  const std::string writing = SaveTempStem(f.W("brunixa.log")) + "1.tmp";
  f.Text(writing, "x");
  ASSERT_TRUE(ShowCurrentStep(f.s, desc, exe));
  EXPECT_EQ(desc, "Turning SL4 to HAR");
  std::filesystem::remove(writing);
  desc = "before";
  EXPECT_FALSE(ShowCurrentStep(f.s, desc, exe));
  f.Text(f.W("exp1.LOG"), "x");
  ASSERT_TRUE(ShowCurrentStep(f.s, desc, exe));
  EXPECT_EQ(desc, "Running main ULVO model");
  EXPECT_EQ(exe, "POLDEX: " + LowerAscii(f.V("ULVO")));
  f.Text(f.W("brunixa.log"), "x");
  ASSERT_TRUE(ShowCurrentStep(f.s, desc, exe));
  EXPECT_EQ(desc, "Turning SL4 to HAR");
  EXPECT_EQ(exe, LowerAscii(f.H("brunixa")));
}

TEST(MainCaption, VersionExperimentAndCleanDescription) {
  TMainState s;
  s.VersionDir = "/home/prog/BASIC";
  s.ExperimentName = "cut10";
  EXPECT_EQ(MainCaption(s, " Tariff cut! ; "), "Morlane: BASIC/cut10  Tariff cut ");
}

// The timer's ticks on a real batch: elapsed time is the sum of the ticks,
// the step shows while it runs, and the check follows its end.
TEST(DosJobTimer, PollsTillTheBatchEndsThenChecks) {
  setenv("COMSPEC", KX_BINARY_DIR "/apps/kxcmd/kxcmd", 1);
  SimFolder f;
  testutil::WriteAll(f.W("Morlane.bat"), "echo x >exp1.log\n");
  std::vector<std::string> events;
  auto& h = RunHooks();
  h = TRunHooks{};
  h.BeginWait = [&](const std::string& c) { events.push_back("begin " + c); };
  h.EndWait = [&] { events.push_back("end"); };
  h.StopTimer = [&] { events.push_back("stop"); };
  ASSERT_TRUE(LaunchJob(f.s, 1, f.W("Morlane.bat"), "Calculating Solution", f.s.WorkDir))
      << ::testing::PrintToString(f.msgs.empty() ? "" : f.msgs[0].text);
  int ticks = 0;
  kx::testutil::PollUntil([&] {
    if (f.s.JobProcess.IsEmpty()) return true;
    DosJobTimerTimer(f.s);
    ++ticks;
    return f.s.JobProcess.IsEmpty();
  });
  h = TRunHooks{};
  EXPECT_FLOAT_EQ(f.s.ElapsedSecs, 0.3f * static_cast<float>(ticks));
  EXPECT_EQ(events, (std::vector<std::string>{"begin Calculating Solution", "stop", "end"}));
  // The check ran: no report file in the work folder.
  ASSERT_FALSE(f.msgs.empty());
  EXPECT_EQ(f.msgs.back().text,
            "Simulation abandoned: cannot locate report file " + f.W("ulvo.rpt"));
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// The steps a batch says failed are the interpreter's own lines of its error
// file; what the programs it ran wrote there is theirs and not counted.
TEST(FailedBatchSteps, AreTheInterpretersOwnLines) {
  testutil::TempFolder dir("steps");
  const std::string bat = dir.File("Morlane.bat");
  EXPECT_EQ(BatchErrorFile(bat), dir.File("Morlane.err"));
  EXPECT_TRUE(FailedBatchSteps(bat).empty());  // no error file: nothing said
  testutil::WriteAll(dir.File("Morlane.err"),
                     "kxcmd: line 3: could not delete /s/a.sl4: Permission denied\n"
                     "ulvo: warning: the closure is large\n"
                     "kxcmd: line 12: Cannot create file /s/b.sl4: Permission denied\r\n"
                     "kxcmd: " + bat + " was not run\n");
  const std::vector<std::string> steps = FailedBatchSteps(bat);
  EXPECT_EQ(steps, (std::vector<std::string>{"Morlane.bat line 3: could not delete /s/a.sl4: Permission denied",
                                             "Morlane.bat line 12: Cannot create file /s/b.sl4: Permission denied",
                                             bat + " was not run"}));
  EXPECT_EQ(FailedStepsText("Simulation x", bat, {steps[0]}),
            "Simulation x: a step of Morlane.bat failed:\r\n" + steps[0]);
  const std::vector<std::string> many(10, "s");
  EXPECT_EQ(FailedStepsText("Run", bat, many),
            "Run: 10 steps of Morlane.bat failed:\r\ns\r\ns\r\ns\r\ns\r\ns\r\ns\r\ns\r\ns\r\n(2 more are in " +
                dir.File("Morlane.err") + ")");
}

}  // namespace
}  // namespace kx
