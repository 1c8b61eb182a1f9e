// A folder shown again through bindfs, a FUSE file system: the kind of mount
// (as sshfs and many network ones) that caches a file's status and has no
// rename that refuses to replace. Where bindfs or FUSE is missing, Ok() is
// false and the test skips.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace kx::testutil {

// Runs a program found along PATH with its output dropped; true when it ran
// and ended 0.
inline bool RanQuietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class FuseMount {
 public:
  // Shows from at to (an empty folder), with bindfs's options ("--xattr-none":
  // a mount that keeps no extended attributes); bindfs returns once the
  // mount is up.
  FuseMount(const std::string& from, const std::string& to, const std::vector<std::string>& options = {}) : to_(to) {
    struct stat a{}, b{};
    std::vector<std::string> argv = {"bindfs", "--no-allow-other"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {from, to});
    if (!RanQuietly(argv)) return;
    mounted_ = true;
    ok_ = ::stat(from.c_str(), &a) == 0 && ::stat(to.c_str(), &b) == 0 && a.st_dev != b.st_dev;
  }
  ~FuseMount() {
    if (mounted_ && !RanQuietly({"fusermount3", "-u", to_})) RanQuietly({"fusermount", "-u", to_});
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  bool Ok() const { return ok_; }

 private:
  std::string to_;
  bool mounted_ = false, ok_ = false;
};

}  // namespace kx::testutil
