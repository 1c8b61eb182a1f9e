// The viewer's search dialog.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kx {

class TsearchitDlg : public QDialog {
  Q_OBJECT
 public:
  TsearchitDlg(const std::string& start, QWidget* parent = nullptr);
  // The text taken when the dialog closed with OK.
  std::string SearchString;
  QLabel* SearchEditLabel = nullptr;
  QLineEdit* SearchEdit = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;

 public slots:
  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;
};

}  // namespace kx
