// Pasted text read as number and string tables.
#include "viewer/paste.h"

#include <gtest/gtest.h>

#include "hardata/commapnt.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Runs copied text through the whole paste path: splitting into lines and cells, reading a cell as
// a number, building number and string tables, rounding to integers, and fetching one cell's raw
// text. The decimal character is shared state set by InitCommaPntWith, so the tests that depend on
// it set it first, and the number test puts the point back for later ones. Refused tables return
// false with a message in err.
TEST(Paste, LinesAndCells) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\tb\r\nc", {"a\tb", "c"}},
      {"a\r\n", {"a"}},
      {"a\r\n\r\n\r\n", {"a"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n\r\n", {}},
      {"", {}},
      // Linux and old Mac line ends too
      {"a\tb\nc\td\n", {"a\tb", "c\td"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\nb\n\n", {"a", "", "b"}},
      {"a\r\r\nb\nc", {"a", "", "b", "c"}},
  };
  // Blank lines at the end are dropped but inner ones stay. In "a\r\r\nb\nc" the lone \r ends "a"
  // and the \r\n after it ends an empty line, giving four lines.
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    SplitIntoLines(c.text, lines);
    EXPECT_EQ(lines, c.lines) << c.text;
  }
  EXPECT_EQ(SplitCells("1\t2\t"), (std::vector<std::string>{"1", "2", ""}));
  EXPECT_EQ(SplitCells("x"), (std::vector<std::string>{"x"}));
}

TEST(Paste, NumberCells) {
  InitCommaPntWith('.');
  struct Case {
    const char* cell;
    bool ok;
    float value;
  } point[] = {
      {"1,234.5", true, 1234.5f}, {"  7  ", true, 7}, {"", true, 0}, {"   ", true, 0},
      {"5.", true, 5}, {".5", true, 0.5f}, {"-2e3", true, -2000}, {"+1.5E-1", true, 0.15f},
      {"abc", false, 0}, {"1.2.3", false, 0}, {"e5", false, 0}, {"1e", false, 0},
      {"inf", false, 0}, {"nan", false, 0}, {"0x1p3", false, 0}, {"1e39", false, 0},
      {"-", false, 0}, {".", true, 0}, {"1 2", false, 0},
  };
  // Blanks and a lone point read as 0, and grouping commas are skipped, so "1,234.5" is 1234.5.
  // Forms that strtof would take, such as "inf" and "0x1p3", are refused, as is 1e39, which is too
  // large for a float.
  for (const auto& c : point) {
    float v = -99;
    EXPECT_EQ(CellToSingle(c.cell, v), c.ok) << c.cell;
    if (c.ok) {
      EXPECT_FLOAT_EQ(v, c.value) << c.cell;
    }
  }
  // With a decimal comma, "1,5" is 1.5, and the point in "1,234.5" makes the cell invalid.
  InitCommaPntWith(',');
  float v = 0;
  EXPECT_TRUE(CellToSingle("1,5", v));
  EXPECT_FLOAT_EQ(v, 1.5f);
  EXPECT_FALSE(CellToSingle("1,234.5", v));
  InitCommaPntWith('.');
}

TEST(Paste, NumberTablesAndTheirMessages) {
  InitCommaPntWith('.');
  struct Case {
    const char* text;
    bool ok;
    int rows, cols;
    const char* err;
  } cases[] = {
      {"1\t2\t\r\n3\t4\t5\r\n", true, 2, 3, ""},
      {"", true, 0, 0, ""},
      {"1\r\n\r\n3", true, 3, 1, ""},
      {"1\t2\r\n\r\n3\t4", false, 0, 0,
       "row 1 has 2 numbers\r\nbut row 2 has 1 numbers"},
      {"1\t2\t3\r\n4\t5\tabc", false, 0, 0, "At row 2: Expected number in col 3, found: \"abc\""},
      {"1\t 2x ", false, 0, 0, "At row 1: Expected number in col 2, found: \" 2x \""},
  };
  // A blank line counts as a row of one empty cell. That suits a one-column table, where it reads
  // as 0, but breaks a two-column one. A refusal must also leave the matrix nil.
  for (const auto& c : cases) {
    TMat2 m;
    std::int32_t r = -1, k = -1;
    std::string err;
    EXPECT_EQ(PasteRealMatrix(c.text, m, r, k, err), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(r, c.rows) << c.text;
      EXPECT_EQ(k, c.cols) << c.text;
    } else {
      EXPECT_EQ(err, c.err);
      EXPECT_TRUE(m.IsNil());
    }
  }
  TMat2 m;
  std::int32_t r = 0, k = 0;
  std::string err;
  ASSERT_TRUE(PasteRealMatrix("1\t2\t\r\n3\t4\t5", m, r, k, err));
  EXPECT_FLOAT_EQ(m(1, 3), 0);
  EXPECT_FLOAT_EQ(m(2, 3), 5);
}

TEST(Paste, StringTables) {
  TStringMatrix t;
  std::int32_t lr = 0, lc = 0;
  std::string err;
  // lr and lc are the last indexes counted from 0, not sizes, so empty text gives -1 and a 2 x 2
  // table gives 1.
  ASSERT_TRUE(PasteStringMatrix("", lr, lc, t, err));
  EXPECT_EQ(lr, -1);
  EXPECT_EQ(lc, -1);
  ASSERT_TRUE(PasteStringMatrix("a\tb\r\n\tc\r\n", lr, lc, t, err));
  EXPECT_EQ(lr, 1);
  EXPECT_EQ(lc, 1);
  EXPECT_EQ(t[1][0], "");
  EXPECT_EQ(t[1][1], "c");
  ASSERT_TRUE(PasteStringMatrix(std::string(300, 'z'), lr, lc, t, err));
  EXPECT_EQ(t[0][0].size(), 255u);
  EXPECT_FALSE(PasteStringMatrix("a\tb\r\nc", lr, lc, t, err));
  EXPECT_EQ(err, "row 1 has 2 strings\r\nbut row 2 has 1 strings[PasteStringMatrix]");
  EXPECT_TRUE(t.empty());
}

TEST(Paste, IntegersRoundHalvesToEven) {
  for (auto [v, want] : {std::pair{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {2.4f, 2}, {-0.6f, -1}}) {
    std::int32_t out = 0;
    ASSERT_TRUE(RoundPastedInteger(v, out)) << v;
    EXPECT_EQ(out, want) << v;
  }
  // Both values lie outside the 32-bit range; out must keep its earlier 7.
  std::int32_t out = 7;
  EXPECT_FALSE(RoundPastedInteger(3e9f, out));
  EXPECT_FALSE(RoundPastedInteger(-3e9f, out));
  EXPECT_EQ(out, 7);
}

TEST(Paste, CellTextAsCopied) {
  // Rows and columns count from 1, and the blank line is row 2, so -4e9 is in row 3. Positions
  // outside the text give an empty string.
  const std::string clip = "1\t2,5\r\n\r\n-4e9\t\r\n";
  EXPECT_EQ(PastedCellText(clip, 1, 2), "2,5");
  EXPECT_EQ(PastedCellText(clip, 3, 1), "-4e9");
  EXPECT_EQ(PastedCellText(clip, 3, 2), "");
  EXPECT_EQ(PastedCellText(clip, 2, 1), "");
  EXPECT_EQ(PastedCellText(clip, 4, 1), "");
  EXPECT_EQ(PastedCellText(clip, 0, 1), "");
}

}  // namespace

}  // namespace KX_TEST_FILE
