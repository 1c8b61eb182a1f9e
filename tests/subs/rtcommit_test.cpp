// What a run finds that a killed run left half committed: it settles only an
// intent of this user that nobody else may write, made in this very folder,
// whose files are provably the dead run's by their bytes. Anything else stops
// the run with nothing changed, and the commands it gives, typed as written,
// put the folder right. Process ids play no part (the dead run here had the
// id of a process that always lives).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "subs/rtcommit.h"
#include "support/testutil.h"
#include "support/typedsteps.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

using kx::testutil::ReadAll;
using kx::testutil::WriteAll;

CommitFileId IdOf(const std::string& path) { return FileIdOf(path); }

// Every file of a folder with its content (links by their target).
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    m[n] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : ReadAll(e.path().string());
  }
  return m;
}

// Whether this process may give a file to another user, as root may: tried
// on a file of its own in folder.
bool MayChown(const std::string& folder) {
  const std::string probe = WriteAll(folder + "/chown-probe", "");
  const bool may = ::chown(probe.c_str(), 65534, 65534) == 0;
  ::unlink(probe.c_str());
  return may;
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
    WriteAll(dir + "/.kx0000000000000001-2.kxnew~", "new\n");
    WriteAll(dir + "/.kx0000000000000001-3.kxnew~", "log\n");
    struct stat ds{};
    ::stat(dir.c_str(), &ds);
    CommitIntent in;
    in.state = state;
    in.id = std::string(32, 'c');
    in.copies = {IntentCopy{".", static_cast<std::uint64_t>(ds.st_dev), static_cast<std::uint64_t>(ds.st_ino),
                            ".kx0000000000000001-1.kxcommit~"}};
    in.steps = {IntentStep{".kx0000000000000001-2.kxnew~", "new.dat", ".kx0000000000000001-1.kxold~", IdOf(dir + "/.kx0000000000000001-2.kxnew~"),
                           IdOf(dir + "/new.dat")},
                IntentStep{".kx0000000000000001-3.kxnew~", "log.txt", "", IdOf(dir + "/.kx0000000000000001-3.kxnew~"), {}}};
    fs::create_hard_link(dir + "/new.dat", dir + "/.kx0000000000000001-1.kxold~");
    fs::rename(dir + "/.kx0000000000000001-2.kxnew~", dir + "/new.dat");
    fs::rename(dir + "/.kx0000000000000001-3.kxnew~", dir + "/log.txt");
    WriteAll(dir + "/.kx0000000000000001-1.kxcommit~", FormatCommitIntent(in));
    ::chmod((dir + "/.kx0000000000000001-1.kxcommit~").c_str(), 0600);
    return dir;
  }
  std::string root_;
};

