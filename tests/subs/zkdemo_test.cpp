// Runs the small console program on the library end to end: from the terminal and
// from stored-input files, with logs, SIF, report files, help and bad input.
#include <sys/wait.h>

#include <sstream>

#include "support/testutil.h"
#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

// What one run of the program left behind. A code of -1 means that it did not end by a normal
// exit.
struct DemoRun {
  int code = -1;
  std::string out;
};

class ZkdemoTest : public ZkFixture {
 protected:
  // Runs the program once in the fixture's directory, with input as its standard input. Both args
  // and env are pasted into a shell command, so args may carry shell quoting and env must end in a
  // blank, as in "ZKDEMO_OWNMENU=1 ". The caller checks the exit code and the output; the error
  // stream is checked here for each run.
  DemoRun Demo(const std::string& args, const std::string& input, const std::string& env = "") {
    Write("in.txt", input);
    // A program waiting for input that never comes would hang the suite, so timeout ends it after
    // the limit, converted from milliseconds to seconds, and kills it 5 seconds later if it is
    // still there.
    std::string cmd = env + "timeout -k 5 " + std::to_string(kx::testutil::kRunWaitMs / 1000) + " '" + ZKDEMO_PATH + "' " + args + " < in.txt > out.txt 2> err.txt";
    int rc = std::system(cmd.c_str());
    DemoRun r;
    // std::system gives a wait status, not an exit code, so the code has to be unpacked; a shell
    // ended by a signal has none.
    r.code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = Slurp("out.txt");
    // Nothing on the error stream but, after a failure, what the terminal
    // was told again (standard output may go where nobody sees it): no
    // sanitizer report, no stray message.
    const std::string err = Slurp("err.txt");
    if (r.code == 0) {
      EXPECT_EQ(err, "") << args;
    }
    std::istringstream lines(err);
    // An empty line passes, since find("") succeeds at position 0; a line with text must also
    // occur in the standard output.
    for (std::string line; std::getline(lines, line);)
      EXPECT_NE(r.out.find(line), std::string::npos) << args << ": " << line;
    return r;
  }
  // The formatter breaks a long line where the names in it make it long.
  static bool Has(const std::string& text, const std::string& piece) { return testutil::HasWrapped(text, piece); }
  // The program prints full path names, so expected texts are built from the fixture's directory
  // and the short name.
  std::string Full(const std::string& name) const { return (std::filesystem::path(dir_) / name).string(); }
  // Temporary logs are recognised by a name starting with "zkx" in the current directory; rfind
  // with position 0 is a starts-with test.
  static bool NoTempLogs() {
    for (auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().rfind("zkx", 0) == 0) return false;
    return true;
  }
};

