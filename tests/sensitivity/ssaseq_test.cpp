/*
 * Drives a sensitivity run from its first job to the saved results, with batches that end at once
 * and a test host in the place of the main window. A test fills the run's state with Quantities
 * and writes the data files the mode needs, then StartSSAJob starts a job and Finish waits for its
 * process and passes the exit code to SSAJobEnded, which starts the next job, reports a failure or
 * asks about saving. The later fixture skips the jobs and calls SaveSSAResults on ready-made
 * result files. Boxes and questions go to sinks that record them, so a test checks texts, order
 * and counts beside the files on disk.
 */
#include "sensitivity/ssaseq.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/workfiles.h"
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundations/msgsink.h"
#include "sensitivity/ssahost.h"
#include "sensitivity/ssajobs.h"
#include "support/readonly.h"
#include "support/testutil.h"
#include "sensitivity/sensstate.h"
#include "subs/rtcommit.h"

namespace kx {
namespace {

using testutil::ReadAll;
using testutil::WriteAll;

// Every job's batch "runs" and succeeds at once; a test makes a job fail by
// leaving its flag file behind, as a failing batch would.
[[maybe_unused]] const bool kInterpreter = (setenv("COMSPEC", "/bin/true", 1), true);

// The order of the members matters: work and home are built from root, and the two sinks capture
// this and write into msgs and asks, so they are declared after those vectors and are destroyed
// before them.
struct Seq : ::testing::Test {
  testutil::TempFolder root{"ssaseq"};
  std::string work = root.File("work"), home = root.File("home");
  TMainState st;
  ssatest::TestHost host;
  std::vector<MsgRequest> msgs;
  std::vector<AskRequest> asks;
  // What the question sink returns for each question. With No as the default, the question at the
  // end of a run ends it without saving, so a test that is about the jobs needs no result files.
  unsigned answer = kMbNo;
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
  ScopedAskSink ask{[this](const AskRequest& r) {
    asks.push_back(r);
    return answer;
  }};

  void SetUp() override {
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(home);
    st.WorkDir = work;
    st.HomeDir = home;
    st.ModelDir = root.File("model");
    st.SSAHelpFileName = "ssa.chm";
    st.HelpFileName = "morlane.chm";
    // Must not be 0: a start from the menu with 0 here is refused with "SimProgZKRelNo not set".
    SensState(st).SSA.SimProgZKRelNo = 90000;
    WriteAll(work + "/ssa1.cmf", "method = euler ;\n");
    WriteAll(work + "/ssashkv.lis", "Vary x = 10;CI UD\n");
    WriteAll(work + "/ssacshk.lis", "");
  }
  // Puts the run at its first step, as the set-up window and the quadrature choice would leave it.
  // Quantity slots are numbered from 1. The number of points is given and not worked out from n,
  // so a test can choose a short run; calling this again rewinds the state for another run.
  void Quantities(int n, int points) {
    SensState(st).SSA.VaryCount = n;
    SensState(st).SSA.QuadLetter = 's';
    for (int q = 1; q <= n; ++q) {
      SensState(st).SSA.VaryAmounts[q] = 1.0f;
      SensState(st).SSA.VaryDists[q] = 'u';
    }
    SensState(st).SSA.SSAPointCount = points;
    SensState(st).SSA.SSAPoint = 1;
    SensState(st).SSA.SSAStep = 1;
  }
  // Waits for the job in hand, then hands it to the timer's branch.
  void Finish(const std::function<void()>& beforeJudging = {}) {
    // Starts at -1 so that a job still running when the wait gives up is not judged with the 0 of
    // a success. The callback runs after the process has ended and before the judging, which is
    // where a test can leave a flag or log as if the batch had written it. When steps remain,
    // SSAJobEnded has started the next job by the time this returns, so one call accounts for one
    // job.
    int code = -1;
    kx::testutil::PollUntil([&] { return ProcessHasEnded(st.JobProcess, code); }, kx::testutil::kRunWaitMs);
    if (beforeJudging) beforeJudging();
    SSAJobEnded(st, host, code);
  }
};

// Shock mode has one job a point. With two points the first Finish moves SSAPoint from 1 to 2 and
// starts the second solve; the second Finish finds no point left, closes the wait window, enables
// the main window and asks about saving.
TEST_F(Seq, ShockModeTwoPointsThenSaving) {
  Quantities(1, 2);
  st.ModeChar = 's';
  WriteAll(work + "/sensanal.dat", " Shock x 1  * C 1 = 1.0 ; x\n");
  ASSERT_TRUE(StartSSAJob(st, host, MakeSSAJobArgs(st, host, 's'))) << st.ErrorText;
  EXPECT_EQ(st.JobKind, 4);
  EXPECT_FALSE(host.mainEnabled);
  Finish();
  EXPECT_EQ(SensState(st).SSA.SSAPoint, 2);
  // The question about saving may not come between two points.
  EXPECT_TRUE(asks.empty());
  Finish();
  EXPECT_EQ(host.labels, (std::vector<std::string>{"Calculating SSA Solution number 1",
                                                   "Calculating SSA Solution number 2"}));
  // Both jobs share one wait window; the second job changes the label alone.
  EXPECT_EQ(host.waitWindowsCreated, 1);
  EXPECT_TRUE(host.mainEnabled);
  EXPECT_FALSE(host.waitShown);
  // The sink's No ends the matter here: one question, and no box about choosing a name.
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].text.substr(0, 25), "All SSA Solve jobs ended.");
  EXPECT_EQ(host.helpFile, "morlane.chm");
  EXPECT_TRUE(msgs.empty());
}

