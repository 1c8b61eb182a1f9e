/*
 * Carries a print choice through a modal dialog: SetChoice fills the controls, the user edits
 * them, and GetChoice writes them back once the dialog is accepted. The set-up button works on the
 * caller's QPrinter itself, so Cancel does not take its changes back, and the orientation it chose
 * travels separately in SetupOrientation. RunPrintDialog sets Printer and HelpContext before exec
 * because the button handlers read them at click time.
 */
#include "editor/prntdlg_gui.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "editor/editform_gui.h"
#include "foundations/msgsink.h"
#include "foundations/printsetup_gui.h"
#include "platform/pathname_gui.h"

namespace kx {

TPrntDlgQuillet::TPrntDlgQuillet(QWidget* parent) : QDialog(parent) {
  setObjectName("PrntDlgQuillet");
  setWindowTitle("Print");
  printer_ = new QLabel("Printer name", this);
  printer_->setObjectName("PrinterLabel");
  size_ = new QSpinBox(this);
  size_->setRange(4, 20);
  auto* orient = new QGroupBox(" Orientation ", this);
  // Both radio buttons have the group box as parent, which makes them exclude each other.
  portrait_ = new QRadioButton("Portrait", orient);
  landscape_ = new QRadioButton("Landscape", orient);
  auto* ol = new QVBoxLayout(orient);
  ol->addWidget(portrait_);
  ol->addWidget(landscape_);
  selection_ = new QCheckBox("Print selection", this);
  mono_ = new QCheckBox("Black and white only", this);
  syntax_ = new QCheckBox("Syntax highlighting", this);
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  auto* help = new QPushButton("Help", this);
  auto* setup = new QPushButton("&Setup", this);
  setup->setObjectName("SetupBtn");
  auto* g = new QGridLayout(this);
  g->addWidget(printer_, 0, 0, 1, 3);
  g->addWidget(new QLabel("Point Size", this), 1, 0);
  g->addWidget(size_, 1, 1);
  g->addWidget(orient, 2, 0, 3, 1);
  g->addWidget(selection_, 2, 1);
  g->addWidget(mono_, 3, 1);
  g->addWidget(syntax_, 4, 1);
  auto* b = new QVBoxLayout;
  for (auto* w : {ok, cancel, help, setup}) b->addWidget(w);
  g->addLayout(b, 1, 2, 4, 1);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext); });
  connect(setup, &QPushButton::clicked, this, [this] { SetupBtnClick(); });
}

// The spin box holds the size within 4 to 20, so a FontSize of 30 comes back from GetChoice as 20.
// An Orientation other than 1 shows as portrait.
void TPrntDlgQuillet::SetChoice(const TPrintChoice& c) {
  printer_->setText(PathToQString(c.PrinterLabel));
  size_->setValue(c.FontSize);
  (c.Orientation == 1 ? landscape_ : portrait_)->setChecked(true);
  selection_->setChecked(c.SelectionOnly);
  selection_->setEnabled(c.SelectionEnabled);
  mono_->setChecked(c.Mono);
  syntax_->setChecked(c.Syntax);
}

void TPrntDlgQuillet::GetChoice(TPrintChoice& c) const {
  c.FontSize = size_->value();
  c.Orientation = landscape_->isChecked() ? 1 : 0;
  // A ticked but disabled box counts as no selection, so a stale SelectionOnly cannot come back
  // when there was nothing to select.
  c.SelectionOnly = selection_->isChecked() && selection_->isEnabled();
  c.Mono = mono_->isChecked();
  c.Syntax = syntax_->isChecked();
}

void TPrntDlgQuillet::SetupBtnClick() {
  std::string name;
  // When set, this callback takes precedence over Printer, and the orientation buttons and
  // SetupOrientation stay as they are.
  if (PrinterSetup) {
    name = PrinterSetup();
  } else if (Printer) {
    // the set-up starts from the orientation ticked here and may change it
    Printer->setPageOrientation(landscape_->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    const bool landscape = [&] {
      // A cancelled set-up returns the orientation already ticked and leaves name empty, so
      // neither the buttons nor the label change.
      if (!RunPrinterSetup(*Printer, this, [ctx = HelpContext] { ShowHelpContext(ctx); })) return landscape_->isChecked();
      name = PrinterDescription(*Printer);
      SetupOrientation = Printer->pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
      return SetupOrientation == 1;
    }();
    (landscape ? landscape_ : portrait_)->setChecked(true);
  }
  if (!name.empty()) printer_->setText(PathToQString("Printer: " + name));
}

bool RunPrintDialog(QWidget* parent, TPrintChoice& c, QPrinter& printer, int helpContext) {
  TPrntDlgQuillet d(parent);
  d.Printer = &printer;
  d.HelpContext = helpContext;
  d.SetChoice(c);
  if (d.exec() != QDialog::Accepted) {
    // Only the orientation of an accepted set-up survives Cancel; -1 means there was none, and c
    // then stays untouched.
    if (d.SetupOrientation >= 0) c.Orientation = d.SetupOrientation;
    return false;
  }
  d.GetChoice(c);
  return true;
}

}  // namespace kx
