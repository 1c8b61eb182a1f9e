/*
 * Builds and runs a modal dialog whose controls write straight into the shared records
 * CurrentMethod and CurrentAccuracy, so the rest of the program sees edits before OK is pressed.
 * The constructor takes a snapshot of both records, shows them, and connects the signals last.
 * Clicks on method, solution count or automatic accuracy update CurrentMethod and then go through
 * GetStraight, which makes the record and the controls agree. Typed step counts stay in their
 * boxes until SaveSteps or CheckSteps reads them. OK checks the steps and compares with the
 * snapshot to set MethodChanged; Cancel copies the snapshot back.
 */
#include "foundations/solmdlg_gui.h"
#include "foundations/bytetext_gui.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cmath>

#include "foundations/msgsink.h"
#include "foundations/dropcopy_gui.h"
#include "foundations/msgsink_gui.h"

namespace kx {

namespace {

// The wide groups start at x = 8 and are 344 wide, which leaves a margin of 8 on the right as
// well: 8 + 344 + 8 = 360.
constexpr int kClientWidth = 360;

// The parent owns the spin box. Its range is still Qt's default of 0 to 99 here, so the caller
// must set the real range before a value outside that can be shown.
QSpinBox* MakeSpin(QWidget* parent, const char* name, int x, int y) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(BytesText(name));
  s->setGeometry(x, y, 60, 22);
  // Only the arrows change the value, never typing.
  if (auto* edit = s->findChild<QLineEdit*>()) edit->setReadOnly(true);
  return s;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w = 110) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, 18);
  return l;
}

}  // namespace

