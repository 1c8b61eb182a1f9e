// The viewer's options dialog.
#pragma once

#include <QDialog>

#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace kx {

class TOrvaneForm;

class TOptionsDlgOrvane : public QDialog {
  Q_OBJECT
 public:
  // colourBits: the screen's bits per pixel; below 0 the screen is asked.
  explicit TOptionsDlgOrvane(TOrvaneForm* viewer, int colourBits = -1);
  bool Changed = false;

  QCheckBox *SortHeadsCheckBox, *NumberSetElementsCheckBox, *DimsAsNumsCheckBox;
  QGroupBox* DataColourGroup;
  QButtonGroup* DataColourRadioGroup;
  QCheckBox *ShowTotalsCheckBox, *ShowNegsCheckBox, *SizeCheckBox, *ShowCoeffNamesCheckBox,
      *ShowMinCheckBox, *ShowMaxCheckBox, *ShowZerosCheckBox, *LargestABSCheckBox;
  QGroupBox* RelabellingGroup;
  QButtonGroup* RelabellingRadioGroup;
  QCheckBox *ReportRelabellingCheckBox, *CheckLabelsOnFileOpenCheckBox;
  QPushButton* HelpRelabellingBtn;
  QCheckBox *DefaultSharesCheckBox, *PromptOverWriteCheckBox, *BackupMessagesCheckBox,
      *IgnoreBadHeadersCheckBox, *FujitsuPreferredCheckBox, *WritePreferredCheckBox,
      *WarnFujLhyClashCheckBox, *NoQuotesCheckBox, *FlashTaskBarCheckBox,
      *ForceDecimalPointCheckBox;
  QComboBox* FontComboBox;
  QLineEdit* UserNameEdit;
  QPushButton *OKBtn, *CancelBtn, *HelpBtn;

 public slots:
  void done(int r) override;

 private:
  void EnableRelabelling();
  void FontComboBoxChange();
  void FlashTaskBarCheckBoxClick();
  void ForceDecimalPointCheckBoxClick();
  TOrvaneForm* v_;
};

}  // namespace kx
