// "Axis Labels": the two axis titles and the two rotation switches.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kx {

class TLabelDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TLabelDlg(QWidget* owner);

  QLineEdit* CatAxLabEdit = nullptr;
  QLineEdit* ValAxLabEdit = nullptr;
  QCheckBox* RotBotAxCheckBox = nullptr;
  QCheckBox* RotLeftAxCheckBox = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;
};

}  // namespace kx
