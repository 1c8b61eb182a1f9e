// The properties dialog of a user button.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

namespace kx {

class TUserBtnDlg : public QDialog {
  Q_OBJECT
 public:
  TUserBtnDlg(QWidget* parent, const std::string& activeFile, const std::string& programFile, int n,
              int helpContext);
  void OkClick();
  void PreviewClick();
  QLineEdit* TitleEdit() const { return title_; }
  QLineEdit* CmdEdit() const { return cmd_; }
  QLineEdit* ParmsEdit() const { return parms_; }
  QLineEdit* DirEdit() const { return dir_; }

 private:
  void StoreEdits();
  std::string active_, program_;
  int n_, help_;
  QLineEdit *title_, *cmd_, *parms_, *dir_;
};

// Opens the dialog modally for button N over the main window.
void ConfigureUsrBtn(const std::string& activeFile, const std::string& programFile, int n, int helpContext,
                     QWidget* mainWindow = nullptr);

}  // namespace kx
