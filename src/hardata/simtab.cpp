/*
 * Builds, formats, searches and writes out tables held in a SimTab, a grid of texts whose row 0
 * and column 0 carry the labels and whose indices run to NRow and NCol inclusive. The real-valued
 * builders first work out figures and labels. InitSimTab then empties and sizes the target,
 * SetSimTabString fills the cells, and SetUpSimTab measures the columns last, since it reads the
 * finished texts. SimTabCell reads a missing row or cell as an empty text. CSV and tab-text output
 * pick their block of rows and columns from flag bytes through GetSimTabRange. Failures travel as
 * a false return with a message in err, to which callers append their own tags.
 */
#include "hardata/simtab.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "foundations/txtfile.h"
#include "platform/textutil.h"
#include "hardata/commapnt.h"
#include "hardata/qsort.h"
#include "hardata/valueruns.h"

namespace kx {

namespace {

// 100 stands for one average character, the unit SetUpSimTab divides by, so until other widths are
// stored a column's width equals its character count.
std::array<float, 256> InitialCharWidths() {
  std::array<float, 256> w{};
  w.fill(100.0f);
  return w;
}

// Gives the functions that return a reference something lasting to refer to when there is no cell.
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

std::string IntText(std::int64_t v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// An exact tie at the last decimal (2.5, 0.125) rounds away from zero, as
// people read tables, not to even.
bool IsDecimalTie(double value, std::int32_t decimals) {
  // A tie n + 1/2 at d decimals is odd / (2^(d+1) 5^d); as a binary number it
  // must then be a whole multiple of 2^-(d+1). Most values fail that at once,
  // sparing the long conversion below.
  const double scaled = std::ldexp(std::fabs(value), decimals + 1);
  // 2.5 at 0 decimals scales to 5, a whole number, and goes on to the digit check. 0.375 at 1
  // decimal scales to 1.5 and is dismissed here, as it lies between ties.
  if (scaled != std::floor(scaled)) return false;
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed,
                         decimals + 25);
  if (r.ec != std::errc()) return false;
  const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  const auto point = s.find('.');
  if (point == std::string_view::npos) return false;
  // The digits after the last one kept: a tie reads as a 5 followed by zeros alone. 0.125 at 2
  // decimals leaves "5000..." and is a tie.
  const std::string_view rest = s.substr(point + 1 + static_cast<std::size_t>(decimals));
  return !rest.empty() && rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string_view::npos;
}

// The values are singles, good for nine digits at most: a value whose whole
// part is longer (1e30 is held as 1000000015047466219876688855040) shows the
// single's own shortest digits followed by zeros, not the noise of its binary
// form. A total, summed in double, shows `digits` digits the same way (0: a
// single's own).
std::string WideFixedText(std::int32_t decimals, double value, int digits) {
  char buf[64];
  const auto r = digits == 0 ? std::to_chars(buf, buf + sizeof buf, std::fabs(static_cast<float>(value)),
                                             std::chars_format::scientific)
                             : std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                             std::chars_format::scientific, digits - 1);
  const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));  // d[.ddd]e+XX
  const auto e = s.find('e');
  std::string kept;
  for (char c : s.substr(0, e))
    if (c != '.') kept += c;
  int exponent = 0;
  const std::string_view ex = s.substr(e + 1);
  // from_chars accepts a minus but not a leading plus, so the plus of "e+30" has to be stepped
  // over.
  std::from_chars(ex.data() + (ex.front() == '+' ? 1 : 0), ex.data() + ex.size(), exponent);
  const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
  // 1e30 as a single gives the digit "1" and exponent 30, so whole is 31 and 30 zeros are added.
  if (kept.size() < whole) kept.append(whole - kept.size(), '0');
  std::string out = value < 0 ? "-" : "";
  out += kept;
  if (decimals > 0) out += '.' + std::string(static_cast<std::size_t>(decimals), '0');
  return out;
}

// Significant digits a double holds for certain.
constexpr int kDoubleDigits = 15;

// Significant digits a longer total shows: as many as the values' own texts
// carry, each one the sum's own, rounded from the double (never through a
// single, whose nearest value can differ in the last of them).
constexpr int kLongSumDigits = 8;

// sum: the value is a figure held in double (a total or a share). Where its
// whole part fits the digits a double holds, they are its own digits even
// where it happens to equal a single (7407407104, not 7407407000); a longer
// whole part cannot show every digit, and reads in as many digits as the
// values beside it: three times 1e30 (held as 1.0000000150e30) is
// 3000000000000000000000000000000, not 3000000045142400000000000000000,
// whose last seven digits the values never showed.
std::string FixedText(std::int32_t decimals, double value, bool sum) {
  // A negative count of decimals is taken as none.
  if (decimals < 0) decimals = 0;
  std::int32_t padding = 0;
  // Below 1e9 the whole part has at most nine digits and needs none of the special handling.
  // Infinities and NaN skip it too and go straight to to_chars.
  if (std::isfinite(value) && std::fabs(value) >= 1e9) {
    const float single = static_cast<float>(value);
    // Digits of the whole part, counted without a logarithm's rounding
    // (log10(999999999999999) is 15).
    int whole = 1;
    for (double p = 10; p <= std::fabs(value) && whole < 400; p *= 10) ++whole;
    // A sum of up to 15 whole digits skips this block even if it equals a single. Other values
    // come in to be tested against their nearest single, and longer sums to be cut to
    // kLongSumDigits.
    if (!sum || whole > kDoubleDigits) {
      if (sum) return WideFixedText(decimals, value, kLongSumDigits);
      // Beyond the singles' range a sum of them keeps nine digits.
      if (!std::isfinite(single)) return WideFixedText(decimals, value, 9);
      // The value is exactly a single, so the shortest digits that identify that single are used.
      if (static_cast<double>(single) == value) return WideFixedText(decimals, value, 0);
    }
    // A figure held in double: its digits as far as a double holds them.
    if (whole > kDoubleDigits) return WideFixedText(decimals, value, kDoubleDigits);
    // Digits past the fifteenth would be noise, so they are swapped for zeros. With 13 whole
    // digits and 6 decimals, padding becomes 4 and 2 real decimals remain.
    if (whole + decimals > kDoubleDigits) {
      padding = whole + decimals - kDoubleDigits;
      decimals = kDoubleDigits - whole;
    }
  }
  // to_chars rounds an exact tie to even. Moving the value one step away from zero breaks the tie:
  // 2.5 at 0 decimals becomes 3 and -2.5 becomes -3. This must follow the change to decimals
  // above, because the tie depends on the last digit really printed.
  if (std::isfinite(value) && IsDecimalTie(value, decimals))
    value = std::nextafter(value, value < 0 ? -HUGE_VAL : HUGE_VAL);
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // The fixed form did not fit the buffer, as can happen with a very large count of decimals. The
  // exponent form is tried next, and "?" stands in if that does not fit either.
  if (r.ec != std::errc()) {
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, decimals);
    if (r.ec != std::errc()) return "?";
  }
  std::string out(buf, r.ptr);
  if (padding > 0) {
    // With 15 whole digits no decimals were printed and hence no point. 123456789012345 at 2
    // decimals needs the point added here before its two zeros.
    if (decimals == 0) out += '.';
    out.append(static_cast<std::size_t>(padding), '0');
  }
  return out;
}

