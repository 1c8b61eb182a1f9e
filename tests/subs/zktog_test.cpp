/*
 * Sends messages through the formatter and the line writers and compares the captured terminal
 * text, or a file read back from disk, with the expected lines. The format strings hold a
 * backslash and a letter, so the formatter itself makes the line ends, page breaks and break
 * marks. The captured text grows from call to call, hence ClearOut between cases. The status goes
 * in and out by reference, and an error left in it ends the process at the next ZKTO.
 */
#include "subs/zktog.h"

#include "subs/zkstop.h"
#include "support/wrapped.h"
#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class ZktogTest : public ZkFixture {
 protected:
  std::vector<std::string> TrimmedHanded() const {
    std::vector<std::string> v;
    for (auto& l : Handed()) v.push_back(ZkTrim(l));
    return v;
  }
};

using ZktogLs = std::vector<std::string>;

TEST_F(ZktogTest, LineEndsAndEmptyMessages) {
  // The end of the message closes a line too, so abc with a line end gives two lines, the second
  // empty. When the first line starts with an exclamation mark, the text after a line end gets a
  // blank and the mark.
  struct Case {
    const char* msg;
    ZktogLs lines;
  } cases[] = {
      {"abc", {"abc"}},       {"abc\\n", {"abc", ""}}, {"\\n", {"", ""}},
      {"\\nabc", {"", "abc"}}, {"\\x", {""}},           {"a\\%b\\\\c", {"a%b\\c"}},
      {"a\\tb", {"a\tb"}},     {"! note\\nabc", {"! note", " !abc"}},
  };
  for (const auto& c : cases) {
    ClearOut();
    std::string st;
    ZKTO(c.msg, st);
    EXPECT_EQ(st, "") << c.msg;
    EXPECT_EQ(TrimmedHanded(), c.lines) << c.msg;
  }
  ClearOut();
  std::string st;
  ZKTO("abc", st);
  EXPECT_EQ(Lines(), ZktogLs{" abc"});  // one leading blank on the terminal
}

TEST_F(ZktogTest, PageBreakIsWrittenWithoutLeadingBlank) {
  std::string st;
  ZKTO("\\f", st);
  EXPECT_EQ(Lines(), ZktogLs{"\f"});
  ClearOut();
  // The form feed ends the line before it and stands alone, so one message gives three lines.
  ZKTO("ab\\fcd", st);
  EXPECT_EQ(Lines(), (ZktogLs{" ab", "\f", " cd"}));
}

TEST_F(ZktogTest, Placeholders) {
  std::string st;
  // Arguments are used up by kind and in order: %t drops the blanks at the end of its text, %s
  // keeps them, and the two %i take -42 and then 7.
  ZKTOG('t', 0, "[%t][%s][%i][%i]", "\\x", "\\x", "ab   ", "ab   ", " ", -42, 7, 0, 0, st);
  EXPECT_EQ(TrimmedHanded(), ZktogLs{"[ab][ab   ][-42][7]"});
  ClearOut();
  ZKTOG('t', 0, "[%t]", "\\x", "\\x", "    ", " ", " ", 0, 0, 0, 0, st);
  EXPECT_EQ(TrimmedHanded(), ZktogLs{"[ ]"});
  // The decimal point moves with the size of the number: 1234.5 gives 1234.5000, and 12345678 has
  // no digit after the point. 0.001 and 2.5e9 go over to the exponent form.
  struct R {
    float v;
    const char* text;
  } reals[] = {{1.5f, "1.5000000"},           {1234.5f, "1234.5000"},       {0.5f, "0.50000000"},
               {0.0f, "0.0000000"},           {0.001f, "1.00000000E-03"}, {2.5e9f, "2.50000000E+09"},
               {-1.5f, "-1.5000000"},         {12345678.f, "12345678."},   {-0.001f, "-1.00000000E-03"}};
  for (const auto& r : reals) {
    ClearOut();
    ZKTO2R("%r", "\\x", " ", " ", r.v, 0, st);
    EXPECT_EQ(st, "");
    EXPECT_EQ(TrimmedHanded(), ZktogLs{r.text}) << r.v;
  }
}

