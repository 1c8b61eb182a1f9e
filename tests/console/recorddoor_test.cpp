// One routine checks the record that speaks for files an earlier run of the
// chain made, before a program goes on from them: SaCheckRecord. Every
// program that reads moments or means calls it, and no other source reads
// the record, names it or sums a file's content to compare it by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/sourcecode.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(KX_FIXTURES_DIR).parent_path().parent_path();
const fs::path kDoor = fs::path("src") / "console" / "safiles.cpp";

struct RecorddoorWay {
  const char* what;
  std::regex pattern;
};

const std::vector<RecorddoorWay>& Ways() {
  static const std::vector<RecorddoorWay> ways = {
      {"the record's name", std::regex(R"(\bSaRecordName\s*\()")},
      {"a file's content summed for a check of one's own", std::regex(R"(\bSaSumOfFile\s*\()")},
      {"the record's text", std::regex(R"(KXCOUNTED)")},
      {"the record's file", std::regex(R"(\.counted\b)")},
  };
  return ways;
}

// The lines of text (comment lines left out) that reach the record around the door.
std::vector<std::string> WaysAround(const std::string& file, const std::string& text) {
  std::vector<std::string> found;
  std::size_t lineNo = 0, at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(at, nl - at);
    ++lineNo;
    at = nl + 1;
    const std::size_t code = line.find_first_not_of(" \t");
    if (code == std::string::npos || line.compare(code, 2, "//") == 0) continue;
    for (const RecorddoorWay& w : Ways())
      if (std::regex_search(line, w.pattern)) found.push_back(file + ":" + std::to_string(lineNo) + ": " + w.what);
  }
  return found;
}

TEST(RecordDoor, OnlyTheOneRoutineReadsTheRecordAndEveryProgramThatGoesOnCallsIt) {
  std::vector<std::string> around;
  std::size_t files = 0;
  for (const char* top : {"src", "apps"}) {
    for (const auto& e : fs::recursive_directory_iterator(kSource / top)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || !kx::testutil::SourceExtension(ext)) continue;
      ++files;
      const fs::path rel = fs::relative(e.path(), kSource);
      if (rel == kDoor || rel == fs::path(kDoor).replace_extension(".h")) continue;
      for (const std::string& hit : WaysAround(rel.string(), kx::testutil::ReadAll(e.path().string())))
        around.push_back(hit);
    }
  }
  EXPECT_GT(files, 100u);
  EXPECT_TRUE(around.empty()) << [&] {
    std::string all;
    for (const auto& a : around) all += a + "\n";
    return all;
  }();
  // The programs that go on from moments or means.
  for (const char* program : {"tolva.cpp", "mursen.cpp", "varnix.cpp"}) {
    const std::string text = kx::testutil::ReadAll((kSource / "src" / "console" / program).string());
    EXPECT_NE(text.find("SaCheckRecord("), std::string::npos) << program;
  }
  // The door itself reaches the record, so the search can see it.
  EXPECT_FALSE(WaysAround("safiles.cpp", kx::testutil::ReadAll((kSource / kDoor).string())).empty());
}

TEST(RecordDoor, TheSearchTellsReadsOfTheRecordFromLookalikes) {
  struct Case {
    const char* code;
    bool around;
  };
  const Case cases[] = {
      {"const int fd = ::open(SaRecordName(mname[0]).c_str(), O_RDONLY);", true},
      {"if (SaSumOfFile(name[kMean]) == sum) goOn = true;", true},
      {"if (text.rfind(\"KXCOUNTED 1\", 0) == 0) {", true},
      {"std::ifstream record(name + \".counted\");", true},
      {"const SaRecordCheck record = SaCheckRecord({name[kMean], name[kMom2]}, false);", false},
      {"// SaRecordName(m1) is read by the check alone", false},
      {"int counted = 0;", false},
      {"std::string recounted = Count(x);", false},
  };
  for (const Case& c : cases) EXPECT_EQ(!WaysAround("x.cpp", c.code).empty(), c.around) << c.code;
}

}  // namespace

}  // namespace KX_TEST_FILE
