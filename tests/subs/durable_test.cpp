// Staged outputs of the console programs take their place so that a power cut
// leaves the old file or the whole new one: the new file is on the disk before
// the rename, and the folder after it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "hardata/harfile_testutil.h"
#include "platform/synccalls.h"
#include "subs/runtime.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::testing;

namespace {

namespace fs = std::filesystem;

TEST(DurableTest, AStagedOutputIsOnTheDiskBeforeAndAfterItsRename) {
  std::string tmpl = ::testing::TempDir() + "durableXXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = fs::canonical(tmpl).string(), target = dir + "/out.txt";
  // Closed on its own, and left open for the end of the run.
  for (bool atEnd : {false, true}) {
    SCOPED_TRACE(atEnd ? "closed at the end of the run" : "closed on its own");
    std::ofstream(target) << "old\n";
    SyncCalls().clear();
    ASSERT_EQ(RtOpen(70, target, RtStatus::Staged, true, true), 0);
    ASSERT_EQ(RtWriteLine(70, "new"), 0);
    std::string temp;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().find(".kxnew~") != std::string::npos) temp = e.path().string();
    ASSERT_FALSE(temp.empty());
    ASSERT_EQ(atEnd ? RtCloseAll(true) : RtClose(70, false), 0);
    const long file = CallAt("fsync " + temp), move = CallAt("rename " + temp + " " + target),
               folder = CallAt("fsync " + dir);
    EXPECT_GE(file, 0);
    EXPECT_GT(move, file);
    EXPECT_GT(folder, move);
    std::ifstream in(target);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "new");
  }
  fs::remove_all(dir);
}

TEST(DurableTest, ASavedHeaderArrayFileIsOnTheDiskBeforeAndAfterItsRename) {
  std::string tmpl = ::testing::TempDir() + "durableXXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = fs::canonical(tmpl).string(), target = dir + "/data.har";
  std::ofstream(target) << "old\n";
  auto f = testutil::NewFile();
  testutil::Add(f.get(), testutil::MakeReal("REAL", {3}, [](std::size_t i) { return static_cast<float>(i); }));
  SyncCalls().clear();
  std::string err, head;
  ASSERT_TRUE(WriteHarFile(target, "tester", "01/01/2026 12:00:00", f.get(), head, err)) << err;
  ExpectSyncedAroundRename(target, dir);
  fs::remove_all(dir);
}

}  // namespace

}  // namespace KX_TEST_FILE
