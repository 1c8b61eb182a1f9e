#include "frontend/simlaunch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "frontend/simfixture.h"
#include "platform/stagedfile.h"
#include "platform/textutil.h"

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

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

// The runner's own end by a signal names it; its exit code 128 + N names
// the program it ran that signal N ended, never the runner, which nobody
// signalled; any other end is no such box.
TEST(RunnerEnded, NamesTheProcessTheSignalEnded) {
  const std::string again = " before the run finished.\r\nIts results are incomplete and are not offered; Solve again to run it.";
  struct Case {
    int code, signal;
    const char* program;
    std::string told;
  } cases[] = {
      {137, 9, "", "The run was ended from outside Morlane: the process running it (process 4242) was sent signal 9 (Killed)" + again},
      {143, 15, "poldex", "The run was ended from outside Morlane: the process running it (process 4242) was sent signal 15 (Terminated)" + again},
      {137, 0, "poldex", "The run was ended: a program it ran (poldex) was ended by signal 9 (Killed)" + again},
      {139, 0, "", "The run was ended: a program it ran was ended by signal 11 (Segmentation fault)" + again},
      {0, 0, "poldex", ""},
      {1, 0, "", ""},
      {128, 0, "", ""},
      {200, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.signal));
    EXPECT_EQ(RunnerEndedText(c.code, c.signal, 4242, c.program), c.told);
  }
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
  setenv("COMSPEC", (std::string(KX_BINARY_DIR) + "/apps/kxcmd/kxcmd").c_str(), 1);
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
  // Summed a tick at a time, as the timer sums them: a product rounds otherwise.
  float sum = 0.0f;
  for (int i = 0; i < ticks; ++i) sum += 0.3f;
  EXPECT_EQ(f.s.ElapsedSecs, sum);
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"begin Calculating Solution", "stop", "end"}));
  // The check ran: no report file in the work folder.
  ASSERT_FALSE(f.msgs.empty());
  EXPECT_EQ(f.msgs.back().text,
            "Simulation abandoned: cannot locate report file " + f.W("ulvo.rpt"));
}

}  // namespace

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

// What each program of a batch said, as the interpreter filed it under a
// heading of its own: read back part by part, and shown as its last few
// lines, each cut to a width, under the program's name.
TEST(ProgramsSaid, AreReadUnderTheirHeadingsAndShownBounded) {
  testutil::TempFolder dir("said");
  const std::string bat = dir.File("Morlane.bat");
  EXPECT_TRUE(ProgramsSaid(bat).empty());  // no error file
  const std::string wide(300, 'w');
  testutil::WriteAll(dir.File("Morlane.err"),
                     "kxcmd> line 5: /p/ulvo\n"
                     "kxcmd> line 9: /p/convprm\n"
                     "%% cannot read Default.pr4\n"
                     "\n"
                     "  at line 1\x1b[0m\r\n"
                     "kxcmd: line 9: convprm ended with level 1; ConvPrm.log was not replaced\n"
                     "stray words of no program\n"
                     "kxcmd> line x: /p/odd\n"
                     "kxcmd> line 12: /p/tolva\n"
                     "1\n2\n3\n4\n5\n6\n7\n" + wide + "\n");
  const std::vector<TProgramSaid> parts = ProgramsSaid(bat);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].Line, 5);
  EXPECT_TRUE(parts[0].Lines.empty());
  EXPECT_EQ(parts[1].Program, "/p/convprm");
  EXPECT_EQ(parts[1].Lines, (std::vector<std::string>{"%% cannot read Default.pr4", "", "  at line 1\x1b[0m"}));
  EXPECT_EQ(parts[2].Line, 12);
  EXPECT_EQ(parts[2].Lines.front(), "1");  // an ill-formed heading is no heading: not its words

  struct Case {
    int line;
    std::string said;
  } cases[] = {
      {5, ""},  // a silent program that failed
      {9, "\r\nconvprm said:\r\n  %% cannot read Default.pr4\r\n  at line 1 [0m"},
      {12, "\r\ntolva said:\r\n  ...\r\n  3\r\n  4\r\n  5\r\n  6\r\n  7\r\n  " + std::string(157, 'w') + "..."},
      {7, ""},  // no program of that line spoke
  };
  for (const Case& c : cases) EXPECT_EQ(SaidAtLine(bat, c.line), c.said) << c.line;

  // The program that ran last stopped the batch: its words are the reason,
  // or none when it said nothing.
  EXPECT_EQ(BatchFailureReason(bat), cases[2].said.substr(2));
  testutil::WriteAll(dir.File("Morlane.err"), "kxcmd> line 3: /p/pexoa\nwarning\nkxcmd> line 4: /p/ulvo\n");
  EXPECT_EQ(BatchFailureReason(bat), "");

  // A failed step that ran a program shows what it said.
  testutil::WriteAll(dir.File("Morlane.err"),
                     "kxcmd> line 9: /p/convprm\nno room\nkxcmd: line 9: convprm ended with level 1; x.log was not "
                     "replaced, the older file is kept\n");
  EXPECT_EQ(FailedStepsText("Simulation x", bat, FailedBatchSteps(bat)),
            "Simulation x: a step of Morlane.bat failed:\r\nMorlane.bat line 9: convprm ended with level 1; x.log "
            "was not replaced, the older file is kept\r\nconvprm said:\r\n  no room");

  testutil::WriteAll(bat, "@echo off\r\n\"/p/convprm\" -cmf c.cmf >c.log  \r\nrem\n\"/p/convprm\" -cmf c.cmf >c.log\n");
  EXPECT_EQ(BatchLineOf(bat, "\"/p/convprm\" -cmf c.cmf >c.log"), 2);
  EXPECT_EQ(BatchLineOf(bat, "\"/p/ulvo\""), 0);
}

}  // namespace

}  // namespace KX_TEST_FILE
