/*
 * Checks how a program reads its command line and how it handles the temporary log it keeps until
 * the user's log is known. Words go in through ZkSetArgs, ZKPCML parses them, and the result is
 * read from the shared record ZKRUN().cml. The log tests follow the temporary file from creation
 * through copying to removal, including a start in a folder where it cannot be created.
 */
#include "subs/zkcml.h"

#include "subs/zkrcon.h"
#include "support/readonly.h"
#include "support/smalldisk.h"
#include "zktest.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class ZkcmlTest : public ZkFixture {
 protected:
  // Puts a program name in front, since the first argument of a command line is the program
  // itself, and returns the status of the parse.
  std::string Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "zkdemo");
    ZkSetArgs(static_cast<int>(args.size()), args.data());
    std::string st;
    ZKPCML("ZKDEMO", st);
    return st;
  }
};

TEST_F(ZkcmlTest, KeysNamesAndLogNames) {
  EXPECT_EQ(Parse({}), "");
  // A reference to the shared record, so it shows the result of the latest Parse.
  const auto& c = ZKRUN().cml;
  EXPECT_FALSE(c.sti || c.log || c.logOnly || c.cmf);
  // Keys are accepted in any case, while the file name keeps its own.
  EXPECT_EQ(Parse({"-STI", "A.sti"}), "");
  EXPECT_TRUE(c.sti);
  EXPECT_EQ(c.stiName, "A.sti");
  struct Case {
    std::vector<const char*> args;
    const char* logName;
    bool log, logOnly;
  } cases[] = {{{"-sti", "job.sti", "-lon", "%sti"}, "job.log", false, true},
               {{"-sti", "job.sti", "-lon", "#sti.lg2"}, "job.lg2", false, true},
               {{"-sti", "run.d/job", "-log", "%STI"}, "run.d/job.log", true, false},
               {{"-sti", "my job.sti", "-Log", "out file.log"}, "out file.log", true, false}};
  // "%sti" takes the stored-input name with its extension replaced by .log, and "#sti.lg2" takes
  // the stem with the extension given. The dot in "run.d/job" belongs to the folder and is left
  // alone.
  for (const auto& k : cases) {
    EXPECT_EQ(Parse(k.args), "");
    EXPECT_EQ(c.logName, k.logName);
    EXPECT_EQ(c.log, k.log);
    EXPECT_EQ(c.logOnly, k.logOnly);
  }
  EXPECT_EQ(c.stiName, "my job.sti");
}

// The order of words matters: a log name built from the -sti name is refused when -sti comes
// later. The key -los clashes with -log just as -lon does.
TEST_F(ZkcmlTest, Errors) {
  struct Case {
    std::vector<const char*> args;
    const char* status;
  } cases[] = {
      {{"-sti", "a.sti", "-sti", "b.sti"}, "E-Repeated key on command line"},
      {{"-log", "a.log", "-lon", "b.log"}, "E-log and lon both on command line"},
      {{"-los", "x.log", "-log", "y.log"}, "E-log and lon both on command line"},
      {{"-lon", "x.log", "-lon", "y.log"}, "E-Repeated key on command line"},
      {{"-sti"}, "E-File name missing on command line"},
      {{"-lon", "%sti", "-sti", "job.sti"}, "E-Need \"-sti\" first"},
      {{"-log", "#cmf.x"}, "E-Need \"-cmf\" first"},
      {{"-cmf", "a.cmf"}, "E-\"-cmf\" not allowed here on command line"},
      {{"-xyz"}, "E-No extra words allowed on the Command line"},
      {{"-in=data.har"}, "E-No -in=<filename> allowed on the Command line here"},
      {{"-out=x"}, "E-No -out=<filename> allowed on the Command line here"},
      {{"-in=\"my", "data.har"}, "E-Did not find matching \" after -in=\"my"},
      {{"\"open"}, "E-No matching quote on command line"},
  };
  for (const auto& k : cases) EXPECT_EQ(Parse(k.args), k.status) << k.args[0];
  // A -in= name in double quotes with blanks is one word.
  ZKRUN().cml.inMax = 1;
  // One -in= name is allowed for this parse and the count starts from zero; the limit is put back
  // to 0 afterwards because the record outlives the test.
  ZKRUN().cml.inCount = 0;
  EXPECT_EQ(Parse({"-in=\"My", "Data.har\""}), "");
  // The two words are joined by one blank, the quotes are dropped and the name is put in lower
  // case.
  EXPECT_EQ(ZKRUN().cml.inNames, std::vector<std::string>{"my data.har"});
  ZKRUN().cml.inMax = 0;
}

