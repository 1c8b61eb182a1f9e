/*
 * Checks how tab-separated text becomes a SimTab and how such a table is then joined to another or
 * loses rows and columns. Text reaches PasteSimTab through a ClipTextSource callback;
 * SplitIntoLines and GetStringsFromLine, named in its error trails, are also called directly. NRow
 * and NCol are highest indexes rather than counts, with labels in row 0 and column 0. Expected
 * errors are compared whole, including the routine names in brackets, innermost first.
 */
#include "charting/cliptab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardata/simtab.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

struct PasteCase {
  const char* name;
  std::string bytes;
  bool ok;
  // Highest indexes, so two rows of two cells give 1 and 1. A negative nrow marks a paste that
  // succeeds but leaves the table empty; ncol is then not checked.
  std::int32_t nrow, ncol;  // of the table on success
  std::string err;          // on failure
};

// The line end follows the last line too, so a case that wants an unfinished last line adds it by
// hand, as Lines(49999, "x") + "x" does.
std::string Lines(int n, const std::string& line, const std::string& end = "\r\n") {
  std::string s;
  s.reserve(static_cast<std::size_t>(n) * (line.size() + end.size()));
  for (int i = 0; i < n; ++i) s += line + end;
  return s;
}

TEST(PasteSimTab, CasesOverBytes) {
  // 5000 tabs separate 5001 cells, the widest row accepted (ncol 5000); one more tab makes 5002
  // and is refused.
  const std::string tabs5000(5000, '\t');
  // Empty lines at the end are dropped, but one inside counts as a row of one string and fails the
  // width check. The 50000 limit counts lines before that dropping, so a single empty line after
  // 50000 full ones is refused. The case with a zero byte passes its length, since a string built
  // from the bare literal would stop at that byte.
  const std::vector<PasteCase> cases = {
      {"two rows two cells, trailing CR LF", "a\tb\r\nc\td\r\n", true, 1, 1, ""},
      {"no final CR LF", "a\tb\r\nc\td", true, 1, 1, ""},
      {"three empty lines at the end", "x\ty\r\n\r\n\r\n\r\n", true, 0, 1, ""},
      {"LF line ends", "a\tb\nc\td\n", true, 1, 1, ""},
      {"lone CR line ends", "a\tb\rc\td\r", true, 1, 1, ""},
      {"mixed line ends", "a\tb\r\nc\td\ne\tf\rg\th", true, 3, 1, ""},
      {"LF line ends, unequal rows", "a\tb\nc\n", false, 0, 0,
       "row 1 has 2 strings\r\nbut row 2 has 1 strings[PasteStringMatrix][PasteSimTab]"},
      {"only empty lines", "\r\n\r\n", true, -1, -1, ""},
      {"text ends at the first zero byte", std::string("a\tb\r\n\0c\td\te\r\n", 14), true, 0, 1, ""},
      {"empty line inside", "a\tb\r\n\r\nc\td\r\n", false, 0, 0,
       "row 1 has 2 strings\r\nbut row 2 has 1 strings[PasteStringMatrix][PasteSimTab]"},
      {"unequal rows", "a\tb\tc\r\nd\te\r\n", false, 0, 0,
       "row 1 has 3 strings\r\nbut row 2 has 2 strings[PasteStringMatrix][PasteSimTab]"},
      {"empty block", "", false, 0, 0, "Clipboard is empty[PasteStringMatrix][PasteSimTab]"},
      {"50000 lines", Lines(50000, "x"), true, 49999, 0, ""},
      {"50000 lines without the last CR LF", Lines(49999, "x") + "x", true, 49999, 0, ""},
      {"50001 lines", Lines(50001, "x"), false, 0, 0,
       "Too many lines in pasted data -- max is 50000[SplitIntoLines][PasteStringMatrix]"
       "[PasteSimTab]"},
      {"50000 lines and an empty one", Lines(50000, "x") + "\r\n", false, 0, 0,
       "Too many lines in pasted data -- max is 50000[SplitIntoLines][PasteStringMatrix]"
       "[PasteSimTab]"},
      {"50001 lines ended by LF", Lines(50001, "x", "\n"), false, 0, 0,
       "Too many lines in pasted data -- max is 50000[SplitIntoLines][PasteStringMatrix]"
       "[PasteSimTab]"},
      {"5001 cells", "n" + tabs5000 + "\r\n", true, 0, 5000, ""},
      {"5002 cells", "n" + tabs5000 + "\t\r\n", false, 0, 0,
       "Too many strings in pasted line, max is 5000[GetStringsFromLine][PasteStringMatrix]"
       "[PasteSimTab]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimTab t;
    std::string err;
    const bool ok = PasteSimTab(BytesSource(c.bytes), t, err);
    ASSERT_EQ(ok, c.ok) << err;
    if (!ok) {
      EXPECT_EQ(err, c.err);
      // A refused paste must not leave a partly filled table behind.
      EXPECT_TRUE(SimTabIsEmpty(t));
      continue;
    }
    if (c.nrow < 0) {
      EXPECT_TRUE(SimTabIsEmpty(t));
      continue;
    }
    EXPECT_EQ(t.NRow, c.nrow);
    EXPECT_EQ(t.NCol, c.ncol);
    EXPECT_EQ(t.HeadRows, 1);
    EXPECT_EQ(t.HeadCols, 1);
    // One entry for each column, the label column 0 included, hence ncol + 1.
    ASSERT_EQ(t.ColChars.size(), static_cast<std::size_t>(c.ncol) + 1);
    EXPECT_EQ(t.ColWidths.size(), 0u);
    EXPECT_EQ(t.LastDataRow, 0);
  }
}

TEST(PasteSimTab, CellTexts) {
  SimTab t;
  std::string err;
  // Only tabs part cells: the blank and the semicolon stay in the text. A tab at the end of a line
  // opens one more, empty cell, so both rows have four cells and NCol is 3.
  ASSERT_TRUE(PasteSimTab(BytesSource("a b\t\tc;d\t\r\n" + std::string(300, 'z') + "\tx\t\t\r\n"), t,
                          err))
      << err;
  ASSERT_EQ(t.NRow, 1);
  ASSERT_EQ(t.NCol, 3);
  EXPECT_EQ(SimTabCell(t, 0, 0), "a b");
  EXPECT_EQ(SimTabCell(t, 0, 1), "");
  EXPECT_EQ(SimTabCell(t, 0, 2), "c;d");
  EXPECT_EQ(SimTabCell(t, 0, 3), "");
  EXPECT_EQ(SimTabCell(t, 1, 0), std::string(255, 'z'));  // cut to 255
  EXPECT_EQ(SimTabCell(t, 1, 1), "x");
  // bytes above 127 pass unchanged
  SimTab u;
  ASSERT_TRUE(PasteSimTab(BytesSource("\xE9t\xE9\t\xFF\r\n"), u, err));
  EXPECT_EQ(SimTabCell(u, 0, 0), "\xE9t\xE9");
}

TEST(PasteSimTab, SourceErrorsAndPieces) {
  SimTab t;
  std::string err;
  ClipTextSource none = [](std::string&, std::string& e) {
    e = "Clipboard contains no suitable data";
    return false;
  };
  EXPECT_FALSE(PasteSimTab(none, t, err));
  EXPECT_EQ(err, "Clipboard contains no suitable data[PasteStringMatrix][PasteSimTab]");

  TPStrVec lines;
  // Starts at a value other than 0 so that the check below proves the call wrote the count.
  std::int32_t count = 7;
  ASSERT_TRUE(SplitIntoLines(nullptr, lines, count, err));
  EXPECT_EQ(count, 0);
  const std::string text = "p\r\nq";
  ASSERT_TRUE(SplitIntoLines(&text, lines, count, err));
  ASSERT_EQ(count, 2);
  // Lines are stored from index 1; slot 0 stays empty, so the second line, "q", is at 2.
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[2], "q");

  TPStrVec work, row;
  ASSERT_TRUE(AllocPStrVec(work, kMaxPasteIndex, err));
  std::int32_t n = 0;
  // A null line is no error: it yields -1, the highest index of a row without cells.
  ASSERT_TRUE(GetStringsFromLine(work, kMaxPasteIndex, nullptr, err, n, row));
  EXPECT_EQ(n, -1);
  // The row is allocated beforehand to provoke the refusal: GetStringsFromLine takes only an
  // output row that is still unallocated.
  ASSERT_TRUE(AllocPStrVec(row, 1, err));
  err.clear();
  const std::string line = "a\tb";
  EXPECT_FALSE(GetStringsFromLine(work, kMaxPasteIndex, &line, err, n, row));
  EXPECT_EQ(err, "Expected Nil Pointer[GetStringsFromLine]");
}

