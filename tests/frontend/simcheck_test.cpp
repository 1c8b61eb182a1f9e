/*
 * Checks what happens after a simulation has run: how accuracy is read from its log, and how
 * CheckSimOK judges the run. The accuracy tests write small logs and inspect the TAccSumRec filled
 * from them. CheckSimTest lays out a work folder as a finished run would leave it, then each test
 * spoils or changes one part and checks the messages, the state flags and the version's files. The
 * viewer, the error log and the page refresh are replaced by hooks that record their calls.
 */
#include "frontend/simcheck.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "foundations/solmdlg.h"
#include "foundations/txtfile.h"
#include "frontend/simfixture.h"
#include "support/otheruser.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::SimFolder;
using testutil::TempFolder;
using testutil::WriteAll;

// Writes one accuracy block as a log has it. The closing line matters: a block that ends with the
// file, with no line after its counts, is reported as an unexpected end-of-file.
std::string Block(int six, int four) {
  return "  " + std::to_string(six) + " results are judged accurate to 6 figures.\n  " +
         std::to_string(four) + " results are judged accurate to 4 figures.\n end of block\n";
}
// This heading separates the accuracy of the results from that of the updated data, which the
// reader expects in a second block.
const char* const kSimcheckData = " NEXT SUMMARY IS FOR UPDATED DATA FROM LOGICAL FILE ULVODATA\n";

// The index of a count is its number of accurate figures, 0 to 6, and the average is ten times the
// weighted mean. For five results at 4 and ten at 6 that is 10 * (20 + 60) / 15 = 53.33, class 7.
// With no results at all both answers are 0, and only a full 60 is shown here reaching class 10.
TEST(RateAccuracy, AverageAndClassTable) {
  struct Case {
    TFigureCounts counts;
    float average;
    int cls;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0}, 0.0f, 0},
      {{0, 0, 0, 0, 0, 0, 5}, 60.0f, 10},
      {{0, 0, 0, 0, 5, 0, 10}, 53.333332f, 7},
      {{1, 0, 0, 0, 0, 0, 0}, 0.0f, 0},
      {{0, 1, 0, 0, 0, 0, 0}, 10.0f, 1},
      {{0, 0, 0, 1, 1, 0, 0}, 35.0f, 4},
      {{0, 0, 0, 0, 1, 1, 0}, 45.0f, 5},
      {{0, 0, 0, 0, 0, 1, 1}, 55.0f, 8},
  };
  for (const auto& c : cases) {
    // The starting values of -1 lie outside the results, so an output left unset would show.
    std::int32_t cls = -1;
    float avg = -1;
    RateAccuracy(c.counts, cls, avg);
    EXPECT_FLOAT_EQ(avg, c.average);
    EXPECT_EQ(cls, c.cls) << avg;
  }
}

// Read rewrites the log and takes a new record for each call, so nothing is carried over from an
// earlier reading in the same test. The message and the record stay in the fixture for the checks.
class AccSummaryTest : public ::testing::Test {
 protected:
  bool Read(const std::string& log, bool updated = true, bool overallOnly = false,
            bool expectOne = false) {
    WriteAll(t.File("sim.log"), log);
    rec = std::make_unique<TAccSumRec>();
    return GetAccSummary2(t.File("sim.log"), updated, 0, msg, rec.get(), 1, overallOnly,
                          expectOne);
  }
  TempFolder t;
  std::unique_ptr<TAccSumRec> rec;
  std::string msg;
};

