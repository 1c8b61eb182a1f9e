/*
 * Shows the seven outputs as check boxes and gives back the user's ticks. RunSavOpt1Form builds
 * the dialog, loads it through SetItems, runs it modally and copies the items out only after an
 * accepted close. The form works on its own copy of the items, so Cancel leaves the caller's array
 * as it was.
 */
#include "frontend/savopt1_gui.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundations/msgsink.h"
#include "platform/pathname_gui.h"

namespace kx {

TSavOpt1Form::TSavOpt1Form(QWidget* parent) : QDialog(parent) { FormCreate(); }

void TSavOpt1Form::FormCreate() {
  setObjectName(QStringLiteral("SavOpt1Form"));
  setWindowTitle(QStringLiteral("Select files to include in ZIP"));
  auto* layout = new QVBoxLayout(this);
  for (std::size_t i = 0; i < CheckBoxes.size(); ++i) {
    CheckBoxes[i] = new QCheckBox(this);
    CheckBoxes[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
    layout->addWidget(CheckBoxes[i]);
  }
  auto* buttons = new QHBoxLayout;
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  OKBtn->setDefault(true);
  for (auto* b : {OKBtn, CancelBtn, HelpBtn}) buttons->addWidget(b);
  layout->addLayout(buttons);
  // OK must pass through FormClose, since the ticks are read from the boxes there before the
  // dialog ends.
  connect(OKBtn, &QPushButton::clicked, this, [this] { FormClose(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext); });
}

void TSavOpt1Form::SetOutputItem(int box, const std::string& workFile, const std::string& key,
                                 const std::string& text) {
  // Boxes count from 1 and the arrays from 0, so box 7 is items_[6]; numbers outside 1..7 change
  // nothing.
  if (box < 1 || box > 7) return;
  TSavOptItem& item = items_[static_cast<std::size_t>(box - 1)];
  item.WorkFile = workFile;
  item.Key = key;
  item.Text = text;
  CheckBoxes[static_cast<std::size_t>(box - 1)]->setText(PathToQString(item.Caption()));
}

void TSavOpt1Form::SetItems(const TSavOptItems& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    SetOutputItem(static_cast<int>(i) + 1, items[i].WorkFile, items[i].Key, items[i].Text);
    // SetOutputItem stores only the texts, so enabling and tick are copied here.
    items_[i].Enabled = items[i].Enabled;
    items_[i].Ticked = items[i].Ticked;
    CheckBoxes[i]->setChecked(items[i].Ticked);
    CheckBoxes[i]->setEnabled(items[i].Enabled);
  }
}

void TSavOpt1Form::FormClose() {
  // Disabled boxes are read too, so an item can stay ticked while it is not enabled.
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i].Ticked = CheckBoxes[i]->isChecked();
  if (AcceptOutputTicks(items_))
    accept();
  else
    reject();
}

bool RunSavOpt1Form(QWidget* owner, TSavOptItems& items, int helpContext) {
  TSavOpt1Form dlg(owner);
  dlg.HelpContext = helpContext;
  dlg.SetItems(items);
  if (dlg.exec() != QDialog::Accepted) return false;
  items = dlg.Items();
  return true;
}

}  // namespace kx
