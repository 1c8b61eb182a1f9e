/*
 * Tests the way from the menu to the first job of an analysis. StartSensitivityFromMenu checks the
 * results, the programs and the input files, has the host show the set-up window and the
 * quadrature choice, then writes the lists and starts a job; a refusal at one of these steps
 * leaves no job behind. The fixture builds a folder tree in which a start can succeed, and its
 * host runs the real TSensSetup with the choices a test puts in adds and quadChoice. Tests then
 * spoil one condition at a time, or read the files a good start wrote.
 */
#include "sensitivity/ssastart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundations/msgsink.h"
#include "sensitivity/sensform.h"
#include "sensitivity/ssahost.h"
#include "sensitivity/ssamin.h"
#include "sensitivity/ssasolinfo.h"
#include "support/testutil.h"
#include "sensitivity/sensstate.h"

namespace kx {
namespace {

using testutil::ReadAll;
using testutil::WriteAll;

// Set while the program's globals are made, before the first test runs: the batch interpreter is
// /bin/true, so a started batch ends with 0 without carrying out its lines.
[[maybe_unused]] const bool kInterpreter = (setenv("COMSPEC", "/bin/true", 1), true);

// Made as files in the home folder. The message about missing programs names them in this order,
// whatever order they were removed in.
const char* kPrograms[] = {"pexoa", "tolva", "mursen", "varnix", "brunixa", "kembir", "dexelta",
                           "clemota"};

// As in any class the members are made in the order written: the folders come from root, and the
// sinks fill vectors declared before them. Each question is answered No.
struct Start : ::testing::Test {
  testutil::TempFolder root{"ssastart"};
  std::string work = root.File("work"), home = root.File("home"), model = root.File("model");
  TMainState st;
  ssatest::TestHost host;
  std::vector<MsgRequest> msgs;
  std::vector<AskRequest> asks;
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
  ScopedAskSink ask{[this](const AskRequest& r) {
    asks.push_back(r);
    return kMbNo;
  }};
  // The two numbers of solves that the quadrature choice was offered, Stroud's first and Liu's
  // second.
  std::vector<int> offered;
  char quadChoice = 's';
  // What the user adds in the set-up window: item name, element codes.
  std::vector<std::pair<std::string, std::vector<int>>> adds;

