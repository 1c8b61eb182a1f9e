/*
 * Lets the user edit the sparse view options held in SparseOpts. The constructor fills the
 * controls from that global, and done() writes it back after both numbers have passed
 * ReadSparseNumber. Cancelling therefore leaves the options as they were, and the next dialog
 * opens with the last accepted ones.
 */
#include "viewer/sparsdlg_gui.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundations/bytetext_gui.h"
#include "foundations/msgsink.h"
#include "viewer/saveopt_gui.h"
#include "viewer/sparsdlg.h"

namespace kx {

TSparseViewDlg::TSparseViewDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SparseViewDlg");
  setWindowTitle("Sparse View Details");
  auto* v = new QVBoxLayout(this);
  SortbyAbsValCheckBox = new QCheckBox("Sort by absolute values ", this);
  SortbyAbsValCheckBox->setChecked(SparseOpts.SortByAbsVal);
  v->addWidget(SortbyAbsValCheckBox);
  auto* f = new QFormLayout;
  MaxEntriesEdit = new QLineEdit(QString::number(SparseOpts.MaxEntries), this);
  MaxEntriesEdit->setObjectName("MaxEntriesEdit");
  // Five characters allow at most 99999, so the upper limit of 2147483647 in done() is not met by
  // typing.
  MaxEntriesEdit->setMaxLength(5);
  MinEntryEdit = new QLineEdit(QString::number(SparseOpts.MinEntry), this);
  // A message about the number quotes it as typed: a "−" would show as "?".
  GuardByteText(MaxEntriesEdit);
  GuardByteText(MinEntryEdit);
  MinEntryEdit->setObjectName("MinEntryEdit");
  MinEntryEdit->setMaxLength(5);
  f->addRow("Max no. of entries per row", MaxEntriesEdit);
  f->addRow("Min entry as % of total", MinEntryEdit);
  v->addLayout(f);
  IncludeRestCheckBox = new QCheckBox("Include \"Rest\"", this);
  IncludeRestCheckBox->setChecked(SparseOpts.IncludeRest);
  IncludeTotalCheckBox = new QCheckBox("Include \"Total\"", this);
  IncludeTotalCheckBox->setChecked(SparseOpts.IncludeTotal);
  v->addWidget(IncludeRestCheckBox);
  v->addWidget(IncludeTotalCheckBox);
  auto* h = new QHBoxLayout;
  OKBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  HelpBtn = new QPushButton("Help", this);
  OKBtn->setDefault(true);
  h->addWidget(OKBtn);
  h->addWidget(CancelBtn);
  h->addWidget(HelpBtn);
  v->addLayout(h);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(938457); });
  SetDialogLook(this);
}

// Both numbers are parsed into the local array before any option is stored. If the first is good
// and the second is 150, the error for the second leaves SparseOpts wholly unchanged.
void TSparseViewDlg::done(int r) {
  if (r == QDialog::Accepted) {
    struct Field {
      QLineEdit* edit;
      std::int64_t hi;
      const char* caption;
      std::int32_t value;
    } fields[] = {{MaxEntriesEdit, 2147483647, "Max no. of entries per row", 0},
                  {MinEntryEdit, 100, "Min entry as % of total", 0}};
    for (Field& fd : fields) {
      std::string text = TextBytes(fd.edit->text()), err;
      const bool ok = ReadSparseNumber(text, 0, fd.hi, fd.caption, fd.value, err);
      // ReadSparseNumber has removed the blanks from text, and the field shows the result even on
      // failure: "1 0" becomes "10", the number that was really read.
      fd.edit->setText(BytesText(text));
      if (!ok) {
        ShowMsg(MsgKind::Error, err, true, 938457);
        fd.edit->setFocus();
        // Returning before QDialog::done keeps the dialog open with the focus in the rejected
        // field; fields after it are not checked until the next OK.
        return;
      }
    }
    SparseOpts.MaxEntries = fields[0].value;
    SparseOpts.MinEntry = fields[1].value;
    SparseOpts.SortByAbsVal = SortbyAbsValCheckBox->isChecked();
    SparseOpts.IncludeRest = IncludeRestCheckBox->isChecked();
    SparseOpts.IncludeTotal = IncludeTotalCheckBox->isChecked();
  }
  QDialog::done(r);
}

}  // namespace kx
