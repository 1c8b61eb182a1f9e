/*
 * Runs the solution method dialog through its own widgets, found by object name and worked with
 * simulated clicks and key presses. A choice in the dialog reaches the globals CurrentMethod and
 * CurrentAccuracy while it is still open, so the tests read them between clicks. OK judges whether
 * anything really changed and reports it in MethodChanged, while Cancel puts the old records back.
 * Those globals outlive a dialog, so the fixture resets them before each test, and a test that
 * wants another starting state sets it before constructing the dialog.
 */
#include "foundations/solmdlg_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "foundations/msgsink.h"
#include "support/qtenv.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class SolveMethodDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaultMethod(CurrentMethod);
    SetDefaultAccuracy(CurrentAccuracy);
    AllowAutoAccuracy = true;
    MethodHelpContext = 333336;
    MethodChanged = true;  // the dialog must clear it
  }

  // A wrong name or widget type is recorded as a failure with the name. EXPECT is used because
  // gtest's ASSERT macros cannot stand in a function that returns a value.
  template <class T>
  T* Find(TSolveMethodDlg& d, const char* name) {
    T* w = d.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Looking up QAbstractButton lets one helper serve push buttons, radio buttons and check boxes.
  void Click(TSolveMethodDlg& d, const char* name) {
    QTest::mouseClick(Find<QAbstractButton>(d, name), Qt::LeftButton);
  }
  // Goes through key events because setText would bypass the edit's validator. Selecting
  // everything and pressing Backspace first makes the text replace the old one.
  void Type(TSolveMethodDlg& d, const char* name, const char* text) {
    QLineEdit* e = Find<QLineEdit>(d, name);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, QString::fromLatin1(text));
  }
  // times counts presses, not units: one Up takes PercentSpin from 80 to 85.
  void Arrow(TSolveMethodDlg& d, const char* spin, Qt::Key key, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::keyClick(Find<QSpinBox>(d, spin), key);
  }
  QString EditText(TSolveMethodDlg& d, const char* name) { return Find<QLineEdit>(d, name)->text(); }

  // Must stay declared before sink_: members are destroyed in reverse order, so the sink, whose
  // lambda writes here, goes first.
  std::vector<MsgRequest> msgs_;
  ScopedMessageSink sink_{[this](const MsgRequest& r) { msgs_.push_back(r); }};
};

TEST_F(SolveMethodDlgTest, OpensOnTheDefaultJohansen) {
  AllowAutoAccuracy = false;
  TSolveMethodDlg d(nullptr, "DejaVu Sans");
  // isVisible() is false for every child of a hidden window, so the visibility checks below mean
  // something only once the dialog is shown.
  d.show();
  EXPECT_EQ(d.windowTitle(), "Choose Solution Method");
  EXPECT_EQ(d.font().pointSize(), 8);
  EXPECT_EQ(d.font().family(), "DejaVu Sans");
  EXPECT_FALSE(MethodChanged);
  EXPECT_TRUE(Find<QRadioButton>(d, "MethodJohansen")->isChecked());
  EXPECT_TRUE(Find<QRadioButton>(d, "Solutions1")->isChecked());
  // Johansen has a single solution, so there is no number of solutions to choose.
  EXPECT_FALSE(Find<QWidget>(d, "SolutionsGroup")->isEnabled());
  EXPECT_EQ(EditText(d, "Steps1"), "1");
  EXPECT_FALSE(Find<QLineEdit>(d, "Steps1")->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>(d, "Steps2")->isVisible());
  EXPECT_FALSE(Find<QLineEdit>(d, "Steps3")->isVisible());
  EXPECT_FALSE(Find<QSpinBox>(d, "SubintervalsSpin")->isVisible());
  EXPECT_FALSE(Find<QLabel>(d, "SubintervalsLabel")->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>(d, "AutoAccuracyCheck")->isVisible());  // not offered
  EXPECT_EQ(d.width(), 360);
  EXPECT_EQ(d.height(), d.ShortHeight());
  EXPECT_LT(d.ShortHeight(), d.TallHeight());
  EXPECT_EQ(Find<QLabel>(d, "WarningLabel")->text(),
            "WARNING -- Inappropriate options for automatic accuracy may lead to excessive "
            "solution times.");
  EXPECT_EQ(Find<QSpinBox>(d, "PercentSpin")->value(), 80);
  EXPECT_EQ(Find<QSpinBox>(d, "FiguresSpin")->value(), 4);
  EXPECT_EQ(Find<QSpinBox>(d, "MinLengthSpin")->value(), -3);
  EXPECT_EQ(Find<QComboBox>(d, "CriterionCombo")->currentText(), "Data");
  EXPECT_EQ(Find<QComboBox>(d, "FailCombo")->currentText(), "STOP");
  EXPECT_EQ(d.HelpContext(), 333336);
  std::vector<int> helped;
  // The lambda refers to the local helped, so the previous sink is put back before the test ends.
  auto prev = SetHelpSink([&](int c) { helped.push_back(c); });
  Click(d, "HelpBtn");
  SetHelpSink(prev);
  EXPECT_EQ(helped, std::vector<int>{333336});
  EXPECT_TRUE(d.isVisible());
}

