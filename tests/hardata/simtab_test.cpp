/*
 * Checks the table record SimTab: its cells and column measures, number formats, search and
 * transposing, the builders that turn matrices into tables, and the output as CSV, paged text and
 * tab-separated text. Row 0 and column 0 hold the labels, the data range is stored as first and
 * last indices, and totals lie after it. Builders fill the cells as finished text, and the outputs
 * then choose by flags whether labels and totals are taken and whether the table is turned. The
 * decimal separator is state shared by the whole process, so the fixture resets it around each
 * test.
 */
#include "hardata/simtab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundations/txtfile.h"
#include "hardata/commapnt.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Keeps the registry store of the decimal-point switch out of the user's
// settings and puts the separator back after each test.
class SimTabTest : public ::testing::Test {
 protected:
  // The run's own folder: names of their own in the shared one would meet
  // another run's, and stay behind.
  static const std::string& Dir() {
    // The folder is made at the first call and then shared by the tests of this process.
    static const std::string dir = [] {
      std::string t = ::testing::TempDir() + "simtabXXXXXX";
      EXPECT_NE(kx::testutil::MkdtempForRun(t), nullptr);
      return t + "/";
    }();
    return dir;
  }
  void SetUp() override {
    static const std::string reg = Dir() + "simtab_test_registry.ini";
    // Set before the two calls below, so that any store they use is already this one.
    setenv("KALDREX_REGISTRY", reg.c_str(), 1);
    InitCommaPntWith('.');
    SetDecimalSeparator('.');
  }
  void TearDown() override { SetDecimalSeparator('.'); }
};

// Labels are counted from 1; entry 0 is left as allocated.
TPStrVec Labels(std::initializer_list<const char*> names) {
  TPStrVec v;
  std::string err;
  EXPECT_TRUE(AllocPStrVec(v, static_cast<std::int64_t>(names.size()), err));
  std::size_t k = 1;
  for (const char* n : names) v[k++] = n;
  return v;
}

TMat2 Matrix(const std::vector<std::vector<float>>& rows) {
  TMat2 m;
  std::string err;
  const auto nr = static_cast<std::int32_t>(rows.size());
  // The width comes from the first row, so no later row may be shorter: the copy below does not
  // check. An empty list asks for a 0 by 0 matrix.
  const auto nc = static_cast<std::int32_t>(rows.empty() ? 0 : rows[0].size());
  EXPECT_TRUE(AllocMat2(m, nr, nc, err)) << err;
  for (std::int32_t i = 1; i <= nr; ++i)
    for (std::int32_t j = 1; j <= nc; ++j)
      m(i, j) = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
  return m;
}

// All cells row by row, cells joined by '|', rows by '/'.
std::string Dump(const SimTab& t) {
  std::string s;
  // NRow and NCol are the last indices, not counts, so both loops include them. A table made with
  // 2 and 1 has three rows of two cells and dumps as "|/|/|" when blank.
  for (std::int32_t r = 0; r <= t.NRow; ++r) {
    if (r) s += '/';
    for (std::int32_t c = 0; c <= t.NCol; ++c) {
      if (c) s += '|';
      s += SimTabCell(t, r, c);
    }
  }
  return s;
}

