/*
 * Checks the path from an editor selection to what the analysis window receives, without opening a
 * window. A character offset and length become a TSelectionInfo set against the statement index.
 * ComputePopup turns that into visible, enabled and captioned menu items, PopupHandOver maps a
 * chosen item to a command, and StatementHandOver joins selection, statement and command into one
 * record or refuses with a message. The fixture keeps text, index and line table in step, and the
 * later plain tests feed the popup and mode functions hand-made input instead.
 */
#include "editor/handover.h"

#include <gtest/gtest.h>

#include "foundations/msgsink.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TStatementEntry E(int sl, int sc, int el, int ec, const char* kind, const char* n1,
                  const char* n2 = "", bool start = true) {
  TStatementEntry e;
  e.StartLine = sl;
  e.StartCol = sc;
  e.EndLine = el;
  e.EndCol = ec;
  e.Kind = kind;
  e.Name1 = n1;
  e.Name2 = n2;
  e.StatementStart = start;
  return e;
}

// Each line start counts one extra character for the line break of the line before. The fixture's
// four lines are 19, 9, 19 and 14 long, so they start at offsets 0, 20, 30 and 50.
TMemoText Text(const std::vector<std::string>& lines) {
  TMemoText t;
  int32_t off = 0;
  for (const auto& l : lines) {
    t.Lines.push_back(l);
    t.LineStarts.push_back(off);
    off += static_cast<int32_t>(l.size()) + 1;
  }
  return t;
}

// Every test gets a fresh copy of the four-line text with its index and line table, so a test may
// alter idx without affecting the others.
class HandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    // 1: Formula x = a + b ;   2: ! comment   3: Equation e1 y = c ;  4: Update a = b ;
    text = Text({"Formula x = a + b ;", "! comment", "Equation e1 y = c ;", "Update a = b ;"});
    Add(E(1, 1, 1, 20, "fm", "x"));
    Add(E(3, 1, 3, 20, "eq", "e1"));
    Add(E(4, 1, 4, 15, "ud", "a", "up"));
    std::string err;
    // Comes after the three Add calls because the table is built from the finished index and its
    // count. It is not rebuilt later, so a test that swaps an entry has to keep the line range the
    // table was built for.
    BuildLineToStatementTable(4, idx.StatementCount, idx, err, table);
  }
  // Keeps the count in step with the list. Slot 0 is already taken before the first Add, so the
  // formula, equation and update are entries 1, 2 and 3, as the tests index them.
  void Add(TStatementEntry e) {
    idx.Statements.push_back(e);
    ++idx.StatementCount;
  }
  int32_t Off(int line, int col) const { return text.LineStarts[static_cast<std::size_t>(line - 1)] + col - 1; }
  // A failed lookup marks the test as failed but does not stop it, so the caller still gets an s
  // to work with.
  TSelectionInfo Select(int line, int col, int len) {
    TSelectionInfo s;
    std::string err;
    EXPECT_TRUE(SelectionAndStatements(text, Off(line, col), len, idx.StatementCount, idx, table, err, s)) << err;
    return s;
  }
  // Stands for a right click on a page of kind 0 with a usable selection. The index goes in by
  // address, so changes a test made to idx beforehand are seen.
  TPopupState Popup(const TSelectionInfo& s, bool toggles = false) {
    TPopupInput in;
    in.TabsVisible = true;
    in.ActiveKind = 0;
    in.SelectionOk = true;
    in.Sel = s;
    in.Index = &idx;
    in.ToggleGroupActive = toggles;
    return ComputePopup(in);
  }
  // The numbers come out in ascending item order, so an expected list must be written in that
  // order too.
  std::vector<int> Shown(const TPopupState& p) {
    std::vector<int> v;
    for (int i = 0; i < kNumPopupItems; ++i)
      if (p.Visible[static_cast<std::size_t>(i)]) v.push_back(i);
    return v;
  }
  TMemoText text;
  TStatementIndex idx;
  TLineTable table;
};

