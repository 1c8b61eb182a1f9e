// Whole analyses through the suite's batch interpreter, with small scripts
// standing in for the solver and the console programs: each writes the file
// its step checks for and its log, and the solver fails when told to.
#include <gtest/gtest.h>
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
#include "sensitivity/ssaseq.h"
#include "support/testutil.h"
#include "sensitivity/sensstate.h"

namespace kx {
namespace {

using testutil::ReadAll;
using testutil::WriteAll;

[[maybe_unused]] const bool kInterpreter = (setenv("COMSPEC", KXCMD_PATH, 1), true);

// A stand-in that names its output by line n of its stored-input file.
void Script(const std::string& path, const std::string& output, const std::string& extra = "") {
  WriteAll(path, "#!/bin/sh\n" + extra + "out=" + output + "\necho ran > \"$out\"\necho \"log of " +
                     path.substr(path.find_last_of('/') + 1) + "\" > \"$4\"\n");
  ::chmod(path.c_str(), 0755);
}
// Echo lines leave a blank before the redirection, as the answers' readers
// allow.
std::string Line(int n) { return "$(sed -n " + std::to_string(n) + "p \"$2\" | sed 's/ *$//')"; }

struct Flow : ::testing::Test {
  testutil::TempFolder root{"ssaflow"};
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

  void SetUp() override {
    for (const std::string& d : {work, home, model}) std::filesystem::create_directories(d);
    st.WorkDir = work;
    st.HomeDir = home;
    st.ModelDir = model;
    SensState(st).SSA.SimProgZKRelNo = 90000;
    // The solver fails at the point named in fail.at.
    Script(model + "/ULVO", "ssasim.sl4",
           "if [ -f fail.at ] && [ \"$(head -1 saclc.clc)\" = \"$(cat fail.at)\" ]; then echo "
           "failing > \"$4\"; exit 1; fi\n");
    Script(home + "/pexoa", "ssasim.slf");
    Script(home + "/tolva", "tolva.log.out", "rm -f tolva.err\n");
    Script(home + "/mursen", "ssasim.sd");
    // Its output stem follows "ssasim" (parameter mode adds a "zsh" line first).
    Script(home + "/varnix", "$(sed 's/ *$//' \"$2\" | grep -A1 '^ssasim$' | tail -1).sl4");
    Script(home + "/brunixa", "$(tail -1 \"$2\")");
    Script(home + "/dexelta", Line(4));
    Script(home + "/clemota", Line(4));
    Script(home + "/kembir", Line(5));
    WriteAll(work + "/ssa1.cmf", "method = euler ;\n");
    WriteAll(work + "/ssashkv.lis", "Vary x = 10;C TD\n");
    WriteAll(work + "/ssacshk.lis", "");
  }
  void Run(char mode, int n, int points) {
    st.ModeChar = mode;
    SensState(st).SSA.VaryCount = n;
    SensState(st).SSA.QuadLetter = 's';
    for (int q = 1; q <= n; ++q) {
      SensState(st).SSA.VaryAmounts[q] = 1.0f;
      SensState(st).SSA.VaryDists[q] = 't';
    }
    SensState(st).SSA.SSAPointCount = points;
    SensState(st).SSA.SSAPoint = 1;
    SensState(st).SSA.SSAStep = 1;
    SensState(st).SSA.WeightTotal = 0;
    ASSERT_TRUE(StartSSAJob(st, host, MakeSSAJobArgs(st, host, mode))) << st.ErrorText;
    // The job timer: poll until no further job is started.
    for (int guard = 0; guard < 20 && host.waitShown; ++guard) {
      int code = -1;
      kx::testutil::PollUntil([&] { return ProcessHasEnded(st.JobProcess, code); }, kx::testutil::kRunWaitMs);
      SSAJobEnded(st, host, code);
    }
  }
};

TEST_F(Flow, ShockAnalysisRunsToTheEnd) {
  WriteAll(work + "/sensanal.dat", " Shock x 1  * C 1 = 1.0 ; x\n");
  Run('s', 1, 2);
  EXPECT_TRUE(msgs.empty()) << msgs[0].text;
  EXPECT_EQ(host.labels.size(), 2u);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].text.substr(0, 25), "All SSA Solve jobs ended.");
  for (const char* f : {"ssameans.sl4", "ssa-sd.sl4", "ssameans.sol", "ssa-sd.sol", "ulvosim.sol",
                        "ssasim.sd"})
    EXPECT_TRUE(std::filesystem::exists(work + "/" + f)) << f;
  EXPECT_FALSE(std::filesystem::exists(work + "/ssasim1.flg"));
  EXPECT_FALSE(std::filesystem::exists(work + "/tolva.err"));
  const std::string log = ReadAll(work + "/ssasim1.log");
  EXPECT_NE(log.find("log of brunixa"), std::string::npos) << log;
  EXPECT_EQ(ReadAll(work + "/saclc.clc"), "2\n2\n");
}