TEST_F(AccSummaryTest, TwoSubintervalsWithResultsAndData) {
  const std::string log = "Start\n Below are for levels values\n" + Block(10, 5) + kSimcheckData +
                          Block(20, 0) + " Below are for levels values\n" + Block(1, 9) + kSimcheckData +
                          Block(3, 3) + "End\n";
  ASSERT_TRUE(Read(log)) << msg;
  EXPECT_EQ(rec->Count, 2);
  EXPECT_FALSE(rec->OverallPresent);
  // Both places hold -1 when the log has no overall summary.
  EXPECT_EQ(rec->OverallIndex, -1);
  EXPECT_EQ(rec->OverallRow, -1);
  // The indexes are the summary from 1, then 0 for results or 1 for data, then the number of
  // figures.
  EXPECT_EQ(rec->FigureCounts[1][0][6], 10);
  EXPECT_EQ(rec->FigureCounts[1][0][4], 5);
  EXPECT_EQ(rec->Faces[1][0], 7);
  EXPECT_FLOAT_EQ(rec->Places[1][1], 60.0f);
  EXPECT_TRUE(rec->HasVar[2]);
  EXPECT_TRUE(rec->HasData[2]);
  // One result at 6 figures and nine at 4 give 10 * (6 + 36) / 10 = 42.
  EXPECT_FLOAT_EQ(rec->Places[2][0], 42.0f);
  // Summary 2 is the lowest on both counts: 42 against 53.33 for the results, and 50 against 60
  // for the data.
  EXPECT_EQ(rec->WorstVar, 2);
  EXPECT_EQ(rec->WorstData, 2);
}

TEST_F(AccSummaryTest, RedoneSubintervalIsReplacedAndOverallEndsReading) {
  const std::string log =
      " Below are for levels values\n" + Block(10, 5) + kSimcheckData + Block(1, 0) +
      " Accuracy for subinterval 1 not sufficient - accuracy was 3\n"
      " Below are for levels values\n" + Block(9, 1) + kSimcheckData + Block(1, 0) +
      " Below are for levels values\n" + Block(0, 8) + kSimcheckData + Block(1, 0) +
      " ACCURACY SUMMARY FOR OVERALL RESULTS\n Below are for overall levels values\n" +
      Block(1, 1) + " Below are for levels values\n" + Block(0, 1) + kSimcheckData + Block(1, 0);
  ASSERT_TRUE(Read(log)) << msg;
  // Two subintervals and the overall summary. The redone one is counted once, and the blocks after
  // the overall summary are not read.
  EXPECT_EQ(rec->Count, 3);
  EXPECT_TRUE(rec->OverallPresent);
  EXPECT_EQ(rec->OverallIndex, 3);
  EXPECT_EQ(rec->OverallRow, 3);
  // The overall summary has no data block, and this is accepted even though updated data was asked
  // for.
  EXPECT_FALSE(rec->HasData[3]);
  EXPECT_EQ(rec->FigureCounts[1][0][6], 9);  // the redone summary took slot 1
  // The overall summary (average 50) is left out: summary 2 (average 40) is the least.
  EXPECT_EQ(rec->WorstVar, 2);
}

// A redone line takes back one summary, but here two of them come before the first summary. The
// count must stop at zero so that the next block lands in slot 1.
TEST_F(AccSummaryTest, RedoneLinesNeverTakeTheCountBelowTheStart) {
  const std::string redo = " Accuracy for subinterval 1 not sufficient - accuracy was 3\n";
  ASSERT_TRUE(Read(redo + redo + " Below are for levels values\n" + Block(1, 1) + kSimcheckData +
                   Block(1, 1)))
      << msg;
  EXPECT_EQ(rec->Count, 1);
}

TEST_F(AccSummaryTest, OverallOnlyAndExpectOne) {
  const std::string two = " Below are for levels values\n" + Block(1, 1) + kSimcheckData + Block(1, 1) +
                          " Below are for levels values\n" + Block(1, 1) + kSimcheckData + Block(1, 1);
  // With expectOne set, the second subinterval makes the reading fail.
  EXPECT_FALSE(Read(two, true, false, true));
  EXPECT_EQ(msg, "Expected just one subinterval, but found more[GetAccSummary2]");
  ASSERT_TRUE(Read(two + " ACCURACY SUMMARY FOR OVERALL RESULTS\n Below are for overall levels "
                         "values\n" + Block(2, 0),
                   true, true))
      << msg;
  // With overallOnly set, the two subintervals before it are passed over and the overall summary
  // takes slot 1.
  EXPECT_EQ(rec->Count, 1);
  EXPECT_EQ(rec->OverallIndex, 1);
}