// OK alone does not count as a change. Automatic accuracy is set before the dialog is built and so
// belongs to the starting state.
TEST_F(SolveMethodDlgTest, OkWithoutChangesIsNoChange) {
  SetAutoAccuracyMethod(CurrentMethod);
  TSolveMethodDlg d;
  d.show();
  EXPECT_EQ(d.height(), d.TallHeight());
  EXPECT_TRUE(Find<QCheckBox>(d, "AutoAccuracyCheck")->isChecked());
  // With automatic accuracy the spin shows CurrentAccuracy.Subintervals, which is 2 here, and not
  // the method's own count, which is 1.
  EXPECT_EQ(Find<QSpinBox>(d, "SubintervalsSpin")->value(), 2);  // the accuracy's own
  Click(d, "OKBtn");
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(MethodChanged);
  EXPECT_TRUE(msgs_.empty());
}

TEST_F(SolveMethodDlgTest, UserPicksGraggExtrapolation) {
  TSolveMethodDlg d;
  d.show();
  Click(d, "MethodGragg");
  // The choice is in CurrentMethod at once, without waiting for OK.
  EXPECT_EQ(CurrentMethod.Method, 3);
  EXPECT_EQ(EditText(d, "Steps1"), "2");
  EXPECT_EQ(EditText(d, "Steps3"), "6");
  EXPECT_TRUE(Find<QLineEdit>(d, "Steps3")->isVisible());
  EXPECT_TRUE(Find<QSpinBox>(d, "SubintervalsSpin")->isVisible());
  Type(d, "Steps1", "4");
  Type(d, "Steps2", "6");
  Type(d, "Steps3", "10");
  // The preset has one subinterval, so two presses give 3.
  Arrow(d, "SubintervalsSpin", Qt::Key_Up, 2);
  EXPECT_EQ(CurrentMethod.Subintervals, 3);
  Click(d, "OKBtn");
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(MethodChanged);
  EXPECT_EQ(CurrentMethod.Steps, (std::array<int, 3>{4, 6, 10}));
  EXPECT_EQ(GetMethodSummary(), "Gragg: 4-6-10 steps extrapolation (3 subintervals)");
  EXPECT_EQ(GetStepsLine(), "Steps = 4 6 10;");
}

