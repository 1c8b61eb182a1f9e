// The tests wait for windows and conditions only through the shared helpers
// (support/onmodal.h), whose bound holds on a busy machine: Qt's own waits
// give up after their short defaults, however they are spelled.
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

// Qt's bounded waits, by name: QTest::qWaitFor..., and the QTRY_ macros;
// and Qt's own checks, which report to Qt's test log and return, so that a
// GoogleTest test around them passes whatever they found.
std::string Wait(const Token& t) {
  if (t.kind != Token::Word) return "";
  if (t.text == "qWaitFor" || t.text.rfind("qWaitForWindow", 0) == 0) return t.text;
  if (t.text.rfind("QTRY_", 0) == 0) return t.text;
  if (t.text.rfind("QVERIFY", 0) == 0 || t.text.rfind("QCOMPARE", 0) == 0 || t.text == "QFAIL") return t.text;
  return "";
}

std::vector<std::string> WaitsAround(const std::string& rel, const std::string& text) {
  std::vector<std::string> found;
  for (const Statement& s : kx::testutil::ReadStatements(rel, text))
    for (const Token& t : s.tokens)
      if (const std::string w = Wait(t); !w.empty() && !kx::testutil::Allowed(kAllowed, s, w))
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
