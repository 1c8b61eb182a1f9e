// The search settings that the find and replace dialogs share with the
// editor's repeat search: the last text, the options and the histories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

inline constexpr uint32_t kSearchCase = 16;
inline constexpr uint32_t kSearchWholeWords = 64;
inline constexpr uint32_t kSearchBackwards = 128;
inline constexpr uint32_t kSearchAlways = 8;  // added whenever the flags are stored
inline constexpr std::size_t kHistoryMax = 20;

inline constexpr const char* kFindHistory = "[FindHistory]";
inline constexpr const char* kReplaceHistory = "[ReplaceHistory]";

class TEdPersistent {
 public:
  // Ini-layout lines: a section header, its entries, an empty line.
  std::vector<std::string> Lines;
  uint32_t SearchFlags = kSearchAlways;
  // The texts (this one and the histories') as typed, in UTF-8: a search may
  // hold characters that the file being searched cannot.
  std::string SearchText;

  // The non-empty lines after the header up to the first empty line, at most 20.
  std::vector<std::string> ReadHistory(const std::string& header) const;
  // Replaces the section by the first 20 entries that are not empty.
  void WriteHistory(const std::string& header, const std::vector<std::string>& entries);
};

}  // namespace kx
