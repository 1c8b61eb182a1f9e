// Backups that keep the older file under its own name: a second link where
// the file system has one, a copy where it has not, and their removal after a
// save that failed.
#include "platform/stagedfile.h"
#include "platform/userfile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/accesslist.h"
#include "support/otheruser.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

TEST(KeepBackup, TheFileKeepsItsNameAndAReplacementLeavesTheBackupAlone) {
  TempFolder t;
  const std::string f = t.File("m.txt"), b = t.File("m.bak");
  WriteAll(f, "older");
  ASSERT_EQ(KeepBackupAs(f, b), 0);
  EXPECT_EQ(ReadAll(f), "older");
  EXPECT_EQ(ReadAll(b), "older");
  // A new file renamed over the name leaves the backup's data as it was, as
  // does a save through the door, which writes a file of several names in place.
  WriteAll(t.File("new"), "newer");
  ASSERT_EQ(::rename(t.File("new").c_str(), f.c_str()), 0);
  EXPECT_EQ(ReadAll(b), "older");
  std::string err;
  ASSERT_TRUE(WriteUserFileBytes(f, "newest", err)) << err;
  EXPECT_EQ(ReadAll(b), "older");
  ASSERT_EQ(KeepBackupAs(f, t.File("m2.bak")), 0);
  ASSERT_TRUE(WriteUserFileBytes(f, "latest", err)) << err;
  EXPECT_EQ(ReadAll(t.File("m2.bak")), "newest");
  // A name that exists, even a link to nothing, is never replaced.
  WriteAll(t.File("x.bak"), "mine");
  EXPECT_EQ(KeepBackupAs(f, t.File("x.bak")), EEXIST);
  EXPECT_EQ(ReadAll(t.File("x.bak")), "mine");
  fs::create_symlink(t.File("nowhere"), t.File("y.bak"));
  EXPECT_EQ(KeepBackupAs(f, t.File("y.bak")), EEXIST);
  EXPECT_FALSE(fs::exists(t.File("nowhere")));
  // A folder gets no backup, and no copy of it is begun.
  fs::create_directory(t.File("d"));
  EXPECT_NE(KeepBackupAs(t.File("d"), t.File("d.bak")), 0);
  EXPECT_FALSE(fs::exists(t.File("d.bak")));
  EXPECT_EQ(KeepBackupAs(t.File("missing"), t.File("z.bak")), ENOENT);
}

// A link whose file lies on another file system cannot be linked to: the
// backup is a whole copy of the file behind the link, mode and time kept.
TEST(KeepBackup, AFileOnAnotherFileSystemIsCopied) {
  TempFolder t;
  std::string far = "/dev/shm/kxbakXXXXXX";
  if (::mkdtemp(far.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
  struct stat a{}, b{};
  const bool other = ::stat(far.c_str(), &a) == 0 && ::stat(t.Path().c_str(), &b) == 0 && a.st_dev != b.st_dev;
  const std::string target = far + "/data.txt";
  WriteAll(target, std::string(100000, 'q') + "end");
  ::chmod(target.c_str(), 0640);
  fs::create_symlink(target, t.File("data.txt"));
  const int rc = other ? KeepBackupAs(t.File("data.txt"), t.File("data.bak")) : 0;
  struct stat s{}, c{};
  if (other) {
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadAll(t.File("data.bak")), ReadAll(target));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.File("data.bak"))));
    ASSERT_EQ(::stat(target.c_str(), &s), 0);
    ASSERT_EQ(::stat(t.File("data.bak").c_str(), &c), 0);
    EXPECT_EQ(c.st_mode & 07777, 0640u);
    EXPECT_EQ(c.st_mtim.tv_sec, s.st_mtim.tv_sec);
    // A copy with the same bytes is taken back after a failed save.
    EXPECT_TRUE(DropBackupOf(t.File("data.txt"), t.File("data.bak")));
    EXPECT_FALSE(fs::exists(t.File("data.bak")));
  }
  fs::remove_all(far);
  if (!other) GTEST_SKIP() << "/dev/shm is on the same file system";
}

TEST(KeepBackup, NumberedNamesSkipTakenOnesAndCountEveryTry) {
  TempFolder t;
  const std::string f = t.File("r.HAR");
  WriteAll(f, "old");
  WriteAll(t.File("quil001.bak"), "taken");
  int counter = 0;
  std::string b;
  ASSERT_EQ(KeepNumberedBackup(f, "quil", counter, b), 0);
  EXPECT_EQ(b, t.File("quil002.bak"));
  EXPECT_EQ(counter, 2);
  ASSERT_EQ(KeepNumberedBackup(f, "quil", counter, b), 0);
  EXPECT_EQ(b, t.File("quil003.bak"));
  counter = 999;
  ASSERT_EQ(KeepNumberedBackup(f, "quil", counter, b), 0);
  EXPECT_EQ(b, t.File("quil1000.bak"));
  EXPECT_EQ(ReadAll(f), "old");
  EXPECT_NE(KeepNumberedBackup(t.File("missing"), "quil", counter, b), 0);
  EXPECT_EQ(b, "");
}

