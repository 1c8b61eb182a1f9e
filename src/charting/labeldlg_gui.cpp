/*
 * Builds the form for the two axis titles and the two rotation options. It neither loads nor
 * stores their values: the widgets are public members, to be filled and read by the code that
 * opens the dialog. OK and Cancel differ only in the result code.
 */
#include "charting/labeldlg_gui.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundations/bytetext_gui.h"
#include "foundations/msgsink.h"

namespace kx {

namespace {
constexpr int kLabelDlgHelpContext = 779834;
}

// CustomizeWindowHint switches off the default title bar controls and WindowTitleHint brings back
// just the title, so the dialog is left through its buttons or the Escape key.
TLabelDlg::TLabelDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
  setObjectName("LabelDlg");
  setWindowTitle(QStringLiteral("Axis Labels"));
  auto* form = new QFormLayout;
  CatAxLabEdit = new QLineEdit(this);
  GuardByteText(CatAxLabEdit);
  CatAxLabEdit->setObjectName("CatAxLabEdit");
  ValAxLabEdit = new QLineEdit(this);
  GuardByteText(ValAxLabEdit);
  ValAxLabEdit->setObjectName("ValAxLabEdit");
  form->addRow(QStringLiteral("Category Axis Label"), CatAxLabEdit);
  form->addRow(QStringLiteral("Value Axis Label"), ValAxLabEdit);
  RotBotAxCheckBox = new QCheckBox(QStringLiteral("Rotate Bottom Axis Data Labels"), this);
  RotBotAxCheckBox->setObjectName("RotBotAxCheckBox");
  RotLeftAxCheckBox = new QCheckBox(QStringLiteral("Rotate Left Axis Label"), this);
  RotLeftAxCheckBox->setObjectName("RotLeftAxCheckBox");
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName("CancelBtn");
  HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
  HelpBtn->setObjectName("HelpBtn");
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Help calls neither accept nor reject, so the dialog stays open with its entries.
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(kLabelDlgHelpContext); });
  auto* buttons = new QHBoxLayout;
  // The stretch comes first and pushes the buttons to the right.
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addWidget(RotBotAxCheckBox);
  top->addWidget(RotLeftAxCheckBox);
  top->addLayout(buttons);
}

}  // namespace kx
