#include "platform/outputcheck.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/msgchannel.h"
#include "platform/userfile.h"
#include "support/otheruser.h"
#include "support/processes.h"
#include "support/readonly.h"
#include "support/savetargets.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::WriteAll;

// What the suite keeps, in the folders of a run: the package folder ($ZKDIR)
// with its programs, a companion, a data file and a help folder; a folder a
// caller names with a program; settings, work files and an input.
struct SuiteFiles {
  testutil::TempFolder dir;
  std::string zk = dir.File("zk"), app = dir.File("app"), keep = dir.File("keep"), work = dir.File("work"),
              results = dir.File("results"), scratch = dir.File("scratch"), zkkeep = dir.File("zkkeep");
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  testutil::ScopedEnv env;
  TOwnFiles own;
  SuiteFiles() {
    for (const auto& d : {zk + "/dravik.chm/pages", app, keep, work, results + "/dravik.chm", scratch,
                          zkkeep + "/ZKKEEP/Lintrop", zkkeep + "/ZKKEEP/Orvane"})
      fs::create_directories(d);
    for (const auto& p : {zk + "/orvane", zk + "/veldo", app + "/dravik", results + "/tolva"}) Program(p);
    WriteAll(zk + "/kald-an.txt", "scheme");
    WriteAll(zk + "/dravik.chm/index.htm", "<p>help</p>");
    WriteAll(zk + "/dravik.chm/pages/p1.htm", "<p>page</p>");
    WriteAll(keep + "/dravik.ini", "[Options]\n");
    WriteAll(work + "/an1.txt", "an1\n");
    WriteAll(work + "/demo.mnc", "work file of a session\n");
    // Another window session's, at work in the same folder.
    WriteAll(work + "/an7.txt", "an7\n");
    WriteAll(work + "/c1an7.log", "a job's log\n");
    // A file of the translator's that the editor deletes there when it is
    // older than the model's text it opens.
    WriteAll(work + "/demo.min", "model information\n");
    // Lintrop's settings, in the keep folder its search finds.
    WriteAll(zkkeep + "/ZKKEEP/Lintrop/Lintrop.ini", "[Prefs]\n");
    WriteAll(dir.File("demo.sl4"), "input");
    // A results folder as a user keeps it: a link to the suite's program, a
    // copy of one, a script of the user's named like one, a folder named like
    // a help folder, a results file with a second name.
    fs::create_symlink(zk + "/orvane", results + "/dravik");
    WriteAll(results + "/kxcmd", "\x7f" "ELF\x02\x01\x01");
    ::chmod((results + "/kxcmd").c_str(), 0755);
    WriteAll(results + "/dravik.chm/notes.htm", "notes");
    WriteAll(results + "/old.har", "older results");
    fs::create_hard_link(results + "/old.har", dir.File("old-too.har"));
    env.Set("ZKDIR", zk);
    env.Set("ZKKEEP", zkkeep);
    own.Files = {keep + "/dravik.ini"};
    own.WorkFolder = work;
    own.BaseName = "an1";
    own.ProgramFolders = {app};
  }
  static void Program(const std::string& path) {
    WriteAll(path, "#!/bin/sh\nexit 0\n");
    ::chmod(path.c_str(), 0755);
  }
};

// The working folder for the life of the object, back as it was after.
struct InFolder {
  fs::path was = fs::current_path();
  explicit InFolder(const std::string& folder) {
    if (!folder.empty()) fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(was); }
};

