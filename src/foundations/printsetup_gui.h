// Printing helpers of the windowed programs: the name a print failure tells,
// and the printer set-up that chooses a printer and its page without printing.
#pragma once

#include "foundations/helpwin_gui.h"
#include "foundations/savename_gui.h"
#include "platform/readfile.h"
#include "platform/userfile_print_gui.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDialogButtonBox>
#include <QLineEdit>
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
#include <string_view>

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
  std::string tail;
  if (!kx::ReadFileTail(QStringToPath(path), 64, tail) || tail.size() < 8) return false;
  const std::size_t end = tail.find_last_not_of(" \t\n\v\f\r");
  return end != std::string::npos && std::string_view(tail).substr(0, end + 1).ends_with("%%EOF");
}

// Paints on printer through paint, which gets an active painter. A print to a
// file passes the output check first (never a program or a file of a program
// folder, a folder, a read-only file or folder), goes through the user's-file
// door and must come out whole before it takes the file's place, so a
// failure leaves no broken file and an earlier one of that name untouched. A
// file named in other letters than one there is that file, asked about by its
// own name first. False with "Cannot print on <file>: <why>." for a refused
// name, "Cannot print on <file or printer>" (and, for a file, the door's line
// saying why) for a failed print; false with err empty when the user said No.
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
  std::string why;
  const auto failed = [&] {
    // the door's own line, naming the file and saying why, under ours
    err = "Cannot print on " + PrinterDescription(printer) + (why.empty() ? "" : "\r\n" + why);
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
  return PrintToUserFile(printer, run, PdfFileWhole, why) || failed();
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

// The print dialog of the programs. Qt's own tries the file to print to, as
// its OK button is pressed, by opening it for adding, and removes it again
// when it was not there: a link whose file does not exist yet was removed in
// place of that file, and a fifo that no program reads held the dialog for
// good. Here, as OK is pressed, a link whose file is not there yet gives way
// to that file's name, and a fifo has a reader for the length of the try
// (the print itself then says whether any program reads it).
class TPrintDialog : public QPrintDialog {
 public:
  TPrintDialog(QPrinter* printer, QWidget* owner) : QPrintDialog(printer, owner) {
    if (auto* box = findChild<QDialogButtonBox*>())
      if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
        connect(ok, &QPushButton::pressed, this, [this] { BeforeTheTry(); });
  }
  ~TPrintDialog() override { EndTheTry(); }
  TPrintDialog(const TPrintDialog&) = delete;
  TPrintDialog& operator=(const TPrintDialog&) = delete;
  void done(int r) override {
    EndTheTry();
    QPrintDialog::done(r);
  }

 private:
  void BeforeTheTry() {
    EndTheTry();
    auto* name = findChild<QLineEdit*>(QStringLiteral("filename"));
    if (name == nullptr || !name->isEnabled() || name->text().isEmpty()) return;
    const std::string typed = QStringToPath(name->text());
    struct stat st{};
    if (::lstat(typed.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(typed.c_str(), &st) != 0 && errno == ENOENT)
      name->setText(PathToQString(UserFileTarget(typed)));
    else if (::stat(typed.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
      reader_ = kx::OpenToRead(typed, kx::ReadHow::NoWait);
  }
  void EndTheTry() {
    if (reader_ >= 0) ::close(reader_);
    reader_ = -1;
  }
  int reader_ = -1;
};

// The print dialog as a set-up: its button keeps the chosen printer, page and
// orientation in printer, and prints nothing. True when the user chose OK.
// F1 in it runs help, the page of the print it sets up.
inline bool RunPrinterSetup(QPrinter& printer, QWidget* owner, std::function<void()> help = {}) {
  TPrintDialog dlg(&printer, owner);
  if (help) AddHelpKey(&dlg, std::move(help));
  dlg.setObjectName(QStringLiteral("PrinterSetupDialog1"));
  dlg.setWindowTitle(QStringLiteral("Print Setup"));
  // a set-up chooses no pages and no copies
  dlg.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  if (auto* box = dlg.findChild<QDialogButtonBox*>())
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace kx
