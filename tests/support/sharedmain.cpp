// The main of a test program that several test files share (kx_tests): its
// tests start from the process as the run made it, or none does. A file
// that changed it before its tests start (in a variable's initializer, or a
// constructor run there) would change every other file's tests: such a file
// is a program of its own. It runs while the build lists the program's
// tests, so the build stops there.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/processstart.h"

int main(int argc, char** argv) {
  if (const std::string changed = kx::testutil::ChangedSinceStart(); !changed.empty()) {
    std::fprintf(stderr,
                 "%s: before its tests started, %s; a test file that changes the program it shares with others "
                 "is a program of its own (ALONE in its folder's kx_tests)\n",
                 argv[0], changed.c_str());
    return 2;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