SimTab ClipTable(const std::string& text) {
  SimTab t;
  std::string err;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
  // stand in a function that returns a table.
  EXPECT_TRUE(PasteSimTab(BytesSource(text), t, err)) << err;
  return t;
}

// Both bounds are inclusive and start at 0, so the labels show up in the text: commas between
// cells, a semicolon after each row.
std::string AsText(const SimTab& t) {
  std::string s;
  for (int i = 0; i <= t.NRow; ++i) {
    for (int j = 0; j <= t.NCol; ++j) s += (j ? "," : "") + SimTabCell(t, i, j);
    s += ";";
  }
  return s;
}

TEST(AppendSimTabUnder, Cases) {
  std::string err;
  SimTab base, empty;
  SimTab added = ClipTable(" \tc1\tc2\r\ns1\t1\t2\r\n");
  EXPECT_FALSE(AppendSimTabUnder(base, empty, err));
  EXPECT_EQ(err, "AddTab should not be null[AppendSimTabUnder]");

  // an empty base takes the added table whole, labels included
  ASSERT_TRUE(AppendSimTabUnder(base, added, err));
  // The rows are handed over, not copied: on success the added table ends up empty.
  EXPECT_TRUE(SimTabIsEmpty(added));
  EXPECT_EQ(AsText(base), " ,c1,c2;s1,1,2;");

  SimTab more = ClipTable("x\tother\tlabels\r\ns2\t3\t4\r\ns3\t5\t6\r\n");
  ASSERT_TRUE(AppendSimTabUnder(base, more, err));
  // The label row of the added table ("x", "other", "labels") is dropped and the base keeps its
  // own; only rows from 1 on are appended, so NRow goes from 1 to 3.
  EXPECT_EQ(AsText(base), " ,c1,c2;s1,1,2;s2,3,4;s3,5,6;");
  EXPECT_EQ(base.NRow, 3);
  EXPECT_TRUE(SimTabIsEmpty(more));

  SimTab narrow = ClipTable("x\tc\r\ns4\t7\r\n");
  err.clear();
  EXPECT_FALSE(AppendSimTabUnder(base, narrow, err));
  EXPECT_EQ(err, "NColNew<>NColOld[AppendSimTabUnder]");
  EXPECT_EQ(AsText(base), " ,c1,c2;s1,1,2;s2,3,4;s3,5,6;");
  // A refused append changes neither table, so the caller still holds the rows it wanted to add.
  EXPECT_EQ(AsText(narrow), "x,c;s4,7;");
}

