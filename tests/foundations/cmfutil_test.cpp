/*
 * Checks how statements are read out of command files: first the small string cleaners, then the
 * readers for the description, solution method, accuracy, shock and closure lines, and last the
 * key word checks. The fixture writes short files to a temporary folder and catches messages in a
 * list instead of showing them. Several tests run through a table of inputs and expected results,
 * some reusing one output record so that values left from an earlier read would show. One larger
 * sample file serves several tests, in places again with CRLF line ends.
 */
#include "foundations/cmfutil.h"

#include <gtest/gtest.h>

#include "foundations/msgsink.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using V = std::vector<std::string>;
// Several tests hold literal results for this sample, such as its 3 subintervals and its closure
// lines, so a change to it must be carried into them.
const std::string kFull = std::string(KX_FIXTURES_DIR) + "/cmf/experiment_full.cmf";

// The order of the data members matters: they are built from the top down and destroyed in
// reverse, so msgs_ outlives the sink that writes to it, and dir_ can take its path from tmp_.
class CmfUtil : public ::testing::Test {
 protected:
  // The result goes straight to the readers as the path. The case loops write to one name again
  // and again, so each write has to replace the former contents.
  std::string Write(const std::string& name, const std::string& bytes) {
    return testutil::WriteAll(tmp_.File(name), bytes);
  }
  static std::string Slurp(const std::string& path) { return testutil::ReadAll(path); }
  // Puts a CR before each LF, so "a\nb" becomes "a\r\nb". The input must have plain LF ends, or a
  // line would get two CRs.
  static std::string ToCrLf(const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }
  // Nothing clears this within a test, so the checks go by position and running count. Each test
  // has its own fixture and starts with an empty list.
  std::vector<MsgRequest> msgs_;
  ScopedMessageSink sink_{[this](const MsgRequest& r) { msgs_.push_back(r); }};
  testutil::TempFolder tmp_{"cmfutil"};
  const std::string dir_ = tmp_.Path();
};

