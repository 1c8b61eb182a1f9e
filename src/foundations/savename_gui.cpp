#include "foundations/savename_gui.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>

#include <filesystem>
#include <system_error>

#include "foundations/msgsink_gui.h"
#include "platform/outputcheck.h"
#include "platform/pathname_gui.h"
#include "platform/userfile.h"

namespace kx {

namespace {

// The question before replacing `there`, asked once the dialog has gone.
bool AskReplace(const QString& title, const std::string& there) {
  // A hidden dialog would put the box behind a window kept above the others.
  QWidget* owner = BoxOwner();
  QMessageBox box(QMessageBox::Warning, title,
                  QStringLiteral("%1 already exists.\nDo you want to replace it?")
                      .arg(QFileInfo(PathToQString(there)).fileName()),
                  QMessageBox::Yes | QMessageBox::No, owner);
  KeepAboveLikeOwner(&box, owner);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool ConfirmReplace(const QString& title, std::string& chosen, bool existing) {
  const std::string there = UserFileName(chosen);
  if (there == chosen) {
    std::error_code ec;
    // a link whose file is not there yet makes a new file: nothing to replace
    const auto st = std::filesystem::status(chosen, ec);
    return !existing || !std::filesystem::exists(st) || AskReplace(title, chosen);
  }
  if (!AskReplace(title, there)) return false;
  chosen = there;
  return true;
}

}  // namespace

bool ConfirmNameInOtherCase(const QString& title, std::string& chosen) {
  return ConfirmReplace(title, chosen, false);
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

QString DialogFolder(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path folder = fs::absolute(fs::path(path.empty() ? std::string(".") : path), ec).lexically_normal();
  // A path that names a folder opens in it; a file's name in its own.
  if (!fs::is_directory(folder, ec)) folder = folder.parent_path();
  while (!folder.empty() && !fs::is_directory(folder, ec) && folder != folder.root_path())
    folder = folder.parent_path();
  if (folder.empty() || !fs::is_directory(folder, ec)) folder = fs::current_path(ec);
  std::string out = folder.string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return PathToQString(out);
}

std::string ExecSaveDialog(QFileDialog& d) { return ExecSaveDialog(d, TOwnFiles{}); }

std::string ExecSaveDialog(QFileDialog& d, const TOwnFiles& own, bool askReplace) {
  // The dialog's own question about a file there would belong to the dialog
  // (and come before the name checks): asked here instead, as every other.
  const bool confirms = d.acceptMode() == QFileDialog::AcceptSave && !d.testOption(QFileDialog::DontConfirmOverwrite);
  d.setOption(QFileDialog::DontConfirmOverwrite, true);
  for (;;) {
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    std::string chosen = QStringToPath(d.selectedFiles().first());
    if (!AcceptChosenName(chosen, own)) {
      d.setDirectory(DialogFolder(chosen));
      continue;
    }
    if (!askReplace || ConfirmReplace(d.windowTitle(), chosen, confirms)) return chosen;
  }
}

}  // namespace kx