// Stop ends a run in the main window's timer, without the host closing its
// wait window: the next run's first job still makes one.
TEST_F(Seq, ARunAfterAStoppedOneMakesItsWaitWindow) {
  // The first job is waited for but not judged, because SSAJobEnded would close the wait window
  // and so hide the case to be tested.
  Quantities(1, 2);
  st.ModeChar = 's';
  WriteAll(work + "/sensanal.dat", " Shock x 1  * C 1 = 1.0 ; x\n");
  ASSERT_TRUE(StartSSAJob(st, host, MakeSSAJobArgs(st, host, 's'))) << st.ErrorText;
  int code = -1;
  kx::testutil::PollUntil([&] { return ProcessHasEnded(st.JobProcess, code); }, kx::testutil::kRunWaitMs);
  host.mainEnabled = true;  // what the timer's Stop leaves
  // Back to point 1 of 2, so the next start is the first job of a new run and not a continuation.
  Quantities(1, 2);
  ASSERT_TRUE(StartSSAJob(st, host, MakeSSAJobArgs(st, host, 's'))) << st.ErrorText;
  // One window from the stopped run and one from this run. The count must still be 2 after both
  // points are finished, which shows that the making of a window hangs on the first job of a run
  // and not on every start.
  EXPECT_EQ(host.waitWindowsCreated, 2);
  EXPECT_FALSE(host.mainEnabled);
  Finish();
  Finish();
  EXPECT_EQ(host.waitWindowsCreated, 2);
}

// In parameter mode a point takes one job for each varied data file and then the solve. One file
// and two points give 2 * (1 + 1) = 4 jobs, in the order file, solve, file, solve.
TEST_F(Seq, ParameterModeJobOrder) {
  Quantities(1, 2);
  st.ModeChar = 'p';
  SensState(st).SSA.SSAFileCount = 1;
  // Ties the logical name ULVOPARM to the actual file on disk; the line in sensanal.dat below
  // refers to the file by the logical name alone.
  WriteAll(work + "/varyfnam.lis", "h ULVOPARM  " + root.File("ver/par.prm") + "\n");
  WriteAll(work + "/sensanal.dat", " Vary P 0 \\ 1  * C 1 = h PPPP ULVOPARM             ; P\n");
  WriteAll(work + "/parsai1.lis", "");
  ASSERT_TRUE(StartSSAJob(st, host, MakeSSAJobArgs(st, host, 'p'))) << st.ErrorText;
  // Three calls judge jobs 1 to 3 and so start jobs 2 to 4. All four labels are there while the
  // last solve is not yet judged, hence no question so far; the fourth call ends the run.
  for (int i = 0; i < 3; ++i) Finish();
  EXPECT_EQ(host.labels,
            (std::vector<std::string>{"Preparing data file ULVOPARM\r\nprior to SSA Solution number 1",
                                      "Calculating SSA Solution number 1",
                                      "Preparing data file ULVOPARM\r\nprior to SSA Solution number 2",
                                      "Calculating SSA Solution number 2"}));
  EXPECT_TRUE(asks.empty());
  Finish();
  EXPECT_EQ(asks.size(), 1u);
  EXPECT_EQ(host.waitWindowsCreated, 1);
}

