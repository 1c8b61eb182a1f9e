// A disk that takes no more, for the length of a scope: the process may write
// files of a few bytes only, and a longer write fails instead of killing it.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace kx::testutil {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ok_ = ::getrlimit(RLIMIT_FSIZE, &was_) == 0;
    prev_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was_;
    small.rlim_cur = bytes;
    ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &was_);
    std::signal(SIGXFSZ, prev_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Ok() const { return ok_; }

 private:
  struct rlimit was_{};
  void (*prev_)(int) = SIG_DFL;
  bool ok_ = false;
};

}  // namespace kx::testutil
