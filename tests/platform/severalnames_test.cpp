// A program whose folders may be copied with hard links while it works
// (Morlane) refuses to write a file of several names in place, by every
// writer of the save door, and its printed way out, typed, lets the save go
// on with the other names keeping the older bytes; a file emptied to be
// written anew takes a new file under its name.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "platform/newentry.h"
#include "platform/userfile.h"
#include "support/testutil.h"
#include "support/typedsteps.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

struct Writer {
  const char* name;
  // Saves "new" to path; the error when it did not.
  std::function<bool(const std::string& path, std::string& err)> save;
  const char* refusal;  // how the refusal begins
  bool linkedWhileStaged = false;  // the second name is made between Begin and Commit
};

const Writer kWriters[] = {
    {"save", [](const std::string& p, std::string& err) { return WriteUserFileBytes(p, "new", err); },
     "Cannot create file "},
    {"append", [](const std::string& p, std::string& err) { return AppendUserFileBytes(p, "new", err); },
     "Cannot write file "},
    {"linked while staged",
     [](const std::string& p, std::string& err) {
       UserFileWrite w;
       if (!w.Begin(p, err) || !w.Add("new", err)) return false;
       const fs::path second = fs::path(p).parent_path().parent_path() / "snap" / fs::path(p).filename();
       if (!fs::exists(second)) fs::create_hard_link(p, second);
       return w.Commit(err);
     },
     "Cannot replace file ", true},
};

void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }

class SeveralNames : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override {
    RefuseFilesOfSeveralNames();
    fs::create_directories(dir.Path() + "/live");
    fs::create_directories(dir.Path() + "/snap");
    WriteAll(live, "older");
  }
  void TearDown() override { ::unsetenv(kSeveralNamesVariable); }
  TempFolder dir{"sevnames"};
  const std::string live = dir.Path() + "/live/exp one.exp", snap = dir.Path() + "/snap/exp one.exp";
};

TEST_P(SeveralNames, RefusedWithAWayOutThatWorksAsTyped) {
  const Writer& w = GetParam();
  if (!w.linkedWhileStaged) fs::create_hard_link(live, snap);
  std::string err;
  ASSERT_FALSE(w.save(live, err));
  EXPECT_EQ(err.rfind(w.refusal + live + ": the file has 2 names (hard links), not all of them in its folder", 0), 0u)
      << err;
  EXPECT_EQ(ReadAll(live), "older");
  EXPECT_EQ(ReadAll(snap), "older");
  // Nothing of the save is left beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path() + "/live")) ++entries;
  EXPECT_EQ(entries, 1u);

  ASSERT_EQ(testutil::TypeSteps(err, dir.Path() + "/steps.sh"), 0) << err;
  ASSERT_TRUE(w.save(live, err)) << err;
  EXPECT_EQ(ReadAll(live), std::string(w.name) == "append" ? "oldernew" : "new");
  EXPECT_EQ(ReadAll(snap), "older");
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, SeveralNames, ::testing::ValuesIn(kWriters),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

// Without the rule, every name sees the save, as the door's contract says.
TEST(SeveralNamesRule, OthersWriteInPlaceThroughEveryName) {
  ::unsetenv(kSeveralNamesVariable);
  TempFolder dir{"sevnames"};
  const std::string a = dir.Path() + "/a", b = dir.Path() + "/b";
  WriteAll(a, "older");
  fs::create_hard_link(a, b);
  std::string err;
  ASSERT_TRUE(WriteUserFileBytes(a, "new", err)) << err;
  EXPECT_EQ(ReadAll(b), "new");
}

// A file opened to be emptied and written anew (a run's error file) is not
// emptied under its other names: its name takes a new file.
TEST(SeveralNamesRule, EmptyingAFileOfSeveralNamesGivesTheNameANewFile) {
  TempFolder dir{"sevnames"};
  const std::string a = dir.Path() + "/run.err", b = dir.Path() + "/snap.err";
  WriteAll(a, "an earlier run's words");
  fs::create_hard_link(a, b);
  const int fd = CreateFile(a, O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "new", 3), 3);
  ::close(fd);
  EXPECT_EQ(ReadAll(a), "new");
  EXPECT_EQ(ReadAll(b), "an earlier run's words");
  EXPECT_EQ(fs::hard_link_count(a), 1u);
}

// A file of several names given one of its own: same bytes, mode and date
// under its name, the other name keeping the older file.
TEST(SeveralNamesRule, AFileGivenItsOwnKeepsItsBytesModeAndDate) {
  TempFolder dir{"sevnames"};
  const std::string a = dir.Path() + "/ssasim.m1", b = dir.Path() + "/copy.m1";
  WriteAll(a, "moments");
  ::chmod(a.c_str(), 0640);
  const struct timespec dated[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), dated, 0), 0);
  fs::create_hard_link(a, b);
  std::string why;
  ASSERT_TRUE(GiveFileItsOwn(a, why)) << why;
  struct stat sa{}, sb{};
  ASSERT_EQ(::stat(a.c_str(), &sa), 0);
  ASSERT_EQ(::stat(b.c_str(), &sb), 0);
  EXPECT_NE(sa.st_ino, sb.st_ino);
  EXPECT_EQ(sa.st_nlink, 1u);
  EXPECT_EQ(sa.st_mode & 07777, 0640u);
  EXPECT_EQ(sa.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(ReadAll(a), "moments");
  WriteAll(a, "changed");
  EXPECT_EQ(ReadAll(b), "moments");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 2u);
}

}  // namespace

}  // namespace KX_TEST_FILE
