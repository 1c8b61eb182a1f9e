// The chart hand-off end to end: a sender with no Lintrop running starts the
// built program, which takes the table and a second one of the same width.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>

#include "charting/cliptab.h"
#include "hardata/chartshr.h"
#include "hardata/chartshr_gui.h"
#include "hardata/simtab.h"
#include "platform/msgchannel.h"
#include "support/processes.h"
#include "support/testutil.h"

namespace kx {
namespace {

using testutil::ReadAll;
using testutil::TempFolder;

// Holds the application object for the whole test run. It is made in SetUp, after main has begun,
// and destroyed in TearDown, before static objects go.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QGuiApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  // QGuiApplication takes argc by reference and keeps using argv, so both live in members,
  // declared before app_ so that they outlast it.
  int argc_ = 1;
  char arg0_[24] = "lintrop_e2e_gui_test";
  char* argv_[2] = {arg0_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};
// Initialising this global registers the environment before main runs the tests. GoogleTest takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kQtEnv =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

bool WaitForFile(const std::string& path) {
  return kx::testutil::PollUntil([&] { return std::filesystem::exists(path); });
}

// The table as a viewer hands it over: data rows and columns from 1.
SimTab Table(const std::string& text) {
  SimTab t;
  std::string err;
  // EXPECT and not ASSERT, since an ASSERT returns without a value and this function returns a
  // table.
  EXPECT_TRUE(PasteSimTab(BytesSource(text), t, err)) << err;
  t.FirstDataRow = 1;
  t.FirstDataCol = 1;
  // Set after the paste, because NRow and NCol are filled in from the text.
  t.LastDataRow = t.NRow;
  t.LastDataCol = t.NCol;
  return t;
}

// Lists the running copies by what they leave in the runtime folder: names made of the channel, an
// "@" and a process id. Lock files carry the same prefix and are left out, so one copy counts
// once.
std::vector<std::string> Listeners(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(LintropChannel() + "@", 0) == 0 && n.find(".lock") == std::string::npos) out.push_back(n);
  }
  return out;
}