// " 1.234568E+0002": sign or blank, one digit, point, six digits, four
// exponent digits: 15 characters in all.
std::string ExponentText(double value) {
  // "Nan", "-Inf" and "+Inf" are padded on the left to the same 15 characters, so a column of such
  // texts stays aligned.
  if (!std::isfinite(value)) {
    std::string s = std::isnan(value) ? "Nan" : (value < 0 ? "-Inf" : "+Inf");
    return std::string(15 - s.size(), ' ') + s;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 6);
  std::string s(buf, r.ptr);  // d.ddddddE[+-]xx...
  const auto e = s.find('e');
  std::string mant = s.substr(0, e);
  // atoi reads the sign as well. The sign is then written separately and the digits filled up to
  // four: 0.00012 has exponent -4 and comes out as " 1.200000E-0004".
  int ex = std::atoi(s.c_str() + e + 1);
  std::string exDigits = IntText(ex < 0 ? -ex : ex);
  if (exDigits.size() < 4) exDigits.insert(0, 4 - exDigits.size(), '0');
  std::string out;
  out += value < 0 ? '-' : ' ';
  out += mant;
  out += 'E';
  out += ex < 0 ? '-' : '+';
  out += exDigits;
  if (out.size() < 15) out.insert(0, 15 - out.size(), ' ');
  return out;
}

// Both upper bounds are inclusive: a table with NRow 3 has four rows, row 0 being the labels. A
// table without Contents has no cells, whatever its sizes say.
bool IsCellIn(const SimTab& t, std::int32_t row, std::int32_t col) {
  return !t.Contents.IsNil() && row >= 0 && row <= t.NRow && col >= 0 && col <= t.NCol;
}

// Cuts by bytes, not characters. Callers apply it to value cells, while labels go into the table
// at full length.
std::string Cut255(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

double RoundEven(double x) { return std::nearbyint(x); }

}  // namespace

// Indexed by byte value and shared by the whole program. SetUpSimTab reads it when it measures a
// table, so a change here reaches an existing ColWidths only when that table is set up again.
std::array<float, 256> CharWidths = InitialCharWidths();

// Scales all 256 widths so that codes 65 to 122, 'A' to 'z' with the six signs between the two
// alphabets, average 100. If their mean is 50, each width is doubled.
void NormaliseCharWidths() {
  double sum = 0;
  for (int c = 65; c <= 122; ++c) sum += CharWidths[static_cast<std::size_t>(c)];
  const double mean = sum / 58.0;
  // Written as a negated test so that a NaN mean also leaves the widths as they are. A zero mean
  // would otherwise be divided by.
  if (!(mean > 0) || !std::isfinite(mean)) return;
  const double scale = 100.0 / mean;
  for (float& w : CharWidths) w = static_cast<float>(w * scale);
}

// The reference points into the table or at the shared empty text. It must not be kept across a
// change to the table, since SetSimTabString can replace a whole row.
const std::string& SimTabCell(const SimTab& t, std::int32_t row, std::int32_t col) {
  if (!IsCellIn(t, row, col)) return EmptyText();
  const TPStrVec& r = t.Contents[static_cast<std::size_t>(row)];
  if (r.IsNil() || col > r.High()) return EmptyText();
  return r[static_cast<std::size_t>(col)];
}

// ---- the record -------------------------------------------------------------

bool FreeSimTab(SimTab& t, std::string& err) {
  (void)err;
  // Assigning a fresh SimTab drops contents, colours, measures and bounds together. err is left
  // alone, so callers may set their message before or after this call.
  t = SimTab{};
  return true;
}

// Empties t first, so its old table is lost even when the call fails. nrow and ncol are the
// highest indices, so 0 is valid and leaves just the label row or column. The data bounds stay at
// their defaults and are for the caller to set.
bool InitSimTab(SimTab& t, std::int32_t nrow, std::int32_t ncol, std::int32_t headRows,
                std::int32_t headCols, std::string& err) {
  FreeSimTab(t, err);
  if (nrow < 0) {
    err = "nrow<0";
    err += "[InitSimTab]";
    return false;
  }
  if (ncol < 0) {
    err = "ncol<0";
    err += "[InitSimTab]";
    return false;
  }
  if (!AllocLongIntArr(t.ColChars, ncol, err) || !AllocLongIntArr(t.ColWidths, ncol, err)) {
    FreeSimTab(t, err);
    err += "[InitSimTab]";
    return false;
  }
  if (nrow > kMaxPtr) {
    err = "NElm(" + IntText(nrow) + ")>MaxPtr(" + IntText(kMaxPtr) + ")";
    FreeSimTab(t, err);
    err += "[InitSimTab]";
    return false;
  }
  if (!t.Contents.TryAllocate(static_cast<std::size_t>(nrow) + 1)) {
    FreeSimTab(t, err);
    err = "Out of Memory [SafeGetMem][InitSimTab]";
    return false;
  }
  // Rows are allocated one by one. If one fails, the table is emptied again, so a caller gets
  // either a full grid or none.
  for (std::int32_t r = 0; r <= nrow; ++r) {
    if (!AllocPStrVec(t.Contents[static_cast<std::size_t>(r)], ncol, err)) {
      FreeSimTab(t, err);
      err += "[InitSimTab]";
      return false;
    }
  }
  // The sizes are set once all storage exists, so they never describe rows that could not be
  // allocated.
  t.NRow = nrow;
  t.NCol = ncol;
  t.HeadRows = headRows;
  t.HeadCols = headCols;
  t.LeftAlign = false;
  return true;
}

// Stores the text but does not remeasure the column. SetUpSimTab has to run after the last change,
// or ColChars and ColWidths describe the old texts.
bool SetSimTabString(SimTab& t, std::int32_t row, std::int32_t col, const std::string& text,
                     std::string& err) {
  if (!IsCellIn(t, row, col)) {
    err = "SimTab row/col too large";
    err += "[SetSimTabString]";
    return false;
  }
  TPStrVec& r = t.Contents[static_cast<std::size_t>(row)];
  if (r.IsNil() || col > r.High()) {
    // a missing row reads as empty texts; give it storage before writing
    TPStrVec fresh;
    if (!AllocPStrVec(fresh, t.NCol, err)) {
      err += "[SetSimTabString]";
      return false;
    }
    // This branch is reached when col lies beyond the row's end, and col is at most NCol. So every
    // old text has a slot in the new row. The old row is replaced after the allocation has
    // succeeded, so a failure loses nothing.
    for (std::int64_t c = 0; c <= r.High(); ++c)
      fresh[static_cast<std::size_t>(c)] = std::move(r[static_cast<std::size_t>(c)]);
    r = std::move(fresh);
  }
  r[static_cast<std::size_t>(col)] = text;
  return true;
}

// Takes decimals as a plain count, without the special codes 7 and 8 of TableRealText. An exact
// zero is a bare "0" with no decimals, which sets it apart from a small value rounded to 0.00.
std::string FormatTableRealFixed(std::int32_t decimals, double value) {
  if (value == 0) return "0";
  return PointToComma(FixedText(decimals, value, false));
}

namespace {

// decimals is partly a code: up to 6 it is a count, 7 asks for the exponent form, 8 fits the
// decimals to the size of the value, and anything higher gives three decimals. sum is handed to
// FixedText and has no effect on the exponent form.
std::string TableRealText(std::int32_t decimals, double value, bool sum) {
  if (value == 0) return "0";
  std::string s;
  if (decimals <= 6) {
    s = FixedText(decimals, value, sum);
  } else if (decimals == 7) {
    s = ExponentText(value);
  } else if (decimals == 8) {
    std::int32_t d = 3;
    if (std::isfinite(value)) {
      // Aims at about three significant digits. For 123.4, log10 + 0.5 is 2.59, r is 3 and no
      // decimals remain: "123". For 0.05, r is -1 and four decimals give "0.0500". Zero has
      // returned above, so the logarithm is finite.
      const double r = RoundEven(std::log10(std::fabs(value)) + 0.5);
      d = static_cast<std::int32_t>(std::clamp(3.0 - r, 0.0, 7.0));
    }
    s = FixedText(d, value, sum);
  } else {
    s = FixedText(3, value, sum);
  }
  return PointToComma(s);
}

}  // namespace

std::string FormatTableReal(std::int32_t decimals, double value) {
  return TableRealText(decimals, value, false);
}

std::string FormatTableSum(std::int32_t decimals, double value) {
  return TableRealText(decimals, value, true);
}

