// The tests wait for windows and conditions only through the shared helpers
// (support/onmodal.h, PollUntil), whose bound holds on a busy machine, and
// the compiler keeps it so: every test program is compiled with
// support/waitrule.h first, which reads the helpers and then makes each of
// Qt's waits and checks and each sleep an error. A planted file per guarded
// name, compiled as the build compiles a test program's unit, is refused
// with the name; a file that waits through the helpers builds.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/shell.h"
#include "support/testutil.h"
#include "support/treecompile.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// The compiles of a window test program's first unit and of a console one's.
const char* const kWindowUnit = "e2e_gui_tests_units/unit_0.cxx.o";
const char* const kConsoleUnit = "e2e_tests_units/unit_0.cxx.o";

struct Planted {
  const char* name;  // what the build names in its refusal; the file's name too
  const char* unit;
  const char* code;
};

// Compiles each planted file (checked only: no object is kept) as the unit's
// compile does, four at a time; each file's status and what the compiler said.
std::map<std::string, testutil::ShellSaid> CompileEach(const std::string& dir, const std::vector<Planted>& planted) {
  std::map<std::string, testutil::ShellSaid> said;
  for (const Planted& p : planted) {
    const std::string compile = testutil::TreeCompile(p.unit);
    if (compile.empty()) {
      ADD_FAILURE() << "no compile of " << p.unit << " in compile_commands.json";
      return said;
    }
    const std::string base = dir + "/" + p.name;
    testutil::WriteAll(base + ".cpp", p.code);
    testutil::WriteAll(base + ".sh", compile + " -fsyntax-only '" + base + ".cpp' > '" + base + ".out' 2>&1; echo $? > '" +
                                         base + ".rc'\n");
  }
  const testutil::ShellSaid ran = testutil::ShellOutput("ls '" + dir + "'/*.sh | xargs -P 4 -n 1 bash 2>&1");
  EXPECT_EQ(ran.status, 0) << ran.text;
  for (const Planted& p : planted) {
    const std::string base = dir + "/" + p.name;
    const std::string rc = testutil::ReadAll(base + ".rc");
    said[p.name] = {rc.empty() ? -1 : std::stoi(rc), testutil::ReadAll(base + ".out")};
  }
  return said;
}

TEST(TestSources, EachGuardedWaitStopsATestsBuild) {
  // one spelling per name: the compiler refuses the name however it is reached
  const std::vector<Planted> planted = {
      {"qWait", kWindowUnit, "int main() { QTest::qWait(10); }\n"},
      {"qWaitFor", kWindowUnit, "int main() { return QTest::qWaitFor([] { return true; }) ? 0 : 1; }\n"},
      {"qSleep", kWindowUnit, "int main() { QTest::qSleep(10); }\n"},
      {"qWaitForWindowActive", kWindowUnit, "int main() { QWidget w; return QTest::qWaitForWindowActive(&w) ? 0 : 1; }\n"},
      {"qWaitForWindowExposed", kWindowUnit, "int main() { QWidget w; return QTest::qWaitForWindowExposed(&w) ? 0 : 1; }\n"},
      {"QTRY_VERIFY", kWindowUnit, "int main() { bool done = true; [&] { QTRY_VERIFY(done); }(); }\n"},
      {"QTRY_VERIFY2", kWindowUnit, "int main() { bool done = true; [&] { QTRY_VERIFY2(done, \"done\"); }(); }\n"},
      {"QTRY_VERIFY_WITH_TIMEOUT", kWindowUnit,
       "int main() { bool done = true; [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 20000); }(); }\n"},
      {"QTRY_VERIFY2_WITH_TIMEOUT", kWindowUnit,
       "int main() { bool done = true; [&] { QTRY_VERIFY2_WITH_TIMEOUT(done, \"done\", 20000); }(); }\n"},
      {"QTRY_COMPARE", kWindowUnit, "int main() { int n = 1; [&] { QTRY_COMPARE(n, 1); }(); }\n"},
      {"QTRY_COMPARE_WITH_TIMEOUT", kWindowUnit,
       "int main() { int n = 1; [&] { QTRY_COMPARE_WITH_TIMEOUT(n, 1, 20000); }(); }\n"},
      {"QVERIFY", kWindowUnit, "int main() { bool done = true; [&] { QVERIFY(done); }(); }\n"},
      {"QVERIFY2", kWindowUnit, "int main() { bool done = true; [&] { QVERIFY2(done, \"done\"); }(); }\n"},
      {"QCOMPARE", kWindowUnit, "int main() { int n = 1; [&] { QCOMPARE(n, 1); }(); }\n"},
      {"QFAIL", kWindowUnit, "int main() { [] { QFAIL(\"failed\"); }(); }\n"},
      {"msleep", kWindowUnit, "#include <QThread>\nint main() { QThread::msleep(10); }\n"},
      {"sleep_for", kConsoleUnit,
       "#include <thread>\nint main() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }\n"},
      {"sleep_until", kConsoleUnit,
       "#include <thread>\n"
       "int main() { std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(10)); }\n"},
      {"sleep", kConsoleUnit, "#include <unistd.h>\nint main() { return static_cast<int>(::sleep(1)); }\n"},
      {"usleep", kConsoleUnit, "#include <unistd.h>\nint main() { return ::usleep(1000); }\n"},
      {"nanosleep", kConsoleUnit,
       "#include <time.h>\nint main() { const timespec t{0, 1000000}; return nanosleep(&t, nullptr); }\n"},
      {"clock_nanosleep", kConsoleUnit,
       "#include <time.h>\nint main() { const timespec t{0, 1000000}; return clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr); }\n"},
      {"pause", kConsoleUnit, "#include <unistd.h>\nint main() { return ::pause(); }\n"},
      {"alarm", kConsoleUnit, "#include <unistd.h>\nint main() { return static_cast<int>(::alarm(2)); }\n"},
  };
  testutil::TempFolder dir("testwaits");
  const auto said = CompileEach(dir.Path(), planted);
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    const auto s = said.find(p.name);
    ASSERT_NE(s, said.end());
    EXPECT_NE(s->second.status, 0) << p.code;
    // poisoned, or deprecated with the name at the end of waitrule.h's message
    const std::string name = p.name;
    EXPECT_TRUE(s->second.text.find("attempt to use poisoned \"" + name + "\"") != std::string::npos ||
                s->second.text.find("(support/testutil.h): " + name + " [-Werror=deprecated-declarations]") !=
                    std::string::npos)
        << s->second.text;
  }
}

TEST(TestSources, TheSharedHelpersWaitsBuild) {
  const std::vector<Planted> planted = {
      {"window", kWindowUnit,
       "int main() {\n"
       "  QWidget w;\n"
       "  bool done = true;\n"
       "  const bool waited = kx::testutil::WaitUntil([&] { return done; }) && kx::testutil::WaitExposed(&w) &&\n"
       "                      kx::testutil::WaitActive(&w);\n"
       "  return waited ? 0 : 1;\n"
       "}\n"},
      {"console", kConsoleUnit,
       "int main() {\n"
       "  bool done = true;\n"
       "  kx::testutil::PauseNotAWait(std::chrono::milliseconds(1), \"a planted pause, its reason given\");\n"
       "  return kx::testutil::PollUntil([&] { return done; }) ? 0 : 1;\n"
       "}\n"},
  };
  testutil::TempFolder dir("testwaits");
  const auto said = CompileEach(dir.Path(), planted);
  for (const Planted& p : planted) {
    const auto s = said.find(p.name);
    ASSERT_NE(s, said.end());
    EXPECT_EQ(s->second.status, 0) << p.name << ":\n" << s->second.text;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
