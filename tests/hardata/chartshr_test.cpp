#include "hardata/chartshr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hardata/simtab.h"
#include "hardata/lintrop_standin.h"
#include "platform/msgchannel.h"

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

[[maybe_unused]] const int kStandIn = standin::RunLintropStandInWhenAsked();

// ---- tests ------------------------------------------------------------------------

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// readlink writes no terminating zero, so the length it returns marks the end of the text; a
// failure gives an empty string.
std::string SelfPath() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The X's are replaced in place, so the template is the finished path afterwards. Empty on
// failure.
std::string MakeTempDir(const std::string& stem) {
  std::string tmpl = ::testing::TempDir() + stem + "XXXXXX";
  if (kx::testutil::MkdtempForRun(tmpl) == nullptr) return {};
  return tmpl;
}

bool WaitForText(const std::string& path, const std::string& text) {
  return kx::testutil::PollUntil([&] { return ReadText(path).find(text) != std::string::npos; });
}

// How long a start waits for the Lintrop it starts to listen: a program's start.
constexpr int kStartMs = kx::testutil::kRunWaitMs;

// Gives each test a suite folder, a search path of one folder and a record file, all fresh.
// Neither folder holds a program until the test puts one there, so the test alone decides which
// copy can be found.
class LintropStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    progDir_ = MakeTempDir("chartshr_prog");
    pathDir_ = MakeTempDir("chartshr_path");
    record_ = MakeTempDir("chartshr_rec") + "/record.txt";
    ASSERT_TRUE(runtime_.Use().Ok());
    setenv("PATH", pathDir_.c_str(), 1);
    setenv("KX_STANDIN_RECORD", record_.c_str(), 1);
    unsetenv("KX_STANDIN_MODE");
  }
  void TearDown() override {
    // a stand-in still listening is told to end
    std::string err;
    if (ChannelAnswers(LintropChannel())) {
      PostChannelMessage(LintropChannel(), {0, 0, ""}, err);
      WaitForText(record_, "end\n");
    }
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("KX_STANDIN_RECORD");
    unsetenv("KX_STANDIN_MODE");
  }
  // A failed assertion here leaves only this helper; the calling test carries on.
  void PutLintrop(const std::string& folder, const std::string& tag) {
    ASSERT_TRUE(standin::PutLintropScript(folder, tag));
  }
  kx::testutil::RuntimeFolder runtime_{"chartshr_rt"};
  std::string oldPath_, progDir_, pathDir_, record_;
};

TEST_F(LintropStartTest, SuiteCopyFirstThenFoundRunning) {
  PutLintrop(progDir_, "suite");
  // The two copies carry different tags, so "start suite" in the record proves that the suite
  // folder goes ahead of the search path.
  PutLintrop(pathDir_, "path");
  std::string err;
  EXPECT_FALSE(ChannelAnswers(LintropChannel()));
  ASSERT_TRUE(CheckLintropRunningIn(progDir_, kStartMs, err)) << err;
  EXPECT_TRUE(ChannelAnswers(LintropChannel()));  // it answers as soon as the call returns
  // Finds the one already running: the record below has a single start line.
  ASSERT_TRUE(CheckLintropRunningIn(progDir_, kStartMs, err)) << err;
  ASSERT_TRUE(PostLintropMsg("\tA\tB\r\nx\t1\t2\r\n", err)) << err;
  PostChannelMessage(LintropChannel(), {0, 0, ""}, err);
  ASSERT_TRUE(WaitForText(record_, "end\n"));
  // The blank line is the table's own CRLF followed by the line end that the record adds.
  EXPECT_EQ(ReadText(record_), "start suite\nmsg 666 666 \tA\tB\r\nx\t1\t2\r\n\nend\n");
}

