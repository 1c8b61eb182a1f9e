// Dravik as a process: the starts that must end without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

using kx::testutil::ReadAll;
using kx::testutil::TempFolder;
using kx::testutil::WriteAll;

int RunDravik(const std::string& env, const std::string& args, const std::string& out) {
  // No display at all: a batch start must not need one.
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + env + " timeout " + std::to_string(kx::testutil::kRunWaitMs / 1000) + " " +
                    DRAVIK_PATH + " " + args + " >" + out + " 2>&1";
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(DravikStart, BatchFormsNeedNoDisplayAndReportOnStandardError) {
  TempFolder dir;
  const std::string env =
      "HOME=" + dir.Path() + " XDG_CONFIG_HOME=" + dir.Path() + " ZKKEEP= ZKTEMP= TMPDIR=" + dir.Path();
  // A solution that is not there: the analysis window's load fails.
  EXPECT_EQ(RunDravik(env, dir.File("a.sl4") + " -eval \"x(1)\" -saveas " + dir.File("o.txt"), dir.File("out")), 1);
  EXPECT_NE(ReadAll(dir.File("out")).find("SL4 file does not exist"), std::string::npos) << ReadAll(dir.File("out"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("o.txt")));
}

TEST(DravikStart, NoWriteableKeepFolderEndsWithExitCodeOne) {
  TempFolder dir;
  const std::string file = WriteAll(dir.File("plainfile"), "x");
  const std::string env = "HOME=" + file + " XDG_CONFIG_HOME=" + file + " ZKKEEP=" + file;
  EXPECT_EQ(RunDravik(env, "-text t.txt -savehar h.har", dir.File("out")), 1);
  const std::string out = ReadAll(dir.File("out"));
  EXPECT_NE(out.find("FATAL ERROR: Cannot locate writeable KEEP directory"), std::string::npos);
  // A batch start names the result it did not write and no other program.
  EXPECT_EQ(out.find("This problem may cause Quillet to crash"), std::string::npos) << out;
  EXPECT_NE(out.find("Dravik ended without writing its result to h.har"), std::string::npos) << out;
}

}  // namespace

}  // namespace KX_TEST_FILE
