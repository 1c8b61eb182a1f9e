/*
 * Checks the search for a program's keep folder and temporary folder, which tries candidates from
 * environment variables in a fixed order and logs why each one was passed over. The fixture gives
 * each test a folder of its own and clears the variables; a test then sets those it needs, runs
 * the search and compares the folder, the flag and the log. Later tests cover what the search
 * leaves in shared folders, the fatal messages, emptying the temporary folder and the report on
 * the candidates. The environment and the current folder belong to the whole process, so both are
 * put back after each test.
 */
#include "hardata/locdirs.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "foundations/msgsink.h"
#include "platform/userfolder.h"
#include "support/readonly.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace fs = std::filesystem;

namespace {

// Sets variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // Saves the old value on the first call for a name only, so that setting one variable several
  // times in a test still restores what was there before the test. A nullopt value removes the
  // variable.
  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  // A variable that did not exist before is removed again rather than left as an empty string,
  // since the two can mean different things to a program.
  ~ScopedEnv() {
    for (const auto& [n, v] : saved_) {
      if (v)
        setenv(n.c_str(), v->c_str(), 1);
      else
        unsetenv(n.c_str());
    }
  }

 private:
  // Old values by variable name; nullopt records that the variable was not set.
  std::map<std::string, std::optional<std::string>> saved_;
};

// The fixed last candidate /tmp: a test that reaches it does so in its
// program's own /tmp, and takes away again what the search made there.
using SysTempUse = kx::testutil::OwnTmpFolderUse;

class LocDirsTest : public ::testing::Test {
 protected:
  // The folder is named through the current folder, the run's temporary
  // one meanwhile ("/proc/self/cwd/locdirsXXXXXX"): the names of temporary
  // folders are checked for their length, and the tests' own must leave room
  // wherever the build tree lies.
  void SetUp() override {
    before_ = fs::current_path();
    fs::current_path(::testing::TempDir());
    // mkdtemp replaces the X letters in place, so tmpl holds the real folder name afterwards.
    std::string tmpl = "locdirsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = "/proc/self/cwd/" + tmpl;
    // Nothing of the machine's own folders takes part unless a test says so.
    for (const char* v : {"ZKKEEP", "ZKTEMP", "TMPDIR", "TMP", "TEMP", "XDG_CONFIG_HOME", "ZKDIR"})
      env_.Set(v, std::nullopt);
    // No folder can be made under /proc, so candidates built on HOME fail until a test sets
    // another one.
    env_.Set("HOME", "/proc/kx-no-home");
  }
  void TearDown() override {
    std::error_code ec;
    // Must come before the current folder is changed back: dir_ is named through /proc/self/cwd
    // and would point elsewhere afterwards. The error code keeps a failed removal from throwing.
    fs::remove_all(dir_, ec);
    fs::current_path(before_, ec);
  }

  fs::path before_;
  std::string dir_;
  ScopedEnv env_;
};

TEST_F(LocDirsTest, KeepFolderUnderZKKEEPIsCreatedAndLogged) {
  fs::create_directories(dir_ + "/keep");
  env_.Set("ZKKEEP", dir_ + "/keep/");  // one trailing '/' is dropped
  std::string found, log;
  bool defined = false;
  ASSERT_TRUE(LocateKeepDir("Quillet", "TempTest.$$$", found, defined, log));
  // The search adds a ZKKEEP level and the program word below the folder that the variable names.
  const std::string sub = dir_ + "/keep/ZKKEEP/Quillet";
  EXPECT_EQ(found, sub);
  EXPECT_TRUE(defined);
  EXPECT_EQ(log, "ZKKEEP Folder is set to " + dir_ + "/keep (exists)\n"
                 "   Subdirectory " + sub + " does not exist\n"
                 "   Created subdirectory " + sub + "\n"
                 "   Successfully created file TempTest.$$$ in subdirectory " + sub);
  // The test file served to prove the folder writeable and is deleted again.
  EXPECT_FALSE(fs::exists(sub + "/TempTest.$$$"));
  ASSERT_TRUE(LocateKeepDir("Quillet", "TempTest.$$$", found, defined, log));
  EXPECT_NE(log.find("   Subdirectory " + sub + " exists\n"), std::string::npos);
  // An empty program word gives the bare ZKKEEP folder.
  ASSERT_TRUE(LocateKeepDir("", "t.$$$", found, defined, log));
  EXPECT_EQ(found, dir_ + "/keep/ZKKEEP");
}

