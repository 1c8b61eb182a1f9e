// Printing helpers of the windowed programs: the name a print failure tells,
// and the printer set-up that chooses a printer and its page without printing.
#pragma once

#include "foundations/savename_gui.h"
#include "platform/userfile_print_gui.h"


#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QString>
#include <algorithm>
#include <functional>
#include <string>

#include "foundations/msgsink_gui.h"
#include "platform/outputcheck.h"
#include "platform/pathname_gui.h"

namespace kx {

// The file printed to, else the printer, else the default printer.
inline std::string PrinterDescription(const QPrinter& printer) {
  if (!printer.outputFileName().isEmpty()) return QStringToPath(printer.outputFileName());
  if (!printer.printerName().isEmpty()) return QStringToPath(printer.printerName());
  const QString fallback = QPrinterInfo::defaultPrinterName();
  return fallback.isEmpty() ? std::string("the default printer (no printer is installed)")
                            : QStringToPath(fallback);
}

// A PDF ends in its trailer: a write cut short by a full disk leaves none.
inline bool PdfFileWhole(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() < 8) return false;
  if (!f.seek(std::max<qint64>(0, f.size() - 64))) return false;
  return f.readAll().trimmed().endsWith("%%EOF");
}

// Paints on printer through paint, which gets an active painter. A print to a
// file passes the output check first (never a program or a file of a program
// folder, a folder, a read-only file or folder), goes through the user's-file
// door and must come out whole before it takes the file's place, so a
// failure leaves no broken file and an earlier one of that name untouched. A
// file named in other letters than one there is that file, asked about by its
// own name first. False with "Cannot print on <printer>" or "Cannot print on
// <file>: <why>." in err; false with err empty when the user said No.
inline bool PrintWhole(QPrinter& printer, const std::function<bool(QPainter&)>& paint,
                       std::string& err) {
  if (!printer.outputFileName().isEmpty() && printer.outputFormat() == QPrinter::PdfFormat) {
    std::string chosen = QStringToPath(printer.outputFileName());
    if (!ConfirmNameInOtherCase(QStringLiteral("Print"), chosen)) {
      err.clear();
      return false;
    }
    if (const std::string why = OutputRefusalReason(chosen, {}, {}); !why.empty()) {
      err = "Cannot print on " + chosen + ": " + why + ".";
      return false;
    }
    printer.setOutputFileName(PathToQString(chosen));
  }
  const QString target = printer.outputFileName();
  const auto failed = [&] {
    err = "Cannot print on " + PrinterDescription(printer);
    return false;
  };
  const auto run = [&] {
    QPainter p;
    if (!p.begin(&printer)) return false;
    bool ok = paint(p);
    ok = p.end() && ok;
    return ok;
  };
  if (target.isEmpty() || printer.outputFormat() != QPrinter::PdfFormat) return run() || failed();
  std::string why;
  if (PrintToUserFile(printer, run, PdfFileWhole, why)) return true;
  const std::string file = QStringToPath(target);
  err = "Cannot print on " + file + ": " + SaveFailureReason(file, why) + ".";
  return false;
}

// Gives to the choices of from: printer or file, page, copies, colour and
// sides. A printer whose job failed refuses every later job, so the programs
// print on with a fresh printer that has the user's choices.
inline void CopyPrinterChoice(const QPrinter& from, QPrinter& to) {
  if (from.outputFormat() == QPrinter::NativeFormat) to.setPrinterName(from.printerName());
  to.setOutputFormat(from.outputFormat());
  to.setOutputFileName(from.outputFileName());
  to.setPageLayout(from.pageLayout());
  to.setCopyCount(from.copyCount());
  to.setCollateCopies(from.collateCopies());
  to.setColorMode(from.colorMode());
  to.setDuplex(from.duplex());
  to.setDocName(from.docName());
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
