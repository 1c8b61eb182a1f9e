/*
 * Tests of saving a user's file, run against real folders, a small mounted disk and two devices.
 * The tests that write in a folder put files there, save through WriteUserFile or
 * WriteUserFileBytes, then read back both the bytes and the folder's listing, so that a stray
 * temporary or a doubled name shows as well as wrong contents. Failures are compared by their full
 * message text. State such as the umask, a read-only scope or a file lock is set before the save
 * it bears on and released after it.
 */
#include "platform/userfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/readonly.h"
#include "support/smalldisk.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::Entries;
using testutil::ReadAll;
using testutil::WriteAll;

// The mask drops the file type bits, so a regular file with st_mode 0100640 gives 0640. A file
// that cannot be examined gives 0, which matches none of the modes expected here.
mode_t ModeOf(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(UserFile, ReplacesWholeKeepingTheModeAndLeavesNoTemporary) {
  testutil::TempFolder dir;
  const std::string f = WriteAll(dir.File("result.txt"), "older");
  // The mode differs from the 0644 a new file gets under umask 022, so a save that lost the older
  // mode would show.
  ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
  std::string err;
  ASSERT_TRUE(WriteUserFileBytes(f, "newer text", err)) << err;
  EXPECT_EQ(ReadAll(f), "newer text");
  EXPECT_EQ(ModeOf(f), 0640u);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"result.txt"});

  // a new file gets the usual mode, not the temporary's private one
  const mode_t um = ::umask(022);
  ASSERT_TRUE(WriteUserFileBytes(dir.File("new.txt"), "x", err)) << err;
  ::umask(um);
  // With the mask held at 022, the usual 0666 becomes 0666 & ~022 = 0644, whatever mask the tests
  // were started under.
  EXPECT_EQ(ModeOf(dir.File("new.txt")), 0644u);
}

// Every way a save can fail leaves the older file byte for byte, no
// temporary, and a message that names the file.
TEST(UserFile, AFailedSaveKeepsTheOlderFileAndNamesIt) {
  const std::string older(3000, 'o');
  const std::string newer(20000, 'n');
  struct Case {
    const char* what;
    std::function<bool(std::string& folder, std::string& file)> setUp;  // false: cannot be set up
    const char* message;
    const char* why;
  };
  testutil::TempFolder plain;
  testutil::SmallDisk disk;
  // Shared by the cases below and holding one scope at a time. It is declared after the temporary
  // folder, so it is destroyed before it even when the test ends early.
  std::unique_ptr<testutil::ReadOnlyScope> locked;
  const Case cases[] = {
      {"full disk",
       [&](std::string& folder, std::string& file) {
         folder = disk.Path();
         file = WriteAll(disk.File("full.har"), older);
         // The older file must be written before this, while there is still room for it.
         disk.Fill();
         return true;
       },
       "Cannot write file ", ": the disk is full; the disk has 0 KB free"},
      {"read-only file",
       [&](std::string& folder, std::string& file) {
         folder = plain.Path() + "/rofile";
         std::filesystem::create_directory(folder);
         file = WriteAll(folder + "/kept.svg", older);
         locked = std::make_unique<testutil::ReadOnlyScope>(file);
         return locked->Ok();
       },
       "Cannot create file ", ": the file is read-only"},
      {"read-only folder",
       [&](std::string& folder, std::string& file) {
         folder = plain.Path() + "/rofolder";
         std::filesystem::create_directory(folder);
         file = WriteAll(folder + "/kept.bmp", older);
         // Here the folder is locked and not the file, so the message has to tell the two apart.
         locked = std::make_unique<testutil::ReadOnlyScope>(folder);
         return locked->Ok();
       },
       "Cannot create file ", ": the folder is read-only"},
      {"writer fails",
       [&](std::string& folder, std::string& file) {
         folder = plain.Path() + "/writer";
         std::filesystem::create_directory(folder);
         file = WriteAll(folder + "/kept.exp", older);
         return true;
       },
       "Cannot write file ", ": the program could not write it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string folder, file;
    // The other cases run without the right to mount.
    if (std::string(c.what) == "full disk" && !disk.Mounted()) continue;
    if (!c.setUp(folder, file)) {
      ADD_FAILURE() << "cannot set up " << c.what;
      continue;
    }
    const bool writerFails = std::string(c.what) == "writer fails";
    std::string err;
    EXPECT_FALSE(WriteUserFile(
        file,
        [&](int fd) {
          if (writerFails) {
            // Four bytes go out before the failure is reported, so the older file must survive a
            // save that broke off midway, not just one that never began.
            if (::write(fd, "part", 4) != 4) ADD_FAILURE() << "cannot write the part";
            return false;
          }
          // A write may take fewer bytes than asked: if the first takes 4096 of the 20000, the
          // next starts at 4096 and asks for 15904. An error or a write of nothing ends the save
          // as failed.
          std::size_t done = 0;
          while (done < newer.size()) {
            const ssize_t n = ::write(fd, newer.data() + done, newer.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
          }
          return true;
        },
        err));
    EXPECT_EQ(err, c.message + file + c.why);
    EXPECT_EQ(ReadAll(file), older);
    // Cutting the folder and its slash leaves the bare name, kept.exp for the last case, which
    // must be the only entry.
    EXPECT_EQ(Entries(folder), std::vector<std::string>{file.substr(folder.size() + 1)});
    // Ends this case's read-only scope before the next case sets up its own.
    locked.reset();
  }
  // Skipping only after the loop lets the other three cases run and report first.
  if (!disk.Mounted()) GTEST_SKIP() << "the full disk needs the right to mount a small file system";
}

// A name that differs only in letter case from a file there is that file:
// asked about, written under its own name, never doubled.
TEST(UserFile, ANameInOtherLettersIsTheFileThere) {
  testutil::TempFolder dir;
  WriteAll(dir.File("paper1.SVG"), "old");
  WriteAll(dir.File("default.exp"), "shipped");
  EXPECT_EQ(UserFileName(dir.File("paper1.svg")), dir.File("paper1.SVG"));
  EXPECT_EQ(UserFileName(dir.File("fresh.svg")), dir.File("fresh.svg"));
  std::string err;
  ASSERT_TRUE(WriteUserFileBytes(dir.File("paper1.svg"), "<svg/>", err)) << err;
  ASSERT_TRUE(WriteUserFileBytes(dir.File("DEFAULT.EXP"), "mine", err)) << err;
  EXPECT_EQ(ReadAll(dir.File("paper1.SVG")), "<svg/>");
  EXPECT_EQ(ReadAll(dir.File("default.exp")), "mine");
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"default.exp", "paper1.SVG"}));
}