TEST_F(LocDirsTest, KeepFolderFallsBackToConfigThenHome) {
  env_.Set("HOME", dir_ + "/home");
  fs::create_directories(dir_ + "/home");
  std::string found, log;
  // Starts as true, so the call must be seen to clear it.
  bool defined = true;
  ASSERT_TRUE(LocateKeepDir("Lintrop", "TempTest.$$$", found, defined, log));
  // The flag tells whether ZKKEEP itself was set, not whether a folder was found.
  EXPECT_FALSE(defined);
  EXPECT_EQ(found, dir_ + "/home/.config/ZKKEEP/Lintrop");
  EXPECT_EQ(log.rfind("ZKKEEP Folder is not defined\nAppData Folder is set to " + dir_ +
                          "/home/.config (does not exist)\n",
                      0),
            0u)
      << log;

  // This folder cannot be created, so the search goes on from the configuration folder to ZKKEEP
  // directly below HOME.
  env_.Set("XDG_CONFIG_HOME", "/proc/kx-no-config");
  ASSERT_TRUE(LocateKeepDir("Lintrop", "TempTest.$$$", found, defined, log));
  EXPECT_EQ(found, dir_ + "/home/ZKKEEP/Lintrop");
  EXPECT_NE(log.find("   Could not create subdirectory /proc/kx-no-config/ZKKEEP/Lintrop (/proc/kx-no-config: "
                     "No such file or directory)\n"
                     "HOME Folder is set to " + dir_ + "/home (exists)"),
            std::string::npos)
      << log;
}

// A folder that takes no test file is passed over with the system's reason,
// so that the start's error log says why each folder would not do.
TEST_F(LocDirsTest, AFolderThatRefusesTheTestFileIsLoggedWithTheReason) {
  // Gives the search a usable second candidate, so the call still succeeds after the first folder
  // is refused.
  env_.Set("HOME", dir_ + "/home");
  fs::create_directories(dir_ + "/home");
  const std::string sub = dir_ + "/keep/ZKKEEP/Quillet";
  fs::create_directories(sub);
  env_.Set("ZKKEEP", dir_ + "/keep");
  testutil::ReadOnlyScope ro(sub);
  if (!ro.Ok()) GTEST_SKIP() << "cannot make a folder read-only here";
  std::string found, log;
  bool defined = false;
  ASSERT_TRUE(LocateKeepDir("Quillet", "TempTest.$$$", found, defined, log));
  EXPECT_NE(found, sub);
  // Permission bits do not hold back root, so a run as root expects another system error than a
  // run as an ordinary user.
  EXPECT_NE(log.find("   Could not create file TempTest.$$$ in subdirectory " + sub + ": " +
                     std::strerror(::geteuid() == 0 ? EPERM : EACCES) + "\n"),
            std::string::npos)
      << log;
}

