/*
 * Runs whole statement memos through TAnStatements and checks what reaches the viewer. The base
 * fixture joins a test model, the engine and the statement driver to a recording viewer. A test
 * fills ExprMemo, starts the loop, and then reads the headers, the record in SaveMemo1 and the
 * message log. Later fixtures build on it: one hands over editor selections, one decomposes
 * equations and one gathers toggles into a group, and each of them rewrites ExprMemo into
 * statements that the same loop evaluates. Engine fields describing a selection must be set before
 * the loop starts.
 */
#include "analysis/anstmts.h"

#include "anmodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KX_TEST_FILE {

namespace {

using kxtest::AnEntries;
using kxtest::AnModel;
using kxtest::AnSets;
using kxtest::MsgLog;

// A viewer that keeps what it is given.
struct RecViewer : kx::TAnViewerSeam {
  // The viewer takes over the records it is given, so the pointers that Find returns are good for
  // as long as the fixture keeps them here.
  std::vector<kx::PHeadRec> headers;
  // One list for all calls, so that tests can check their order, for example that a mask is set
  // before any header is added.
  std::vector<std::string> events;
  int mask = 0;
  bool AddIncomingHeader(kx::PHeadRec& h, const std::string& origin, bool showIt,
                         std::string&) override {
    // The name has to be read before the record is moved away in the next statement.
    events.push_back("add " + h->Name + " " + origin + (showIt ? " show" : ""));
    headers.push_back(std::move(h));
    return true;
  }
  void SetMaskFromLib(int v) override {
    // The mask is back at 0 when a statement has finished, so only the event shows that it was
    // raised in between.
    mask = v;
    events.push_back("mask " + std::to_string(v));
  }
  void BringForward() override { events.push_back("front"); }
  // Returns the first header with that name, or null. When numbering has started again a name can
  // occur twice, and tests then look at the last header directly.
  const kx::THeadRec* Find(const std::string& name) const {
    for (const auto& h : headers)
      if (h->Name == name) return h.get();
    return nullptr;
  }
};

// Fixture for statement runs. googletest makes a new one for each test, so counters, sets added by
// XSET and changes to the model do not carry over.
struct Stmts : ::testing::Test {
  AnModel model;
  kx::TAnEngine eng;
  MsgLog log;
  RecViewer viewer;
  // Must be declared after eng, since it is built on it and members are constructed in order of
  // declaration.
  kx::TAnStatements st{eng};
  std::vector<std::string> fatals;

  // The model is built before it is attached to the engine, and the viewer and the fatal handler
  // are in place before any statement runs.
  void SetUp() override {
    model.Build(AnSets(), AnEntries());
    model.Attach(eng);
    st.Viewer = &viewer;
    st.OnFatal = [this](const std::string& t) { fatals.push_back(t); };
  }
  // Replaces the memo and presses the ordinary or the postsim button. The result is false only if
  // the last box is an information box containing "Error". The tests here look at the viewer and
  // the log instead.
  bool Run(const std::vector<std::string>& memo, bool postsim = false) {
    st.ExprMemo = memo;
    if (postsim)
      st.EvaluatePostsimBtnClick();
    else
      st.Parse1BtnClick();
    return log.msgs.empty() || log.msgs.back().kind != kx::MsgKind::Information ||
           log.Last().find("Error") == std::string::npos;
  }
  // Gives the values in storage order, with the dimension in slot 7 running fastest. An absent
  // header gives an empty list, so a comparison fails instead of following a null pointer.
  std::vector<float> Values(const std::string& name) {
    const kx::THeadRec* h = viewer.Find(name);
    if (h == nullptr) return {};
    auto f = h->HeadMat.Flat();
    return std::vector<float>(f.begin(), f.end());
  }
  std::vector<std::string> Strings(const std::string& name) {
    std::vector<std::string> out;
    const kx::THeadRec* h = viewer.Find(name);
    if (h == nullptr) return out;
    // The strings count from 1 and are padded with blanks to a fixed length, so the padding is
    // taken off a copy before comparing.
    for (std::int32_t i = 1; i <= h->NStrings; ++i) {
      std::string s = h->StringRec[static_cast<std::size_t>(i)];
      while (!s.empty() && s.back() == ' ') s.pop_back();
      out.push_back(s);
    }
    return out;
  }
};

// A statement yields two headers with the same number: E001 with its text, which comes first and
// is not shown, and R001 with its values. Two statements therefore give four headers.
TEST_F(Stmts, ResultsAndExpressionHeadersNumberedAndRecorded) {
  Run({"(all,c,COM) x(c) * 2 ;"});
  Run({"(all,c,COM) x(c) * 2 ;"});
  ASSERT_EQ(viewer.headers.size(), 4u);
  EXPECT_EQ(viewer.events[0], "add E001 Dravik");
  EXPECT_EQ(viewer.events[1], "add R001 Dravik show");
  const kx::THeadRec* r = viewer.Find("R001");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Type, "RE");
  // The leading quantifier is left out of the long name, because the set name and the elements of
  // the dimension already carry it.
  EXPECT_EQ(r->LongName, "x(c) * 2 ;");
  EXPECT_EQ(r->NDim, 1);
  // Dimensions are stored from slot 7 downwards, so a one-dimensional result uses slot 7 alone.
  EXPECT_EQ(r->Dims[7], 2);
  EXPECT_EQ(r->DimNames[7], "COM");
  ASSERT_TRUE(r->SetElements[7]);
  EXPECT_EQ((*r->SetElements[7])[2], "mfg");
  // x is 1.5 for food and 2.5 for mfg, so doubling gives 3 and 5.
  EXPECT_EQ(Values("R001"), (std::vector<float>{3.0f, 5.0f}));
  const kx::THeadRec* e = viewer.Find("E002");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Type, "1C");
  EXPECT_EQ(e->LongName, "E002");
  EXPECT_EQ(Strings("E002"), (std::vector<std::string>{"(all,c,COM) x(c) * 2 ;"}));
  ASSERT_GE(st.SaveMemo1.size(), 3u);
  // The memo records each statement behind a comment that names both headers, and in the order the
  // statements were run.
  EXPECT_EQ(st.SaveMemo1[0], "!(Dv) Results of next written to header \"R001\"");
  EXPECT_EQ(st.SaveMemo1[1], "  Expression written to header \"E001\" (Dv)!");
  EXPECT_EQ(st.SaveMemo1[2], "");
  EXPECT_EQ(st.SaveMemo1[3], "(all,c,COM) x(c) * 2 ;");
  // Once the results are saved, numbering begins again at 001, which the next run shows.
  st.ResultsSaved();
  Run({"z ;"});
  EXPECT_EQ(viewer.headers.back()->Name, "R001");
}

