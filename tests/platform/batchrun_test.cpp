#include "platform/batchrun.h"
#include "platform/stagedfile.h"
#include "platform/process.h"
#include "support/processes.h"
#include "support/savedoors.h"
#include "support/filesizelimit.h"
#include "support/readonly.h"
#include "support/smalldisk.h"
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace KX_TEST_FILE {

using namespace kx;

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// A line as a message may show it.
std::string Shown(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return s;
}

// A batch file's text run in this process, as kxcmd runs it, so that a
// file-size limit or a kill at the rename reaches it: its level and what it
// said on its error stream.
testutil::SaveRun RunInProcess(const std::string& text) {
  testutil::SaveRun r;
  BatchScript script;
  std::vector<std::string> errors;
  if (!ParseBatchScript(text, script, errors)) {
    ADD_FAILURE() << text << (errors.empty() ? "" : errors[0]);
    return r;
  }
  std::ostringstream out, err;
  r.exitCode = static_cast<int>(RunBatchScript(script, "/", out, err));
  r.said.push_back(err.str());
  return r;
}

class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "batchrunXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs the text as a batch file in dir_; keeps what it printed.
  long Run(const std::string& text) {
    WriteAll(dir_ / "job.bat", text);
    out_.str("");
    err_.str("");
    return RunBatchFile((dir_ / "job.bat").string(), dir_.string(), out_, err_);
  }

  // A stand-in program under the given name in folder.
  void Stub(const fs::path& folder, const std::string& name) {
    ASSERT_STRNE(KXSTUB_PATH, "");
    fs::create_directories(folder);
    fs::create_symlink(KXSTUB_PATH, folder / name);
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

// The names of the programs of the suite's runs that still work in folder.
std::vector<std::string> Holders(const fs::path& folder) {
  std::vector<std::string> names;
  for (const FolderHolder& h : ProcessesHoldingFolder(folder.string())) names.push_back(h.program);
  std::sort(names.begin(), names.end());
  return names;
}

// What the tests here wait for is a program's start or end.
template <class Pred>
bool WaitUntil(Pred done) {
  return testutil::PollUntil(done, testutil::kRunWaitMs);
}

// kxcmd's listings of folder while it runs the batch file job in it: each
// look through a folder ends with a getdents64 that finds nothing more. -1
// when strace cannot watch it.
int FolderListings(const fs::path& folder, const std::string& job) {
  const std::string strace = FindProgramFile("strace", {});
  if (strace.empty()) return -1;
  const fs::path log = folder / "listings.strace";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) == 0)
      ::execl(strace.c_str(), strace.c_str(), "-f", "-qq", "-y", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
              "trace=getdents64", "-o", log.c_str(), KXCMD_PATH, "/c", job.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream in(log);
  const std::string mark = "<" + fs::canonical(folder).string() + ">";
  int listings = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("getdents64(") != std::string::npos && line.find(mark) != std::string::npos &&
        line.size() > 5 && line.compare(line.size() - 5, 5, ") = 0") == 0)
      ++listings;
  in.close();
  fs::remove(log);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? listings : -2;
}

// Lines that write the files of one folder look through it once a run,
// however many lines and files: for what dead runs left there. Only a name
// not there as typed costs a look for it in other letters.
TEST_F(BatchRunTest, LinesWritingIntoAFolderLookThroughItOnceARun) {
  ASSERT_STRNE(KXCMD_PATH, "");
  for (int i = 0; i < 300; ++i) WriteAll(dir_ / ("f" + std::to_string(i) + ".dat"), "x");
  WriteAll(dir_ / "source.dat", "source\n");
  struct Case {
    const char* what;
    std::string lines;
    int listings;
  } cases[] = {
      {"50 lines onto files there as typed", "", 1},
      {"10 lines onto new names", "", 11},
  };
  for (int i = 0; i < 25; ++i) cases[0].lines += "echo line " + std::to_string(i) + " > out.txt\ncopy source.dat copy.dat\n";
  for (int i = 0; i < 10; ++i) cases[1].lines += "echo line > new" + std::to_string(i) + ".txt\n";
  WriteAll(dir_ / "out.txt", "older\n");
  WriteAll(dir_ / "copy.dat", "older\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(dir_ / "job.bat", c.lines);
    const int n = FolderListings(dir_, "job.bat");
    if (n == -1) GTEST_SKIP() << "no strace";
    EXPECT_EQ(n, c.listings);
  }
  EXPECT_EQ(ReadAll(dir_ / "out.txt"), "line 24 \n");
  EXPECT_EQ(ReadAll(dir_ / "copy.dat"), "source\n");
  EXPECT_EQ(ReadAll(dir_ / "new9.txt"), "line \n");
}

// A batch run started as the programs start theirs (the runner leading a
// group of its own), by a starter that is then killed outright: the runner,
// the program it runs and what that program started in turn all end, and
// the batch's next line never runs. The starter is no descendant of the
// test, so that the run is seen as a stranger's.
TEST_F(BatchRunTest, ARunEndsWithItsStarterHoweverItEnds) {
  ASSERT_STRNE(KXCMD_PATH, "");
  const std::string sh = FindProgramFile("sh", {}), sleeper = FindProgramFile("sleep", {});
  ASSERT_FALSE(sh.empty());
  ASSERT_FALSE(sleeper.empty());
  WriteAll(dir_ / "job.bat", "\"" + sh + "\" -c \"'" + sleeper + "' 300 & wait\"\necho late > late.txt\n");
  const pid_t starter = testutil::StartInStranger([&] {
    ChildProcess child;
    int err = 0;
    SpawnChild(ChildKind::Computation, std::string(KXCMD_PATH), {KXCMD_PATH, "/c", (dir_ / "job.bat").string()}, dir_.string(), child, err, true);
  });
  ASSERT_GT(starter, 0);
  std::vector<std::string> running{"kxcmd", fs::canonical(sh).filename().string(),
                                   fs::canonical(sleeper).filename().string()};
  std::sort(running.begin(), running.end());
  const bool started = WaitUntil([&] { return Holders(dir_) == running; });
  ::kill(starter, SIGKILL);
  EXPECT_TRUE(started) << ::testing::PrintToString(Holders(dir_));
  EXPECT_TRUE(WaitUntil([&] { return Holders(dir_).empty(); })) << ::testing::PrintToString(Holders(dir_));
  for (const FolderHolder& h : ProcessesHoldingFolder(dir_.string())) ::kill(h.pid, SIGKILL);
  EXPECT_FALSE(fs::exists(dir_ / "late.txt"));
}

// A child started from a thread that ends lives on while its starter does:
// the death signal follows the thread that forked, and that is the
// launcher's own, not the caller's.
TEST_F(BatchRunTest, AChildOutlivesTheThreadThatAskedForIt) {
  const std::string sleeper = FindProgramFile("sleep", {});
  ChildProcess child;
  int err = 0;
  bool ok = false;
  std::thread([&] { ok = SpawnChild(ChildKind::Computation, sleeper, {sleeper, "300"}, dir_.string(), child, err); }).join();
  ASSERT_TRUE(ok) << err;
  // A fresh start and end of another child: by then a signal sent at the
  // thread's end would have arrived.
  ChildProcess quick;
  ASSERT_TRUE(SpawnChild(ChildKind::Computation, FindProgramFile("true", {}), {"true"}, "", quick, err));
  EXPECT_EQ(WaitChild(quick.handle), 0);
  EXPECT_FALSE(ChildHasEnded(child.handle));
  ::kill(child.pid, SIGKILL);
  EXPECT_EQ(WaitChild(child.handle), 128 + SIGKILL);
}

