// The user's-file door for Qt's windows: the save dialogs' name step, and
// pictures made in memory and written through the door.
#pragma once

#include "platform/pathname_gui.h"
#include "platform/userfile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <string>

namespace kx {

// The name step of every save dialog: a chosen name that differs only in
// letter case from a file there means that file, and is asked about as a
// save dialog asks about the name itself. True with chosen the file's own
// name, false when the user says No.
inline bool ConfirmNameInOtherCase(QWidget* owner, const QString& title, std::string& chosen) {
  const std::string there = UserFileName(chosen);
  if (there == chosen) return true;
  const QString name = QFileInfo(PathToQString(there)).fileName();
  if (QMessageBox::warning(owner, title, QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(name),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return false;
  chosen = there;
  return true;
}

// Runs a save dialog until a name is chosen and confirmed as above; "" when
// the dialog is cancelled.
inline std::string ExecSaveDialog(QFileDialog& d) {
  for (;;) {
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    std::string chosen = QStringToPath(d.selectedFiles().first());
    if (ConfirmNameInOtherCase(&d, d.windowTitle(), chosen)) return chosen;
  }
}

// The picture in format ("BMP", "PNG", ...) as the file at path. False with
// the door's message naming the file.
inline bool SaveImageAsUserFile(const QImage& image, const std::string& path, const char* format,
                                std::string& err) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  if (!buf.open(QIODevice::WriteOnly) || !image.save(&buf, format)) {
    err = "Cannot write file " + UserFileTarget(path);
    return false;
  }
  buf.close();
  return WriteUserFileBytes(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                            err);
}

}  // namespace kx
