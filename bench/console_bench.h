// Shared pieces of the console-program benchmarks: running a program in a work
// folder, and the plain loop that a program's calculation is set beside: the
// same numbers read with std::from_chars and written with std::to_chars
// through one buffered stream.
#pragma once

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.h"

#include <stdlib.h>
#include <sys/resource.h>

namespace kxbench {

namespace fs = std::filesystem;

inline double Seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// Processor seconds (user, system) used so far by this process (who =
// RUSAGE_SELF) or by its ended children (RUSAGE_CHILDREN): on a shared
// machine they move less with the load than the clock does.
struct CpuTime {
  double user = 0, system = 0;
};
inline CpuTime CpuSoFar(int who) {
  rusage u{};
  ::getrusage(who, &u);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {s(u.ru_utime), s(u.ru_stime)};
}
inline CpuTime CpuSince(const CpuTime& before, int who) {
  const CpuTime now = CpuSoFar(who);
  return {now.user - before.user, now.system - before.system};
}

inline void Put(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// A fresh folder for a run's files in the temporary folder the environment
// names (TMPDIR), else /tmp; empty when it cannot be made.
inline fs::path NewRunFolder(const std::string& stem) {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + stem + "XXXXXX";
  return ::mkdtemp(tmpl.data()) != nullptr ? fs::path(tmpl) : fs::path();
}

// The program given on the command line, else the suite's build of it.
inline std::string ProgramPath(int argc, char** argv, const char* name) {
  if (argc > 1) return argv[1];
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "apps" / name / name).string();
}

// Runs program with "-sti sti -lon log" in dir: seconds taken, exit code in code.
inline double RunProgram(const std::string& program, const fs::path& dir, const std::string& sti,
                         const std::string& log, int& code) {
  kx::ChildProcess child;
  int err = 0;
  code = -1;
  auto t = std::chrono::steady_clock::now();
  if (!kx::SpawnChild(kx::ChildKind::Computation, program, {program, "-sti", sti, "-lon", log}, dir.string(), child, err)) return -1;
  while (!kx::ChildHasEnded(child.handle, &code)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Seconds(t);
}

// Blank-separated numbers of the lines after the first line holding marker
// (all lines when marker is empty), skipping lines that begin with '!'.
template <class T>
std::vector<T> ReadNumbers(const fs::path& p, std::string_view marker = {}) {
  std::vector<T> v;
  std::ifstream f(p, std::ios::binary);
  std::string line;
  bool on = marker.empty();
  while (std::getline(f, line)) {
    if (!on) {
      on = line.find(marker) != std::string::npos;
      continue;
    }
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i < line.size() && line[i] == '!') continue;
    const char* s = line.data();
    const char* e = s + line.size();
    for (const char* q = s; q < e;) {
      while (q < e && *q == ' ') ++q;
      if (q == e) break;
      T x{};
      auto [ptr, ec] = std::from_chars(q, e, x);
      if (ec != std::errc()) break;
      v.push_back(x);
      q = ptr;
    }
  }
  return v;
}

// Fixed fields of 16 characters, five a line, after skip lines.
inline std::vector<double> ReadFixedNumbers(const fs::path& p, int skip) {
  std::vector<double> v;
  std::ifstream f(p, std::ios::binary);
  std::string line;
  for (int i = 0; i < skip && std::getline(f, line); ++i) {
  }
  while (std::getline(f, line)) {
    for (std::size_t at = 0; at + 16 <= line.size(); at += 16) {
      const char* q = line.data() + at;
      const char* e = q + 16;
      while (q < e && *q == ' ') ++q;
      double x = 0;
      std::from_chars(q, e, x);
      v.push_back(x);
    }
  }
  return v;
}

// Writes values, perLine to a line, each as to_chars gives it with precision
// significant digits (scientific), into a fresh file as the programs' outputs
// are: truncating the last run's file starts its write-back at close, which
// the program run after it would pay for.
template <class T>
void WriteNumbers(const fs::path& p, const std::vector<T>& values, int perLine, int precision) {
  std::error_code ec;
  fs::remove(p, ec);
  std::ofstream f(p, std::ios::binary);
  std::vector<char> buf(1 << 20);
  f.rdbuf()->pubsetbuf(buf.data(), static_cast<std::streamsize>(buf.size()));
  f << ' ' << values.size() << '\n';
  char b[64];
  for (std::size_t i = 0; i < values.size(); ++i) {
    b[0] = ' ';
    auto [ptr, ec] = std::to_chars(b + 1, b + sizeof b, values[i], std::chars_format::scientific, precision);
    if (static_cast<int>(i % static_cast<std::size_t>(perLine)) == perLine - 1 || i + 1 == values.size()) *ptr++ = '\n';
    f.write(b, ptr - b);
  }
}

inline void PrintRatio(const char* program, double programSeconds, double loopSeconds) {
  std::printf("%s: %.3f s; plain from_chars/to_chars loop over the same numbers: %.3f s; ratio %.2f (target 2.00 or less)\n",
              program, programSeconds, loopSeconds, loopSeconds > 0 ? programSeconds / loopSeconds : 0.0);
}

}  // namespace kxbench
