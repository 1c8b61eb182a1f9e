// The sensitivity set-up window: choose the items, elements, amounts and
// distributions that vary.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "sensitivity/sensform.h"

// Forward declarations are enough because this header holds nothing but pointers to these widgets;
// code that calls their methods must include the matching Qt headers itself.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kx {

struct TMainState;

class TSensForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSensForm(TMainState& st, QWidget* parent = nullptr);
  ~TSensForm() override;

  bool SetUpShocks(const QString& caption, const std::string& sinFile);
  bool SetUpParameters(const QString& caption, const std::string& sinFile);

  // Shows the sensitivity information file (caption, label, text, help
  // context); the main window installs the front end's text box here.
  using TextBoxShower = std::function<void(const std::string& caption, const std::string& label,
                                           const std::string& text, int helpContext)>;
  // Being static, it can be called before a form exists.
  static void SetTextBoxShower(TextBoxShower shower);

  QLabel *ShockVarLabel, *ShockVarDescLabel, *ShockVarSizeLabel, *ShockElementsLabel, *LocksLabel,
      *ShockValueLabel, *ShockLineLabel;
  // Both arrays of three are indexed from 0 to 2. Like the other widget pointers here they have no
  // initialiser, so they must not be read before the form has assigned them.
  QComboBox *ExoVarComboBox, *ExoDimCombo[3];
  QCheckBox* CheckBox[3];
  QLineEdit* ShockValueEdit;
  QGroupBox *VaryTypeRadioGroup, *DistTypeRadioGroup;
  QRadioButton *VaryTypeP, *VaryTypeC, *VaryTypeF, *DistTriangular, *DistUniform;
  QPushButton *AddShockButton, *ClearShocksButton, *ViewSensInfoBtn, *OkBitBtn, *CancelBitBtn,
      *HelpBitBtn, *VaryTypeHelpBitBtn, *DistTypeHelpBitBtn, *LoadShockFileButton,
      *SaveShockFileButton;
  QPlainTextEdit* ShockMemo;

 protected:
  // Qt calls this for an object that has the form installed as its event filter, before the object
  // gets the event; returning true stops the event there.
  bool eventFilter(QObject* obj, QEvent* ev) override;
  void resizeEvent(QResizeEvent* ev) override;

 private:
  void ExoVarComboBoxChange();
  void UpdateVaryLine();
  void ResetChoice();
  void FillItemCombo();
  void AddShockButtonClick();
  void ClearShocksButtonClick();
  void ViewSensInfoBtnClick();
  void OkBitBtnClick();
  void Prepare(const QString& caption);
  void LayOut();
  char TypeLetter() const;
  char DistLetter() const;
  const TSensItem* Chosen() const;
  void Choices(std::vector<int>& codes, std::vector<bool>& locks) const;

  // A reference, not a copy: the state passed to the constructor must outlive the form.
  TMainState& st_;
  TSensSetup setup_;
  std::string sinFile_;
  int lineHeight_ = 16;
  bool updating_ = false;
};

}  // namespace kx
