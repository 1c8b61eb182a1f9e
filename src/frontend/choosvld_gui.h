// The model-file choice dialog: lists a module's candidate model files, shows
// their components and dates, and lets a choice through only when the stem is
// complete and up to date. It works on copies of both module tables.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "frontend/modules.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kx {

struct TMainState;

class TChoosVldForm : public QDialog {
  Q_OBJECT

 public:
  TChoosVldForm(const TMainState& st, int module, bool globalMode, QWidget* parent = nullptr,
                int helpContext = 0);

  // The dialog's state.
  std::string Folder;
  std::string Stem;
  bool Activated = false;
  std::vector<std::string> FileNames;
  int K;
  TModuleTable GlobalCopy;
  TModuleTable VersionCopy;
  bool GlobalMode;
  bool Valid = false;

  QGroupBox* DirRadioGroup = nullptr;
  QRadioButton* DirItems[3] = {};
  QLabel* DirLabel = nullptr;
  QListWidget* ListBox1 = nullptr;
  QLabel* ComponentsLabel = nullptr;
  QLabel* DatesLabel = nullptr;
  QLabel* MessageLabel = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;

  void FillVldList();
  void ListBox1Click();
  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Activate();
  void DirRadioClick(int item);
  int SelectedDirItem() const;
  void ShowNormalMessage(const std::string& text);
  void ShowErrorMessage(const std::string& text);

  const TMainState& st_;
  QButtonGroup* dirButtons_ = nullptr;
  int helpContext_;
};

}  // namespace kx
