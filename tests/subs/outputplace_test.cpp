// A console program's new output file in an older one's place keeps all of
// it but its bytes, as a save through the user's-file door does: mode,
// owner, group, access list and attributes; a link stays a link and a name
// in other letters is the file there. What it may not replace (a file of
// several names, a fifo or stream, a read-only file, another user's) is
// refused at the open, saying why, the older file as it was; so is a program,
// and a file of a folder that holds the suite's programs. Each kind as
// the output is put in place alone and with the run's other outputs.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/userfile.h"
#include "subs/runtime.h"
#include "support/accesslist.h"
#include "support/otheruser.h"
#include "support/readonly.h"
#include "support/savetargets.h"
#include "support/testutil.h"
#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::WriteAll;

const std::string kOlder = "older line one\nolder line two\n";
const std::string kNewer = "the new bytes\n";

struct stat StatOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) st = {};
  return st;
}

// The names of the current folder and below, the run's own hidden names among them.
std::vector<std::string> OutputplaceNames() {
  std::vector<std::string> v;
  for (const auto& e : fs::recursive_directory_iterator(".")) v.push_back(e.path().lexically_relative(".").string());
  std::sort(v.begin(), v.end());
  return v;
}

// The output written by the run time as a console program writes it; 0 or
// the failure, with the text the run shows for it in why.
int WriteOutput(const std::string& name, bool together, std::string& why) {
  RtCommitTogether(together);
  int rc = RtOpen(20, name, RtStatus::Staged, true, true);
  if (rc == 0) rc = RtWriteLine(20, "the new bytes");
  if (rc == 0) rc = RtClose(20, false);
  if (rc == 0 && together) {
    bool committed = false;
    rc = RtCloseAll(true, &committed);
    if (rc == 0 && !committed) rc = EIO;
  }
  why = rc == 0 ? std::string() : RtLastErrorText();
  RtCommitTogether(false);
  return rc;
}

