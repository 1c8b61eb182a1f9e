/*
 * Lets the user choose the number shown where a condition is false: one of three fixed values or a
 * typed one. The constructor builds the window and wires its buttons, and OKBtnClick turns the
 * checked button into ChosenValue. ChosenValue starts as the value passed in, so it is unchanged
 * after Cancel or an unusable number. The caller therefore has to look at the dialog's result:
 * accepted, rejected or Retry.
 */
#include "analysis/condval_gui.h"
#include "foundations/bytetext_gui.h"

#include "foundations/msgsink.h"
#include "hardata/anutil.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <bit>
#include <cmath>
#include <cstdint>

namespace kx {

// Given as bits, so the first two values are exact single-precision numbers with no rounding of a
// decimal text. Button 3 and other numbers give 0.
float CondValButtonValue(int button) {
  switch (button) {
    case 1: return std::bit_cast<float>(std::uint32_t{0xC479C71Cu});
    case 2: return std::bit_cast<float>(std::uint32_t{0xB22BCC77u});
    default: return 0.0f;
  }
}

TCondValF::TCondValF(QWidget* owner, int helpTopic, float valueIn)
    : QDialog(owner), ValueIn(valueIn), ChosenValue(valueIn), HelpTopic(helpTopic) {
  setWindowTitle("Value to Show When Condition is False");
  setFont(QFont("MS Sans Serif"));
  auto* box = new QGroupBox(" Value shown where a condition is false ", this);
  box->setObjectName("GroupBox1");
  RadioButton1 = new QRadioButton("-999.111084  [the deafult] ", box);
  RadioButton2 = new QRadioButton("-0.00000001   (good for sums)  ", box);
  RadioButton3 = new QRadioButton("Zero", box);
  RadioButton4 = new QRadioButton("Value specified below", box);
  CondValEdit1 = new QLineEdit(box);
  auto* bl = new QVBoxLayout(box);
  for (QWidget* w : {static_cast<QWidget*>(RadioButton1), static_cast<QWidget*>(RadioButton2),
                     static_cast<QWidget*>(RadioButton3), static_cast<QWidget*>(RadioButton4),
                     static_cast<QWidget*>(CondValEdit1)})
    bl->addWidget(w);
  OKBtn = new QPushButton("&OK", this);
  CancelBtn = new QPushButton("&Cancel", this);
  HelpBtn = new QPushButton("Help", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);
  auto* l = new QVBoxLayout(this);
  l->addWidget(box);
  l->addLayout(buttons);
  CondValEdit1->clear();
  RadioButton1->setChecked(true);
  // textEdited reports the user's typing and not changes made by code, so clearing the field above
  // does not move the choice to button 4.
  connect(CondValEdit1, &QLineEdit::textEdited, this, [this] { RadioButton4->setChecked(true); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpTopic); });
}

void TCondValF::OKBtnClick() {
  if (RadioButton1->isChecked()) {
    ChosenValue = CondValButtonValue(1);
  } else if (RadioButton2->isChecked()) {
    ChosenValue = CondValButtonValue(2);
  } else if (RadioButton3->isChecked()) {
    ChosenValue = 0.0f;
  } else {
    const std::string t = TextBytes(CondValEdit1->text());
    float v = 0;
    int code = 0;
    PCharToSingle(t.c_str(), v, code);
    // A code above 0 means the text is not a number; v is then left unused.
    if (code > 0) {
      ShowMsg(MsgKind::Information, "Sorry, this is not a valid number. Please try again.");
      // Retry closes the dialog, so trying again means that the caller opens it anew.
      done(Retry);
      return;
    }
    // Beyond single precision the number would become an infinity in every
    // false cell of the results.
    if (!std::isfinite(v)) {
      ShowMsg(MsgKind::Information,
              "Sorry, " + t + " is too large to be stored in single precision. Please try again.");
      done(Retry);
      return;
    }
    ChosenValue = v;
  }
  accept();
}

}  // namespace kx
