// kx_faultat, which the kill and commit tests run the console programs
// under: it does what it is told at the call it is told, before that call
// runs, never lets the program outlive it, and says truly how the program
// ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/killrun.h"
#include "support/otheruser.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

int RunIn(const testutil::TempFolder& dir, std::vector<std::string> args) {
  args.insert(args.begin(), FAULTAT_PATH);
  return testutil::WaitFor(testutil::SpawnIn(dir.Path(), args, dir.File("said.txt"), true), true);
}

constexpr int kKilled = 1000 + SIGKILL;

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

// What it was told, and how the program ended, in its exit status.
TEST(FaultAt, TheStatusSaysHowTheProgramEndedOrWhyItNeverRan) {
  testutil::TempFolder dir("faultat");
  const std::string notRunnable = testutil::WriteAll(dir.File("plain.txt"), "not a program\n");
  ::chmod(notRunnable.c_str(), 0644);
  const std::string badInterpreter = testutil::WriteAll(dir.File("script"), "#!/no/such/interpreter\n");
  ::chmod(badInterpreter.c_str(), 0755);
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"none", "sh", "-c", "exit 7"}, 7},
      {{"none", "true"}, 0},
      {{"rename,renameat,renameat2:error=EIO", "sh", "-c", "exit 3"}, 3},
      {{"write:signal=KILL", "sh", "-c", "echo said"}, kKilled},
      // a program it cannot start, whatever it watches: none of its own
      // calls is counted as the program's
      {{"none", "/nonexistent/program"}, 127},
      {{"write:signal=KILL", "/nonexistent/program"}, 127},
      {{"close:signal=KILL", "/nonexistent/program"}, 127},
      {{"write:error=EIO", "/nonexistent/program"}, 127},
      {{"close:signal=KILL", notRunnable}, 126},
      {{"none", dir.Path()}, 126},
      {{"none", badInterpreter}, 126},
      // words it cannot take
      {{"renameat:signal=HUP", "true"}, 125},
      {{"nosuchcall:signal=KILL", "true"}, 125},
      {{"renameat:signal=KILL:when=0", "true"}, 125},
      {{"renameat:signal=KILL:when=+", "true"}, 125},
      {{"renameat", "true"}, 125},
      {{"none"}, 125},
      {{"none:signal=KILL", "true"}, 125},
  };
  for (const auto& c : cases) EXPECT_EQ(RunIn(dir, c.args), c.status) << ::testing::PrintToString(c.args);
}

// A kill at a call comes before the call: the rename is never made, and a
// failed call changes nothing; when=N counts the program's own calls.
TEST(FaultAt, AKillOrAnErrorAtACallComesBeforeTheCallRuns) {
  testutil::TempFolder dir("faultat");
  const std::string calls = "rename,renameat,renameat2";
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    testutil::WriteAll(dir.File("a"), "a\n");
    ASSERT_EQ(RunIn(dir, {calls + ":signal=KILL:when=1", "mv", "a", "b"}), kKilled);
    EXPECT_FALSE(Exists(dir.File("b")));
  }
  EXPECT_EQ(RunIn(dir, {calls + ":error=EACCES", "mv", "a", "b"}), 1);
  EXPECT_TRUE(Exists(dir.File("a")));
  EXPECT_FALSE(Exists(dir.File("b")));
  // one program's second rename killed: its first one made
  testutil::WriteAll(dir.File("c"), "c\n");
  ASSERT_EQ(::mkdir(dir.File("into").c_str(), 0755), 0);
  EXPECT_EQ(RunIn(dir, {calls + ":signal=KILL:when=2", "mv", "a", "c", "into"}), kKilled);
  EXPECT_TRUE(Exists(dir.File("into/a")));
  EXPECT_TRUE(Exists(dir.File("c")));
  EXPECT_FALSE(Exists(dir.File("into/c")));
}

// Killed while it holds the program in a call, it takes the program with
// it, before the held call can come back failed: nothing else would answer
// the program's watched calls (mv, its renameat2 failing, would rename by a
// call not watched). So too a program that has become another user, which
// loses the parent-death signal it was given.
TEST(FaultAt, AHeldProgramEndsWithIt) {
  testutil::TempFolder dir("faultat");
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  std::string why;
  const bool asOther = testutil::CanBeAnotherUser(why);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const bool other = asOther && i % 2 == 1;
    testutil::WriteAll(dir.File("a"), "a\n");
    ::chmod(dir.File("a").c_str(), 0666);
    std::vector<std::string> args = {FAULTAT_PATH, "renameat2:delay_enter=60000000"};
    if (other) args.insert(args.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    args.insert(args.end(), {"mv", "a", "b"});
    const pid_t faultat = testutil::SpawnIn(dir.Path(), args, dir.File("said.txt"), true);
    const pid_t held = testutil::HeldIn(faultat, SYS_renameat2);
    ASSERT_GT(held, 0);
    ::kill(faultat, SIGKILL);
    EXPECT_EQ(testutil::WaitFor(faultat, false), kKilled);
    // gone, or ended and waiting for whoever took it in to reap it
    EXPECT_TRUE(testutil::PollUntil([&] {
      const std::string stat = testutil::ReadAll("/proc/" + std::to_string(held) + "/stat");
      return stat.empty() || stat.find(") Z ") != std::string::npos;
    }));
    EXPECT_TRUE(Exists(dir.File("a")));
    EXPECT_FALSE(Exists(dir.File("b")));
    ::unlink(dir.File("b").c_str());
  }
}

}  // namespace KX_TEST_FILE
