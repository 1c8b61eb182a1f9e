/*
 * Checks that file names pass between byte strings and QString as UTF-8 without loss, and that
 * message text of mixed encodings stays readable. A table first fixes the conversions in both
 * directions. Real files then confirm them, each made through one library and looked up through
 * the other.
 */
#include "platform/pathname_gui.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <fstream>

namespace KX_TEST_FILE {

using namespace kx;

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
  // The folder's name is fixed, and this call accepts one that already exists.
  std::filesystem::create_directories(dir);
  // The literal is split before "e" because a hex escape takes every hex digit that follows:
  // "\x9Fe" would be read as one number.
  const std::string file = (dir / "Gr\xC3\xB6\xC3\x9F" "e\xE2\x82\xAC.vld").string();
  std::ofstream(file, std::ios::binary) << "x";
  const QString shown = PathToQString(file);
  EXPECT_TRUE(QFileInfo::exists(shown)) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("/Größe€.vld")));
  // Now the other way round: Qt creates the file and the standard library has to find it.
  QFile written(PathToQString((dir / "\xE6\xA8\xA1\xE5\x9E\x8B.txt").string()));
  ASSERT_TRUE(written.open(QIODevice::WriteOnly));
  written.close();
  EXPECT_TRUE(std::filesystem::exists(dir / "\xE6\xA8\xA1\xE5\x9E\x8B.txt"));
  std::filesystem::remove_all(dir);
}

// A message names a file in UTF-8 and quotes a file's Latin-1 text: each
// shows as written, and nothing becomes a replacement character.
TEST(PathName, MessageTextShowsNamesAndFileTextAlike) {
  const struct {
    std::string bytes;
    QString shown;
  } cases[] = {
      {"Can't read file /m/Mod\xC3\xA8les/G\xE2\x82\xAC.har", QStringLiteral("Can't read file /m/Modèles/G€.har")},
      {"Search String: \"\xE9t\xE9\" not found.", QStringLiteral("Search String: \"été\" not found.")},
      {"\xC5\x91 and \xFF\xC3 and \xF0\x9F\x98\x80", QStringLiteral("ő and ÿÃ and 😀")},
      {"overlong \xC0\xAF, surrogate \xED\xA0\x80", QString::fromLatin1("overlong \xC0\xAF, surrogate \xED\xA0\x80")},
      {"two\r\nlines\r", QStringLiteral("two\nlines\r")},
  };
  // Valid UTF-8 sequences are decoded and other bytes stand for themselves as Latin-1: C5 91 gives
  // ő, while FF, and C3 followed by a space, give ÿ and Ã. Overlong and surrogate forms count as
  // invalid, so they show byte by byte. CR LF becomes one newline, but a lone CR stays.
  for (const auto& c : cases) EXPECT_EQ(MessageText(c.bytes), c.shown) << c.bytes;
}

}  // namespace

}  // namespace KX_TEST_FILE
