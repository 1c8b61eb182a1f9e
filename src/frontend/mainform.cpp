/*
 * Checks the folders, environment and settings a start depends on, finds the helper programs and
 * ends the process when something vital is missing. StartupChecks has to run first, because it
 * fills in the folders of the shared state that LocateStartupPrograms works from. Problems are
 * shown through the message sink; a halting one also goes to standard error and ends in
 * HaltProgram, which calls a replaceable hook before it exits. The font functions are plain
 * arithmetic on the screen height.
 */
#include "frontend/mainform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "frontend/mainstate.h"
#include "frontend/workfiles.h"
#include "frontend/options.h"
#include "frontend/prefs.h"
#include "hardata/harfile.h"
#include "hardata/usehtmlhelp.h"
#include "platform/newentry.h"
#include "platform/stagedfile.h"

namespace kx {

namespace {

// The hook sits in a function-local static, so it is built empty at first use, and SetHaltHook and
// HaltProgram share the one copy.
HaltHook& HaltHookRef() {
  static HaltHook hook;
  return hook;
}

const char* const kHaltText = "Program will be halted due to fatal errors";

// A halting message also goes to standard error, so that a start without a
// desktop says why it ended.
void ShowFatal(MsgKind kind, const std::string& text, bool help, int context) {
  std::cerr << text << '\n';
  ShowMsg(kind, text, help, context);
}

const char* const kFolderAdvice = "Please rename the directory or install somewhere else !";
const char* const kWriteAdvice =
    "Please ensure that Morlane is installed in a folder where you have write access.";

bool HasNonAsciiLetter(const std::string& text) {
  // The unsigned type matters: where char is signed, a byte of 0x80 or more would be negative and
  // the test would never hold.
  for (unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

}  // namespace

// Gives back the hook that was set before, so a test can restore it when it ends.
HaltHook SetHaltHook(HaltHook hook) {
  HaltHook prev = std::move(HaltHookRef());
  HaltHookRef() = std::move(hook);
  return prev;
}

// With no hook set the process simply exits. A hook that throws skips std::exit, and the caller
// unwinds instead.
void HaltProgram(int code) {
  if (HaltHookRef()) HaltHookRef()(code);
  std::fflush(nullptr);
  std::exit(code);
}

void StartupProblem(const std::string& problem, const std::string& subject,
                    const std::string& advice, bool fatal) {
  // This branch ends in HaltProgram, so the warning below is reached only for a problem that is
  // not fatal.
  if (fatal) {
    ShowFatal(MsgKind::Error,
              "Fatal Error:\r\n" + problem + "\r\n" + subject + "\r\n" + advice + "\r\n" +
                  "Click Help for more information.",
              true, kStartupHelp);
    ShowFatal(MsgKind::Error, std::string(kHaltText) + ".", false, 0);
    HaltProgram(1);
  }
  ShowMsg(MsgKind::Error,
          "Warning:\r\n" + problem + "\r\n" + subject + "\r\n" + "This may cause problems." +
              "\r\n" + advice + "\r\n" + "Click Help for more information.",
          true, kStartupHelp);
}

void SaveOriginalEnvVar(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  // An unset or empty variable gets no ORIGINAL_ copy.
  if (!v || !*v) return;
  // Copied before setenv, which may change the environment that the pointer from getenv refers to.
  const std::string value = v;
  const std::string target = "ORIGINAL_" + name;
  if (::setenv(target.c_str(), value.c_str(), 1) != 0)
    ShowMsg(MsgKind::Warning, "Problem setting environment variable: " + target + "\r\n" +
                                  "to: " + value);
}

// WorkDir must be set before this is called. A failure halts, since child programs would otherwise
// put their temporary files elsewhere.
void PointEnvVarAtWork(TMainState& s, const std::string& name) {
  if (::setenv(name.c_str(), s.WorkDir.c_str(), 1) == 0) return;
  ShowFatal(MsgKind::Error,
            "Fatal Error: Problem setting environment variable: " + name + "\r\n" + "to: " +
                s.WorkDir,
            false, 0);
  ShowFatal(MsgKind::Error, kHaltText, false, 0);
  HaltProgram(1);
}

// The caller must fill in ErrorText first; it is the whole text of the first dialog.
void FatalError(TMainState& s) {
  ShowFatal(MsgKind::Error, s.ErrorText, true, kFatalHelp);
  ShowFatal(MsgKind::Error, kHaltText, false, 0);
  HaltProgram(1);
}

void FatalProgramError(const std::string& text) {
  ShowFatal(MsgKind::Error, "Program  Error:\r\n" + text, true, kFatalHelp);
  ShowFatal(MsgKind::Error, kHaltText, false, 0);
  HaltProgram(1);
}

// The steps depend on each other: HomeDir is settled before its name is checked and WorkDir is
// derived from it, and WorkDir must exist before the environment variables point at it.
void StartupChecks(TMainState& s, const std::string& exePath, const std::string& homeDir,
                   const std::string& commandInterpreter) {
  namespace fs = std::filesystem;
  // 2. Program folder and help files. The folder keeps its case: Linux
  // names are case-sensitive.
  std::string home = homeDir.empty() ? ExtractFolder(exePath) : homeDir;
  std::error_code ec;
  if (!home.empty()) {
    const fs::path abs = fs::absolute(home, ec);
    // Normalising works on the text alone: "/opt/morlane/bin/.." becomes "/opt/morlane/", and the
    // loop below then drops the last slash but keeps a bare "/". If no absolute path can be made,
    // the folder stays as given.
    if (!ec) home = abs.lexically_normal().string();
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  s.HomeDir = home;
  s.HelpFileName = exePath + ".chm";
  SetApplicationHelpFile(s.HelpFileName);
  s.SSAHelpFileName = JoinPath(s.HomeDir, "ssa.chm");

  // 3. Folder-name checks.
  if (s.HomeDir.find('%') != std::string::npos)
    StartupProblem("Morlane directory name contains % symbol:", s.HomeDir, kFolderAdvice, true);
  if (s.HomeDir.find(' ') != std::string::npos)
    StartupProblem("Morlane directory name contains spaces:", s.HomeDir, kFolderAdvice, false);
  // The size counts bytes: 30 passes and 31 warns, and a non-ASCII letter in UTF-8 counts as two
  // or more.
  if (s.HomeDir.size() > 30)
    StartupProblem("Morlane directory name is too long:", s.HomeDir, kFolderAdvice, false);
  if (HasNonAsciiLetter(s.HomeDir))
    ShowMsg(MsgKind::Warning,
            "Directory name contains non-standard characters:\r\n" + s.HomeDir + "\r\n" +
                kFolderAdvice + "\r\n" + "Click Help for more information.",
            true, kStartupHelp);

  // 4. The command interpreter.
  if (commandInterpreter.empty()) {
    ShowFatal(MsgKind::Error, NoBatchRunnerText(ExtractFolder(exePath)), true, kFatalHelp);
    HaltProgram(1);
  }

  // 5, 6. Write tests and the work folder.
  std::string why;
  if (!DirIsWriteable(s.HomeDir, why))
    StartupProblem("Cannot create test file in Morlane folder: ", why, kWriteAdvice, true);
  // What killed saves of earlier runs left in the program's folder and its
  // version folders goes now.
  RemoveDeadSaveTemps(s.HomeDir);
  {
    std::error_code dirEc;
    // With the error code an unreadable folder gives an empty loop instead of an exception.
    // Symbolic links are skipped, which keeps the clean-up inside the program folder.
    for (const auto& e : fs::directory_iterator(s.HomeDir, dirEc))
      if (e.is_directory(dirEc) && !e.is_symlink(dirEc)) RemoveDeadSaveTemps(e.path().string());
  }
  s.WorkDir = JoinPath(s.HomeDir, "work");
  if (!SafeDirExists(s.WorkDir)) {
    std::string err;
    if (!CreateFolders(s.WorkDir, err))
      StartupProblem("Cannot create work folder: ", err, kWriteAdvice, true);
  }
  if (!DirIsWriteable(s.WorkDir, why))
    StartupProblem("Cannot create test file in work folder: ", why, kWriteAdvice, true);

  // 7. Every child writes its temporary files into the work folder; the
  // originals are kept before any is changed.
  static const char* const kTempVars[] = {"TMP", "TEMP", "ZKTEMP", "TMPDIR"};
  for (const char* v : kTempVars) SaveOriginalEnvVar(v);
  for (const char* v : kTempVars) PointEnvVarAtWork(s, v);

  // 8, 9. Settings.
  s.ModelDir = s.HomeDir;
  ReadOptionsIni(s);
  s.IniDir = s.HomeDir;
  s.IniFileName = JoinPath(s.HomeDir, "Morlane.ini");
  ReadWritePrefs(s, false);
}

void LocateStartupPrograms(TMainState& s) {
  LocateProgram("", "poldex.exe", s.PoldexPath);
  LocateProgram(s.HomeDir, "orvane.exe", s.OrvanePath);
  LocateProgram(s.HomeDir, "pellane.exe", s.PellanePath);
  LocateProgram(s.HomeDir, "quillet.exe", s.QuilletPath);
  // notepad.exe: the desktop's plain text editor.
  for (const char* editor : {"gnome-text-editor", "gedit", "kate", "mousepad"}) {
    // A path that is already set and still exists wins, and no further name is tried. A stale one
    // is cleared so that the next search starts empty.
    if (!s.AltEditorPath.empty() && SafeFileExists(s.AltEditorPath)) break;
    s.AltEditorPath.clear();
    LocateProgram("", editor, s.AltEditorPath);
  }
  LocateProgram("", "veldo.exe", s.VeldoPath);
  LocateProgram(s.HomeDir, "dravik.exe", s.DravikPath);
  ValidateEditorChoice(s);
  // Never the work folder: saved results there would be at the mercy of the
  // next Solve.
  s.SaveDir = KeepFolder(s);
}

// A missing list only warns. Files missing from a readable list are each reported before the
// decision to halt, so the user sees them together.
void CheckVitalFilesExist(TMainState& s, const std::string& folder, const std::string& listName) {
  const std::string list = JoinPath(folder, listName);
  if (!SafeFileExists(list)) {
    ShowMsg(MsgKind::Warning,
            "Missing file:\r\n" + listName + "\r\n" + "Please reinstall program", true,
            kVitalHelp);
    return;
  }
  TextFile f;
  std::string err;
  bool missing = false;
  if (TxtOpen(f, list, err)) {
    std::string line;
    while (!f.Eof() && f.ReadLine(line)) {
      std::string name;
      RemoveBlanks(line, name);
      if (name.empty()) continue;
      const std::string path = JoinPath(folder, name);
      if (!SafeFileExists(path)) {
        ShowMsg(MsgKind::Error, "Cannot find file:\r\n" + path, true, kVitalHelp);
        missing = true;
      }
    }
    TxtClose(f, err);
  }
  if (!missing) return;
  if (s.DeveloperMode) {
    ShowMsg(MsgKind::Warning, "Program files are missing !\r\nContinue at Developers risk", true,
            kVitalHelp);
    return;
  }
  s.ErrorText = "Program files are missing !";
  FatalError(s);
}

// The limits are strict: a height of 900 gives 14 and 901 gives 15.
int FontBaseValue(int screenHeight) {
  if (screenHeight > 1300) return 18;
  if (screenHeight > 1100) return 16;
  if (screenHeight > 900) return 15;
  if (screenHeight > 800) return 14;
  if (screenHeight > 500) return 13;
  return 12;
}

// A 1080 screen has value 15 and gives 215 / 10 = 21; a 900 screen has value 14, and 19.6 rounds
// up to 201 / 10 = 20.
int BaseFontHeightFor(int screenHeight) {
  // value * 1.4 rounded to the nearest integer, in whole numbers.
  return (FontBaseValue(screenHeight) * 14 + 5) / 10;
}

}  // namespace kx
