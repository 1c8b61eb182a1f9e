// Kembir over three text data files of a 1000 x 1000 real matrix (1,000,000
// values each), five runs, each beside a plain loop that reads and writes the
// same numbers (console_bench.h).
// Usage: bench_kembir [path of the kembir program]
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "console_bench.h"

using namespace kxbench;

namespace {

// A text data file as Kembir writes one: the how-much-data line, then each row
// of the matrix over lines of five 16-character fields.
void WriteMatrix(const fs::path& p, int rows, int cols, double (*value)(int)) {
  std::string s = std::to_string(rows) + " " + std::to_string(cols) + " real row_order ;\n";
  s.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 17);
  char b[32];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      std::snprintf(b, sizeof b, "%16.8E", value(r * cols + c));
      s += b;
      if ((c + 1) % 5 == 0 || c + 1 == cols) s += '\n';
    }
  }
  Put(p, s);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kembir = ProgramPath(argc, argv, "kembir");
  if (!fs::exists(kembir)) {
    std::printf("kembir program not found at %s\n", kembir.c_str());
    return 1;
  }
  const fs::path dir = NewRunFolder("kxbenchkembir");
  if (dir.empty()) {
    std::printf("cannot make a folder for the run\n");
    return 1;
  }
  const int rows = 1000, cols = 1000;
  WriteMatrix(dir / "or1.dat", rows, cols, [](int i) { return 1.0 + (i % 1000) * 0.5; });
  WriteMatrix(dir / "or2.dat", rows, cols, [](int i) { return static_cast<double>(i % 7); });
  WriteMatrix(dir / "new2.dat", rows, cols, [](int i) { return 3.0 + (i % 11) * 0.25; });
  Put(dir / "kembir.sti", "  !\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\nr\n");
  // The best of the runs on each side: a slow spell of a shared machine
  // should not decide the ratio.
  double best = 1e9, loopBest = 1e9;
  CpuTime cpuBest{1e9, 1e9}, loopCpuBest{1e9, 1e9};
  const int runs = 5;
  for (int run = 1; run <= runs; ++run) {
    auto t = std::chrono::steady_clock::now();
    const CpuTime loopCpu0 = CpuSoFar(RUSAGE_SELF);
    std::vector<float> a = ReadNumbers<float>(dir / "or1.dat", ";");
    std::vector<float> b = ReadNumbers<float>(dir / "or2.dat", ";");
    std::vector<float> c = ReadNumbers<float>(dir / "new2.dat", ";");
    std::vector<float> d(a.size());
    for (std::size_t i = 0; i < a.size() && i < b.size() && i < c.size(); ++i)
      d[i] = b[i] == 0.0f ? a[i] : a[i] / b[i] * c[i];
    WriteNumbers(dir / "loop.dat", d, 5, 8);
    const double loop = Seconds(t);
    const CpuTime loopCpu = CpuSince(loopCpu0, RUSAGE_SELF);
    loopBest = std::min(loopBest, loop);
    std::error_code ec;
    fs::remove(dir / "new1.dat", ec);
    int code = -1;
    const CpuTime cpu0 = CpuSoFar(RUSAGE_CHILDREN);
    const double s = RunProgram(kembir, dir, "kembir.sti", "kembir.log", code);
    const CpuTime cpu = CpuSince(cpu0, RUSAGE_CHILDREN);
    if (code == 0) best = std::min(best, s);
    const auto lesser = [](CpuTime& b, const CpuTime& c) {
      if (c.user + c.system < b.user + b.system) b = c;
    };
    lesser(cpuBest, cpu);
    lesser(loopCpuBest, loopCpu);
    std::printf("run %d: kembir %.3f s (exit %d; user %.3f s, system %.3f s), loop %.3f s (user %.3f s, system %.3f s)\n",
                run, s, code, cpu.user, cpu.system, loop, loopCpu.user, loopCpu.system);
    if (code != 0) {
      std::printf("kembir failed; see %s/kembir.log\n", dir.c_str());
      return 1;
    }
  }
  std::printf("values %d in each of three files read and one written (new1.dat %ju bytes)\n", rows * cols,
              static_cast<std::uintmax_t>(fs::file_size(dir / "new1.dat")));
  PrintRatio("kembir, best run", best, loopBest);
  const double cpu = cpuBest.user + cpuBest.system, loopCpu = loopCpuBest.user + loopCpuBest.system;
  std::printf("kembir, least processor time: user %.3f s + system %.3f s; loop: user %.3f s + system %.3f s; ratio %.2f\n",
              cpuBest.user, cpuBest.system, loopCpuBest.user, loopCpuBest.system, loopCpu > 0 ? cpu / loopCpu : 0.0);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