TEST_F(Stmts, ScalarMultiDimensionalAndConditionFalse) {
  Run({"SC + z ;", "(all,r,REG)(all,c,COM) V(c,r) ;", "(all,c,COM: x(c) > 2) x(c) ;"});
  EXPECT_EQ(Values("R001"), (std::vector<float>{7.0f}));
  const kx::THeadRec* r1 = viewer.Find("R001");
  // A scalar is stored as one dimension of size 1 whose set name is empty. Here SC is 3 and z is
  // 4, which gives 7.
  EXPECT_EQ(r1->NDim, 1);
  EXPECT_EQ(r1->DimNames[7], "");
  const kx::THeadRec* r2 = viewer.Find("R002");
  ASSERT_NE(r2, nullptr);
  // The first quantifier takes slot 7 and the second slot 6, whatever the order of the arguments
  // in V(c,r).
  EXPECT_EQ(r2->DimNames[7], "REG");
  EXPECT_EQ(r2->DimNames[6], "COM");
  // The long name runs on into the following statements.
  EXPECT_EQ(r2->LongName, "V(c,r) ;  (all,c,COM: x(c) > 2) x(c) ;");
  // REG fastest: V(food,usa)=10, V(food,eu)=30? The values header is COM fastest.
  EXPECT_EQ(Values("R002"), (std::vector<float>{10, 30, 50, 20, 40, 60}));
  // The value -999.111 marks an element for which the condition is false. x("food") is 1.5 and
  // fails the test for more than 2, while x("mfg") is 2.5 and passes.
  EXPECT_EQ(Values("R003"), (std::vector<float>{-999.111f, 2.5f}));
}

TEST_F(Stmts, LongNames) {
  st.PostsimAvailable = true;
  Run({"(all,c,COM) U(c) > 15 ;"}, true);
  const kx::THeadRec* r = viewer.Find("R001");
  ASSERT_NE(r, nullptr) << log.Last();
  // A logical result is stored as 1 or -1, and the long name says so in front. The postsim mark
  // comes next, and the quantifier is stripped as usual.
  EXPECT_EQ(r->LongName, "[ 1.0 for true, -1.0 for false] [Postsim]  U(c) > 15 ;");
  EXPECT_EQ(Values("R001"), (std::vector<float>{-1, 1}));
  // A blank between the quantifiers stops the stripping; a line break in the
  // rest becomes a blank.
  Run({"(all,c,COM) (all,r,REG) V(c,r)", "  + 1 ;"});
  // (the header trims the long name's ends)
  EXPECT_EQ(viewer.Find("R002")->LongName, "(all,r,REG) V(c,r)    + 1 ;");
  std::string s = "z";
  for (int i = 0; i < 40; ++i) s += " + z";
  Run({s + " ;"});
  // The cut falls at 70 characters, but the 70th is a blank and is trimmed, which leaves 69.
  EXPECT_EQ(viewer.Find("R003")->LongName, s.substr(0, 69));
  // A pending name is used for one result only and is then emptied, so that the following
  // statement gets a name of its own.
  st.PendingLongName = "shown name";
  Run({"z ;"});
  EXPECT_EQ(viewer.Find("R004")->LongName, "shown name");
  EXPECT_EQ(st.PendingLongName, "");
  // A long name cut to its 70 bytes keeps whole UTF-8 letters: the cut falls
  // before a letter that would be parted, never inside it.
  Run({"! " + std::string(65, 'x') + "\xC3\xA0\xC3\xA0\xC3\xA0\xC3\xA0 ! z ;"});
  ASSERT_NE(viewer.Find("R005"), nullptr) << log.Last();
  // "! " and 65 letters make 67 bytes, and each accented letter takes 2. One more brings it to 69,
  // and a second would end at 71, beyond the 70 allowed.
  EXPECT_EQ(viewer.Find("R005")->LongName, "! " + std::string(65, 'x') + "\xC3\xA0");
}

// A line longer than 70 is broken after the last operator that fits, or at 70 if there is none.
// The "+" at offset 64 gives a first piece of 65, not the earlier "*". The second piece has no
// operator and takes 70, and 15 characters remain. An empty line is kept as a line.
TEST_F(Stmts, WrapExpressionLines) {
  std::string line(150, 'a');
  line[64] = '+';
  line[10] = '*';
  st.StmtLines = {line, ""};
  std::int32_t longest = 0, count = 0;
  st.WrapExpressionLines(1, 2, longest, count);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(st.WrapLines[0], line.substr(0, 65));
  EXPECT_EQ(st.WrapLines[1], line.substr(65, 70));
  EXPECT_EQ(st.WrapLines[2], line.substr(135));
  EXPECT_EQ(st.WrapLines[3], "");
  EXPECT_EQ(longest, 70);
}

// Quantifiers are removed only while they follow each other directly. A quantifier without its
// closing bracket leaves the text as it was, so a damaged statement is still shown whole.
TEST_F(Stmts, StripLeadingAlls) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  (all,i,COM)(ALL,j,REG)x(i) ;\r\n", "x(i) ;"},
      {"(all,i,COM) (all,j,REG) x ;", " (all,j,REG) x ;"},
      {"(all,i,COM x", "(all,i,COM x"},
      {"y ;", "y ;"},
  };
  for (const auto& c : cases) {
    std::string t = c.in;
    kx::StripLeadingAlls(t);
    EXPECT_EQ(t, c.out) << c.in;
  }
}

// The first statement gives its two headers, the second fails and SC is never reached. The failed
// one uses up no number, so the counter stays at 1.
TEST_F(Stmts, FailureStopsLaterStatements) {
  Run({"z ;", "nosuch ;", "SC ;"});
  EXPECT_EQ(viewer.headers.size(), 2u);
  EXPECT_EQ(st.ResultsCounter, 1);
  EXPECT_NE(log.Last().find("Unknown coefficient/variable: nosuch"), std::string::npos) << log.Last();
}

// A value beyond single precision is refused on every road to the results
// header (scalar, quantified, vectorised, a declared coefficient), never
// stored as an infinity.
TEST_F(Stmts, ValuesBeyondSinglePrecisionAreNeverStored) {
  // Each entry takes a different way to the header. In the SUM each term is 3*10^38 and still fits
  // in single precision, but the three elements of REG add up to 9*10^38, which does not.
  const std::vector<std::vector<std::string>> cases = {
      {"10^40 ;"},
      {"-(10^39) ;"},
      {"SUM(r,REG, 10^38 * 3) ;"},
      {"(all,c,COM) x(c) * 10^39 ;"},
      {"(all,c,COM: x(c) > 0) x(c) * 10^39 ;"},
      {"coefficient NC ;", "formula NC = 10^39 * 10 ;"},
      {"coefficient (all,c,COM) NV(c) ;", "formula (all,c,COM) NV(c) = x(c) * 10^39 ;"},
      // Finite arguments that a function rounds to single precision.
      {"MAX(10^40,1) ;"},
      {"(all,c,COM) MIN(x(c), -(10^40)) ;"},
  };
  for (const auto& memo : cases) {
    log.msgs.clear();
    // The count is compared before and after, since a refused value must add neither its result
    // nor its expression header.
    const std::size_t before = viewer.headers.size();
    Run(memo);
    EXPECT_EQ(viewer.headers.size(), before) << memo.back();
    ASSERT_FALSE(log.msgs.empty()) << memo.back();
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // message begins.
    EXPECT_EQ(log.Last().rfind("User Error during arithmetic phase : Result ", 0), 0u) << log.Last();
    EXPECT_NE(log.Last().find(" is too large to be stored in single precision"), std::string::npos)
        << log.Last();
  }
  // The largest single still fits.
  log.msgs.clear();
  Run({"3.4*10^38 ;"});
  ASSERT_FALSE(viewer.headers.empty()) << log.Last();
  const kx::THeadRec& r = *viewer.headers.back();
  ASSERT_EQ(r.Type, "RE") << log.Last();
  // The largest single precision value is about 3.4028*10^38, so 3.4*10^38 lies just below it and
  // must pass.
  EXPECT_FLOAT_EQ(r.HeadMat.Flat()[0], 3.4e38f);
}

