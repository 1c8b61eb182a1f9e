// Dravik's batch forms run as a process on the shipped sample, without a
// display: results written on success, exit code 1 and no result file on
// failure.
#include "hardata/harfile.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using kx::testutil::ReadAll;

struct DravikRun {
  kx::testutil::TempFolder dir;
  std::string sample = std::string(KX_SOURCE_DIR) + "/samples/";
  int Dravik(const std::string& args) {
    fs::create_directories(dir.File("keep"));
    fs::create_directories(dir.File("temp"));
    // A run that hangs is ended well inside the test's own limit.
    const std::string cmd = "timeout -k 5 100 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ZKKEEP=" +
                            dir.File("keep") +
                            " ZKTEMP=" + dir.File("temp") + " " + DRAVIK_PATH + " " + args + " 2>" +
                            dir.File("stderr.txt");
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  // Dravik's settings file in the keep folder the run finds.
  void Settings(const std::string& text) {
    fs::create_directories(dir.File("keep/ZKKEEP/DRAV"));
    kx::testutil::WriteAll(dir.File("keep/ZKKEEP/DRAV/dravik.ini"), text);
  }
  std::string Stderr() const { return ReadAll(dir.File("stderr.txt")); }
};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

kx::PHarData ReadHar(const std::string& path) {
  kx::PHarData h;
  std::string err;
  bool skipped = false;
  EXPECT_TRUE(kx::ReadHarFile(path, h, false, false, skipped, err)) << path << ": " << err;
  return h;
}

TEST(DravikBatch, TextAndSaveHarWriteTheResultsFile) {
  DravikRun r;
  const std::string out = r.dir.File("demo-results.har");
  ASSERT_EQ(r.Dravik(r.sample + "demo.sl4 -text " + r.sample + "demo-stmts.txt -savehar " + out), 0)
      << ReadAll(r.dir.File("stderr.txt"));
  kx::PHarData h;
  std::string err;
  bool skipped = false;
  ASSERT_TRUE(kx::ReadHarFile(out, h, false, false, skipped, err)) << err;
  // The solution's header and a results and expression header per statement.
  EXPECT_EQ(h->NHeaders, 9);
  // Nothing of the run is left in the temporary folder but the scheme.
  for (const auto& e : fs::recursive_directory_iterator(r.dir.File("temp"))) {
    if (e.is_regular_file()) {
      EXPECT_EQ(e.path().filename(), "high-an.txt");
    }
  }
}

TEST(DravikBatch, EvalAndSaveAsWriteTheShownTable) {
  DravikRun r;
  const std::string out = r.dir.File("qo.txt");
  ASSERT_EQ(r.Dravik(r.sample + "demo.sl4 -eval \"(all,c,COM)(all,r,REG) qo(c,r)\" -saveas " + out), 0)
      << ReadAll(r.dir.File("stderr.txt"));
  const std::string text = ReadAll(out);
  EXPECT_NE(text.find("food"), std::string::npos) << text;
  EXPECT_NE(text.find("Total"), std::string::npos) << text;
}

TEST(DravikBatch, FailuresEndWithExitCodeOneAndNoResult) {
  const struct {
    std::string args, message;
  } cases[] = {
      {"demo.sl4 -eval nosuchname -saveas OUT", "Unknown coefficient/variable: nosuchname"},
      {"demo.sl4 -text missing.txt -savehar OUT", "missing.txt"},
      {"missing.sl4 -eval y -saveas OUT", "SL4 file does not exist"},
  };
  for (const auto& c : cases) {
    DravikRun r;
    const std::string out = r.dir.File("out");
    std::string args = r.sample + c.args;
    args.replace(args.find("OUT"), 3, out);
    if (const auto k = args.find("missing.txt"); k != std::string::npos) args.replace(k, 11, r.dir.File("missing.txt"));
    EXPECT_EQ(r.Dravik(args), 1) << c.args;
    EXPECT_FALSE(fs::exists(out)) << c.args;
    EXPECT_NE(ReadAll(r.dir.File("stderr.txt")).find(c.message), std::string::npos)
        << c.args << "\n" << ReadAll(r.dir.File("stderr.txt"));
  }
}

// A settings file whose TempDir is empty (a start that found no folder writes
// one) leaves the choice to ZKTEMP: the run starts and replaces the old file.
TEST(DravikBatch, EmptyTempDirInTheSettingsLeavesZktempInCharge) {
  DravikRun r;
  r.Settings("[Environment]\nTempDir=\n\n[Options]\nDravikVersion=294\n");
  const std::string out = r.dir.File("out.har");
  kx::testutil::WriteAll(out, "older results\n");
  ASSERT_EQ(r.Dravik(r.sample + "demo.sl4 -text " + r.sample + "demo-stmts.txt -savehar " + out), 0) << r.Stderr();
  EXPECT_NE(ReadAll(out), "older results\n");
  kx::PHarData h = ReadHar(out);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->NHeaders, 9);
  EXPECT_TRUE(fs::exists(r.dir.File("temp/ZKTEMP/DRAV"))) << r.Stderr();
}