TEST_F(LocDirsTest, TemporaryFolderNameChecks) {
  const std::string spaced = dir_ + "/with blank";
  // Fills the name up to exactly 50 characters. With a dir_ of 28 characters, 50 - 28 - 1 gives 21
  // letters, and the slash makes up the rest. The longest name accepted is 50, and one more letter
  // is refused.
  const std::string long50 = dir_ + "/" + std::string(50 - dir_.size() - 1, 'a');
  const std::string long51 = long50 + "b";
  ASSERT_EQ(long50.size(), 50u);
  for (const std::string& d : {spaced, long50, long51}) fs::create_directories(d);

  // ZKTEMP is taken even with a blank: no name checks for it.
  env_.Set("ZKTEMP", spaced);
  std::string found, log;
  bool defined = false;
  ASSERT_TRUE(LocateTempDir("Orvane", "TempTest.$$$", found, defined, log));
  EXPECT_EQ(found, spaced + "/ZKTEMP/Orvane");
  EXPECT_TRUE(defined);

  env_.Set("ZKTEMP", std::nullopt);
  // The three variables are tried in the order TMPDIR, TMP, TEMP. The first two name existing
  // folders and fail on the name alone, so the third is taken.
  env_.Set("TMPDIR", spaced);
  env_.Set("TMP", long51);
  env_.Set("TEMP", long50);
  ASSERT_TRUE(LocateTempDir("Orvane", "TempTest.$$$", found, defined, log));
  EXPECT_FALSE(defined);
  EXPECT_EQ(found, long50 + "/ZKTEMP/Orvane");
  // Searching backwards from position 0 tests for a prefix. As log still held the text of the call
  // before, this also shows that each search starts the log afresh.
  EXPECT_EQ(log.rfind("ZKTEMP Folder is not defined\n"
                      "TMPDIR Folder is set to " + spaced + " (exists)\n"
                      "Problem: directory name contained one or more spaces\n"
                      "TMP Folder is set to " + long51 + " (exists)\n"
                      "Problem: directory name is too long\n"
                      "TEMP Folder is set to " + long50 + " (exists)\n",
                      0),
            0u)
      << log;

  env_.Set("TEMP", dir_ + "/caf\xe9");
  env_.Set("TMP", std::nullopt);
  // With TMP unset and the names in TMPDIR and TEMP refused, the search can get as far as /tmp, so
  // the guard has to stand before the call.
  const SysTempUse sysTemp;
  if (!sysTemp.Ok()) GTEST_SKIP() << sysTemp.Why();
  // The result is not checked, because it depends on the candidates after TEMP; the log line is
  // what counts here.
  LocateTempDir("Orvane", "TempTest.$$$", found, defined, log);
  EXPECT_NE(log.find("caf\xe9 (does not exist)\nProblem: directory name contained one or more non-ASCII characters"),
            std::string::npos);
}

TEST_F(LocDirsTest, TemporarySubfolderMustBeTheUsersOwnFolder) {
  const std::string other = dir_ + "/elsewhere";
  fs::create_directories(other);
  fs::create_directories(dir_ + "/t1/ZKTEMP");
  // ZKTEMP is a real folder and just the program's subfolder is a link, so the refusal must come
  // from the check of that last level.
  fs::create_directory_symlink(other, dir_ + "/t1/ZKTEMP/Prog");
  fs::create_directories(dir_ + "/t2");
  env_.Set("ZKTEMP", dir_ + "/t1");
  env_.Set("TMPDIR", dir_ + "/t2");
  std::string found, log;
  bool defined = false;
  ASSERT_TRUE(LocateTempDir("Prog", "x.$$$", found, defined, log));
  EXPECT_EQ(found, dir_ + "/t2/ZKTEMP/Prog");
  EXPECT_NE(log.find("   Subdirectory " + dir_ + "/t1/ZKTEMP/Prog is a link or belongs to another user"),
            std::string::npos)
      << log;
  // Exactly the owner's read, write and search rights: masking with all leaves out the special
  // bits and keeps any right given to others visible.
  EXPECT_EQ(fs::status(found).permissions() & fs::perms::all, fs::perms::owner_all);
}