// single tells whether the value is itself a stored single. It turns into the opposite flag, sum,
// so totals and shares keep the digits of a double.
std::string FormatTableCell(std::int32_t decimals, double value, bool single) {
  return TableRealText(decimals, value, !single);
}

// Formats the value as a stored single. A total belongs in FormatTableSum or FormatTableCell,
// whose text then goes to SetSimTabString.
bool SetSimTabReal(SimTab& t, std::int32_t row, std::int32_t col, double value,
                   std::int32_t decimals, std::string& err) {
  return SetSimTabString(t, row, col, FormatTableReal(decimals, value), err);
}

bool SetSimTabInt(SimTab& t, std::int32_t row, std::int32_t col, std::int64_t value,
                  std::string& err) {
  return SetSimTabString(t, row, col, IntText(value), err);
}

// colvec must come in nil, so a vector already in use is refused instead of overwritten. On
// success its index equals the table row, with the column's label at 0.
bool GetSimTabColumn(const SimTab& t, std::int32_t col, TPStrVec& colvec, std::string& err) {
  if (!colvec.IsNil()) {
    err = "expected nil colvec";
  } else if (t.Contents.IsNil()) {
    err = "Contents=nil";
  } else if (col > t.NCol || col < 0) {
    err = "ColNo>NCol";
  } else if (!AllocPStrVec(colvec, t.NRow, err)) {
    // message set by the allocation
  } else {
    for (std::int32_t r = 0; r <= t.NRow; ++r)
      colvec[static_cast<std::size_t>(r)] = SimTabCell(t, r, col);
    return true;
  }
  err += "[GetSimTabColumn]";
  return false;
}