// A batch run that cannot start (no temporary folder: a stored TempDir of a
// drive's length) says why, ends with exit code 1 and writes nothing: the
// older file is left exactly as it was.
TEST(DravikBatch, AStartWithoutATemporaryFolderEndsWithExitCodeOne) {
  const struct {
    std::string args, out;
  } cases[] = {
      {"demo.sl4 -text STMTS -savehar OUT", "out.har"},
      {"demo.sl4 -eval y -saveas OUT", "out.txt"},
  };
  for (const auto& c : cases) {
    DravikRun r;
    r.Settings("[Environment]\nTempDir=/t\n\n[Options]\nDravikVersion=294\n");
    const std::string out = r.dir.File(c.out);
    const std::string older = "older results\n";
    kx::testutil::WriteAll(out, older);
    std::string args = r.sample + c.args;
    args.replace(args.find("OUT"), 3, out);
    if (const auto k = args.find("STMTS"); k != std::string::npos)
      args.replace(k, 5, r.sample + "demo-stmts.txt");
    EXPECT_EQ(r.Dravik(args), 1) << c.args << "\n" << r.Stderr();
    EXPECT_EQ(ReadAll(out), older) << c.args;
    const std::string err = r.Stderr();
    EXPECT_NE(err.find("Dravik cannot identify a suitable directory for temporary files."), std::string::npos)
        << err;
    EXPECT_NE(err.find("Dravik ended without writing its result to " + out), std::string::npos) << err;
  }
}

// A value shown where a condition is false that lies beyond single precision,
// stored in the settings: the run keeps the default, says so once on standard
// error, and the results file holds no infinity.
TEST(DravikBatch, ConditionFalseValueBeyondSinglePrecisionFromTheSettings) {
  for (const std::string stored : {"1e39", "3.5E38", "-1e39"}) {
    DravikRun r;
    r.Settings("[Environment]\nValue If Condition False=" + stored + "\n");
    const std::string stmts = kx::testutil::WriteAll(
        r.dir.File("s.txt"), "(all,r,REG: qo(\"food\",r) > 1000000) qo(\"mfg\",r) ;\n");
    const std::string out = r.dir.File("out.har");
    ASSERT_EQ(r.Dravik(r.sample + "demo.sl4 -text " + stmts + " -savehar " + out), 0) << r.Stderr();
    EXPECT_EQ(Count(r.Stderr(), "Value If Condition False"), 1u) << r.Stderr();
    EXPECT_NE(r.Stderr().find(stored + ", too large to be stored in single precision."), std::string::npos)
        << r.Stderr();
    kx::PHarData h = ReadHar(out);
    ASSERT_NE(h, nullptr);
    const kx::THeadRec* res = nullptr;
    for (std::int32_t i = 1; i <= h->NHeaders; ++i)
      if (h->Headers[static_cast<std::size_t>(i)]->Name == "R001") res = h->Headers[static_cast<std::size_t>(i)].get();
    ASSERT_NE(res, nullptr) << stored;
    ASSERT_EQ(res->HeadMat.Flat().size(), 3u);
    for (float v : res->HeadMat.Flat()) EXPECT_EQ(v, -999.111084f) << stored;
    // The settings were written back with the default.
    EXPECT_NE(ReadAll(r.dir.File("keep/ZKKEEP/DRAV/dravik.ini")).find("Value If Condition False=-9.99111083984375E+0002"),
              std::string::npos);
  }
}

}  // namespace
