// Small string routines shared by the command-file reader, the solution-method
// dialog and the front end's pages. Positions are 1-based.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

// The next word at or after start (words are separated by blanks and tabs).
// next is the position of the separator ending the word, or length + 1. No
// word: word empty, next = length + 1 (also for a start outside the line).
void GetNextWord(const std::string& line, int start, std::string& word, int& next);

// Equal once all blanks are deleted from both and both are upper-cased.
bool SameIgnoringBlanksAndCase(const std::string& a, const std::string& b);

// Deletes every blank.
void DeleteSpaces(std::string& s);

// True with the 1-based position of the first occurrence. Positions are held in
// 8 bits: an occurrence starting beyond 255 counts as not found (pos 0).
bool FindPos8(const std::string& sought, const std::string& text, std::uint8_t& pos);

// The common logarithm as the front end has always shown it: ln(x) * 0.43429.
double Log10(double x);

}  // namespace kx
