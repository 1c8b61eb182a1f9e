/*
 * Asks for export choices and print settings in two dialogs, and draws a table's text page by page
 * on a printer. Both dialogs are put together from the same two builders, one for a two-way radio
 * group and one for the row of OK, Cancel and Help. For a printout, the page is first measured in
 * lines and characters of a fixed-pitch font on the printer in question, and the text writer's
 * lines are then drawn at that spacing. The measuring and the drawing must use the same font and
 * printer, or lines would overlap or run off the page.
 */
#include "viewer/exportdlg_gui.h"
#include "foundations/printsetup_gui.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "viewer/saveopt_gui.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

// The ids are 0 for item0 and 1 for item1, and the choice is read back through checkedId().
// Neither button starts checked, so checkedId() is -1 until one is set. Object names are name plus
// id, such as "Labels0" and "Labels1".
QButtonGroup* RadioGroup(QWidget* owner, QVBoxLayout* v, const char* caption, const char* name,
                         const char* item0, const char* item1) {
  auto* box = new QGroupBox(caption, owner);
  auto* g = new QButtonGroup(owner);
  auto* bl = new QVBoxLayout(box);
  int i = 0;
  for (const char* s : {item0, item1}) {
    auto* r = new QRadioButton(s, box);
    r->setObjectName(QString("%1%2").arg(name).arg(i));
    g->addButton(r, i++);
    bl->addWidget(r);
  }
  v->addWidget(box);
  return g;
}

// Fills ok, cancel and help for the caller to keep; d owns the buttons. extra, when given, must
// already exist and stands left of OK. A helpContext of 0 or less hides Help, but the button is
// still made, so the pointer can be used either way.
void Buttons(QDialog* d, QVBoxLayout* v, QPushButton*& ok, QPushButton*& cancel,
             QPushButton*& help, int helpContext, QPushButton* extra = nullptr) {
  auto* h = new QHBoxLayout;
  ok = new QPushButton("OK", d);
  cancel = new QPushButton("Cancel", d);
  help = new QPushButton("Help", d);
  ok->setDefault(true);
  if (extra) h->addWidget(extra);
  h->addWidget(ok);
  h->addWidget(cancel);
  h->addWidget(help);
  v->addLayout(h);
  help->setVisible(helpContext > 0);
  QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(help, &QPushButton::clicked, d, [helpContext] { ShowHelpContext(helpContext); });
}

}  // namespace

TCopyOptionDlg::TCopyOptionDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CopyOptionDlg");
  setWindowTitle("Export Options");
  auto* v = new QVBoxLayout(this);
  LabelsGroup = RadioGroup(this, v, " Row and Column Labels ", "Labels", "Include labels",
                           "Do not include labels");
  TotalsGroup = RadioGroup(this, v, " Row and Column Totals ", "Totals", "Include totals",
                           "Do not include totals");
  OrientGroup = RadioGroup(this, v, " Orientation ", "Orient", "Transposed", "Not transposed");
}

bool ChooseCopyOptions(TExportOpts& opts, int help, QWidget* parent) {
  TCopyOptionDlg d(parent);
  // The button row is added here, where the help context is known. The cast relies on the
  // constructor having installed a QVBoxLayout.
  auto* v = static_cast<QVBoxLayout*>(d.layout());
  Buttons(&d, v, d.OKBtn, d.CancelBtn, d.HelpBtn, help);
  SetDialogLook(&d);
  d.LabelsGroup->button(opts.Labels ? 0 : 1)->setChecked(true);
  d.TotalsGroup->button(opts.Totals ? 0 : 1)->setChecked(true);
  d.OrientGroup->button(opts.Transposed ? 0 : 1)->setChecked(true);
  // opts is written only after OK, so Cancel leaves the caller's choices as they were.
  if (d.exec() != QDialog::Accepted) return false;
  opts.Labels = d.LabelsGroup->checkedId() == 0;
  opts.Totals = d.TotalsGroup->checkedId() == 0;
  opts.Transposed = d.OrientGroup->checkedId() == 0;
  return true;
}

