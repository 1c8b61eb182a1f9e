// Morlane's settings as it closes (the version's default experiment and the
// preferences, both in Morlane.ini): a session that changed nothing writes
// nothing, so a settings file shared with a team, another member's, keeps
// its inode and date and nothing is said.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frontend/mainstate.h"
#include "frontend/prefs.h"
#include "support/leftalone.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

TMainState MorlaneCloseState(const testutil::TempFolder& t) {
  TMainState s;
  s.HomeDir = s.IniDir = t.Path();
  s.IniFileName = t.File("Morlane.ini");
  s.WorkDir = t.File("work");
  return s;
}

// What Morlane writes as it closes, for the session's version and experiment.
bool WriteAtClose(TMainState& s) {
  std::string name = s.ExperimentName, err;
  return DefaultExpIni(s, true, s.VersionDir, name, &err) && ReadWritePrefs(s, true);
}

TEST(SettingsAtClose, ASessionThatChangedNothingLeavesMorlaneIniAlone) {
  const struct {
    const char* what;
    const char* before;  // put before what the first session wrote
  } cases[] = {
      {"as the first session wrote it", ""},
      {"with a note by hand", "; the team's settings\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::TempFolder t("close");
    fs::create_directories(t.File("BASIC"));
    {
      TMainState first = MorlaneCloseState(t);
      ReadWritePrefs(first, false);
      first.VersionDir = t.File("BASIC");
      first.ExperimentName = "cut";
      first.SaveDir = t.Path();
      ASSERT_TRUE(WriteAtClose(first));
    }
    const std::string ini = t.File("Morlane.ini");
    testutil::WriteAll(ini, c.before + testutil::ReadAll(ini));
    TMainState next = MorlaneCloseState(t);
    ReadWritePrefs(next, false);
    ASSERT_EQ(next.VersionDir, t.File("BASIC"));
    std::string experiment;
    DefaultExpIni(next, false, next.VersionDir, experiment);
    ASSERT_EQ(experiment, "cut");
    next.ExperimentName = experiment;
    EXPECT_TRUE(testutil::LeftAlone(ini, [&] { return WriteAtClose(next); }));
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
