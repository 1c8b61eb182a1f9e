// Morlane's staged program folder holds the programs its View menu starts:
// the viewer opens a version's data from there, with no message.
#include <gtest/gtest.h>

#include <signal.h>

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

namespace {

TEST(MorlaneHome, ViewMenuStartsTheViewerStagedBesideMorlane) {
  const std::string home = std::string(KX_BINARY_DIR) + "/morlane-home";
  kx::TMainState s;
  s.HomeDir = home;
  s.VersionDir = home + "/BASIC";
  s.WorkDir = home + "/work";
  kx::LocateStartupPrograms(s);
  EXPECT_EQ(s.OrvanePath, home + "/orvane");
  EXPECT_EQ(s.QuilletPath, home + "/quillet");

  kx::testutil::TempFolder runtime("mhrt");
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::vector<std::string> messages;
  kx::ScopedMessageSink sink([&](const kx::MsgRequest& r) { messages.push_back(r.text); });
  ASSERT_TRUE(kx::OpenInOrvane(s, "#" + home + "/BASIC/basedata.har"));
  EXPECT_TRUE(messages.empty()) << messages.front();
  std::vector<pid_t> viewers;
  for (int i = 0; i < 100 && viewers.empty(); ++i) {
    viewers = kx::testutil::ProcessesOf(home + "/orvane");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(viewers.size(), 1u);
  // Up and showing the file; it ends in order on SIGTERM.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ::kill(viewers[0], SIGTERM);
  for (int i = 0; i < 300 && !kx::testutil::ProcessesOf(home + "/orvane").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(kx::testutil::ProcessesOf(home + "/orvane").empty());
  ::unsetenv("QT_QPA_PLATFORM");
}

}  // namespace