// Four points are planned and the third fails. The run must stop there, show the log and give the
// main window back, without a question about saving results that are not complete.
TEST_F(Seq, SolveFailingAtPointThree) {
  Quantities(2, 4);
  st.ModeChar = 's';
  WriteAll(work + "/sensanal.dat", " Shock x 1  * C 1 = 1.0 ; x\n Shock x 2  * C 2 = 1.0 ; x\n");
  // A flag left from an earlier run does not fail point 1.
  WriteAll(work + "/ssasim1.flg", "Error from SSASIM1.BAT\n");
  ASSERT_TRUE(StartSSAJob(st, host, MakeSSAJobArgs(st, host, 's')));
  Finish();
  Finish();
  // The flag is written once the third process has ended. Written before the start it would prove
  // nothing, since a flag left from earlier does not count against a new job.
  Finish([&] {
    WriteAll(work + "/ssasim1.flg", "Error from SSASIM1.BAT\n");
    WriteAll(work + "/ssasim1.log", "Starting SSASIM1.BAT\n**** file ssasim.sl4 not created\n");
  });
  // Three labels out of four points: no job was started after the failure.
  EXPECT_EQ(host.labels.size(), 3u);
  // Two boxes, in this order: the number of the job that failed, with its help topic, then the
  // stage at which the analysis stopped.
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].text, "SSA job number 3 failed.");
  EXPECT_EQ(msgs[0].helpContext, 9024);
  EXPECT_EQ(msgs[1].text, "Error at SSA Job stage - see log window");
  EXPECT_EQ(host.errorLogs, (std::vector<std::string>{work + "/ssasim1.log"}));
  EXPECT_EQ(host.solvePageShown, 1);
  EXPECT_TRUE(host.mainEnabled);
  EXPECT_TRUE(asks.empty());
}

// A failure can show itself in three ways: an exit code other than 0, a log that is missing, or
// the flag file. The first two are tested here without a flag, and the last check shows that a log
// with neither sign of trouble passes.
TEST_F(Seq, InterpreterFailureWithoutFlagAndMissingLog) {
  Quantities(1, 2);
  st.ModeChar = 's';
  // No job was started, so the wait window is marked as shown by hand; otherwise the check that a
  // failure closes it would pass without testing anything.
  host.waitShown = true;
  WriteAll(work + "/ssasim1.log", "Starting SSASIM1.BAT\n");
  // The exit code 1 is enough to fail the job, although the batch left no flag and its log holds
  // no error.
  SSAJobEnded(st, host, 1);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_FALSE(host.waitShown);
  EXPECT_EQ(msgs[0].text, "SSA job number 1 failed.");
  EXPECT_EQ(host.errorLogs.size(), 1u);
  msgs.clear();
  std::filesystem::remove(work + "/ssasim1.log");
  // Without a log the job is taken as one that did not run at all. That has its own text and help
  // topic, and there is no log to load.
  EXPECT_FALSE(CheckSSAJob(st, host, "SSA Job", work + "/ssasim1.log"));
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "SSA Job failed to run");
  EXPECT_EQ(msgs[0].helpContext, 9797);
  // No flag: the job did not fail.
  msgs.clear();
  WriteAll(work + "/ssasim1.log", "ok\n");
  EXPECT_TRUE(CheckSSAJob(st, host, "SSA Job", work + "/ssasim1.log"));
  EXPECT_TRUE(msgs.empty());
}

