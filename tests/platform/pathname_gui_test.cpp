#include "platform/pathname_gui.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <fstream>

namespace kx {
namespace {

TEST(PathName, NamesAreTheSystemsBytesBothWays) {
  struct C {
    const char* bytes;   // as the file system holds the name
    const char16_t* shown;
  } cases[] = {
      {"caf\xC3\xA9.vld", u"café.vld"},
      {"na\xC3\xAFve\xE2\x82\xAC.vld", u"naïve€.vld"},
      {"/tmp/Gr\xC3\xB6\xC3\x9F" "e\xE2\x82\xAC/\xE6\xA8\xA1\xE5\x9E\x8B.har", u"/tmp/Größe€/模型.har"},
      {"plain/ascii name.txt", u"plain/ascii name.txt"},
      {"", u""},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.bytes);
    const QString shown = QString::fromUtf16(c.shown);
    EXPECT_EQ(PathToQString(c.bytes), shown);
    EXPECT_EQ(QStringToPath(shown), c.bytes);
    EXPECT_EQ(QStringToPath(PathToQString(c.bytes)), c.bytes);
  }
  // Never the Latin-1 bytes of a name, nor "?" for what Latin-1 lacks.
  EXPECT_NE(QStringToPath(QStringLiteral("café.vld")), "caf\xE9.vld");
  EXPECT_EQ(QStringToPath(QStringLiteral("€")).find('?'), std::string::npos);
}

TEST(PathName, QtAndTheStandardLibraryFindTheSameFile) {
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / "pathname-\xC3\xA9\xE2\x82\xAC\xE6\xA8\xA1\xE5\x9E\x8B";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "Gr\xC3\xB6\xC3\x9F" "e\xE2\x82\xAC.vld").string();
  std::ofstream(file, std::ios::binary) << "x";
  const QString shown = PathToQString(file);
  EXPECT_TRUE(QFileInfo::exists(shown)) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("/Größe€.vld")));
  QFile written(PathToQString((dir / "\xE6\xA8\xA1\xE5\x9E\x8B.txt").string()));
  ASSERT_TRUE(written.open(QIODevice::WriteOnly));
  written.close();
  EXPECT_TRUE(std::filesystem::exists(dir / "\xE6\xA8\xA1\xE5\x9E\x8B.txt"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kx