  void SetUp() override {
    for (const std::string& d : {work, home, model, root.File("ver")})
      std::filesystem::create_directories(d);
    for (const char* p : kPrograms) {
      WriteAll(home + "/" + p, "#!/bin/sh\n");
      ::chmod((home + "/" + p).c_str(), 0755);
    }
    st.WorkDir = work;
    st.HomeDir = home;
    st.ModelDir = model;
    st.VersionDir = root.File("ver");
    st.ParamStem = "ulvopar";
    st.HelpFileName = "morlane.chm";
    st.SSAHelpFileName = "ssa.chm";
    st.ResultsExist = st.ResultsCurrent = true;
    SensState(st).SSA.SimProgZKRelNo = 90000;
    ssatest::SmallSolInfo(st);
    // The shocks of the original simulation, one on tms and one on x. Shock mode reads this list,
    // and without the file the start is refused.
    WriteAll(work + "/ssashk.lis", " Shock tms 1 = 1 ;\n Shock x = 2 ;\n");
    // Does the work of the set-up window without showing it. Each entry of adds that matches an
    // item by name is added with the amount 10, and its line joins the memo given to Finish. False
    // from here stops the start without a further box, as Cancel does.
    host.setUp = [this](TMainState& s, char mode, const std::string& sin) {
      TSensSetup f(s);
      if (mode == 's' ? !f.SetUpShocks(sin) : !f.SetUpParameters(sin)) return false;
      std::vector<std::string> memo;
      for (const auto& [name, codes] : adds)
        for (const TSensItem& it : f.Items())
          if (it.Name == name) {
            std::string amount = "10", line;
            EXPECT_TRUE(f.Add(it, codes, std::vector<bool>(codes.size(), false), 'C', 't', amount,
                              line));
            memo.push_back(line);
          }
      return f.Finish(memo);
    };
    host.quad = [this](TMainState& s, int stroud, int liu) {
      offered = {stroud, liu};
      SensState(s).SSA.QuadLetter = quadChoice;
    };
  }
  void Go(char mode) { StartSensitivityFromMenu(st, host, mode); }
  std::vector<std::string> Texts() {
    std::vector<std::string> t;
    for (const MsgRequest& m : msgs) t.push_back(m.text);
    return t;
  }
  void WaitJob() {
    // Waits for the process and does not judge it, so the run stays at its first point and no
    // second job follows.
    int code = 0;
    kx::testutil::PollUntil([&] { return ProcessHasEnded(st.JobProcess, code); }, kx::testutil::kRunWaitMs);
  }
};

const std::string kSorryShocks = "Sorry, you cannot do sensitivity with respect to shocks.";

// Goes through the refusals in the order the start meets them, mending each cause before the next
// is made, so that a message can come from one cause alone. Faults in the files or programs give
// two boxes, the reason and then the "Sorry" text.
TEST_F(Start, Refusals) {
  st.ResultsExist = false;
  Go('s');
  EXPECT_EQ(Texts(), (std::vector<std::string>{"You must solve before starting Sensitivity Analysis."}));
  msgs.clear();
  st.ResultsExist = true;
  // Results exist but are out of date; LastChange supplies the first word of the message.
  st.ResultsCurrent = false;
  st.LastChange = "Closure";
  Go('s');
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "Closure was changed:\r\nresults have not been updated\r\nto reflect latest "
                         "settings.\r\nPlease solve the model before starting Sensitivity Analysis."}));
  EXPECT_EQ(msgs[0].helpContext, 333864);

  msgs.clear();
  st.ResultsCurrent = true;
  std::filesystem::remove(home + "/pexoa");
  Go('s');
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "The following programs are needed in directory " + home + "\r\npexoa ",
                         kSorryShocks}));
  EXPECT_EQ(msgs[1].helpContext, 9004);
  msgs.clear();
  // Removed in another order than the message lists them, with pexoa still missing from the step
  // before.
  std::filesystem::remove(home + "/clemota");
  std::filesystem::remove(home + "/tolva");
  EXPECT_FALSE(CheckSSAPrograms(home, 'p'));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"The following programs are needed in directory " +
                                               home + "\r\npexoa tolva clemota "}));
  for (const char* p : {"pexoa", "tolva", "clemota"}) {
    WriteAll(home + "/" + p, "#!/bin/sh\n");
    ::chmod((home + "/" + p).c_str(), 0755);
  }
  EXPECT_TRUE(CheckSSAPrograms(home, 'p'));

  msgs.clear();
  std::filesystem::rename(work + "/ssashk.lis", work + "/keep.lis");
  Go('s');
  EXPECT_EQ(Texts(), (std::vector<std::string>{"File " + work +
                                                   "/ssashk.lis does not exist.\r\nPlease rerun the "
                                                   "original simulation first.",
                                               kSorryShocks}));
  std::filesystem::rename(work + "/keep.lis", work + "/ssashk.lis");

  // OK with nothing chosen.
  msgs.clear();
  // The set-up succeeds as a window but adds is empty, so the memo has no lines.
  Go('s');
  EXPECT_EQ(Texts(), (std::vector<std::string>{"You have not selected anything to vary.", kSorryShocks}));
  EXPECT_EQ(host.helpFile, "morlane.chm");

  // Cancel in the set-up window, and "Neither": no message.
  msgs.clear();
  // Kept so that the real set-up can be put back for the "Neither" case, which has to get past
  // this window.
  auto setUp = host.setUp;
  host.setUp = [](TMainState&, char, const std::string&) { return false; };
  Go('s');
  host.setUp = setUp;
  adds = {{"x", {}}};
  quadChoice = 'n';
  Go('s');
  EXPECT_TRUE(msgs.empty());
  EXPECT_EQ(st.JobKind, 1);  // no analysis job started

  // The release number of the simulation program is not known.
  quadChoice = 's';
  SensState(st).SSA.SimProgZKRelNo = 0;
  Go('s');
  EXPECT_EQ(Texts(), (std::vector<std::string>{kSorryShocks}));
  EXPECT_EQ(st.ErrorText, "SimProgZKRelNo not set");
  // The refusal comes before a command file is written, though a quantity and a quadrature were
  // chosen.
  EXPECT_TRUE(host.cmfWritten.empty());
}