// Each function that passes a failure on adds its name in brackets, the innermost first, so the
// text shows the path of the error.
TEST_F(AccSummaryTest, FailuresCarryTheirTrace) {
  const std::string head = " Below are for levels values\n";
  struct Case {
    // The cases take the checks on a line one at a time: figures above 6, a negative count, a
    // count that is no number and a missing word. The last two logs end too early: one inside a
    // block, the other before the data block that Read asks for by default.
    std::string log;
    const char* msg;
  } cases[] = {
      {head + "  3 results are judged accurate to 7 figures.\n",
       "Figures out of range in line:   3 results are judged accurate to 7 "
       "figures.[GetPlacesSumry][GetAccSummary2]"},
      {head + " -3 results are judged accurate to 5 figures.\n",
       "Negative count in line:  -3 results are judged accurate to 5 "
       "figures.[GetPlacesSumry][GetAccSummary2]"},
      {head + " x3 results are judged accurate to 5 figures.\n",
       "Cannot read numbers in line:  x3 results are judged accurate to 5 "
       "figures.[GetPlacesSumry][GetAccSummary2]"},
      {head + "  3 results are judged accurate to 5\n",
       "Cannot find \"figures\" in line:   3 results are judged accurate to "
       "5[GetPlacesSumry][GetAccSummary2]"},
      {head + "  3 results are judged accurate to 5 figures.",
       "Unexpected end-of-file[GetPlacesSumry][GetAccSummary2]"},
      {head + Block(1, 1), "Cannot find data accuracy summary[GetAccSummary2]"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Read(c.log)) << c.log;
    EXPECT_EQ(msg, c.msg);
  }
  rec.reset();
  // The missing record is reported before the file is looked for, as none.log does not exist
  // either. The trace names GetAccSummary2, to which this shorter call leads.
  EXPECT_FALSE(GetAccSummary(t.File("none.log"), true, 0, msg, nullptr));
  EXPECT_EQ(msg, "Unexpected Nil Pointer[GetAccSummary2]");
  TAccSumRec r;
  EXPECT_FALSE(GetAccSummary(t.File("none.log"), true, 0, msg, &r));
  EXPECT_EQ(msg, "File \"" + t.File("none.log") + "\" not found[GetAccSummary2]");
}

TEST_F(AccSummaryTest, AllZeroBlockAndNoDataWanted) {
  // With updated false, no data block is needed. A block whose counts are all zero is still a
  // summary, with average 0 and class 0.
  ASSERT_TRUE(Read(" Below are for levels values\n  0 results are judged accurate to 6 figures.\n end\n",
                   false))
      << msg;
  EXPECT_EQ(rec->Count, 1);
  EXPECT_FLOAT_EQ(rec->Places[1][0], 0.0f);
  EXPECT_EQ(rec->Faces[1][0], 0);
}

// A finished run in the work folder: every job on left its log and outputs.
class CheckSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CurrentMethod is shared by the whole program, so each test starts from the default.
    SetDefaultMethod(CurrentMethod);
    f.Data(5, 5);
    f.AllDerived();
    ASSERT_TRUE(WriteJobFiles(f.s));
    // Drops whatever the preparation said, so that the tests see only the messages of CheckSimOK.
    f.msgs.clear();
    for (int j = 1; j <= f.s.JobCount; ++j) {
      const TJobRec& r = f.s.JobTable[j];
      // A job that is off leaves no log or output, and CheckSimOK must not miss them.
      if (!r.Run) continue;
      WriteAll(f.W(r.LogFile), "log of " + r.Name + "\n");
      // An output belongs in the work folder or in the version folder, as its job record says; an
      // empty name means no output.
      for (const auto* o : {&r.Output1, &r.Output2})
        if (!o->empty()) WriteAll((r.OutputsInWork ? f.W(*o) : f.V(*o)), "x");
    }
    // The number here is the one the success test expects in simProgRelNo.
    WriteAll(f.W("ULVO.RPT"), "[Result]\nZKVer Large=78200\n");
    std::filesystem::copy_file(std::string(KX_FIXTURES_DIR) + "/sli/full.sli", f.W("exp1.sli"),
                               std::filesystem::copy_options::overwrite_existing);
    // Appears in the success message as 1.5 seconds.
    f.s.ElapsedSecs = 1.5f;
    auto& h = SimCheckHooks();
    // The hooks are shared by the whole program, so they are cleared before this test's own are
    // set.
    h = TSimCheckHooks{};
    h.LoadSolution = [this](TMainState&, const std::string& sol, const std::string& sli, bool lv,
                            std::string& err) {
      loaded.push_back(sol + "|" + sli + "|" + (lv ? "levels" : "no levels"));
      // The reason is filled in even on success; it is expected in a message only when loadOk is
      // false.
      err = "viewer says no";
      return loadOk;
    };
    h.ShowErrorLog = [this](const std::string& log, std::string&) {
      errorLog = log;
      return true;
    };

    h.CheckClosure = [this](TMainState&) { return ++closureChecks > 0; };
    h.RefreshShocksPage = [this](TMainState&) { ++refreshes; };
  }
  // The hooks capture this fixture and must not outlive it.
  void TearDown() override { SimCheckHooks() = TSimCheckHooks{}; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> v;
    for (const auto& m : f.msgs) v.push_back(m.text);
    return v;
  }
  SimFolder f;
  std::vector<std::string> loaded;
  std::string errorLog;
  int closureChecks = 0, refreshes = 0;
  bool loadOk = true;
};