TEST(UserFile, ALinkIsFollowedAndStays) {
  testutil::TempFolder dir;
  WriteAll(dir.File("real.txt"), "old");
  // The target is relative, so it is resolved against the link's own folder.
  ASSERT_EQ(::symlink("real.txt", dir.File("link.txt").c_str()), 0);
  std::string err;
  ASSERT_TRUE(WriteUserFileBytes(dir.File("link.txt"), "new", err)) << err;
  EXPECT_EQ(ReadAll(dir.File("real.txt")), "new");
  struct stat st{};
  // lstat examines the link itself; stat would follow it and report a regular file even where the
  // link had stayed.
  ASSERT_EQ(::lstat(dir.File("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A killed save's temporary goes at the next save of any file in that
// folder; one that a live save holds, and files of the user's, stay.
TEST(UserFile, TheNextSaveInTheFolderRemovesAKilledSavesTemporary) {
  testutil::TempFolder dir;
  WriteAll(dir.File("out.har"), "old");
  const std::string mark = ".kxsave-0123456789abcdef-";
  WriteAll(dir.File(".out.har" + mark + "1.tmp"), "debris");
  // This name resembles a temporary but lacks the run of hex digits between two dashes, so it
  // counts as the user's.
  WriteAll(dir.File(".out.har.kxsave-1.tmp"), "the user's");
  const std::string live = WriteAll(dir.File(".other.txt" + mark + "2.tmp"), "live");
  const int fd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The lock marks the temporary as live. It belongs to this open descriptor, so another open of
  // the same file conflicts with it even within one process, and it must last until the save is
  // over.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::string err;
  ASSERT_TRUE(WriteUserFileBytes(dir.File("new.txt"), "new", err)) << err;
  ::close(fd);
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{".other.txt" + mark + "2.tmp", ".out.har.kxsave-1.tmp",
                                                           "new.txt", "out.har"}));
  EXPECT_EQ(ReadAll(dir.File("new.txt")), "new");
  EXPECT_TRUE(IsUserFileTemp(".out.har" + mark + "1.tmp", "out.har"));
  // The name must match whole: a temporary of out.har is not one of out, though both begin alike.
  EXPECT_FALSE(IsUserFileTemp(".out.har" + mark + "1.tmp", "out"));
  EXPECT_FALSE(IsUserFileTemp(".out.har.kxsave-1.tmp", "out.har"));
}

TEST(UserFile, ADeviceTakesTheBytesAsTheyCome) {
  std::string err;
  EXPECT_TRUE(WriteUserFileBytes("/dev/null", "bytes", err)) << err;
  // Writes to /dev/full fail as on a full disk, but not every system has that device.
  if (::access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(WriteUserFileBytes("/dev/full", "bytes", err));
    // Unlike the message for a file on a full disk, this one gives no figure for free space.
    EXPECT_EQ(err, "Cannot write file /dev/full: the disk is full");
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