TEST_F(ZkcmlTest, CommandLineText) {
  const char* args[] = {"prog", "-sti", "a b.sti"};
  ZkSetArgs(3, args);
  std::string line, st;
  ZKCML(line, st);
  // The program name is left out, and a word containing a blank gets its quotes back.
  EXPECT_EQ(line, "  -sti \"a b.sti\"");
}

TEST_F(ZkcmlTest, CopyStopsAtOurOwnMarker) {
  std::string st;
  int tlog = 0, log = 0;
  ZKUNIT("new", tlog, st);
  ZKUNIT("new", log, st);
  ASSERT_EQ(RtOpen(tlog, "zkxx1.log", RtStatus::New, true, true), 0);
  ZKSLOG(true, tlog, 'b', st);
  ZKSSIL(false);
  for (const char* l : {" first   ", kLogMarker, " after"}) RtWriteLine(tlog, l);
  ASSERT_EQ(RtOpen(log, "user.log", RtStatus::New, true, true), 0);
  ZKPLOG(log, st);
  EXPECT_EQ(st, "");
  RtClose(log, false);
  // The marker and the line after it are both copied. Trailing blanks are cut, so " first   "
  // becomes " first", while leading blanks stay.
  EXPECT_EQ(Slurp("user.log"), std::string(" first\n") + kLogMarker + "\n after\n");
  EXPECT_FALSE(std::filesystem::exists("zkxx1.log"));
  // The output must still be the temporary log's.
  ZKSLOG(false, 0, 'n', st);
  // With output no longer going to the temporary log, a second copy is refused.
  ZKPLOG(log, st);
  EXPECT_EQ(st, "E-Unexpected TLOGCH");
}

TEST_F(ZkcmlTest, TemporaryLogEndsWithTheOptions) {
  std::string st;
  ZKTLOG("<BANNER>", st);
  ASSERT_EQ(st, "");
  EXPECT_TRUE(std::filesystem::exists("zkxx1.log"));
  std::string head = Slurp("zkxx1.log");
  // The creation time varies, so the text before and after it is matched separately.
  EXPECT_EQ(head.find(" \n This KALDREX log file was created at "), 0u) << head;
  EXPECT_NE(head.find("\n  <BANNER>\n which accesses some of the routines in the KALDREX software release\n"
                      "  <KALDREX  Release 10.0-001    April 2009>\n"),
            std::string::npos)
      << head;
  ZKTLG(true, false, st);
  EXPECT_EQ(st, "");
  EXPECT_FALSE(std::filesystem::exists("zkxx1.log"));
  EXPECT_EQ(ZKRCON()[18], 'n');
}

// A program started in a folder that takes no file (read-only, or on a full
// disk) starts all the same: its start-up log waits in memory for the log it
// names, and the folder is left as it was.
TEST_F(ZkcmlTest, AFolderThatTakesNoStartUpLogStillStartsTheRun) {
  // The working folder belongs to the whole process, so it is remembered here and restored before
  // the checks that follow the two log calls.
  const std::string here = std::filesystem::current_path().string();
  testutil::SmallDisk disk;
  struct Case {
    const char* what;
    std::string folder;
  } cases[] = {{"read-only folder", here + "/ro"}, {"full disk", disk.Mounted() ? disk.Path() : std::string()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty folder name means the small disk could not be mounted; just that case is passed
    // over.
    if (c.folder.empty()) {
      std::cout << "[ skipped  ] " << c.what << ": no right to mount a small disk\n";
      continue;
    }
    std::filesystem::create_directories(c.folder);
    std::unique_ptr<testutil::ReadOnlyScope> locked;
    if (std::string(c.what) == "full disk") disk.Fill();
    else locked = std::make_unique<testutil::ReadOnlyScope>(c.folder);
    if (locked && !locked->Ok()) GTEST_SKIP() << "no read-only folder on this system";
    // Listed after the folder is locked or the disk filled, so that preparation does not show up
    // as a difference.
    std::set<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(c.folder)) before.insert(e.path().filename().string());
    ASSERT_EQ(::chdir(c.folder.c_str()), 0);
    std::string st;
    out_.str("");
    ZKTLOG("<BANNER>", st);
    EXPECT_EQ(st, "");
    ZKTLG(true, false, st);
    ASSERT_EQ(::chdir(here.c_str()), 0);
    EXPECT_EQ(st, "");
    std::set<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(c.folder)) after.insert(e.path().filename().string());
    EXPECT_EQ(after, before);
    // The failed log file must not leave a runtime write message in the output either.
    for (const std::string& l : Lines()) EXPECT_EQ(l.find("internal write"), std::string::npos) << l;
    // Write permission is given back before the next case; in the full-disk case there is no lock
    // and this does nothing.
    locked.reset();
    ::unlink(disk.File(".filler").c_str());
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
