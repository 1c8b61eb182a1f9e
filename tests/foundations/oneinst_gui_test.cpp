#include "foundations/oneinst.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/msgchannel.h"
#include "platform/process.h"
#include "support/otheruser.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;

// Each test gets its own runtime folder, so the locks and channels of other
// runs never meet these.
class OneInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.Use().Ok());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    oldDisplay_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", ":71", 1);
  }
  void TearDown() override {
    for (ChildProcess& c : children_)
      if (!ChildHasEnded(c.handle)) ::kill(c.pid, SIGTERM);
    if (oldDisplay_.empty())
      ::unsetenv("DISPLAY");
    else
      ::setenv("DISPLAY", oldDisplay_.c_str(), 1);
  }

  // The probes run offscreen on the display this test names.
  static std::string ProbeChannel() {
    return OneInstanceChannel(OneInstanceKey("oneinst_probe", "offscreen"));
  }

  // The seconds of a probe that stays until the test ends it (TearDown),
  // however slowly a busy machine takes the test through its steps.
  static constexpr int kStays = testutil::kRunWaitMs / 1000;

  ChildProcess Start(const std::string& program, const std::string& out, int seconds,
                     const std::string& folder = "") {
    ChildProcess c;
    int code = 0;
    std::vector<std::string> args{program, out, std::to_string(seconds)};
    if (!folder.empty()) args.push_back(folder);
    EXPECT_TRUE(SpawnChild(ChildKind::Computation, program, args, "", c, code)) << code;
    children_.push_back(c);
    return c;
  }

  // What a test waits for here is a probe's start, or what a probe says once
  // another start has reached it: the long bound of a program's start.
  template <class Pred>
  static bool WaitFor(Pred pred) {
    return testutil::PollUntil(pred, testutil::kRunWaitMs);
  }

  static int WaitExit(const ChildProcess& c) {
    int code = -1;
    WaitFor([&] { return ChildHasEnded(c.handle, &code); });
    return code;
  }

  // A runtime folder of the other user's (uid 65534) own.
  const std::string& NobodysRuntime() {
    if (!nobodys_) {
      nobodys_.emplace("oneinstn");
      (void)!::chown(nobodys_->Path().c_str(), 65534, 65534);
    }
    return nobodys_->Path();
  }

  testutil::RuntimeFolder runtime_{"oneinst"};
  std::optional<testutil::RuntimeFolder> nobodys_;
  TempFolder work_{"oneinstw", testutil::TempName::Short};
  std::string oldDisplay_;
  std::vector<ChildProcess> children_;
  const std::string probe_ = ONEINST_PROBE_PATH;
};

TEST_F(OneInstanceTest, LockIsExclusiveAndFreedWithItsHolder) {
  std::string err;
  InstanceLock first, second;
  ASSERT_TRUE(first.TryLock("Morlane", err)) << err;
  EXPECT_TRUE(first.Held());
  EXPECT_FALSE(second.TryLock("Morlane", err));
  EXPECT_FALSE(second.Held());
  // Another program file name is another lock.
  InstanceLock other;
  EXPECT_TRUE(other.TryLock("Morlane2", err));
  EXPECT_TRUE(other.Held());
  first.Release();
  EXPECT_TRUE(second.TryLock("Morlane", err));
  EXPECT_TRUE(second.Held());
  EXPECT_EQ(OneInstanceChannel("morlane"), "OneInst-morlane");
}

// The folder's lock file is readable by every user whatever the umask of
// its maker, so another user's start meets the lock and reads its owner;
// whoever may write the folder may write it too, so each user of a shared
// folder can take it in turn and say who holds it. One this user made with
// other bits is mended at the next start.
TEST_F(OneInstanceTest, TheFolderLockIsReadableByAllAndWritableByTheFoldersWriters) {
  const struct {
    mode_t folder, lock;
  } cases[] = {{0755, 0644}, {0775, 0664}, {0777, 0666}, {01777, 0666}, {02770, 0664}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.folder));
    const std::string dir = work_.File("f" + std::to_string(++n));
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.folder), 0);
    const std::string file = OneInstanceFolderLock("morlane", dir);
    ASSERT_EQ(file, dir + "/.morlane.lock");
    for (int start = 0; start < 2; ++start) {
      const mode_t old = ::umask(077);
      std::string why;
      InstanceLock first, second;
      const FolderLockState took = first.TakeFolderLock(file, why);
      ::umask(old);
      ASSERT_EQ(took, FolderLockState::Taken) << why;
      struct stat st;
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.lock);
      ASSERT_TRUE(first.WriteOwner({"xcb-_5", ":5", 4321, "anna"}));
      EXPECT_EQ(second.TakeFolderLock(file, why), FolderLockState::Held);
      TInstanceOwner owner;
      ASSERT_TRUE(ReadInstanceOwnerFile(file, owner));
      EXPECT_EQ(owner.DisplayText, ":5");
      EXPECT_EQ(owner.Pid, 4321);
      EXPECT_EQ(owner.User, "anna");
      first.Release();
      ::chmod(file.c_str(), 0600);  // as an older start left it
    }
  }
  EXPECT_EQ(OneInstanceFolderLock("morlane", work_.File("none")), "");
}

