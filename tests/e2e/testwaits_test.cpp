// The tests wait for windows and conditions only through the shared helpers
// (support/onmodal.h), whose bound holds on a busy machine: Qt's own waits
// give up after their short defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;

TEST(TestSources, WaitForWindowsAndConditionsThroughTheSharedHelpers) {
  const fs::path tests = fs::path(KX_FIXTURES_DIR).parent_path();
  const fs::path helper = tests / "support" / "onmodal.h";
  ASSERT_TRUE(fs::exists(helper));
  const std::vector<std::string> bare = {"qWaitForWindowActive(", "qWaitForWindowExposed(", "qWaitFor("};
  std::vector<std::string> found;
  int read = 0;
  for (const auto& e : fs::recursive_directory_iterator(tests)) {
    const fs::path& p = e.path();
    if (!e.is_regular_file() || p == helper || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
    ++read;
    const std::string text = kx::testutil::ReadAll(p.string());
    for (const std::string& call : bare)
      if (text.find("QTest::" + call) != std::string::npos) found.push_back(p.lexically_relative(tests).string() + ": " + call);
  }
  EXPECT_GT(read, 100);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
