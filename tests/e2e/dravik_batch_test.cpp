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
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ZKKEEP=" + dir.File("keep") +
                            " ZKTEMP=" + dir.File("temp") + " timeout -k 5 60 " + DRAVIK_PATH + " " + args + " 2>" +
                            dir.File("stderr.txt");
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
};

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

}  // namespace
