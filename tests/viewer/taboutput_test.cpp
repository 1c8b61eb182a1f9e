// The shown table's outputs read through its access.
#include "viewer/taboutput.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundations/txtfile.h"
#include "hardata/commapnt.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// A 3 x 4 string table with labels and totals: row 4 and column 5 the totals.
TSimTabAccess Table34() {
  // The two sizes are the last row and column, since row 0 and column 0 hold the labels; hence the
  // loops run through 4 and 5.
  SimTab t;
  std::string err;
  EXPECT_TRUE(InitSimTab(t, 4, 5, 1, 1, err));
  for (int r = 0; r <= 4; ++r)
    for (int c = 0; c <= 5; ++c) {
      // Cells hold ten times the row plus the column, so 23 in an expected text is row 2, column
      // 3. The totals follow the same pattern and are not sums. The corner stays empty.
      std::string s;
      if (r == 0 && c > 0) s = c == 5 ? "Total" : "c" + std::to_string(c);
      else if (c == 0 && r > 0) s = r == 4 ? "Total" : "r" + std::to_string(r);
      else if (r > 0) s = std::to_string(r * 10 + c);
      SetSimTabString(t, r, c, s, err);
    }
  // The data range stops before row 4 and column 5. That is what lets the outputs tell totals from
  // data and leave them out when the totals flag is not given.
  t.FirstDataRow = t.FirstDataCol = 1;
  t.LastDataRow = 3;
  t.LastDataCol = 4;
  SetUpSimTab(t, err);
  return TSimTabAccess(std::move(t));
}

TEST(TableOutputs, CaptionFlagsAndFormatTexts) {
  // The three options are labels, totals and transposed, in that order. The caption spells out a
  // missing label or total but says nothing when the table is not transposed.
  EXPECT_EQ(CopyOptionsCaption({false, true, true}), "&Options (no labels, totals, tranposed)");
  EXPECT_EQ(CopyOptionsCaption({true, false, false}), "&Options (labels, no totals)");
  EXPECT_EQ(ExportFlags({true, true, true}),
            kSimTabWithLabels | kSimTabWithTotals | kSimTabTransposed);
  EXPECT_EQ(ExportFlags({false, false, false}), 0);
  // The word forms have codes 7 and 8, yet a typed "7" is refused, so a digit cannot select one of
  // them. Letter case counts too.
  for (auto [text, want] : {std::pair{"0", 0}, {"6", 6}, {"sci", 7}, {"flex", 8}, {"7", -1},
                            {"", -1}, {"Sci", -1}, {"22", -1}})
    EXPECT_EQ(NDecOfFormatText(text), want) << text;
}

TEST(TableOutputs, CsvSeparatorQuotesAndRanges) {
  testutil::TempFolder tmp;
  const TSimTabAccess t = Table34();
  // The CSV separator depends on the decimal character: a comma with a point, a semicolon with a
  // comma.
  InitCommaPntWith('.');
  std::string err;
  // Without flags only the 3 x 4 data block is written, and a separator follows the last cell of a
  // line too.
  ASSERT_TRUE(SaveTableAsCSV(t, 0, tmp.File("a.csv"), err));
  EXPECT_EQ(testutil::ReadAll(tmp.File("a.csv")),
            "11,12,13,14,\r\n21,22,23,24,\r\n31,32,33,34,\r\n");
  // Transposed with labels: the first line is the row labels.
  ASSERT_TRUE(SaveTableAsCSV(t, kSimTabWithLabels | kSimTabTransposed, tmp.File("b.csv"), err));
  const std::string b = testutil::ReadAll(tmp.File("b.csv"));
  EXPECT_EQ(b.substr(0, b.find('\n') + 1), ",r1,r2,r3,\r\n");
  EXPECT_NE(b.find("c2,12,22,32,\r\n"), std::string::npos);

  // A one-cell table whose column label and value contain the separator. Those two must be quoted
  // or they would split into extra cells; the row label "x" stays bare.
  SimTab s;
  InitSimTab(s, 1, 1, 1, 1, err);
  SetSimTabString(s, 0, 1, "a,b", err);
  SetSimTabString(s, 1, 0, "x", err);
  SetSimTabString(s, 1, 1, "1,5", err);
  s.FirstDataRow = s.FirstDataCol = s.LastDataRow = s.LastDataCol = 1;
  TSimTabAccess lab(std::move(s));
  ASSERT_TRUE(SaveTableAsCSV(lab, kSimTabWithLabels, tmp.File("c.csv"), err));
  EXPECT_EQ(testutil::ReadAll(tmp.File("c.csv")), ",\"a,b\",\r\nx,\"1,5\",\r\n");
  InitCommaPntWith(',');
  ASSERT_TRUE(SaveTableAsCSV(t, 0, tmp.File("d.csv"), err));
  EXPECT_EQ(testutil::ReadAll(tmp.File("d.csv")).substr(0, 14), "11;12;13;14;\r\n");
  InitCommaPntWith('.');
  // Saving fails when the target folder does not exist, and when the access holds no table.
  EXPECT_FALSE(SaveTableAsCSV(t, 0, tmp.File("no/such/x.csv"), err));
  EXPECT_FALSE(SaveTableAsCSV(TSimTabAccess(), 0, tmp.File("e.csv"), err));
}

