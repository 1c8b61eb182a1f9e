// Every process the suite starts goes through SpawnChild, the one launcher
// that ties a child's life to its starter's: the sources of the programs and
// their libraries name no other way to start one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(KX_FIXTURES_DIR).parent_path().parent_path();

// The code of a source without comments and string literals, lines kept.
std::string CodeOnly(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  enum { Code, Line, Block, Str, Chr } st = Code;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i], n = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (st) {
      case Code:
        if (c == '/' && n == '/') st = Line, ++i;
        else if (c == '/' && n == '*') st = Block, ++i;
        else if (c == '"') st = Str, out += ' ';
        else if (c == '\'') st = Chr, out += ' ';
        else out += c;
        break;
      case Line:
        if (c == '\n') st = Code, out += c;
        break;
      case Block:
        if (c == '*' && n == '/') st = Code, ++i;
        else if (c == '\n') out += c;
        break;
      case Str:
      case Chr:
        if (c == '\\') ++i;
        else if (c == (st == Str ? '"' : '\'')) st = Code;
        else if (c == '\n') out += c;
        break;
    }
  }
  return out;
}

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
  const std::string code = CodeOnly(text);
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

// Each call that starts a program, as "file: kind" ("passed on" where a
// wrapper hands its caller's kind to the launcher), from a source's code.
std::vector<std::string> StartsIn(const std::string& file, const std::string& text) {
  static const std::regex call(R"(\b(SpawnChild|LaunchProcess|StartProcess)\s*\()");
  static const std::regex definition(R"(\bbool\s+$)");
  static const std::regex kind(R"(ChildKind\s*::\s*(\w+))");
  std::vector<std::string> out;
  const std::string code = CodeOnly(text);
  for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator(); ++it) {
    const std::size_t at = static_cast<std::size_t>(it->position());
    const std::size_t lineStart = code.rfind('\n', at) == std::string::npos ? 0 : code.rfind('\n', at) + 1;
    if (std::regex_search(code.substr(lineStart, at - lineStart), definition)) continue;
    std::size_t end = at + static_cast<std::size_t>(it->length());
    for (int depth = 1; end < code.size() && depth > 0; ++end) depth += code[end] == '(' ? 1 : code[end] == ')' ? -1 : 0;
    const std::string args = code.substr(at, end - at);
    std::smatch m;
    out.push_back(file + ": " + (std::regex_search(args, m, kind) ? m[1].str() : std::string("passed on")));
  }
  return out;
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

// Every place the suite starts a program, with the kind of child it starts:
// a computation (ends with its starter) or a window holding the user's work
// (left running on its own). A new start fails this until it is judged here.
TEST(ProcessDoor, EveryStartNamesItsKind) {
  const std::vector<std::string> expected = {
      "src/analysis/anloader.cpp: Computation",       // console jobs of the analysis window
      "src/editor/edtools_gui.cpp: Window",           // the editor's command box (a terminal)
      "src/editor/usrbtn1.cpp: Window",               // a user button: the user's own program
      "src/foundations/vydiag.cpp: Computation",      // veldo's check of the installation
      "src/foundations/vyutil.cpp: passed on",        // LaunchProcess, StartProcess
      "src/frontend/mainform_gui.cpp: Window",        // Morlane's command box (a terminal)
      "src/frontend/simlaunch.cpp: Computation",      // Morlane.bat
      "src/frontend/viewing.cpp: Window",             // orvane, quillet, the editor, pellane, dravik
      "src/hardata/chartshr.cpp: Window",             // Lintrop
      "src/hardata/tempdirchk.cpp: Computation",      // the temporary folder's check
      "src/platform/batchrun.cpp: Computation",       // kxcmd's program lines
      "src/platform/batchrun.cpp: Computation",       // xdg-mime's answer
      "src/platform/process.cpp: Window",             // the desktop's opener
      "src/platform/process.cpp: passed on",          // SpawnChild with a folder alone
      "src/sensitivity/ssajobs.cpp: Computation",     // the analysis's batches
      "src/sensitivity/ssaseq.cpp: Window",           // pellane on the analysis's results
      "src/subs/zkjobs.cpp: Computation",             // the console programs' jobs
  };
  std::vector<std::string> found;
  for (const char* top : {"src", "apps"})
    for (const auto& e : fs::recursive_directory_iterator(kSource / top)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      for (const std::string& s : StartsIn(fs::relative(e.path(), kSource).string(),
                                           kx::testutil::ReadAll(e.path().string())))
        found.push_back(s);
    }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  // The reader itself: declarations and definitions are no starts; a call's
  // kind is read wherever it stands in the call.
  EXPECT_TRUE(StartsIn("x.h", "bool SpawnChild(ChildKind kind, const std::string& p);").empty());
  EXPECT_EQ(StartsIn("x.cpp", "if (!LaunchProcess(\"\", nullptr, p, pi, 1, d, \"(\",\n  ChildKind::Window)) return;"),
            std::vector<std::string>{"x.cpp: Window"});
  EXPECT_EQ(StartsIn("x.cpp", "ok = SpawnChild(ChildKind::Computation, exe, {exe}, o, c, e);"),
            std::vector<std::string>{"x.cpp: Computation"});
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