TEST_F(ZkdemoTest, TerminalRunWithTheMenu) {
  // The empty first line leaves the option menu, 3 is the number of integers, and 1 + 2 + 3 gives
  // the 6 checked below.
  DemoRun r = Demo("", "\n3\n1 2 3\nok\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "  KALDREX OPTIONS")) << r.out;
  EXPECT_TRUE(Has(r.out, "   --> indicates") || Has(r.out, "( --> indicates those in effect )"));
  EXPECT_TRUE(Has(r.out, " <ZKDEMO    Version 1.01      December 2026>"));
  EXPECT_TRUE(Has(r.out, "  This program accesses some of the routines in the KALDREX software release"));
  EXPECT_TRUE(Has(r.out, " <KALDREX  Release 10.0-001    April 2009>"));
  EXPECT_TRUE(Has(r.out, "  Current directory is: " + std::string(dir_)));
  EXPECT_TRUE(Has(r.out, "  Fortran compiler = IF32   version"));
  EXPECT_TRUE(Has(r.out, "  Operating system is Linux "));
  EXPECT_TRUE(Has(r.out, "  The sum is 6."));
  EXPECT_TRUE(Has(r.out, "  (The program has completed without error.)"));
  EXPECT_TRUE(Has(r.out, "  Total elapsed time is: "));
  EXPECT_TRUE(NoTempLogs());
}

TEST_F(ZkdemoTest, LogAndReportChosenInTheMenu) {
  // The names follow their options as separate answers: "log" then "run.log", "rpt" then
  // "run.rpt". The empty line ends the menu, and "4,5" shows that a comma separates integers as a
  // blank does.
  DemoRun r = Demo("", "log\nrun.log\nrpt\nrun.rpt\n\n2\n4,5\nok\n");
  EXPECT_EQ(r.code, 0) << r.out;
  std::string log = Slurp("run.log");
  // The log starts with the temporary log's header and holds what came before LOG.
  EXPECT_EQ(log.find("\n This KALDREX log file was created at "), 1u) << log;
  EXPECT_TRUE(Has(log, "  KALDREX OPTIONS"));
  EXPECT_TRUE(Has(log, " Sending output to a log file (and the terminal)"));
  EXPECT_TRUE(Has(log, "  The sum is 9."));
  EXPECT_TRUE(Has(log, " This run ended at "));
  EXPECT_FALSE(Has(log, "$$$XYXYXY$$$"));
  EXPECT_TRUE(Has(r.out, NamedFileLines("Output has also been written to log file", Full("run.log"))));
  std::string rpt = Slurp("run.rpt");
  std::string expected = "[Result]\nZKVer Large = 100010\nPRVer Integer = 10100\nFortran compiler = IF32\n"
                         "Release = 10.0-001    April 2009>\nLog file = " + Full("run.log") + "\n";
  // Just the start of the report is compared exactly, which also fixes the order of these lines.
  // 10100 is the version number that main passes to ZKSTRT.
  EXPECT_EQ(rpt.substr(0, expected.size()), expected) << rpt;
  EXPECT_TRUE(Has(rpt, "\nCurrent directory known = yes\nCurrentDirectory = " + std::string(dir_) + "\n"));
  EXPECT_TRUE(Has(rpt, "\nFull path name of EXE known = yes\nFull path name of EXE = "));
  EXPECT_TRUE(Has(rpt, "\nInternal error = no\nStatus = ok\n"));
  EXPECT_TRUE(NoTempLogs());
}

TEST_F(ZkdemoTest, StoredInputWithLogOnly) {
  // "2*5" stands for two fives, so the line gives 1, 5, 5 and the sum 11; the text after "!" is a
  // comment.
  Write("job.sti", "rpt\njob.rpt\n\n3\n1 2*5 ! the rest\nok\n");
  // "%sti" takes its name from the stored-input file, so the log is job.log. Terminal input is
  // empty, which proves that each answer came from job.sti.
  DemoRun r = Demo("-sti job.sti -lon %sti", "");
  EXPECT_EQ(r.code, 0) << r.out;
  std::string log = Slurp("job.log");
  EXPECT_TRUE(Has(log, " (Processing command line options.)"));
  EXPECT_TRUE(Has(log, " Sending output just to a log file"));
  EXPECT_TRUE(Has(log, " Taking inputs from a Stored-input file"));
  EXPECT_TRUE(Has(log, "  The sum is 11."));
  // Log only until the stop: the terminal sees the summary but not the run.
  EXPECT_FALSE(Has(r.out, "The sum is"));
  EXPECT_TRUE(Has(r.out, "  (The program has completed without error.)"));
  EXPECT_TRUE(Has(log, "  (The program has completed without error.)"));
  std::string rpt = Slurp("job.rpt");
  EXPECT_TRUE(Has(rpt, "\nSTI file = " + Full("job.sti") + "\n")) << rpt;
  EXPECT_TRUE(Has(rpt, "\nLog file = " + Full("job.log") + "\n")) << rpt;
  EXPECT_TRUE(Has(rpt, "Status = ok"));
  EXPECT_TRUE(NoTempLogs());
}

TEST_F(ZkdemoTest, SilentRunWritesNothingToTheTerminal) {
  Write("job.sti", "\n3\n1 2 3\nok\n");
  // The key is accepted in upper case too. With -los even the closing summary stays off the
  // terminal, unlike -lon, so the output must be completely empty.
  DemoRun r = Demo("-STI job.sti -los quiet.log", "");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  std::string log = Slurp("quiet.log");
  EXPECT_TRUE(Has(log, "  The sum is 6."));
  EXPECT_TRUE(Has(log, "  (The program has completed without error.)"));
  // The log does not mention itself, as nobody at the terminal is there to be told.
  EXPECT_FALSE(Has(log, "Output has also been written to log file"));
}

TEST_F(ZkdemoTest, LogNameFromTheStoredInputSuffix) {
  Write("job.sti", "\n1\n7\nok\n");
  // "#sti" is replaced by the stored-input name without its suffix, giving job.lg2. The single
  // quotes keep the shell from taking "#" as the start of a comment.
  DemoRun r = Demo("-sti job.sti -log '#sti.lg2'", "");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(Slurp("job.lg2"), "  The sum is 7."));
  EXPECT_TRUE(Has(r.out, "  The sum is 7."));
}