TEST_F(CheckSimTest, SuccessLoadsAnnouncesAndRefreshesTheVersion) {
  ASSERT_TRUE(CheckSimOK(f.s));
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "New Solution exp1 generated in 1.5 seconds\r\n- see Results Page."}));
  EXPECT_EQ(f.simProgRelNo, 78200);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], f.W("exp1.sol") + "|" + f.W("exp1.sli") + "|levels");
  // Done must match Run for each job, so a job that was off is not marked as done.
  for (int j = 1; j <= f.s.JobCount; ++j)
    EXPECT_EQ(f.s.JobTable[j].Done, f.s.JobTable[j].Run) << j;
  EXPECT_TRUE(f.s.ResultsExist && f.s.ResultsCurrent && f.s.UpdatedDataFlag);
  // On success the solution's model information is copied to the version and also read into
  // SolInfo.
  EXPECT_EQ(f.Read(f.V("version.sli")), f.Read(f.W("exp1.sli")));
  EXPECT_GT(f.s.SolInfo.NKalVar, 0);
  EXPECT_EQ(refreshes, 1);
}

// Two users of one shared copy (every file a+rw): the second one's Solve
// replaces the first one's model information as the save door does, in place
// where a new file could not keep its owner, and says nothing more; a file it
// may not write is told with the door's own reason.
TEST_F(CheckSimTest, TheModelInformationOfAnotherUserIsReplacedOrTheRealReasonIsSaid) {
  // Changing owner and effective user needs rights that an ordinary test run lacks, so the test is
  // skipped there with the reason.
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  namespace fs = std::filesystem;
  const uid_t other = 65534;
  // The system may have no entry for user 0, and the expected message then uses the number.
  const passwd* pw = ::getpwuid(0);
  const std::string rootName = pw != nullptr ? pw->pw_name : "user id 0";
  struct Case {
    const char* name;
    bool asOther;  // the Solve runs as the other user; the file is then root's
    mode_t mode;
  };
  for (const Case c : {Case{"root solves, the file is another user's", false, 0666},
                       Case{"another user solves, the file is root's", true, 0666},
                       Case{"another user solves, the file is root's and kept from others", true, 0644}}) {
    SCOPED_TRACE(c.name);
    const std::string sli = f.V("version.sli"), before = "model information of the first user\n";
    WriteAll(sli, before);
    // The file is given to the one who does not solve: to root when the other user solves, and the
    // other way round.
    ASSERT_EQ(::chown(sli.c_str(), c.asOther ? 0 : other, c.asOther ? 0 : other), 0);
    // The other user must be able to pass through each folder above the home folder. The climb
    // stops at paths of four characters or fewer, such as /tmp, and leaves their modes alone.
    for (fs::path at = f.s.HomeDir; at != at.root_path() && at.string().size() > 4; at = at.parent_path())
      ::chmod(at.c_str(), 0777);
    for (const auto& e : fs::recursive_directory_iterator(f.s.HomeDir))
      ::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
    // This must follow the loop above, which sets every file to 0666 and would undo the 0644 of
    // the last case.
    ASSERT_EQ(::chmod(sli.c_str(), c.mode), 0);
    f.msgs.clear();
    bool ok = false;
    {
      // The process's effective user, for the Solve alone.
      struct AsUser {
        bool on;
        explicit AsUser(bool o) : on(o) {
          if (on) {
            // The group goes first, because once the user is no longer root the process may not
            // change its group.
            EXPECT_TRUE(::setegid(other) == 0 && ::seteuid(other) == 0);
          }
        }
        ~AsUser() {
          if (on) {
            // The reverse order on the way back: the user must be root again before the group can
            // be restored.
            EXPECT_TRUE(::seteuid(0) == 0 && ::setegid(0) == 0);
          }
        }
      } as(c.asOther);
      ok = CheckSimOK(f.s);
    }
    // Even in the case where the file cannot be written, the Solve counts as a success.
    ASSERT_TRUE(ok);
    struct stat st{};
    ASSERT_EQ(::stat(sli.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    // The owner is unchanged, which shows that the file was written in place and not replaced by a
    // new one.
    EXPECT_EQ(st.st_uid, c.asOther ? 0u : other);
    if (c.mode == 0666) {
      EXPECT_EQ(Texts(), (std::vector<std::string>{
                             "New Solution exp1 generated in 1.5 seconds\r\n- see Results Page."}));
      EXPECT_EQ(f.Read(sli), f.Read(f.W("exp1.sli")));
      continue;
    }
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "New Solution exp1 generated in 1.5 seconds\r\n- see Results Page.",
                           "Could not replace the model information\r\n" + sli + "\r\nCannot create file " + sli +
                               ": the file belongs to another user (" + rootName + "), who has not let you write "
                               "it; save it under another name, or ask " + rootName + " to let you write it\r\n"
                               "The simulation is solved and its results are kept; the version keeps its older model "
                               "information until a Solve can replace it."}));
    // A refused write must leave the older content whole.
    EXPECT_EQ(f.Read(sli), before);
  }
}

