// Every fuzz target over its seeds and over every reproducer saved from a
// fuzzing run, so that a fault once mended stays mended. A broken promise
// aborts the run, as it does under the fuzzer.
#include "fuzz/fuzzkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "subs/runtime.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::fuzz;

namespace {

namespace fs = std::filesystem;

const fs::path kReproducers = fs::path(KX_FIXTURES_DIR) / "fuzz";

std::vector<std::string> TargetNames() {
  std::vector<std::string> v;
  for (const Target& t : Targets()) v.push_back(t.name);
  return v;
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> v;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) v.push_back(e.path());
  std::sort(v.begin(), v.end());
  return v;
}

void RunOn(const Target& t, const fs::path& file) {
  SCOPED_TRACE(file.string());
  const std::string bytes = ReadFile(file.string());
  t.body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override {
    RtSetTerminal(nullptr, nullptr);
    RtCloseAll();
  }
};

TEST_P(FuzzReplay, SeedsAndSavedReproducers) {
  const Target* t = FindTarget(GetParam());
  ASSERT_NE(t, nullptr);
  const fs::path seeds = ScratchPath("seeds-" + GetParam());
  fs::create_directories(seeds);
  t->seeds(seeds.string());
  const auto made = FilesIn(seeds);
  EXPECT_FALSE(made.empty()) << "no seeds";
  for (const auto& f : made) RunOn(*t, f);
  for (const auto& f : FilesIn(kReproducers / GetParam())) RunOn(*t, f);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(TargetNames()),
                         [](const auto& info) { return info.param; });

// A folder of reproducers must belong to a target, or its files would never run.
TEST(FuzzReplayFolders, EveryFolderNamesATarget) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kReproducers, ec))
    if (e.is_directory()) {
      EXPECT_NE(FindTarget(e.path().filename().string()), nullptr) << e.path();
    }
}

}  // namespace

}  // namespace KX_TEST_FILE
