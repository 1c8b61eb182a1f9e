// The process as the run made it (support/handrun.cpp, before any test
// file's own start-up): what a test file of a shared test program may not
// change before its tests start, as every other file's tests run in it.
#pragma once

#include <string>

namespace kx::testutil {

// What has changed in this process since then, in words ("the environment
// variable LANG was set"); "" when nothing: the environment, the file mask,
// the working folder, the locale (C's and C++'s), a resource limit, a
// signal's handler or its being blocked.
std::string ChangedSinceStart();

}  // namespace kx::testutil