TEST(BatchParse, UnderstoodStatements) {
  const std::string text =
      "REM a comment\r\n"
      "\n"
      ":Start\n"
      "GoTo start\n"
      "if exist \"my file.txt\" goto start\n"
      "IF ERRORLEVEL 3 goto :start\n"
      "del \"a b\\*.log\"\n"
      "copy a.txt \"b c.txt\"\n"
      "copy \"main log.log\"+prog.log\n"
      "echo **** Is it open in some other program ?  >> main.log\n"
      "echo error while Ulvo run >Ulvo.flg\n"
      "cd \"/tmp/a b\"\n"
      "C:\n"
      "\"/opt/my progs/prog.exe\" -sti in.sti -lon \"x y.log\"\n"
      "prog -sti Ulvorpt.sti >rpt.log\n";
  BatchScript s;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseBatchScript(text, s, errors)) << (errors.empty() ? "" : errors[0]);
  ASSERT_EQ(s.statements.size(), 15u);
  const auto& v = s.statements;
  EXPECT_EQ(v[0].op, BatchOp::Comment);
  EXPECT_EQ(v[2].op, BatchOp::Label);
  EXPECT_EQ(v[3].op, BatchOp::Goto);
  EXPECT_EQ(v[4].op, BatchOp::IfExistGoto);
  EXPECT_EQ(v[4].a, "my file.txt");
  EXPECT_EQ(v[5].op, BatchOp::IfErrorlevelGoto);
  EXPECT_EQ(v[5].level, 3);
  EXPECT_EQ(v[5].b, "start");
  EXPECT_EQ(v[6].op, BatchOp::Del);
  EXPECT_EQ(v[7].op, BatchOp::Copy);
  EXPECT_EQ(v[7].b, "b c.txt");
  EXPECT_EQ(v[8].op, BatchOp::CopyAppend);
  EXPECT_EQ(v[8].a, "main log.log");
  EXPECT_EQ(v[8].b, "prog.log");
  EXPECT_EQ(v[9].op, BatchOp::Echo);
  EXPECT_EQ(v[9].a, "**** Is it open in some other program ?  ");
  EXPECT_TRUE(v[9].append);
  EXPECT_EQ(v[10].a, "error while Ulvo run ");
  EXPECT_EQ(v[10].redirect, "Ulvo.flg");
  EXPECT_FALSE(v[10].append);
  EXPECT_EQ(v[11].a, "/tmp/a b");
  EXPECT_EQ(v[12].op, BatchOp::Drive);
  EXPECT_EQ(v[13].op, BatchOp::Program);
  EXPECT_EQ(v[13].a, "/opt/my progs/prog.exe");
  EXPECT_EQ(v[13].args, (std::vector<std::string>{"-sti", "in.sti", "-lon", "x y.log"}));
  EXPECT_EQ(v[14].redirect, "rpt.log");
  EXPECT_EQ(v[14].line, 15);
}

TEST(BatchParse, RefusesEveryOtherLineWithItsNumber) {
  const char* bad[] = {
      "set X=1",          "echo %PATH% > x",     "dir",
      "@echo off",        "echo off",            "echo",
      "if a==b goto a", "del a b",
      "copy a+b c",       "copy a",              "goto",
      "call other.bat",   "prog 2> err.txt",     "prog > out.txt extra",
      "echo a | more",    "cd \"unclosed",       "prog & other",
      "echo>x.txt",       "copy *.log x",        "del dir*/x.log",
      "goto a b",         "if errorlevel x goto a", "echo.",           "echo OFF > x.txt",
      "cd..",             "copy/b a b",          "copy a.txt /b",
      "copy /A a.txt",    "copy a+b+c",          "copy /b a+b",
      "(echo a)",         "(prog",               "prog)",
      "=prog a",          ";prog",               "prog,x a",
  };
  for (const char* line : bad) {
    BatchScript s;
    std::vector<std::string> errors;
    std::string text = std::string(":a\nREM fine\n") + line + "\n";
    EXPECT_FALSE(ParseBatchScript(text, s, errors)) << line;
    ASSERT_EQ(errors.size(), 1u) << line;
    EXPECT_EQ(errors[0].rfind("line 3: ", 0), 0u) << errors[0];
  }
}

