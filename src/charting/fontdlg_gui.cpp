#include "charting/fontdlg_gui.h"

#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace kx {

TFontDlg::TFontDlg(const QFont& current, int least, int most, QWidget* owner) : QDialog(owner) {
  setObjectName("FontDialog1");
  setWindowTitle(QStringLiteral("Font"));
  FontBox = new QFontComboBox;
  FontBox->setObjectName("FontBox");
  FontBox->setFontFilters(QFontComboBox::ScalableFonts);
  FontBox->setCurrentFont(current);
  SizeBox = new QSpinBox;
  SizeBox->setObjectName("SizeBox");
  SizeBox->setRange(std::max(1, least), std::max({1, least, most}));
  SizeBox->setValue(current.pointSize());
  SizeBox->setSuffix(QStringLiteral(" pt"));
  Sample = new QLabel(QStringLiteral("AaBbYyZz 0123456789"));
  Sample->setObjectName("Sample");
  Sample->setMinimumHeight(2 * SizeBox->maximum() + 8);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Font:"), FontBox);
  form->addRow(QStringLiteral("&Size:"), SizeBox);
  form->addRow(QStringLiteral("Sample:"), Sample);
  OKBtn = new QPushButton(QStringLiteral("OK"));
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"));
  CancelBtn->setObjectName("CancelBtn");
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addLayout(buttons);
  connect(FontBox, &QFontComboBox::currentFontChanged, this, [this] { ShowSample(); });
  connect(SizeBox, &QSpinBox::valueChanged, this, [this] { ShowSample(); });
  ShowSample();
}

QFont TFontDlg::SelectedFont() const {
  QFont f = FontBox->currentFont();
  f.setPointSize(SizeBox->value());
  return f;
}

void TFontDlg::ShowSample() { Sample->setFont(SelectedFont()); }

}  // namespace kx
