// The batch runner's copy puts its result on the disk before the rename over
// the target, and the folder after it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/batchrun.h"
#include "platform/synccalls.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::testing;

namespace {

namespace fs = std::filesystem;

TEST(CopyDurableTest, TheCopyIsOnTheDiskBeforeAndAfterItsRename) {
  std::string tmpl = ::testing::TempDir() + "copysyncXXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = fs::canonical(tmpl).string();
  std::ofstream(dir + "/a.txt") << "alpha\n";
  std::ofstream(dir + "/job.bat") << "copy a.txt b.txt\n";
  SyncCalls().clear();
  std::ostringstream out, err;
  ASSERT_EQ(RunBatchFile(dir + "/job.bat", dir, out, err), 0) << err.str();
  ExpectSyncedAroundRename(dir + "/b.txt", dir);
  fs::remove_all(dir);
}

}  // namespace

}  // namespace KX_TEST_FILE