TEST_F(ZktogTest, MessageErrorsGiveBannerAndTrace) {
  // The limits count over the message parts together: three texts, two integers, two reals. So
  // %r%r followed by %r in the second part is one real too many. The status texts are compared
  // exactly, uneven blanks included.
  struct Case {
    const char* m1;
    const char* m2;
    const char* status;
  } cases[] = {
      {"%%", "\\x", "E - Error in percent character"},
      {"%i%i%i", "\\x", "E - Too many integer strings"},
      {"%r%r", "%r", "E - Too many real strings"},
      {"%t%s%t", "%s", "E -Too many character strings"},
      {"ab\\q", "\\x", "E Error in escape character"},
      {"ab\\", "\\x", "E Missing escape character"},
      {"ab%", "\\x", "E Missing percent character"},
      {"", "\\x", "E - Error in format message"},
  };
  for (const auto& c : cases) {
    ClearOut();
    // ClearOut leaves the run state alone; without this, one failing case would make the flag
    // check pass for those after it.
    ZKRUN().internalError = false;
    std::string st;
    ZKTOG('t', 0, c.m1, c.m2, "\\x", "a", "b", "c", 1, 2, 1, 2, st);
    EXPECT_EQ(st, c.status) << c.m1;
    EXPECT_TRUE(ZKRUN().internalError) << c.m1;
    ZktogLs h = Handed();
    ASSERT_GE(h.size(), 2u);
    EXPECT_EQ(h[h.size() - 2], "  (ERROR RETURN FROM ROUTINE: ZKTOG )");
    EXPECT_EQ(h.back(), std::string("  (") + c.status + ")");
  }
}

TEST_F(ZktogTest, WrappingAtTheTerminalWidth) {
  std::string st;
  // The terminal is 80 columns wide and its leading blank takes one, so 100 letters without a
  // blank are cut into 79 and 21.
  ZKTO1("%t", std::string(100, 'x'), 0, st);
  EXPECT_EQ(TrimmedHanded(), (ZktogLs{std::string(79, 'x'), std::string(21, 'x')}));
  // A run of words longer than the width breaks at its last blank within the
  // second half of the width.
  ClearOut();
  // The text up to word11 takes 73 columns. word12 would end in column 80, one too many, so the
  // line breaks before it and the blank at the break is dropped.
  std::string words;
  for (int i = 0; i < 20; ++i) words += "word" + std::to_string(i) + " ";
  ZKTO1("%t", words, 0, st);
  ZktogLs h = TrimmedHanded();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_LE(h[0].size(), 79u);
  EXPECT_EQ(h[0] + " " + h[1], ZkTrim(words));
  EXPECT_EQ(h[0].substr(h[0].size() - 6), "word11");
  // An item that does not fit moves whole to the next line (the blank before
  // it is an item of its own and stays on the first).
  ClearOut();
  // 60 letters, a blank and 30 letters make 91 columns, more than the 79 there are.
  ZKTO2("%t", " %t", std::string(60, 'a'), std::string(30, 'b'), 0, 0, st);
  EXPECT_EQ(TrimmedHanded(), (ZktogLs{std::string(60, 'a'), std::string(30, 'b')}));
  for (auto& l : Lines()) EXPECT_LE(l.size(), 80u);
}

TEST_F(ZktogTest, BreakMarkMovesALongNameToItsOwnLine) {
  std::string st;
  // The name has 72 characters with its quotes. After the 17 columns of opening text it would
  // reach 89, and with the 19 of closing text 91, so both break marks become line ends.
  std::string name = "/" + std::string(60, 'd') + "/file.har";
  ZKTO1("\\n  (Existing file \\b'%s'\\b has been deleted.)", name, 0, st);
  EXPECT_EQ(TrimmedHanded(), (ZktogLs{"", "  (Existing file", "'" + name + "'", " has been deleted.)"}));
}

TEST_F(ZktogTest, CommentContinuation) {
  std::string st;
  // The 103 columns break at the blank between the two runs. The second line gets the exclamation
  // mark to stay a comment, here without the blank that follows a written line end.
  std::string text = "! " + std::string(50, 'c') + " " + std::string(50, 'd');
  ZKTO1("%t", text, 0, st);
  ZktogLs h = TrimmedHanded();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0], "! " + std::string(50, 'c'));
  EXPECT_EQ(h[1], "!" + std::string(50, 'd'));
}

