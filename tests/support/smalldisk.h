// A small file system of its own for a test, as a full disk: a tmpfs of a few
// pages mounted on a fresh folder in the run's temporary folder. Mounting
// needs the right to; a test skips where it is not given. However the test
// ends (its scope left, a kill, Ctrl-C, a time limit), the disk goes with
// it: a guard process outside the test's process group and tree waits on a
// pipe that only the test holds open, and unmounts the disk and removes its
// folder once the pipe closes. Beside the folder, <folder>.owner names the
// test's process, so that the run's last test still unmounts the disk of a
// test whose guard was killed too (tests/support/testrun.cpp).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace kx::testutil {

class SmallDisk {
 public:
  // type "ramfs": a file system that keeps no extended attributes (as vfat,
  // exFAT and many network mounts), whose size is not bounded.
  explicit SmallDisk(const std::string& size = "64k", const std::string& type = "tmpfs") : dir_("disk") {
    if (!dir_.Ok()) return;
    WriteAll(dir_.Path() + ".owner", std::to_string(::getpid()));
    mounted_ = ::mount(type.c_str(), dir_.Path().c_str(), type.c_str(), 0,
                       type == "ramfs" ? "mode=0755" : ("size=" + size).c_str()) == 0;
    if (mounted_) guard_ = StartGuard(dir_.Path());
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
    if (dir_.Ok()) ::unlink((dir_.Path() + ".owner").c_str());
    if (guard_ >= 0) ::close(guard_);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return dir_.Path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Fills the disk but for a few bytes, so that any save larger than that fails.
  void Fill() const {
    const std::string filler = File(".filler");
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }

 private:
  // Starts the guard of the disk mounted on point; the pipe's end that keeps
  // it waiting (-1 when it could not start). Only this process holds that
  // end: it is closed in every program a child runs. The guard is the
  // grandchild, so that nothing that ends the test's process tree or group
  // (ctest at a time limit, timeout, Ctrl-C) ends it first; it ignores the
  // signals that may still reach it, and holds no descriptor of the test's,
  // so that nobody waits for its output.
  static int StartGuard(const std::string& point) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const std::string owner = point + ".owner";
    const char* at = point.c_str();
    const char* note = owner.c_str();
    const pid_t middle = ::fork();
    if (middle < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return -1;
    }
    if (middle == 0) {
      // The test may run threads: from here on, system calls only.
      ::setsid();
      if (::_Fork() != 0) ::_exit(0);
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM})
        ::sigaction(sig, &ignore, nullptr);
      ::prctl(PR_SET_NAME, "kxdiskguard", 0, 0, 0);
      ::dup2(fds[0], 0);
      ::close_range(1, ~0U, 0);
      char c;
      for (;;) {
        const ssize_t n = ::read(0, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
      }
      ::umount2(at, MNT_DETACH);
      ::rmdir(at);
      ::unlink(note);
      ::_exit(0);
    }
    ::close(fds[0]);
    ::waitpid(middle, nullptr, 0);
    return fds[1];
  }

  TempFolder dir_;
  bool mounted_ = false;
  int guard_ = -1;
};

// The names in folder but "." and "..", and a disk's filler, sorted.
inline std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && n != ".filler") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kx::testutil
