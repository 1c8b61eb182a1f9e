// Printing helpers of the windowed programs: the name a print failure tells,
// and the printer set-up that chooses a printer and its page without printing.
#pragma once

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QString>
#include <string>

namespace kx {

// The file printed to, else the printer, else the default printer.
inline std::string PrinterDescription(const QPrinter& printer) {
  if (!printer.outputFileName().isEmpty()) return printer.outputFileName().toLocal8Bit().toStdString();
  if (!printer.printerName().isEmpty()) return printer.printerName().toLocal8Bit().toStdString();
  const QString fallback = QPrinterInfo::defaultPrinterName();
  return fallback.isEmpty() ? std::string("the default printer (no printer is installed)")
                            : fallback.toLocal8Bit().toStdString();
}

// The print dialog as a set-up: its button keeps the chosen printer, page and
// orientation in printer, and prints nothing. True when the user chose OK.
inline bool RunPrinterSetup(QPrinter& printer, QWidget* owner) {
  QPrintDialog dlg(&printer, owner);
  dlg.setObjectName(QStringLiteral("PrinterSetupDialog1"));
  dlg.setWindowTitle(QStringLiteral("Print Setup"));
  // a set-up chooses no pages and no copies
  dlg.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  if (auto* box = dlg.findChild<QDialogButtonBox*>())
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace kx
