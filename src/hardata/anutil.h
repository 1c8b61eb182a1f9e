// The analysis window's small file, path, report and number routines. Where a
// routine is one the package-folder unit already has, it is that routine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundations/jxutil.h"
#include "foundations/vyutil.h"

namespace kx {

// folder without trailing '/', one '/', name without leading '/'.
inline std::string CombinePath(const std::string& folder, const std::string& name) {
  return JoinPath(folder, name);
}
// "g_we8~2.$@$" can be created, closed and erased in the folder.
inline bool CanWriteInDir(const std::string& folder) { return DirIsWriteable(folder); }
inline std::string DropTrailingBackslash(const std::string& text) { return StripTrailingBackslash(text); }
inline std::string FileDirOf(const std::string& path) { return ExtractFolder(path); }
inline std::string QuoteParam(const std::string& text) { return QuoteIfNeeded(text); }
inline std::string StripQuotes(const std::string& text) { return UnquotePath(text); }
// The file's packed date stamp, 0 when it is missing.
inline std::int32_t FileAgeOrZero(const std::string& file) { return GetFileDateStamp(file); }
inline bool HasFileAge(const std::string& file, std::int32_t stamp) { return FileAgeOrZero(file) == stamp; }

// Deletes every plain file of the folder whose name matches the mask ('*' and
// '?', letter case ignored). Links and folders are left alone.
void DeleteMatchingFiles(const std::string& folder, const std::string& mask);
// True when the folder holds a plain file matching the mask.
bool HasMatchingFile(const std::string& folder, const std::string& mask);
// An absolute name as it is; a name starting with "." taken relative to the
// folder; otherwise CombinePath(folder, name).
std::string ResolvePathIn(const std::string& folder, const std::string& name);

// For an existing file: open, close, erase; true when all went well.
bool TryEraseFile(const std::string& file);
// True when absent; else up to 99 immediate attempts; when it stays, the
// error box "Could not delete file " + file and false.
bool DeleteFileRetrying(const std::string& file);

// Copies by way of a new file beside the target, renamed over it, so a
// failed copy leaves the old target as it was. Up to the attempts, pausing
// 10 ms, then three times as long after each failure but the last.
bool CopyFileRetry(const std::string& source, const std::string& target, int attempts, std::string& err);
// The pause between attempts (tests give their own).
void SetCopyRetrySleep(std::function<void(int ms)> sleep);
// CopyFileRetry with 10 attempts; with checkDate the target gets the source's
// date and is checked for it. Error texts: "Source file ... does not exist",
// "Dest not created", "Dest file ... does not exist", "Dest has wrong FileId".
bool CopyFileChecked(const std::string& source, const std::string& target, bool checkDate, std::string& err);
bool CopyFileOver(const std::string& source, const std::string& target);

// [Result] Status of a console program's report file equals "ok" ("?" when absent).
bool ReportStatusOk(const std::string& reportFile);
// [Result] "Original file name"; "" when the file or key is absent.
std::string ReportOriginalName(const std::string& reportFile);

// Code 1 when the text is empty or does not start with "+", "-", "." or a
// digit; otherwise 0 with the value, or the 1-based position of the first
// character that is not part of the number.
void PCharToSingle(const char* text, float& value, int& code);
inline float SingleMin(float a, float b) { return a < b ? a : b; }
inline float SingleMax(float a, float b) { return a > b ? a : b; }
// Every control character becomes a blank; letters beyond ASCII stay.
std::string CleanLine(const std::string& text);

}  // namespace kx
