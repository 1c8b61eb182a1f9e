// The door through which a program tells that its settings could not be
// written: the file and the reason, once, as a warning; on standard error for
// a batch run (and where no box can show it), never dropped.
#include "foundations/settingsfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "platform/inifile.h"
#include "support/readonly.h"
#include "support/testutil.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

TEST(WriteSettingsFile, AFailureIsToldOnceWithTheFileAndTheReason) {
  testutil::TempFolder dir("settings");
  fs::create_directories(dir.File("ro"));
  testutil::WriteAll(dir.File("theirs.ini"), "[Prefs]\nSaveDir=/home/a\n");
  fs::create_directories(dir.File("folder.ini"));
  const struct {
    const char* what;
    std::string file;
    std::string locked;  // made read-only for the write
    bool written;
    const char* why = "read-only";
  } cases[] = {
      {"a file of its own", dir.File("Morlane.ini"), "", true},
      {"another's file", dir.File("theirs.ini"), dir.File("theirs.ini"), false},
      {"a folder it cannot write in", dir.File("ro/Lintrop.ini"), dir.File("ro"), false},
      {"a name outside ASCII", dir.File("Einstellungen_\xc3\xa4.ini"), "", true},
      {"a file it cannot read", dir.File("folder.ini"), "", false, "it cannot be read, so it is not written over"},
  };
  for (const bool batch : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (batch ? ", batch" : ""));
      IniFile ini(c.file);
      ini.WriteString("Prefs", "SaveDir", "/home/b");
      const std::string before = fs::exists(c.file) ? testutil::ReadAll(c.file) : std::string();
      std::vector<MsgRequest> said;
      ScopedMessageSink sink([&](const MsgRequest& r) { said.push_back(r); });
      testutil::ReadOnlyScope lock(c.locked.empty() ? dir.File("nothing") : c.locked);
      if (!c.locked.empty()) {
        ASSERT_TRUE(lock.Ok());
      }
      ::testing::internal::CaptureStderr();
      const bool ok = WriteSettingsFile(ini, batch);
      const std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(ok, c.written);
      if (c.written) {
        EXPECT_TRUE(said.empty() && err.empty()) << err;
        EXPECT_NE(testutil::ReadAll(c.file).find("SaveDir=/home/b"), std::string::npos);
        continue;
      }
      EXPECT_EQ(fs::exists(c.file) ? testutil::ReadAll(c.file) : std::string(), before);
      const std::string lead = "Your settings could not be saved in " + c.file + ": ";
      const auto told = [&](const std::string& text) {
        EXPECT_EQ(text.rfind(lead, 0), 0u) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
        EXPECT_NE(text.find("\nThe changes made to them in this session are lost."), std::string::npos) << text;
      };
      if (batch) {
        // a batch run's boxes have nobody to answer them
        EXPECT_TRUE(said.empty());
        EXPECT_EQ(err.rfind("Warning: ", 0), 0u) << err;
        told(err.substr(std::string("Warning: ").size()));
      } else {
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].kind, MsgKind::Warning);
        told(said[0].text);
        EXPECT_TRUE(err.empty()) << err;
      }
    }
}

// Without a box to show it (no sink of the windowed library), the warning is
// one line on standard error.
TEST(WriteSettingsFile, WithoutABoxTheWarningIsOnStandardError) {
  testutil::TempFolder dir("settings");
  testutil::WriteAll(dir.File("quillet.ini"), "[Prefs]\n");
  IniFile ini(dir.File("quillet.ini"));
  ini.WriteString("Prefs", "Font", "Mono");
  testutil::ReadOnlyScope lock(dir.File("quillet.ini"));
  ASSERT_TRUE(lock.Ok());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteSettingsFile(ini));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Your settings could not be saved in " + dir.File("quillet.ini")), std::string::npos) << err;
}

}  // namespace
}  // namespace kx
