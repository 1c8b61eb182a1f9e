// The dialog of the sparse view's options.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kx {

class TSparseViewDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSparseViewDlg(QWidget* parent = nullptr);
  QCheckBox* SortbyAbsValCheckBox = nullptr;
  QLineEdit* MaxEntriesEdit = nullptr;
  QLineEdit* MinEntryEdit = nullptr;
  QCheckBox* IncludeRestCheckBox = nullptr;
  QCheckBox* IncludeTotalCheckBox = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;

 public slots:
  // Runs for OK, Cancel and Esc alike, since accept() and reject() both end here; the numbers are
  // checked only for OK, so a bad entry cannot block cancelling.
  void done(int r) override;
};

}  // namespace kx