TEST_F(HandOver, SelectionPositionsAndRelations) {
  TSelectionInfo s = Select(1, 13, 5);  // "a + b"
  EXPECT_EQ(s.SelStartLine, 1);
  EXPECT_EQ(s.SelStartCol, 13);
  EXPECT_EQ(s.SelEndCol, 17);
  EXPECT_TRUE(s.InsideOneStatement);
  EXPECT_FALSE(s.SelectionBlank);
  s = Select(2, 3, 0);  // caret in the comment between two statements
  EXPECT_EQ(s.StartRelation, 'b');
  EXPECT_FALSE(s.InsideOneStatement);
  EXPECT_EQ(Shown(Popup(s)), (std::vector<int>{piBringAnalyseToFront1, piPopupHelp1}));
  s = Select(1, 15, 30);  // runs into the equation on line 3
  EXPECT_EQ(s.SelEndLine, 3);
  EXPECT_EQ(s.SelEndCol, 14);
  EXPECT_FALSE(s.InsideOneStatement);
}

TEST_F(HandOver, FormulaPopupBlankAndToggleGroup) {
  TPopupState p = Popup(Select(1, 12, 1));  // a blank
  EXPECT_EQ(Shown(p), (std::vector<int>{piCopyToAnalyse1, piDecomposeFm1, piDecomposeFm2,
                                        piDecomposeSelectedExpressionInFM1, piBringAnalyseToFront1,
                                        piPopupHelp1}));
  EXPECT_EQ(p.Caption[piDecomposeFm2], "Decompose RHS of this Fomrula (toggle last)");
  // Column 13 is the letter a, so Evaluate is offered, unlike on the blank at column 12. With a
  // toggle group open, decomposing stays in the menu but is disabled.
  p = Popup(Select(1, 13, 1), true);
  EXPECT_TRUE(p.Visible[piEvaluate1]);
  EXPECT_EQ(p.Caption[piStartToggleGroup1], "Specify the Next Toggle");
  EXPECT_TRUE(p.Visible[piEndToggleGroup1] && p.Visible[piCancelToggleGroup1]);
  EXPECT_FALSE(p.Visible[piCopyToAnalyse1]);
  EXPECT_FALSE(p.Enabled[piDecomposeFm1]);
  EXPECT_TRUE(p.Enabled[piStartToggleGroup1] && p.Enabled[piPopupHelp1]);
  p = Popup(Select(1, 13, 1));
  EXPECT_EQ(p.Caption[piStartToggleGroup1], "Start a Group of Toggles");
  EXPECT_FALSE(p.Visible[piEndToggleGroup1]);
}

TEST_F(HandOver, EquationAndUpdateItemsAndCommands) {
  TPopupState p = Popup(Select(3, 16, 1));
  EXPECT_TRUE(p.Visible[piDecomposeEq1] && p.Visible[piDecomposeSelectedExpressionInEQ1]);
  EXPECT_EQ(p.EqName, "e1");
  // The Linked flag alone brings in the linear-equation items for the same selection.
  idx.Statements[2].Linked = true;
  p = Popup(Select(3, 16, 1));
  EXPECT_TRUE(p.Visible[piCopyLinEqToAnalyse1] && p.Visible[piDecomposeLinEq0]);
  EXPECT_EQ(p.LinEqName, "e1");
  p = Popup(Select(4, 8, 1));
  EXPECT_TRUE(p.Visible[piEvaluateCoefficient1]);
  EXPECT_TRUE(p.Visible[piShowUpdatedValues1] && p.Visible[piShowUpdatedValues2]);
  EXPECT_FALSE(p.Visible[piShowJustTheseValues1]);
  // The last letter of Name2 "up" is added to "Uf". A one-letter Name2 adds nothing, "Es e1"
  // passes through unchanged, and the unknown "X" gives an empty command.
  EXPECT_EQ(HandOverCommand("Uf", idx[3]), "Ufp");
  TStatementEntry shortName = idx[3];
  shortName.Name2 = "u";
  EXPECT_EQ(HandOverCommand("Ul", shortName), "Ul");
  EXPECT_EQ(HandOverCommand("Es e1", idx[3]), "Es e1");
  EXPECT_EQ(HandOverCommand("X", idx[3]), "");
  EXPECT_EQ(StatementInfoText(idx[3]), "udup");
}