TEST(TableOutputs, RowsColumnsAndSearch) {
  const TSimTabAccess t = Table34();
  std::string text, err;
  // Unlike the CSV form, tabs stand only between cells, with none after the last.
  ASSERT_TRUE(TableRowAsTabText(t, 2, 0, text, err));
  EXPECT_EQ(text, "21\t22\t23\t24\r\n");
  ASSERT_TRUE(TableRowAsTabText(t, 2, kSimTabWithLabels | kSimTabWithTotals, text, err));
  EXPECT_EQ(text, "r2\t21\t22\t23\t24\t25\r\n");
  ASSERT_TRUE(TableColAsTabText(t, 3, kSimTabWithLabels, text, err));
  EXPECT_EQ(text, "c3\r\n13\r\n23\r\n33\r\n");
  // Transposing a column puts its values on one line, where the call before gave one line per
  // value.
  ASSERT_TRUE(TableColAsTabText(t, 3, kSimTabTransposed, text, err));
  EXPECT_EQ(text, "13\t23\t33\r\n");
  EXPECT_FALSE(TableRowAsTabText(t, 9, 0, text, err));
  EXPECT_EQ(err, "Row out of range");

  std::int32_t r = 0, c = 0;
  // The search ignores case and goes along rows, starting after the given cell. r and c are both
  // input and result, so repeating the call moves on: from (0,0) to (0,5), then (4,0).
  ASSERT_TRUE(SearchTable(t, "TOT", r, c));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 5);
  ASSERT_TRUE(SearchTable(t, "tot", r, c));  // the next one, in the next row
  EXPECT_EQ(r, 4);
  EXPECT_EQ(c, 0);
  ASSERT_TRUE(SearchTable(t, "tot", r, c));  // cycles back to the start
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 5);
  // A failed search leaves the position where it was.
  r = c = 1;
  EXPECT_FALSE(SearchTable(t, "zz", r, c));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 1);
}

TEST(TableOutputs, PagedTextPagesStripsAndHeadings) {
  const TSimTabAccess t = Table34();
  // The writer hands over lines without their ends and flags the first line of a later page; the
  // callback here turns these into line ends and form feeds.
  auto paged = [&](int lines, int chars, std::string& out) {
    std::string err;
    out.clear();
    const bool ok = WriteTableAsText(t, lines, chars, "HEAD", "TITLE",
                                     [&](std::string_view s, bool newPage) {
                                       if (newPage) out += '\f';
                                       out.append(s);
                                       out += '\n';
                                       return true;
                                     },
                                     err);
    return ok;
  };
  std::string out;
  ASSERT_TRUE(paged(60, 80, out));
  EXPECT_EQ(out,
            "\n    Page 1 of HEAD\n    TITLE\n\n\n"
            "           c1 c2 c3 c4 Total\n"
            "        r1 11 12 13 14    15\n"
            "        r2 21 22 23 24    25\n"
            "        r3 31 32 33 34    35\n"
            "     Total 41 42 43 44    45\n");
  // Two rows a page, two columns a strip: 2 row blocks (of 2 and 2 rows) x 3 strips.
  ASSERT_TRUE(paged(6, 18, out));
  // The label margin takes 10 characters and a two-digit column 3 with its gap, so 18 characters
  // hold two columns (16) but not three (19). Six pages give five form feeds, as the first page
  // starts without one.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 5);
  EXPECT_NE(out.find("\f\n    Page 6 of HEAD\n"), std::string::npos);
  std::string err;
  // Too narrow for 30 strips of a wide table.
  SimTab wide;
  // A five-character column plus its gap takes 6, so a width of 10 fits one column a strip at
  // most, and 40 columns pass the limit of 30 strips.
  InitSimTab(wide, 1, 40, 1, 1, err);
  for (int c = 1; c <= 40; ++c) SetSimTabString(wide, 1, c, "12345", err);
  SetUpSimTab(wide, err);
  EXPECT_FALSE(WriteTableAsText(TSimTabAccess(std::move(wide)), 60, 10, "", "",
                                [](std::string_view, bool) { return true; }, err));
  EXPECT_EQ(err, "MaxHPage parameter too small");
  // The file form puts a form feed before each later page.
  testutil::TempFolder tmp;
  TextFile f;
  ASSERT_TRUE(TxtCreate(f, tmp.File("p.txt"), err));
  ASSERT_TRUE(WriteTableAsText(t, f, 6, 18, "H", "T", err));
  ASSERT_TRUE(TxtClose(f, err));
  const std::string file = testutil::ReadAll(tmp.File("p.txt"));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\f'), 5);
  // The same text as the string table's own writer.
  ASSERT_TRUE(TxtCreate(f, tmp.File("q.txt"), err));
  // The two files are compared whole, so a change to the layout of one writer has to be made in
  // the other as well.
  ASSERT_TRUE(WriteSimTabAsText(*t.Table(), f, 6, 18, "H", "T", err));
  ASSERT_TRUE(TxtClose(f, err));
  EXPECT_EQ(file, testutil::ReadAll(tmp.File("q.txt")));
}

}  // namespace

}  // namespace KX_TEST_FILE
