// The editor's print dialog: point size, orientation, selection, black and
// white, highlighting, and the printer set-up.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QSpinBox;
class QRadioButton;
class QCheckBox;
class QPrinter;

namespace kx {

struct TPrintChoice;

class TPrntDlgQuillet : public QDialog {
  Q_OBJECT
 public:
  explicit TPrntDlgQuillet(QWidget* parent = nullptr);
  void SetChoice(const TPrintChoice& c);
  void GetChoice(TPrintChoice& c) const;
  int HelpContext = 0;
  // The printer that "&Setup" sets up (the printer set-up dialog) and whose
  // name it then shows; the set-up prints nothing.
  QPrinter* Printer = nullptr;
  // Replaces the printer set-up dialog: returns the printer chosen ("" when
  // cancelled).
  std::function<std::string()> PrinterSetup;
  // The orientation an accepted set-up chose (1 landscape), else -1: it
  // holds when this dialog is then cancelled.
  int SetupOrientation = -1;
  void SetupBtnClick();
  QLabel* PrinterLabel() const { return printer_; }
  QSpinBox* PointSize() const { return size_; }

 private:
  QLabel* printer_;
  QSpinBox* size_;
  QRadioButton *portrait_, *landscape_;
  QCheckBox *selection_, *mono_, *syntax_;
};

// Runs the dialog modally over the editor's print choice; false on Cancel.
// The printer set-up of the dialog changes printer.
bool RunPrintDialog(QWidget* parent, TPrintChoice& c, QPrinter& printer, int helpContext);

}  // namespace kx
