#include "foundations/strutil.h"

#include "platform/textutil.h"
#include <algorithm>
#include <cmath>

namespace kx {

namespace {
bool IsSep(char c) { return c == ' ' || c == '\t'; }
}  // namespace

void GetNextWord(const std::string& line, int start, std::string& word, int& next) {
  const int len = static_cast<int>(line.size());
  word.clear();
  next = len + 1;
  if (start < 1 || start > len) return;
  int i = start;
  while (i <= len && IsSep(line[i - 1])) ++i;
  if (i > len) return;
  int j = i;
  while (j <= len && !IsSep(line[j - 1])) ++j;
  word = line.substr(i - 1, j - i);
  next = j;  // the separator's position, or len + 1
}

bool SameIgnoringBlanksAndCase(const std::string& a, const std::string& b) {
  std::string x = a, y = b;
  DeleteSpaces(x);
  DeleteSpaces(y);
  return SameTextAscii(x, y);
}

void DeleteSpaces(std::string& s) {
  // Every blank goes, wherever it stands: an 8-bit position search would stop
  // short of (or loop on) blanks past position 255.
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
}

bool FindPos8(const std::string& sought, const std::string& text, std::uint8_t& pos) {
  pos = 0;
  if (sought.empty()) return false;
  const auto p = text.find(sought);
  if (p == std::string::npos || p + 1 > 255) return false;
  pos = static_cast<std::uint8_t>(p + 1);
  return true;
}

double Log10(double x) { return std::log(x) * 0.43429; }

}  // namespace kx
