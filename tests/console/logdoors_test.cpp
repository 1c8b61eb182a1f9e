// The log each console program writes where -lon names it, met on every kind
// of file a user saves onto (support/savedoors.h): the log takes its place
// only whole, keeping what the older file had, or the run is refused with the
// older log byte for byte, nothing left beside it, no start-up log left where
// the run began, and the reason given on standard error, which names the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/consolerun.h"
#include "support/savedoors.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace fs = std::filesystem;

namespace {

// Where the runs that save a log into folder keep their inputs and results:
// one folder each, outside the log's, the same in the child run of a kill
// and in the run after it (which settles what the kill left in both).
constexpr const char* kWorkVar = "KX_LOG_DOORS_WORK";

std::string Samples() { return fs::path(KX_FIXTURES_DIR).parent_path().parent_path().string() + "/samples"; }

std::string App(const std::string& name) { return std::string(KX_BINARY_DIR) + "/apps/" + name + "/" + name; }

using Ran = kx::testutil::ConsoleRan;

// name run in folder with args, its terminal output dropped and its error
// stream kept; a kill of it (the shim's) is passed on to this process.
Ran Run(const std::string& folder, const std::vector<std::string>& args) {
  return kx::testutil::RunConsoleIn(folder, args, false, false);
}

struct Program {
  const char* name;
  const char* sti;
  // Runs before it in its folder, each with a log of its own there: the
  // steps that make its inputs anew (Mursen takes the means out of the
  // moments, which it cannot do twice).
  std::vector<std::pair<const char*, const char*>> first;
};

kx::testutil::SaveDoor LogDoor(const Program& p) {
  kx::testutil::SaveDoor d;
  d.program = p.name;
  d.command = "-lon LOG";
  d.driver = "the program run on a stored-input file in a folder of its own, its log named by full path; "
             "its error stream";
  d.name = "run.log";
  d.asks = false;
  // The run first writes its start-up log in the folder it began in, which a
  // limit on every file's size refuses before the log is reached.
  d.fullDiskByLimit = false;
  d.save = [p](const std::string& folder, const std::string& typed, bool) {
    kx::testutil::SaveRun r;
    const char* top = std::getenv(kWorkVar);
    if (top == nullptr) return r;
    const std::string work = std::string(top) + "/" + fs::path(folder).filename().string();
    if (!fs::exists(work)) {
      fs::create_directory(work);
      fs::permissions(work, fs::perms::all);
      for (const auto& e : fs::directory_iterator(Samples() + "/ssa")) fs::copy_file(e.path(), work + "/" + e.path().filename().string());
      for (const char* f : {"demo.sl4", "demo.slc", "demo.inf", "demo.min", "demo.mnc", "demo.vld", "demo-values.txt"})
        fs::copy_file(Samples() + "/" + f, work + "/" + f);
      kx::testutil::WriteAll(work + "/varnix.sti", " \ndemo\ndemo-new\na\ndemo-values.txt\n");
    }
    // The last calculation takes its ending file away.
    if (!p.first.empty() && !fs::exists(work + "/saend.end")) fs::copy_file(Samples() + "/ssa/saend.end", work + "/saend.end");
    for (const auto& [step, sti] : p.first) {
      const Ran pre = Run(work, {App(step), "-sti", sti, "-lon", std::string(sti) + ".log"});
      if (pre.code != 0) {
        r.said.push_back(std::string(step) + " before it failed: " + pre.said);
        r.exitCode = pre.code;
        return r;
      }
    }
    const Ran ran = Run(work, {App(p.name), "-sti", p.sti, "-lon", folder + "/" + typed});
    // The message is one: its lines name the file, then say why.
    if (!ran.said.empty()) r.said.push_back(ran.said);
    // A run refused its log has told the terminal all its start-up log
    // held: none is left in the folder it was started in.
    for (const auto& e : fs::directory_iterator(work))
      EXPECT_NE(e.path().filename().string().rfind("zkx", 0), 0u) << e.path() << "\n" << ran.said;
    r.exitCode = ran.code;
    return r;
  };
  return d;
}

// Each program's log: Varnix, Kembir, Tolva and Mursen write it through the
// console run time's one door for outputs.
TEST(ConsoleLogDoors, EveryProgramsLogOnEveryKindOfTarget) {
  ASSERT_STRNE(KILLATRENAME_PATH, "");
  const Program programs[] = {
      {"varnix", "varnix.sti", {}},
      {"kembir", "kembir.sti", {}},
      {"tolva", "tolva1.sti", {}},
      {"mursen", "mursen.sti", {{"tolva", "tolva1.sti"}, {"tolva", "tolva2.sti"}}},
  };
  std::vector<kx::testutil::SaveDoor> doors;
  for (const Program& p : programs) doors.push_back(LogDoor(p));
  if (kx::testutil::KilledSaveTarget() != nullptr) {
    kx::testutil::CheckEverySaveDoor(doors, KILLATRENAME_PATH);
    return;
  }
  kx::testutil::TempFolder work("logdoors");
  ASSERT_TRUE(work.Ok());
  // A run as another user makes its folder there too.
  fs::permissions(work.Path(), fs::perms::all | fs::perms::sticky_bit);
  ::setenv(kWorkVar, work.Path().c_str(), 1);
  kx::testutil::CheckEverySaveDoor(doors, KILLATRENAME_PATH);
  ::unsetenv(kWorkVar);
}

}  // namespace

}  // namespace KX_TEST_FILE