// The printer is not owned, and it is dereferenced already during construction: it must not be
// null and must outlive the dialog.
TPrntDlg::TPrntDlg(QPrinter* printer, int help, QWidget* parent)
    : QDialog(parent), printer_(printer) {
  setObjectName("PrntDlg");
  setWindowTitle("Print");
  auto* v = new QVBoxLayout(this);
  OrientGroup = RadioGroup(this, v, " Orientation ", "Orient", "Portrait", "Landscape");
  auto* ps = new QHBoxLayout;
  ps->addWidget(new QLabel("Point Size", this));
  PointSize = new QSpinBox(this);
  PointSize->setObjectName("PointSize");
  PointSize->setRange(4, 20);
  ps->addWidget(PointSize);
  v->addLayout(ps);
  PrinterLabel = new QLabel(this);
  PrinterLabel->setObjectName("PrinterLabel");
  v->addWidget(PrinterLabel);
  SetupBtn = new QPushButton("&Setup", this);
  SetupBtn->setObjectName("SetupBtn");
  Buttons(this, v, OKBtn, CancelBtn, HelpBtn, help, SetupBtn);
  connect(SetupBtn, &QPushButton::clicked, this, [this, help] {
    RunPrinterSetup(*printer_, this, [help] { ShowHelpContext(help); });
    // The label holds text taken once, so it is read afresh after the setup, which works on the
    // printer itself.
    ShowPrinterName();
  });
  ShowPrinterName();
  SetDialogLook(this);
}

void TPrntDlg::ShowPrinterName() {
  PrinterLabel->setText(PathToQString("Printer: " + PrinterDescription(*printer_)));
}

QFont PrintFont(const QFont& base, int pointSize) {
  QFont f(base);
  f.setFamily("Courier New");
  f.setPointSize(pointSize);
  f.setFixedPitch(true);
  f.setStyleHint(QFont::TypeWriter);
  // The columns are lined up by spaces: a font whose letters differ in
  // width would move each heading off its numbers.
  return FixedPitchFont(f);
}

// Page and font are both measured in the printer's own pixels, so the divisions give whole lines
// and characters. Eight lines are held back from each page: a height of 6600 with a line spacing
// of 100 gives 66 - 8 = 58. The max calls keep a zero metric from dividing by zero.
void PrintMetrics(QPrinter& printer, const QFont& font, int& linesPerPage, int& charsPerLine) {
  const QFontMetrics fm(font, &printer);
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  linesPerPage = page.height() / std::max(1, fm.lineSpacing()) - 8;
  charsPerLine = page.width() / std::max(1, fm.averageCharWidth());
}

bool PrintTable(QPrinter& printer, const QFont& font, const TTableAccess& t,
                const std::string& heading, const std::string& title, std::string& err) {
  const QFontMetrics fm(font, &printer);
  const int lineH = std::max(1, fm.lineSpacing());
  int linesPerPage = 0, charsPerLine = 0;
  PrintMetrics(printer, font, linesPerPage, charsPerLine);
  std::string writeErr;
  const bool ok = PrintWhole(
      printer,
      [&](QPainter& p) {
        p.setFont(font);
        int y = 0;
        return WriteTableAsText(
            t, linesPerPage, charsPerLine, heading, title,
            [&](std::string_view line, bool newPage) {
              // y is the top of the next line, while drawText wants the baseline, hence the
              // ascent: with a line height of 100 and an ascent of 80, baselines fall at 80, 180,
              // 280. A new page starts again from y 0, and false tells the writer that the printer
              // gave no page.
              if (newPage) {
                if (!printer.newPage()) return false;
                y = 0;
              }
              // The heading names the file (the system's bytes) above cells of bytes.
              p.drawText(0, y + fm.ascent(), MessageText(std::string(line)));
              y += lineH;
              return true;
            },
            writeErr);
      },
      err);
  // a table that could not be written says why rather than where
  if (!ok && !writeErr.empty()) err = writeErr;
  return ok;
}

}  // namespace kx
