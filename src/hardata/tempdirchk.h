// The analysis window's temporary folder: explaining and replacing it, its
// name warning, the fatal messages when no folder is found, and the check
// that a console program can write its report there.
#pragma once

#include <functional>
#include <string>

#include "foundations/vyutil.h"

namespace kx {

// A character outside blank, '-', 0-9, ':', A-Z, '/', '_', a-z and '~'.
void HasUnusualChars(const std::string& path, bool& unusual);
// The name warning (OK, Ignore, Help); warn is cleared when the user ignores it.
void WarnTempDirName(const std::string& folder, const std::string& program, int helpContext, bool& warn);
// why, when known, is the folder that refused and the system's reason.
void NoTempDirFatal(const std::string& program, int helpContext, const std::string& why = "");
void NoKeepDirFatal(const std::string& program, int helpContext, const std::string& why = "");
// folder + "/tdcheck.rpt"
void TempCheckReportName(const std::string& folder, std::string& name);
// Why the folder cannot be the temporary folder ("" when it can): the program
// or keep folder, "/", a path of three characters or fewer, a top-level
// system folder; or one holding .exe files (exeFiles set).
bool IsRefusedTempDir(const std::string& folder, const std::string& programDir,
                      const std::string& keepDir, bool& exeFiles);

// Starts the program minimised in the temporary folder with a stored input
// that asks for its report file tdcheck.rpt there ("-sti" and "-los" with
// "%sti" when logFromSti, else the quoted tdcheck.log), its standard error
// going to tdcheck.err there. On success calls enableTimer, zeroes ticks and
// sets started; otherwise shows why, in one box: the caller adds none.
void StartTempDirCheck(const std::string& tempDir, const std::string& unusedDir, const std::string& program,
                       TProcessInformation& pi, bool& started, int& ticks,
                       const std::function<void()>& enableTimer, bool logFromSti, void* owner);
// "seems ok." when the report exists, else the advice box, with what the
// program said on its standard error (tdcheck.err in folder, removed then).
void ShowTempDirCheckResult(const std::string& reportFile, const std::string& folder, int helpContext,
                            const std::string& program);

// The stored folder when at least 4 characters long, existing and writable;
// "" when 3 or fewer; else the fallback, made with its parents when missing.
void PickWriteableDir(const std::string& stored, const std::string& fallback, std::string& result);

}  // namespace kx
