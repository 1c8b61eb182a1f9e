// The text of a file is Latin-1 bytes both ways: every conversion between a
// Qt string and a file's text goes through BytesText and TextBytes. A
// conversion of any other kind in the windowed programs' sources (UTF-8, the
// locale's, or Latin-1 by hand) is a way around them and fails here. Names of
// files go through their own pair in src/platform and are not looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSrc = fs::path(KX_FIXTURES_DIR).parent_path().parent_path() / "src";

// The only conversions besides the pair: the terminal's messages on standard
// error, which are no file's text; the search texts of the editor and the
// viewer, kept as typed (UTF-8) so that a character beyond the file's bytes
// matches nothing instead of becoming "?".
struct Allowance {
  const char* file;
  const char* conversion;  // nullptr: any
};
const Allowance kAllowed[] = {{"foundations/bytetext_gui.cpp", nullptr},
                              {"foundations/winstart_gui.cpp", "toLocal8Bit("},
                              {"editor/findrepl_gui.cpp", "fromUtf8("},
                              {"editor/findrepl_gui.cpp", "toUtf8("},
                              {"viewer/searchit_gui.cpp", "fromUtf8("},
                              {"viewer/searchit_gui.cpp", "toUtf8("},
                              {"viewer/searchit_gui.cpp", "toStdString("}};

const char* const kConversions[] = {"fromLatin1(",    "toLatin1(",      "fromStdString(",
                                    "toStdString(",   "fromUtf8(",      "toUtf8(",
                                    "fromLocal8Bit(", "toLocal8Bit(",   "QStringDecoder",
                                    "QStringEncoder", "QTextCodec",     "fromStdU16String("};

bool Allowed(const std::string& rel, const std::string& conversion) {
  for (const Allowance& a : kAllowed)
    if (rel == a.file && (a.conversion == nullptr || conversion == a.conversion)) return true;
  return false;
}

// "file:line: text" of every conversion outside the pair, comments skipped.
std::vector<std::string> ConversionsAround(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    const std::string rel = fs::relative(e.path(), kSrc).generic_string();
    std::ifstream in(e.path());
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      ++n;
      const std::string code = line.substr(0, line.find("//"));
      for (const char* c : kConversions)
        if (code.find(c) != std::string::npos && !Allowed(rel, c)) found.push_back(rel + ":" + std::to_string(n) + ": " + line);
    }
  }
  return found;
}

TEST(TextDoor, FileTextIsConvertedOnlyByTheOnePair) {
  const std::string pair = [] {
    std::ifstream in(kSrc / "foundations/bytetext_gui.cpp");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  ASSERT_NE(pair.find("QString BytesText("), std::string::npos) << "the pair moved: " << kSrc;
  ASSERT_NE(pair.find("std::string TextBytes("), std::string::npos);
  for (const char* folder : {"foundations", "hardata", "editor", "analysis", "viewer", "frontend",
                             "sensitivity", "charting"}) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(fs::is_directory(kSrc / folder));
    for (const std::string& f : ConversionsAround(kSrc / folder)) ADD_FAILURE() << f;
  }
}

}  // namespace
