#include "hardata/chartshr_gui.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "hardata/chartshr.h"
#include "hardata/lintrop_standin.h"
#include "hardata/simtab.h"
#include "platform/msgchannel.h"

#include "support/testutil.h"

namespace kx {
namespace {

[[maybe_unused]] const int kStandIn = standin::RunLintropStandInWhenAsked();

// Owns the application object for the whole run. Qt keeps references to argc and argv, so they are
// members, declared before app_ and therefore destroyed after it.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The last argument 0 keeps a platform already chosen in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char arg0_[20] = "chartshr_gui_test";
  char* argv_[2] = {arg0_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};
// Registered during static initialisation, since an environment must be added before the tests
// run; the test framework deletes it.
[[maybe_unused]] ::testing::Environment* const kQtEnv =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// One byte per character, so that the text can be compared directly with the message's bytes.
std::string Clip() { return QGuiApplication::clipboard()->text().toLatin1().toStdString(); }

class SendChartInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "chartshr_guiXXXXXX";
    ASSERT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(runtime_.Use().Ok());
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", dir_.c_str(), 1);  // no charting program to be found
    std::string err;
    MakeR2Table(t_, Matrix(), 2, 2, 0, Labels("A", "B"), Labels("x", "y"), false, 0, false, false,
                false, false, err);
    // A marker: finding it again later proves that the clipboard was not touched.
    QGuiApplication::clipboard()->setText("before");
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  // Rows are A = 1 2 and B = 3 4, with indexes counted from 1.
  static TMat2 Matrix() {
    TMat2 m;
    std::string err;
    AllocMat2(m, 2, 2, err);
    m(1, 1) = 1;
    m(1, 2) = 2;
    m(2, 1) = 3;
    m(2, 2) = 4;
    return m;
  }
  static TPStrVec Labels(const char* a, const char* b) {
    TPStrVec v;
    std::string err;
    AllocPStrVec(v, 2, err);
    v[1] = a;
    v[2] = b;
    return v;
  }
  kx::testutil::RuntimeFolder runtime_{"chartshr_rt"};
  std::string dir_, oldPath_;
  SimTab t_;
};

TEST_F(SendChartInfoTest, ClipboardAndMessageCarryTheTable) {
  ChannelListener lintrop;  // a running charting program
  std::string err;
  ASSERT_TRUE(lintrop.Listen(LintropChannel(), err)) << err;
  ChannelMessage m;

  ASSERT_TRUE(SendChartInfo(0, 0, t_, false, '?', err)) << err;
  ASSERT_TRUE(lintrop.Receive(m, kx::testutil::kWaitMs));
  EXPECT_EQ(m.WParam, 666);
  EXPECT_EQ(m.LParam, 666);
  EXPECT_EQ(m.Text, " \tx\ty\r\nA\t1\t2\r\nB\t3\t4\r\n");
  EXPECT_EQ(Clip(), m.Text);

  // Row 0 with column 2 picks that column, laid on its side: the row labels become the heading and
  // y = 2 4 the only line.
  ASSERT_TRUE(SendChartInfo(0, 2, t_, false, '?', err)) << err;
  ASSERT_TRUE(lintrop.Receive(m, kx::testutil::kWaitMs));
  EXPECT_EQ(m.Text, " \tA\tB\r\ny\t2\t4\r\n");
  EXPECT_EQ(Clip(), m.Text);

  // The tag is added to the label as B(s), and the total is 3 + 4 = 7; a '?' above added no tag.
  ASSERT_TRUE(SendChartInfo(2, 0, t_, true, 's', err)) << err;
  ASSERT_TRUE(lintrop.Receive(m, kx::testutil::kWaitMs));
  EXPECT_EQ(m.Text, " \tx\ty\tTotal\r\nB(s)\t3\t4\t7\r\n");
  EXPECT_EQ(Clip(), m.Text);

  // both numbers nonzero: nothing changes
  QGuiApplication::clipboard()->setText("before");
  ASSERT_TRUE(SendChartInfo(1, 1, t_, false, '?', err));
  EXPECT_FALSE(lintrop.Receive(m, 100));
  EXPECT_EQ(Clip(), "before");
}

TEST_F(SendChartInfoTest, FailuresPostNothing) {
  std::string err;
  // Must come before the listener exists, as it needs a channel that nobody answers. The later
  // failures concern the table alone.
  EXPECT_FALSE(SendChartInfo(0, 0, t_, false, '?', err));
  EXPECT_EQ(err, "Could not locate or launch the Lintrop: no lintrop in " + OwnProgramFolder() +
                     " or along PATH[CheckLintropRunning][SendChartInfo]");
  EXPECT_EQ(Clip(), "before");

  ChannelListener lintrop;
  ASSERT_TRUE(lintrop.Listen(LintropChannel(), err));
  SimTab empty;
  err.clear();
  EXPECT_FALSE(SendChartInfo(0, 0, empty, false, '?', err));
  EXPECT_EQ(err, "nothing to copy[SendChartInfo]");
  err.clear();
  EXPECT_FALSE(SendChartInfo(0, 9, t_, false, '?', err));
  EXPECT_EQ(err, "ColNo>NCol[GetSimTabColumn][SendChartInfo]");
  ChannelMessage m;
  EXPECT_FALSE(lintrop.Receive(m, 100));
  EXPECT_EQ(Clip(), "before");
}

// A missing file reads as empty, so a caller can poll before the record has been created.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Lintrop not running: the first send starts it and its table arrives; the
// second finds it and starts no other.
TEST_F(SendChartInfoTest, StartsLintropOnceAndTheFirstTableArrives) {
  ASSERT_TRUE(standin::PutLintropScript(dir_, "path"));
  const std::string record = dir_ + "/record.txt";
  setenv("KX_STANDIN_RECORD", record.c_str(), 1);
  std::string err;
  // Both results are kept and checked only after the variable is removed, so a failure does not
  // leave it set for other tests.
  const bool first = SendChartInfo(0, 1, t_, false, '?', err);
  const bool second = SendChartInfo(1, 0, t_, false, '?', err);
  unsetenv("KX_STANDIN_RECORD");
  ASSERT_TRUE(first) << err;
  ASSERT_TRUE(second) << err;
  PostChannelMessage(LintropChannel(), {0, 0, ""}, err);
  kx::testutil::PollUntil([&] { return ReadAll(record).find("end\n") != std::string::npos; });
  EXPECT_EQ(ReadAll(record),
            "start path\n"
            "msg 666 666  \tA\tB\r\nx\t1\t3\r\n\n"
            "msg 666 666  \tx\ty\r\nA\t1\t2\r\n\n"
            "end\n");
  EXPECT_EQ(Clip(), " \tx\ty\r\nA\t1\t2\r\n");
}

}  // namespace
}  // namespace kx