// The environment is prepared first, because the started program inherits it. Then the first table
// starts Lintrop and the second goes to the same copy. Each intake is followed through the
// numbered files in the snapshot folder, and the end is checked through the settings file.
TEST(LintropEndToEnd, SenderStartsLintropWhichTakesBothTables) {
  TempFolder root("lintrop_e2e");
  ASSERT_TRUE(root.Ok());
  testutil::RuntimeFolder runtime;
  ASSERT_TRUE(runtime.Use().Ok());
  for (const char* d : {"keep", "temp", "snap"}) ::mkdir(root.File(d).c_str(), 0700);
  setenv("ZKKEEP", root.File("keep").c_str(), 1);
  setenv("ZKTEMP", root.File("temp").c_str(), 1);
  setenv("KX_LINTROP_SNAPSHOT", root.File("snap").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const char* path = std::getenv("PATH");
  // Copied into a string because the setenv below may invalidate the pointer getenv returned.
  const std::string oldPath = path ? path : "";
  // With this one folder as the whole PATH, a lookup by name can find only the built program, not
  // an installed one.
  setenv("PATH", KX_LINTROP_DIR, 1);

  // Precondition of the test: were a copy already answering, the first hand-off would go to it and
  // start nothing.
  EXPECT_FALSE(ChannelAnswers(LintropChannel()));
  std::string err;
  const SimTab first = Table(" \tA\tB\tC\r\nx\t1\t2.5\t-3\r\ny\t4\t5\t6\r\n");
  ASSERT_TRUE(SendChartInfo(0, 0, first, false, '?', err)) << err;
  // The copy this test started ends with the test, whichever way it ends.
  const std::vector<pid_t> started = testutil::ChildrenOf(std::string(KX_LINTROP_DIR) + "/lintrop");
  // Exactly one child is required before started[0] is used.
  ASSERT_EQ(started.size(), 1u);
  testutil::EndOnExit ends(started[0]);
  ASSERT_TRUE(WaitForFile(root.File("snap") + "/intake-1.txt"));
  EXPECT_EQ(ReadAll(root.File("snap") + "/intake-1.txt"),
            " \tA\tB\tC\r\nx\t1\t2.5\t-3\r\ny\t4\t5\t6\r\n");

  const SimTab second = Table("labels\tP\tQ\tR\r\nz\t7\t8\t9\r\n");
  ASSERT_TRUE(SendChartInfo(0, 0, second, false, '?', err)) << err;
  ASSERT_TRUE(WaitForFile(root.File("snap") + "/intake-2.txt"));
  // Both tables have three data columns, so row z is appended under A, B and C; the second table's
  // own headings P, Q and R do not appear.
  EXPECT_EQ(ReadAll(root.File("snap") + "/intake-2.txt"),
            " \tA\tB\tC\r\nx\t1\t2.5\t-3\r\ny\t4\t5\t6\r\nz\t7\t8\t9\r\n");
  // QFile::copy does not overwrite, so the picture of an earlier run is removed first. The copy
  // outlives the temporary snapshot folder.
  QFile::remove(QString(KX_BINARY_DIR) + "/lintrop_e2e.png");
  QFile::copy(QString::fromStdString(root.File("snap") + "/intake-2.png"),
              QString(KX_BINARY_DIR) + "/lintrop_e2e.png");

  // one copy runs; SIGTERM closes it in order, preferences written
  const auto names = Listeners(runtime.Path());
  ASSERT_EQ(names.size(), 1u);
  // The process id is the part after the "@": a name ending in "@4321" gives 4321. It must be the
  // child found above, which shows that the second table started no other copy.
  const pid_t pid = static_cast<pid_t>(std::stol(names[0].substr(names[0].find('@') + 1)));
  ASSERT_EQ(pid, started[0]);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const std::string ini = root.File("keep") + "/ZKKEEP/Lintrop/Lintrop.ini";
  ASSERT_TRUE(WaitForFile(ini));
  // The file can exist before its text is complete, so the content is polled too. 16776960 is
  // 0xFFFF00, the default background colour.
  EXPECT_TRUE(kx::testutil::PollUntil([&] { return ReadAll(ini).find("BkColor=16776960\n") != std::string::npos; }))
      << ReadAll(ini);
  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("KX_LINTROP_SNAPSHOT");
}

// Lintrop takes no arguments: a file or a switch given to it is refused with
// its usage and exit code 2 before any window, with a display or without.
TEST(LintropEndToEnd, AnArgumentGetsTheUsage) {
  TempFolder root("lintrop_args");
  ASSERT_TRUE(root.Ok());
  testutil::RuntimeFolder runtime;
  for (const char* d : {"keep", "temp"}) ::mkdir(root.File(d).c_str(), 0700);
  // The table file really exists, so the refusal of its path cannot be put down to a missing file.
  testutil::WriteAll(root.File("table.txt"), " \tA\r\nx\t1\r\n");
  // Each run gets its variables on the command line, leaving this process's environment alone.
  // HOME, ZKKEEP and ZKTEMP lie below the temporary root, so a settings file would show up there.
  const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" + root.Path() +
                          " XDG_RUNTIME_DIR=" + runtime.Path() + " ZKKEEP=" + root.File("keep") +
                          " ZKTEMP=" + root.File("temp");
  const std::string out = root.File("out");
  // The arguments go through the shell unquoted, so "one two" arrives as two of them, and the
  // message names only the first.
  const struct {
    std::string args, first;
  } cases[] = {
      {root.File("table.txt"), "lintrop: unknown argument " + root.File("table.txt")},
      {"table.txt", "lintrop: unknown argument table.txt"},
      {"one two", "lintrop: unknown argument one"},
      {"-savhar out.har", "lintrop: unknown switch -savhar"},
  };
  for (const auto& c : cases)
    for (const std::string display : {"", " QT_QPA_PLATFORM=offscreen"}) {
      SCOPED_TRACE(c.args + display);
      // If the program hangs, timeout ends it and exits with 124, so the check for exit code 2
      // fails instead of the test blocking.
      const std::string cmd = env + display + " timeout " + std::to_string(testutil::kRunWaitMs / 1000) + " " +
                              KX_LINTROP_DIR + "/lintrop " + c.args + " >" + out + " 2>&1";
      const int rc = std::system(cmd.c_str());
      // WEXITSTATUS has a meaning only for a process that exited normally.
      ASSERT_TRUE(WIFEXITED(rc));
      EXPECT_EQ(WEXITSTATUS(rc), 2);
      EXPECT_EQ(ReadAll(out), c.first +
                                  "\nusage: lintrop\nLintrop takes no arguments: it charts the tables that the "
                                  "viewer sends it.\n");
    }
  // nothing of a run was made: no settings file
  EXPECT_FALSE(std::filesystem::exists(root.File("keep") + "/ZKKEEP"));
}

}  // namespace
}  // namespace kx
