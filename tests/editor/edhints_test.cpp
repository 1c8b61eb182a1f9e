/*
 * Checks the editor's rotating hints, their headings and the gloss hint text, using fixed counters
 * and draws so results are predictable.
 */
#include "editor/edhints.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(Hints, NextHintWrapsAndRepairsTheCounter) {
  int32_t c = 35;
  EXPECT_EQ(NextHint(c), "you can right-click on a variable or coefficient name to instantly open the Gloss window.");
  EXPECT_EQ(c, 36);
  // The counter holds the one-based number of the next hint, so 36 is already past the end: this
  // call restarts at hint 1 and leaves 2.
  EXPECT_EQ(NextHint(c).rfind("if you use Quillet more than occasionally", 0), 0u);
  EXPECT_EQ(c, 2);
  for (int32_t bad : {0, -4, 99}) {
    c = bad;
    EXPECT_EQ(NextHint(c), HintTexts[0]);
    EXPECT_EQ(c, 2);
  }
  c = 34;
  const std::string h34 = NextHint(c);
  EXPECT_NE(h34.find("      End             \t\tMoves to the end of a line\r\n"), std::string::npos);
  c = 33;
  EXPECT_EQ(NextHint(c).substr(0, 30), "\"Programs\" menu-item lets you ");
}

TEST(Hints, HeadingsByDraw) {
  EXPECT_EQ(HintHeading([] { return 0; }), "Did you know that...");
  EXPECT_EQ(HintHeading([] { return 19; }), "Did you realize that...");
  EXPECT_EQ(HintHeading([] { return 11; }), "Methought a Voice within the Tavern cried...");
  // Without a fixed draw the heading can vary, so only its membership in the list is checked.
  const std::string any = HintHeading();
  EXPECT_NE(std::find(HintHeadings.begin(), HintHeadings.end(), any), HintHeadings.end());
}

TEST(Hints, GlossHintText) {
  EXPECT_EQ(GlossHintText("  Coefficient (all,i,COM) V1(i) # basic #;  ", 2),
            "Coefficient (all,i,COM) V1(i) # basic #;");
  // The keyword is recognised in any letter case, so no second "Coefficient" is put in front.
  EXPECT_EQ(GlossHintText("coefficient V1;", 2), "coefficient V1;");
  EXPECT_EQ(GlossHintText("(all,i,COM) p1(i);", 1), "Variable (all,i,COM) p1(i);");
  EXPECT_EQ(GlossHintText("x;", 0), "");
  EXPECT_EQ(GlossHintText("   ", 3), "");
  const std::string longStmt = "Set " + std::string(246, 'a');  // 250 characters
  // Of the 4 + 246 = 250 characters the first 200 stay, and the marker makes 204.
  EXPECT_EQ(GlossHintText(longStmt, 3), longStmt.substr(0, 200) + " ...");
  EXPECT_EQ(KindName(5), "File");
  EXPECT_EQ(KindName(0), "???");
}

}  // namespace

}  // namespace KX_TEST_FILE
