// What a run finds that a killed run left half committed: it settles only an
// intent of this user that nobody else may write, made in this very folder,
// and changes only files that are provably the dead run's. Process ids play
// no part (the dead run here had the id of a process that always lives).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "subs/rtcommit.h"
#include "support/testutil.h"

namespace kx::testing {
namespace {

namespace fs = std::filesystem;

using kx::testutil::ReadAll;
using kx::testutil::WriteAll;

CommitFileId IdOf(const std::string& path) {
  struct stat sb{};
  EXPECT_EQ(::lstat(path.c_str(), &sb), 0) << path;
  return CommitFileId{static_cast<std::uint64_t>(sb.st_ino), static_cast<std::uint64_t>(sb.st_size),
                      static_cast<std::uint64_t>(sb.st_mtim.tv_sec) * 1000000000u +
                          static_cast<std::uint64_t>(sb.st_mtim.tv_nsec)};
}

// Every file of a folder with its content (links by their target).
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    m[n] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : ReadAll(e.path().string());
  }
  return m;
}

class RecoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "recoverXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = fs::canonical(tmpl).string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A run of process 1 killed after its new.dat took the name: the old file
  // waits under its backup name, log.txt is new, the intent is left.
  std::string DeadRun(const std::string& name, char state = 'P') {
    const std::string dir = root_ + "/" + name;
    fs::create_directories(dir);
    WriteAll(dir + "/new.dat", "old\n");
    WriteAll(dir + "/.kx1-2.kxnew~", "new\n");
    WriteAll(dir + "/.kx1-3.kxnew~", "log\n");
    struct stat ds{};
    ::stat(dir.c_str(), &ds);
    CommitIntent in;
    in.state = state;
    in.id = std::string(32, 'c');
    in.copies = {IntentCopy{".", static_cast<std::uint64_t>(ds.st_dev), static_cast<std::uint64_t>(ds.st_ino),
                            ".kx1-1.kxcommit~"}};
    in.steps = {IntentStep{".kx1-2.kxnew~", "new.dat", ".kx1-1.kxold~", IdOf(dir + "/.kx1-2.kxnew~"),
                           IdOf(dir + "/new.dat")},
                IntentStep{".kx1-3.kxnew~", "log.txt", "", IdOf(dir + "/.kx1-3.kxnew~"), {}}};
    fs::create_hard_link(dir + "/new.dat", dir + "/.kx1-1.kxold~");
    fs::rename(dir + "/.kx1-2.kxnew~", dir + "/new.dat");
    fs::rename(dir + "/.kx1-3.kxnew~", dir + "/log.txt");
    WriteAll(dir + "/.kx1-1.kxcommit~", FormatCommitIntent(in));
    ::chmod((dir + "/.kx1-1.kxcommit~").c_str(), 0600);
    return dir;
  }
  std::string root_;
};

TEST_F(RecoverTest, OnlyWhatIsProvablyTheDeadRunsIsChanged) {
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> plant;
    bool settled;                    // the intent settled and gone
    bool changes;                    // the folder changes at all
    const char* newDat;              // what new.dat then holds ("" link or none)
  };
  const std::string victim = root_ + "/victim";
  const std::vector<Case> cases = {
      {"as the killed run left it", [](const std::string&) {}, true, true, "old\n"},
      {"another user's intent", [](const std::string& d) { ASSERT_EQ(::chown((d + "/.kx1-1.kxcommit~").c_str(), 65534, 65534), 0); },
       true, false, "new\n"},
      {"an intent that others may write", [](const std::string& d) { ::chmod((d + "/.kx1-1.kxcommit~").c_str(), 0622); },
       true, false, "new\n"},
      {"an intent with a second name",
       [&](const std::string& d) { fs::create_hard_link(d + "/.kx1-1.kxcommit~", root_ + "/elsewhere~"); }, true, false,
       "new\n"},
      {"a symbolic link in the intent's place",
       [&](const std::string& d) {
         fs::rename(d + "/.kx1-1.kxcommit~", root_ + "/real~");
         fs::create_symlink(root_ + "/real~", d + "/.kx1-1.kxcommit~");
       },
       true, false, "new\n"},
      {"new.dat replaced since by another run",
       [](const std::string& d) {
         WriteAll(d + "/other~", "other run\n");
         fs::rename(d + "/other~", d + "/new.dat");
       },
       true, true, "other run\n"},
      {"new.dat a symbolic link to another folder's file",
       [&](const std::string& d) {
         fs::remove(d + "/new.dat");
         fs::create_symlink(victim, d + "/new.dat");
       },
       false, false, ""},
      {"a backup that is not the dead run's",
       [](const std::string& d) {
         fs::remove(d + "/.kx1-1.kxold~");
         WriteAll(d + "/.kx1-1.kxold~", "planted\n");
       },
       false, false, "new\n"},
      {"an intent naming a file of another folder",
       [](const std::string& d) {
         std::string text = ReadAll(d + "/.kx1-1.kxcommit~");
         const std::size_t at = text.find("7:new.dat");
         text.replace(at, 9, "9:../victim");
         WriteAll(d + "/.kx1-1.kxcommit~", text);
       },
       false, false, "new\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::create_directories(root_);
    WriteAll(victim, "victim\n");
    const std::string dir = DeadRun("run");
    c.plant(dir);
    const auto before = Contents(dir);
    std::string problem;
    EXPECT_EQ(RecoverCommits(dir, problem), c.settled) << problem;
    EXPECT_EQ(ReadAll(victim), "victim\n");
    const auto after = Contents(dir);
    if (!c.changes) {
      // An intent that proves nothing may go, but nothing else changes.
      auto b = before, a = after;
      b.erase(".kx1-1.kxcommit~");
      a.erase(".kx1-1.kxcommit~");
      EXPECT_EQ(a, b);
    }
    if (std::string(c.newDat).empty()) EXPECT_TRUE(fs::is_symlink(dir + "/new.dat"));
    else EXPECT_EQ(ReadAll(dir + "/new.dat"), c.newDat);
    if (c.settled && c.changes) {
      EXPECT_FALSE(fs::exists(dir + "/log.txt"));
      for (const auto& [n, t] : after) EXPECT_NE(n.rfind(".kx", 0), 0u) << n;
    }
    if (!c.settled) {
      EXPECT_NE(problem.find("cannot be settled safely"), std::string::npos) << problem;
      EXPECT_NE(problem.find(".kx1-1.kxold~"), std::string::npos) << problem;
      EXPECT_TRUE(fs::exists(dir + "/.kx1-1.kxcommit~"));
    }
  }
}

