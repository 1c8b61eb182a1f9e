// Batch files written by the job-line writers run stand-in console programs
// through kxcmd, started and polled as the windowed programs do.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundations/joblines.h"
#include "foundations/jxutil.h"
#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "platform/process.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace fs = std::filesystem;

namespace {

// Reads in binary so that line ends compare byte for byte. A missing file gives an empty string,
// just as an empty file does, so tests that care about the difference ask fs::exists as well.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream is closed at the end of the statement, so the text is in the file before a
// later RunBatch starts a process that reads it. An older file of that name is emptied first.
void WriteAll(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class BatchJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer that ends with them;
    // root_ is taken from the buffer afterwards.
    std::string tmpl = ::testing::TempDir() + "batchjobXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // The spaces here and the space and parentheses in the model folder make these paths depend on
    // right quoting in the batch lines.
    work_ = root_ / "work dir";
    home_ = root_ / "home";
    model_ = root_ / "model (v1)";
    fs::create_directories(work_);
    fs::create_directories(home_);
    fs::create_directories(model_);
    // The links have no suffix, while Sim(), Pexo() and Tolva() name .exe files, so a run works
    // only if kxcmd finds the program without it. All three lead to one stub, which tells its
    // roles apart by the name it was started under.
    for (const char* n : {"pexoa", "tolva"}) fs::create_symlink(KXSTUB_PATH, home_ / n);
    fs::create_symlink(KXSTUB_PATH, model_ / "ulvo");
  }
  void TearDown() override {
    // With an error code, remove_all does not throw out of TearDown when something cannot be
    // removed.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string Sim() const { return (model_ / "ulvo.exe").string(); }
  std::string Pexo() const { return (home_ / "pexoa.exe").string(); }
  std::string Tolva() const { return (home_ / "tolva.exe").string(); }

  // The simulation batch of one quadrature point, as the sensitivity analysis
  // writes it.
  void WriteSimBatch() {
    // A failed ASSERT in here leaves only this method; the calling test goes on to run whatever
    // batch file there is.
    TextFile f;
    std::string err;
    ASSERT_TRUE(TxtCreate(f, (work_ / "ssasim1.bat").string(), err)) << err;
    ASSERT_TRUE(ChangeDirBat(f, work_.string(), err)) << err;
    // The flag is written first and deleted only after :tolvaok, so a job that leaves early by any
    // route keeps it. The log line after it uses a single >, which starts a fresh log when a test
    // runs the job again in the same folder.
    f.WriteLine("echo Error from SSASIM1.BAT > ssasim1.flg");
    f.WriteLine("echo Starting SSASIM1.BAT > ssasim1.log");
    for (const char* n : {"ssasim.sl4", "ssasim.slf", "ssasim.log", "pexo.log", "tolva.log"})
      f.WriteLine(std::string("del ") + n);
    // After the label come the main log, the output the step must produce, the step's own log and
    // its answers file. The step's log is appended to the main log and then deleted.
    ASSERT_TRUE(WriteBatchJobStep(f, "sti", Sim(), "simok", "ssasim1.log", "ssasim.sl4", "ssasim.log",
                                  "ssasim.sti"));
    ASSERT_TRUE(WriteBatchJobStep(f, "sti", Pexo(), "pexook", "ssasim1.log", "ssasim.slf", "pexo.log",
                                  "pexo.sti"));
    // The error file exists before the run and Tolva has to remove it: a Tolva that does nothing
    // counts as failed, even with exit code 0.
    f.WriteLine("echo TOLVA Error > tolva.err");
    ASSERT_TRUE(WriteRunProgLines(f, "sti", Tolva(), "ssasim1.log", "tolva.log", "tolva.sti"));
    // With tolva.err gone, control goes to :tolvaok5, where an exit code of 1 or more still leads
    // to :error; otherwise it falls through to :tolvaok and the flag is deleted. With tolva.err
    // left, the message goes to the main log first, then :error.
    for (const char* l : {"if exist tolva.err goto tolvaerr", "goto tolvaok5", ":tolvaerr",
                          "echo **** TOLVA ran with an error >> ssasim1.log", "goto error", ":tolvaok5",
                          "if errorlevel 1 goto error", ":tolvaok", "del ssasim1.flg", "goto end",
                          ":error", "echo Error from SSASIM1.BAT", "goto end", ":end"})
      f.WriteLine(l);
    ASSERT_TRUE(TxtClose(f, err)) << err;
  }

  // Starts the interpreter on a batch file in the work folder and polls it
  // until it ends; gives its exit code.
  int RunBatch(const std::string& bat) {
    // The switch is only checked here; the call below passes its own "/c" as a separate argument,
    // without the trailing space.
    std::string sw;
    GetComspecSwitch(false, sw);
    EXPECT_EQ(sw, "/c ");
    ChildProcess child;
    int errorCode = 0;
    std::string path = (work_ / bat).string();
    // The child starts in root_, not in the work folder, so a batch file reaches its files only
    // through its own change of folder.
    if (!SpawnChild(ChildKind::Computation, std::string(KXCMD_PATH), {"kxcmd", "/c", path}, root_.string(), child, errorCode)) {
      ADD_FAILURE() << "kxcmd did not start: " << errorCode;
      return -1;
    }
    // Exit codes here run from 0 to 255, so -1 can match no expectation if the child's code is not
    // obtained.
    int code = -1;
    kx::testutil::PollUntil([&] { return ChildHasEnded(child.handle, &code); }, kx::testutil::kRunWaitMs);
    return code;
  }

  // Builds the part of the main log that one completed run adds. Lines written by echo end in a
  // space, because the blank before >> belongs to the echoed text; the three lines the stub writes
  // itself have none.
  std::string RunOf(const std::string& prog, const std::string& stem, const std::string& sti,
                    int code = 0) const {
    std::string q = QuoteIfNeeded(prog);
    return "** Starting run of " + q + " \nLog of " + stem + "\nAnswers from " + sti +
           "\nExit code " + std::to_string(code) + "\n** End of run of " + q + " \n";
  }

  fs::path root_, work_, home_, model_;
};

TEST_F(BatchJobTest, AllStepsSucceed) {
  WriteSimBatch();
  // Answers files steer the stub: "out" makes it write the file named on the next line, "exit"
  // sets its exit code, and "dro" removes the file named after it.
  WriteAll(work_ / "ssasim.sti", "cmf\nout\nssasim.sl4\n");
  WriteAll(work_ / "pexo.sti", "cum\n \nout\nssasim.slf\n");
  WriteAll(work_ / "tolva.sti", "dro\ntolva.err\n \n");
  WriteAll(work_ / "ssasim.sl4", "old result");  // deleted before the run
  EXPECT_EQ(RunBatch("ssasim1.bat"), 0);
  EXPECT_FALSE(fs::exists(work_ / "ssasim1.flg"));
  EXPECT_FALSE(fs::exists(work_ / "tolva.err"));
  EXPECT_FALSE(fs::exists(work_ / "pexo.log"));  // appended, then deleted
  EXPECT_EQ(ReadAll(work_ / "ssasim.sl4"), "output of ulvo\n");
  EXPECT_EQ(ReadAll(work_ / "ssasim1.log"), "Starting SSASIM1.BAT \n" + RunOf(Sim(), "ulvo", "ssasim.sti") +
                                                RunOf(Pexo(), "pexoa", "pexo.sti") +
                                                RunOf(Tolva(), "tolva", "tolva.sti"));
}

TEST_F(BatchJobTest, LinesThatWouldRunInTheWrongFolderNeverRun) {
  // A no-break space before cd, a zero-width one, and a folder that is not there.
  fs::create_directories(work_ / "sub");
  // The literals are split because a hex escape takes in all hex digits that follow: in "\xA0cd"
  // the c and d would become part of the number.
  const std::string lines[] = {"\xC2\xA0" "cd sub", "\xE2\x80\x8B" "cd sub", "cd /d missing"};
  for (const std::string& cd : lines) {
    SCOPED_TRACE(cd);
    WriteAll(work_ / "job.bat", "cd \"" + work_.string() + "\"\n" + cd + "\r\necho here > where.txt\r\n" +
                                    "\"" + Tolva() + "\" -sti tolva.sti > tolva.out\r\n");
    EXPECT_EQ(RunBatch("job.bat"), 1);
    // The three folders are where output could land: work_ if the bad line were skipped, sub if
    // the odd space were taken as a plain one, root_ if no change of folder took effect.
    for (const fs::path& d : {work_, work_ / "sub", root_}) {
      EXPECT_FALSE(fs::exists(d / "where.txt")) << d;
      EXPECT_FALSE(fs::exists(d / "tolva.out")) << d;
    }
  }
}

TEST_F(BatchJobTest, FailingProgramStopsTheChainWithItsExitCode) {
  for (int code : {1, 2, 3, 127, 255}) {
    WriteSimBatch();
    // The expected output is written too, so the exit code alone has to stop the chain.
    WriteAll(work_ / "ssasim.sti", "out\nssasim.sl4\nexit\n" + std::to_string(code) + "\n");
    // Pexo's answers would create ssasim.slf, so its absence at the end shows that the second step
    // was not reached.
    WriteAll(work_ / "pexo.sti", "out\nssasim.slf\n");
    EXPECT_EQ(RunBatch("ssasim1.bat"), code);
    EXPECT_EQ(ReadAll(work_ / "ssasim1.flg"), "Error from SSASIM1.BAT \n") << code;
    EXPECT_EQ(ReadAll(work_ / "ssasim1.log"),
              "Starting SSASIM1.BAT \n" + RunOf(Sim(), "ulvo", "ssasim.sti", code));
    EXPECT_FALSE(fs::exists(work_ / "ssasim.slf"));  // later steps never ran
  }
}

TEST_F(BatchJobTest, MissingOutputIsReportedInTheMainLog) {
  WriteSimBatch();
  WriteAll(work_ / "ssasim.sti", "out\nssasim.sl4\n");
  WriteAll(work_ / "pexo.sti", "cum\n");  // runs fine, writes nothing
  // The job fails with exit code 0, since Pexo itself ended well and the lines after it leave that
  // code alone. A caller has to look at the flag file to learn of the failure.
  EXPECT_EQ(RunBatch("ssasim1.bat"), 0);
  EXPECT_TRUE(fs::exists(work_ / "ssasim1.flg"));
  EXPECT_EQ(ReadAll(work_ / "ssasim1.log"),
            "Starting SSASIM1.BAT \n" + RunOf(Sim(), "ulvo", "ssasim.sti") + RunOf(Pexo(), "pexoa", "pexo.sti") +
                "**** file ssasim.slf not created by PEXOA \n");
}

TEST_F(BatchJobTest, ProgramThatNeverStartsLeavesThePlaceholder) {
  fs::remove(home_ / "pexoa");
  WriteSimBatch();
  WriteAll(work_ / "ssasim.sti", "out\nssasim.sl4\n");
  // 9009 does not fit in eight bits. Its low byte would be 49 (9009 - 35 * 256), so 255 shows that
  // the code is capped, not cut off.
  EXPECT_EQ(RunBatch("ssasim1.bat"), 255);  // cmd's 9009, as far as an exit code goes
  EXPECT_TRUE(fs::exists(work_ / "ssasim1.flg"));
  std::string q = Pexo();
  // The "did not produce" line stands where the program's own three log lines would be, between
  // the usual start and end lines.
  EXPECT_EQ(ReadAll(work_ / "ssasim1.log"), "Starting SSASIM1.BAT \n" + RunOf(Sim(), "ulvo", "ssasim.sti") +
                                                "** Starting run of " + q + " \n** " + q +
                                                " did not produce pexo.log \n** End of run of " + q +
                                                " \n**** file ssasim.slf not created by PEXOA \n");
}

TEST_F(BatchJobTest, TolvaLeavingItsErrorFileFailsTheJob) {
  WriteSimBatch();
  WriteAll(work_ / "ssasim.sti", "out\nssasim.sl4\n");
  WriteAll(work_ / "pexo.sti", "out\nssasim.slf\n");
  WriteAll(work_ / "tolva.sti", "no dro answer\n");
  EXPECT_EQ(RunBatch("ssasim1.bat"), 0);
  EXPECT_TRUE(fs::exists(work_ / "ssasim1.flg"));
  std::string log = ReadAll(work_ / "ssasim1.log");
  const std::string tail = RunOf(Tolva(), "tolva", "tolva.sti") + "**** TOLVA ran with an error \n";
  // Stops the test on a short log; otherwise the unsigned subtraction below would wrap round and
  // substr would throw.
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(BatchJobTest, OutputThatCannotBeDeletedStopsBeforeTheRun) {
  WriteSimBatch();
  fs::create_directories(work_ / "ssasim.sl4");  // del leaves a folder alone
  // The answers name another file, so a run that started in spite of the folder would leave x.sl4
  // behind.
  WriteAll(work_ / "ssasim.sti", "out\nx.sl4\n");
  EXPECT_EQ(RunBatch("ssasim1.bat"), 1);
  EXPECT_EQ(ReadAll(work_ / "ssasim1.log"),
            "Starting SSASIM1.BAT \n"
            "**** Could not delete pre-existing ssasim.sl4 \n"
            "**** Is it open in some other program ?  \n"
            "**** If so, close it and rerun this job.  \n");
  EXPECT_FALSE(fs::exists(work_ / "x.sl4"));
}

// A bar would be a pipe and a plus would join files in copy: such names are
// quoted, and the step runs.
TEST_F(BatchJobTest, NamesWithABarOrAPlusAreQuotedAndRun) {
  TextFile f;
  std::string err;
  ASSERT_TRUE(TxtCreate(f, (work_ / "bar.bat").string(), err)) << err;
  ASSERT_TRUE(ChangeDirBat(f, work_.string(), err)) << err;
  ASSERT_TRUE(WriteBatchJobStep(f, "sti", Sim(), "simok", "main.log", "a|b.sl4", "sim+1.log", "sim.sti"));
  // A step that fails jumps to :error, which the writer of the batch file has to supply; here it
  // leaves a file the test can look for.
  for (const char* l : {"goto end", ":error", "echo failed > failed.flg", ":end"}) f.WriteLine(l);
  ASSERT_TRUE(TxtClose(f, err)) << err;
  WriteAll(work_ / "sim.sti", "out\na|b.sl4\n");
  EXPECT_EQ(RunBatch("bar.bat"), 0);
  EXPECT_EQ(ReadAll(work_ / "a|b.sl4"), "output of ulvo\n");
  EXPECT_FALSE(fs::exists(work_ / "failed.flg"));
  EXPECT_FALSE(fs::exists(work_ / "sim+1.log"));  // appended to the main log, then deleted
  EXPECT_NE(ReadAll(work_ / "main.log").find("Log of ulvo"), std::string::npos);
}

TEST_F(BatchJobTest, UnknownLineIsRefusedBeforeAnythingRuns) {
  // The unknown line comes second, yet first.txt must not appear, so the whole file has to be
  // checked before its first line runs. With no cd in it, the echo would have written to root_.
  WriteAll(work_ / "odd.bat", "echo first > first.txt\nset ZKDIR=/x\n");
  EXPECT_EQ(RunBatch("odd.bat"), 1);
  EXPECT_FALSE(fs::exists(root_ / "first.txt"));
  EXPECT_FALSE(fs::exists(work_ / "first.txt"));
}

// The simulation batch of the front end: report run, checked jobs, flag files
// and the copies into the saved-simulations folder.
class RunBatchFileTest : public BatchJobTest {
 protected:
  // Writes three jobs: a report run whose exit code is not tested, then the shocks and the main
  // model, each followed by a jump to its own error label. Copies into the saved folder come only
  // after both have passed.
  void WriteMorlaneBat() {
    TextFile f;
    std::string err;
    ASSERT_TRUE(TxtCreate(f, (work_ / "Morlane.bat").string(), err)) << err;
    ASSERT_TRUE(vyChangeDirBat(f, work_.string(), err)) << err;
    std::string save = QuoteIfNeeded((root_ / "Save Sims" / "sim1.*").string());
    std::string prog = QuoteIfNeeded(Sim());
    // The elements of this braced list must all have one type for the loop to deduce it, so plain
    // literals are wrapped in std::string beside the concatenated ones.
    for (const std::string& l :
         {"del " + save, std::string("del ulvo.rpt"), std::string("REM Next (Rpt) job will end with an error...but that is normal."),
          prog + " -sti Ulvorpt.sti >rpt.log", "del " + save,
          std::string("if exist cancel.flg goto endbat"), prog + " -cmf Shocks.cmf >shocks.log",
          std::string("if errorlevel 1 goto error1"), std::string("if exist cancel.flg goto endbat"),
          prog + " -cmf sim1.cmf -los sim1.log", std::string("if errorlevel 1 goto error3"),
          "copy sim1.cmf " + QuoteIfNeeded((root_ / "Save Sims").string()),
          "copy sim1.log " + QuoteIfNeeded((root_ / "Save Sims").string()),
          "copy gdata.upd " + QuoteIfNeeded((root_ / "Save Sims" / "sim1.upd").string()),
          std::string("goto endbat"), std::string(":error1"),
          std::string("echo error while running the shocks module >Shocks.flg"), std::string("goto endbat"),
          std::string(":error3"), std::string("echo error while running the main model >Ulvo.flg"),
          std::string("goto endbat"), std::string(":endbat")})
      f.WriteLine(l);
    ASSERT_TRUE(TxtClose(f, err)) << err;
  }
};

TEST_F(RunBatchFileTest, SuccessCopiesIntoSaveSims) {
  fs::create_directories(root_ / "Save Sims");
  WriteAll(root_ / "Save Sims" / "sim1.old", "stale");
  WriteMorlaneBat();
  // The report run ends with code 1 as the batch expects; the job still ends with 0 because the
  // later runs set the code anew.
  WriteAll(work_ / "Ulvorpt.sti", "RPT\nulvo.rpt\nexit\n1\n");
  WriteAll(work_ / "Shocks.cmf", "out\nshocks.har\n");
  WriteAll(work_ / "sim1.cmf", "out\ngdata.upd\n");
  EXPECT_EQ(RunBatch("Morlane.bat"), 0);
  EXPECT_EQ(ReadAll(work_ / "ulvo.rpt"), "[Result]\nStatus = error\n");
  EXPECT_EQ(ReadAll(work_ / "rpt.log"), "ulvo started\n");
  EXPECT_EQ(ReadAll(work_ / "shocks.log"), "ulvo started\n");
  EXPECT_EQ(ReadAll(work_ / "sim1.log"), "Log of ulvo\nAnswers from sim1.cmf\nExit code 0\n");
  EXPECT_FALSE(fs::exists(root_ / "Save Sims" / "sim1.old"));
  EXPECT_EQ(ReadAll(root_ / "Save Sims" / "sim1.cmf"), "out\ngdata.upd\n");
  EXPECT_TRUE(fs::exists(root_ / "Save Sims" / "sim1.log"));
  // The copy of gdata.upd names a full target and so changes the file's name, while the other two
  // name only the folder and keep theirs.
  EXPECT_EQ(ReadAll(root_ / "Save Sims" / "sim1.upd"), "output of ulvo\n");
  EXPECT_FALSE(fs::exists(work_ / "Shocks.flg"));
  EXPECT_FALSE(fs::exists(work_ / "Ulvo.flg"));
}

TEST_F(RunBatchFileTest, FailedJobLeavesItsFlagFile) {
  fs::create_directories(root_ / "Save Sims");
  WriteMorlaneBat();
  WriteAll(work_ / "Ulvorpt.sti", "RPT\nulvo.rpt\n");
  WriteAll(work_ / "Shocks.cmf", "exit\n4\n");
  WriteAll(work_ / "sim1.cmf", "out\ngdata.upd\n");
  // The 4 from the shocks run passes "if errorlevel 1", which holds for 1 and above, and is still
  // the job's exit code after the echo and the goto.
  EXPECT_EQ(RunBatch("Morlane.bat"), 4);
  EXPECT_EQ(ReadAll(work_ / "Shocks.flg"), "error while running the shocks module \n");
  EXPECT_FALSE(fs::exists(work_ / "sim1.log"));
  EXPECT_FALSE(fs::exists(root_ / "Save Sims" / "sim1.cmf"));
}

TEST_F(RunBatchFileTest, CancelFlagSkipsTheJobs) {
  // Save Sims is not created here, so the two del lines meet a missing folder and must not stop
  // the job.
  WriteMorlaneBat();
  WriteAll(work_ / "Ulvorpt.sti", "RPT\nulvo.rpt\n");
  WriteAll(work_ / "cancel.flg", "");
  EXPECT_EQ(RunBatch("Morlane.bat"), 0);
  // The first look at cancel.flg comes after the report run, so that run still takes place and
  // only the later jobs are skipped.
  EXPECT_TRUE(fs::exists(work_ / "ulvo.rpt"));
  EXPECT_FALSE(fs::exists(work_ / "shocks.log"));
  EXPECT_FALSE(fs::exists(work_ / "Shocks.flg"));
}

}  // namespace

}  // namespace KX_TEST_FILE
