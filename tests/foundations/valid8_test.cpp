/*
 * Checks the rule for short file names with one table of names to accept and one of names to
 * refuse. CheckFileName8 returns the verdict and sets the message, which is empty for a good name
 * and otherwise tells of a single problem.
 */
#include "foundations/valid8.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(CheckFileName8, AcceptsNamesOfTheAllowedSet) {
  for (const char* name : {"ABC", "x1", "base-01", "a~b#c$d@", "12345678"}) {
    // Stale text shows that success clears the message.
    std::string msg = "stale";
    EXPECT_TRUE(CheckFileName8(name, msg)) << name;
    EXPECT_EQ(msg, "") << name;
  }
}

TEST(CheckFileName8, RejectsWithTheFirstProblemFound) {
  const std::string kOnly = "File name may only include letters or digits or \"$~#-@\"";
  // Blanks and length are judged before single characters, and positions count from 1 in
  // characters, not bytes. The name "ab" with three euro signs has 11 bytes but 5 characters, so
  // it passes the length check and fails at position 3. A lone byte 0x80 counts as one character.
  struct Case {
    std::string name, msg;
  } cases[] = {
      {"", "File name is blank"},
      {"my sim", "File name may not contain spaces"},
      // nine characters and a blank: the blank is reported first
      {"my sim123", "File name may not contain spaces"},
      {"ABCDEFGHI", "File name may not be more than 8 characters long"},
      {"_abc", "First letter of file name may only include letters and digits"},
      {"-abc", "First letter of file name may only include letters and digits"},
      {"ab.c", "Bad Character \".\" at position 3\r\n" + kOnly},
      {"a%b_", "Bad Character \"%\" at position 2\r\n" + kOnly},
      // Names in the system's bytes: a character beyond ASCII is quoted whole
      // and counted once.
      {"caf\xC3\xA9", "Bad Character \"\xC3\xA9\" at position 4\r\n" + kOnly},
      {"na\xC3\xAFve\xE2\x82\xAC", "Bad Character \"\xC3\xAF\" at position 3\r\n" + kOnly},
      {"ab\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "Bad Character \"\xE2\x82\xAC\" at position 3\r\n" + kOnly},
      {"\xE6\xA8\xA1\xE5\x9E\x8B", "First letter of file name may only include letters and digits"},
      {"abcdefgh\xC3\xA9", "File name may not be more than 8 characters long"},
      {"ab\x80", "Bad Character \"\x80\" at position 3\r\n" + kOnly},
  };
  for (const Case& c : cases) {
    std::string msg;
    EXPECT_FALSE(CheckFileName8(c.name, msg)) << c.name;
    EXPECT_EQ(msg, c.msg) << c.name;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