TEST_F(HandOver, VariableKindsAndPostSimModes) {
  TStatementEntry v = E(1, 1, 1, 20, "vc", "x", "lev_x");
  v.Linked = true;
  v.PostSim = true;
  // Replaces the formula at the same position, so the line table still leads to entry 1. The entry
  // after it shares that position but is not a statement start.
  idx.Statements[1] = v;
  idx.Statements[2] = E(1, 1, 1, 20, "cs", "c_x", "", false);
  TPopupInput in;
  TPopupState p = Popup(Select(1, 3, 1));
  EXPECT_TRUE(p.Visible[piEvaluateAssociatedLinearVariable1] &&
              p.Visible[piEvaluateAssociatedCoefficient1] && p.Visible[piEvaluateLevelsResults1]);
  EXPECT_EQ(p.LinearName, "x");
  EXPECT_EQ(p.LevelsName, "lev_x");
  EXPECT_TRUE(p.PostSim);
  // "post" and "pre" override the statement's own flag: entry 3 was not marked PostSim yet gives
  // true, and v is marked yet gives false.
  EXPECT_TRUE(PostSimFor("post", idx[3]));
  EXPECT_FALSE(PostSimFor("pre", v));
  EXPECT_FALSE(PostSimFor("veldo", idx[3]));
}

// What the analysis window is handed: the statement and the selection as
// set against the index, with the command and the values' mode; refused,
// with the reason, without translator information or outside one statement.
TEST_F(HandOver, StatementsHandedOverAndRefusals) {
  std::vector<MsgRequest> msgs;
  // Catches the messages in a list so that the test can count them and compare their text.
  ScopedMessageSink sink{[&](const MsgRequest& r) { msgs.push_back(r); }};
  const TSelectionInfo inEquation = Select(3, 16, 3);
  TStatementHandOver h;
  ASSERT_TRUE(StatementHandOver(true, inEquation, idx, "veldo", "Es e1", h));
  EXPECT_EQ((std::vector<int32_t>{h.StartLine, h.EndLine, h.StartCol, h.EndCol}), (std::vector<int32_t>{3, 3, 1, 20}));
  EXPECT_EQ((std::vector<int32_t>{h.SelStartLine, h.SelEndLine, h.SelStartCol, h.SelEndCol}),
            (std::vector<int32_t>{3, 3, 16, 18}));
  EXPECT_EQ(h.Info, "eq");
  EXPECT_EQ(h.Command, "Es e1");
  EXPECT_FALSE(h.PostSim);
  // The same h is filled again, so the command and mode checked next must come from this call.
  // "Uf" becomes "Ufp" here, which shows that the suffix is added during the hand-over.
  ASSERT_TRUE(StatementHandOver(true, Select(4, 8, 1), idx, "post", "Uf", h));
  EXPECT_EQ(h.Command, "Ufp");
  EXPECT_TRUE(h.PostSim);
  EXPECT_TRUE(msgs.empty());

  TSelectionInfo stale = inEquation;
  stale.Valid = false;
  // The first row pairs a good selection with missing translator information, so only that can
  // cause its refusal. The other rows have the information and fail on the selection.
  const struct {
    bool info;
    TSelectionInfo sel;
    const char* told;
  } refused[] = {
      {false, inEquation, "First run Check"},
      {true, stale, "Error"},
      {true, Select(2, 3, 0), "Error"},     // between two statements
      {true, Select(1, 15, 30), "Error"},  // across two
  };
  for (const auto& r : refused) {
    // Cleared each round, so a size of 1 means exactly one message per refusal.
    msgs.clear();
    EXPECT_FALSE(StatementHandOver(r.info, r.sel, idx, "veldo", "", h)) << r.told;
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].text, r.told);
  }
}

TEST(Popup, OtherPagesOfferClosePageOnly) {
  TPopupInput in;
  in.TabsVisible = true;
  // No selection or index is supplied, so the menu for this page kind has to be made up without
  // them.
  in.ActiveKind = 5;
  TPopupState p = ComputePopup(in);
  EXPECT_TRUE(p.Visible[piClosePage]);
  EXPECT_TRUE(p.Visible[piBringAnalyseToFront1]);
  EXPECT_FALSE(p.Visible[piCopyToAnalyse1]);
}

