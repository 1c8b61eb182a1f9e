// Test files compiled together keep what each defines its own: each file of
// a unit opens a namespace named after it (cmake/KxOwnFile.cmake). Planted
// pairs that once went wrong silently (a call of one file's helper taken by
// the other's better-fitting one, two bodies of one inline name linked into
// one program) are compiled as the build compiles a test program's units,
// linked and run: each file's tests find their own. What stays shared by
// nature (a C name, a macro) fails to build when two files give it two
// meanings, and so does a file that does not open its namespace.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/shell.h"
#include "support/testutil.h"
#include "support/treecompile.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

using Said = testutil::ShellSaid;
// A library file's object, whose compile is the tree's compile of a library file.
const char* const kLibraryFile = "kx_hardata.dir/anutil.cpp.o";
Said Run(const std::string& cmd) { return testutil::ShellOutput(cmd + " 2>&1"); }

// Writes the unit of files (from the folder dir) with the build's own
// generator and compiles it with the tree's compile of a test unit.
Said CompileUnit(const std::string& dir, const std::string& unit, const std::vector<std::string>& files) {
  const std::string compile = testutil::TreeCompile("e2e_tests_units/unit_0.cxx.o");
  if (compile.empty()) return {-1, "no compile of e2e_tests' first unit in compile_commands.json"};
  std::string list;
  for (const std::string& f : files) list += (list.empty() ? "" : ";") + dir + "/" + f;
  fs::create_directories(dir + "/units");
  const std::string cxx = dir + "/units/" + unit + ".cxx";
  const Said made = Run(std::string(KX_CMAKE) + " '-DKX_UNIT=" + cxx + "' '-DKX_ROOT=" + dir + "' '-DKX_FILES=" + list +
                        "' -P '" + KX_SOURCE_DIR + "/cmake/KxOwnFile.cmake'");
  if (made.status != 0) return made;
  return Run(compile + " -c '" + cxx + "' -o '" + dir + "/units/" + unit + ".o'");
}

// Linked with the compile's own flags (a sanitizer's runtime comes with them),
// with what every test program of the tree links first and a shared
// program's main.
Said LinkAndRun(const std::string& dir, const std::vector<std::string>& units) {
  const std::string tree = KX_BINARY_DIR;
  std::string objects = " '" + tree + "/tests/CMakeFiles/kx_test_handrun.dir/support/handrun.cpp.o' '" + tree +
                        "/tests/CMakeFiles/kx_test_handrun.dir/__/buildtree_programs.cpp.o' '" + tree +
                        "/libkx_buildtree.a' '" + tree + "/tests/CMakeFiles/kx_test_main.dir/support/sharedmain.cpp.o'";
  for (const std::string& u : units) objects += " '" + dir + "/units/" + u + ".o'";
  const Said linked = Run(testutil::TreeCompile("e2e_tests_units/unit_0.cxx.o") + objects + " -o '" + dir +
                          "/t' -lgtest -pthread");
  if (linked.status != 0) return linked;
  return Run("'" + dir + "/t'");
}

// The first file: helpers, an inline name of the suite's namespace, and a
// header found beside it.
const char* const kFirst = R"(/* A block comment over the includes,
   as some write one */
#include <gtest/gtest.h>
#include <map>
#include <string>
#include "beside.h"
#if 0
#include "no/such/header.h"
#endif

namespace KX_TEST_FILE {

namespace {
bool Fail(std::string& err, const char* tag) { err += tag; return false; }
static int Cap(int n) { return n > 9 ? 9 : n; }
const std::string kBin = "a";
struct Job { int a = 1; };
using State = std::map<int, int>;
template <typename T> T Pick(T a) { return a; }
const auto kTwice = [](int n) { return 2 * n; };
enum { kWgt = 0, kClc = 1 };
}  // namespace
namespace kx::testutil {
inline std::string Attr(const char* n) { return n; }
}  // namespace kx::testutil

TEST(OwnA, FindsItsOwn) {
  std::string e;
  Fail(e, "x");
  EXPECT_EQ(e, "x");
  EXPECT_EQ(Cap(12), 9);
  EXPECT_EQ(kBin, "a");
  EXPECT_EQ(Job{}.a, 1);
  EXPECT_EQ((State{{1, 2}}.size()), 1u);
  EXPECT_EQ(Pick(3), 3);
  EXPECT_EQ(kTwice(2), 4);
  EXPECT_EQ(kWgt, 0);
  EXPECT_EQ(kx::testutil::Attr("a"), "a");
  EXPECT_EQ(Beside(), 7);
}

}  // namespace KX_TEST_FILE
)";

