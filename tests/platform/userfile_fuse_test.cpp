// The save door on a FUSE mount (bindfs over a plain folder), which has no
// rename that refuses to replace and answers a file's status from a cache:
// a file is given a free name and never a taken one, a second name made a
// moment ago is seen, and a file of two names is saved in place under both.
// The same cases run on the plain folder, so that a machine without FUSE
// still checks the door's own answers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/userfile.h"
#include "support/fusemount.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

// The folder the cases run in: the plain one, or the same seen through bindfs.
class UserFileOnFuse : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.Ok());
    fs::create_directory(tmp_.File("plain"));
    if (!GetParam()) {
      dir_ = tmp_.File("plain");
      return;
    }
    fs::create_directory(tmp_.File("fuse"));
    mount_ = std::make_unique<testutil::FuseMount>(tmp_.File("plain"), tmp_.File("fuse"));
    if (!mount_->Ok()) GTEST_SKIP() << "no bindfs mount can be made here";
    dir_ = tmp_.File("fuse");
  }
  void TearDown() override { mount_.reset(); }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  TempFolder tmp_;
  std::unique_ptr<testutil::FuseMount> mount_;
  std::string dir_;
};

TEST_P(UserFileOnFuse, NameWholeGivesOnlyAFreeName) {
  struct Case {
    const char* what;
    bool taken;       // the new name has a file already
    bool fromFolder;  // by the folders' descriptors rather than by path
  };
  const Case cases[] = {
      {"free name", false, false},
      {"free name, by folder", false, true},
      {"taken name", true, false},
      {"taken name, by folder", true, true},
  };
  const int dir = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(File("to"));
    WriteAll(File("from"), "whole\n");
    if (c.taken) WriteAll(File("to"), "the user's\n");
    errno = 0;
    const bool named = c.fromFolder ? NameWholeAt(dir, "from", dir, "to") : NameWhole(File("from"), File("to"));
    if (c.taken) {
      EXPECT_FALSE(named);
      EXPECT_EQ(errno, EEXIST);
      EXPECT_EQ(ReadAll(File("to")), "the user's\n");
      EXPECT_EQ(ReadAll(File("from")), "whole\n");
    } else {
      EXPECT_TRUE(named) << std::strerror(errno);
      EXPECT_EQ(ReadAll(File("to")), "whole\n");
      EXPECT_FALSE(fs::exists(File("from")));
      struct stat st{};
      ASSERT_TRUE(FreshStatAt(AT_FDCWD, File("to").c_str(), 0, st));
      EXPECT_EQ(st.st_nlink, 1u);
    }
  }
  ::close(dir);
}

// A second name made just before a save: the file is written in place, and
// both names show the new bytes, by every writer of the door.
TEST_P(UserFileOnFuse, ASecondNameMadeJustBeforeIsSeen) {
  struct Writer {
    const char* what;
    std::function<bool(const std::string&, std::string&)> save;
    const char* bytes;
  };
  const Writer writers[] = {
      {"save", [](const std::string& p, std::string& err) { return WriteUserFileBytes(p, "new\n", err); }, "new\n"},
      {"append", [](const std::string& p, std::string& err) { return AppendUserFileBytes(p, "new\n", err); },
       "old\nnew\n"},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    fs::remove(File("a"));
    fs::remove(File("b"));
    WriteAll(File("a"), "old\n");
    struct stat st{};
    ASSERT_EQ(::lstat(File("a").c_str(), &st), 0);  // its status as a cache keeps it
    ASSERT_EQ(::link(File("a").c_str(), File("b").c_str()), 0);
    ASSERT_TRUE(FreshStatAt(AT_FDCWD, File("a").c_str(), AT_SYMLINK_NOFOLLOW, st));
    EXPECT_EQ(st.st_nlink, 2u);
    std::string err;
    ASSERT_TRUE(w.save(File("a"), err)) << err;
    EXPECT_EQ(ReadAll(File("a")), w.bytes);
    // What the disk holds under the other name: through FUSE that name may
    // show its older size from the kernel's cache for a while.
    EXPECT_EQ(ReadAll(tmp_.File("plain/b")), w.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, UserFileOnFuse, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Bindfs" : "Plain"; });

}  // namespace

}  // namespace KX_TEST_FILE
