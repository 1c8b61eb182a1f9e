// The go-to-line dialog: a list of lines to click, or a line number to type.
#pragma once

#include <QDialog>

class QListWidget;
class QLineEdit;

namespace kx {

class TGoToLineForm : public QDialog {
  Q_OBJECT
 public:
  explicit TGoToLineForm(QWidget* parent = nullptr);
  int GoToLineNo = 0;
  int HelpContext = 0;
  QListWidget* List() const { return list_; }
  QLineEdit* Edit() const { return edit_; }
  void ListClick();  // the list line under the caret
  void accept() override;

 private:
  QListWidget* list_;
  QLineEdit* edit_;
};

}  // namespace kx