// The same user with a Lintrop on each of two displays: a table sent on one
// display is drawn by the Lintrop there only.
TEST_F(LintropStartTest, EachDisplayHasItsOwnLintrop) {
  PutLintrop(progDir_, "suite");
  const char* oldDisplay = std::getenv("DISPLAY");
  const std::string keepDisplay = oldDisplay ? oldDisplay : "";
  const std::string recordA = record_ + ".a", recordB = record_ + ".b";
  std::string err;

  setenv("DISPLAY", ":71", 1);
  setenv("KX_STANDIN_RECORD", recordA.c_str(), 1);
  // Kept under a name, because a later call would give the channel of whatever display is set
  // then.
  const std::string channelA = LintropChannel();
  ASSERT_TRUE(CheckLintropRunningIn(progDir_, kStartMs, err)) << err;

  setenv("DISPLAY", "unix:72.0", 1);
  setenv("KX_STANDIN_RECORD", recordB.c_str(), 1);
  const std::string channelB = LintropChannel();
  EXPECT_NE(channelA, channelB);
  EXPECT_FALSE(ChannelAnswers(channelB));  // A's Lintrop is not taken for B's
  // With nobody on B's channel the send fails rather than reaching A, and "lost" is in neither
  // record.
  EXPECT_FALSE(PostLintropMsg("lost", err));
  ASSERT_TRUE(CheckLintropRunningIn(progDir_, kStartMs, err)) << err;
  ASSERT_TRUE(PostLintropMsg("for B", err)) << err;
  setenv("DISPLAY", ":72", 1);  // the same display named without host and screen
  EXPECT_EQ(LintropChannel(), channelB);
  ASSERT_TRUE(PostLintropMsg("again B", err)) << err;

  setenv("DISPLAY", ":71.0", 1);
  ASSERT_TRUE(PostLintropMsg("for A", err)) << err;

  // Both are ended by channel name. TearDown would not do it: it looks only at the current
  // display's channel and waits on the plain record.
  PostChannelMessage(channelA, {0, 0, ""}, err);
  PostChannelMessage(channelB, {0, 0, ""}, err);
  ASSERT_TRUE(WaitForText(recordA, "end\n"));
  ASSERT_TRUE(WaitForText(recordB, "end\n"));
  // An unset display was remembered as an empty text, so it is removed again instead of being set
  // to nothing.
  if (keepDisplay.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", keepDisplay.c_str(), 1);
  EXPECT_EQ(ReadText(recordA), "start suite\nmsg 666 666 for A\nend\n");
  EXPECT_EQ(ReadText(recordB), "start suite\nmsg 666 666 for B\nmsg 666 666 again B\nend\n");
}

TEST_F(LintropStartTest, SearchPathWhenTheSuiteHasNone) {
  PutLintrop(pathDir_, "path");
  // a relative entry of the search path is never used: it would make the
  // current folder decide what starts
  const std::string cwd = MakeTempDir("chartshr_cwd");
  ASSERT_EQ(::mkdir((cwd + "/rel").c_str(), 0700), 0);
  PutLintrop(cwd + "/rel", "relative");
  // The relative entry comes first and would win if it were used, since the current folder is
  // about to hold a matching "rel".
  setenv("PATH", ("rel:" + pathDir_).c_str(), 1);
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  std::string err;
  // The result is checked only after the old folder is restored, so a failed start does not leave
  // later tests in the scratch folder.
  const bool ok = CheckLintropRunningIn(progDir_, kStartMs, err);
  ASSERT_EQ(::chdir(old), 0);
  ASSERT_TRUE(ok) << err;
  ASSERT_TRUE(WaitForText(record_, "start path\n"));
  EXPECT_EQ(ReadText(record_).find("relative"), std::string::npos);
}

TEST_F(LintropStartTest, Failures) {
  std::string err;
  EXPECT_FALSE(CheckLintropRunningIn(progDir_, 1000, err));
  EXPECT_EQ(err, "Could not locate or launch the Lintrop: no lintrop in " + progDir_ +
                     " or along PATH[CheckLintropRunning]");

  // a program that ends without listening is not waited for
  PutLintrop(progDir_, "quitter");
  setenv("KX_STANDIN_MODE", "exit", 1);
  auto t0 = std::chrono::steady_clock::now();
  err.clear();
  EXPECT_FALSE(CheckLintropRunningIn(progDir_, kStartMs, err));
  EXPECT_EQ(err, "Could not locate or launch the Lintrop: " + progDir_ +
                     "/lintrop (it ended with code 0 before it took the table)[CheckLintropRunning]");
  // The exit is noticed, so the call returns well inside the limit instead of using it up.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kStartMs));

  // one that never answers fails at the time limit
  setenv("KX_STANDIN_MODE", "mute", 1);
  t0 = std::chrono::steady_clock::now();
  err.clear();
  EXPECT_FALSE(CheckLintropRunningIn(progDir_, 300, err));
  EXPECT_EQ(err, "Could not locate or launch the Lintrop: " + progDir_ +
                     "/lintrop (it did not answer within 300 ms)[CheckLintropRunning]");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
  EXPECT_FALSE(PostLintropMsg("x", err));
}

TEST(ChartInfoText, WholeRowColumn) {
  TMat2 m;
  std::string err;
  ASSERT_TRUE(AllocMat2(m, 2, 3, err));
  // Filled row by row: A = 1 2 3 and B = 4 5 6. The expected texts below follow from this, for
  // example column y = 2 5 with total 7.
  float v = 1;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = v++;
  TPStrVec rl, cl;
  ASSERT_TRUE(AllocPStrVec(rl, 2, err));
  ASSERT_TRUE(AllocPStrVec(cl, 3, err));
  rl[1] = "A";
  rl[2] = "B";
  cl[1] = "x";
  cl[2] = "y";
  cl[3] = "z";
  SimTab t;
  ASSERT_TRUE(MakeR2Table(t, m, 2, 3, 0, rl, cl, false, 0, false, false, false, false, err));

  std::string text;
  bool send = false;
  ASSERT_TRUE(ChartInfoText(0, 2, t, false, '?', text, send, err));
  EXPECT_TRUE(send);
  EXPECT_EQ(text, " \tA\tB\r\ny\t2\t5\r\n");
  ASSERT_TRUE(ChartInfoText(0, 2, t, true, '?', text, send, err));
  EXPECT_EQ(text, " \tA\tB\tTotal\r\ny\t2\t5\t7\r\n");
  ASSERT_TRUE(ChartInfoText(2, 0, t, false, 'p', text, send, err));
  EXPECT_EQ(text, " \tx\ty\tz\r\nB(p)\t4\t5\t6\r\n");
  ASSERT_TRUE(ChartInfoText(1, 0, t, true, '?', text, send, err));
  EXPECT_EQ(text, " \tx\ty\tz\tTotal\r\nA\t1\t2\t3\t6\r\n");
  ASSERT_TRUE(ChartInfoText(0, 0, t, false, '?', text, send, err));
  EXPECT_EQ(text, " \tx\ty\tz\r\nA\t1\t2\t3\r\nB\t4\t5\t6\r\n");

  // Row and column together are not an error: the call succeeds, but the flag says not to send and
  // the text is emptied.
  ASSERT_TRUE(ChartInfoText(1, 1, t, false, '?', text, send, err));
  EXPECT_FALSE(send);
  EXPECT_EQ(text, "");

  // an empty label gets no tag
  SetSimTabString(t, 1, 0, "", err);
  ASSERT_TRUE(ChartInfoText(1, 0, t, false, 'p', text, send, err));
  EXPECT_EQ(text, " \tx\ty\tz\r\n\t1\t2\t3\r\n");

  err.clear();
  EXPECT_FALSE(ChartInfoText(0, 5, t, false, '?', text, send, err));
  EXPECT_EQ(err, "ColNo>NCol[GetSimTabColumn]");
  err.clear();
  // The table has two rows and three columns. Row and column are refused with different messages,
  // so each is tested on its own.
  EXPECT_FALSE(ChartInfoText(4, 0, t, false, '?', text, send, err));
  EXPECT_EQ(err, "Row out of range");
  SimTab empty;
  err.clear();
  EXPECT_FALSE(ChartInfoText(0, 0, empty, false, '?', text, send, err));
  EXPECT_EQ(err, "nothing to copy");
  // The empty table is reported before the row number is looked at, hence the same message as for
  // the whole table.
  EXPECT_FALSE(ChartInfoText(1, 0, empty, false, '?', text, send, err));
  EXPECT_EQ(err, "nothing to copy");
}

TEST(ChartInfoText, OwnProgramFolder) {
  // The expected folder is everything before the last slash of the running program's path, as the
  // kernel reports it.
  const std::string self = SelfPath();
  EXPECT_EQ(OwnProgramFolder(), self.substr(0, self.rfind('/')));
}

}  // namespace

}  // namespace KX_TEST_FILE