// Morlane killed while Tolva put a point's moments in place: the next
// Solve's clean-up leaves no commit file behind that would stop every later
// analysis, and a job that fails says what its program said.
TEST_F(Seq, AKilledCommitIsClearedAndAFailedJobSaysWhy) {
  // The moments of point 1 are in place before BeginRunFiles, so they are what the run finds in
  // the folder and what the commit below sets out to replace.
  WriteAll(work + "/ssasim.m1", "point 1 moments\n");
  BeginRunFiles(st);
  // Tolva's commit, killed half way: the new moments under the name, the old
  // kept aside, the intent left.
  const std::string tok = ".kx00000000000000b1-";
  WriteAll(work + "/" + tok + "2.kxnew~", "point 2 moments\n");
  WriteAll(work + "/" + tok + "3.kxnew~", "counted\n");
  // A second name for the same file. The rename further down takes ssasim.m1 away from the old
  // moments, and this link is then what still holds them.
  std::filesystem::create_hard_link(work + "/ssasim.m1", work + "/" + tok + "4.kxold~");
  // The intent records the work folder by device and inode as well as by name, so both numbers are
  // read from the folder itself.
  struct stat ds{};
  ::stat(work.c_str(), &ds);
  CommitIntent in;
  in.id = std::string(32, 'e');
  in.copies = {IntentCopy{".", static_cast<std::uint64_t>(ds.st_dev), static_cast<std::uint64_t>(ds.st_ino),
                          tok + "1.kxcommit~"}};
  // Two steps: replace ssasim.m1, keeping the old file aside, and create ssasim.m1.counted, which
  // has no old file and so an empty aside name and id. The ids have to be taken before the rename
  // below: after it the first new file is gone from its temporary name and ssasim.m1 is another
  // file.
  in.steps = {IntentStep{tok + "2.kxnew~", "ssasim.m1", tok + "4.kxold~", FileIdOf(work + "/" + tok + "2.kxnew~"),
                         FileIdOf(work + "/ssasim.m1")},
              IntentStep{tok + "3.kxnew~", "ssasim.m1.counted", "", FileIdOf(work + "/" + tok + "3.kxnew~"), {}}};
  // Carries out the first step and not the second, which is the state a kill between the two would
  // leave: new moments under the name, while "counted" still has its temporary name.
  std::filesystem::rename(work + "/" + tok + "2.kxnew~", work + "/ssasim.m1");
  WriteAll(work + "/" + tok + "1.kxcommit~", FormatCommitIntent(in));
  ::chmod((work + "/" + tok + "1.kxcommit~").c_str(), 0600);
  // Killed: the run's note stays.
  st.RunFilesBefore = TWorkSnapshot{};
  WriteAll(work + "/cancel.flg", "");
  // An empty result means that the clean-up has nothing to complain of, even with a half-done
  // commit in the folder.
  EXPECT_TRUE(EmptyRunFiles(st).empty());
  // None of the four temporary files may remain, whether new, kept aside or the intent itself;
  // they share the prefix .kx, so the prefix is what is looked for.
  for (const auto& e : std::filesystem::directory_iterator(work))
    EXPECT_NE(e.path().filename().string().rfind(".kx", 0), 0u) << e.path();
  // The clean-up must not finish the commit by putting the second file under its final name.
  EXPECT_FALSE(std::filesystem::exists(work + "/ssasim.m1.counted"));
  std::string problem;
  // A later analysis settles old commits in the same folder. It has to succeed here, with the
  // problem text printed if it does not.
  EXPECT_TRUE(RecoverCommits(work, problem)) << problem;

  // The reason in the box, from the batch's error file.
  struct Case {
    // What the batch's error file holds. In the first case the text from the %% line is taken up
    // to the blank line, with leading blanks removed and line ends turned into \r\n, so "later
    // text" stays out. In the second the ERROR: line is preferred to the shell's complaint before
    // it, and its accented letters come through unchanged. The third has no such line, so the box
    // gets no reason and no file name.
    const char* err;
    std::string shown;  // after the first line
  } cases[] = {
      {"\n %% Unable to go on: a killed run left its results unfinished.\n The commit cannot be settled: "
       "'ssasim.m1.counted' is not there\n \n later text\n",
       "\r\n%% Unable to go on: a killed run left its results unfinished.\r\nThe commit cannot be settled: "
       "'ssasim.m1.counted' is not there\r\n(from " + work + "/ssasim1.err)"},
      {"kxcmd: line 4: cannot delete ssasim.log: Permission denied\nstarting\nERROR: no file \xc3\xa9t\xc3\xa9.har\n",
       "\r\nERROR: no file \xc3\xa9t\xc3\xa9.har\r\n(from " + work + "/ssasim1.err)"},
      {"all well\n", ""},
  };
  Quantities(1, 2);
  st.ModeChar = 's';
  WriteAll(work + "/ssasim1.log", "Starting SSASIM1.BAT\n");
  // The same job is judged three times with exit code 1; only the error file differs, so a
  // difference in the box comes from that file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    msgs.clear();
    WriteAll(work + "/ssasim1.err", c.err);
    SSAJobEnded(st, host, 1);
    // Looked up by its beginning, since a failure shows more than one box and the reason makes the
    // rest of the text vary. The whole text is compared afterwards, so anything extra after the
    // reason would be noticed.
    const auto box = std::find_if(msgs.begin(), msgs.end(), [](const MsgRequest& m) {
      return m.text.rfind("SSA job number 1 failed.", 0) == 0;
    });
    ASSERT_NE(box, msgs.end());
    EXPECT_EQ(box->text, "SSA job number 1 failed." + c.shown);
  }
}

