// The power and rate calculator: type two of eight quantities, click on the
// consultant, and the others are derived with the steps shown.
#pragma once

#include <array>

#include <QDialog>

#include "frontend/tobrek.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kx {

inline constexpr int kTobrekHelpContext = 446635;

class TTobrekDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TTobrekDlg(QWidget* owner = nullptr);

  void Edit1Click(int var);
  bool EditHasReal(int var, float& value);
  void Image2Click();
  int FirstBlue() const { return first_; }
  int SecondBlue() const { return second_; }
  bool IsBlue(int var) const;

  TCalcState Calc;
  QLabel* Image2;
  QLabel* TopLabel;
  std::array<QLabel*, 3> ColHeaders{};  // [1..2]
  std::array<QLabel*, 5> RowNames{};    // [1..4]
  std::array<QLineEdit*, kCalcVars + 1> Cells{};  // by variable number
  QPlainTextEdit* Memo2;
  QPushButton* CloseBtn;
  QPushButton* HelpBtn;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void Colour(int var, bool blue);
  int first_ = 1;   // iR
  int second_ = 3;  // fR
};

// The consultant's picture.
QPixmap TobrekPicture();

// Shows the calculator modally with the main window's font name.
void ShowTobrekDialog(QWidget* mainWindow);

}  // namespace kx