TEST_F(Stmts, InferredQuantifiersAddedNotInMemo) {
  Run({"z ;", "x(c) + P(c) ;"});
  ASSERT_EQ(viewer.headers.size(), 4u) << log.Last();
  EXPECT_EQ(Values("R002"), (std::vector<float>{3.5f, 3.0f}));
  EXPECT_EQ(st.ExprMemo[1], "x(c) + P(c) ;");
  EXPECT_EQ(Strings("E002"), (std::vector<std::string>{"(All,c,COM)", "", "x(c) + P(c) ;"}));
}

TEST_F(Stmts, CoefficientFormulaWriteMakeOneHeader) {
  Run({"coefficient (all,c,COM)(all,r,REG) NEWC(c,r) ;",
       "formula (all,c,COM) NEWC(c,\"usa\") = x(c) ;",
       "formula NEWC(\"mfg\",\"row\") = SC ;", "write ;", "z ;"});
  // Only WRITE and z produce headers, two each. The declaration and the formulas fill the
  // coefficient without any output of their own.
  ASSERT_EQ(viewer.headers.size(), 4u) << log.Last();
  const kx::THeadRec* r = viewer.Find("R001");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(kx::GetHeaderCoeffName(r), "NEWC");
  const float f = -999.111f;
  // With COM fastest, the usa values fill places 1 and 2 and the pair of mfg and row is place 6.
  // Elements that no formula set keep the mark -999.111.
  EXPECT_EQ(Values("R001"), (std::vector<float>{1.5f, 2.5f, f, f, f, 3.0f}));
  EXPECT_EQ(Strings("E001"), (std::vector<std::string>{"write ;"}));
  EXPECT_EQ(eng.NewCoeffFormulaCount, 2);
  EXPECT_FALSE(eng.NewCoeffDeclared);
  EXPECT_EQ(viewer.Find("R002")->LongName, "z ;");
}

// The divisor x(c) - x(c) is 0 for both elements. U("food") - 10 is 0 and U("mfg") - 10 is not, so
// the notice counts one case of each sort.
TEST_F(Stmts, DivisionNoticeAndPostsimRecord) {
  st.PostsimAvailable = true;
  Run({"postsim (begin) ;", "(all,c,COM) (U(c) - 10)/(x(c)-x(c)) ;",
       "postsim (end) ;"});
  ASSERT_EQ(viewer.headers.size(), 2u) << log.Last();
  ASSERT_FALSE(log.msgs.empty());
  EXPECT_EQ(log.Last(),
            "At present, Dravik does not know how to handle ZeroDivide default values\r\n"
            "  or whether or not division by zero is allowed in the calculation just done.\r\n"
            "In the results you are about to see,\r\n"
            "  zero divided by zero was set equal to zero 1 times.\r\n"
            "  nonzero divided by zero was set equal to zero 1 times.\r\n"
            "Poldex or the Veldo-generated program may have used different default values.");
  // Once the notice is dismissed the viewer holding the result comes forward.
  EXPECT_EQ(viewer.events.back(), "front");
  EXPECT_EQ(st.SaveMemo1.front(), "");
  EXPECT_EQ(st.SaveMemo1[1], "Postsim (Begin) ;");
  EXPECT_EQ(st.SaveMemo1.back(), "Postsim (End) ;");
  // The end statement lowers the flag again, so later statements do not go on reading postsim
  // values.
  EXPECT_FALSE(eng.UsePostsim);
}

// A lone name is given quantifiers made from its arguments, with the indexes i1, i2 and so on. The
// header still gets the plain name y as its long name.
TEST_F(Stmts, NamesEvaluatedThroughArgAlls) {
  Run({"y ;"});
  ASSERT_EQ(viewer.headers.size(), 2u) << log.Last();
  EXPECT_EQ(Strings("E001"), (std::vector<std::string>{"(All,i1,COM)(All,i2,REG)", " y(i1,i2) ;"}));
  EXPECT_EQ(viewer.Find("R001")->LongName, "y");
  EXPECT_EQ(Values("R001"), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(viewer.mask, 0);
  std::vector<std::string> t;
  // Changes y's entry in the model to five arguments. This is harmless for other tests, as each
  // one builds its model anew.
  eng.SlInfo->SVarData[2].ArgSets[3] = 4;
  eng.SlInfo->SVarData[2].ArgSets[4] = 5;
  eng.SlInfo->SVarData[2].NArgs = 5;
  eng.SlInfo->SVarData[2].ArgSets[5] = 1;
  kx::WriteArgAlls(eng, 2, t);
  // A line holds four quantifiers and the fifth starts the next, which begins with a blank.
  EXPECT_EQ(t, (std::vector<std::string>{"(All,i1,COM)(All,i2,REG)(All,i3,TIME)(All,i4,FWD)",
                                         " (All,i5,COM)"}));
}

// Starts just below the limit: the first statement takes 999 and the second is refused, since no
// further number is allowed.
TEST_F(Stmts, ThousandthResultsHeader) {
  st.ResultsCounter = 998;
  Run({"z ;", "z ;"});
  EXPECT_EQ(viewer.headers.back()->Name, "R999");
  EXPECT_EQ(log.Last(), "User Error during arithmetic phase : At present only allow 999 results arrays");
}

TEST_F(Stmts, PleaseWaitAndBatchFailure) {
  st.LoadFinished = false;
  Run({"z ;"});
  // While the load has not finished, no statement is evaluated and the user is asked to wait.
  // Running the same memo later needs no other preparation.
  EXPECT_EQ(log.Last(), "Please wait until have read SOL,SLI,MIN file - try again in a few seconds");
  EXPECT_EQ(log.msgs.back().helpContext, 8010);
  EXPECT_TRUE(viewer.headers.empty());
  st.LoadFinished = true;
  eng.BatchMode = true;
  st.ResultsCounter = 999;
  Run({"z ;", "SC ;"});
  // In batch mode the failure goes to the fatal handler. It is reported once because SC is not run
  // after it.
  ASSERT_EQ(fatals.size(), 1u);
  EXPECT_EQ(fatals[0], "User Error during arithmetic phase : At present only allow 999 results arrays");
  EXPECT_TRUE(viewer.headers.empty());
}

// Each of the 300 statements also needs its quantifier inferred. The run must work through them in
// a loop, as a call within a call for each statement would use up the stack, and it ends with two
// headers per statement.
TEST_F(Stmts, LongStatementsFileDoesNotNest) {
  std::vector<std::string> memo;
  for (int i = 0; i < 300; ++i) memo.push_back("x(c) ;");
  st.ResultsCounter = 0;
  Run(memo);
  EXPECT_EQ(viewer.headers.size(), 600u) << log.Last();
}

}  // namespace

