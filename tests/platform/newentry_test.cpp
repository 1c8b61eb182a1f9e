#include "platform/newentry.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/accesslist.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::TempFolder;

struct Made {
  mode_t mode = 0;
  gid_t gid = 0;
};

Made Of(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {static_cast<mode_t>(st.st_mode & 07777), st.st_gid};
}

// Each kind of entry in a plain folder under three umasks, and in a team's
// folder, where neither the umask nor a fixed mode may narrow it: what the
// system gives, never less, never the suite's own idea of a mode.
TEST(NewEntry, EachKindGetsWhatTheUmaskOrTheTeamsFolderGives) {
  const gid_t team = 65534;
  struct Case {
    const char* what;
    mode_t umask;
    bool teamFolder;
    mode_t file, executable, folder, privateFile, privateFolder;
  };
  const Case cases[] = {
      {"umask 022", 022, false, 0644, 0755, 0755, 0600, 0700},
      {"umask 002", 002, false, 0664, 0775, 0775, 0600, 0700},
      {"umask 077", 077, false, 0600, 0700, 0700, 0600, 0700},
      // the default access list stands in for the umask; the folder's setgid bit goes on down
      {"team folder, umask 022", 022, true, 0664, 0775, 02775, 0600, 02700},
      {"team folder, umask 077", 077, true, 0664, 0775, 02775, 0600, 02700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir("newentry");
    if (c.teamFolder) {
      ASSERT_TRUE(testutil::MakeTeamFolder(dir.Path(), team)) << std::strerror(errno);
    }
    const gid_t group = c.teamFolder ? team : ::getegid();
    const mode_t old = ::umask(c.umask);
    const int file = CreateFile(dir.File("f"), O_WRONLY | O_EXCL);
    const int exe = CreateFile(dir.File("x"), O_WRONLY | O_EXCL, NewEntry::Executable);
    const int own = CreateFile(dir.File("p"), O_WRONLY | O_EXCL, NewEntry::Private);
    std::string why, unique;
    const bool folder = CreateFolders(dir.File("a/b"), why);
    const bool ownFolder = CreateFolder(dir.File("q"), why, NewEntry::Private);
    const bool staged = CreateUniqueFolder(dir.Path(), "ver", "unzip", unique, why);
    ::umask(old);
    for (const int fd : {file, exe, own}) {
      EXPECT_GE(fd, 0);
      if (fd >= 0) ::close(fd);
    }
    ASSERT_TRUE(folder && ownFolder && staged) << why;
    EXPECT_EQ(Of(dir.File("f")).mode, c.file);
    EXPECT_EQ(Of(dir.File("x")).mode, c.executable);
    EXPECT_EQ(Of(dir.File("p")).mode, c.privateFile);
    EXPECT_EQ(Of(dir.File("a")).mode, c.folder);
    EXPECT_EQ(Of(dir.File("a/b")).mode, c.folder);
    EXPECT_EQ(Of(unique).mode, c.folder);
    EXPECT_EQ(Of(dir.File("q")).mode, c.privateFolder);
    EXPECT_EQ(fs::path(unique).parent_path(), fs::path(dir.Path()));
    EXPECT_EQ(fs::path(unique).filename().string().rfind(".ver.unzip-", 0), 0u) << unique;
    for (const char* name : {"f", "x", "p", "a", "a/b", "q"}) EXPECT_EQ(Of(dir.File(name)).gid, group) << name;
  }
}

// A new entry never takes the place of one that is there, nor goes through a
// link; a folder where one is there already is no failure, a file is.
TEST(NewEntry, NeverReplacesNorFollowsALink) {
  TempFolder dir("newentryx");
  testutil::WriteAll(dir.File("there"), "kept");
  ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), dir.File("link").c_str()), 0);
  errno = 0;
  EXPECT_EQ(CreateFile(dir.File("there"), O_WRONLY | O_EXCL), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(CreateFile(dir.File("link"), O_WRONLY), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(fs::exists(dir.File("elsewhere")));
  EXPECT_EQ(testutil::ReadAll(dir.File("there")), "kept");

  std::string why;
  EXPECT_TRUE(CreateFolder(dir.Path(), why)) << why;
  EXPECT_FALSE(CreateFolder(dir.File("there"), why));
  EXPECT_EQ(why, dir.File("there") + ": " + std::strerror(ENOTDIR));
  EXPECT_FALSE(CreateFolders(dir.File("there/below"), why));
  EXPECT_EQ(why, dir.File("there") + ": " + std::strerror(ENOTDIR));
  EXPECT_FALSE(CreateFolder(dir.File("none/below"), why));
  EXPECT_EQ(why, dir.File("none/below") + ": " + std::strerror(ENOENT));
}

// A file made private to take another's place, which turned out to be new,
// gets what a new file in its folder gets: the team's group and its write
// bit under any umask, and the umask's mode elsewhere.
TEST(NewEntry, APrivateFileThatTurnedOutNewTakesTheFoldersRule) {
  for (const bool teamFolder : {false, true}) {
    SCOPED_TRACE(teamFolder ? "team folder" : "plain folder");
    TempFolder dir("newentryg");
    if (teamFolder) {
      ASSERT_TRUE(testutil::MakeTeamFolder(dir.Path(), 65534)) << std::strerror(errno);
    }
    const mode_t old = ::umask(022);
    const int fd = CreateFile(dir.File("staged"), O_RDWR | O_EXCL, NewEntry::Private);
    ASSERT_GE(fd, 0);
    std::string why;
    EXPECT_TRUE(GiveNewFileAttributes(dir.Path(), fd, NewEntry::Shared, why)) << why;
    ::umask(old);
    ::close(fd);
    EXPECT_EQ(Of(dir.File("staged")).mode, teamFolder ? 0664u : 0644u);
    // the probe it made to ask the system is gone
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.Path())) entries += e.path().filename() == "staged" ? 0 : 1;
    EXPECT_EQ(entries, 0u);
  }
}

