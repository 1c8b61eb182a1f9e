// Whether a writer left a file alone: the same file (inode), the same date
// and bytes, for the writers that must write nothing when nothing changed
// (the settings a program writes as it closes).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/testutil.h"

namespace kx::testutil {

// Dates file a day back, runs write, and tells what of the file changed.
inline ::testing::AssertionResult LeftAlone(const std::string& file, const std::function<bool()>& write) {
  struct stat before {};
  if (::stat(file.c_str(), &before) != 0) return ::testing::AssertionFailure() << "no file " << file;
  const timespec old = {before.st_mtim.tv_sec - 86400, 0};
  const timespec dates[2] = {old, old};
  if (::utimensat(AT_FDCWD, file.c_str(), dates, 0) != 0)
    return ::testing::AssertionFailure() << "cannot date " << file;
  const std::string bytes = ReadAll(file);
  if (!write()) return ::testing::AssertionFailure() << "the writer failed";
  struct stat after {};
  if (::stat(file.c_str(), &after) != 0) return ::testing::AssertionFailure() << file << " is gone";
  const std::string now = ReadAll(file);
  const std::string what = now == bytes ? std::string(", its bytes as they were")
                                        : ", from\n" + bytes + "\nto\n" + now;
  if (after.st_ino != before.st_ino)
    return ::testing::AssertionFailure() << file << " was replaced by a new file" << what;
  if (after.st_mtim.tv_sec != old.tv_sec) return ::testing::AssertionFailure() << file << " was written" << what;
  if (now != bytes) return ::testing::AssertionFailure() << file << " changed" << what;
  return ::testing::AssertionSuccess();
}

}  // namespace kx::testutil
