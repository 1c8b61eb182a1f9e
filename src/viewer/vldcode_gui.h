// The dialog that chooses what model-language code is made.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QPushButton;

namespace kx {

class TVldCodeForm : public QDialog {
  Q_OBJECT
 public:
  explicit TVldCodeForm(QWidget* parent = nullptr);
  QButtonGroup* WhichHeadersRadioGroup = nullptr;
  QButtonGroup* GroupingRadioGroup = nullptr;
  QCheckBox *SetsCheckBox, *CoeffCheckBox, *ReadsCheckBox, *UpdatesCheckBox, *FormulaeCheckBox,
      *WritesCheckBox, *LongnamesCheckBox;
  QPushButton *OKBtn, *CancelBtn, *HelpBtn;

 public slots:
  void done(int r) override;
};

}  // namespace kx
