// Lintrop's tables as they arrive: tab-separated plain text (rows ended by
// CR LF, LF or CR) turned into a SimTab, appended under the charted table, and rows or
// columns deleted from it. Row 0 holds the category labels, column 0 the
// series names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hardata/mystrucs.h"

namespace kx {

struct SimTab;

inline constexpr std::int32_t kMaxPasteLines = 50000;
inline constexpr std::int32_t kMaxPasteIndex = 5000;  // a series name and 5000 values
inline constexpr std::size_t kMaxPasteCell = 255;

// Where a paste takes its text from: the clipboard in the window, a carried
// message text or a test's bytes. Fills buf (ended at the first zero byte) or
// assigns an error without a tag.
using ClipTextSource = std::function<bool(std::string& buf, std::string& err)>;

// The text of a plain-text block: "Clipboard is empty" for a block of no
// bytes; otherwise the bytes up to the first zero byte.
bool ClipBlockText(const char* data, std::size_t size, std::string& buf, std::string& err);
// A source that hands out the given bytes as a clipboard block.
ClipTextSource BytesSource(std::string bytes);

// lines gets slots 0..count, slot 0 empty; text may be absent (nullptr).
bool SplitIntoLines(const std::string* text, TPStrVec& lines, std::int32_t& count,
                    std::string& err);
// work holds slots 0..maxIndex; row must be nil on entry. n is the last index.
bool GetStringsFromLine(TPStrVec& work, std::int32_t maxIndex, const std::string* line,
                        std::string& err, std::int32_t& n, TPStrVec& row);
bool PasteLines(const ClipTextSource& src, TPStrVec& lines, std::int32_t& count,
                std::string& err);
bool PasteStringMatrix(const ClipTextSource& src, std::int32_t& lastRow, std::int32_t& lastCol,
                       TGuardVec<TPStrVec>& rows, std::string& err);
// t must be empty; a text without lines leaves it empty and succeeds.
bool PasteSimTab(const ClipTextSource& src, SimTab& t, std::string& err);

// The added table is consumed (left empty) on success.
bool AppendSimTabUnder(SimTab& base, SimTab& added, std::string& err);
// marks[i] set deletes row (column) i; slots past the end of marks are not
// marked. The delete dialog never marks slot 0, the labels.
bool DeleteSimTabRows(SimTab& t, const std::vector<bool>& marks, std::string& err);
bool DeleteSimTabCols(SimTab& t, const std::vector<bool>& marks, std::string& err);

}  // namespace kx