TEST(BatchParse, GotoToAnUndefinedLabelIsRefused) {
  BatchScript s;
  std::vector<std::string> errors;
  EXPECT_FALSE(ParseBatchScript(":here\ngoto here\nif exist x goto nowhere\n", s, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "line 3: label \"nowhere\" is not defined");
}

TEST(BatchArgs, WindowsQuotingRules) {
  EXPECT_EQ(SplitBatchArgs("  -sti  \"a b.sti\" -lon x"),
            (std::vector<std::string>{"-sti", "a b.sti", "-lon", "x"}));
  EXPECT_EQ(SplitBatchArgs(R"(a\\b "c\"d" e\\\"f)"),
            (std::vector<std::string>{R"(a\\b)", "c\"d", "e\\\"f"}));
  EXPECT_EQ(SplitBatchArgs("\"\""), (std::vector<std::string>{""}));
  EXPECT_TRUE(SplitBatchArgs("   ").empty());
}

TEST_F(BatchRunTest, EchoKeepsTheTextAsWritten) {
  EXPECT_EQ(Run("echo row > s0.sti\n"
                "echo   ! >> s0.sti\n"
                "echo error while \"x\" >flag.flg\n"
                "echo \"100%\" >> s0.sti\n"
                "echo to the console\n"),
            0);
  EXPECT_EQ(ReadAll(dir_ / "s0.sti"), "row \n  ! \n\"100%\" \n");
  EXPECT_EQ(ReadAll(dir_ / "flag.flg"), "error while \"x\" \n");
  EXPECT_EQ(out_.str(), "to the console\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(BatchRunTest, DelMatchesWildcardsAndIsSilentWhenNothingMatches) {
  fs::create_directories(dir_ / "save dir" / "sim.sub");
  for (const char* n : {"sim.sl4", "SIM.LOG", "sim2.sl4", "other.sl4", "a%b%"})
    WriteAll(dir_ / "save dir" / n, "x");
  WriteAll(dir_ / "Keep.txt", "x");
  EXPECT_EQ(Run("del \"save dir/sim.*\"\n"
                "del nothing.here\n"
                "del \"no folder/*.x\"\n"
                "del keep.TXT\n"
                "del \"save dir/a%b%\"\n"),
            0);
  EXPECT_EQ(err_.str(), "");
  EXPECT_FALSE(fs::exists(dir_ / "save dir" / "sim.sl4"));
  EXPECT_FALSE(fs::exists(dir_ / "save dir" / "SIM.LOG"));
  EXPECT_TRUE(fs::exists(dir_ / "save dir" / "sim2.sl4"));
  EXPECT_TRUE(fs::exists(dir_ / "save dir" / "other.sl4"));
  EXPECT_TRUE(fs::is_directory(dir_ / "save dir" / "sim.sub"));  // folders are never deleted
  EXPECT_FALSE(fs::exists(dir_ / "Keep.txt"));                    // found whatever its case
  EXPECT_FALSE(fs::exists(dir_ / "save dir" / "a%b%"));           // quoted: no expansion
}

TEST_F(BatchRunTest, CopyToFileToFolderAndAppend) {
  WriteAll(dir_ / "a.txt", "alpha\n");
  WriteAll(dir_ / "main.log", "main\n");
  WriteAll(dir_ / "prog log.log", "prog\n");
  fs::create_directories(dir_ / "Save Sims");
  EXPECT_EQ(Run("copy a.txt b.txt\n"
                "copy a.txt \"Save Sims\"\n"
                "copy main.log+\"prog log.log\"\n"),
            0);
  EXPECT_EQ(ReadAll(dir_ / "b.txt"), "alpha\n");
  EXPECT_EQ(ReadAll(dir_ / "Save Sims" / "a.txt"), "alpha\n");
  EXPECT_EQ(ReadAll(dir_ / "main.log"), "main\nprog\n");
  EXPECT_EQ(ReadAll(dir_ / "prog log.log"), "prog\n");
}

TEST_F(BatchRunTest, CdChangesTheFolderOfLaterLines) {
  fs::create_directories(dir_ / "work dir");
  EXPECT_EQ(Run("C:\ncd \"work dir\"\necho here > where.txt\ncd ..\necho up > where.txt\n"), 0);
  EXPECT_EQ(ReadAll(dir_ / "work dir" / "where.txt"), "here \n");
  EXPECT_EQ(ReadAll(dir_ / "where.txt"), "up \n");
}

TEST_F(BatchRunTest, FailedInternalCommandSetsLevelOneAndGoesOn) {
  EXPECT_EQ(Run("copy missing.txt b.txt\n"
                "if errorlevel 1 goto failed\n"
                "echo not reached > r.txt\n"
                ":failed\n"
                "echo reached > r.txt\n"
                "cd \"no such folder\"\n"),
            1);
  EXPECT_EQ(ReadAll(dir_ / "r.txt"), "reached \n");
  EXPECT_NE(err_.str().find("kxcmd: line 1: "), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("kxcmd: line 6: "), std::string::npos) << err_.str();
}

// A file a line cannot write is named with the system's reason, so that
// whoever reads the run's messages knows what to mend.
TEST_F(BatchRunTest, AFileALineCannotWriteIsNamedWithTheReason) {
  WriteAll(dir_ / "a.txt", "alpha\n");
  fs::create_directories(dir_ / "taken" / "a.txt");
  const struct {
    const char* line;
    std::string said;
  } cases[] = {
      {"copy a.txt nofolder/b.txt", "Cannot create file " + (dir_ / "nofolder" / "b.txt").string() +
                                          ": its folder does not exist"},
      {"copy a.txt taken", "Cannot create file " + (dir_ / "taken" / "a.txt").string() + ": it is a folder"},
      {"echo x > taken", "Cannot create file " + (dir_ / "taken").string() + ": it is a folder"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(std::string(c.line) + "\n"), 1) << c.line;
    EXPECT_EQ(err_.str(), "kxcmd: line 1: " + c.said + "\n") << c.line;
  }
}

TEST_F(BatchRunTest, GotoFindsLabelsWhateverTheirCase) {
  EXPECT_EQ(Run("goto Skip\necho no > x.txt\n:SKIP\nif exist x.txt goto end\necho yes > y.txt\n:end\n"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "x.txt"));
  EXPECT_TRUE(fs::exists(dir_ / "y.txt"));
}

TEST_F(BatchRunTest, FileWithAnUnknownLineRunsNothing) {
  EXPECT_EQ(Run("echo first > first.txt\nset X=1\n"), 1);
  EXPECT_FALSE(fs::exists(dir_ / "first.txt"));
  EXPECT_NE(err_.str().find("line 2: "), std::string::npos);
  EXPECT_NE(err_.str().find("was not run"), std::string::npos);
}

TEST_F(BatchRunTest, LineInBracketsIsRefusedBeforeAnythingRuns) {
  EXPECT_EQ(Run("echo first > first.txt\n(echo a)\n"), 1);
  EXPECT_FALSE(fs::exists(dir_ / "first.txt"));
  EXPECT_NE(err_.str().find("line 2: "), std::string::npos) << err_.str();
}

TEST_F(BatchRunTest, ByteOrderMarkDoesNotHideTheFirstLine) {
  fs::create_directories(dir_ / "sub");
  EXPECT_EQ(Run("\xEF\xBB\xBF" "cd sub\necho here > where.txt\n"), 0) << err_.str();
  EXPECT_EQ(ReadAll(dir_ / "sub" / "where.txt"), "here \n");
  EXPECT_FALSE(fs::exists(dir_ / "where.txt"));
}

TEST_F(BatchRunTest, MarksAndControlCharactersInTheFirstWordRunNothing) {
  // Each would make its line a program line; earlier lines must not run.
  fs::create_directories(dir_ / "sub");
  const std::string cases[] = {
      "\xEF\xBB\xBF\xEF\xBB\xBF" "cd sub\n",  // a doubled mark: the second is not the file's
      "echo x > a.txt\n\xEF\xBB\xBF" "cd sub\n",
      std::string("cd\0 sub\n", 8),
      std::string("echo x > a\0.txt\n", 17),
      "\x1A" "cd sub\n",
      "cd sub\n\x1A\n",
      "rem\x01 x\n",
      "\"pro\x1Ag\" a\n",  // quoted
      "\"\xEF\xBB\xBF" "prog\"\n",
  };
  for (const std::string& first : cases) {
    SCOPED_TRACE(Shown(first));
    EXPECT_EQ(Run(first + "echo here > where.txt\n"), 1);
    EXPECT_FALSE(fs::exists(dir_ / "where.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "sub" / "where.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "a.txt"));
    EXPECT_NE(err_.str().find("was not run"), std::string::npos) << err_.str();
    // The refusal shows the line without its control characters.
    EXPECT_EQ(err_.str().find('\0'), std::string::npos);
    EXPECT_EQ(err_.str().find('\x1A'), std::string::npos);
  }
}

TEST_F(BatchRunTest, ALineThatLooksLikeCdButIsNotOneRunsNothing) {
  // Characters that show as blanks or as nothing make the word a program's
  // name; every such file is refused before any line of it runs.
  fs::create_directories(dir_ / "sub");
  const std::string cases[] = {
      "\xC2\xA0" "cd sub\n",            // no-break space before cd
      "\xE2\x80\x8B" "cd sub\n",        // zero-width space
      "\xE2\x80\x8D" "cd sub\n",        // zero-width joiner
      "\xE2\x81\xA0" "cd sub\n",        // word joiner
      "\xE3\x80\x80" "cd sub\n",        // ideographic space
      "\xE2\x80\x8E" "cd sub\n",        // left-to-right mark
      "\xC2\xAD" "cd sub\n",            // soft hyphen
      "\xA0" "cd sub\n",                // Latin-1 no-break space
      "c\xE2\x80\x8B" "d sub\n",        // inside the word
      "cd\xC2\xA0sub\n",                // in place of the blank
      "echo x > a.txt\n  \xE2\x80\x8B" "cd sub\n",
      "\"\xE2\x80\x8B" "cd\" sub\n",    // quoted
  };
  for (const std::string& first : cases) {
    SCOPED_TRACE(Shown(first));
    EXPECT_EQ(Run(first + "echo here > where.txt\n"), 1);
    EXPECT_FALSE(fs::exists(dir_ / "where.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "sub" / "where.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "a.txt"));
    EXPECT_NE(err_.str().find("invisible or no-break space character in the first word"), std::string::npos)
        << err_.str();
    EXPECT_NE(err_.str().find("was not run"), std::string::npos) << err_.str();
  }
  // Letters beyond ASCII are no such characters: a program of that name is looked for.
  EXPECT_EQ(Run("pr\xC3\xB3gram\n"), kBatchNotFoundLevel);
}

TEST_F(BatchRunTest, AFailedCdStopsTheFileBeforeAnyLaterLine) {
  fs::create_directories(dir_ / "sub");
  // cd /d changes folder as cmd's does.
  EXPECT_EQ(Run("cd /d sub\necho here > where.txt\n"), 0) << err_.str();
  EXPECT_EQ(ReadAll(dir_ / "sub" / "where.txt"), "here \n");
  fs::remove(dir_ / "sub" / "where.txt");
  EXPECT_EQ(Run("cd /D \"sub\"\necho here > where.txt\n"), 0) << err_.str();
  EXPECT_EQ(ReadAll(dir_ / "sub" / "where.txt"), "here \n");
  fs::remove(dir_ / "sub" / "where.txt");
  const std::string cases[] = {
      "cd nosuch\n",
      "cd /d nosuch\n",
      "cd \xC2\xA0sub\n",   // the folder's name with a no-break space in front
      "cd sub\xE2\x80\x8B\n",
      "cd sub/where.txt\n",
      "cd \"no such folder\"\n",
  };
  for (const std::string& cd : cases) {
    SCOPED_TRACE(Shown(cd));
    EXPECT_EQ(Run("echo first > first.txt\n" + cd + "echo here > where.txt\ndel first.txt\n"), 1);
    EXPECT_TRUE(fs::exists(dir_ / "first.txt"));  // lines before it ran
    EXPECT_FALSE(fs::exists(dir_ / "where.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "sub" / "where.txt"));
    EXPECT_NE(err_.str().find("kxcmd: line 2: The system cannot find the path specified"), std::string::npos)
        << err_.str();
    EXPECT_NE(err_.str().find("kxcmd: line 2: the lines after it were not run"), std::string::npos);
    fs::remove(dir_ / "first.txt");
  }
}

TEST_F(BatchRunTest, CopyNeverWritesThroughAPlantedTemporary) {
  WriteAll(dir_ / "a.txt", "alpha\n");
  const fs::path outside = dir_ / "outside.txt";
  WriteAll(outside, "keep me\n");
  fs::create_directories(dir_ / "work");
  // Links under every name the copy may take for its temporary.
  const std::string stem = fs::path(SaveTempStem("out.dat")).filename().string();
  for (const std::string& n : {stem + "1.tmp", stem + "2.tmp"})
    fs::create_symlink(outside, dir_ / "work" / n);
  EXPECT_EQ(Run("copy a.txt work/out.dat\n"), 0) << err_.str();
  EXPECT_EQ(ReadAll(dir_ / "work" / "out.dat"), "alpha\n");
  EXPECT_EQ(ReadAll(outside), "keep me\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "work" / (stem + "1.tmp")));
}

TEST_F(BatchRunTest, CopyRemovesTheTemporaryOfAKilledCopy) {
  WriteAll(dir_ / "a.txt", "alpha\n");
  // Killed copies' temporaries, of this file and of another in the folder.
  const std::string left[] = {".out.dat.kxsave-0123456789abcdef-3.tmp", ".other.kxsave-fedcba9876543210-1.tmp"};
  for (const std::string& n : left) WriteAll(dir_ / n, "half");
  // A running copy holds its temporary locked.
  const fs::path running = dir_ / ".out.dat.kxsave-0123456789abcdef-1.tmp";
  WriteAll(running, "a live copy's");
  const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  fs::create_symlink(dir_ / "a.txt", dir_ / ".out.dat.kxsave-0123456789abcdef-4.tmp");
  // Files of the user's named as temporaries of earlier versions were.
  const std::string users[] = {"out.dat.kxcmd-1.tmp", "out.dat.kxcmd-12-3.tmp", ".out.dat.kxsave-1.tmp"};
  for (const std::string& n : users) WriteAll(dir_ / n, "the user's");
  EXPECT_EQ(Run("copy a.txt out.dat\n"), 0) << err_.str();
  ::close(held);
  EXPECT_EQ(ReadAll(dir_ / "out.dat"), "alpha\n");
  for (const std::string& n : left) EXPECT_FALSE(fs::exists(dir_ / n)) << n;
  for (const std::string& n : users) EXPECT_EQ(ReadAll(dir_ / n), "the user's") << n;
  // What a running copy still writes, and links, stay.
  EXPECT_EQ(ReadAll(running), "a live copy's");
  EXPECT_TRUE(fs::is_symlink(dir_ / ".out.dat.kxsave-0123456789abcdef-4.tmp"));
  EXPECT_EQ(ReadAll(dir_ / "a.txt"), "alpha\n");
}

TEST_F(BatchRunTest, ErrorLevelIsTheLastProgramsExitCode) {
  Stub(dir_, "prog");
  WriteAll(dir_ / "fail3.sti", "exit\n3\n");
  WriteAll(dir_ / "ok.sti", "out\nok.out\n");
  WriteAll(dir_ / "kill.sti", "kill\n");
  // A successful internal command keeps the program's level.
  EXPECT_EQ(Run("PROG.EXE -sti fail3.sti -lon p.log\necho x > x.txt\n"), 3);
  EXPECT_EQ(Run("prog -sti fail3.sti -lon p.log\n"
                "if errorlevel 4 goto four\n"
                "if errorlevel 3 goto three\n"
                ":four\necho four > which.txt\ngoto end\n"
                ":three\necho three > which.txt\n"
                ":end\n"),
            3);
  EXPECT_EQ(ReadAll(dir_ / "which.txt"), "three \n");
  EXPECT_EQ(Run("prog -sti fail3.sti -lon p.log\nprog -sti ok.sti -lon p.log\n"), 0);
  EXPECT_TRUE(fs::exists(dir_ / "ok.out"));
  // A program killed by a signal never reads as success.
  EXPECT_EQ(Run("prog -sti kill.sti -lon p.log\n"), 128 + 15);
}

TEST_F(BatchRunTest, ProgramOutputRedirection) {
  Stub(dir_, "prog");
  WriteAll(dir_ / "say.sti", "echo\nhello there\n");
  EXPECT_EQ(Run("prog -sti say.sti >rpt.log\nprog -sti say.sti >> rpt.log\n"), 0);
  EXPECT_EQ(ReadAll(dir_ / "rpt.log"), "hello there\nprog started\nhello there\nprog started\n");
}

// A program that a signal ends says nothing of it itself: the line says so,
// and the level is 128 and the signal's number.
TEST_F(BatchRunTest, AProgramEndedByASignalIsSaidToBe) {
  const fs::path prog = dir_ / "selfkill";
  WriteAll(prog, "#!/bin/sh\nkill -9 $$\n");
  fs::permissions(prog, fs::perms(0755));
  EXPECT_EQ(Run(prog.string() + "\necho after\n"), 128 + 9);
  EXPECT_NE(err_.str().find("kxcmd: line 1: " + prog.string() + " was ended by signal 9 (Killed)\n"),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(out_.str(), "after\n");
}

// A line never writes over one of the suite's programs, into their help or
// over a file the programs read in their folder (the colour scheme, a
// settings file not made yet), whichever statement writes and whatever name
// reaches the file (its own, a link, a second name, a linked or bound folder,
// other letters, "./"); the other files of their folder are ordinary
// results, and a folder of the
// user's is no program folder for holding a link to a program, a copy of one
// or a script named like one. A folder Morlane has run from (its lock there)
// is a program folder though ZKDIR names another, by every name of the
// folder; a second name of its file in another folder tells nothing of it.
TEST_F(BatchRunTest, NoLineWritesOverTheSuitesPrograms) {
  const fs::path progs = dir_ / "zk", results = dir_ / "results", scratch = dir_ / "scratch",
                 morlane = dir_ / "morlane-copy";
  for (const fs::path& d : {progs / "dravik.chm", results, scratch, morlane}) fs::create_directories(d);
  const std::string program = "#!/bin/sh\necho program\n";
  for (const fs::path& f :
       {progs / "orvane", progs / "pemrickwa", results / "tolva", results / "kxcmd", morlane / "tolva"}) {
    WriteAll(f, program);
    fs::permissions(f, fs::perms(0755));
  }
  fs::create_symlink(progs / "orvane", results / "dravik");
  WriteAll(progs / "dravik.chm" / "index.htm", "<p>help</p>\n");
  WriteAll(progs / "kald-an.txt", "scheme\n");
  WriteAll(morlane / "kald-an.txt", "scheme\n");
  WriteAll(morlane / ".morlane.lock", "");
  WriteAll(dir_ / "a.txt", "a\n");
  WriteAll(dir_ / "say.sti", "echo\nhello there\n");
  Stub(dir_, "prog");
  testutil::ScopedEnv env;
  env.Set("ZKDIR", progs.string());
  const std::string a = (dir_ / "a.txt").string(), sti = (dir_ / "say.sti").string(),
                    prog = (dir_ / "prog").string();
  const struct {
    std::string form;  // the line, "@" standing for the file written
  } forms[] = {{"echo hi > @"}, {"echo hi >> @"}, {"copy " + a + " @"}, {"copy @+" + a},
               {prog + " -sti " + sti + " > @"}, {prog + " -sti " + sti + " >> @"}};
  const struct {
    std::string what;
    fs::path file;
    bool refused;
    bool byHardLink = true;
  } kinds[] = {
      {"a program of the package folder", progs / "orvane", true},
      {"a companion program there", progs / "pemrickwa", true},
      {"a help file", progs / "dravik.chm" / "index.htm", true},
      {"a new name in the help folder", progs / "dravik.chm" / "analysis.htm", true},
      {"a link in a results folder to a program", results / "dravik", true},
      {"the colour scheme the programs read there", progs / "kald-an.txt", true},
      {"Morlane's settings there, not made yet", progs / "Morlane.ini", true},
      {"a new name in the package folder", progs / "result.txt", false},
      {"a new name in a folder with a link to a program", results / "out.txt", false},
      {"a copy of a program in the user's folder", results / "kxcmd", false},
      {"a user's script named like a program", results / "tolva", false},
      {"a program in a folder Morlane has run from", morlane / "tolva", true, false},
      {"the colour scheme there", morlane / "kald-an.txt", true, false},
      {"Morlane's settings there", morlane / "Morlane.ini", true, false},
      {"a new name there", morlane / "result.txt", false, false},
  };
  std::vector<std::unique_ptr<testutil::BindMount>> binds;
  std::string skipped;
  for (const auto& k : kinds) {
    const bool existed = fs::exists(k.file);
    const std::string before = existed ? ReadAll(k.file) : "";
    for (const testutil::WayIn& w : testutil::WaysIn(k.file.string(), scratch.string(), binds, skipped)) {
      if (!k.byHardLink && w.way == "hard link") continue;
      for (const auto& f : forms) {
        std::string line = f.form;
        line.replace(line.find('@'), 1, w.name);
        SCOPED_TRACE(k.what + ", " + w.way + ": " + line);
        const long level = Run((w.from.empty() ? "" : "cd " + w.from + "\n") + line + "\n");
        if (k.refused) {
          EXPECT_EQ(level, 1);
          EXPECT_NE(err_.str().find("holds the suite's programs, which a result must never replace"),
                    std::string::npos) << err_.str();
          EXPECT_EQ(existed ? ReadAll(k.file) : std::string(), before);
          EXPECT_EQ(fs::exists(k.file), existed);
        } else {
          EXPECT_EQ(level, 0) << err_.str();
        }
      }
    }
  }
  binds.clear();
  if (!skipped.empty()) std::printf("bound folders skipped: %s\n", skipped.c_str());
  EXPECT_EQ(ReadAll(progs / "orvane"), program);
  EXPECT_EQ(ReadAll(progs / "pemrickwa"), program);
  EXPECT_EQ(ReadAll(progs / "dravik.chm" / "index.htm"), "<p>help</p>\n");
  EXPECT_EQ(ReadAll(progs / "kald-an.txt"), "scheme\n");
  EXPECT_EQ(ReadAll(morlane / "kald-an.txt"), "scheme\n");
  EXPECT_EQ(ReadAll(morlane / "tolva"), program);
}

TEST_F(BatchRunTest, ProgramFoundInFolderPackageFolderAndPath) {
  Stub(dir_ / "my progs", "dexelta");
  Stub(dir_ / "zk", "Kembir");
  Stub(dir_ / "bin", "tolva");
  WriteAll(dir_ / "ok.sti", "rpt\nr.rpt\n");
  const char* oldZk = getenv("ZKDIR");
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("ZKDIR", (dir_ / "zk").c_str(), 1);
  setenv("PATH", ((dir_ / "bin").string() + ":" + oldPath).c_str(), 1);
  EXPECT_EQ(FindBatchProgram("\"x\"", dir_.string()), "");
  EXPECT_EQ(FindBatchProgram((dir_ / "my progs" / "DEXELTA.EXE").string(), "/"),
            (dir_ / "my progs" / "dexelta").string());
  EXPECT_EQ(FindBatchProgram("kembir.exe", dir_.string()), (dir_ / "zk" / "Kembir").string());
  EXPECT_EQ(FindBatchProgram("TOLVA.EXE", dir_.string()), (dir_ / "bin" / "tolva").string());
  EXPECT_EQ(FindBatchProgram("my progs/dexelta.exe", dir_.string()),
            (dir_ / "my progs" / "dexelta").string());
  EXPECT_EQ(Run("\"my progs/dexelta.exe\" -sti ok.sti -lon d.log\nkembir.exe -sti ok.sti -lon k.log\n"), 0);
  EXPECT_TRUE(fs::exists(dir_ / "d.log"));
  EXPECT_TRUE(fs::exists(dir_ / "k.log"));
  EXPECT_EQ(ReadAll(dir_ / "r.rpt"), "[Result]\nStatus = ok\n");
  if (oldZk) setenv("ZKDIR", oldZk, 1); else unsetenv("ZKDIR");
  setenv("PATH", oldPath.c_str(), 1);
}

// A program that is not there, or a name there that is no program to run:
// level 9009, and the line says which and why.
TEST_F(BatchRunTest, MissingProgramGivesLevel9009) {
  WriteAll(dir_ / "plain.sh", "echo hi\n");
  WriteAll(dir_ / "with bash.sh", "#!/bin/bash -e\necho hi\n");
  WriteAll(dir_ / "compiled", "\x7f" "ELF\x02\x01\x01");
  fs::create_directories(dir_ / "tools");
  const struct {
    const char* line;
    std::string said;
  } cases[] = {
      {"nosuchprogram.exe -sti x.sti", "'nosuchprogram.exe' is not recognized"},
      {"plain.sh", "'plain.sh' cannot be run: " + (dir_ / "plain.sh").string() +
                       " has no permission to run (chmod +x it, or name its interpreter first: sh plain.sh)."},
      {"\"with bash.sh\"", "'with bash.sh' cannot be run: " + (dir_ / "with bash.sh").string() +
                               " has no permission to run (chmod +x it, or name its interpreter first: /bin/bash -e "
                               "'with bash.sh')."},
      {"./compiled", "'./compiled' cannot be run: " + (dir_ / "compiled").string() +
                         " has no permission to run (chmod +x it)."},
      {"./tools", "'./tools' cannot be run: " + (dir_ / "tools").string() + " is a folder."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    err_.str("");
    EXPECT_EQ(Run(std::string(c.line) + "\n"), kBatchNotFoundLevel);
    EXPECT_NE(err_.str().find(c.said), std::string::npos) << err_.str();
  }
  // A script whose interpreter is not there: named, not the script.
  WriteAll(dir_ / "lost.sh", "#!/no/such/interpreter\necho hi\n");
  fs::permissions(dir_ / "lost.sh", fs::perms::owner_all);
  err_.str("");
  EXPECT_NE(Run("./lost.sh\n"), 0);
  EXPECT_NE(err_.str().find("could not start " + (dir_ / "lost.sh").string() +
                            ": the interpreter its first line names, /no/such/interpreter, is not there"),
            std::string::npos)
      << err_.str();
}

TEST_F(BatchRunTest, KxcmdCommandLine) {
  WriteAll(dir_ / "ok.bat", "echo fine > " + (dir_ / "fine.txt").string() + "\n");
  std::ostringstream out, err;
  EXPECT_EQ(KxcmdMain({"/e:2000", "/c", (dir_ / "ok.bat").string()}, out, err), 0);
  EXPECT_EQ(ReadAll(dir_ / "fine.txt"), "fine \n");
  EXPECT_EQ(KxcmdMain({"/C", (dir_ / "ok.bat").string()}, out, err), 0);
  EXPECT_EQ(KxcmdMain({"/c"}, out, err), 1);
  EXPECT_EQ(KxcmdMain({"/k", (dir_ / "ok.bat").string()}, out, err), 1);
  EXPECT_EQ(KxcmdMain({"/c", (dir_ / "absent.bat").string()}, out, err), 1);
  EXPECT_NE(err.str().find("usage"), std::string::npos);
}

TEST_F(BatchRunTest, NamesBeyondLatin1InBatchLines) {
  // Folder and file names in the system's bytes (UTF-8) in every kind of line
  // that names a file: cd, a program's -sti and -lon, redirection, copy,
  // if exist and del; and the batch file itself in such a folder.
  struct C {
    const char* folder;
    const char* file;
  } cases[] = {{"Mod\xC3\xA8les \xC3\xA9t\xC3\xA9", "entr\xC3\xA9" "e"},
               {"Gr\xC3\xB6\xC3\x9F" "e\xE2\x82\xAC", "co\xC3\xBBt\xE2\x82\xAC"},
               {"\xE6\xA8\xA1\xE5\x9E\x8B", "\xE7\xBB\x93\xE6\x9E\x9C"}};
  for (const C& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path sub = dir_ / c.folder;
    const std::string f = c.file;
    Stub(sub, "prog");
    WriteAll(sub / (f + ".sti"), "rpt\n" + f + ".rpt\necho\n" + f + "\n");
    const std::string job = "cd \"" + sub.string() + "\"\n" +
                            "prog -sti " + f + ".sti -lon \"" + f + " log.log\" > " + f + ".txt\n" +
                            "copy " + f + ".txt \"" + f + " copy.txt\"\n" +
                            "if not exist \"" + f + " copy.txt\" goto bad\n" +
                            "del " + f + ".rpt\n" + "echo done > " + f + ".end\n:bad\n";
    WriteAll(sub / (f + ".bat"), job);
    std::ostringstream out, err;
    EXPECT_EQ(RunBatchFile((sub / (f + ".bat")).string(), dir_.string(), out, err), 0) << err.str();
    EXPECT_TRUE(fs::exists(sub / (f + " log.log")));
    EXPECT_EQ(ReadAll(sub / (f + ".txt")), f + "\nprog started\n");
    EXPECT_EQ(ReadAll(sub / (f + " copy.txt")), f + "\nprog started\n");
    EXPECT_FALSE(fs::exists(sub / (f + ".rpt")));
    EXPECT_EQ(ReadAll(sub / (f + ".end")), "done \n");
    // kxcmd's own command line names the batch file in the same bytes.
    fs::remove(sub / (f + ".end"));
    EXPECT_EQ(KxcmdMain({"/c", (sub / (f + ".bat")).string()}, out, err), 0) << err.str();
    EXPECT_TRUE(fs::exists(sub / (f + ".end")));
  }
}

TEST_F(BatchRunTest, IfNotExistJumpsWhenTheFileIsMissing) {
  WriteAll(dir_ / "Kept.HR4", "x");
  EXPECT_EQ(Run("if not exist kept.hr4 goto bad\necho kept > a.txt\nif not exist \"no such.hr4\" "
                "goto bad\necho never > b.txt\n:bad\n"),
            0);
  EXPECT_TRUE(fs::exists(dir_ / "a.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "b.txt"));
  BatchScript s;
  std::vector<std::string> errors;
  EXPECT_FALSE(ParseBatchScript("if not exist a.txt goto nowhere\n", s, errors));
  EXPECT_FALSE(ParseBatchScript("if not exist goto x\n:x\n", s, errors));
}

// The user's batch file "copy source.dat out.dat", run by the real kxcmd in
// the folder: the copy replaces an older out.dat only whole, names the file
// when it cannot and ends with a level above 0.
TEST(KxcmdSaveDoors, CopyOverAnOlderFile) {
  ASSERT_STRNE(KXCMD_PATH, "");
  ASSERT_STRNE(KILLATRENAME_PATH, "");
  testutil::SaveDoor copy;
  copy.program = "kxcmd";
  copy.command = "copy";
  copy.driver = "a batch file run by kxcmd /c, its lines to standard error and its exit code";
  copy.name = "out.dat";
  // A batch copy replaces without a question, as cmd's copy in a batch file does.
  copy.asks = false;
  // Written before the disk is filled: more than it then takes.
  copy.prepare = [](const std::string& folder) {
    WriteAll(fs::path(folder) / "source.dat", std::string(20000, 'n'));
    WriteAll(fs::path(folder) / "copy.bat", "copy source.dat out.dat\n");
  };
  copy.save = [](const std::string& folder, const std::string& typed, bool) {
    testutil::SaveRun r;
    // Another name (a long one, a path to a stream) gets a batch file of its own elsewhere.
    std::optional<testutil::TempFolder> jobs;
    std::string bat = "copy.bat";
    if (typed != "out.dat") {
      bat = jobs.emplace("copyjob").File("copy.bat");
      WriteAll(bat, "copy source.dat \"" + typed + "\"\n");
    }
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(pipeFds[1], 2);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      if (::chdir(folder.c_str()) == 0) ::execl(KXCMD_PATH, KXCMD_PATH, "/c", bat.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string err;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      err.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // In the kill's child run kxcmd is what the shim kills: this run ends as
    // it did, for the test that started it to see.
    if (WIFSIGNALED(status) && testutil::KilledSaveTarget() != nullptr) ::raise(WTERMSIG(status));
    std::istringstream lines(err);
    for (std::string l; std::getline(lines, l);) r.said.push_back(l);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
  };
  testutil::CheckEverySaveDoor({copy}, KILLATRENAME_PATH);
}

// Each statement that writes a new file in place of an older one: a
// program's or echo's output redirected with >. Each writes the file whole
// beside it and renames it into place, so that on a full disk, or a
// read-only file or folder, the older file stays byte for byte, the message
// names it, the level is not 0 and nothing is left beside it; a kill at the
// rename keeps it too.
TEST(BatchRunWrites, AFailedWriteKeepsTheOlderFileAndSaysWhich) {
  ASSERT_STRNE(KILLATRENAME_PATH, "");
  const std::string seq = FindProgramFile("seq", {});
  ASSERT_FALSE(seq.empty());
  const auto q = [](const std::string& folder, const std::string& name) {
    return "\"" + folder + "/" + name + "\"";
  };
  const std::string lines = seq + " 1 20000";
  const std::string text = "a line longer than the few bytes a full disk still takes";
  struct Form {
    const char* command;
    std::function<std::string(const std::string& folder, const std::string& typed)> line;
  };
  const Form forms[] = {
      {"program > A", [&](const std::string& f, const std::string& t) { return lines + " > " + q(f, t); }},
      {"echo > A", [&](const std::string& f, const std::string& t) { return "echo " + text + " > " + q(f, t); }},
  };
  std::vector<testutil::SaveDoor> doors;
  for (const Form& form : forms) {
    testutil::SaveDoor d;
    d.program = "kxcmd";
    d.command = form.command;
    d.driver = "batch file";
    d.name = "tgt.txt";
    d.asks = false;
    d.save = [line = form.line](const std::string& f, const std::string& typed, bool) {
      return RunInProcess(line(f, typed) + "\n");
    };
    doors.push_back(std::move(d));
  }
  testutil::CheckEverySaveDoor(doors, KILLATRENAME_PATH);
}

// Each statement that adds to a file: copy A+B, and a program's or echo's
// output redirected with >>. The bytes go in place at the end of the file
// there (also one named in other letters, one with a second name, one in a
// read-only folder); where they cannot, the file is left as it was, the
// message names it and says why, and the level is 1.
TEST(BatchRunWrites, AnAppendAddsInPlaceOrLeavesTheFileAsItWas) {
  const std::string seq = FindProgramFile("seq", {});
  ASSERT_FALSE(seq.empty());
  // A whole block: on a full disk not one byte more fits.
  const std::string older(4096, 'o');
  std::string lines;
  for (int i = 1; i <= 20000; ++i) lines += std::to_string(i) + "\n";
  struct Form {
    const char* command;
    std::string (*line)(const std::string& seq, const std::string& file);
    std::string added;
  };
  const Form forms[] = {
      {"copy A+B", [](const std::string&, const std::string& f) { return "copy \"" + f + "\"+more.txt"; },
       std::string(5000, 'm')},
      {"program >> A", [](const std::string& s, const std::string& f) { return s + " 1 20000 >> \"" + f + "\""; },
       lines},
      {"echo >> A", [](const std::string&, const std::string& f) { return "echo " + std::string(60, 'e') + " >>\"" + f + "\""; },
       std::string(60, 'e') + " \n"},
  };
  struct Kind {
    const char* what;
    const char* why;  // the refusal's reason; nullptr: added
  };
  const Kind kinds[] = {{"plain file", nullptr},   {"name in other letters", nullptr},
                        {"second name", nullptr},  {"read-only folder", nullptr},
                        {"full disk", "the disk is full"}, {"read-only file", "the file is read-only"}};
  testutil::SmallDisk disk("256k");
  testutil::TempFolder top("appends");
  int n = 0;
  for (const Form& form : forms) {
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(form.command) + ": " + k.what);
      const std::string what = k.what;
      const bool full = what == "full disk";
      std::string folder = top.File("a" + std::to_string(++n));
      if (full && disk.Mounted()) folder = disk.File("a" + std::to_string(n));
      fs::create_directories(folder);
      WriteAll(fs::path(folder) / "more.txt", std::string(5000, 'm'));
      const std::string typed = folder + "/log.txt";
      const std::string file = folder + (what == "name in other letters" ? "/LOG.TXT" : "/log.txt");
      WriteAll(file, older);
      if (what == "second name") fs::create_hard_link(file, top.File("name2-" + std::to_string(n)));
      const std::vector<std::string> before = testutil::Entries(folder);
      std::unique_ptr<testutil::ReadOnlyScope> locked;
      if (what == "read-only folder" || what == "read-only file") {
        locked = std::make_unique<testutil::ReadOnlyScope>(what == "read-only folder" ? folder : file);
        ASSERT_TRUE(locked->Ok());
      }
      testutil::SaveRun r;
      if (full && disk.Mounted()) {
        disk.Fill();
        r = RunInProcess("cd \"" + folder + "\"\n" + form.line(seq, typed) + "\n");
        ::unlink(disk.File(".filler").c_str());
      } else if (full) {
        testutil::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.Ok());
        r = RunInProcess("cd \"" + folder + "\"\n" + form.line(seq, typed) + "\n");
      } else {
        r = RunInProcess("cd \"" + folder + "\"\n" + form.line(seq, typed) + "\n");
      }
      locked.reset();
      const std::string said = r.said.empty() ? std::string() : r.said[0];
      EXPECT_EQ(testutil::Entries(folder), before);
      if (k.why == nullptr) {
        EXPECT_EQ(r.exitCode, 0) << said;
        EXPECT_EQ(ReadAll(file), older + form.added);
        if (what == "second name") {
          EXPECT_EQ(ReadAll(top.File("name2-" + std::to_string(n))), older + form.added);
        }
      } else {
        EXPECT_EQ(r.exitCode, 1) << said;
        EXPECT_EQ(ReadAll(file), older);
        EXPECT_NE(said.find("log.txt: "), std::string::npos) << said;
        if (!full || disk.Mounted()) {
          EXPECT_NE(said.find(k.why), std::string::npos) << said;
        }
      }
    }
  }
}

// The real kxcmd run on a batch file in folder, its standard output and
// error sent to the files given (opened as a shell's "> FILE" opens them);
// its exit code.
int RunKxcmd(const fs::path& folder, const std::string& batch, const fs::path& out, const fs::path& err,
             bool appendErr = false) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | (appendErr ? O_APPEND : O_TRUNC), 0644);
    if (o < 0 || e < 0 || ::dup2(o, 1) != 1 || ::dup2(e, 2) != 2 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execl(KXCMD_PATH, KXCMD_PATH, "/c", batch.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A batch line runs the program the user names, whatever it is: the system's
// cp and mv copy and move as they would from a terminal.
TEST_F(BatchRunTest, TheUsersCopyAndMoveLinesRun) {
  ASSERT_STRNE(KXCMD_PATH, "");
  WriteAll(dir_ / "a.txt", "the user's words\n");
  WriteAll(dir_ / "job.bat", "cp a.txt b.txt\nmv b.txt c.txt\n");
  EXPECT_EQ(RunKxcmd(dir_, "job.bat", dir_ / "out.txt", dir_ / "err.txt"), 0);
  EXPECT_EQ(ReadAll(dir_ / "err.txt"), "");
  EXPECT_EQ(ReadAll(dir_ / "a.txt"), "the user's words\n");
  EXPECT_EQ(ReadAll(dir_ / "c.txt"), "the user's words\n");
  EXPECT_FALSE(fs::exists(dir_ / "b.txt"));
}

// > and >> onto kxcmd's own standard output and error write to those streams
// where they have got to: the files they go to are never replaced, and every
// later line still reaches them, in order.
TEST_F(BatchRunTest, RedirectionsOntoTheStandardStreamsWriteToThem) {
  ASSERT_STRNE(KXCMD_PATH, "");
  const std::string seq = FindProgramFile("seq", {});
  WriteAll(dir_ / "job.bat", "echo one\n"
                             "echo two > /dev/stdout\n"
                             "echo three >> /dev/stdout\n"
                             "\"" + seq + "\" 4 5 > /dev/stdout\n"
                             "\"" + seq + "\" 6 6 >> /dev/fd/1\n"
                             "echo wrong > /dev/stderr\n"
                             "echo worse >> /dev/stderr\n"
                             "copy job.bat+nothing.txt\n"
                             "echo seven\n");
  WriteAll(dir_ / "out.txt", "");
  WriteAll(dir_ / "err.txt", "");
  const auto ino = [&](const char* n) {
    struct stat st{};
    return ::stat((dir_ / n).c_str(), &st) == 0 ? static_cast<long>(st.st_ino) : -1L;
  };
  const long outIno = ino("out.txt"), errIno = ino("err.txt");
  EXPECT_EQ(RunKxcmd(dir_, "job.bat", dir_ / "out.txt", dir_ / "err.txt"), 1);
  EXPECT_EQ(ReadAll(dir_ / "out.txt"), "one\ntwo \nthree \n4\n5\n6\nseven\n");
  const std::string err = ReadAll(dir_ / "err.txt");
  EXPECT_EQ(err.rfind("wrong \nworse \nkxcmd: line 8: ", 0), 0u) << err;
  EXPECT_EQ(ino("out.txt"), outIno);
  EXPECT_EQ(ino("err.txt"), errIno);
  EXPECT_EQ(testutil::Entries(dir_.string()), (std::vector<std::string>{"err.txt", "job.bat", "out.txt"}));
  EXPECT_TRUE(fs::is_symlink("/dev/stdout") || fs::is_character_file("/dev/stdout"));
  EXPECT_TRUE(fs::is_symlink("/dev/stderr") || fs::is_character_file("/dev/stderr"));
}

// The standard error of the steps, in a batch's error file: each program's
// words under a heading with the batch's line and the program, so that a
// reader can tell whose they are; a step's last line without its line end is
// ended before the next step writes, never joined to its first line; a line
// ended already gets no empty line after it. A program that says nothing
// leaves no heading when it ends with level 0, and its heading alone when it
// fails.
TEST_F(BatchRunTest, EachStepsErrorLinesStandUnderItsOwnHeading) {
  ASSERT_STRNE(KXCMD_PATH, "");
  WriteAll(dir_ / "part.sh", "#!/bin/sh\nprintf '%s' \"$1\" >&2\n");
  WriteAll(dir_ / "line.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >&2\n");
  WriteAll(dir_ / "mute.sh", "#!/bin/sh\nexit \"$1\"\n");
  for (const char* n : {"part.sh", "line.sh", "mute.sh"}) fs::permissions(dir_ / n, fs::perms::owner_all);
  const std::string part = (dir_ / "part.sh").string(), line = (dir_ / "line.sh").string(),
                    mute = (dir_ / "mute.sh").string();
  const auto q = [](const std::string& p) { return "\"" + p + "\""; };
  WriteAll(dir_ / "job.bat", q(part) + " first\n" + q(mute) + " 0\n" + q(part) + " second\n" + q(line) +
                                 " third\n" + q(mute) + " 2\n" + q(part) + " fourth\n" + q(mute) + " 0\n");
  EXPECT_EQ(RunKxcmd(dir_, "job.bat", dir_ / "out.txt", dir_ / "job.err"), 0);
  EXPECT_EQ(ReadAll(dir_ / "job.err"), "kxcmd> line 1: " + part + "\nfirst\nkxcmd> line 3: " + part +
                                           "\nsecond\nkxcmd> line 4: " + line + "\nthird\nkxcmd> line 5: " + mute +
                                           "\nkxcmd> line 6: " + part + "\nfourth\n");
  // Appended to a file that others may write too (2>> FILE): no headings,
  // and nothing of the file is ever taken away.
  WriteAll(dir_ / "shared.err", "earlier\n");
  EXPECT_EQ(RunKxcmd(dir_, "job.bat", dir_ / "out.txt", dir_ / "shared.err", true), 0);
  EXPECT_EQ(ReadAll(dir_ / "shared.err"), "earlier\nfirst\nsecond\nthird\nfourth\n");
}

// A program's output through > takes the older file's place only when the
// program ends with level 0; otherwise the older file stays, kxcmd says so
// and the level is the program's. With no older file the output is kept.
TEST_F(BatchRunTest, AProgramThatFailsLeavesTheOlderFile) {
  const std::string sh = FindProgramFile("sh", {});
  ASSERT_FALSE(sh.empty());
  struct Case {
    const char* what;
    std::string script;
    long level;
  } cases[] = {
      {"level 3", "echo partial; exit 3", 3},
      {"killed", "echo partial; kill -9 $$", 128 + 9},
      {"level 0", "echo whole", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(dir_ / "out.txt", "older\n");
    fs::remove(dir_ / "new.txt");
    EXPECT_EQ(Run("\"" + sh + "\" -c \"" + c.script + "\" > out.txt\n\"" + sh + "\" -c \"" + c.script +
                  "\" > new.txt\n"),
              c.level);
    EXPECT_EQ(ReadAll(dir_ / "new.txt"), c.level == 0 ? "whole\n" : "partial\n");
    if (c.level == 0) {
      EXPECT_EQ(ReadAll(dir_ / "out.txt"), "whole\n");
      EXPECT_EQ(err_.str(), "");
    } else {
      EXPECT_EQ(ReadAll(dir_ / "out.txt"), "older\n");
      EXPECT_NE(err_.str().find("kxcmd: line 1: " + sh + " ended with level " + std::to_string(c.level) + "; " +
                                (dir_ / "out.txt").string() + " was not replaced, the older file is kept"),
                std::string::npos)
          << err_.str();
    }
    EXPECT_EQ(testutil::Entries(dir_.string()), (std::vector<std::string>{"job.bat", "new.txt", "out.txt"}));
  }
}

// copy onto an existing file keeps that file's mode, owner and group; a new
// file gets the source's mode less the umask, as a shell's cp gives it.
TEST_F(BatchRunTest, CopyKeepsTheModeOfTheFileItReplaces) {
  WriteAll(dir_ / "a.txt", "alpha\n");
  ::chmod((dir_ / "a.txt").c_str(), 0644);
  WriteAll(dir_ / "private.txt", "mine\n");
  ::chmod((dir_ / "private.txt").c_str(), 0600);
  WriteAll(dir_ / "shared.txt", "ours\n");
  ::chmod((dir_ / "shared.txt").c_str(), 0664);
  const mode_t was = ::umask(077);
  EXPECT_EQ(Run("copy a.txt private.txt\ncopy a.txt shared.txt\ncopy a.txt new.txt\n"), 0) << err_.str();
  ::umask(was);
  const auto mode = [&](const char* n) {
    struct stat st{};
    ::stat((dir_ / n).c_str(), &st);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(ReadAll(dir_ / "private.txt"), "alpha\n");
  EXPECT_EQ(mode("private.txt"), 0600u);
  EXPECT_EQ(mode("shared.txt"), 0664u);
  EXPECT_EQ(mode("new.txt"), 0600u);
}

// Two batch runs appending to one log at once: every line of both lands.
TEST_F(BatchRunTest, AppendsOfTwoRunsAtOnceAllLand) {
  ASSERT_STRNE(KXCMD_PATH, "");
  std::string a, b;
  for (int i = 0; i < 100; ++i) {
    a += "echo run a line " + std::to_string(i) + " >> log.txt\n";
    b += "echo run b line " + std::to_string(i) + " >> log.txt\n";
  }
  WriteAll(dir_ / "a.bat", a);
  WriteAll(dir_ / "b.bat", b);
  int ca = -1;
  std::thread other([&] { ca = RunKxcmd(dir_, "a.bat", dir_ / "a.out", dir_ / "a.err"); });
  const int cb = RunKxcmd(dir_, "b.bat", dir_ / "b.out", dir_ / "b.err");
  other.join();
  EXPECT_EQ(ca, 0);
  EXPECT_EQ(cb, 0);
  std::istringstream log(ReadAll(dir_ / "log.txt"));
  std::vector<std::string> got;
  for (std::string l; std::getline(log, l);) got.push_back(l);
  std::sort(got.begin(), got.end());
  std::vector<std::string> want;
  for (const char* run : {"a", "b"})
    for (int i = 0; i < 100; ++i) want.push_back(std::string("run ") + run + " line " + std::to_string(i) + " ");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

// A >> line onto a file there under its name as typed looks through no
// folder (a folder of many files would make every line slow): the run of
// such lines under strace lists no folder.
TEST_F(BatchRunTest, AnAppendToANameThereListsNoFolder) {
  ASSERT_STRNE(KXCMD_PATH, "");
  std::string strace;
  for (const char* p : {"/usr/bin/strace", "/bin/strace"})
    if (::access(p, X_OK) == 0) strace = p;
  ASSERT_FALSE(strace.empty()) << "strace is needed (setup.sh installs it)";
  WriteAll(dir_ / "log.txt", "older\n");
  for (int i = 0; i < 50; ++i) WriteAll(dir_ / ("other" + std::to_string(i)), "");
  std::string bat;
  for (int i = 0; i < 20; ++i) bat += "echo line " + std::to_string(i) + " >> log.txt\n";
  bat += "copy log.txt+other0\n";
  WriteAll(dir_ / "job.bat", bat);
  const fs::path trace = dir_.parent_path() / (dir_.filename().string() + ".trace");
  // -y names the folder each listing reads; a leak check would list the
  // process's own threads, and cannot run under a tracer anyway.
  const std::string cmd = "cd '" + dir_.string() + "' && '" + strace + "' -f -qq -y -e trace=getdents64,getdents -o '" +
                          trace.string() + "' -E ASAN_OPTIONS=detect_leaks=0 '" + KXCMD_PATH + "' /c job.bat >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  const std::string calls = ReadAll(trace);
  fs::remove(trace);
  EXPECT_EQ(calls.find(fs::canonical(dir_).string() + ">"), std::string::npos) << calls;
  EXPECT_EQ(ReadAll(dir_ / "log.txt").substr(0, 6), "older\n");
}

// A line onto a file of two names is judged by identity against what the
// program folders keep, without a listing of a program folder per line: a
// data file costs none, a program of two names one for the whole run (the
// folder unchanged), the help folders one.
TEST_F(BatchRunTest, AFileOfTwoNamesCostsNoListingPerLine) {
  ASSERT_STRNE(KXCMD_PATH, "");
  std::string strace;
  for (const char* p : {"/usr/bin/strace", "/bin/strace"})
    if (::access(p, X_OK) == 0) strace = p;
  ASSERT_FALSE(strace.empty()) << "strace is needed (setup.sh installs it)";
  // The program runs from the package folder, which holds many files.
  const fs::path zk = dir_ / "zk", x = dir_ / "x";
  fs::create_directories(zk / "dravik.chm");
  fs::create_directories(x);
  WriteAll(zk / "dravik.chm" / "index.htm", "<p>help</p>\n");
  for (int i = 0; i < 300; ++i) WriteAll(zk / ("f" + std::to_string(i) + ".dat"), "");
  fs::copy_file(KXCMD_PATH, zk / "kxcmd");
  WriteAll(zk / "veldo", "#!/bin/sh\n");
  for (const fs::path& p : {zk / "kxcmd", zk / "veldo"}) fs::permissions(p, fs::perms(0755));
  WriteAll(x / "h1", "a\n");
  fs::create_hard_link(x / "h1", x / "h2");
  fs::create_hard_link(zk / "veldo", x / "hl");
  std::string bat;
  for (int i = 0; i < 20; ++i) bat += "echo hi" + std::to_string(i) + " > x/h1\necho more >> x/h2\n";
  for (int i = 0; i < 10; ++i) bat += "echo hi > x/hl\n";
  WriteAll(dir_ / "job.bat", bat);
  const fs::path trace = dir_.parent_path() / (dir_.filename().string() + ".trace");
  const std::string cmd = "cd '" + dir_.string() + "' && ZKDIR='" + zk.string() + "' '" + strace +
                          "' -f -qq -y -e trace=getdents64,getdents -o '" + trace.string() +
                          "' -E ASAN_OPTIONS=detect_leaks=0 '" + (zk / "kxcmd").string() + "' /c job.bat >/dev/null 2>&1";
  EXPECT_NE(std::system(cmd.c_str()), 0);  // the lines onto the program are refused
  const std::string calls = ReadAll(trace);
  fs::remove(trace);
  const auto listings = [&](const fs::path& folder) {
    std::size_t n = 0;
    const std::string mark = "<" + fs::canonical(folder).string() + ">";
    for (std::size_t at = calls.find(mark); at != std::string::npos; at = calls.find(mark, at + 1)) ++n;
    return n;
  };
  // A listing of a folder of this size takes two calls: its entries, then none.
  EXPECT_LE(listings(zk), 2u) << calls;
  EXPECT_LE(listings(zk / "dravik.chm"), 2u) << calls;
  EXPECT_EQ(ReadAll(x / "h2"), "hi19 \nmore \n");
  EXPECT_EQ(ReadAll(zk / "veldo"), "#!/bin/sh\n");
}

// Run from the build tree's layout (a folder of each program's name holding
// it) with no package folder: the folders beside its own that hold the
// suite's other programs are program folders too, their programs and help
// kept from every line by any name; a folder there of another name, or
// without its program, is the user's.
TEST_F(BatchRunTest, ARunFromTheBuildLayoutKeepsTheOtherProgramsFolders) {
  ASSERT_STRNE(KXCMD_PATH, "");
  const fs::path apps = dir_ / "apps";
  for (const char* d : {"kxcmd", "dravik/dravik.chm", "varnix", "tolva", "notes"}) fs::create_directories(apps / d);
  fs::copy_file(KXCMD_PATH, apps / "kxcmd" / "kxcmd");
  const std::string program = "#!/bin/sh\necho program\n";
  for (const fs::path& p : {apps / "dravik" / "dravik", apps / "dravik" / "orvane", apps / "varnix" / "varnix",
                            apps / "notes" / "notes"})
    WriteAll(p, program);
  for (const fs::path& p : {apps / "kxcmd" / "kxcmd", apps / "dravik" / "dravik", apps / "dravik" / "orvane",
                            apps / "varnix" / "varnix", apps / "notes" / "notes"})
    fs::permissions(p, fs::perms(0755));
  WriteAll(apps / "dravik" / "dravik.chm" / "contents.htm", "<p>help</p>\n");
  fs::create_hard_link(apps / "dravik" / "orvane", dir_ / "hl");
  fs::create_directory_symlink(apps / "dravik", dir_ / "ld");
  const struct {
    std::string file;
    bool refused;
  } lines[] = {
      {"apps/dravik/orvane", true},
      {"hl", true},
      {"ld/./orvane", true},
      {"apps/dravik/DRAVIK", true},
      {"apps/varnix/varnix", true},
      {"apps/dravik/dravik.chm/contents.htm", true},
      {"ld/dravik.chm/new.htm", true},
      {"apps/dravik/newlog.log", false},
      {"apps/tolva/out.txt", false},
      {"apps/notes/notes", false},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.file);
    const fs::path file = dir_ / l.file;
    const bool existed = fs::exists(file);
    const std::string before = existed ? ReadAll(file) : "";
    WriteAll(dir_ / "job.bat", "echo hi > " + l.file + "\n");
    const std::string cmd = "cd '" + dir_.string() + "' && ZKDIR='" + (dir_ / "nozk").string() + "' '" +
                            (apps / "kxcmd" / "kxcmd").string() + "' /c job.bat >said.txt 2>&1";
    const int rc = std::system(cmd.c_str());
    const std::string said = ReadAll(dir_ / "said.txt");
    if (l.refused) {
      EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc << said;
      EXPECT_NE(said.find("holds the suite's programs, which a result must never replace"), std::string::npos) << said;
      EXPECT_EQ(fs::exists(file), existed);
      EXPECT_EQ(existed ? ReadAll(file) : "", before);
    } else {
      EXPECT_EQ(rc, 0) << said;
      EXPECT_EQ(ReadAll(file), "hi \n");
    }
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
