// The commands a refusal tells the user to type, typed as written: each line
// after the one that asks for them, up to the first line that is not one.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/testutil.h"

namespace kx::testutil {

inline constexpr const char* kTypeTheseHead = "type these commands";

// The commands of text (leading blanks and a terminal's one-blank margin
// taken off); "" when it gives none.
inline std::string StepsIn(const std::string& text) {
  std::istringstream lines(text);
  std::string line, steps;
  bool in = false;
  while (std::getline(lines, line)) {
    if (!in) {
      in = line.find(kTypeTheseHead) != std::string::npos;
      continue;
    }
    const std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || at < 2) break;
    steps += line.substr(at) + "\n";
  }
  return steps;
}

// Types the commands into a shell that stops at the first that fails (as
// the user that the command prefix as makes it, when given); the shell's exit
// status (-1 when there are none).
inline int TypeSteps(const std::string& text, const std::string& scratch, const std::string& as = "") {
  const std::string steps = StepsIn(text);
  if (steps.empty()) return -1;
  WriteAll(scratch, "set -e\n" + steps);
  const int rc = std::system((as + (as.empty() ? "" : " ") + "/bin/sh '" + scratch + "' >/dev/null 2>&1").c_str());
  return rc == -1 ? -1 : WEXITSTATUS(rc);
}

}  // namespace kx::testutil
