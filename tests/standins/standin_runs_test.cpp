// The stand-ins of the package's console programs run as the real ones do:
// any run name, the option menu of the stored input, the log named by
// "%sti", and a report whenever one was asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hardata/haslinf.h"
#include "support/solfixture.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using kx::testutil::ReadAll;
using kx::testutil::TempFolder;
using kx::testutil::WriteAll;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct StandinRun {
  TempFolder dir;
  // Runs the stand-in in the folder with the stored input given line by line.
  int Run(const std::string& program, const std::vector<std::string>& lines, const std::string& log = "%sti") {
    std::string sti;
    for (const auto& l : lines) sti += l + "\n";
    WriteAll(dir.File("job.sti"), sti);
    const std::string cmd = "cd " + dir.Path() + " && timeout -k 5 " + std::to_string(kx::testutil::kRunWaitMs / 1000) + " " + STANDINS_DIR + "/" + program + " -sti " +
                            dir.File("job.sti") + " -los " + log + " >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
};

TEST(StandinRuns, ModelCheckServesAnyRunName) {
  const std::string model =
      "set COM (food, mfg);\nvariable (all,c,COM) x(c);\ncoefficient (all,c,COM) V(c);\n"
      "equation (levels) E_x (all,c,COM) x(c) = V(c);\nformula (all,c,COM) V(c) = 1;\n";
  for (const std::string name : {"an2", "demo", "x7"}) {
    StandinRun r;
    WriteAll(r.dir.File(name + ".vld"), model);
    const std::string stem = r.dir.File(name), rpt = r.dir.File("c1" + name + ".rpt");
    ASSERT_EQ(r.Run("pemrickwa", {"bat", "mnc", "lin", "rpt", rpt, " ", stem, " ", "e"}), 0) << name;
    EXPECT_TRUE(Has(ReadAll(stem + ".mnc"), "#STATEMENTS")) << name;
    EXPECT_TRUE(Has(ReadAll(stem + ".inf"), "INPUT STATEMENT TABLE")) << name;
    EXPECT_EQ(ReadAll(stem + "-lin.vld"), model) << name;
    EXPECT_FALSE(fs::exists(stem + ".min")) << name;
    const std::string report = ReadAll(rpt);
    EXPECT_TRUE(Has(report, "[Result]")) << report;
    EXPECT_TRUE(Has(report, "Status = ok")) << report;
    EXPECT_TRUE(Has(report, "Number user levels equations = 1")) << report;
    // "%sti" names the log after the stored input; no file takes its name.
    EXPECT_TRUE(fs::exists(r.dir.File("job.log"))) << name;
    EXPECT_FALSE(fs::exists(r.dir.File("%sti"))) << name;
  }
}

TEST(StandinRuns, ModelCheckOfAMissingOrFaultyTextReportsAnError) {
  StandinRun r;
  const std::string rpt = r.dir.File("c1.rpt");
  EXPECT_EQ(r.Run("pemrickwa", {"bat", "mnc", "rpt", rpt, " ", r.dir.File("gone"), " ", "e"}), 1);
  EXPECT_TRUE(Has(ReadAll(rpt), "Status = error"));
  WriteAll(r.dir.File("bad.vld"), "variable x;\nequation E x = nosuch;\n");
  EXPECT_EQ(r.Run("pemrickwa", {"bat", "mnc", "rpt", rpt, " ", r.dir.File("bad"), " ", "e"}), 1);
  EXPECT_TRUE(Has(ReadAll(rpt), "Status = error"));
  EXPECT_TRUE(Has(ReadAll(r.dir.File("bad.inf")), "unknown name 'nosuch'"));
}

TEST(StandinRuns, ConverterAnswersTheTemporaryFolderCheck) {
  // The check's stored input: the report option, its file, the end of the
  // options, and nothing more. Only the report's existence counts.
  StandinRun r;
  const std::string rpt = r.dir.File("tdcheck.rpt");
  EXPECT_EQ(r.Run("brunixa", {"rpt", rpt, " "}), 1);
  EXPECT_TRUE(Has(ReadAll(rpt), "[Result]"));
  EXPECT_TRUE(fs::exists(r.dir.File("job.log")));
  EXPECT_FALSE(fs::exists(r.dir.File("%sti")));
}

TEST(StandinRuns, ConverterListsSubtotalsAndExtractorNamesTheOriginalFiles) {
  StandinRun r;
  std::string err;
  kxtest::HarSpec spec = kxtest::MakeSolutionSpec();
  spec.Text("TSFN", {"/home/u/models/trade.vld", "/home/u/models/trade.sti"}, 256);
  spec.Text("CMFN", {"/home/u/models/sim.cmf"}, 256);
  ASSERT_TRUE(spec.Write(r.dir.File("sol.sl4"), err)) << err;
  const std::string rpt = r.dir.File("t.rpt");
  ASSERT_EQ(r.Run("brunixa", {"bat", "rpt", rpt, " ", r.dir.File("sol"), "e"}), 0);
  const std::string report = ReadAll(rpt);
  EXPECT_TRUE(Has(report, "PRVer Integer = 51000")) << report;
  EXPECT_TRUE(Has(report, "Number subtotals = 2\nSubtotal description 1 = pm shock\n"
                          "Subtotal description 2 = tx shock\n")) << report;

  const struct {
    std::string kind, original, firstLine;
  } texts[] = {
      {"t", "/home/u/models/trade.vld", "set COM (food, mfg);"},
      {"c", "/home/u/models/sim.cmf", "auxiliary files = test;"},
      {"s", "/home/u/models/trade.sti", "cmf"},
  };
  for (const auto& t : texts) {
    const std::string out = r.dir.File("out." + t.kind);
    ASSERT_EQ(r.Run("sorvela", {"bat", "rpt", rpt, " ", t.kind, r.dir.File("sol.sl4"), out}), 0) << t.kind;
    EXPECT_EQ(ReadAll(out).substr(0, t.firstLine.size()), t.firstLine);
    EXPECT_TRUE(Has(ReadAll(rpt), "Original file name = " + t.original + "\n")) << ReadAll(rpt);
  }
  // Without the names, the solution's own name with the text's extension.
  spec.Remove("TSFN");
  ASSERT_TRUE(spec.Write(r.dir.File("bare.sl4"), err)) << err;
  ASSERT_EQ(r.Run("sorvela", {"bat", "rpt", rpt, " ", "t", r.dir.File("bare.sl4"), r.dir.File("b.vld")}), 0);
  EXPECT_TRUE(Has(ReadAll(rpt), "Original file name = " + r.dir.File("bare.vld") + "\n")) << ReadAll(rpt);
}

// Direct reading off: the converter's solution information and the model
// check's statement index must agree on the sets and the condensed system,
// the closure coming from the solution and the change types from the text.
TEST(StandinRuns, ConverterAndModelCheckDescribeTheSameCondensedModel) {
  StandinRun r;
  std::string err;
  ASSERT_TRUE(kxtest::MakeSolutionSpec().Write(r.dir.File("sol.sl4"), err)) << err;
  const std::string sli = r.dir.File("an.sli");
  ASSERT_EQ(r.Run("brunixa", {"bat", "wsi", "nlv", "rpt", r.dir.File("s1.rpt"), " ", r.dir.File("sol"), "c", "n",
                              r.dir.File("an.map"), sli, r.dir.File("an.sol")}),
            0);
  WriteAll(r.dir.File("m.vld"),
           "set COM (food, mfg);\nset REG (usa, eu, row);\nset DEV (usa, eu);\n"
           "variable (all,c,COM)(all,r,REG) qo(c,r);\nvariable (all,c,COM) pm(c);\n"
           "variable (change) (all,r,REG) tx(r);\nvariable y;\nvariable (all,c,COM) z(c);\n"
           "variable (all,r,REG) gdp(r);\nequation E_z (all,c,COM) z(c) = pm(c);\n");
  // The translator's stored input substitutes z out.
  WriteAll(r.dir.File("m.sti"), "m\ns\nz\nE_z\ne\n");
  ASSERT_EQ(r.Run("pemrickwa", {"bat", "mnc", "rpt", r.dir.File("c1.rpt"), " ", r.dir.File("m"), " ", "e"}), 0);
  EXPECT_TRUE(Has(ReadAll(r.dir.File("m.mnc")), "#NCVARIABLES\n1\n     1z                   2  1 s\n     1\n"))
      << ReadAll(r.dir.File("m.mnc"));
  // The check of the linearised text condenses it the same way.
  ASSERT_EQ(r.Run("pemrickwa", {"bat", "mnc", "lin", "rpt", r.dir.File("c1.rpt"), " ", r.dir.File("m"), " ", "e"}), 0);
  ASSERT_EQ(r.Run("pemrickwa", {"bat", "mnc", "rpt", r.dir.File("c1-lin.rpt"), " ", r.dir.File("m-lin"), " ", "e"}),
            0);
  EXPECT_EQ(ReadAll(r.dir.File("m-lin.mnc")), ReadAll(r.dir.File("m.mnc")));

  kx::TSlInfoRec rec;
  ASSERT_TRUE(kx::GetSolInfoJX(sli, false, false, err, 100, 0, 0, rec)) << err << "\n" << ReadAll(sli);
  ASSERT_TRUE(kx::AddMinInfoToSolInfoJX(r.dir.File("m.mnc"), rec, 100, err, false)) << err;
  ASSERT_EQ(rec.NKalSet, 3);
  ASSERT_EQ(rec.NKalVar, 5);
  std::string names, status, types;
  for (std::int32_t v = 1; v <= rec.NKalVar; ++v) {
    const kx::TSlVarRec& x = rec.SVarData[static_cast<std::size_t>(v)];
    names += x.Name + " ";
    status += x.ExoStat;
    types += x.VCType;
  }
  EXPECT_EQ(names, "qo pm tx y gdp ");
  EXPECT_EQ(status, "NXxNN");
  EXPECT_EQ(types, "ppcpp");
  // tx: the first and third components exogenous.
  const kx::TSlVarRec& tx = rec.SVarData[3];
  EXPECT_EQ(tx.NExog, 2);
  EXPECT_TRUE(tx.IsExog[1] && !tx.IsExog[2] && tx.IsExog[3]);
  EXPECT_TRUE(Has(ReadAll(sli), "#NCVARIABLES\n1\n     1z                   0  1 s"));
}

}  // namespace

}  // namespace KX_TEST_FILE
