// The analysis window's pieces without a window: layout, labels, settings
// file, base name and the command line's solution.
#include "analysis/analyseu.h"
#include "support/testutil.h"
#include "support/leftalone.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace KX_TEST_FILE {

namespace {

using namespace kx;
using kx::testutil::ReadAll;
using kx::testutil::TempFolder;
using kx::testutil::WriteAll;
namespace fs = std::filesystem;

// Each font step keeps its upper bound: a height of 500 still gives 12 and 501 gives 14, while 700
// gives 14 and 701 gives 16. Only the screen height varies between the cases, so nothing else can
// account for the change.
TEST(AnalyseLayout, FontHeightFollowsTheScreenHeight) {
  const struct {
    int h, font;
  } cases[] = {{700, 14}, {701, 16}, {500, 12}, {501, 14}, {1080, 16}};
  for (const auto& c : cases) EXPECT_EQ(AnalyseLayout(1024, c.h, 800, 600).FontHeight, c.font) << c.h;
}

TEST(AnalyseLayout, ControlsOnAScreenOf1760By1000) {
  // u = 20, a = 1640, H = 16, e = 24, t = 136, d = 10, f = 82, g = 58
  const TAnLayout l = AnalyseLayout(1760, 1000, 1500, 900);
  EXPECT_EQ(l.TopLabel1, (TAnRect{20, 10, 1640, 48}));
  // The left edge works out at 1470, which is a and the right end of the list box at 1640 less 160
  // and 10.
  EXPECT_EQ(l.SubtotSelectedButton1, (TAnRect{1640 - 160 - 10, 58, 128, 24}));
  // The list is 650 wide and 132 high, so it ends at 82 + 132 = 214, exactly where the closure
  // label starts.
  EXPECT_EQ(l.SubtotListBox1, (TAnRect{980, 82, 1640 - 980 - 10, 132}));
  EXPECT_EQ(l.FileLabel1, (TAnRect{20, 82, 80, 24}));
  EXPECT_EQ(l.ChangeSolMinFileBtn, (TAnRect{100, 82, 136, 24}));
  // Text rows follow each other at e + u = 44: 82, 126, 170 and 214. The waiting label breaks the
  // rhythm and sits directly under the closure label, at 214 + 24 = 238.
  EXPECT_EQ(l.SolutionFileLabel, (TAnRect{20, 126, 1640, 24}));
  EXPECT_EQ(l.CoeffValuesFileLabel, (TAnRect{20, 170, 1640, 24}));
  EXPECT_EQ(l.ClosureLabel1, (TAnRect{20, 214, 1640, 24}));
  EXPECT_EQ(l.PleaseWaitLabel, (TAnRect{20, 238, 1640, 24}));
  EXPECT_EQ(l.ExpressionLabel1, (TAnRect{20, 286, 136, 24}));
  // Buttons is zero-based while k counts from 1. Each step is t + u = 156, so the first button
  // starts where the expression label ends, at 20 + 136, and later ones leave a gap of 20.
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(l.Buttons[k - 1], (TAnRect{k * 156, 286, 136, 24}));
  // The memo takes its size from the window and not from the screen: 1500 less a margin of 20 on
  // both sides is 1460, and its height of 550 leaves 20 free at the bottom.
  EXPECT_EQ(l.ExpressionMemo, (TAnRect{20, 330, 1460, 900 - 330 - 20}));
  int w = 0, h = 0;
  // The odd screen size gives fractions in both directions, 0.7 * 1761 and 0.8 * 1001. Cutting
  // them off would give 1232 and 800, so the expected values also fix the rounding.
  AnalyseMinimumSize(1761, 1001, w, h);
  EXPECT_EQ(w, 1233);  // 1232.7
  EXPECT_EQ(h, 801);   // 800.8
}

TEST(AnalyseLabels, ByKindBeingLoadedAndLoaded) {
  TAnLabelInput in;
  in.SolutionFile = "/m/sim.sl4";
  in.CoeffValuesFile = "/m/sim.slc";
  in.SolFile = "/m/other.sol";
  struct Case {
    std::string solKind, loaded;
    bool cmd;
    std::string sol, coeff, closure;
  };
  // A row sets either the kind being loaded or the kind already loaded, not both. A cvl solution
  // is called a CVL file while it loads but a solution file afterwards, and it has no coefficient
  // values line in either state. With command-line files the SOL file supplies the solution and
  // the solution file is named as the source of the closure.
  const Case cases[] = {
      {"sl4", "", false, "Solution file : /m/sim.sl4", "Coeff Values file : /m/sim.slc", ""},
      {"cvl", "", false, "CVL file : /m/sim.sl4", "", ""},
      {"", "cvl", false, "Solution file : /m/sim.sl4", "", ""},
      {"", "sl4", false, "Solution file : /m/sim.sl4", "Coeff Values file : /m/sim.slc", ""},
      {"", "sl4", true, "Solution from SOL file : \n   /m/other.sol", "Coeff Values file : \n   /m/sim.slc",
       "Closure taken from file : /m/sim.sl4"},
  };
  for (const Case& c : cases) {
    in.SolutionKind = c.solKind;
    in.LoadedKind = c.loaded;
    in.CmdSlcGiven = in.CmdSolGiven = c.cmd;
    const TAnLabels l = AnalyseFormLabels(in);
    EXPECT_EQ(l.Solution, c.sol);
    EXPECT_EQ(l.CoeffValuesShown, !c.coeff.empty());
    // The text of a hidden coefficient label is not fixed, only its flag. The closure text is
    // stricter and must be empty when hidden.
    if (!c.coeff.empty()) {
      EXPECT_EQ(l.CoeffValues, c.coeff);
    }
    EXPECT_EQ(l.ClosureShown, !c.closure.empty());
    EXPECT_EQ(l.Closure, c.closure);
  }
  // Captions: the SOL file only when it exists and both command-line files came.
  in.LoadedKind = "sl4";
  // The state is set again in full so that these checks do not depend on which row of the table
  // came last.
  in.SolutionKind.clear();
  in.CmdSlcGiven = in.CmdSolGiven = true;
  in.SolFileExists = true;
  TAnLabels l = AnalyseFormLabels(in);
  EXPECT_EQ(l.Caption, "Dravik - /m/other.sol");
  EXPECT_EQ(l.CaptionFileName, "/m/other.sol");
  EXPECT_EQ(l.ViewerCaption, "Orvane and Dravik - /m/other.sol");
  // Without the SOL file the caption falls back to the solution file, and with neither on disk it
  // is the bare program name with an empty file name.
  in.SolFileExists = false;
  in.SolutionFileExists = true;
  l = AnalyseFormLabels(in);
  EXPECT_EQ(l.Caption, "Dravik - /m/sim.sl4");
  in.SolutionFileExists = false;
  EXPECT_EQ(AnalyseFormLabels(in).Caption, "Dravik");
  EXPECT_EQ(AnalyseFormLabels(in).CaptionFileName, "");
}

// The 23 characters are a minus or a blank, one digit, the point, 14 decimals, E, the exponent's
// sign and four exponent digits. Position 18 is therefore the exponent's sign. The single nearest
// to 1.0e-8 lies just below it, about 9.99999994e-9, which is why the exponent is -0009.
TEST(AnalyseSettings, ConditionFalseTextIs23Characters) {
  EXPECT_EQ(ConditionFalseText(DefaultConditionFalseValue), "-9.99111083984375E+0002");
  EXPECT_EQ(ConditionFalseText(0.0f), " 0.00000000000000E+0000");
  EXPECT_EQ(ConditionFalseText(-1.0e-8f).size(), 23u);
  EXPECT_EQ(ConditionFalseText(-1.0e-8f).substr(18), "-0009");
}

TEST(AnalyseSettings, IniWrittenByteExactAndReadBack) {
  TempFolder dir;
  const std::string ini = dir.File("dravik.ini");
  TAnSettings s;
  s.SolutionFile = "/m/sim.sl4";
  s.TempDir = "/tmp/ZKTEMP/DRAV";
  s.NoMoreCloseDownQuestions = true;
  std::string err;
  ASSERT_TRUE(WriteAnalysisIni(ini, s, err)) << err;
  EXPECT_EQ(ReadAll(ini),
            "[Environment]\nSolution file=/m/sim.sl4\nTempDir=/tmp/ZKTEMP/DRAV\n"
            "Value If Condition False=-9.99111083984375E+0002\n\n"
            "[Options]\nDistinguish Exog Endog=1\nWarn about Temp Dir name=1\nDravikVersion=294\n"
            "No More Close Down Save Questions=1\nLoad Lin VLD File If Are Levels Eq=1\n");
  // A fresh record is read into, so the values compared below can only come from the file or from
  // the defaults.
  TAnSettings r;
  ASSERT_TRUE(ReadAnalysisIni(ini, r));
  EXPECT_TRUE(r.TempDirRead);
  EXPECT_EQ(r.TempDir, "/tmp/ZKTEMP/DRAV");
  EXPECT_EQ(r.SolutionFile, "/m/sim.sl4");
  EXPECT_TRUE(r.NoMoreCloseDownQuestions);
  EXPECT_FLOAT_EQ(r.ConditionFalseValue, DefaultConditionFalseValue);
  // The next session's close, nothing changed: nothing written.
  EXPECT_TRUE(testutil::LeftAlone(ini, [&] { return WriteAnalysisIni(ini, r, err); }));
}

TEST(AnalyseSettings, OldVersionsAndBadValuesKeepTheDefaults) {
  TempFolder dir;
  const std::string ini = dir.File("dravik.ini");
  TAnSettings r;
  EXPECT_FALSE(ReadAnalysisIni(ini, r));  // missing: nothing changes
  // With version 219 the TempDir entry is passed over, though the same key is taken from the file
  // written with 294 above. The exogenous/endogenous option is read all the same, and "abc" is no
  // number, so the default stays.
  WriteAll(ini, "[Options]\nDravikVersion=219\nDistinguish Exog Endog=0\n"
                "[Environment]\nTempDir=/x/y\nValue If Condition False=abc\n");
  ASSERT_TRUE(ReadAnalysisIni(ini, r));
  EXPECT_FALSE(r.TempDirRead);
  EXPECT_EQ(r.TempDir, "");
  EXPECT_FALSE(r.DistinguishExogEndog);
  EXPECT_FLOAT_EQ(r.ConditionFalseValue, DefaultConditionFalseValue);
  EXPECT_TRUE(r.LoadLinVldOption);
  // A stored zero is a real value and must replace the default, even with the leading blank that
  // the writer puts before numbers that are not negative.
  WriteAll(ini, "[Environment]\nValue If Condition False= 0.00000000000000E+0000\n");
  ASSERT_TRUE(ReadAnalysisIni(ini, r));
  EXPECT_FLOAT_EQ(r.ConditionFalseValue, 0.0f);
  EXPECT_EQ(r.ConditionFalseRefused, "");
}

// A number beyond single precision would be an infinity in every false cell:
// it is refused and named, and the value read so far (the default) stays.
TEST(AnalyseSettings, ConditionFalseValueBeyondSinglePrecisionIsRefused) {
  TempFolder dir;
  const std::string ini = dir.File("dravik.ini");
  // An exponent of ten digits, too: it must not wrap round to a small one.
  for (const std::string v : {"1e39", "3.5E38", "-1e39", " 1.00000000000000E+0039", "1e4294967297",
                              "-2.5E+4294967296"}) {
    // 3.5E38 lies just above the largest single, about 3.4028E38. In 32 bits the exponent
    // 4294967297 would wrap to 1 and 4294967296 to 0, turning the texts into the harmless looking
    // 10 and -2.5.
    WriteAll(ini, "[Environment]\nValue If Condition False=" + v + "\n");
    TAnSettings r;
    ASSERT_TRUE(ReadAnalysisIni(ini, r));
    EXPECT_EQ(r.ConditionFalseValue, DefaultConditionFalseValue) << v;
    // The refused text is kept as it stood in the file apart from the leading blank.
    EXPECT_EQ(r.ConditionFalseRefused, v.substr(v[0] == ' ' ? 1 : 0)) << v;
    std::string err;
    // Writing the settings after a refusal stores the default, so the refused number does not
    // survive in the file.
    ASSERT_TRUE(WriteAnalysisIni(ini, r, err)) << err;
    EXPECT_NE(ReadAll(ini).find("Value If Condition False=-9.99111083984375E+0002\n"), std::string::npos);
  }
  EXPECT_EQ(ConditionFalseRefusedText("/k/dravik.ini", "1e39"),
            "Value If Condition False in /k/dravik.ini is 1e39, too large to be stored in single precision.\n"
            "The default value -999.111084 is used instead.");
}

TEST(AnalyseBaseName, TakesTheFirstFreeNumberAndCreatesTheFile) {
  TempFolder dir;
  for (int n = 1; n <= 3; ++n) WriteAll(dir.File("an" + std::to_string(n) + ".txt"), "x\n");
  std::string base, file, err;
  ASSERT_TRUE(ReserveBaseName(dir.Path(), base, file, err)) << err;
  EXPECT_EQ(base, "an4");
  EXPECT_EQ(file, dir.File("an4.txt"));
  // Creating the file is what reserves the name: the next call finds an4 taken and moves on to
  // an5.
  EXPECT_EQ(ReadAll(file), "an4\n");
  // A second instance gets the next one.
  ASSERT_TRUE(ReserveBaseName(dir.Path(), base, file, err));
  EXPECT_EQ(base, "an5");
  EXPECT_FALSE(ReserveBaseName(dir.File("missing"), base, file, err));
  EXPECT_NE(err.find("Cannot create file"), std::string::npos);
}

// A bare name gets the .sl4 extension and the current folder, quotes are stripped but blanks
// inside them stay, and "sub/.." is folded away. An absolute path ignores the current folder and
// keeps its own extension. The argument %TEMP% yields no solution, just as an empty command line
// does.
TEST(AnalyseCommandLine, FirstPositionalString) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"mysim", "/cur/mysim.sl4"},
      {"\"my sim.sl4\"", "/cur/my sim.sl4"},
      {"/abs/run.cvl", "/abs/run.cvl"},
      {"sub/../run.sl4", "/cur/run.sl4"},
      {"%TEMP%", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineSolution(c.in, "/cur"), c.out) << c.in;
}

}  // namespace

}  // namespace KX_TEST_FILE