std::string ReadAll(const std::string& path) {
  // Binary mode leaves line ends alone, so the tests can compare \r\n exactly.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each cell names its own place, such as r2c1, so a misplaced cell shows at once. The last row and
// column count as totals unless there is only one: Grid(3, 3) has data in 1 to 2 and totals in 3.
SimTab Grid(std::int32_t nrow, std::int32_t ncol) {
  SimTab t;
  std::string err;
  EXPECT_TRUE(InitSimTab(t, nrow, ncol, 1, 1, err));
  for (std::int32_t r = 0; r <= nrow; ++r)
    for (std::int32_t c = 0; c <= ncol; ++c)
      SetSimTabString(t, r, c, "r" + std::to_string(r) + "c" + std::to_string(c), err);
  t.FirstDataRow = 1;
  t.LastDataRow = nrow > 1 ? nrow - 1 : nrow;
  t.FirstDataCol = 1;
  t.LastDataCol = ncol > 1 ? ncol - 1 : ncol;
  // The columns are measured from the texts, so this must come after the cells are filled.
  SetUpSimTab(t, err);
  return t;
}

// ---- the record ---------------------------------------------------------------

TEST_F(SimTabTest, InitFreeAndCellBounds) {
  SimTab t;
  std::string err;
  // Sizes 0 and 0 are valid and give a single cell, the corner.
  ASSERT_TRUE(InitSimTab(t, 0, 0, 1, 1, err));
  EXPECT_EQ(t.NRow, 0);
  EXPECT_EQ(t.NCol, 0);
  EXPECT_EQ(SimTabCell(t, 0, 0), "");
  EXPECT_TRUE(t.CellColours.IsNil());
  EXPECT_FALSE(t.LeftAlign);

  err.clear();
  EXPECT_FALSE(InitSimTab(t, -1, 3, 1, 1, err));
  EXPECT_EQ(err, "nrow<0[InitSimTab]");
  // A refused init leaves an empty table, even where a valid one stood before.
  EXPECT_TRUE(SimTabIsEmpty(t));
  err.clear();
  EXPECT_FALSE(InitSimTab(t, 2, -1, 1, 1, err));
  EXPECT_EQ(err, "ncol<0[InitSimTab]");
  EXPECT_TRUE(SimTabIsEmpty(t));

  ASSERT_TRUE(InitSimTab(t, 2, 1, 1, 1, err));
  ASSERT_TRUE(SetSimTabString(t, 2, 1, "x", err));
  err.clear();
  EXPECT_FALSE(SetSimTabString(t, 3, 0, "y", err));
  EXPECT_EQ(err, "SimTab row/col too large[SetSimTabString]");
  EXPECT_FALSE(SetSimTabString(t, 0, -1, "y", err));
  // Neither refused write changed a cell; only the x in the last cell is there.
  EXPECT_EQ(Dump(t), "|/|/|x");

  ASSERT_TRUE(SetSimTabInt(t, 1, 0, -42, err));
  ASSERT_TRUE(SetSimTabReal(t, 1, 1, 2.5, 1, err));
  EXPECT_EQ(SimTabCell(t, 1, 0), "-42");
  EXPECT_EQ(SimTabCell(t, 1, 1), "2.5");

  // a missing row reads as empty texts and can be written again
  t.Contents[1].Reset();
  EXPECT_EQ(SimTabCell(t, 1, 1), "");
  // Writing to a missing row brings the row back, so no separate repair is needed.
  ASSERT_TRUE(SetSimTabString(t, 1, 1, "z", err));
  EXPECT_EQ(SimTabCell(t, 1, 1), "z");

  ASSERT_TRUE(FreeSimTab(t, err));
  EXPECT_TRUE(SimTabIsEmpty(t));
  EXPECT_EQ(t.NRow, 0);
  EXPECT_TRUE(t.ColChars.IsNil());
  // Freeing an already empty table succeeds.
  EXPECT_TRUE(FreeSimTab(t, err));
}

TEST_F(SimTabTest, FormatTableRealCodes) {
  // Codes 0 to 6 give the number of decimals, 7 an exponent form with a blank in place of a plus
  // sign, and 8 about three significant digits with at most seven decimals. A negative code acts
  // as 0, and 9 or 42 as 3. Ties round away from zero, so 2.5 gives 3 and 0.125 gives 0.13. -1.005
  // gives -1.00 because the nearest double lies just short of the tie. Zero is a plain "0",
  // whatever its sign.
  struct Case {
    int code;
    double v;
    const char* want;
  } cases[] = {
      {3, 0.0, "0"},          {3, -0.0, "0"},         {0, 12.3, "12"},
      {2, -1.005, "-1.00"},   {2, 0.125, "0.13"},     {0, 2.5, "3"},
      {0, -2.5, "-3"},        {6, 1.0 / 3, "0.333333"}, {-1, 7.6, "8"},
      {7, 123.456789, " 1.234568E+0002"},            {7, -0.00012, "-1.200000E-0004"},
      {7, 9.9999999, " 1.000000E+0001"},             {8, 5, "5.00"},
      {8, 50, "50.0"},        {8, 500, "500"},        {8, 0.05, "0.0500"},
      {8, 123456, "123456"},  {8, 1e-9, "0.0000000"}, {8, -5, "-5.00"},
      {9, 1.23456, "1.235"},  {42, 2, "2.000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatTableReal(c.code, c.v), c.want) << c.code << " " << c.v;
  SetDecimalSeparator(',');
  // The separator is applied when the number is formatted, also in the exponent form.
  EXPECT_EQ(FormatTableReal(2, 1234.5), "1234,50");
  EXPECT_EQ(FormatTableReal(7, 1.5), " 1,500000E+0000");
  // The fixed form takes 9 as nine decimals, where FormatTableReal falls back to three.
  EXPECT_EQ(FormatTableRealFixed(9, 0.5), "0,500000000");
}

// A single holds nine digits at most: a wide value shows its own digits and
// zeros beyond them in every fixed form, in Morlane's tables too.
TEST_F(SimTabTest, WideValuesShowTheDigitsASingleHolds) {
  const std::string e30(30, '0'), e37(37, '0');
  struct Case {
    int code;
    float v;
    std::string want;
  } cases[] = {
      {3, 1e30f, "1" + e30 + ".000"},  {0, 1e30f, "1" + e30},         {8, 1e30f, "1" + e30},
      {7, 1e30f, " 1.000000E+0030"},   {3, -1e30f, "-1" + e30 + ".000"}, {6, 3.4e38f, "34" + e37 + ".000000"},
      {7, 3.4e38f, " 3.400000E+0038"}, {3, 1e-30f, "0.000"},          {8, 1e-30f, "0.0000000"},
      {7, 1e-30f, " 1.000000E-0030"},  {3, 123456792.0f, "123456792.000"}, {8, -123456792.0f, "-123456792"},
      {1, 4294967296.0f, "4294967300.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTableReal(c.code, c.v), c.want) << c.code << " " << c.v;
  // A sum of singles beyond their range keeps nine digits; a total in their
  // range, summed in double, the digits a double holds (fifteen).
  EXPECT_EQ(FormatTableReal(2, 2.0 * 3.4e38f), "67999999" + std::string(31, '0') + ".00");
  // This value is not exactly a single, so the decimal .2 and all digits before it must survive.
  EXPECT_EQ(FormatTableReal(1, 1322173465.2), "1322173465.2");
  EXPECT_EQ(FormatTableReal(3, -4747337444.3), "-4747337444.300");
  EXPECT_EQ(FormatTableReal(6, 12345678901.25), "12345678901.250000");
  EXPECT_EQ(FormatTableReal(1, 8.000000160329419e20), "800000016032942000000.0");
  EXPECT_EQ(FormatTableRealFixed(2, -1e30f), "-1" + e30 + ".00");
  // A total shows a double's digits even where it equals a single, up to a
  // whole part of fifteen digits; a longer one reads in a single's digits,
  // as the values beside it.
  EXPECT_EQ(FormatTableReal(6, 7407407104.0), "7407407000.000000");
  EXPECT_EQ(FormatTableSum(6, 7407407104.0), "7407407104.000000");
  EXPECT_EQ(FormatTableSum(1, 2.0 * static_cast<double>(1e30f)), "2" + e30 + ".0");
  EXPECT_EQ(FormatTableSum(1, 3.0 * static_cast<double>(1e30f)), "3" + e30 + ".0");
  // the digits are the double's own, rounded once: the single nearest to
  // 4.2376542499e30 reads 4.2376543e30
  EXPECT_EQ(FormatTableSum(0, 4.2376542499e30), "42376542" + std::string(23, '0'));
  EXPECT_EQ(FormatTableSum(0, -7.34000014e30), "-73400001" + std::string(23, '0'));
  EXPECT_EQ(FormatTableSum(0, 8.992222349e30), "89922223" + std::string(23, '0'));
  EXPECT_EQ(FormatTableSum(2, -38.0), "-38.00");
  EXPECT_EQ(FormatTableSum(0, 999999999999999.0), "999999999999999");
  EXPECT_EQ(FormatTableSum(2, 2.0 * 3.4e38f), "67999999" + std::string(31, '0') + ".00");
  // The last argument chooses the reading: true formats as a single value, false as a sum.
  // 7407407104 then shows 7407407000 or its full digits.
  EXPECT_EQ(FormatTableCell(6, 7407407104.0, true), "7407407000.000000");
  EXPECT_EQ(FormatTableCell(6, 7407407104.0, false), "7407407104.000000");

  SimTab t;
  std::string err;
  // The same rule seen through a builder: both values reach the cells with the digits checked
  // above.
  ASSERT_TRUE(MakeSimpleR2Table(t, Matrix({{1e30f, 123456792.0f}}), "", 1, 2, 1, TPStrVec(), TPStrVec(),
                                TBoolMat2(), false, err));
  EXPECT_EQ(Dump(t), "|1|2/1|1" + e30 + ".0|123456792.0");
}

TEST_F(SimTabTest, ColumnMeasures) {
  SimTab t;
  std::string err;
  ASSERT_TRUE(InitSimTab(t, 2, 2, 1, 1, err));
  SetSimTabString(t, 0, 0, "ab", err);
  SetSimTabString(t, 2, 0, "abcde", err);
  SetSimTabString(t, 1, 1, "WWi", err);
  ASSERT_TRUE(SetUpSimTab(t, err));
  // The measure is the longest text over all rows, the heading included: "ab" and "abcde" give 5.
  // A column of empty cells measures 0.
  EXPECT_EQ(t.ColChars[0], 5);
  EXPECT_EQ(t.ColWidths[0], 5);
  EXPECT_EQ(t.ColChars[1], 3);
  EXPECT_EQ(t.ColChars[2], 0);
  EXPECT_EQ(t.ColWidths[2], 0);

  // The width table is shared by all tables, so it is saved here and put back at the end of the
  // test. Widths are in hundredths of an average character.
  const auto saved = CharWidths;
  CharWidths['W'] = 175;  // "WWi" = 175 + 175 + 100 = 450 -> 4.5 -> 4 (ties to even)
  ASSERT_TRUE(SetUpSimTab(t, err));
  EXPECT_EQ(t.ColWidths[1], 4);
  CharWidths['W'] = 176;  // 452 -> 5
  ASSERT_TRUE(SetUpSimTab(t, err));
  EXPECT_EQ(t.ColWidths[1], 5);

  CharWidths.fill(7.0f);
  // Codes 65 to 93 get 5 and 94 to 122 get 9, 29 codes each. Those outside keep 7, equal to the
  // mean, and so come out as 100.
  for (int c = 65; c <= 122; ++c) CharWidths[static_cast<std::size_t>(c)] = c < 94 ? 5.0f : 9.0f;
  NormaliseCharWidths();  // mean over 65..122 = (29*5 + 29*9)/58 = 7
  EXPECT_FLOAT_EQ(CharWidths['A'], 500.0f / 7);
  EXPECT_FLOAT_EQ(CharWidths['z'], 900.0f / 7);
  EXPECT_FLOAT_EQ(CharWidths[0], 100.0f);
  CharWidths = saved;
}

TEST_F(SimTabTest, ColumnsTransposeAndRange) {
  SimTab t = Grid(3, 2);
  std::string err;
  t.LeftAlign = true;
  // Colours are added so that the check further down shows they are not carried over to the
  // transposed table.
  ASSERT_TRUE(t.CellColours.TryAllocate(4));
  TPStrVec col;
  ASSERT_TRUE(GetSimTabColumn(t, 2, col, err));
  // The column comes with its heading at index 0, so its last index is NRow.
  EXPECT_EQ(col.High(), 3);
  EXPECT_EQ(col[3], "r3c2");
  err.clear();
  // The result must be nil on entry. The column from the call above is still there, so this is
  // refused instead of overwritten.
  EXPECT_FALSE(GetSimTabColumn(t, 2, col, err));
  EXPECT_EQ(err, "expected nil colvec[GetSimTabColumn]");
  col.Reset();
  EXPECT_FALSE(GetSimTabColumn(t, 3, col, err));
  EXPECT_EQ(err, "ColNo>NCol[GetSimTabColumn]");
  SimTab empty;
  EXPECT_FALSE(GetSimTabColumn(empty, 0, col, err));
  EXPECT_EQ(err, "Contents=nil[GetSimTabColumn]");

  t.HeadRows = 2;
  SimTab tt;
  ASSERT_TRUE(MakeTransposedSimTab(t, tt, err));
  EXPECT_EQ(tt.NRow, 2);
  EXPECT_EQ(tt.NCol, 3);
  // Row and column settings change places: two heading rows become two heading columns, and data
  // rows 1 to 2 become data columns 1 to 2.
  EXPECT_EQ(tt.HeadRows, 1);
  EXPECT_EQ(tt.HeadCols, 2);
  EXPECT_EQ(tt.FirstDataRow, 1);
  EXPECT_EQ(tt.LastDataRow, 1);
  EXPECT_EQ(tt.LastDataCol, 2);
  EXPECT_TRUE(tt.LeftAlign);
  EXPECT_TRUE(tt.CellColours.IsNil());
  EXPECT_EQ(SimTabCell(tt, 1, 3), "r3c1");
  EXPECT_EQ(tt.ColChars.High(), 3);
  // The new table is measured again; its column 3 is the old row 3, with texts of four characters.
  EXPECT_EQ(tt.ColChars[3], 4);
  EXPECT_FALSE(MakeTransposedSimTab(empty, tt, err));
  EXPECT_EQ(err, "OldT is null[MakeTransposedSimTab]");
  // in place
  ASSERT_TRUE(MakeTransposedSimTab(t, t, err));
  // Source and result may be the same table, so the old cells must not be lost before they are
  // copied.
  EXPECT_EQ(t.NRow, 2);
  EXPECT_EQ(SimTabCell(t, 0, 3), "r3c0");

  SimTab g = Grid(3, 3);
  std::int32_t r0, r1, c0, c1;
  // With no flags only the data range is taken, 1 to 2. The label flag moves the start to 0 and
  // the total flag moves the end to 3.
  GetSimTabRange(g, 0, r0, r1, c0, c1);
  EXPECT_EQ(std::vector<int>({r0, r1, c0, c1}), std::vector<int>({1, 2, 1, 2}));
  GetSimTabRange(g, kSimTabWithLabels | kSimTabWithTotals, r0, r1, c0, c1);
  EXPECT_EQ(std::vector<int>({r0, r1, c0, c1}), std::vector<int>({0, 3, 0, 3}));
  std::int64_t len = 0;
  ASSERT_TRUE(SimTabLength(g, kSimTabWithLabels, len, err));
  // Rows and columns 0 to 2 make nine cells of four characters. Separators are not counted.
  EXPECT_EQ(len, 9 * 4);
  err.clear();
  EXPECT_FALSE(SimTabLength(empty, 0, len, err));
  EXPECT_EQ(err, "Contents=nil [SimTabLength]");
}

TEST_F(SimTabTest, Search) {
  SimTab t;
  std::string err;
  ASSERT_TRUE(InitSimTab(t, 2, 2, 1, 1, err));
  SetSimTabString(t, 1, 1, "Grain Exports", err);
  std::int32_t r = 1, c = 1;
  // The search starts at the cell after the given one and takes the start cell last, so a single
  // match is found again.
  EXPECT_TRUE(SearchSimTab(t, "EXPORT", r, c));  // cycles back to the start cell
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 1);
  SetSimTabString(t, 0, 2, "exports", err);
  r = 1;
  c = 1;
  // From (1, 1) it goes through the rest of row 1 and row 2, then on to row 0, where it meets (0,
  // 2) before coming back to its start.
  EXPECT_TRUE(SearchSimTab(t, "Exp", r, c));  // wraps past the last row
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 2);
  r = 2;
  c = 0;
  // Without a match the position is left as it was. The empty text below matches nothing, although
  // most cells are empty.
  EXPECT_FALSE(SearchSimTab(t, "imports", r, c));
  EXPECT_EQ(r, 2);
  EXPECT_EQ(c, 0);
  EXPECT_FALSE(SearchSimTab(t, "", r, c));
  // only A-Z fold: a byte above 127 is compared as it is
  SetSimTabString(t, 2, 2, "\xC4rger", err);
  EXPECT_FALSE(SearchSimTab(t, "\xE4rger", r, c));
  EXPECT_TRUE(SearchSimTab(t, "\xC4RGER", r, c));
  EXPECT_EQ(r, 2);
  EXPECT_EQ(c, 2);
  // rows that are missing are skipped
  t.Contents[0].Reset();
  r = 1;
  c = 1;
  // The nearer match went with row 0, so the search passes the gap and returns to (1, 1).
  EXPECT_TRUE(SearchSimTab(t, "exp", r, c));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 1);
}

// ---- builders -----------------------------------------------------------------

TEST_F(SimTabTest, LevelsAndSharesByShowMode) {
  const TMat2 m = Matrix({{1, 3}, {2, 4}});
  const TPStrVec rl = Labels({"A", "B"}), cl = Labels({"x", "y"});
  // Mode 0 shows levels, 1 shares of the row total, 2 of the column total and 3 of the grand
  // total. For A and y the level is 3: 3/4 is 0.750, 3/7 is 0.429 and 3/10 is 0.300. No decimals
  // are asked for, but shares get at least three.
  struct Case {
    int mode;
    const char* want;
  } cases[] = {
      {0, " |x|y|Total/A|1|3|4/B|2|4|6/Total|3|7|10"},
      {1, " |x|y|Total/A|0.250|0.750|1.000/B|0.333|0.667|1.000/Total|0.300|0.700|1.000"},
      {2, " |x|y|Total/A|0.333|0.429|0.400/B|0.667|0.571|0.600/Total|1.000|1.000|1.000"},
      {3, " |x|y|Total/A|0.100|0.300|0.400/B|0.200|0.400|0.600/Total|0.300|0.700|1.000"},
  };
  for (const auto& c : cases) {
    SimTab t;
    std::string err;
    ASSERT_TRUE(MakeR2Table(t, m, 2, 2, 0, rl, cl, false, c.mode, false, false, false, false, err))
        << err;
    EXPECT_EQ(Dump(t), c.want) << c.mode;
    EXPECT_EQ(t.FirstDataRow, 1);
    EXPECT_EQ(t.LastDataRow, 2);
    EXPECT_EQ(t.LastDataCol, 2);
    EXPECT_EQ(t.HeadRows, 1);
    EXPECT_EQ(t.ColChars[3], 5);
    EXPECT_TRUE(t.CellColours.IsNil());
  }
  // the same matrix given column-wise
  const TMat2 mt = Matrix({{1, 2}, {3, 4}});
  SimTab t;
  std::string err;
  // With the column-wise flag the rows of the matrix are the columns of the table, so mt gives the
  // same result as m.
  ASSERT_TRUE(MakeR2Table(t, mt, 2, 2, 0, rl, cl, false, 0, true, false, false, false, err));
  EXPECT_EQ(Dump(t), " |x|y|Total/A|1|3|4/B|2|4|6/Total|3|7|10");
  // labels: numbers only, number prefixes, none given
  ASSERT_TRUE(MakeR2Table(t, m, 2, 2, 0, rl, cl, false, 0, false, true, false, false, err));
  EXPECT_EQ(Dump(t), " |1|2|Total/1|1|3|4/2|2|4|6/Total|3|7|10");
  ASSERT_TRUE(MakeR2Table(t, m, 2, 2, 0, rl, TPStrVec(), false, 0, false, false, false, true, err));
  EXPECT_EQ(Dump(t), " |1|2|Total/1 A|1|3|4/2 B|2|4|6/Total|3|7|10");
}

TEST_F(SimTabTest, SingleRowOrColumnHasNoTotals) {
  SimTab t;
  std::string err;
  ASSERT_TRUE(MakeR2Table(t, Matrix({{4}}), 1, 1, 1, Labels({"A"}), Labels({"x"}), false, 0,
                          false, false, false, false, err));
  // Each direction is decided by itself: one row gives no total row and one column gives no total
  // column. Here both are missing.
  EXPECT_EQ(Dump(t), " |x/A|4.0");
  ASSERT_TRUE(MakeR2Table(t, Matrix({{4, 6}}), 1, 2, 0, Labels({"A"}), Labels({"x", "y"}), false,
                          1, false, false, false, false, err));
  EXPECT_EQ(Dump(t), " |x|y|Total/A|0.400|0.600|1.000");
  ASSERT_TRUE(MakeR2Table(t, Matrix({{4}, {6}}), 2, 1, 0, Labels({"A", "B"}), Labels({"x"}),
                          false, 0, false, false, false, false, err));
  EXPECT_EQ(Dump(t), " |x/A|4/B|6/Total|10");
}

TEST_F(SimTabTest, ZeroTotals) {
  const TMat2 m = Matrix({{0, 0}, {1, 3}});
  const TPStrVec rl = Labels({"A", "B"}), cl = Labels({"x", "y"});
  SimTab t;
  std::string err;
  // Row A sums to 0, so its shares cannot be worked out. With the flag off they are 0.
  ASSERT_TRUE(MakeR2Table(t, m, 2, 2, 3, rl, cl, false, 1, false, false, false, false, err));
  EXPECT_EQ(Dump(t), " |x|y|Total/A|0|0|0/B|0.250|0.750|1.000/Total|0.250|0.750|1.000");
  // With the flag on, a zero row is split evenly, 1/2 for each of two columns. The Total row does
  // not change, since it comes from its own sums: 1/4 and 3/4.
  ASSERT_TRUE(MakeR2Table(t, m, 2, 2, 3, rl, cl, true, 1, false, false, false, false, err));
  EXPECT_EQ(Dump(t), " |x|y|Total/A|0.500|0.500|1.000/B|0.250|0.750|1.000/Total|0.250|0.750|1.000");

  const TMat2 z = Matrix({{0, 0}, {0, 0}});
  // With the grand total at 0 the even split goes over all four cells, 0.250 each, and the margins
  // add up from that.
  ASSERT_TRUE(MakeR2Table(t, z, 2, 2, 3, rl, cl, true, 3, false, false, false, false, err));
  EXPECT_EQ(Dump(t), " |x|y|Total/A|0.250|0.250|0.500/B|0.250|0.250|0.500/Total|0.500|0.500|1.000");
  // By column the split is over the two rows, so each cell and each entry of the Total column is
  // 0.500.
  ASSERT_TRUE(MakeR2Table(t, z, 2, 2, 3, rl, cl, true, 2, false, false, false, false, err));
  EXPECT_EQ(Dump(t), " |x|y|Total/A|0.500|0.500|0.500/B|0.500|0.500|0.500/Total|1.000|1.000|1.000");
  ASSERT_TRUE(MakeR2Table(t, z, 2, 2, 3, rl, cl, false, 3, false, false, false, false, err));
  EXPECT_EQ(Dump(t), " |x|y|Total/A|0|0|0/B|0|0|0/Total|0|0|0");
}

TEST_F(SimTabTest, ShowModeRefusedWithTags) {
  const TMat2 m = Matrix({{1, 2}, {3, 4}});
  SimTab t;
  std::string err;
  // Modes run from 0 to 3. Each level that passes an error on adds its own tag, so the text reads
  // from the innermost function outwards.
  EXPECT_FALSE(MakeR2Table(t, m, 2, 2, 0, TPStrVec(), TPStrVec(), false, 4, false, false, false,
                           false, err));
  EXPECT_EQ(err, "Unknown ShowMode [SetUpShowMat] [MakeR2Table]");
  err.clear();
  EXPECT_FALSE(MakeR2Table(t, TMat2(), 2, 2, 0, TPStrVec(), TPStrVec(), false, 0, true, false,
                           false, false, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer [SetUpShowMat] [MakeCommonR2Table]");
  err.clear();
  EXPECT_FALSE(MakeLevelsPlusSharesR2Table(t, m, 2, 2, 0, TPStrVec(), TPStrVec(), false, -1,
                                           false, false, false, false, err));
  EXPECT_EQ(err, "Unknown ShowMode [SetUpShowMat] [MakeLevelsPlusSharesR2Table]");
  err.clear();
  EXPECT_FALSE(MakeSparseRealTable(t, m, 2, 2, 0, TPStrVec(), TPStrVec(), false, 9,
                                   TSparseTableOptions(), false, false, false, err));
  EXPECT_EQ(err, "Unknown ShowMode [SetUpShowMat] [MakeSparseRealTable]");

  TDoubleArr2 show;
  TDoubleArr ct, rt;
  double total = 0;
  // The totals lie one past the data: show[3][3] is the grand total 10, ct[2] is 2 + 4 and rt[2]
  // is 3 + 4.
  ASSERT_TRUE(SetUpShowMat(m, 2, 2, show, ct, rt, total, false, 0, false, err));
  EXPECT_EQ(total, 10);
  EXPECT_EQ(ct[2], 6);
  EXPECT_EQ(rt[2], 7);
  EXPECT_EQ(show[3][3], 10);
}

TEST_F(SimTabTest, ColourShading) {
  // Red sits in bits 8 to 15, green in 16 to 23 and blue in 24 to 31; the lowest byte stays 0.
  auto word = [](int r, int g, int b) {
    return (static_cast<std::uint32_t>(r) << 8) | (static_cast<std::uint32_t>(g) << 16) |
           (static_cast<std::uint32_t>(b) << 24);
  };
  // 1 means as large as expected and gives grey. Larger ratios move towards yellow and smaller
  // ones towards cyan.
  EXPECT_EQ(ShadeColour(1.0), word(193, 193, 193));
  // a = 1: green 194.5 rounds to even
  EXPECT_EQ(ShadeColour(std::exp(0.25)), word(196, 194, 181));
  EXPECT_EQ(ShadeColour(std::exp(-0.25)), word(189, 194, 196));
  // Zero takes the cyan end of the scale, and a negative ratio has a colour of its own.
  EXPECT_EQ(ShadeColour(0.0), word(0, 255, 255));
  EXPECT_EQ(ShadeColour(-2.0), word(193, 193, 255));
  // Far outside the scale the colours stop at its ends.
  EXPECT_EQ(ShadeColour(1e9), word(255, 255, 0));
  EXPECT_EQ(ShadeColour(1e-9), word(0, 255, 255));

  SimTab t;
  std::string err;
  const TMat2 m = Matrix({{1, 3}, {2, 4}});
  ASSERT_TRUE(MakeR2Table(t, m, 2, 2, 0, TPStrVec(), TPStrVec(), false, 0, false, false, true,
                          false, err));
  ASSERT_FALSE(t.CellColours.IsNil());
  // A cell is compared with what its row and column totals would lead one to expect: 1 * 10 / (4 *
  // 3) is 0.83, so the cell is a little below that.
  EXPECT_EQ(t.CellColours[1][1], ShadeColour(1.0 * 10 / (4 * 3)));
  EXPECT_EQ(t.CellColours[2][2], ShadeColour(4.0 * 10 / (6 * 7)));
  // Headings and totals keep 0, since only data cells are shaded.
  EXPECT_EQ(t.CellColours[0][1], 0u);
  EXPECT_EQ(t.CellColours[3][3], 0u);
  // one row: against an even spread over the columns; zero total: x = 1
  ASSERT_TRUE(MakeR2Table(t, Matrix({{1, 3}}), 1, 2, 0, TPStrVec(), TPStrVec(), false, 0, false,
                          false, true, false, err));
  // An even spread of the total 4 over two columns is 2 each, so the cell with 3 has ratio 1.5.
  EXPECT_EQ(t.CellColours[1][2], ShadeColour(3.0 / 2.0));
  ASSERT_TRUE(MakeR2Table(t, Matrix({{1, -1}}), 1, 2, 0, TPStrVec(), TPStrVec(), false, 0, false,
                          false, true, false, err));
  EXPECT_EQ(t.CellColours[1][1], ShadeColour(1.0));
  ASSERT_TRUE(MakeLevelsPlusSharesR2Table(t, m, 2, 2, 0, TPStrVec(), TPStrVec(), false, 0, false,
                                          false, true, false, err));
  // The colour flag is passed as true, but this kind of table gets no colours.
  EXPECT_TRUE(t.CellColours.IsNil());
}

TEST_F(SimTabTest, LevelsPlusShares) {
  // grand total 123.450 (7 characters): levels are padded to 8
  const TMat2 m = Matrix({{7, 21}, {95.45f, 0}});
  SimTab t;
  std::string err;
  ASSERT_TRUE(MakeLevelsPlusSharesR2Table(t, m, 2, 2, 3, Labels({"A", "B"}), Labels({"x", "y"}),
                                          false, 1, false, false, false, false, err));
  // The share stands on the left and the level on the right, with underscores filling the level to
  // 8 characters. 7.000 has five characters and gets three of them; the share is 7/28.
  EXPECT_EQ(SimTabCell(t, 1, 1), "0.250___7.000");
  EXPECT_EQ(SimTabCell(t, 1, 3), "1.000__28.000");
  // Zeros are written as a bare 0, so the padding grows to seven underscores.
  EXPECT_EQ(SimTabCell(t, 2, 2), "0_______0");
  EXPECT_EQ(SimTabCell(t, 3, 3), "1.000_123.450");
  EXPECT_EQ(SimTabCell(t, 0, 0), " ");
  EXPECT_EQ(SimTabCell(t, 3, 0), "Total");
  // values that cancel: a level wider than the grand total still stands
  // apart from its share
  ASSERT_TRUE(MakeLevelsPlusSharesR2Table(t, Matrix({{-123456792.0f, 123456792.0f}, {0.01f, 0}}), 2, 2, 3,
                                          TPStrVec(), TPStrVec(), false, 3, false, false, false, false, err));
  // The grand total is only 0.010, but the widest level, -123456792.000, has 14 characters. Levels
  // are therefore padded to 15, which leaves one underscore even before the widest.
  EXPECT_EQ(SimTabCell(t, 3, 3), "1.000__________0.010");
  const std::string wide = SimTabCell(t, 1, 1);
  EXPECT_EQ(wide.substr(wide.size() - 15), "_-123456792.000") << wide;
  EXPECT_EQ(SimTabCell(t, 2, 2), "0______________0");
}

TEST_F(SimTabTest, SparseRows) {
  const TPStrVec cl = Labels({"a", "b", "c"});
  TSparseTableOptions o;
  // A limit of 0 keeps small entries from being moved into the rest.
  o.MinEntryPct = 0;
  SimTab t;
  std::string err;
  ASSERT_TRUE(MakeSparseRealTable(t, Matrix({{5, 0, 3}}), 1, 3, 0, Labels({"R"}), cl, false, 0, o,
                                  false, false, false, err));
  // Zero entries are left out, so c moves up beside a, and the total follows directly after the
  // last entry instead of having a fixed column. A single row gets no Total row.
  EXPECT_EQ(Dump(t), "|1|2|3|/R|a: 5|c: 3|Total: 8|");
  EXPECT_EQ(t.LastDataCol, 3);

  const TMat2 m = Matrix({{5, 0, 3}, {1, -4, 2}});
  // By absolute value -4 comes first in row S; without this switch it would come last.
  o.SortByAbsVal = true;
  ASSERT_TRUE(MakeSparseRealTable(t, m, 2, 3, 0, Labels({"R", "S"}), cl, false, 0, o, false,
                                  false, false, err));
  EXPECT_EQ(Dump(t), "|1|2|3|/R|a: 5|c: 3|Total: 8|/S|b: -4|c: 2|a: 1|Total: -1/"
                     "Total|a: 6|c: 5|b: -4|Total: 7");
  o.SortByAbsVal = false;
  o.MaxEntries = 1;
  o.IncludeTotal = false;
  ASSERT_TRUE(MakeSparseRealTable(t, m, 2, 3, 0, TPStrVec(), TPStrVec(), false, 0, o, false,
                                  false, false, err));
  // Only the largest entry is shown and the others are summed: in row 2 that is 1 and -4, so Rest
  // is -3. The rest is still shown when the total is switched off.
  EXPECT_EQ(Dump(t), "|1|2|3|/1|1: 5|Rest: 3||/2|3: 2|Rest: -3||/Total|1: 6|Rest: 1||");

  // defaults: at most 5 entries, entries below 1 per cent of the total stop the list
  TSparseTableOptions d;
  ASSERT_TRUE(MakeSparseRealTable(t, Matrix({{50, 0.4f, 49.6f}}), 1, 3, 1, Labels({"R"}), cl,
                                  false, 0, d, false, false, true, err));
  // The 0.4 is under 1 per cent of 100 and goes into Rest although there was room for it. Entries
  // are listed by size, not in column order.
  EXPECT_EQ(Dump(t), "|1|2|3|/1 R|1 a: 50.0|3 c: 49.6|Rest: 0.4|Total: 100.0");
  // shares of the row total take at least three decimals
  ASSERT_TRUE(MakeSparseRealTable(t, Matrix({{1, 3}}), 1, 2, 0, Labels({"R"}), TPStrVec(), false,
                                  1, d, false, false, false, err));
  EXPECT_EQ(Dump(t), "|1|2|/R|2: 0.750|1: 0.250|Total: 1.000");
}

TEST_F(SimTabTest, IntegerAndStringTables) {
  TIntMat2 im;
  std::string err;
  ASSERT_TRUE(AllocMat2(im, 2, 3, err));
  // The cells not set here are expected to show as 0 below, so the allocation must clear them.
  im(1, 1) = 7;
  im(2, 3) = -12;
  SimTab t;
  ASSERT_TRUE(MakeIntMatTable(t, im, 2, 3, err));
  EXPECT_EQ(Dump(t), "|1|2|3/1|7|0|0/2|0|0|-12");
  EXPECT_EQ(t.LastDataCol, 3);

  const TPStrVec s = Labels({"first", "second"});
  ASSERT_TRUE(MakeStringsTable(t, s, 2, err));
  EXPECT_EQ(Dump(t), "No.|String/1|first/2|second");
  // Texts are aligned left, and the number of each string goes into the label column, so the data
  // is column 1 alone.
  EXPECT_TRUE(t.LeftAlign);
  EXPECT_EQ(t.FirstDataCol, 1);
  EXPECT_EQ(t.LastDataCol, 1);
  EXPECT_EQ(t.LastDataRow, 2);
  EXPECT_EQ(t.ColChars[1], 6);
}

TEST_F(SimTabTest, SimpleTableWithMarks) {
  // 1.0E10 is shown as "n.a." and not as a number; a plain zero stays "0" without decimals.
  const TMat2 m = Matrix({{0, 1.0E10f, 2.5f}, {1, 2, 3}});
  TBoolMat2 marks;
  std::string err;
  ASSERT_TRUE(AllocBoolMat2(marks, 2, 3, err));
  // A marked cell gets the colour value 1 and an unmarked one 0.
  marks(1, 3) = 1;
  SimTab t;
  SetDecimalSeparator(',');
  ASSERT_TRUE(MakeSimpleR2Table(t, m, "corner", 2, 3, 1, Labels({"A", "B"}), TPStrVec(), marks,
                                false, err));
  EXPECT_EQ(Dump(t), "corner|1|2|3/A|0|n.a.|2,5/B|1,0|2,0|3,0");
  EXPECT_EQ(t.CellColours[1][3], 1u);
  EXPECT_EQ(t.CellColours[1][2], 0u);
  SetDecimalSeparator('.');
  // column-wise values and marks, code 9 means nine decimals here
  ASSERT_TRUE(MakeSimpleR2Table(t, m, "", 3, 2, 9, TPStrVec(), TPStrVec(), marks, true, err));
  // Read column-wise, the 2 by 3 matrix fills a table of 3 by 2, so cell (3, 1) is m(1, 3). The
  // marks are turned in the same way.
  EXPECT_EQ(SimTabCell(t, 3, 1), "2.500000000");
  EXPECT_EQ(t.CellColours[3][1], 1u);
  // A nil matrix is allowed here and gives "n.a." in the cells. Without marks no colours are
  // allocated.
  ASSERT_TRUE(MakeSimpleR2Table(t, TMat2(), "", 1, 1, 2, TPStrVec(), TPStrVec(), TBoolMat2(),
                                false, err));
  EXPECT_EQ(Dump(t), "|1/1|n.a.");
  EXPECT_TRUE(t.CellColours.IsNil());
  err.clear();
  // A table without rows or without columns is refused, unlike a missing matrix.
  EXPECT_FALSE(MakeSimpleR2Table(t, m, "", 0, 3, 2, TPStrVec(), TPStrVec(), marks, false, err));
  EXPECT_EQ(err, "MRow=0 [MakeSimpleR2Table]");
  err.clear();
  EXPECT_FALSE(MakeSimpleR2Table(t, m, "", 2, 0, 2, TPStrVec(), TPStrVec(), marks, false, err));
  EXPECT_EQ(err, "MCol=0 [MakeSimpleR2Table]");
}

// ---- outputs ------------------------------------------------------------------

class SimTabOutputTest : public SimTabTest {
 protected:
  // Puts the output files into the run's own folder.
  std::string Path(const char* name) { return Dir() + "simtab_test_" + name; }
};

TEST_F(SimTabOutputTest, CsvSeparatorsAndQuoting) {
  SimTab t;
  std::string err;
  ASSERT_TRUE(InitSimTab(t, 1, 3, 1, 1, err));
  t.FirstDataRow = t.LastDataRow = 1;
  t.FirstDataCol = 1;
  t.LastDataCol = 3;
  SetSimTabString(t, 1, 0, "say \"hi\"", err);
  SetSimTabString(t, 1, 1, "1,5", err);
  SetSimTabString(t, 1, 2, "1.5", err);
  SetSimTabString(t, 1, 3, "two\nlines", err);
  const std::string p = Path("quote.csv");
  ASSERT_TRUE(SaveSimTabAsCSV(t, kSimTabWithLabels, p, err)) << err;
  // Each field is followed by a separator, the last one too, so the four empty headings give four
  // commas. A field is quoted if it holds a quote, a comma or a line break, and quotes inside it
  // are doubled.
  EXPECT_EQ(ReadAll(p), ",,,,\r\n\"say \"\"hi\"\"\",\"1,5\",1.5,\"two\nlines\",\r\n");
  SetDecimalSeparator(',');
  ASSERT_TRUE(SaveSimTabAsCSV(t, 0, p, err));
  // With a decimal comma the fields are parted by semicolons, yet 1,5 is still quoted.
  EXPECT_EQ(ReadAll(p), "\"1,5\";1.5;\"two\nlines\";\r\n");
  SetDecimalSeparator('.');

  // labels without totals: three lines of three fields
  SimTab g;
  ASSERT_TRUE(MakeR2Table(g, Matrix({{1, 3}, {2, 4}}), 2, 2, 0, Labels({"A", "B"}),
                          Labels({"x", "y"}), false, 0, false, false, false, false, err));
  ASSERT_TRUE(SaveSimTabAsCSV(g, kSimTabWithLabels, p, err));
  EXPECT_EQ(ReadAll(p), " ,x,y,\r\nA,1,3,\r\nB,2,4,\r\n");
  ASSERT_TRUE(SaveSimTabAsCSV(g, kSimTabWithTotals | kSimTabTransposed, p, err));
  // Transposed with totals and without labels, the first line is column x: 1, 2 and its total 3.
  EXPECT_EQ(ReadAll(p), "1,2,3,\r\n3,4,7,\r\n4,6,10,\r\n");

  SimTab empty;
  err.clear();
  EXPECT_FALSE(SaveSimTabAsCSV(empty, 0, p, err));
  EXPECT_EQ(err, "Contents=nil[SaveSimTabAsCSV]");
  err.clear();
  // The folder does not exist, so creating the file fails, and the text carries the tags of both
  // functions.
  EXPECT_FALSE(SaveSimTabAsCSV(g, 0, Path("no/such/folder.csv"), err));
  EXPECT_NE(err.find("[TxtCreate][SaveSimTabAsCSV]"), std::string::npos) << err;
}

TEST_F(SimTabOutputTest, PagedText) {
  SimTab t = Grid(20, 3);
  std::string err;
  const std::string p = Path("paged.txt");
  TextFile f;
  ASSERT_TRUE(TxtCreate(f, p, err));
  ASSERT_TRUE(WriteSimTabAsText(t, f, 20, 200, "Heading", "Title", err)) << err;
  ASSERT_TRUE(TxtClose(f, err));
  const std::string out = ReadAll(p);
  auto line = [](int r) {
    std::string l = "    ";
    for (int c = 0; c <= 3; ++c) {
      const std::string cell = "r" + std::to_string(r) + "c" + std::to_string(c);
      // Cells are aligned right in a column one wider than its longest text: r20c0 has five
      // characters, so the width is 6.
      l += std::string(6 - cell.size(), ' ') + cell;
    }
    return l + "\n";
  };
  std::string expect = "\n    Page 1 of Heading\n    Title\n\n\n" + line(0);
  // Sixteen rows go on the first page and the other four on the second. After the form feed the
  // page number, the title and heading row 0 are written again.
  for (int r = 1; r <= 16; ++r) expect += line(r);
  expect += "\f\n    Page 2 of Heading\n    Title\n\n\n" + line(0);
  for (int r = 17; r <= 20; ++r) expect += line(r);
  EXPECT_EQ(out, expect);

  // narrow pages: one column per strip, strips of one block share a page
  SimTab s = Grid(2, 2);
  s.LeftAlign = true;
  ASSERT_TRUE(TxtCreate(f, p, err));
  // The width of 5 is too small for even one data column, but each strip still takes one and
  // repeats the label column in front of it.
  ASSERT_TRUE(WriteSimTabAsText(s, f, 30, 5, "H", "T", err));
  ASSERT_TRUE(TxtClose(f, err));
  EXPECT_EQ(ReadAll(p),
            "\n    Page 1 of H\n    T\n\n\n"
            "    r0c0 r0c1 \n    r1c0 r1c1 \n    r2c0 r2c1 \n"
            "\n"
            "    r0c0 r0c2 \n    r1c0 r1c2 \n    r2c0 r2c2 \n");

  SimTab wide = Grid(1, 31);
  ASSERT_TRUE(TxtCreate(f, p, err));
  err.clear();
  // At this width each data column needs a strip of its own; 31 strips are refused and 30 are
  // accepted.
  EXPECT_FALSE(WriteSimTabAsText(wide, f, 30, 5, "H", "T", err));
  EXPECT_EQ(err, "MaxHPage parameter too small[WriteSimTabAsText]");
  SimTab ok30 = Grid(1, 30);
  EXPECT_TRUE(WriteSimTabAsText(ok30, f, 30, 5, "H", "T", err));
  TxtClose(f, err);
}

TEST_F(SimTabOutputTest, TabText) {
  SimTab g = Grid(3, 3);
  std::string text, err;
  ASSERT_TRUE(SimTabAsTabText(g, kSimTabWithLabels, text, err));
  // Labels without totals take rows and columns 0 to 2, so the last of each is missing.
  EXPECT_EQ(text, "r0c0\tr0c1\tr0c2\r\nr1c0\tr1c1\tr1c2\r\nr2c0\tr2c1\tr2c2\r\n");
  ASSERT_TRUE(SimTabAsTabText(g, kSimTabWithTotals | kSimTabTransposed, text, err));
  EXPECT_EQ(text, "r1c1\tr2c1\tr3c1\r\nr1c2\tr2c2\tr3c2\r\nr1c3\tr2c3\tr3c3\r\n");

  SimTab blank;
  ASSERT_TRUE(InitSimTab(blank, 1, 2, 1, 1, err));
  ASSERT_TRUE(SimTabAsTabText(blank, kSimTabWithLabels | kSimTabWithTotals, text, err));
  // Empty cells still get their tabs, so the shape of the table is kept: two lines with three
  // fields each.
  EXPECT_EQ(text, "\t\t\r\n\t\t\r\n");

  SimTab empty;
  err.clear();
  EXPECT_FALSE(SimTabAsTabText(empty, 0, text, err));
  EXPECT_EQ(err, "nothing to copy");

  // The row is chosen by its number, so heading row 0 can be taken; the flags decide only which
  // columns go with it.
  ASSERT_TRUE(SimTabRowAsTabText(g, 0, kSimTabWithLabels, text, err));
  EXPECT_EQ(text, "r0c0\tr0c1\tr0c2\r\n");
  ASSERT_TRUE(SimTabRowAsTabText(g, 2, kSimTabTransposed, text, err));
  // Transposed, a row is written as a column, one cell to a line.
  EXPECT_EQ(text, "r2c1\r\nr2c2\r\n");
  // Column 3 is the total column and needs no flag, since it is named directly. The flag here adds
  // the total row, r3c3.
  ASSERT_TRUE(SimTabColAsTabText(g, 3, kSimTabWithTotals, text, err));
  EXPECT_EQ(text, "r1c3\r\nr2c3\r\nr3c3\r\n");
  ASSERT_TRUE(SimTabColAsTabText(g, 1, kSimTabWithLabels | kSimTabTransposed, text, err));
  // A column is written downwards by default, so transposing puts it on one line.
  EXPECT_EQ(text, "r0c1\tr1c1\tr2c1\r\n");
  err.clear();
  // Rows run from 0 to 3, so 4 is the first number outside. An empty table is reported before the
  // number is looked at, as the last case shows with column 0.
  EXPECT_FALSE(SimTabRowAsTabText(g, 4, 0, text, err));
  EXPECT_EQ(err, "Row out of range");
  EXPECT_FALSE(SimTabColAsTabText(g, -1, 0, text, err));
  EXPECT_EQ(err, "Col out of range");
  EXPECT_FALSE(SimTabColAsTabText(empty, 0, 0, text, err));
  EXPECT_EQ(err, "nothing to copy");
}

}  // namespace

}  // namespace KX_TEST_FILE
