#include "foundations/linkedfolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/shellword.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;
namespace fs = std::filesystem;

namespace {

// A team's folder shared by hard links with a snapshot gets files of its own
// through the commands printed, typed by the member who does not own it: its
// folders stay the team's (group and set-group-ID), so that what members make
// there later is the group's; a folder of one user's gets no such command.
TEST(OwnFilesCommands, TypedByATeammateKeepTheTeamsFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two members";
  constexpr uid_t kOwner = 65533, kMate = 65534;
  constexpr gid_t kTeam = 65530;
  testutil::TempFolder dir("linkedfolder");
  ::chmod(dir.Path().c_str(), 0777);
  const std::string team = dir.File("team"), plain = dir.File("plain");
  const std::string as = "/usr/bin/setpriv --reuid=" + std::to_string(kMate) + " --regid=" + std::to_string(kMate) +
                         " --groups=" + std::to_string(kTeam) + " -- sh -c ";
  for (const std::string& f : {team, team + "/sub", plain}) ASSERT_EQ(::mkdir(f.c_str(), 0775), 0);
  testutil::WriteAll(team + "/sub/f.txt", "x\n");
  for (const std::string& f : {team, team + "/sub", team + "/sub/f.txt"}) ASSERT_EQ(::chown(f.c_str(), kOwner, kTeam), 0);
  ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
  ASSERT_EQ(::chmod((team + "/sub").c_str(), 02775), 0);
  ASSERT_EQ(::chmod((team + "/sub/f.txt").c_str(), 0664), 0);
  EXPECT_EQ(OwnFilesCommands(plain).find("chmod"), std::string::npos) << OwnFilesCommands(plain);
  ASSERT_EQ(std::system(("cp -al '" + team + "' '" + dir.File("snap") + "'").c_str()), 0);
  const std::string commands = OwnFilesCommands(team);
  ASSERT_EQ(std::system((as + ShellWord("umask 022; " + commands)).c_str()), 0) << commands;
  for (const std::string& f : {team, team + "/sub"}) {
    struct stat st{};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kTeam) << f;
    EXPECT_NE(st.st_mode & S_ISGID, 0u) << f << " lost its set-group-ID bit: " << commands;
  }
  struct stat file{};
  ASSERT_EQ(::stat((team + "/sub/f.txt").c_str(), &file), 0);
  EXPECT_EQ(file.st_nlink, 1u);
  EXPECT_EQ(testutil::ReadAll(team + "/sub/f.txt"), "x\n");
}

}  // namespace

}  // namespace KX_TEST_FILE
