// The new-version wizard: five pages that lead to a new version folder made
// from the current version, from the last simulation's updated data, or from
// a new aggregation (three data files or one zip archive).
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "frontend/verwiz.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace kx {

struct TMainState;

class TVerWizDlg : public QDialog {
  Q_OBJECT

 public:
  TVerWizDlg(const TMainState& st, QWidget* parent = nullptr, const QString& fontName = QString());

  // Set by the caller before InitWizard: IniPath, VersionsDir, OldDir, OldName.
  TVerWizState W;

  void InitWizard();
  int Page() const;
  void GoToPage(int page);  // without recording PagePrev
  void NextBtnClick();
  void BackBtnClick();
  void LocateParmBtnClick(int tag);
  void FinishBtnClick();
  void ShowDataFileLabels();
  void SetWizardCaption();

  // The open-file dialog of the Locate buttons: "" when cancelled. Tests put
  // their own here.
  std::function<std::string(const std::string& title, const std::string& filter,
                            const std::string& startDir)>
      GetOpenFile;

  QPlainTextEdit* TopMemo = nullptr;
  QStackedWidget* Notebook = nullptr;
  QPushButton* BackBtn = nullptr;
  QPushButton* HelpBtn = nullptr;
  QPushButton* NextBtn = nullptr;
  QPushButton* QuitBtn = nullptr;
  QGroupBox* BasedOnRadioGroup = nullptr;
  QRadioButton* BasedOnItems[2] = {};
  QGroupBox* AdaptRadioGroup = nullptr;
  QRadioButton* AdaptItems[2] = {};
  QLineEdit* NewVerNameEdit = nullptr;
  QLabel* NewDirLabel = nullptr;
  QPushButton* LocateBtns[4] = {};
  QLabel* DataLabels[4] = {};  // flows, sets, parameters, zip
  QLabel* LocateUsageLabel = nullptr;
  QLabel* FinishLabel1 = nullptr;
  QLabel* FinishLabel2 = nullptr;
  QLabel* FinishLabel3 = nullptr;
  QCheckBox* PromptOverwriteCheckBox = nullptr;
  QPushButton* FinishBtn = nullptr;

  void done(int r) override;

 private:
  void NotebookPageChanged();
  void BasedOnClick();
  void NextPage(int page);
  void FocusName();

  const TMainState& st_;
  QButtonGroup* basedOn_ = nullptr;
  QButtonGroup* adapt_ = nullptr;
  int helpTopic_ = 836190;
};

// A filter of the form "Text|*.A;*.B|Text|*.*" as a file dialog's filter,
// each pattern in both letter cases.
QString FileDialogFilter(const std::string& filter);

}  // namespace kx
