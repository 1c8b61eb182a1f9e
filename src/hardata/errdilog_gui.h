// The error window for internal program errors: a wide, word-wrapped message
// the user can copy for a bug report, and a Help button.
#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QPushButton;

namespace kx {

// The text Help shows when the error has no help topic of its own.
std::string NoSpecificHelpText();

class TErrDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TErrDlg(QWidget* parent = nullptr);
  // Lays the window out for a message (half the screen wide, centred).
  void Setup(const std::string& message, int helpContext);
  int HelpContext() const { return helpContext_; }

  QLabel* Label1;
  QPushButton* CloseBtn;
  QPushButton* HelpBtn;
  QPushButton* CopyBtn;

 private:
  void HelpBtnClick();
  void CopyBtnClick();
  int helpContext_ = 0;
};

// Shows the error window modally with the message.
void ShowErrorDialog(const std::string& message, int helpContext);
// The same name as the front end calls it.
inline void ShowErrDlgText(const std::string& message, int helpContext) {
  ShowErrorDialog(message, helpContext);
}
// The message, then "Program Error Code was:" and the code on lines of their own.
std::string ErrorCodeMessage(const std::string& message, const std::string& code);
void ErrorDialogWithCode(const std::string& message, const std::string& code, int helpContext);

}  // namespace kx