// A program that made its folders in a shared folder (as a shared copy's work
// folder, where Morlane points the temporary variables) removes them at its
// end, as they were before: nothing of its own is left there; a folder that
// was there already stays.
TEST_F(LocDirsTest, WhatTheSearchMadeInASharedFolderGoesAtTheProgramsEnd) {
  const std::string own = "kaldrex-" + std::to_string(::geteuid());
  // The first round starts without the user's folder, the second with it already there, because
  // the clean-up must tell its own folders from earlier ones.
  for (const bool ownThere : {false, true}) {
    const std::string shared = dir_ + (ownThere ? "/sharedwith" : "/shared");
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    if (ownThere) {
      fs::create_directory(shared + "/" + own);
      fs::permissions(shared + "/" + own, fs::perms::owner_all);
    }
    env_.Set("TMPDIR", shared);
    // The clean-up happens when a process ends, so the search runs in a child whose end the parent
    // can wait for.
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      std::string found, log;
      bool defined = false;
      const bool ok = LocateTempDir("Orvane", "TempTest.$$$", found, defined, log) &&
                      found == shared + "/" + own + "/ZKTEMP/Orvane" && fs::is_directory(found);
      // exit runs the exit handlers, which _exit would skip. It does not destroy local objects or
      // run TearDown, so the child leaves the test folder to the parent. The exit code carries the
      // result across.
      std::exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ownThere;
    // Lists at every depth: in the second round the user's folder must remain and be empty, with
    // no ZKTEMP left inside.
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(shared)) left.push_back(e.path().string());
    EXPECT_EQ(left, ownThere ? std::vector<std::string>{shared + "/" + own} : std::vector<std::string>{}) << ownThere;
  }
}

