/*
 * Shows a modal form with three radio groups and keeps the answers in choice_. Each click is
 * written there at once by the handler of its group, so the caller can read Choice() after the
 * dialog closes. Cancel does not put earlier values back, so the caller must look at the dialog's
 * result before using them.
 */
#include "analysis/andectype_gui.h"

#include "foundations/msgsink.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kx {

namespace {

// Button ids are the positions in items, and the click handlers decode them by position, so the
// order of the captions matters. The parent owns the box, and the box owns the button group.
QGroupBox* Group(QWidget* parent, const QString& caption, const QStringList& items, int checked,
                 QButtonGroup*& buttons) {
  auto* box = new QGroupBox(caption, parent);
  auto* lay = new QVBoxLayout(box);
  buttons = new QButtonGroup(box);
  for (int i = 0; i < items.size(); ++i) {
    auto* r = new QRadioButton(items[i], box);
    buttons->addButton(r, i);
    lay->addWidget(r);
    if (i == checked) r->setChecked(true);
  }
  return box;
}

}  // namespace

TDecTypeF::TDecTypeF(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Type of Decomposition "));
  setModal(true);
  auto* lay = new QVBoxLayout(this);
  QButtonGroup* part = nullptr;
  QButtonGroup* type = nullptr;
  QButtonGroup* pos = nullptr;
  // The preset buttons 1, 1 and 0 must agree with the defaults of TDecTypeChoice, because checking
  // a button in code does not emit idClicked.
  PartRG = Group(this, QStringLiteral(" &Part to Decompose "),
                 {QStringLiteral("LHS (left-hand side)"), QStringLiteral("RHS (right-hand side)"),
                  QStringLiteral("Whole equation")},
                 1, part);
  TypeRG = Group(this, QStringLiteral(" &Type of Decomposition "),
                 {QStringLiteral("Complete (by variable)"),
                  QStringLiteral("Intelligent (respects brackets etc)")},
                 1, type);
  PosRG = Group(this, QStringLiteral(" Toggle P&osition "),
                {QStringLiteral("First"), QStringLiteral("Last")}, 0, pos);
  PartRG->setObjectName(QStringLiteral("PartRG"));
  TypeRG->setObjectName(QStringLiteral("TypeRG"));
  PosRG->setObjectName(QStringLiteral("PosRG"));
  lay->addWidget(PartRG);
  lay->addWidget(TypeRG);
  lay->addWidget(PosRG);
  connect(part, &QButtonGroup::idClicked, this, &TDecTypeF::PartRGClick);
  connect(type, &QButtonGroup::idClicked, this, &TDecTypeF::TypeRGClick);
  connect(pos, &QButtonGroup::idClicked, this, &TDecTypeF::PosRGClick);
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                      QDialogButtonBox::Help,
                                  this);
  lay->addWidget(bb);
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // HelpContext is read when Help is pressed, so a value set after construction counts.
  connect(bb, &QDialogButtonBox::helpRequested, this, [this] { ShowHelpContext(HelpContext); });
}

void TDecTypeF::PartRGClick(int id) { choice_.Part = id == 0 ? 'l' : id == 1 ? 'r' : 'w'; }
void TDecTypeF::TypeRGClick(int id) { choice_.Intelligent = id == 1; }
void TDecTypeF::PosRGClick(int id) { choice_.ToggleFirst = id == 0; }

}  // namespace kx
