/*
 * Works on text as plain bytes, independent of the locale. The trimmers move indexes inwards over
 * the view and copy what remains, differing in which bytes they drop and at which ends. The case
 * helpers change one byte at a time, so lengths never change. CutUtf8 leaves the choice of its cut
 * to Utf8CutPoint, and SplitTextLines fills the caller's vector.
 */
#include "platform/textutil.h"

namespace kx {

namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 letters
// would be trimmed away.
bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char TextutilLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsSpaceOrControl(s[b])) ++b;
  while (e > b && IsSpaceOrControl(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimRightBlanks(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return std::string(s.substr(0, e));
}

std::string TrimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && IsSpaceOrControl(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string TrimWhitespace(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsWhitespace(s[b])) ++b;
  while (e > b && IsWhitespace(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = TextutilLowerChar(c);
  return r;
}

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpperChar(c);
  return r;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  // The loop indexes b by a's length, so unequal lengths must leave here.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (TextutilLowerChar(a[i]) != TextutilLowerChar(b[i])) return false;
  return true;
}

std::size_t Utf8CutPoint(std::string_view text, std::size_t at, std::size_t floor) {
  if (at >= text.size()) return text.size();
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Steps back over continuation bytes to the lead byte, at most four bytes, the longest UTF-8
  // sequence. Stopping at floor keeps the result from falling below it.
  for (std::size_t j = at, back = 0; j > floor && back < 4; ++back) {
    --j;
    const unsigned char b = byte(j);
    if ((b & 0xC0) == 0x80) continue;
    const std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
    // A sequence that ends at or before the cut is not parted by it. For "a" and the bytes E2 82
    // AC with at 3, the lead is at 1 and 1 + 3 > 3, so the cut moves to 1.
    bool whole = n > 1 && j + n <= text.size() && j + n > at;
    for (std::size_t k = j + 1; whole && k < j + n; ++k) whole = (byte(k) & 0xC0) == 0x80;
    return whole ? j : at;
  }
  return at;
}

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
  return std::string(text.substr(0, Utf8CutPoint(text, maxBytes)));
}

bool SplitTextLines(std::string_view text, std::vector<std::string>& lines, std::size_t maxLines) {
  lines.clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Tested only while text is left, so exactly maxLines lines still pass: "a\nb\n" succeeds with
    // 2 and fails with 1.
    if (lines.size() == maxLines) {
      lines.clear();
      return false;
    }
    // a plain scan: find_first_of tests each byte against the set in turn
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    if (end == text.size()) {
      lines.emplace_back(text.substr(pos));
      break;
    }
    lines.emplace_back(text.substr(pos, end - pos));
    // CR LF is stepped over as one line end; taken singly it would add an empty line. "a\r\n\nb"
    // gives "a", "" and "b".
    pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return true;
}

std::string FirstControlCharName(std::string_view text) {
  // Indexed by the byte's code, so the order must stay: 27 finds "ESC".
  static constexpr const char* kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                             "BS",  "TAB", "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                             "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                             "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  for (const char ch : text) {
    // Unsigned, as a negative char from UTF-8 text would pass the test below and index before the
    // table.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32) return std::string(kNames[c]) + " (code " + std::to_string(c) + ")";
    if (c == 127) return "DEL (code 127)";
  }
  return {};
}

}  // namespace kx