// Each kind of file the suite keeps, reached by every way a name reaches it,
// is refused with its reason, by the dialogs too, and by a batch line where
// it is a program or help; the files of a results folder that holds things
// named like the programs are nobody's business.
TEST(OutputCheck, RefusesWhatTheSuiteKeepsByAnyNameAndNothingElse) {
  SuiteFiles s;
  const std::string programs = "holds the suite's programs", own = "own settings or work files";
  const std::string exeFolder = fs::path(s.exe).parent_path().string();
  const struct {
    std::string what, path, why;
    bool line;  // a batch line is refused too
  } kinds[] = {
      {"a suite program of the package folder", s.zk + "/orvane", programs, true},
      {"a companion program there", s.zk + "/veldo", programs, true},
      {"the colour scheme the programs read there", s.zk + "/kald-an.txt", programs, true},
      {"a colour scheme not made yet beside the running program", exeFolder + "/kald-an.txt", programs, true},
      {"a new name there", s.zk + "/new.har", programs, false},
      {"a help file", s.zk + "/dravik.chm/index.htm", programs, true},
      {"a help file deeper", s.zk + "/dravik.chm/pages/p1.htm", programs, true},
      {"a new name in a help folder", s.zk + "/dravik.chm/analysis.htm", programs, true},
      {"the running program", s.exe, programs, true},
      {"a new name beside the running program", exeFolder + "/kx-results.har", programs, false},
      {"a program of a folder the caller names", s.app + "/dravik", programs, false},
      {"a settings file", s.keep + "/dravik.ini", own, false},
      {"a work file of the run", s.work + "/an1.txt", own, false},
      {"a model work file of a session", s.work + "/demo.mnc", own, false},
      {"a model work file a load makes", s.work + "/demo.sti", own, false},
      {"a model work file the editor deletes", s.work + "/demo.min", own, false},
      {"another session's base name", s.work + "/an7.txt", own, false},
      {"another session's job log", s.work + "/c1an7.log", own, false},
      {"another session's report, not made yet", s.work + "/c1an7.rpt", own, false},
      {"Lintrop's settings", s.zkkeep + "/ZKKEEP/Lintrop/Lintrop.ini", own, false},
      {"a program's settings not made yet", s.zkkeep + "/ZKKEEP/Orvane/Orvane.ini", own, false},
      {"an input", s.dir.File("demo.sl4"), "also an input of this run", false},
      {"a file of a results folder", s.results + "/old.har", "", false},
      {"a new name in a results folder", s.results + "/new.har", "", false},
      {"a new name in a folder named like a help folder", s.results + "/dravik.chm/new.htm", "", false},
      {"a file of a folder named like a help folder", s.results + "/dravik.chm/notes.htm", "", false},
      {"a user's script named like a program", s.results + "/tolva", "it is a program", false},
      {"a copy of a program", s.results + "/kxcmd", "it is a program", false},
      {"a link named like a program to one of the suite's", s.results + "/dravik", programs, true},
  };
  std::vector<std::unique_ptr<testutil::BindMount>> binds;
  std::string skipped;
  for (const auto& k : kinds) {
    for (const testutil::WayIn& w : testutil::WaysIn(k.path, s.scratch, binds, skipped)) {
      SCOPED_TRACE(k.what + ", " + w.way + ": " + w.name);
      InFolder in(w.from);
      const std::string why = OutputRefusalReason(w.name, {s.dir.File("demo.sl4")}, s.own);
      if (k.why.empty()) {
        EXPECT_EQ(why, "");
      } else {
        EXPECT_NE(why.find(k.why), std::string::npos) << why;
      }
      // A dialog's name step refuses the programs' files alone: the write
      // tells of the rest, and inputs are no dialog's concern.
      const std::string chosen = ChosenNameRefusal(w.name, s.own);
      if (k.why == programs) {
        EXPECT_NE(chosen.find(programs + ", which a save must never replace.\nChoose another folder."),
                  std::string::npos) << chosen;
      } else if (k.why == own) {
        EXPECT_NE(chosen.find(own), std::string::npos) << chosen;
      } else if (k.why == "it is a program") {
        EXPECT_NE(chosen.find("is a program, which a save must never replace.\nChoose another name."),
                  std::string::npos) << chosen;
      } else {
        EXPECT_EQ(chosen, "");
      }
      EXPECT_EQ(SuiteProgramWriteRefusal(w.name).find(programs) != std::string::npos, k.line);
    }
  }
  // A help folder in other letters, and one named in other letters itself.
  fs::create_directories(s.zk + "/SSA.CHM");
  for (const std::string& name : {s.zk + "/DRAVIK.CHM/index.htm", s.zk + "/Dravik.chm/new.htm", s.zk + "/SSA.CHM/x.htm",
                                  s.zk + "/./dravik.chm/../dravik.chm/pages/../index.htm"}) {
    EXPECT_NE(SuiteProgramWriteRefusal(name).find(programs), std::string::npos) << name;
    EXPECT_NE(OutputRefusalReason(name, {}, s.own).find(programs), std::string::npos) << name;
  }
  // A second name elsewhere of a result a batch wrote in the package folder
  // is the user's: only the package folder's own name of it is refused.
  WriteAll(s.zk + "/result.har", "a batch's result");
  fs::create_hard_link(s.zk + "/result.har", s.scratch + "/result.har");
  EXPECT_EQ(OutputRefusalReason(s.scratch + "/result.har", {}, s.own), "");
  EXPECT_NE(OutputRefusalReason(s.zk + "/result.har", {}, s.own).find(programs), std::string::npos);
  // A help folder made after the checks above, reached through a bound folder.
  fs::create_directories(s.zk + "/lintrop.chm");
  binds.push_back(std::make_unique<testutil::BindMount>(s.zk + "/lintrop.chm", s.scratch + "/late"));
  if (binds.back()->Ok()) {
    EXPECT_NE(SuiteProgramWriteRefusal(s.scratch + "/late/x.htm").find(programs), std::string::npos);
  }
  binds.clear();
  if (!skipped.empty()) std::printf("bound folders skipped: %s\n", skipped.c_str());
  // Nothing was written, and the running program's folder is always one.
  EXPECT_EQ(testutil::ReadAll(s.zk + "/dravik.chm/index.htm"), "<p>help</p>");
  const std::vector<std::string> folders = ProgramFolders();
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(fs::path(folders.front()), fs::read_symlink("/proc/self/exe").parent_path());
}

