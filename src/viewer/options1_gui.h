// The viewer's options dialog: it shows the document's settings and hands
// its choices to the document (TOrvaneDoc::ApplyOptions) on OK.
#pragma once

#include <QDialog>

#include <string>

#include "viewer/orvanedoc.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace kx {

class TOptionsDlgOrvane : public QDialog {
  Q_OBJECT
 public:
  // colourBits: the screen's bits per pixel; below 0 the screen is asked.
  TOptionsDlgOrvane(TOrvaneDoc& doc, QWidget* parent, int colourBits = -1);
  // Over the document of a window (its Doc()), which it belongs to.
  template <class TViewer>
  explicit TOptionsDlgOrvane(TViewer* viewer, int colourBits = -1)
      : TOptionsDlgOrvane(viewer->Doc(), viewer, colourBits) {}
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
  TOrvaneDoc& doc_;
};

}  // namespace kx
