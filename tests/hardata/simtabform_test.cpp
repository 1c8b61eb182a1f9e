// The on-demand real table against the string-table builders, cell by cell.
#include "hardata/simtabform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "hardata/simtab.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

std::shared_ptr<TMat7> Slice(std::int32_t rows, std::int32_t cols, float (*f)(int, int)) {
  auto m = std::make_shared<TMat7>();
  std::string err;
  TDims7 d = TInt7::Filled(1);
  d[7] = rows;
  d[6] = cols;
  EXPECT_TRUE(AllocMat7(*m, d, err)) << err;
  for (int j = 1; j <= cols; ++j)
    for (int i = 1; i <= rows; ++i)
      m->Root[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(rows) * (j - 1)] = f(i, j);
  return m;
}

TMat2 AsMat2(const TMat7& m) {
  TMat2 a;
  std::string err;
  const int rows = m.Dims[7], cols = m.Dims[6];
  EXPECT_TRUE(AllocMat2(a, rows, cols, err));
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j)
      a(i, j) = m.Root[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(rows) * (j - 1)];
  return a;
}

PStrVecShared SimtabformLabels(const std::string& stem, int n) {
  auto v = std::make_shared<TPStrVec>();
  std::string err;
  EXPECT_TRUE(AllocPStrVec(*v, n, err));
  for (int i = 1; i <= n; ++i) (*v)[static_cast<std::size_t>(i)] = stem + std::to_string(i);
  return v;
}

struct Case {
  const char* name;
  int rows, cols;
  TRealTabSpec spec;
  float (*f)(int, int);
};

float Mixed(int i, int j) { return static_cast<float>((i * 37 + j * 11) % 23 - 7) * 1.37f + 0.001f * i; }
float RowZero(int i, int j) { return i == 2 ? 0.0f : static_cast<float>(i * j) / 3.0f; }
// Large values that cancel: the grand total is narrower than its parts.
float Cancelling(int i, int j) { return (i + j) % 2 ? -123456792.0f : (i == 1 && j == 1 ? 123456792.01f : 123456792.0f); }
// Large values and their opposites with ones between: every total hangs on
// the order of adding, down columns, across rows and over bands of rows.
float Lopsided(int i, int j) {
  if (i % 1024 == 1 || j == 2) return 1e20f;
  if (i % 1024 == 9 || j == 10) return -1e20f;
  return 1.0f;
}
float Tiny(int i, int j) { return static_cast<float>(std::pow(10.0, -(i + j))) * (j % 2 ? 1 : -1); }

TRealTabSpec Spec(int dec, int mode, bool zs, bool tr, bool nums, bool colour, bool numLab,
                  bool levels) {
  TRealTabSpec s;
  s.Decimals = dec;
  s.ShowMode = mode;
  s.ZeroShares = zs;
  s.Transposed = tr;
  s.NumbersOnly = nums;
  s.Colour = colour;
  s.NumberLabels = numLab;
  s.LevelsPlusShares = levels;
  return s;
}

const Case kCases[] = {
    {"values", 5, 4, Spec(3, 0, false, false, false, false, false, false), Mixed},
    {"row shares", 5, 4, Spec(1, 1, false, false, false, false, false, false), Mixed},
    {"col shares transposed", 5, 4, Spec(2, 2, false, true, false, false, true, false), Mixed},
    {"matrix shares", 3, 6, Spec(4, 3, false, false, true, false, false, false), Mixed},
    {"zero row, default shares", 4, 3, Spec(3, 1, true, false, false, false, false, false), RowZero},
    {"zero row, no default", 4, 3, Spec(3, 1, false, false, false, false, false, false), RowZero},
    {"flex", 4, 4, Spec(8, 0, false, false, false, false, false, false), Tiny},
    {"sci", 3, 3, Spec(7, 0, false, true, false, false, false, false), Mixed},
    {"colours", 5, 4, Spec(2, 0, false, false, false, true, false, false), Mixed},
    {"one row", 1, 6, Spec(3, 2, false, false, false, true, false, false), Mixed},
    {"one column", 6, 1, Spec(3, 1, false, false, false, true, false, false), Mixed},
    {"one by one", 1, 1, Spec(0, 0, false, false, false, false, false, false), Mixed},
    {"levels with share", 5, 3, Spec(2, 1, false, false, false, false, false, true), Mixed},
    {"levels transposed", 4, 2, Spec(3, 3, true, true, false, true, true, true), Mixed},
    {"levels wider than the total", 4, 4, Spec(3, 3, false, false, false, false, false, true), Cancelling},
    // Large enough that each way of summing is shared out in pieces, the
    // last one short, whether the rows or the columns lie in memory.
    {"many rows by many columns", 200, 700, Spec(3, 1, false, false, false, false, false, false), Mixed},
    {"more rows than a piece", 1300, 60, Spec(3, 1, false, false, false, false, false, false), Mixed},
    {"more rows than a piece, transposed", 1300, 60, Spec(2, 0, false, true, false, true, false, false), Mixed},
    {"more columns than a piece, transposed", 60, 1300, Spec(3, 1, true, true, false, false, false, false), RowZero},
    {"totals that hang on the order of adding", 1300, 12, Spec(0, 0, false, false, false, false, false, false), Lopsided},
    {"the same, transposed", 1300, 12, Spec(0, 0, false, true, false, false, false, false), Lopsided},
};

