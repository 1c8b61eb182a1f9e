// The export-options and print dialogs, and the paged text drawn on a printer.
#pragma once

#include <QDialog>

#include <string>

#include "viewer/orvane1.h"
#include "viewer/taboutput.h"

class QButtonGroup;
class QLabel;
class QPrinter;
class QPushButton;
class QSpinBox;

namespace kx {

class TCopyOptionDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TCopyOptionDlg(QWidget* parent = nullptr);
  QButtonGroup* LabelsGroup = nullptr;
  QButtonGroup* TotalsGroup = nullptr;
  QButtonGroup* OrientGroup = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;
};

// Shows the options; on OK each becomes true exactly when item 0 is chosen.
bool ChooseCopyOptions(TExportOpts& opts, int help, QWidget* parent);

class TPrntDlg : public QDialog {
  Q_OBJECT
 public:
  TPrntDlg(QPrinter* printer, int help, QWidget* parent = nullptr);
  QButtonGroup* OrientGroup = nullptr;
  QSpinBox* PointSize = nullptr;
  QLabel* PrinterLabel = nullptr;
  QPushButton* SetupBtn = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;
  void ShowPrinterName();

 private:
  QPrinter* printer_;
};

// The fixed-pitch font of a printout: "Courier New" when the system has it,
// else its fixed font.
QFont PrintFont(const QFont& base, int pointSize);

// Lines per page and characters per line of the font on the printer.
void PrintMetrics(QPrinter& printer, const QFont& font, int& linesPerPage, int& charsPerLine);

// Draws the paged text of t on the printer (already set up); lines per page
// and characters per line come from the font's metrics on that printer.
bool PrintTable(QPrinter& printer, const QFont& font, const TTableAccess& t,
                const std::string& heading, const std::string& title, std::string& err);

}  // namespace kx
