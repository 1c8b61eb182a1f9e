/*
 * Checks small string helpers and a logarithm, mostly at their edges: empty input, positions
 * outside the line and the largest position a byte can hold. Positions count from 1 throughout,
 * and 0 stands for not found.
 */
#include "foundations/strutil.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(GetNextWord, FindsWordsAndTheSeparatorAfterThem) {
  struct Case {
    std::string line;
    int start;
    std::string word;
    // Position just after the word: from 4 in "abc  def" the blanks are skipped and "def" ends at
    // 8, giving 9. Without a word it is the length plus one.
    int next;
  } cases[] = {
      {"abc  def", 1, "abc", 4},
      {"abc  def", 4, "def", 9},
      {"abc  def", 6, "def", 9},
      {"abc\tdef", 1, "abc", 4},
      {" \t x", 1, "x", 5},
      {"     ", 1, "", 6},
      {"", 1, "", 1},
      {"abc", 0, "", 4},
      {"abc", 4, "", 4},
      {"abc", 2, "bc", 4},
  };
  for (const Case& c : cases) {
    // Stale values show that both outputs are written even when no word is found.
    std::string word = "stale";
    int next = -7;
    GetNextWord(c.line, c.start, word, next);
    EXPECT_EQ(word, c.word) << c.line << " @" << c.start;
    EXPECT_EQ(next, c.next) << c.line << " @" << c.start;
  }
}

TEST(StringUtil, SameIgnoringBlanksAndCase) {
  EXPECT_TRUE(SameIgnoringBlanksAndCase("x (REG)", "X(reg)"));
  EXPECT_TRUE(SameIgnoringBlanksAndCase("", "   "));
  EXPECT_FALSE(SameIgnoringBlanksAndCase("x(reg)", "x(reg2)"));
  EXPECT_FALSE(SameIgnoringBlanksAndCase("a\tb", "ab"));  // only blanks are ignored
}

TEST(StringUtil, DeleteSpacesRemovesEveryBlankEvenPastPosition255) {
  std::string s = " a b ";
  DeleteSpaces(s);
  EXPECT_EQ(s, "ab");
  std::string longer(300, 'x');
  longer[10] = ' ';
  longer[280] = ' ';
  DeleteSpaces(longer);
  EXPECT_EQ(longer, std::string(298, 'x'));
}

TEST(StringUtil, FindPos8HoldsPositionsOneTo255) {
  std::uint8_t pos = 99;
  EXPECT_TRUE(FindPos8("b", "abcb", pos));
  EXPECT_EQ(pos, 2);
  EXPECT_FALSE(FindPos8("z", "abc", pos));
  EXPECT_EQ(pos, 0);
  // Puts the first b at 255, the last position that fits; one more a would move it to 256, which
  // counts as not found.
  std::string t(254, 'a');
  t += "bb";
  EXPECT_TRUE(FindPos8("b", t, pos));
  EXPECT_EQ(pos, 255);
  EXPECT_FALSE(FindPos8("bb", std::string(255, 'a') + "bb", pos));
  EXPECT_EQ(pos, 0);
}

TEST(StringUtil, Log10UsesTheShortConstant) {
  EXPECT_DOUBLE_EQ(Log10(1.0), 0.0);
  EXPECT_NEAR(Log10(0.001), -3.0, 1e-4);
  EXPECT_NE(Log10(10.0), 1.0);  // ln 10 * 0.43429, not exactly 1
  EXPECT_NEAR(Log10(10.0), 1.0, 1e-4);
}

}  // namespace

}  // namespace KX_TEST_FILE
