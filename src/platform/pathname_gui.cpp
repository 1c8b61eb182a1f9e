#include "platform/pathname_gui.h"

#include <QFile>

namespace kx {

QString PathToQString(const std::string& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string QStringToPath(const QString& name) { return QFile::encodeName(name).toStdString(); }

}  // namespace kx
