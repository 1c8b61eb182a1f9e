// Every process the suite starts goes through SpawnChild, the one launcher
// that ties a child's life to its starter's: the sources of the programs and
// their libraries name no other way to start one, however it is spelled.
// The test of the built objects (e2e/objectdoors_test) backs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/sourcecode.h"
#include "support/testutil.h"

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
                                     "execveat", "posix_spawn", "posix_spawnp", "system", "popen", "wordexp",
                                     "forkpty",  "_Fork",  "daemon",
                                     // the C library's own names of the same
                                     "_IO_popen", "__fork", "__vfork", "__libc_fork", "__clone", "__clone3",
                                     "__execve", "__execvpe", "__libc_system", "__posix_spawn", "__posix_spawnp",
                                     // a system call by its number, whichever
                                     "syscall",
                                     // a function found by its name at run time: dlsym(RTLD_DEFAULT, "system")
                                     "dlsym", "dlvsym", "dlopen", "dlmopen"};
// The system call numbers of the same, for syscall().
const std::set<std::string> kCalls = {"SYS_fork",    "SYS_vfork",   "SYS_clone",    "SYS_clone3",
                                      "SYS_execve",  "SYS_execveat", "__NR_fork",   "__NR_vfork",
                                      "__NR_clone",  "__NR_clone3",  "__NR_execve", "__NR_execveat"};
// Qt's ways, named at all (an alias names them too).
// QLibrary, QPluginLoader: a function found by its name at run time.
const std::set<std::string> kQt = {"QProcess", "QDesktopServices", "QLibrary", "QPluginLoader"};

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
std::vector<std::string> StartsAround(const std::string& rel, const std::string& text,
                                      const kx::testutil::Macros& shared = {}) {
  std::vector<std::string> found;
  for (const Statement& s : kx::testutil::ReadStatements(rel, text, shared))
    for (long i = 0; i < static_cast<long>(s.tokens.size()); ++i)
      if (const std::string way = Way(s, i); !way.empty() && !kx::testutil::Allowed(kAllowed, s, way))
        found.push_back(s.Where() + " " + way + ": " + s.Text().substr(0, 140));
  return found;
}

// Each call that starts a program, as "file: kind" ("passed on" where a
// wrapper hands its caller's kind to the launcher).
std::vector<std::string> StartsIn(const std::string& rel, const std::string& text) {
  std::vector<std::string> out;
  for (const Statement& s : kx::testutil::ReadStatements(rel, text)) {
    for (long i = 0; i < static_cast<long>(s.tokens.size()); ++i) {
      const std::string& w = At(s, i).text;
      if ((w != "SpawnChild" && w != "LaunchProcess" && w != "StartProcess") || At(s, i + 1).text != "(") continue;
      // "bool SpawnChild(...)": a declaration or definition
      if (At(s, i - 1).kind == Token::Word && At(s, i - 1).text != "return") continue;
      std::string kind = "passed on";
      for (const auto& arg : kx::testutil::CallArgs(s, static_cast<std::size_t>(i + 1)))
        for (std::size_t k = 0; k + 2 < arg.size(); ++k)
          if (arg[k].text == "ChildKind" && arg[k + 1].text == "::") kind = arg[k + 2].text;
      out.push_back(rel + ": " + kind);
    }
  }
  return out;
}

// Each computation a function starts, as "file: kept" when that function
// says where the child's standard error goes (a batch's or a job's error
// file, which the window's failure box reads through foundations/childsaid.h,
// or nowhere) and "file: not kept" when the child's standard error is its
// starter's.
std::vector<std::string> ComputationErrors(const std::string& rel, const std::string& text) {
  const std::vector<Statement> statements = kx::testutil::ReadStatements(rel, text);
  std::set<std::string> keeping;
  for (const Statement& s : statements)
    for (const Token& t : s.tokens)
      if (t.kind == Token::Word && (t.text.find("ErrorFile") != std::string::npos ||
                                    t.text.find("errorFile") != std::string::npos || t.text == "stderrFd" ||
                                    t.text == "BeginErrorSection"))
        keeping.insert(s.function);
  std::vector<std::string> out;
  for (const Statement& s : statements)
    for (const std::string& start : StartsIn(rel, s.Text() + ";"))
      if (start == rel + ": Computation")
        out.push_back(rel + (keeping.count(s.function) ? ": kept" : ": not kept"));
  return out;
}

