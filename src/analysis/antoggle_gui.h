// "Toggle Information": the name of a toggle, or the names that end a group.
#pragma once

#include "analysis/anstmts.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace kx {

class TToggleF : public QDialog {
  Q_OBJECT

 public:
  explicit TToggleF(QWidget* parent = nullptr);
  // Shows what ask holds; on OK the typed values go back into it.
  bool Ask(TToggleAsk& ask);
  int HelpContext = ToggleHelpContext;

  QLabel* InfoLabel = nullptr;
  QLabel* ToggleNameLabel = nullptr;
  QLineEdit* ToggleNameEdit = nullptr;
  QLabel* ToggleCoeffNameLabel = nullptr;
  QLineEdit* ToggleCoeffNameEdit = nullptr;
  QLabel* ToggleIndexNameLabel = nullptr;
  QLineEdit* ToggleIndexNameEdit = nullptr;
  QLabel* ToggleArgPosLabel = nullptr;
  QSpinBox* ToggleArgPosSpinEdit = nullptr;

 private:
  void HelpBtnClick();
};

// The dialog as the statements' toggle seam.
TToggleDialogFn ToggleDialogFn(QWidget* parent);

}  // namespace kx