TEST_F(ZktogTest, UnitDestinationUsesTheUnitWidthAndNoLeadingBlank) {
  int unit = 0;
  std::string st;
  ZKUNIT("new", unit, st);
  ZKUNIT("w40", unit, st);
  ASSERT_EQ(RtOpen(unit, "w.txt", RtStatus::New, true, true), 0);
  std::string words;
  for (int i = 0; i < 12; ++i) words += "item" + std::to_string(i) + " ";
  ZKTOG('f', unit, "%t", "\\x", "\\x", words, " ", " ", 0, 0, 0, 0, st);
  EXPECT_EQ(st, "");
  RtClose(unit, false);
  std::istringstream is(Slurp("w.txt"));
  std::string l, joined;
  int n = 0;
  while (std::getline(is, l)) {
    EXPECT_LE(l.size(), 40u);
    EXPECT_NE(l[0], ' ');
    joined += (n++ ? " " : "") + l;
    }
  EXPECT_GE(n, 2);
  EXPECT_EQ(joined, ZkTrim(words));
  EXPECT_TRUE(Lines().empty());
}

TEST_F(ZktogTest, LineWriterChecksWidths) {
  int unit = 0;
  std::string st;
  ZKUNIT("new", unit, st);
  ASSERT_EQ(RtOpen(unit, "l.txt", RtStatus::New, true, true), 0);
  // A new unit is 80 wide, yet the longest line it takes is 79: one of 80 is refused, not wrapped.
  ZKTOW('f', unit, 'x', std::string(79, 'a'), st);
  EXPECT_EQ(st, "");
  ZKTOW('f', unit, 'x', std::string(80, 'a'), st);
  EXPECT_EQ(st, "E - Character string too long");
  st.clear();
  ZKUNIT("w1", unit, st);
  ZKTOW('f', unit, 'a', "a", st);
  EXPECT_EQ(st, "E - Output line length too short");
  st.clear();
  ZKTOW('q', unit, 'a', "a", st);
  EXPECT_EQ(st, "E-Unexpected ACT");
}

TEST_F(ZktogTest, RawWriterFollowsTheOutputSetting) {
  int unit = 0;
  std::string st;
  ZKUNIT("new", unit, st);
  ASSERT_EQ(RtOpen(unit, "log.txt", RtStatus::New, true, true), 0);
  // From here text meant for the terminal goes to the log, which keeps the terminal's leading
  // blank; an all-blank text shrinks to that blank alone.
  ZKSLOG(true, unit, 'l', st);
  ZKTOWE('t', 0, 'x', "to log only");
  ZKTOWE('u', 0, 'a', "   ");
  EXPECT_TRUE(Lines().empty());
  ZKSLOG(false, unit, 'n', st);
  ZKTOWE('t', 0, 'x', "to terminal");
  EXPECT_EQ(Lines(), ZktogLs{" to terminal"});
  RtClose(unit, false);
  EXPECT_EQ(Slurp("log.txt"), " to log only\n \n");
}

TEST_F(ZktogTest, IntegerText) {
  std::string st, t(5, '#');
  // The size of the string on entry is the room for the number: a short number is filled up with
  // blanks, while 12345 in three places leaves 123 and an error.
  int len = 0;
  ZKPITC(0, t, len, st);
  EXPECT_EQ(t, "0    ");
  EXPECT_EQ(len, 1);
  std::string small(3, ' ');
  ZKPITC(12345, small, len, st);
  EXPECT_EQ(st, "E-CHAR not long enough");
  EXPECT_EQ(small, "123");
  st.clear();
  ZKPITC(-1, t, len, st);
  EXPECT_EQ(st, "E-Negative integer not allowed here");
  st.clear();
  std::string s(6, ' ');
  ZKAITC(-42, s, len, st);
  EXPECT_EQ(s.substr(0, static_cast<std::size_t>(len)), "-42");
}

TEST_F(ZktogTest, ErrorOnEntryStopsTheRun) {
  // The block runs in a child process, so its exit with code 1 does not end the test program.
  EXPECT_EXIT(
      {
        std::string st = "E-earlier";
        ZKTO("abc", st);
      },
      ::testing::ExitedWithCode(1), "");
}

