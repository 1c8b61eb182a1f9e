// Morlane's own file dialog: pick a file of one kind (or a version) from a
// folder, each shown with its description, or name a new one.
#pragma once

#include <string>

#include <QDialog>

#include "frontend/fileform.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kx {

class TFileFormDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TFileFormDlg(QWidget* parent = nullptr);

  void SetupFileDialog(const std::string& folder, const std::string& ext, bool versionsMode,
                       bool chooseMode, int helpTopic, const std::string& defaultDesc,
                       const std::string& caption);
  void FillFileList();

  std::string Folder;
  std::string Ext;  // upper case, at most 4 characters; empty for versions
  bool ChooseMode = true;
  bool VersionsMode = false;
  int HelpTopic = 0;
  std::string ResultPath;  // empty until closed with a valid choice
  std::string ResultDesc;  // name mode
  TFileFormList List;      // names and descriptions as shown

  QLabel* NameLabel;
  QLineEdit* NameEdit;
  QLabel* DescLabel;
  QLineEdit* DescEdit;
  QListWidget* FileListBox;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* HelpBtn;

  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool AcceptChoice();
  void Error(const std::string& text);
};

}  // namespace kx
