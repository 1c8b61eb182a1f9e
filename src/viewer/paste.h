// Tables pasted as text: lines cut at CR LF, LF or CR, cells at HT, read as single
// precision numbers or as strings, with messages that say where the text is
// wrong. Only GetClipboardText (paste_gui.h) touches the clipboard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hardata/newdim.h"

namespace kx {

// A string table: rows from 0, each a vector of cells from 0.
using TStringMatrix = std::vector<std::vector<std::string>>;

// Lines 1..n as lines[0..n-1]; empty lines at the end are dropped, empty
// lines in the middle stay.
void SplitIntoLines(const std::string& text, std::vector<std::string>& lines);
// The cells of a line; every piece between HTs is a cell, also an empty one.
std::vector<std::string> SplitCells(const std::string& line);
// False when the text is not a number: leading sign, digits, one point and
// an optional exponent only, within single precision.
bool CellToSingle(const std::string& cell, float& value);
bool ParseNumberRow(const std::string& line, std::vector<float>& values, std::int32_t& cols,
                    std::string& err);
// Each cell cut to 255 characters; lastCol is the last index (count - 1).
bool GetStringsFromLine(const std::string& line, std::vector<std::string>& cells,
                        std::int32_t& lastCol, std::string& err);
// The text as a number table (no lines: 0 x 0 and success).
bool PasteRealMatrix(const std::string& text, TMat2& mat, std::int32_t& rows, std::int32_t& cols,
                     std::string& err);
// The text as a string table; an empty text gives -1 and -1.
bool PasteStringMatrix(const std::string& text, std::int32_t& lastRow, std::int32_t& lastCol,
                       TStringMatrix& table, std::string& err);

// The text of cell (row, col), both from 1, as the clipboard holds it; empty
// when there is no such cell.
std::string PastedCellText(const std::string& text, std::int32_t row, std::int32_t col);

// The integer a pasted value becomes: the nearest, a half to the even one;
// false outside the 32-bit range.
bool RoundPastedInteger(float value, std::int32_t& out);

}  // namespace kx