// A lock file that cannot be taken is a refusal that says why, never a lock
// taken somewhere else: a link (to a file or to nothing), a folder, a pipe,
// another user's file this user may not write, a folder this user may not
// write, a file that another folder's lock shares (a copy made with hard
// links), whether a Morlane holds it there or not. The start writes no owner
// anywhere and the thing stays as it was; a plain file of the folder's own is
// taken.
TEST_F(OneInstanceTest, ALockThatCannotBeTakenIsRefusedWithItsReason) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    bool asNobody;  // the start runs as another user (uid 65534)
    std::string said;  // "{holder}": who holds the lock, as it wrote itself
  };
  ::chmod(work_.Path().c_str(), 0777);
  const std::string target = work_.File("target.txt");
  testutil::WriteAll(target, "");
  const std::string lockName = ".oneinst_probe.lock";
  // Saves there would be refused, since they would change the other
  // folder's files too, whichever of the two this is: the ways out keep the
  // folder, never by removing the lock.
  const std::string sharedLock = "has 2 names (hard links), not all of them in this folder: this folder shares its "
                                 "files with another folder, as a copy made with cp -al or a snapshot tool does, so a "
                                 "save of such a file in either folder would be refused, as it would change the other "
                                 "folder's file as well.";
  const std::string separateCopy = "\r\nIf the other folder is a copy that is no longer needed, remove it, and start "
                                   "Morlane here again.\r\nTo keep both, the folder's owner can give this folder "
                                   "files of its own under the same name, so that the same start line serves, while "
                                   "no Morlane runs here, with these commands:\r\n  mv {home} {home}.linked && cp -a "
                                   "{home}.linked {home} && rm -r {home}.linked\r\nOr make a separate copy with cp -a (cp -a {home} "
                                   "NEWFOLDER), and start Morlane there.\n";
  const Case cases[] = {
      {"plain", false, "started\n"},
      {"link", false, "is a symbolic link; Morlane takes its lock only on a plain file.\r\nRemove it, and start again."},
      {"dangling link", false, "is a symbolic link; Morlane takes its lock only on a plain file."},
      {"folder", false, "is a folder; Morlane takes its lock only on a plain file."},
      {"pipe", false, "is no plain file; Morlane takes its lock only on a plain file."},
      // whether removing it is safe: the holder is named, as it wrote itself
      {"another user's", true, "belongs to user root, and you may not write it: Permission denied. No Morlane "
                               "holds it now.\r\nIts owner can make it writable for the users of the folder "
                               "(chmod a+w), or remove it while no Morlane runs there.\n"},
      {"another user's held", true, "belongs to user root, and you may not write it: Permission denied. A Morlane "
                                    "holds it now, by " + OneInstanceUser() + " on display offscreen (process "
                                    "{holder}).\r\nIts owner can make it writable for the users of the folder "
                                    "(chmod a+w), or remove it once that Morlane has closed.\n"},
      {"folder not writable", true, "cannot be made: Permission denied.\r\nMorlane needs a program folder it can write to."},
      // a mark no mode or owner overrides: the advice is to clear it, not chmod or remove
      {"immutable", false, "is marked immutable (chattr +i): no user, root included, may write, remove or rename it, "
                           "whatever its mode. No Morlane holds it now.\r\nAn administrator can clear the mark (chattr -i "},
      {"append-only", false, "is marked append-only (chattr +a): no user, root included, may write, remove or "
                             "rename it, whatever its mode. No Morlane holds it now.\r\nAn administrator can clear the mark (chattr -a "},
      {"hard link", false, sharedLock + " No Morlane holds it now." + separateCopy},
      {"hard link held", false, sharedLock + " A Morlane holds it now, by " + OneInstanceUser() +
                                    " on display offscreen (process {holder}). It may be one started from the other "
                                    "folder, which shares this lock file." + separateCopy},
  };
  // Sets or clears the marks a lock file bears; false where the file system has none.
  const auto mark = [](const std::string& file, int flags) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int now = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0;
    now = (now & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | flags;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &now) == 0;
    ::close(fd);
    return ok;
  };
  int n = 0;
  testutil::LeftOutCases leftOut;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asNobody && !root) {
      leftOut.Add(c.name, "only root can play another user");
      continue;
    }
    const std::string home = work_.File("h" + std::to_string(++n)), lock = home + "/" + lockName;
    ASSERT_EQ(::mkdir(home.c_str(), 0777), 0);
    ::chmod(home.c_str(), 0777);
    const std::string name = c.name;
    if (name == "link") {
      ASSERT_EQ(::symlink(target.c_str(), lock.c_str()), 0);
    }
    if (name == "dangling link") {
      ASSERT_EQ(::symlink((home + "/nothing").c_str(), lock.c_str()), 0);
    }
    if (name == "folder") {
      ASSERT_EQ(::mkdir(lock.c_str(), 0777), 0);
    }
    if (name == "pipe") {
      ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0);
    }
    if (name == "another user's") {
      testutil::WriteAll(lock, "");
      ::chmod(lock.c_str(), 0644);
    }
    std::string said = c.said, holderSaid;
    ChildProcess holder;
    if (name == "another user's held") {
      // The holder took the lock, and then it was made its owner's alone.
      const std::string outH = work_.File("holder" + std::to_string(n) + ".txt");
      holder = Start(probe_, outH, kStays, home);
      ASSERT_TRUE(WaitFor([&] { return ReadAll(outH) == "started\n"; })) << ReadAll(outH);
      ::chmod(lock.c_str(), 0644);
      said.replace(said.find("{holder}"), 8, std::to_string(holder.pid));
      holderSaid = ReadAll(lock);
      ASSERT_NE(holderSaid, "");
    }
    if (name == "folder not writable") ::chmod(home.c_str(), 0755);
    // The original's lock, which the copy's name shares: its holder (a dead
    // one's words left in it, or one running there now) keeps it as it was.
    const std::string original = home + "-orig", originalLock = original + "/" + lockName;
    if (name.rfind("hard link", 0) == 0) {
      ASSERT_EQ(::mkdir(original.c_str(), 0777), 0);
      if (name == "hard link held") {
        const std::string outH = work_.File("holder" + std::to_string(n) + ".txt");
        holder = Start(probe_, outH, kStays, original);
        ASSERT_TRUE(WaitFor([&] { return ReadAll(outH) == "started\n"; })) << ReadAll(outH);
        said.replace(said.find("{holder}"), 8, std::to_string(holder.pid));
      } else {
        testutil::WriteAll(originalLock, FormatInstanceOwner({"xcb-_9", ":9", 99999, "gone"}));
      }
      holderSaid = ReadAll(originalLock);
      ASSERT_NE(holderSaid, "");
      ASSERT_EQ(::link(originalLock.c_str(), lock.c_str()), 0);
    }
    const int flags = name == "immutable" ? FS_IMMUTABLE_FL : name == "append-only" ? FS_APPEND_FL : 0;
    if (flags != 0) {
      if (!root) {
        leftOut.Add(name, "only root may mark a file");
        continue;
      }
      testutil::WriteAll(lock, "");
      if (!mark(lock, flags)) {
        leftOut.Add(name, "this file system takes no such mark");
        continue;
      }
    }
    const std::string out = work_.File("r" + std::to_string(n) + ".txt");
    std::vector<std::string> args{probe_, out, "2", home};
    std::string program = probe_;
    if (c.asNobody) {
      program = "/usr/bin/setpriv";
      args.insert(args.begin(), {program, "--reuid=65534", "--regid=65534", "--clear-groups"});
      ::setenv("XDG_RUNTIME_DIR", NobodysRuntime().c_str(), 1);
    }
    ChildProcess b;
    int code = 0;
    ASSERT_TRUE(SpawnChild(ChildKind::Computation, program, args, "", b, code)) << code;
    ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    children_.push_back(b);
    struct stat st;
    if (name == "plain") {
      EXPECT_EQ(WaitExit(b), 0);
      EXPECT_EQ(ReadAll(out), said);
      TInstanceOwner owner;
      EXPECT_TRUE(ReadInstanceOwnerFile(lock, owner));
      EXPECT_EQ(owner.Pid, static_cast<long>(b.pid));
      continue;
    }
    EXPECT_EQ(WaitExit(b), 1);
    if (name.rfind("hard link", 0) == 0) {
      for (std::size_t at; (at = said.find("{home}")) != std::string::npos;) said.replace(at, 6, home);
      EXPECT_EQ(ReadAll(out), "cannot lock: " + lock + " " + said);
      // Neither name was taken away, nor the holder's words changed.
      EXPECT_EQ(ReadAll(originalLock), holderSaid);
      EXPECT_TRUE(::stat(lock.c_str(), &st) == 0 && st.st_nlink == 2);
      if (name == "hard link held") {
        EXPECT_FALSE(ChildHasEnded(holder.handle));
      }
      continue;
    }
    EXPECT_EQ(ReadAll(out).rfind("cannot lock: " + lock + " " + said, 0), 0u) << ReadAll(out);
    EXPECT_EQ(ReadAll(target), "");
    EXPECT_FALSE(std::filesystem::exists(home + "/nothing"));
    if (name == "another user's") {
      EXPECT_TRUE(::stat(lock.c_str(), &st) == 0 && st.st_size == 0);
    }
    if (name == "another user's held") {
      EXPECT_EQ(ReadAll(lock), holderSaid);
      EXPECT_FALSE(ChildHasEnded(holder.handle));
    }
    if (name == "folder not writable") {
      EXPECT_NE(::lstat(lock.c_str(), &st), 0);
    }
    if (flags != 0) {
      EXPECT_NE(ReadAll(out).find("(chattr -" + std::string(flags == FS_IMMUTABLE_FL ? "i " : "a ") + lock +
                                  ") while no Morlane runs there; then start again."),
                std::string::npos)
          << ReadAll(out);
      EXPECT_TRUE(::stat(lock.c_str(), &st) == 0 && st.st_size == 0);
      EXPECT_TRUE(mark(lock, 0));  // so that the test's folder can go
    }
  }
  // The runtime folder's lock of the program was not taken either.
  InstanceLock runtime;
  std::string err;
  EXPECT_TRUE(runtime.TryLock(OneInstanceFolderKey("oneinst_probe", work_.Path()), err));
}

