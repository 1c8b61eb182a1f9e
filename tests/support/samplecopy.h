// A copy of Morlane's staged sample for window tests: in the run's folder by
// its short name (the start-up warns above 30 characters), with the staged
// dates so that nothing counts as stale, removed with everything in it
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "support/testutil.h"

namespace kx::testutil {

inline std::string StagedSample() { return std::string(KX_BINARY_DIR) + "/morlane-home"; }

// The stand-in of the package's console jobs.
inline std::string SimStandin() { return std::string(KX_BINARY_DIR) + "/tests/msimstandins/simstandin"; }

class SampleCopy {
 public:
  explicit SampleCopy(std::string stem = "mrl") {
    namespace fs = std::filesystem;
    std::string t = ShortTempDir() + stem + "XXXXXX";
    // Without its folder the copy's names would be relative ones, in the
    // test's current folder: the test stops here instead.
    if (::mkdtemp(t.data()) == nullptr) Stop("cannot make the folder " + t + ": " + std::strerror(errno));
    path_ = t;
    const fs::path staged = StagedSample();
    std::error_code ec;
    fs::copy(staged, path_, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::error_code e2;
      fs::remove_all(path_, e2);  // no destructor runs after a throw here
      Stop("cannot copy " + staged.string() + " to " + t + ": " + ec.message());
    }
    for (fs::recursive_directory_iterator it(staged, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      std::error_code e2;
      fs::last_write_time(path_ / fs::relative(it->path(), staged), fs::last_write_time(it->path(), e2), e2);
    }
  }
  ~SampleCopy() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  SampleCopy(const SampleCopy&) = delete;
  SampleCopy& operator=(const SampleCopy&) = delete;

  // Puts program in the copy under each name, dated a day back: a program
  // newer than version.sli would make the version's model information stale.
  void StandIn(const std::string& program, std::initializer_list<const char*> names) const {
    std::error_code ec;
    for (const char* n : names) {
      std::filesystem::remove(path_ / n, ec);
      std::filesystem::copy_file(program, path_ / n, ec);
      std::filesystem::last_write_time(
          path_ / n, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24), ec);
    }
  }
  const std::filesystem::path& Dir() const { return path_; }
  std::string Path() const { return path_.string(); }
  std::string File(const std::string& n) const { return (path_ / n).string(); }

 private:
  [[noreturn]] static void Stop(const std::string& why) {
    ADD_FAILURE() << "SampleCopy: " << why;
    throw std::runtime_error("SampleCopy: " + why);
  }
  std::filesystem::path path_;
};

}  // namespace kx::testutil