TEST_F(CheckSimTest, NoReportFileAbandonsTheRun) {
  // The report file is needed before anything else is judged: without it no solution is loaded and
  // the data is not marked as updated.
  std::filesystem::remove(f.W("ULVO.RPT"));
  EXPECT_FALSE(CheckSimOK(f.s));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Simulation abandoned: cannot locate report file " +
                                               f.W("ulvo.rpt")}));
  EXPECT_TRUE(loaded.empty());
  EXPECT_FALSE(f.s.UpdatedDataFlag);
}

TEST_F(CheckSimTest, FlagFileStopsTheCheckAndShowsTheLog) {
  // The flag file is how a failed stage makes itself known. Its presence ends the check, opens the
  // log of the main run and leaves the version's model information alone.
  WriteAll(f.W("ULVO.flg"), "error while Running main ULVO model \n");
  EXPECT_FALSE(CheckSimOK(f.s));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Error at ULVO stage - see log window"}));
  EXPECT_EQ(f.msgs[0].helpContext, 4345);
  EXPECT_EQ(errorLog, f.W("exp1.log"));
  EXPECT_TRUE(loaded.empty());
  EXPECT_FALSE(f.s.ResultsExist);
  EXPECT_FALSE(std::filesystem::exists(f.V("version.sli")));
}

