// The printer and its dialogs for a program that links Qt's print support:
// InstallQtPrinter gives the pages their print and set-up dialogs.
#pragma once

#include <memory>

#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

#include "foundations/msgsink.h"
#include "frontend/pages_gui.h"

namespace kx {

inline QPrinter& ProgramPrinter() {
  static QPrinter printer;
  return printer;
}

inline void InstallQtPrinter() {
  PrinterAccess().PrintDialog = [](QWidget* owner, const QString& jobTitle,
                                   int helpContext) -> std::unique_ptr<QPagedPaintDevice> {
    QPrinter& printer = ProgramPrinter();
    printer.setDocName(jobTitle);
    QPrintDialog dlg(&printer, owner);
    dlg.setWhatsThis(QString::number(helpContext));
    if (dlg.exec() != QDialog::Accepted) return nullptr;
    // A printer of its own with the chosen settings: the job ends when the
    // caller releases it, and the settings stay for the next print.
    auto device = std::make_unique<QPrinter>(QPrinter::HighResolution);
    device->setPrinterName(printer.printerName());
    device->setOutputFormat(printer.outputFormat());
    device->setOutputFileName(printer.outputFileName());
    device->setPageLayout(printer.pageLayout());
    device->setDocName(jobTitle);
    return device;
  };
  PrinterAccess().PrintSetup = [](QWidget* owner) {
    QPageSetupDialog dlg(&ProgramPrinter(), owner);
    dlg.exec();
  };
}

}  // namespace kx