// A teammate's numbered backup of the owner's file: readable by whoever may
// read the file (its mode, its group where the teammate is in it) and by no
// one else: a group the file's is not gets no more than the file's others,
// and an access list taken from the folder lets no one in.
TEST(KeepBackup, ATeammatesBackupHasTheFilesReadersAndNoOthers) {
  if (std::string why; !testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  TempFolder t;
  ::chmod(t.Path().c_str(), 0755);
  const uid_t owner = 65533, mate = 65534;
  const gid_t team = 65532, ownersOwn = 65533, matesOwn = 65534;
  struct Case {
    const char* what;
    mode_t folderMode;
    gid_t fileGroup;
    mode_t fileMode;
    bool folderAccessList;  // a default list that lets user 4242 write what is made there
    gid_t backupGroup;
    mode_t backupMode;
  } cases[] = {
      {"the team's folder", 02775, team, 0664, false, team, 0664},
      {"a sticky folder: the group given", 01777, team, 0664, false, team, 0664},
      {"a file kept from others", 01777, team, 0660, false, team, 0660},
      {"a group the teammate is not in", 01777, ownersOwn, 0664, false, matesOwn, 0644},
      {"a folder's access list", 01777, team, 0664, true, team, 0664},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string d = t.File("d" + std::to_string(++n));
    fs::create_directory(d);
    ASSERT_EQ(::chown(d.c_str(), c.folderMode & S_ISGID ? owner : 0, team), 0);
    ::chmod(d.c_str(), c.folderMode);
    if (c.folderAccessList) {
      const std::string v = testutil::AclValue({{testutil::kUserObj, 7, testutil::kNoId},
                                                {testutil::kUser, 6, 4242},
                                                {testutil::kGroupObj, 7, testutil::kNoId},
                                                {testutil::kMask, 7, testutil::kNoId},
                                                {testutil::kOther, 7, testutil::kNoId}});
      if (::setxattr(d.c_str(), "system.posix_acl_default", v.data(), v.size(), 0) != 0) {
        std::cout << "[ skipped  ] " << c.what << ": this file system takes no access lists\n";
        continue;
      }
    }
    const std::string f = WriteAll(d + "/q1.txt", "the owner's");
    ASSERT_EQ(::chown(f.c_str(), owner, c.fileGroup), 0);
    ::chmod(f.c_str(), c.fileMode);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      ::umask(077);
      const gid_t groups[] = {team};
      if (::setgroups(1, groups) != 0 || ::setgid(matesOwn) != 0 || ::setuid(mate) != 0) ::_exit(2);
      int counter = 0;
      std::string backup;
      const int rc = KeepNumberedBackup(f, "quil", counter, backup);
      if (::write(fds[1], backup.data(), backup.size()) < 0) ::_exit(2);
      ::_exit(rc == 0 ? 0 : 1);
    }
    ::close(fds[1]);
    std::string backup;
    char buf[512];
    for (ssize_t k; (k = ::read(fds[0], buf, sizeof buf)) > 0;) backup.append(buf, static_cast<std::size_t>(k));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(backup, d + "/quil001.bak");
    struct stat b{};
    ASSERT_EQ(::stat(backup.c_str(), &b), 0);
    EXPECT_EQ(ReadAll(backup), "the owner's");
    EXPECT_EQ(b.st_uid, mate);
    EXPECT_EQ(b.st_gid, c.backupGroup);
    EXPECT_EQ(b.st_mode & 07777, c.backupMode);
    EXPECT_EQ(testutil::AccessList(backup), "<none>");
  }
}

// After a failed save the backup goes only while the file still holds its
// data: a backup that alone holds something stays.
TEST(KeepBackup, DropTakesBackOnlyWhatTheFileStillHolds) {
  TempFolder t;
  const std::string f = t.File("m.txt");
  WriteAll(f, "older");
  ASSERT_EQ(KeepBackupAs(f, t.File("linked.bak")), 0);
  EXPECT_TRUE(DropBackupOf(f, t.File("linked.bak")));
  EXPECT_FALSE(fs::exists(t.File("linked.bak")));
  EXPECT_EQ(ReadAll(f), "older");
  WriteAll(t.File("copy.bak"), "older");
  EXPECT_TRUE(DropBackupOf(f, t.File("copy.bak")));
  WriteAll(t.File("other.bak"), "olden");
  EXPECT_FALSE(DropBackupOf(f, t.File("other.bak")));
  WriteAll(t.File("longer.bak"), "older and more");
  EXPECT_FALSE(DropBackupOf(f, t.File("longer.bak")));
  ASSERT_EQ(KeepBackupAs(f, t.File("gone.bak")), 0);
  fs::remove(f);
  EXPECT_FALSE(DropBackupOf(f, t.File("gone.bak")));
  EXPECT_EQ(ReadAll(t.File("gone.bak")), "older");
  EXPECT_EQ(ReadAll(t.File("other.bak")), "olden");
  EXPECT_EQ(ReadAll(t.File("longer.bak")), "older and more");
}

