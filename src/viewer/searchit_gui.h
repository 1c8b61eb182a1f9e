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
  // start is the table's bytes, or with beyondBytes the UTF-8 of a text the
  // table's bytes cannot hold.
  TsearchitDlg(const std::string& start, QWidget* parent = nullptr, bool beyondBytes = false);
  // The text taken when the dialog closed with OK, in the same form.
  std::string SearchString;
  bool BeyondBytes = false;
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