TEST(DeleteSimTab, RowsAndCols) {
  std::string err;
  SimTab t = ClipTable(" \tc1\tc2\tc3\r\ns1\t1\t2\t3\r\ns2\t4\t5\t6\r\ns3\t7\t8\t9\r\n");
  // Set by hand, as a paste leaves LastDataRow at 0 and the deletions below should be seen to
  // lower it.
  t.LastDataRow = 3;
  t.LastDataCol = 3;
  ASSERT_TRUE(DeleteSimTabRows(t, {}, err));  // nothing marked
  EXPECT_EQ(t.NRow, 3);
  // Marks are indexed by row number, with index 0 for the label row: rows 1 and 3 go, s2 moves up
  // to row 1, and LastDataRow falls from 3 to 1.
  ASSERT_TRUE(DeleteSimTabRows(t, {false, true, false, true}, err));
  EXPECT_EQ(AsText(t), " ,c1,c2,c3;s2,4,5,6;");
  EXPECT_EQ(t.LastDataRow, 1);
  // Only column 2 is marked; column 3, beyond the end of the marks, is kept and moves to index 2.
  ASSERT_TRUE(DeleteSimTabCols(t, {false, false, true}, err));  // marks shorter than the table
  EXPECT_EQ(AsText(t), " ,c1,c3;s2,4,6;");
  EXPECT_EQ(t.NCol, 2);
  EXPECT_EQ(t.LastDataCol, 2);

  SimTab empty;
  EXPECT_FALSE(DeleteSimTabRows(empty, {false, true}, err));
  EXPECT_EQ(err, "Null SimTab[DeleteSimTabRows]");
  EXPECT_FALSE(DeleteSimTabCols(empty, {false, true}, err));
  EXPECT_EQ(err, "Null SimTab[DeleteSimTabCols]");
}

}  // namespace

}  // namespace KX_TEST_FILE