TEST_F(Flow, SolverFailingAtPointThree) {
  WriteAll(work + "/sensanal.dat", " Shock x 1  * C 1 = 1.0 ; x\n Shock x 2  * C 2 = 1.0 ; x\n");
  WriteAll(work + "/fail.at", "3\n");
  Run('s', 2, 4);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].text, "SSA job number 3 failed.");
  EXPECT_EQ(host.errorLogs, (std::vector<std::string>{work + "/ssasim1.log"}));
  const std::string log = ReadAll(work + "/ssasim1.log");
  EXPECT_NE(log.find("failing"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(work + "/ssasim1.flg"));
  EXPECT_TRUE(asks.empty());
  EXPECT_TRUE(host.mainEnabled);
}

// A step the batch cannot do (here the original solution it must replace is
// a folder) ends the analysis with the step named, never with "All SSA Solve
// jobs ended" and an offer to save results it did not make.
TEST_F(Flow, AStepTheBatchCannotDoEndsTheAnalysisAndSaysWhich) {
  WriteAll(work + "/sensanal.dat", " Shock x 1  * C 1 = 1.0 ; x\n");
  std::filesystem::create_directories(work + "/ulvosim.sol/kept");
  Run('s', 1, 2);
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].text.substr(0, 50), "SSA job number 2: 2 steps of ssasim1.bat failed:\r\n");
  EXPECT_NE(msgs[0].text.find(": " + work + "/ulvosim.sol is a folder; del deletes files only"), std::string::npos)
      << msgs[0].text;
  EXPECT_EQ(msgs[1].text, "SSA job number 2 failed.");
  EXPECT_EQ(msgs[2].text, "Error at SSA Job stage - see log window");
  EXPECT_TRUE(asks.empty());
  EXPECT_TRUE(std::filesystem::exists(work + "/ulvosim.sol/kept"));
}

TEST_F(Flow, ParameterAnalysisWithADependentPair) {
  WriteAll(work + "/varyfnam.lis", "h ULVOPARM  " + root.File("my ver") + "/par.prm\n");
  std::filesystem::create_directories(root.File("my ver"));
  WriteAll(root.File("my ver") + "/par.prm", "parameters");
  WriteAll(work + "/sensanal.dat", " Vary B 0 \\ 1  * P 1 = h BBBB ULVOPARM             ; B\n");
  WriteAll(work + "/parsai1.lis", "AAAA A * BBBB B = r ULVOPARM            \n");
  SensState(st).SSA.SSAFileCount = 1;
  Run('p', 1, 2);
  EXPECT_TRUE(msgs.empty()) << msgs[0].text;
  EXPECT_EQ(host.labels.size(), 4u);
  EXPECT_EQ(ReadAll(work + "/par1.har"), "parameters");
  EXPECT_TRUE(std::filesystem::exists(work + "/ssap1.dat"));
  const std::string log = ReadAll(work + "/ssapar.log");
  EXPECT_NE(log.find("log of kembir"), std::string::npos) << log;
  EXPECT_EQ(ReadAll(work + "/kembir.sti"), "  ! \nor1.dat \nor2.dat \nnew2.dat \nnew1.dat \nr \n");
  EXPECT_EQ(ReadAll(work + "/ssasim.cmf"),
            "levels results = no ;\nauto_shock = no ;\nmethod = euler ;\nfile ULVOPARM = ssap1.dat ;\n");
  EXPECT_EQ(asks.size(), 1u);
}

}  // namespace
}  // namespace kx