TSolveMethodDlg::TSolveMethodDlg(QWidget* parent, const QString& fontName) : QDialog(parent) {
  InstallQtMessageSink();
  InstallCopyDrops();
  setWindowTitle(QStringLiteral("Choose Solution Method"));
  setObjectName(QStringLiteral("SolveMethodDlg"));
  QFont f = font();
  if (!fontName.isEmpty()) f.setFamily(fontName);
  f.setPointSize(8);
  setFont(f);
  MethodChanged = false;

  // --- method, solutions and steps ---
  methodGroup_ = new QGroupBox(QStringLiteral(" Method "), this);
  methodGroup_->setObjectName(QStringLiteral("MethodGroup"));
  methodGroup_->setGeometry(8, 6, 344, 44);
  methodButtons_ = new QButtonGroup(this);
  const char* methodNames[] = {"Johansen", "Euler", "Gragg", "Midpoint"};
  for (int i = 0; i < 4; ++i) {
    auto* rb = new QRadioButton(BytesText(methodNames[i]), methodGroup_);
    rb->setObjectName(QStringLiteral("Method") + BytesText(methodNames[i]));
    rb->setGeometry(8 + i * 84, 18, 80, 20);
    // The button id is the method number held in CurrentMethod.Method, from 1 to 4, and the
    // method's slot in memory_ is the id less 1. Reordering the names would change what the stored
    // numbers mean.
    methodButtons_->addButton(rb, i + 1);
  }

  solutionsGroup_ = new QGroupBox(QStringLiteral(" Number of solutions "), this);
  solutionsGroup_->setObjectName(QStringLiteral("SolutionsGroup"));
  solutionsGroup_->setGeometry(8, 54, 344, 44);
  solutionButtons_ = new QButtonGroup(this);
  const char* solNames[] = {"1 solution", "2 solutions", "3 solutions"};
  for (int i = 0; i < 3; ++i) {
    auto* rb = new QRadioButton(BytesText(solNames[i]), solutionsGroup_);
    rb->setObjectName(QStringLiteral("Solutions%1").arg(i + 1));
    rb->setGeometry(8 + i * 112, 18, 108, 20);
    // The id is the solution count itself, so SolutionsClick can store it in NSol unchanged.
    solutionButtons_->addButton(rb, i + 1);
  }

  stepsGroup_ = new QGroupBox(QStringLiteral(" Steps per solution "), this);
  stepsGroup_->setObjectName(QStringLiteral("StepsGroup"));
  stepsGroup_->setGeometry(8, 102, 200, 50);
  // One to three digits, as the package's step counts are.
  auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
  for (int i = 0; i < 3; ++i) {
    auto* e = new QLineEdit(stepsGroup_);
    e->setObjectName(QStringLiteral("Steps%1").arg(i + 1));
    e->setGeometry(10 + i * 60, 20, 44, 22);
    e->setMaxLength(3);
    // The pattern also accepts an empty box, which EditValue reads as 0. The three boxes share one
    // validator, owned by the dialog.
    e->setValidator(digits);
    stepEdits_[static_cast<std::size_t>(i)] = e;
  }

  subintervalsLabel_ = MakeLabel(this, QStringLiteral("Sub-intervals"), 222, 108, 100);
  subintervalsLabel_->setObjectName(QStringLiteral("SubintervalsLabel"));
  subintervalsSpin_ = MakeSpin(this, "SubintervalsSpin", 222, 126);

  autoAccuracyCheck_ = new QCheckBox(QStringLiteral("Automatic Accuracy"), this);
  autoAccuracyCheck_->setObjectName(QStringLiteral("AutoAccuracyCheck"));
  autoAccuracyCheck_->setGeometry(10, 158, 200, 20);

  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  okButton_->setObjectName(QStringLiteral("OKBtn"));
  okButton_->setGeometry(106, 184, 75, 25);
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton_->setObjectName(QStringLiteral("CancelBtn"));
  cancelButton_->setGeometry(190, 184, 75, 25);
  helpButton_ = new QPushButton(QStringLiteral("Help"), this);
  helpButton_->setObjectName(QStringLiteral("HelpBtn"));
  helpButton_->setGeometry(274, 184, 75, 25);

  // --- automatic accuracy options ---
  accuracyGroup_ = new QGroupBox(QStringLiteral(" Automatic accuracy options "), this);
  accuracyGroup_->setObjectName(QStringLiteral("AccuracyGroup"));
  accuracyGroup_->setGeometry(8, 220, 344, 150);
  MakeLabel(accuracyGroup_, QStringLiteral("Percent"), 10, 20);
  percentSpin_ = MakeSpin(accuracyGroup_, "PercentSpin", 10, 38);
  percentSpin_->setSingleStep(5);
  MakeLabel(accuracyGroup_, QStringLiteral("Figures"), 90, 20);
  figuresSpin_ = MakeSpin(accuracyGroup_, "FiguresSpin", 90, 38);
  MakeLabel(accuracyGroup_, QStringLiteral("Min subint=10^n"), 170, 20);
  minLengthSpin_ = MakeSpin(accuracyGroup_, "MinLengthSpin", 170, 38);
  MakeLabel(accuracyGroup_, QStringLiteral("Criterion"), 10, 66);
  criterionCombo_ = new QComboBox(accuracyGroup_);
  criterionCombo_->setObjectName(QStringLiteral("CriterionCombo"));
  criterionCombo_->setGeometry(10, 84, 100, 22);
  // The item order is the stored code: the index goes into CurrentAccuracy.Criterion as 0, 1 or 2.
  criterionCombo_->addItems({QStringLiteral("Data"), QStringLiteral("Solution"), QStringLiteral("Both")});
  MakeLabel(accuracyGroup_, QStringLiteral("If fail at min subint..."), 130, 66, 160);
  failCombo_ = new QComboBox(accuracyGroup_);
  failCombo_->setObjectName(QStringLiteral("FailCombo"));
  failCombo_->setGeometry(130, 84, 100, 22);
  failCombo_->addItems({QStringLiteral("STOP"), QStringLiteral("Continue")});
  warningLabel_ = new QLabel(accuracyGroup_);
  warningLabel_->setObjectName(QStringLiteral("WarningLabel"));
  warningLabel_->setWordWrap(true);
  warningLabel_->setGeometry(10, 110, 324, 36);

  // --- start state ---
  memory_ = InitialMethodMemory(CurrentMethod);
  // The snapshot must come before GetStraight, which may alter CurrentMethod while the dialog is
  // still being built. Cancel then undoes those adjustments too.
  savedMethod_ = CurrentMethod;
  savedAccuracy_ = CurrentAccuracy;
  const int third = okButton_->height() / 3;
  // QRect::bottom() is top + height - 1, hence the + 1. The short height is 184 + 25 + 8 = 217,
  // which ends above the accuracy group at y = 220; the tall one is 220 + 150 + 8 = 378.
  shortHeight_ = okButton_->geometry().bottom() + 1 + third;
  tallHeight_ = accuracyGroup_->geometry().bottom() + 1 + third;

  // Fill first, then straighten: for method 1 GetStraight overrides the solution button and the
  // first step box that FillBoxes has just set.
  FillBoxes();
  GetStraight();
  autoAccuracyCheck_->setChecked(CurrentMethod.AutoAccuracy);
  autoAccuracyCheck_->setVisible(AllowAutoAccuracy);
  ApplyHeight();
  warningLabel_->setText(QStringLiteral(
      "WARNING -- Inappropriate options for automatic accuracy may lead to excessive solution times."));

  {
    // The controls show the records; only the user's changes write back.
    const QSignalBlocker b1(percentSpin_), b2(subintervalsSpin_), b3(figuresSpin_),
        b4(minLengthSpin_), b5(failCombo_), b6(criterionCombo_);
    // Each range is set before its value because setValue clamps. With signals blocked, a clamped
    // display leaves the record alone: a Percent of 50 shows as 60 but stays 50 until the user
    // changes it.
    percentSpin_->setRange(60, 99);
    percentSpin_->setValue(CurrentAccuracy.Percent);
    // The upper limit grows to fit the stored accuracy value: 250 gives a range of 1 to 250, while
    // 40 gives 1 to 100.
    subintervalsSpin_->setRange(1, std::max(100, static_cast<int>(CurrentAccuracy.Subintervals)));
    subintervalsSpin_->setValue(CurrentMethod.AutoAccuracy ? CurrentAccuracy.Subintervals
                                                           : CurrentMethod.Subintervals);
    figuresSpin_->setRange(1, 6);
    figuresSpin_->setValue(CurrentAccuracy.Figures);
    minLengthSpin_->setRange(-9, -1);
    minLengthSpin_->setValue(MinLengthExponent(CurrentAccuracy.MinLength));
    failCombo_->setCurrentIndex(CurrentAccuracy.FailsStop ? 0 : 1);
    // A stored code above 2 has no item in the list, so the first one is shown.
    criterionCombo_->setCurrentIndex(CurrentAccuracy.Criterion <= 2 ? CurrentAccuracy.Criterion : 0);
  }

  // Connected last, so nothing above reaches the handlers. idClicked and clicked answer only to
  // the user, but valueChanged also fires on setValue, so later code that sets a spin box has to
  // block its signals.
  connect(methodButtons_, &QButtonGroup::idClicked, this, &TSolveMethodDlg::MethodClick);
  connect(solutionButtons_, &QButtonGroup::idClicked, this, &TSolveMethodDlg::SolutionsClick);
  connect(autoAccuracyCheck_, &QCheckBox::clicked, this, &TSolveMethodDlg::AutoAccuracyClick);
  connect(subintervalsSpin_, &QSpinBox::valueChanged, this, &TSolveMethodDlg::SubintervalsChange);
  connect(percentSpin_, &QSpinBox::valueChanged, this, [](int v) { CurrentAccuracy.Percent = v; });
  connect(figuresSpin_, &QSpinBox::valueChanged, this, [](int v) { CurrentAccuracy.Figures = v; });
  // The spin box holds the exponent, not the length: -3 stores 0.001.
  connect(minLengthSpin_, &QSpinBox::valueChanged, this, [](int n) {
    CurrentAccuracy.MinLength = static_cast<float>(std::pow(10.0, n));
  });
  connect(criterionCombo_, &QComboBox::currentIndexChanged, this, [](int i) {
    // Qt reports -1 when a combo box has no current item; the cast would turn that into 255.
    if (i >= 0) CurrentAccuracy.Criterion = static_cast<std::uint8_t>(i);
  });
  connect(failCombo_, &QComboBox::currentIndexChanged, this,
          [](int i) { CurrentAccuracy.FailsStop = (i == 0); });
  connect(okButton_, &QPushButton::clicked, this, &TSolveMethodDlg::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &TSolveMethodDlg::reject);
  connect(helpButton_, &QPushButton::clicked, this, &TSolveMethodDlg::HelpClick);
}

