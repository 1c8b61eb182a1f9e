// Compiled first into every file of a test program that several test files
// share (kx_tests): a file there adds no global test environment and sets
// no GoogleTest flag, either of which changes every other file's tests.
// Such a file is a program of its own (ALONE in its folder's kx_tests). A
// flag is still read as GoogleTest reads it.
#pragma once

#include <gtest/gtest.h>

namespace testing {
[[deprecated("a test file of a shared test program adds no global test environment: make it a program of its own "
             "(ALONE in its folder's kx_tests)")]] Environment*
AddGlobalTestEnvironment(Environment* env);
}  // namespace testing

// GoogleTest gives its flags their values as the program starts, in an order
// no file can count on, so a change of a file's own is refused where it is
// written, in a test too.
#undef GTEST_FLAG_SET
#define GTEST_FLAG_SET(name, value)                                                                    \
  static_assert(false, "a test file of a shared test program sets no GoogleTest flag: make it a program " \
                       "of its own (ALONE in its folder's kx_tests)")
#undef GTEST_FLAG_GET
#define GTEST_FLAG_GET(name) ::testing::FLAGS_gtest_##name
#undef GTEST_FLAG
#define GTEST_FLAG(name) a_shared_test_program_sets_no_GoogleTest_flag_of_its_own_make_it_ALONE_##name
