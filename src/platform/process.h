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

// The system's tools that write files (copy onto, move over, link, cut
// back, change a file's mode, owner or dates), by the names they are started by.
inline constexpr std::string_view kFileWritingTools[] = {
    "cp", "mv", "ln", "link", "install", "dd", "tee", "rsync", "truncate", "shred", "rm", "unlink",
    "chmod", "chown", "chgrp", "touch", "setfacl", "setfattr"};

// Whether a program's name (or a path's last part) is one of theirs;
// "NAME.EXE" stands for "name", in any case.
constexpr bool NamesFileWritingTool(std::string_view name) {
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const auto same = [&](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (lower(a[i]) != lower(b[i])) return false;
    return true;
  };
  if (name.size() > 4 && same(name.substr(name.size() - 4), ".exe")) name.remove_suffix(4);
  for (std::string_view tool : kFileWritingTools)
    if (same(name, tool)) return true;
  return false;
}

// Never defined: named in the error that a program name of the suite's own
// code gives when it is one of those tools.
void TheSuitesOwnCodeStartsNoToolThatWritesFiles();

// A program as a start of the suite names it, to the routines below that
// find and start programs. A `const char*` known as the code is compiled (a
// string literal, or a constexpr pointer to one) is checked then: the suite
// writes files through its save door, so a name of one of the system's tools
// that write files fails the build. A std::string, even a constant one, is a
// name made at run time (what a user names: a button's program, a batch
// line, a setting; or a program found on disk) and starts as it is named,
// whatever it is. A view of the name: it lives no longer than the call it is
// given to.
class ProgramToStart {
 public:
  // "the value of 'x' is not usable in a constant expression" at a call
  // means a `const char*` known only at run time (getenv's, a table's read
  // in): pass it as std::string(x), a name made at run time.
  consteval ProgramToStart(const char* fixed) : name_(fixed) {
    if (NamesFileWritingTool(name_)) TheSuitesOwnCodeStartsNoToolThatWritesFiles();
  }
  ProgramToStart(const std::string& named) : name_(named) {}
  std::string_view View() const { return name_; }

 private:
  std::string_view name_;
};

// The executable file that a program name stands for. "NAME.EXE" stands for
// the executable "name"; names match without regard to case. A name with a
// folder part is looked for in that folder only; a bare name in each of the
// extra folders in order, then along PATH (':'-separated, empty entries skipped).
// An absolute path, or "" when no executable is found.
std::string FindProgramFile(ProgramToStart name, const std::vector<std::string>& extraFolders);

// The same search in one folder only (the name without a folder part).
std::string FindProgramInFolder(const std::string& folder, ProgramToStart name);

// Why name, there as typed (a path, or a name in curDir, "" for the current
// folder) but no program found for it, cannot be run: a folder this user may
// not enter, a folder, a disk no program runs from, another user's file that
// user has not let others run, or a file without the permission to run, with
// what to do; "" when it is not there.
std::string NotRunnableWhy(const std::string& name, const std::string& curDir);

// The interpreter a script's first bytes name after "#!", to the end of the
// first line, blanks around it left out ("#!/bin/sh -e" gives "/bin/sh -e");
// "" for none.
std::string ScriptInterpreter(std::string_view head);

// Why the program file exe could not be started (errorCode from the start),
// in words: a script's missing interpreter, a file that is neither a
// program nor a script, else the system's reason.
std::string StartFailedWhy(const std::string& exe, int errorCode);

// A started child: a handle of this layer (never 0) and the started
// program's pid (a computation's program runs below a keeper process of this
// layer, the process that is waited for).
struct ChildProcess {
  std::uint32_t handle = 0;
  int pid = 0;
};

// How a child starts: its folder ("" = the current one), whether it leads a
// process group of its own (which every program it starts joins), and its
// standard streams (-1 = this process's own; the descriptor is duplicated).
struct SpawnOptions {
  std::string folder;
  bool ownGroup = false;
  int stdinFd = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
};

