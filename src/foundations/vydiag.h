// The diagnostics report: the machine, the program and the package
// installation in ten numbered sections of plain text, and the translator run
// whose report file becomes an eleventh section while the window is open.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "foundations/vyutil.h"

namespace kx {

// A file system whose size the report gives (Linux has folders, not drives).
struct TDiagDrive {
  std::string Folder;
  std::int64_t Size = -1;  // -1: unknown
  std::int64_t Free = -1;
};

// Everything the report learns from the machine, so that a test can give its
// own. SystemDiagProbes fills what needs no window; the window adds the
// screen and font values.
struct TDiagProbes {
  std::time_t Now = 0;
  std::string ProgramPath;
  std::string BuildDate;  // "29/Jul/2009"
  std::string HelpFile;
  std::string Compiler;
  std::vector<std::string> CompilerFlags;
  // Section 2
  std::string WindowsVersion;
  std::string Wow64Text;
  std::int64_t TotalMemMB = 0;
  std::vector<TDiagDrive> Drives;
  unsigned LogicalCpus = 1;
  std::string CpuDescription, CpuFeatures;
  std::int64_t HeapUsedKB = 0, HeapUnusedKB = 0, WorkingSetKB = 0;
  std::string UserName;
  bool IsAdmin = false;
  bool ComspecSet = false;
  std::string Comspec;
  std::string BatchRunner;  // what runs the suite's batch files here; "" none
  // Section 3
  int ScreenDpi = 96;
  int ScreenWidth = 0, ScreenHeight = 0;
  std::string LocaleLanguage;  // "" gives "Unknown"
  std::string MenuFontName;
  int MenuFontSize = 0;
  bool MenuFontFixed = false;
  std::string DefaultFontName;
  char LocaleSeparator = '.', ProgramSeparator = '.';
  bool ExtensionsHidden = false;
  // Section 4: the open command of ".har" and so on ("" when none)
  std::function<std::string(const std::string& extWithDot)> OpenCommand;
  // Sections 5, 6, 9
  std::string ZKDir;  // "" when there is no package folder
  std::string Path;   // the PATH value
  std::vector<std::string> Environment;  // NAME=value, in the block's order
};

// The probes of this machine and process (screen and fonts left at their defaults).
TDiagProbes SystemDiagProbes();

// "Tuesday, March 3, 2009, 4:05 PM" in local time.
std::string DiagDateText(std::time_t t);
// "29/Jul/2009" from a compiler date "Jul 29 2009".
std::string BuildDateText(const char* compilerDate);
// The English name of a locale's language ("en_GB.UTF-8" -> "English"); "" unknown.
std::string LocaleLanguageName(const std::string& locale);
// NAME=value with the value masked when a word of the name holds PASSWORD,
// PASSWD, PASSPHRASE, PASSCODE, SECRET, TOKEN, KEY, JWT, AUTH, CREDENTIAL,
// COOKIE or SESSION, or ends with PASS, PWD, PW, PIN or PAT (SSHPASS,
// LOGIN_PW), PWD and OLDPWD themselves excepted; otherwise every
// user:password@ in the value is masked.
std::string MaskedEnvironmentEntry(const std::string& entry);
// The value with the password of every user:password@host in it masked,
// behind a scheme (http://) or not.
std::string MaskUrlPasswords(const std::string& value);

// Sections 1 to 10 from the probes. The registry lines use the registry store.
void BuildDiagnosticsReportFrom(const TDiagProbes& probes, const std::string& programName,
                                const std::string& tempDir, const std::string& keepDir,
                                const std::string& iniName, double version, std::string& report);

// The package programs lines of section 5 (the package folder given).
std::string PackageProgramsReport(const std::string& zkDir);

// ---- Section 11: the translator's report ------------------------------------

struct TVeldoRun {
  TProcessInformation Process;
  std::string ReportFile;
  std::string StiFile;
};

// Starts the translator in the work folder (the program's own temporary
// folder; the translator's folder when that is empty) with a stored input
// that asks for its report file. Errors end with " [SeekVeldoReport]".
bool SeekVeldoReport(const std::string& veldoPath, const std::string& workDir, TVeldoRun& run,
                     std::string& err);
// True once the run has ended; then lines holds what section 11 adds (nothing
// when no report was written) and the report and stored-input files are gone.
bool PollVeldoRun(TVeldoRun& run, std::vector<std::string>& lines);
// The lines section 11 adds for a report file: two blanks, the heading, and
// every line of the report except its last two.
std::vector<std::string> VeldoReportLines(const std::string& reportFile);

}  // namespace kx