TEST(CmfCleaners, LineCleaners) {
  EXPECT_TRUE(HasStatementEnd("exo x;"));
  EXPECT_TRUE(HasStatementEnd("exo x; ! a comment"));
  // A semicolon behind the "!" belongs to the comment and ends nothing.
  EXPECT_FALSE(HasStatementEnd("exo x ! done;"));
  EXPECT_FALSE(HasStatementEnd("exo x"));
  EXPECT_TRUE(IsBlankOrComment(""));
  EXPECT_TRUE(IsBlankOrComment("    "));
  EXPECT_TRUE(IsBlankOrComment("   ! note"));
  EXPECT_FALSE(IsBlankOrComment("\t! tab is no blank"));
  EXPECT_FALSE(IsBlankOrComment(" x ! note"));

  // Each cleaner edits its string in place. Brackets do not nest: in "x((a)b)c" the first ")"
  // closes the first "(", which leaves "xb)c", and a ")" with no "(" before it stays. DeleteBlanks
  // takes out spaces but not tabs, while BlankControlChars turns a tab, a CR or 7F into one blank
  // and leaves the bytes from 80 up alone.
  struct Case {
    void (*fn)(std::string&);
    std::string in, out;
  } cases[] = {
      {DeleteLeadingBlanks, "  a b  ", "a b  "},
      {DeleteLeadingBlanks, "   ", ""},
      {DeleteTrailingBlanks, "  a b  ", "  a b"},
      {DeleteTrailingBlanks, "   ", ""},
      {BlankControlChars, "a\tb\x7f" "c\xe9\xff\x80\r", "a b c\xe9\xff\x80 "},
      {SingleBlanks, "  a   b c  ", " a b c "},
      {DeleteBlanks, " a  b\tc ", "ab\tc"},
      {DeleteBracketed, "x(a,b) y (c) z", "x y  z"},
      {DeleteBracketed, "x) (y", "x) (y"},
      {DeleteBracketed, "x((a)b)c", "xb)c"},
      {CutComment, "exo x; ! note ! more", "exo x; "},
      {CutComment, "no note", "no note"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    c.fn(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
  // The value must fit a signed 32-bit integer, so 2147483647 passes and 2147483648 does not. One
  // sign is allowed but needs a digit after it, and blanks around the number are not trimmed.
  for (const char* yes : {"0", "12", "-7", "+3", "2147483647", "-2147483648"})
    EXPECT_TRUE(IsInteger(yes)) << yes;
  for (const char* no : {"", "-", "+", "1.5", "1e3", " 1", "1 ", "2147483648", "x1", "+-1"})
    EXPECT_FALSE(IsInteger(no)) << no;
}

TEST_F(CmfUtil, VerbalDescription) {
  EXPECT_EQ(ReadVerbalDescription(kFull), "Tariff cut with fixed wages and a shock to exports ");
  EXPECT_EQ(ReadVerbalDescription(Write("a.cmf", "verbal description = Base case;\n")),
            "Base case");
  EXPECT_EQ(ReadVerbalDescription(Write("b.cmf", "! x\n    Verbal Description = Base case;\n")),
            "Base case");
  // The comment is cut from the first line, the lines are joined, the tab becomes a blank and runs
  // of blanks shrink to one. The text ends at the semicolon, so "c" is lost and the blank made
  // from the tab stays at the end.
  EXPECT_EQ(ReadVerbalDescription(Write("c.cmf", "verbal description =  a  ! c1\n b\t;c\n")),
            "a b ");
  // The first line has no equals sign and is passed over, so the text comes from the second.
  EXPECT_EQ(ReadVerbalDescription(Write("d.cmf", "verbal x;\nverbal= x;\nverbalx= y;\n")), "x");
  // A question mark stands for no description, whether the file lacks the statement, is empty or
  // does not exist.
  EXPECT_EQ(ReadVerbalDescription(Write("e.cmf", "method = euler;\n")), "?");
  EXPECT_EQ(ReadVerbalDescription(Write("f.cmf", "")), "?");
  EXPECT_EQ(ReadVerbalDescription(dir_ + "/absent.cmf"), "?");
  // unterminated: runs to the end of the file
  EXPECT_EQ(ReadVerbalDescription(Write("g.cmf", "verbal description = one\ntwo\n")), "one two");
  // stops once more than 200 characters have gathered
  std::string text = "verbal description = ";
  for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " abcdefgh\n";
  // Joined by single blanks, thirteen of these lines make 197 characters and fourteen make 213, so
  // stopping at the first line past 200 lands between the two bounds. All thirty would give 469.
  const std::string d = ReadVerbalDescription(Write("h.cmf", text));
  EXPECT_GT(d.size(), 200u);
  EXPECT_LT(d.size(), 230u);
  std::string out;
  ReadVerbalDescription(Write("i.cmf", ToCrLf(Slurp(kFull))), out);
  EXPECT_EQ(out, "Tariff cut with fixed wages and a shock to exports ");
}

TEST_F(CmfUtil, SolutionMethodFromFile) {
  TSolMethodRec m;
  std::string param;
  ReadSolMethodFromFile(kFull, m, param);
  EXPECT_EQ(m.Method, 3);
  EXPECT_EQ(m.NSol, 3);
  EXPECT_EQ(m.Steps, (std::array<int, 3>{2, 4, 6}));
  EXPECT_EQ(m.Subintervals, 3);
  EXPECT_TRUE(m.AutoAccuracy);
  EXPECT_EQ(param, "Params");

  ReadSolMethodFromFile(Write("crlf.cmf", ToCrLf(Slurp(kFull))), m, param);
  EXPECT_EQ(m.Subintervals, 3);
  EXPECT_EQ(param, "Params");
  // The file name keeps its letter case; the keyword matches in any.
  ReadSolMethodFromFile(Write("case.cmf", "FILE ulvoPARM = Dir/Default.PRM;\n"), m, param);
  EXPECT_EQ(param, "Default");

  // A zero keeps the default of its place but is still counted: "3 0 5" gives NSol 3 and steps 3,
  // 3, 5. Reading stops at the first word that is no number, so "4 x 8" counts one, and a fourth
  // number is dropped. Places not given hold the defaults 1, 3 and 5. A statement without an
  // equals sign changes nothing, nor does a subinterval count of zero.
  struct Case {
    std::string text;
    int method, nsol;
    std::array<int, 3> steps;
    int sub;
    bool aa;
  } cases[] = {
      {"Steps = 1;\n", 1, 1, {1, 3, 5}, 1, false},
      {"steps = 3 0 5;\n", 1, 3, {3, 3, 5}, 1, false},
      {"STEPS=7 9;\nmethod = EULER;\n", 2, 2, {7, 9, 5}, 1, false},
      {"steps = 4 x 8;\n", 1, 1, {4, 3, 5}, 1, false},
      {"steps = 2 4 6 8;\n", 1, 3, {2, 4, 6}, 1, false},
      {"method = newton;\nsubintervals = 0;\n", 1, 1, {1, 3, 5}, 1, false},
      {"method = midpoint ! was gragg\nsubint = 5 ;\n", 4, 1, {1, 3, 5}, 5, false},
      {"automatic accuracy = YES ;\n", 1, 1, {1, 3, 5}, 1, true},
      {"automatic accuracy = yes please;\n", 1, 1, {1, 3, 5}, 1, false},
      {"! method = euler;\nmethod euler;\n", 1, 1, {1, 3, 5}, 1, false},
      {"", 1, 1, {1, 3, 5}, 1, false},
  };
  for (const Case& c : cases) {
    ReadSolMethodFromFile(Write("m.cmf", c.text), m, param);
    EXPECT_EQ(m.Method, c.method) << c.text;
    EXPECT_EQ(m.NSol, c.nsol) << c.text;
    EXPECT_EQ(m.Steps, c.steps) << c.text;
    EXPECT_EQ(m.Subintervals, c.sub) << c.text;
    EXPECT_EQ(m.AutoAccuracy, c.aa) << c.text;
    EXPECT_EQ(param, "Default") << c.text;
  }
  // Set to something other than the default first, so that the 1 below proves that a missing file
  // resets the record too.
  m.Method = 4;
  ReadSolMethodFromFile(dir_ + "/absent.cmf", m, param);
  EXPECT_EQ(m.Method, 1);
  EXPECT_EQ(param, "Default");
}

TEST_F(CmfUtil, AccuracyFromFile) {
  TAccuracyRec a;
  ReadAccuracyFromFile(kFull, a);
  EXPECT_EQ(a.Figures, 5);
  EXPECT_EQ(a.Percent, 90);
  EXPECT_FLOAT_EQ(a.MinLength, 1e-4f);
  EXPECT_FALSE(a.FailsStop);
  EXPECT_EQ(a.Criterion, 2);
  EXPECT_EQ(a.Subintervals, 3);  // the plain subintervals statement counts too

  // Numbers are rounded, and the two halves here go to the even neighbour: 2.5 gives 2 and 85.5
  // gives 86. A zero, a word or a number as large as 1e30 leaves the default of 4 figures or 80
  // percent. Subintervals default to 2 here, but to 1 in the solution method record.
  struct Case {
    std::string text;
    int percent, sub, figures;
    float minLength;
    bool failsStop;
    int criterion;
  } cases[] = {
      {"minimum subinterval length = 1.0E-0003;\n", 80, 2, 4, 0.001f, true, 0},
      {"accuracy criterion = Solution;\n", 80, 2, 4, 0.001f, true, 1},
      {"accuracy criterion = data or both;\n", 80, 2, 4, 0.001f, true, 0},
      {"minimum subinterval fails = stop please;\n", 80, 2, 4, 0.001f, true, 0},
      {"accuracy figures = 2.5;\naccuracy percent = 85.5;\n", 86, 2, 2, 0.001f, true, 0},
      {"accuracy figures = 0;\naccuracy percent = abc;\n", 80, 2, 4, 0.001f, true, 0},
      {"accuracy figures = 1e30;\n", 80, 2, 4, 0.001f, true, 0},
      {"accuracy figures = 3 ! was 4\n", 80, 2, 3, 0.001f, true, 0},
      {"= accuracy 3;\nsubintervals 4;\n", 80, 2, 4, 0.001f, true, 0},
      {"", 80, 2, 4, 0.001f, true, 0},
  };
  for (const Case& c : cases) {
    // The record still holds the values of the read before, so a field that was not reset would
    // fail here.
    ReadAccuracyFromFile(Write("a.cmf", c.text), a);
    EXPECT_EQ(a.Percent, c.percent) << c.text;
    EXPECT_EQ(a.Subintervals, c.sub) << c.text;
    EXPECT_EQ(a.Figures, c.figures) << c.text;
    EXPECT_FLOAT_EQ(a.MinLength, c.minLength) << c.text;
    EXPECT_EQ(a.FailsStop, c.failsStop) << c.text;
    EXPECT_EQ(a.Criterion, c.criterion) << c.text;
  }
}

TEST_F(CmfUtil, CollectsShockAndClosureStatements) {
  // The collectors append, so a caller who wants only the new lines must clear the list first.
  V shocks{"already here"};
  ReadShockStatements(kFull, shocks);
  // No line of the verbal description, though one begins with "shock".
  EXPECT_EQ(shocks, (V{"already here", "", "! the tariff shock",
                       "shock tms(\"food\",reg) = -10 ;", "subtotal tms = tariff ;"}));
  V closure;
  ReadClosureStatements(kFull, closure);
  // The blank and comment lines just above a closure statement are collected with it, in file
  // order, and a statement over several lines stays split as in the file.
  EXPECT_EQ(closure, (V{"", "! closure", "exogenous pop", "   gdp ;", "rest endogenous ;",
                        "! swap below", "swap qo = to ;"}));
  V crlf;
  ReadClosureStatements(Write("crlf.cmf", ToCrLf(Slurp(kFull))), crlf);
  EXPECT_EQ(crlf, closure);

  V none{"kept"};
  ReadShockStatements(dir_ + "/absent.cmf", none);
  ReadShockStatements(Write("empty.cmf", ""), none);
  EXPECT_EQ(none, V{"kept"});
}

TEST_F(CmfUtil, CollectorEdgeCases) {
  V got;
  // an unterminated shock runs to the end of the file; comments inside stay
  ReadShockStatements(Write("u.cmf", "Shock x = 1\n! inside\n  y\t= 2\n"), got);
  // The tab has become a blank, but the leading blanks are kept.
  EXPECT_EQ(got, (V{"Shock x = 1", "! inside", "  y = 2"}));
  got.clear();
  // a verbal description on one line, then statements; trailing comments dropped
  ReadShockStatements(Write("v.cmf",
                            "verbal description = shock;\nshock a = 1;\nexo b;\n! end\n"),
                      got);
  EXPECT_EQ(got, V{"shock a = 1;"});
  got.clear();
  // "!" before ";" hides the end; the next line still belongs to the statement
  ReadShockStatements(Write("w.cmf", "shock a ! no end;\n = 1;\nexo b;\n"), got);
  EXPECT_EQ(got, (V{"shock a ! no end;", " = 1;"}));
  got.clear();
  // an unterminated description swallows the rest of the file, nothing more
  ReadShockStatements(Write("x.cmf", "verbal description = a\nshock b = 1\n"), got);
  EXPECT_TRUE(got.empty());
  got.clear();
  // keywords are plain prefixes, never expanded; empty keywords match nothing
  ExtractStatements(Write("y.cmf", "sh a = 1;\nshocks b;\nexogenous c;\n"), "shock", "", "",
                    "", got);
  EXPECT_EQ(got, V{"shocks b;"});
  got.clear();
  // At 311 characters the line must come back whole, with no cut at a fixed length.
  std::string longLine = "shock " + std::string(300, 'v') + " = 1;";
  ReadShockStatements(Write("z.cmf", longLine + "\n"), got);
  EXPECT_EQ(got, V{longLine});
}

TEST_F(CmfUtil, ClosureVariableNames) {
  // The names come back in lower case, sorted and without duplicates, with brackets, number ranges
  // such as "1-3" and comments left out. The xset and xsubset statements yield no names, even
  // where one runs over two lines or shares its line with an exogenous statement.
  struct Case {
    V lines;
    V names;
  } cases[] = {
      {{"exogenous pop 1-3;"}, {"pop"}},
      {{"xset abc (x,y);", "exogenous a b;"}, {"a", "b"}},
      {{"Exogenous qo(ENDW_COMM,REG) pop", "   tms(\"food\",reg) ! comment words", "  afall;",
        "rest ;"},
       {"afall", "pop", "qo", "tms"}},
      // an abbreviated keyword is a keyword, never a name
      {{"exo a b;", "EXO c; re ;", "Exog", "  d;"}, {"a", "b", "c", "d"}},
      {{"xsubset s is subset of (a,", "b) ;", "exogenous x, y;"}, {"x", "y"}},
      {{"xset r (a,b); exogenous q;"}, {"q"}},
      {{"exogenous x x X;"}, {"x"}},
      {{"! only a comment"}, {}},
  };
  for (const Case& c : cases) {
    // The old entry must vanish, as a successful call replaces the list. The failure text below
    // prints the first line, so each row needs at least one, even the row that expects no names.
    V names{"stale"};
    GetClosureVarNames(c.lines, names, false);
    EXPECT_EQ(names, c.names) << c.lines[0];
  }
  EXPECT_TRUE(msgs_.empty());

  // A refused closure leaves the list as it was. With true as the last argument this happens
  // silently; with false a message names the key word in full, "sh" as "shock".
  V names{"stale"};
  GetClosureVarNames({"exogenous a;", "swap b = c;"}, names, true);
  EXPECT_EQ(names, V{"stale"});
  EXPECT_TRUE(msgs_.empty());
  GetClosureVarNames({"exogenous a;", "sh b = 1;"}, names, false);
  EXPECT_EQ(names, V{"stale"});
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].kind, MsgKind::Information);
  EXPECT_EQ(msgs_[0].text, "Unexpected key word \"shock\".\r\nPlease amend the closure.");
  EXPECT_FALSE(msgs_[0].helpButton);
}

TEST_F(CmfUtil, MemoKeywordChecks) {
  EXPECT_TRUE(CheckClosureMemoKeyWords(
      {"Exo a;", "endogenous b;", "rest;", "swap c = d;", "xset s (a);", "xsubset t is subset of s;",
       "use x;", "modify y;", "take z;", "xfile f;", "file g = h;"},
      7));
  EXPECT_TRUE(msgs_.empty());
  // The number is handed through to the message as its help context.
  EXPECT_FALSE(CheckClosureMemoKeyWords({"exogenous a;", "sh x = 1;"}, 333));
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].kind, MsgKind::Error);
  EXPECT_EQ(msgs_[0].text,
            "Key word \"shock\" must not be in the closure memo.\r\nPlease fix this.");
  EXPECT_TRUE(msgs_[0].helpButton);
  EXPECT_EQ(msgs_[0].helpContext, 333);

  // The flag decides on tshock: with false it is refused, with true it passes.
  EXPECT_TRUE(CheckShocksMemoKeyWords({"shock a = 1;", "Subtotal a = b;", "final_level c = 1;",
                                       "change d = 1;", "percent_change e = 2;"},
                                      false, 5));
  EXPECT_FALSE(CheckShocksMemoKeyWords({"shock a = 1;", "tshock b = 2;"}, false, 44));
  ASSERT_EQ(msgs_.size(), 2u);
  EXPECT_EQ(msgs_[1].text, "Key word \"tshock\" must not be in shocks memo.\r\nPlease fix this.");
  EXPECT_EQ(msgs_[1].helpContext, 44);
  EXPECT_TRUE(CheckShocksMemoKeyWords({"shock a = 1;", "tshock b = 2;", "as c = 1;"}, true, 44));
  // an unknown keyword, an unterminated last statement
  EXPECT_FALSE(CheckShocksMemoKeyWords({"shock a = 1;", "frobnicate b"}, true, 1));
  EXPECT_EQ(msgs_.back().text,
            "Key word \"frobnicate\" must not be in shocks memo.\r\nPlease fix this.");
  EXPECT_TRUE(CheckShocksMemoKeyWords({}, false, 1));
  // Still three: the checks that passed, the empty memo among them, added no message.
  EXPECT_EQ(msgs_.size(), 3u);
}

