/*
 * Asks for a short name through an input mask and hands it back without spaces. GetShortName runs
 * the dialog from a local object: Setup first, then exec, then the edit is read if the close was
 * accepted. The mask from ShortNameMask shapes the typing, and the OK handler tests the entry
 * against it before closing.
 */
#include "frontend/getname8_gui.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundations/bytetext_gui.h"
#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"

namespace kx {

std::string ShortNameMask(int n) {
  // The clamp keeps n - 1 from going negative before the cast to an unsigned size. A request of 0
  // gives "A; " and one of 30 gives the mask for 20.
  n = std::clamp(n, 1, 20);
  // A letter first, then optional letters or digits; blanks show as spaces.
  return "A" + std::string(static_cast<std::size_t>(n - 1), 'n') + "; ";
}

TGetName8Dlg::TGetName8Dlg(QWidget* parent) : QDialog(parent) {
  QFont f;
  SetDefaultFont(f);
  setFont(f);
  Label1 = new QLabel(this);
  MaskEdit1 = new QLineEdit(this);
  GuardByteText(MaskEdit1);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Label1);
  lay->addWidget(MaskEdit1);
  lay->addLayout(buttons);
  // OK is not wired straight to accept, so an incomplete entry keeps the dialog open with the
  // focus back in the edit.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    // The mask leaves a blank where a typed character did not fit, so a name
    // typed with a leading digit only shows here, as an incomplete entry.
    if (!MaskEdit1->hasAcceptableInput()) {
      ShowMsg(MsgKind::Error, "Invalid input value. Use escape key to abandon changes");
      MaskEdit1->setFocus();
      return;
    }
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpContext(helpTopic_); });
}

void TGetName8Dlg::Setup(const std::string& name, int n, int helpTopic, const std::string& label,
                         const std::string& caption) {
  helpTopic_ = helpTopic;
  Label1->setText(BytesText(label));
  setWindowTitle(BytesText(caption));
  // The mask is set before the text, so that the text is fitted to it.
  MaskEdit1->setInputMask(BytesText(ShortNameMask(n)));
  MaskEdit1->setMaxLength(n);
  // A negative n would turn into a huge count in the cast and pass the whole name; max makes it 0,
  // an empty text.
  MaskEdit1->setText(BytesText(name.substr(0, static_cast<std::size_t>(std::max(n, 0)))));
}

void GetShortName(std::string& name, QWidget* owner, int n, int helpTopic,
                  const std::string& label, const std::string& caption) {
  TGetName8Dlg d(owner);
  d.Setup(name, n, helpTopic, label, caption);
  // Stays empty unless OK was accepted, so cancelling clears the caller's name and does not keep
  // the old one.
  std::string result;
  if (d.exec() == QDialog::Accepted) result = TextBytes(d.MaskEdit1->text());
  result.erase(std::remove(result.begin(), result.end(), ' '), result.end());
  name = result;
}

}  // namespace kx
