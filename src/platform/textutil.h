// Small text helpers that every layer uses: trimming and ASCII case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// Where text may be cut at or before at without parting a UTF-8 character: at
// itself, or the start of a whole UTF-8 sequence that begins before at and
// ends after it. Bytes of no such sequence (Latin-1 text) are characters of
// their own. Never below floor.
std::size_t Utf8CutPoint(std::string_view text, std::size_t at, std::size_t floor = 0);
// text cut to at most maxBytes bytes, at such a point.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

// The lines of a pasted or read text into lines, each line ended by CR LF, LF
// or a lone CR (texts come from Windows, Linux and old Macs alike); the empty
// rest after the last line end is no line. False, lines left empty, when
// there are more than maxLines, found before the rest is read.
bool SplitTextLines(std::string_view text, std::vector<std::string>& lines,
                    std::size_t maxLines = static_cast<std::size_t>(-1));

// The first control character of text (a byte below 32, or 127), which no
// label may hold (an XML file, as a saved picture is, cannot carry one),
// named for a message: "ESC (code 27)"; "" when text holds none.
std::string FirstControlCharName(std::string_view text);

}  // namespace kx
