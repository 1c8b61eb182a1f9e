// The user's-file door for Qt's windows: pictures made in memory and written
// through the door.
#pragma once

#include "platform/pathname_gui.h"
#include "platform/userfile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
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

}  // namespace kx
