// The orderly stop of a console run, its report file, the delete-if-ok and
// delete-if-error files and the duplicate-header state.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

// Ends the run: summary, files, report, exit code. Never returns. A run that
// ends with an error has its status line (the reason the log gives) on the
// terminal once, unless the run was told to be silent there, and on standard
// error when standard output goes elsewhere; the internal-error notice stays
// where the trace put it.
[[noreturn]] void ZKSTOP(const std::string& status);
// Runs a console program's main routine: an allocation that fails anywhere in
// it ends the run through the memory error and the orderly stop.
[[noreturn]] void ZkRunProgram(void (*program)());
// What ZkStopRun says of files written or deleted, in the terminal text held
// on held: whole messages, as [from, to) spans; and the delete-if-error file,
// which goes also when the commit fails.
struct ZkHeldClaims {
  const std::ostringstream* held = nullptr;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::string errorFile;
  // A failed run's reason line, as the terminal was given it.
  std::string reason;
};
// Everything ZKSTOP does except ending the process; returns the exit code.
int ZkStopRun(std::string status, ZkHeldClaims* claims = nullptr);
// Exit code for a status and the internal-error flag.
int ZkExitCode(const std::string& status, bool internalError);

// "so"/"se" set, "?o"/"?e" query the delete-if-ok / delete-if-error file.
void ZKDFRO(std::string_view action, bool& flag, int& unit, std::string& name, std::string& st);
// "s" set policy and occurred, "o" a duplicate met on unit, "?" query, "m" the stop's message.
void ZKDPHS(std::string_view action, char& policy, char& occurred, int unit, std::string& st);

}  // namespace kx
