// The save door's contract, kind of target by kind of target: a save
// replaces the bytes and nothing else, an append adds in place, and every
// refusal keeps the older file and says which file and why.
#include "platform/userfile.h"
#include "platform/batchrun.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <sstream>
#include <functional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "support/accesslist.h"
#include "support/fusemount.h"
#include "support/otheruser.h"
#include "support/readonly.h"
#include "support/smalldisk.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::Entries;
using testutil::ReadAll;
using testutil::WriteAll;
using testutil::AccessList;
using testutil::Attr;
using testutil::DenyNobody;

const std::string kOlder = "older line one\nolder line two\n";
const std::string kNewer = "the new bytes\n";

struct stat StatOf(const std::string& path, bool follow = true) {
  struct stat st{};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) st = {};
  return st;
}

// A file's mode, owner and group: "664 1001:1001".
std::string ModeOwnerOf(const std::string& path) {
  const struct stat st = StatOf(path);
  char text[64];
  std::snprintf(text, sizeof text, "%o %u:%u", static_cast<unsigned>(st.st_mode & 07777),
                static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid));
  return text;
}

// The umask for a scope.
class Umask {
 public:
  explicit Umask(mode_t m) : was_(::umask(m)) {}
  ~Umask() { ::umask(was_); }

 private:
  mode_t was_;
};

// Standard output sent to a file for a scope, as a shell's "> file" does.
class StdoutTo {
 public:
  explicit StdoutTo(const std::string& file) {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ok_ = saved_ >= 0 && fd >= 0 && ::dup2(fd, 1) == 1;
    if (fd >= 0) ::close(fd);
  }
  ~StdoutTo() {
    if (saved_ >= 0) ::dup2(saved_, 1), ::close(saved_);
  }
  bool Ok() const { return ok_; }

 private:
  int saved_ = -1;
  bool ok_ = false;
};

// A save of one kind of target: Set makes it in folder and gives the name
// the user saves to; Check looks at what the save left. An empty Set result
// skips the row, for the reason in skip.
struct Row {
  const char* kind;
  std::function<std::string(const std::string& folder, std::string& skip)> set;
  std::function<void(const std::string& folder, const std::string& name, bool saved, const std::string& err)> check;
  bool append = false;
};

void Saved(bool saved, const std::string& err) { EXPECT_TRUE(saved) << err; }

// A refusal: the older file byte for byte, nothing new beside it, and the
// message names the file and gives the reason.
void Refused(bool saved, const std::string& err, const std::string& file, const std::string& folder,
             const std::vector<std::string>& before, const std::string& why) {
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadAll(file), kOlder);
  EXPECT_EQ(Entries(folder), before);
  EXPECT_NE(err.find(fs::path(file).filename().string()), std::string::npos) << err;
  EXPECT_NE(err.find(why), std::string::npos) << err;
}

TEST(UserFileContract, EachKindOfTargetKeepsAllButItsBytes) {
  testutil::SmallDisk disk("256k");
  std::unique_ptr<testutil::ReadOnlyScope> locked;
  std::unique_ptr<StdoutTo> stream;
  std::thread reader;
  std::string got;
  std::vector<std::string> before;
  const auto older = [&](const std::string& f) {
    WriteAll(f, kOlder);
    before = Entries(fs::path(f).parent_path().string());
    return f;
  };
  const Row rows[] = {
      {"plain file: mode, owner and group kept",
       [&](const std::string& d, std::string&) {
         const std::string f = older(d + "/out.dat");
         ::chmod(f.c_str(), 0640);
         if (group* g = ::getgrnam("users")) (void)::chown(f.c_str(), static_cast<uid_t>(-1), g->gr_gid);
         got = std::to_string(StatOf(f).st_mode & 07777) + " " + std::to_string(StatOf(f).st_gid);
         return f;
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         Saved(saved, err);
         EXPECT_EQ(ReadAll(f), kNewer);
         EXPECT_EQ(std::to_string(StatOf(f).st_mode & 07777) + " " + std::to_string(StatOf(f).st_gid), got);
         EXPECT_EQ(Entries(d), before);
       }},
      {"private file stays 600",
       [&](const std::string& d, std::string&) {
         const std::string f = older(d + "/out.dat");
         ::chmod(f.c_str(), 0600);
         return f;
       },
       [&](const std::string&, const std::string& f, bool saved, const std::string& err) {
         Saved(saved, err);
         EXPECT_EQ(StatOf(f).st_mode & 07777, 0600u);
       }},
      {"access list and extended attribute kept",
       [&](const std::string& d, std::string& skip) {
         const std::string f = older(d + "/out.dat");
         ::chmod(f.c_str(), 0640);
         if (!DenyNobody(f) || ::setxattr(f.c_str(), "user.kxnote", "keep", 4, 0) != 0) {
           skip = "this file system takes no access lists or attributes";
           return std::string();
         }
         got = AccessList(f);
         return f;
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         Saved(saved, err);
         EXPECT_EQ(ReadAll(f), kNewer);
         EXPECT_EQ(AccessList(f), got);
         EXPECT_EQ(got.size(), 4u + 5 * 8);
         EXPECT_EQ(Attr(f, "user.kxnote"), "keep");
         EXPECT_EQ(Entries(d), before);
       }},
      {"what the folder's default access list gives a new file is kept off a file that had none",
       [&](const std::string& d, std::string& skip) {
         const std::string f = older(d + "/out.dat");
         if (!DenyNobody(d, true)) {
           skip = "this file system takes no access lists";
           return std::string();
         }
         return f;
       },
       [&](const std::string&, const std::string& f, bool saved, const std::string& err) {
         Saved(saved, err);
         EXPECT_EQ(AccessList(f), "<none>");
       }},
      {"new file under umask 077",
       [&](const std::string& d, std::string&) { return d + "/new.dat"; },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         Saved(saved, err);
         EXPECT_EQ(StatOf(f).st_mode & 07777, 0600u);
         EXPECT_EQ(Entries(d), std::vector<std::string>{"new.dat"});
       }},
      {"symbolic link stays a link",
       [&](const std::string& d, std::string&) {
         fs::create_directory(d + "/real");
         older(d + "/real/f.dat");
         fs::create_symlink("real/f.dat", d + "/out.dat");
         return d + "/out.dat";
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         Saved(saved, err);
         EXPECT_TRUE(fs::is_symlink(f));
         EXPECT_EQ(ReadAll(d + "/real/f.dat"), kNewer);
         EXPECT_EQ(Entries(d + "/real"), std::vector<std::string>{"f.dat"});
       }},
      {"link whose file does not exist yet",
       [&](const std::string& d, std::string&) {
         fs::create_directory(d + "/real");
         fs::create_symlink("real/later.dat", d + "/out.dat");
         return d + "/out.dat";
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         Saved(saved, err);
         EXPECT_TRUE(fs::is_symlink(f));
         EXPECT_EQ(ReadAll(d + "/real/later.dat"), kNewer);
       }},
      {"link whose file's folder does not exist: that folder named",
       [&](const std::string& d, std::string&) {
         fs::create_symlink("nowhere/x.txt", d + "/d6");
         return d + "/d6";
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         EXPECT_FALSE(saved);
         EXPECT_EQ(err, "Cannot create file " + f + ": the folder " + d + "/nowhere of its link's target does not exist");
         EXPECT_EQ(Entries(d), std::vector<std::string>{"d6"});
       }},
      {"file with a second name",
       [&](const std::string& d, std::string&) {
         fs::create_directory(d + "/other");
         const std::string f = older(d + "/out.dat");
         fs::create_hard_link(f, d + "/other/name2");
         got = std::to_string(StatOf(f).st_ino);
         before = Entries(d);
         return f;
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         Saved(saved, err);
         EXPECT_EQ(ReadAll(f), kNewer);
         EXPECT_EQ(ReadAll(d + "/other/name2"), kNewer);
         EXPECT_EQ(std::to_string(StatOf(f).st_ino), got);
         EXPECT_EQ(Entries(d), before);
       }},
      {"fifo",
       [&](const std::string& d, std::string&) {
         const std::string f = d + "/out.dat";
         ::mkfifo(f.c_str(), 0644);
         reader = std::thread([f, &got] { got = ReadAll(f); });
         return f;
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         Saved(saved, err);
         reader.join();
         EXPECT_EQ(got, kNewer);
         EXPECT_TRUE(S_ISFIFO(StatOf(f).st_mode));
         EXPECT_EQ(Entries(d), std::vector<std::string>{"out.dat"});
       }},
      {"character device",
       [&](const std::string& d, std::string& skip) {
         const std::string f = d + "/out.dat";
         if (::mknod(f.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
           skip = "no right to make a device";
           return std::string();
         }
         return f;
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         Saved(saved, err);
         EXPECT_TRUE(S_ISCHR(StatOf(f).st_mode));
         EXPECT_EQ(Entries(d), std::vector<std::string>{"out.dat"});
       }},
      {"standard output sent to a file",
       [&](const std::string& d, std::string& skip) {
         older(d + "/stream.txt");
         stream = std::make_unique<StdoutTo>(d + "/stream.txt");
         if (!stream->Ok() || ::lseek(1, 0, SEEK_END) < 0) {
           skip = "standard output cannot be sent to a file";
           return std::string();
         }
         got = std::to_string(StatOf(d + "/stream.txt").st_ino);
         return std::string("/dev/stdout");
       },
       [&](const std::string& d, const std::string&, bool saved, const std::string& err) {
         stream.reset();
         Saved(saved, err);
         EXPECT_EQ(std::to_string(StatOf(d + "/stream.txt").st_ino), got);
         EXPECT_EQ(ReadAll(d + "/stream.txt"), kOlder + kNewer);
         EXPECT_EQ(Entries(d), before);
         EXPECT_TRUE(fs::is_symlink("/dev/stdout") || fs::exists("/dev/stdout"));
       }},
      {"name as long as the file system takes",
       [&](const std::string& d, std::string&) { return older(d + "/" + std::string(251, 'n') + ".dat"); },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         Saved(saved, err);
         EXPECT_EQ(ReadAll(f), kNewer);
         EXPECT_EQ(Entries(d), before);
       }},
      {"full disk",
       [&](const std::string&, std::string& skip) {
         if (!disk.Mounted()) {
           skip = "no right to mount a small disk";
           return std::string();
         }
         const std::string f = older(disk.File("out.dat"));
         disk.Fill();
         return f;
       },
       [&](const std::string&, const std::string& f, bool saved, const std::string& err) {
         Refused(saved, err, f, disk.Path(), before, "the disk is full");
       }},
      {"read-only file",
       [&](const std::string& d, std::string&) {
         const std::string f = older(d + "/out.dat");
         locked = std::make_unique<testutil::ReadOnlyScope>(f);
         return f;
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         locked.reset();
         Refused(saved, err, f, d, before, "the file is read-only");
       }},
      {"read-only folder",
       [&](const std::string& d, std::string&) {
         const std::string f = older(d + "/out.dat");
         locked = std::make_unique<testutil::ReadOnlyScope>(d);
         return f;
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         locked.reset();
         Refused(saved, err, f, d, before, "the folder is read-only");
       }},
      {"file with a second name on a full disk",
       [&](const std::string&, std::string& skip) {
         if (!disk.Mounted()) {
           skip = "no right to mount a small disk";
           return std::string();
         }
         const std::string f = older(disk.File("linked.dat"));
         fs::create_hard_link(f, disk.File("name2"));
         before = Entries(disk.Path());
         disk.Fill();
         return f;
       },
       [&](const std::string&, const std::string& f, bool saved, const std::string& err) {
         Refused(saved, err, f, disk.Path(), before, "the disk is full");
         EXPECT_EQ(ReadAll(disk.File("name2")), kOlder);
       }},
  };
  testutil::TempFolder root_("contract");
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    const std::string d = root_.File("r" + std::to_string(++n));
    fs::create_directory(d);
    std::string skip;
    std::string name;
    {
      Umask mask(std::string(r.kind).find("umask") != std::string::npos ? 077 : 022);
      name = r.set(d, skip);
      if (name.empty()) {
        std::cout << "[ skipped  ] " << r.kind << ": " << skip << "\n";
        continue;
      }
      std::string err;
      const bool saved = WriteUserFileBytes(name, std::string(r.kind) == "full disk" ? std::string(20000, 'n') : kNewer, err);
      r.check(d, name, saved, err);
    }
    ::unlink(disk.File(".filler").c_str());
    for (const std::string& e : Entries(disk.Path())) ::unlink(disk.File(e).c_str());
  }
}

