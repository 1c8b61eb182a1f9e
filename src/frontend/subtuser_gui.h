// The subtotal dialog (caption "Specify Subtotal") and its description
// dialog (caption "Subtotal Description").
#pragma once

#include <QDialog>
#include <functional>
#include <array>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kx {

struct SolInfoRec;

class TSbtDescF : public QDialog {
  Q_OBJECT
 public:
  explicit TSbtDescF(int helpContext, QWidget* parent = nullptr);
  QLineEdit* DescEdit;
  QPushButton* OkBtn;
  QPushButton* CancelBtn;
  QPushButton* HelpBtn;
  int HelpContext;
  void HelpBtnClick();
};

class TSubtForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSubtForm(QWidget* parent = nullptr);

  QLabel* ExoVarLabel;
  QComboBox* ExoVarComboBox;
  QLabel* VarDescLabel;
  QLabel* VarSizeLabel;
  QLabel* ElementsLabel;
  std::array<QComboBox*, 4> ExoDimCombo{};  // 1..3
  QLabel* SubtLineLabel;
  QPushButton* AddSubtButton;
  QPushButton* LoadListButton;
  QPushButton* SaveListButton;
  QPushButton* ClearSubtButton;
  QPlainTextEdit* SubtMemo;
  QPushButton* OkBitBtn;
  QPushButton* CancelBitBtn;
  QPushButton* HelpBitBtn;

  SolInfoRec* SolInfo = nullptr;  // the main window's, for the dialog's life
  std::vector<std::pair<std::string, int>> ExoList;
  std::string Description;
  int HelpContext = 0;
  // Shows the description dialog; tests replace it. Returns the typed text.
  std::function<std::string(TSubtForm&, const std::string& proposal)> AskDescription;

  void ExoVarComboBoxChange();
  void ExoDimCombo1Change();
  void AddSubtButtonClick();
  void ClearSubtButtonClick();
  void OkBitBtnClick();
  void HelpBitBtnClick();
  std::vector<std::string> MemoLines() const;
  std::string SubtLine;  // what Add would append
};

void SetUpSubtForm(TSubtForm& form, SolInfoRec& solInfo, const std::vector<std::string>& shockMemo,
                   int helpContext);

}  // namespace kx
