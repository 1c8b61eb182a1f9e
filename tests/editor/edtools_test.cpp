/*
 * Checks the editor's text helpers without a window: capitalizing words, finding surplus blank
 * lines, skipping nested comments and rewriting a word script. The first three work on strings in
 * memory; the script tests write their input to a temporary folder and compare the whole output
 * file or the exact error text.
 */
#include "editor/edtools.h"

#include <gtest/gtest.h>

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

TEST(EditorTools, CamelCaps) {
  // Letters and digits are kept, blanks, "_" and "-" are dropped and the next letter becomes a
  // capital, while line ends stay.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a1b c", "A1bC"},
      {"price of_goods", "PriceOfGoods"},
      {"x_y", "XY"},
      {"ab\r\ncd", "Ab\r\nCd"},
      {"rate-2x", "Rate2x"},
      {"\xe9t\xe9", "T"},  // non-ASCII letters are dropped and end a run
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CamelCaps(c.in), c.out) << c.in;
}

TEST(EditorTools, DoubleBlankLinesKeepTheLastOfEachRun) {
  // The result lists the zero-based lines to delete, highest first, so deleting in that order
  // never shifts an index still to come.
  const std::vector<std::string> lines = {"a", "", "  ", "\t", "b", "", "c", "", ""};
  // Runs: 1..3 keeps 3; 5 stays; 7..8 keeps 8.
  EXPECT_EQ(DoubleBlankLines(lines), (std::vector<int>{7, 2, 1}));
  EXPECT_TRUE(DoubleBlankLines({"a", "", "b"}).empty());
  EXPECT_EQ(DoubleBlankMessage(0), "Found no double-blank lines");
  EXPECT_EQ(DoubleBlankMessage(1), "Removed 1 double-blank line");
  EXPECT_EQ(DoubleBlankMessage(3), "Removed 3 double-blank lines");
}

TEST(EditorTools, StrongCommentsNestAndSpanLines) {
  const std::string t = "x ![[! a ![[! b !]]! c\n d !]]! after";
  // The inner pair closes first, so the scan ends after the second closing mark, on the next line.
  EXPECT_EQ(t.substr(ParseStrongComment(t, 2)), " after");
  const std::string open = "![[! never closed ![[! !]]!";
  EXPECT_EQ(ParseStrongComment(open, 0), open.size());
  // Two marks of four characters each, so the comment ends at index 8.
  EXPECT_EQ(ParseStrongComment("![[!!]]!z", 0), 8u);
}

constexpr const char* kScript =
    "Name=veldo\n"
    "'Sum' Keyword\n"  // before %%words: never commented
    "%%words\n"
    "'PRICE' Variable\n"
    "'SUM' Keyword\n"
    "'QTY' Variable\n"
    "// magic place for analyser\n"
    "'PRICE' Old\n"
    "tail\n";

TEST(EditorTools, MakeNewScriptFileCommentsListedWordsAndInsertsTheList) {
  TempFolder tmp;
  const std::string cur = WriteAll(tmp.File("cur.scm"), kScript), fresh = tmp.File("new.scm");
  std::string err;
  // PRICE and QTY are commented out between %%words and the marker; the old PRICE after the marker
  // stays as it is.
  ASSERT_TRUE(MakeNewScriptFile(cur, fresh, {"'PRICE' Endog", "'QTY' Shocked"}, err)) << err;
  EXPECT_EQ(ReadAll(fresh),
            "Name=veldo\n'Sum' Keyword\n%%words\n//'PRICE' Variable\n'SUM' Keyword\n//'QTY' Variable\n"
            "// magic place for analyser\n'PRICE' Endog\n'QTY' Shocked\n'PRICE' Old\ntail\n");
}

TEST(EditorTools, MakeNewScriptFileCopiesLongLinesWhole) {
  TempFolder tmp;
  // Long enough to show up any fixed line buffer of a few hundred characters.
  const std::string longLine(400, 'w');
  const std::string cur = WriteAll(tmp.File("cur.scm"), "%%words\n" + longLine + "\nmagic place for analyser\n");
  std::string err;
  ASSERT_TRUE(MakeNewScriptFile(cur, tmp.File("n.scm"), {}, err));
  EXPECT_EQ(ReadAll(tmp.File("n.scm")), "%%words\n" + longLine + "\nmagic place for analyser\n");
}

TEST(EditorTools, MakeNewScriptFileErrors) {
  TempFolder tmp;
  const std::string cur = WriteAll(tmp.File("cur.scm"), "%%words\n'A' x\n");
  std::string err;
  EXPECT_FALSE(MakeNewScriptFile(cur, tmp.File("n.scm"), {"'A' y"}, err));
  EXPECT_EQ(err, "did not find marker \"magic place for analyser\"[MakeNewScriptFile]");
  // Emptied so that each text compared belongs to its own call.
  err.clear();
  EXPECT_FALSE(MakeNewScriptFile(tmp.File("none.scm"), tmp.File("n.scm"), {}, err));
  EXPECT_EQ(err, "Cannot open file " + tmp.File("none.scm") + ": No such file or directory[TxtOpen][MakeNewScriptFile]");
  err.clear();
  EXPECT_FALSE(MakeNewScriptFile(cur, tmp.File("no/dir/n.scm"), {}, err));
  EXPECT_EQ(err, "Cannot create file " + tmp.File("no/dir/n.scm") + ": its folder does not exist[TxtCreate][MakeNewScriptFile]");
}

}  // namespace

}  // namespace KX_TEST_FILE
