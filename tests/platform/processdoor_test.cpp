// Every process the suite starts goes through SpawnChild, the one launcher
// that ties a child's life to its starter's: the sources of the programs and
// their libraries name no other way to start one.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/codeonly.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(KX_FIXTURES_DIR).parent_path().parent_path();

struct Way {
  const char* what;
  std::regex pattern;
};

// Each way to start a process; "system" only as the C library's, not as
// a member named so (QLocale::system()).
const std::vector<Way>& Ways() {
  static const std::vector<Way> ways = {
      {"fork", std::regex(R"(\b(v?fork|clone3?)\s*\()")},
      {"exec", std::regex(R"(\b(f?execv[ep]?|execl[ep]?|execvpe|execveat)\s*\()")},
      {"posix_spawn", std::regex(R"(\bposix_spawnp?\s*\()")},
      {"system", std::regex(R"((^|^::|[^\w:.>]|\bstd::|[^\w:]::)system\s*\()")},
      {"popen", std::regex(R"(\bpopen\s*\()")},
      {"QProcess", std::regex(R"(\bQProcess\b)")},
      {"QDesktopServices", std::regex(R"(\bQDesktopServices\s*::\s*openUrl\b)")},
  };
  return ways;
}

// The lines of code that start a process outside the launcher.
std::vector<std::string> WaysAround(const fs::path& file, const std::string& text) {
  std::vector<std::string> found;
  const std::string code = kx::testutil::CodeOnly(text);
  std::size_t lineNo = 1, at = 0;
  while (at <= code.size()) {
    std::size_t nl = code.find('\n', at);
    if (nl == std::string::npos) nl = code.size();
    const std::string line = code.substr(at, nl - at);
    for (const Way& w : Ways())
      if (std::regex_search(line, w.pattern))
        found.push_back(file.string() + ":" + std::to_string(lineNo) + ": " + w.what);
    ++lineNo;
    at = nl + 1;
  }
  return found;
}

TEST(ProcessDoor, TheLauncherIsTheOnlyWayToStartAProcess) {
  const fs::path launcher = kSource / "src" / "platform" / "process.cpp";
  std::vector<std::string> around;
  std::size_t files = 0;
  for (const char* top : {"src", "apps"}) {
    for (const auto& e : fs::recursive_directory_iterator(kSource / top)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".cc")) continue;
      ++files;
      if (e.path() == launcher) continue;
      for (const std::string& hit : WaysAround(fs::relative(e.path(), kSource), kx::testutil::ReadAll(e.path().string())))
        around.push_back(hit);
    }
  }
  EXPECT_GT(files, 100u);
  EXPECT_TRUE(around.empty()) << [&] {
    std::string all;
    for (const auto& a : around) all += a + "\n";
    return all;
  }();
  // The launcher itself does start processes, so the search can see one.
  EXPECT_FALSE(WaysAround("process.cpp", kx::testutil::ReadAll(launcher.string())).empty());
}

// What the search finds and what it leaves: a table of lines.
TEST(ProcessDoor, TheSearchTellsStartsFromLookalikes) {
  struct Case {
    const char* code;
    bool start;
  };
  const Case cases[] = {
      {"pid_t p = fork();", true},
      {"::execv(path, argv);", true},
      {"execvp (name, argv);", true},
      {"posix_spawn(&pid, exe, &fa, nullptr, argv, environ);", true},
      {"int rc = std::system(cmd.c_str());", true},
      {"system(\"ls\");", true},
      {"FILE* f = popen(cmd, \"r\");", true},
      {"QProcess p;", true},
      {"QDesktopServices::openUrl(QUrl(page));", true},
      {"const QLocale loc = QLocale::system();", false},
      {"return app.exec();", false},
      {"// fork() is not used here", false},
      {"Say(\"popen(x)\");", false},
      {"bool Forked = forkable();", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!WaysAround("x.cpp", c.code).empty(), c.start) << c.code;
}

}  // namespace