// Adds what a finished run leaves in the work folder, a queue of names that plays the user in the
// save dialog, and a viewer program. Each result file holds its own name, so a copy under the
// wrong name or ending shows in its content.
struct Saving : Seq {
  std::string res = root.File("res");
  std::vector<std::string> names;
  void SetUp() override {
    // Comes first because it makes the work and home folders that the files below are written to.
    Seq::SetUp();
    std::filesystem::create_directories(res);
    for (const char* f : {"ssameans.sl4", "ssameans.sli", "ssameans.sol", "ssa-sd.sl4",
                          "ssa-sd.sli", "ssa-sd.sol"})
      WriteAll(work + "/" + f, std::string("content of ") + f);
    WriteAll(root.File("model.sin"), "#PARAMETERS\nvary A with B ;\n");
    WriteAll(work + "/ulvosim.cmf", "shock x = 1 ;\n");
    // Hands out the names in order, one for each time the dialog opens. With the queue empty it
    // returns false, the same as Cancel, so a save that asks too often ends instead of looping.
    host.saveName = [this](const std::string&, std::string& n) {
      if (names.empty()) return false;
      n = names.front();
      names.erase(names.begin());
      return true;
    };
    // A shell script in the place of the viewer. It writes its first argument to pellane.arg,
    // which shows both that the viewer was started and which file it was given.
    const std::string pel = home + "/pellane";
    WriteAll(pel, "#!/bin/sh\necho \"$1\" > \"" + root.File("pellane.arg") + "\"\n");
    ::chmod(pel.c_str(), 0755);
  }
  // The mode letter decides the wording of the report, "varying Shocks." for s and "varying
  // Parameters." for p. The report quotes the .sin and .cmf files, and the .sl4 is the original
  // simulation that the viewer lists before the means.
  bool Save(char mode) {
    return SaveSSAResults(st, host, mode, root.File("model.sin"), work + "/ulvosim.cmf",
                          work + "/ulvosim.sl4");
  }
  // The script's redirection makes the file before its line is written.
  std::string PellaneArg() {
    std::string arg;
    // Nothing here waits for the viewer to end, so its output is polled for. If it never comes the
    // result is an empty string and the caller's comparison fails. The newline that echo adds is
    // part of what is returned.
    kx::testutil::PollUntil([&] {
      arg = ReadAll(root.File("pellane.arg"));
      return !arg.empty();
    });
    return arg;
  }
};

