#include "foundations/savename_gui.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>

#include "foundations/msgsink_gui.h"
#include "platform/pathname_gui.h"
#include "platform/userfile.h"

namespace kx {

bool ConfirmNameInOtherCase(const QString& title, std::string& chosen) {
  const std::string there = UserFileName(chosen);
  if (there == chosen) return true;
  // Mostly asked once the save dialog has gone: its hidden window would put
  // the box behind a window kept above the others.
  QWidget* owner = BoxOwner();
  QMessageBox box(QMessageBox::Warning, title,
                  QStringLiteral("%1 already exists.\nDo you want to replace it?")
                      .arg(QFileInfo(PathToQString(there)).fileName()),
                  QMessageBox::Yes | QMessageBox::No, owner);
  KeepAboveLikeOwner(&box, owner);
  box.setDefaultButton(QMessageBox::No);
  if (box.exec() != QMessageBox::Yes) return false;
  chosen = there;
  return true;
}

std::string ProposedFileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  if (path.find_first_of("*?", name) == std::string::npos) return path;
  return path.substr(0, name);
}

void ProposeFileName(QFileDialog& d, const std::string& name) {
  const std::string proposed = ProposedFileName(name);
  if (!proposed.empty() && proposed.back() != '/') {
    d.selectFile(PathToQString(proposed));
    return;
  }
  // No name: the box is emptied (the dialog's own call leaves it as it was).
  if (auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->clear();
}

std::string ExecSaveDialog(QFileDialog& d) {
  for (;;) {
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    std::string chosen = QStringToPath(d.selectedFiles().first());
    if (ConfirmNameInOtherCase(d.windowTitle(), chosen)) return chosen;
  }
}

}  // namespace kx
