// The tests wait for windows and conditions only through the shared helpers
// (support/onmodal.h), whose bound holds on a busy machine: Qt's own waits
// give up after their short defaults, and a fixed sleep is too short on a
// busy machine and too long on an idle one, however they are spelled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sourcecode.h"

namespace {

using kx::testutil::Allowance;
using kx::testutil::Statement;
using kx::testutil::Token;

// The helpers, the only places that call Qt's waits. To add one: its file,
// the function as the failure message names it, the wait, the reason.
const std::vector<Allowance> kAllowed = {
    {"tests/support/onmodal.h", "WaitActive", "*", "the shared wait for a window, with the long bound"},
    {"tests/support/onmodal.h", "WaitExposed", "*", "the shared wait for a window, with the long bound"},
    {"tests/support/onmodal.h", "WaitUntil", "*", "the shared wait for a condition, with the long bound"},
};

// Whether a call's argument is the suite's bound itself (kWaitMs or
// kRunWaitMs, however qualified), not a share of it or a number.
bool SharedBound(const std::vector<Token>& arg) {
  std::size_t i = 0;
  while (i + 1 < arg.size() && arg[i].kind == Token::Word && arg[i + 1].text == "::") i += 2;
  if (i == 0 && !arg.empty() && arg[0].text == "::") i = 1;
  return i + 1 == arg.size() && (arg[i].text == "kWaitMs" || arg[i].text == "kRunWaitMs");
}

// The wait at token i of a statement, if one is there: Qt's bounded waits by
// name (QTest::qWaitFor..., the QTRY_ macros), its fixed sleeps (qWait,
// qSleep); a member's wait (a QSignalSpy's, a thread's, a condition's: the
// reader cannot see an object's type behind auto, a pointer or a member) or
// waitFor... (a process's, a socket's, a future's) unless given the suite's
// bound, since without it Qt's default of a few seconds holds; QSignalSpy's
// wait named as such; and Qt's own checks, which report to Qt's test log and
// return, so that a GoogleTest test around them passes whatever they found.
std::string Wait(const Statement& s, std::size_t i) {
  using kx::testutil::At;
  const Token& t = s.tokens[i];
  if (t.kind != Token::Word) return "";
  if (t.text == "qWait" || t.text == "qSleep" || t.text == "qWaitFor" || t.text.rfind("qWaitForWindow", 0) == 0)
    return t.text;
  if (t.text.rfind("QTRY_", 0) == 0) return t.text;
  if (t.text.rfind("QVERIFY", 0) == 0 || t.text.rfind("QCOMPARE", 0) == 0 || t.text == "QFAIL") return t.text;
  const long at = static_cast<long>(i);
  const std::string& before = At(s, at - 1).text;
  if ((t.text == "wait" || t.text.rfind("waitFor", 0) == 0) && before == "::" && At(s, at - 2).text == "QSignalSpy")
    return "QSignalSpy::" + t.text;
  if ((t.text == "wait" || t.text.rfind("waitFor", 0) == 0) && (before == "." || before == "->")) {
    if (At(s, at + 1).text != "(") return t.text;  // taken as a pointer to call later
    const auto args = kx::testutil::CallArgs(s, i + 1);
    if (args.empty() || !SharedBound(args.back())) return t.text + "()";
  }
  return "";
}

std::vector<std::string> WaitsAround(const std::string& rel, const std::string& text) {
  std::vector<std::string> found;
  for (const Statement& s : kx::testutil::ReadStatements(rel, text))
    for (std::size_t i = 0; i < s.tokens.size(); ++i)
      if (const std::string w = Wait(s, i); !w.empty() && !kx::testutil::Allowed(kAllowed, s, w))
        found.push_back(s.Where() + " " + w + ": " + s.Text().substr(0, 120));
  return found;
}

TEST(TestSources, WaitForWindowsAndConditionsThroughTheSharedHelpers) {
  int read = 0;
  std::vector<std::string> found;
  for (const auto& [rel, text] : kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"tests"})) {
    ++read;
    for (const std::string& f : WaitsAround(rel, text)) found.push_back(f);
  }
  EXPECT_GT(read, 100);
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << "wait through support/onmodal.h:\n" << all;
}

