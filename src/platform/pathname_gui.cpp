/*
 * Converts paths through Qt's file name encoding, and decodes messages that mix UTF-8 and Latin-1
 * from left to right, dropping no byte but the CR of a CR LF.
 */
#include "platform/pathname_gui.h"

#include <QFile>

namespace kx {

QString PathToQString(const std::string& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string QStringToPath(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString MessageText(const std::string& text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = byte(i);
    if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += QLatin1Char('\n');
      i += 2;
      continue;
    }
    // The length of a well-formed UTF-8 character starting here, 0 if none.
    std::size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n != 0 && i + n <= text.size()) {
      // The mask leaves the lead byte's payload bits, and each further byte adds six: C3 A9 gives
      // 3, then 3 * 64 + 41 = 233.
      char32_t c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
      for (std::size_t k = 1; k < n; ++k) {
        // Zero in n marks the sequence as malformed and also ends this loop.
        if ((byte(i + k) & 0xC0) != 0x80) n = 0;
        else c = (c << 6) | (byte(i + k) & 0x3F);
      }
      // Overlong forms, surrogates and values past the last character are not UTF-8.
      if (n != 0 && ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                     (c >= 0xD800 && c <= 0xDFFF)))
        n = 0;
      if (n != 0) {
        out += QString::fromUcs4(&c, 1);
        i += n;
        continue;
      }
    }
    // Only this one byte is used up, so a character starting right after a broken lead byte is
    // still found.
    out += QChar(b);
    ++i;
  }
  return out;
}

}  // namespace kx
