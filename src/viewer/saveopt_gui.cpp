/*
 * Sets the common look of the viewer's dialogs and runs the two dialogs that lead to a saved file.
 * The options form numbers its radio buttons, so Setup selects by id and Type and Extent read the
 * same ids back. The save dialog overrides accept to have the chosen name judged first, and only
 * then lets the base class close.
 */
#include "viewer/saveopt_gui.h"
#include "foundations/bytetext_gui.h"
#include "foundations/savename_gui.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "foundations/msgsink.h"
#include "viewer/orvane1.h"
#include "viewer/orvanesave.h"
#include "platform/pathname_gui.h"

namespace kx {

void SetDialogLook(QWidget* d) {
  QScreen* s = d->screen();
  const int sh = s ? s->geometry().height() : 768;
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(DialogFontHeight(sh));
  d->setFont(f);
  d->setWindowIcon(QApplication::windowIcon());
  // adjustSize comes first because the offset is half the final size: a dialog that settles at 400
  // x 300 on a 1920 x 1080 screen at the origin has centre (959, 539) and moves to (759, 389).
  if (s) {
    d->adjustSize();
    const QRect g = s->geometry();
    d->move(g.center() - QPoint(d->width() / 2, d->height() / 2));
  }
}

TSaveOptForm::TSaveOptForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SaveOptForm");
  auto* v = new QVBoxLayout(this);
  ExtentGroup = new QGroupBox(" What to save: ", this);
  TypeGroup = new QGroupBox(" File format: ", this);
  Extents = new QButtonGroup(this);
  Types = new QButtonGroup(this);
  auto* ev = new QVBoxLayout(ExtentGroup);
  for (int i = 0; i < 2; ++i) {
    auto* r = new QRadioButton(i == 0 ? "All headers" : "Selected header", ExtentGroup);
    r->setObjectName(QString("Extent%1").arg(i));
    // The loop index becomes the button id, which Extent() returns and Setup looks up; reordering
    // the captions would change what a caller's number means.
    Extents->addButton(r, i);
    ev->addWidget(r);
  }
  auto* tv = new QVBoxLayout(TypeGroup);
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(SaveTypes[static_cast<std::size_t>(i)].Caption, TypeGroup);
    r->setObjectName(QString("Type%1").arg(i));
    Types->addButton(r, i);
    tv->addWidget(r);
  }
  // No writer makes Excel files: the choice stays visible but cannot be taken.
  Types->button(2)->setEnabled(false);
  v->addWidget(ExtentGroup);
  v->addWidget(TypeGroup);
  auto* h = new QHBoxLayout;
  OKBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  HelpBtn = new QPushButton("Help", this);
  h->addWidget(OKBtn);
  h->addWidget(CancelBtn);
  h->addWidget(HelpBtn);
  v->addLayout(h);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpContext(help_); });
  SetDialogLook(this);
}

void TSaveOptForm::Setup(const std::string& caption, const std::string& headName, int help,
                         int type, int extent) {
  setWindowTitle(BytesText(caption));
  if (extent > 1) extent = 0;
  // Format 2 falls back to 0 because its button is disabled and must not start out checked.
  if (type > 2 || type < 0 || type == 2) type = 0;
  // Without a header name there is nothing to select, so the whole table is forced whatever extent
  // the caller passed.
  if (headName.empty()) {
    extent = 0;
    ExtentGroup->setEnabled(false);
  } else {
    Extents->button(1)->setText(
        BytesText(("Selected header \"" + headName + "\"")));
  }
  Extents->button(extent)->setChecked(true);
  Types->button(type)->setChecked(true);
  help_ = help;
  HelpBtn->setVisible(help > 0);
}

// checkedId() is -1 when no button is checked; max turns that into choice 0.
int TSaveOptForm::Type() const { return std::max(0, Types->checkedId()); }
int TSaveOptForm::Extent() const { return std::max(0, Extents->checkedId()); }

TSaveDialog::TSaveDialog(QWidget* parent) : QFileDialog(parent) {
  setObjectName("SaveDialog1");
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setOption(QFileDialog::ReadOnly, false);
  setSizeGripEnabled(true);
}

void TSaveDialog::accept() {
  const QStringList files = selectedFiles();
  std::string name = files.isEmpty() ? std::string() : QStringToPath(files.first());
  const auto accept = [this](const std::string& n) { return AcceptChosenName(n, Own); };
  const auto confirm = [this](std::string& n) { return ConfirmNameInOtherCase(windowTitle(), n); };
  switch (JudgeDialogName(name, accept, confirm)) {
    // A folder is entered, not saved to: the dialog moves there, clears the proposed name and
    // stays open.
    case TDialogNameStep::OpenFolder:
      setDirectory(files.first());
      ProposeFileName(*this, std::string());
      return;
    case TDialogNameStep::StayOpen:
      return;
    case TDialogNameStep::Close:
      QFileDialog::accept();
      return;
    case TDialogNameStep::CloseAsAsked:
      break;
  }
  // Asked about already: the base dialog's own question would ask again.
  ProposeFileName(*this, name);
  // The overwrite option is switched off just for the base accept and then put back, so a later
  // save with the same dialog asks as before.
  const bool confirms = !testOption(QFileDialog::DontConfirmOverwrite);
  setOption(QFileDialog::DontConfirmOverwrite, true);
  QFileDialog::accept();
  setOption(QFileDialog::DontConfirmOverwrite, !confirms);
}

}  // namespace kx