// The second file, in the same unit: the same names, other bodies, each
// call fitting the first file's helper better than its own.
const char* const kSecond = R"(#include <gtest/gtest.h>
#include <string>

namespace KX_TEST_FILE {

namespace {
bool Fail(std::string& err, const std::string& msg) { err = "b:" + msg; return false; }
static int Cap(long n) { return n > 99 ? 99 : static_cast<int>(n); }
constexpr int kBin = 3;
class Job {
 public:
  int a = 2;
};
using State = int;
template <class T, class U = int> T Pick(T a, U = U()) { return a + 1; }
const auto kTwice = [](long n) { return 3 * n; };
enum { kMean = 0, kWgt = 3 };
}  // namespace
namespace kx::testutil {
inline std::string Attr(const char* n) { return std::string(n) + "!"; }
}  // namespace kx::testutil

TEST(OwnB, FindsItsOwn) {
  std::string e;
  Fail(e, "x");
  EXPECT_EQ(e, "b:x");
  EXPECT_EQ(Cap(12), 12);
  EXPECT_EQ(kBin, 3);
  EXPECT_EQ(Job{}.a, 2);
  EXPECT_EQ(State{4}, 4);
  EXPECT_EQ(Pick(3), 4);
  EXPECT_EQ(kTwice(2), 6);
  EXPECT_EQ(kWgt, 3);
  EXPECT_EQ(kx::testutil::Attr("b"), "b!");
}

}  // namespace KX_TEST_FILE
)";

// A third file, in a unit of its own: the inline name and a type of the
// suite's namespaces once more, with other bodies.
const char* const kThird = R"(#include <gtest/gtest.h>
#include <string>

namespace KX_TEST_FILE {

namespace kx::testutil {
inline std::string Attr(const char* n) { return std::string("c:") + n; }
struct Job {
  int a = 3;
  int Twice() const { return 2 * a; }
};
}  // namespace kx::testutil

TEST(OwnC, FindsItsOwn) {
  EXPECT_EQ(kx::testutil::Attr("c"), "c:c");
  EXPECT_EQ(kx::testutil::Job{}.Twice(), 6);
}

}  // namespace KX_TEST_FILE
)";

// A test file of the given includes and code, in its namespace.
std::string Own(const std::string& includes, const std::string& code) {
  return "#include <gtest/gtest.h>\n" + includes + "\nnamespace KX_TEST_FILE {\n" + code +
         "\n}  // namespace KX_TEST_FILE\n";
}

TEST(OwnFiles, EachTestFileOfAUnitOrAProgramFindsItsOwnNames) {
  testutil::TempFolder dir("ownfiles");
  testutil::WriteAll(dir.File("a_test.cpp"), kFirst);
  testutil::WriteAll(dir.File("beside.h"), "#pragma once\ninline int Beside() { return 7; }\n");
  testutil::WriteAll(dir.File("b_test.cpp"), kSecond);
  testutil::WriteAll(dir.File("c_test.cpp"), kThird);
  const Said first = CompileUnit(dir.Path(), "unit_0", {"a_test.cpp", "b_test.cpp"});
  ASSERT_EQ(first.status, 0) << first.text;
  const Said second = CompileUnit(dir.Path(), "unit_1", {"c_test.cpp"});
  ASSERT_EQ(second.status, 0) << second.text;
  const Said ran = LinkAndRun(dir.Path(), {"unit_0", "unit_1"});
  EXPECT_EQ(ran.status, 0) << ran.text;
  EXPECT_NE(ran.text.find("[  PASSED  ] 3 tests."), std::string::npos) << ran.text;
}