// Where the run's work folder is the folder a load's files are made in, a
// result of the model's name is refused there whichever kind it is, and
// nowhere else.
// Every kind a clean-up deletes there, and the files of every session's base
// name (one that runs, or a later one that takes the number).
TEST(OutputCheck, AModelWorkFileNameIsRefusedInTheWorkFolderOnly) {
  SuiteFiles s;
  std::vector<std::string> refused = {"demo.vld",  "DEMO.MNC",   "demo-lin.vld", "demo.sti",     "t1an1.har",
                                      "c1an1-lin.vld", "an12.txt", "C1AN12.RPT", "suan3.rpt", "t2an40-lin.sti",
                                      "testfil.$$$", "TempTest.$$$"};
  for (const char* kind : kModelWorkKinds) refused.push_back(std::string("model") + kind);
  for (const std::string& name : refused)
    EXPECT_NE(OutputRefusalReason(s.work + "/" + name, {}, s.own).find("own settings or work files"),
              std::string::npos) << name;
  for (const char* name : {"demo.har", "an1x.txt", "anx.txt", "plan1.txt", "c1an.txt", "results.sl4"})
    EXPECT_EQ(OutputRefusalReason(s.work + "/" + name, {}, s.own), "") << name;
  EXPECT_EQ(OutputRefusalReason(s.results + "/demo.mnc", {}, s.own), "");
  EXPECT_EQ(OutputRefusalReason(s.results + "/c1an7.log", {}, s.own), "");
}

// A window session of another process makes its temporary folder known for
// its life: its work files there (of its base name, another session's and
// the model work kinds, made or not) are refused by every writer's check,
// whatever name reaches them; the folder's other files are the user's; once
// the session is gone (killed, its record left behind) nothing is refused.
TEST(OutputCheck, AnotherSessionsWorkFilesAreRefusedWhereverItsFolderIs) {
  testutil::TempFolder dir;
  const std::string work = dir.File("session tmp"), scratch = dir.File("scratch");
  fs::create_directories(work);
  fs::create_directories(scratch);
  WriteAll(work + "/an1.txt", "an1\n");
  WriteAll(work + "/demo.mnc", "a session's model work file\n");
  WriteAll(work + "/notes.txt", "the user's own\n");
  fs::create_hard_link(work + "/demo.mnc", dir.File("second.mnc"));
  fs::create_directory_symlink(work, dir.File("linked"));
  const pid_t session = testutil::StartInStranger([&] {
    static LiveRecord record;
    std::string err;
    if (!PublishWorkFolder(record, "Dravik", work, "an1", err)) std::fprintf(stderr, "%s\n", err.c_str());
  });
  ASSERT_GT(session, 0);
  const std::string live = "is a work file of a Dravik session that is open (its temporary folder is " + work + ")";
  const struct {
    std::string what, path;
    bool refused;
  } names[] = {
      {"the session's base-name file", work + "/an1.txt", true},
      {"in other letters", work + "/AN1.TXT", true},
      {"a model work file", work + "/demo.mnc", true},
      {"a job's report not made yet", work + "/c1an1.rpt", true},
      {"through a linked folder", dir.File("linked") + "/demo.mnc", true},
      {"through ..", work + "/../session tmp/an1.txt", true},
      {"a second name elsewhere", dir.File("second.mnc"), true},
      {"the user's file there", work + "/notes.txt", false},
      {"a work file's name in another folder", scratch + "/demo.mnc", false},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.what + ": " + n.path);
    const std::string output = OutputRefusalReason(n.path, {}, {});
    const std::string line = SuiteProgramWriteRefusal(n.path);
    const std::string chosen = ChosenNameRefusal(n.path);
    EXPECT_EQ(output.find(live) != std::string::npos, n.refused) << output;
    EXPECT_EQ(line.find(live) != std::string::npos, n.refused) << line;
    EXPECT_EQ(chosen.find(live) != std::string::npos, n.refused) << chosen;
    if (n.refused) {
      EXPECT_NE(output.find("; choose another name"), std::string::npos) << output;
    }
  }
  // A killed session's record speaks for nobody.
  ASSERT_EQ(::kill(session, SIGKILL), 0);
  ASSERT_TRUE(testutil::EndsWithin(session, testutil::kRunWaitMs));
  for (const auto& n : names) EXPECT_EQ(SuiteProgramWriteRefusal(n.path), "") << n.path;
  EXPECT_TRUE(LiveRecordTexts("kxwork").empty());
  EXPECT_EQ(testutil::ReadAll(work + "/demo.mnc"), "a session's model work file\n");
}