TEST(ProcessDoor, TheLauncherIsTheOnlyWayToStartAProcess) {
  std::vector<std::string> around;
  std::size_t files = 0;
  bool launcherStarts = false;
  const auto sources = kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"src", "apps"});
  const kx::testutil::Macros macros = kx::testutil::MacrosOf(sources);
  for (const auto& [rel, text] : sources) {
    ++files;
    for (const std::string& hit : StartsAround(rel, text, macros)) around.push_back(hit);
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

// Every place the suite starts a program, with the kind of child it starts:
// a computation (ends with its starter) or a window holding the user's work
// (left running on its own). A new start fails this until it is judged here.
TEST(ProcessDoor, EveryStartNamesItsKind) {
  const std::vector<std::string> expected = {
      "src/analysis/anloader.cpp: Computation",       // console jobs of the analysis window
      "src/editor/edtools_gui.cpp: Window",           // the editor's command box (a terminal)
      "src/editor/usrbtn1.cpp: Window",               // a user button: the user's own program
      "src/foundations/vydiag.cpp: Computation",      // veldo's check of the installation
      "src/foundations/vyutil.cpp: passed on",        // LaunchProcess, StartProcess
      "src/frontend/mainform_gui.cpp: Window",        // Morlane's command box (a terminal)
      "src/frontend/simlaunch.cpp: Computation",      // Morlane.bat
      "src/frontend/viewing.cpp: Window",             // orvane, quillet, the editor, pellane, dravik
      "src/hardata/chartshr.cpp: Window",             // Lintrop
      "src/hardata/tempdirchk.cpp: Computation",      // the temporary folder's check
      "src/platform/batchrun.cpp: Computation",       // kxcmd's program lines
      "src/platform/batchrun.cpp: Computation",       // xdg-mime's answer
      "src/platform/process.cpp: Window",             // the desktop's opener
      "src/platform/process.cpp: passed on",          // SpawnChild with a folder alone
      "src/sensitivity/ssajobs.cpp: Computation",     // the analysis's batches
      "src/sensitivity/ssaseq.cpp: Window",           // pellane on the analysis's results
      "src/subs/zkjobs.cpp: Computation",             // the console programs' jobs
  };
  std::vector<std::string> found;
  for (const auto& [rel, text] : kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"src", "apps"}))
    for (const std::string& s : StartsIn(rel, text)) found.push_back(s);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  // The reader itself: declarations and definitions are no starts; a call's
  // kind is read wherever it stands in the call.
  EXPECT_TRUE(StartsIn("x.h", "bool SpawnChild(ChildKind kind, const std::string& p);").empty());
  EXPECT_EQ(StartsIn("x.cpp", "void F(){ if (!LaunchProcess(\"\", nullptr, p, pi, 1, d, \"(\",\n  ChildKind::Window)) return; }"),
            std::vector<std::string>{"x.cpp: Window"});
  EXPECT_EQ(StartsIn("x.cpp", "void F(){ ok = SpawnChild(ChildKind::Computation, exe, {exe}, o, c, e); }"),
            std::vector<std::string>{"x.cpp: Computation"});
}