// What each context-menu item hands over with the statement; the others
// hand over nothing.
TEST(HandOverPopup, EachItemsEvaluationToggleAndCommand) {
  TPopupState p;
  // Set by hand to show that the equation commands take their name from the popup state: "Es " and
  // "E_X" give "Es E_X".
  p.EqName = "E_X";
  const struct {
    TPopupItem item;
    const char* expected;  // evaluate|toggle|command, or "none"
  } cases[] = {
      {piEvaluate1, "1|0|"},
      {piCopyToAnalyse1, "0|0|"},
      {piShowJustTheseValues1, "1|0|"},
      {piShowUpdatedValues1, "1|0|Uf"},
      {piShowUpdatedValues2, "1|0|Ul"},
      {piDecomposeEq1, "1|0|E E_X"},
      {piDecomposeSelectedExpressionInEQ1, "1|0|Es E_X"},
      {piDecomposeFm1, "1|0|Ff"},
      {piDecomposeFm2, "1|0|Fl"},
      {piDecomposeSelectedExpressionInFM1, "1|0|Ffs"},
      {piDecomposeLinEq0, "1|0|e E_X"},
      {piStartToggleGroup1, "1|1|"},
      {piEvaluateVariable1, "none"},
      {piEvaluateLevelsResults1, "none"},
      {piCopyLinEqToAnalyse1, "none"},
      {piShowComplementarity1, "none"},
      {piEndToggleGroup1, "none"},
      {piCancelToggleGroup1, "none"},
      {piBringAnalyseToFront1, "none"},
      {piPopupHelp1, "none"},
      {piClosePage, "none"},
  };
  for (const auto& c : cases) {
    TPopupHandOver h;
    // Starts with a stale command so that an item handing over nothing must also clear it. If the
    // text survived, the result would read "dirty" instead of "none".
    h.Command = "left over";
    const bool hands = PopupHandOver(c.item, p, h);
    const std::string got = hands ? std::to_string(h.Evaluate) + "|" + std::to_string(h.ToggleGroup) + "|" + h.Command
                                  : (h.Command.empty() ? "none" : "dirty");
    EXPECT_EQ(got, c.expected) << c.item;
  }
}

// Without an analysis window the item that brings it to the front is shown
// but disabled, whichever way the menu is made up.
TEST(HandOverPopup, BringToFrontNeedsTheAnalysisWindow) {
  const struct {
    bool tabs;
    int32_t kind;
    bool selectionOk, toggleGroup;
  } cases[] = {{false, -1, false, false}, {true, 0, true, false}, {true, 3, false, false}, {true, 0, true, true}};
  for (const auto& c : cases) {
    for (const bool has : {true, false}) {
      TPopupInput in;
      in.TabsVisible = c.tabs;
      in.ActiveKind = c.kind;
      in.SelectionOk = c.selectionOk;
      in.ToggleGroupActive = c.toggleGroup;
      in.HasAnalysis = has;
      const TPopupState p = ComputePopup(in);
      EXPECT_TRUE(p.Visible[piBringAnalyseToFront1]) << c.kind;
      // An open toggle group disables the item as well, so the last row expects false even when
      // the analysis window exists.
      EXPECT_EQ(p.Enabled[piBringAnalyseToFront1], has && !c.toggleGroup) << c.kind << has;
    }
  }
}

TEST(HandOverCoeffMode, ChecksAndMessages) {
  const struct {
    const char* mode;
    // The checks stand in the order pre, post, veldo. An empty mode is treated like "veldo".
    std::array<bool, 3> checks;
    const char* starts;
  } cases[] = {
      {"pre", {true, false, false}, "Will use pre-simulation values of Coefficients when evaluating expressions."},
      {"post", {false, true, false}, "Will use post-simulation values of Coefficients (if available) when"},
      {"veldo", {false, false, true}, "If the VELDO statement you select the expression from is a Postsim one,\n"},
      {"", {false, false, true}, "If the VELDO statement"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CoeffModeChecks(c.mode), c.checks) << c.mode;
    // rfind with position 0 can only match at the very start, so this compares a prefix and leaves
    // the rest of the message free.
    EXPECT_EQ(CoeffModeMessage(c.mode).rfind(c.starts, 0), 0u) << c.mode;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