void TSolveMethodDlg::showEvent(QShowEvent* e) {
  helpContext_ = MethodHelpContext;
  QDialog::showEvent(e);
}

// The accuracy group is never hidden, only left below the bottom edge at the short height. The
// fixed size keeps the user from dragging it into view.
void TSolveMethodDlg::ApplyHeight() {
  setFixedSize(kClientWidth, CurrentMethod.AutoAccuracy ? tallHeight_ : shortHeight_);
}

void TSolveMethodDlg::FillBoxes() {
  const QSignalBlocker b1(methodButtons_), b2(solutionButtons_);
  // button() returns null for an id outside the group, so an unknown method or count leaves the
  // selection as it was.
  if (auto* rb = methodButtons_->button(CurrentMethod.Method)) rb->setChecked(true);
  if (auto* rb = solutionButtons_->button(CurrentMethod.NSol)) rb->setChecked(true);
  for (std::size_t i = 0; i < 3; ++i)
    stepEdits_[i]->setText(QString::number(CurrentMethod.Steps[i]));
}

// Applies the rules that tie the controls together, and may change CurrentMethod in doing so. The
// order matters: NSol is settled first, then AutoAccuracy, which depends on it, and only then the
// check box, height and sub-interval box that read them. With NSol = 2, for example, two step
// boxes show, automatic accuracy goes off and the sub-interval box disappears.
void TSolveMethodDlg::GetStraight() {
  TSolMethodRec& m = CurrentMethod;
  if (m.Method == 1) {
    m.NSol = 1;
    const QSignalBlocker b(solutionButtons_);
    solutionButtons_->button(1)->setChecked(true);
    stepEdits_[0]->setText(QStringLiteral("1"));
  }
  stepEdits_[1]->setVisible(m.NSol > 1);
  stepEdits_[2]->setVisible(m.NSol == 3);
  solutionsGroup_->setEnabled(m.Method != 1);
  stepEdits_[0]->setEnabled(m.Method != 1);
  // The flag is cleared, not just masked, so going from 3 solutions to 2 and back leaves the box
  // unticked.
  if (m.NSol < 3) m.AutoAccuracy = false;
  {
    const QSignalBlocker b(autoAccuracyCheck_);
    autoAccuracyCheck_->setChecked(m.AutoAccuracy);
  }
  autoAccuracyCheck_->setEnabled(m.NSol == 3);
  // Unticking the box by rule shrinks the dialog as a click would.
  ApplyHeight();
  {
    const QSignalBlocker b(subintervalsSpin_);
    // One spin box serves two fields. With 40 in CurrentAccuracy and 4 in the method, ticking
    // automatic accuracy changes the display from 4 to 40, and neither value is lost.
    subintervalsSpin_->setValue(m.AutoAccuracy ? CurrentAccuracy.Subintervals : m.Subintervals);
  }
  subintervalsSpin_->setEnabled(m.NSol == 3);
  subintervalsSpin_->setVisible(m.NSol == 3);
  subintervalsLabel_->setEnabled(m.NSol == 3);
}