bool MakeTransposedSimTab(const SimTab& t, SimTab& newT, std::string& err) {
  if (t.Contents.IsNil()) {
    err = "OldT is null";
    err += "[MakeTransposedSimTab]";
    return false;
  }
  // InitSimTab empties its target first, which would destroy the source when both are the same
  // table. The result is therefore built aside and moved in at the end, and a failure leaves the
  // table as it was.
  if (&t == &newT) {
    SimTab tmp;
    if (!MakeTransposedSimTab(t, tmp, err)) return false;
    newT = std::move(tmp);
    return true;
  }
  // Sizes and head counts swap places, as do the data bounds below: a table with NRow 3 and NCol 5
  // becomes one with NRow 5 and NCol 3. CellColours is not carried over.
  if (!InitSimTab(newT, t.NCol, t.NRow, t.HeadCols, t.HeadRows, err)) {
    err += "[MakeTransposedSimTab]";
    return false;
  }
  newT.LeftAlign = t.LeftAlign;
  newT.FirstDataRow = t.FirstDataCol;
  newT.LastDataRow = t.LastDataCol;
  newT.FirstDataCol = t.FirstDataRow;
  newT.LastDataCol = t.LastDataRow;
  for (std::int32_t i = 0; i <= newT.NRow; ++i)
    for (std::int32_t j = 0; j <= newT.NCol; ++j)
      newT.Contents[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          SimTabCell(t, j, i);
  // The old column measures do not fit the new columns, so they are worked out from the transposed
  // texts.
  if (!SetUpSimTab(newT, err)) {
    err += "[MakeTransposedSimTab]";
    return false;
  }
  return true;
}

// Measures each column over all its rows, labels and totals included. ColChars gets the longest
// text in bytes, for plain text output, and ColWidths the widest in units of an average character.
// A table without contents counts as done.
bool SetUpSimTab(SimTab& t, std::string& err) {
  if (t.Contents.IsNil()) return true;
  const std::int64_t n = static_cast<std::int64_t>(t.NCol);
  // Arrays of the right size are reused, as every entry is overwritten below.
  if (t.ColChars.High() != n) {
    t.ColChars.Reset();
    if (!AllocLongIntArr(t.ColChars, n, err)) {
      err += " [SetUpSimTab]";
      return false;
    }
  }
  if (t.ColWidths.High() != n) {
    t.ColWidths.Reset();
    if (!AllocLongIntArr(t.ColWidths, n, err)) {
      err += " [SetUpSimTab]";
      return false;
    }
  }
  for (std::int32_t c = 0; c <= t.NCol; ++c) {
    std::size_t longest = 0;
    double widest = 0;
    for (std::int32_t r = 0; r <= t.NRow; ++r) {
      const TPStrVec& row = t.Contents[static_cast<std::size_t>(r)];
      if (row.IsNil()) continue;
      const std::string& s = SimTabCell(t, r, c);
      double w = 0;
      // The loop takes bytes as unsigned char because a plain char above 127 could be negative and
      // index before the array.
      for (unsigned char ch : s) w += CharWidths[ch];
      longest = std::max(longest, s.size());
      // Kept apart from longest, because the text with the most characters need not be the widest:
      // five narrow letters can take less room than three wide ones.
      widest = std::max(widest, w);
    }
    t.ColChars[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(longest);
    t.ColWidths[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(RoundEven(widest / 100.0));
  }
  return true;
}

// The lowest flag byte adds the labels in front, the second byte whatever lies behind the data,
// such as totals. 0 gives the data alone and 0x0101 the whole table. A last index below its first
// means an empty block, which the callers' loops pass over. Transposed output needs the bounds of
// the transposed table, so the view is made before this call.
void GetSimTabRange(const SimTab& t, std::int32_t flags, std::int32_t& firstRow,
                    std::int32_t& lastRow, std::int32_t& firstCol, std::int32_t& lastCol) {
  if ((flags & 0xFF) != 0) {
    firstRow = 0;
    firstCol = 0;
  } else {
    firstRow = t.FirstDataRow;
    firstCol = t.FirstDataCol;
  }
  if ((flags & 0xFF00) != 0) {
    lastRow = t.NRow;
    lastCol = t.NCol;
  } else {
    lastRow = t.LastDataRow;
    lastCol = t.LastDataCol;
  }
}

// Counts the bytes of the cell texts alone. SimTabAsTabText adds the tabs, line ends and closing
// NUL itself.
bool SimTabLength(const SimTab& t, std::int32_t flags, std::int64_t& length, std::string& err) {
  length = 0;
  if (t.Contents.IsNil()) {
    err = "Contents=nil";
    err += " [SimTabLength]";
    return false;
  }
  std::int32_t r0, r1, c0, c1;
  GetSimTabRange(t, flags, r0, r1, c0, c1);
  for (std::int32_t r = r0; r <= r1; ++r)
    for (std::int32_t c = c0; c <= c1; ++c)
      length += static_cast<std::int64_t>(SimTabCell(t, r, c).size());
  return true;
}

// row and col are both the starting point and the result. The search begins at the cell after
// them, runs row by row, wraps at the end and tests the starting cell last. Calling again with the
// same variables thus steps through the matches, and a single match is found again. Without a
// match they keep their values.
bool SearchSimTab(const SimTab& t, const std::string& text, std::int32_t& row,
                  std::int32_t& col) {
  // An empty text would be found in any cell that is not empty, so it counts as not found.
  if (t.Contents.IsNil() || text.empty()) return false;
  const std::string sought = LowerAscii(text);
  std::int32_t r = row, c = col;
  if (!IsCellIn(t, r, c)) {
    // a start outside the table begins the cycle at the first cell
    r = t.NRow;
    c = t.NCol;
  }
  const std::int32_t startR = r, startC = c;
  do {
    if (++c > t.NCol) {
      c = 0;
      if (++r > t.NRow) r = 0;
    }
    // continue jumps to the loop's closing test, so the cycle still ends when it comes back to a
    // start that lies in a missing row.
    if (t.Contents[static_cast<std::size_t>(r)].IsNil()) continue;
    const std::string& s = SimTabCell(t, r, c);
    if (!s.empty() && LowerAscii(s).find(sought) != std::string::npos) {
      row = r;
      col = c;
      return true;
    }
  } while (r != startR || c != startC);
  return false;
}

// ---- builders ---------------------------------------------------------------

namespace {

// i and j are positions in the table. The swap for a transposed matrix happens here, and a
// position the matrix lacks reads as 0.
double MatValue(const TMat2& m, std::int32_t i, std::int32_t j, bool transposed) {
  const std::int32_t a = transposed ? j : i;
  const std::int32_t b = transposed ? i : j;
  return m.Has(a, b) ? static_cast<double>(m(a, b)) : 0.0;
}

// Settles the share of a zero total: 0, or with zeroShares the equal share the caller passes. A
// row of four zeros then shows 0.25 in each cell.
double Share(double num, double den, bool zeroShares, double equal) {
  if (den == 0) return zeroShares ? equal : 0.0;
  return num / den;
}

double& At(TDoubleArr2& m, std::int32_t i, std::int32_t j) {
  return m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
}

// The parts every real builder shares.
struct RealBuild {
  // Sized nrow + 1 by ncol + 1 and used from index 1. The extra last row and column hold the
  // totals, matching the "Total" entry that ends each label vector.
  TDoubleArr2 show;
  TDoubleArr colTot, rowTot;
  double grand = 0;
  TPStrVec rowLab, colLab;
};

bool PrepareReal(RealBuild& b, const TMat2& mat, std::int32_t nrow, std::int32_t ncol,
                 const TPStrVec& rowLabels, const TPStrVec& colLabels, bool zeroShares,
                 std::int32_t showMode, bool transposed, bool numbersOnly, bool numberLabels,
                 std::string& err) {
  // Works on b alone. If a step fails, the builder's target table has not been touched yet.
  return SetUpShowMat(mat, nrow, ncol, b.show, b.colTot, b.rowTot, b.grand, zeroShares, showMode,
                      transposed, err) &&
         MakeLocalLab(nrow, rowLabels, b.rowLab, numbersOnly, numberLabels, err) &&
         MakeLocalLab(ncol, colLabels, b.colLab, numbersOnly, numberLabels, err);
}

// Shares lie mostly between 0 and 1, so fewer than three decimals would say little: 0.25 at one
// decimal reads 0.3. The codes 7 and 8 are above 3 and pass unchanged.
std::int32_t RaisedDecimals(std::int32_t decimals, std::int32_t showMode) {
  return (showMode >= 1 && showMode <= 3 && decimals < 3) ? 3 : decimals;
}

// Size, labels and corner of the levels tables.
bool LayOutLevels(SimTab& t, const RealBuild& b, std::int32_t nrow, std::int32_t ncol,
                  std::string& err) {
  // Totals are laid out from two lines upwards, as the total of a single line would repeat it.
  // With nrow 3 and ncol 1 the table has a Total row but no Total column. b.show holds the totals
  // either way.
  const std::int32_t lastRow = nrow >= 2 ? nrow + 1 : nrow;
  const std::int32_t lastCol = ncol >= 2 ? ncol + 1 : ncol;
  if (!InitSimTab(t, lastRow, lastCol, 1, 1, err)) return false;
  t.FirstDataRow = 1;
  t.LastDataRow = nrow;
  // The data bounds stop before the totals, which is how GetSimTabRange can leave them out.
  t.FirstDataCol = 1;
  t.LastDataCol = ncol;
  for (std::int32_t i = 1; i <= lastRow; ++i)
    if (!SetSimTabString(t, i, 0, b.rowLab[static_cast<std::size_t>(i)], err)) return false;
  for (std::int32_t j = 1; j <= lastCol; ++j)
    if (!SetSimTabString(t, 0, j, b.colLab[static_cast<std::size_t>(j)], err)) return false;
  return SetSimTabString(t, 0, 0, " ", err);
}

// Returns false so that a caller can add its tag and leave in one statement.
bool Fail(std::string& err, const char* tag) {
  err += tag;
  return false;
}

}  // namespace

// Turns a ratio into a colour, with 1 as neutral grey (193, 193, 193). Above 1 red and green rise
// and blue falls; below 1 red falls while blue rises. The logarithm makes equal factors equal
// steps: the natural base e, about 2.718, gives (205, 199, 139), and 1/e gives (177, 197, 205).
std::uint32_t ShadeColour(double x) {
  auto clampRound = [](double v) {
    return static_cast<std::int32_t>(std::clamp(RoundEven(v), 0.0, 255.0));
  };
  std::int32_t red, green, blue;
  // Tested first because a NaN fails all the comparisons below and would end up with the colour
  // for negative ratios.
  if (std::isnan(x)) {
    red = green = blue = 193;
  } else if (x > 1) {
    const double a = 4 * std::log(x);
    red = clampRound(193 + 3 * a);
    green = clampRound(193 + 1.5 * a);
    blue = std::max(0, 193 - 3 * (red + green - 386));
  } else if (x == 1) {
    red = green = blue = 193;
  } else if (x > 0) {
    const double b = -4 * std::log(x);
    red = clampRound(193 - 4 * b);
    green = clampRound(193 + b);
    // Zero has its own branch, as its logarithm is infinite. The colour there, (0, 255, 255), is
    // the one these formulas reach for very small ratios.
    blue = clampRound(193 + 3 * b);
  } else if (x == 0) {
    red = 0;
    green = 255;
    blue = 255;
  } else {
    red = 193;
    green = 193;
    blue = 255;
  }
  // Red goes to bits 8 to 15, green to 16 to 23 and blue to 24 to 31. The low byte stays 0, so no
  // shade can equal the 1 that MakeSimpleR2Table stores as a mark.
  return (static_cast<std::uint32_t>(red) << 8) | (static_cast<std::uint32_t>(green) << 16) |
         (static_cast<std::uint32_t>(blue) << 24);
}

namespace {

// Whether cell (i, j) of a real table shows a stored single itself: a value
// of a levels table; totals and shares are figures computed in double.
bool SingleShown(std::int32_t i, std::int32_t j, std::int32_t nrow, std::int32_t ncol, std::int32_t showMode) {
  return showMode == 0 && i <= nrow && j <= ncol;
}

}  // namespace

// Fills showMat with levels (showMode 0) or with shares of the row total (1), the column total (2)
// or the grand total (3). The three totals are levels in every mode. Missing matrix cells count as
// 0. On failure the arrays come back empty and grandTotal is 0.
bool SetUpShowMat(const TMat2& mat, std::int32_t nrow, std::int32_t ncol, TDoubleArr2& showMat,
                  TDoubleArr& colTotals, TDoubleArr& rowTotals, double& grandTotal,
                  bool zeroShares, std::int32_t showMode, bool transposed, std::string& err) {
  auto fail = [&]() {
    showMat.Reset();
    colTotals.Reset();
    rowTotals.Reset();
    err += " [SetUpShowMat]";
    return false;
  };
  showMat.Reset();
  colTotals.Reset();
  rowTotals.Reset();
  grandTotal = 0;
  if (showMode < 0 || showMode > 3) {
    err = "Unknown ShowMode";
    return fail();
  }
  if (nrow < 0 || ncol < 0) {
    err = "Size<0";
    return fail();
  }
  if (mat.IsNil()) {
    err = "Unexpected Nil Pointer";
    return fail();
  }
  if (!AllocDoubleArr2(showMat, nrow + 1, ncol + 1, err) ||
      !AllocDoubleArr(colTotals, ncol, err) || !AllocDoubleArr(rowTotals, nrow, err))
    return fail();
  // As the viewer sums its tables: every total exact, rounded once.
  std::vector<float> line;
  TExactSum grand;
  auto lineSum = [&](auto valueAt, std::int32_t n) {
    line.clear();
    for (std::int32_t k = 1; k <= n; ++k) line.push_back(static_cast<float>(valueAt(k)));
    TExactSum t;
    t.AddRun(line.data(), line.size());
    return t;
  };
  for (std::int32_t i = 1; i <= nrow; ++i) {
    const TExactSum t = lineSum([&](std::int32_t j) { return MatValue(mat, i, j, transposed); }, ncol);
    rowTotals[static_cast<std::size_t>(i)] = t.Value();
    // Adds the exact row sum, not its rounded value, so the grand total does not collect the
    // rounding of the rows.
    grand.Add(t);
  }
  for (std::int32_t j = 1; j <= ncol; ++j)
    colTotals[static_cast<std::size_t>(j)] =
        lineSum([&](std::int32_t i) { return MatValue(mat, i, j, transposed); }, nrow).Value();
  grandTotal = grand.Value();
  const double T = grandTotal;
  const double nR = nrow, nC = ncol;
  // The equal shares used for zero totals. Each is guarded against a size of 0, for which its
  // loops do not run.
  const double perCol = nC > 0 ? 1.0 / nC : 0.0;
  const double perRow = nR > 0 ? 1.0 / nR : 0.0;
  const double perCell = nR * nC > 0 ? 1.0 / (nR * nC) : 0.0;
  for (std::int32_t i = 1; i <= nrow; ++i) {
    const double r = rowTotals[static_cast<std::size_t>(i)];
    for (std::int32_t j = 1; j <= ncol; ++j) {
      const double v = MatValue(mat, i, j, transposed);
      const double c = colTotals[static_cast<std::size_t>(j)];
      double& cell = At(showMat, i, j);
      // Take rows (1, 3) and (2, 2): the row totals are 4, the first column total 3 and the grand
      // total 8. Cell (1, 1) is 1/4 in mode 1, 1/3 in mode 2 and 1/8 in mode 3.
      switch (showMode) {
        case 0: cell = v; break;
        case 1: cell = Share(v, r, zeroShares, perCol); break;
        case 2: cell = Share(v, c, zeroShares, perRow); break;
        default: cell = Share(v, T, zeroShares, perCell); break;
      }
    }
    double& tc = At(showMat, i, ncol + 1);
    // In mode 1 a row's shares add up to 1, so that is its total. In modes 2 and 3 the column
    // shows the row's part of the grand total.
    switch (showMode) {
      case 0: tc = r; break;
      case 1: tc = Share(r, r, zeroShares, 1.0); break;
      default: tc = Share(r, T, zeroShares, perRow); break;
    }
  }
  for (std::int32_t j = 1; j <= ncol; ++j) {
    const double c = colTotals[static_cast<std::size_t>(j)];
    double& tr = At(showMat, nrow + 1, j);
    // The mirror image of the total column: in mode 2 each column adds up to 1, while modes 1 and
    // 3 show the column's part of the grand total.
    switch (showMode) {
      case 0: tr = c; break;
      case 2: tr = Share(c, c, zeroShares, 1.0); break;
      default: tr = Share(c, T, zeroShares, perCol); break;
    }
  }
  At(showMat, nrow + 1, ncol + 1) = showMode == 0 ? T : Share(T, T, zeroShares, 1.0);
  return true;
}

// Fills lab from index 1 and puts "Total" at count + 1. Where labels has no entry, or numbersOnly
// is set, the number itself is the label. With numberLabels a label "North" at 3 becomes "3
// North".
bool MakeLocalLab(std::int32_t count, const TPStrVec& labels, TPStrVec& lab, bool numbersOnly,
                  bool numberLabels, std::string& err) {
  lab.Reset();
  if (count < 0) count = 0;
  if (!AllocPStrVec(lab, static_cast<std::int64_t>(count) + 1, err)) {
    err += "[MakeLocalLab]";
    return false;
  }
  for (std::int32_t k = 1; k <= count; ++k) {
    std::string& s = lab[static_cast<std::size_t>(k)];
    const bool have = !numbersOnly && !labels.IsNil() && k <= labels.High();
    if (!have) {
      s = IntText(k);
    } else if (numberLabels) {
      s = IntText(k) + " " + labels[static_cast<std::size_t>(k)];
    } else {
      s = labels[static_cast<std::size_t>(k)];
    }
  }
  lab[static_cast<std::size_t>(count) + 1] = "Total";
  return true;
}

bool MakeR2Table(SimTab& t, const TMat2& mat, std::int32_t nrow, std::int32_t ncol,
                 std::int32_t decimals, const TPStrVec& rowLabels, const TPStrVec& colLabels,
                 bool zeroShares, std::int32_t showMode, bool transposed, bool numbersOnly,
                 bool colour, bool numberLabels, std::string& err) {
  // The tag appended to errors differs for transposed levels; the table is built the same way.
  const char* tag = (showMode == 0 && transposed) ? " [MakeCommonR2Table]" : " [MakeR2Table]";
  RealBuild b;
  if (!PrepareReal(b, mat, nrow, ncol, rowLabels, colLabels, zeroShares, showMode, transposed,
                   numbersOnly, numberLabels, err))
    return Fail(err, tag);
  const std::int32_t dec = RaisedDecimals(decimals, showMode);
  if (!LayOutLevels(t, b, nrow, ncol, err)) return Fail(err, tag);
  // Shades compare values, not what is displayed, so they come out the same in each showMode.
  // Labels and totals get no shade.
  if (colour && ncol >= 1) {
    if (!t.CellColours.TryAllocate(static_cast<std::size_t>(t.NRow) + 1)) {
      err = "Out of Memory";
      return Fail(err, tag);
    }
    for (auto& row : t.CellColours)
      if (!row.TryAllocate(static_cast<std::size_t>(t.NCol) + 1)) {
        err = "Out of Memory";
        return Fail(err, tag);
      }
    const double T = b.grand;
    for (std::int32_t i = 1; i <= nrow; ++i)
      for (std::int32_t j = 1; j <= ncol; ++j) {
        const double v = MatValue(mat, i, j, transposed);
        const double r = b.rowTot[static_cast<std::size_t>(i)];
        const double c = b.colTot[static_cast<std::size_t>(j)];
        double num, den;
        // With one row, r equals T and c equals v, so the general ratio below would be 1
        // throughout. The cell is compared with the mean of the row instead; a single column is
        // treated likewise.
        if (nrow == 1) {
          num = v;
          den = T / ncol;
        } else if (ncol == 1) {
          num = v;
          den = T / nrow;
        } else {
          // Compares the cell with what its row and column totals alone would suggest. With v 30,
          // r 40, c 50 and T 100, the ratio is 3000 / 2000 = 1.5, above the expected 20.
          num = v * T;
          den = r * c;
        }
        // A zero denominator gives the neutral grey rather than an infinite or undefined ratio.
        const double x = den == 0 ? 1.0 : num / den;
        t.CellColours[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = ShadeColour(x);
      }
  }
  // Runs to t.NRow and t.NCol, so totals are written just where LayOutLevels made room for them.
  for (std::int32_t i = 1; i <= t.NRow; ++i)
    for (std::int32_t j = 1; j <= t.NCol; ++j)
      if (!SetSimTabString(t, i, j, Cut255(FormatTableCell(dec, At(b.show, i, j), SingleShown(i, j, nrow, ncol, showMode))), err))
        return Fail(err, tag);
  if (!SetUpSimTab(t, err)) return Fail(err, tag);
  return true;
}

// Puts two figures in one cell: the one showMode asks for, then the level, filled up with "_" to a
// common width. With a width of 8, a share of 0.250 and a level of 30.000 give "0.250__30.000".
bool MakeLevelsPlusSharesR2Table(SimTab& t, const TMat2& mat, std::int32_t nrow,
                                 std::int32_t ncol, std::int32_t decimals,
                                 const TPStrVec& rowLabels, const TPStrVec& colLabels,
                                 bool zeroShares, std::int32_t showMode, bool transposed,
                                 bool numbersOnly, bool /*colour*/, bool numberLabels,
                                 std::string& err) {
  const char* tag = " [MakeLevelsPlusSharesR2Table]";
  RealBuild b;
  if (!PrepareReal(b, mat, nrow, ncol, rowLabels, colLabels, zeroShares, showMode, transposed,
                   numbersOnly, numberLabels, err))
    return Fail(err, tag);
  const std::int32_t dec = RaisedDecimals(decimals, showMode);
  if (!LayOutLevels(t, b, nrow, ncol, err)) return Fail(err, tag);
  // Takes the level from the matrix, the row totals, the column totals or the grand total,
  // depending on where the cell lies, because b.show may hold shares.
  auto levelText = [&](std::int32_t i, std::int32_t j) {
    double level;
    if (i <= nrow && j <= ncol) level = MatValue(mat, i, j, transposed);
    else if (i <= nrow) level = b.rowTot[static_cast<std::size_t>(i)];
    else if (j <= ncol) level = b.colTot[static_cast<std::size_t>(j)];
    else level = b.grand;
    return FormatTableCell(dec, level, i <= nrow && j <= ncol);
  };
  // Levels line up behind at least one "_": the grand total is the widest
  // only while no values cancel in it.
  std::size_t width = FormatTableSum(dec, b.grand).size() + 1;
  for (std::int32_t i = 1; i <= t.NRow; ++i)
    for (std::int32_t j = 1; j <= t.NCol; ++j) width = std::max(width, levelText(i, j).size() + 1);
  for (std::int32_t i = 1; i <= t.NRow; ++i)
    for (std::int32_t j = 1; j <= t.NCol; ++j) {
      std::string lv = levelText(i, j);
      if (lv.size() < width) lv.insert(0, width - lv.size(), '_');
      if (!SetSimTabString(t, i, j, Cut255(FormatTableCell(dec, At(b.show, i, j), SingleShown(i, j, nrow, ncol, showMode)) + lv), err))
        return Fail(err, tag);
    }
  if (!SetUpSimTab(t, err)) return Fail(err, tag);
  return true;
}

// Lists for each row its entries in the order IndexSort gives them, followed by an optional rest
// and total. A table column is therefore a rank and not a matrix column, which is why each entry
// carries its own label.
bool MakeSparseRealTable(SimTab& t, const TMat2& mat, std::int32_t nrow, std::int32_t ncol,
                         std::int32_t decimals, const TPStrVec& rowLabels,
                         const TPStrVec& colLabels, bool zeroShares, std::int32_t showMode,
                         const TSparseTableOptions& opts, bool transposed, bool numbersOnly,
                         bool numberLabels, std::string& err) {
  const char* tag = " [MakeSparseRealTable]";
  RealBuild b;
  if (!SetUpShowMat(mat, nrow, ncol, b.show, b.colTot, b.rowTot, b.grand, zeroShares, showMode,
                    transposed, err) ||
      !MakeLocalLab(nrow, rowLabels, b.rowLab, numbersOnly, numberLabels, err))
    return Fail(err, tag);
  const std::int32_t dec = RaisedDecimals(decimals, showMode);
  std::vector<std::string> entryLab(static_cast<std::size_t>(ncol) + 1);
  for (std::int32_t j = 1; j <= ncol; ++j) {
    const bool have = !numbersOnly && !colLabels.IsNil() && j <= colLabels.High();
    if (!have) entryLab[static_cast<std::size_t>(j)] = IntText(j) + ": ";
    else if (numberLabels)
      entryLab[static_cast<std::size_t>(j)] =
          IntText(j) + " " + colLabels[static_cast<std::size_t>(j)] + ": ";
    else entryLab[static_cast<std::size_t>(j)] = colLabels[static_cast<std::size_t>(j)] + ": ";
  }
  const std::int32_t lastRow = nrow >= 2 ? nrow + 1 : nrow;
  // ncol + 1 columns are enough: either all ncol entries and the total, or fewer entries with the
  // rest and the total.
  if (!InitSimTab(t, lastRow, ncol + 1, 1, 1, err)) return Fail(err, tag);
  t.FirstDataRow = 1;
  t.LastDataRow = nrow;
  t.FirstDataCol = 1;
  t.LastDataCol = ncol;
  for (std::int32_t i = 1; i <= lastRow; ++i)
    if (!SetSimTabString(t, i, 0, b.rowLab[static_cast<std::size_t>(i)], err))
      return Fail(err, tag);
  for (std::int32_t j = 1; j <= ncol; ++j)
    if (!SetSimTabInt(t, 0, j, j, err)) return Fail(err, tag);
  // A limit of zero or less, or one beyond ncol, means no limit. This also keeps k within the
  // index built for ncol entries.
  const std::int32_t maxEntries =
      (opts.MaxEntries <= 0 || opts.MaxEntries >= ncol) ? ncol : opts.MaxEntries;
  std::vector<double> keys(static_cast<std::size_t>(ncol) + 1);
  std::vector<std::int32_t> index;
  for (std::int32_t i = 1; i <= lastRow; ++i) {
    const double total = At(b.show, i, ncol + 1);
    // Measured against the size of the row's total: 5 percent of a total of -200 sets the
    // threshold at 10.
    const double threshold = opts.MinEntryPct / 100.0 * std::fabs(total);
    for (std::int32_t j = 1; j <= ncol; ++j) {
      const double v = At(b.show, i, j);
      keys[static_cast<std::size_t>(j)] = opts.SortByAbsVal ? std::fabs(v) : v;
    }
    IndexSort(keys, index, ncol);
    std::int32_t next = 1;
    double sum = 0;
    std::vector<bool> listed(static_cast<std::size_t>(ncol) + 1, false);
    // Both breaks end the list instead of skipping one entry, so whatever is ranked behind that
    // point counts toward the rest alone.
    for (std::int32_t k = 1; k <= maxEntries; ++k) {
      const std::int32_t j = index[static_cast<std::size_t>(k)];
      const double v = At(b.show, i, j);
      if (v == 0) break;
      if (opts.MinEntryPct > 0 && std::fabs(v) < threshold) break;
      if (!SetSimTabString(t, i, next++, entryLab[static_cast<std::size_t>(j)] +
                                             FormatTableCell(dec, v, SingleShown(i, j, nrow, ncol, showMode)), err))
        return Fail(err, tag);
      sum += v;
      // Remembers the matrix column, not the rank, so that the rest can be summed over the columns
      // left out.
      listed[static_cast<std::size_t>(j)] = true;
    }
    double rest = total - sum;
    if (showMode == 0) {
      // Levels are sums of singles: the rest is the exact sum of the entries
      // not listed, where the difference of two rounded sums could be
      // anything after values cancel.
      TExactSum unlisted;
      for (std::int32_t j = 1; j <= ncol; ++j)
        if (!listed[static_cast<std::size_t>(j)]) unlisted.Add(At(b.show, i, j));
      rest = unlisted.Value();
    }
    const std::int32_t written = next - 1;
    // Once all ncol entries are written nothing can be left over, and the one remaining column is
    // kept for the total.
    if (opts.IncludeRest && written < ncol && rest != 0)
      if (!SetSimTabString(t, i, next++, "Rest: " + FormatTableSum(dec, rest), err))
        return Fail(err, tag);
    if (opts.IncludeTotal)
      if (!SetSimTabString(t, i, next++, "Total: " + FormatTableSum(dec, total), err))
        return Fail(err, tag);
  }
  if (!SetUpSimTab(t, err)) return Fail(err, tag);
  return true;
}

// Numbers serve as row and column labels, cells the matrix lacks show 0, and no totals are added.
bool MakeIntMatTable(SimTab& t, const TIntMat2& mat, std::int32_t nrow, std::int32_t ncol,
                     std::string& err) {
  if (!InitSimTab(t, nrow, ncol, 1, 1, err)) return false;
  t.FirstDataRow = 1;
  t.LastDataRow = nrow;
  t.FirstDataCol = 1;
  t.LastDataCol = ncol;
  for (std::int32_t i = 1; i <= nrow; ++i)
    if (!SetSimTabInt(t, i, 0, i, err)) return false;
  for (std::int32_t j = 1; j <= ncol; ++j)
    if (!SetSimTabInt(t, 0, j, j, err)) return false;
  for (std::int32_t i = 1; i <= nrow; ++i)
    for (std::int32_t j = 1; j <= ncol; ++j)
      if (!SetSimTabInt(t, i, j, mat.Has(i, j) ? mat(i, j) : 0, err)) return false;
  return SetUpSimTab(t, err);
}

bool MakeStringsTable(SimTab& t, const TPStrVec& strings, std::int32_t n, std::string& err) {
  if (!InitSimTab(t, n, 1, 1, 1, err)) return false;
  // Has to follow InitSimTab, which resets the alignment to false.
  t.LeftAlign = true;
  t.FirstDataRow = 1;
  t.LastDataRow = n;
  t.FirstDataCol = 1;
  t.LastDataCol = 1;
  if (!SetSimTabString(t, 0, 0, "No.", err) || !SetSimTabString(t, 0, 1, "String", err))
    return false;
  for (std::int32_t i = 1; i <= n; ++i) {
    // Strings beyond the end of the vector, or a nil vector, give empty cells, so the table has n
    // rows whatever was passed.
    const std::string& s =
        (!strings.IsNil() && i <= strings.High()) ? strings[static_cast<std::size_t>(i)] : EmptyText();
    if (!SetSimTabInt(t, i, 0, i, err) || !SetSimTabString(t, i, 1, s, err)) return false;
  }
  return SetUpSimTab(t, err);
}

// Writes single values without totals or shares. Sizes of 0 are refused before t is touched;
// negative ones are refused by InitSimTab. A nil marks leaves the table without colours.
bool MakeSimpleR2Table(SimTab& t, const TMat2& mat, const std::string& corner,
                       std::int32_t nrow, std::int32_t ncol, std::int32_t decimals,
                       const TPStrVec& rowLabels, const TPStrVec& colLabels,
                       const TBoolMat2& marks, bool transposed, std::string& err) {
  const char* tag = " [MakeSimpleR2Table]";
  if (nrow == 0) {
    err = "MRow=0";
    return Fail(err, tag);
  }
  if (ncol == 0) {
    err = "MCol=0";
    return Fail(err, tag);
  }
  if (!InitSimTab(t, nrow, ncol, 1, 1, err)) return Fail(err, tag);
  t.FirstDataRow = 1;
  t.LastDataRow = nrow;
  t.FirstDataCol = 1;
  t.LastDataCol = ncol;
  TPStrVec rl, cl;
  if (!MakeLocalLab(nrow, rowLabels, rl, false, false, err) ||
      !MakeLocalLab(ncol, colLabels, cl, false, false, err))
    return Fail(err, tag);
  if (!SetSimTabString(t, 0, 0, corner, err)) return Fail(err, tag);
  for (std::int32_t i = 1; i <= nrow; ++i)
    if (!SetSimTabString(t, i, 0, rl[static_cast<std::size_t>(i)], err)) return Fail(err, tag);
  for (std::int32_t j = 1; j <= ncol; ++j)
    if (!SetSimTabString(t, 0, j, cl[static_cast<std::size_t>(j)], err)) return Fail(err, tag);
  if (!marks.IsNil()) {
    if (!t.CellColours.TryAllocate(static_cast<std::size_t>(nrow) + 1)) {
      err = "Out of Memory";
      return Fail(err, tag);
    }
    for (auto& row : t.CellColours)
      if (!row.TryAllocate(static_cast<std::size_t>(ncol) + 1)) {
        err = "Out of Memory";
        return Fail(err, tag);
      }
    for (std::int32_t i = 1; i <= nrow; ++i)
      for (std::int32_t j = 1; j <= ncol; ++j) {
        const std::int32_t a = transposed ? j : i, bb = transposed ? i : j;
        // Stores a plain 1 as a mark instead of a colour from ShadeColour. marks is indexed like
        // the matrix, so it follows the same swap when transposed.
        if (marks.Has(a, bb) && marks(a, bb) != 0)
          t.CellColours[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1;
      }
  }
  for (std::int32_t i = 1; i <= nrow; ++i)
    for (std::int32_t j = 1; j <= ncol; ++j) {
      const std::int32_t a = transposed ? j : i, bb = transposed ? i : j;
      std::string s;
      if (!mat.Has(a, bb)) {
        s = "n.a.";
      } else {
        const float v = mat(a, bb);
        if (v == 0) s = "0";
        else if (v == 1.0E10f) s = "n.a.";
        else s = FormatTableRealFixed(decimals, v);
      }
      if (!SetSimTabString(t, i, j, s, err)) return Fail(err, tag);
    }
  if (!SetUpSimTab(t, err)) return Fail(err, tag);
  return true;
}

// ---- outputs ----------------------------------------------------------------

namespace {

// The table an output works on: the table itself, or a transposed copy that
// lives as long as the view.
struct OutputView {
  SimTab copy;
  const SimTab* t = nullptr;
  bool Make(const SimTab& src, std::int32_t flags, std::string& err) {
    if ((flags & 0xFF0000) == 0) {
      t = &src;
      return true;
    }
    if (!MakeTransposedSimTab(src, copy, err)) return false;
    t = &copy;
    return true;
  }
};

// A comma is quoted under either separator: a decimal-comma number stays one
// field for readers that split at commas whatever the separator.
bool NeedsQuotes(const std::string& s, char sep) {
  for (char ch : s)
    if (ch == sep || ch == ',' || ch == '"' || ch == '\r' || ch == '\n') return true;
  return false;
}

}  // namespace

// Doubles quotes inside a quoted cell: a"b becomes "a""b". The separator follows each cell, so a
// line ends with one too.
void AppendCsvCell(std::string& line, const std::string& s, char sep) {
  if (NeedsQuotes(s, sep)) {
    line += '"';
    for (char ch : s) {
      if (ch == '"') line += '"';
      line += ch;
    }
    line += '"';
  } else {
    line += s;
  }
  line += sep;
}

// Writes to a file that is already open and leaves closing it to the caller. A failed write ends
// the loop, and the lines written so far stay in the file.
bool WriteSimTabAsCSV(const SimTab& t, std::int32_t flags, TextFile& f, std::string& err) {
  if (t.Contents.IsNil()) {
    err = "Contents=nil";
    return false;
  }
  OutputView v;
  if (!v.Make(t, flags, err)) return false;
  // Where numbers use a decimal comma, the fields are split by semicolons.
  const char sep = DecimalSeparator() == ',' ? ';' : ',';
  std::int32_t r0, r1, c0, c1;
  GetSimTabRange(*v.t, flags, r0, r1, c0, c1);
  std::string line;
  for (std::int32_t r = r0; r <= r1; ++r) {
    line.clear();
    for (std::int32_t c = c0; c <= c1; ++c) {
      AppendCsvCell(line, SimTabCell(*v.t, r, c), sep);
    }
    line += "\r\n";
    if (!f.Write(line)) {
      err = "Cannot write file " + f.name();
      return false;
    }
  }
  return true;
}

bool SaveSimTabAsCSV(const SimTab& t, std::int32_t flags, const std::string& fileName,
                     std::string& err) {
  TextFile f;
  if (!TxtCreate(f, fileName, err)) {
    err += "[SaveSimTabAsCSV]";
    return false;
  }
  bool ok = WriteSimTabAsCSV(t, flags, f, err);
  std::string closeErr;
  // The file is closed even after a failed write. A closing error is reported if the writing went
  // well; otherwise the earlier message is kept.
  if (!TxtClose(f, closeErr) && ok) {
    err = closeErr;
    ok = false;
  }
  if (!ok) err += "[SaveSimTabAsCSV]";
  return ok;
}

// Prints the whole table as pages of plain text. Columns that do not fit one line are split into
// strips, each repeating the label column. Column widths come from ColChars, so SetUpSimTab must
// have run on the finished texts.
bool WriteSimTabAsText(const SimTab& t, TextFile& f, std::int32_t linesPerPage,
                       std::int32_t charsPerLine, const std::string& heading,
                       const std::string& title, std::string& err) {
  const char* tag = "[WriteSimTabAsText]";
  if (t.Contents.IsNil()) {
    err = "Contents=nil";
    return Fail(err, tag);
  }
  auto W = [&](std::int32_t c) -> std::int64_t {
    return (c <= t.ColChars.High()) ? t.ColChars[static_cast<std::size_t>(c)] : 0;
  };
  // vertical strips of columns
  std::vector<std::pair<std::int32_t, std::int32_t>> strips;
  {
    std::int32_t c = 1;
    while (c <= t.NCol) {
      const std::int32_t first = c;
      // Four blanks of indent and the label column with its blank make W(0) + 5. With W(0) 10,
      // other columns of 7 and 40 characters a line, the width grows 23, 31, 39, so a strip takes
      // three columns. The first column is taken even if it is too wide, or the loop would not
      // advance.
      std::int64_t width = W(0) + 5 + W(c) + 1;
      ++c;
      while (c <= t.NCol && width + W(c) + 1 <= charsPerLine) {
        width += W(c) + 1;
        ++c;
      }
      strips.emplace_back(first, c - 1);
      if (strips.size() > 30) {
        err = "MaxHPage parameter too small";
        return Fail(err, tag);
      }
    }
    if (strips.empty()) strips.emplace_back(1, 0);  // the label column alone
  }
  const std::int32_t pageLines = linesPerPage - 4;
  const std::int32_t blockRows = std::max<std::int32_t>(1, pageLines);
  std::int32_t page = 0;
  std::int64_t used = 0;
  bool ok = true;
  // After a failed write nothing more is written, but the lines are still counted. The page layout
  // runs on to its end, and the error is reported once below.
  auto put = [&](const std::string& s) {
    if (ok && !f.WriteLine(s)) ok = false;
    ++used;
  };
  auto cell = [&](std::int32_t r, std::int32_t c) {
    const std::string& s = SimTabCell(t, r, c);
    const std::int64_t w = W(c) + 1;
    // A text longer than its column gets no padding and is not cut. The test is made before the
    // unsigned subtraction, which would otherwise wrap around.
    const std::size_t pad = static_cast<std::int64_t>(s.size()) < w ? static_cast<std::size_t>(w) - s.size() : 0;
    return t.LeftAlign ? s + std::string(pad, ' ') : std::string(pad, ' ') + s;
  };
  auto sectionLine = [&](std::int32_t r, std::int32_t c0, std::int32_t c1) {
    std::string line = "    " + cell(r, 0);
    for (std::int32_t c = c0; c <= c1; ++c) line += cell(r, c);
    put(line);
  };
  std::int32_t firstRow = 1;
  do {
    const std::int32_t lastRow = std::min(t.NRow, firstRow + blockRows - 1);
    const std::int32_t rows = lastRow >= firstRow ? lastRow - firstRow + 1 : 0;
    for (const auto& [c0, c1] : strips) {
      // A block needs a blank line, the label row and its data rows, hence rows + 2. With 60 lines
      // a page, pageLines is 56; after a first strip of 10 rows 16 lines are used, and the next
      // strip still fits in the remaining 40.
      if (page == 0 || pageLines - used < rows + 2) {
        ++page;
        used = 0;
        if (page > 1 && ok && !f.Write("\f")) ok = false;
        put("");
        put("    Page " + IntText(page) + " of " + heading);
        put("    " + title);
        put("");
        put("");
      } else {
        put("");
      }
      sectionLine(0, c0, c1);
      for (std::int32_t r = firstRow; r <= lastRow; ++r) sectionLine(r, c0, c1);
    }
    firstRow = lastRow + 1;
  } while (firstRow <= t.NRow);
  if (!ok) {
    err = "Cannot write file " + f.name();
    return Fail(err, tag);
  }
  return true;
}

namespace {

// Returns true when the counts differ, the reverse of the success flags used elsewhere.
bool MisCount(std::int64_t written, std::int64_t computed, std::string& err) {
  if (written == computed) return false;
  err = "Program Mis-count Error in Copy Operation " + IntText(written) + "<>" + IntText(computed);
  return true;
}

}  // namespace

bool SimTabAsTabText(const SimTab& t, std::int32_t flags, std::string& text, std::string& err) {
  text.clear();
  if (t.Contents.IsNil()) {
    err = "nothing to copy";
    return false;
  }
  OutputView v;
  if (!v.Make(t, flags, err)) return false;
  std::int32_t r0, r1, c0, c1;
  GetSimTabRange(*v.t, flags, r0, r1, c0, c1);
  std::int64_t length = 0;
  if (!SimTabLength(*v.t, flags, length, err)) return false;
  const std::int64_t rows = r1 >= r0 ? r1 - r0 + 1 : 0;
  const std::int64_t cols = c1 >= c0 ? c1 - c0 + 1 : 0;
  // Adds a tab between neighbouring cells, two bytes of line end per row and the NUL. Two rows of
  // three cells with 20 bytes of text make 20 + 4 + 4 + 1 = 29.
  length += rows * (cols > 0 ? cols - 1 : 0) + rows * 2 + 1;
  std::string out;
  out.reserve(static_cast<std::size_t>(length));
  for (std::int32_t r = r0; r <= r1; ++r) {
    for (std::int32_t c = c0; c <= c1; ++c) {
      if (c > c0) out += '\t';
      out += SimTabCell(*v.t, r, c);
    }
    out += "\r\n";
  }
  out += '\0';
  if (MisCount(static_cast<std::int64_t>(out.size()), length, err)) return false;
  // The NUL is there for the count and is taken off before the text is handed over. text was
  // cleared at the start, so a failure leaves it empty.
  out.pop_back();
  text = std::move(out);
  return true;
}

namespace {

// One row (byRow) or one column of the block, in two passes.
bool LineAsTabText(const SimTab& t, std::int32_t index, bool byRow, std::int32_t flags,
                   std::string& text, std::string& err) {
  text.clear();
  if (t.Contents.IsNil()) {
    err = "nothing to copy";
    return false;
  }
  if (byRow && (index < 0 || index > t.NRow)) {
    err = "Row out of range";
    return false;
  }
  if (!byRow && (index < 0 || index > t.NCol)) {
    err = "Col out of range";
    return false;
  }
  std::int32_t r0, r1, c0, c1;
  GetSimTabRange(t, flags, r0, r1, c0, c1);
  const bool swapped = (flags & 0xFF0000) != 0;
  // No transposed copy is made here, since turning a single line changes nothing but its
  // separator. A row of an untransposed table is joined by tabs; with the third flag byte set its
  // cells go one below the other. For a column it is the reverse.
  const std::string between = (byRow != swapped) ? "\t" : "\r\n";
  const std::int32_t from = byRow ? c0 : r0, to = byRow ? c1 : r1;
  auto cellAt = [&](std::int32_t k) -> const std::string& {
    return byRow ? SimTabCell(t, index, k) : SimTabCell(t, k, index);
  };
  std::int64_t count = 0;
  for (std::int32_t k = from; k <= to; ++k) {
    if (k > from) count += static_cast<std::int64_t>(between.size());
    count += static_cast<std::int64_t>(cellAt(k).size());
  }
  count += 3;  // CR LF NUL
  std::string out;
  out.reserve(static_cast<std::size_t>(count));
  for (std::int32_t k = from; k <= to; ++k) {
    if (k > from) out += between;
    out += cellAt(k);
  }
  out += "\r\n";
  out += '\0';
  if (MisCount(static_cast<std::int64_t>(out.size()), count, err)) return false;
  out.pop_back();
  text = std::move(out);
  return true;
}

}  // namespace

bool SimTabRowAsTabText(const SimTab& t, std::int32_t row, std::int32_t flags, std::string& text,
                        std::string& err) {
  return LineAsTabText(t, row, true, flags, text, err);
}

bool SimTabColAsTabText(const SimTab& t, std::int32_t col, std::int32_t flags, std::string& text,
                        std::string& err) {
  return LineAsTabText(t, col, false, flags, text, err);
}

}  // namespace kx