TEST_F(RecoverTest, OnlyWhatIsProvablyTheDeadRunsIsChanged) {
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> plant;
    bool settled;        // settled by the recovery, without a word
    const char* newDat;  // what new.dat then holds ("" a link)
    const char* typed;   // refused: what new.dat holds once the commands are typed (nullptr: none given)
    bool finished = false;  // the commands finish the killed run (log.txt stays), rather than undo it
    bool ignored = false;   // no intent this user can read: nothing is settled, nothing refused
    bool chowns = false;    // plants a file of another user's (chown)
  };
  const std::string victim = root_ + "/victim";
  const std::string intent = ".kx0000000000000001-1.kxcommit~";
  const std::vector<Case> cases = {
      {"as the killed run left it", [](const std::string&) {}, true, "old\n", nullptr},
      {"touched since", [](const std::string& d) { ASSERT_EQ(std::system(("touch '" + d + "/new.dat'").c_str()), 0); },
       true, "old\n", nullptr},
      {"saved since with the same bytes, as an editor saves",
       [](const std::string& d) {
         WriteAll(d + "/saved~", ReadAll(d + "/new.dat"));
         fs::rename(d + "/saved~", d + "/new.dat");
       },
       true, "old\n", nullptr},
      {"another user's intent",
       [&](const std::string& d) { ASSERT_EQ(::chown((d + "/" + intent).c_str(), 65534, 65534), 0); }, false, "new\n",
       "old\n", false, false, true},
      {"an intent that others may write", [&](const std::string& d) { ::chmod((d + "/" + intent).c_str(), 0622); },
       false, "new\n", "old\n"},
      {"a folder shared with its group (chmod -R g+w)",
       [&](const std::string& d) { ASSERT_EQ(std::system(("chmod -R g+w '" + d + "'").c_str()), 0); }, false,
       "new\n", "old\n"},
      {"an intent with a second name",
       [&](const std::string& d) { fs::create_hard_link(d + "/" + intent, root_ + "/elsewhere~"); }, false, "new\n",
       "old\n"},
      {"a symbolic link in the intent's place",
       [&](const std::string& d) {
         fs::rename(d + "/" + intent, root_ + "/real~");
         fs::create_symlink(root_ + "/real~", d + "/" + intent);
       },
       true, "new\n", nullptr, false, true},
      {"another user's file of other bytes in the intent's place",
       [&](const std::string& d) {
         WriteAll(d + "/planted~", "not an intent\n");
         ASSERT_EQ(::chown((d + "/planted~").c_str(), 65534, 65534), 0);
         fs::rename(d + "/planted~", d + "/" + intent);
       },
       true, "new\n", nullptr, false, true, true},
      // Written through a mapping, or a name of its own, after the run read
      // it: it cannot be put back as the run found it. Finished as a run not
      // killed would have, the changed file goes as it would have gone.
      {"the old file changed since the run read it",
       [](const std::string& d) {
         std::ofstream(d + "/.kx0000000000000001-1.kxold~", std::ios::app) << "appended\n";
       },
       false, "new\n", "new\n", true},
      {"new.dat replaced since by another file",
       [](const std::string& d) {
         WriteAll(d + "/other~", "other run\n");
         fs::rename(d + "/other~", d + "/new.dat");
       },
       false, "other run\n", "other run\n"},
      {"new.dat a symbolic link to another folder's file",
       [&](const std::string& d) {
         fs::remove(d + "/new.dat");
         fs::create_symlink(victim, d + "/new.dat");
       },
       false, "", ""},
      {"a backup that is not the dead run's",
       [](const std::string& d) {
         WriteAll(d + "/planted~", "planted\n");
         fs::rename(d + "/planted~", d + "/.kx0000000000000001-1.kxold~");
       },
       false, "new\n", "new\n"},
      {"an intent naming a file of another folder",
       [&](const std::string& d) {
         std::string text = ReadAll(d + "/" + intent);
         const std::size_t at = text.find("7:new.dat");
         text.replace(at, 9, "9:../victim");
         WriteAll(d + "/" + intent, text);
       },
       false, "new\n", nullptr},
  };
  const bool mayChown = MayChown(root_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.chowns && !mayChown) continue;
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
    const auto newDat = [&](const char* want) {
      if (std::string(want).empty()) EXPECT_TRUE(fs::is_symlink(dir + "/new.dat"));
      else EXPECT_EQ(ReadAll(dir + "/new.dat"), want);
    };
    newDat(c.newDat);
    if (c.ignored) {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(Contents(dir), before);
      continue;
    }
    if (c.settled) {
      EXPECT_FALSE(fs::exists(dir + "/log.txt"));
      for (const auto& [n, t] : Contents(dir)) EXPECT_NE(n.rfind(".kx", 0), 0u) << n;
      continue;
    }
    // Refused: nothing changed, the folder named, and what to type.
    EXPECT_EQ(Contents(dir), before);
    EXPECT_NE(problem.find("cannot be settled with certainty"), std::string::npos) << problem;
    EXPECT_NE(problem.find(root_), std::string::npos) << problem;
    EXPECT_NE(problem.find(".kx0000000000000001-1.kxold~"), std::string::npos) << problem;
    if (!c.typed) {
      EXPECT_EQ(kx::testutil::StepsIn(problem), "") << problem;
      continue;
    }
    ASSERT_EQ(kx::testutil::TypeSteps(problem, root_ + "/steps.sh"), 0) << problem;
    newDat(c.typed);
    EXPECT_EQ(fs::exists(dir + "/log.txt"), c.finished);
    EXPECT_FALSE(fs::exists(dir + "/" + intent));
    if (c.finished) {
      for (const auto& [n, t] : Contents(dir)) EXPECT_NE(n.rfind(".kx", 0), 0u) << n;
    }
    EXPECT_TRUE(RecoverCommits(dir, problem)) << problem;
  }
  if (!mayChown) GTEST_SKIP() << "another user's files need the right to chown";
}

