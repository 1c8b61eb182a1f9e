// Finding a console message in what the console programs showed or logged,
// wherever their formatter wrapped it: a message line longer than the width
// goes on over more lines, so where it breaks depends on how long the names in
// it are, and they are as long as the folder the test runs in is deep.
//
// Only the formatter's own wrapping is undone. It writes each piece of a line
// with its trailing blanks dropped, and starts the next one on a line of its
// own (after the terminal's one leading blank); it breaks a message line only
// where the line and what follows do not fit in the width. So a break in the
// output counts as a wrap only where the line before it and the line after it
// together are longer than the width, or, where a break mark cut the line
// first and what followed the mark went on alone, the next pair of lines or
// the pair after that is; every other line break, and every character, must
// be there as the expected text has it. Lines the formatter marks as comments
// ("!") are not joined.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace kx::testutil {

// How the formatter lays out lines for one kind of destination.
struct ConsoleLines {
  std::size_t width;  // characters of text a line holds
  bool lead;          // each line written with one leading blank
};
// The terminal and the log.
inline constexpr ConsoleLines kTerminalLines{79, true};
// A file unit of the default width, written as it is.
inline constexpr ConsoleLines kUnitLines{80, false};

namespace wrapped_detail {

class Matcher {
 public:
  Matcher(std::string_view out, std::string_view text, ConsoleLines lines) : out_(out), text_(text), lines_(lines) {}

  // Whether text matches out from position j on (to the end of out when whole).
  bool From(std::size_t j, bool whole) {
    whole_ = whole;
    failed_.clear();
    return Match(0, j);
  }

 private:
  std::size_t Lead() const { return lines_.lead ? 1 : 0; }
  // Length of the text of the line that starts at b (after its leading blank).
  std::size_t LineFrom(std::size_t b) const {
    const std::size_t e = out_.find('\n', b);
    const std::size_t end = e == std::string_view::npos ? out_.size() : e;
    return end - std::min(end, b + Lead());
  }
  // Length of the text of the line that ends at the line feed at j.
  std::size_t LineTo(std::size_t j) const {
    const std::size_t nl = j == 0 ? std::string_view::npos : out_.rfind('\n', j - 1);
    const std::size_t b = nl == std::string_view::npos ? 0 : nl + 1;
    return j - std::min(j, b + Lead());
  }
  // Whether the line feed at j can be the formatter's wrap, with dropped
  // trailing blanks before it.
  bool Wraps(std::size_t j, std::size_t dropped) const {
    if (out_[j] != '\n') return false;
    const std::size_t next = j + 1;
    if (lines_.lead && (next >= out_.size() || out_[next] != ' ')) return false;
    const std::size_t after = LineFrom(next);
    if (after == 0 || LineTo(j) == 0) return false;
    if (out_[next + Lead()] == '!') return false;
    if (LineTo(j) + dropped + after > lines_.width) return true;
    // A break mark cut the line, and what followed the mark went on alone
    // because the piece after it did not fit either: on the next line, or,
    // when that piece was longer than a line, cut over the ones after.
    const std::size_t nl = out_.find('\n', next);
    if (nl == std::string_view::npos) return false;
    if (Long(nl)) return true;
    const std::size_t nl2 = out_.find('\n', nl + 1);
    return nl2 != std::string_view::npos && Long(nl2);
  }
  // Whether the lines on either side of the line feed at j are longer than
  // a line together.
  bool Long(std::size_t j) const {
    return j + 1 < out_.size() && LineTo(j) + LineFrom(j + 1) > lines_.width;
  }
  bool Match(std::size_t i, std::size_t j) {
    if (i == text_.size()) return !whole_ || j == out_.size();
    if (failed_.count({i, j})) return false;
    if (j < out_.size() && text_[i] == out_[j] && Match(i + 1, j + 1)) return true;
    if (j < out_.size() && text_[i] != '\n') {
      // Trailing blanks the writer dropped at the end of a wrapped piece.
      for (std::size_t d = 0; i + d <= text_.size(); ++d) {
        if (d > 0 && text_[i + d - 1] != ' ') break;
        if (i + d < text_.size() && Wraps(j, d) && Match(i + d, j + 1 + Lead())) return true;
      }
    }
    failed_.insert({i, j});
    return false;
  }

  std::string_view out_, text_;
  ConsoleLines lines_;
  bool whole_ = false;
  std::set<std::pair<std::size_t, std::size_t>> failed_;
};

}  // namespace wrapped_detail

// Whether out holds text, with the formatter's wrapping undone.
inline bool HasWrapped(std::string_view out, std::string_view text, ConsoleLines lines = kTerminalLines) {
  if (text.empty()) return true;
  wrapped_detail::Matcher m(out, text, lines);
  for (std::size_t j = 0; j < out.size(); ++j)
    if (out[j] == text[0] && m.From(j, false)) return true;
  return false;
}

// Whether out is text and nothing else, with the formatter's wrapping undone.
inline bool IsWrapped(std::string_view out, std::string_view text, ConsoleLines lines = kTerminalLines) {
  wrapped_detail::Matcher m(out, text, lines);
  return m.From(0, true);
}

}  // namespace kx::testutil