TEST(SimTabForm, EveryCellAndColourAgreesWithTheBuilders) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto values = Slice(c.rows, c.cols, c.f);
    const PStrVecShared rl = SimtabformLabels("r", c.rows), cl = SimtabformLabels("c", c.cols - 1);  // one missing
    TRealTabForm form;
    std::string err;
    ASSERT_TRUE(form.Build(values, rl, cl, c.spec, err)) << err;

    const TMat2 m = AsMat2(*values);
    const int nrow = c.spec.Transposed ? c.cols : c.rows;
    const int ncol = c.spec.Transposed ? c.rows : c.cols;
    const TPStrVec& rlv = c.spec.Transposed ? *cl : *rl;
    const TPStrVec& clv = c.spec.Transposed ? *rl : *cl;
    SimTab ref;
    if (c.spec.LevelsPlusShares)
      ASSERT_TRUE(MakeLevelsPlusSharesR2Table(ref, m, nrow, ncol, c.spec.Decimals, rlv, clv,
                                              c.spec.ZeroShares, c.spec.ShowMode,
                                              c.spec.Transposed, c.spec.NumbersOnly,
                                              c.spec.Colour, c.spec.NumberLabels, err))
          << err;
    else
      ASSERT_TRUE(MakeR2Table(ref, m, nrow, ncol, c.spec.Decimals, rlv, clv, c.spec.ZeroShares,
                              c.spec.ShowMode, c.spec.Transposed, c.spec.NumbersOnly,
                              c.spec.Colour, c.spec.NumberLabels, err))
          << err;
    ASSERT_EQ(form.NRow(), ref.NRow);
    ASSERT_EQ(form.NCol(), ref.NCol);
    EXPECT_EQ(form.LastDataRow(), ref.LastDataRow);
    EXPECT_EQ(form.LastDataCol(), ref.LastDataCol);
    TSimTabAccess refAccess(std::move(ref));
    for (int r = 0; r <= form.NRow(); ++r)
      for (int col = 0; col <= form.NCol(); ++col) {
        EXPECT_EQ(form.Cell(r, col), refAccess.Cell(r, col)) << r << "," << col;
        EXPECT_EQ(form.Colour(r, col), refAccess.Colour(r, col)) << r << "," << col;
      }
    // Widths come from extremes: never narrower than the label and the
    // first and last rows need.
    for (int col = 0; col <= form.NCol(); ++col)
      EXPECT_GE(form.ColWidth(col) + 1, refAccess.ColWidth(col)) << col;
  }
}