namespace {

// A READ has no expression to evaluate, so it is rewritten into its quantifiers and the reference
// it fills. P is 2.0 and 0.5, and the condition P(c) > 1 keeps only the first.
TEST_F(Stmts, HandedOverReadWritesItsNameAndEvaluates) {
  st.ExprMemo = {"Read (all,c,COM: P(c) > 1) P(c) from file basedata header \"PPP\";"};
  eng.FromQuillet = true;
  eng.StatementInfo = "rd";
  eng.SelStartPos = 1;
  eng.SelEndPos = 4;
  st.StartParse(true, true);
  EXPECT_EQ(st.CSLhsName, "P");
  EXPECT_EQ(st.CSArgList, "(c)");
  EXPECT_EQ(st.CSNumAlls, 1);
  ASSERT_EQ(st.ExprMemo.size(), 2u) << log.Last();
  EXPECT_EQ(st.ExprMemo[1], "P(c) ; ");
  EXPECT_EQ(st.CSQuantText, st.ExprMemo[0]);
  ASSERT_EQ(viewer.headers.size(), 2u) << log.Last();
  EXPECT_EQ(Values("R001"), (std::vector<float>{2.0f, -999.111f}));
  // The hand-over flag is taken down once the statement has been rewritten. The rewritten memo is
  // ordinary text and must not be read as an editor statement again.
  EXPECT_FALSE(eng.FromQuillet);
}

TEST_F(Stmts, SingleVariableMasksAndTooManyAlls) {
  Run({"(all,c,COM) x(c) ;"});
  EXPECT_EQ(viewer.events[0], "mask 1");
  EXPECT_EQ(viewer.mask, 0);
  std::string q;
  // Builds eight quantifiers with different indexes, one more than the seven dimension slots of a
  // header.
  for (int i = 1; i <= 8; ++i) q += "(all,i" + std::to_string(i) + ",COM)";
  Run({q + " z ;"});
  EXPECT_EQ(viewer.headers.size(), 2u);
  EXPECT_EQ(log.Last(),
            "User Error during arithmetic phase : A results header can have at most 7 dimensions, "
            "but the statement has 8 ALL quantifiers");
}

TEST_F(Stmts, SubsetsMappingsChooseAndFormulaOverSubset) {
  Run({"(all,d,DEV) y(\"mfg\",d) ;", "(all,d,DEV) MAPD(d) ;",
       "coefficient (all,r,REG) NR(r) ;", "formula (all,d,DEV) NR(d) = SC ;", "write ;"});
  ASSERT_EQ(viewer.headers.size(), 6u) << log.Last();
  // DEV holds usa and eu, so these are y("mfg","usa") and y("mfg","eu"). The dimension is DEV and
  // has two values, not the three of REG.
  EXPECT_EQ(Values("R001"), (std::vector<float>{2, 4}));
  EXPECT_EQ(viewer.Find("R001")->DimNames[7], "DEV");
  // The formula runs over DEV only, so row, the third element of REG, keeps the mark for a value
  // never set.
  EXPECT_EQ(Values("R003"), (std::vector<float>{3, 3, -999.111f}));
  EXPECT_EQ(viewer.Find("R003")->LongName,
            "coefficient (all,r,REG) NR(r) ;  formula (all,d,DEV) NR(d) = SC ;  wri");
  // The record holds the whole declaration with the WRITE.
  const std::string rec = kx::LinesText(st.SaveMemo1);
  EXPECT_NE(rec.find("coefficient (all,r,REG) NR(r) ;\r\nformula"), std::string::npos) << rec;
  // A CHOOSE index stands for its element; the header keeps the statement as its name.
  Run({"(choose,c,COM=mfg) (all,r,REG) y(c,r) ;"});
  ASSERT_EQ(viewer.headers.size(), 8u) << log.Last();
  // With c fixed to mfg these are y's second, fourth and sixth values, one for each region.
  EXPECT_EQ(Values("R004"), (std::vector<float>{2, 4, 6}));
  EXPECT_EQ(viewer.Find("R004")->LongName, "(choose,c,COM=mfg) (all,r,REG) y(c,r) ;");
}

}  // namespace

