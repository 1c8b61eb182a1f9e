// The door through which a program tells that its settings could not be
// written: the file and the reason, once, as a warning; on standard error for
// a batch run (and where no box can show it), never dropped.
#include "foundations/settingsfile.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "platform/inifile.h"
#include "platform/userfile.h"
#include "support/otheruser.h"
#include "support/readonly.h"
#include "support/testutil.h"
#include "support/typedsteps.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

// Saves a changed setting of file in a child process, which first runs
// prepare (becomes another user, say): the child's exit code (0 saved,
// 1 refused, 2 prepare failed; -1 no child), what it was told left in told.
int SaveInChild(const std::string& file, const std::string& told, const std::function<bool()>& prepare) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (!prepare()) ::_exit(2);
    std::string said;
    ScopedMessageSink sink([&](const MsgRequest& r) { said += r.text; });
    IniFile ini(file);
    ini.WriteString("Prefs", "SaveDir", "/home/b");
    const bool ok = WriteSettingsFile(ini);
    testutil::WriteAll(told, said);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(WriteSettingsFile, AFailureIsToldOnceWithTheFileAndTheReason) {
  testutil::TempFolder dir("settings");
  fs::create_directories(dir.File("ro"));
  testutil::WriteAll(dir.File("theirs.ini"), "[Prefs]\nSaveDir=/home/a\n");
  fs::create_directories(dir.File("folder.ini"));
  const struct {
    const char* what;
    std::string file;
    std::string locked;  // made read-only for the write
    bool written;
    const char* why = "read-only";
  } cases[] = {
      {"a file of its own", dir.File("Morlane.ini"), "", true},
      {"another's file", dir.File("theirs.ini"), dir.File("theirs.ini"), false},
      {"a folder it cannot write in", dir.File("ro/Lintrop.ini"), dir.File("ro"), false},
      {"a name outside ASCII", dir.File("Einstellungen_\xc3\xa4.ini"), "", true},
      {"a file it cannot read", dir.File("folder.ini"), "", false, "it cannot be read, so it is not written over"},
  };
  for (const bool batch : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (batch ? ", batch" : ""));
      IniFile ini(c.file);
      ini.WriteString("Prefs", "SaveDir", "/home/b");
      const std::string before = fs::exists(c.file) ? testutil::ReadAll(c.file) : std::string();
      std::vector<MsgRequest> said;
      ScopedMessageSink sink([&](const MsgRequest& r) { said.push_back(r); });
      testutil::ReadOnlyScope lock(c.locked.empty() ? dir.File("nothing") : c.locked);
      if (!c.locked.empty()) {
        ASSERT_TRUE(lock.Ok());
      }
      ::testing::internal::CaptureStderr();
      const bool ok = WriteSettingsFile(ini, batch);
      const std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(ok, c.written);
      if (c.written) {
        EXPECT_TRUE(said.empty() && err.empty()) << err;
        EXPECT_NE(testutil::ReadAll(c.file).find("SaveDir=/home/b"), std::string::npos);
        continue;
      }
      EXPECT_EQ(fs::exists(c.file) ? testutil::ReadAll(c.file) : std::string(), before);
      const std::string lead = "Your settings could not be saved in " + c.file + ": ";
      const auto told = [&](const std::string& text) {
        EXPECT_EQ(text.rfind(lead, 0), 0u) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
        EXPECT_NE(text.find("\nThe changes made to them in this session are lost."), std::string::npos) << text;
      };
      if (batch) {
        // a batch run's boxes have nobody to answer them
        EXPECT_TRUE(said.empty());
        EXPECT_EQ(err.rfind("Warning: ", 0), 0u) << err;
        told(err.substr(std::string("Warning: ").size()));
      } else {
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].kind, MsgKind::Warning);
        told(said[0].text);
        EXPECT_TRUE(err.empty()) << err;
      }
    }
}

