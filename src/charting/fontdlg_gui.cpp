/*
 * Lets the user pick a font family and a point size, with a sample line that follows each change.
 * Both boxes signal ShowSample, which draws with the font from SelectedFont, the same method that
 * gives the caller the result. The size limits are applied by the arrows, by the sample and
 * finally by accept, since the box itself also takes numbers outside them.
 */
#include "charting/fontdlg_gui.h"

#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "foundations/msgsink.h"

namespace kx {

namespace {

// The arrows stop at the limits; a typed number outside them is taken as
// typed, so that OK can say the range rather than put the old size back
// without a word.
class TSizeBox : public QSpinBox {
 public:
  // The wide range keeps QSpinBox from rejecting typed numbers itself; the real limits are held in
  // the two fields.
  TSizeBox(int least, int most) : least_(least), most_(most) { setRange(-99999, 99999); }
  // With limits 6 to 20 and a typed 200, one step down lands on 20, not on 199.
  void stepBy(int steps) override { setValue(std::clamp(value() + steps * singleStep(), least_, most_)); }

 protected:
  StepEnabled stepEnabled() const override {
    StepEnabled e = StepNone;
    if (value() > least_) e |= StepDownEnabled;
    if (value() < most_) e |= StepUpEnabled;
    return e;
  }

 private:
  int least_;
  int most_;
};

}  // namespace

// The limits are put in order first, because std::clamp needs its lower bound not above its upper
// one: 8 and 5 become 8 to 8.
TFontDlg::TFontDlg(const QFont& current, int least, int most, QWidget* owner)
    : QDialog(owner), least_(std::max(1, least)), most_(std::max({1, least, most})) {
  setObjectName("FontDialog1");
  setWindowTitle(QStringLiteral("Font"));
  FontBox = new QFontComboBox;
  FontBox->setObjectName("FontBox");
  FontBox->setFontFilters(QFontComboBox::ScalableFonts);
  family_ = SetFamilyPick(FontBox, current);
  SizeBox = new TSizeBox(least_, most_);
  SizeBox->setObjectName("SizeBox");
  // A font set in pixels reports a point size of -1 and so starts at the least size.
  SizeBox->setValue(std::clamp(current.pointSize(), least_, most_));
  SizeBox->setSuffix(QStringLiteral(" pt"));
  Sample = new QLabel(QStringLiteral("AaBbYyZz 0123456789"));
  Sample->setObjectName("Sample");
  Sample->setMinimumHeight(2 * most_ + 8);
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
  // The signals were connected after the first values were set, so the first sample has to be
  // drawn by hand.
  ShowSample();
}

QFont TFontDlg::SelectedFont() const {
  QFont f = PickedFont(FontBox, family_);
  // Qt requires a point size above 0, while the box may hold 0 or less during typing.
  f.setPointSize(std::max(1, SizeBox->value()));
  return f;
}

// Runs on OK although the button is connected to QDialog::accept, since that slot is virtual.
// Returning early keeps the dialog open with the number selected for retyping.
void TFontDlg::accept() {
  const int size = SizeBox->value();
  if (size < least_ || size > most_) {
    ShowMsg(MsgKind::Warning, "Size must be between " + std::to_string(least_) + " and " + std::to_string(most_) +
                                  " points.");
    SizeBox->setFocus();
    SizeBox->selectAll();
    return;
  }
  QDialog::accept();
}

void TFontDlg::ShowSample() {
  // a size still being typed may lie outside the limits
  QFont f = SelectedFont();
  f.setPointSize(std::clamp(f.pointSize(), least_, most_));
  Sample->setFont(f);
}

}  // namespace kx