TEST_F(CmfUtil, AllowedKeywordLists) {
  std::string bad = "stale";
  // Letter case is ignored on both sides, and success empties the bad word left from before.
  EXPECT_TRUE(CheckAllowedKeyWords(V{"A x;", "b;"}, "a@B@", bad));
  EXPECT_EQ(bad, "");
  EXPECT_FALSE(CheckAllowedKeyWords(V{"a x;", "c;"}, "a@b@c", bad));  // text after the last @
  EXPECT_EQ(bad, "c");
  EXPECT_TRUE(msgs_.empty());
  // An empty entry between two "@" makes the list itself invalid. The call then fails with an
  // empty bad word, which sets this apart from a key word that is not allowed.
  EXPECT_FALSE(CheckAllowedKeyWords(V{"a;"}, "a@@b@", bad));
  EXPECT_EQ(bad, "");
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "Interntal error - AllowedKeyWords not ok");
  EXPECT_FALSE(msgs_[0].helpButton);
  // a broken list in a memo check is no bad keyword: the memo passes
  EXPECT_FALSE(CheckAllowedKeyWords(V{"a;"}, "@a@", bad));

  EXPECT_TRUE(CheckAllowedKeyWords(kFull, "verbal@method@steps@automatic@accuracy@minimum@"
                                          "subintervals@file@exogenous@rest@shock@swap@subtotal@",
                                   bad));
  // Only the first key word outside the list is reported.
  EXPECT_FALSE(CheckAllowedKeyWords(kFull, "verbal@method@", bad));
  EXPECT_EQ(bad, "steps");
  bad = "stale";
  // A missing file fails with an empty bad word, while an empty file passes, having no key word to
  // object to.
  EXPECT_FALSE(CheckAllowedKeyWords(dir_ + "/absent.cmf", "a@", bad));
  EXPECT_EQ(bad, "");
  EXPECT_TRUE(CheckAllowedKeyWords(Write("empty.cmf", ""), "a@", bad));
  // "exo" passes because an abbreviation is expanded before it is looked up in the list.
  EXPECT_FALSE(CheckAllowedKeyWords(Write("crlf.cmf", "exo a;\r\nrubbish b;\r\n"),
                                    "exogenous@", bad));
  EXPECT_EQ(bad, "rubbish");
}

}  // namespace

}  // namespace KX_TEST_FILE
