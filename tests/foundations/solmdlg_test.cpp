/*
 * Checks the rules behind the solution method dialog without any widgets: presets, the summary and
 * command file lines made from a record, the step checks, and the comparison that decides whether
 * a choice changed. Most functions are given a record, but some read or write the globals
 * CurrentMethod and CurrentAccuracy. Tests that set CurrentMethod therefore put the default back
 * at their end, so that the next test does not inherit it.
 */
#include "foundations/solmdlg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "foundations/txtfile.h"

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Builds a full record in one expression for the tables below. Methods are numbered 1 Johansen, 2
// Euler, 3 Gragg and 4 Midpoint.
TSolMethodRec Rec(int method, int nsol, std::array<int, 3> steps, int sub, bool aa) {
  TSolMethodRec m;
  m.Method = method;
  m.NSol = nsol;
  m.Steps = steps;
  m.Subintervals = sub;
  m.AutoAccuracy = aa;
  return m;
}

TEST(SolMethod, DefaultsAndPresets) {
  // Every field starts away from its default, so one that SetDefaultMethod left alone would show.
  TSolMethodRec m = Rec(4, 2, {9, 9, 9}, 7, true);
  SetDefaultMethod(m);
  EXPECT_EQ(m.Method, 1);
  EXPECT_EQ(m.NSol, 1);
  EXPECT_EQ(m.Steps, (std::array<int, 3>{1, 3, 5}));
  EXPECT_EQ(m.Subintervals, 1);
  EXPECT_FALSE(m.AutoAccuracy);
  SetGraggMethod(m);
  EXPECT_TRUE(SameMethodRec(m, Rec(3, 3, {2, 4, 6}, 1, false)));
  // SetAutoAccuracyMethod also writes the global accuracy record, not just m; the 9 makes its
  // reset to 2 visible.
  CurrentAccuracy.Subintervals = 9;
  SetAutoAccuracyMethod(m);
  EXPECT_EQ(m.Method, 3);
  EXPECT_TRUE(m.AutoAccuracy);
  EXPECT_EQ(CurrentAccuracy.Subintervals, 2);

  // Again no value equals its default.
  TAccuracyRec a{1, 1, 1, 1.0f, false, 2};
  SetDefaultAccuracy(a);
  EXPECT_EQ(a.Percent, 80);
  EXPECT_EQ(a.Subintervals, 2);
  EXPECT_EQ(a.Figures, 4);
  EXPECT_FLOAT_EQ(a.MinLength, 0.001f);
  EXPECT_TRUE(a.FailsStop);
  EXPECT_EQ(a.Criterion, 0);
}