// A user of the test: who the process becomes, with the groups it is in
// (the team's), and the umask of its sessions.
struct Teammate {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
  mode_t umask = 022;
  bool Become() const {
    ::umask(umask);
    return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
  }
};

// What act did, done in a child process as member m: whether it went, and
// the error text it gave.
std::pair<bool, std::string> As(const Teammate& m, const std::function<bool(std::string& err)>& act) {
  int fds[2];
  if (::pipe(fds) != 0) return {false, "no pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string err;
    const bool ok = m.Become() && act(err);
    if (::write(fds[1], err.data(), err.size()) < 0) ::_exit(2);
    ::_exit(ok ? 0 : 1);
  }
  ::close(fds[1]);
  std::string err;
  char buf[512];
  for (ssize_t k; (k = ::read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(k));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, err};
}

// A save of text over file in this process's child (as member m, when
// given), traced by strace, which does inject ("signal=KILL",
// "error=ENOSPC") at the when-th call (pwrite64 unless told) the child makes: its exit status
// and error text. held is false when no tracer could hold the child.
struct Traced {
  bool held = false;
  int status = 0;
  std::string err;
  bool Killed() const { return held && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
};
Traced SaveTracedAtWrite(const std::string& file, const std::string& text, int when, const std::string& inject,
                         const Teammate* m = nullptr, const std::string& call = "pwrite64") {
  Traced t;
  std::string strace;
  for (const char* p : {"/usr/bin/strace", "/bin/strace"})
    if (::access(p, X_OK) == 0) strace = p;
  int go[2], said[2];
  if (strace.empty() || ::pipe(go) != 0) return t;
  if (::pipe(said) != 0) {
    ::close(go[0]), ::close(go[1]);
    return t;
  }
  const pid_t kid = ::fork();
  if (kid == 0) {
    ::close(go[1]), ::close(said[0]);
    char c = 0;
    if ((m && !m->Become()) || ::read(go[0], &c, 1) != 1) ::_exit(2);
    std::string err;
    const bool ok = WriteUserFileBytes(file, text, err);
    if (::write(said[1], err.data(), err.size()) < 0) ::_exit(2);
    ::_exit(ok ? 0 : 1);
  }
  ::close(go[0]), ::close(said[1]);
  const std::string injected = "inject=" + call + ":" + inject + ":when=" + std::to_string(when);
  const pid_t tracer = ::fork();
  if (tracer == 0) {
    ::execl(strace.c_str(), strace.c_str(), "-qqq", "-o", "/dev/null", "-e", ("trace=" + call).c_str(), "-e",
            injected.c_str(), "-p", std::to_string(kid).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  t.held = testutil::PollUntil([&] {
    return testutil::ReadAll("/proc/" + std::to_string(kid) + "/status").find("TracerPid:\t0\n") == std::string::npos;
  });
  if (::write(go[1], "g", 1) != 1 || !t.held) ::kill(kid, SIGKILL);
  ::close(go[1]);
  char buf[512];
  for (ssize_t k; (k = ::read(said[0], buf, sizeof buf)) > 0;) t.err.append(buf, static_cast<std::size_t>(k));
  ::close(said[0]);
  ::waitpid(kid, &t.status, 0);
  int traced = 0;
  ::waitpid(tracer, &traced, 0);
  return t;
}

bool SaveKilledAtWrite(const std::string& file, const std::string& text, int when, const Teammate* m = nullptr) {
  return SaveTracedAtWrite(file, text, when, "signal=KILL", m).Killed();
}

// A file of several names written in place needs room on the disk for its
// new bytes beside it and a backup of its older ones, not for its growth as
// well; with less the save is refused before the file is touched, saying
// how much it needs. One whose write fails half way gets its older bytes
// written back from the backup, which then goes; every name shows them.
TEST(UserFileContract, AWriteInPlaceNeedsRoomForTheNewBytesAndABackupAndPutsTheOlderBytesBackOnAFailure) {
  testutil::SmallDisk disk("256k");
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small disk";
  struct Case {
    const char* what;
    std::size_t room, newer;
    int failAt;        // the pwrite64 given a full disk's error: 0 none; 2 the file's own first
    const char* why;   // the refusal; nullptr: saved
    std::size_t older = 40 * 1024;
  } cases[] = {
      {"room for the new bytes and the backup, not for the growth too: saved", 160 * 1024, 110 * 1024, 0, nullptr},
      {"no room for the backup beside the new bytes: told the room needed", 120 * 1024, 100 * 1024, 0,
       "linked.dat: the disk is full; written in place, with a backup of its older content beside it until the new "
       "content is whole, this save needs about 140 KB free"},
      {"a write that fails half way: the older bytes put back", 170 * 1024, 120 * 1024, 3,
       "linked.dat: the disk is full"},
      {"a part of a block counted as a whole block", 60 * 1024, 20, 0,
       "linked.dat: the disk is full; written in place, with a backup of its older content beside it until the new "
       "content is whole, this save needs about 64 KB free, and the disk has 60 KB free",
       60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string older(c.older, 'o');
    for (const std::string& e : Entries(disk.Path())) ::unlink(disk.File(e).c_str());
    ::unlink(disk.File(".filler").c_str());
    const std::string f = WriteAll(disk.File("linked.dat"), older);
    fs::create_hard_link(f, disk.File("name2"));
    struct statvfs v{};
    ASSERT_EQ(::statvfs(disk.Path().c_str(), &v), 0);
    const std::size_t free = static_cast<std::size_t>(v.f_bavail) * v.f_frsize;
    ASSERT_GE(free, c.room);
    if (free > c.room) WriteAll(disk.File(".filler"), std::string(free - c.room, 'f'));
    const std::vector<std::string> before = Entries(disk.Path());
    const std::string newer(c.newer, 'n');
    std::string err;
    bool saved = false;
    if (c.failAt == 0) {
      saved = WriteUserFileBytes(f, newer, err);
    } else {
      const Traced t = SaveTracedAtWrite(f, newer, c.failAt, "error=ENOSPC");
      if (!t.held) GTEST_SKIP() << "strace cannot hold a child of this test";
      saved = WIFEXITED(t.status) && WEXITSTATUS(t.status) == 0;
      err = t.err;
    }
    EXPECT_EQ(Entries(disk.Path()), before);
    EXPECT_EQ(::getxattr(f.c_str(), "user.kxsave", nullptr, 0), -1);
    if (!c.why) {
      EXPECT_TRUE(saved) << err;
      EXPECT_EQ(ReadAll(disk.File("name2")), newer);
      continue;
    }
    EXPECT_FALSE(saved);
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    EXPECT_EQ(ReadAll(f), older);
    EXPECT_EQ(ReadAll(disk.File("name2")), older);
  }
  for (const std::string& e : Entries(disk.Path())) ::unlink(disk.File(e).c_str());
  ::unlink(disk.File(".filler").c_str());
}

// Where the file system keeps no extended attributes (a FUSE mount here, as
// many network ones), a save written in place needs its record beside the
// file: a disk with room for the new bytes and the backup but none for the
// record refuses the save before a byte of the file changes, telling the
// room the whole save needs and the room free without what it made.
TEST(UserFileContract, ADiskWithNoRoomForTheRecordRefusesTheSaveTellingTheRoomItNeeds) {
  testutil::SmallDisk disk("128k");
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small disk";
  testutil::TempFolder shown("noattr");
  testutil::FuseMount fuse(disk.Path(), shown.Path(), {"--xattr-none"});
  if (!fuse.Ok()) GTEST_SKIP() << "no bindfs mount can be made here";
  const std::string older(4096, 'o'), newer(4096, 'n');
  const std::string f = WriteAll(shown.File("linked.dat"), older);
  fs::create_hard_link(f, shown.File("name2"));
  struct statvfs v{};
  ASSERT_EQ(::statvfs(disk.Path().c_str(), &v), 0);
  const std::size_t free = static_cast<std::size_t>(v.f_bavail) * v.f_frsize;
  ASSERT_GT(free, 2 * older.size());
  WriteAll(disk.File(".filler"), std::string(free - 2 * older.size(), 'f'));
  const std::vector<std::string> before = Entries(shown.Path());
  std::string err;
  EXPECT_FALSE(WriteUserFileBytes(f, newer, err));
  EXPECT_NE(err.find("linked.dat: the disk is full; written in place, with a backup of its older content and a "
                     "record of the save beside it until the new content is whole, this save needs about 12 KB free, "
                     "and the disk has 8 KB free"),
            std::string::npos)
      << err;
  EXPECT_EQ(ReadAll(f), older);
  EXPECT_EQ(ReadAll(shown.File("name2")), older);
  EXPECT_EQ(Entries(shown.Path()), before);
}

// A full disk is told in one wording at every door of the save: the room the
// save needs (about the new content where the writer knew its size, more
// than what it had written where it did not) and the room the disk has free;
// the older file stays byte for byte and nothing is left beside it. A writer
// that streams and got nothing onto the disk is told the room free alone.
TEST(UserFileContract, AFullDiskIsToldWithTheRoomTheSaveNeedsAndTheRoomFree) {
  testutil::SmallDisk disk("128k");
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small disk";
  const std::string newer(20 * 1024, 'n');
  struct Case {
    const char* what;
    bool exists;
    std::function<bool(const std::string&, std::string&)> save;
    const char* need;
  } cases[] = {
      {"a new file", false, [&](const std::string& f, std::string& e) { return WriteUserFileBytes(f, newer, e); },
       "this save needs about 20 KB free"},
      {"a file replaced", true, [&](const std::string& f, std::string& e) { return WriteUserFileBytes(f, newer, e); },
       "this save needs about 20 KB free"},
      {"an append", true, [&](const std::string& f, std::string& e) { return AppendUserFileBytes(f, newer, e); },
       "this save needs about 20 KB free"},
      {"a writer that streams", true,
       [&](const std::string& f, std::string& e) {
         return WriteUserFile(f, [&](int fd) { return WriteAllBytes(fd, newer); }, e);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& e : Entries(disk.Path())) ::unlink(disk.File(e).c_str());
    ::unlink(disk.File(".filler").c_str());
    const std::string f = disk.File("out.txt");
    if (c.exists) WriteAll(f, "older");
    const std::vector<std::string> before = Entries(disk.Path());
    disk.Fill();
    std::string err;
    EXPECT_FALSE(c.save(f, err));
    ::unlink(disk.File(".filler").c_str());
    EXPECT_NE(err.find(f + ": the disk is full; "), std::string::npos) << err;
    if (c.need) {
      EXPECT_NE(err.find(std::string(c.need) + ", and the disk has "), std::string::npos) << err;
    }
    EXPECT_NE(err.find("the disk has "), std::string::npos) << err;
    EXPECT_NE(err.find(" KB free"), std::string::npos) << err;
    EXPECT_EQ(ReadAll(f), c.exists ? "older" : "");
    EXPECT_EQ(Entries(disk.Path()), before);
  }
  for (const std::string& e : Entries(disk.Path())) ::unlink(disk.File(e).c_str());
}

// A save of a file of several names killed on its way. Killed while it
// copies the older bytes aside, it leaves a temporary, which the next save
// takes for a dead run's. Killed once it writes in place, it leaves the
// whole older file as its backup, under the backup's name, and a mark on the
// file itself: every later writer, through every name of the file, appends
// and batch lines too, refuses, saying how to put the backup back so that
// every name sees it, and changes nothing; done so, saves go on. A backup
// renamed over one name leaves the other's bytes half written: a writer
// through that name refuses until the older bytes are copied over it.
//
// Where the file system keeps no extended attributes (a ramfs here, as vfat,
// exFAT and many network mounts), a record beside the file does the mark's
// work for every name of it in its folder, and a file with a name in another
// folder, where no record would be seen, is not written in place at all.
TEST(UserFileContract, ASaveKilledWhileWritingInPlaceStopsEveryWriterThroughEveryName) {
  testutil::TempFolder top("killed");
  testutil::SmallDisk ramfs("", "ramfs");
  struct Where {
    const char* what;
    std::string root;
    bool sameFolder;  // the second name beside the first
  };
  std::vector<Where> places = {{"the run's folder", top.Path(), false},
                               {"the run's folder, the names side by side", top.Path(), true}};
  if (ramfs.Mounted()) places.push_back({"a file system without attributes", ramfs.Path(), true});
  else std::cerr << "no right to mount a ramfs: the file system without attributes is not tried\n";
  if (ramfs.Mounted()) {
    SCOPED_TRACE("a name in another folder, without attributes");
    fs::create_directories(ramfs.File("x/other"));
    const std::string f = WriteAll(ramfs.File("x/out.dat"), kOlder);
    fs::create_hard_link(f, ramfs.File("x/other/name2"));
    const std::vector<std::string> was = Entries(ramfs.File("x"));
    std::string err;
    EXPECT_FALSE(WriteUserFileBytes(f, kNewer, err));
    EXPECT_NE(err.find("Cannot write file " + f + ": it has a name in another folder, and its file system keeps no "
                       "extended attributes"),
              std::string::npos)
        << err;
    EXPECT_EQ(ReadAll(ramfs.File("x/other/name2")), kOlder);
    EXPECT_EQ(Entries(ramfs.File("x")), was);
  }
  const std::string older = std::string(3000, 'o') + "\n";
  struct Case {
    const char* when;
    int write;  // the pwrite64 the kill comes at: 1 the backup's, 3 the file's own second
    bool left;  // a whole backup left
    std::size_t cutShort = 0;  // bytes of the piece in flight that went in before the kill
  } cases[] = {{"while copying the older bytes aside", 1, false},
               {"while writing in place", 3, true},
               {"while writing in place, in the middle of a piece", 3, true, 1000}};
  int n = 0;
  std::string d, f, name2;
  std::vector<std::string> before;
  // A fresh file of two names in two folders, its save killed as c says; the
  // backups left.
  const Where* where = &places[0];
  const auto killed = [&](const Case& c, std::vector<std::string>& backups) {
    d = where->root + "/k" + std::to_string(++n);
    fs::create_directories(d + "/other");
    f = WriteAll(d + "/out.dat", older);
    name2 = d + (where->sameFolder ? "/name2" : "/other/name2");
    fs::create_hard_link(f, name2);
    before = Entries(d);
    if (!SaveKilledAtWrite(f, std::string(200000, 'n'), c.write)) return false;
    if (c.cutShort > 0) {
      // A kill in the middle of a write leaves the part of the piece that went in.
      const int fd = ::open(f.c_str(), O_WRONLY | O_APPEND);
      const std::string part(c.cutShort, 'n');
      if (fd < 0 || ::write(fd, part.data(), part.size()) != static_cast<ssize_t>(part.size())) return false;
      ::close(fd);
    }
    backups.clear();
    for (const std::string& e : Entries(d))
      if (e.size() > 4 && e.compare(e.size() - 4, 4, ".bak") == 0) backups.push_back(d + "/" + e);
    return true;
  };
  // Every writer: the door's save, an append, a writer that
  // stages files of its own, and a batch file's >, >> and copy.
  struct Writer {
    const char* what;
    std::function<bool(const std::string& name, std::string& err)> write;
  };
  const auto batch = [&](const std::string& line) {
    return [&, line](const std::string& name, std::string& err) {
      WriteAll(top.File("source.txt"), kNewer);
      std::string text = line;
      text.replace(text.find("NAME"), 4, "\"" + name + "\"");
      if (const auto at = text.find("SOURCE"); at != std::string::npos)
        text.replace(at, 6, "\"" + top.File("source.txt") + "\"");
      WriteAll(top.File("job.bat"), text + "\r\n");
      std::ostringstream out, said;
      const long level = RunBatchFile(top.File("job.bat"), top.Path(), out, said);
      err = said.str();
      return level == 0;
    };
  };
  const Writer writers[] = {
      {"a save", [](const std::string& name, std::string& err) { return WriteUserFileBytes(name, kNewer, err); }},
      {"an append", [](const std::string& name, std::string& err) { return AppendUserFileBytes(name, kNewer, err); }},
      {"a writer that stages its own file",
       [](const std::string& name, std::string& err) {
         const UserFilePlace place = PlaceOfUserFile(name);
         err = place.why;
         return place.error == 0;
       }},
      {"a batch line's >", batch("echo new> NAME")},
      {"a batch line's >>", batch("echo new>> NAME")},
      {"a batch line's copy", batch("copy SOURCE NAME")},
  };
  for (const Where& place : places)
  for (const Case& c : cases) {
    where = &place;
    SCOPED_TRACE(std::string(c.when) + " in " + place.what);
    std::vector<std::string> backups;
    if (!killed(c, backups)) GTEST_SKIP() << "strace cannot hold a child of this test";
    if (!c.left) {
      std::string err;
      EXPECT_TRUE(backups.empty());
      EXPECT_TRUE(WriteUserFileBytes(f, kNewer, err)) << err;
      EXPECT_EQ(ReadAll(name2), kNewer);
      EXPECT_EQ(Entries(d), before);
      continue;
    }
    ASSERT_EQ(backups.size(), 1u);
    const std::string backup = backups[0];
    EXPECT_EQ(ReadAll(backup), older);
    const std::string half = ReadAll(f);
    ASSERT_TRUE(half != older && half.size() > older.size());
    const std::vector<std::string> after = Entries(d);
    std::string putBack;
    for (const Writer& w : writers)
      for (const std::string& name : {f, name2}) {
        SCOPED_TRACE(std::string(w.what) + " through " + name);
        std::string err;
        EXPECT_FALSE(w.write(name, err));
        const std::string how = "its older content is in " + backup + " (to put it back so that every name of the "
                                "file sees it, copy it over the file, cp -- " + backup + " " + name +
                                ", and save again)";
        // Cut in the middle of a piece: told so where the piece's new bytes
        // are no longer beside it to tell it from a change, never as changed.
        if (c.cutShort == 0 || err.find("most likely in the middle of a write") == std::string::npos) {
          EXPECT_NE(err.find("an earlier save was stopped while writing it in place; " + how), std::string::npos)
              << err;
        } else {
          EXPECT_NE(err.find("copy it over the file: cp -- " + backup + " " + name), std::string::npos) << err;
        }
        EXPECT_EQ(err.find("has been changed since"), std::string::npos) << err;
        EXPECT_EQ(ReadAll(f), half);
        EXPECT_EQ(ReadAll(name2), half);
        EXPECT_EQ(Entries(d), after);
        EXPECT_EQ(ReadAll(backup), older);
        putBack = "cp -- " + backup + " " + name;
      }
    // One folder may be reached two ways, one of which passes no attributes
    // (a mount of a server's disk): the record kept beside the file is the
    // mark there. With the attribute taken off, as that way shows the file,
    // every writer still refuses.
    if (const ssize_t size = ::getxattr(f.c_str(), "user.kxsave", nullptr, 0); size > 0 && place.sameFolder) {
      std::string mark(static_cast<std::size_t>(size), '\0');
      ASSERT_EQ(::getxattr(f.c_str(), "user.kxsave", mark.data(), mark.size()), size);
      ASSERT_EQ(::removexattr(f.c_str(), "user.kxsave"), 0);
      for (const Writer& w : writers) {
        SCOPED_TRACE(std::string(w.what) + " where the attribute is not seen");
        std::string err;
        EXPECT_FALSE(w.write(name2, err));
        EXPECT_NE(err.find("an earlier save was stopped while writing it in place"), std::string::npos) << err;
        EXPECT_TRUE(ReadAll(name2) == half);
      }
      ASSERT_EQ(::setxattr(f.c_str(), "user.kxsave", mark.data(), mark.size(), 0), 0);
    }
    // Done as it says: every name has the older bytes, and saves go on; the
    // first takes the backup away.
    ASSERT_EQ(std::system(putBack.c_str()), 0);
    EXPECT_EQ(ReadAll(name2), older);
    for (const Writer& w : writers) {
      SCOPED_TRACE(w.what);
      std::string err;
      EXPECT_TRUE(w.write(name2, err)) << err;
      EXPECT_FALSE(fs::exists(backup));
    }
    EXPECT_EQ(ReadAll(f), ReadAll(name2));
    EXPECT_EQ(::getxattr(f.c_str(), "user.kxsave", nullptr, 0), -1);
    // The killed save's temporary goes at the next save in its folder.
    std::string err;
    EXPECT_TRUE(WriteUserFileBytes(f, kNewer, err)) << err;
    EXPECT_EQ(ReadAll(name2), kNewer);
    EXPECT_EQ(Entries(d), before);

    // The backup renamed over one name: that name is the older file, the
    // other still the half-written one, which no writer takes as it is.
    SCOPED_TRACE("the backup renamed over the file");
    ASSERT_TRUE(killed(c, backups));
    ASSERT_EQ(backups.size(), 1u);
    fs::rename(backups[0], f);
    for (const Writer& w : writers) {
      SCOPED_TRACE(w.what);
      const std::string half2 = ReadAll(name2);
      std::string err;
      EXPECT_FALSE(w.write(name2, err));
      EXPECT_NE(err.find("an earlier save was stopped while writing it in place, and the file still holds what it "
                         "had half written"),
                std::string::npos)
          << err;
      EXPECT_EQ(ReadAll(name2), half2);
    }
    EXPECT_TRUE(WriteUserFileBytes(f, older, err)) << err;
    // The older bytes copied over it as told: it goes on too.
    ASSERT_EQ(std::system(("cp -- " + f + " " + name2).c_str()), 0);
    EXPECT_TRUE(AppendUserFileBytes(name2, kNewer, err)) << err;
    EXPECT_EQ(ReadAll(name2), older + kNewer);

    // Settled the other way in (the older bytes copied back and added to
    // where no attribute is seen, which takes the record and the backup and
    // leaves the attribute): the attribute alone marks nothing, and it goes.
    if (!place.sameFolder) continue;
    SCOPED_TRACE("settled where the attribute is not seen");
    ASSERT_TRUE(killed(c, backups));
    ASSERT_EQ(backups.size(), 1u);
    if (::getxattr(f.c_str(), "user.kxsave", nullptr, 0) <= 0) continue;
    struct stat st{};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    const std::string record = d + "/.kxsave-mark-" + std::to_string(st.st_ino);
    ASSERT_TRUE(fs::exists(record));
    ASSERT_EQ(std::system(("cp -- " + backups[0] + " " + f).c_str()), 0);
    fs::remove(record);
    fs::remove(backups[0]);
    WriteAll(f, older + "added there\n");
    for (const Writer& w : writers) {
      SCOPED_TRACE(w.what);
      EXPECT_TRUE(w.write(name2, err)) << err;
    }
    EXPECT_EQ(::getxattr(f.c_str(), "user.kxsave", nullptr, 0), -1);
    // An emptied record (a teammate's way out in a sticky folder) marks
    // nothing, and whoever may remove it does.
    WriteAll(record, "");
    EXPECT_TRUE(WriteUserFileBytes(f, older, err)) << err;
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(Entries(d), before);
  }
}

// A teammate's save stopped while it wrote the owner's file in place, in the
// team's folder and in a sticky one: the backup it leaves has the file's
// mode and group, so that the owner may read it; the owner's saves refuse,
// saying how to put it back, and once that is done go on, the file kept as
// it was, also where the owner may not remove the teammate's backup (a
// sticky folder), which then stops nobody. So too on a file system without
// extended attributes, where the teammate's record of the stopped save,
// which the owner may not remove in a sticky folder, is emptied instead.
TEST(UserFileContract, ATeammatesStoppedSaveLeavesTheOwnerABackupToReadAndAWayOut) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  testutil::TempFolder top("team");
  ::chmod(top.Path().c_str(), 0755);
  testutil::SmallDisk ramfs("", "ramfs");
  std::vector<std::string> roots = {top.Path()};
  if (ramfs.Mounted()) roots.push_back(ramfs.Path());
  const gid_t team = 65532;
  const Teammate owner{65533, 65533, {team}, 002}, mate{65534, 65534, {team}, 022};
  const std::string older = std::string(3000, 'o') + "\n";
  std::string root;
  const auto save = [&](const Teammate& m, const std::string& bytes) {
    return As(m, [&](std::string& err) { return WriteUserFileBytes(root + "/d/t.txt", bytes, err); });
  };
  for (const std::string& r : roots)
  for (const bool sticky : {false, true}) {
    root = r;
    SCOPED_TRACE(std::string(sticky ? "a sticky folder" : "the team's folder") + " in " + root);
    const std::string d = root + "/d", f = d + "/t.txt";
    fs::remove_all(d);
    fs::create_directory(d);
    ASSERT_EQ(::chown(d.c_str(), sticky ? 0 : owner.uid, sticky ? 0 : team), 0);
    ::chmod(d.c_str(), sticky ? 01777 : 02775);
    WriteAll(f, older);
    ASSERT_EQ(::chown(f.c_str(), owner.uid, team), 0);
    ::chmod(f.c_str(), 0664);
    if (!SaveKilledAtWrite(f, std::string(200000, 'n'), 3, &mate))
      GTEST_SKIP() << "strace cannot hold a child of this test";
    std::vector<std::string> backups;
    for (const std::string& e : Entries(d))
      if (e.size() > 4 && e.compare(e.size() - 4, 4, ".bak") == 0) backups.push_back(d + "/" + e);
    ASSERT_EQ(backups.size(), 1u);
    const std::string backup = backups[0];
    const struct stat b = StatOf(backup);
    EXPECT_EQ(b.st_uid, mate.uid);
    EXPECT_EQ(b.st_gid, team);
    EXPECT_EQ(b.st_mode & 07777, 0664u);

    auto [saved, err] = save(owner, kNewer);
    EXPECT_FALSE(saved);
    EXPECT_NE(err.find("copy it over the file, cp -- " + backup + " " + f + ", and save again)"), std::string::npos)
        << err;
    const auto put = As(owner, [&](std::string&) { return std::system(("cp -- " + backup + " " + f).c_str()) == 0; });
    EXPECT_TRUE(put.first);
    EXPECT_EQ(ReadAll(f), older);
    std::tie(saved, err) = save(owner, kNewer);
    EXPECT_TRUE(saved) << err;
    EXPECT_EQ(ReadAll(f), kNewer);
    const struct stat now = StatOf(f);
    EXPECT_EQ(now.st_uid, owner.uid);
    EXPECT_EQ(now.st_gid, team);
    EXPECT_EQ(now.st_mode & 07777, 0664u);
    EXPECT_EQ(::getxattr(f.c_str(), "user.kxsave", nullptr, 0), -1);
    EXPECT_EQ(fs::exists(backup), sticky);
    // Later saves of either, each a process that looks through the folder afresh.
    for (const Teammate* m : {&owner, &mate, &owner}) {
      std::tie(saved, err) = save(*m, std::string(5000, static_cast<char>('a' + m->uid % 26)));
      EXPECT_TRUE(saved) << err;
    }
    EXPECT_EQ(ModeOwnerOf(f), "664 " + std::to_string(owner.uid) + ":" + std::to_string(team));
    if (!sticky) {
      EXPECT_EQ(Entries(d), std::vector<std::string>{"t.txt"});
    }
  }
}

// A file put right by other means since its save was stopped (written over
// in place, as an editor may: neither its older bytes nor the new) is not
// told to take the backup over it: writers through either name refuse,
// saying it was changed, with both ways on; each, typed as written, lets
// saves go on, the file as chosen. On a file system without attributes too.
TEST(UserFileContract, AFileChangedSinceItsSaveStoppedIsToldSoWithBothWaysOn) {
  testutil::TempFolder top("mended");
  testutil::SmallDisk ramfs("", "ramfs");
  std::vector<std::string> roots = {top.Path()};
  if (ramfs.Mounted()) roots.push_back(ramfs.Path());
  const std::string older = std::string(3000, 'o') + "\n", mended = "put right by hand\n";
  int n = 0;
  for (const std::string& root : roots)
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(std::string(keep ? "kept as it is" : "the older content taken") + " in " + root);
      const std::string d = root + "/m" + std::to_string(++n), f = d + "/out.dat", name2 = d + "/name2";
      fs::create_directories(d);
      WriteAll(f, older);
      fs::create_hard_link(f, name2);
      const std::vector<std::string> before = Entries(d);
      if (!SaveKilledAtWrite(f, std::string(200000, 'n'), 3)) GTEST_SKIP() << "strace cannot hold a child of this test";
      std::string backup;
      for (const std::string& e : Entries(d))
        if (e.size() > 4 && e.compare(e.size() - 4, 4, ".bak") == 0) backup = d + "/" + e;
      ASSERT_FALSE(backup.empty());
      WriteAll(f, mended);  // in place, as an editor may write it
      ASSERT_EQ(ReadAll(name2), mended);
      std::string err, way;
      for (const std::string& name : {f, name2}) {
        EXPECT_FALSE(AppendUserFileBytes(name, kNewer, err));
        EXPECT_FALSE(WriteUserFileBytes(name, kNewer, err));
        EXPECT_NE(err.find("an earlier save was stopped while writing it in place, and the file has been changed "
                           "since: it holds neither its content from before that save nor the one that save was "
                           "writing. Its older content is in " + backup + "."),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find("(to put it back"), std::string::npos) << err;
        EXPECT_EQ(ReadAll(f), mended);
      }
      const std::string takeOff = "take the stopped save's mark off it: ", takeOlder = "; or, to take the older "
                                  "content instead, copy it over the file: ";
      const auto k = err.find(takeOff), o = err.find(takeOlder);
      ASSERT_TRUE(k != std::string::npos && o != std::string::npos) << err;
      if (keep) {
        way = err.substr(k + takeOff.size(), o - k - takeOff.size());
        way = way.substr(0, way.find(" (setfattr comes"));
      } else {
        way = err.substr(o + takeOlder.size(), err.find("; then save again") - o - takeOlder.size());
      }
      EXPECT_EQ(way.find(keep ? "cp " : "setfattr"), std::string::npos) << way;
      ASSERT_EQ(std::system(way.c_str()), 0) << way;
      EXPECT_EQ(ReadAll(name2), keep ? mended : older);
      EXPECT_TRUE(AppendUserFileBytes(name2, kNewer, err)) << err;
      EXPECT_EQ(ReadAll(f), (keep ? mended : older) + kNewer);
      EXPECT_TRUE(WriteUserFileBytes(f, kNewer, err)) << err;
      EXPECT_EQ(ReadAll(name2), kNewer);
      if (!keep) {
        EXPECT_EQ(Entries(d), before);
      }
    }
}

// A stopped save of a file under one piece and of one over it, told from
// what it left by the digests its mark holds: killed before its first byte
// went in, the file goes on; killed with the new bytes part way in, or whole
// but not yet cut to their length, it is told to take the older content
// back; with the new bytes whole, or changed since by an edit in place (of
// the same length), it is given both ways, and nothing is written. Through
// the door's save and a batch line's >>, on a file system without
// attributes too.
TEST(UserFileContract, AStoppedSaveIsToldByWhatItLeftWhateverTheFilesSize) {
  testutil::TempFolder top("leftby");
  testutil::SmallDisk ramfs("", "ramfs");
  std::vector<std::string> roots = {top.Path()};
  if (ramfs.Mounted()) roots.push_back(ramfs.Path());
  constexpr std::size_t kK = 1024;
  enum class Told { GoesOn, TakeOlder, WholeNew, Changed };
  struct Case {
    const char* what;
    std::size_t older, newer;
    const char* call;
    int when;    // the call the kill comes at, counted after the backup's own pwrite64s
    bool edit;   // a byte changed in place after the kill
    Told told;
  } cases[] = {
      {"small: killed before its first byte", 40 * kK, 30 * kK, "pwrite64", 1, false, Told::GoesOn},
      {"small: killed before the file was cut", 40 * kK, 30 * kK, "ftruncate", 1, false, Told::TakeOlder},
      {"small: the new bytes whole", 40 * kK, 50 * kK, "ftruncate", 1, false, Told::WholeNew},
      {"small: changed since in place", 40 * kK, 30 * kK, "ftruncate", 1, true, Told::Changed},
      {"small: changed since, never written", 40 * kK, 30 * kK, "pwrite64", 1, true, Told::Changed},
      {"large: killed before its first byte", 200 * kK, 150 * kK, "pwrite64", 1, false, Told::GoesOn},
      {"large: killed after its first piece", 200 * kK, 150 * kK, "pwrite64", 2, false, Told::TakeOlder},
      {"large: killed before the file was cut", 200 * kK, 150 * kK, "ftruncate", 1, false, Told::TakeOlder},
      {"large: the new bytes whole", 200 * kK, 260 * kK, "ftruncate", 1, false, Told::WholeNew},
      {"large: changed since in place", 200 * kK, 150 * kK, "pwrite64", 2, true, Told::Changed},
  };
  const auto appended = [&](const std::string& name, std::string& err) {
    WriteAll(top.File("job.bat"), "echo new>> \"" + name + "\"\r\n");
    std::ostringstream out, said;
    const bool ok = RunBatchFile(top.File("job.bat"), top.Path(), out, said) == 0;
    err = said.str();
    return ok;
  };
  const auto saved = [](const std::string& name, std::string& err) { return WriteUserFileBytes(name, kNewer, err); };
  int n = 0;
  for (const std::string& root : roots)
    for (const Case& c : cases)
      for (const bool append : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (append ? ", then >>" : ", then a save") + " in " + root);
        const std::string d = root + "/s" + std::to_string(++n), f = d + "/out.dat", name2 = d + "/name2";
        fs::create_directories(d);
        std::string older(c.older, 'o'), newer(c.newer, 'n');
        for (std::size_t i = 0; i < older.size(); i += 997) older[i] = static_cast<char>('a' + i % 26);
        WriteAll(f, older);
        fs::create_hard_link(f, name2);
        const int backupWrites = static_cast<int>((c.older + (1 << 16) - 1) >> 16);
        const int when = c.call == std::string("pwrite64") ? backupWrites + c.when : c.when;
        if (!SaveTracedAtWrite(f, newer, when, "signal=KILL", nullptr, c.call).Killed())
          GTEST_SKIP() << "strace cannot hold a child of this test";
        std::string backup;
        for (const std::string& e : Entries(d))
          if (e.size() > 4 && e.compare(e.size() - 4, 4, ".bak") == 0) backup = d + "/" + e;
        ASSERT_FALSE(backup.empty());
        ASSERT_EQ(ReadAll(backup), older);
        // What the kill left is what the case says it is.
        const std::string left = ReadAll(f);
        // (Compared whole: a difference of such sizes is no use printed.)
        if (c.call == std::string("ftruncate")) {
          ASSERT_TRUE(left == newer + (c.older > c.newer ? older.substr(c.newer) : std::string()));
        } else {
          ASSERT_TRUE(left == (c.when == 1 ? older : newer.substr(0, 1 << 16) + older.substr(1 << 16)));
        }
        if (c.edit) {
          std::string edited = left;
          edited[edited.size() / 3] = '!';
          const int fd = ::open(f.c_str(), O_WRONLY);
          ASSERT_GE(fd, 0);
          ASSERT_EQ(::pwrite(fd, "!", 1, static_cast<off_t>(edited.size() / 3)), 1);
          ::close(fd);
          ASSERT_TRUE(ReadAll(name2) == edited);
        }
        const std::string was = ReadAll(f);
        std::string err;
        const bool wrote = append ? appended(name2, err) : saved(name2, err);
        if (c.told == Told::GoesOn) {
          EXPECT_TRUE(wrote) << err;
          const std::string now = ReadAll(f);
          EXPECT_TRUE(now == (append ? older + "new\n" : kNewer)) << now.size();
          EXPECT_FALSE(fs::exists(backup));
          continue;
        }
        EXPECT_FALSE(wrote);
        EXPECT_TRUE(ReadAll(f) == was);
        EXPECT_TRUE(ReadAll(backup) == older);
        const std::string takeOlder = "cp -- " + backup + " " + name2;
        EXPECT_NE(err.find(takeOlder), std::string::npos) << err;
        const bool both = err.find("To keep the file as it is, take the stopped save's mark off it: ") !=
                          std::string::npos;
        // A change within the piece the save was writing when it stopped
        // cannot be told from a write cut short where that piece's new bytes
        // are no longer beside the file (taken out of the staged copy as it
        // went in, where the file system can): said so, with both ways.
        const bool changed = err.find("and the file has been changed since") != std::string::npos ||
                             err.find("within the piece bytes that cannot be told from a change made since") !=
                                 std::string::npos;
        const bool whole = err.find("once it had written its new content whole") != std::string::npos;
        EXPECT_EQ(both, c.told != Told::TakeOlder) << err;
        EXPECT_EQ(changed, c.told == Told::Changed) << err;
        EXPECT_EQ(whole, c.told == Told::WholeNew) << err;
        if (c.told == Told::TakeOlder) {
          EXPECT_NE(err.find("(to put it back so that every name of the file sees it, copy it over the file, " +
                             takeOlder + ", and save again)"),
                    std::string::npos)
              << err;
        }
      }
}

// Appends, on the kinds of target where they differ from a save: in place,
// whatever the folder allows, and cut back to the older bytes on a failure.
TEST(UserFileContract, AnAppendAddsInPlaceOrLeavesTheFileAsItWas) {
  testutil::SmallDisk disk("256k");
  testutil::TempFolder top("append");
  std::unique_ptr<testutil::ReadOnlyScope> locked;
  std::thread reader;
  std::string got;
  std::vector<std::string> before;
  const auto older = [&](const std::string& f) {
    WriteAll(f, kOlder);
    before = Entries(fs::path(f).parent_path().string());
    return f;
  };
  const auto grew = [&](const std::string& f, bool saved, const std::string& err) {
    EXPECT_TRUE(saved) << err;
    EXPECT_EQ(ReadAll(f), kOlder + kNewer);
  };
  const Row rows[] = {
      {"plain file",
       [&](const std::string& d, std::string&) { return older(d + "/log.txt"); },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         grew(f, saved, err);
         EXPECT_EQ(Entries(d), before);
       }},
      {"file with a second name",
       [&](const std::string& d, std::string&) {
         fs::create_directory(d + "/other");
         const std::string f = older(d + "/log.txt");
         fs::create_hard_link(f, d + "/other/name2");
         return f;
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         grew(f, saved, err);
         EXPECT_EQ(ReadAll(d + "/other/name2"), kOlder + kNewer);
       }},
      {"new file under umask 077 through a link whose file does not exist yet",
       [&](const std::string& d, std::string&) {
         fs::create_symlink("later.txt", d + "/log.txt");
         return d + "/log.txt";
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         EXPECT_TRUE(saved) << err;
         EXPECT_TRUE(fs::is_symlink(f));
         EXPECT_EQ(ReadAll(d + "/later.txt"), kNewer);
         EXPECT_EQ(StatOf(f).st_mode & 07777, 0600u);
       }},
      {"link whose file's folder does not exist: that folder named",
       [&](const std::string& d, std::string&) {
         fs::create_symlink("nowhere/x.txt", d + "/d6");
         return d + "/d6";
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         EXPECT_FALSE(saved);
         EXPECT_EQ(err, "Cannot write file " + f + ": the folder " + d + "/nowhere of its link's target does not exist");
         EXPECT_EQ(Entries(d), std::vector<std::string>{"d6"});
       }},
      {"read-only folder: added in place",
       [&](const std::string& d, std::string&) {
         const std::string f = older(d + "/log.txt");
         locked = std::make_unique<testutil::ReadOnlyScope>(d);
         return f;
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         locked.reset();
         grew(f, saved, err);
         EXPECT_EQ(Entries(d), before);
       }},
      {"file that takes additions only",
       [&](const std::string& d, std::string& skip) {
         const std::string f = older(d + "/log.txt");
         const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
         int flags = 0;
         if (::geteuid() != 0 || fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
             (flags |= FS_APPEND_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)) {
           skip = "no right to mark a file for additions only";
           if (fd >= 0) ::close(fd);
           return std::string();
         }
         ::close(fd);
         return f;
       },
       [&](const std::string&, const std::string& f, bool saved, const std::string& err) {
         const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
         int flags = 0;
         if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
           flags &= ~FS_APPEND_FL;
           ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
         }
         if (fd >= 0) ::close(fd);
         grew(f, saved, err);
       }},
      {"fifo",
       [&](const std::string& d, std::string&) {
         const std::string f = d + "/log.txt";
         ::mkfifo(f.c_str(), 0644);
         reader = std::thread([f, &got] { got = ReadAll(f); });
         return f;
       },
       [&](const std::string&, const std::string& f, bool saved, const std::string& err) {
         EXPECT_TRUE(saved) << err;
         reader.join();
         EXPECT_EQ(got, kNewer);
         EXPECT_TRUE(S_ISFIFO(StatOf(f).st_mode));
       }},
      {"full disk: a part written is cut back",
       [&](const std::string&, std::string& skip) {
         if (!disk.Mounted()) {
           skip = "no right to mount a small disk";
           return std::string();
         }
         const std::string f = older(disk.File("log.txt"));
         disk.Fill();
         return f;
       },
       [&](const std::string&, const std::string& f, bool saved, const std::string& err) {
         Refused(saved, err, f, disk.Path(), before, "the disk is full");
       }},
      {"read-only file",
       [&](const std::string& d, std::string&) {
         const std::string f = older(d + "/log.txt");
         locked = std::make_unique<testutil::ReadOnlyScope>(f);
         return f;
       },
       [&](const std::string& d, const std::string& f, bool saved, const std::string& err) {
         locked.reset();
         Refused(saved, err, f, d, before, "the file is read-only");
       }},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    const std::string d = top.File("r" + std::to_string(++n));
    fs::create_directory(d);
    std::string skip;
    Umask mask(std::string(r.kind).find("umask") != std::string::npos ? 077 : 022);
    const std::string name = r.set(d, skip);
    if (name.empty()) {
      std::cout << "[ skipped  ] " << r.kind << ": " << skip << "\n";
      continue;
    }
    std::string err;
    // Longer than the room left in the older file's last block of the full disk.
    const std::string bytes = std::string(r.kind).find("full disk") != std::string::npos ? std::string(20000, 'n') : kNewer;
    const bool saved = AppendUserFileBytes(name, bytes, err);
    r.check(d, name, saved, err);
    ::unlink(disk.File(".filler").c_str());
  }
}

