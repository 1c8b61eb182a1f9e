// The "File History" window: where the file came from and its history lines.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kx {

struct THarData;

class THistoryDlg : public QDialog {
  Q_OBJECT
 public:
  THistoryDlg(QWidget* owner, const THarData* file);

  QLabel* Label1 = nullptr;
  QLabel* HistMemoLabel = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;
};

}  // namespace kx
