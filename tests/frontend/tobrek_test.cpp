/*
 * Takes the two-value calculator from an empty state to displayed text. The grid is set up first,
 * then the rules, then two variables are given values, the rules are applied and the results are
 * copied to the cells read as text. The tests check the eight variables, the formulas, the order
 * in which rules fire and what a typed cell accepts. Each test builds its own state, while the
 * decimal separator is shared between them.
 */
#include "frontend/tobrek.h"

#include <gtest/gtest.h>

#include "hardata/commapnt.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// A failed rule setup is reported with its message, but the state is still returned, so the
// caller's own checks run as well.
TCalcState Ready() {
  TCalcState c;
  SetUpCalcGrid(c);
  std::string err;
  EXPECT_TRUE(SetUpRules(c, err)) << err;
  return c;
}

// Variables count from 1, so element 0 of the result is variable 1, iR.
std::vector<std::string> Cells(const TCalcState& c) {
  std::vector<std::string> v;
  for (int k = 1; k <= kCalcVars; ++k) v.push_back(CalcCellText(c, k));
  return v;
}

TEST(Tobrek, GridNamesRowsAndColumns) {
  TCalcState c;
  SetUpCalcGrid(c);
  // The empty name fills slot 0, which no variable has; 0 is also the answer for an unknown name.
  const char* names[] = {"", "iR", "iP", "fR", "fP", "dR", "dP", "pR", "pP"};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(c.Vars[k].Name, names[k]);
  // Two variables share a row: number 6 is row 3, column 2, as (3-1)*2+2 = 6.
  EXPECT_EQ(c.Vars[6].Row, 3);
  EXPECT_EQ(c.Vars[6].Col, 2);
  EXPECT_EQ(c.VarAt[4][1], 7);
  EXPECT_EQ(CalcVarNumber(c, "pP"), 8);
  EXPECT_EQ(CalcVarNumber(c, "xx"), 0);
}

TEST(Tobrek, AddRuleChecks) {
  TCalcState c;
  SetUpCalcGrid(c);
  struct Case {
    const char* target;
    const char* formula;
    const char* err;
  };
  const Case cases[] = {
      {"xR", "iR+1", "\"xR\" is not a var name[AddRule]"},
      {"iR", "iR+dR", "iR appears on both LHS and RHS[AddRule]"},
      {"iR", "100", "Expected either 1 or 2 RHS vars[AddRule]"},
      {"iR", "fR+dR+pR", "Expected either 1 or 2 RHS vars[AddRule]"},
  };
  for (const Case& k : cases) {
    std::string err;
    EXPECT_FALSE(AddRule(c, k.target, k.formula, "", err));
    EXPECT_EQ(err, k.err);
  }
  // A refused rule leaves nothing behind in the table.
  EXPECT_TRUE(c.Rules.empty());
  std::string err;
  ASSERT_TRUE(AddRule(c, "pR", "100*dR/iR", "iR", err));
  // Uses is indexed by variable number: the formula reads dR (5) and iR (1), not fR (3).
  EXPECT_TRUE(c.Rules[0].Uses[5] && c.Rules[0].Uses[1]);
  EXPECT_FALSE(c.Rules[0].Uses[3]);
  // The table empties before the first rule.
  ASSERT_TRUE(SetUpRules(c, err));
  // The count is 25 and not 26, because the pR rule added above is gone. Rules[24] is the one that
  // Steps calls 25.
  EXPECT_EQ(c.Rules.size(), 25u);
  EXPECT_EQ(c.Rules[24].Formula, "pR/(pR-pP)");
  EXPECT_EQ(c.Rules[24].Condition, "(pR-pP)");
}