namespace {

// Set and element names are matched without regard to case, and words after the second set name
// are ignored. The header shows the set as XSET spelled it, "small", although the statement said
// SMALL.
TEST_F(Stmts, XSetAndXSubsetUsedByLaterStatements) {
  Run({"XSET small (Mfg) ;", "xsubset SMALL IS Subset oF com extra words ;",
       "(all,s,SMALL) x(s) ;"});
  ASSERT_EQ(viewer.headers.size(), 2u) << log.Last();
  EXPECT_EQ(Values("R001"), (std::vector<float>{2.5f}));
  EXPECT_EQ(viewer.Find("R001")->DimNames[7], "small");
  // The set statements are recorded with the next result.
  EXPECT_NE(kx::LinesText(st.SaveMemo1).find("XSET small (Mfg) ;"), std::string::npos);
  // A subset of a subset is known at once.
  Run({"XSET one (eu) ;", "XSUBSET one is subset of DEV ;", "(all,r,one) MAPD(r) ;"});
  ASSERT_EQ(viewer.headers.size(), 4u) << log.Last();
  EXPECT_EQ(Values("R002"), (std::vector<float>{1.0f}));
  std::int32_t one = 0, reg = 0;
  ASSERT_TRUE(eng.FindSet("ONE", one));
  ASSERT_TRUE(eng.FindSet("REG", reg));
  // Only DEV was named, but DEV is a subset of REG, so the new set is entered as a subset of REG
  // as well. The map gives eu its place there, which is 2.
  EXPECT_TRUE(model.rec.IsSubSet[static_cast<std::size_t>(one)][static_cast<std::size_t>(reg)]);
  EXPECT_EQ(model.rec.SubSetMaps[static_cast<std::size_t>(one)][static_cast<std::size_t>(reg)][1], 2);
}

// An entry must leave the model as it was, because all of them share it and the number of sets is
// compared at the end. The z that follows each bad statement shows by its absence that the run has
// stopped.
TEST_F(Stmts, XSetAndXSubsetErrors) {
  struct Case {
    std::string stmt, msg;
  } cases[] = {
      {"XSET e () ;", "Internal Error during processing XSET statement : Not enough tokens for an XSET statement"},
      {"XSET com (a) ;", "User Error during processing XSET statement : This set has already been defined"},
      {"XSET 9s (a) ;", "User Error during processing XSET statement : Set names must begin with a letter"},
      {"XSET s [a] ;", "User Error during processing XSET statement : Expecting \"(\" after set name to start list of set elements"},
      {"XSET s (a, 1b) ;", "User Error during processing XSET statement : Element names must begin with a letter"},
      {"XSET s (a, abcdefghijklm) ;", "User Error during processing XSET statement : Element name abcdefghijklm is too long"},
      {"XSET s (a, b, A) ;", "User Error during processing XSET statement : Element A is repeated"},
      {"XSET s (a b) ;", "User Error during processing XSET statement : Expected \",\" or \")\" after each element name"},
      {"XSET s (a, ;", "User Error during processing XSET statement : Element names must begin with a letter"},
      {"XSUBSET DEV is part of REG ;", "User Error during processing XSUBSET statement : Expect words 3,4,5 to be \"is subset of\""},
      {"XSUBSET nosuch is subset of nix ;", "User Error during processing XSUBSET statement : Unknown set nosuch"},
      {"XSUBSET DEV is subset of REG ;", "User Error during processing XSUBSET statement : This subset already known"},
      {"XSUBSET REG is subset of DEV ;", "User Error during processing XSUBSET statement : Element \"row\" in REG is not in DEV"},
      {"XSUBSET NONE is subset of REG ;", "User Error during processing XSUBSET statement : Elements of set NONE are not known"},
  };
  // Takes away the elements of set 6 for the last entry, which needs a set whose elements are not
  // known.
  model.rec.SetData[6]->ElmsKnown = false;
  model.rec.SetData[6]->SetElms.Reset();
  const std::int32_t sets = model.rec.NKalSet;
  for (const auto& c : cases) {
    log.msgs.clear();
    Run({c.stmt, "z ;"});
    EXPECT_EQ(log.Last(), c.msg) << c.stmt;
    // The third letter tells the two statements apart, E in XSET and U in XSUBSET, and with it the
    // help topic to expect.
    EXPECT_EQ(log.msgs.back().helpContext, c.stmt[1] == 'S' && c.stmt[2] == 'E' ? 8045 : 8046) << c.stmt;
  }
  EXPECT_TRUE(viewer.headers.empty());
  EXPECT_EQ(model.rec.NKalSet, sets);
  Run({"XSET abcdefghijklmnop (a) ;"});
  std::int32_t n = 0;
  // A set name of 16 letters is cut to 12 and accepted, whereas an element name of 13 letters is
  // refused above.
  EXPECT_TRUE(eng.FindSet("abcdefghijkl", n));
  // Makes the table look full without filling it. Afterwards the count goes back to the old number
  // plus 1, for the set that was added just before.
  model.rec.NKalSet = kx::MaxSets;
  Run({"XSET more (a) ;"});
  model.rec.NKalSet = sets + 1;
  EXPECT_EQ(log.Last(), "Internal Error during processing XSET statement : Sorry, no more sets are allowed");
}

// Puts a header into the model's file and then asks for it by name. The search goes by the long
// name and ignores case, so "quotac" finds "Complementarity QuotaC".
TEST_F(Stmts, Complementarity) {
  std::string err;
  kx::PHeadRec h = kx::NewHeadRec();
  h->Name = "C007";
  h->LongName = "Complementarity QuotaC";
  h->Type = "RE";
  h->Storage = "FULL";
  h->NDim = 1;
  // Sizes of unused dimensions must be 1, since the matrix is allotted from the product of all
  // seven.
  h->Dims = kx::TInt7::Filled(1);
  h->Dims[7] = 2;
  ASSERT_TRUE(kx::AllocMat7(h->HeadMat, h->Dims, err)) << err;
  // Sets the second value only. The first stays 0, which gives the 0 and 4 expected below.
  h->HeadMat.Flat()[1] = 4.0f;
  ASSERT_TRUE(kx::CompleteHeaderRecord(h.get(), err)) << err;
  ASSERT_TRUE(kx::AddHeaderNil(model.har.get(), h, err)) << err;
  Run({"z ;", "complementarity quotac ;"});
  ASSERT_EQ(viewer.headers.size(), 4u) << log.Last();
  // The first statement's events take up places 0 to 4, so the copied result begins at 5.
  EXPECT_EQ(viewer.events[5], "add E002 Dravik");
  EXPECT_EQ(viewer.events[6], "add R002 Dravik show");
  EXPECT_EQ(Strings("E002"), (std::vector<std::string>{"Complementarity QuotaC"}));
  EXPECT_EQ(viewer.Find("E002")->StringLength, 40);
  EXPECT_EQ(viewer.Find("R002")->LongName, "Complementarity QuotaC");
  EXPECT_EQ(Values("R002"), (std::vector<float>{0, 4}));
  EXPECT_NE(kx::LinesText(st.SaveMemo1).find("\"R002\""), std::string::npos);
  struct Case {
    std::string stmt, msg;
  } cases[] = {
      {"complementarity quotac extra ;", "Expect ; after Complementarity name"},
      {"complementarity other ;", "Unknown Complementarity \"other\""},
  };
  for (const auto& c : cases) {
    Run({c.stmt});
    EXPECT_EQ(log.Last(), "User Error during processing COMPLEMENTARITY statement : " + c.msg);
    EXPECT_EQ(log.msgs.back().helpContext, 8131);
  }
}

}  // namespace