// A table's totals do not hang on how its file lays it out: the same values
// held the other way round and shown transposed give every text alike, and
// so do their string tables.
TEST(SimTabForm, TotalsAreTheSameWhicheverWayTheValuesLie) {
  for (auto [rows, cols] : {std::pair{1300, 12}, std::pair{12, 1300}, std::pair{40, 30}}) {
    SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols));
    auto values = Slice(rows, cols, Lopsided);
    auto flipped = Slice(cols, rows, [](int i, int j) { return Lopsided(j, i); });
    std::string err;
    for (int mode : {0, 1, 3}) {
      TRealTabSpec plain = Spec(0, mode, false, false, true, false, false, false);
      TRealTabSpec turned = plain;
      turned.Transposed = true;
      TRealTabForm a, b;
      ASSERT_TRUE(a.Build(values, nullptr, nullptr, plain, err)) << err;
      ASSERT_TRUE(b.Build(flipped, nullptr, nullptr, turned, err)) << err;
      ASSERT_EQ(a.NRow(), b.NRow());
      ASSERT_EQ(a.NCol(), b.NCol());
      for (int r = 0; r <= a.NRow(); ++r) ASSERT_EQ(a.Cell(r, a.NCol()), b.Cell(r, a.NCol())) << mode << ": " << r;
      for (int c = 0; c <= a.NCol(); ++c) ASSERT_EQ(a.Cell(a.NRow(), c), b.Cell(a.NRow(), c)) << mode << ": " << c;
      SimTab sa, sb;
      ASSERT_TRUE(MakeR2Table(sa, AsMat2(*values), rows, cols, 0, {}, {}, false, mode, false, true, false, false, err));
      ASSERT_TRUE(MakeR2Table(sb, AsMat2(*flipped), rows, cols, 0, {}, {}, false, mode, true, true, false, false, err));
      TSimTabAccess ta(std::move(sa)), tb(std::move(sb));
      for (int r = 0; r <= a.NRow(); ++r) EXPECT_EQ(ta.Cell(r, a.NCol()), tb.Cell(r, a.NCol())) << r;
      for (int c = 0; c <= a.NCol(); ++c) EXPECT_EQ(ta.Cell(a.NRow(), c), tb.Cell(a.NRow(), c)) << c;
    }
  }
}

TEST(SimTabForm, CornerTextsAndTabTextFollowTheStringTable) {
  auto values = Slice(3, 2, Mixed);
  TRealTabForm form;
  std::string err;
  ASSERT_TRUE(form.Build(values, nullptr, nullptr, TRealTabSpec{}, err)) << err;
  form.SetLabelCell(0, 0, "COEF");
  EXPECT_EQ(form.Cell(0, 0), "COEF");
  EXPECT_EQ(form.Cell(1, 0), "1");
  EXPECT_EQ(form.Cell(4, 0), "Total");
  EXPECT_EQ(form.Cell(9, 9), "");

  SimTab whole;
  ASSERT_TRUE(MaterialiseTable(form, whole, err)) << err;
  for (std::int32_t flags : {0, kSimTabWithLabels, kSimTabWithLabels | kSimTabWithTotals,
                             kSimTabWithLabels | kSimTabWithTotals | kSimTabTransposed,
                             kSimTabTransposed}) {
    std::string a, b;
    ASSERT_TRUE(TableAsTabText(form, flags, a, err)) << err;
    ASSERT_TRUE(SimTabAsTabText(whole, flags, b, err)) << err;
    EXPECT_EQ(a, b) << flags;
  }
}

// Wide values show the digits a single holds in their cells, the total and
// the copied text, which is what the clipboard, the text and CSV exports and
// the charts get.
float Wide(int i, int) {
  const float v[] = {1e30f, -1e30f, 3.4e38f, 1e-30f, 123456792.0f};
  return v[i - 1];
}

TEST(SimTabForm, WideValuesShowTheDigitsASingleHolds) {
  const std::string e30(30, '0'), e37(37, '0');
  TRealTabForm form;
  std::string err;
  ASSERT_TRUE(form.Build(Slice(5, 1, Wide), nullptr, nullptr, TRealTabSpec{}, err)) << err;
  const std::string want[] = {"1" + e30 + ".000", "-1" + e30 + ".000", "34" + e37 + ".000", "0.000",
                              "123456792.000", "34" + e37 + ".000"};
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(form.Cell(r, 1), want[r - 1]) << r;
  std::string text;
  ASSERT_TRUE(TableAsTabText(form, 0, text, err)) << err;
  EXPECT_EQ(text, want[0] + "\r\n" + want[1] + "\r\n" + want[2] + "\r\n0.000\r\n123456792.000\r\n");
  // The flexible form gives the widest no decimals and the tiny its most.
  TRealTabSpec flex;
  flex.Decimals = 8;
  ASSERT_TRUE(form.Build(Slice(5, 1, Wide), nullptr, nullptr, flex, err)) << err;
  EXPECT_EQ(form.Cell(3, 1), "34" + e37);
  EXPECT_EQ(form.Cell(4, 1), "0.0000000");
}