// Planted waits, each in a file of its own, and what is none.
TEST(TestSources, EveryPlantedWaitIsCaught) {
  struct Case {
    const char* code;
    bool caught;
  };
  const Case cases[] = {
      {"TEST(A, B){ ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)); }", true},
      {"TEST(A, B){ ASSERT_TRUE(QTest::qWaitForWindowActive (&w)); }", true},
      {"TEST(A, B){ QTest::qWaitFor([&] { return done; }); }", true},
      {"TEST(A, B){ QTest::qWaitFor\n  ([&] { return done; }); }", true},
      {"using namespace QTest;\nTEST(A, B){ qWaitForWindowExposed(&w); }", true},
      {"TEST(A, B){ QTRY_COMPARE(form->State, 1); }", true},
      {"TEST(A, B){ QTRY_VERIFY(done); }", true},
      {"TEST(A, B){ QTRY_VERIFY_WITH_TIMEOUT(done, 20000); }", true},
      {"#define SHOWN(w) QTest::qWaitForWindowExposed(w)\nTEST(A, B){ SHOWN(&w); }", true},
      {"TEST(A, B){ QVERIFY(done); QCOMPARE(a, b); }", true},
      // fixed sleeps, however spelled
      {"TEST(A, B){ QTest::qWait(20); }", true},
      {"TEST(A, B){ QTest::qWait (4500); }", true},
      {"TEST(A, B){ QTest::\n  qWait(300); }", true},
      {"using namespace QTest;\nTEST(A, B){ qWait(300); }", true},
      {"TEST(A, B){ QTest::qSleep(100); }", true},
      {"#define SETTLE QTest::qWait(20)\nTEST(A, B){ SETTLE; }", true},
      {"#define PAUSE(ms) QTest::qWait(ms)\nTEST(A, B){ PAUSE(20); }", true},
      // a spy's wait: Qt's five seconds unless the suite's bound is given
      {"TEST(A, B){ QSignalSpy spy(&o, &O::Done); ASSERT_TRUE(spy.wait()); }", true},
      {"TEST(A, B){ auto* spy = new QSignalSpy(&o, &O::Done); spy->wait(); }", true},
      {"TEST(A, B){ QSignalSpy spy(&o, &O::Done); spy.wait (); }", true},
      {"TEST(A, B){ spy.wait(5000); }", true},
      {"TEST(A, B){ spy.wait(kx::testutil::kWaitMs / 10); }", true},
      {"TEST(A, B){ spy.wait(2 * kWaitMs); }", true},
      {"TEST(A, B){ spies[0]->wait(); }", true},
      {"TEST(A, B){ auto w = &QSignalSpy::wait; (spy.*w)(kWaitMs); }", true},
      {"#define SPYWAIT(s) (s).wait()\nTEST(A, B){ SPYWAIT(spy); }", true},
      {"TEST(A, B){ ASSERT_TRUE(spy.wait(kx::testutil::kWaitMs)); }", false},
      {"TEST(A, B){ ASSERT_TRUE(spy.wait(kRunWaitMs)); }", false},
      // a process's or socket's waits: Qt's thirty seconds unless the bound is given
      {"TEST(A, B){ p.waitForFinished(); }", true},
      {"TEST(A, B){ p.waitForStarted(3000); }", true},
      {"TEST(A, B){ socket->waitForReadyRead(); }", true},
      {"TEST(A, B){ ASSERT_TRUE(p.waitForFinished(kx::testutil::kRunWaitMs)); }", false},
      // the shared waits, and what only looks like a wait
      {"TEST(A, B){ ASSERT_TRUE(kx::testutil::WaitUntil([&] { return spy.count() > 0; })); }", false},
      {"TEST(A, B){ ASSERT_TRUE(kx::testutil::EventsHandled()); ASSERT_TRUE(TimersDueWithinHandled(300)); }", false},
      {"bool qWaitForX(int n);\nTEST(A, B){ qWaitForX(3); qWaitMore(); }", false},
      {"// QTest::qWait(20); spy.wait();\nTEST(A, B){ Say(\"QTest::qWait(20) spy.wait()\"); }", false},
      {"/* p.waitForFinished() */ TEST(A, B){ ::waitpid(pid, &status, 0); }", false},
      {"TEST(A, B){ ASSERT_TRUE(kx::testutil::WaitUntil([&] { return done; })); }", false},
      {"TEST(A, B){ ASSERT_TRUE(WaitExposed(&w)); }", false},
      {"// QTest::qWaitFor(x)\nTEST(A, B){ Say(\"QTRY_VERIFY(x)\"); }", false},
  };
  for (const Case& c : cases) EXPECT_EQ(!WaitsAround("tests/x/a_test.cpp", c.code).empty(), c.caught) << c.code;
  // a wait of Qt's own in a file named like the helpers' is still one
  EXPECT_FALSE(WaitsAround("tests/support/onmodal2.h", "inline bool W(QWidget* w) { return QTest::qWaitForWindowExposed(w); }").empty());
  EXPECT_FALSE(WaitsAround("tests/support/onmodal.h", "inline bool Other(QWidget* w) { return QTest::qWaitForWindowExposed(w); }").empty());
}

}  // namespace
