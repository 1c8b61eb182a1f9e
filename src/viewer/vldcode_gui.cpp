/*
 * Lets the user choose the options for the generated statements, and makes no code itself. The
 * constructor loads the widgets from the shared VldCodeOptions, and done() writes them back when
 * the dialog ends, so the next dialog opens with the last choices. The radio button ids are the
 * option values themselves, which ties their order to the meaning of WhichHeaders and Grouping.
 */
#include "viewer/vldcode_gui.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundations/msgsink.h"
#include "viewer/saveopt_gui.h"
#include "viewer/vldcode.h"

namespace kx {

namespace {

// The first button gets id 0 and the second id 1. If checked is neither, no button is set and
// checkedId() gives -1.
QButtonGroup* VldcodeRadios(QWidget* parent, QVBoxLayout* v, const char* caption, const char* a,
                     const char* b, int checked) {
  auto* box = new QGroupBox(caption, parent);
  auto* g = new QButtonGroup(box);
  auto* l = new QVBoxLayout(box);
  int i = 0;
  for (const char* s : {a, b}) {
    auto* r = new QRadioButton(s, box);
    g->addButton(r, i);
    r->setChecked(i == checked);
    l->addWidget(r);
    ++i;
  }
  v->addWidget(box);
  return g;
}

}  // namespace

TVldCodeForm::TVldCodeForm(QWidget* parent) : QDialog(parent) {
  setObjectName("VldCodeForm");
  setWindowTitle("Create VELDO code");
  const TVldCodeOptions& o = VldCodeOptions;
  auto* v = new QVBoxLayout(this);
  auto* text = new QLabel(
      "Creates VELDO code for processing real headers on the file. The code is copied to the "
      "clipboard, and can be pasted from there into your text editor.",
      this);
  text->setWordWrap(true);
  v->addWidget(text);
  WhichHeadersRadioGroup =
      VldcodeRadios(this, v, " Make code for: ", "All Real Headers", "Selected Header", o.WhichHeaders);
  GroupingRadioGroup =
      VldcodeRadios(this, v, " Group statements by: ", "Coefficient", "Statement type", o.Grouping);
  auto* inc = new QGroupBox(" Include code for: ", this);
  auto* il = new QVBoxLayout(inc);
  auto box = [&](const char* caption, bool on) {
    auto* b = new QCheckBox(caption, inc);
    b->setChecked(on);
    il->addWidget(b);
    return b;
  };
  SetsCheckBox = box("Sets", o.Sets);
  CoeffCheckBox = box("Coefficients", o.Coeff);
  ReadsCheckBox = box("Reads", o.Reads);
  UpdatesCheckBox = box("Updates", o.Updates);
  FormulaeCheckBox = box("Formulae", o.Formulae);
  WritesCheckBox = box("Writes", o.Writes);
  LongnamesCheckBox = box("Longnames in Writes", o.Longnames);
  // A disabled box keeps its tick, so the Longnames choice survives while Writes is off.
  LongnamesCheckBox->setEnabled(o.Writes);
  v->addWidget(inc);
  auto* h = new QHBoxLayout;
  OKBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  HelpBtn = new QPushButton("Help", this);
  OKBtn->setDefault(true);
  h->addWidget(OKBtn);
  h->addWidget(CancelBtn);
  h->addWidget(HelpBtn);
  v->addLayout(h);
  // Choosing the selected header (id 1) also switches the grouping to "Coefficient" (id 0). It is
  // only a preset: the user can change the grouping afterwards. idClicked reports user clicks, so
  // opening the dialog with stored options does not trigger it.
  connect(WhichHeadersRadioGroup, &QButtonGroup::idClicked, this, [this](int id) {
    if (id == 1) GroupingRadioGroup->button(0)->setChecked(true);
  });
  connect(WritesCheckBox, &QCheckBox::clicked, this, [this](bool on) {
    VldCodeOptions.Writes = on;
    LongnamesCheckBox->setEnabled(on);
  });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(554221); });
  SetDialogLook(this);
}

// Accept and reject both end here, so the choices are stored after Cancel as well as after OK.
// They are copied before the base call, which emits the finished signals, so slots connected to
// those already see the new options.
void TVldCodeForm::done(int r) {
  TVldCodeOptions& o = VldCodeOptions;
  // With no button checked the id is -1, which becomes 0.
  o.WhichHeaders = std::max(0, WhichHeadersRadioGroup->checkedId());
  o.Grouping = std::max(0, GroupingRadioGroup->checkedId());
  o.Sets = SetsCheckBox->isChecked();
  o.Coeff = CoeffCheckBox->isChecked();
  o.Reads = ReadsCheckBox->isChecked();
  o.Updates = UpdatesCheckBox->isChecked();
  o.Formulae = FormulaeCheckBox->isChecked();
  o.Writes = WritesCheckBox->isChecked();
  o.Longnames = LongnamesCheckBox->isChecked();
  QDialog::done(r);
}

}  // namespace kx