// A run whose new file has the old one's bytes (a batch step run again),
// killed anywhere between its intent and its rename: nothing was changed.
// The owner's rerun settles it without a word and leaves no backup; a
// refusal says the file is as it was, and its steps work as typed.
TEST_F(RecoverTest, ANewFileWithTheOldBytesKilledBeforeItsRenameLeavesNoBackup) {
  const std::string intent = ".kx0000000000000001-1.kxcommit~", temp = ".kx0000000000000001-2.kxnew~",
                    backup = ".kx0000000000000001-1.kxold~";
  enum Killed { BeforeTheLink, BetweenLinkAndRename, AfterTheRename };
  for (const Killed killed : {BeforeTheLink, BetweenLinkAndRename, AfterTheRename}) {
    for (const bool trusted : {true, false}) {
      SCOPED_TRACE(std::to_string(killed) + (trusted ? " the owner's rerun" : " an intent others may write"));
      std::error_code ec;
      fs::remove_all(root_, ec);
      const std::string dir = root_ + "/run";
      fs::create_directories(dir);
      WriteAll(dir + "/new.dat", "same\n");
      WriteAll(dir + "/" + temp, "same\n");
      struct stat ds{};
      ::stat(dir.c_str(), &ds);
      CommitIntent in;
      in.state = 'P';
      in.id = std::string(32, 'c');
      in.copies = {IntentCopy{".", static_cast<std::uint64_t>(ds.st_dev), static_cast<std::uint64_t>(ds.st_ino), intent}};
      in.steps = {IntentStep{temp, "new.dat", backup, IdOf(dir + "/" + temp), IdOf(dir + "/new.dat")}};
      if (killed != BeforeTheLink) fs::create_hard_link(dir + "/new.dat", dir + "/" + backup);
      if (killed == AfterTheRename) fs::rename(dir + "/" + temp, dir + "/new.dat");
      WriteAll(dir + "/" + intent, FormatCommitIntent(in));
      ::chmod((dir + "/" + intent).c_str(), trusted ? 0600 : 0622);
      std::string problem;
      if (!trusted) {
        ASSERT_FALSE(RecoverCommits(dir, problem));
        EXPECT_NE(problem.find("'new.dat' is as it was before the killed run"), std::string::npos) << problem;
        EXPECT_EQ(problem.find("killed run's new file"), std::string::npos) << problem;
        ASSERT_EQ(kx::testutil::TypeSteps(problem, root_ + "/steps.sh"), 0) << problem;
      }
      EXPECT_TRUE(RecoverCommits(dir, problem)) << problem;
      EXPECT_EQ(Contents(dir), (std::map<std::string, std::string>{{"new.dat", "same\n"}}));
    }
  }
}

