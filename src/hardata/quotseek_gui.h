// The quotation menu item and the "Wisdom" window that searches the
// quotation file.
#pragma once

#include <string>

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kx {

class TQuotSeekForm : public QDialog {
  Q_OBJECT
 public:
  explicit TQuotSeekForm(QWidget* parent = nullptr);
  void Search();
  void CopyClick();

  QLabel* QuoteLabel;
  QLabel* Label1;
  QLineEdit* SearchEdit;
  QPushButton* SearchBtn;
  QPlainTextEdit* Memo;
  QPushButton* CopyBtn;
  QPushButton* ExitBtn;

 protected:
  void showEvent(QShowEvent* e) override;
};

// Loads the selection list from folder/quots.mix; hides the item when the
// file is missing or cannot be read (the latter after "Program error:").
void SetUpQuoteMenu(const std::string& folder, QAction* item);
// Opens the search window over folder/quots.mix; nothing when it is missing.
void ShowQuoteSeek(const std::string& folder);

}  // namespace kx