namespace {

struct Sel : Stmts {
  // Hands a statement over with the selection [from, from+len) (a caret when
  // len is 0), as the editor does, and runs the loop.
  void Hand(const std::string& info, const std::string& text, const std::string& at,
            std::size_t len, std::size_t skip = 0) {
    st.ExprMemo = {text};
    eng.FromQuillet = true;
    eng.StatementInfo = info;
    // Looks for the first place where at occurs, which must exist, and skip moves the start
    // further into it.
    const std::size_t p = text.find(at) + skip;
    eng.SelStartPos = static_cast<std::int32_t>(p) + 1;
    // Positions count from 1 with the end included: offset 10 and length 4 give 11 to 14. For a
    // caret the end equals the start.
    eng.SelEndPos = static_cast<std::int32_t>(p + (len == 0 ? 1 : len));
    if (len == 0) eng.SelEndPos = eng.SelStartPos;
    st.StartParse(true, true);
  }
};

TEST_F(Sel, SelectedExpressionBecomesAStatement) {
  const std::string f = "Formula (all,c,COM)(all,r,REG) V(c,r) = P(c) * y(c,r) + SC ;";
  Hand("fm", f, "P(c) * y(c,r)", 13);
  ASSERT_EQ(st.ExprMemo.size(), 2u) << log.Last();
  EXPECT_EQ(st.ExprMemo[0], "(All,c,COM)(All,r,REG)");
  EXPECT_EQ(st.ExprMemo[1], " P(c) * y(c,r) ;");
  // P is 2 and 0.5 and y runs from 1 to 6 with COM fastest: 2*1, 0.5*2, 2*3, 0.5*4, 2*5 and 0.5*6.
  EXPECT_EQ(Values("R001"), (std::vector<float>{2, 1, 6, 2, 10, 3}));
  // Only the quantifiers the selection uses, in the order of its arguments.
  Hand("fm", "Formula (all,r,REG)(all,c,COM) V(c,r) = P(c) + y(c,r) ;", "P(c)", 4);
  EXPECT_EQ(st.ExprMemo, (std::vector<std::string>{"(All,c,COM)", " P(c) ;"}));
}

// A caret is widened to the smallest sensible piece around it. On the word SUM that is the whole
// sum, and on its set name it is the summand, with the SUM itself turned into a quantifier.
TEST_F(Sel, CaretOnSumWidens) {
  const std::string f = "Formula (all,c,COM) P(c) = SUM(r,REG: V(c,r) > 20, y(c,r)) ;";
  Hand("fm", f, "SUM", 0, 1);
  ASSERT_FALSE(st.ExprMemo.empty()) << log.Last();
  EXPECT_EQ(st.ExprMemo[0], "(All,c,COM)");
  // Only values of V above 20 count. For food these are eu and row, giving 3 + 5 = 8. For mfg V is
  // exactly 20 at usa, which does not count, so 4 + 6 = 10.
  EXPECT_EQ(Values("R001"), (std::vector<float>{8, 10})) << kx::LinesText(st.ExprMemo);
  // On the set name: the summand only, its SUM's condition as a quantifier's.
  Hand("fm", f, "REG:", 0, 1);
  EXPECT_EQ(st.ExprMemo.back(), " y(c,r) ;") << kx::LinesText(st.ExprMemo);
  const float n = -999.111f;
  // The condition has moved to the quantifier, so both usa places hold the mark instead of being
  // left out of a sum.
  EXPECT_EQ(Values("R002"), (std::vector<float>{n, n, 3, 4, 5, 6})) << kx::LinesText(st.ExprMemo);
}

TEST_F(Sel, CaretOnFunctionAndLongSelections) {
  Hand("fm", "Formula (all,c,COM) P(c) = 1 + ABS(MAX(x(c), -SC)) ;", "ABS", 0);
  EXPECT_EQ(st.ExprMemo.back(), " ABS ( MAX ( x(c)  , - SC  )  ) ;");
  // The larger of x(c) and -3 is x(c) itself, 1.5 and 2.5, and ABS changes nothing.
  EXPECT_EQ(Values("R001"), (std::vector<float>{1.5f, 2.5f})) << kx::LinesText(st.ExprMemo);
  std::string rhs = "x(c)";
  for (int i = 0; i < 20; ++i) rhs += " + x(c)";
  Hand("fm", "Formula (all,c,COM) P(c) = " + rhs + " ;", rhs, rhs.size());
  // The wrapped text may have 70 characters, and one more allows for the blank that starts the
  // expression.
  for (const auto& l : st.ExprMemo) EXPECT_LE(l.size(), 71u) << l;
  EXPECT_GE(st.ExprMemo.size(), 3u);
  // There are 21 terms, the first and the 20 added by the loop: 21 * 1.5 = 31.5 and 21 * 2.5 =
  // 52.5.
  EXPECT_EQ(Values("R002"), (std::vector<float>{31.5f, 52.5f}));
}

TEST_F(Sel, SelectionInsideSetMapping) {
  const std::string f = "Formula (all,d,DEV) P(\"food\") = y(\"food\", MAPD(d)) ;";
  // Answers the questions that come up during the hand-over, so it must be in place before it.
  // Saying no to the offer of the whole coefficient leaves the mapping alone as the thing to
  // evaluate.
  kx::ScopedAskSink ask([](const kx::AskRequest& r) {
    EXPECT_EQ(r.helpContext, 8135);
    return r.text.find("coefficient:") != std::string::npos ? kx::kMbNo : kx::kMbOK;
  });
  // Marks "AP", which lies wholly inside the name MAPD. The selection is widened to the mapping
  // with its argument.
  Hand("fm", f, "APD", 2);
  EXPECT_EQ(st.ExprMemo.back(), "MAPD(d) ;") << log.Last();
  EXPECT_EQ(Values("R001"), (std::vector<float>{2, 1}));
}

}  // namespace

namespace {

struct Dec : Sel {
  // Sets up an equation for decomposition and runs it. The selection is a bare caret at the start,
  // because the part letter decides what is taken: 'r' is the right side. The last two switches
  // choose one piece per term instead of one per variable, and whether the new dimension comes
  // first.
  void Decompose(const std::string& text, char part, bool intelligent, bool first) {
    st.ExprMemo = {text};
    eng.FromQuillet = true;
    eng.StatementInfo = "eq";
    eng.SelStartPos = 1;
    eng.SelEndPos = 1;
    eng.DecomposingEq = true;
    eng.DecPart = part;
    st.DecIntelligent = intelligent;
    st.DecToggleFirst = first;
    st.StartParse(true, true);
  }
};

const char* const kEq = "Equation E_x (all,c,COM) x(c) = P(c) * z + y(c,\"usa\") - SC ;";

// The complete form has one element for each variable and repeats the right side with the other
// variables replaced by 0.0. Everything else, such as the constant part - SC, stays in each
// formula, so the pieces do not add up to the whole.
TEST_F(Dec, CompleteDecompositionText) {
  Decompose(kEq, 'r', false, false);
  EXPECT_EQ(st.ExprMemo, (std::vector<std::string>{
                             "XSet DecEq1 (z, y) ;",
                             "Coefficient (all,c,COM) (All,xxi1,DecEq1) TempCoeff(c,xxi1) ;",
                             "Formula (all,c,COM)   TempCoeff(c,\"z\") =",
                             "  P(c) * z +  0.0 - SC  ;",
                             "Formula (all,c,COM)   TempCoeff(c,\"y\") =",
                             "  P(c) *  0.0 + y(c,\"usa\") - SC  ;",
                             "Write ;"}));
  // For food the z piece is 2*4 - 3 = 5 and the y piece is 1 - 3 = -2. For mfg they are 0.5*4 - 3
  // = -1 and 2 - 3 = -1.
  EXPECT_EQ(Values("R001"), (std::vector<float>{5, -1, -2, -1})) << log.Last();
  EXPECT_EQ(viewer.Find("R001")->DimNames[6], "DecEq1");
}

// Here each term of the right side becomes one element, so the pieces add up to the whole. A term
// that is a variable by itself keeps the plain name y, and the others get a number and the name
// they begin with, as in e1_P.
TEST_F(Dec, IntelligentDecompositionText) {
  Decompose(kEq, 'r', true, true);
  // The toggle-first COEFFICIENT line breaks after 30 characters.
  EXPECT_EQ(st.ExprMemo, (std::vector<std::string>{
                             "XSet IntDec1 (e1_P, y, e1_SC) ;",
                             "Coefficient (All,xxi1,IntDec1)(all,c,COM) ",
                             "  TempCoeff(xxi1,c) ;",
                             "Formula (all,c,COM)   TempCoeff(\"e1_P\",c) =",
                             "  P(c) * z  ;",
                             "Formula (all,c,COM)   TempCoeff(\"y\",c) =",
                             "  y(c,\"usa\")  ;",
                             "Formula (all,c,COM)   TempCoeff(\"e1_SC\",c) =",
                             "  - SC  ;",
                             "Write ;"}));
  // The new dimension comes first and runs fastest, so food's three terms come together: 2*4 = 8,
  // 1 and -3, and then mfg's 2, 2 and -3.
  EXPECT_EQ(Values("R001"), (std::vector<float>{8, 1, -3, 2, 2, -3})) << log.Last();
}

}  // namespace