// A file that does not open its namespace would put its helpers beside its
// neighbours': its unit fails to build, naming the file's namespace. A macro
// two files define with two bodies fails too.
TEST(OwnFiles, AFileOutsideItsNamespaceOrAMacroOfTwoBodiesStopsTheUnit) {
  testutil::TempFolder dir("ownfiles");
  testutil::WriteAll(dir.File("bare_test.cpp"), "#include <gtest/gtest.h>\nTEST(Bare, It) {}\n");
  testutil::WriteAll(dir.File("m1_test.cpp"), Own("#define KX_PLANTED_TWICE 1", "TEST(OwnM1, It) {}"));
  testutil::WriteAll(dir.File("m2_test.cpp"), Own("#define KX_PLANTED_TWICE 2", "TEST(OwnM2, It) {}"));
  const struct {
    std::vector<std::string> files;
    const char* said;
  } cases[] = {
      {{"bare_test.cpp"}, "#define KX_TEST_FILE kx_file_bare_test"},
      {{"m1_test.cpp", "m2_test.cpp"}, "\"KX_PLANTED_TWICE\" redefined"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const Said built = CompileUnit(dir.Path(), "unit_" + std::to_string(n++), c.files);
    EXPECT_NE(built.status, 0);
    EXPECT_NE(built.text.find(c.said), std::string::npos) << built.text;
  }
  // each alone builds
  for (const char* f : {"m1_test.cpp", "m2_test.cpp"})
    EXPECT_EQ(CompileUnit(dir.Path(), "unit_" + std::to_string(n++), {f}).status, 0) << f;
}

// Two files giving one test one name build, each in its namespace: the
// program refuses to run any test, naming it, rather than run both bodies
// under the one name.
TEST(OwnFiles, TwoTestsOfOneNameStopTheProgramNamingThem) {
  testutil::TempFolder dir("ownfiles");
  testutil::WriteAll(dir.File("f_test.cpp"), Own("", "TEST(Same, Name) { EXPECT_TRUE(true); }"));
  testutil::WriteAll(dir.File("g_test.cpp"), Own("", "TEST(Same, Name) { EXPECT_TRUE(false); }"));
  ASSERT_EQ(CompileUnit(dir.Path(), "unit_0", {"f_test.cpp", "g_test.cpp"}).status, 0);
  const Said ran = LinkAndRun(dir.Path(), {"unit_0"});
  EXPECT_NE(ran.status, 0) << ran.text;
  EXPECT_NE(ran.text.find("two tests of this program are named Same.Name"), std::string::npos) << ran.text;
  EXPECT_EQ(ran.text.find("[ RUN"), std::string::npos) << ran.text;
}

// A program whose test failed ends with status 1, though a static object's
// destructor would end it with 0, and so does one that a test ended with
// exit(0) before the tests were all told; one whose tests passed ends as
// usual. A failed hand run takes its own folders away as it ends.
TEST(OwnFiles, AFailedOrCutShortProgramEndsWithAFailureWhateverRunsAfter) {
  testutil::TempFolder dir("ownfiles");
  const std::string head = "struct EndsWithZero { ~EndsWithZero() { ::_exit(0); } };\nEndsWithZero kLater;\n";
  const struct {
    const char* test;
    int status;
    bool toldCutShort;
  } cases[] = {
      {"TEST(OwnH, Fails) { EXPECT_TRUE(false); }", 1, false},
      {"TEST(OwnH, PassesThenExits) { std::exit(0); }", 1, true},
      {"TEST(OwnH, PassesThenQuickExits) { std::quick_exit(0); }", 1, true},
      {"TEST(OwnH, Passes) { EXPECT_TRUE(true); }", 0, false},
      // the last: run again by hand below
      {"TEST(OwnH, FailsThenExits) { ADD_FAILURE(); std::exit(0); }", 1, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.test);
    const std::string unit = "unit_" + std::to_string(n++);
    testutil::WriteAll(dir.File("h_test.cpp"), Own("#include <cstdlib>\n#include <unistd.h>", head + c.test));
    ASSERT_EQ(CompileUnit(dir.Path(), unit, {"h_test.cpp"}).status, 0);
    const Said ran = LinkAndRun(dir.Path(), {unit});
    EXPECT_TRUE(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == c.status) << ran.status << "\n" << ran.text;
    EXPECT_EQ(ran.text.find("ended the program before its tests were all told") != std::string::npos, c.toldCutShort)
        << ran.text;
  }
  // the last, started by hand: its home and its short folder in /tmp go as
  // it ends
  const auto shortOnes = [] {
    std::size_t k = 0;
    for (const auto& e : fs::directory_iterator("/tmp")) k += e.path().filename().string().rfind("kxs", 0) == 0;
    return k;
  };
  const std::string hand = dir.File("hand");
  fs::create_directories(hand);
  const std::size_t before = shortOnes();
  const Said byHand = testutil::ShellOutput("env -u KX_TEST_RUN -u KX_TEST_OWN_HOME -u KX_TEST_SHORT TMPDIR='" + hand +
                                            "' '" + dir.File("t") + "' 2>&1");
  EXPECT_TRUE(WIFEXITED(byHand.status) && WEXITSTATUS(byHand.status) == 1) << byHand.text;
  EXPECT_TRUE(fs::is_empty(hand)) << byHand.text;
  EXPECT_EQ(shortOnes(), before);
}

// A test file of a shared program that changes the process before its tests
// start stops the program's build, its link, or its run before any test,
// naming what it changed: a global test environment, a GoogleTest flag, a
// main of its own; the environment, the file mask, the working folder, the
// locale (C's, and C++'s with no name), a resource limit, a signal's handler
// or its being blocked. The same changes made
// inside a test run, and a flag is read there.
TEST(OwnFiles, AFileThatChangesItsSharedProgramBeforeItsTestsStopsIt) {
  testutil::TempFolder dir("ownfiles");
  const std::string includes =
      "#include <clocale>\n#include <csignal>\n#include <cstdlib>\n#include <locale>\n#include <sys/resource.h>\n"
      "#include <sys/stat.h>\n#include <unistd.h>\n"
      "extern char** environ;";
  const struct {
    const char* name;
    std::string code;
    const char* said;  // nullptr: its test runs
  } cases[] = {
      {"a global test environment",
       "struct Env : ::testing::Environment {};\n"
       "[[maybe_unused]] const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);",
       "adds no global test environment"},
      {"a GoogleTest flag", "[[maybe_unused]] const bool kSet = [] {\n  GTEST_FLAG_SET(repeat, 2);\n  return true;\n}();",
       "sets no GoogleTest flag"},
      {"a flag by the macro of its variable", "[[maybe_unused]] const bool kSet = (::testing::GTEST_FLAG(repeat) = 2, true);",
       "a_shared_test_program_sets_no_GoogleTest_flag_of_its_own_make_it_ALONE_repeat"},
      {"a main of its own", "}\nint main() { return 0; }\nnamespace KX_TEST_FILE {", "multiple definition of `main'"},
      {"an environment variable", "[[maybe_unused]] const int kSet = ::setenv(\"KX_PLANTED\", \"1\", 1);",
       "before its tests started, the environment variable KX_PLANTED was set; a test file that changes the program "
       "it shares with others is a program of its own"},
      {"the environment's list", "char* kNone[] = {nullptr};\n[[maybe_unused]] const bool kSet = (environ = kNone, true);",
       " was removed"},
      {"the file mask", "[[maybe_unused]] const mode_t kMask = ::umask(077);", "the file mask was changed"},
      {"the working folder", "[[maybe_unused]] const int kDir = ::chdir(\"/\");", "the working folder was changed"},
      {"the locale", "[[maybe_unused]] const bool kSet = std::setlocale(LC_ALL, \"C.UTF-8\") != nullptr;",
       "the locale was set to C.UTF-8"},
      {"the C++ locale, with no name",
       "[[maybe_unused]] const bool kSet =\n"
       "    (std::locale::global(std::locale(std::locale::classic(), new std::numpunct<char>)), true);",
       "the C++ global locale was changed"},
      {"a resource limit",
       "[[maybe_unused]] const int kSet = [] {\n  rlimit r{};\n  ::getrlimit(RLIMIT_NOFILE, &r);\n  --r.rlim_cur;\n"
       "  return ::setrlimit(RLIMIT_NOFILE, &r);\n}();",
       "the resource limit RLIMIT_NOFILE was changed"},
      {"a signal's handler", "void On(int) {}\n[[maybe_unused]] const auto kWas = std::signal(SIGUSR1, On);",
       "a handler was given to the signal SIGUSR1"},
      {"a signal blocked",
       "[[maybe_unused]] const int kBlocked = [] {\n  sigset_t s;\n  sigemptyset(&s);\n  sigaddset(&s, SIGPIPE);\n"
       "  return ::sigprocmask(SIG_BLOCK, &s, nullptr);\n}();",
       "the signal SIGPIPE was blocked"},
      {"the same inside a test", "", nullptr},
  };
  const std::string test =
      "TEST(OwnS, Runs) {\n  ::setenv(\"KX_PLANTED\", \"1\", 1);\n  ::umask(077);\n  std::setlocale(LC_ALL, \"C.UTF-8\");\n"
      "  EXPECT_FALSE(GTEST_FLAG_GET(shuffle));\n}";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string unit = "unit_" + std::to_string(n++);
    testutil::WriteAll(dir.File("s_test.cpp"), Own(includes, c.code + "\n" + test));
    const Said built = CompileUnit(dir.Path(), unit, {"s_test.cpp"});
    const Said ran = built.status == 0 ? LinkAndRun(dir.Path(), {unit}) : built;
    if (c.said == nullptr) {
      EXPECT_EQ(ran.status, 0) << ran.text;
      EXPECT_NE(ran.text.find("[  PASSED  ] 1 test."), std::string::npos) << ran.text;
      continue;
    }
    EXPECT_NE(ran.status, 0) << ran.text;
    EXPECT_NE(ran.text.find(c.said), std::string::npos) << ran.text;
    EXPECT_EQ(ran.text.find("[ RUN"), std::string::npos) << ran.text;
  }
}

