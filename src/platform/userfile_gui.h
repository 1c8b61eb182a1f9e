// The user's-file door for Qt's writers: pictures are made in memory and
// written through it; a printer's output file is printed beside its target
// and renamed over it once whole.
#pragma once

#include "platform/userfile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QString>

#include <functional>
#include <string>

namespace kx {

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

// Prints through print onto the printer's output file by the door: the
// printer writes a temporary beside it, which takes the file's place only
// when whole says it is. The printer's output file name is the same again
// afterwards. False with the door's message naming the file.
inline bool PrintToUserFile(QPrinter& printer, const std::function<bool()>& print,
                            const std::function<bool(const QString& written)>& whole, std::string& err) {
  const QString target = printer.outputFileName();
  const bool ok = WriteUserFileNamed(
      QFile::encodeName(target).toStdString(),
      [&](const std::string& writePath) {
        printer.setOutputFileName(QFile::decodeName(QByteArray::fromStdString(writePath)));
        const bool printed = print() && whole(printer.outputFileName());
        printer.setOutputFileName(target);
        return printed;
      },
      err);
  printer.setOutputFileName(target);
  return ok;
}

}  // namespace kx