// Two processes appending lines to one file at once: every line lands whole.
TEST(UserFileContract, AppendsOfSeveralProcessesAtOnceAllLand) {
  testutil::TempFolder top("together");
  const std::string f = top.File("log.txt");
  constexpr int kLines = 300;
  std::vector<pid_t> kids;
  for (const char who : {'a', 'b'}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::string err;
      bool ok = true;
      for (int i = 0; i < kLines; ++i) ok = AppendUserFileBytes(f, std::string(40, who) + "\n", err) && ok;
      ::_exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (const pid_t k : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(k, &status, 0), k);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string all = ReadAll(f);
  EXPECT_EQ(all.size(), 2u * kLines * 41);
  EXPECT_EQ(std::count(all.begin(), all.end(), 'a'), 40 * kLines);
  EXPECT_EQ(std::count(all.begin(), all.end(), 'b'), 40 * kLines);
  for (std::size_t at = 0; at + 41 <= all.size(); at += 41)
    EXPECT_EQ(all.substr(at, 41), std::string(40, all[at]) + "\n") << at;
}

// Saves by a user who does not own the file. One this user may write whose
// owner or group a new file could not keep (a teammate's in a group or
// sticky folder, a file of several names, a group this user is not in) is
// written in place: the same file, owner, group and mode as they were and
// nothing left beside it. One this user may not write is refused with its
// owner and what to do; an append adds as a shell's would.
TEST(UserFileContract, AnotherUsersFileIsWrittenInPlaceWhereThisUserMayWriteItElseRefused) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  testutil::TempFolder top("owner");
  ::chmod(top.Path().c_str(), 0755);
  const uid_t nobody = 65534;
  struct Case {
    const char* what;
    mode_t folderMode;
    gid_t folderGroup;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool secondName;
    bool append;
    const char* why;  // the refusal's reason; nullptr: saved
  } cases[] = {
      {"a teammate's file in the team's folder", 02775, nobody, 0, nobody, 0664, false, false, nullptr},
      {"a teammate's file in a sticky folder", 01777, 0, 0, nobody, 0664, false, false, nullptr},
      {"another user's file open to all", 0777, 0, 0, 0, 0666, false, false, nullptr},
      {"a group this user is not in", 0777, 0, nobody, 0, 0664, false, false, nullptr},
      {"another user's file with a second name", 0777, 0, 0, 0, 0666, true, false, nullptr},
      {"another user's file this user may not write", 0777, 0, 0, 0, 0644, false, false,
       "the file belongs to another user (root), who has not let you write it; save it under another name, or ask "
       "root to let you write it"},
      {"a teammate's file kept from the group", 02775, nobody, 0, nobody, 0644, false, false,
       "the file belongs to another user (root), who has not let you write it"},
      {"an append to a teammate's file", 02775, nobody, 0, nobody, 0664, false, true, nullptr},
      {"a teammate's file in a folder of the owner's the member may not write", 02755, nobody, 0, nobody, 0664,
       false, false,
       "its folder belongs to another user (root), who has not let you write in it, so no backup of the file can be "
       "made beside it; save it under another name, or ask root to let you write in the folder"},
      {"an append to a teammate's file in a folder the member may not write", 02755, nobody, 0, nobody, 0664, false,
       true, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string d = top.File("c" + std::to_string(++n));
    fs::create_directory(d);
    ASSERT_EQ(::chown(d.c_str(), 0, c.folderGroup), 0);
    ::chmod(d.c_str(), c.folderMode);
    const std::string f = WriteAll(d + "/out.dat", kOlder);
    ASSERT_EQ(::chown(f.c_str(), c.owner, c.group), 0);
    ::chmod(f.c_str(), c.mode);
    if (c.secondName) fs::create_hard_link(f, d + "/name2");
    const std::vector<std::string> was = Entries(d);
    const ino_t ino = StatOf(f).st_ino;
    const auto [saved, err] = As(Teammate{nobody, nobody, {}, 002}, [&](std::string& e) {
      return c.append ? AppendUserFileBytes(f, kNewer, e) : WriteUserFileBytes(f, kNewer, e);
    });
    if (c.why) {
      Refused(saved, err, f, d, was, c.why);
    } else {
      EXPECT_TRUE(saved) << err;
      EXPECT_EQ(ReadAll(f), c.append ? kOlder + kNewer : kNewer);
      if (c.secondName) {
        EXPECT_EQ(ReadAll(d + "/name2"), kNewer);
      }
      const struct stat now = StatOf(f);
      EXPECT_EQ(now.st_ino, ino);
      EXPECT_EQ(now.st_uid, c.owner);
      EXPECT_EQ(now.st_gid, c.group);
      EXPECT_EQ(now.st_mode & 07777, c.mode);
      EXPECT_EQ(Entries(d), was);
    }
  }
}

// A copy's dates (KeepTimes) are the file's once it is in place, whichever
// way the door puts it there; a device keeps its own.
TEST(UserFileContract, KeptDatesAreTheFilesOnceInPlaceForEveryKind) {
  testutil::TempFolder dir("keepdates");
  ASSERT_TRUE(dir.Ok());
  const std::string d = dir.Path();
  const timespec accessed{978307200, 250}, changed{1000000000, 500};
  struct Case {
    const char* what;
    std::function<std::string()> make;  // the name saved to
    bool omitAccess = false;
    bool device = false;
  };
  const Case cases[] = {
      {"a new file", [&] { return d + "/new.dat"; }},
      {"a file of one name, replaced", [&] { WriteAll(d + "/one.dat", kOlder); return d + "/one.dat"; }},
      {"a file of two names, written in place",
       [&] {
         WriteAll(d + "/two.dat", kOlder);
         (void)::link((d + "/two.dat").c_str(), (d + "/two2.dat").c_str());
         return d + "/two.dat";
       }},
      {"a link, whose file is written",
       [&] {
         WriteAll(d + "/target.dat", kOlder);
         (void)::symlink("target.dat", (d + "/link.dat").c_str());
         return d + "/link.dat";
       }},
      {"the access date left as it comes", [&] { WriteAll(d + "/omit.dat", kOlder); return d + "/omit.dat"; }, true},
      {"a device", [] { return std::string("/dev/null"); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string f = c.make();
    UserFileWrite w;
    w.KeepTimes(c.omitAccess ? timespec{0, UTIME_OMIT} : accessed, changed);
    std::string err;
    ASSERT_TRUE(w.Begin(f, err) && w.Add(kNewer, err) && w.Commit(err)) << err;
    const struct stat st = StatOf(f);
    const bool dated = st.st_mtim.tv_sec == changed.tv_sec && st.st_mtim.tv_nsec == changed.tv_nsec;
    if (c.device) {
      EXPECT_FALSE(dated);
      continue;
    }
    EXPECT_EQ(ReadAll(f), kNewer);
    EXPECT_TRUE(dated) << st.st_mtim.tv_sec;
    const bool accessKept = st.st_atim.tv_sec == accessed.tv_sec && st.st_atim.tv_nsec == accessed.tv_nsec;
    EXPECT_EQ(accessKept, !c.omitAccess) << st.st_atim.tv_sec;
  }
  EXPECT_EQ(StatOf(d + "/two2.dat").st_mtim.tv_sec, changed.tv_sec);
  EXPECT_TRUE(S_ISLNK(StatOf(d + "/link.dat", false).st_mode));
}

}  // namespace

}  // namespace KX_TEST_FILE
