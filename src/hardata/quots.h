// Quotations: a built-in list and, when present, the scrambled file
// "quots.mix" in the program's folder, from which a selection is sampled by
// the clock and searched in a window.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace kx {

inline constexpr const char* kQuoteFileName = "quots.mix";
inline constexpr std::size_t kMaxSelectedQuotes = 600;
inline constexpr std::size_t kMaxSearchQuotes = 6000;
inline constexpr std::size_t kMaxQuoteLength = 255;

// The built-in quotations ("~~" marks a line break).
const std::vector<std::string>& BuiltInQuotes();

// The self-inverse character substitution of quotation files: codes 32 to 123
// swap end for end; others (among them "|", "}" and "~") pass unchanged.
std::string ScrambleQuote(const std::string& line);
// Substitution undone, then every "~~" and every "||" becomes CR LF.
std::string UnscrambleQuote(const std::string& line);
// Writes quotation lines (plain text with "~~" or "||" breaks) scrambled, one
// per line, as a quotation file.
bool WriteQuoteFile(const std::string& file, const std::vector<std::string>& quotes, std::string& err);

// The clock and random source of loading and picking (tests give their own).
// random(n) gives 0 to n - 1.
void SetQuoteClock(std::function<std::time_t()> clock);
void SetQuoteRandom(std::function<int(int)> random);

// Loads the selection list: line n kept when n mod 10 equals the clock's
// second mod 10, up to 600 lines, kept scrambled. "[LoadQuotes]" on failure.
bool LoadQuotes(const std::string& file, std::string& err);
// Loads the search list: up to 6,000 lines, unscrambled, each cut to 255.
bool LoadAllQuotes(const std::string& file, std::string& err);
bool FreeQuotes(std::string& err);
bool FreeAllQuotes(std::string& err);
const std::vector<std::string>& SelectedQuotes();  // scrambled
const std::vector<std::string>& SearchQuotes();

// One quotation, line breaks as CR LF: from the selection list when one is
// loaded (indexed by clock and random), else from the built-in list.
void PickQuote(std::string& text);

// The search of the search window: the lines whose lower-cased form holds the
// (trimmed, lower-cased) text, at most 50, and the summary line.
struct QuoteSearchResult {
  std::string Text;  // the search text as shown back
  std::vector<std::string> Matches;
  std::string Summary;  // "" when the text was empty
};
QuoteSearchResult SearchQuoteList(const std::vector<std::string>& list, const std::string& text);

}  // namespace kx
