// The README's recipe for starting Morlane on the staged sample, taken from the
// README and run as a newcomer types it: the copy starts without a single box
// and keeps its versions' model information.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/testutil.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kx::testutil::ReadAll;

const fs::path kSource = fs::path(KX_FIXTURES_DIR).parent_path().parent_path();

// The command in backquotes that holds the given words.
std::string CommandInReadme(const std::string& words) {
  std::string text = ReadAll((kSource / "README.md").string());
  for (char& c : text)
    if (c == '\n') c = ' ';
  const auto at = text.find(words);
  if (at == std::string::npos) return {};
  const auto open = text.rfind('`', at);
  const auto close = text.find('`', at);
  if (open == std::string::npos || close == std::string::npos) return {};
  return text.substr(open + 1, close - open - 1);
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (auto p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}

// The pid of the running program file, 0 when none runs.
int RunningProgram(const std::string& file) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code e2;
    if (fs::read_symlink(it->path() / "exe", e2) == fs::path(file)) return std::stoi(name);
  }
  return 0;
}

// User and system clock ticks the process has used; -1 once it is gone.
long CpuTicks(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return -1;
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// Waits until the program has used no processor time for a second and a half:
// its start-up is over and it waits for the user.
bool WaitUntilIdle(int pid, int maxSeconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
  long last = -2;
  int still = 0;
  while (std::chrono::steady_clock::now() < until) {
    const long now = CpuTicks(pid);
    if (now < 0) return false;
    still = now == last ? still + 1 : 0;
    if (still >= 6) return true;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
}

// What the program wrote to standard error, without what Qt and the sound
// system say about the display-less platform.
std::vector<std::string> Boxes(std::string text) {
  for (const char* noise : {"PulseAudioService: pa_context_connect() failed"}) ReplaceAll(text, noise, "");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l.rfind("This plugin does not support", 0) == 0 ||
        l.rfind("QStandardPaths:", 0) == 0 || l.rfind("qt.", 0) == 0)
      continue;
    lines.push_back(l);
  }
  return lines;
}

TEST(ReadmeRecipe, TheSampleCopyStartsWithoutABox) {
  std::string recipe = CommandInReadme("cp -a build/default/morlane-home");
  ASSERT_FALSE(recipe.empty()) << "no Morlane recipe in the README";
  ASSERT_NE(recipe.find("/tmp/morlane"), std::string::npos) << recipe;
  // The copy goes to a folder of this run's own, and the build may be another
  // preset's; every other word is the README's.
  std::string copy = "/tmp/mrrXXXXXX";
  ASSERT_NE(::mkdtemp(copy.data()), nullptr);
  fs::remove(copy);
  ReplaceAll(recipe, "/tmp/morlane", copy);
  ReplaceAll(recipe, "build/default", fs::relative(KX_BINARY_DIR, kSource).string());

  const std::string errFile = ::testing::TempDir() + "readmerecipe.err";
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, kSource.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  std::string sh = "/bin/sh", dashC = "-c";
  char* argv[] = {sh.data(), dashC.data(), recipe.data(), nullptr};
  pid_t shell = 0;
  ASSERT_EQ(posix_spawn(&shell, "/bin/sh", &fa, &attr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);

  int morlane = 0;
  for (int i = 0; i < 600 && morlane == 0; ++i) {
    morlane = RunningProgram(copy + "/morlane");
    if (morlane == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const bool started = morlane != 0;
  const bool idle = started && WaitUntilIdle(morlane, 120);
  ::kill(-shell, SIGTERM);
  int status = 0;
  ::waitpid(shell, &status, 0);
  const std::string err = ReadAll(errFile);
  ASSERT_TRUE(started) << recipe << "\n" << err;
  EXPECT_TRUE(idle) << err;
  EXPECT_EQ(Boxes(err), std::vector<std::string>{}) << err;
  for (const char* version : {"BASIC", "TRADE"})
    EXPECT_TRUE(fs::exists(copy + "/" + version + "/version.sli")) << version;
  std::error_code ec;
  fs::remove_all(copy, ec);
}

}  // namespace