// A computation whose failure a window tells keeps its standard error in a
// file for the failure's box; the others are judged here, each with why. A
// new computation fails this until it is.
TEST(ProcessDoor, EveryComputationSaysWhereItsStandardErrorGoes) {
  const std::vector<std::string> expected = {
      "src/analysis/anloader.cpp: kept",        // the analysis window's converter and check jobs
      "src/foundations/vydiag.cpp: not kept",   // the installation report: its report file is the answer
      "src/frontend/simlaunch.cpp: kept",       // Morlane.bat, in Morlane.err
      "src/hardata/tempdirchk.cpp: kept",       // the temporary folder's check, in tdcheck.err
      "src/platform/batchrun.cpp: kept",        // kxcmd's program lines, under their headings
      "src/platform/batchrun.cpp: kept",        // xdg-mime's answer: its standard error to /dev/null
      "src/sensitivity/ssajobs.cpp: kept",      // the analysis's batches, in their .err files
      "src/subs/zkjobs.cpp: not kept",          // a console program's jobs: the terminal shows what they say
  };
  std::vector<std::string> found;
  for (const auto& [rel, text] : kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"src", "apps"}))
    for (const std::string& s : ComputationErrors(rel, text)) found.push_back(s);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  // Planted: a start with no word of its standard error, and with one.
  EXPECT_EQ(ComputationErrors("x.cpp", "void F(){ SpawnChild(ChildKind::Computation, exe, {exe}, o, c, e); }"),
            std::vector<std::string>{"x.cpp: not kept"});
  EXPECT_EQ(ComputationErrors("x.cpp", "void F(){ SpawnOptions o; o.stderrFd = fd;\n"
                                       "  SpawnChild(ChildKind::Computation, exe, {exe}, o, c, e); }"),
            std::vector<std::string>{"x.cpp: kept"});
  EXPECT_EQ(ComputationErrors("x.cpp", "void G(){ SpawnOptions o; o.stderrFd = fd; }\n"
                                       "void F(){ SpawnChild(ChildKind::Computation, exe, {exe}, o, c, e); }"),
            std::vector<std::string>{"x.cpp: not kept"});
  EXPECT_EQ(ComputationErrors("x.cpp", "void F(){ LaunchProcess(\"\", nullptr, p, pi, 1, d, a, ChildKind::Window, errorFile); }"),
            std::vector<std::string>{});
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
      // a function taken as a value, without "&"
      {"src/x/a.cpp", "void F(){ auto run = ::system; run(cmd); }", true},
      {"src/x/a.cpp", "void F(){ decltype(&popen) p = popen; }", true},
      {"src/x/a.cpp", "void F(){ std::function<int(const char*)> f = std::system; }", true},
      {"src/x/a.cpp", "void F(){ auto f = fork; }", true},
      {"src/x/a.cpp", "void F(){ Call(execvp, name, argv); }", true},
      {"src/x/a.cpp", "int (*Pick())(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, "
                      "char* const*, char* const*) { return posix_spawnp; }", true},
      {"src/x/a.cpp", "void F(){ auto start = &QProcess::startDetached; start(exe, args, dir, nullptr); }", true},
      {"src/x/a.cpp", "void F(){ pid_t p = forkpty(&master, nullptr, nullptr, nullptr); }", true},
      {"src/x/a.cpp", "void F(){ if (daemon(0, 0) != 0) return; }", true},
      // a name split by a continued line, pasted by a macro, or looked up
      {"src/x/a.cpp", "void F(){ int rc = sys\\\ntem(cmd.c_str()); }", true},
      {"src/x/a.cpp", "void F(){ pid_t p = fo\\\r\nrk(); }", true},
      {"src/x/a.cpp", "#define CALL(a, b) a##b\nvoid F(){ CALL(sys, tem)(cmd); }", true},
      {"src/x/a.cpp", "#define RUNNER(x) x ## en\nvoid F(){ FILE* f = RUNNER(pop)(cmd, \"r\"); }", true},
      {"src/x/a.cpp", "#define START(...) std::system(__VA_ARGS__)\nvoid F(){ START(cmd); }", true},
      {"src/x/a.cpp", "void F(){ auto run = reinterpret_cast<int (*)(const char*)>(dlsym(RTLD_DEFAULT, \"system\")); }", true},
      {"src/x/a.cpp", "void F(){ void* h = ::dlopen(nullptr, RTLD_NOW); }", true},
      {"src/x/a.cpp", "void F(){ void* f = dlvsym(h, \"execv\", \"GLIBC_2.2.5\"); }", true},
      {"src/x/a.cpp", "void F(){ QLibrary lib(\"c\"); auto run = lib.resolve(\"system\"); }", true},
      {"src/x/a.cpp", "void F(){ auto run = QLibrary::resolve(\"c\", \"system\"); }", true},
      {"src/x/a.cpp", "void F(){ QPluginLoader l(name); l.instance(); }", true},
      // the C library's own names, and a system call by its number
      {"src/x/a.cpp", "void F(){ FILE* f = _IO_popen(cmd, \"r\"); }", true},
      {"src/x/a.cpp", "void F(){ pid_t p = __fork(); }", true},
      {"src/x/a.cpp", "void F(){ pid_t p = ::__vfork(); }", true},
      {"src/x/a.cpp", "void F(){ long p = syscall(57); }", true},
      {"src/x/a.cpp", "void F(){ long p = ::syscall(59, path, argv, envp); }", true},
      // the digraphs of "#", "##" and the braces
      {"src/x/a.cpp", "%:define RUN(c) std::system(c)\nvoid F(){ RUN(cmd); }", true},
      {"src/x/a.cpp", "%:define CALL(a, b) a%:%:b\nvoid F(){ CALL(sys, tem)(cmd); }", true},
      {"src/x/a.cpp", "%:define CALL(a, b) a %:%: b\nvoid F() <% CALL(fo, rk)(); %>", true},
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
      {"src/x/a.cpp", "void F(){ auto run = systemName; auto p = popenFlags; int forks = 0; }", false},
      {"src/x/a.cpp", "void F(){ posix_spawn_file_actions_t fa; QProcessEnvironment env; }", false},
      {"src/x/a.cpp", "void F(){ Say(\"std::system\"); } // auto run = ::system;", false},
      {"src/x/a.cpp", "// a comment \\\n  fork();\nvoid F(){}", false},
      {"src/x/a.cpp", "#define NAME(a, b) a##b\nvoid F(){ int NAME(sys, tem_count) = 0; Say(\"sys\\\ntem()\"); }", false},
      {"src/x/a.cpp", "#define RUN(c) Log(c)\nvoid F(){ RUN(cmd); }", false},
      {"src/x/a.cpp", "%:define RUN(c) Log(c)\nvoid F(){ RUN(cmd); }", false},
      {"src/x/a.cpp", "%:include <fork.h>\nvoid F(){ int r = a % ::b; std::vector<::Fork> v; }", false},
      {"src/x/a.cpp", "void F(){ QLibraryInfo::path(QLibraryInfo::PluginsPath); bool syscalls = false; }", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!StartsAround(c.file, c.code).empty(), c.start) << c.file << ": " << c.code;
}

