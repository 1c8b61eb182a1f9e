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
#include "hardata/harfile.h"
#include "platform/batchrun.h"
#include "support/samplecopy.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::SimFolder;
using V = std::vector<float>;

class SimRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(testutil::SimStandin())) << testutil::SimStandin();
    SetDefaultMethod(CurrentMethod);
    f.Data(5, 5);
    f.AllDerived();
    for (auto n : {"peelas", "geelas"}) fs::remove(f.V(n));
    for (auto n : {"ulvo", "shocks", "uvovew", "uvovol", "decomp", "peelas", "geelas", "altpar"})
      fs::create_symlink(testutil::SimStandin(), f.V(n));
    for (auto n : {"brunixa", "tarvoa", "tembra", "convbase", "convprm", "poldex"})
      fs::create_symlink(testutil::SimStandin(), f.H(n));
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
  // The values of a header of a header-array file of the run.
  static std::vector<float> Values(const std::string& path, const char* header) {
    PHeadRec h;
    std::string err;
    if (!ReadHeaderFromHarFile(path, header, false, h, err) || !h) {
      ADD_FAILURE() << path << " " << header << ": " << err;
      return {};
    }
    const auto flat = h->HeadMat.Flat();
    return std::vector<float>(flat.begin(), flat.end());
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

// The sample's model over commodities a, d and regions b, row: qo1 = 2 tms1
// - 3 tms2 + 0.5 tms3 + 4 pop2, qo2 = tms1 tms3, qo3 = tms2^2, qo4 = 1 +
// tms4 / 2 + pop2 (the parameter file holds none that the model reads).
// DECOMP splits each change of qo into the parts of tms and pop, each the
// derivative halfway along the path times the change; UlvoVol gives the
// volumes and each region's total; the updated data carry the solution's qo
// and tms into the update views.
TEST_F(SimRunTest, DecompositionAndVolumesFollowTheShocks) {
  struct Case {
    std::vector<std::string> shocks;
    V tms, byTms, byPop, total, volume, byRegion;
  };
  const Case cases[] = {
      {{"shock tms = 2 4 6 8;", "shock pop = 1 3;"}, {2, 4, 6, 8},
       {-5, 12, 16, 4}, {12, 0, 0, 3}, {7, 12, 16, 7}, {7, 12, 16, 8}, {19, 24}},
      {{"shock tms = 1 0 -2 0;"}, {1, 0, -2, 0}, {1, -2, 0, 0}, {0, 0, 0, 0}, {1, -2, 0, 0}, {1, -2, 0, 1},
       {-1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shocks.front());
    e.ShockLines = c.shocks;
    ASSERT_TRUE(Solve()) << batchErr << ::testing::PrintToString(Texts());
    EXPECT_EQ(Values(f.W("decomp.har"), "DTMS"), c.byTms);
    EXPECT_EQ(Values(f.W("decomp.har"), "DPOP"), c.byPop);
    EXPECT_EQ(Values(f.W("decomp.har"), "DTOT"), c.total);
    EXPECT_EQ(Values(f.W("UlvoVol.har"), "QVOL"), c.volume);
    EXPECT_EQ(Values(f.W("UlvoVol.har"), "QREG"), c.byRegion);
    // The updated data carry the solution, and its views show it.
    EXPECT_EQ(Values(f.W("gdata.upd"), "QO"), c.volume);
    EXPECT_EQ(Values(f.W("newview.har"), "QREG"), c.byRegion);
    EXPECT_EQ(Values(f.W("newrate.har"), "TMS"), c.tms);
  }
}

// Old-style text parameters are converted with their names and values, and
// the model solves with them: qo1 gains 2 ELAS1 - ELAS2 + 10 SIGM1 and qo2
// ELAS1 SIGM1; the
// partial elasticities are ELAS times SIGM.
TEST_F(SimRunTest, ConvertedParametersKeepTheirValuesAndReachTheModel) {
  const std::string old =
      "2 Real Header \"ELAS\" LongName \"Elasticities\";\n3 4\n1 Real Header \"SIGM\";\n1.5\n";
  f.Text(f.V("default.prm"), old);
  fs::remove(f.V("default.pel"));
  e.ShockLines = {"shock tms = 1 0 -2 0;"};
  ASSERT_TRUE(Solve()) << batchErr << ::testing::PrintToString(Texts());
  EXPECT_EQ(f.Read(f.V("default.pr4")), old);
  EXPECT_EQ(Values(f.V("default.prm"), "ELAS"), (V{3, 4}));
  EXPECT_EQ(Values(f.V("default.prm"), "SIGM"), (V{1.5}));
  EXPECT_EQ(Values(f.W("UlvoVol.har"), "QVOL"), (V{2 - 1 + 2 * 3 - 4 + 10 * 1.5, -2 + 3 * 1.5, 0, 1}));
  EXPECT_EQ(Values(f.V("default.pel"), "PELA"), (V{3 * 1.5, 4 * 1.5}));
}

// The general-equilibrium elasticities: Tembra solves each shocked component
// alone on the model of the simulation's equations file, Brunix writes every
// individual solution, and PricElas divides the results by the shocks. The
// output tax power "to" that Morlane's run shocks is in none of the model's
// equations, so nothing responds to it.
TEST_F(SimRunTest, GeElasticitiesComeFromEachShockAlone) {
  f.mods.Runs[7] = true;
  f.Modules();
  fs::remove(f.V("default.gel"));
  f.Text(f.V("GEELAS.map"), "map\n");
  f.Text(f.V("ULVO.clg"), "exogenous tms pop;\nrest endogenous;\n");
  e.ShockLines = {"shock tms = 2 4 6 8;"};
  ASSERT_TRUE(Solve()) << batchErr << ::testing::PrintToString(Texts());
  EXPECT_EQ(Values(f.W("geelast.sol"), "SHOK"), (V{1, 1, 1, 1}));
  EXPECT_EQ(Values(f.V("default.gel"), "GELA"), V(16, 0.0f));

  // The same jobs with shocks the model has: tms of commodity a in both
  // regions, by 2 and by 4.
  std::string tembra = f.Read(f.W("TEMBRA.cmf"));
  const auto at = tembra.find("Shock to(");
  ASSERT_NE(at, std::string::npos);
  tembra.replace(at, tembra.find('\n', at) - at, "Shock tms(\"a\",REG) = 2 4;");
  f.Text(f.W("TEMBRA.cmf"), tembra);
  const std::string home = f.s.HomeDir, work = f.s.WorkDir;
  auto run = [&](const std::string& line) {
    const std::string cmd = "cd '" + work + "' && " + line + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
  };
  ASSERT_EQ(run("'" + home + "/tembra' -cmf TEMBRA.cmf -los TEMBRA.log"), 0)
      << f.Read(f.W("TEMBRA.log"));
  ASSERT_EQ(run("'" + home + "/brunixa' -sti GEBRUNIX.inp -los GEBRUNIX.log"), 0)
      << f.Read(f.W("GEBRUNIX.log"));
  // Alone, tms1 = 2 moves qo1 by 4 and qo2 by 2 tms3 = 0; tms3 = 4 moves qo1
  // by 2 and qo3, qo4 not at all.
  EXPECT_EQ(Values(f.W("geelast.sol"), "SHOK"), (V{2, 4}));
  ASSERT_EQ(run("'" + f.s.VersionDir + "/geelas' -cmf PricElas.cmf -los PricElas.log"), 0)
      << f.Read(f.W("PricElas.log"));
  EXPECT_EQ(Values(f.V("default.gel"), "GELA"), (V{2, 0, 0, 0, 0.5, 0, 0, 0}));

  // Another closure: pop of region row endogenous in place of qo1, which
  // then stays put, so pop2 falls by (2 tms1 + 0.5 tms3) / 4 and qo4 with it.
  f.Text(f.W("TEMBRA.cmf"), tembra + "swap pop(\"row\") = qo(\"a\",\"b\");\n");
  ASSERT_EQ(run("'" + home + "/tembra' -cmf TEMBRA.cmf -los TEMBRA.log"), 0)
      << f.Read(f.W("TEMBRA.log"));
  ASSERT_EQ(run("'" + home + "/brunixa' -sti GEBRUNIX.inp -los GEBRUNIX.log"), 0);
  ASSERT_EQ(run("'" + f.s.VersionDir + "/geelas' -cmf PricElas.cmf -los PricElas.log"), 0);
  EXPECT_EQ(Values(f.V("default.gel"), "GELA"), (V{0, 0, 0, -0.5, 0, 0, 0, -0.125}));
}

}  // namespace

}  // namespace KX_TEST_FILE