// A program folder that shares the files Morlane writes with another folder
// by hard links is refused whether its lock is shared or not: a linked copy
// whose lock was removed, or replaced by a fresh one, and the folder it was
// made of, since saves of the files they share (the settings, an
// experiment, a version's results) would be refused in either, as they would
// change the other's files too. A second name within the
// folder itself, or a program linked from elsewhere, shares nothing Morlane
// writes. The refused start leaves both folders as they were.
TEST_F(OneInstanceTest, AFolderThatSharesItsFilesByHardLinksIsRefused) {
  const std::string lockName = ".oneinst_probe.lock";
  const auto sh = [](const std::string& command) { return std::system(command.c_str()); };
  // A program folder as Morlane keeps it, its lock left by a closed start.
  const auto make = [&](const std::string& home) {
    ASSERT_EQ(sh("mkdir -p '" + home + "/BASIC/SaveSims' '" + home + "/work'"), 0);
    testutil::WriteAll(home + "/Morlane.ini", "[Prefs]\n");
    testutil::WriteAll(home + "/BASIC/tariff.exp", "shock\n");
    testutil::WriteAll(home + "/BASIC/SaveSims/tariff.sl4", "results\n");
    testutil::WriteAll(home + "/" + lockName, FormatInstanceOwner({"xcb-_9", ":9", 99999, "gone"}));
  };
  struct Case {
    const char* name;
    std::function<void(const std::string& home, const std::string& other)> arrange;
    const char* shared;  // the file named, under the folder started in; "" when it starts
  };
  const Case cases[] = {
      {"linked copy, its lock removed",
       [&](const std::string& home, const std::string& other) {
         make(other);
         ASSERT_EQ(sh("cp -al '" + other + "' '" + home + "' && rm '" + home + "/" + lockName + "'"), 0);
       },
       "/BASIC/SaveSims/tariff.sl4"},
      {"linked copy, a fresh lock",
       [&](const std::string& home, const std::string& other) {
         make(other);
         ASSERT_EQ(sh("cp -al '" + other + "' '" + home + "' && rm '" + home + "/" + lockName + "'"), 0);
         testutil::WriteAll(home + "/" + lockName, "");
       },
       "/BASIC/SaveSims/tariff.sl4"},
      {"the original beside a linked snapshot made without its lock",
       [&](const std::string& home, const std::string& other) {
         make(home);
         ASSERT_EQ(sh("mkdir '" + other + "' && cp -al '" + home + "/Morlane.ini' '" + other + "/'"), 0);
       },
       "/Morlane.ini"},
      {"an experiment with a name in another folder",
       [&](const std::string& home, const std::string& other) {
         make(home);
         ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
         ASSERT_EQ(::link((home + "/BASIC/tariff.exp").c_str(), (other + "/tariff.exp").c_str()), 0);
       },
       "/BASIC/tariff.exp"},
      {"a second name within the folder",
       [&](const std::string& home, const std::string&) {
         make(home);
         ASSERT_EQ(::link((home + "/BASIC/SaveSims/tariff.sl4").c_str(), (home + "/work/tariff.sl4").c_str()), 0);
       },
       ""},
      {"a snapshot of the work folder taken during a run",
       [&](const std::string& home, const std::string& other) {
         make(home);
         testutil::WriteAll(home + "/work/BRUNIXSH.inp", "run's own input\n");
         ASSERT_EQ(sh("cp -al '" + home + "/work' '" + other + "'"), 0);
       },
       ""},
      {"a program linked from elsewhere",
       [&](const std::string& home, const std::string& other) {
         make(home);
         ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
         testutil::WriteAll(other + "/solver", "#!/bin/sh\n");
         ASSERT_EQ(::chmod((other + "/solver").c_str(), 0755), 0);
         ASSERT_EQ(::link((other + "/solver").c_str(), (home + "/solver").c_str()), 0);
       },
       ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string home = work_.File("s" + std::to_string(++n)), other = home + "-other";
    c.arrange(home, other);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string lock = home + "/" + lockName, out = work_.File("s" + std::to_string(n) + ".txt");
    const std::string lockBefore = ReadAll(lock), otherLockBefore = ReadAll(other + "/" + lockName);
    ChildProcess b;
    int code = 0;
    ASSERT_TRUE(SpawnChild(ChildKind::Computation, probe_, {probe_, out, "1", home}, "", b, code)) << code;
    children_.push_back(b);
    if (*c.shared == '\0') {
      EXPECT_EQ(WaitExit(b), 0);
      EXPECT_EQ(ReadAll(out), "started\n");
      continue;
    }
    EXPECT_EQ(WaitExit(b), 1);
    const std::string said = ReadAll(out);
    EXPECT_EQ(said.rfind("cannot lock: " + home + c.shared + " has 2 names (hard links), not all of them in this "
                         "folder: this folder shares its files with another folder, as a copy made with cp -al or "
                         "a snapshot tool does, so a save of such a file in either folder would be refused, as it "
                         "would change the other folder's file as well."
                         "\r\nIf the other folder is a copy that is no longer needed, remove it",
                         0),
              0u)
        << said;
    EXPECT_NE(said.find("mv " + home + " " + home + ".linked && cp -a " + home + ".linked " + home), std::string::npos)
        << said;
    // Nobody's words were written into either lock.
    EXPECT_EQ(ReadAll(lock), lockBefore);
    EXPECT_EQ(ReadAll(other + "/" + lockName), otherLockBefore);
  }
}

// A linked copy in a folder this user may not write (root's, 755): the
// commands that move the copy aside cannot be typed by that user, and the
// refusal says so, and who can.
TEST_F(OneInstanceTest, ALinkedCopyInAFolderThisUserMayNotWriteSaysWhoCanTypeItsWayOut) {
  if (std::string why; !testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  const uid_t user = 65534;
  const std::string parent = work_.File("ro"), home = parent + "/m", other = work_.File("other");
  for (std::filesystem::path p = parent; p != p.root_path(); p = p.parent_path()) {
    struct stat sb{};
    if (::stat(p.c_str(), &sb) == 0) ::chmod(p.c_str(), (sb.st_mode & 07777) | 0005);
  }
  ASSERT_EQ(::mkdir(parent.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
  testutil::WriteAll(home + "/Morlane.ini", "[Prefs]\n");
  ASSERT_EQ(::link((home + "/Morlane.ini").c_str(), (other + "/Morlane.ini").c_str()), 0);
  ASSERT_EQ(::chown(home.c_str(), user, user), 0);
  ASSERT_EQ(::chown((home + "/Morlane.ini").c_str(), user, user), 0);
  const std::string out = home + "/said.txt";  // written by that user
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0) ::_exit(2);
    InstanceLock l;
    std::string why;
    const FolderLockState state = l.TakeFolderLock(home + "/.oneinst_probe.lock", why);
    l.Release();
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || ::write(fd, why.data(), why.size()) != static_cast<ssize_t>(why.size())) ::_exit(3);
    ::_exit(state == FolderLockState::Refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const std::string said = ReadAll(out);
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  EXPECT_NE(said.find("with these commands (moving this folder aside needs write access to the folder above it, " +
                      parent + ", which this user does not have: the owner of that folder, or a user who may write "
                      "it, can type them):\r\n  mv " + home + " " + home + ".linked && cp -a "),
            std::string::npos)
      << said;
}

// What a refused start says is whole sentences, one a line in its box, and
// the very same sentences on standard error's one line: for the holder told
// as it wrote itself (whatever it left out), and for each reason the lock's
// door gives.
TEST_F(OneInstanceTest, ARefusalSaysTheSameSentencesInItsBoxAndOnOneLine) {
  const std::string home = work_.File("r"), lock = home + "/.morlane.lock", folder = work_.File("fold");
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::vector<std::string> whys;
  const auto why = [&](const std::function<void()>& make) {
    std::filesystem::remove_all(lock);
    make();
    InstanceLock l;
    std::string w;
    EXPECT_EQ(l.TakeFolderLock(lock, w), FolderLockState::Refused);
    whys.push_back(w);
  };
  why([&] { ASSERT_EQ(::symlink(folder.c_str(), lock.c_str()), 0); });
  why([&] { ASSERT_EQ(::mkdir(lock.c_str(), 0755), 0); });
  why([&] {
    testutil::WriteAll(folder + "/x.lock", "");
    ASSERT_EQ(::link((folder + "/x.lock").c_str(), lock.c_str()), 0);
  });
  std::filesystem::remove_all(lock);
  struct Case {
    FolderLockState state;
    TInstanceOwner owner;
    std::string why, box;
  };
  std::vector<Case> cases = {
      {FolderLockState::Held, {"xcb-_1", ":1", 4321, "anna"}, "",
       "Morlane is already running in the program folder /m by anna on display :1 (process 4321).\r\n"
       "Close it there first, or start Morlane in another program folder."},
      {FolderLockState::Held, {}, "",
       "Morlane is already running in the program folder /m on another display.\r\n"
       "Close it there first, or start Morlane in another program folder."},
      {FolderLockState::Held, {"offscreen", "offscreen", 0, "b\xc3\xa9la"}, "",
       "Morlane is already running in the program folder /m by b\xc3\xa9la on display offscreen.\r\n"
       "Close it there first, or start Morlane in another program folder."},
  };
  for (const std::string& w : whys)
    cases.push_back({FolderLockState::Refused, {}, w, "Morlane cannot take the lock of the program folder /m:\r\n" + w});
  ASSERT_EQ(cases.size(), 6u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    const std::string box = FolderLockRefusal(c.state, "/m", c.owner, c.why);
    EXPECT_EQ(box, c.box);
    std::string joined;
    bool afterCommand = false;
    for (std::size_t at = 0;;) {
      const std::size_t end = box.find("\r\n", at);
      const std::string line = box.substr(at, end == std::string::npos ? std::string::npos : end - at);
      ASSERT_FALSE(line.empty());
      // each line ends a sentence, or leads into the next with a colon, or is
      // commands to type, indented, which end with their last word
      if (line.rfind("  ", 0) != 0) {
        EXPECT_NE(std::string(end == std::string::npos ? "." : ".:").find(line.back()), std::string::npos) << line;
      }
      // a command keeps a line of its own there
      const bool command = line.rfind("  ", 0) == 0;
      joined += (joined.empty() ? "" : command || afterCommand ? "\n" : " ") + line;
      afterCommand = command;
      if (end == std::string::npos) break;
      at = end + 2;
    }
    EXPECT_EQ(RefusalLine(box), joined);
  }
  // A command to type keeps a line of its own on standard error too: run
  // into the next sentence, it would be copied with that sentence's words.
  const std::string commands = "mv /m /m.linked && cp -a /m.linked /m && rm -r /m.linked";
  const std::string linked = FolderLockRefusal(
      FolderLockState::Refused, "/m", {},
      "/m/x has 2 names (hard links), not all of them in this folder.\r\nGive it files of its own with these "
      "commands:\r\n  " + commands + "\r\nOr make a separate copy with cp -a (cp -a /m NEWFOLDER).");
  EXPECT_EQ(RefusalLine(linked), "Morlane cannot take the lock of the program folder /m: /m/x has 2 names (hard "
                                 "links), not all of them in this folder. Give it files of its own with these "
                                 "commands:\n  " + commands + "\nOr make a separate copy with cp -a (cp -a /m NEWFOLDER).");
}

// Two users on one shared program folder take its lock in turn; each start
// that is held off names the holder as it wrote itself: its user, display
// and process.
TEST_F(OneInstanceTest, TwoUsersOfASharedFolderTakeItsLockInTurn) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  const std::string home = work_.File("shared");
  ASSERT_EQ(::mkdir(home.c_str(), 0777), 0);
  ::chmod(home.c_str(), 0777);
  ::chmod(work_.Path().c_str(), 0777);
  const auto start = [&](bool nobody, const std::string& out, int seconds) {
    std::vector<std::string> args{probe_, out, std::to_string(seconds), home};
    std::string program = probe_;
    if (nobody) {
      program = "/usr/bin/setpriv";
      args.insert(args.begin(), {program, "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    // Each user's own runtime folder, as a session gives it.
    ::setenv("XDG_RUNTIME_DIR", (nobody ? NobodysRuntime() : runtime_.Path()).c_str(), 1);
    ChildProcess c;
    int code = 0;
    EXPECT_TRUE(SpawnChild(ChildKind::Computation, program, args, "", c, code)) << code;
    ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    children_.push_back(c);
    return c;
  };
  const passwd* pw = ::getpwuid(65534);
  const std::string nobody = pw != nullptr ? pw->pw_name : "user id 65534";
  const std::string outA = work_.File("a.txt"), outB = work_.File("b.txt"), outC = work_.File("c.txt"),
                    outD = work_.File("d.txt");
  const ChildProcess a = start(false, outA, kStays);
  ASSERT_TRUE(WaitFor([&] { return ReadAll(outA) == "started\n"; })) << ReadAll(outA);
  ::setenv("DISPLAY", ":72", 1);  // the other user sits at another display
  const ChildProcess b = start(true, outB, kStays);
  EXPECT_EQ(WaitExit(b), 1);
  EXPECT_EQ(ReadAll(outB), "refused offscreen " + std::to_string(a.pid) + " root\n");
  ::kill(a.pid, SIGTERM);
  WaitExit(a);
  const ChildProcess c = start(true, outC, kStays);
  ASSERT_TRUE(WaitFor([&] { return ReadAll(outC) == "started\n"; })) << ReadAll(outC);
  ::setenv("DISPLAY", ":71", 1);
  const ChildProcess d = start(false, outD, kStays);
  EXPECT_EQ(WaitExit(d), 1);
  EXPECT_EQ(ReadAll(outD), "refused offscreen " + std::to_string(c.pid) + " " + nobody + "\n");
}

TEST_F(OneInstanceTest, SecondStartRestoresTheFirstAndEndsWithoutAWindow) {
  const std::string outA = work_.File("a.txt"), outB = work_.File("b.txt");
  const ChildProcess a = Start(probe_, outA, kStays);
  ASSERT_TRUE(WaitFor([&] { return ReadAll(outA) == "started\n"; }));
  ASSERT_TRUE(WaitFor([] { return ChannelAnswers(ProbeChannel()); }));

  const ChildProcess b = Start(probe_, outB, kStays);
  EXPECT_EQ(WaitExit(b), 0);
  EXPECT_FALSE(std::filesystem::exists(outB));  // ended before its window
  EXPECT_TRUE(WaitFor([&] { return ReadAll(outA) == "started\nrestored\n"; })) << ReadAll(outA);
  EXPECT_FALSE(ChildHasEnded(a.handle));
}

TEST_F(OneInstanceTest, StartOnAnotherDisplayRunsThereAndLeavesTheFirstAlone) {
  const std::string outA = work_.File("a.txt"), outB = work_.File("b.txt"),
                    outC = work_.File("c.txt");
  const ChildProcess a = Start(probe_, outA, kStays);
  ASSERT_TRUE(WaitFor([] { return ChannelAnswers(ProbeChannel()); }));
  // The same user at a second display: a copy of its own, shown there.
  ::setenv("DISPLAY", ":72.0", 1);
  const ChildProcess b = Start(probe_, outB, kStays);
  EXPECT_TRUE(WaitFor([&] { return ReadAll(outB) == "started\n"; })) << ReadAll(outB);
  EXPECT_FALSE(ChildHasEnded(b.handle));
  EXPECT_EQ(ReadAll(outA), "started\n");
  // A third start there hands over to the second, not to the first.
  ::setenv("DISPLAY", "unix:72", 1);
  const ChildProcess c = Start(probe_, outC, kStays);
  EXPECT_EQ(WaitExit(c), 0);
  EXPECT_FALSE(std::filesystem::exists(outC));
  EXPECT_TRUE(WaitFor([&] { return ReadAll(outB) == "started\nrestored\n"; })) << ReadAll(outB);
  EXPECT_EQ(ReadAll(outA), "started\n");
  EXPECT_FALSE(ChildHasEnded(a.handle));
}

// One copy per program folder on any display: a start on another display is
// refused and told where the first runs; one on the same display hands over;
// another folder runs beside; a link to the folder is the same folder.
TEST_F(OneInstanceTest, OneCopyPerFolderOnAnyDisplay) {
  TempFolder homes{"oneinsth"};
  const std::string home = homes.File("home"), other = homes.File("other"),
                    link = homes.File("link");
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(other);
  std::filesystem::create_directory_symlink(home, link);
  const std::string outA = work_.File("a.txt");
  const ChildProcess a = Start(probe_, outA, kStays, home);
  ASSERT_TRUE(WaitFor([&] { return ReadAll(outA) == "started\n"; })) << ReadAll(outA);
  TInstanceOwner owner;
  // The lock is the folder's own file, not one of this session's runtime folder.
  ASSERT_TRUE(ReadInstanceOwnerFile(OneInstanceFolderLock("oneinst_probe", home), owner));
  EXPECT_EQ(OneInstanceFolderLock("oneinst_probe", home), home + "/.oneinst_probe.lock");
  EXPECT_EQ(owner.DisplayText, "offscreen");
  EXPECT_EQ(owner.Pid, static_cast<long>(a.pid));

  struct Case {
    const char* display;
    std::string folder;
    int exit;
    std::string said;  // what the second start wrote
    bool ownRuntime;   // a session with a runtime folder of its own (ssh, say)
  };
  const std::string refused = "refused offscreen " + std::to_string(a.pid) + " " + OneInstanceUser() + "\n";
  const Case cases[] = {
      {":72", home, 1, refused, false},          // another display, same folder
      {":72", link, 1, refused, false},          // the same folder by another path
      {":72", home, 1, refused, true},           // another session, another display
      {"unix:71.0", home, 1, refused, true},     // another session: nothing to hand over to
      {"unix:71.0", home, 0, "", false},         // the same display: hands over
      {":72", other, -1, "started\n", false},   // another folder runs beside
  };
  const testutil::RuntimeFolder otherRuntime{"oneinstr"};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.display) + " " + c.folder + (c.ownRuntime ? " own runtime" : ""));
    ::setenv("DISPLAY", c.display, 1);
    ::setenv("XDG_RUNTIME_DIR", (c.ownRuntime ? otherRuntime : runtime_).Path().c_str(), 1);
    const std::string out = work_.File("c" + std::to_string(++n) + ".txt");
    const ChildProcess b = Start(probe_, out, 2, c.folder);
    if (c.exit >= 0) {
      EXPECT_EQ(WaitExit(b), c.exit);
      EXPECT_EQ(ReadAll(out), c.said);
    } else {
      EXPECT_TRUE(WaitFor([&] { return ReadAll(out) == c.said; })) << ReadAll(out);
    }
  }
  ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
  EXPECT_TRUE(WaitFor([&] { return ReadAll(outA) == "started\nrestored\n"; })) << ReadAll(outA);
  EXPECT_FALSE(ChildHasEnded(a.handle));
}

// A windowed child started with its temporary folder pointed at a work
// folder (as Morlane starts its children) and no runtime folder from the
// session makes nothing there: its window system's library takes the runtime
// folder its starter gives it.
TEST_F(OneInstanceTest, AWindowedChildMakesNothingInItsTemporaryFolder) {
  const kx::testutil::OwnTmpFolderUse ownUse;  // the runtime folder it is given goes again
  if (!ownUse.Ok()) GTEST_SKIP() << ownUse.Why();
  const std::string tmp = work_.File("work"), home = work_.File("home"), out = work_.File("out.txt");
  ASSERT_EQ(::mkdir(tmp.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before != nullptr ? before : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  const ChildProcess c = Start(probe_, out, 1, home);
  if (before != nullptr)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
  EXPECT_EQ(WaitExit(c), 0);
  EXPECT_EQ(ReadAll(out), "started\n");
  std::vector<std::string> made;
  for (const auto& e : std::filesystem::directory_iterator(tmp)) made.push_back(e.path().filename().string());
  EXPECT_EQ(made, std::vector<std::string>{});
}

// A copy killed (kill -9) cannot take its socket away; the next start
// clears it, whatever display either ran on, so that run after run no more
// than the live copy's socket and lock are in the runtime folder.
TEST_F(OneInstanceTest, KilledCopiesLeaveNothingThatPilesUp) {
  const std::string home = work_.File("home");
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  const auto listeners = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(runtime_.Path()))
      if (e.path().filename().string().rfind("OneInst-", 0) == 0) names.push_back(e.path().filename().string());
    return names;
  };
  for (int run = 1; run <= 4; ++run) {
    SCOPED_TRACE(run);
    ::setenv("DISPLAY", (":" + std::to_string(80 + run)).c_str(), 1);  // as xvfb-run -a gives them
    const std::string out = work_.File("k" + std::to_string(run) + ".txt");
    const ChildProcess c = Start(probe_, out, kStays, home);
    ASSERT_TRUE(WaitFor([&] { return ReadAll(out) == "started\n"; })) << ReadAll(out);
    const std::vector<std::string> now = listeners();
    ASSERT_EQ(now.size(), 2u) << ::testing::PrintToString(now);
    const std::string own = "@" + std::to_string(c.pid) + ".";
    EXPECT_NE(now[0].find(own), std::string::npos) << now[0];
    EXPECT_NE(now[1].find(own), std::string::npos) << now[1];
    ::kill(c.pid, SIGKILL);
    EXPECT_EQ(WaitExit(c), 128 + SIGKILL);
    EXPECT_EQ(listeners(), now);  // left behind, until the next start
  }
}

TEST_F(OneInstanceTest, DisplayWords) {
  ::setenv("DISPLAY", ":0", 1);
  EXPECT_EQ(OneInstanceDisplay("xcb"), "xcb-_0");
  ::setenv("DISPLAY", "unix:0.1", 1);
  EXPECT_EQ(OneInstanceDisplay("xcb"), "xcb-_0");
  ::setenv("DISPLAY", "localhost:10.0", 1);
  EXPECT_EQ(OneInstanceDisplay("xcb"), "xcb-localhost_10");
  ::setenv("WAYLAND_DISPLAY", "wayland-1", 1);
  EXPECT_EQ(OneInstanceDisplay("wayland"), "wayland-wayland-1");
  ::unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(OneInstanceDisplay("wayland"), "wayland-wayland-0");
  ::unsetenv("DISPLAY");
  EXPECT_EQ(OneInstanceDisplay("offscreen"), "offscreen");
  EXPECT_EQ(OneInstanceKey("morlane", "offscreen"), "morlane-offscreen");
  EXPECT_EQ(OneInstanceDisplayText("offscreen"), "offscreen");
  ::setenv("DISPLAY", "unix:3.1", 1);
  EXPECT_EQ(OneInstanceDisplayText("xcb"), ":3");
  EXPECT_EQ(OneInstanceFolderKey("morlane", "/no/such/folder"), "");
}

TEST_F(OneInstanceTest, CopyUnderAnotherNameRunsBeside) {
  const std::string copy = work_.File("probecopy");
  std::filesystem::copy_file(probe_, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  const std::string outA = work_.File("a.txt"), outB = work_.File("b.txt");
  Start(probe_, outA, kStays);
  ASSERT_TRUE(WaitFor([] { return ChannelAnswers(ProbeChannel()); }));
  const ChildProcess b = Start(copy, outB, 1);
  EXPECT_EQ(WaitExit(b), 0);
  EXPECT_EQ(ReadAll(outB), "started\n");
  EXPECT_EQ(ReadAll(outA), "started\n");  // the first copy was not disturbed
}

TEST_F(OneInstanceTest, CopyThatDoesNotAnswerDoesNotStopTheNewOne) {
  // The lock is held, but nobody listens (a copy still starting up).
  std::string err;
  InstanceLock held;
  ASSERT_TRUE(held.TryLock(OneInstanceKey("oneinst_probe", "offscreen"), err));
  const std::string out = work_.File("b.txt");
  const ChildProcess b = Start(probe_, out, 1);
  EXPECT_EQ(WaitExit(b), 0);
  EXPECT_EQ(ReadAll(out), "started\n");
}

}  // namespace

}  // namespace KX_TEST_FILE
