// The windowed programs' shared answers on the package folder, paths and
// quoting, files, disk space, numbers, and starting and polling programs.
// Failures come back through results (empty text, -1, false or a code); only
// LaunchProcess, StrToRealMsg and DeleteFileWarn show a message themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundations/jxutil.h"
#include "platform/pathjoin.h"
#include "platform/process.h"

namespace kx {

// ---- Values read once per process at start-up -------------------------------

// Reads the values below now (they are otherwise read on first use). A
// program's main calls it before creating windows, so that later changes to
// the environment do not alter them.
void InitVyUtilStartup();

// The command interpreter of batch jobs, as CommandInterpreterIn finds it for
// the running program and COMSPEC at start; "" when there is none.
const std::string& ComspecValue();
// The suite's batch runner kxcmd in programFolder, else along PATH, else the
// trimmed comspec: an installed suite runs its own batch files whatever a
// foreign COMSPEC names.
std::string CommandInterpreterIn(const std::string& programFolder, const std::string& comspec);
// What a user is told when there is none: where kxcmd was looked for and
// what to do, in words that hold on this system (no Windows variable).
std::string NoBatchRunnerText(const std::string& programFolder);
// True when DeveloperPC held a non-empty value at start.
bool IsDeveloperPC();
unsigned ProcessorCount();
std::int64_t TotalPhysMemKB();
std::int64_t TotalPhysMemMB();  // TotalPhysMemKB() / 1024

// ---- Package folder and search ------------------------------------------------
// The package folder is named by ZKDIR; /opt/zk is its default. A name
// "NAME.EXE" is found as the executable "name"; names match without regard to
// case.

constexpr const char* kDefaultZKDir = "/opt/zk";

// ZKDIR when it names an existing folder; else /opt/zk when it exists; else "".
void GetZKDir(std::string& folder);
// ZKDIR/name when it exists; else /opt/zk/name when it exists; else "".
void FindZKFile(const std::string& name, std::string& path);
// The first of ZKDIR/name, the name along PATH, /opt/zk/name; "" when none.
void FindPackageFile(const std::string& name, std::string& path);
// Keeps the folder when folder/name exists; else takes the folder (full path,
// no trailing '/') in which FindPackageFile finds the name; false when nowhere.
bool LocatePackageFileFolder(std::string& folder, const std::string& name);
// The path exists (a "NAME.EXE" path as the executable "name") and equals,
// ignoring case, the folder where the package search finds its file name
// joined with that name.
bool IsPackageFilePath(const std::string& path);
// The name found in the folders of PATH; "" when not found.
void FindOnPath(const std::string& name, std::string& path);
// The variable's value; the default when it is unset or longer than 8095.
void GetEnvVar(const std::string& name, const std::string& def, std::string& value);

// ---- Paths and quoting --------------------------------------------------------

// The folder part (up to the last '/') without the trailing '/'.
std::string ExtractFolder(const std::string& path);
// The text without one trailing '/'.
std::string StripTrailingBackslash(const std::string& text);
// The name up to its last dot (a dot in a folder part does not count).
std::string RemoveExt(const std::string& name);
// The name after the last '/' (the whole text when there is none).
std::string ExtractFileName(const std::string& path);
std::string ExtractFileNameNoExt(const std::string& path);
// The extension with its dot, in lower case; "" when there is none.
std::string LowerFileExt(const std::string& path);
inline std::string QuotePath(const std::string& text) { return QuoteIfNeeded(text); }
// The full path of name taken relative to folder (the current folder when the
// folder is empty); "." and ".." are resolved as text.
std::string ExpandFileNameIn(const std::string& folder, const std::string& name);

// ---- Drives, space and sizes --------------------------------------------------
// Linux has no drive letters: DriveExists is false for every letter and
// GetDiskSpace knows drive 0 (the current folder's file system) only.

int DriveLetterToNumber(char letter);
bool DriveExists(char letter);
bool SafeFileExists(const std::string& path);  // a file (not a folder) exists
bool SafeDirExists(const std::string& path);   // "" gives false
inline bool FileExistsOnDrive(const std::string& path) { return SafeFileExists(path); }
inline bool FolderExistsOnDrive(const std::string& path) { return SafeDirExists(path); }
// Total and free bytes; both -1 when the drive does not answer.
void GetDiskSpace(int driveNumber, std::int64_t& total, std::int64_t& free);
// Total and free bytes of the file system holding path (or its nearest existing
// parent folder); both -1 on failure.
void GetDiskSpaceOfPath(const std::string& path, std::int64_t& total, std::int64_t& free);
// Free bytes where path (expanded) would be written; -1 with an error text
// ("No disk for " + the path in double quotes) when that cannot be had.
std::int64_t DiskFreeForFile(const std::string& path, std::string& err);
// 512 -> "512 bytes", 1536 -> "1.5KB", 250 * 1024^3 -> "250GB".
std::string SizeToText(std::int64_t bytes);

// ---- Files ---------------------------------------------------------------------

// The trimmed folder is not empty, exists, and "g_we8~2.$@$" can be created,
// closed and erased in it.
bool DirIsWriteable(const std::string& folder);
// The same, with why: the folder (or probe) that refused and the system's
// reason ("/x/work: Permission denied").
bool DirIsWriteable(const std::string& folder, std::string& why);
// True when absent or deleted; else false with "Problem: could not delete file: " + file.
bool DeleteIfExists(const std::string& file, std::string& err);
// True for "", an absent or a deleted file; else warns and gives false.
bool DeleteFileWarn(const std::string& file);
// Deletes the plain files of an absolute folder path (not hidden ones, not
// folders). Refuses (false, nothing deleted) "", a relative path, the root
// folder and the home folder.
bool DeleteFilesInDir(const std::string& folder);
// 0 success; 1 source missing or unreadable; 2 target not created; 3 read
// error; 4 write error; 5 source date unreadable. A partial target is deleted.
int CopyFileBuffered(const std::string& source, const std::string& target);
// The same, with why: the message of a failure, naming the file and saying why.
int CopyFileBuffered(const std::string& source, const std::string& target, std::string& why);
inline int CopyOneFile(const std::string& source, const std::string& target) {
  return CopyFileBuffered(source, target);
}
inline int CopyOneFile(const std::string& source, const std::string& target, std::string& why) {
  return CopyFileBuffered(source, target, why);
}
// Copies an existing file to a new file from NewTempFileName; "" on failure.
void CopyToTempFile(const std::string& file, std::string& name);
// Creates (exclusively, so no other process can take the name first) the first
// free "<temp folder>/tempfile.<n>" with n from the counter, and advances the
// counter past it. "" when the temporary folder is missing or nothing could be
// created.
void NewTempFileName(int& counter, std::string& name);
int CopyFileKeepDate(const std::string& source, const std::string& target);
int CopyFileKeepDate(const std::string& source, const std::string& target, std::string& why);
// The modification time as a packed DOS date-time; 0 when missing.
std::int32_t GetFileDateStamp(const std::string& file);
// The modification time as a day number (days since 30 Dec 1899, local time,
// with fraction); -1 when the file cannot be opened.
double GetFileDateTime(const std::string& file);
// The date-time in the locale's date and time format, or "not found".
std::string FileDateText(const std::string& file);
bool FileNotNewer(const std::string& a, const std::string& b);  // both known, a <= b
bool FileIsOlder(const std::string& a, const std::string& b);   // both known, a < b
std::int64_t GetFileSizeBytes(const std::string& file);          // -1 when unopenable
std::int64_t FindFileSize(const std::string& file);              // -1 when not found
// Exists and nobody may write it (no write permission bit).
bool FileIsReadOnly(const std::string& file);

// ---- Numbers and system ------------------------------------------------------

// False after the error box "Error converting " + text + " to real.".
bool StrToRealMsg(const std::string& text, double& value);
bool StrToRealMsg(const std::string& text, float& value);
// Width 23: sign or blank, d.dddddddddddddd, E, exponent sign, four digits.
std::string RealToString(double value);
// Fixed point, right-aligned in width.
std::string SingleToStr(float value, int width, int decimals);
std::string TrimTrailingZeros(const std::string& text);
// No Windows folder on Linux: "/" stands for it.
std::string GetWinDir();
// TMPDIR (else /tmp) without trailing '/'; "" when that folder is missing.
std::string GetWinTempDir();
bool IsWin98Or2000Up();   // always true here
bool ExtensionsHidden();  // always false: file names are shown as they are
std::int64_t HeapAllocatedKB();
std::int64_t HeapFreeKB();

// ---- Starting and polling programs ---------------------------------------------

// The process-information block: all zero when no process is held.
struct TProcessInformation {
  std::uint32_t hProcess = 0;
  std::uint32_t hThread = 0;
  std::uint32_t dwProcessId = 0;
  std::uint32_t dwThreadId = 0;
  bool IsEmpty() const { return hProcess == 0 && hThread == 0 && dwProcessId == 0 && dwThreadId == 0; }
};

// Window show commands callers pass; accepted and without effect here.
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShow = 5;
constexpr int kShowMinNoActive = 7;

// The title a console job would carry: caption + ": " + program file name.
std::string LaunchTitle(const std::string& caption, const std::string& program);

// Starts QuotePath(program) + " " + parameters, split by the Windows quoting
// rules and never through a shell, in startFolder with this environment, as
// the kind of child it is (a computation leads a process group of its own,
// which what it starts joins). The program is found as FindProgramFile does
// (a name with a folder in that folder only; a bare name in the package
// folder, then along PATH). With an error file, the child's standard error
// (and so that of every program it starts) goes to that file, made anew. A
// computation started minimised (kShowMinimized, kShowMinNoActive) writes
// its standard output nowhere, as into a console window of its own that no
// one reads, never into the starter's terminal.
// On failure shows why in an error box (the program, or the missing start
// folder, or the error file, with the system's reason) and gives false,
// leaving pi untouched. The owner window is not used. A caller that has
// its own words for the failure uses StartProcess and shows them in the same
// box as the reason: a failed start is told once.
bool LaunchProcess(const std::string& caption, void* owner, ProgramToStart program,
                   TProcessInformation& pi, int showMode, const std::string& startFolder,
                   const std::string& parameters, ChildKind kind,
                   const std::string& errorFile = "");
// The same start without title and without any message; on failure, why
// (when given) gets the reason LaunchProcess would show.
bool StartProcess(void* owner, ProgramToStart program, const std::string& parameters,
                  TProcessInformation& pi, int showMode, const std::string& startFolder,
                  ChildKind kind, const std::string& errorFile = "", std::string* why = nullptr);
// True when the process has ended (an empty record ends at once); then the
// record is zeroed. Never waits.
bool ProcessHasEnded(TProcessInformation& pi);
// The same, with the exit code when ended (-1 when unknown, e.g. an empty record).
bool ProcessHasEnded(TProcessInformation& pi, int& exitCode);
// The same, with the signal that ended the process itself (0 when it exited,
// whatever its code), as ChildHasEnded tells it.
bool ProcessHasEnded(TProcessInformation& pi, int& exitCode, int& signal);
bool ProcessFinished(TProcessInformation& pi);
// Forgets a process without waiting for it: the record is zeroed and the
// process, when it ends, is reaped all the same.
void ReleaseProcess(TProcessInformation& pi);
// Ends a started process and every program it started in turn, for a caller
// that keeps its window responsive: BeginEndingProcess asks the process and
// every program it started to end (false when there is no such process);
// EndingProcessDone, polled, tells without waiting whether all of them have
// ended (the record then zeroed), and with kill first ends by force whatever
// still runs.
bool BeginEndingProcess(TProcessInformation& pi);
bool EndingProcessDone(TProcessInformation& pi, bool kill);
// True when no program that another session of the suite started still works
// in folder (its current folder), after waiting up to waitMs for any to end;
// else shows which processes hold it and gives false. A run whose session
// was killed must not write into the next session's run; the message says
// when it is such a run, which only the user can end.
bool FolderFreeOfOtherRuns(const std::string& folder, int waitMs = 5000);
// Opens a document or address with the desktop's default program, keeping
// the started opener's child handle for the caller to poll and release
// (ChildHasEnded, ReleaseChild); 0 when a test's opener took the target.
// False with the reason, in words for the user, when nothing could be
// started. A window's command goes through ShellOpenFile (shellopen_gui.h),
// which says why to the user.
bool StartShellOpen(const std::string& fileOrAddress, std::uint32_t& opener, std::string& why);
// Replaces the desktop's opener (tests record what would be opened); returns
// the previous one. An empty function restores the desktop's.
using ShellOpener = std::function<bool(const std::string& fileOrAddress)>;
ShellOpener SetShellOpener(ShellOpener opener);
// The text for the last error of the calling thread (errno).
void LastErrorText(std::string& text);
// "errcode=0" for 0; the system's text for the code; "format message error"
// when the system has none.
void SystemErrorText(int code, std::string& text);

}  // namespace kx