int TSolveMethodDlg::EditValue(int i) const {
  bool ok = false;
  const int v = stepEdits_[static_cast<std::size_t>(i)]->text().trimmed().toInt(&ok);
  return ok ? v : 0;
}

// Stores the boxes unchecked, so half-finished entries survive a change of method; CheckSteps
// judges them only on OK. The whole record is remembered, including NSol, Subintervals and
// AutoAccuracy.
void TSolveMethodDlg::SaveSteps() {
  for (int i = 0; i < 3; ++i) CurrentMethod.Steps[static_cast<std::size_t>(i)] = EditValue(i);
  if (CurrentMethod.Method >= 1 && CurrentMethod.Method <= 4)
    memory_[static_cast<std::size_t>(CurrentMethod.Method - 1)] = CurrentMethod;
}

void TSolveMethodDlg::MethodClick(int method) {
  // Clicking the current method again must do nothing, since reloading its slot would wipe out
  // steps typed but not yet saved.
  if (method == CurrentMethod.Method || method < 1 || method > 4) return;
  // Must run before CurrentMethod is replaced. Going from method 2 to 3 saves into memory_[1],
  // then loads memory_[2].
  SaveSteps();
  CurrentMethod = memory_[static_cast<std::size_t>(method - 1)];
  FillBoxes();
  GetStraight();
}

void TSolveMethodDlg::SolutionsClick(int nsol) {
  if (nsol != CurrentMethod.NSol) CurrentMethod.NSol = nsol;
  GetStraight();
}

void TSolveMethodDlg::AutoAccuracyClick(bool checked) {
  // Stored first because both calls below read the flag.
  CurrentMethod.AutoAccuracy = checked;
  ApplyHeight();
  GetStraight();
}

void TSolveMethodDlg::SubintervalsChange(int value) {
  // The same flag chooses the target here and the displayed value in GetStraight; the two must
  // stay in step, or an edit would land in the wrong record.
  if (CurrentMethod.AutoAccuracy)
    CurrentAccuracy.Subintervals = value;
  else
    CurrentMethod.Subintervals = value;
}

void TSolveMethodDlg::HelpClick() { ShowHelpContext(MethodHelpContext); }

bool TSolveMethodDlg::CheckSteps() {
  const int a = EditValue(0), b = EditValue(1), c = EditValue(2);
  const StepCheckResult r = CheckStepValues(CurrentMethod, a, b, c);
  if (!r.ok) {
    ShowMsg(MsgKind::Error, r.message);
    // r.edit is used as a 0-based index into the step boxes. On this path CurrentMethod.Steps
    // keeps its former values.
    stepEdits_[static_cast<std::size_t>(r.edit)]->setFocus();
    return false;
  }
  CurrentMethod.Steps = {a, b, c};
  return true;
}

void TSolveMethodDlg::accept() {
  if (!CheckSteps()) return;  // the dialog stays open on the offending edit
  // Compared only after CheckSteps has copied the typed steps into CurrentMethod. The test is on
  // final values, so a setting changed and then put back does not count as a change.
  MethodChanged = !(SameMethodRec(CurrentMethod, savedMethod_) &&
                    SameAccuracyRec(CurrentAccuracy, savedAccuracy_));
  QDialog::accept();
}

void TSolveMethodDlg::reject() {
  // Needed because the handlers have already written to the shared records. They are restored
  // before QDialog::reject, so code reacting to the close sees the old values.
  CurrentMethod = savedMethod_;
  CurrentAccuracy = savedAccuracy_;
  MethodChanged = false;
  QDialog::reject();
}

}  // namespace kx
