/*
 * Checks the test run of a console program in the temporary folder, the boxes that report on it,
 * the warnings about folder names and the rules for refusing a folder. StartTempDirCheck starts
 * the program and returns while it may still be running, so the caller waits for ProcessFinished
 * before reading the report and showing the result. The fixture records messages and questions in
 * separate lists, and those lists grow through a whole test, so the expected sizes are running
 * totals.
 */
#include "hardata/tempdirchk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "foundations/msgsink.h"
#include "hardata/anutil.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace fs = std::filesystem;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;

// Each question gets whatever answer_ holds at that moment, so a test can change it between calls.
// The sinks come after the lists they fill and are destroyed before them.
class TempDirCheckTest : public ::testing::Test {
 protected:
  std::vector<MsgRequest> msgs_;
  std::vector<AskRequest> asks_;
  unsigned answer_ = kMbOK;
  ScopedMessageSink sink_{[this](const MsgRequest& r) { msgs_.push_back(r); }};
  ScopedAskSink ask_{[this](const AskRequest& r) {
    asks_.push_back(r);
    return answer_;
  }};
  TempFolder temp_{"tdcheck"};
};

TEST_F(TempDirCheckTest, ConsoleProgramWritesItsReportInTheTemporaryFolder) {
  // The log must turn up in the folder whichever way logFromSti is set.
  for (bool logFromSti : {true, false}) {
    TProcessInformation pi;
    bool started = false, timerOn = false;
    // Starts away from zero to show that a successful start resets it.
    int ticks = 7;
    StartTempDirCheck(temp_.Path(), "", KXSTUB_PATH, pi, started, ticks, [&] { timerOn = true; }, logFromSti,
                      nullptr);
    ASSERT_TRUE(started);
    EXPECT_TRUE(timerOn);
    EXPECT_EQ(ticks, 0);
    // The input file gives the program the full path of its report on the second line and closes
    // with a line holding one blank.
    EXPECT_EQ(ReadAll(temp_.File("tdcheck.sti")), "rpt\n" + temp_.File("tdcheck.rpt") + "\n \n");
    // The report is complete only after the program has ended, so nothing may read it sooner.
    kx::testutil::PollUntil([&] { return ProcessFinished(pi); });
    std::string report;
    TempCheckReportName(temp_.Path(), report);
    EXPECT_TRUE(ReportStatusOk(report));
    EXPECT_NE(ReadAll(temp_.File("tdcheck.log")).find("Log of kxstub"), std::string::npos);
    ShowTempDirCheckResult(report, temp_.Path(), 8102, KXSTUB_PATH);
    // Showing the result also removes the program's error file.
    EXPECT_FALSE(fs::exists(temp_.File("tdcheck.err")));
    // Otherwise the log of the first round could satisfy the check in the second.
    fs::remove(temp_.File("tdcheck.log"));
  }
  // One box for each round. The good news goes through the ask sink because it has a Help button
  // beside OK, so the message list stays empty.
  ASSERT_EQ(asks_.size(), 2u);
  EXPECT_EQ(asks_[0].text, "Temporary Directory\r\n  " + temp_.Path() + "\r\nseems ok.");
  EXPECT_EQ(asks_[0].buttons, kMbOK | kMbHelp);
  EXPECT_TRUE(msgs_.empty());
}

TEST_F(TempDirCheckTest, MissingProgramOrReportIsExplained) {
  TProcessInformation pi;
  // Begins as true, so the false below must have been written by the failed start. The tick count,
  // in contrast, is left at 3.
  bool started = true;
  int ticks = 3;
  StartTempDirCheck(temp_.Path(), "", temp_.File("noconverter"), pi, started, ticks, nullptr, true, nullptr);
  EXPECT_FALSE(started);
  EXPECT_EQ(ticks, 3);
  // One box: which program, why, and what to do.
  const std::string advice =
      "Unable to start Temp Dir check.\r\nSuggest that you change the Temp Dir, restart the program and try again.";
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "Program \r\n  " + temp_.File("noconverter") + "\r\ndoes not exist.\r\n" + advice);
  // The file now exists but has no execute permission, which gives a different reason in front of
  // the same advice.
  testutil::WriteAll(temp_.File("noconverter"), "not a program\n");
  StartTempDirCheck(temp_.Path(), "", temp_.File("noconverter"), pi, started, ticks, nullptr, true, nullptr);
  EXPECT_FALSE(started);
  ASSERT_EQ(msgs_.size(), 2u);
  EXPECT_EQ(msgs_[1].text, "Program \r\n  " + temp_.File("noconverter") + "\r\nis not executable.\r\n" + advice);
  fs::remove(temp_.File("noconverter"));

  // Only the report's existence counts, not its status.
  testutil::WriteAll(temp_.File("tdcheck.rpt"), "[Result]\nStatus = error\n");
  ShowTempDirCheckResult(temp_.File("tdcheck.rpt"), temp_.Path(), 8102, "/p/brunixa");
  EXPECT_EQ(asks_.size(), 1u);
  ShowTempDirCheckResult(temp_.File("none.rpt"), temp_.Path(), 8102, "/p/brunixa");
  ASSERT_EQ(msgs_.size(), 3u);
  // Searching with rfind from position 0 only tests how the text begins, so the wording after "We
  // " is left open.
  EXPECT_EQ(msgs_[2].text.rfind("There is a problem with the Temporary Directory\r\n  " + temp_.Path() + "\r\nWe ", 0), 0u);
  EXPECT_TRUE(msgs_[2].helpButton);
  EXPECT_EQ(msgs_[2].helpContext, 8102);
  // What the program said on its standard error is in the box, and its file
  // goes.
  testutil::WriteAll(temp_.File("tdcheck.err"), "%% cannot create " + temp_.File("tdcheck.rpt") + "\n");
  ShowTempDirCheckResult(temp_.File("none.rpt"), temp_.Path(), 8102, "/p/brunixa");
  ASSERT_EQ(msgs_.size(), 4u);
  // The program is named by the last part of its path, and its own words are set between the
  // folder and the general advice.
  EXPECT_EQ(msgs_[3].text.rfind("There is a problem with the Temporary Directory\r\n  " + temp_.Path() +
                                    "\r\nbrunixa said:\r\n  %% cannot create " + temp_.File("tdcheck.rpt") + "\r\nWe ",
                                0),
            0u)
      << msgs_[3].text;
  EXPECT_FALSE(fs::exists(temp_.File("tdcheck.err")));
}

