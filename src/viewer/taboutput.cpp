/*
 * Writes a table as CSV, as paged text or as a single tabbed line, and searches it, fetching one
 * cell at a time through TTableAccess. The flags word is turned into a cell range by RangeOf,
 * which the CSV and single-line outputs share; paged text and search cover the whole table from
 * row and column 0. The paged writer measures the columns, cuts them into strips and sends
 * finished lines to a sink, so the text file version only adds form feeds and file errors.
 */
#include "viewer/taboutput.h"

#include <algorithm>
#include <vector>

#include "foundations/txtfile.h"
#include "hardata/commapnt.h"
#include "hardata/rdkaltxt.h"
#include "hardata/simtab.h"
#include "platform/textutil.h"

namespace kx {

namespace {

// The cells an output takes, in the output's own rows and columns.
struct TRange {
  bool tr = false;
  // Both ends are inclusive, so the defaults describe an empty range.
  std::int32_t r0 = 0, r1 = -1, c0 = 0, c1 = -1;
};

// Starts from the data cells and widens: a bit in the low byte moves the start to the labels at 0,
// a bit in the next byte moves the end to the table's last row and column. With data rows 1..3 and
// columns 1..5, a transposed output has rows 1..5 and columns 1..3.
TRange RangeOf(const TTableAccess& t, std::int32_t flags) {
  TRange g;
  g.tr = (flags & kSimTabTransposed) != 0;
  g.r0 = g.tr ? t.FirstDataCol() : t.FirstDataRow();
  g.c0 = g.tr ? t.FirstDataRow() : t.FirstDataCol();
  g.r1 = g.tr ? t.LastDataCol() : t.LastDataRow();
  g.c1 = g.tr ? t.LastDataRow() : t.LastDataCol();
  if ((flags & 0xFF) != 0) g.r0 = g.c0 = 0;
  if ((flags & 0xFF00) != 0) {
    g.r1 = g.tr ? t.NCol() : t.NRow();
    g.c1 = g.tr ? t.NRow() : t.NCol();
  }
  return g;
}

std::string CellOf(const TTableAccess& t, const TRange& g, std::int32_t r, std::int32_t c) {
  return g.tr ? t.Cell(c, r) : t.Cell(r, c);
}

// A comma is quoted under either separator, as the string-table writer does.
bool Empty(const TTableAccess& t) { return t.NRow() < 0 || t.NCol() < 0; }

}  // namespace

std::int32_t ExportFlags(const TExportOpts& o) {
  std::int32_t f = 0;
  if (o.Labels) f |= kSimTabWithLabels;
  if (o.Totals) f |= kSimTabWithTotals;
  if (o.Transposed) f |= kSimTabTransposed;
  return f;
}

std::string CopyOptionsCaption(const TExportOpts& o) {
  std::string s = "&Options (";
  s += o.Labels ? "labels" : "no labels";
  s += o.Totals ? ", totals" : ", no totals";
  if (o.Transposed) s += ", tranposed";
  return s + ")";
}

bool WriteTableAsCSV(const TTableAccess& t, std::int32_t flags, TextFile& f, std::string& err) {
  if (Empty(t)) {
    err = "Contents=nil";
    return false;
  }
  const char sep = DecimalSeparator() == ',' ? ';' : ',';
  const TRange g = RangeOf(t, flags);
  std::string line;
  for (std::int32_t r = g.r0; r <= g.r1; ++r) {
    line.clear();
    for (std::int32_t c = g.c0; c <= g.c1; ++c) {
      AppendCsvCell(line, CellOf(t, g, r, c), sep);
    }
    line += "\r\n";
    if (!f.Write(line)) {
      err = f.WriteFailure();
      return false;
    }
  }
  return true;
}

bool SaveTableAsCSV(const TTableAccess& t, std::int32_t flags, const std::string& fileName,
                    std::string& err) {
  if (Empty(t)) {
    err = "Contents=nil";
    return false;
  }
  // Written beside the file and renamed over it whole, never into it: the
  // file's data may be shared with its backup.
  TextFile f;
  std::string tmp;
  if (!BeginSafeTextSave(fileName, f, tmp, err)) return false;
  // A failed write does not return here: FinishSafeTextSave has to run in both cases, with ok
  // telling it how the writing went.
  const bool ok = WriteTableAsCSV(t, flags, f, err);
  return FinishSafeTextSave(fileName, f, tmp, ok, err);
}

bool WriteTableAsText(const TTableAccess& t, std::int32_t linesPerPage,
                      std::int32_t charsPerLine, const std::string& heading,
                      const std::string& title, const TLineSink& put, std::string& err) {
  if (Empty(t)) {
    err = "Contents=nil";
    return false;
  }
  const std::int32_t nrow = t.NRow(), ncol = t.NCol();
  // Longest text of each column, in one pass.
  std::vector<std::int64_t> w(static_cast<std::size_t>(ncol) + 1, 0);
  for (std::int32_t r = 0; r <= nrow; ++r)
    for (std::int32_t c = 0; c <= ncol; ++c)
      w[static_cast<std::size_t>(c)] = std::max<std::int64_t>(
          w[static_cast<std::size_t>(c)], static_cast<std::int64_t>(t.Cell(r, c).size()));
  auto W = [&](std::int32_t c) { return w[static_cast<std::size_t>(c)]; };
  std::vector<std::pair<std::int32_t, std::int32_t>> strips;
  for (std::int32_t c = 1; c <= ncol;) {
    const std::int32_t first = c;
    // The 5 is the indent of four blanks plus the gap of the label column. With labels 10 wide,
    // columns 8 wide and 80 characters, the first column brings the width to 24 and six more bring
    // it to 78, so the strip holds seven. A column too wide for the line still gets a strip of its
    // own.
    std::int64_t width = W(0) + 5 + W(c) + 1;
    ++c;
    while (c <= ncol && width + W(c) + 1 <= charsPerLine) {
      width += W(c) + 1;
      ++c;
    }
    strips.emplace_back(first, c - 1);
    // Checked while the strips are cut, so a table that needs a 31st fails before the sink has
    // received a line.
    if (strips.size() > 30) {
      err = "MaxHPage parameter too small";
      return false;
    }
  }
  if (strips.empty()) strips.emplace_back(1, 0);  // the label column alone
  const std::int32_t pageLines = linesPerPage - 4;
  // At least one row per block, or firstRow would not advance and the loop below would not end.
  const std::int32_t blockRows = std::max<std::int32_t>(1, pageLines);
  const bool left = t.LeftAlign();
  std::int32_t page = 0;
  std::int64_t used = 0;
  bool ok = true, pageStart = false;
  // After the first refusal by the sink nothing more is sent, though callers may go on calling.
  // pageStart is cleared after one line, so only the first line of a page carries the mark.
  auto line = [&](const std::string& s) {
    if (ok && !put(s, pageStart)) ok = false;
    pageStart = false;
    ++used;
  };
  std::string text;
  auto cell = [&](std::int32_t r, std::int32_t c) {
    const std::string s = t.Cell(r, c);
    // One more than the longest text, which keeps neighbouring columns apart: the blank follows
    // the text when left aligned and precedes it otherwise.
    const std::int64_t width = W(c) + 1;
    const std::size_t pad = static_cast<std::int64_t>(s.size()) < width
                                ? static_cast<std::size_t>(width) - s.size()
                                : 0;
    if (left) {
      text += s;
      text.append(pad, ' ');
    } else {
      text.append(pad, ' ');
      text += s;
    }
  };
  auto sectionLine = [&](std::int32_t r, std::int32_t c0, std::int32_t c1) {
    text = "    ";
    cell(r, 0);
    for (std::int32_t c = c0; c <= c1; ++c) cell(r, c);
    line(text);
  };
  std::int32_t firstRow = 1;
  // The body runs once even with no rows below the header, so such a table still gets its page
  // heading and header row.
  do {
    const std::int32_t lastRow = std::min(nrow, firstRow + blockRows - 1);
    const std::int32_t rows = lastRow >= firstRow ? lastRow - firstRow + 1 : 0;
    for (const auto& [c0, c1] : strips) {
      // A strip after the first needs a blank line, the header row and its rows. With 60 lines per
      // page, pageLines is 56; a block of 20 rows uses 5 + 1 + 20 = 26 lines, the second strip
      // needs 22 of the 30 left and stays, and a third finds only 8 and starts a new page.
      if (page == 0 || pageLines - used < rows + 2) {
        ++page;
        used = 0;
        pageStart = page > 1;
        line("");
        line("    Page " + std::to_string(page) + " of " + heading);
        line("    " + title);
        line("");
        line("");
      } else {
        line("");
      }
      sectionLine(0, c0, c1);
      for (std::int32_t r = firstRow; r <= lastRow && ok; ++r) sectionLine(r, c0, c1);
    }
    firstRow = lastRow + 1;
  } while (ok && firstRow <= nrow);
  if (!ok) err = "Cannot write the printout";
  return ok;
}

bool WriteTableAsText(const TTableAccess& t, TextFile& f, std::int32_t linesPerPage,
                      std::int32_t charsPerLine, const std::string& heading,
                      const std::string& title, std::string& err) {
  const bool ok = WriteTableAsText(
      t, linesPerPage, charsPerLine, heading, title,
      [&f](std::string_view s, bool newPage) {
        return (!newPage || f.Write("\f")) && f.WriteLine(s);
      },
      err);
  // A file failure replaces the general message with one naming the file; an empty table or too
  // many strips keep their own message.
  if (!ok && f.Failed()) err = "Cannot write file " + f.name();
  return ok;
}

namespace {

bool LineAsTabText(const TTableAccess& t, std::int32_t index, bool byRow, std::int32_t flags,
                   std::string& text, std::string& err) {
  text.clear();
  if (Empty(t)) {
    err = "nothing to copy";
    return false;
  }
  if (index < 0 || index > (byRow ? t.NRow() : t.NCol())) {
    err = byRow ? "Row out of range" : "Col out of range";
    return false;
  }
  // The range in the table's own rows and columns.
  const TRange g = RangeOf(t, flags & ~kSimTabTransposed);
  const bool swapped = (flags & kSimTabTransposed) != 0;
  // A table row stays a line with tabs unless transposed, and a table column becomes one only when
  // transposed. Cells 3 and 4 of a row give "3", tab, "4", CR LF, or two lines when transposed.
  const char* between = (byRow != swapped) ? "\t" : "\r\n";
  const std::int32_t from = byRow ? g.c0 : g.r0, to = byRow ? g.c1 : g.r1;
  for (std::int32_t k = from; k <= to; ++k) {
    if (k > from) text += between;
    text += byRow ? t.Cell(index, k) : t.Cell(k, index);
  }
  text += "\r\n";
  return true;
}

}  // namespace

bool TableRowAsTabText(const TTableAccess& t, std::int32_t row, std::int32_t flags,
                       std::string& text, std::string& err) {
  return LineAsTabText(t, row, true, flags, text, err);
}

bool TableColAsTabText(const TTableAccess& t, std::int32_t col, std::int32_t flags,
                       std::string& text, std::string& err) {
  return LineAsTabText(t, col, false, flags, text, err);
}

bool SearchTable(const TTableAccess& t, const std::string& text, std::int32_t& row,
                 std::int32_t& col) {
  if (Empty(t) || text.empty()) return false;
  const std::string sought = LowerAscii(text);
  const std::int32_t nrow = t.NRow(), ncol = t.NCol();
  std::int32_t r = row, c = col;
  if (r < 0 || r > nrow || c < 0 || c > ncol) {
    // a start outside the table begins the cycle at the first cell
    r = nrow;
    c = ncol;
  }
  const std::int32_t startR = r, startC = c;
  // Steps before it tests, so repeating a search from the last hit finds the next one, and the
  // start cell itself is tested last. With last row 2 and last column 3, a start at (1, 3) goes on
  // to (2, 0), and (2, 3) wraps to (0, 0).
  do {
    if (++c > ncol) {
      c = 0;
      if (++r > nrow) r = 0;
    }
    const std::string s = t.Cell(r, c);
    if (!s.empty() && LowerAscii(s).find(sought) != std::string::npos) {
      row = r;
      col = c;
      return true;
    }
  } while (r != startR || c != startC);
  return false;
}

int NDecOfFormatText(const std::string& format) {
  // Only a single digit up to 6 counts, so "7" and "8" give -1 and those codes are reached by
  // their words alone.
  if (format.size() == 1 && format[0] >= '0' && format[0] <= '6') return format[0] - '0';
  if (format == "sci") return 7;
  if (format == "flex") return 8;
  return -1;
}

}  // namespace kx
