// Child processes: started from a program and its arguments without a shell,
// polled for their end without waiting, and always reaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Splits a command line into arguments by the rules Windows programs apply to
// theirs (CommandLineToArgvW): blanks and tabs separate; double quotes group;
// 2n backslashes before a quote give n backslashes and the quote groups; 2n+1
// give n backslashes and a literal quote; other backslashes are literal; a
// doubled quote inside quotes is a literal quote. The first argument (the
// program) ends at the closing quote or the first blank, with no backslash rule.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The argument written so that SplitCommandLine gives it back unchanged (as a
// later argument, not as the program).
std::string QuoteCommandLineArg(std::string_view arg);

// The executable file that a program name stands for. "NAME.EXE" stands for
// the executable "name"; names match without regard to case. A name with a
// folder part is looked for in that folder only; a bare name in each of the
// extra folders in order, then along PATH (':'-separated, empty entries skipped).
// An absolute path, or "" when no executable is found.
std::string FindProgramFile(const std::string& name, const std::vector<std::string>& extraFolders);

// The same search in one folder only (the name without a folder part).
std::string FindProgramInFolder(const std::string& folder, const std::string& name);

// A started child: a handle of this layer (never 0) and the child's pid.
struct ChildProcess {
  std::uint32_t handle = 0;
  int pid = 0;
};

// Starts program (already resolved) with argv (argv[0] included) in folder
// ("" = the current folder), with this process's environment and no inherited
// descriptors beyond 0 to 2. With ownGroup the child leads a process group of
// its own, which every program it starts joins. On failure returns false with
// the errno value.
bool SpawnChild(const std::string& program, const std::vector<std::string>& argv,
                const std::string& folder, ChildProcess& child, int& errorCode,
                bool ownGroup = false);

// True when the child has ended, with its exit code (128 + signal number when a
// signal ended it). An unknown or released handle counts as ended, code -1.
bool ChildHasEnded(std::uint32_t handle, int* exitCode = nullptr);

// Ends a child that leads its own process group together with every process
// of the group: a termination signal, then after graceMs a kill for whatever
// still runs. Returns once the group is gone or killed; false when the
// handle is unknown or its child leads no group.
bool EndChildGroup(std::uint32_t handle, int graceMs);
// The two halves of EndChildGroup for a caller that must not wait: asks
// (SIGTERM) or forces (SIGKILL) every member of a child's own group to end,
// false when the handle leads no group; and, without waiting, whether no
// member runs any more (the leader reaped when it has ended).
bool SignalChildGroup(std::uint32_t handle, bool kill);
bool ChildGroupGone(std::uint32_t handle);

// Forgets the handle. A child still running is reaped when it ends, so a child
// that nobody polls never stays behind as a zombie.
void ReleaseChild(std::uint32_t handle);

// The system's message text for an errno value.
std::string SystemErrorMessage(int errorCode);

// Starts the desktop's opener (xdg-open) for a document or address, as one
// argument, never through a shell. False when the opener cannot be started.
bool OpenWithDesktop(const std::string& target);

}  // namespace kx
