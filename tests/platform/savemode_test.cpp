/*
 * Checks the mode chosen for a file that replaces another: the target's own permission bits, or
 * what the umask leaves when there is no target.
 */
#include "platform/savemode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(ReplacementMode, TakesTheTargetsBitsOrTheUmaskDefault) {
  testutil::TempFolder dir("savemode");
  const std::string f = dir.File("a.txt");
  std::ofstream(f) << "x";
  ASSERT_EQ(::chmod(f.c_str(), 0751), 0);
  EXPECT_EQ(ReplacementMode(f), static_cast<mode_t>(0751));

  // 0666 without the bits of 027 gives 0640.
  const mode_t old = ::umask(027);
  EXPECT_EQ(ReplacementMode(dir.File("none.txt")), static_cast<mode_t>(0640));
  // Reading the umask leaves it as it was.
  EXPECT_EQ(::umask(old), static_cast<mode_t>(027));
}

}  // namespace

}  // namespace KX_TEST_FILE