// A C name is one name in every namespace: two files of one unit defining
// it fail to build, of two units fail to link.
TEST(OwnFiles, ACNameDefinedByTwoFilesFailsToBuildOrLink) {
  testutil::TempFolder dir("ownfiles");
  const std::string same = "extern \"C\" int kx_planted_same() { return 1; }\n";
  testutil::WriteAll(dir.File("d_test.cpp"), Own("", same + "TEST(OwnD, One) {}"));
  testutil::WriteAll(dir.File("e_test.cpp"), Own("", same + "TEST(OwnE, One) {}"));
  const Said together = CompileUnit(dir.Path(), "unit_0", {"d_test.cpp", "e_test.cpp"});
  EXPECT_NE(together.status, 0);
  EXPECT_NE(together.text.find("kx_planted_same"), std::string::npos) << together.text;
  ASSERT_EQ(CompileUnit(dir.Path(), "unit_1", {"d_test.cpp"}).status, 0);
  ASSERT_EQ(CompileUnit(dir.Path(), "unit_2", {"e_test.cpp"}).status, 0);
  const Said linked = LinkAndRun(dir.Path(), {"unit_1", "unit_2"});
  EXPECT_NE(linked.status, 0);
  EXPECT_NE(linked.text.find("multiple definition of `kx_planted_same'"), std::string::npos) << linked.text;
}

