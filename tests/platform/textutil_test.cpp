#include "platform/textutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(TextUtil, TrimVariants) {
  const std::string s = "\t  a b \r\n";
  EXPECT_EQ(Trim(s), "a b");
  EXPECT_EQ(TrimBlanks("  \ta b  "), "\ta b");
  EXPECT_EQ(TrimRightBlanks("  a  "), "  a");
  EXPECT_EQ(Trim(" \x01 "), "");
  EXPECT_EQ(Trim(""), "");
}

TEST(TextUtil, CaseTouchesAsciiLettersOnly) {
  EXPECT_EQ(UpperAscii("abz\xe9_1"), "ABZ\xe9_1");
  EXPECT_EQ(LowerAscii("ABZ\xc9_1"), "abz\xc9_1");
  EXPECT_TRUE(SameTextAscii("Kaldrex.HAR", "kALDREX.har"));
  EXPECT_FALSE(SameTextAscii("\xe9", "\xc9"));
  EXPECT_FALSE(SameTextAscii("ab", "abc"));
}

// Every kind of line end, the empty rest after the last one, and a cap that
// stops the split before the rest is read.
TEST(TextUtil, SplitTextLinesAtEveryLineEnd) {
  const struct {
    const char* text;
    std::size_t max;
    bool ok;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 9, true, {}},
      {"a", 9, true, {"a"}},
      {"a\r\nb\r\n", 9, true, {"a", "b"}},
      {"a\nb\n", 9, true, {"a", "b"}},
      {"a\rb\r", 9, true, {"a", "b"}},
      {"a\r\r\nb\n\rc", 9, true, {"a", "", "b", "", "c"}},
      {"\n\n", 9, true, {"", ""}},
      {"a\nb\nc", 3, true, {"a", "b", "c"}},
      {"a\nb\nc\n", 3, true, {"a", "b", "c"}},
      {"a\nb\nc\nd", 3, false, {}},
      {"a\nb\nc\n\n", 3, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> lines{"old"};
    EXPECT_EQ(SplitTextLines(c.text, lines, c.max), c.ok);
    EXPECT_EQ(lines, c.lines);
  }
}

// A cut never parts a UTF-8 letter; bytes of no UTF-8 sequence (Latin-1)
// are letters of their own and are cut where the limit falls.
TEST(TextUtil, CutsKeepWholeUtf8Letters) {
  const struct {
    const char* name;
    std::string text;
    std::size_t max;
    std::string cut;
  } cases[] = {
      {"short", "ab", 5, "ab"},
      {"ASCII", "abcdef", 3, "abc"},
      {"2-byte letter parted", "ab\xC3\xA0", 3, "ab"},
      {"2-byte letter whole", "ab\xC3\xA0z", 4, "ab\xC3\xA0"},
      {"3-byte letter parted after 1", "a\xE2\x82\xAC", 2, "a"},
      {"3-byte letter parted after 2", "a\xE2\x82\xAC", 3, "a"},
      {"4-byte letter parted", "a\xF0\x9F\x98\x80", 4, "a"},
      {"Latin-1 bytes", "ab\xE9\xE0\xFF", 3, "ab\xE9"},
      {"a lead byte without its rest", "ab\xC3z", 3, "ab\xC3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CutUtf8(c.text, c.max), c.cut);
  }
  // The floor is kept even where a letter would be parted.
  EXPECT_EQ(Utf8CutPoint("...\xC3\xA0", 4, 3), 3u);
  EXPECT_EQ(Utf8CutPoint("\xE2\x82\xAC", 2, 1), 2u);
}

}  // namespace

}  // namespace KX_TEST_FILE