namespace {

// SC is not a variable, so a right side of SC + 2 leaves nothing to decompose and no set is made.
// The next request therefore still gets DecEq1, and the one after it DecEq2, since the first set
// already exists.
TEST_F(Dec, NoVariablesScalarAndSecondSet) {
  Decompose("Equation E_s z = SC + 2 ;", 'r', false, true);
  EXPECT_EQ(log.Last(), "There are no variables in this part of the equation");
  EXPECT_TRUE(viewer.headers.empty());
  Decompose("Equation E_s SC = z + 2 ;", 'r', false, true);
  EXPECT_EQ(st.ExprMemo[1], "Coefficient (All,xxi1,DecEq1) TempCoeff(xxi1) ;");
  EXPECT_EQ(st.ExprMemo[2], "Formula   TempCoeff(\"z\") = z + 2  ;") << kx::LinesText(st.ExprMemo);
  Decompose("Equation E_s SC = z + 2 ;", 'r', false, true);
  EXPECT_EQ(st.ExprMemo[0], "XSet DecEq2 (z) ;");
}

TEST_F(Dec, NamesOfTerms) {
  // A name over 12 characters is cut to 9 before the number is added. One of exactly 12 is
  // returned as it is, without a number.
  EXPECT_EQ(kx::TruncateVarName("abcdefghijklmn", 3), "abcdefghi3");
  EXPECT_EQ(kx::TruncateVarName("abcdefghijkl", 3), "abcdefghijkl");
  Decompose("Equation E_t SC = 1 + 2 + z + (z * SC) - (z + 1) + 3 ;", 'r', true, false);
  ASSERT_FALSE(st.ExprMemo.empty()) << log.Last();
  // Terms without a name to borrow are called expn and numbered from the second on. A bracketed
  // term is named after the first variable in it, so both brackets become numbered forms of z.
  EXPECT_EQ(st.ExprMemo[0], "XSet IntDec1 (expn, expn1, z, e1_z, e2_z, expn2) ;");
  // Each piece carries its sign: z * SC is 4*3 = 12, and - (z + 1) is -5.
  EXPECT_EQ(Values("R001"), (std::vector<float>{1, 2, 4, 12, -5, 3})) << kx::LinesText(st.ExprMemo);
  // Clashing numbered names stay within 12 characters.
  st.WrapLines = {"abcdefghijkl", "abcdefghijk1", "abcdefghijk2", "abcdefghijk3",
                  "abcdefghijk4", "abcdefghijk5", "abcdefghijk6", "abcdefghijk7",
                  "abcdefghijk8", "abcdefghijk9"};
  eng.Pass2Tokens[1] = kx::TPass2Token{};
  eng.Pass2Tokens[1].TokenType = "rv";
  eng.Pass2Tokens[1].CVName = "ABCDEFGHIJKLMNOP";
  // The 16-letter name is cut to 12 and clashes with the first entry, as case does not count. The
  // numbers 1 to 9 are taken too, so 10 is used, and the stem loses one more letter to stay within
  // 12.
  EXPECT_EQ(st.FindTermToggleName(11, 1, 1), "ABCDEFGHIJ10");
}

// In a product update the right side holds percentage changes, so each factor x becomes [1 + x /
// 100]. Three elements are shown for each value: before, after and the difference.
TEST_F(Dec, UpdateValues) {
  st.ExprMemo = {"Update (all,c,COM) P(c) = x(c) * z ;"};
  eng.FromQuillet = true;
  eng.StatementInfo = "ud";
  eng.ShowUpdValues = true;
  st.UpdKind = 'p';
  st.UpdTogglePos = 'l';
  eng.SelStartPos = 1;
  eng.SelEndPos = 1;
  // The hand-over sets these after resetting.
  eng.FromQuillet = true;
  st.StartParse(true, true);
  EXPECT_EQ(st.ExprMemo, (std::vector<std::string>{
                             "Xset UpdVal (PreSim,Updated,Changes) ;",
                             "Coefficient (all,c,COM) (All,xxi1,UpdVal) TempCoeff(c,xxi1) ;",
                             "Formula (all,c,COM)   TempCoeff(c,\"PreSim\") =",
                             "  P(c) ;",
                             "Formula (all,c,COM)   TempCoeff(c,\"Updated\") =",
                             "  P(c) *",
                             " [1 + x(c) / 100] * [1 + z / 100]  ;",
                             "Formula (all,c,COM)   TempCoeff(c,\"Changes\") =",
                             "  P(c) * [{",
                             " [1 + x(c) / 100] * [1 + z / 100]  } -1 ] ;",
                             "Write ;"}));
  // x is 1.5 and 2.5 and z is 4, all in per cent, which gives the factors 1.015, 1.025 and 1.04 on
  // the starting values 2.0 and 0.5.
  const float u1 = 2.0f * 1.015f * 1.04f, u2 = 0.5f * 1.025f * 1.04f;
  const std::vector<float> v = Values("R001");
  ASSERT_EQ(v.size(), 6u) << log.Last();
  // COM runs fastest, so places 0 and 1 hold the old values, 2 and 3 the updated ones and 4 and 5
  // the changes.
  EXPECT_FLOAT_EQ(v[2], u1);
  EXPECT_FLOAT_EQ(v[3], u2);
  EXPECT_NEAR(v[4], 2.0f * (1.015f * 1.04f - 1), 1e-5);
  // A second request writes no Xset line; a function stops a product update.
  st.ExprMemo = {"Update (all,c,COM) P(c) = ABS(x(c)) ;"};
  st.UpdKind = 'p';
  eng.FromQuillet = true;
  eng.StatementInfo = "ud";
  eng.ShowUpdValues = true;
  st.StartParse(true, true);
  bool shown = false;
  // Looks through the whole log, because other boxes may follow the one that is wanted.
  for (const auto& m : log.msgs) shown = shown || m.text == "Internal error - Unexpected token for product update";
  EXPECT_TRUE(shown) << log.Last() << kx::LinesText(st.ExprMemo);
  EXPECT_EQ(st.ExprMemo[0], "Coefficient (all,c,COM) (All,xxi1,UpdVal) TempCoeff(c,xxi1) ;");
}

}  // namespace