TEST_F(ZkdemoTest, SifRecordsTheAnswersForABatchRerun) {
  DemoRun r = Demo("", "sif\nrun.sif\n\n2\n3 4 ! two values\nok\n");
  EXPECT_EQ(r.code, 0) << r.out;
  // The SIF starts with a "bat" line, so that a rerun goes in batch. The "sif" answer and the file
  // name are not recorded, the empty answer that ended the menu is stored as one blank, and the
  // comment typed with the integers is kept.
  EXPECT_EQ(Slurp("run.sif"), "bat  !  This runs the program in \"batch\" mode\n \n2\n3 4 ! two values\nok\n");
  EXPECT_TRUE(Has(r.out, NamedFileLines("Inputs are stored on file", Full("run.sif"))));
  // Standard input is empty this time, so the rerun succeeds only if the SIF holds each answer
  // needed: 3 + 4 = 7.
  DemoRun again = Demo("-sti run.sif", "");
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_TRUE(Has(again.out, " Running in batch"));
  EXPECT_TRUE(Has(again.out, "  The sum is 7."));
}

TEST_F(ZkdemoTest, IncompleteStoredInputIsCompletedAtTheTerminal) {
  Write("inc.sti", "\n2\n");
  // The file supplies the empty line that ends the menu and the count 2, then runs out. The values
  // and the outcome are typed, and the last check shows them added to the file, which is then
  // complete for another run.
  DemoRun r = Demo("", "asi\ninc.sti\n5 6\nok\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out, NamedFileLines("Finished reading incomplete Stored-input file", Full("inc.sti"))));
  EXPECT_TRUE(Has(r.out, "  The sum is 11."));
  EXPECT_EQ(Slurp("inc.sti"), "\n2\n5 6\nok\n");
}

TEST_F(ZkdemoTest, HelpPages) {
  DemoRun r = Demo("", "?bat\n??\n\nx\n?rpt\n?xyz\n?\nbpr\n\n1\n1\nok\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "\n  ============== BAT  Run in batch\n"));
  EXPECT_TRUE(Has(r.out, "            If you are running in any mode where it is not possible to"));
  EXPECT_TRUE(Has(r.out, "BPR  Brief Prompts"));  // second page of ??, then x stops
  EXPECT_FALSE(Has(r.out, "LOG  Output to a log file"));
  EXPECT_TRUE(Has(r.out, "  Enter <Carriage Return> to continue HELP information, or"));
  EXPECT_TRUE(Has(r.out, "  End of help - Returned to main menu"));
  EXPECT_TRUE(Has(r.out, "  Either 'xyz' is not an option or no help is available yet."));
  EXPECT_TRUE(Has(r.out, " Please enter help option"));
  EXPECT_TRUE(Has(r.out, " Brief prompts"));
}

// The start of the status decides the exit code: "E-" gives 1 and "E2-" gives 2. The
// internal-error flag takes precedence and gives 4 although its status starts with "E-" as well. A
// warning counts as success, with code 0 and "Status = ok", and for "fpe" the status text comes
// from the arithmetic flags.
TEST_F(ZkdemoTest, OutcomesAndExitCodes) {
  struct Case {
    const char* outcome;
    int code;
    const char* status;
  } cases[] = {{"warn", 0, "Status = ok"},
               {"error", 1, "Status = error\nError = E-Demo error"},
               {"error2", 2, "Status = error\nError = E2-Demo error"},
               {"internal", 4, "Internal error = yes\nStatus = error\nError = E-Demo internal error"},
               {"fpe", 1, "Status = error\nError = E-Arithmetic problem"}};
  for (const auto& c : cases) {
    // A report left from the previous case could satisfy the check if this run wrote none.
    std::filesystem::remove("o.rpt");
    DemoRun r = Demo("", std::string("rpt\no.rpt\n\n1\n1\n") + c.outcome + "\n");
    EXPECT_EQ(r.code, c.code) << c.outcome << r.out;
    EXPECT_TRUE(Has(Slurp("o.rpt"), c.status)) << c.outcome << Slurp("o.rpt");
    if (c.code == 0) {
      // The count is printed right-justified in a fixed-width field, hence the run of blanks.
      EXPECT_TRUE(Has(r.out, "  (There were         1 warnings.)"));
      EXPECT_TRUE(Has(r.out, "  (The last was:\n   'Demo warning')"));
    } else {
      EXPECT_TRUE(Has(r.out, "  (The program terminated with an error.)"));
    }
  }
}

// Names one file to delete on success (dro) and one to delete on error (dre), then runs once with
// each outcome: exactly one of the two files must go each time.
TEST_F(ZkdemoTest, DeleteIfOkOrError) {
  Write("a.txt", "a\n");
  Write("b.txt", "b\n");
  DemoRun r = Demo("", "dro\na.txt\ndre\nb.txt\n\n1\n1\nerror\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(std::filesystem::exists("a.txt"));
  EXPECT_FALSE(std::filesystem::exists("b.txt"));
  EXPECT_TRUE(Has(r.out, "(Ran with error so deleting specified file)"));
  // The first run deleted b.txt, so it has to be there again before the opposite outcome is tried.
  Write("b.txt", "b\n");
  r = Demo("", "dro\na.txt\ndre\nb.txt\n\n1\n1\nok\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(std::filesystem::exists("a.txt"));
  EXPECT_TRUE(std::filesystem::exists("b.txt"));
}

TEST_F(ZkdemoTest, BadCommandLines) {
  // This file is complete and valid, so cases that name it fail for their command line and not for
  // its contents.
  Write("a.sti", "\n1\n1\nok\n");
  // args goes through the shell first: the single quotes in some cases deliver one argument
  // holding an unmatched double quote. message is the explanation given when the error is found,
  // and status is the text shown in parentheses at the end. Putting -los before -log gives the
  // same message and status as -log with -lon.
  struct Case {
    const char* args;
    const char* message;
    const char* status;
  } cases[] = {
      {"-sti a.sti -sti a.sti", "%% \"-sti\" appears twice on the command line.", "E-Repeated key on command line"},
      {"-log a.log -lon b.log", "%% Both \"-log\" and \"-lon\" appear on the command line.",
       "E-log and lon both on command line"},
      {"-los a.log -log b.log", "%% Both \"-log\" and \"-lon\" appear on the command line.",
       "E-log and lon both on command line"},
      {"-cmf a.cmf", "%% \"-cmf\" cannot appear on the command line with this program.",
       "E-\"-cmf\" not allowed here on command line"},
      {"-lon %sti -sti a.sti", "can only appear after \"-sti\" part of the command line.", "E-Need \"-sti\" first"},
      {"-sti", "%% Expected a file name to follow '-sti' on the command line.", "E-File name missing on command line"},
      {"abc", "%% Found unexpected word abc on the Command line.", "E-No extra words allowed on the Command line"},
      {"-in=data.har", "%% Found -in=data.har on the Command line", "E-No -in=<filename> allowed on the Command line here"},
      {"'-in=\"my data.har'", "Did not find matching \" after -in=\"my", "E-Did not find matching \" after -in=\"my"},
      {"-sti '\"a.sti'", "No matching quote for quote", "E-No matching quote on command line"},
      {"-sti missing.sti", "UNABLE TO OPEN EXISTING FILE", "E-Unexpected input in non-recovery mode"},
  };
  for (const auto& c : cases) {
    DemoRun r = Demo(c.args, "");
    EXPECT_EQ(r.code, 1) << c.args << r.out;
    EXPECT_TRUE(Has(r.out, c.message)) << c.args << r.out;
    EXPECT_TRUE(Has(r.out, std::string("  (") + c.status + ")")) << c.args << r.out;
    EXPECT_TRUE(Has(r.out, "  (The program terminated with an error.)")) << c.args;
    // Start-up ended before the options: the terminal was told everything
    // the temporary log holds, and it goes; none is left to pile up.
    EXPECT_FALSE(Has(r.out, "(Output has also been written to log file '")) << c.args;
    // Checked inside the loop, so that a leftover temporary log is blamed on the command line that
    // caused it.
    EXPECT_TRUE(NoTempLogs()) << c.args;
  }
}

// With stored input a bad answer cannot be asked for again, so each case must end in an error with
// exit code 1. The files begin by naming a report, because the status can be checked there only if
// the name was known before the failure.
TEST_F(ZkdemoTest, BadAnswersInBatch) {
  // The cases fail at different depths: an unknown menu option, 11 where 10 is the limit, a word
  // that is no integer, "3*1" giving three values where two are wanted, 501 characters where 500
  // are accepted, a control character, a file that stops after the count, and an attempt to switch
  // stored input off from within it.
  struct Case {
    std::string sti;
    const char* message;
    const char* status;
  } cases[] = {
      {"rpt\nbad.rpt\nxyz\n", " Invalid option", "E-Unexpected input in non-recovery mode"},
      {"rpt\nbad.rpt\n\n11\n", "Your input 11 is larger than expected.", "E-INVALID INPUT IN NON-RECOVERY MODE"},
      {"rpt\nbad.rpt\n\n2\n1 x\n", "Expecting an integer.", "E-Unexpected input in non-recovery mode"},
      {"rpt\nbad.rpt\n\n2\n3*1\n", "Expecting 2 integers but found (at least) 3.", "E-Unexpected input in non-recovery mode"},
      {"rpt\nbad.rpt\n\n" + std::string(501, '7') + "\n", "Maximum number of characters accepted is 500 but",
       "E-Terminal input too long"},
      {"rpt\nbad.rpt\n\n2\n1 \x02 2\n", "Found a Control Character in the Stored-input file",
       "E-Control character in Stored-input file/terminal input"},
      {"rpt\nbad.rpt\n\n2\n", "END OF FILE reached during a read from", "E--END OF FILE DURING READ"},
      {"rpt\nbad.rpt\n-sti\n", "Cannot turn off Stored-input file input.", "E-Unexpected input in non-recovery mode"},
  };
  for (const auto& c : cases) {
    // Both files have the same names in each case, so old copies are removed to keep one case from
    // passing on another's output.
    std::filesystem::remove("bad.rpt");
    std::filesystem::remove("bad.log");
    Write("bad.sti", c.sti);
    DemoRun r = Demo("-sti bad.sti -log %sti", "");
    EXPECT_EQ(r.code, 1) << c.status << r.out;
    EXPECT_TRUE(Has(r.out, c.message)) << c.status << r.out;
    std::string rpt = Slurp("bad.rpt");
    EXPECT_TRUE(Has(rpt, std::string("Status = error\nError = ") + c.status + "\n")) << rpt;
    std::string log = Slurp("bad.log");
    EXPECT_TRUE(Has(log, c.message)) << c.status;
    EXPECT_TRUE(Has(log, "  (The program terminated with an error.)"));
  }
  EXPECT_TRUE(NoTempLogs());
}

TEST_F(ZkdemoTest, TerminalInputEndingEarly) {
  // The input stops after the count 2, so the read of the integers meets the end of file; this is
  // an error and not an empty answer.
  DemoRun r = Demo("", "\n2\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Has(r.out, "**STOP since end of file reached during"));
  EXPECT_TRUE(Has(r.out, "  (E--END OF FILE DURING READ)"));
}

TEST_F(ZkdemoTest, TemporaryLogNeverReplacesAFile) {
  // The first name a temporary log would take is already in use. The run must leave that file
  // alone and go on to zkxx2.log, which "klg" keeps after the stop. NoTempLogs is not used here,
  // since both files match its prefix.
  Write("zkxx1.log", "precious\n");
  DemoRun r = Demo("", "klg\n\n1\n1\nok\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Slurp("zkxx1.log"), "precious\n");
  std::string kept = Slurp("zkxx2.log");
  EXPECT_TRUE(Has(kept, " Keeping temporary log file"));
  EXPECT_TRUE(Has(kept, " This run ended at "));
}

TEST_F(ZkdemoTest, InteractiveOptionMessages) {
  // "-" before a code turns the option off. "ba" is too short to match, while "BATCH" is lowered
  // and cut to "bat". An invalid option at the terminal is reported without ending the run, so all
  // the messages come from one run.
  DemoRun r = Demo("", "-sif\n-log\nba\nBATCH\n-bat\nbpr\n/\n\n1\n1\nok\n");
  EXPECT_EQ(r.code, 0) << r.out;
  for (const char* m : {"\n Not storing inputs on a file\n", "\n Not sending output to a log file\n",
                        "\n Invalid option\n", "\n Running in batch\n", "\n Not running in batch\n",
                        "\n Brief prompts\n"})
    EXPECT_TRUE(Has(r.out, m)) << m;
  // A log asked for on the command line cannot be turned off in the menu. The refusal is just a
  // message: the run goes on and x.log still gets the sum.
  r = Demo("-log x.log", "-log\n\n1\n1\nok\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "\n Cannot turn off since -LOG or -LON was on command line\n"));
  EXPECT_TRUE(Has(Slurp("x.log"), "  The sum is 1."));
}

TEST_F(ZkdemoTest, StoredInputChosenAfterTheLog) {
  Write("job.sti", "\n2\n1 1\nok\n");
  // As a log is already open when "sti" is chosen, the program asks where output should go. "l"
  // picks the log alone, and the remaining answers come from job.sti, whose two ones give the sum
  // 2.
  DemoRun r = Demo("", "log\nrun.log\nsti\nl\njob.sti\n");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "  Do you want output to go both to the terminal and the log file   [B]"));
  EXPECT_TRUE(Has(r.out, "   or just to the log file  [L]?  ([B] is the default)"));
  // Output went to the log only from then on.
  EXPECT_FALSE(Has(r.out, "The sum is"));
  EXPECT_TRUE(Has(Slurp("run.log"), "  The sum is 2."));
}

TEST_F(ZkdemoTest, ProgramsOwnOptionMenu) {
  // The environment variable makes main run OwnMenu, where "zsh" is the program's own option and
  // "rpt" goes through ZKPBOP. The report must be set up just as with the library's menu.
  DemoRun r = Demo("", "zsh\nrpt\nown.rpt\n\n1\n3\nok\n", "ZKDEMO_OWNMENU=1 ");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "  ZKDEMO OPTIONS"));
  EXPECT_TRUE(Has(r.out, "\n Setting shocks to zero\n"));
  EXPECT_TRUE(Has(r.out, "  The sum is 3."));
  EXPECT_TRUE(Has(Slurp("own.rpt"), "Release = 10.0-001    April 2009>\n"));
  EXPECT_TRUE(NoTempLogs());
  // With the stored-input file and log from the command line, as the front end runs it.
  Write("job.sti", "rpt\njob.rpt\nzsh\n\n1\n4\nok\n");
  // OwnMenu has to take over the command-line choices: its answers come from job.sti and the log
  // is job.log. The empty output shows that -los also silences the program's own menu.
  r = Demo("-sti job.sti -los %sti", "", "ZKDEMO_OWNMENU=1 ");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Has(Slurp("job.log"), "  The sum is 4."));
  std::string rpt = Slurp("job.rpt");
  EXPECT_TRUE(Has(rpt, "\nSTI file = " + Full("job.sti") + "\nLog file = " + Full("job.log") + "\n")) << rpt;
  EXPECT_TRUE(Has(rpt, "Status = ok"));
  EXPECT_TRUE(NoTempLogs());
}

}  // namespace

}  // namespace KX_TEST_FILE
