// A small file system of its own for a test, as a full disk: a tmpfs of a few
// pages mounted on a fresh folder in the run's temporary folder. Mounting
// needs the right to; a test skips where it is not given. Beside the folder,
// <folder>.owner names the test's process, so that the run's last test
// unmounts the disk of a test stopped at its time limit
// (tests/support/testrun.cpp).
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace kx::testutil {

class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size = "64k") : dir_("disk") {
    if (!dir_.Ok()) return;
    WriteAll(dir_.Path() + ".owner", std::to_string(::getpid()));
    mounted_ = ::mount("tmpfs", dir_.Path().c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
    if (dir_.Ok()) ::unlink((dir_.Path() + ".owner").c_str());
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
  TempFolder dir_;
  bool mounted_ = false;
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