TEST(SimTabForm, RefusesBadInput) {
  TRealTabForm form;
  std::string err;
  TRealTabSpec s;
  s.ShowMode = 4;
  EXPECT_FALSE(form.Build(Slice(2, 2, Mixed), nullptr, nullptr, s, err));
  EXPECT_NE(err.find("Unknown ShowMode"), std::string::npos);
  EXPECT_FALSE(form.Build(std::make_shared<TMat7>(), nullptr, nullptr, TRealTabSpec{}, err));
  EXPECT_NE(err.find("Unexpected Nil Pointer"), std::string::npos);
}

// In a large table the rows offered for a column's width are a few, but
// among them is always a row whose text is the widest, whatever the format,
// shares or levels: the flexible format's most decimals sit near zero, not at
// the extremes. A level shown with its row share is measured with the widest
// level, which need not stand in a row of extreme shares (a row of equal
// values has equal shares, whatever its level).
TEST(SimTabForm, WidthRowsOfALargeTableHoldTheWidestText) {
  auto values = Slice(400, 200, [](int i, int j) {
    if (i == 137) return j % 2 ? 0.0004f : -0.00003f;
    if (i == 251) return 0.0f;
    return static_cast<float>(((i * 31 + j * 17) % 41) - 15) + 0.25f;
  });
  auto evenRows = Slice(300, 250, [](int i, int) {
    return i == 2 ? 123456789.0f : i == 3 ? -123456789.0f : 1.0f;
  });
  struct WidthCase {
    std::shared_ptr<TMat7> values;
    TRealTabSpec spec;
  };
  for (const WidthCase& w : {WidthCase{values, Spec(8, 0, false, false, false, false, false, false)},
                             WidthCase{values, Spec(1, 0, false, true, false, false, false, false)},
                             WidthCase{values, Spec(8, 1, false, false, false, false, false, false)},
                             WidthCase{values, Spec(4, 2, false, true, false, false, false, false)},
                             WidthCase{values, Spec(5, 3, true, false, false, false, false, false)},
                             WidthCase{values, Spec(8, 0, false, false, false, false, false, true)},
                             WidthCase{values, Spec(3, 1, false, false, false, false, false, true)},
                             WidthCase{evenRows, Spec(3, 1, false, false, false, false, false, true)}}) {
    const TRealTabSpec& spec = w.spec;
    const std::int32_t rows = w.values->Dims[7], cols = w.values->Dims[6];
    TRealTabForm form;
    std::string err;
    ASSERT_TRUE(form.Build(w.values, SimtabformLabels("r", rows), SimtabformLabels("c", cols), spec, err)) << err;
    std::vector<std::int32_t> columns;
    for (std::int32_t c = 1; c < form.NCol(); c += 37) columns.push_back(c);
    columns.push_back(form.NCol());  // the totals
    for (std::int32_t c : columns) {
      std::size_t widest = 0, offered = 0, count = 0, offeredText = 0;
      for (std::int32_t r = 0; r <= form.NRow(); ++r) widest = std::max(widest, form.Cell(r, c).size());
      form.ForEachWidthRow(c, [&](std::int32_t r) {
        offered = std::max(offered, form.Cell(r, c).size());
        ++count;
      });
      form.ForEachWidthText(c, [&](std::int32_t r, const std::string& t) {
        offeredText = std::max(offeredText, t.size());
        // Weighed without the table's values, each text is still the cell's.
        if (!spec.LevelsPlusShares) {
          EXPECT_EQ(t, form.Cell(r, c)) << r << "," << c;
        }
      });
      const std::string what = "column " + std::to_string(c) + " decimals " +
                               std::to_string(spec.Decimals) + " shares " +
                               std::to_string(spec.ShowMode) + " levels " +
                               std::to_string(spec.LevelsPlusShares);
      // Joined from different rows, a text may be a little wider than any shown.
      EXPECT_GE(offeredText, widest) << what;
      EXPECT_LE(offeredText, widest + 2) << what;
      if (!spec.LevelsPlusShares) {
        EXPECT_EQ(offeredText, widest) << what;
        EXPECT_EQ(offered, widest) << what;
      }
      EXPECT_LE(count, spec.LevelsPlusShares ? 12u : 7u) << what;
    }
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
