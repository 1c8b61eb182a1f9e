// The dialog that chooses the value shown where a condition is false.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kx {

class TCondValF : public QDialog {
  Q_OBJECT
 public:
  TCondValF(QWidget* owner, int helpTopic, float valueIn);

  QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
  QLineEdit* CondValEdit1;
  QPushButton *OKBtn, *CancelBtn, *HelpBtn;
  float ValueIn;
  float ChosenValue;
  int HelpTopic;
  // Closes with Retry (treated as Cancel) after an invalid number.
  static constexpr int Retry = 4;

  void OKBtnClick();
};

// The values of the first three buttons, by their bits.
float CondValButtonValue(int button);

}  // namespace kx
