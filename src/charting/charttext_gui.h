// The chart table's texts are Latin-1 bytes: shown as they are, and back.
#pragma once

#include "foundations/bytetext_gui.h"

#include <QString>

#include <string>

namespace kx {

inline QString ChartText(const std::string& s) {
  return BytesText(s);
}

inline std::string FromChartText(const QString& s) { return TextBytes(s); }

}  // namespace kx