TEST(SolMethod, SummaryMethodAndStepsLines) {
  // The texts use only the first NSol steps: Johansen with {7, 8, 9} and one solution gives "1
  // step", not 7, while Euler with {3, 5, 7} and two gives "3-5". A subinterval count of 1 is left
  // out of the summary, and automatic accuracy is named in place of the count.
  struct Case {
    TSolMethodRec m;
    std::string summary, method, steps;
  } cases[] = {
      {Rec(1, 1, {7, 8, 9}, 4, false), "Johansen: 1 step", "Method = Johansen;", "Steps = 1;"},
      {Rec(2, 1, {3, 4, 5}, 1, false), "Euler: 3 steps", "Method = Euler;", "Steps = 3;"},
      {Rec(3, 3, {2, 4, 6}, 1, true), "Gragg: 2-4-6 steps extrapolation (Automatic Accuracy)",
       "Method = Gragg;", "Steps = 2 4 6;"},
      {Rec(4, 3, {2, 4, 6}, 4, false), "Midpoint: 2-4-6 steps extrapolation (4 subintervals)",
       "Method = Midpoint;", "Steps = 2 4 6;"},
      // subintervals are shown only with three solutions
      {Rec(2, 2, {3, 5, 7}, 4, false), "Euler: 3-5 steps extrapolation", "Method = Euler;",
       "Steps = 3 5;"},
      {Rec(4, 3, {2, 4, 6}, 4, true), "Midpoint: 2-4-6 steps extrapolation (Automatic Accuracy)",
       "Method = Midpoint;", "Steps = 2 4 6;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetMethodSummary(c.m), c.summary);
    EXPECT_EQ(GetMethodLine(c.m), c.method);
    EXPECT_EQ(GetStepsLine(c.m), c.steps);
  }
  // Without an argument the three functions describe CurrentMethod.
  CurrentMethod = Rec(3, 3, {2, 4, 6}, 1, false);
  EXPECT_EQ(GetMethodSummary(), "Gragg: 2-4-6 steps extrapolation");
  EXPECT_EQ(GetMethodLine(), "Method = Gragg;");
  EXPECT_EQ(GetStepsLine(), "Steps = 2 4 6;");
  SetDefaultMethod(CurrentMethod);
}

// The text has a blank or minus for the sign, one digit on each side of the point, and a signed
// exponent of four digits. So 150 becomes " 1.5E+0002", and zero has its own form with exponent
// +0000.
TEST(SolMethod, MinLengthFormat) {
  EXPECT_EQ(FormatMinLength(0.001f), " 1.0E-0003");
  EXPECT_EQ(FormatMinLength(0.000001f), " 1.0E-0006");
  EXPECT_EQ(FormatMinLength(1e-9f), " 1.0E-0009");
  EXPECT_EQ(FormatMinLength(0.1f), " 1.0E-0001");
  EXPECT_EQ(FormatMinLength(2.5e-5f), " 2.5E-0005");
  EXPECT_EQ(FormatMinLength(-0.04f), "-4.0E-0002");
  EXPECT_EQ(FormatMinLength(150.0f), " 1.5E+0002");
  EXPECT_EQ(FormatMinLength(0.0f), " 0.0E+0000");
  // These floats are only the nearest values to the powers of ten, yet the exponent must come out
  // as the exact whole number.
  EXPECT_EQ(MinLengthExponent(0.001f), -3);
  EXPECT_EQ(MinLengthExponent(1e-9f), -9);
  EXPECT_EQ(MinLengthExponent(0.1f), -1);
}

// Lets writer fill a new file in a temporary directory and returns the bytes that reached it.
std::string WriteAndRead(const std::function<void(TextFile&)>& writer) {
  std::string tmpl = ::testing::TempDir() + "solmdlgXXXXXX";
  EXPECT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
  const std::string path = tmpl + "/lines.cmf";
  TextFile f;
  std::string err;
  EXPECT_TRUE(TxtCreate(f, path, err)) << err;
  writer(f);
  // Closed before reading, so that text still buffered is in the file.
  EXPECT_TRUE(TxtClose(f, err)) << err;
  // Binary mode keeps line ends as written, which the byte for byte comparisons rely on.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(SolMethod, AccuracyAndSubintervalLinesAreByteExact) {
  TAccuracyRec a;
  SetDefaultAccuracy(a);
  // The two blanks after "length =" are right: the second is the sign position of FormatMinLength.
  // The subintervals have a line and a writer of their own, so WriteAccuracyLines leaves them out.
  EXPECT_EQ(WriteAndRead([&](TextFile& f) {
              EXPECT_TRUE(WriteAccuracyLines(a, f));
              EXPECT_TRUE(WriteSubintervalsLine(2, f));
            }),
            "automatic accuracy = yes;\n"
            "accuracy figures = 4;\n"
            "accuracy percent = 80;\n"
            "minimum subinterval length =  1.0E-0003;\n"
            "minimum subinterval fails = stop;\n"
            "accuracy criterion = Data;\n"
            "subintervals = 2;\n");
  // Covers the other wordings: FailsStop false is written as "continue", and criterion 2 as "Both"
  // where 0 is "Data" and 1 "Solution".
  a = TAccuracyRec{95, 3, 6, 0.000001f, false, 2};
  EXPECT_EQ(WriteAndRead([&](TextFile& f) { WriteAccuracyLines(a, f); }),
            "automatic accuracy = yes;\n"
            "accuracy figures = 6;\n"
            "accuracy percent = 95;\n"
            "minimum subinterval length =  1.0E-0006;\n"
            "minimum subinterval fails = continue;\n"
            "accuracy criterion = Both;\n");
  a.Criterion = 1;
  EXPECT_NE(WriteAndRead([&](TextFile& f) { WriteAccuracyLines(a, f); })
                .find("accuracy criterion = Solution;\n"),
            std::string::npos);
}

TEST(SolMethod, MethodStatementsOfACommandFile) {
  SetAutoAccuracyMethod(CurrentMethod);
  SetDefaultAccuracy(CurrentAccuracy);
  // The two counts differ, so the output tells which record was used: 4 from the accuracy with
  // automatic accuracy on, 9 from the method with it off.
  CurrentAccuracy.Subintervals = 4;
  CurrentMethod.Subintervals = 9;  // not used with automatic accuracy
  EXPECT_EQ(WriteAndRead([](TextFile& f) { EXPECT_TRUE(WriteMethodStatements(f)); }),
            "Method = Gragg;\n"
            "Steps = 2 4 6;\n"
            "automatic accuracy = yes;\n"
            "accuracy figures = 4;\n"
            "accuracy percent = 80;\n"
            "minimum subinterval length =  1.0E-0003;\n"
            "minimum subinterval fails = stop;\n"
            "accuracy criterion = Data;\n"
            "subintervals = 4;\n");
  // Switched off, the accuracy details disappear, but the "automatic accuracy" line is still
  // written, now with "no".
  CurrentMethod.AutoAccuracy = false;
  EXPECT_EQ(WriteAndRead([](TextFile& f) { WriteMethodStatements(f); }),
            "Method = Gragg;\n"
            "Steps = 2 4 6;\n"
            "automatic accuracy = no;\n"
            "subintervals = 9;\n");
  SetDefaultMethod(CurrentMethod);
  SetDefaultAccuracy(CurrentAccuracy);
  EXPECT_EQ(WriteAndRead([](TextFile& f) { WriteMethodStatements(f); }),
            "Method = Johansen;\nSteps = 1;\nautomatic accuracy = no;\nsubintervals = 1;\n");
}

TEST(SolMethod, StepChecks) {
  // For Gragg and Midpoint the size of the first step is checked before parity: 1, 2, 3 breaks
  // both rules and gets the message about the first solution. A parity failure points at the
  // second edit even when the third is the odd one out, as in 3, 5, 8.
  struct Case {
    int method, nsol, a, b, c;
    bool ok;
    std::string msg;
    // Counted from 0, so 1 means the second edit; compared only for refused steps.
    int edit;
  } cases[] = {
      {3, 3, 2, 4, 6, true, "", 0},
      {3, 3, 2, 4, 5, false, "For Gragg or MidPoint,\r\nSteps must be ALL odd or ALL even", 1},
      {3, 3, 1, 2, 3, false, "For Gragg or MidPoint,\r\nFirst solution must have 2 or more steps", 0},
      {4, 1, 1, 0, 0, false, "For Gragg or MidPoint,\r\nFirst solution must have 2 or more steps", 0},
      {2, 3, 3, 3, 5, false, "Sequence of steps must be increasing", 1},
      {2, 3, 3, 5, 5, false, "Sequence of steps must be increasing", 2},
      {2, 3, 3, 4, 5, true, "", 0},  // Euler need not keep parity
      {4, 2, 3, 4, 1, false, "For Gragg or MidPoint,\r\nSteps must be ALL odd or ALL even", 1},
      {4, 2, 3, 5, 1, true, "", 0},  // third edit unused with two solutions
      {3, 3, 3, 5, 8, false, "For Gragg or MidPoint,\r\nSteps must be ALL odd or ALL even", 1},
      {1, 1, 1, 0, 0, true, "", 0},
  };
  for (const Case& c : cases) {
    // The record's own steps stay zero because the values to check are passed separately, as
    // typed; only the method and number of solutions matter here.
    TSolMethodRec m = Rec(c.method, c.nsol, {0, 0, 0}, 1, false);
    const StepCheckResult r = CheckStepValues(m, c.a, c.b, c.c);
    EXPECT_EQ(r.ok, c.ok) << c.method << " " << c.a << c.b << c.c;
    EXPECT_EQ(r.message, c.msg);
    if (!c.ok) {
      EXPECT_EQ(r.edit, c.edit);
    }
  }
}

TEST(SolMethod, ChangeJudgement) {
  // Johansen ignores steps and solutions; automatic accuracy ignores subintervals.
  EXPECT_TRUE(SameMethodRec(Rec(1, 1, {1, 3, 5}, 1, false), Rec(1, 3, {7, 8, 9}, 1, false)));
  // Subintervals do count for Johansen.
  EXPECT_FALSE(SameMethodRec(Rec(1, 1, {1, 3, 5}, 1, false), Rec(1, 1, {1, 3, 5}, 2, false)));
  EXPECT_TRUE(SameMethodRec(Rec(3, 3, {2, 4, 6}, 1, true), Rec(3, 3, {2, 4, 6}, 5, true)));
  // With two solutions the third step is unused, so 1 against 9 is no change.
  EXPECT_TRUE(SameMethodRec(Rec(2, 2, {3, 5, 1}, 1, false), Rec(2, 2, {3, 5, 9}, 1, false)));
  EXPECT_FALSE(SameMethodRec(Rec(2, 2, {3, 5, 1}, 1, false), Rec(2, 3, {3, 5, 1}, 1, false)));
  EXPECT_FALSE(SameMethodRec(Rec(2, 2, {3, 5, 1}, 1, false), Rec(4, 2, {3, 5, 1}, 1, false)));
  EXPECT_FALSE(SameMethodRec(Rec(3, 3, {2, 4, 6}, 1, true), Rec(3, 3, {2, 4, 6}, 1, false)));
  TAccuracyRec a, b;
  EXPECT_TRUE(SameAccuracyRec(a, b));
  // One differing field is enough.
  b.MinLength = 0.0001f;
  EXPECT_FALSE(SameAccuracyRec(a, b));
}

TEST(SolMethod, MethodMemoryStartsFromPresetsAndTheCurrentChoice) {
  // The given record takes the place of its own method's preset, here entry 1 for Euler; the other
  // entries keep theirs.
  const auto mem = InitialMethodMemory(Rec(2, 2, {5, 7, 0}, 3, false));
  EXPECT_TRUE(SameMethodRec(mem[0], Rec(1, 1, {1, 3, 5}, 1, false)));
  EXPECT_EQ(mem[1].Steps, (std::array<int, 3>{5, 7, 0}));
  EXPECT_EQ(mem[1].Subintervals, 3);
  EXPECT_EQ(mem[2].Steps, (std::array<int, 3>{2, 4, 6}));
  EXPECT_EQ(mem[3].NSol, 3);
  // Automatic accuracy is carried over to the other methods with three solutions, but not to
  // Johansen, which has only one. Euler still keeps its preset steps 3-4-5.
  const auto aa = InitialMethodMemory(Rec(3, 3, {2, 4, 6}, 1, true));
  EXPECT_FALSE(aa[0].AutoAccuracy);
  EXPECT_TRUE(aa[1].AutoAccuracy);
  EXPECT_EQ(aa[1].Steps, (std::array<int, 3>{3, 4, 5}));
  EXPECT_TRUE(aa[3].AutoAccuracy);
}

}  // namespace

}  // namespace KX_TEST_FILE