TEST_F(Saving, NameEndingM1CopiesReportAndSequence) {
  answer = kMbYes;
  names = {res + "/runM1.SL4"};
  EXPECT_TRUE(Save('s'));
  EXPECT_EQ(ReadAll(res + "/runM1.SL4"), "content of ssameans.sl4");
  EXPECT_EQ(ReadAll(res + "/runM1.sli"), "content of ssameans.sli");
  EXPECT_EQ(ReadAll(res + "/runM1.sol"), "content of ssameans.sol");
  EXPECT_EQ(ReadAll(res + "/runsd.sl4"), "content of ssa-sd.sl4");
  EXPECT_EQ(ReadAll(res + "/runsd.sli"), "content of ssa-sd.sli");
  EXPECT_EQ(ReadAll(res + "/runsd.sol"), "content of ssa-sd.sol");
  // Compared whole, because the order counts: the names of the files, the summary from
  // ssashkv.lis, the sensitivity file, then the command file of the original simulation.
  EXPECT_EQ(ReadAll(res + "/runm1.srp"),
            "Report of Systematic Sensitivity Analysis varying Shocks.\n"
            "Solution file containing means is: " + res + "/runM1.SL4\n"
            "Solution file containing standard deviations is: " + res + "/runsd.sl4\n"
            "This report is: " + res + "/runm1.srp\n \n"
            "+++ Summary of the Variations (from Sensitivity Choice Form) +++\n"
            "Vary x = 10;CI UD\n"
            "+++ End of Summary of the Variations (from Sensitivity Choice Form) +++\n \n"
            "+++ The Sensitivity Information File used +++\n#PARAMETERS\nvary A with B ;\n"
            "+++ End of the Sensitivity Information File used +++\n \n"
            "+++ Command File for the Original Simulation Follows +++\nshock x = 1 ;\n"
            "+++ Command File for the Original Simulation Ends +++\n");
  // The viewer is given the saved copies, not the files in the work folder. The first line begins
  // with 3, the number of solution files listed after it.
  EXPECT_EQ(ReadAll(work + "/ssasim.seq"), "3 0\n" + work + "/ulvosim.sl4\n" + res +
                                               "/runM1.SL4\n" + res + "/runsd.sl4\n");
  EXPECT_EQ(PellaneArg(), work + "/ssasim.seq\n");
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_EQ(asks[1].text.substr(0, 43), "Do you want to look at the SSA results now?");
  // The hint about choosing a name is the one box; a failed copy would have added another.
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text.substr(0, 33), "Please choose the name for means.");
}

// Giving up on a name does not give up on viewing: the save returns true, copies nothing, and the
// viewer gets the means and deviations in the work folder.
TEST_F(Saving, WrongEndingSkipsSavingAndNoPellaneNoQuestion) {
  // Yes to saving, then No to "Name must end with ...", then Yes to Pellane.
  std::vector<unsigned> answers = {kMbYes, kMbNo, kMbYes};
  // Answers each question differently, which the fixture's single answer cannot do. One entry is
  // used up for each question, so the list must be at least as long as the number of questions
  // expected.
  ScopedAskSink scripted{[&](const AskRequest& r) {
    asks.push_back(r);
    unsigned a = answers.front();
    answers.erase(answers.begin());
    return a;
  }};
  names = {res + "/run.sl4"};
  EXPECT_TRUE(Save('p'));
  ASSERT_EQ(asks.size(), 3u);
  EXPECT_EQ(asks[1].text, "Name must end with \"M1.SL4\"\r\nDo you still want to save these results?");
  EXPECT_FALSE(std::filesystem::exists(res + "/run.sl4"));
  EXPECT_EQ(ReadAll(work + "/ssasim.seq"), "3 0\n" + work + "/ulvosim.sl4\n" + work +
                                               "/ssameans.sl4\n" + work + "/ssa-sd.sl4\n");
  EXPECT_EQ(PellaneArg(), work + "/ssasim.seq\n");
  // With the viewer gone, No to saving has to be the last question, since there is no program to
  // show the results with.
  std::filesystem::remove(home + "/pellane");
  asks.clear();
  answers = {kMbNo};
  EXPECT_TRUE(Save('p'));
  EXPECT_EQ(asks.size(), 1u);  // no viewer question
}

