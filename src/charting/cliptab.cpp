/*
 * Turns tab-separated text into a SimTab and joins or trims such tables by whole rows and columns.
 * A paste passes from the text source through line splitting and cell splitting into a rectangular
 * matrix, whose rows are then moved into the table. Failures return false with a message in err,
 * and many functions append a bracketed tag to it on the way up. NRow and NCol are last indexes,
 * so a table has one more row and column slot than they say.
 */
#include "charting/cliptab.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "hardata/simtab.h"
#include "platform/textutil.h"

namespace kx {

namespace {

std::string Num(std::int64_t v) { return std::to_string(v); }

bool Fail(std::string& err, const std::string& msg, const char* tag) {
  err = msg;
  err += tag;
  return false;
}

}  // namespace

// A block whose first byte is zero succeeds with an empty buf; only a block of no bytes or a null
// pointer counts as empty.
bool ClipBlockText(const char* data, std::size_t size, std::string& buf, std::string& err) {
  buf.clear();
  if (size == 0 || data == nullptr) {
    err = "Clipboard is empty";
    return false;
  }
  const void* zero = std::memchr(data, '\0', size);
  // The bytes a, b, 0, c, d give n = 2; without a zero byte the whole block is taken.
  const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
  buf.assign(data, n);
  return true;
}

ClipTextSource BytesSource(std::string bytes) {
  // The closure owns its bytes, so the source outlives the caller's string and can be called
  // repeatedly.
  return [bytes = std::move(bytes)](std::string& buf, std::string& err) {
    return ClipBlockText(bytes.data(), bytes.size(), buf, err);
  };
}

bool SplitIntoLines(const std::string* text, TPStrVec& lines, std::int32_t& count,
                    std::string& err) {
  lines.Reset();
  count = 0;
  if (text == nullptr) return true;
  std::vector<std::string> tmp;
  if (!SplitTextLines(*text, tmp, static_cast<std::size_t>(kMaxPasteLines)))
    return Fail(err, "Too many lines in pasted data -- max is " + Num(kMaxPasteLines),
                "[SplitIntoLines]");
  while (!tmp.empty() && tmp.back().empty()) tmp.pop_back();
  // Only trailing empty lines have been dropped: the lines a, empty, b, empty give a count of 3,
  // and a text of nothing but empty lines gives 0.
  count = static_cast<std::int32_t>(tmp.size());
  if (!AllocPStrVec(lines, count, err)) {
    count = 0;
    err += "[SplitIntoLines]";
    return false;
  }
  for (std::int32_t i = 1; i <= count; ++i)
    lines[static_cast<std::size_t>(i)] = std::move(tmp[static_cast<std::size_t>(i - 1)]);
  return true;
}

bool GetStringsFromLine(TPStrVec& work, std::int32_t maxIndex, const std::string* line,
                        std::string& err, std::int32_t& n, TPStrVec& row) {
  // An absent line succeeds with n = -1, which differs from an empty line: that one has a single
  // empty cell and n = 0.
  n = -1;
  if (line == nullptr) return true;
  if (!row.IsNil()) return Fail(err, "Expected Nil Pointer", "[GetStringsFromLine]");
  if (work.High() < maxIndex) return Fail(err, "Work vector too small", "[GetStringsFromLine]");
  // the cells counted first, so that each is put straight into its row
  const std::int32_t tabs = static_cast<std::int32_t>(std::count(line->begin(), line->end(), '\t'));
  // The number of tabs is also the last cell index, so exactly maxIndex tabs still fit.
  if (tabs > maxIndex) {
    n = maxIndex + 1;
    return Fail(err, "Too many strings in pasted line, max is " + Num(maxIndex), "[GetStringsFromLine]");
  }
  n = tabs;
  if (!AllocPStrVec(row, n, err)) {
    err += "[GetStringsFromLine]";
    return false;
  }
  std::size_t pos = 0;
  for (std::int32_t i = 0; i <= n; ++i) {
    const std::size_t tab = i < n ? line->find('\t', pos) : line->size();
    // A line of a, tab, tab, b has n = 2 and gives the cells a, empty and b. An overlong cell is
    // cut, but pos still moves past its tab, so the cut part does not spill into the next cell.
    row[static_cast<std::size_t>(i)].assign(*line, pos, std::min(tab - pos, kMaxPasteCell));
    pos = tab + 1;
  }
  return true;
}

bool PasteLines(const ClipTextSource& src, TPStrVec& lines, std::int32_t& count,
                std::string& err) {
  lines.Reset();
  count = 0;
  std::string text;
  // The source is tested first because calling an empty std::function throws.
  if (!src || !src(text, err)) {
    if (!src) err = "Clipboard contains no suitable data";
    return false;
  }
  return SplitIntoLines(&text, lines, count, err);
}

bool PasteStringMatrix(const ClipTextSource& src, std::int32_t& lastRow, std::int32_t& lastCol,
                       TGuardVec<TPStrVec>& rows, std::string& err) {
  lastRow = -1;
  lastCol = -1;
  rows.Reset();
  TPStrVec lines;
  std::int32_t count = 0;
  // Clears the outputs on failure, so that the caller gets no half-read matrix.
  auto fail = [&] {
    err += "[PasteStringMatrix]";
    lastRow = -1;
    lastCol = -1;
    rows.Reset();
    return false;
  };
  if (!PasteLines(src, lines, count, err)) return fail();
  if (count == 0) return true;
  // Filled apart from rows, which receives it only after the last line has passed.
  TGuardVec<TPStrVec> built;
  TPStrVec work;
  if (!built.TryAllocate(static_cast<std::size_t>(count))) {
    err = "Out of Memory";
    return fail();
  }
  if (!AllocPStrVec(work, kMaxPasteIndex, err)) return fail();
  std::int32_t firstN = -1;
  for (std::int32_t i = 1; i <= count; ++i) {
    TPStrVec row;
    std::int32_t n = -1;
    if (!GetStringsFromLine(work, kMaxPasteIndex, &lines[static_cast<std::size_t>(i)], err, n,
                            row))
      return fail();
    // The first line fixes the width for the rest. The message counts strings, one more than the
    // last index: n of 2 and then 1 reads as 3 strings against 2.
    if (i == 1) {
      firstN = n;
    } else if (n != firstN) {
      err = "row 1 has " + Num(firstN + 1) + " strings" + "\r\n" + "but row " + Num(i) +
            " has " + Num(n + 1) + " strings";
      return fail();
    }
    built[static_cast<std::size_t>(i - 1)] = std::move(row);
    lastRow = i - 1;
  }
  lastCol = firstN;
  rows = std::move(built);
  return true;
}

bool PasteSimTab(const ClipTextSource& src, SimTab& t, std::string& err) {
  std::int32_t lastRow = -1, lastCol = -1;
  TGuardVec<TPStrVec> rows;
  if (!PasteStringMatrix(src, lastRow, lastCol, rows, err)) {
    err += "[PasteSimTab]";
    return false;
  }
  // Nothing in t is touched until the text has been read without error.
  t = SimTab{};
  if (lastRow < 0) return true;
  if (!AllocLongIntArr(t.ColChars, lastCol, err)) {
    t = SimTab{};
    err += "[PasteSimTab]";
    return false;
  }
  t.NRow = lastRow;
  t.NCol = lastCol;
  t.HeadRows = 1;
  t.HeadCols = 1;
  t.Contents = std::move(rows);
  return true;
}

// With an empty base the added table moves over whole, its label row included. Otherwise its row 0
// is left out and the labels of base stand; only the column counts are compared, not the label
// texts.
bool AppendSimTabUnder(SimTab& base, SimTab& added, std::string& err) {
  constexpr const char* tag = "[AppendSimTabUnder]";
  if (SimTabIsEmpty(added)) return Fail(err, "AddTab should not be null", tag);
  if (SimTabIsEmpty(base)) {
    base = std::move(added);
    added = SimTab{};
    return true;
  }
  if (base.NCol != added.NCol) return Fail(err, "NColNew<>NColOld", tag);
  const std::int32_t total = base.NRow + added.NRow;
  TGuardVec<TPStrVec> rows;
  // Allocated before anything moves, so running out of memory leaves both tables intact. With NRow
  // 3 and 2 the total is 5 and there are 6 slots: rows 0 to 3 of base, then rows 1 and 2 of added.
  if (!rows.TryAllocate(static_cast<std::size_t>(total) + 1)) return Fail(err, "Out of Memory", tag);
  std::size_t k = 0;
  for (std::int32_t i = 0; i <= base.NRow; ++i)
    rows[k++] = std::move(base.Contents[static_cast<std::size_t>(i)]);
  for (std::int32_t i = 1; i <= added.NRow; ++i)
    rows[k++] = std::move(added.Contents[static_cast<std::size_t>(i)]);
  base.Contents = std::move(rows);
  base.NRow = total;
  // By now base already holds the joined rows, even if this step reports a failure.
  if (!FreeSimTab(added, err)) {
    err += tag;
    return false;
  }
  return true;
}

namespace {

bool Marked(const std::vector<bool>& marks, std::int32_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < marks.size() && marks[static_cast<std::size_t>(i)];
}

}  // namespace

bool DeleteSimTabRows(SimTab& t, const std::vector<bool>& marks, std::string& err) {
  constexpr const char* tag = "[DeleteSimTabRows]";
  if (SimTabIsEmpty(t)) return Fail(err, "Null SimTab", tag);
  std::int32_t marked = 0;
  for (std::int32_t i = 0; i <= t.NRow; ++i)
    if (Marked(marks, i)) ++marked;
  if (marked == 0) return true;
  // Row 0 is counted too: with NRow 4 and two rows marked, 3 are kept and NRow becomes 2.
  const std::int32_t kept = t.NRow + 1 - marked;
  TGuardVec<TPStrVec> rows;
  if (kept > 0 && !rows.TryAllocate(static_cast<std::size_t>(kept)))
    return Fail(err, "Out of Memory", tag);
  std::size_t k = 0;
  for (std::int32_t i = 0; i <= t.NRow; ++i) {
    if (!Marked(marks, i)) rows[k++] = std::move(t.Contents[static_cast<std::size_t>(i)]);
  }
  t.Contents = std::move(rows);
  t.NRow = kept - 1;
  t.LastDataRow -= marked;
  return true;
}

bool DeleteSimTabCols(SimTab& t, const std::vector<bool>& marks, std::string& err) {
  constexpr const char* tag = "[DeleteSimTabCols]";
  if (SimTabIsEmpty(t)) return Fail(err, "Null SimTab", tag);
  std::int32_t marked = 0;
  for (std::int32_t j = 0; j <= t.NCol; ++j)
    if (Marked(marks, j)) ++marked;
  if (marked == 0) return true;
  const std::int32_t kept = t.NCol + 1 - marked;
  // every new row is built before any old one changes, so a failure leaves the table whole
  std::vector<TPStrVec> rows(static_cast<std::size_t>(t.NRow) + 1);
  for (std::int32_t i = 0; i <= t.NRow; ++i) {
    if (kept > 0 && !AllocPStrVec(rows[static_cast<std::size_t>(i)], kept - 1, err)) {
      err += tag;
      return false;
    }
  }
  for (std::int32_t i = 0; i <= t.NRow; ++i) {
    TPStrVec& old = t.Contents[static_cast<std::size_t>(i)];
    TPStrVec& row = rows[static_cast<std::size_t>(i)];
    std::size_t k = 0;
    // The size test covers a row with fewer cells than NCol says; k advances only for kept cells,
    // which closes the gaps.
    for (std::int32_t j = 0; j <= t.NCol && static_cast<std::size_t>(j) < old.size(); ++j)
      if (!Marked(marks, j)) row[k++] = std::move(old[static_cast<std::size_t>(j)]);
    old = std::move(row);
  }
  t.NCol = kept - 1;
  t.LastDataCol -= marked;
  return true;
}

}  // namespace kx
