/*
 * Turns tab-separated clipboard text into single cells, a matrix of floats or a matrix of strings.
 * Text is cut into lines, then into cells at tabs, and cells meant as numbers are converted one by
 * one. The two matrix readers take the width of the first row as the rule and refuse text in which
 * another row differs. They empty their results first and fill them after the last row has passed,
 * so a failure leaves no partial matrix. No state is kept between calls.
 */
#include "viewer/paste.h"

#include <cfloat>
#include <charconv>
#include <cmath>

#include "hardata/commapnt.h"
#include "platform/textutil.h"

namespace kx {

// Empty lines are dropped at the end but kept in between, where they count as rows: the lines "1",
// "", "2", "" become "1", "", "2".
void SplitIntoLines(const std::string& text, std::vector<std::string>& lines) {
  SplitTextLines(text, lines);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
}

// A line with n tabs gives n + 1 cells, so an empty line gives one empty cell and a tab at the end
// adds an empty one.
std::vector<std::string> SplitCells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t from = 0;
  for (;;) {
    const std::size_t p = line.find('\t', from);
    if (p == std::string::npos) {
      cells.push_back(line.substr(from));
      return cells;
    }
    cells.push_back(line.substr(from, p - from));
    from = p + 1;
  }
}

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// [+-] digits [. digits] [(e|E) [+-] digits], with digits on one side of the point.
bool NumberSyntax(const std::string& s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && Digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && Digit(s[i])) ++i, ++digits;
  }
  // The count covers both sides of the point, so "5." and ".5" pass while a lone "+" fails.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && Digit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

}  // namespace

// A blank cell is a valid 0. On failure value is 0 as well, so the result has to be tested.
bool CellToSingle(const std::string& cell, float& value) {
  value = 0;
  std::string s = cell;
  s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
  if (DecimalSeparator() == ',') {
    // Just the first comma becomes a point, so "1,2,3" turns into "1.2,3" and fails the syntax
    // test. With a decimal point, commas are dropped instead: "1,234.5" reads as 1234.5.
    const auto p = s.find(',');
    if (p != std::string::npos) s[p] = '.';
  } else {
    std::erase(s, ',');
  }
  const auto e = s.find_last_not_of(' ');
  s.erase(e == std::string::npos ? 0 : e + 1);
  if (s.empty()) return true;
  if (s.back() == '.') s += '0';
  const char c0 = s[0];
  if (!(Digit(c0) || c0 == '+' || c0 == '-' || c0 == '.')) return false;
  if (!NumberSyntax(s)) return false;
  // std::from_chars accepts a leading minus but no plus, so a plus is stepped over. It ignores the
  // locale and expects a point.
  const char* b = s.data() + (s[0] == '+' ? 1 : 0);
  double d = 0;
  const auto r = std::from_chars(b, s.data() + s.size(), d);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  // Reading as double lets a number too large for a float be refused: 1e39 fails here instead of
  // becoming infinity.
  if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) return false;
  value = static_cast<float>(d);
  return true;
}

bool ParseNumberRow(const std::string& line, std::vector<float>& values, std::int32_t& cols,
                    std::string& err) {
  const std::vector<std::string> cells = SplitCells(line);
  values.assign(cells.size(), 0.0f);
  cols = static_cast<std::int32_t>(cells.size());
  for (std::size_t j = 0; j < cells.size(); ++j)
    if (!CellToSingle(cells[j], values[j])) {
      err = "Expected number in col " + std::to_string(j + 1) + ", found: \"" + cells[j] + "\"";
      values.clear();
      cols = 0;
      return false;
    }
  return true;
}

// lastCol is the index of the last cell, so three cells give 2. Cells are cut to 255 bytes.
bool GetStringsFromLine(const std::string& line, std::vector<std::string>& cells,
                        std::int32_t& lastCol, std::string& /*err*/) {
  cells = SplitCells(line);
  for (auto& c : cells)
    if (c.size() > 255) c.resize(255);
  lastCol = static_cast<std::int32_t>(cells.size()) - 1;
  return true;
}

// Row and column count from 1. A place outside the text gives an empty string, just as an empty
// cell does.
std::string PastedCellText(const std::string& text, std::int32_t row, std::int32_t col) {
  std::vector<std::string> lines;
  SplitIntoLines(text, lines);
  if (row < 1 || col < 1 || static_cast<std::size_t>(row) > lines.size()) return {};
  std::vector<std::string> cells = SplitCells(lines[static_cast<std::size_t>(row - 1)]);
  if (static_cast<std::size_t>(col) > cells.size()) return {};
  return std::move(cells[static_cast<std::size_t>(col - 1)]);
}

bool PasteRealMatrix(const std::string& text, TMat2& mat, std::int32_t& rows, std::int32_t& cols,
                     std::string& err) {
  mat.Reset();
  rows = cols = 0;
  std::vector<std::string> lines;
  SplitIntoLines(text, lines);
  // Empty text succeeds with 0 rows, and the matrix stays reset and is not marked as held.
  if (lines.empty()) return true;
  std::vector<std::vector<float>> vals(lines.size());
  std::int32_t first = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::int32_t n = 0;
    std::string rowErr;
    if (!ParseNumberRow(lines[i], vals[i], n, rowErr)) {
      err = "At row " + std::to_string(i + 1) + ": " + rowErr;
      return false;
    }
    if (i == 0) {
      first = n;
    } else if (n != first) {
      err = "row 1 has " + std::to_string(first) + " numbers\r\nbut row " + std::to_string(i + 1) +
            " has " + std::to_string(n) + " numbers";
      return false;
    }
  }
  rows = static_cast<std::int32_t>(lines.size());
  cols = first;
  mat.Rows() = std::move(vals);
  mat.SetHeld(true);
  return true;
}

bool PasteStringMatrix(const std::string& text, std::int32_t& lastRow, std::int32_t& lastCol,
                       TStringMatrix& table, std::string& err) {
  table.clear();
  // These are last indices, not counts, so -1 means empty; the messages below add 1.
  lastRow = lastCol = -1;
  std::vector<std::string> lines;
  SplitIntoLines(text, lines);
  TStringMatrix t(lines.size());
  std::int32_t first = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::int32_t last = 0;
    if (!GetStringsFromLine(lines[i], t[i], last, err)) {
      err += "[PasteStringMatrix]";
      return false;
    }
    if (i == 0) {
      first = last;
    } else if (last != first) {
      err = "row 1 has " + std::to_string(first + 1) + " strings\r\nbut row " +
            std::to_string(i + 1) + " has " + std::to_string(last + 1) + " strings" +
            "[PasteStringMatrix]";
      return false;
    }
  }
  table = std::move(t);
  lastRow = static_cast<std::int32_t>(table.size()) - 1;
  lastCol = first;
  return true;
}

bool RoundPastedInteger(float value, std::int32_t& out) {
  const double r = std::nearbyint(static_cast<double>(value));  // ties to even
  // Written as a negated test so that NaN, which fails every comparison, is refused too. out is
  // then left unchanged.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
  out = static_cast<std::int32_t>(r);
  return true;
}

}  // namespace kx
