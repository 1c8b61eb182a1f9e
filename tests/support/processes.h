// The running processes of one program file, found by their executable, so
// that a test can end a program that another program started.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::testutil {

inline std::vector<pid_t> ProcessesOf(const std::string& program) {
  namespace fs = std::filesystem;
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link;
    if (fs::read_symlink(e.path() / "exe", link) == fs::path(program)) out.push_back(std::atoi(name.c_str()));
  }
  return out;
}

}  // namespace kx::testutil
