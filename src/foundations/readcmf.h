// Command-file statement reader: turns a command file, or the lines of a memo,
// into words and ";"-terminated statements. Positions are 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundations/txtfile.h"

namespace kx {

// Only this many characters of each source line are read.
inline constexpr std::size_t kCMFLineMax = 255;

struct TOpenCMFFile {
  std::string FileName;                          // empty for a list source
  kx::TextFile TextFile;                         // the file being read
  const std::vector<std::string>* Lines = nullptr;  // list source (not owned)
  std::string StatementWord;                     // first word of the statement
  std::string Token;                             // current word
  std::string PrevToken;                         // word before it in the statement
  std::int32_t LineIndex = 0;                    // lines read (file) / current index (list)
  std::int32_t ScanPos = 0;                      // where the next word search starts
  std::string Line;                              // current line, comments removed
};

// Opens a file source; false when the file cannot be opened (no message).
bool OpenCMFFile(const std::string& fileName, TOpenCMFFile& r);
// Reads the given lines, which must outlive the reader and stay unchanged.
bool OpenCMFStrings(const std::vector<std::string>& lines, TOpenCMFFile& r);
void ResetCMFReader(TOpenCMFFile& r);
// more is false, and nothing changes, when the source is exhausted.
void ReadCMFLine(TOpenCMFFile& r, bool& more);
// ok is false at the end of the source.
void NextCMFToken(TOpenCMFFile& r, bool& ok);
// Moves to the first word of the next statement; ok false when the source ends first.
void NextCMFStatement(TOpenCMFFile& r, bool& ok);
// Closes a file source (true for a list).
bool CloseCMFFile(TOpenCMFFile& r);
// Lower-cases a keyword (cut to 40 characters) and expands its abbreviation.
void ExpandCMFKeyword(std::string& keyword);
// The next word at or after start, "=" and ";" being words of their own.
void GetCMFWord(const std::string& line, int start, std::string& word, int& next);

}  // namespace kx
