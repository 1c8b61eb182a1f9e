// Runs one test of this test program again in a child process under the
// preload shim that kills the process at a rename onto a given name, as a
// kill at that moment would; the child's test does the save. What the killed
// child made in its temporary folder (its own folders, its programs' work
// folders) goes with a folder of the caller's that it was given as TMPDIR.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/testutil.h"

namespace kx::testutil {

// True in the child that RunKilledAtRename started.
inline const char* KilledSaveTarget() { return std::getenv("KX_KILLED_SAVE_TARGET"); }

// Runs the test named filter (suite.name) of this program with
// KilledSaveTarget() = target, killed at the rename onto the file name of
// target. The child's exit status as std::system gives it.
inline int RunKilledAtRename(const std::string& shim, const std::string& filter, const std::string& target) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  const auto quote = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  const std::string base = target.substr(target.find_last_of('/') + 1);
  const TempFolder tmp("killed");
  if (!tmp.Ok()) return -1;
  const std::string cmd = "TMPDIR=" + quote(tmp.Path()) + " KX_KILLED_SAVE_TARGET=" + quote(target) + " KX_KILL_AT_RENAME=" + quote(base) +
                          " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD=" + quote(shim) + " " + quote(self) + " --gtest_filter=" + quote(filter) +
                          " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

}  // namespace kx::testutil
