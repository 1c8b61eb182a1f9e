/*
 * Runs CreateCMF against a temporary program folder and checks the command file it writes. The
 * fixture stores data and shock files there, each test sets the shock lines and calls Make, and
 * the outcome is read from three places: the text of exp1.cmf, the error text in the state, and
 * the message boxes the folder records. Successful runs are compared with expected text, while
 * failing runs are judged by their boxes and error trace.
 */
#include "frontend/simcmf.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundations/solmdlg.h"
#include "frontend/simfixture.h"
#include "hardata/harfile.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::SimFolder;

class CreateCMFTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaultMethod(CurrentMethod);
    SetDefaultAccuracy(CurrentAccuracy);
    f.Data(5, 5);
    // The values are separated by a comma on one row and a space on the other, so both forms get
    // read.
    f.Text(f.V("tms.shk"), "2 2 Real Header \"TMS\";\n-20,10\n0 5\n");
    // Stored in mixed case on purpose: shock lines ask for pop.shk, and the command file must
    // carry the spelling found on disk.
    f.Text(f.V("Pop.SHK"), "3 Real;\n1 2 3\n");
    // The quote after AB is never closed, which makes the header unreadable for the failure cases.
    f.Text(f.V("bad.shk"), "2 Real Header \"AB;\n");
    // Comes out as "Tariff cut for all;": outer blanks, the bang and the inner semicolon go, and
    // one closing semicolon is added.
    e.Description = "  Tariff cut! for; all  ";
    e.ClosureLines = {"exogenous pop", "  tms;", "rest endogenous;"};
  }
  // Each call writes the same exp1.cmf, so a second Make in one test replaces the output of the
  // first.
  bool Make(char mode = ' ') { return CreateCMF(f.s, e, f.W("exp1.cmf"), mode); }
  std::string Out() { return f.Read(f.W("exp1.cmf")); }

  SimFolder f;
  TExperimentText e;
};

TEST_F(CreateCMFTest, WholeFileByteExact) {
  f.Text(f.V("CMFSTART"), "! start\nfile x = VersionDir/x.har;\n");
  // Comments and blank lines are dropped, keywords lowercased and runs of blanks reduced to one. A
  // rate% or target% line is kept as a "!Was:" comment, followed by a shock that reads a newly
  // calculated file, numbered calc1, calc2 in line order.
  e.ShockLines = {"Shock   pop =   uniform 1.5 ;  ! keep",
                  "! a comment line",
                  "",
                  "Shock tms(\"a\",\"b\") = rate% 10 from file tms.shk;",
                  "shock tms(\"b\",\"b\") = target%  3 from file TMS.shk;",
                  "shock pop = file pop.shk ;",
                  "shock pop2 = select from file pop.shk header \"ABCD\";"};
  ASSERT_TRUE(Make()) << f.s.ErrorText;
  const std::string want =
      "! This Command file\n! @W@/exp1.cmf\n! was written by Morlane (Version 3.53 built "
      "29/Jul/2009)\n"
      "! start\nfile x = @V@/x.har;\n!@ end of CMFSTART part\n"
      "aux files = @V@/ULVO;\n"
      "file ulvoSETS = @V@/sets.har;\n"
      "file ulvoDATA = @V@/basedata.har;\n"
      "Updated file ulvoDATA = gdata.upd;\n"
      "Solution file = @W@/exp1;\n"
      "file ulvoPARM = @V@/default.prm;\n"
      "Verbal Description =\n"
      "Tariff cut for all;\n"
      "Method = Johansen;\nSteps = 1;\nautomatic accuracy = no;\nsubintervals = 1;\n"
      "exogenous pop\n  tms;\nrest endogenous;\n"
      "shock pop = uniform 1.5 ; \n"
      "!Was: shock tms(\"a\",\"b\") = rate% 10 from file tms.shk;\n"
      "shock tms(\"a\",\"b\") = select from file @W@/calc1.shk;\n"
      "!Was: shock tms(\"b\",\"b\") = target% 3 from file tms.shk;\n"
      "shock tms(\"b\",\"b\") = select from file @W@/calc2.shk;\n"
      "shock pop = file @V@/Pop.SHK ;\n"
      "shock pop2 = select from file @V@/Pop.SHK header \"abcd\";\n";
  EXPECT_EQ(Out(), f.Expand(want));
  for (auto calc : {"calc1.shk", "calc2.shk"})
    EXPECT_TRUE(f.Read(f.W(calc)).starts_with("2 2 Real SpreadSheet Header"))
        << f.Read(f.W(calc));
  // One entry per file-based shock, in line order, with duplicates kept: Pop.SHK appears twice
  // because two lines use it. For the transformed shocks the calculated file is listed, not
  // tms.shk.
  EXPECT_EQ(f.s.InputFiles,
            (std::vector<std::string>{f.W("calc1.shk"), f.W("calc2.shk"), f.V("Pop.SHK"),
                                      f.V("Pop.SHK")}));
  EXPECT_TRUE(f.msgs.empty());
}