// A user's own files named like the temporaries, backups and intents of runs
// are not the suite's: the recovery leaves them.
TEST_F(RecoverTest, FilesNamedLikeTheSuitesOwnAreLeft) {
  const std::string dir = root_ + "/own";
  fs::create_directories(dir);
  const std::vector<std::string> names = {".kx0-1.kxold~", ".kx0-1.kxnew~", ".kx12-1.kxcommit~",
                                          ".kx0000000000000001-1.kxold~", ".kx000000000000000g-1.kxnew~",
                                          ".kx00000000000000001-1.kxnew~"};
  for (const std::string& n : names) WriteAll(dir + "/" + n, "mine\n");
  std::string problem;
  EXPECT_TRUE(RecoverCommits(dir, problem)) << problem;
  for (const std::string& n : names) EXPECT_EQ(ReadAll(dir + "/" + n), "mine\n") << n;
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

// A work folder emptied of what runs made: the commit files of runs that no
// longer run go, settled or not (their own files were deleted with the rest,
// which no settling survives), and what a living run holds stays with every
// file of its run, as does an intent with a part in another folder.
TEST_F(RecoverTest, AWorkFolderLosesTheCommitFilesOfDeadRunsAlone) {
  // Killed while its results went in place; its files were deleted, and the
  // one it kept aside written to since: the commit is beyond settling.
  const std::string dir = DeadRun("work");
  std::ofstream(dir + "/.kx0000000000000001-1.kxold~", std::ios::app) << "appended\n";
  fs::remove(dir + "/new.dat");
  fs::remove(dir + "/log.txt");
  std::string problem;
  ASSERT_FALSE(RecoverCommits(dir, problem));
  const std::string live = dir + "/.kx00000000000000a2-1.kxcommit~";
  WriteAll(live, "KXCOMMIT 3\n");
  WriteAll(dir + "/.kx00000000000000a2-2.kxnew~", "living run's new file\n");
  WriteAll(dir + "/.kx00000000000000a2-3.kxold~", "living run's old file\n");
  WriteAll(dir + "/.kx00000000000000a3-1.kxnew~", "staged, no intent yet\n");
  WriteAll(dir + "/.kx00000000000000a4-1.kxnew~", "dead run's temporary\n");
  WriteAll(dir + "/.kx00000000000000a5-1.kxold~", "dead run's backup\n");
  fs::create_directories(dir + "/.kx00000000000000a6-1.kxcommit~");
  fs::create_symlink(root_ + "/elsewhere", dir + "/.kx00000000000000a7-1.kxcommit~");
  for (const char* n : {"notes.txt", ".kxfoo.kxnew~", ".hidden"}) WriteAll(dir + "/" + n, "the user's\n");
  // An intent with a part in another folder.
  fs::create_directories(root_ + "/other");
  struct stat os{};
  ::stat((root_ + "/other").c_str(), &os);
  CommitIntent two;
  two.id = std::string(32, 'd');
  two.copies = {IntentCopy{".", 0, 0, ".kx00000000000000a8-1.kxcommit~"},
                IntentCopy{"../other", static_cast<std::uint64_t>(os.st_dev), static_cast<std::uint64_t>(os.st_ino),
                           ".kx00000000000000a8-1.kxcommit~"}};
  WriteAll(dir + "/.kx00000000000000a8-2.kxold~", "kept aside by a two-folder run\n");
  two.steps = {IntentStep{"", "gone.dat", ".kx00000000000000a8-2.kxold~", {}, IdOf(dir + "/.kx00000000000000a8-2.kxold~")}};
  WriteAll(dir + "/.kx00000000000000a8-1.kxcommit~", FormatCommitIntent(two));
  // Held as their runs hold them.
  const int fdIntent = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  const int fdTemp = ::open((dir + "/.kx00000000000000a3-1.kxnew~").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fdIntent, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(::flock(fdTemp, LOCK_EX | LOCK_NB), 0);

  EXPECT_TRUE(DropDeadCommits(dir).empty());
  ::close(fdIntent);
  ::close(fdTemp);
  std::set<std::string> left;
  for (const auto& [n, t] : Contents(dir)) left.insert(n);
  EXPECT_EQ(left, (std::set<std::string>{".kx00000000000000a2-1.kxcommit~", ".kx00000000000000a2-2.kxnew~",
                                         ".kx00000000000000a2-3.kxold~", ".kx00000000000000a3-1.kxnew~",
                                         ".kx00000000000000a6-1.kxcommit~", ".kx00000000000000a7-1.kxcommit~",
                                         ".kx00000000000000a8-1.kxcommit~", ".kx00000000000000a8-2.kxold~",
                                         "notes.txt", ".kxfoo.kxnew~", ".hidden"}));
  EXPECT_FALSE(fs::exists(root_ + "/elsewhere"));
  // With the living run gone, its files go too.
  EXPECT_TRUE(DropDeadCommits(dir).empty());
  EXPECT_FALSE(fs::exists(live));
  EXPECT_FALSE(fs::exists(dir + "/.kx00000000000000a2-3.kxold~"));
  EXPECT_FALSE(fs::exists(dir + "/.kx00000000000000a3-1.kxnew~"));
  fs::remove(dir + "/.kx00000000000000a6-1.kxcommit~");
  fs::remove(dir + "/.kx00000000000000a7-1.kxcommit~");
  fs::remove(dir + "/.kx00000000000000a8-1.kxcommit~");
  fs::remove(dir + "/.kx00000000000000a8-2.kxold~");
  EXPECT_TRUE(RecoverCommits(dir, problem)) << problem;
}

// A commit marked made (its intent could not be removed): a later run lets
// the old files go and undoes nothing, also an old file that another program
// changed while the commit was made (the commit replaced it, changes and all).
TEST_F(RecoverTest, AMadeCommitWhoseIntentStayedIsNeverUndone) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "its old file changed since the run read it" : "as the killed run left it");
    std::error_code ec;
    fs::remove_all(root_ + "/run", ec);
    const std::string dir = DeadRun("run", 'C');
    if (changed) std::ofstream(dir + "/.kx0000000000000001-1.kxold~", std::ios::app) << "appended\n";
    std::string problem;
    EXPECT_TRUE(RecoverCommits(dir, problem)) << problem;
    EXPECT_EQ(ReadAll(dir + "/new.dat"), "new\n");
    EXPECT_EQ(ReadAll(dir + "/log.txt"), "log\n");
    for (const auto& [n, t] : Contents(dir)) EXPECT_NE(n.rfind(".kx", 0), 0u) << n;
  }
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
    s.temp = f.substr(0, f.rfind('/') + 1) + ".kx0000000000000001-9.kxnew~";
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
  in.copies = {IntentCopy{".", 1, 2, ".kx0000000000000005-1.kxcommit~"}, IntentCopy{"../b", 1, 3, ".kx0000000000000005-1.kxcommit~"}};
  in.steps = {IntentStep{".kx0000000000000005-2.kxnew~", "x.dat", "", {1, 2, 3}, {}}};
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
  // Lengths only in the form the writer writes them: no leading zero.
  std::string text = FormatCommitIntent(in);
  ASSERT_NE(text.find(" 5:x.dat"), std::string::npos);
  text.replace(text.find(" 5:x.dat"), 8, " 05:x.dat");
  EXPECT_FALSE(ParseCommitIntent(text, back));
}

}  // namespace

}  // namespace KX_TEST_FILE
