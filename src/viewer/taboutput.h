// The outputs of a shown table (clipboard text, CSV, paged text, search),
// read cell by cell through its access so that a large real slice never
// becomes one string per value.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hardata/simtabform.h"
#include "viewer/orvane1.h"

namespace kx {

class TextFile;

// The flags word of the string-table outputs.
std::int32_t ExportFlags(const TExportOpts& o);
// The Export menu's options item.
std::string CopyOptionsCaption(const TExportOpts& o);

// Every cell followed by the separator (";" under a decimal comma, else ","),
// each line ended by CR LF.
bool WriteTableAsCSV(const TTableAccess& t, std::int32_t flags, TextFile& f, std::string& err);
bool SaveTableAsCSV(const TTableAccess& t, std::int32_t flags, const std::string& fileName,
                    std::string& err);

// Paged text of the whole table: fixed-width columns in strips that fit
// charsPerLine (at most 30) and pages that fit linesPerPage. Each line goes
// to put; newPage is true for the first line of every page after the first.
using TLineSink = std::function<bool(std::string_view line, bool newPage)>;
bool WriteTableAsText(const TTableAccess& t, std::int32_t linesPerPage,
                      std::int32_t charsPerLine, const std::string& heading,
                      const std::string& title, const TLineSink& put, std::string& err);
// The same into a text file: a form feed before every page after the first.
bool WriteTableAsText(const TTableAccess& t, TextFile& f, std::int32_t linesPerPage,
                      std::int32_t charsPerLine, const std::string& heading,
                      const std::string& title, std::string& err);

// One table row or column as tab text; cells of the options' range, joined
// by tabs (or by line ends where the options transpose).
bool TableRowAsTabText(const TTableAccess& t, std::int32_t row, std::int32_t flags,
                       std::string& text, std::string& err);
bool TableColAsTabText(const TTableAccess& t, std::int32_t col, std::int32_t flags,
                       std::string& text, std::string& err);

// The next cell after (row, col), cycling through the table, whose text
// contains text (A-Z folded); row and col are unchanged when none does.
bool SearchTable(const TTableAccess& t, const std::string& text, std::int32_t& row,
                 std::int32_t& col);

// The decimals code a batch format text asks for ("0".."6", "sci" 7,
// "flex" 8); -1 for any other text.
int NDecOfFormatText(const std::string& format);

}  // namespace kx
