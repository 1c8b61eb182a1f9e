// The console programs at a terminal whose input never ends: each stops by
// itself, in bounded memory, with the refusal of an overlong line.
#include <gtest/gtest.h>

#include "support/testutil.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

using kx::testutil::kAddressSanitizer;

const std::string kTerminalBin = std::string(KX_BINARY_DIR) + "/apps/";

// Ends a child of this test and collects it; the exit status.
int EndChild(pid_t pid) {
  int status = 0;
  if (pid <= 0) return status;
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return status;
}

class EndlessInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "endlessXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs program with "-lon run.log" and its standard input fed by a writer
  // that repeats piece for ever; the exit status, or -1 when it did not end
  // within the time allowed (it is then killed).
  int RunFed(const std::string& program, const std::string& piece, rlim_t limit) {
    int fds[2];
    if (pipe(fds) != 0) return -2;
    const pid_t writer = fork();
    if (writer == 0) {
      close(fds[0]);
      signal(SIGPIPE, SIG_DFL);
      std::string block;
      while (block.size() < 65536) block += piece;
      for (;;)
        if (write(fds[1], block.data(), block.size()) < 0) _exit(0);
    }
    const pid_t child = writer < 0 ? -1 : fork();
    if (child == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(120);
      dup2(fds[0], 0);
      close(fds[0]);
      close(fds[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      if (limit > 0) {
        struct rlimit r{limit, limit};
        setrlimit(RLIMIT_AS, &r);
      }
      execl(program.c_str(), program.c_str(), "-lon", "run.log", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[0]);
    close(fds[1]);
    int result = -1;
    int status = 0;
    if (child > 0 &&
        kx::testutil::PollUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, kx::testutil::kRunWaitMs,
                                std::chrono::milliseconds(20)))
      result = status;
    if (result == -1) EndChild(child);
    EndChild(writer);
    return result;
  }

  fs::path dir_;
};

TEST_F(EndlessInputTest, EveryProgramStopsWithTheLengthRefusal) {
  const rlim_t limit = kAddressSanitizer ? 0 : rlim_t{256} << 20;
  for (const char* program : {"varnix", "kembir", "tolva", "mursen"}) {
    // NUL bytes (as from /dev/zero), letters, blanks and doubled comment marks,
    // none of them ever followed by a line end.
    for (const std::string& piece : {std::string(1, '\0'), std::string("a"), std::string(" "), std::string("!!")}) {
      SCOPED_TRACE(std::string(program) + " fed byte " + std::to_string(static_cast<int>(piece[0])));
      fs::remove(dir_ / "run.log");
      const int status = RunFed(kTerminalBin + program + "/" + program, piece, limit);
      ASSERT_NE(status, -1) << "still running after 20 s";
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      EXPECT_EQ(WEXITSTATUS(status), 1);
      const std::string log = testutil::ReadAll((dir_ / "run.log").string());
      EXPECT_NE(log.find("(E-Terminal input too long)"), std::string::npos) << log.substr(0, 4000);
      EXPECT_NE(log.find("(The program terminated with an error.)"), std::string::npos);
    }
  }
}

// Whole lines that never answer the question (as from `yes '' | program` or
// `yes x | program`): the question is asked again a bounded number of times,
// then the run stops with an error instead of filling the disk with its log.
TEST_F(EndlessInputTest, EveryProgramStopsWhenAPipeAnswersTheSameQuestionWronglyForEver) {
  const rlim_t limit = kAddressSanitizer ? 0 : rlim_t{256} << 20;
  for (const char* program : {"varnix", "kembir", "tolva", "mursen"}) {
    for (const std::string& piece : {std::string("\n"), std::string("x\n"), std::string("!\n")}) {
      SCOPED_TRACE(std::string(program) + " fed " + (piece == "\n" ? "empty lines" : piece.substr(0, 1) + " lines"));
      fs::remove(dir_ / "run.log");
      const int status = RunFed(kTerminalBin + program + "/" + program, piece, limit);
      ASSERT_NE(status, -1) << "still running after 20 s";
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      EXPECT_EQ(WEXITSTATUS(status), 1);
      const std::string log = testutil::ReadAll((dir_ / "run.log").string());
      EXPECT_NE(log.find("(E-Too many wrong answers from input that is not a terminal)"), std::string::npos)
          << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
      EXPECT_LT(log.size(), std::size_t{2} << 20);
    }
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
