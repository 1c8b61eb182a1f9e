/*
 * Checks the two ways a solution file's subtotals reach the selection list. When the file can be
 * read directly, SelectSubtotal fills the list at once; otherwise it starts a job, and
 * EndSubtotalsCheck later fills the list from the report that job leaves. A click on the selection
 * button then hands the chosen number to the loader. The fixture replaces the loader and the job
 * starter with recorders, so no outside program runs and the tests write the report themselves.
 */
#include "analysis/ansubtot.h"

#include "anmodel.h"
#include "../support/solfixture.h"
#include "../support/testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace KX_TEST_FILE {

namespace {

struct Subtot : ::testing::Test {
  kxtest::MsgLog log;
  kx::TAnSubtotals s;
  std::filesystem::path dir;
  std::vector<std::pair<std::string, int>> loads;
  std::vector<std::vector<std::string>> jobs;
  void SetUp() override {
    // The process id and test name keep test runs going on at the same time out of each other's
    // folder, which TearDown deletes whole.
    dir = std::filesystem::temp_directory_path() /
          ("ansubtot_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    s.TempFolder = dir.string();
    s.BaseName = "an3";
    s.LoadSl4File = [this](const std::string& f, int n) { loads.emplace_back(f, n); };
    s.StartDosJob = [this](const std::vector<std::string>& l, const std::string&) {
      jobs.push_back(l);
      return true;
    };
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // EndSubtotalsCheck reads it.
  void Report(const std::string& text) { std::ofstream(s.ReportFileName()) << text; }
};

TEST_F(Subtot, DirectFromStds) {
  std::string err;
  const std::string sl4 = (dir / "run.sl4").string();
  ASSERT_TRUE(kxtest::MakeSolutionSpec().Write(sl4, err)) << err;
  ASSERT_TRUE(s.SelectSubtotal(sl4));
  EXPECT_TRUE(jobs.empty());
  // Entry 0 stands for no choice, so a list index is also the subtotal number: index 2 is "tx
  // shock" and is loaded as 2.
  EXPECT_EQ(s.SubtotListBox1, (std::vector<std::string>{"None Selected", "pm shock", "tx shock"}));
  EXPECT_EQ(s.ItemIndex, 0);
  EXPECT_TRUE(s.ListVisible);
  EXPECT_EQ(log.Last(),
            "There are 2 subtotals on this Solution file.\r\nPlease select the one you want to analyse.\r\n"
            "Click the Subtotal Selected button when you have made your selection.");
  EXPECT_EQ(log.msgs.back().helpContext, 8144);
  s.ItemIndex = 2;
  s.SubtotSelectedButton1Click();
  EXPECT_FALSE(s.ListVisible);
  EXPECT_EQ(log.Last(),
            "You have selected subtotal number 2.\r\nThe subtotal description is \"tx shock\".\r\n"
            "Please wait while the results from this subtotals are loaded.");
  EXPECT_EQ(s.PleaseWaitLabel, "Please wait - Reading Solution file");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0], std::make_pair(sl4, 2));
  // The earlier click hid the list; showing it again makes the later check prove that a click
  // without a choice hides it too.
  s.ListVisible = true;
  s.ItemIndex = 0;
  s.SubtotSelectedButton1Click();
  EXPECT_EQ(log.Last(), "You did not select a subtotal.\r\nPlease try another Solution file.");
  EXPECT_FALSE(s.ListVisible);
  EXPECT_EQ(loads.size(), 1u);
  // A file read directly without subtotals.
  const std::string cvl = (dir / "run.cvl").string();
  ASSERT_TRUE(kxtest::MakeCoeffValuesSpec().Write(cvl, err)) << err;
  ASSERT_TRUE(s.SelectSubtotal(cvl));
  EXPECT_EQ(log.Last(), "Sorry, there seem to be no subtotals results on this file.\r\nPlease try another Solution file.");
  EXPECT_EQ(s.ReportFileName(), (dir / "suan3.rpt").string());
}

TEST_F(Subtot, FromTheReport) {
  const std::string sl4 = (dir / "old.sl4").string();
  // Plain text cannot be read as a solution, which forces the route through the job and its
  // report.
  std::ofstream(sl4) << "not a header-array file";
  ASSERT_TRUE(s.SelectSubtotal(sl4));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], (std::vector<std::string>{"bat", "rpt", s.ReportFileName(), " ",
                                               (dir / "old").string(), "e"}));
  // Description 2 is left out on purpose: its entry must stay as an empty string, or "c" would
  // move to index 2 and select the wrong subtotal.
  Report("[Result]\nPRVer Integer=51000\nNumber subtotals=3\nSubtotal description 1=a\n"
         "Subtotal description 3=c\n");
  s.EndSubtotalsCheck(false, s.ReportFileName());
  EXPECT_EQ(s.SubtotListBox1, (std::vector<std::string>{"None Selected", "a", "", "c"}));
  EXPECT_NE(log.Last().find("There are 3 subtotals"), std::string::npos);
  struct Case {
    std::string report;
    // True where a version message must come before the final apology. 50999 is just below the
    // 51000 accepted above, while 52000 passes but gives no subtotal count.
    bool version;
  } cases[] = {
      {"[Result]\nPRVer Integer=50999\nNumber subtotals=3\n", true},
      {"[Result]\nPRVer Integer=52000\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    log.msgs.clear();
    // Without this, the report of the previous case would still be there for the last one, whose
    // empty text means no report file at all.
    std::filesystem::remove(s.ReportFileName());
    if (!c.report.empty()) Report(c.report);
    s.EndSubtotalsCheck(false, s.ReportFileName());
    ASSERT_EQ(log.msgs.size(), c.version ? 2u : 1u) << c.report;
    if (c.version) {
      EXPECT_EQ(log.msgs[0].text.rfind("Unfortunately the version of BRUNIX you have is not\r\n", 0), 0u);
      EXPECT_EQ(log.msgs[0].text.find('@'), std::string::npos);
    }
    EXPECT_EQ(log.Last(), "Sorry. Unable to find the subtotal descriptions.\r\nPlease try another Solution file.");
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