namespace {

// Fixture for toggles with a scripted name dialog. Each dialog uses up the next answer, and when
// none is left it counts as cancelled, so a test must supply one answer for each dialog it wants
// accepted.
struct Tog : Sel {
  std::vector<std::function<bool(kx::TToggleAsk&)>> answers;
  std::vector<kx::TToggleAsk> asked;
  void SetUp() override {
    // The base set-up comes first, since it builds the model and the engine that the toggles work
    // on.
    Sel::SetUp();
    st.ToggleDialog = [this](kx::TToggleAsk& a) {
      // Keeps a copy from before the answer changes it, so asked shows what the dialog proposed
      // and not what was typed.
      asked.push_back(a);
      if (answers.empty()) return false;
      auto f = answers.front();
      answers.erase(answers.begin());
      return f(a);
    };
  }
  static std::function<bool(kx::TToggleAsk&)> Keep() {
    return [](kx::TToggleAsk&) { return true; };
  }
  static std::function<bool(kx::TToggleAsk&)> Type(const std::string& name) {
    return [name](kx::TToggleAsk& a) {
      a.Name = name;
      return true;
    };
  }
  void Toggle(const std::string& text, const std::string& sel) {
    // StartToggle opens the group if need be and has to succeed before the selection is handed
    // over, otherwise the selection would be evaluated as an ordinary one.
    ASSERT_TRUE(st.StartToggle());
    Hand("fm", text, sel, sel.size());
  }
};

const char* const kF1 = "Formula (all,c,COM)(all,r,REG) V(c,r) = P(c) * y(c,r) + SC ;";
// The same two quantifiers in the other order. The order does not count when toggles are compared,
// and the program is written in that of the first toggle.
const char* const kF2 = "Formula (all,r,REG)(all,c,COM) V(c,r) = 2 * V(c,r) ;";

TEST_F(Tog, GroupWritesOneProgram) {
  // The first two answers accept the proposed toggle names. The third meets the dialog that ends
  // the group, where the highest position is 3: two quantifiers and the toggle's own index.
  answers = {Keep(), Keep(), [](kx::TToggleAsk& a) {
               EXPECT_TRUE(a.EndOfGroup);
               EXPECT_EQ(a.Name, "TogSet1");
               EXPECT_EQ(a.CoeffName, "TempCoeff");
               EXPECT_EQ(a.IndexName, "itog1");
               EXPECT_EQ(a.ArgPosMax, 3);
               a.IndexName = "itog";
               a.ArgPos = 2;
               return true;
             }};
  Toggle(kF1, "P(c) * y(c,r)");
  // An evaluation in between leaves the group's lines alone.
  Run({"z ;"});
  // The semicolon in the search text matters. V(c,r) alone would be found first on the left side,
  // where it is followed by "=".
  Toggle(kF2, "V(c,r) ;");
  EXPECT_EQ(st.ToggleCount, 2);
  EXPECT_EQ(st.Toggles[2].Name, "tog2");
  // The two headers come from z. Toggles only collect text, and nothing is evaluated until the
  // group ends.
  EXPECT_EQ(viewer.headers.size(), 2u);
  st.EndToggleGroup();
  EXPECT_EQ(st.ExprMemo, (std::vector<std::string>{
                             "XSet TogSet1", "  (tog1,tog2) ;",
                             "Coefficient (All,c,COM)(All,itog,TogSet1)(All,r,REG)",
                             "   TempCoeff(c,itog,r) ;", "Formula (All,c,COM)(All,r,REG)",
                             "   TempCoeff(c,\"tog1\",r) =", " P(c) * y(c,r) ;",
                             "Formula (All,c,COM)(All,r,REG)", "   TempCoeff(c,\"tog2\",r) =",
                             " V(c,r) ;", "Write ;"}));
  // Position 2 puts the toggle between c and r. So for usa come tog1's 2 and 1, then tog2's 10 and
  // 20, and eu and row follow in the same way.
  EXPECT_EQ(Values("R002"), (std::vector<float>{2, 1, 10, 20, 6, 2, 30, 40, 10, 3, 50, 60}))
      << log.Last();
  EXPECT_FALSE(st.ToggleGroupActive);
}

// A refused name is asked for again, each time with a usable proposal: the first of two words, the
// first 12 letters of a longer name, or the standard name after a clash. Five answers thus serve
// two toggles. Clashes are found without regard to case.
TEST_F(Tog, NamesChecked) {
  answers = {Type("my tog"), Type("abcdefghijklm"), Keep(), Type("ABCDEFGHIJKL"), Keep()};
  Toggle(kF1, "P(c)");
  ASSERT_GE(asked.size(), 3u);
  EXPECT_EQ(asked[1].Name, "my");
  EXPECT_EQ(asked[2].Name, "abcdefghijkl");
  EXPECT_EQ(st.Toggles[1].Name, "abcdefghijkl");
  Toggle(kF1, "y(c,r)");
  EXPECT_EQ(asked.back().Name, "tog2");
  EXPECT_EQ(st.Toggles[2].Name, "tog2");
  std::vector<std::string> texts;
  for (const auto& m : log.msgs) texts.push_back(m.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "The Toggle Name \"my tog\" consists of two or more words.\r\nOnly one word is allowed."),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "The Toggle Name abcdefghijklm is too long.\r\nMaximum length is 12."),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "This name ABCDEFGHIJKL is the same as for a previous toggle."),
            texts.end());
}

TEST_F(Tog, EnclosingSumCountsAsAQuantifier) {
  answers = {Keep(), Keep()};
  // Inside SUM(r,...) the first toggle runs over c and r, as the second does.
  Toggle("Formula (all,c,COM) P(c) = SUM(r,REG, y(c,r)) ;", "y(c,r)");
  ASSERT_EQ(st.ToggleCount, 1) << log.Last();
  // ASSERT keeps the next line from reading a second quantifier that is not there.
  ASSERT_EQ(st.FirstToggleQuants.size(), 2u);
  EXPECT_EQ(st.FirstToggleQuants[1].Name, "r");
  Toggle(kF1, "y(c,r)");
  EXPECT_EQ(st.ToggleCount, 2) << log.Last();
}

TEST_F(Tog, OtherQuantifiersRefusedAndCancels) {
  answers = {Keep()};
  Toggle(kF1, "P(c)");
  Toggle("Formula (all,c,COM) P(c) = x(c) ;", "x(c)");
  // P(c) uses only c, yet the first toggle keeps both quantifiers of its formula. The second
  // formula has c alone, so its toggle cannot share one coefficient with the first and is left
  // out, while the group itself goes on.
  EXPECT_EQ(st.ToggleCount, 1);
  EXPECT_EQ(log.Last(), "This toggle not included because of the errors reported.\r\n[Number of toggles so far is:1.]");
  bool shown = false;
  for (const auto& m : log.msgs)
    shown = shown || m.text == "The All quantifiers for this toggle are:\r\n(All,c,COM)\r\n"
                               "This is different from the other toggles whose quantifiers are:\r\n"
                               "(All,c,COM)(All,r,REG)";
  EXPECT_TRUE(shown);
  // Cancelling the end dialog drops the group.
  st.EndToggleGroup();
  EXPECT_FALSE(st.ToggleGroupActive);
  EXPECT_EQ(st.ToggleCount, 0);
  EXPECT_TRUE(st.ToggleLines.empty());
  // Cancelling the name of the only toggle ends the group.
  Toggle(kF1, "P(c)");
  EXPECT_FALSE(st.ToggleGroupActive);
  EXPECT_EQ(st.ToggleCount, 0);
  // A 21st toggle is refused.
  st.ToggleGroupActive = true;
  // Sets the count to its limit directly rather than adding that many toggles, so only the check
  // in StartToggle is reached.
  st.ToggleCount = kx::MaxToggles;
  EXPECT_FALSE(st.StartToggle());
}

}  // namespace

namespace {

// Errors in set statements take the same road as arithmetic ones in batch mode: one fatal message,
// no box, and the z behind it is not run.
TEST_F(Stmts, BatchFailuresAreFatal) {
  eng.BatchMode = true;
  Run({"XSET com (a) ;", "z ;"});
  ASSERT_EQ(fatals.size(), 1u);
  EXPECT_EQ(fatals[0], "User Error during processing XSET statement : This set has already been defined");
  EXPECT_TRUE(viewer.headers.empty());
  EXPECT_TRUE(log.msgs.empty());
}

}  // namespace

}  // namespace KX_TEST_FILE