TEST_F(SolveMethodDlgTest, StepChecksKeepTheDialogOpenOnTheEdit) {
  struct Case {
    const char* method;
    const char *a, *b, *c;
    std::string msg;
    // Object name of the edit that must hold the focus after OK is refused.
    const char* edit;
  } cases[] = {
      {"MethodGragg", "2", "4", "5", "For Gragg or MidPoint,\r\nSteps must be ALL odd or ALL even",
       "Steps2"},
      {"MethodMidpoint", "1", "2", "3",
       "For Gragg or MidPoint,\r\nFirst solution must have 2 or more steps", "Steps1"},
      {"MethodEuler", "3", "3", "5", "Sequence of steps must be increasing", "Steps2"},
      {"MethodEuler", "3", "5", "4", "Sequence of steps must be increasing", "Steps3"},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, so each row clears the messages and restores the default
    // method itself.
    msgs_.clear();
    SetDefaultMethod(CurrentMethod);
    TSolveMethodDlg d;
    d.show();
    Click(d, c.method);
    Type(d, "Steps1", c.a);
    Type(d, "Steps2", c.b);
    Type(d, "Steps3", c.c);
    Click(d, "OKBtn");
    // ASSERT, because msgs_[0] is read next.
    ASSERT_EQ(msgs_.size(), 1u) << c.method;
    EXPECT_EQ(msgs_[0].kind, MsgKind::Error);
    EXPECT_EQ(msgs_[0].text, c.msg);
    EXPECT_TRUE(d.isVisible());
    // The dialog's focusWidget() is asked because it does not depend on the window being the
    // active one.
    EXPECT_EQ(d.focusWidget(), Find<QWidget>(d, c.edit)) << c.method;
    // the user fixes the steps and OK goes through
    Type(d, "Steps1", "4");
    Type(d, "Steps2", "6");
    Type(d, "Steps3", "8");
    // 4-6-8 is increasing, all even and starts above 1, so it passes for Gragg, Midpoint and Euler
    // alike.
    Click(d, "OKBtn");
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(msgs_.size(), 1u);
    EXPECT_TRUE(MethodChanged);
  }
}

TEST_F(SolveMethodDlgTest, FewerSolutionsSwitchAutomaticAccuracyOff) {
  SetAutoAccuracyMethod(CurrentMethod);
  TSolveMethodDlg d;
  d.show();
  auto* check = Find<QCheckBox>(d, "AutoAccuracyCheck");
  ASSERT_TRUE(check->isChecked());
  // Automatic accuracy needs three solutions. Choosing two clears the flag, disables the check
  // box, hides the third edit and the subintervals, and shrinks the dialog.
  Click(d, "Solutions2");
  EXPECT_EQ(CurrentMethod.NSol, 2);
  EXPECT_FALSE(CurrentMethod.AutoAccuracy);
  EXPECT_FALSE(check->isChecked());
  EXPECT_FALSE(check->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>(d, "Steps3")->isVisible());
  EXPECT_FALSE(Find<QSpinBox>(d, "SubintervalsSpin")->isVisible());
  EXPECT_EQ(d.height(), d.ShortHeight());
  // Going back to three only makes the option available again; the user has to tick it anew.
  Click(d, "Solutions3");
  EXPECT_TRUE(check->isEnabled());
  EXPECT_FALSE(check->isChecked());
  Click(d, "AutoAccuracyCheck");
  EXPECT_TRUE(CurrentMethod.AutoAccuracy);
  EXPECT_EQ(d.height(), d.TallHeight());
  Click(d, "AutoAccuracyCheck");
  EXPECT_EQ(d.height(), d.ShortHeight());
}

TEST_F(SolveMethodDlgTest, EachMethodRemembersItsSteps) {
  TSolveMethodDlg d;
  d.show();
  Click(d, "MethodGragg");
  Type(d, "Steps1", "4");
  Type(d, "Steps2", "8");
  Type(d, "Steps3", "12");
  // Leaving Gragg keeps its 4-8-12, and Euler opens on its own preset 3-4-5.
  Click(d, "MethodEuler");
  EXPECT_EQ(EditText(d, "Steps1"), "3");
  EXPECT_EQ(EditText(d, "Steps2"), "4");
  EXPECT_EQ(EditText(d, "Steps3"), "5");
  // Clicked while Euler is chosen, so it changes Euler's record and leaves Gragg's alone.
  Click(d, "Solutions1");
  Click(d, "MethodGragg");
  EXPECT_EQ(EditText(d, "Steps1"), "4");
  EXPECT_EQ(EditText(d, "Steps2"), "8");
  EXPECT_EQ(EditText(d, "Steps3"), "12");
  // The memory is indexed by method number less one, so Euler, method 2, is entry 1.
  EXPECT_EQ(d.MethodMemory()[1].NSol, 1);  // Euler as the user left it
  Click(d, "MethodEuler");
  EXPECT_EQ(CurrentMethod.NSol, 1);
  EXPECT_TRUE(Find<QRadioButton>(d, "Solutions1")->isChecked());
  Click(d, "MethodJohansen");
  EXPECT_EQ(EditText(d, "Steps1"), "1");
  Click(d, "OKBtn");
  EXPECT_FALSE(MethodChanged);  // back on Johansen with nothing else changed
}