TEST_F(TempDirCheckTest, NameWarningAndFatalMessages) {
  // Starts as false, so OK is seen to switch the flag on and Ignore to switch it off again.
  bool warn = false;
  answer_ = kMbOK;
  WarnTempDirName("/tmp/a+b", "Dravik", 8102, warn);
  EXPECT_TRUE(warn);
  answer_ = kMbIgnore;
  WarnTempDirName("/tmp/a+b", "Dravik", 8102, warn);
  EXPECT_FALSE(warn);
  ASSERT_EQ(asks_.size(), 2u);
  EXPECT_EQ(asks_[0].buttons, kMbOK | kMbIgnore | kMbHelp);
  EXPECT_EQ(asks_[0].text.rfind("Dravik is currently attempting to use the folder\r\n  /tmp/a+b\r\n", 0), 0u);

  NoTempDirFatal("Dravik", 8103);
  NoKeepDirFatal("Dravik", 8104);
  // Each fatal call shows two boxes, the problem and then the shutdown notice: 0 and 1 belong to
  // the temporary folder, 2 and 3 to the keep folder.
  ASSERT_EQ(msgs_.size(), 4u);
  EXPECT_EQ(msgs_[0].text,
            "Serious problem.\r\nDravik cannot identify a suitable directory for temporary files.\r\n"
            "You need to set the value of Environment variable ZKTEMP appropriately.\r\n"
            "Click on the Help button for detailed advice about this.");
  EXPECT_EQ(msgs_[1].text, "Dravik will now shut down so that you can rectify this serious problem.");
  EXPECT_EQ(msgs_[1].kind, MsgKind::Information);
  EXPECT_NE(msgs_[2].text.find("for its Keep Directory.\r\nYou need to set the value of Environment variable ZKKEEP"),
            std::string::npos);
  EXPECT_EQ(msgs_[3].helpContext, 8104);
}

TEST_F(TempDirCheckTest, FoldersUnsafeToEmptyAreRefused) {
  // The extension is in capitals on purpose: it must be recognised whatever its case.
  testutil::WriteAll(temp_.File("tool.EXE"), "x");
  TempFolder plain("plain");
  struct Case {
    std::string folder;
    // exe is true only where the refusal is due to an .EXE file found in the folder.
    bool refused, exe;
  } cases[] = {{"/", true, false},           {"/usr", true, false},          {"/USR/", true, false},
               {"/tmp", true, false},        {"/ab", true, false},           {"/opt/prog", true, false},
               {"/home/u/.config/ZKKEEP", true, false}, {temp_.Path(), true, true},
               {plain.Path(), false, false}, {"/usrTemp", false, false}};
  // Case and a trailing slash make no difference, so "/USR/" is refused like "/usr" and
  // "/opt/prog" like the program folder "/opt/Prog". Sharing a beginning is not enough, as
  // "/usrTemp" is allowed. The empty plain folder passes, so temp_ is refused for its .EXE file
  // and not for where it lies.
  for (const Case& c : cases) {
    // Set to the opposite of what is expected, so the call has to write the flag in each case,
    // including those where it finds no .EXE file.
    bool exe = !c.exe;
    EXPECT_EQ(IsRefusedTempDir(c.folder, "/opt/Prog", "/home/u/.config/ZKKEEP", exe), c.refused) << c.folder;
    EXPECT_EQ(exe, c.exe) << c.folder;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
