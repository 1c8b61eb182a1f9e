#include "platform/textutil.h"

#include <gtest/gtest.h>

namespace kx {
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

}  // namespace
}  // namespace kx
