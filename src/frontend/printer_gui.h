// The printer and its dialogs for a program that links Qt's print support:
// InstallQtPrinter gives the pages their print and set-up dialogs; both
// keep their choices in the program's printer for the next print.
#pragma once

#include <memory>

#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

#include "foundations/msgsink.h"
#include "foundations/printsetup_gui.h"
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
    TPrintDialog dlg(&printer, owner);
    dlg.setWhatsThis(QString::number(helpContext));
    if (dlg.exec() != QDialog::Accepted) return nullptr;
    // A printer of its own with the chosen settings: the job ends when the
    // caller releases it, and the settings stay for the next print.
    auto device = std::make_unique<QPrinter>(QPrinter::HighResolution);
    CopyPrinterChoice(printer, *device);
    return device;
  };
  PrinterAccess().Describe = [](QPagedPaintDevice& device) {
    auto* printer = dynamic_cast<QPrinter*>(&device);
    return PrinterDescription(printer ? *printer : ProgramPrinter());
  };
  // F1 in the set-up: the page on printing
  PrinterAccess().PrintSetup = [](QWidget* owner) {
    RunPrinterSetup(ProgramPrinter(), owner, [] { ShowHelpContext(333496); });
  };
}

}  // namespace kx
