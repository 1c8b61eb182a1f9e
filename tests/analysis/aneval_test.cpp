/*
 * Parses short expressions against the small model held by AnRun, evaluates them and compares
 * values, error texts and compiled code words. The helpers parse and then evaluate on one engine,
 * and whatever a test sets on that engine, such as counters, flags or header numbers, lasts for
 * its later expressions. Loops can run word by word or in blocks of elements, and RunBoth lets the
 * same text be compared in the two modes. The closing test stops after ParseArith to look at the
 * code words themselves.
 */
#include "analysis/anengine.h"
#include "analysis/anmodel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundations/vyutil.h"

namespace KX_TEST_FILE {

namespace {

using kxtest::AnRun;
using V = std::vector<float>;

// A failure is recorded without stopping the test, and whatever was produced is returned, so the
// remaining expressions are still tried. The fill value is what an element keeps when its ALL
// condition is false.
V Values(AnRun& r, const std::string& text, float fill = -999.0f) {
  V out;
  if (!r.Parse(text)) {
    ADD_FAILURE() << text << ": " << r.eng.ParseErrorText;
    return out;
  }
  if (!r.Eval(out, fill)) ADD_FAILURE() << text << ": " << r.eng.ParseErrorText;
  return out;
}

// Parse failures are marked "parse: ", while evaluation failures carry the engine's kind, "u" or
// "i", in front of the text. Success returns a text as well, so an expression that wrongly
// succeeds shows up as a plain mismatch.
std::string EvalError(AnRun& r, const std::string& text) {
  V out;
  if (!r.Parse(text)) return "parse: " + r.eng.ParseErrorText;
  if (!r.Eval(out)) return r.eng.ParseErrorKind + ": " + r.eng.ParseErrorText;
  return "no error";
}

TEST(AnEval, QuantifiersConditionsAndStores) {
  AnRun r;
  EXPECT_EQ(Values(r, "(all,c,COM) x(c);"), (V{1.5f, 2.5f}));
  // Code words are stored from index 1.
  EXPECT_EQ(r.eng.NumArithCodes, 3);
  EXPECT_EQ(r.eng.ArithCodes[1], "ALL");
  EXPECT_EQ(r.eng.ArithCodes[2], "svs");
  EXPECT_EQ(r.eng.ArithCodes[3], "EALL");
  // The name is set when the expression is nothing but one variable. Adding 1 makes it a computed
  // result, and the name becomes "%%".
  EXPECT_EQ(r.eng.SingleVarName, "x");
  EXPECT_EQ(Values(r, "(all,c,COM) x(c) + 1;"), (V{2.5f, 3.5f}));
  EXPECT_EQ(r.eng.SingleVarName, "%%");
  // The first quantifier runs fastest in the result. With y holding 1, 3, 5 for food and 2, 4, 6
  // for mfg, the order c, r gives 1 to 6 (doubled here), and the order r, c on the next line gives
  // the food row followed by the mfg row.
  EXPECT_EQ(Values(r, "(all,c,COM)(all,r,REG) y(c,r) * 2;"), (V{2, 4, 6, 8, 10, 12}));
  EXPECT_EQ(Values(r, "(all,r,REG)(all,c,COM) y(c,r);"), (V{1, 3, 5, 2, 4, 6}));
  // ALL conditions: false elements keep the fill value, the last one too.
  EXPECT_EQ(Values(r, "(all,c,COM: x(c) > 2) x(c);"), (V{-999, 2.5f}));
  EXPECT_EQ(Values(r, "(all,c,COM: x(c) < 2) x(c);"), (V{1.5f, -999}));
  // Logical results are stored as 1 for true and -1 for false, not as 0: x is 1.5 and 2.5, so only
  // the second is above 2.
  EXPECT_EQ(Values(r, "(all,c,COM) x(c) > 2;"), (V{-1, 1}));
  EXPECT_TRUE(r.eng.ResultIsLogical);
  EXPECT_EQ(Values(r, "(all,c,COM) ov(c) + 1;"), (V{1, 1}));
  EXPECT_EQ(Values(r, "(choose,c,COM=\"mfg\") x(c);"), (V{2.5f}));
  EXPECT_EQ(Values(r, "(all,c,COM) NI(c);"), (V{7, 9}));
  EXPECT_EQ(Values(r, "(all,c,COM) SUM(r,REG, y(c,r));"), (V{9, 12}));
}

TEST(AnEval, BlocksAndTheirStartValues) {
  AnRun r;
  EXPECT_DOUBLE_EQ(r.Scalar("SUM(c,COM, x(c));"), 4.0);
  EXPECT_DOUBLE_EQ(r.Scalar("SUM(c,COM: x(c) > 2, x(c));"), 2.5);
  // Neither 1.5 nor 2.5 is above 9, so the block adds nothing and its start value is the result.
  // The same condition shows the start values of PROD, MAXS and MINS below.
  EXPECT_DOUBLE_EQ(r.Scalar("SUM(c,COM: x(c) > 9, x(c));"), 0.0);
  EXPECT_DOUBLE_EQ(r.Scalar("PROD(c,COM: x(c) > 9, x(c));"), 1.0);
  EXPECT_DOUBLE_EQ(r.Scalar("MAXS(c,COM: x(c) > 9, x(c));"), -1.0E38);
  EXPECT_DOUBLE_EQ(r.Scalar("MINS(c,COM: x(c) > 9, x(c));"), 1.0E38);
  EXPECT_DOUBLE_EQ(r.Scalar("PROD(c,COM, x(c));"), 3.75);
  EXPECT_DOUBLE_EQ(r.Scalar("MAXS(r,REG, y(\"mfg\",r));"), 6.0);
  EXPECT_DOUBLE_EQ(r.Scalar("MINS(r,REG, y(\"mfg\",r));"), 2.0);
  EXPECT_DOUBLE_EQ(r.Scalar("IF(z > 9, 5);"), 0.0);
  EXPECT_DOUBLE_EQ(r.Scalar("IF(z > 1, 5) + 1;"), 6.0);
  EXPECT_DOUBLE_EQ(r.Scalar("SUM(c,COM, IF(x(c) > 2, x(c)));"), 2.5);
  // Empty sets run no element: the start value stays, ALL stores nothing.
  EXPECT_DOUBLE_EQ(r.Scalar("SUM(e,NONE, 1);"), 0.0);
  EXPECT_DOUBLE_EQ(r.Scalar("PROD(e,NONE, 5);"), 1.0);
  // The inner sum over the empty set is 0, so each of the two elements of COM contributes 1.
  EXPECT_DOUBLE_EQ(r.Scalar("SUM(c,COM, SUM(e,NONE, 1) + 1);"), 2.0);
  EXPECT_DOUBLE_EQ(r.Scalar("SUM(e,NONE: Q(e) > 0, Q(e));"), 0.0);
  EXPECT_EQ(Values(r, "(all,e,NONE) 1;"), V{});
  EXPECT_EQ(Values(r, "(all,c,COM)(all,e,NONE) x(c);"), V{});
}

TEST(AnEval, LanguageSurprisesStay) {
  AnRun r;
  // Powers group from the left: (2^3)^2 is 64, where grouping from the right would give 512.
  EXPECT_DOUBLE_EQ(r.Scalar("2^3^2;"), 64.0);
  // With z = 4 and SC = 3 this is (4 - 3) + 4 = 5. Adding first would give 4 - 7 = -3.
  EXPECT_DOUBLE_EQ(r.Scalar("z - SC + z;"), 5.0);
  EXPECT_DOUBLE_EQ(r.Scalar("-z^2;"), -16.0);
  EXPECT_DOUBLE_EQ(r.Scalar("-z*SC;"), -12.0);
  // Constants are held in single precision, so 0.1 reads back as 0.100000001490116.
  EXPECT_DOUBLE_EQ(r.Scalar("0.1;"), static_cast<double>(0.1f));
  EXPECT_NEAR(r.Scalar("0.1;"), 0.100000001490116, 1e-15);
  // The counters add up over evaluations, so they are cleared first. Both divisions by zero yield
  // 0 and are only counted, by whether the numerator is zero, which leaves the 1.
  r.eng.ZeroByZeroCount = r.eng.NonzeroByZeroCount = 0;
  EXPECT_DOUBLE_EQ(r.Scalar("0/0 + 5/0 + 1;"), 1.0);
  EXPECT_EQ(r.eng.ZeroByZeroCount, 1);
  EXPECT_EQ(r.eng.NonzeroByZeroCount, 1);
  EXPECT_DOUBLE_EQ(r.Scalar("0^0;"), 1.0);
  EXPECT_DOUBLE_EQ(r.Scalar("0^2;"), 0.0);
  EXPECT_EQ(EvalError(r, "0^-1;"), "u: Attempt to raise zero to a negative power");
  // A negative base is refused even for a whole exponent, although the square itself would exist.
  EXPECT_EQ(EvalError(r, "(-2)^2;"), "u: Attempt to raise negative number to a power");
  EXPECT_DOUBLE_EQ(r.Scalar("NOT z > 9 AND z > 1;"), 1.0);
}

TEST(AnEval, SinglePrecisionFunctions) {
  AnRun r;
  // Some rows fix the less obvious rules. ROUND sends halves to the even neighbour, so 2.5 gives 2
  // and 3.5 gives 4. TRUNC0 cuts towards zero, whereas TRUNCB gives the largest whole number
  // strictly below its argument, so 3 becomes 2. ID01 replaces a zero by 1 and ID0V replaces it by
  // its second argument.
  struct Case {
    std::string text;
    float expect;
  } cases[] = {
      {"SQRT(0)", 0.0f},
      {"SQRT(2)", std::sqrt(2.0f)},
      {"LOG10(100)", 2.0f},
      {"ABS(-2)", 2.0f},
      {"EXP(1)", std::exp(1.0f)},
      {"ID01(0)", 1.0f},
      {"ID01(3)", 3.0f},
      {"ID0V(0, 5)", 5.0f},
      {"ID0V(3, 5)", 3.0f},
      {"ROUND(2.5)", 2.0f},
      {"ROUND(3.5)", 4.0f},
      {"ROUND(-2.5)", -2.0f},
      {"TRUNC0(-2.7)", -2.0f},
      {"TRUNCB(2.7)", 2.0f},
      {"TRUNCB(-2.3)", -3.0f},
      {"TRUNCB(3)", 2.0f},
      {"CUMNORMAL(0)", 0.5f},
      {"NORMAL(0)", 0.3989422804f},
      {"ZKERF(0.5) + ZKERF(-0.5)", 0.0f},
      {"ZKERFC(0.5) + ZKERFC(-0.5)", 2.0f},
      {"MAX(2, 7)", 7.0f},
      {"MAX(7, 2)", 7.0f},
      {"MAX(1, 5, 3)", 5.0f},
      {"MIN(4, 2, 8)", 2.0f},
      {"CUMLOGNORMAL(1)", 0.5f},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<float>(r.Scalar(c.text + ";")), c.expect) << c.text;
  // The natural logarithm in single precision, less the single constant.
  EXPECT_EQ(r.Scalar("LOGE(10) - 2.302585;"), std::ldexp(1.0, -22));
  EXPECT_EQ(r.Scalar("ZKERF(0.5);"), static_cast<double>(kx::TAnEngine::ErfApprox(0.5f)));
  EXPECT_NEAR(kx::TAnEngine::ErfApprox(0.5f), 0.5204999f, 2e-7f);
  EXPECT_NEAR(kx::TAnEngine::CumNormal(1.0f), 0.8413447f, 2e-7f);
  EXPECT_NEAR(kx::TAnEngine::LogNormalDensity(1.0f), 0.39894229f, 1e-7f);
}

TEST(AnEval, FunctionAndValueErrors) {
  AnRun r;
  // The largest single is about e^88.7, so EXP(89) is already beyond it. The product of two 10^300
  // does not even fit a double and is refused at the operator. KF(t) fails with position 0 because
  // the first element of TIME does not belong to FWD.
  struct Case {
    std::string text, expect;
  } cases[] = {
      {"SQRT(-1);",
       "u: Function SQRT is applied to a negative number -1.00000000000000E+0000"},
      {"LOGE(-1);",
       "u: Function LOGE is applied to a negative number -1.00000000000000E+0000"},
      {"LOGE(0);", "u: Function LOGE is applied to zero"},
      {"LOG10(0);", "u: Function LOG10 is applied to zero"},
      {"LOGNORMAL(0);",
       "u: Function LOGNORMAL is applied to a number that is not positive  "
       "0.00000000000000E+0000"},
      {"CUMLOGNORMAL(-1);",
       "u: Function CUMLOGNORMAL is applied to a number that is not positive "
       "-1.00000000000000E+0000"},
      {"EXP(100);", "u: Result of function EXP is too large to be stored in single precision"},
      {"EXP(89);", "u: Result of function EXP is too large to be stored in single precision"},
      {"10^300*10^300;", "u: Result of operator * is too large to be stored in single precision"},
      {"RANDOM(1, 2);",
       "i: Sorry, function RANDOM cannot be evaluated at present.[ArithCalcNext]"},
      {"RAS_MATRIX(1,2,3,4,5,6,7);",
       "i: Sorry, function RAS_MATRIX cannot be evaluated at present.[ArithCalcNext]"},
      {"100000000000000000000000000000000000000000;", "parse: Error in real number"},
      {"(all,c,COM) NOVAL(c);",
       "u: Values of coefficient NOVAL are not available.\r\n[Perhaps any formula/read into this "
       "coefficient is redundant.]"},
      {"(all,t,TIME) K(t+1);",
       "u: Index Offset 1 takes index out of allowed range\r\n[Argument number 1 of K]"},
      {"(all,t,TIME) KF(t);",
       "u: Value 0 is out of the required range.\r\nThis value should be between 1 and 3 which is "
       "the size of the set FWD. \r\n[Argument number 1 of KF]"},
  };
  for (const auto& c : cases) EXPECT_EQ(EvalError(r, c.text), c.expect) << c.text;
  // Both factors are singles but their product is formed in double, where it is finite. It is
  // refused only when stored, and the message quotes the value, so the expected text is built from
  // the same arithmetic.
  const double big = static_cast<double>(std::exp(80.0f)) * static_cast<double>(std::exp(80.0f));
  EXPECT_EQ(EvalError(r, "(all,c,COM) EXP(80) * EXP(80);"),
            "u: Result " + kx::RealToString(big) + " is too large to be stored in single precision");
  // A header number of -1 marks a variable without values. The change stays on the engine, and so
  // does the cvl kind set below, which alters only the explanation in the second part of the
  // message.
  r.eng.NameValueHeader[1] = -1;
  EXPECT_EQ(EvalError(r, "(all,c,COM) x(c);"),
            "u: Values of variable x are not available.\r\n[Perhaps no components of this variable "
            "are cumulatively-retained endogenous.]");
  r.eng.LoadedKind = "cvl";
  EXPECT_EQ(EvalError(r, "(all,c,COM) x(c);"),
            "u: Values of variable x are not available.\r\n[Values of variables are never available "
            "from a CVL file.]");
}

TEST(AnEval, SubsetsMappingsIntertemporalAndPositions) {
  AnRun r;
  EXPECT_EQ(Values(r, "(all,d,DEV) y(\"food\",d);"), (V{1, 3}));
  // MAPR sends the two elements of DEV to mfg and food, and MAPD swaps them. Applied to MAPD(d),
  // MAPR therefore gives food first, as the next line shows.
  EXPECT_EQ(Values(r, "(all,d,DEV) x(MAPR(d));"), (V{2.5f, 1.5f}));
  EXPECT_EQ(Values(r, "(all,d,DEV) x(MAPR(MAPD(d)));"), (V{1.5f, 2.5f}));
  EXPECT_EQ(Values(r, "(all,d,DEV) MAPD(d);"), (V{2, 1}));
  EXPECT_EQ(Values(r, "(all,f,FWD) K(f);"), (V{101, 102, 103}));
  EXPECT_EQ(Values(r, "(all,f,FWD) K(f-1);"), (V{100, 101, 102}));
  // The offset is applied after the mapping: NEXT gives positions 2, 3, 3, and less 1 these are 1,
  // 2, 2, which read 11, 12, 12.
  EXPECT_EQ(Values(r, "(all,f,FWD) KF(NEXT(f)-1);"), (V{11, 12, 12}));
  EXPECT_EQ(Values(r, "(all,d,DEV) $POS(d, REG);"), (V{1, 2}));
  EXPECT_DOUBLE_EQ(r.Scalar("$POS(\"row\", REG);"), 3.0);
  EXPECT_DOUBLE_EQ(r.Scalar("SUM(r,REG: r = \"eu\", y(\"mfg\",r));"), 4.0);
  EXPECT_DOUBLE_EQ(r.Scalar("SUM(d,DEV, SUM(r,REG: d = r, y(\"food\",r)));"), 4.0);
  EXPECT_DOUBLE_EQ(r.Scalar("SUM(r,REG: r >= \"eu\", 1);"), 2.0);
  // MAPD gives positions 2 and 1, and eu is the second element of REG, so only the first d passes
  // and adds its position, 1.
  EXPECT_DOUBLE_EQ(r.Scalar("SUM(d,DEV: MAPD(d) = \"eu\", $POS(d));"), 1.0);
  // The comparison's mapping is applied after the mappings of its argument.
  EXPECT_DOUBLE_EQ(r.Scalar("SUM(d,DEV: MAPR(MAPD(d)) = \"food\", $POS(d));"), 1.0);
}

TEST(AnEval, PostsimReadsUpdatedValuesUnlessMarked) {
  AnRun r;
  EXPECT_EQ(Values(r, "(all,c,COM) U(c) + W(c);"), (V{2, 4}));
  // The same text is evaluated before and after the switch, so the step from 2 and 4 to 11 and 22
  // comes from the flag alone.
  r.eng.UsePostsim = true;
  EXPECT_EQ(Values(r, "(all,c,COM) U(c) + W(c);"), (V{11, 22}));
}

TEST(AnEval, RunTimeLimits) {
  AnRun r;
  std::string deep = "1";
  // Each "1+" leaves its left operand waiting while the bracket is worked out, so 101 levels need
  // 102 values at once, more than the stack of 100 takes.
  for (int i = 0; i < 101; ++i) deep = "1+(" + deep + ")";
  EXPECT_EQ(EvalError(r, deep + ";"),
            "i: Evaluator value stack is full: more than 100 values[ArithCalcNext]");
  std::string many = "z";
  // Nesting on the left is harmless, since each bracket is reduced to one value before the next z
  // is read. The 102 terms of 4 add up to 408.
  for (int i = 0; i < 101; ++i) many = "(" + many + "+z)";
  EXPECT_DOUBLE_EQ(r.Scalar(many + ";"), 4.0 * 102);
  std::string wide;
  // Nested functions have a limit of their own, which is met while parsing, before any value is
  // computed.
  for (int i = 0; i < 101; ++i) wide += "MAX(z,";
  wide += "z";
  for (int i = 0; i < 101; ++i) wide += ")";
  EXPECT_EQ(EvalError(r, wide + ";"), "parse: Need to increase MaxFunctionStack");
}

}  // namespace

namespace {

// Everything that has to be the same whichever way the loops are run. The defaulted comparison is
// exact, down to the single values and the division counts.
struct Outcome {
  std::string error;
  std::vector<float> values;
  std::int32_t zeros = 0, nonzeros = 0;
  std::string single;
  bool logical = false;
  bool operator==(const Outcome&) const = default;
};

// Runs the text once, in the mode chosen by the last argument; a comparison takes two calls. The
// division counters are cleared first so that they belong to this run alone.
Outcome RunBoth(AnRun& r, const std::string& text, bool vector) {
  Outcome o;
  r.eng.VectorLoops = vector;
  r.eng.ZeroByZeroCount = r.eng.NonzeroByZeroCount = 0;
  if (!r.Parse(text)) {
    o.error = "parse: " + r.eng.ParseErrorText;
    return o;
  }
  if (!r.Eval(o.values)) o.error = r.eng.ParseErrorText;
  o.zeros = r.eng.ZeroByZeroCount;
  o.nonzeros = r.eng.NonzeroByZeroCount;
  o.single = r.eng.SingleVarName;
  o.logical = r.eng.ResultIsLogical;
  // Block runs are left switched on for whatever the test evaluates next.
  r.eng.VectorLoops = true;
  return o;
}

TEST(AnEval, BlockRunsGiveWhatTheCodeWordsGive) {
  AnRun r;
  // Several cases depend on elements being left out. For food y is 1, 3, 5, so (y - 4)^2 has
  // negative bases at 1 and 3, which the condition y > 3 removes, leaving 5 and the result 1. A
  // block run must not raise errors or count divisions for elements that the condition excludes.
  const std::string cases[] = {
      "(all,c,COM)(all,r,REG) y(c,r) * V(c,r) / P(c);",
      "(all,c,COM)(all,r,REG: y(c,r) > 2) y(c,r) - 1;",
      "(all,r,REG) y(\"mfg\",r) > 3;",
      "(all,r,REG) NOT y(\"mfg\",r) > 3 OR y(\"mfg\",r) = 2;",
      "SUM(r,REG, y(\"food\",r) / (y(\"food\",r) - 3));",
      "SUM(r,REG: y(\"food\",r) <> 3, 1 / (y(\"food\",r) - 3));",
      "SUM(r,REG: y(\"food\",r) > 9 - 10 / (y(\"food\",r) - 3), 1);",
      "(all,r,REG: y(\"food\",r) > 3) (y(\"food\",r) - 4)^2;",
      "(all,r,REG) (y(\"food\",r) - 4)^2;",
      "(all,r,REG) -y(\"food\",r)^0.5;",
      "MAXS(r,REG, y(\"mfg\",r));",
      "MINS(r,REG, -y(\"mfg\",r));",
      "PROD(r,REG: y(\"mfg\",r) > 2, y(\"mfg\",r));",
      "(all,c,COM) x(c);",
      "(all,c,COM) SUM(r,REG, y(c,r));",
      "(all,t,TIME) K(t) + $POS(t);",
      "(all,f,FWD) K(f) + KF(f);",
      "(all,c,COM) SUM(r,REG, NOVAL(c));",
      "(all,c,COM) SUM(e,NONE, NOVAL(c));",
      "(all,c,COM) SUM(d,DEV, MAPD(d));",
  };
  for (const auto& c : cases) {
    const Outcome a = RunBoth(r, c, false);
    const Outcome b = RunBoth(r, c, true);
    EXPECT_EQ(a.error, b.error) << c;
    EXPECT_EQ(a.values, b.values) << c;
    EXPECT_EQ(a.zeros, b.zeros) << c;
    EXPECT_EQ(a.nonzeros, b.nonzeros) << c;
    EXPECT_EQ(a.single, b.single) << c;
    EXPECT_EQ(a.logical, b.logical) << c;
  }
  // The condition drops y = 3, the one element whose divisor would be zero, so nothing may be
  // counted. Without it, the next line counts 3/0 once.
  EXPECT_EQ(RunBoth(r, "SUM(r,REG: y(\"food\",r) <> 3, 1 / (y(\"food\",r) - 3));", true).nonzeros, 0);
  EXPECT_EQ(RunBoth(r, "SUM(r,REG, y(\"food\",r) / (y(\"food\",r) - 3));", true).nonzeros, 1);
}

// A finite value beyond single precision that a function or MAXS/MINS rounds
// to single precision is refused as every store of such a value is, by the
// block runs too, never reported as an infinite result.
TEST(AnEval, ArgumentsBeyondSinglePrecisionAreRefused) {
  AnRun r;
  // Each case forms a value that a double holds easily but a single cannot.
  const std::string cases[] = {
      "MAX(10^40,1);",
      "MIN(1, -(10^40));",
      "MAX(1, 2, 10^39 * 4);",
      "ID0V(0, 10^40);",
      "ABS(10^40);",
      "SQRT(10^39);",
      "MAXS(r,REG, y(\"mfg\",r) * 10^39);",
      "MINS(r,REG, -y(\"mfg\",r) * 10^39);",
      "(all,c,COM) MAX(x(c) * 10^39, 1);",
  };
  const std::string tail = " is too large to be stored in single precision";
  for (const auto& c : cases) {
    for (const bool vector : {false, true}) {
      const Outcome o = RunBoth(r, c, vector);
      // Only the two ends of the message are compared, because the part between them differs from
      // case to case.
      EXPECT_EQ(o.error.rfind("Result ", 0), 0u) << c << ": " << o.error;
      // The length has to be checked first: the subtraction below is unsigned and would wrap round
      // on a shorter text.
      ASSERT_GE(o.error.size(), tail.size()) << c << ": " << o.error;
      EXPECT_EQ(o.error.substr(o.error.size() - tail.size()), tail) << c << ": " << o.error;
    }
  }
  // The largest single still passes.
  EXPECT_FLOAT_EQ(static_cast<float>(r.Scalar("MAX(3.4*10^38, 1);")), 3.4e38f);
}

TEST(AnEval, BlockRunsOverSeveralBlocksOfElements) {
  AnRun r;
  std::vector<kxtest::AnSet> sets = kxtest::AnSets();
  kxtest::AnSet big{"BIG", {}, "", 0};
  std::vector<float> vals;
  for (int i = 1; i <= 1300; ++i) {
    big.elems.push_back("b" + std::to_string(i));
    // The values lie between -50/3 and 50/3 with both signs present, so a condition such as BV(b)
    // > 0 takes some elements and leaves others.
    vals.push_back(static_cast<float>((i * 37) % 101 - 50) / 3.0f);
  }
  sets.push_back(big);
  std::vector<kxtest::AnEntry> entries = kxtest::AnEntries();
  entries.push_back({"BV", 'C', 'r', {7}, vals, {}, 0, 0, false, {}});
  entries.push_back({"BW", 'C', 'r', {1, 7}, {}, {}, 0, 0, false, {}});
  // BW is indexed by COM and BIG, which needs 2 * 1300 = 2600 values. They run from -8 to 8 and
  // include zeros, so the case that divides by BW relies on its condition to skip them.
  for (int i = 0; i < 2600; ++i) entries.back().values.push_back(static_cast<float>(i % 17) - 8.0f);
  kxtest::AnModel m;
  m.Build(sets, entries);
  m.Attach(r.eng);
  const std::string cases[] = {
      "SUM(b,BIG, BV(b));",
      "SUM(b,BIG: BV(b) > 0, BV(b) * 0.1);",
      "(all,b,BIG: BV(b) > 0) BV(b) * 2;",
      "(all,c,COM)(all,b,BIG) BW(c,b) * BV(b) - 1;",
      "(all,c,COM) SUM(b,BIG: BW(c,b) <> 0, BV(b) / BW(c,b));",
      "MAXS(b,BIG, BV(b));",
  };
  for (const auto& c : cases) {
    const Outcome a = RunBoth(r, c, false);
    // Cleared after the word-by-word run, so that the count below covers the block run only.
    r.eng.VectorBlocksRun = 0;
    const Outcome b = RunBoth(r, c, true);
    EXPECT_EQ(a, b) << c;
    // Two runs that failed alike would also be equal, hence the separate check that there was no
    // error.
    EXPECT_EQ(a.error, "") << c;
    // Equal results alone would not show that blocks were used. At least three of them means that
    // the loop was really run in blocks and went past the first one.
    EXPECT_GE(r.eng.VectorBlocksRun, 3) << c;
  }
}

}  // namespace

namespace {

std::string Codes(const kx::TAnEngine& e) {
  std::string s;
  for (std::int32_t i = 1; i <= e.NumArithCodes; ++i)
    s += (i > 1 ? " " : "") + e.ArithCodes[static_cast<std::size_t>(i)];
  return s;
}

TEST(AnEval, CompiledCodeWords) {
  AnRun r;
  ASSERT_TRUE(r.Parse("SUM(c,COM: x(c) > 2, x(c)) + IF(z > 1, -SC);"));
  ASSERT_TRUE(r.eng.ParseArith());
  // Operands come before their operator, as in "svs rc bo GT" for x(c) > 2. ECOND closes the
  // condition of the SUM and ECONIF that of the IF, and the final "bo +" joins the two finished
  // blocks.
  EXPECT_EQ(Codes(r.eng), "SUM svs rc bo GT ECOND svs ESUM BCE svs rc bo GT ECONIF svs uo N ECE bo +");
  // The IF's condition end is renamed on its pass-2 token too.
  bool renamed = false;
  for (std::int32_t t = 1; t <= r.eng.NumPass2Tokens; ++t)
    renamed = renamed || r.eng.Pass2Tokens[static_cast<std::size_t>(t)].Op == "ECONIF";
  EXPECT_TRUE(renamed);
  // SUM: set size and the empty-set skip (behind ESUM and its loop record).
  EXPECT_EQ(r.eng.ArithInts[1], 2);
  // The skip target is the word after ESUM, here word 9 (BCE), so an empty set goes straight on to
  // the IF.
  const std::int32_t skipCode = r.eng.ArithInts[3];
  EXPECT_EQ(r.eng.ArithCodes[static_cast<std::size_t>(skipCode - 1)], "ESUM");
  std::vector<float> out;
  ASSERT_TRUE(r.Parse("SUM(c,COM: x(c) > 2, x(c)) + IF(z > 1, -SC);"));
  ASSERT_TRUE(r.Eval(out));
  // Only x = 2.5 passes the first condition, and z = 4 passes the second, giving -SC = -3 and a
  // total of -0.5.
  EXPECT_DOUBLE_EQ(r.value, 2.5 - 3.0);
  ASSERT_TRUE(r.Parse("(all,r,REG) V(\"mfg\", r);"));
  ASSERT_TRUE(r.eng.ParseArith());
  EXPECT_EQ(Codes(r.eng), "ALL svs EALL");
  // An index that goes through a mapping compiles to ssvs, whereas plain indexes and the quoted
  // element above give svs.
  ASSERT_TRUE(r.Parse("(all,d,DEV) x(MAPR(d));"));
  ASSERT_TRUE(r.eng.ParseArith());
  EXPECT_EQ(Codes(r.eng), "ALL ssvs EALL");
  // ov takes the same code word, rc, as a constant written in the text.
  ASSERT_TRUE(r.Parse("(all,c,COM) ov(c);"));
  ASSERT_TRUE(r.eng.ParseArith());
  EXPECT_EQ(Codes(r.eng), "ALL rc EALL");
}

}  // namespace

}  // namespace KX_TEST_FILE
