#include "platform/outputcheck.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/otheruser.h"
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
  // Copies of the programs' folders elsewhere, which no setting names: a
  // viewer's with its help, a Morlane's with its versions and work folder.
  const std::string oapp = dir.File("copies/oapp"), home = dir.File("copies/morlane");
  for (const auto& d : {oapp + "/dravorva.chm/pages", oapp + "/CMakeFiles", home + "/BASIC", home + "/work",
                        dir.File("notprog/dravik"), dir.File("mine")})
    fs::create_directories(d);
  const auto program = [](const std::string& path, const std::string& bytes) {
    WriteAll(path, bytes);
    ::chmod(path.c_str(), 0755);
  };
  program(oapp + "/orvane", "#!/bin/sh\nexit 0\n");
  WriteAll(oapp + "/dravorva.chm/context.map", "1=a.htm\n");
  program(home + "/morlane", "\x7f" "ELF\x02\x01\x01");
  program(home + "/kembir", "\x7f" "ELF\x02\x01\x01");
  WriteAll(home + "/Options.ini", "[Options]\n");
  WriteAll(home + "/ULVO.sti", "sti\n");
  WriteAll(dir.File("notprog/kxcmd"), "not executable\n");  // a file named as a program is none
  program(dir.File("mine/myjob"), "#!/bin/sh\n");
  program(dir.File("mine/copied.har"), "data from a disk that marks every file executable");
  fs::create_symlink(dir.File("mine/myjob"), dir.File("job-link"));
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
      {oapp + "/orvane", programs},
      {oapp + "/ORVANE", programs},
      {oapp + "/s.txt", programs},
      {oapp + "/dravorva.chm/context.map", programs},
      {oapp + "/DRAVORVA.CHM/pages/new.htm", programs},
      {home + "/kembir", programs},
      {home + "/Options.ini", programs},
      {home + "/ulvo.sti", programs},
      {home + "/BASIC/results.har", ""},  // a version folder takes saves
      {home + "/work/results.har", ""},
      {oapp + "/CMakeFiles/x.txt", ""},
      {dir.File("notprog/kxcmd"), ""},
      {dir.File("notprog/dravik/x.har"), ""},
      {dir.File("mine/myjob"), "it is a program"},
      {dir.File("job-link"), "it is a program"},
      {dir.File("mine/copied.har"), ""},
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
    if (c.why == "it is a program") {
      EXPECT_NE(chosen.find("is a program, which a save must never replace.\nChoose another name."),
                std::string::npos)
          << c.out << ": " << chosen;
    } else if (c.why == programs) {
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

// What a batch line may write: over no program of a folder of the suite's
// programs (by any name, link or letter case) and into none of their help
// folders; the other files of such a folder, and programs elsewhere, it may.
TEST(OutputCheck, ABatchLineWritesOverNoProgramOfTheSuitesFolders) {
  testutil::TempFolder dir;
  const std::string progs = dir.File("progs");
  for (const auto& d : {progs + "/dravik.chm/pages", dir.File("mine"), dir.File("notprog")}) fs::create_directories(d);
  const auto program = [](const std::string& path) {
    WriteAll(path, "#!/bin/sh\nexit 0\n");
    ::chmod(path.c_str(), 0755);
  };
  program(progs + "/orvane");
  program(progs + "/pemrickwa");
  WriteAll(progs + "/results.txt", "older\n");
  WriteAll(progs + "/Options.ini", "[Options]\n");
  WriteAll(progs + "/dravik.chm/index.htm", "<p>help</p>\n");
  program(dir.File("mine/myjob"));
  // a file named as a program is none
  WriteAll(dir.File("notprog/kxcmd"), "not executable\n");
  WriteAll(dir.File("notprog/dravik"), "not executable\n");
  fs::create_symlink(progs + "/orvane", dir.File("viewer"));
  const std::string name = "holds the suite's programs, which a result must never replace; choose another name";
  const std::string folder = "holds the suite's programs, which a result must never replace; choose another folder";
  const struct {
    std::string out, why;
  } cases[] = {
      {progs + "/orvane", name},
      {progs + "/ORVANE", name},
      {progs + "/pemrickwa", name},
      {dir.File("viewer"), name},
      {progs + "/dravik.chm/index.htm", folder},
      {progs + "/DRAVIK.CHM/pages/new.htm", folder},
      {progs + "/results.txt", ""},
      {progs + "/new.har", ""},
      {progs + "/options.ini", ""},
      {dir.File("mine/myjob"), ""},
      {dir.File("notprog/kxcmd"), ""},
      {dir.File("notprog/dravik"), ""},
      {dir.File("none/x.txt"), ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string why = SuiteProgramWriteRefusal(c.out);
    if (c.why.empty()) {
      EXPECT_EQ(why, "") << c.out;
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << c.out << ": " << why;
    }
  }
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
  EXPECT_EQ(WithoutRoutineNames("set [COM] of [REG_2] is empty"), "set [COM] of [REG_2] is empty");
}

// Why a folder takes no new file, named in full whatever form the name has,
// and the true reason: read-only, or another user's folder.
TEST(OutputCheck, AFolderThatTakesNoFileIsNamedInFullWithItsReason) {
  testutil::TempFolder dir;
  fs::create_directories(dir.File("rodir"));
  fs::create_directories(dir.File("theirs"));
  ::chmod(dir.File("theirs").c_str(), 0755);
  ::chmod(dir.Path().c_str(), 0755);
  testutil::ReadOnlyScope lock(dir.File("rodir"));
  struct Cwd {
    fs::path was = fs::current_path();
    ~Cwd() { fs::current_path(was); }
  } cwd;
  if (lock.Ok()) {
    fs::current_path(dir.File("rodir"));
    EXPECT_EQ(UnwritableReason("out.har"), "the folder " + dir.File("rodir") + " is read-only");
    EXPECT_EQ(UnwritableReason("./sub/../out.har"), "the folder " + dir.File("rodir") + " is read-only");
    fs::current_path(cwd.was);
  }
  EXPECT_EQ(UnwritableReason(dir.File("none/out.har")), "the folder " + dir.File("none") + " does not exist");
  EXPECT_EQ(UnwritableReason(dir.File("out.har")), "");
  // Another user's folder, as that user sees it: a permission, not a read-only folder.
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  int pipeFd[2];
  ASSERT_EQ(::pipe(pipeFd), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFd[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    if (::chdir(dir.File("theirs").c_str()) != 0) ::_exit(4);
    const std::string why = UnwritableReason("out.har") + "\n" + OutputRefusalReason("out.har", {}, {});
    (void)!::write(pipeFd[1], why.data(), why.size());
    ::_exit(0);
  }
  ::close(pipeFd[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string want = "you have no permission to write in the folder " + dir.File("theirs") + ", which belongs to root";
  EXPECT_EQ(got, want + "\n" + want);
}

}  // namespace
}  // namespace kx