// A step of the batch that failed is told in a box whose Help shows the page
// on failed runs, which speaks of it.
TEST_F(CheckSimTest, AFailedBatchStepIsToldWithTheFailedRunsHelp) {
  WriteAll(f.W("Morlane.err"), "kxcmd: line 2: could not delete SaveSims/old.sl4: Permission denied\n");
  CheckSimOK(f.s);
  ASSERT_FALSE(f.msgs.empty());
  // Finding the text at position 0 means that the message begins with it. The kxcmd prefix of the
  // error file has become the name of the batch file.
  EXPECT_EQ(f.msgs[0].text.rfind("Simulation exp1: a step of Morlane.bat failed:\r\nMorlane.bat line 2: could not delete", 0),
            0u)
      << f.msgs[0].text;
  EXPECT_EQ(f.msgs[0].helpContext, 4345);
  EXPECT_TRUE(f.msgs[0].helpButton);
  // Ties the help page to the program: if its wording changes, the page no longer explains the
  // boxes that lead to it.
  const std::string page = kx::testutil::ReadAll(std::string(KX_FIXTURES_DIR) + "/../../help/morlane/run.htm");
  EXPECT_NE(page.find("steps of Morlane.bat failed"), std::string::npos);
  // And of the other boxes of a failed run: what a program said, the
  // earlier results a run removed.
  EXPECT_NE(page.find("&quot;&lt;program&gt; said:&quot;"), std::string::npos);
  EXPECT_NE(page.find("were removed by this run and not replaced"), std::string::npos);
}

// Two jobs are spoiled in different ways, one without its log and one without its output, and the
// viewer refuses as well. The messages come in that order of work: the jobs, the viewer, then one
// closing box that names the failed jobs.
TEST_F(CheckSimTest, MissingLogOrOutputIsAFailureButTheSolutionIsShown) {
  std::filesystem::remove(f.W("UlvoVol.log"));
  std::filesystem::remove(f.W("decomp.har"));
  loadOk = false;
  EXPECT_FALSE(CheckSimOK(f.s));
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "DECOMP did not produce output file:\r\ndecomp.har",
                         "UlvoVol failed to run", "viewer says no",
                         "Simulation exp1 did not complete.\r\nFailed jobs: DECOMP, UlvoVol"}));
  // The viewer was still asked once, although jobs had failed.
  EXPECT_EQ(loaded.size(), 1u);
  EXPECT_FALSE(f.s.UpdatedDataFlag);
  EXPECT_FALSE(f.s.ResultsExist);
  EXPECT_FALSE(std::filesystem::exists(f.V("version.sli")));
}

TEST_F(CheckSimTest, AccuracySummaryAndSaveOfferFollowTheOptions) {
  SetGraggMethod(CurrentMethod);
  // The accuracy summary is tried here with a Gragg method of three solutions, set in the shared
  // CurrentMethod.
  CurrentMethod.NSol = 3;
  f.s.ShowAccSum = true;
  f.s.SuggestSaveExp = true;
  f.s.LastChange = "Shocks list";
  WriteAll(f.W("exp1.log"), " Below are for levels values\n" + Block(4, 4) + kSimcheckData + Block(1, 1));
  int shown = 0, saved = 0;
  SimCheckHooks().ShowAccuracySummary = [&](const TAccSumRec& r, int help) {
    EXPECT_EQ(r.Count, 1);
    EXPECT_EQ(help, 213141);
    ++shown;
  };
  SimCheckHooks().SaveExperiment = [&](TMainState&) { ++saved; };
  std::vector<AskRequest> asks;
  // Answers yes to each question, so the offer to save leads on to the SaveExperiment hook.
  ScopedAskSink ask([&](const AskRequest& r) {
    asks.push_back(r);
    return kMbYes;
  });
  ASSERT_TRUE(CheckSimOK(f.s));
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(f.s.AccSumFlag);
  ASSERT_EQ(asks.size(), 1u);
  // The text in LastChange opens the question.
  EXPECT_EQ(asks[0].text, "Shocks list was changed\r\nWould you like to save your experiment "
                          "details for this simulation?");
  EXPECT_EQ(saved, 1);
  // Nine figures is out of range, so the summary cannot be made. That is told in a message, but
  // the run itself still passes.
  WriteAll(f.W("exp1.log"), " Below are for levels values\n  1 results are judged accurate to 9 figures.\n");
  f.msgs.clear();
  ASSERT_TRUE(CheckSimOK(f.s));
  EXPECT_EQ(f.msgs[0].text,
            "Could not make accuracy summary:\r\nFigures out of range in line:   1 results are "
            "judged accurate to 9 figures.[GetPlacesSumry][GetAccSummary2]");
  // Puts the shared method back for the tests that follow.
  SetDefaultMethod(CurrentMethod);
}

}  // namespace

}  // namespace KX_TEST_FILE
