// Every process the suite starts goes through SpawnChild, the one launcher
// that ties a child's life to its starter's: the sources of the programs and
// their libraries name no other way to start one, however it is spelled.
// The test of the built objects (e2e/objectdoors_test) backs it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/sourcecode.h"

namespace {

using kx::testutil::Allowance;
using kx::testutil::At;
using kx::testutil::Statement;
using kx::testutil::Token;

// Where a process may be started, each with why. To add one: its file, the
// function as the failure message names it, the way, the reason.
const std::vector<Allowance> kAllowed = {
    {"src/platform/process.cpp", "*", "*", "the launcher itself"},
};

// The C library's ways, named however: called, taken as a pointer, in
// parentheses, through a macro; but not a member or another class's
// function of the same name (QLocale::system(), a dialog's exec()).
const std::set<std::string> kLibc = {"fork",   "vfork",  "clone",       "clone3",       "execv",  "execve",
                                     "execvp", "execvpe", "execl",      "execle",       "execlp", "fexecve",
                                     "execveat", "posix_spawn", "posix_spawnp", "system", "popen", "wordexp"};
// The system call numbers of the same, for syscall().
const std::set<std::string> kCalls = {"SYS_fork",    "SYS_vfork",   "SYS_clone",    "SYS_clone3",
                                      "SYS_execve",  "SYS_execveat", "__NR_fork",   "__NR_vfork",
                                      "__NR_clone",  "__NR_clone3",  "__NR_execve", "__NR_execveat"};
// Qt's ways, named at all (an alias names them too).
const std::set<std::string> kQt = {"QProcess", "QDesktopServices"};

std::string Way(const Statement& s, long i) {
  const Token& t = At(s, i);
  if (t.kind != Token::Word) return "";
  if (kQt.count(t.text) || kCalls.count(t.text)) return t.text;
  if (!kLibc.count(t.text)) return "";
  const Token& prev = At(s, i - 1);
  if (prev.text == "." || prev.text == "->") return "";
  if (prev.text == "::" && At(s, i - 2).kind == Token::Word && At(s, i - 2).text != "std") return "";
  // a declaration of something else named so: "bool system;", "int fork()"
  if (prev.kind == Token::Word && prev.text != "return" && prev.text != "else") return "";
  return t.text;
}

// "file:line (function) way: text" of each start outside the launcher.
std::vector<std::string> StartsAround(const std::string& rel, const std::string& text) {
  std::vector<std::string> found;
  for (const Statement& s : kx::testutil::ReadStatements(rel, text))
    for (long i = 0; i < static_cast<long>(s.tokens.size()); ++i)
      if (const std::string way = Way(s, i); !way.empty() && !kx::testutil::Allowed(kAllowed, s, way))
        found.push_back(s.Where() + " " + way + ": " + s.Text().substr(0, 140));
  return found;
}

TEST(ProcessDoor, TheLauncherIsTheOnlyWayToStartAProcess) {
  std::vector<std::string> around;
  std::size_t files = 0;
  bool launcherStarts = false;
  for (const auto& [rel, text] : kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"src", "apps"})) {
    ++files;
    for (const std::string& hit : StartsAround(rel, text)) around.push_back(hit);
    // the launcher itself does start processes, so the search can see one
    if (rel == "src/platform/process.cpp") launcherStarts = !StartsAround("src/x/process.cpp", text).empty();
  }
  EXPECT_GT(files, 100u);
  EXPECT_TRUE(launcherStarts);
  EXPECT_TRUE(around.empty()) << [&] {
    std::string all;
    for (const auto& a : around) all += a + "\n";
    return all;
  }();
}

// Planted ways to start a process, each in a file of its own, and the
// look-alikes the search leaves alone.
TEST(ProcessDoor, EveryPlantedWayToStartAProcessIsCaught) {
  struct Case {
    const char* file;
    const char* code;
    bool start;
  };
  const Case cases[] = {
      {"src/x/a.cpp", "void F(){ pid_t p = fork(); }", true},
      {"src/x/a.cpp", "void F(){ ::execv(path, argv); }", true},
      {"src/x/a.cpp", "void F(){ execvp (name, argv); }", true},
      {"src/x/a.cpp", "void F(){ posix_spawn(&pid, exe, &fa, nullptr, argv, environ); }", true},
      {"src/x/a.cpp", "void F(){ int rc = std::system(cmd.c_str()); }", true},
      {"src/x/a.cpp", "void F(){ system(\"ls\"); }", true},
      {"src/x/a.cpp", "void F(){ FILE* f = popen(cmd, \"r\"); }", true},
      {"src/x/a.cpp", "void F(){ QProcess p; }", true},
      {"src/x/a.cpp", "void F(){ QDesktopServices::openUrl(QUrl(page)); }", true},
      // split over lines, in parentheses, through a pointer or a macro
      {"src/x/a.cpp", "void F(){ int rc = std::\n  system\n  (cmd.c_str()); }", true},
      {"src/x/a.cpp", "void F(){ (std::system)(cmd.c_str()); }", true},
      {"src/x/a.cpp", "void F(){ int (*run)(const char*) = &std::system; run(cmd); }", true},
      {"src/x/a.cpp", "void F(){ auto run = system; run(cmd); }", true},
      {"src/x/a.cpp", "#define RUN(c) std::system(c)\nvoid F(){ RUN(cmd); }", true},
      {"src/x/a.cpp", "#define SHELL std::system\nvoid F(){ SHELL(cmd); }", true},
      {"src/x/a.cpp", "void F(){ syscall(SYS_execve, path, argv, envp); }", true},
      {"src/x/a.cpp", "void F(){ syscall(__NR_clone, flags, 0); }", true},
      {"src/x/a.cpp", "using Desk = QDesktopServices;\nvoid F(){ Desk::openUrl(u); }", true},
      {"src/x/a.h", "struct S { void Go() { vfork(); } };", true},
      // a new file beside the launcher, and apps/
      {"src/platform/process2.cpp", "void F(){ fork(); }", true},
      {"apps/newapp/main.cpp", "int main(){ return std::system(\"x\"); }", true},
      // look-alikes
      {"src/x/a.cpp", "void F(){ const QLocale loc = QLocale::system(); }", false},
      {"src/x/a.cpp", "int F(){ return app.exec(); }", false},
      {"src/x/a.cpp", "int F(){ return box->exec(); }", false},
      {"src/x/a.cpp", "// fork() is not used here\nvoid F(){}", false},
      {"src/x/a.cpp", "void F(){ Say(\"popen(x)\"); Say(\"a // b\"); }", false},
      {"src/x/a.cpp", "void F(){ bool Forked = forkable(); }", false},
      {"src/x/a.cpp", "struct S { bool system = false; };", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!StartsAround(c.file, c.code).empty(), c.start) << c.file << ": " << c.code;
}

}  // namespace