// The folder renamed after the kill recovers; a copy of it refuses and
// changes nothing in either.
TEST_F(RecoverTest, AnIntentMadeInAnotherFolderChangesNothing) {
  const std::string dir = DeadRun("run");
  ASSERT_EQ(std::system(("cp -a '" + dir + "' '" + root_ + "/copy'").c_str()), 0);
  const auto original = Contents(dir), copy = Contents(root_ + "/copy");
  std::string problem;
  EXPECT_FALSE(RecoverCommits(root_ + "/copy", problem));
  EXPECT_NE(problem.find("another folder"), std::string::npos) << problem;
  EXPECT_EQ(Contents(root_ + "/copy"), copy);
  EXPECT_EQ(Contents(dir), original);
  fs::rename(dir, root_ + "/moved");
  EXPECT_TRUE(RecoverCommits(root_ + "/moved", problem)) << problem;
  EXPECT_EQ(ReadAll(root_ + "/moved/new.dat"), "old\n");
  EXPECT_FALSE(fs::exists(root_ + "/moved/log.txt"));
}

// A commit marked made (its intent could not be removed): a later run lets
// the old files go and undoes nothing.
TEST_F(RecoverTest, AMadeCommitWhoseIntentStayedIsNeverUndone) {
  const std::string dir = DeadRun("run", 'C');
  std::string problem;
  EXPECT_TRUE(RecoverCommits(dir, problem)) << problem;
  EXPECT_EQ(ReadAll(dir + "/new.dat"), "new\n");
  EXPECT_EQ(ReadAll(dir + "/log.txt"), "log\n");
  for (const auto& [n, t] : Contents(dir)) EXPECT_NE(n.rfind(".kx", 0), 0u) << n;
}

// A commit in two folders puts both files in place and leaves nothing behind;
// an intent names each folder relative to its own and files by bare names:
// one with an absolute or malformed path is refused.
TEST_F(RecoverTest, ACommitInTwoFoldersAndTheIntentsItWrites) {
  fs::create_directories(root_ + "/a");
  fs::create_directories(root_ + "/b");
  WriteAll(root_ + "/a/x.dat", "old x\n");
  std::vector<CommitStep> steps;
  for (const std::string& f : {root_ + "/a/x.dat", root_ + "/b/y.dat"}) {
    CommitStep s;
    s.final = f;
    s.temp = f.substr(0, f.rfind('/') + 1) + ".kx1-9.kxnew~";
    WriteAll(s.temp, "new\n");
    steps.push_back(std::move(s));
  }
  EXPECT_EQ(CommitTogether(std::move(steps)), 0);
  EXPECT_EQ(ReadAll(root_ + "/a/x.dat"), "new\n");
  EXPECT_EQ(ReadAll(root_ + "/b/y.dat"), "new\n");
  for (const char* d : {"/a", "/b"})
    for (const auto& [n, t] : Contents(root_ + d)) EXPECT_NE(n.rfind(".kx", 0), 0u) << n;
  CommitIntent in;
  in.id = std::string(32, 'd');
  in.copies = {IntentCopy{".", 1, 2, ".kx5-1.kxcommit~"}, IntentCopy{"../b", 1, 3, ".kx5-1.kxcommit~"}};
  in.steps = {IntentStep{".kx5-2.kxnew~", "x.dat", "", {1, 2, 3}, {}}};
  CommitIntent back;
  ASSERT_TRUE(ParseCommitIntent(FormatCommitIntent(in), back));
  EXPECT_EQ(FormatCommitIntent(back), FormatCommitIntent(in));
  for (const std::string bad : {"/abs/b", "../b/", "a//b", ""}) {
    CommitIntent b = in;
    b.copies[1].folder = bad;
    EXPECT_FALSE(ParseCommitIntent(FormatCommitIntent(b), back)) << bad;
  }
  CommitIntent b = in;
  b.steps[0].final = "/w/x.dat";
  EXPECT_FALSE(ParseCommitIntent(FormatCommitIntent(b), back));
}

}  // namespace
}  // namespace kx::testing
