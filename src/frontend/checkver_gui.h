// The report dialog of the version check: a read-only memo, OK, Cancel, Help.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace kx {

class TCheckVersionDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TCheckVersionDlg(QWidget* parent = nullptr, int helpContext = 0);

  void SetLines(const std::vector<std::string>& lines);
  std::vector<std::string> Lines() const;
  int HelpContext() const { return helpContext_; }

  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;

 private:
  int helpContext_;
};

}  // namespace kx