TEST(OutputCheck, AFailedSaveSaysWhyAndWhatToDoWithoutRoutineNames) {
  testutil::TempFolder dir;
  fs::create_directories(dir.File("rodir"));
  testutil::ReadOnlyScope lock(dir.File("rodir"));
  if (lock.Ok()) {
    const std::string f = dir.File("rodir/out.har");
    EXPECT_EQ(SaveFailureText(f, "Can't create file " + f + " [CreateLaheyFile] [WriteHarFile]"),
              "Cannot save file " + f + ": the folder " + dir.File("rodir") +
                  " is read-only.\nChoose another folder or name.");
  }
  // Where nothing is seen against the file, the writer's own reason.
  const std::string g = dir.File("out.har");
  EXPECT_EQ(SaveFailureText(g, "Cannot write file " + g + ": No space left on device [TxtClose]"),
            "Cannot save file " + g + ": No space left on device.\nChoose another folder or name.");
  // A refusal that names the file twice, the second time in how to put a
  // stopped save's backup back: the whole of it, after the first naming.
  const std::string marked = WriteAll(dir.File("marked.har"), "half written\n");
  const std::string backup = WriteAll(dir.File(".marked.har.kxsave-0123456789abcdef-2.bak"), "older\n");
  const std::string mark = backup + "\n6 1 13 2\n";
  if (::setxattr(marked.c_str(), "user.kxsave", mark.data(), mark.size(), 0) == 0) {
    for (const std::string& name : {marked, std::string("marked.har")}) {
      SCOPED_TRACE(name);
      InFolder in(dir.Path());
      UserFileWrite w;
      std::string refusal;
      ASSERT_FALSE(w.Begin(name, refusal));
      const std::string lead = "Cannot create file " + name + ": ";
      ASSERT_EQ(refusal.rfind(lead, 0), 0u) << refusal;
      ASSERT_NE(refusal.find("cp -- " + backup + " " + marked), std::string::npos) << refusal;
      std::string why = refusal.substr(lead.size());
      while (why.back() == '.') why.pop_back();
      EXPECT_EQ(SaveFailureText(name, refusal), "Cannot save file " + name + ": " + why + ".\nChoose another folder or name.");
      // A writer that names it again in its own words, with its routine's name.
      EXPECT_EQ(SaveFailureReason(name, "Can't create file: " + name + ": " + why + " [CreateLaheyFile]"), why);
      EXPECT_EQ(WordsAfterFileName(name, refusal), why);
    }
    // The backup gone, the file half written: how to take the mark off says
    // which package the tool comes with, and the whole of it is shown.
    fs::remove(backup);
    UserFileWrite w;
    std::string refusal;
    ASSERT_FALSE(w.Begin(marked, refusal));
    EXPECT_NE(refusal.find("setfattr -x user.kxsave " + marked + " (setfattr comes with the package attr)"),
              std::string::npos) << refusal;
    EXPECT_NE(SaveFailureText(marked, refusal).find("(setfattr comes with the package attr).\nChoose another"),
              std::string::npos);
  }
  EXPECT_EQ(WithoutRoutineNames("Can't create file x [CreateLaheyFile] [WriteHarFile]"), "Can't create file x");
  EXPECT_EQ(WithoutRoutineNames("value [1] of a[i] stays"), "value [1] of a[i] stays");
  EXPECT_EQ(WithoutRoutineNames("set [COM] of [REG_2] is empty"), "set [COM] of [REG_2] is empty");
}

