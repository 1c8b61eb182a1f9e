/*
 * Judges folders for temporary files and tests one by running a program in it. StartTempDirCheck
 * clears old files, writes a stored input and starts the program; once that has ended,
 * ShowTempDirCheckResult judges the outcome by whether the report file exists. The two share no
 * variables, only the file names tdcheck.rpt and tdcheck.err in the folder, so those names must
 * stay the same in both. The other functions test a path, choose between a stored folder and a
 * fallback, or show the warnings that go with them.
 */
#include "hardata/tempdirchk.h"

#include <filesystem>

#include "foundations/childsaid.h"
#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "hardata/anutil.h"
#include "platform/newentry.h"
#include "platform/process.h"
#include "platform/textutil.h"

namespace kx {

namespace {

constexpr const char* kTempdirchkQ = "\"";

// Only the folder itself matches, not what lies below it: "/tmp" is refused while "/tmp/zktemp"
// passes.
bool IsTopLevelSystemFolder(const std::string& folder) {
  static const char* kSystem[] = {"/bin",  "/boot", "/dev",  "/etc", "/home", "/lib", "/lib32", "/lib64",
                                  "/libx32", "/media", "/mnt", "/opt", "/proc", "/root", "/run",
                                  "/sbin", "/srv",   "/sys",  "/tmp", "/usr",  "/var"};
  for (const char* s : kSystem)
    if (SameTextAscii(folder, s)) return true;
  return false;
}

}  // namespace

void HasUnusualChars(const std::string& path, bool& unusual) {
  unusual = false;
  // Read as unsigned char so that bytes above 127, such as those of accented letters in UTF-8,
  // fall outside the ranges. A point is unusual too, so "/tmp/a.b" sets the flag.
  for (unsigned char c : path) {
    const bool ok = c == ' ' || c == '-' || (c >= '0' && c <= '9') || c == ':' || (c >= 'A' && c <= 'Z') ||
                    c == '/' || c == '_' || (c >= 'a' && c <= 'z') || c == '~';
    if (!ok) {
      unusual = true;
      return;
    }
  }
}

void WarnTempDirName(const std::string& folder, const std::string& program, int helpContext, bool& warn) {
  const std::string text =
      program + " is currently attempting to use the folder\r\n  " + folder +
      "\r\nas a directory for temporary files.\r\n\r\nWe suggest that the name\r\n"
      " of the Temporary Directory contains only\r\n letters (A-Z) and digits (0-9).\r\n"
      "[  :  and  /  are also allowed.]\r\nThe folder currently set (see above) contains other characters.\r\n\r\n"
      "We encourage you to choose a different folder to\r\n be the Temporary Directory used by " +
      program + " via the\r\n " + kTempdirchkQ + "Specify Temporary Directory" + kTempdirchkQ +
      " menu item\r\n  under the Options menu.\r\n\r\n"
      "[Click on the Ignore button if you do not want this warning shown again.]";
  // Any answer but Ignore leaves the warning on, so the caller has to keep this value for the
  // choice to last.
  warn = AskMsg(MsgKind::Information, text, kMbOK | kMbIgnore | kMbHelp, helpContext) != kMbIgnore;
}

// Shows two boxes in turn, the problem with its remedy and then the notice of shutting down.
// Ending the program is left to the caller.
static void FatalPair(const std::string& program, const std::string& what, const std::string& variable,
                      int helpContext, const std::string& why) {
  ShowMsg(MsgKind::Error,
          "Serious problem.\r\n" + program + what + (why.empty() ? "" : "\r\n" + why) + "\r\nYou need to set the value of Environment variable " +
              variable + " appropriately.\r\nClick on the Help button for detailed advice about this.",
          true, helpContext);
  ShowMsg(MsgKind::Information,
          program + " will now shut down so that you can rectify this serious problem.", true, helpContext);
}

void NoTempDirFatal(const std::string& program, int helpContext, const std::string& why) {
  FatalPair(program, " cannot identify a suitable directory for temporary files.", "ZKTEMP", helpContext, why);
}

void NoKeepDirFatal(const std::string& program, int helpContext, const std::string& why) {
  FatalPair(program, " cannot identify a suitable directory for its Keep Directory.", "ZKKEEP", helpContext, why);
}

// Must build the same name as StartTempDirCheck, since the result is judged by this file.
void TempCheckReportName(const std::string& folder, std::string& name) {
  name = CombinePath(folder, "tdcheck.rpt");
}

// True means refused. exeFiles is set only when .exe files are the reason, as the earlier tests
// return while it is still false; the caller uses it to choose its wording.
bool IsRefusedTempDir(const std::string& folder, const std::string& programDir, const std::string& keepDir,
                      bool& exeFiles) {
  exeFiles = false;
  const std::string f = StripTrailingBackslash(folder);
  // The length test covers short paths such as "/ab", which has 3 characters.
  if (f.empty() || f == "/" || f.size() <= 3) return true;
  // Both sides go through the same stripping so that they are compared in one form.
  if (SameTextAscii(f, StripTrailingBackslash(programDir)) || SameTextAscii(f, StripTrailingBackslash(keepDir)))
    return true;
  if (IsTopLevelSystemFolder(f)) return true;
  exeFiles = HasMatchingFile(f, "*.exe");
  return exeFiles;
}

void StartTempDirCheck(const std::string& tempDir, const std::string& unusedDir, const std::string& program,
                       TProcessInformation& pi, bool& started, int& ticks,
                       const std::function<void()>& enableTimer, bool logFromSti, void* owner) {
  (void)unusedDir;
  // Cleared first, so that each early return below reports a check that did not start, with ticks
  // left alone.
  started = false;
  const char* fail = "Unable to start Temp Dir check.\r\nSuggest that you change the Temp Dir, restart the program and try again.";
  // One box says what failed and why.
  if (FindProgramFile(program, {}).empty()) {
    // The error code form does not throw; if the lookup itself fails, the box says that the
    // program does not exist.
    std::error_code ec;
    const bool there = std::filesystem::exists(program, ec);
    ShowMsg(MsgKind::Error, "Program \r\n  " + program + (there ? "\r\nis not executable.\r\n" : "\r\ndoes not exist.\r\n") + fail);
    return;
  }
  const std::string report = CombinePath(tempDir, "tdcheck.rpt");
  const std::string sti = CombinePath(tempDir, "tdcheck.sti");
  const std::string log = CombinePath(tempDir, "tdcheck.log");
  const std::string errorFile = CombinePath(tempDir, "tdcheck.err");
  std::string err;
  // A report left from an earlier run would make a failed check look good, so the start is given
  // up when one of these files cannot be deleted.
  bool ok = DeleteFileRetrying(sti) && DeleteFileRetrying(report) && DeleteFileRetrying(errorFile);
  if (ok) {
    TextFile f;
    // The stored input has three lines: the "rpt" choice, the full report path and a line with one
    // blank.
    ok = TxtCreate(f, sti, err) && f.WriteLine("rpt") && f.WriteLine(report) && f.WriteLine(" ");
    // The close stands before "&& ok" so that it runs even after a failed write; the other way
    // round it would be skipped.
    ok = TxtClose(f, err) && ok;
  }
  if (ok) {
    const std::string params =
        "-sti " + QuoteParam(sti) + " -los " + (logFromSti ? std::string("%sti") : QuoteParam(log));
    ok = StartProcess(owner, program, params, pi, kShowMinimized, tempDir, ChildKind::Computation, errorFile, &err);
  }
  if (!ok) {
    // err stays empty when a deletion failed, since DeleteFileRetrying gives no reason here; then
    // only the general text is shown.
    ShowMsg(MsgKind::Error, err.empty() ? std::string(fail) : std::string(fail) + "\r\n" + err);
    return;
  }
  // The callback may be empty. It runs before ticks is zeroed and started is set, so it must not
  // rely on either.
  if (enableTimer) enableTimer();
  ticks = 0;
  started = true;
}

void ShowTempDirCheckResult(const std::string& reportFile, const std::string& folder, int helpContext,
                            const std::string& program) {
  const std::string errorFile = CombinePath(folder, "tdcheck.err");
  // What the program said has to be read before the error file is deleted on the next line. It is
  // shown only when the report is missing.
  const std::string said = SaidText(ReadProgramSaid(program, errorFile));
  DeleteFileRetrying(errorFile);
  if (SafeFileExists(reportFile)) {
    AskMsg(MsgKind::Confirmation, "Temporary Directory\r\n  " + folder + "\r\nseems ok.", kMbOK | kMbHelp,
           helpContext);
    return;
  }
  ShowMsg(MsgKind::Error,
          "There is a problem with the Temporary Directory\r\n  " + folder +
              (said.empty() ? std::string() : "\r\n" + said) + "\r\nWe suggest that you change this to something simple\r\n"
              "  (for example, /tmp/zktemp)\r\n"
              "via main menu item " + kTempdirchkQ + "Specify Temporary Directory" + kTempdirchkQ + " under the Options menu.\r\n"
              "Then shut down the program and start it again.\r\n"
              "Then test the Temporary Directory again.\r\n"
              "Click on the Help button if you want more information.",
          true, helpContext);
}

// Three outcomes by length and state: "/ab" gives an empty result, a usable "/a/b" is kept, and a
// longer path that is missing or not writable gives the fallback.
void PickWriteableDir(const std::string& stored, const std::string& fallback, std::string& result) {
  if (stored.size() >= 4 && SafeDirExists(stored) && CanWriteInDir(stored)) {
    result = stored;
    return;
  }
  if (stored.size() <= 3) {
    result.clear();
    return;
  }
  // A failure to create the folder is not reported: result names the fallback either way, and it
  // gets no write test here.
  if (std::string err; !SafeDirExists(fallback)) CreateFolders(fallback, err);
  result = fallback;
}

}  // namespace kx