// Two library files giving a helper of their own one name with two
// signatures, each calling its own with an int, which fits the first file's
// better: compiled as the tree compiles a library file (alone), linked and
// run, each call goes to its own file's helper.
TEST(OwnFiles, EachLibraryFileCallsItsOwnHelperOfAName) {
  const std::string compile = testutil::TreeCompile(kLibraryFile);
  ASSERT_FALSE(compile.empty());
  testutil::TempFolder dir("ownfiles");
  testutil::WriteAll(dir.File("a.h"), "namespace kx {\nint CapA(int n);\n}  // namespace kx\n");
  testutil::WriteAll(dir.File("b.h"), "namespace kx {\nint CapB(int n);\n}  // namespace kx\n");
  testutil::WriteAll(dir.File("a.cpp"),
                     "#include \"a.h\"\nnamespace kx {\nnamespace {\nint Cap(int n) { return n > 9 ? 9 : n; }\n"
                     "}  // namespace\nint CapA(int n) { return Cap(n); }\n}  // namespace kx\n");
  testutil::WriteAll(dir.File("b.cpp"),
                     "#include \"b.h\"\nnamespace kx {\nnamespace {\n"
                     "int Cap(long n) { return n > 99 ? 99 : static_cast<int>(n); }\n"
                     "}  // namespace\nint CapB(int n) { return Cap(n); }\n}  // namespace kx\n");
  testutil::WriteAll(dir.File("main.cpp"), "#include <cstdio>\n#include \"a.h\"\n#include \"b.h\"\n"
                     "int main() { std::printf(\"%d %d\\n\", kx::CapA(50), kx::CapB(50)); }\n");
  std::string objects;
  for (const char* f : {"a", "b", "main"}) {
    const Said said = testutil::ShellOutput(compile + " -c '" + dir.File(std::string(f) + ".cpp") + "' -o '" +
                                            dir.File(std::string(f) + ".o") + "' 2>&1");
    ASSERT_EQ(said.status, 0) << f << "\n" << said.text;
    objects += " '" + dir.File(std::string(f) + ".o") + "'";
  }
  const Said linked = testutil::ShellOutput(compile + objects + " -o '" + dir.File("caps") + "' 2>&1");
  ASSERT_EQ(linked.status, 0) << linked.text;
  const Said ran = testutil::ShellOutput("'" + dir.File("caps") + "'");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.text, "9 50\n");
}