// In a folder every user writes in (as /tmp), the temporary subfolder is made
// in this user's own private folder there; one that is a link or open to
// others is refused and the next candidate taken.
TEST_F(LocDirsTest, InASharedFolderTheTemporarySubfolderIsTheUsersOwn) {
  const std::string shared = dir_ + "/shared";
  const std::string own = shared + "/kaldrex-" + std::to_string(::geteuid());
  fs::create_directories(shared);
  // Open to everyone with the sticky bit, the same mode that /tmp usually has.
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  env_.Set("TMPDIR", shared);
  std::string found, log;
  bool defined = false;
  ASSERT_TRUE(LocateTempDir("Orvane", "TempTest.$$$", found, defined, log)) << log;
  EXPECT_EQ(found, own + "/ZKTEMP/Orvane");
  // symlink_status does not follow links, so the mode tested is that of the entry itself.
  EXPECT_EQ(fs::symlink_status(own).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(shared + "/ZKTEMP"));
  ASSERT_TRUE(EmptyTempDir(found, "Orvane"));

  fs::create_directories(dir_ + "/elsewhere");
  fs::create_directories(dir_ + "/private");
  env_.Set("TMP", dir_ + "/private");
  // Each entry pairs a label with a function that puts a folder of the refused kind in place. The
  // functions run in the loop below, after the earlier folder has been removed.
  const std::vector<std::pair<const char*, std::function<void()>>> unsafe = {
      {"a link", [&] { fs::create_directory_symlink(dir_ + "/elsewhere", own); }},
      {"open to others", [&] {
         fs::create_directory(own);
         // Adds up to mode 0755. Others could read but not write, and that is already enough for a
         // refusal.
         fs::permissions(own, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
       }}};
  for (const auto& [what, make] : unsafe) {
    // Clears the way for make, which could not create its entry over an old one. For a link,
    // remove_all deletes the link and not the folder behind it.
    fs::remove_all(own);
    make();
    ASSERT_TRUE(LocateTempDir("Orvane", "TempTest.$$$", found, defined, log)) << what << "\n" << log;
    EXPECT_EQ(found, dir_ + "/private/ZKTEMP/Orvane") << what;
    EXPECT_NE(log.find("   Unsafe folder " + own), std::string::npos) << what << "\n" << log;
    // The refused link must not have been followed: nothing was made in the folder it points to.
    EXPECT_FALSE(fs::exists(dir_ + "/elsewhere/ZKTEMP")) << what;
  }
}

TEST_F(LocDirsTest, FatalMessagesAndAdvice) {
  std::vector<MsgRequest> shown;
  ScopedMessageSink sink([&](const MsgRequest& r) { shown.push_back(r); });
  // HOME is unusable from the fixture, and now the configuration folder is too, so no keep folder
  // can be made.
  env_.Set("XDG_CONFIG_HOME", "/proc/kx-none");
  std::string temp, keep, log;
  EXPECT_FALSE(CheckKeepAndTempDirs("Quillet", "TempTest.$$$", temp, kKeepDirHelpContext,
                                    kTempDirHelpContext, log, keep));
  // One message in all: a failed keep folder is reported without a second message about the
  // temporary folder.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "FATAL ERROR: Cannot locate writeable KEEP directory for INI file\n\n"
                           "Error log was:\n" + log + "\n"
                           "\nYou might be able to overcome the problem by setting a ZKKEEP environment variable."
                           "\nPlease study the online help for more information.");
  EXPECT_TRUE(shown[0].helpButton);
  EXPECT_EQ(shown[0].helpContext, kKeepDirHelpContext);

  // With ZKKEEP set there is no advice; without a help context no help line.
  env_.Set("ZKKEEP", "/proc/kx-none2");
  shown.clear();
  EXPECT_FALSE(CheckKeepAndTempDirs("Lintrop", "TempTest.$$$", temp, 0, 0, log, keep));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "FATAL ERROR: Cannot locate writeable KEEP directory for INI file\n\n"
                           "Error log was:\n" + log + "\n");
  EXPECT_FALSE(shown[0].helpButton);

  // A keep folder but no temporary folder: the fixed candidate /tmp is spoilt
  // for this program word by a link in place of its subfolder (in this
  // user's own folder there); what the test made there goes again.
  env_.Set("ZKKEEP", dir_);
  // The process number keeps this name apart from those of other runs that share /tmp.
  const std::string word = "KxLocTest" + std::to_string(getpid());
  const std::string own = "/tmp/kaldrex-" + std::to_string(::geteuid());
  // Declared outside the block, so the result can be checked once sysTemp is gone.
  bool ok = false;
  {
    const SysTempUse sysTemp;
    if (!sysTemp.Ok()) GTEST_SKIP() << sysTemp.Why();
    std::string err;
    // Makes the user's own folder first. create_directories alone would give it the default
    // rights, and the search might then refuse that folder for being open to others instead of
    // reaching the link.
    ASSERT_TRUE(UserFolderIn("/tmp", temp, err)) << err;
    fs::create_directories(own + "/ZKTEMP");
    fs::create_directory_symlink(dir_, own + "/ZKTEMP/" + word);
    shown.clear();
    ok = CheckKeepAndTempDirs(word, "TempTest.$$$", temp, 0, kTempDirHelpContext, log, keep);
  }
  EXPECT_FALSE(ok);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.rfind("FATAL ERROR: Cannot locate writeable TEMP directory for work files\n\n", 0), 0u);
  EXPECT_NE(shown[0].text.find("setting a ZKTEMP environment variable."), std::string::npos);
  EXPECT_EQ(shown[0].helpContext, kTempDirHelpContext);

  shown.clear();
  // This folder does not exist yet, so success shows that a missing base folder is created as
  // well.
  env_.Set("ZKTEMP", dir_ + "/tmp");
  EXPECT_TRUE(CheckKeepAndTempDirs("Quillet", "TempTest.$$$", temp, 1, 2, log, keep));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(keep, dir_ + "/ZKKEEP/Quillet");
  EXPECT_EQ(temp, dir_ + "/tmp/ZKTEMP/Quillet");
}

