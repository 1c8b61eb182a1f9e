// Mursen over first and second moments files of 1,000,000 values, five runs,
// each beside a plain loop that reads and writes the same numbers
// (console_bench.h).
// Usage: bench_mursen [path of the mursen program]
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/safiles.h"
#include "console_bench.h"

using namespace kxbench;

int main(int argc, char** argv) {
  const std::string mursen = ProgramPath(argc, argv, "mursen");
  if (!fs::exists(mursen)) {
    std::printf("mursen program not found at %s\n", mursen.c_str());
    return 1;
  }
  const fs::path dir = NewRunFolder("kxbenchmursen");
  if (dir.empty()) {
    std::printf("cannot make a folder for the run\n");
    return 1;
  }
  const int n = 1000000;
  // Moments files as Tolva leaves them, with a short shock section and their record.
  std::vector<double> m1(n), m2(n);
  for (int i = 0; i < n; ++i) {
    m1[static_cast<std::size_t>(i)] = (i % 1000) * 0.001 - 0.5;
    m2[static_cast<std::size_t>(i)] = m1[static_cast<std::size_t>(i)] * m1[static_cast<std::size_t>(i)] + 0.25;
  }
  const fs::path m1Plain = dir / "m1.orig";
  WriteNumbers(dir / "m1.body", m1, 3, 16);
  WriteNumbers(dir / "m2.body", m2, 3, 16);
  auto withShocks = [&](const fs::path& body, const fs::path& out, const char* shock) {
    std::ifstream f(body, std::ios::binary);
    std::string s = std::string(" -1\n 1 1 ") + shock + "\n 0 0 0.0000000E+00\n";
    s.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    Put(out, s);
  };
  withShocks(dir / "m1.body", m1Plain, "5.0000000000000000E-01");
  withShocks(dir / "m2.body", dir / "ssasim.m2", "5.0000000000000000E-01");
  // The record Tolva leaves beside them, that Mursen goes on from.
  const std::string record =
      kx::SaRecordText(kx::SaCountedState(2, 2),
                       {kx::SaSumOfFile(m1Plain.string()), kx::SaSumOfFile((dir / "ssasim.m2").string())});
  Put(dir / "sawgt.wgt", "0.5\n1.0\n");
  Put(dir / "mursen.sti", "\nsawgt.wgt\nssasim.m1\nssasim.m2\nssasim.sd\n");
  // The best of the runs on each side: a slow spell of a shared machine
  // should not decide the ratio.
  double best = 1e9, loopBest = 1e9;
  const int runs = 5;
  for (int run = 1; run <= runs; ++run) {
    fs::copy_file(m1Plain, dir / "ssasim.m1", fs::copy_options::overwrite_existing);
    Put(dir / "ssasim.m1.counted", record);
    std::error_code ec;
    fs::remove(dir / "ssasim.sd", ec);
    auto t = std::chrono::steady_clock::now();
    std::vector<double> a = ReadNumbers<double>(dir / "ssasim.m1");
    std::vector<double> b = ReadNumbers<double>(dir / "ssasim.m2");
    std::vector<double> sd(b.size());
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) sd[i] = std::sqrt(std::fabs(b[i] - a[i] * a[i]));
    WriteNumbers(dir / "loop.m1", a, 3, 16);
    WriteNumbers(dir / "loop.sd", sd, 3, 16);
    const double loop = Seconds(t);
    loopBest = std::min(loopBest, loop);
    int code = -1;
    const double s = RunProgram(mursen, dir, "mursen.sti", "mursen.log", code);
    if (code == 0) best = std::min(best, s);
    std::printf("run %d: mursen %.3f s (exit %d), loop %.3f s\n", run, s, code, loop);
    if (code != 0) {
      std::printf("mursen failed; see %s/mursen.log\n", dir.c_str());
      return 1;
    }
  }
  std::printf("values %d in each moments file (means file %ju bytes, deviations file %ju bytes)\n", n,
              static_cast<std::uintmax_t>(fs::file_size(dir / "ssasim.m1")),
              static_cast<std::uintmax_t>(fs::file_size(dir / "ssasim.sd")));
  PrintRatio("mursen, best run", best, loopBest);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