TEST_F(Start, ShockStartWithThreeQuantities) {
  // Code -1 on REG takes its 3 elements one by one and code 1 on DEST fixes a single element, so 3
  // * 1 = 3 quantities. Stroud needs 2 * 3 = 6 solves for them, and Liu is offered with 8.
  adds = {{"tms", {-1, 1}}};  // all REG, one quantity each
  Go('s');
  EXPECT_TRUE(msgs.empty()) << msgs[0].text;
  EXPECT_EQ(offered, (std::vector<int>{6, 8}));
  EXPECT_EQ(SensState(st).SSA.SSAPointCount, 6);
  EXPECT_EQ(SensState(st).SSA.SSAPoint, 1);
  EXPECT_EQ(SensState(st).SSA.SeparateSolRoot, work + "/ssa/ssa");
  EXPECT_EQ(host.cmfWritten, (std::vector<std::string>{work + "/ssa1.cmf"}));
  EXPECT_EQ(host.labels, (std::vector<std::string>{"Calculating SSA Solution number 1"}));
  EXPECT_EQ(st.JobKind, 4);
  EXPECT_EQ(st.ModeChar, 's');
  // The shock on tms is being varied and has left the list; the shock on x stays as it was.
  EXPECT_EQ(ReadAll(work + "/ssacshk.lis"), " Shock x = 2 ;\n");
  // The point in hand and the number of points: 1 of 6 here, 1 of 8 with Liu below.
  EXPECT_EQ(ReadAll(work + "/saclc.clc"), "1\n6\n");
  WaitJob();

  // Two Liu analyses in one run both start.
  quadChoice = 'l';
  // The second pass starts with the rows, columns and signs of the first still in the state, and
  // has to build its own table all the same. Three quantities give 3 rows and 4 columns, half the
  // number of the 8 points.
  for (int run = 0; run < 2; ++run) {
    // WaitJob leaves the wait window marked as shown, because the job is never judged; cleared
    // here so that the next start is like a new one.
    host.waitShown = false;
    Go('s');
    EXPECT_EQ(SensState(st).SSA.SSAPointCount, 8);
    EXPECT_EQ(SensState(st).SSA.LiuRows, 3);
    EXPECT_EQ(SensState(st).SSA.LiuColumns, 4);
    EXPECT_EQ(SensState(st).SSA.LiuSigns[2][1], false);
    EXPECT_EQ(SensState(st).SSA.LiuSigns[2][4], true);
    EXPECT_EQ(ReadAll(work + "/saclc.clc"), "1\n8\n");
    WaitJob();
  }
  EXPECT_TRUE(msgs.empty());
}

