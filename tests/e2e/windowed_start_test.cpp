// The windowed programs started where they cannot open a window, or with a
// switch they do not know: a message of their own and an exit code, never
// the window system's abort.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

using kx::testutil::ReadAll;
using kx::testutil::TempFolder;

int RunProgram(const std::string& env, const std::string& program, const std::string& args, const std::string& out) {
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + env + " timeout " + std::to_string(kx::testutil::kRunWaitMs / 1000) + " " + program +
                          " " + args + " >" + out + " 2>&1";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(WindowedPrograms, NoDisplayOrAnUnknownSwitchEndsWithAMessage) {
  const struct {
    std::string name, path, usage;
  } programs[] = {
      {"dravik", DRAVIK_PATH, "usage: dravik [solution.sl4 [file.slc file.sol]]\n"},
      {"orvane", ORVANE_PATH, "usage: orvane [FILE | \"#FILE\" | \"%FOLDER\"]\n"},
      {"quillet", QUILLET_PATH, "usage: quillet [FILE | \"#FILE\"]\n"},
      {"lintrop", LINTROP_PATH, "usage: lintrop\n"},
      {"morlane", MORLANE_PATH, "usage: morlane [--home FOLDER]\n"},
  };
  TempFolder dir;
  const kx::testutil::RuntimeFolder runtime;
  const std::string env = "HOME=" + dir.Path() + " XDG_CONFIG_HOME=" + dir.Path() + " XDG_RUNTIME_DIR=" +
                          runtime.Path() + " TMPDIR=" + dir.Path();
  const std::string out = dir.File("out");
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(RunProgram(env, p.path, "", out), 1);
    EXPECT_EQ(ReadAll(out), p.name + ": no display to show its windows on (DISPLAY is not set)\n");
    // A display that cannot be opened.
    EXPECT_EQ(RunProgram(env + " DISPLAY=:97531", p.path, "", out), 1);
    EXPECT_EQ(ReadAll(out), p.name + ": cannot open the display :97531\n");
    // A misspelt switch, whether or not there is a display.
    for (const std::string display : {"", " QT_QPA_PLATFORM=offscreen"}) {
      EXPECT_EQ(RunProgram(env + display, p.path, "-savhar out.har", out), 2);
      EXPECT_EQ(ReadAll(out).rfind(p.name + ": unknown switch -savhar\n" + p.usage, 0), 0u) << ReadAll(out);
    }
  }
}

// A program without the batch runner beside it, none along PATH and no
// COMSPEC says so once, with one "Error:"; with COMSPEC it says nothing.
TEST(WindowedPrograms, CommandInterpreterMessageOnlyWhenThereIsNone) {
  namespace fs = std::filesystem;
  TempFolder dir;
  const fs::path dravik = fs::path(DRAVIK_PATH).parent_path();
  for (const char* f : {"dravik", "pemrickwa", "sorvela", "brunixa", "kald-an.txt"})
    ASSERT_TRUE(kx::testutil::LinkOrCopy(dravik / f, dir.File(f))) << f;
  const kx::testutil::RuntimeFolder runtime;
  const std::string env = "PATH=/usr/bin:/bin HOME=" + dir.Path() + " XDG_CONFIG_HOME=" + dir.Path() +
                          " XDG_RUNTIME_DIR=" + runtime.Path() + " TMPDIR=" + dir.Path();
  const std::string sample = std::string(KX_SOURCE_DIR) + "/samples/";
  // The result outside the program's folder, which holds no result.
  fs::create_directories(dir.File("results"));
  const std::string batch = sample + "demo.sl4 -eval y -saveas " + dir.File("results/y.txt");
  const std::string out = dir.File("out");
  EXPECT_EQ(RunProgram("-u COMSPEC " + env, dir.File("dravik"), batch, out), 0) << ReadAll(out);
  const std::string text = ReadAll(out);
  // Said in words that hold here: where kxcmd was looked for, no Windows variable.
  EXPECT_EQ(text.find("Error: The suite's batch runner, kxcmd, is neither in " + dir.Path() + " nor along PATH"), 0u)
      << text;
  EXPECT_EQ(text.find("COMSPEC"), std::string::npos) << text;
  EXPECT_EQ(text.find("Error:", 1), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(dir.File("results/y.txt")));
  EXPECT_EQ(RunProgram("COMSPEC=" + fs::path(DRAVIK_PATH).parent_path().string() + "/kxcmd " + env,
                       dir.File("dravik"), batch, out),
            0);
  EXPECT_EQ(ReadAll(out).find("COMSPEC"), std::string::npos) << ReadAll(out);
}

}  // namespace

}  // namespace KX_TEST_FILE