// A save's temporary carries the run's random mark; only names of exactly
// that form are taken, and only a dead run's: one held locked by a live save
// stays, as do a user's files however like a temporary their names are.
TEST(SaveTemps, OnlyMarkedNamesOfDeadRunsGo) {
  const std::string token = SaveTempToken();
  ASSERT_EQ(token.size(), 16u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(SaveTempStem("d/out.har"), "d/.out.har.kxsave-" + token + "-");
  for (const std::string& yes : std::vector<std::string>{".out.har.kxsave-" + token + "-1.tmp",
                                                         ".a.kxsave-0123456789abcdef-123456789.tmp",
                                                         ".x.kxsave-.kxsave-ffffffffffffffff-2.tmp"})
    EXPECT_TRUE(IsSaveTempName(yes)) << yes;
  // Forms earlier versions used, and near misses of the marked form.
  const std::vector<std::string> users = {
      "data.tmp1-1", "notes.txt.tmp99-1", "my.har.tmp123-1", ".budget.xlsx.kxsave-1.tmp", ".a.kxsave-7.tmp",
      ".out.har.kxsave-1", ".out.har.kxsave-Ab3dE9", ".out.har.kxsave-x.tmp",
      ".kxsave-0123456789abcdef-1.tmp", "out.har.kxsave-0123456789abcdef-1.tmp",
      ".out.har.kxsave-0123456789ABCDEF-1.tmp", ".out.har.kxsave-0123456789abcde-1.tmp",
      ".out.har.kxsave-0123456789abcdef0-1.tmp", ".out.har.kxsave-0123456789abcdef-.tmp",
      ".out.har.kxsave-0123456789abcdef-1", ".out.har.kxsave-0123456789abcdef-1.txt",
      ".out.har.kxsave-0123456789abcdef-1234567890.tmp", ".out.har.kxsave_0123456789abcdef-1.tmp"};
  for (const std::string& no : users) EXPECT_FALSE(IsSaveTempName(no)) << no;
  TempFolder t;
  for (const std::string& u : users) WriteAll(t.File(u), "the user's");
  const std::string dead = ".r.har.kxsave-0123456789abcdef-1.tmp";
  WriteAll(t.File(dead), "dead");
  // Named as a temporary but with a second name, or a link: the user's.
  const std::string linked = ".l.kxsave-0123456789abcdef-1.tmp", symlink = ".s.kxsave-0123456789abcdef-1.tmp";
  fs::create_hard_link(t.File(users[0]), t.File(linked));
  fs::create_symlink(users[1], t.File(symlink));
  std::string live;
  const int fd = CreateLockedTemp(SaveTempStem(t.File("r.txt")), kSaveTempTail, O_WRONLY, 0600, live);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(IsSaveTempName(fs::path(live).filename().string())) << live;
  RemoveDeadSaveTemps(t.Path());
  EXPECT_FALSE(fs::exists(t.File(dead)));
  EXPECT_TRUE(fs::exists(live));
  for (const std::string& u : users) EXPECT_EQ(ReadAll(t.File(u)), "the user's") << u;
  EXPECT_TRUE(fs::exists(t.File(linked)));
  EXPECT_TRUE(fs::is_symlink(t.File(symlink)));
  ::close(fd);
  RemoveDeadSaveTemps(t.Path());
  EXPECT_FALSE(fs::exists(live));
}

// A teammate's save killed in a shared folder: its temporary goes at the
// owner's next save where the owner may remove it and no live save holds
// it; in a sticky folder, held, or private to the teammate, it stays.
TEST(SaveTemps, ATeammatesDeadTempGoesWhereThisUserMayRemoveIt) {
  if (std::string why; !testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  TempFolder t;
  ::chmod(t.Path().c_str(), 0755);
  const uid_t owner = 65534, mate = 65533;
  const gid_t team = 65532;
  struct Case {
    const char* what;
    mode_t folderMode;
    mode_t tempMode;
    bool held;  // a live save holds it locked
    bool goes;
  } cases[] = {
      {"the team's folder", 02775, 0640, false, true},
      {"the team's folder, a live save's", 02775, 0640, true, false},
      {"the team's folder, the teammate's private temporary", 02775, 0600, false, false},
      {"a sticky folder", 01777, 0644, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string d = t.File("d" + std::to_string(++n));
    fs::create_directory(d);
    ASSERT_EQ(::chown(d.c_str(), mate, team), 0);
    ::chmod(d.c_str(), c.folderMode);
    const std::string temp = d + "/.out.har.kxsave-0123456789abcdef-1.tmp";
    WriteAll(temp, std::string(4096, 'x'));
    ASSERT_EQ(::chown(temp.c_str(), mate, team), 0);
    ::chmod(temp.c_str(), c.tempMode);
    const int held = c.held ? ::open(temp.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (c.held) {
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const gid_t groups[] = {team};
      if (::setgroups(1, groups) != 0 || ::setgid(owner) != 0 || ::setuid(owner) != 0) ::_exit(2);
      RemoveDeadSaveTemps(d);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(fs::exists(temp), !c.goes);
    if (held >= 0) ::close(held);
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
