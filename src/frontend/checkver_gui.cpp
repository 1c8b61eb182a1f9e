/*
 * Shows report lines in a read-only dialog and hands them back on request. The memo's text is the
 * only copy: SetLines joins the lines with newlines, and Lines splits that text again, each
 * converting between path strings and Qt strings on the way.
 */
#include "frontend/checkver_gui.h"
#include "foundations/bytetext_gui.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundations/msgsink.h"
#include "platform/pathname_gui.h"

namespace kx {

TCheckVersionDlg::TCheckVersionDlg(QWidget* parent, int helpContext)
    : QDialog(parent), helpContext_(helpContext) {
  setObjectName(QStringLiteral("CheckVersionDlg"));
  // The dialog is the parent of its widgets, so Qt deletes them with it.
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Keeps each report line on one row; long ones scroll sideways.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  OKBtn->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1, 1);
  layout->addLayout(buttons);
  resize(560, 380);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpContext(helpContext_); });
}

void TCheckVersionDlg::SetLines(const std::vector<std::string>& lines) {
  QStringList list;
  // The report lists the version's files.
  for (const std::string& l : lines) list << PathToQString(l);
  Memo1->setPlainText(list.join(QLatin1Char('\n')));
}

std::vector<std::string> TCheckVersionDlg::Lines() const {
  std::vector<std::string> out;
  // Splitting an empty text would give one empty line, so an empty memo is answered with no lines.
  // A report of a single empty line therefore comes back as none.
  if (Memo1->document()->isEmpty()) return out;
  for (const QString& l : EditorText(Memo1).split(QLatin1Char('\n')))
    out.push_back(QStringToPath(l));
  return out;
}

}  // namespace kx
