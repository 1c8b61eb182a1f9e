#include "platform/outputcheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/readonly.h"
#include "support/testutil.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testutil::WriteAll;

// The check over every kind of name a run or a dialog may be given: what it
// refuses and with which reason, and what it lets through.
TEST(OutputCheck, RefusesEveryKindOfTheProgramsFileAndNothingElse) {
  testutil::TempFolder dir;
  const std::string app = dir.File("app"), zk = dir.File("zk"), keep = dir.File("keep"), work = dir.File("work");
  for (const auto& d : {app, zk, keep, work, dir.File("folder"), dir.File("rodir")}) fs::create_directories(d);
  WriteAll(app + "/pemrickwa", "program");
  ::chmod((app + "/pemrickwa").c_str(), 0755);
  WriteAll(app + "/kald-an.txt", "scheme");
  WriteAll(zk + "/veldo", "program");
  WriteAll(keep + "/dravik.ini", "[Options]\n");
  WriteAll(work + "/an1.txt", "an1\n");
  WriteAll(dir.File("demo.sl4"), "input");
  WriteAll(dir.File("ro.txt"), "read-only");
  ::chmod(dir.File("ro.txt").c_str(), 0444);
  fs::create_symlink(app + "/pemrickwa", dir.File("prog-link"));
  fs::create_hard_link(app + "/kald-an.txt", dir.File("hard"));
  testutil::ScopedEnv env;
  env.Set("ZKDIR", zk);
  testutil::ReadOnlyScope lock(dir.File("rodir"));
  TOwnFiles own;
  own.Files = {keep + "/dravik.ini"};
  own.WorkFolder = work;
  own.BaseName = "an1";
  own.ProgramFolders = {app};
  const std::string programs = "holds the suite's programs";
  const struct {
    std::string out, why;
  } cases[] = {
      {app + "/pemrickwa", programs},
      {app + "/PEMRICKWA", programs},
      {app + "/kald-an.txt", programs},
      {app + "/../app/KALD-AN.TXT", programs},
      {app + "/new.har", programs},
      {dir.File("prog-link"), programs},
      {dir.File("hard"), programs},
      {zk + "/veldo", programs},
      {zk + "/new.har", programs},
      {keep + "/DRAVIK.INI", "own settings or work files"},
      {work + "/an1.txt", "own settings or work files"},
      {work + "/t1an1.har", "own settings or work files"},
      {dir.File("demo.sl4"), "also an input of this run"},
      {dir.File("folder"), "it is a folder"},
      {dir.File("ro.txt"), "the file is read-only"},
      {dir.File("rodir/new.txt"), lock.Ok() ? "the folder " + dir.File("rodir") + " is read-only" : ""},
      {dir.File("results.har"), ""},
      {work + "/an12.txt", ""},
      {dir.File("none/results.har"), ""},  // left to the write, which names the folder
  };
  for (const auto& c : cases) {
    const std::string why = OutputRefusalReason(c.out, {dir.File("demo.sl4")}, own);
    if (c.why.empty()) {
      EXPECT_EQ(why, "") << c.out;
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << c.out << ": " << why;
    }
    // A dialog's name step refuses the programs' files alone: the write tells
    // of the rest, and inputs are no dialog's concern.
    const std::string chosen = ChosenNameRefusal(c.out, own);
    if (c.why == programs) {
      EXPECT_NE(chosen.find(programs + ", which a save must never replace.\nChoose another folder."),
                std::string::npos)
          << c.out << ": " << chosen;
    } else if (c.why.find("own settings") != std::string::npos) {
      EXPECT_NE(chosen.find("own settings or work files"), std::string::npos) << c.out;
    } else {
      EXPECT_EQ(chosen, "") << c.out;
    }
  }
  // The running program's own folder is always one.
  const std::vector<std::string> folders = ProgramFolders();
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(fs::path(folders.front()), fs::read_symlink("/proc/self/exe").parent_path());
}

TEST(OutputCheck, AFailedSaveSaysWhyAndWhatToDoWithoutRoutineNames) {
  testutil::TempFolder dir;
  fs::create_directories(dir.File("rodir"));
  testutil::ReadOnlyScope lock(dir.File("rodir"));
  if (lock.Ok()) {
    const std::string f = dir.File("rodir/out.har");
    EXPECT_EQ(SaveFailureText(f, "Can't create file " + f + " [CreateLaheyFile] [WriteHarFile]"),
              "Cannot save file " + f + ": the folder " + dir.File("rodir") +
                  " is read-only.\nChoose another folder or name.");
  }
  // Where nothing is seen against the file, the writer's own reason.
  const std::string g = dir.File("out.har");
  EXPECT_EQ(SaveFailureText(g, "Cannot write file " + g + ": No space left on device [TxtClose]"),
            "Cannot save file " + g + ": No space left on device.\nChoose another folder or name.");
  EXPECT_EQ(WithoutRoutineNames("Can't create file x [CreateLaheyFile] [WriteHarFile]"), "Can't create file x");
  EXPECT_EQ(WithoutRoutineNames("value [1] of a[i] stays"), "value [1] of a[i] stays");
}

}  // namespace
}  // namespace kx