// A team's settings file (a teammate's, in the group's 2775 folder), changed
// by another member: one the group may write is written in place and keeps
// its owner, group and mode, with nothing said; one it may not write, or one
// in a folder the member may not write, is told with the one reason for that
// cause, and the owner is to be asked (a settings file has no other name).
TEST(WriteSettingsFile, AMembersChangeToATeammatesFile) {
  if (std::string why; !testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  const uid_t member = 65534;
  const gid_t team = 65534;
  const struct {
    mode_t file, folder;
    const char* why;  // nullptr: written
  } cases[] = {
      {0664, 02775, nullptr},
      {0644, 02775, "the file belongs to another user (root), who has not let you write it; ask root to let you write it"},
      {0664, 02755,
       "its folder belongs to another user (root), who has not let you write in it, so no backup of the file can be "
       "made beside it; ask root to let you write in the folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.file) + " in " + std::to_string(c.folder));
    testutil::TempFolder dir("teamini");
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);  // where the member tells what was said
    const std::string folder = dir.File("copy"), file = folder + "/Morlane.ini", told = dir.File("told.txt");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 0, team), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
    testutil::WriteAll(file, "[Prefs]\nSaveDir=/home/a\n");
    ASSERT_EQ(::chown(file.c_str(), 0, team), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.file), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const int code = SaveInChild(file, told, [&] {
      const gid_t groups[] = {team};
      return ::setgroups(1, groups) == 0 && ::setgid(team) == 0 && ::setuid(member) == 0;
    });
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, team);
    EXPECT_EQ(after.st_mode & 07777, c.file);
    if (c.why == nullptr) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(testutil::ReadAll(told), "");
      EXPECT_EQ(testutil::ReadAll(file), "[Prefs]\nSaveDir=/home/b\n");
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(testutil::ReadAll(told), "Your settings could not be saved in " + file + ": " + c.why +
                                             ".\nThe changes made to them in this session are lost.");
      EXPECT_EQ(testutil::ReadAll(file), "[Prefs]\nSaveDir=/home/a\n");
    }
  }
}

// A settings file that shares its bytes with a copy's (cp -al) is not
// written; the commands the warning gives, typed as shown, give it a file of
// its own, and the next save of the settings goes through.
TEST(WriteSettingsFile, ASettingsFileOfTwoNamesIsToldWithCommandsThatLeadOn) {
  testutil::TempFolder dir("linkedini");
  const std::string folder = dir.File("copy"), file = folder + "/Morlane.ini", told = dir.File("told.txt");
  fs::create_directories(folder);
  fs::create_directories(dir.File("original"));
  testutil::WriteAll(file, "[Prefs]\nSaveDir=/home/a\n");
  ASSERT_EQ(::link(file.c_str(), dir.File("original/Morlane.ini").c_str()), 0);
  ASSERT_EQ(SaveInChild(file, told,
                        [] {
                          RefuseFilesOfSeveralNames();
                          return true;
                        }),
            1);
  const std::string said = testutil::ReadAll(told);
  EXPECT_NE(said.find("Your settings could not be saved in " + file), std::string::npos) << said;
  // The last command stands alone on its line: a stop after it would be typed as part of a name.
  EXPECT_NE(said.find("Morlane.ini\nThe changes made to them in this session are lost."), std::string::npos) << said;
  ASSERT_EQ(testutil::TypeSteps(said, dir.File("steps.sh")), 0) << said;
  EXPECT_EQ(fs::hard_link_count(file), 1u);
  EXPECT_EQ(fs::hard_link_count(dir.File("original/Morlane.ini")), 1u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Morlane.ini"});
  IniFile ini(file);
  ini.WriteString("Prefs", "SaveDir", "/home/b");
  EXPECT_TRUE(WriteSettingsFile(ini, true));
  EXPECT_EQ(testutil::ReadAll(dir.File("original/Morlane.ini")), "[Prefs]\nSaveDir=/home/a\n");
}

// Without a box to show it (no sink of the windowed library), the warning is
// one line on standard error.
TEST(WriteSettingsFile, WithoutABoxTheWarningIsOnStandardError) {
  testutil::TempFolder dir("settings");
  testutil::WriteAll(dir.File("quillet.ini"), "[Prefs]\n");
  IniFile ini(dir.File("quillet.ini"));
  ini.WriteString("Prefs", "Font", "Mono");
  testutil::ReadOnlyScope lock(dir.File("quillet.ini"));
  ASSERT_TRUE(lock.Ok());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteSettingsFile(ini));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Your settings could not be saved in " + dir.File("quillet.ini")), std::string::npos) << err;
}

}  // namespace

}  // namespace KX_TEST_FILE
