/*
 * Splits expression text into tokens one statement at a time and checks their classes, positions,
 * limits and error reports, then the engine's name lookups. Text goes in through SetParseText or
 * SetParseLines; each Parse1Expression call takes the next statement and replaces the tokens of
 * the last one, which count from 1. A false result means either an error, told by ParseErrorText,
 * or that no statement is left. MsgLog gathers the message boxes, which tells those two apart; in
 * batch mode the driver receives the error instead.
 */
#include "analysis/anengine.h"
#include "analysis/anmodel.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

namespace {

using kx::TAnEngine;
using kxtest::MsgLog;

// Tokens of the first statement as "class:text" pieces, or the error text.
std::string Lex(TAnEngine& e, const std::string& text) {
  e.SetParseText(text);
  if (!e.Parse1Expression()) return "ERR " + e.ParseErrorText;
  std::string s;
  // A statement that ends without ";" still has an end token, whose text is empty: "a<>b" finishes
  // with ";:" where "a<=b;" finishes with ";:;".
  for (std::int32_t k = 1; k <= e.NumShortTokens; ++k) {
    const auto& t = e.ShortTokens[static_cast<std::size_t>(k)];
    s += (k > 1 ? " " : "") + t.Code + ":" + e.ShortTokenText(k);
  }
  return s;
}

TEST(AnLexer, TokenTable) {
  MsgLog log;
  TAnEngine e;
  // The two sides of the limit on quoted text: 79 characters are accepted, while at 80 the closing
  // quote is reported as missing.
  const std::string q79(79, 'a');
  const std::string q80(80, 'a');
  struct Case {
    std::string text, expect;
  } cases[] = {
      {"a<=b;", "n:a o:<= n:b ;:;"},
      {"a< =b;", "n:a o:< o:= n:b ;:;"},
      {"a=<b;", "n:a o:= o:< n:b ;:;"},
      {"a<>b", "n:a o:<> n:b ;:"},
      {"x EQ 2;", "n:x o:EQ d:2 ;:;"},
      {"x eq 2 EQU;", "n:x o:eq d:2 n:EQU ;:;"},
      {".5 5. 12;", "r:.5 r:5. d:12 ;:;"},
      {"1e5;", "d:1 n:e5 ;:;"},
      {"1.5.2;", "ERR Real number contains more than one ."},
      {"\"" + q79 + "\";", "q:" + q79 + " ;:;"},
      {"\"" + q80 + "\";", "ERR Expect matching \""},
      {"\"\";", "q: ;:;"},
      {"$pos(c);", "$:$pos o:( n:c o:) ;:;"},
      {"$POX(c);", "ERR Expect $POS"},
      {"a_b@1 ! comment ! + # other # c;", "n:a_b@1 o:+ n:c ;:;"},
      {"a ![[! x ![[! y !]]! z !]]! b;", "n:a n:b ;:;"},
      {"a ![[!!]]! b;", "n:a n:b ;:;"},
      {"a !]]! b;", "ERR No previous start of a strong comment to match end of strong comment \"!]]!\" in position 3"},
      {"a ! c !]]! b;", "ERR No previous start of a strong comment to match end of strong comment \"!]]!\" in position 7"},
      {"a ![[! b;", "ERR No matching end of a strong comment marker \"!]]!\" to match start of strong comment \"![[!\" in position 3"},
      {"ab ! open", "ERR No concluding ! to match ! in position 4"},
      {"ab # open", "ERR No concluding # to match # in position 4"},
      {"a ? b;", "ERR Unexpected character: ?"},
      {"a & b : c;", "n:a o:& n:b o:: n:c ;:;"},
  };
  for (const auto& c : cases) EXPECT_EQ(Lex(e, c.text), c.expect) << c.text;
}

TEST(AnLexer, PositionsCountTwoCharactersPerLineBreak) {
  MsgLog log;
  TAnEngine e;
  e.SetParseLines({"x +", "  y;", "z"});
  ASSERT_TRUE(e.Parse1Expression());
  EXPECT_EQ(e.NumShortTokens, 4);
  // "x +" takes 1 to 3, the line break 4 and 5 and two blanks 6 and 7, so y is at 8. By the same
  // count z is at 3 + 2 + 4 + 2 + 1 = 12.
  EXPECT_EQ(e.ShortTokens[3].Start, 8);  // "x +" CR LF "  y"
  EXPECT_EQ(e.FirstTokenPos, 1);
  // The last statement has no ";": its end token lies one past the text.
  ASSERT_TRUE(e.Parse1Expression());
  EXPECT_EQ(e.NumShortTokens, 2);
  EXPECT_EQ(e.ShortTokens[2].Code, ";");
  EXPECT_EQ(e.ShortTokens[2].Start, static_cast<std::int32_t>(e.ParseText.size()) + 1);
  EXPECT_EQ(e.FirstTokenPos, 12);
  // Nothing further, and no message.
  EXPECT_FALSE(e.Parse1Expression());
  // The empty kind is how a caller knows that the text ran out, since an error returns false as
  // well.
  EXPECT_EQ(e.ParseErrorKind, "");
  EXPECT_TRUE(log.msgs.empty());
  e.SetParseText("  ! only a comment !  # and another #  ");
  EXPECT_FALSE(e.Parse1Expression());
  EXPECT_TRUE(log.msgs.empty());
}

TEST(AnLexer, ErrorsShowTheirBoxOrEndABatchRun) {
  MsgLog log;
  TAnEngine e;
  e.SetParseText("a ? b;");
  EXPECT_FALSE(e.Parse1Expression());
  ASSERT_EQ(log.msgs.size(), 1u);
  EXPECT_EQ(log.Last(), "User Error during Parse1 : Unexpected character: ?");
  EXPECT_TRUE(log.msgs.back().helpButton);
  EXPECT_EQ(log.msgs.back().helpContext, 8081);

  kxtest::RecordingDriver drv;
  e.Driver = &drv;
  e.BatchMode = true;
  e.SetParseText("a ! b");
  EXPECT_FALSE(e.Parse1Expression());
  ASSERT_EQ(drv.calls.size(), 1u);
  EXPECT_EQ(drv.calls[0], "FatalError User Error during Parse1 : No concluding ! to match ! in position 3");
  // Still the one box from before batch mode: the second error went to the driver alone.
  EXPECT_EQ(log.msgs.size(), 1u);
}

TEST(AnLexer, TokenLimit) {
  MsgLog log;
  TAnEngine e;
  std::string exact;
  // One token short of the limit, so that the closing ";" fills the last slot exactly. One more
  // name overflows, with or without a ";", because the end token supplied for a missing ";" needs
  // a slot too.
  for (int i = 0; i < kx::MaxShortTokenArr - 1; ++i) exact += "a ";
  e.SetParseText(exact + ";");
  EXPECT_TRUE(e.Parse1Expression());
  EXPECT_EQ(e.NumShortTokens, kx::MaxShortTokenArr);
  e.SetParseText(exact + "a;");
  EXPECT_FALSE(e.Parse1Expression());
  EXPECT_EQ(e.ParseErrorText, "MaxShortTokenArr too small");
  EXPECT_EQ(log.Last(), "Internal Error during Parse1 : MaxShortTokenArr too small");
  e.SetParseText(exact + "a");
  EXPECT_FALSE(e.Parse1Expression());
  EXPECT_EQ(e.ParseErrorText, "MaxShortTokenArr is too small");
}

TEST(AnLexer, CharacterClassesAndLookups) {
  EXPECT_TRUE(kx::IsLetterText("Q"));
  EXPECT_FALSE(kx::IsLetterText("_"));
  EXPECT_TRUE(kx::IsNameCharText("@"));
  // Empty text passes, so a caller that needs a name must test for emptiness itself.
  EXPECT_TRUE(kx::IsNameText(""));
  EXPECT_FALSE(kx::IsNameText("a-b"));
  std::string s = " \t ab c\n";
  kx::TrimShortString(s);
  EXPECT_EQ(s, "ab c");

  kxtest::AnRun r;
  std::int32_t n = 0;
  // Names are found whatever their case, and the number returned counts from 1.
  EXPECT_TRUE(r.eng.FindSet("reg", n));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(r.eng.FindElement("EU", 2, n));
  EXPECT_EQ(n, 2);
  // The search stays within set 2, and a miss resets n to 0 rather than leaving the 2 found
  // before.
  EXPECT_FALSE(r.eng.FindElement("food", 2, n));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(r.eng.FindCoeffOrVar("mapd", n));
  EXPECT_EQ(n, 8);
  EXPECT_FALSE(r.eng.CheckNotSubstitutedOut(3));
  EXPECT_EQ(r.eng.ParseErrorText,
            "Sorry, the variable sv has been substituted out so its values are not available here");
  std::string name;
  EXPECT_TRUE(r.eng.FirstFreeSetName("NEW", name));
  EXPECT_EQ(name, "NEW");
  // COM is already a set of the model, so a number is added to make the name free.
  EXPECT_TRUE(r.eng.FirstFreeSetName("COM", name));
  EXPECT_EQ(name, "COM1");
}

}  // namespace

}  // namespace KX_TEST_FILE