// A macro defined in one source and used in another: the check reads the
// macros of every source with it.
TEST(ProcessDoor, AMacroOfAnotherSourceIsReadWhereItIsUsed) {
  struct Case {
    const char* header;
    const char* code;
    bool start;
  };
  const Case cases[] = {
      {"#define RUN(c) std::system(c)", "#include \"m.h\"\nvoid F(){ RUN(cmd); }", true},
      {"#define SHELL ::popen", "void F(){ FILE* f = SHELL(cmd, \"r\"); }", true},
      {"#define JOIN(a, b) a##b", "void F(){ JOIN(fo, rk)(); }", true},
      {"#define STARTER Starter", "void F(){ STARTER(cmd); }", false},
      // the file's own macro of the same name holds in it
      {"#define RUN(c) std::system(c)", "#define RUN(c) Log(c)\nvoid F(){ RUN(cmd); }", false},
  };
  EXPECT_TRUE(StartsAround("src/x/m.h", "#define JOIN(a, b) a##b").empty());
  for (const Case& c : cases) {
    const kx::testutil::Macros shared = kx::testutil::MacrosOf({{"src/x/m.h", c.header}});
    EXPECT_EQ(!StartsAround("src/x/a.cpp", c.code, shared).empty(), c.start) << c.header << " | " << c.code;
  }
}

// Every kind of C or C++ source is read, whatever its ending.
TEST(ProcessDoor, EverySourceIsReadWhateverItsEnding) {
  kx::testutil::TempFolder root("sources");
  ASSERT_TRUE(root.Ok());
  const std::vector<std::string> endings = {".cpp", ".h",  ".inc", ".ipp", ".tpp", ".cc",
                                            ".cxx", ".hpp", ".hh", ".c",   ".hxx", ".txx",
                                            ".def", ".inl"};
  std::filesystem::create_directories(root.File("src/x"));
  for (const std::string& e : endings) kx::testutil::WriteAll(root.File("src/x/a" + e), "void F(){ fork(); }\n");
  kx::testutil::WriteAll(root.File("src/x/notes.txt"), "fork();\n");
  std::vector<std::string> caught;
  for (const auto& [rel, text] : kx::testutil::SourceFiles(root.Path(), {"src"}))
    if (!StartsAround(rel, text).empty()) caught.push_back(std::filesystem::path(rel).extension().string());
  std::vector<std::string> expected = endings;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(caught, expected);
}

}  // namespace