// The means are never offered the work folder; named there all the same,
// the warning's No asks for a name again, and means saved there after Yes
// are no longer among the files the next Solve removes.
TEST_F(Saving, TheWorkFolderIsNeverOfferedForTheMeans) {
  // The folder of the last save is set to the work folder, the one value that would make the
  // dialog open there if it were passed on unchanged.
  st.SaveDir = work;
  std::vector<std::string> dirs;
  host.saveName = [&](const std::string& dir, std::string& n) {
    dirs.push_back(dir);
    if (names.empty()) return false;
    n = names.front();
    names.erase(names.begin());
    return true;
  };
  // Yes to saving, No to the warning about the work folder, which opens the dialog a second time,
  // then Yes to the same warning for the same name.
  std::vector<unsigned> answers = {kMbYes, kMbNo, kMbYes, kMbNo};
  ScopedAskSink scripted{[&](const AskRequest& r) {
    asks.push_back(r);
    const unsigned a = answers.front();
    answers.erase(answers.begin());
    return a;
  }};
  std::filesystem::remove(home + "/pellane");
  names = {work + "/runm1.sl4", work + "/runm1.sl4"};
  // The means have to be written between these two calls to count as the run's own file; they were
  // in the folder before, and a file that was there and did not change would not belong to the
  // run.
  BeginRunFiles(st);
  WriteAll(work + "/ssameans.sl4", "means of the last point");
  EndRunFiles(st);
  EXPECT_TRUE(Save('s'));
  ASSERT_EQ(dirs.size(), 2u);
  for (const std::string& d : dirs) EXPECT_FALSE(InWorkFolder(st, d)) << d;
  ASSERT_EQ(asks.size(), 3u);
  EXPECT_EQ(asks[1].text, SaveInWorkText(st, work + "/runm1.sl4"));
  // Enter must not put the results in a folder that the next Solve cleans.
  EXPECT_EQ(asks[1].defaultButton, kMbNo);
  EXPECT_EQ(ReadAll(work + "/runm1.sl4"), "means of the last point");
  // The run's ssameans.sl4 goes, while the copies with the user's names stay, although they lie in
  // the same folder.
  EmptyRunFiles(st);
  EXPECT_FALSE(std::filesystem::exists(work + "/ssameans.sl4"));
  for (const char* kept : {"runm1.sl4", "runsd.sl4", "runm1.srp"})
    EXPECT_TRUE(std::filesystem::exists(work + "/" + kept)) << kept;
}

// One input of the deviations and one of the report are missing. The other copies must still be
// made, the report still written, and both faults told in a single box after the hint about the
// name.
TEST_F(Saving, FailedCopiesInOneBoxAndExistingTargetsKept) {
  answer = kMbYes;
  std::filesystem::remove(home + "/pellane");
  std::filesystem::remove(work + "/ssa-sd.sol");
  std::filesystem::remove(work + "/ulvosim.cmf");
  WriteAll(res + "/runsd.sol", "old sd");
  names = {res + "/runm1.sl4"};
  EXPECT_TRUE(Save('p'));
  // A missing source may not cost the user the file that already has the target's name, even after
  // a Yes to replacing it.
  EXPECT_EQ(ReadAll(res + "/runsd.sol"), "old sd");
  ASSERT_EQ(msgs.size(), 2u);
  // Inputs missing from the work folder: each with its reason; another name would not help.
  EXPECT_EQ(msgs[1].text, "Some SSA results could not be saved:\r\nCannot read file " + work +
                              "/ssa-sd.sol: No such file or directory\r\nCannot open file " + work +
                              "/ulvosim.cmf: No such file or directory (for the report)");
  EXPECT_EQ(ReadAll(res + "/runsd.sl4"), "content of ssa-sd.sl4");
  EXPECT_NE(ReadAll(res + "/runm1.srp").find("varying Parameters."), std::string::npos);
}

