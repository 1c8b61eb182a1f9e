// Small text helpers shared by the engine's units.
#pragma once

#include <cstdint>
#include <string>

namespace kx::an {

// Changes ASCII letters alone, by the fixed distance of 32 between the cases ('a' is 97, 'A' is
// 65); accented bytes pass unchanged.
inline std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}
inline std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}
inline bool SameText(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }
inline std::string I2S(std::int64_t v) { return std::to_string(v); }
// Counts bytes: a text of n or fewer comes back whole.
inline std::string Cut(const std::string& s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }

}  // namespace kx::an
