// Tolva and Mursen on a disk that fills while their last bytes go out: the run
// fails with the write error of the file being written, and the files that
// the analysis carries on with keep their previous content. A file-size limit
// (RLIMIT_FSIZE, inherited by the program) stands in for the full disk.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/counted.h"
#include "support/processes.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

class WriteFailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "kxwfailXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << tmpl;
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string P(const std::string& n) const { return dir_ + "/" + n; }
  void Put(const std::string& n, const std::string& text) const {
    std::ofstream f(P(n), std::ios::binary);
    f << text;
  }
  // Moments files as Tolva leaves them, with the record Mursen goes on from.
  void Moments(const std::string& m1, const std::string& m2) const {
    Put("ssasim.m1", m1);
    Put("ssasim.m2", m2);
    kx::testutil::CountedAs({P("ssasim.m1"), P("ssasim.m2")}, 1, 1);
  }
  std::string Get(const std::string& n) const {
    std::ifstream f(P(n), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // Runs program with "-sti sti -lon log"; files it writes may not grow past
  // limit bytes (0: no limit). SIGXFSZ stays ignored in the program, so a write
  // past the limit fails with EFBIG as one on a full disk fails. The exit code.
  int Run(const char* program, const std::string& sti, const std::string& log, rlim_t limit = 0) const {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto old = std::signal(SIGXFSZ, SIG_IGN);
    if (limit > 0) {
      rlimit r = saved;
      r.rlim_cur = limit;
      setrlimit(RLIMIT_FSIZE, &r);
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::string a0 = program, a1 = "-sti", a3 = "-lon", a2 = sti, a4 = log;
    char* const argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    if (rc != 0) return -1000 - rc;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  // A formatted solution file of n values without shocks.
  void Slf(int n, double scale) const {
    std::string s = " " + std::to_string(n) + " 1\n";
    char b[32];
    for (int i = 0; i < n; ++i) {
      std::snprintf(b, sizeof b, "%16.9E", 1.0 + scale * (i % 97));
      s += b;
      if ((i + 1) % 5 == 0 || i + 1 == n) s += '\n';
    }
    Put("ssasim.slf", s);
  }
  std::string dir_;
};

constexpr int kValues = 20000;  // moments files of about 460 KB

TEST_F(WriteFailTest, TolvaFailsAtTheLastBytesOfAMomentsFileAndKeepsTheOldOnes) {
  Put("sawgt.wgt", "0.5\n0.5\n");
  Put("saend.end", " \n");
  Put("saclc.clc", "1 2\n");
  Put("tolva.sti", "\nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n2\nssasim.m1\nssasim.m2\n");
  Slf(kValues, 0.25);
  ASSERT_EQ(Run(TOLVA_PATH, "tolva.sti", "tolva.log"), 0) << Get("tolva.log");
  const std::string m1 = Get("ssasim.m1"), m2 = Get("ssasim.m2");
  // The second calculation's first moments file has the same length: all
  // values positive, each written with 17 digits.
  Put("saclc.clc", "2 2\n");
  Put("sawgt.wgt", "0.5\n1.0\n");
  Slf(kValues, 0.5);
  ASSERT_EQ(Run(TOLVA_PATH, "tolva.sti", "tolva.log", m1.size() - 20), 1) << Get("tolva.log");
  const std::string log = Get("tolva.log");
  EXPECT_NE(log.find("** ERROR during write to unit number"), std::string::npos) << log;
  EXPECT_NE(log.find("(IOSTAT value is " + std::to_string(EFBIG) + ".)"), std::string::npos) << log;
  EXPECT_NE(log.find("E-WRITE ERROR"), std::string::npos) << log;
  EXPECT_EQ(Get("ssasim.m1"), m1);
  EXPECT_EQ(Get("ssasim.m2"), m2);
  EXPECT_FALSE(fs::exists(P("ssasim.m1.new~")));
  EXPECT_TRUE(fs::exists(P("saend.end")));
}

TEST_F(WriteFailTest, MursenFailsAtTheLastBytesOfTheDeviationsFile) {
  // Moments of one calculation with weight 1: means equal the values.
  std::string m1 = " " + std::to_string(kValues) + "\n", m2 = m1;
  for (int i = 0; i < kValues; ++i) {
    const double v = 1.0 + 0.25 * (i % 97);
    char b[64];
    std::snprintf(b, sizeof b, " %.16E", v);
    m1 += b;
    std::snprintf(b, sizeof b, " %.16E", v * v + 1.0);
    m2 += b;
    if ((i + 1) % 3 == 0 || i + 1 == kValues) {
      m1 += '\n';
      m2 += '\n';
    }
  }
  Moments(m1, m2);
  Put("sawgt.wgt", "1.0\n1.0\n");
  Put("mursen.sti", "\nsawgt.wgt\nssasim.m1\nssasim.m2\nssasim.sd\n");
  ASSERT_EQ(Run(MURSEN_PATH, "mursen.sti", "mursen.log"), 0) << Get("mursen.log");
  const std::string sd = Get("ssasim.sd");
  // The folder as it was before that run: Mursen's record that the file
  // holds the means goes too.
  Moments(m1, m2);
  fs::remove(P("ssasim.sd"));
  ASSERT_EQ(Run(MURSEN_PATH, "mursen.sti", "mursen.log", sd.size() - 20), 1) << Get("mursen.log");
  const std::string log = Get("mursen.log");
  EXPECT_NE(log.find("** ERROR during write to unit number"), std::string::npos) << log;
  EXPECT_NE(log.find("E-WRITE ERROR"), std::string::npos) << log;
  // The moments file becomes the means file only once everything is written.
  EXPECT_EQ(Get("ssasim.m1"), m1);
}

// Moments with a total weight of 2 whose means are negative: the means file is
// longer than the deviations file (all 1), and neither reads as the moments.
void NegativeMoments(int n, std::string& m1, std::string& m2) {
  m1 = " " + std::to_string(n) + "\n";
  m2 = m1;
  for (int i = 0; i < n; ++i) {
    const double v = -(1.0 + 0.25 * (i % 97));
    char b[64];
    std::snprintf(b, sizeof b, " %.16E", 2 * v);
    m1 += b;
    std::snprintf(b, sizeof b, " %.16E", 2 * (v * v + 1.0));
    m2 += b;
    if ((i + 1) % 3 == 0 || i + 1 == n) {
      m1 += '\n';
      m2 += '\n';
    }
  }
}

TEST_F(WriteFailTest, MursenFailingOnItsMeansKeepsTheOldDeviations) {
  std::string m1, m2;
  NegativeMoments(kValues, m1, m2);
  Moments(m1, m2);
  Put("sawgt.wgt", "1.0\n2.0\n");
  Put("mursen.sti", "\nsawgt.wgt\nssasim.m1\nssasim.m2\nssasim.sd\n");
  ASSERT_EQ(Run(MURSEN_PATH, "mursen.sti", "mursen.log"), 0) << Get("mursen.log");
  const std::string sd = Get("ssasim.sd"), means = Get("ssasim.m1");
  ASSERT_GT(means.size(), sd.size() + 1000);
  ASSERT_NE(means, m1);
  // The deviations fit under the limit, the means do not.
  Moments(m1, m2);
  Put("ssasim.sd", "old deviations\n");
  ASSERT_EQ(Run(MURSEN_PATH, "mursen.sti", "mursen.log", sd.size() + 100), 1) << Get("mursen.log");
  EXPECT_NE(Get("mursen.log").find("E-WRITE ERROR"), std::string::npos) << Get("mursen.log");
  EXPECT_EQ(Get("ssasim.m1"), m1);
  EXPECT_EQ(Get("ssasim.sd"), "old deviations\n");
  // A rerun needs nothing but the same answers.
  ASSERT_EQ(Run(MURSEN_PATH, "mursen.sti", "mursen.log"), 0) << Get("mursen.log");
  EXPECT_EQ(Get("ssasim.m1"), means);
  EXPECT_EQ(Get("ssasim.sd"), sd);
}

TEST_F(WriteFailTest, MursenKilledWhileItWritesLeavesBothFilesOldOrBothNew) {
  std::string m1, m2;
  NegativeMoments(kValues, m1, m2);
  Moments(m1, m2);
  Put("sawgt.wgt", "1.0\n2.0\n");
  Put("mursen.sti", "\nsawgt.wgt\nssasim.m1\nssasim.m2\nssasim.sd\n");
  ASSERT_EQ(Run(MURSEN_PATH, "mursen.sti", "mursen.log"), 0) << Get("mursen.log");
  const std::string sd = Get("ssasim.sd"), means = Get("ssasim.m1");
  // Killed at the first rename of its commit, the moment its outputs are all
  // written beside their names and none is in place: both stay old, and a
  // rerun makes both new. (A kill inside the commit is settled by the next
  // run: commit_test.)
  {
    Moments(m1, m2);
    Put("ssasim.sd", "old deviations\n");
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind(".kx", 0) == 0) fs::remove(e.path());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(120);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      // under the address sanitizer the preload comes before its runtime
      const char* asan = getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
      setenv("LD_PRELOAD", KILLATRENAME_PATH, 1);
      setenv("KX_KILL_AT_RENAME", "*", 1);
      execl(MURSEN_PATH, MURSEN_PATH, "-sti", "mursen.sti", "-lon", "mursen.log", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "never renamed: " << status;
    const std::string nowM1 = Get("ssasim.m1"), nowSd = Get("ssasim.sd");
    EXPECT_EQ(nowM1 == means ? "new" : nowM1 == m1 ? "old" : "damaged", std::string("old")) << "means";
    EXPECT_EQ(nowSd == sd ? "new" : nowSd == "old deviations\n" ? "old" : "damaged", std::string("old")) << "deviations";
    ASSERT_EQ(Run(MURSEN_PATH, "mursen.sti", "mursen.log"), 0) << Get("mursen.log");
    EXPECT_EQ(Get("ssasim.m1"), means);
    EXPECT_EQ(Get("ssasim.sd"), sd);
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