TEST_F(Start, ParameterStart) {
  using ssatest::MinCoeff;
  using ssatest::MinRead;
  // Two parameters, ESUBD and ESUBT, both read from the logical file ULVOPARM under the headers
  // ESBD and ESBT.
  WriteAll(model + "/ULVO.min",
           ssatest::MinText({{"ESUBD", {1}, "ryr", "Armington"}, {"ESUBT", {1}, "ryr", "Tied"}},
                            {{"ESUBD", "ULVOPARM", "ESBD"}, {"ESUBT", "ULVOPARM", "ESBT"}}));
  // Ties ESUBT to ESUBD by a constant ratio, so the user picks ESUBD alone and ESUBT is to move
  // with it.
  WriteAll(model + "/ULVO.sin", "#PARAMETERS\nvary ESUBT with ESUBD constant ratio\n");
  adds = {{"ESUBD", {2}}};
  Go('p');
  ASSERT_TRUE(msgs.empty()) << msgs[0].text;
  // The tie as the data jobs read it: header and name of the tied parameter, then those of the one
  // it follows, r for the ratio, and the file that holds it.
  EXPECT_EQ(ReadAll(work + "/parsai1.lis"), "ESBT ESUBT * ESBD ESUBD = r ULVOPARM            \n");
  // The logical name followed by its real file, put together from VersionDir and ParamStem:
  // "ulvopar" becomes ulvopar.prm in the version folder.
  EXPECT_EQ(ReadAll(work + "/varyfnam.lis"), "h ULVOPARM  " + root.File("ver") + "/ulvopar.prm\n");
  EXPECT_EQ(ReadAll(work + "/varyf1.lis"), "h ULVOPARM            \n");
  EXPECT_EQ(ReadAll(work + "/varyfile.lis"), "h ULVOPARM            \n");
  EXPECT_EQ(SensState(st).SSA.SSAFileCount, 1);
  // The first job prepares the data file; the solve of point 1 would come only after that job is
  // judged.
  EXPECT_EQ(host.labels, (std::vector<std::string>{
                             "Preparing data file ULVOPARM\r\nprior to SSA Solution number 1"}));
  EXPECT_NE(ReadAll(work + "/ssapar.bat").find("dp5ok1"), std::string::npos);
  WaitJob();

  // A MIN file without coefficients.
  msgs.clear();
  // No coefficients can be read from this file, so there is nothing to offer. The box with the
  // reason comes first, then the refusal for parameters with its own help topic.
  WriteAll(model + "/ULVO.min", "#READS\n0\n");
  std::filesystem::remove(model + "/ULVO.sin");
  Go('p');
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].text.substr(0, 36), "Problem determining the parameters\r\n");
  EXPECT_EQ(msgs[1].text, "Sorry, you cannot do sensitivity with respect to parameters.");
  EXPECT_EQ(msgs[1].helpContext, 9003);
}

TEST_F(Start, HelpOnSensitivity) {
  std::vector<std::string> seen;
  // Records the help file in the same list as the topics, because the order between the two is
  // what is tested.
  struct Host : ssatest::TestHost {
    std::vector<std::string>* seen;
    void SetHelpFile(const std::string& f) override { seen->push_back(f); }
  } h;
  h.seen = &seen;
  std::vector<int> topics;
  // The sink before this one is kept and put back, since the new one refers to local variables.
  HelpSink prev = SetHelpSink([&](int c) {
    topics.push_back(c);
    seen.push_back("topic");
  });
  SSAHelpClick(st, h);
  SetHelpSink(prev);
  EXPECT_EQ(topics, (std::vector<int>{9001}));
  // The analysis has its own help file: it is set before the topic is shown and the main one is
  // restored after, or later help in the main window would open the wrong file.
  EXPECT_EQ(seen, (std::vector<std::string>{"ssa.chm", "topic", "morlane.chm"}));
}

TEST(VaryFileList, DistinctFiles) {
  testutil::TempFolder d{"varyfl"};
  // Three quantities in two files. ULVOPARM comes twice and is listed once, at its first place, so
  // f becomes 2; each line keeps the letter before the name and the padding after it.
  WriteAll(d.File("sensanal.dat"),
           " Vary A 0 \\ 1  * C 1 = h AAAA ULVOPARM             ; A\n"
           " Vary B 0 \\ 1  * C 2 = t 2    ULVOTEXT             ; B\n"
           " Vary C 0 \\ 1  * C 3 = h CCCC ULVOPARM             ; C\n");
  int f = 0;
  std::string err;
  ASSERT_TRUE(WriteVaryFileList(d.Path(), f, err));
  EXPECT_EQ(f, 2);
  EXPECT_EQ(ReadAll(d.File("varyfile.lis")), "h ULVOPARM            \nt ULVOTEXT            \n");
}

}  // namespace
}  // namespace kx
