/*
 * Checks how a path is sorted into readable, folder, missing, unreadable or no permission, and the
 * words that go with the result. One table drives the test: rows for the current user call
 * CheckInputFile directly, rows for another user go through AsNobody, whose forked child gives up
 * its rights and hands the state back as its exit code.
 */
#include "platform/inputfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <grp.h>
#include <string>

#include "support/inputkinds.h"
#include "support/otheruser.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// The state a second user's process finds for the file.
InputState AsNobody(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The order matters: once setuid has given up root, the groups could no longer be changed. The
    // child does this because the test process could not get its rights back.
    const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
    ::_exit(ok ? static_cast<int>(CheckInputFile(path).state) : 100);
  }
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so it is tried again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // 100 means the switch of user failed; states have to stay below it.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 100);
  return static_cast<InputState>(WEXITSTATUS(status));
}

}  // namespace

// What the system says of each kind of name, and the words for it.
TEST(InputFile, TellsWhyAFileCannotBeRead) {
  testutil::InputKindsFolder k;
  std::ofstream(k.File("plain.txt")) << "x\n";
  ASSERT_EQ(::symlink("plain.txt", k.File("link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("folder.txt", k.File("folderlink").c_str()), 0);
  // A link to itself never resolves, which gives the "Too many levels" case.
  ASSERT_EQ(::symlink("loop", k.File("loop").c_str()), 0);
  // Mode 0700 shuts another user out of the folder, whatever the mode of inside.txt.
  ASSERT_EQ(::mkdir(k.File("closed").c_str(), 0700), 0);
  std::ofstream(k.File("closed/inside.txt")) << "x\n";
  const struct {
    const char* name;
    bool asOtherUser;
    InputState state;
    const char* words;  // InputFailureText
  } cases[] = {
      {"plain.txt", false, InputState::Readable, ""},
      {"link.txt", false, InputState::Readable, ""},
      {"/dev/null", false, InputState::Readable, ""},
      {"folder.txt", false, InputState::Folder, "cannot be read: it is a folder"},
      {"folderlink", false, InputState::Folder, "cannot be read: it is a folder"},
      {"missing.txt", false, InputState::Missing, "does not exist"},
      {"dangling.txt", false, InputState::Missing, "does not exist"},
      {"plain.txt/below", false, InputState::Missing, "does not exist"},
      {"", false, InputState::Missing, "does not exist"},
      {"loop", false, InputState::Unreadable, "cannot be read: Too many levels of symbolic links"},
      {"private.txt", true, InputState::NoPermission, "cannot be read: you have no permission to read it"},
      {"closed/inside.txt", true, InputState::NoPermission, "cannot be read: you have no permission to read it"},
      {"plain.txt", true, InputState::Readable, ""},
  };
  std::string why;
  const bool otherUser = testutil::CanBeAnotherUser(why);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.asOtherUser ? " (another user)" : ""));
    // The empty name must stay empty; joined to the folder it would no longer test an empty path.
    const std::string path = c.name[0] == '/' || c.name[0] == '\0' ? c.name : k.File(c.name);
    if (c.asOtherUser) {
      if (!otherUser) continue;
      // The exit code carries only the state, so the words of these rows are not compared.
      EXPECT_EQ(AsNobody(path), c.state);
      continue;
    }
    const InputCheck check = CheckInputFile(path);
    EXPECT_EQ(check.state, c.state);
    EXPECT_EQ(InputFailureText(check), c.words);
    // The error code is zero exactly when the file is readable, so a folder has one too.
    EXPECT_EQ(check.state == InputState::Readable, check.errorCode == 0);
    EXPECT_EQ(WhyInputCannotBeRead(path), InputReason(check));
  }
  // Skipping only after the loop lets the current user's rows be checked first.
  if (!otherUser) GTEST_SKIP() << why;
}

}  // namespace KX_TEST_FILE
