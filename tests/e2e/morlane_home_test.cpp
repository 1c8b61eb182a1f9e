// Morlane's staged program folder holds the programs its View menu starts:
// the viewer opens a version's data from there, with no message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundations/msgsink.h"
#include "frontend/mainform.h"
#include "frontend/viewing.h"
#include "support/processes.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

// A program running beside the test as a user's own copy would: not a child
// of the test (started through a go-between that ends at once), its output
// going nowhere. Its pid; 0 when it could not be started.
pid_t StartBystander(const std::string& program, const std::string& arg) {
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  const pid_t middle = ::fork();
  if (middle == 0) {
    ::setsid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
      ::execl(program.c_str(), program.c_str(), arg.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::_exit(::write(fds[1], &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid) ? 0 : 1);
  }
  ::close(fds[1]);
  pid_t pid = 0;
  if (middle < 0 || ::read(fds[0], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) pid = 0;
  ::close(fds[0]);
  if (middle > 0) ::waitpid(middle, nullptr, 0);
  return pid;
}

TEST(MorlaneHome, ViewMenuStartsTheViewerStagedBesideMorlane) {
  const std::string home = std::string(KX_BINARY_DIR) + "/morlane-home";
  kx::TMainState s;
  s.HomeDir = home;
  s.VersionDir = home + "/BASIC";
  s.WorkDir = home + "/work";
  kx::LocateStartupPrograms(s);
  EXPECT_EQ(s.OrvanePath, home + "/orvane");
  EXPECT_EQ(s.QuilletPath, home + "/quillet");

  // A viewer of the user's, started from the same folder, already runs.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const pid_t users = StartBystander(home + "/orvane", "#" + home + "/BASIC/basedata.har");
  ASSERT_GT(users, 0);
  kx::testutil::EndOnExit endsUsers(users);
  ASSERT_TRUE(kx::testutil::Running(users));

  kx::testutil::RuntimeFolder runtime("mhrt");
  ASSERT_TRUE(runtime.Use().Ok());
  std::vector<std::string> messages;
  kx::ScopedMessageSink sink([&](const kx::MsgRequest& r) { messages.push_back(r.text); });
  ASSERT_TRUE(kx::OpenInOrvane(s, "#" + home + "/BASIC/basedata.har"));
  EXPECT_TRUE(messages.empty()) << messages.front();
  // Only the viewer this test started counts: one the user (or an earlier
  // run) started from the same folder runs on untouched.
  const std::vector<pid_t> viewers = kx::testutil::WaitForChildrenOf(home + "/orvane", kx::testutil::kWaitMs);
  ASSERT_EQ(viewers.size(), 1u);
  kx::testutil::EndOnExit ends(viewers[0]);
  // Up and showing the file; it ends in order on SIGTERM.
  EXPECT_TRUE(kx::testutil::IdleWithin(viewers[0], kx::testutil::kWaitMs));
  EXPECT_TRUE(kx::testutil::Running(viewers[0]));
  ::kill(viewers[0], SIGTERM);
  EXPECT_TRUE(kx::testutil::EndsWithin(viewers[0], kx::testutil::kWaitMs));
  EXPECT_TRUE(kx::testutil::Running(users));
  ::unsetenv("QT_QPA_PLATFORM");
}

}  // namespace

}  // namespace KX_TEST_FILE