TEST(Tobrek, DerivesFromAnyTwoGivenValues) {
  struct Case {
    int first, second;
    float v1, v2;
    std::vector<std::string> cells;  // iR iP fR fP dR dP pR pP
    std::vector<int> steps;
  };
  // The third case starts from pR=50 and pP=10: rule 25 gives iP = 50/(50-10) = 1.25, rule 1 then
  // iR = 25, and the rest follows from these.
  const Case cases[] = {
      {1, 3, 10, 15, {"10.00", "1.10", "15.00", "1.15", "5.00", "0.05", "50.00", "4.55"},
       {2, 4, 5, 8, 11, 14}},
      // A zero initial rate: no percent change of the rate.
      {1, 3, 0, 5, {"0.00", "1.00", "5.00", "1.05", "5.00", "0.05", "Undefined", "5.00"},
       {2, 4, 5, 11, 14}},
      {7, 8, 50, 10, {"25.00", "1.25", "37.50", "1.38", "12.50", "0.12", "50.00", "10.00"},
       {25, 1, 9, 12, 14, 18}},
      // Equal percent changes: rule 25 does not apply, nothing else can.
      {7, 8, 20, 20,
       {"Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "20.00", "20.00"},
       {}},
      {6, 2, 0.05f, 1.1f, {"10.00", "1.10", "15.00", "1.15", "5.00", "0.05", "50.00", "4.55"},
       {1, 15, 20, 23, 3, 8}},
  };
  for (const Case& k : cases) {
    TCalcState c = Ready();
    SetGivenValues(c, k.first, k.second, k.v1, k.v2);
    ApplyRules(c);
    CopyCalcValues(c);
    EXPECT_EQ(Cells(c), k.cells) << k.first << "," << k.second;
    EXPECT_EQ(c.Steps, k.steps) << k.first << "," << k.second;
  }
}

TEST(Tobrek, StepsTwoToALine) {
  TCalcState c = Ready();
  SetGivenValues(c, 1, 3, 10, 15);
  ApplyRules(c);
  EXPECT_EQ(CalcStepLines(c, 1, 3),
            (std::vector<std::string>{"Given: iR, fR", "    iP=1+0.01*iR    fP=1+0.01*fR",
                                      "    dR=fR-iR    pR=100*(fR-iR)/iR",
                                      "    pP=100*(fP-iP)/iP    dP=fP-iP"}));
  SetGivenValues(c, 1, 3, 0, 5);
  ApplyRules(c);
  // The zero iR drops the pR step, leaving five: one "Given" line and three step lines, the last
  // holding a single step.
  const auto lines = CalcStepLines(c, 1, 3);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "    dP=fP-iP");
}

TEST(Tobrek, ExtendedPrecisionFormulas) {
  TCalcState c = Ready();
  SetGivenValues(c, 1, 3, 10, 15);
  long double v = 0;
  ASSERT_TRUE(EvalCalcFormula(c, "100*(fR-iR)/iR", v));
  EXPECT_EQ(v, 50.0L);
  ASSERT_TRUE(EvalCalcFormula(c, "1+0.01*iR", v));
  // 0.01 has no exact binary form, so this result needs a tolerance, unlike the 50 above.
  EXPECT_NEAR(static_cast<double>(v), 1.1, 1e-15);
  EXPECT_FALSE(EvalCalcFormula(c, "iP+1", v));     // unknown
  EXPECT_FALSE(EvalCalcFormula(c, "iR/(fR-fR)", v));  // division by zero
  EXPECT_FALSE(EvalCalcFormula(c, "(iR", v));
}

TEST(Tobrek, CellValues) {
  struct Case {
    const char* text;
    bool ok;
    float value;
    const char* msg;
  };
  // "abc" and "Abc" get different messages, so the case of the first letter matters.
  const Case cases[] = {
      {"3.5", true, 3.5f, ""},
      {"-2", true, -2.f, ""},
      {"iP=3", false, 0, "Enter a number, eg \"3.0\" rather than \"iP=3.0\""},
      {"abc", false, 0, "Enter a number, eg \"3.0\" rather than \"iP=3.0\""},
      {"3=x", false, 0, "Enter a number, eg \"3.0\" rather than \"iP=3.0\""},
      {"-", false, 0, "Please enter a real number"},
      {"", false, 0, "Please enter a real number"},
      {"Abc", false, 0, "Please enter a real number"},
  };
  for (const Case& k : cases) {
    float v = 0;
    std::string msg;
    EXPECT_EQ(CalcCellValue(k.text, v, msg), k.ok) << k.text;
    EXPECT_EQ(msg, k.msg) << k.text;
    if (k.ok) {
      EXPECT_EQ(v, k.value);
    }
  }
  // The separator outlives the test, so it is put back at the end. The checks in between are not
  // fatal ones, so a failure still reaches that line.
  const char old = DecimalSeparator();
  SetDecimalSeparator(',');
  float v = 0;
  std::string msg;
  EXPECT_TRUE(CalcCellValue("1,5", v, msg));
  EXPECT_EQ(v, 1.5f);
  TCalcState c = Ready();
  SetGivenValues(c, 1, 3, 1.5f, 2);
  CopyCalcValues(c);
  EXPECT_EQ(CalcCellText(c, 1), "1,50");
  SetDecimalSeparator(old);
}

}  // namespace

}  // namespace KX_TEST_FILE
