// The tests wait for windows and conditions only through the shared helpers
// (support/onmodal.h, PollUntil), whose bound holds on a busy machine, and
// the compiler keeps it so: every test program is compiled with
// support/waitrule.h first, which reads the helpers and then makes each of
// Qt's waits and checks and each sleep an error. A planted file per guarded
// name, compiled as the build compiles a test program's unit, is refused
// with the name; a file that waits through the helpers builds.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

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
  const char* name;  // what the build names in its refusal; the row's name too
  const char* unit;
  const char* code;
};
void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }

// What the compiler said of the planted file: checked only, as the unit's
// compile checks it (no object is kept).
testutil::ShellSaid Compile(const Planted& p) {
  const std::string compile = testutil::TreeCompile(p.unit);
  if (compile.empty()) return {-1, std::string("no compile of ") + p.unit + " in compile_commands.json"};
  testutil::TempFolder dir("testwaits");
  const std::string file = dir.File(std::string(p.name) + ".cpp");
  testutil::WriteAll(file, p.code);
  return testutil::ShellOutput(compile + " -fsyntax-only '" + file + "' 2>&1");
}

// One spelling per name: the compiler refuses the name however it is
// reached.
const Planted kGuarded[] = {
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
class GuardedWait : public ::testing::TestWithParam<Planted> {};

TEST_P(GuardedWait, StopsATestsBuild) {
  const Planted& p = GetParam();
  const testutil::ShellSaid said = Compile(p);
  EXPECT_NE(said.status, 0) << p.code;
  // poisoned, or deprecated with the name at the end of waitrule.h's message
  const std::string name = p.name;
  EXPECT_TRUE(said.text.find("attempt to use poisoned \"" + name + "\"") != std::string::npos ||
              said.text.find("(support/testutil.h): " + name + " [-Werror=deprecated-declarations]") !=
                  std::string::npos)
      << said.text;
}

INSTANTIATE_TEST_SUITE_P(TestSources, GuardedWait, ::testing::ValuesIn(kGuarded),
                         [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

// The shared helpers' waits, in a window test and in a console one.
const Planted kShared[] = {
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

class SharedWait : public ::testing::TestWithParam<Planted> {};

TEST_P(SharedWait, Builds) {
  const testutil::ShellSaid said = Compile(GetParam());
  EXPECT_EQ(said.status, 0) << said.text;
}

INSTANTIATE_TEST_SUITE_P(TestSources, SharedWait, ::testing::ValuesIn(kShared),
                         [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace KX_TEST_FILE