// A reason that ends with a command to type takes no stop after it, which
// would be typed as part of the command's last word.
TEST(OutputCheck, AReasonEndingWithACommandTakesNoStopAfterIt) {
  const struct {
    const char* why;
    const char* sentence;
  } cases[] = {
      {"the disk is full", "the disk is full."},
      {"the folder is read-only.", "the folder is read-only."},
      {"type these commands, then try again:\n  cd -- /a\n  cp -p -- x.ini '.x.ini.kxown~' && mv -f -- '.x.ini.kxown~' x.ini",
       "type these commands, then try again:\n  cd -- /a\n  cp -p -- x.ini '.x.ini.kxown~' && mv -f -- '.x.ini.kxown~' x.ini"},
      {"  rm -- a", "  rm -- a"},
      {"see below\n one blank is no command", "see below\n one blank is no command."},
  };
  for (const auto& c : cases) EXPECT_EQ(AsSentence(c.why), c.sentence) << c.why;
  const std::string refusal = "Cannot create file /a/x.ini: " + SeveralNamesRefusal("/a/x.ini", 2);
  const std::string text = SaveFailureText("/a/x.ini", refusal);
  EXPECT_NE(text.find("mv -f -- '.x.ini.kxown~' x.ini\nChoose another folder or name."), std::string::npos) << text;
}

// Why a folder takes no new file, named in full whatever form the name has,
// and the true reason: read-only, or another user's folder.
TEST(OutputCheck, AFolderThatTakesNoFileIsNamedInFullWithItsReason) {
  testutil::TempFolder dir;
  fs::create_directories(dir.File("rodir"));
  fs::create_directories(dir.File("theirs"));
  ::chmod(dir.File("theirs").c_str(), 0755);
  ::chmod(dir.Path().c_str(), 0755);
  testutil::ReadOnlyScope lock(dir.File("rodir"));
  struct Cwd {
    fs::path was = fs::current_path();
    ~Cwd() { fs::current_path(was); }
  } cwd;
  if (lock.Ok()) {
    fs::current_path(dir.File("rodir"));
    EXPECT_EQ(UnwritableReason("out.har"), "the folder " + dir.File("rodir") + " is read-only");
    EXPECT_EQ(UnwritableReason("./sub/../out.har"), "the folder " + dir.File("rodir") + " is read-only");
    fs::current_path(cwd.was);
  }
  EXPECT_EQ(UnwritableReason(dir.File("none/out.har")), "the folder " + dir.File("none") + " does not exist");
  EXPECT_EQ(UnwritableReason(dir.File("out.har")), "");
  // Another user's folder, as that user sees it: a permission, not a read-only folder;
  // a file there the user may write is told as the save door tells it.
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  WriteAll(dir.File("theirs/open.txt"), "root's");
  ::chmod(dir.File("theirs/open.txt").c_str(), 0666);
  int pipeFd[2];
  ASSERT_EQ(::pipe(pipeFd), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFd[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    if (::chdir(dir.File("theirs").c_str()) != 0) ::_exit(4);
    const std::string why = UnwritableReason("out.har") + "\n" + OutputRefusalReason("out.har", {}, {}) + "\n" +
                            UnwritableReason("open.txt");
    (void)!::write(pipeFd[1], why.data(), why.size());
    ::_exit(0);
  }
  ::close(pipeFd[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string want = "you have no permission to write in the folder " + dir.File("theirs") + ", which belongs to root";
  EXPECT_EQ(got, want + "\n" + want + "\n" +
                     "its folder belongs to another user (root), who has not let you write in it, so no backup of the "
                     "file can be made beside it; save it under another name, or ask root to let you write in the "
                     "folder");
}

}  // namespace

}  // namespace KX_TEST_FILE
