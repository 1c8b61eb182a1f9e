// The chart table's texts are Latin-1 bytes: shown as they are, and back.
#pragma once

#include <QString>

#include <string>

namespace kx {

inline QString ChartText(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string FromChartText(const QString& s) { return s.toLatin1().toStdString(); }

}  // namespace kx