// A file made beside a user's file to hold a copy of it (a backup, a staged
// copy): what a new file there gets, and no more than the file itself has;
// the group's bits only where it has the file's group. Its maker keeps read
// and write.
TEST(NewEntry, ACopyBesideAFileIsTheFoldersAndNoMoreThanTheFile) {
  const gid_t team = 65534;
  struct Case {
    const char* what;
    bool teamFolder;
    mode_t umask, source;
    bool sourceInTeam;  // the file has the team's group (else this user's)
    mode_t copy;
  };
  const Case cases[] = {
      {"plain folder, umask 002, a 664 file", false, 002, 0664, false, 0664},
      {"plain folder, umask 022, a 664 file", false, 022, 0664, false, 0644},
      {"plain folder, umask 002, a private file", false, 002, 0600, false, 0600},
      {"plain folder, umask 002, a read-only file", false, 002, 0444, false, 0644},
      {"plain folder, a file of another group", false, 002, 0664, true, 0644},
      {"plain folder, a file of another group only it reads", false, 002, 0640, true, 0600},
      {"team folder, umask 022, a team's file", true, 022, 0664, true, 0664},
      {"team folder, umask 077, a team's file", true, 077, 0666, true, 0664},
      {"team folder, a private file", true, 002, 0600, true, 0600},
      {"team folder, a file only the team reads", true, 002, 0640, true, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir("newcopy");
    if (c.teamFolder) {
      ASSERT_TRUE(testutil::MakeTeamFolder(dir.Path(), team)) << std::strerror(errno);
    }
    const std::string file = testutil::WriteAll(dir.File("file"), "bytes");
    ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), c.sourceInTeam ? team : ::getegid()), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.source), 0);
    struct stat source{};
    ASSERT_EQ(::stat(file.c_str(), &source), 0);
    const mode_t old = ::umask(c.umask);
    const int fd = CreateFile(dir.File("copy"), O_RDWR | O_EXCL);
    ::umask(old);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(KeepCopyWithin(fd, source)) << std::strerror(errno);
    ::close(fd);
    EXPECT_EQ(Of(dir.File("copy")).mode, c.copy);
    EXPECT_EQ(Of(dir.File("copy")).gid, c.teamFolder ? team : ::getegid());
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
