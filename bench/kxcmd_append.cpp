// kxcmd's "echo ... >> FILE" line beside a shell's: the time a line takes,
// as a ratio to bash's (at most 2). The log is 4 MB long and its folder
// holds 20,000 other files, so that a line that copied the log or looked
// through the folder would show. A line's time is the run of 2,000 lines
// less the run of none, the best of five runs on each side.
// Usage: bench_kxcmd_append [path of the kxcmd program]
#include <algorithm>
#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "console_bench.h"

using namespace kxbench;

namespace {

// Runs argv in dir, its output thrown away; seconds taken, or -1 when it failed.
double Run(const std::vector<std::string>& argv, const fs::path& dir) {
  kx::ChildProcess child;
  int err = 0, code = -1;
  const auto t = std::chrono::steady_clock::now();
  if (!kx::SpawnChild(kx::ChildKind::Computation, argv[0], argv, dir.string(), child, err)) return -1;
  code = kx::WaitChild(child.handle);
  const double s = Seconds(t);
  return code == 0 ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kxcmd = ProgramPath(argc, argv, "kxcmd");
  const std::string bash = "/bin/bash";
  if (!fs::exists(kxcmd) || !fs::exists(bash)) {
    std::printf("kxcmd (%s) or %s not found\n", kxcmd.c_str(), bash.c_str());
    return 1;
  }
  char tmpl[] = "/tmp/kxbenchappendXXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  for (int i = 0; i < 20000; ++i) Put(dir / ("other" + std::to_string(i) + ".txt"), "");
  const int lines = 2000;
  std::string bat, sh;
  for (int i = 0; i < lines; ++i) {
    const std::string line = "echo sensitivity step " + std::to_string(i) + " done >> log.txt\n";
    bat += line;
    sh += line;
  }
  Put(dir / "lines.bat", bat);
  Put(dir / "none.bat", "rem nothing\n");
  Put(dir / "lines.sh", sh);
  Put(dir / "none.sh", "# nothing\n");
  const std::string start(4 << 20, 'x');
  double kx[2] = {1e9, 1e9}, sh2[2] = {1e9, 1e9};
  bool failed = false;
  for (int run = 1; run <= 5 && !failed; ++run) {
    for (int many = 0; many < 2; ++many) {
      Put(dir / "log.txt", start);
      const double k = Run({kxcmd, "/c", many ? "lines.bat" : "none.bat"}, dir);
      Put(dir / "log.txt", start);
      const double b = Run({bash, many ? "lines.sh" : "none.sh"}, dir);
      if (k < 0 || b < 0) failed = true;
      kx[many] = std::min(kx[many], k);
      sh2[many] = std::min(sh2[many], b);
    }
    std::printf("run %d: kxcmd %.4f s / %.4f s, bash %.4f s / %.4f s (%d lines / none)\n", run, kx[1], kx[0],
                sh2[1], sh2[0], lines);
  }
  const std::uintmax_t size = fs::file_size(dir / "log.txt");
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (failed || size < start.size() + static_cast<std::uintmax_t>(lines) * 20) {
    std::printf("a run failed, or the log is only %ju bytes\n", size);
    return 1;
  }
  const double kxLine = (kx[1] - kx[0]) / lines, shLine = (sh2[1] - sh2[0]) / lines;
  const double ratio = kxLine / shLine;
  std::printf("a >> line: kxcmd %.2f us, bash %.2f us; ratio %.2f (at most 2)\n", kxLine * 1e6, shLine * 1e6, ratio);
  return ratio <= 2 ? 0 : 1;
}