TEST_F(CreateCMFTest, ModesLeaveOutSolutionParametersOrShocks) {
  e.ShockLines = {"shock pop = 1;"};
  ASSERT_TRUE(Make('p'));
  std::string out = Out();
  EXPECT_EQ(out.find("Solution file"), std::string::npos);
  EXPECT_EQ(out.find("ulvoPARM"), std::string::npos);
  EXPECT_NE(out.find("\nshock pop = 1;\n"), std::string::npos);
  ASSERT_TRUE(Make('s'));
  out = Out();
  EXPECT_EQ(out.find("Solution file"), std::string::npos);
  EXPECT_NE(out.find("\nfile ulvoPARM = " + f.V("default.prm") + ";\n"), std::string::npos);
  // Searches the whole text, so a description, closure line or folder name containing "shock"
  // would also fail this.
  EXPECT_EQ(out.find("shock"), std::string::npos);
}

// The Equations File and Model lines must sit between the data line and the updated data line. The
// whole-file test sets no such job and expects neither line.
TEST_F(CreateCMFTest, EquationsFileWhenTheGeElasticityJobsRun) {
  f.s.JobCount = 15;
  f.s.JobTable[15].Name = "TEMBRA";
  f.s.JobTable[15].Run = true;
  ASSERT_TRUE(Make());
  EXPECT_NE(Out().find("file ulvoDATA = " + f.V("basedata.har") +
                       ";\nEquations File  = exp1;\nModel = ULVO;\nUpdated file"),
            std::string::npos);
}

