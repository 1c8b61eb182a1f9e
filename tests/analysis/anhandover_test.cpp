// Statements the analysis window writes for the editor's commands.
#include "analysis/anhandover.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

namespace {

using namespace kx;
using Lines = std::vector<std::string>;

TEST(AnHandover, CopiesAStatementFromItsStartColumn) {
  const Lines editor = {"x = 1; Formula (All,c,COM)", "  V(c) = A(c)", "   + B(c); ! next !"};
  // Statement from line 1 column 8 to line 3 column 12; selection "A(c)" on line 2.
  const TCopiedStatement s = CopyStatementFromEditor(editor, 1, 3, 8, 10, 2, 2, 10, 13);
  EXPECT_EQ(s.Memo, (Lines{"Formula (All,c,COM)", "  V(c) = A(c)", "   + B(c);"}));
  // Selection positions count from 1 in the memo's joined text, with two characters per line
  // break. The first line has 19 characters, so column 10 of the second is 19 + 2 + 10 = 31 and
  // the selection runs from 31 to 34.
  const std::string text = s.Memo[0] + "\r\n" + s.Memo[1] + "\r\n" + s.Memo[2];
  EXPECT_EQ(text.substr(s.SelStartPos - 1, s.SelEndPos - s.SelStartPos + 1), "A(c)");
  // A selection on the first line counts from the statement's start.
  const TCopiedStatement f = CopyStatementFromEditor(editor, 1, 3, 8, 10, 1, 1, 16, 18);
  // Seven characters before the statement are dropped, so columns 16 and 18 become 9 and 11.
  EXPECT_EQ(f.SelStartPos, 9);
  EXPECT_EQ(f.SelEndPos, 11);
  // One line: from the start column to the end column.
  EXPECT_EQ(CopyStatementFromEditor(editor, 1, 1, 1, 6, 1, 1, 1, 1).Memo, (Lines{"x = 1;"}));
}

TEST(AnHandover, Commands) {
  struct Case {
    std::string cmd;
    bool internal, upd, dec, sel, dialog;
    std::string eq;
    char togglePos, kind;
    bool toggleFirst;
  };
  // A command with an internal error still keeps the flags read before the fault was met: "Ul"
  // reports showing updated values and "Ffx" its toggle. A blank character stands for no toggle
  // position or kind.
  const std::vector<Case> cases = {
      {"Ufc", false, true, false, false, false, "", 'f', 'c', false},
      {"Ul", true, true, false, false, false, "", ' ', ' ', false},
      {"E E_xyz", false, false, true, false, true, "E_xyz", ' ', ' ', false},
      {"Es E_xyz", false, false, true, true, true, "E_xyz", ' ', ' ', false},
      {"e E_lin", false, false, true, false, true, "E_lin", ' ', ' ', false},
      {"Ff", false, false, true, false, false, "", ' ', ' ', true},
      {"Fls", false, false, true, true, false, "", ' ', ' ', false},
      {"F", true, false, true, false, false, "", ' ', ' ', false},
      {"Ffx", true, false, true, false, false, "", ' ', ' ', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    const TQuilletCommand q = ParseQuilletCommand(c.cmd);
    EXPECT_EQ(q.InternalError, c.internal);
    EXPECT_EQ(q.ShowUpdValues, c.upd);
    EXPECT_EQ(q.DecomposingEq, c.dec);
    EXPECT_EQ(q.DecomposeSelection, c.sel);
    EXPECT_EQ(q.NeedsDecDialog, c.dialog);
    EXPECT_EQ(q.EquationName, c.eq);
    EXPECT_EQ(q.UpdTogglePos, c.togglePos);
    EXPECT_EQ(q.UpdKind, c.kind);
    EXPECT_EQ(q.DecToggleFirst, c.toggleFirst);
  }
  EXPECT_EQ(DecompositionLongName("E_xyz", 'r', true, true), "E_xyz (Dec:RiF)");
  EXPECT_EQ(DecompositionLongName("E_a", 'a', false, false), "E_a (Dec:AcL)");
}

TEST(AnHandover, CoefficientOrVariable) {
  // A line is ended once it passes 40 characters.
  EXPECT_EQ(EvaluateCoeffVarLines("qo", {"COMMODITIES", "ALLREGIONS", "SOURCES", "SOURCES"}, false),
            (Lines{"(All,i1,COMMODITIES)(All,i2,ALLREGIONS)(All,i3,SOURCES)", " (All,i4,SOURCES)",
                   " qo(i1,i2,i3,i4) ;"}));
  EXPECT_EQ(EvaluateCoeffVarLines("A", {"A", "B", "C"}, false),
            (Lines{"(All,i1,A)(All,i2,B)(All,i3,C)", " A(i1,i2,i3) ;"}));
  // Without argument sets there is no quantifier line and no bracket after the name; the last
  // argument wraps the statement in a Postsim block.
  EXPECT_EQ(EvaluateCoeffVarLines("Y", {}, true),
            (Lines{"Postsim (Begin) ;", " Y ;", "Postsim (End) ;"}));
}

TEST(AnHandover, LevelsResults) {
  TLevelsRequest r;
  r.VarName = "p_x";
  r.ArgSets = {"COM"};
  r.VarType = 'p';
  r.Levels = "100";
  r.LevelsIsNumber = true;
  r.SetName = "LevSet";
  r.DeclareSet = true;
  // Each element of the level set gets its own formula. With p_x = 5 and a level of 100, PostLev
  // is 100 * 1.05 = 105 and Changes is 100 * 0.05 = 5.
  EXPECT_EQ(LevelsResultsLines(r),
            (Lines{"Xset LevSet (Linear,OrigLev,PostLev,Changes) ;",
                   "Coefficient (All,xxi1,LevSet)", "(All,i1,COM)", "  TempCoeff(xxi1,i1) ;",
                   "Formula", "(All,i1,COM)", " TempCoeff(\"Linear\",i1) = ", " p_x(i1) ;",
                   "Formula", "(All,i1,COM)", " TempCoeff(\"OrigLev\",i1) = ", "   100 ;",
                   "Formula", "(All,i1,COM)", " TempCoeff(\"PostLev\",i1) = ", "   100",
                   "  * [1 + p_x(i1)/100 ] ;",
                   "Formula", "(All,i1,COM)", " TempCoeff(\"Changes\",i1) = ", "   100",
                   "  * [ p_x(i1)/100 ] ;", "Write ;"}));
  // DeclareSet is not set here, so the output opens with the Coefficient statement, and with no
  // argument sets TempCoeff has the level set as its sole index.
  TLevelsRequest c;
  c.VarName = "d_t";
  c.VarType = 'c';
  c.Levels = "T";
  c.ToggleFirst = false;
  c.SetName = "LevSetChVar";
  const Lines l = LevelsResultsLines(c);
  EXPECT_EQ(l[0], "Coefficient");
  EXPECT_EQ(l[1], "(All,xxi1,LevSetChVar) TempCoeff(xxi1) ;");
  EXPECT_EQ(l[3], " TempCoeff(\"Linear\") = ");
  // A change is turned into a percentage by dividing by the level, so a zero level needs cases of
  // its own: no change gives 0, any other gives 10000000000. With T = 50 and d_t = 5 the first
  // case gives 10.
  const Lines tail(l.end() - 7, l.end());
  EXPECT_EQ(tail, (Lines{" TempCoeff(\"PercentChng\") = ", "      IF[ T NE 0,",
                         "           100*d_t/T] +", "      IF[ T = 0,",
                         "          IF{ d_t = 0, 0} +", "          IF{ d_t <> 0, 10000000000.0} ] ;",
                         "Write ;"}));
  EXPECT_EQ(ComplementarityLines("C_q"), (Lines{"Complementarity C_q ;"}));
}

TEST(AnHandover, LinearisedEquationFromTheInformationFile) {
  kx::testutil::TempFolder dir;
  const std::string inf = kx::testutil::WriteAll(
      dir.File("m.inf"),
      "       !  EQUATION(LINEAR) E_a\n"
      "          (All,c,COM) x(c) = y(c) !\n"
      "\n"
      "    ! end of E_a\n"
      "       !  EQUATION(LINEAR) E_b\n"
      "          " + std::string(300, 'z') + "\n"
      "    ! end of E_b\n"
      "last line\n");
  Lines memo;
  std::string err;
  ASSERT_TRUE(LinEqToAnalyse(inf, "E_a", memo, err)) << err;
  // The heading loses its "!" and indent, and the closing "!" becomes a blank, which leaves two at
  // the end of the line. The empty line is kept; the "! end of" line is not.
  EXPECT_EQ(memo, (Lines{"EQUATION(LINEAR) E_a", "(All,c,COM) x(c) = y(c)  ", ""}));
  // Long lines are read whole.
  ASSERT_TRUE(LinEqToAnalyse(inf, "E_b", memo, err));
  // The memo held three lines from E_a, so a size of two also shows that each call replaces its
  // content.
  ASSERT_EQ(memo.size(), 2u);
  EXPECT_EQ(memo[1], std::string(300, 'z'));
  EXPECT_FALSE(LinEqToAnalyse(inf, "E_c", memo, err));
  EXPECT_EQ(err, "Did not find this equation");
}

}  // namespace

}  // namespace KX_TEST_FILE
