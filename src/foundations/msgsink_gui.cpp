#include "foundations/msgsink_gui.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "foundations/msgsink.h"

namespace kx {

namespace {

void ShowQtBox(const MsgRequest& r) {
  QMessageBox box(QApplication::activeWindow());
  switch (r.kind) {
    case MsgKind::Error:
      box.setIcon(QMessageBox::Critical);
      box.setWindowTitle(QStringLiteral("Error"));
      break;
    case MsgKind::Information:
      box.setIcon(QMessageBox::Information);
      box.setWindowTitle(QStringLiteral("Information"));
      break;
    case MsgKind::Warning:
      box.setIcon(QMessageBox::Warning);
      box.setWindowTitle(QStringLiteral("Warning"));
      break;
  }
  // Texts are bytes shown as Latin-1; the CR LF line ends become one break.
  QString text = QString::fromLatin1(r.text.data(), static_cast<qsizetype>(r.text.size()));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  box.setText(text);
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  if (r.helpButton) buttons |= QMessageBox::Help;
  box.setStandardButtons(buttons);
  box.setDefaultButton(QMessageBox::Ok);
  // Help opens the help and leaves the box up, as the user expects.
  while (box.exec() == QMessageBox::Help) ShowHelpContext(r.helpContext);
}

}  // namespace

void InstallQtMessageSink() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetDefaultMessageSink(ShowQtBox);
}

}  // namespace kx
