// A shell command run from a test, for what it says: tests only (it starts
// a process, which the suite's own code does through its launcher alone).
#pragma once

#include <cstdio>
#include <string>

namespace kx::testutil {

// A shell command's status (as pclose gives it: 0 when it ended with 0) and
// what it wrote on its standard output (add "2>&1" for its errors too).
struct ShellSaid {
  int status = -1;
  std::string text;
};
inline ShellSaid ShellOutput(const std::string& cmd) {
  ShellSaid s;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return s;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) s.text.append(buf, n);
  s.status = ::pclose(p);
  return s;
}

}  // namespace kx::testutil