class OutputPlaceTest : public ZkFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(OutputPlaceTest, EachKindOfTargetKeepsAllButItsBytesOrIsRefused) {
  const bool together = GetParam();
  std::unique_ptr<testutil::ReadOnlyScope> locked;
  std::string was;
  std::vector<std::string> before;
  const auto older = [&](const std::string& f) {
    WriteAll(f, kOlder);
    before = OutputplaceNames();
    return f;
  };
  struct Row {
    const char* kind;
    std::function<std::string()> set;  // the name the output is given; "" skips
    const char* refusal;               // nullptr: written
    std::function<void(const std::string& name)> check;
  };
  testutil::ScopedEnv env;
  const Row rows[] = {
      {"plain file: mode, owner and group kept",
       [&] {
         const std::string f = older("out.dat");
         ::chmod(f.c_str(), 0640);
         if (group* g = ::getgrnam("users")) (void)::chown(f.c_str(), 65534, g->gr_gid);
         was = std::to_string(StatOf(f).st_mode & 07777) + " " + std::to_string(StatOf(f).st_uid) + " " +
               std::to_string(StatOf(f).st_gid);
         return f;
       },
       nullptr,
       [&](const std::string& f) {
         EXPECT_EQ(std::to_string(StatOf(f).st_mode & 07777) + " " + std::to_string(StatOf(f).st_uid) + " " +
                       std::to_string(StatOf(f).st_gid),
                   was);
         EXPECT_EQ(OutputplaceNames(), before);
       }},
      {"private file",
       [&] {
         const std::string f = older("out.dat");
         ::chmod(f.c_str(), 0600);
         return f;
       },
       nullptr, [&](const std::string& f) { EXPECT_EQ(StatOf(f).st_mode & 07777, 0600u); }},
      {"access list and extended attribute",
       [&] {
         const std::string f = older("out.dat");
         ::chmod(f.c_str(), 0640);
         if (!testutil::DenyNobody(f) || ::setxattr(f.c_str(), "user.kxnote", "keep", 4, 0) != 0) return std::string();
         was = testutil::AccessList(f);
         return f;
       },
       nullptr,
       [&](const std::string& f) {
         EXPECT_EQ(testutil::AccessList(f), was);
         EXPECT_EQ(testutil::Attr(f, "user.kxnote"), "keep");
       }},
      {"symbolic link",
       [&] {
         fs::create_directory("real");
         older("real/f.dat");
         fs::create_symlink("real/f.dat", "out.dat");
         before = OutputplaceNames();
         return std::string("out.dat");
       },
       nullptr,
       [&](const std::string& f) {
         EXPECT_TRUE(fs::is_symlink(f));
         EXPECT_EQ(ReadAll("real/f.dat"), kNewer);
         EXPECT_EQ(OutputplaceNames(), before);
       }},
      {"link whose file does not exist yet",
       [&] {
         fs::create_directory("real");
         fs::create_symlink("real/later.dat", "out.dat");
         return std::string("out.dat");
       },
       nullptr,
       [&](const std::string& f) {
         EXPECT_TRUE(fs::is_symlink(f));
         EXPECT_EQ(ReadAll("real/later.dat"), kNewer);
       }},
      {"name there in other letters",
       [&] {
         older("OUT.DAT");
         return std::string("out.dat");
       },
       nullptr,
       [&](const std::string&) {
         EXPECT_EQ(ReadAll("OUT.DAT"), kNewer);
         EXPECT_EQ(OutputplaceNames(), before);
       }},
      {"name as long as the file system takes",
       [&] { return older(std::string(251, 'n') + ".dat"); }, nullptr,
       [&](const std::string&) { EXPECT_EQ(OutputplaceNames(), before); }},
      {"file with a second name",
       [&] {
         const std::string f = older("out.dat");
         fs::create_hard_link(f, "name2");
         before = OutputplaceNames();
         return f;
       },
       "the file has more than one name", [&](const std::string&) { EXPECT_EQ(ReadAll("name2"), kOlder); }},
      {"fifo",
       [&] {
         ::mkfifo("out.dat", 0644);
         before = OutputplaceNames();
         return std::string("out.dat");
       },
       "a device, a pipe or a stream", [&](const std::string& f) { EXPECT_TRUE(S_ISFIFO(StatOf(f).st_mode)); }},
      {"standard output", [&] { return std::string("/dev/stdout"); }, "a device, a pipe or a stream",
       [&](const std::string&) { EXPECT_TRUE(fs::is_symlink("/dev/stdout") || fs::exists("/dev/stdout")); }},
      {"a program",
       [&] {
         const std::string f = older("out.dat");
         WriteAll(f, "#!/bin/sh\n" + kOlder);
         ::chmod(f.c_str(), 0755);
         return f;
       },
       "the file is a program, which a result must never replace",
       [&](const std::string& f) { EXPECT_EQ(ReadAll(f), "#!/bin/sh\n" + kOlder); }},
      {"a help file of the package folder, through a linked folder",
       [&] {
         fs::create_directories("app/tolva.chm");
         WriteAll("app/tolva", "#!/bin/sh\n");
         ::chmod("app/tolva", 0755);
         WriteAll("app/tolva.chm/context.map", kOlder);
         fs::create_directory_symlink("app/tolva.chm", "help");
         env.Set("ZKDIR", fs::absolute("app").string());
         before = OutputplaceNames();
         return std::string("help/context.map");
       },
       "holds the suite's programs, which a result must never replace", [&](const std::string&) {}},
      {"read-only file",
       [&] {
         const std::string f = older("out.dat");
         locked = std::make_unique<testutil::ReadOnlyScope>(f);
         return f;
       },
       "the file is read-only", [&](const std::string&) { locked.reset(); }},
      {"read-only folder",
       [&] {
         const std::string f = older("out.dat");
         locked = std::make_unique<testutil::ReadOnlyScope>(fs::current_path().string());
         return f;
       },
       "the folder is read-only", [&](const std::string&) { locked.reset(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    SetUp();
    before.clear();
    const std::string name = r.set();
    if (name.empty()) {
      std::cout << "[ skipped  ] " << r.kind << ": this file system takes no access lists\n";
      continue;
    }
    std::string why;
    const int rc = WriteOutput(name, together, why);
    if (r.refusal == nullptr) {
      EXPECT_EQ(rc, 0) << why;
      EXPECT_EQ(ReadAll(UserFileName(name)), kNewer);
    } else {
      EXPECT_NE(rc, 0);
      EXPECT_NE(why.find(r.refusal), std::string::npos) << why;
      if (name != "/dev/stdout" && !S_ISFIFO(StatOf(name).st_mode) && std::string(r.kind) != "a program") {
        EXPECT_EQ(ReadAll(name), kOlder);
      }
      if (!before.empty()) {
        EXPECT_EQ(OutputplaceNames(), before);
      }
    }
    r.check(name);
  }
}

// A run of a user over another user's file: one it may write (a teammate's,
// whose owner a new file could not keep) is written in place, owner, mode
// and inode kept and nothing left beside it; one it may not write is refused
// at the open, saying whose it is and what to do.
TEST_P(OutputPlaceTest, AnotherUsersFileIsWrittenInPlaceOrRefusedAtTheOpen) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  const bool together = GetParam();
  ::chmod(".", 0777);
  for (fs::path p = fs::current_path().parent_path(); p != p.root_path(); p = p.parent_path()) {
    struct stat sb{};
    if (::stat(p.c_str(), &sb) == 0) ::chmod(p.c_str(), (sb.st_mode & 07777) | 0005);
  }
  for (const mode_t mode : {0666, 0644}) {
    SCOPED_TRACE(mode);
    WriteAll("out.dat", kOlder);
    ::chmod("out.dat", mode);
    const ino_t ino = StatOf("out.dat").st_ino;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      std::string why;
      const bool as = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
      const int rc = as ? WriteOutput("out.dat", together, why) : -1;
      if (::write(fds[1], why.data(), why.size()) < 0) ::_exit(3);
      ::_exit(rc == 0 ? 0 : as ? 1 : 2);
    }
    ::close(fds[1]);
    std::string why;
    char buf[512];
    for (ssize_t k; (k = ::read(fds[0], buf, sizeof buf)) > 0;) why.append(buf, static_cast<std::size_t>(k));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const struct stat now = StatOf("out.dat");
    EXPECT_EQ(now.st_uid, 0u);
    EXPECT_EQ(now.st_mode & 07777, mode);
    EXPECT_EQ(now.st_ino, ino);
    EXPECT_EQ(OutputplaceNames(), std::vector<std::string>{"out.dat"});
    if (mode == 0666) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << why;
      EXPECT_NE(ReadAll("out.dat"), kOlder);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
      EXPECT_NE(why.find("the file belongs to another user (root), who has not let you write it"), std::string::npos)
          << why;
      EXPECT_EQ(ReadAll("out.dat"), kOlder);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AloneAndTogether, OutputPlaceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Together" : "Alone"; });

class ProtectedOutputTest : public ZkFixture {};

// A console program's output never lands on what the suite keeps, whatever
// name reaches it: its own, a link, a second name, a linked or bound folder,
// other letters, "./". Refused at the open with the reason, nothing written.
TEST_F(ProtectedOutputTest, NoOutputLandsOnTheSuitesProgramsOrHelp) {
  const std::string zk = fs::absolute("zk").string(), scratch = fs::absolute("scratch").string();
  fs::create_directories(zk + "/tolva.chm");
  fs::create_directories(scratch);
  WriteAll(zk + "/tolva", "#!/bin/sh\n" + kOlder);
  ::chmod((zk + "/tolva").c_str(), 0755);
  WriteAll(zk + "/tolva.chm/context.map", kOlder);
  WriteAll(zk + "/options.txt", kOlder);
  testutil::ScopedEnv env;
  env.Set("ZKDIR", zk);
  const std::string files[] = {zk + "/tolva", zk + "/tolva.chm/context.map", zk + "/tolva.chm/new.htm",
                               zk + "/options.txt", zk + "/new.dat"};
  std::vector<std::unique_ptr<testutil::BindMount>> binds;
  std::string skipped;
  for (const std::string& f : files) {
    const bool existed = fs::exists(f);
    const std::string before = existed ? ReadAll(f) : "";
    // The second name is tried last: until then the file has only its own.
    std::vector<testutil::WayIn> ways = testutil::WaysIn(f, scratch, binds, skipped);
    std::stable_partition(ways.begin(), ways.end(), [](const testutil::WayIn& w) { return w.way != "hard link"; });
    if (ways.back().way == "hard link") fs::remove(ways.back().name);
    for (const testutil::WayIn& w : ways) {
      SCOPED_TRACE(f + ", " + w.way + ": " + w.name);
      if (w.way == "hard link") fs::create_hard_link(f, w.name);
      const fs::path was = fs::current_path();
      if (!w.from.empty()) fs::current_path(w.from);
      std::string why;
      const int rc = WriteOutput(w.name, false, why);
      fs::current_path(was);
      EXPECT_NE(rc, 0);
      // a second name is refused as such first
      EXPECT_TRUE(why.find("holds the suite's programs, which a result must never replace") != std::string::npos ||
                  (w.way == "hard link" && why.find("more than one name") != std::string::npos))
          << why;
      EXPECT_EQ(fs::exists(f), existed);
      if (existed) {
        EXPECT_EQ(ReadAll(f), before);
      }
    }
  }
  binds.clear();
  if (!skipped.empty()) std::cout << "[ skipped  ] bound folders: " << skipped << "\n";
}

}  // namespace

}  // namespace KX_TEST_FILE
