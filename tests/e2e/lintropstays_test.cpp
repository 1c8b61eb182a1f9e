// A window that holds the user's work outlives the program that started it:
// on a real display, the viewer sends a table to Lintrop, which it starts;
// the user types an axis label in Lintrop; then the viewer ends (its File >
// Exit, or killed outright). Lintrop stays, with its chart, takes the next
// table, and when its user chooses its own Exit it writes its settings, the
// typed label among them.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hardata/chartshr.h"
#include "hardata/harfile_testutil.h"
#include "platform/msgchannel.h"
#include "platform/process.h"
#include "support/processes.h"
#include "support/testutil.h"
#include "support/xserver.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;

// What xdotool prints for its words (waiting with --sync where they ask).
std::string XDo(const std::string& display, const std::string& words) {
  std::string out;
  FILE* p = ::popen(("DISPLAY=" + display + " xdotool " + words + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  ::pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The pid of the Lintrop that listens in the runtime folder; 0 when none.
pid_t ListeningLintrop(const std::string& runtime) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(runtime, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(LintropChannel() + "@", 0) == 0 && n.find(".lock") == std::string::npos)
      return static_cast<pid_t>(std::stol(n.substr(n.find('@') + 1)));
  }
  return 0;
}

struct Way {
  const char* name;
  bool exit;  // File > Exit; else killed outright
};

void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }

class LintropStays : public ::testing::TestWithParam<Way> {};

TEST_P(LintropStays, WhenTheViewerThatStartedItEnds) {
  const Way& w = GetParam();
  testutil::XServer x(1024, 768);
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb to start";
  if (FindProgramFile("xdotool", {}).empty()) GTEST_SKIP() << "no xdotool";
  testutil::TempFolder root("lstays");
  for (const char* d : {"keep", "temp", "snap"}) ::mkdir(root.File(d).c_str(), 0700);
  // The test speaks on the channel of the display the programs use.
  ::setenv("DISPLAY", x.Display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  testutil::RuntimeFolder runtime;
  ASSERT_TRUE(runtime.Use().Ok());
  const std::string har = root.File("demo.har");
  {
    PHarData f = testutil::NewFile();
    testutil::Add(f.get(), testutil::MakeReal("QO", {2, 3}, [](std::size_t i) { return 1.5f * static_cast<float>(i); }));
    std::string err, hn;
    ASSERT_TRUE(WriteHarFile(har, "demo", "now", f.get(), hn, err)) << err;
  }
  const std::string report = root.File("viewer.txt");
  SpawnOptions o;
  ChildProcess viewer;
  int code = 0;
  {
    // The viewer's environment: the display, its own folders, Lintrop on PATH.
    const std::vector<std::pair<const char*, std::string>> vars = {
        {"ZKKEEP", root.File("keep")}, {"ZKTEMP", root.File("temp")},
        {"KX_LINTROP_SNAPSHOT", root.File("snap")}, {"PATH", KX_LINTROP_DIR}};
    std::vector<std::string> saved;
    for (const auto& [n, v] : vars) {
      saved.push_back(std::getenv(n) ? std::getenv(n) : "");
      ::setenv(n, v.c_str(), 1);
    }
    // The viewer is a window the user started, as from the desktop: no
    // computation of another program's, whose tree would end with it.
    ASSERT_TRUE(SpawnChild(ChildKind::Window, std::string(VIEWERPROBE_PATH), {VIEWERPROBE_PATH, report, har}, o,
                           viewer, code))
        << code;
    for (std::size_t i = 0; i < vars.size(); ++i) ::setenv(vars[i].first, saved[i].c_str(), 1);
  }
  testutil::EndOnExit endViewer(viewer.pid);
  ASSERT_TRUE(testutil::PollUntil([&] { return fs::exists(root.File("snap/intake-1.txt")); }))
      << ReadAll(report);
  const pid_t lintrop = ListeningLintrop(runtime.Path());
  ASSERT_GT(lintrop, 0);
  testutil::EndOnExit endLintrop(lintrop);

  // The user types a category axis label in Lintrop's Labels dialog.
  const std::string chart = XDo(x.Display(), "search --sync --onlyvisible --pid " + std::to_string(lintrop) +
                                                 " --name \"^The Lintrop$\"");
  ASSERT_FALSE(chart.empty());
  XDo(x.Display(), "windowfocus --sync " + chart + " key alt+l");
  const std::string labels = XDo(x.Display(), "search --sync --onlyvisible --name \"^Axis Labels$\"");
  ASSERT_FALSE(labels.empty());
  XDo(x.Display(), "windowfocus --sync " + labels + " type Regions");
  XDo(x.Display(), "key Return");
  ASSERT_TRUE(testutil::PollUntil(
      [&] { return XDo(x.Display(), "search --onlyvisible --name \"^Axis Labels$\"").empty(); }));

  // The viewer ends.
  if (w.exit) {
    testutil::WriteAll(report + ".exit", "");
    EXPECT_EQ(WaitChild(viewer.handle), 0) << ReadAll(report);
  } else {
    ::kill(viewer.pid, SIGKILL);
    EXPECT_EQ(WaitChild(viewer.handle), 128 + SIGKILL);
  }
  endViewer.Release();

  // Lintrop stays, its chart whole, and takes the next table.
  ChannelMessage next;
  next.WParam = next.LParam = 666;
  next.Text = " \tA\tB\tC\r\nz\t7\t8\t9\r\n";
  std::string err;
  ASSERT_TRUE(PostChannelMessage(LintropChannel(), next, err)) << err;
  ASSERT_TRUE(testutil::PollUntil([&] { return fs::exists(root.File("snap/intake-2.txt")); }));
  const std::string both = ReadAll(root.File("snap/intake-2.txt"));
  EXPECT_NE(both.find("\r\nz\t7\t8\t9\r\n"), std::string::npos) << both;
  EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 4) << both;  // its own two series and the new one
  std::error_code ec;
  fs::copy_file(root.File("snap/intake-2.png"),
                std::string(KX_BINARY_DIR) + "/lintrop_stays_" + (w.exit ? "exit" : "kill") + ".png",
                fs::copy_options::overwrite_existing, ec);

  // Its user closes it with its own Exit: the settings are written.
  XDo(x.Display(), "windowfocus --sync " + chart + " key alt+x");
  EXPECT_TRUE(testutil::EndsWithin(lintrop, testutil::kWaitMs));
  endLintrop.Release();
  const std::string ini = ReadAll(root.File("keep/ZKKEEP/Lintrop/Lintrop.ini"));
  EXPECT_NE(ini.find("CatLabel=Regions\n"), std::string::npos) << ini;
}

INSTANTIATE_TEST_SUITE_P(Viewer, LintropStays,
                         ::testing::Values(Way{"Exit", true}, Way{"Killed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace KX_TEST_FILE