TEST_F(SolveMethodDlgTest, CancelRestoresEverything) {
  // Copies taken before the dialog exists, to compare with after Cancel.
  const TSolMethodRec m0 = CurrentMethod;
  const TAccuracyRec a0 = CurrentAccuracy;
  TSolveMethodDlg d;
  d.show();
  Click(d, "MethodMidpoint");
  Click(d, "Solutions2");
  Click(d, "Solutions3");
  Click(d, "AutoAccuracyCheck");
  Type(d, "Steps2", "8");
  // Automatic accuracy is on by now, so the spin changes CurrentAccuracy.Subintervals: 2 and three
  // presses make 5.
  Arrow(d, "SubintervalsSpin", Qt::Key_Up, 3);
  Arrow(d, "PercentSpin", Qt::Key_Up);
  Arrow(d, "FiguresSpin", Qt::Key_Down);
  Arrow(d, "MinLengthSpin", Qt::Key_Down);
  // Down moves a closed combo box to its next entry, here from index 0 to 1.
  QTest::keyClick(Find<QComboBox>(d, "CriterionCombo"), Qt::Key_Down);
  QTest::keyClick(Find<QComboBox>(d, "FailCombo"), Qt::Key_Down);
  EXPECT_EQ(CurrentAccuracy.Percent, 85);
  EXPECT_EQ(CurrentAccuracy.Figures, 3);
  EXPECT_EQ(CurrentAccuracy.Subintervals, 5);
  EXPECT_EQ(CurrentAccuracy.Criterion, 1);
  EXPECT_FALSE(CurrentAccuracy.FailsStop);
  Click(d, "CancelBtn");
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_FALSE(MethodChanged);
  EXPECT_TRUE(SameMethodRec(CurrentMethod, m0));
  // Compared separately because SameMethodRec ignores the steps when the method is Johansen.
  EXPECT_EQ(CurrentMethod.Steps, m0.Steps);
  EXPECT_TRUE(SameAccuracyRec(CurrentAccuracy, a0));
}

TEST_F(SolveMethodDlgTest, MinimumLengthAsPowerOfTen) {
  SetAutoAccuracyMethod(CurrentMethod);
  TSolveMethodDlg d;
  d.show();
  auto* spin = Find<QSpinBox>(d, "MinLengthSpin");
  EXPECT_EQ(spin->value(), -3);
  Arrow(d, "MinLengthSpin", Qt::Key_Down, 3);
  EXPECT_EQ(spin->value(), -6);
  EXPECT_FLOAT_EQ(CurrentAccuracy.MinLength, 0.000001f);
  EXPECT_EQ(FormatMinLength(CurrentAccuracy.MinLength), " 1.0E-0006");
  // Five presses from -6 would reach -11.
  Arrow(d, "MinLengthSpin", Qt::Key_Down, 5);
  EXPECT_EQ(spin->value(), -9);  // the range ends at 10^-9
  // typing is refused: only the arrows change a spin edit
  QTest::keyClicks(spin, "5");
  EXPECT_EQ(spin->value(), -9);
  Click(d, "OKBtn");
  EXPECT_TRUE(MethodChanged);
  EXPECT_FLOAT_EQ(CurrentAccuracy.MinLength, 1e-9f);
}

TEST_F(SolveMethodDlgTest, StepEditsTakeDigitsOnly) {
  TSolveMethodDlg d;
  d.show();
  Click(d, "MethodEuler");
  // The letters and the minus are refused and the edit is full after three digits, so 7, 1 and 2
  // remain.
  Type(d, "Steps1", "a-7x12345");
  EXPECT_EQ(EditText(d, "Steps1"), "712");
}

}  // namespace

}  // namespace KX_TEST_FILE