// The means named in a folder the user may not write: the box says which
// files and why, and asks for another name; the results stay in the work
// folder until saved, and a No leaves them there for the viewer.
TEST_F(Saving, AFailedSaveSaysWhyAndAsksForAnotherName) {
  std::filesystem::remove(home + "/pellane");
  const std::string locked = root.File("locked");
  std::filesystem::create_directories(locked);
  // Takes away the right to write for the length of the test. Where that cannot be done the test
  // stops at the assertion, since the copies would then succeed.
  testutil::ReadOnlyScope readOnly(locked);
  ASSERT_TRUE(readOnly.Ok());
  // First pass: the user accepts another name and the save succeeds there. Second pass: the user
  // says No and nothing is written.
  for (const bool another : {true, false}) {
    SCOPED_TRACE(another);
    asks.clear();
    msgs.clear();
    std::vector<unsigned> answers = {kMbYes, another ? kMbYes : kMbNo};
    ScopedAskSink scripted{[&](const AskRequest& r) {
      asks.push_back(r);
      // An unplanned question gets No and is still recorded, so it shows up in the count of
      // questions.
      const unsigned a = answers.empty() ? kMbNo : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      return a;
    }};
    names = {locked + "/runm1.sl4", res + "/againm1.sl4"};
    EXPECT_TRUE(Save('s'));
    ASSERT_GE(asks.size(), 2u);
    // Searched for because the hint about the name comes as a box too.
    const auto failed = std::find_if(msgs.begin(), msgs.end(), [](const MsgRequest& m) {
      return m.text.rfind("Some SSA results could not be saved:", 0) == 0;
    });
    ASSERT_NE(failed, msgs.end());
    EXPECT_EQ(failed->kind, MsgKind::Error);
    const std::string said = failed->text;
    EXPECT_EQ(said.rfind("Some SSA results could not be saved:\r\nCannot create file " + locked +
                             "/runm1.sl4: the folder is read-only\r\n",
                         0),
              0u)
        << said;
    EXPECT_NE(said.find("Cannot create file " + locked + "/runm1.srp: the folder is read-only\r\n"),
              std::string::npos);
    EXPECT_NE(said.find("\r\nThe results are still in the work folder " + work + "."), std::string::npos);
    EXPECT_EQ(said.find("[Txt"), std::string::npos);
    EXPECT_EQ(asks[1].text, "Choose another name for the SSA results?");
    EXPECT_EQ(asks[1].buttons, kMbYes | kMbNo);
    // Copies are made from the work folder and the originals are left alone, which is what allows
    // a second try under another name.
    EXPECT_EQ(ReadAll(work + "/ssameans.sl4"), "content of ssameans.sl4");
    if (another) {
      EXPECT_EQ(ReadAll(res + "/againm1.sl4"), "content of ssameans.sl4");
      EXPECT_EQ(ReadAll(res + "/againsd.sol"), "content of ssa-sd.sol");
      EXPECT_TRUE(std::filesystem::exists(res + "/againm1.srp"));
      EXPECT_EQ(asks.size(), 2u);
    } else {
      EXPECT_FALSE(std::filesystem::exists(res + "/againm1.sl4"));
      // Two names were queued and one is left, so the dialog opened once.
      EXPECT_EQ(names.size(), 1u);  // not asked again
    }
    // Emptied so that the second pass does not find the first pass's againm1.sl4, which would
    // break its check that nothing was saved.
    std::filesystem::remove_all(res);
    std::filesystem::create_directories(res);
  }
}

// The dialog asks only about the means; the deviations and report of an
// earlier save beside them are named, and No asks for another name.
TEST_F(Saving, FilesBesideTheMeansAreReplacedOnlyAfterAsking) {
  // Without the viewer the questions are just the one about saving and the one about replacing.
  std::filesystem::remove(home + "/pellane");
  WriteAll(res + "/oldsd.sl4", "kept deviations");
  WriteAll(res + "/oldm1.srp", "kept report");
  std::vector<unsigned> answers = {kMbYes, kMbNo};
  ScopedAskSink scripted{[&](const AskRequest& r) {
    asks.push_back(r);
    const unsigned a = answers.front();
    answers.erase(answers.begin());
    return a;
  }};
  // With "oldm1.sl4" the stem is "old", so oldsd.sl4 and oldm1.srp are in the way. The second name
  // has no such neighbours and brings no further question.
  names = {res + "/oldm1.sl4", res + "/newm1.sl4"};
  EXPECT_TRUE(Save('s'));
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_EQ(asks[1].text, "These files exist and will be replaced:\r\n" + res + "/oldsd.sl4\r\n" + res +
                              "/oldm1.srp\r\nReplace them?");
  EXPECT_EQ(asks[1].defaultButton, kMbNo);
  // The question comes before the first copy: after No both old files are as they were and not
  // even the means have been written under the refused name.
  EXPECT_EQ(ReadAll(res + "/oldsd.sl4"), "kept deviations");
  EXPECT_EQ(ReadAll(res + "/oldm1.srp"), "kept report");
  EXPECT_FALSE(std::filesystem::exists(res + "/oldm1.sl4"));
  EXPECT_EQ(ReadAll(res + "/newsd.sl4"), "content of ssa-sd.sl4");
}

}  // namespace
}  // namespace kx

