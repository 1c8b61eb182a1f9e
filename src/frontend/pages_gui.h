// The main window's closure, shock and experiment pages, the View, File,
// Tools and Help menus' commands of these pages, printing and close-down,
// bound to the window's controls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QFont>
#include <QString>

#include "frontend/expfile.h"

class QPagedPaintDevice;
class QPainter;
class QWidget;

namespace kx {

class TMainForm;

// The experiment's controls of the main window.
class TFormExpPages : public TExpPages {
 public:
  explicit TFormExpPages(TMainForm& form) : form_(form) {}
  std::vector<std::string> ClosureLines() const override;
  void SetClosureLines(const std::vector<std::string>& lines) override;
  std::vector<std::string> ShockLines() const override;
  void SetShockLines(const std::vector<std::string>& lines) override;
  std::string Description() const override;
  void SetDescription(const std::string& text) override;
  void SetSolMethodLabel(const std::string& text) override;
  void SetParamFileLabel(const std::string& text) override;

 private:
  TMainForm& form_;
};

// The printer of the program: the print dialog with its job title and help
// context gives an open printer, or nothing when cancelled; the set-up dialog.
// A program with print support installs them (InstallQtPrinter of
// printer_gui.h).
struct TPrinterAccess {
  std::function<std::unique_ptr<QPagedPaintDevice>(QWidget* owner, const QString& jobTitle,
                                                   int helpContext)>
      PrintDialog;
  std::function<void(QWidget* owner)> PrintSetup;
  // The file or printer that the device prints on, for a failure's message.
  std::function<std::string(QPagedPaintDevice& device)> Describe;
};
TPrinterAccess& PrinterAccess();

// The printer font: the given font, then Courier New, 9 points, fixed pitch.
QFont PrinterFont(const QFont& base);
// Paints printed lines with p on the device: "\f" or a full page starts a new page.
bool PaintPrintLines(QPainter& p, QPagedPaintDevice& device, const QFont& font,
                     const std::vector<std::string>& lines, int linesPerPage);
// The lines of the page in front as they would be printed; false with the
// reason in err (the results viewer's table could not be written).
bool PrintedPageLines(TMainForm& form, int page, int linesPerPage, int charsPerLine,
                      const std::string& header, std::vector<std::string>& lines,
                      std::string& err);

// Binds every handler of these pages to the window and installs the window's
// dialogs for the data routines.
void BindPages(TMainForm& form);

// The handlers, for the window and for tests.
void PagesPrint1Click(TMainForm& form);
void PagesCopy1Click(TMainForm& form);
// The close-down steps run when the window closes; false when the user
// cancels it, with nothing changed.
bool PagesFormClose(TMainForm& form);

}  // namespace kx
