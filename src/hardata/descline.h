// A counted block of up to 100 description lines read from a text file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kx {

class TextFile;

inline constexpr int32_t MaxDescLines = 100;

struct TDesclines {
    int32_t Count = 0;
    // Lines[1..Count] are meaningful; slot 0 is never used.
    std::array<std::string, MaxDescLines + 1> Lines;
};

// Empties every line and sets Count to 0.
void FreeDescLines(TDesclines& d);
// Appends a line when fewer than 100 are held; otherwise the line is dropped.
void AddDescLine(TDesclines& d, const std::string& line);
// Reads a count line and then that many lines, keeping at most 100 (the rest stay in the
// file). Errors: "cannot read NDescLine", "NumToRead<0", "Unexpected end of file", each
// followed by "[ReadDescNLinesUnKnown]".
bool ReadDescNLinesUnKnown(TextFile& f, TDesclines& d, std::string& err);

}  // namespace kx
