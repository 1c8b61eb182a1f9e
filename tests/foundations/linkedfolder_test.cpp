#include "foundations/linkedfolder.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/shellword.h"
#include "support/testutil.h"
#include "support/typedsteps.h"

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

// In a sticky folder shared by a team (1777) only a folder's owner may move
// it aside: a member who does not own it is told so, and given commands for
// each shared file instead, which typed by that member lead on.
TEST(OwnFilesCommands, InAStickyFolderAMemberIsGivenCommandsOnlyAnOwnerNeedNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two members";
  constexpr uid_t kOwner = 65533, kMate = 65534;
  constexpr gid_t kTeam = 65530;
  testutil::TempFolder dir("stickyfolder");
  ::chmod(dir.Path().c_str(), 0777);
  const std::string sticky = dir.File("sticky"), work = sticky + "/work1";
  ASSERT_EQ(::mkdir(sticky.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  ASSERT_EQ(::mkdir(work.c_str(), 0775), 0);
  testutil::WriteAll(work + "/f.txt", "x\n");
  for (const std::string& f : {work, work + "/f.txt"}) ASSERT_EQ(::chown(f.c_str(), kOwner, kTeam), 0);
  ASSERT_EQ(::chmod(work.c_str(), 02775), 0);
  ASSERT_EQ(::chmod((work + "/f.txt").c_str(), 0664), 0);
  ASSERT_EQ(std::system(("cp -al '" + work + "' '" + sticky + "/snap'").c_str()), 0);
  const auto said = [&](uid_t as) {
    const std::string told = dir.File("told-" + std::to_string(as) + ".txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
      const gid_t groups[] = {kTeam};
      if (::setgroups(1, groups) != 0 || ::setgid(kTeam) != 0 || ::setuid(as) != 0) ::_exit(2);
      testutil::WriteAll(told, ParentBarred(work) + "\n--\n" + SharedFolderWhy(work + "/f.txt"));
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? testutil::ReadAll(told) : std::string("no child");
  };
  const std::string owner = said(kOwner);
  EXPECT_EQ(owner.rfind("\n--\n", 0), 0u) << owner;
  EXPECT_NE(owner.find("mv "), std::string::npos) << owner;
  const std::string member = said(kMate);
  EXPECT_NE(member.find("is sticky, so only this folder's owner"), std::string::npos) << member;
  const std::string steps = testutil::StepsIn(member.substr(member.find("\n--\n")));
  ASSERT_NE(steps.find("cp -p -- f.txt"), std::string::npos) << member;
  const std::string as = "/usr/bin/setpriv --reuid=" + std::to_string(kMate) + " --regid=" + std::to_string(kTeam) +
                         " --groups=" + std::to_string(kTeam) + " -- sh -c ";
  ASSERT_EQ(std::system((as + ShellWord("set -e\n" + steps)).c_str()), 0) << steps;
  EXPECT_EQ(fs::hard_link_count(work + "/f.txt"), 1u);
  EXPECT_EQ(testutil::ReadAll(sticky + "/snap/f.txt"), "x\n");
  EXPECT_EQ(testutil::ReadAll(work + "/f.txt"), "x\n");
}

}  // namespace

}  // namespace KX_TEST_FILE
