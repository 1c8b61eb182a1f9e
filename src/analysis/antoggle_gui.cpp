/*
 * Shows the modal dialog that asks for toggle names and copies the answers back into a TToggleAsk.
 * One form serves both questions: Ask hides the coefficient, index and position rows unless the
 * end of a group is being specified. ToggleDialogFn wraps it as the callback that the statement
 * driver calls, so that the driver itself needs no widgets. The form does not check the names;
 * that is left to the caller.
 */
#include "analysis/antoggle_gui.h"

#include "foundations/bytetext_gui.h"
#include "foundations/msgsink.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kx {

TToggleF::TToggleF(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Toggle Information"));
  setModal(true);
  auto* lay = new QVBoxLayout(this);
  InfoLabel = new QLabel(this);
  QFont f = InfoLabel->font();
  f.setBold(true);
  InfoLabel->setFont(f);
  InfoLabel->setStyleSheet(QStringLiteral("color: blue"));
  lay->addWidget(InfoLabel);
  auto* grid = new QGridLayout;
  // The label is passed by reference to its pointer, so the member is set here and Ask can later
  // change or hide it.
  auto row = [&](int r, QLabel*& label, const QString& text, QWidget* edit) {
    label = new QLabel(text, this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, r, 0);
    grid->addWidget(edit, r, 1);
  };
  ToggleNameEdit = new QLineEdit(this);
  GuardByteText(ToggleNameEdit);
  ToggleCoeffNameEdit = new QLineEdit(this);
  GuardByteText(ToggleCoeffNameEdit);
  ToggleIndexNameEdit = new QLineEdit(this);
  GuardByteText(ToggleIndexNameEdit);
  ToggleArgPosSpinEdit = new QSpinBox(this);
  // The arrows only: its text cannot be typed.
  if (auto* e = ToggleArgPosSpinEdit->findChild<QLineEdit*>()) e->setReadOnly(true);
  row(0, ToggleNameLabel, QStringLiteral("Toggle Name : "), ToggleNameEdit);
  row(1, ToggleCoeffNameLabel, QStringLiteral("Toggle Coefficient Name : "), ToggleCoeffNameEdit);
  row(2, ToggleIndexNameLabel, QStringLiteral("Name of index to range over Toggle Set : "),
      ToggleIndexNameEdit);
  row(3, ToggleArgPosLabel, QStringLiteral("Argument Position of Toggle Set :"), ToggleArgPosSpinEdit);
  lay->addLayout(grid);
  auto* bb = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  lay->addWidget(bb);
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(bb, &QDialogButtonBox::helpRequested, this, &TToggleF::HelpBtnClick);
  // The window follows its layout's size hint, so it shrinks when Ask hides the lower rows and
  // cannot be resized by hand.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TToggleF::HelpBtnClick() { ShowHelpContext(HelpContext); }

// Fills the form, runs it and writes back on OK only; after Cancel ask is unchanged. Hidden fields
// are filled and read back too, so their values pass through the single-name question.
bool TToggleF::Ask(TToggleAsk& ask) {
  HelpContext = ask.HelpContext;
  InfoLabel->setText(BytesText(ask.Info));
  ToggleNameLabel->setText(BytesText(ask.NameLabel));
  ToggleNameEdit->setText(BytesText(ask.Name));
  for (QWidget* w : std::initializer_list<QWidget*>{ToggleCoeffNameLabel, ToggleCoeffNameEdit,
                                                    ToggleIndexNameLabel, ToggleIndexNameEdit,
                                                    ToggleArgPosLabel, ToggleArgPosSpinEdit})
    w->setVisible(ask.EndOfGroup);
  ToggleCoeffNameEdit->setText(BytesText(ask.CoeffName));
  ToggleIndexNameEdit->setText(BytesText(ask.IndexName));
  // The range has to come first, because a spin box clamps a value to the range it has at that
  // moment.
  ToggleArgPosSpinEdit->setRange(1, ask.ArgPosMax);
  ToggleArgPosSpinEdit->setValue(ask.ArgPos);
  if (exec() != QDialog::Accepted) return false;
  ask.Name = TextBytes(ToggleNameEdit->text());
  ask.CoeffName = TextBytes(ToggleCoeffNameEdit->text());
  ask.IndexName = TextBytes(ToggleIndexNameEdit->text());
  ask.ArgPos = ToggleArgPosSpinEdit->value();
  return true;
}

// Each call builds a new form, so nothing typed survives from the last one except through
// TToggleAsk. The returned function keeps the bare parent pointer, so a non-null parent must
// outlive it.
TToggleDialogFn ToggleDialogFn(QWidget* parent) {
  return [parent](TToggleAsk& a) {
    TToggleF d(parent);
    return d.Ask(a);
  };
}

}  // namespace kx