// The tests' wrap-insensitive comparison undoes what this formatter does to a
// long line, and nothing else: names of every length, cut at a blank, cut
// mid-name, moved whole to a line of their own at a break mark.
TEST_F(ZktogTest, WrappedMessagesAreFoundWhereverTheyBreak) {
  using testutil::HasWrapped;
  using testutil::IsWrapped;
  // The lengths are set against 79 columns: one name that fits, one of 122 characters without a
  // blank, one of 107 with blanks to break at, and one of 205 that needs three lines.
  const std::string shortName = "/w/a.har";
  const std::string deep = "/" + std::string(60, 'd') + "/build/default/" + std::string(40, 'e') + "/a.har";
  const std::string blanks = "/my models/" + std::string(50, 'b') + "/second try/" + std::string(30, 'c') + ".har";
  const std::string huge = "/" + std::string(200, 'h') + ".har";
  struct Form {
    const char* msg1;
    const char* msg2;
    // the message as one line per line end, for names t1 and t2
    std::string (*lines)(const std::string&, const std::string&);
  } forms[] = {
      {"  Current directory is: %t", "\\x", [](const std::string& a, const std::string&) {
         return "   Current directory is: " + a;
       }},
      {"[Converted Lahey file \"%t\" to Fujitsu file", " \"%t\".]",
       [](const std::string& a, const std::string& b) {
         return " [Converted Lahey file \"" + a + "\" to Fujitsu file \"" + b + "\".]";
       }},
      {"  (Existing file \\b'%s'\\b has been deleted.)\\nnext line", "\\x",
       [](const std::string& a, const std::string&) {
         return "   (Existing file '" + a + "' has been deleted.)\n next line";
       }},
  };
  for (const Form& f : forms) {
    for (const std::string& a : {shortName, deep, blanks, huge}) {
      SCOPED_TRACE(std::string(f.msg1) + " with " + a);
      ClearOut();
      std::string st;
      ZKTO2(f.msg1, f.msg2, a, shortName, 0, 0, st);
      ASSERT_EQ(st, "");
      const std::string out = out_.str(), text = f.lines(a, shortName);
      EXPECT_TRUE(HasWrapped(out, text)) << out;
      // IsWrapped compares the whole output, so it needs the last line end, which HasWrapped can
      // do without.
      EXPECT_TRUE(IsWrapped(out, text + "\n")) << out;
      // more or other text is not there
      EXPECT_FALSE(HasWrapped(out, text + "x")) << out;
      EXPECT_FALSE(IsWrapped(out, text)) << out;
      if (a.size() > 80) {
        // a line cut mid-name is not a blank in the name
        std::string spaced = text;
        // The blank goes inside the name, and the comparison must not take a cut there for a
        // blank.
        spaced.insert(spaced.find(a) + 70, " ");
        EXPECT_FALSE(HasWrapped(out, spaced)) << out;
      }
    }
  }
  // A line end the program writes is needed, and a break it makes in a line
  // that fits is not undone.
  ClearOut();
  std::string st;
  ZKTO1("first %t\\nsecond", huge, 0, st);
  EXPECT_TRUE(HasWrapped(out_.str(), " first " + huge + "\n second"));
  EXPECT_FALSE(HasWrapped(out_.str(), " first " + huge + " second"));
  EXPECT_FALSE(HasWrapped(out_.str(), " first " + huge + "second"));
  EXPECT_FALSE(HasWrapped(" (Opened existing file\n  '/w/a.har'.)\n", "(Opened existing file '/w/a.har'.)"));
  EXPECT_FALSE(HasWrapped(" (Opened existing file\n '/w/a.har'.)\n", "(Opened existing file'/w/a.har'.)"));
  // A file unit's lines have no leading blank and the unit's width.
  const std::string unitLine = "CurrentDirectory = " + deep;
  // The 141 characters are cut into 80 and 61. Read by the terminal's rules the same text must
  // fail, so the caller has to name the kind of output.
  const std::string unitOut = unitLine.substr(0, 80) + "\n" + unitLine.substr(80) + "\n";
  EXPECT_TRUE(IsWrapped(unitOut, unitLine + "\n", testutil::kUnitLines));
  EXPECT_FALSE(IsWrapped(unitOut, unitLine + "\n"));
}

}  // namespace

}  // namespace KX_TEST_FILE