// A library file's function of external linkage that no header declared
// before it stops its build, as the tree compiles a library file: two files'
// helpers of one name can never become one symbol for two bodies at the link.
// The helper of the file's own (unnamed namespace, static) and the function
// its header declares build.
TEST(OwnFiles, ALibraryFunctionNoHeaderDeclaresStopsItsBuild) {
  const std::string compile = testutil::TreeCompile(kLibraryFile);
  ASSERT_FALSE(compile.empty());
  testutil::TempFolder dir("ownfiles");
  testutil::WriteAll(dir.File("fail.h"), "#include <string>\nnamespace kx {\nbool FailAt(std::string& err);\n}\n");
  const std::string head = "#include <string>\n#include \"fail.h\"\nnamespace kx {\n";
  const std::string use = "bool FailAt(std::string& err) { return Fail(err, \"at\"); }\n}  // namespace kx\n";
  const std::string helper = "bool Fail(std::string& err, const char* tag) { err += tag; return false; }\n";
  struct Case {
    const char* name;
    std::string code;
    bool builds;
  };
  const Case cases[] = {
      {"a helper of external linkage", head + helper + use, false},
      {"its second file's helper of one name", head + helper + use + "namespace kx {\n"
       "bool Fail(std::string& err, const std::string& msg) { err = msg; return false; }\n}\n", false},
      {"in the file's unnamed namespace", head + "namespace {\n" + helper + "}  // namespace\n" + use, true},
      {"static", head + "static " + helper + use, true},
      {"declared in the file's header", head + "bool Fail(std::string& err, const char* tag);\n" + helper + use, true},
  };
  for (const Case& c : cases) {
    testutil::WriteAll(dir.File("unit.cxx"), c.code);
    const Said said = testutil::ShellOutput(compile + " -c '" + dir.File("unit.cxx") + "' -o '" + dir.File("unit.o") + "' 2>&1");
    EXPECT_EQ(said.status == 0, c.builds) << c.name << "\n" << said.text;
    if (c.builds) continue;
    EXPECT_NE(said.text.find("kx::Fail(std::string&, const char*)"), std::string::npos) << c.name << "\n" << said.text;
    EXPECT_NE(said.text.find("[-Werror=missing-declarations]"), std::string::npos) << c.name << "\n" << said.text;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