// What a started program is to the program that starts it.
enum class ChildKind {
  // A computation (a batch, a solver, a converter, a console program): it
  // is its whole process tree, the program and everything it starts, in
  // whatever group or session these put themselves. The tree is killed when
  // its starter ends, however that ends (killed, its terminal or display
  // gone, its user logged out), so that no run outlives the session that
  // started it; and what the program leaves running at its own end is asked
  // to end (a termination signal), then killed after a grace time, before
  // the program counts as ended. Only what a service other than the program
  // starts for it (a desktop's session bus, say) is no part of the tree.
  Computation,
  // A window that holds a user's work (a chart, a viewer, an editor, a
  // terminal, a page the desktop opens): it runs on its own, in a session of
  // its own, so that neither its starter's end (kill included), nor a hangup
  // of the starter's terminal, nor an end of the starter's process group
  // reaches it; it is closed by its user, with its own questions and
  // settings. It carries no mark of a run of the suite.
  Window,
};

// The only door through which the suite starts a process. Starts program
// (already resolved) with argv (argv[0] included), this process's environment
// (a computation's marked with kStartedByVariable; XDG_RUNTIME_DIR, when
// unset or empty, given as RuntimeFolderToProvide), default signal handling
// and no inherited descriptors beyond 0 to 2. A computation is started from a
// thread that lives as long as the process, and one whose starter is already
// gone never runs; options.ownGroup makes it lead a process group of its
// own. A window leads a session of its own (ownGroup is then implied). On
// failure (the program or folder unusable) returns false with the errno
// value.
bool SpawnChild(ChildKind kind, ProgramToStart program, const std::vector<std::string>& argv,
                const SpawnOptions& options, ChildProcess& child, int& errorCode);
bool SpawnChild(ChildKind kind, ProgramToStart program, const std::vector<std::string>& argv,
                const std::string& folder, ChildProcess& child, int& errorCode,
                bool ownGroup = false);

// Waits for the child's end and gives its exit code (as ChildHasEnded); -1
// for an unknown handle. The handle is released.
int WaitChild(std::uint32_t handle);

// Names the process that started a run of the suite, in every computation's
// environment, so that a run left behind by an ended session can be told
// from the user's own programs (and from windows left running).
inline constexpr const char* kStartedByVariable = "KALDREX_STARTED_BY";

// For a program of the suite that leads its own process group (the batch
// runner): when the process that started it ends, the whole group (this
// program and every program it started, whoever made them) is killed.
// Nothing happens when the process leads no group.
void EndGroupWithStarter();

// A process of the suite that still works in a folder: its current folder is
// that folder (or one inside it), it was started as a computation, and it
// is no descendant of this process (a run of an ended session, say).
// runEnded: the session that started its run is gone (killed, say), so
// that nothing waits for the run or ends it: only the user can.
struct FolderHolder {
  int pid = 0;
  std::string program;  // the executable's file name
  bool runEnded = false;
};
std::vector<FolderHolder> ProcessesHoldingFolder(const std::string& folder);

// True when the child has ended, with its exit code (128 + signal number when a
// signal ended it). An unknown or released handle counts as ended, code -1.
// signal: the signal that ended the child itself (a computation's job), 0
// when it exited, with whatever code (128 + N too, as a job does whose
// program a signal ended).
bool ChildHasEnded(std::uint32_t handle, int* exitCode = nullptr, int* signal = nullptr);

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
// A signal as a message names it: "signal 9 (Killed)".
std::string SignalText(int sig);

// Starts the desktop's opener (xdg-open) for a document or address, as one
// argument, never through a shell, as a window: what it opens stays open.
// False when the opener cannot be started.
bool OpenWithDesktop(const std::string& target);
// The same, keeping the opener's child for the caller to poll and release
// (its exit code tells whether it found a program for the target); on
// failure errorCode is the errno value, or ENOENT when there is no opener.
bool OpenWithDesktop(const std::string& target, ChildProcess& opener, int& errorCode);

}  // namespace kx
