// Tolva over a formatted solution of 1,000,000 values: time per calculation
// beside the time to read and write the same bytes with plain stdio, and beside
// a plain loop that reads and writes the same numbers (console_bench.h).
// Usage: bench_tolva [path of the tolva program]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "console_bench.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// Takes only the start; the end is the moment of the call, so a result must be stored before
// anything else is done.
double Seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// The stream is flushed and closed when the function returns, so the text is complete before a
// program started afterwards reads it.
void Put(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// Plain read of one file and plain write of another of the given size.
double CopyTime(const fs::path& in, const fs::path& out, std::uintmax_t writeBytes) {
  auto t = std::chrono::steady_clock::now();
  std::vector<char> buf(1 << 20);
  FILE* f = std::fopen(in.c_str(), "rb");
  while (f && std::fread(buf.data(), 1, buf.size(), f) > 0) {
  }
  if (f) std::fclose(f);
  FILE* g = std::fopen(out.c_str(), "wb");
  // The last block is cut to what is left: 1.5 MiB is written as 1 MiB and then 0.5 MiB. With
  // writeBytes at 0 the file is created empty and in effect only the reading is timed.
  for (std::uintmax_t done = 0; g && done < writeBytes; done += buf.size())
    std::fwrite(buf.data(), 1, std::min<std::uintmax_t>(buf.size(), writeBytes - done), g);
  if (g) std::fclose(g);
  return Seconds(t);
}

}  // namespace

int main(int argc, char** argv) {
  // Without an argument the program is looked for two levels above this executable:
  // /b/bench/bench_tolva leads to /b/apps/tolva/tolva.
  std::string tolva = argc > 1 ? argv[1] : (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "apps/tolva/tolva").string();
  if (!fs::exists(tolva)) {
    std::printf("tolva program not found at %s\n", tolva.c_str());
    return 1;
  }
  const fs::path dir = kxbench::NewRunFolder("kxbenchtolva");
  if (dir.empty()) {
    std::printf("cannot make a folder for the run\n");
    return 1;
  }
  const int n = 1000000, points = 3, moments = 2;
  {
    std::string slf = "-1\n 1 1 0.5\n 2 3 1.5\n 0 0 0.0\n " + std::to_string(n) + " 1\n";
    // Each number takes 16 characters, as in -5.000000000E-01, and every fifth adds a line break,
    // which makes 16.2 bytes per value. Reserving 17 leaves room for the opening lines too.
    slf.reserve(static_cast<std::size_t>(n) * 17);
    char b[32];
    for (int i = 0; i < n; ++i) {
      // The values run from -0.5 to 0.499 in steps of 0.001 and repeat every 1000.
      std::snprintf(b, sizeof b, "%16.9E", (i % 1000) * 0.001 - 0.5);
      slf += b;
      if ((i + 1) % 5 == 0) slf += "\n";
    }
    Put(dir / "ssasim.slf", slf);
  }
  // The names listed here must match the files written into dir below and those the comparison
  // loop reads.
  std::string sti = "\nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n" + std::to_string(moments) + "\n";
  for (int k = 1; k <= moments; ++k) sti += "ssasim.m" + std::to_string(k) + "\n";
  Put(dir / "tolva.sti", sti);
  double total = 0, loopTotal = 0;
  for (int p = 1; p <= points; ++p) {
    {
      // The loop does this calculation's work first, on the files as Tolva finds them.
      const double weight = 1.0 / 3.0;
      auto t = std::chrono::steady_clock::now();
      std::vector<double> v = kxbench::ReadFixedNumbers(dir / "ssasim.slf", 5);
      for (int k = 1; k <= moments; ++k) {
        const std::string mk = "ssasim.m" + std::to_string(k);
        // Before the first calculation there are no moments files, so the sums start at zero.
        // Later rounds read the ones Tolva left behind.
        std::vector<double> sums = p == 1 ? std::vector<double>(v.size(), 0.0) : kxbench::ReadNumbers<double>(dir / mk);
        // Makes the lengths equal, so the index below stays in range whatever count was read.
        sums.resize(v.size());
        // The first file sums the values and the second their squares: -0.5 adds about -0.1667 to
        // one and 0.0833 to the other. Any k above 1 would also add squares, so this line fits two
        // moments only.
        for (std::size_t i = 0; i < v.size(); ++i) sums[i] += (k == 1 ? v[i] : v[i] * v[i]) * weight;
        // Written under names of its own, so the files Tolva is about to read stay as they were.
        kxbench::WriteNumbers(dir / ("loop.m" + std::to_string(k)), sums, 3, 16);
      }
      const double s = kxbench::Seconds(t);
      loopTotal += s;
      std::printf("loop %d: %.3f s\n", p, s);
    }
    Put(dir / "saclc.clc", std::to_string(p) + " " + std::to_string(points) + "\n");
    // The second number is the running total of the weights: 0.333333, 0.666667, and then 1.0
    // itself at the last point. The divisor 3.0 has to agree with points.
    Put(dir / "sawgt.wgt", "0.3333333333333333\n" + std::to_string(p == points ? 1.0 : p / 3.0) + "\n");
    Put(dir / "saend.end", " \n");
    kx::ChildProcess child;
    int err = 0, code = -1;
    // The time includes starting the process. The end is noticed by a check every 2 ms, so a
    // figure can run slightly over.
    auto t = std::chrono::steady_clock::now();
    if (!kx::SpawnChild(kx::ChildKind::Computation, tolva, {tolva, "-sti", "tolva.sti", "-lon", "tolva.log"}, dir.string(), child, err)) {
      std::printf("cannot start tolva (%d)\n", err);
      return 1;
    }
    while (!kx::ChildHasEnded(child.handle, &code)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double s = Seconds(t);
    total += s;
    std::printf("calculation %d: %.3f s (exit %d)\n", p, s, code);
  }
  const std::uintmax_t slfBytes = fs::file_size(dir / "ssasim.slf");
  std::uintmax_t momBytes = 0;
  for (int k = 1; k <= moments; ++k) momBytes += fs::file_size(dir / ("ssasim.m" + std::to_string(k)));
  // A later calculation reads the solution and every moments file and writes the moments files.
  const double copy = CopyTime(dir / "ssasim.slf", dir / "copy.out", momBytes) +
                      CopyTime(dir / "ssasim.m1", dir / "copy2.out", 0) + CopyTime(dir / "ssasim.m2", dir / "copy3.out", 0);
  std::printf("values %d, moments %d: %.3f s per calculation; plain read and write of the same bytes %.3f s\n", n,
              moments, total / points, copy);
  std::printf("(solution file %ju bytes, moments files %ju bytes)\n", slfBytes, momBytes);
  // Both totals cover the same number of calculations, so these are averages of like with like.
  kxbench::PrintRatio("tolva, per calculation", total / points, loopTotal / points);
  // With an error code, a folder that cannot be removed does not throw after the results are
  // printed.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
