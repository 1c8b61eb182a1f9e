// Whole runs without a window: the job files, the command file and
// Morlane.bat are written, the suite's batch runner runs them with the
// stand-in programs, and the check judges what they left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "foundations/solmdlg.h"
#include "frontend/runbat.h"
#include "frontend/simcheck.h"
#include "frontend/simcmf.h"
#include "frontend/simfixture.h"
#include "platform/batchrun.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testutil::SimFolder;

const std::string kStandin = std::string(KX_BINARY_DIR) + "/tests/msimstandins/simstandin";

class SimRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kStandin)) << kStandin;
    SetDefaultMethod(CurrentMethod);
    f.Data(5, 5);
    f.AllDerived();
    for (auto n : {"peelas", "geelas"}) fs::remove(f.V(n));
    for (auto n : {"ulvo", "shocks", "uvovew", "uvovol", "decomp", "peelas", "geelas", "altpar"})
      fs::create_symlink(kStandin, f.V(n));
    for (auto n : {"brunixa", "tarvoa", "tembra", "convbase", "convprm", "poldex"})
      fs::create_symlink(kStandin, f.H(n));
    f.Text(f.V("tms.shk"), "2 2 Real Header \"TMS\";\n-20,10\n0 5\n");
    f.Text(f.V("DECOMP.map"), "map\n");
    f.s.SaveSimsDir = f.V("SaveSims");
    fs::create_directory(f.s.SaveSimsDir);
    e.Description = "tariff cut";
    e.ClosureLines = {"exogenous pop tms;", "rest endogenous;"};
    e.ShockLines = {"shock pop = 1;", "Shock tms(\"a\",\"b\") = rate% 10 from file tms.shk;"};
    SimCheckHooks() = TSimCheckHooks{};
    SimCheckHooks().LoadSolution = [this](TMainState&, const std::string& sol, const std::string&,
                                          bool, std::string&) {
      loaded = sol;
      return true;
    };
    unsetenv("MORLANE_STANDIN_FAIL");
  }
  void TearDown() override {
    SimCheckHooks() = TSimCheckHooks{};
    unsetenv("MORLANE_STANDIN_FAIL");
  }
  // Writes the run's files, runs Morlane.bat and judges the run.
  bool Solve() {
    if (!WriteJobFiles(f.s) || !CreateCMF(f.s, e, f.W("exp1.cmf"), ' ')) return false;
    std::ostringstream out, err;
    RunBatchFile(f.W("Morlane.bat"), f.s.WorkDir, out, err);
    batchErr = err.str();
    f.msgs.clear();
    return CheckSimOK(f.s);
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> v;
    for (const auto& m : f.msgs) v.push_back(m.text);
    return v;
  }
  SimFolder f;
  TExperimentText e;
  std::string loaded, batchErr;
};

TEST_F(SimRunTest, EveryJobRunsAndTheResultsAreSaved) {
  ASSERT_TRUE(Solve()) << batchErr << ::testing::PrintToString(Texts());
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "New Solution exp1 generated in 0.0 seconds\r\n- see Results Page."}));
  EXPECT_EQ(loaded, f.W("exp1.sol"));
  for (auto x : {"exp1.cmf", "exp1.sl4", "exp1.sol", "exp1.log", "exp1.upd"})
    EXPECT_TRUE(fs::exists(f.V("SaveSims/") + x)) << x;
  EXPECT_TRUE(fs::exists(f.V("version.sli")));
  EXPECT_EQ(f.simProgRelNo, 78200);
  EXPECT_TRUE(fs::exists(f.W("calc1.shk")));
  for (auto x : {"decomp.har", "UlvoVol.har", "newview.har", "ssashk.lis"})
    EXPECT_TRUE(fs::exists(f.W(x))) << x;
  // The model's log carries the accuracy summary the check reads.
  TAccSumRec rec;
  std::string msg;
  EXPECT_TRUE(GetAccSummary(f.W("exp1.log"), true, 0, msg, &rec)) << msg;
  EXPECT_EQ(rec.Count, 1);
}

TEST_F(SimRunTest, AFailingJobLeavesItsFlagAndStopsTheChain) {
  setenv("MORLANE_STANDIN_FAIL", "brunixa:fail", 1);
  EXPECT_FALSE(Solve());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Error at brunixa stage - see log window"}));
  EXPECT_EQ(f.Read(f.W("brunixa.flg")), "error while Turning SL4 to HAR \n");
  EXPECT_FALSE(fs::exists(f.W("TARVOSHK.log")));
  EXPECT_FALSE(fs::exists(f.V("SaveSims/exp1.sl4")));
  EXPECT_TRUE(loaded.empty());
  EXPECT_FALSE(fs::exists(f.V("version.sli")));
}

TEST_F(SimRunTest, AMissingOutputIsReportedAndTheRunFails) {
  setenv("MORLANE_STANDIN_FAIL", "tarvoa:nooutput", 1);
  EXPECT_FALSE(Solve());
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "TARVOSHK did not produce output file:\r\nssashk.map",
                         "Simulation exp1 did not complete.\r\nFailed jobs: TARVOSHK"}));
  EXPECT_EQ(loaded, f.W("exp1.sol"));  // still shown
  EXPECT_FALSE(f.s.UpdatedDataFlag);
}

TEST_F(SimRunTest, AMissingShockFileStopsTheMainModel) {
  e.ShockLines.push_back("shock pop = select from file pop.shk;");
  f.Text(f.V("pop.shk"), "1 Real;\n1\n");
  ASSERT_TRUE(WriteJobFiles(f.s));
  ASSERT_TRUE(CreateCMF(f.s, e, f.W("exp1.cmf"), ' '));
  fs::remove(f.V("pop.shk"));
  std::ostringstream out, err;
  RunBatchFile(f.W("Morlane.bat"), f.s.WorkDir, out, err);
  f.msgs.clear();
  EXPECT_FALSE(CheckSimOK(f.s));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Error at ULVO stage - see log window"}));
  EXPECT_NE(f.Read(f.W("exp1.log")).find("cannot find shock file"), std::string::npos);
}

TEST_F(SimRunTest, OldDataAreConvertedWithTheirBackups) {
  f.Data(0, 0);
  f.Text(f.V("default.prm"), "1 Real;\n0.5\n");
  f.Text(f.V("tms.shk"), "2 2 Real Header \"TMS\";\n-20,10\n0 5\n");
  ASSERT_TRUE(Solve()) << batchErr << ::testing::PrintToString(Texts());
  for (auto x : {"sets.hr4", "basedata.hr4", "default.pr4", "sets.har", "basedata.har",
                 "default.prm"})
    EXPECT_TRUE(fs::exists(f.V(x))) << x;
  EXPECT_EQ(f.Read(f.V("default.pr4")), "1 Real;\n0.5\n");
}

}  // namespace
}  // namespace kx