TEST_F(LocDirsTest, EmptyingDeletesOnlyPlainFilesOfTheOwnSubfolder) {
  const std::string sub = dir_ + "/ZKTEMP/Prog";
  fs::create_directories(sub + "/inner");
  std::ofstream(sub + "/work.har") << "x";
  std::ofstream(sub + "/.hidden") << "x";
  std::ofstream(dir_ + "/precious.txt") << "x";
  fs::create_symlink(dir_ + "/precious.txt", sub + "/link.txt");
  std::ofstream(sub + "/inner/kept.txt") << "x";

  // Three refusals: the program word does not match the last level, the path does not end in
  // ZKTEMP and the word, and the path is relative. The file checked afterwards shows that nothing
  // was deleted.
  EXPECT_FALSE(EmptyTempDir(sub, "Other"));
  EXPECT_FALSE(EmptyTempDir(dir_, "Prog"));
  EXPECT_FALSE(EmptyTempDir("ZKTEMP/Prog", "Prog"));
  EXPECT_TRUE(fs::exists(sub + "/work.har"));

  EXPECT_TRUE(EmptyTempDir(sub, "Prog"));
  EXPECT_FALSE(fs::exists(sub + "/work.har"));
  // What stays: hidden files, links together with their targets, and subfolders with their
  // contents.
  EXPECT_TRUE(fs::exists(sub + "/.hidden"));
  EXPECT_TRUE(fs::is_symlink(sub + "/link.txt"));
  EXPECT_TRUE(fs::exists(dir_ + "/precious.txt"));
  EXPECT_TRUE(fs::exists(sub + "/inner/kept.txt"));

  // The subfolder itself must not be a link.
  fs::create_directories(dir_ + "/l/ZKTEMP");
  // The path has the right form and leads to a proper subfolder, so the link is the one reason
  // left to refuse it.
  fs::create_directory_symlink(sub, dir_ + "/l/ZKTEMP/Prog");
  std::ofstream(sub + "/again.har") << "x";
  EXPECT_FALSE(EmptyTempDir(dir_ + "/l/ZKTEMP/Prog", "Prog"));
  EXPECT_TRUE(fs::exists(sub + "/again.har"));
}

TEST_F(LocDirsTest, CandidatesAndReport) {
  env_.Set("ZKKEEP", dir_ + "/");
  env_.Set("TMP", "  rel/../x/ ");
  EXPECT_EQ(CandidateDir(kLocZKKeep, ""), dir_);
  // Outer blanks and the final slash are dropped, "rel/.." cancels out, and the rest is taken from
  // the current folder.
  EXPECT_EQ(CandidateDir(kLocTmp, ""), (fs::current_path() / "x").string());
  // The root keeps its slash, although a trailing slash is dropped elsewhere.
  EXPECT_EQ(CandidateDir(kLocNamed, "/"), "/");
  EXPECT_EQ(CandidateDir(kLocSysTemp, ""), "/tmp");
  EXPECT_EQ(CandidateDir(kLocZKDir, ""), "");

  std::vector<std::string> shown;
  {
    ScopedMessageSink sink([&](const MsgRequest& r) { shown.push_back(r.text); });
    // One past the last kind: the report below has 15 lines, one for each kind from 1. The call
    // reports a program error and returns an empty name.
    EXPECT_EQ(CandidateDir(16, ""), "");
  }
  EXPECT_EQ(shown, std::vector<std::string>{"program error: unexpected case of sdt"});

  std::string report;
  DescribeLocDirs(report);
  std::vector<std::string> lines;
  // Cuts the report at each line end. Text after the last one would not be counted.
  for (std::size_t p = 0, e; (e = report.find('\n', p)) != std::string::npos; p = e + 1)
    lines.push_back(report.substr(p, e - p));
  ASSERT_EQ(lines.size(), 15u);
  // Fills up with blanks to the width and leaves longer text whole: "ZKDIR Folder" has 12
  // characters and gets 4 blanks for width 16, while dir_ is already longer than 17.
  auto pad = [](std::string s, std::size_t w) { return s.size() < w ? s + std::string(w - s.size(), ' ') : s; };
  EXPECT_EQ(lines[kLocZKKeep - 1], pad("ZKKEEP Folder", 16) + "\t" + pad(dir_, 17) + "\t  Exists, Writeable");
  EXPECT_EQ(lines[kLocZKDir - 1], pad("ZKDIR Folder", 16) + "\tUNDEFINED");
  EXPECT_EQ(lines[kLocHome - 1], pad("HOME Folder", 16) + "\t" + pad("/proc/kx-no-home", 17) + "\t  NonExistent");
  // Whether the root is writeable depends on the user running the test, so just the start of the
  // line is compared.
  EXPECT_EQ(lines[kLocRoot - 1].rfind(pad("/", 16) + "\t" + pad("/", 17) + "\t  Exists,", 0), 0u);
}

}  // namespace

}  // namespace KX_TEST_FILE
