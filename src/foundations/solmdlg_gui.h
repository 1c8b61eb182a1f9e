// "Choose Solution Method": the modal dialog that edits CurrentMethod and
// CurrentAccuracy in place and sets MethodChanged when it closes.
#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "foundations/solmdlg.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kx {

class TSolveMethodDlg : public QDialog {
  Q_OBJECT

 public:
  // fontName: the host window's font family (size 8 is the dialog's own).
  explicit TSolveMethodDlg(QWidget* parent = nullptr, const QString& fontName = QString());

  // The two client heights: without and with the automatic-accuracy options.
  int ShortHeight() const { return shortHeight_; }
  int TallHeight() const { return tallHeight_; }
  // The help context the dialog took when it was shown.
  int HelpContext() const { return helpContext_; }
  // What each method had when the user last left it during this showing.
  const std::array<TSolMethodRec, 4>& MethodMemory() const { return memory_; }

  void accept() override;  // OK: checks the steps first
  void reject() override;  // Cancel or close: restores both records

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void MethodClick(int method);
  void SolutionsClick(int nsol);
  void AutoAccuracyClick(bool checked);
  void SubintervalsChange(int value);
  void HelpClick();

  void FillBoxes();
  void GetStraight();
  void SaveSteps();
  bool CheckSteps();
  int EditValue(int i) const;
  void ApplyHeight();

  std::array<TSolMethodRec, 4> memory_{};
  TSolMethodRec savedMethod_{};
  TAccuracyRec savedAccuracy_{};
  int shortHeight_ = 0;
  int tallHeight_ = 0;
  int helpContext_ = 0;

  QGroupBox* methodGroup_ = nullptr;
  QButtonGroup* methodButtons_ = nullptr;
  QGroupBox* solutionsGroup_ = nullptr;
  QButtonGroup* solutionButtons_ = nullptr;
  QGroupBox* stepsGroup_ = nullptr;
  std::array<QLineEdit*, 3> stepEdits_{};
  QLabel* subintervalsLabel_ = nullptr;
  QSpinBox* subintervalsSpin_ = nullptr;
  QCheckBox* autoAccuracyCheck_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* helpButton_ = nullptr;
  QGroupBox* accuracyGroup_ = nullptr;
  QSpinBox* percentSpin_ = nullptr;
  QSpinBox* figuresSpin_ = nullptr;
  QSpinBox* minLengthSpin_ = nullptr;
  QComboBox* criterionCombo_ = nullptr;
  QComboBox* failCombo_ = nullptr;
  QLabel* warningLabel_ = nullptr;
};

}  // namespace kx
