// Reading the fields of one text line from left to right, as the solution
// information files lay them out.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace kx {

// A whole optionally signed decimal integer within 32 bits ("+5" but not "++5").
inline bool ParseWholeInt32(std::string_view s, std::int32_t& v) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// IsBlank says which bytes separate free-format items: the files differ in that.
template <bool (*IsBlank)(char)>
class LineCursor {
 public:
  explicit LineCursor(std::string_view s) : s_(s) {}
  // The next n characters (fewer at the end of the line).
  std::string_view Take(std::size_t n) {
    std::string_view r = s_.substr(std::min(pos_, s_.size()), n);
    pos_ += r.size();
    return r;
  }
  // One character; past the end of the line a blank.
  char Char() { return pos_ < s_.size() ? s_[pos_++] : (++pos_, ' '); }
  // Free-format integer: blanks skipped, then the run up to the next blank,
  // which stays unread.
  bool Int(std::int32_t& v) {
    while (pos_ < s_.size() && IsBlank(s_[pos_])) ++pos_;
    const std::size_t start = pos_;
    while (pos_ < s_.size() && !IsBlank(s_[pos_])) ++pos_;
    return pos_ > start && ParseWholeInt32(s_.substr(start, pos_ - start), v);
  }
  std::string_view Rest() { return pos_ < s_.size() ? s_.substr(pos_) : std::string_view(); }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace kx
