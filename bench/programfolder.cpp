// A console run whose program folder holds 200,000 files, beside the same run
// with an empty one: the time as a ratio (at most 1.5). Tolva is run from the
// folder (a second name of the program there) with $ZKDIR naming it too, and
// replaces its results and log, so that a check of its outputs that looked
// through the program folders would show. Then kxcmd, run from each folder
// the same way, writes a batch of 50 lines, and one line, onto a file of two
// names, which the check looks up among what the program folders keep. Each
// side is the best of five runs.
// Usage: bench_programfolder [path of the tolva program [path of kxcmd]]
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console_bench.h"

using namespace kxbench;

namespace {

constexpr int kFiles = 200000;

// program as folder/name (a second name of it, else a copy), with $ZKDIR
// naming folder: its path, or "" when it could not be put there.
fs::path PlacedIn(const std::string& program, const fs::path& folder, const char* name) {
  const fs::path here = folder / name;
  std::error_code ec;
  if (!fs::exists(here, ec)) {
    fs::create_hard_link(program, here, ec);
    if (ec) fs::copy_file(program, here, ec);
    if (ec) return {};
  }
  ::setenv("ZKDIR", folder.c_str(), 1);
  return here;
}

// tolva in folder (a second name of program, else a copy), run in work with
// $ZKDIR naming folder: seconds, or -1 when it failed.
double RunFrom(const std::string& program, const fs::path& folder, const fs::path& work) {
  const fs::path here = PlacedIn(program, folder, "tolva");
  if (here.empty()) return -1;
  int code = -1;
  const double s = RunProgram(here.string(), work, "tolva.sti", "tolva.log", code);
  return code == 0 ? s : -1;
}

// kxcmd in folder (as tolva above) running job.bat in work: seconds, or -1
// when it failed.
double KxcmdFrom(const std::string& program, const fs::path& folder, const fs::path& work) {
  const fs::path here = PlacedIn(program, folder, "kxcmd");
  if (here.empty()) return -1;
  kx::ChildProcess child;
  int err = 0, code = -1;
  const auto t = std::chrono::steady_clock::now();
  if (!kx::SpawnChild(kx::ChildKind::Computation, here.string(), {here.string(), "/c", "job.bat"}, work.string(),
                      child, err))
    return -1;
  while (!kx::ChildHasEnded(child.handle, &code)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double s = Seconds(t);
  return code == 0 ? s : -1;
}

// The best of five runs of run on each side (empty, full); false when one failed.
template <class Run>
bool BestOfFive(const Run& run, const fs::path& empty, const fs::path& full, double best[2]) {
  best[0] = best[1] = 1e9;
  for (int n = 0; n < 6; ++n)
    for (int side = 0; side < 2; ++side) {
      const double s = run(side == 0 ? empty : full);
      if (s < 0) {
        std::printf("the run failed in the %s folder\n", side == 0 ? "empty" : "full");
        return false;
      }
      // the first run of each side makes the files the later ones replace
      if (n > 0 && s < best[side]) best[side] = s;
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tolva = ProgramPath(argc, argv, "tolva");
  if (!fs::exists(tolva)) {
    std::printf("tolva program not found at %s\n", tolva.c_str());
    return 1;
  }
  const fs::path top = NewRunFolder("kxbenchprogfolder");
  if (top.empty()) {
    std::printf("cannot make a folder for the run\n");
    return 1;
  }
  const fs::path empty = top / "empty", full = top / "full", work = top / "work";
  for (const fs::path& d : {empty, full, work}) fs::create_directories(d);
  for (int i = 0; i < kFiles; ++i) Put(full / ("f" + std::to_string(i) + ".dat"), "");
  // A small solution: what is timed is the run around it.
  std::string slf = "-1\n 1 1 0.5\n 2 3 1.5\n 0 0 0.0\n 1000 1\n";
  char b[32];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(b, sizeof b, "%16.9E", (i % 100) * 0.01 - 0.5);
    slf += b;
    if ((i + 1) % 5 == 0) slf += "\n";
  }
  Put(work / "ssasim.slf", slf);
  Put(work / "tolva.sti", "\nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n2\nssasim.m1\nssasim.m2\n");
  Put(work / "saclc.clc", "1 3\n");
  Put(work / "sawgt.wgt", "0.3333333333333333\n0.3333333333333333\n");
  Put(work / "saend.end", " \n");
  double best[2] = {1e9, 1e9};
  bool failed = false;
  for (int run = 0; run < 6 && !failed; ++run) {
    for (int side = 0; side < 2; ++side) {
      const double s = RunFrom(tolva, side == 0 ? empty : full, work);
      if (s < 0) {
        std::printf("tolva failed in the %s folder\n", side == 0 ? "empty" : "full");
        failed = true;
        break;
      }
      // the first run of each side makes the results the later ones replace
      if (run > 0 && s < best[side]) best[side] = s;
    }
  }
  if (!failed)
    std::printf("tolva, program folder empty: %.4f s; program folder of %d files: %.4f s; ratio %.2f (target 1.50 or less)\n",
                best[0], kFiles, best[1], best[1] / best[0]);
  const std::string kxcmd = argc > 2 ? argv[2] : (fs::path(tolva).parent_path().parent_path() / "kxcmd" / "kxcmd").string();
  if (!failed && !fs::exists(kxcmd)) {
    std::printf("kxcmd program not found at %s\n", kxcmd.c_str());
    failed = true;
  }
  // A file of two names, written by each line of a batch.
  Put(work / "h1", "a\n");
  std::error_code ec;
  fs::create_hard_link(work / "h1", work / "h2", ec);
  for (const int lines : {50, 1}) {
    if (failed || ec) break;
    std::string bat;
    for (int i = 0; i < lines; ++i) bat += "echo hi" + std::to_string(i) + " > h1\n";
    Put(work / "job.bat", bat);
    double two[2];
    failed = !BestOfFive([&](const fs::path& folder) { return KxcmdFrom(kxcmd, folder, work); }, empty, full, two);
    if (!failed)
      std::printf("kxcmd, %d line%s onto a file of two names, program folder empty: %.4f s; of %d files: %.4f s; "
                  "ratio %.2f (target 1.50 or less)\n",
                  lines, lines == 1 ? "" : "s", two[0], kFiles, two[1], two[1] / two[0]);
  }
  if (ec) std::printf("no second name can be made here: %s\n", ec.message().c_str());
  fs::remove_all(top, ec);
  return failed ? 1 : 0;
}