// Every failure yields the boxes listed for the case, then the CreateCMF error, then the offending
// shock line.
TEST_F(CreateCMFTest, FailuresNameTheProblemAndTheLine) {
  struct Case {
    const char* line;
    const char* error;
    // Beginnings of the boxes expected before the error box; empty where the line itself is at
    // fault rather than a file.
    std::vector<const char*> boxes;
    const char* shown;  // the box's reason: the error without the routines' trace
  } cases[] = {
      {"shock tms = rate% ten from file tms.shk;", "\"ten\" is not a number[CreateCMF]", {},
       "\"ten\" is not a number"},
      {"shock tms = rate% 5 from file none.shk;", "Missing File[CreateCMF]",
       {"Cannot find file:\r\n@V@/none.shk"}, "Missing File"},
      {"shock tms = target% from file tms.shk;",
       "nothing between \"target%\" and \"from file\"[CreateCMF]", {},
       "nothing between \"target%\" and \"from file\""},
      {"shock tms = rate% 5 from file bad.shk;", "[CreateCMF]",
       {"Problem reading file @V@/bad.shk\r\n"}, nullptr},
      {"shock pop = file x.shk;", "Missing File[CreateCMF]", {"Cannot find file:\r\n@V@/x.shk"}, "Missing File"},
      {"shock tms = rate% 5 from file held.shk;", "Cannot read file: it is a folder[CreateCMF]",
       {"Cannot read file:\r\n@V@/held.shk\r\n(it is a folder)"}, "Cannot read file: it is a folder"},
      {"shock pop = file held.shk;", "Cannot read file: it is a folder[CreateCMF]",
       {"Cannot read file:\r\n@V@/held.shk\r\n(it is a folder)"}, "Cannot read file: it is a folder"},
  };
  // A folder passes as an existing name but cannot be read, which separates this failure from a
  // missing file.
  std::filesystem::create_directory(f.V("held.shk"));
  for (const auto& c : cases) {
    // Boxes and error text carry over between cases, so both are emptied before the counts and
    // endings are checked.
    f.msgs.clear();
    f.s.ErrorText.clear();
    // The valid first line shows that the report names the line that failed, not simply the first.
    e.ShockLines = {"shock pop = 1;", c.line};
    EXPECT_FALSE(Make()) << c.line;
    EXPECT_TRUE(f.s.ErrorText.ends_with(c.error)) << f.s.ErrorText;
    // Two more than the listed boxes: with none.shk there are three, the file at 0, the error at 1
    // and the shock line at 2. Stopping here on a mismatch keeps the indexing below in range.
    ASSERT_EQ(f.msgs.size(), c.boxes.size() + 2) << c.line;
    for (std::size_t i = 0; i < c.boxes.size(); ++i)
      EXPECT_TRUE(f.msgs[i].text.starts_with(f.Expand(c.boxes[i]))) << f.msgs[i].text;
    const std::string& box = f.msgs[c.boxes.size()].text;
    if (c.shown != nullptr) {
      EXPECT_EQ(box, "CreateCMF error:\r\n" + std::string(c.shown));
    }
    EXPECT_EQ(box.find("[CreateCMF]"), std::string::npos) << box;
    for (std::size_t i = 0; i < c.boxes.size(); ++i) EXPECT_EQ(f.msgs[i].text.find("[Read"), std::string::npos);
    EXPECT_EQ(f.msgs.back().text, "Problem shock line was:\r\n" + std::string(c.line));
    EXPECT_EQ(f.msgs.back().helpContext, 602);
  }
}

// A folder already holding the name calc1.shk blocks the first calculated file.
TEST_F(CreateCMFTest, AFailingRatesWriterIsReported) {
  std::filesystem::create_directory(f.W("calc1.shk"));
  e.ShockLines = {"shock tms = rate% 5 from file tms.shk;"};
  EXPECT_FALSE(Make());
  ASSERT_EQ(f.msgs.size(), 3u);
  EXPECT_EQ(f.msgs[0].text, f.Expand("Problem writing new file of shocks: @W@/calc1.shk\r\n "
                                     "calculated from existing shock file: @V@/tms.shk\r\n"
                                     "Cannot create file " + f.W("calc1.shk") + ": it is a folder"));
  // Each routine adds its name as the error passes outwards, so the innermost comes first.
  EXPECT_EQ(f.s.ErrorText, "Cannot create file " + f.W("calc1.shk") +
                               ": it is a folder[TxtCreate][WriteTransformedRates][CreateCMF]");
}

// Both variable names end in "file", yet only the separate word may introduce a file name: tfile
// stays untouched, while a.shk after profile gains its full path.
TEST_F(CreateCMFTest, AVariableNamedLikeFileIsNotTakenForAFileShock) {
  f.Text(f.V("a.shk"), "x");
  e.ShockLines = {"shock tfile = uniform 2;", "shock profile = file a.shk;"};
  ASSERT_TRUE(Make());
  EXPECT_NE(Out().find("\nshock tfile = uniform 2;\nshock profile = file " + f.V("a.shk") + ";\n"),
            std::string::npos);
}

// Characters are removed without leaving a blank, so "a!b;c" closes up to "abc".
TEST(CleanDescription, DropsBangsAndSemicolons) {
  EXPECT_EQ(CleanDescription("  a!b;c  "), "abc");
  EXPECT_EQ(CleanDescription(""), "");
}

}  // namespace

}  // namespace KX_TEST_FILE
