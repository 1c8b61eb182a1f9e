// This test program's own fsync and rename stand in front of the C library's
// and note, in order, the file each was given, so that a test can check that a
// file reaches the disk before its rename and the folder after it. Include in
// one source file of a test program only.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kx::testing {

// "fsync PATH" and "rename FROM TO", oldest first.
inline std::vector<std::string>& SyncCalls() {
  static std::vector<std::string> calls;
  return calls;
}

inline std::string PathOfDescriptor(int fd) {
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  return n < 0 ? std::string("?") : std::string(buf, static_cast<std::size_t>(n));
}

// Position of the first call that is exactly text, or -1.
inline long CallAt(const std::string& text) {
  const auto& c = SyncCalls();
  for (std::size_t i = 0; i < c.size(); ++i)
    if (c[i] == text) return static_cast<long>(i);
  return -1;
}

// Position of the last rename onto target, with the file renamed in from, or -1.
inline long RenameOnto(const std::string& target, std::string& from) {
  const auto& c = SyncCalls();
  const std::string tail = " " + target;
  long at = -1;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c[i].rfind("rename ", 0) != 0 || c[i].size() <= 7 + tail.size() ||
        c[i].compare(c[i].size() - tail.size(), tail.size(), tail) != 0)
      continue;
    at = static_cast<long>(i);
    from = c[i].substr(7, c[i].size() - 7 - tail.size());
  }
  return at;
}

// The file renamed onto target in folder reached the disk before the rename,
// and the folder after it.
inline void ExpectSyncedAroundRename(const std::string& target, const std::string& folder) {
  std::string temp;
  const long move = RenameOnto(target, temp);
  ASSERT_GE(move, 0) << "no rename onto " << target;
  const long file = CallAt("fsync " + temp), after = CallAt("fsync " + folder);
  EXPECT_GE(file, 0);
  EXPECT_LT(file, move);
  EXPECT_GT(after, move);
}

}  // namespace kx::testing

extern "C" int fsync(int fd) {
  kx::testing::SyncCalls().push_back("fsync " + kx::testing::PathOfDescriptor(fd));
  using Fn = int (*)(int);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  kx::testing::SyncCalls().push_back(std::string("rename ") + from + " " + to);
  using Fn = int (*)(const char*, const char*);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}
