// Small text helpers that every layer uses: trimming and ASCII case.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// Drops leading and trailing blanks and control characters (every byte <= ' ').
std::string Trim(std::string_view s);
// Drops leading and trailing blanks (' ') only.
std::string TrimBlanks(std::string_view s);
// Drops trailing blanks (' ') only.
std::string TrimRightBlanks(std::string_view s);
// Drops trailing blanks and control characters (every byte <= ' ').
std::string TrimRight(std::string_view s);
// Drops leading and trailing ' ', '\t', '\r' and '\n' only: other control bytes stay.
std::string TrimWhitespace(std::string_view s);

// Case of the ASCII letters only: texts are bytes, other bytes stay as they are.
std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);

}  // namespace kx
