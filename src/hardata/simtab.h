// String tables: the one displayable table of the suite (texts with a label
// row and column, optional totals and cell colours), the builders that make
// them from header data, and their text outputs.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "hardata/mystrucs.h"
#include "hardata/newdim.h"

namespace kx {

class TextFile;

// Flags word of the outputs: byte 0 with labels, byte 1 with totals, byte 2
// transposed.
inline constexpr std::int32_t kSimTabWithLabels = 0x000001;
inline constexpr std::int32_t kSimTabWithTotals = 0x000100;
inline constexpr std::int32_t kSimTabTransposed = 0x010000;

// Zero-filled (empty) until InitSimTab; emptied again by FreeSimTab.
struct SimTab {
  std::int32_t NRow = 0;      // last row; row 0 holds the column labels
  std::int32_t NCol = 0;      // last column; column 0 holds the row labels
  std::int32_t HeadRows = 0;
  std::int32_t HeadCols = 0;
  TLongIntArr ColChars;       // [0..NCol] longest text in characters
  TLongIntArr ColWidths;      // [0..NCol] widest text in average letters
  TGuardVec<TPStrVec> Contents;  // [0..NRow] rows of [0..NCol]; nil when empty
  std::int32_t FirstDataRow = 0;
  std::int32_t LastDataRow = 0;
  std::int32_t FirstDataCol = 0;
  std::int32_t LastDataCol = 0;
  // [0..NRow][0..NCol] words 0xBBGGRR00 (0 = no colour), or marks 1/0 in
  // the simple table; nil when the table has no colours.
  TArr2<std::uint32_t> CellColours;
  bool LeftAlign = false;
};

// Relative width of each character code; 100 is an average letter.
extern std::array<float, 256> CharWidths;
// Scales CharWidths so that the mean over the codes 65..122 is 100. A table
// whose mean is not positive is left alone.
void NormaliseCharWidths();

// True when the table holds no contents.
inline bool SimTabIsEmpty(const SimTab& t) { return t.Contents.IsNil(); }
// The text of a cell; empty for a missing row or a cell outside the table.
const std::string& SimTabCell(const SimTab& t, std::int32_t row, std::int32_t col);

// ---- the record -------------------------------------------------------------

bool InitSimTab(SimTab& t, std::int32_t nrow, std::int32_t ncol, std::int32_t headRows,
                std::int32_t headCols, std::string& err);
bool FreeSimTab(SimTab& t, std::string& err);
bool SetSimTabString(SimTab& t, std::int32_t row, std::int32_t col, const std::string& text,
                     std::string& err);
bool SetSimTabReal(SimTab& t, std::int32_t row, std::int32_t col, double value,
                   std::int32_t decimals, std::string& err);
bool SetSimTabInt(SimTab& t, std::int32_t row, std::int32_t col, std::int64_t value,
                  std::string& err);

// Cell text of a real: 0..6 decimals, 7 exponential in 15 characters, 8
// about three significant digits, higher codes 3 decimals (negative codes 0);
// the decimal separator in force applies.
std::string FormatTableReal(std::int32_t decimals, double value);
// The same for a figure held in double, a total above all: its digits as far
// as a double holds them (fifteen), never a single's shorter form, unless its
// whole part is longer than that: it then shows eight significant digits,
// as many as the values' texts, rounded from the double itself.
std::string FormatTableSum(std::int32_t decimals, double value);
// A table cell: a stored single's text when `single`, else a figure's.
std::string FormatTableCell(std::int32_t decimals, double value, bool single);
// The simple tables' form: the code is the number of decimals (0 when negative).
std::string FormatTableRealFixed(std::int32_t decimals, double value);

// colvec must be nil; receives [0..NRow] of the column.
bool GetSimTabColumn(const SimTab& t, std::int32_t col, TPStrVec& colvec, std::string& err);
// newT receives the transposed table (without colours); newT may be t itself.
bool MakeTransposedSimTab(const SimTab& t, SimTab& newT, std::string& err);
// Computes ColChars and ColWidths; an empty table is left alone.
bool SetUpSimTab(SimTab& t, std::string& err);
void GetSimTabRange(const SimTab& t, std::int32_t flags, std::int32_t& firstRow,
                    std::int32_t& lastRow, std::int32_t& firstCol, std::int32_t& lastCol);
bool SimTabLength(const SimTab& t, std::int32_t flags, std::int64_t& length, std::string& err);
// Next cell after (row, col), cycling, whose text contains text (A-Z folded);
// on success row and col point at it, otherwise they are unchanged.
bool SearchSimTab(const SimTab& t, const std::string& text, std::int32_t& row,
                  std::int32_t& col);

// ---- builders ---------------------------------------------------------------

// Options of the sparse view; the defaults are the viewer's.
struct TSparseTableOptions {
  bool SortByAbsVal = false;
  std::int32_t MaxEntries = 5;   // no limit when 0 or not below NCol
  double MinEntryPct = 1.0;      // 0..100
  bool IncludeRest = true;
  bool IncludeTotal = true;
};

// Share matrix [1..NRow+1][1..NCol+1] with the totals; ShowMode 0..3.
bool SetUpShowMat(const TMat2& mat, std::int32_t nrow, std::int32_t ncol, TDoubleArr2& showMat,
                  TDoubleArr& colTotals, TDoubleArr& rowTotals, double& grandTotal,
                  bool zeroShares, std::int32_t showMode, bool transposed, std::string& err);
// Labels [0..count+1]; entry count+1 is "Total".
bool MakeLocalLab(std::int32_t count, const TPStrVec& labels, TPStrVec& lab, bool numbersOnly,
                  bool numberLabels, std::string& err);

bool MakeR2Table(SimTab& t, const TMat2& mat, std::int32_t nrow, std::int32_t ncol,
                 std::int32_t decimals, const TPStrVec& rowLabels, const TPStrVec& colLabels,
                 bool zeroShares, std::int32_t showMode, bool transposed, bool numbersOnly,
                 bool colour, bool numberLabels, std::string& err);
bool MakeLevelsPlusSharesR2Table(SimTab& t, const TMat2& mat, std::int32_t nrow,
                                 std::int32_t ncol, std::int32_t decimals,
                                 const TPStrVec& rowLabels, const TPStrVec& colLabels,
                                 bool zeroShares, std::int32_t showMode, bool transposed,
                                 bool numbersOnly, bool colour, bool numberLabels,
                                 std::string& err);
bool MakeSparseRealTable(SimTab& t, const TMat2& mat, std::int32_t nrow, std::int32_t ncol,
                         std::int32_t decimals, const TPStrVec& rowLabels,
                         const TPStrVec& colLabels, bool zeroShares, std::int32_t showMode,
                         const TSparseTableOptions& opts, bool transposed, bool numbersOnly,
                         bool numberLabels, std::string& err);
bool MakeIntMatTable(SimTab& t, const TIntMat2& mat, std::int32_t nrow, std::int32_t ncol,
                     std::string& err);
// strings [1..n].
bool MakeStringsTable(SimTab& t, const TPStrVec& strings, std::int32_t n, std::string& err);
// Marks (may be nil) are indexed like the values; a nil matrix shows "n.a.".
bool MakeSimpleR2Table(SimTab& t, const TMat2& mat, const std::string& corner,
                       std::int32_t nrow, std::int32_t ncol, std::int32_t decimals,
                       const TPStrVec& rowLabels, const TPStrVec& colLabels,
                       const TBoolMat2& marks, bool transposed, std::string& err);

// Colour word of a cell whose level is x times its independent spread.
std::uint32_t ShadeColour(double x);

// ---- outputs ----------------------------------------------------------------

// Appends one CSV cell and its separator, quoted (inner quotes doubled) when it
// holds the separator, a comma, a double quote or a line break.
void AppendCsvCell(std::string& line, const std::string& cell, char sep);
// Cells are written as AppendCsvCell gives them; every line ends with the
// separator and CR LF.
bool WriteSimTabAsCSV(const SimTab& t, std::int32_t flags, TextFile& f, std::string& err);
// The file is closed also after a failure.
bool SaveSimTabAsCSV(const SimTab& t, std::int32_t flags, const std::string& fileName,
                     std::string& err);
bool WriteSimTabAsText(const SimTab& t, TextFile& f, std::int32_t linesPerPage,
                       std::int32_t charsPerLine, const std::string& heading,
                       const std::string& title, std::string& err);
// The clipboard texts, without the terminating NUL that their counts include.
bool SimTabAsTabText(const SimTab& t, std::int32_t flags, std::string& text, std::string& err);
bool SimTabRowAsTabText(const SimTab& t, std::int32_t row, std::int32_t flags, std::string& text,
                        std::string& err);
bool SimTabColAsTabText(const SimTab& t, std::int32_t col, std::int32_t flags, std::string& text,
                        std::string& err);

}  // namespace kx
