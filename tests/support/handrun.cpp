// Linked into every test program, whether or not its tests include the
// shared helpers, so that each started by hand gets a home of its own
// (HandRunHome in testutil.h), and each test starts from the environment
// the one before it found.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/testutil.h"

extern char** environ;

namespace {

std::map<std::string, std::string> Environment() {
  std::map<std::string, std::string> vars;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos && eq > 0) vars.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return vars;
}

// A program under test sets variables for its own children (Morlane points
// TMPDIR at its work folder, which goes with the test): in a run of several
// tests in one process, as by hand, the next test would make its folders
// there. Each test's changes go when it ends, after its fixture.
class EnvironmentPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { start_ = Environment(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (const auto& [name, value] : Environment())
      if (start_.count(name) == 0) ::unsetenv(name.c_str());
    for (const auto& [name, value] : start_) {
      const char* now = std::getenv(name.c_str());
      if (now == nullptr || value != now) ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  std::map<std::string, std::string> start_;
};

const bool kEnvironmentPerTest = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentPerTest);
  return true;
}();

}  // namespace
