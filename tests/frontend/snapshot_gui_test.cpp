// A copy of Morlane's folder made with hard links (cp -al, a snapshot tool)
// after Morlane started, while it runs: no save of Morlane's, nor a run it
// starts, changes the copy. A save of a file the copy shares is refused,
// naming the file and the reason, and the commands it gives, typed as
// written, let the same save go on with the copy keeping its file.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "frontend/mainform_gui.h"
#include "frontend/pageseams.h"
#include "frontend/simlaunch.h"
#include "frontend/smallwin.h"
#include "frontend/versions.h"
#include "sensitivity/morlanewin_gui.h"
#include "support/qtenv.h"
#include "support/samplecopy.h"
#include "support/shell.h"
#include "support/morlanesteps.h"
#include "support/testutil.h"
#include "support/typedsteps.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;

// Every plain file under folder, by its path below it, with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> all;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    // Programs are never written: an update puts new ones in their place.
    if (it->is_regular_file() && !it->is_symlink() &&
        (it->status().permissions() & fs::perms::owner_exec) == fs::perms::none)
      all[fs::relative(it->path(), folder).string()] = ReadAll(it->path().string());
  return all;
}

class MorlaneSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(testutil::StagedSample() + "/BASIC/basedata.har")) << "sample not staged";
    SetLuskSink([this](const TLuskRequest& r) { texts.push_back(r.Text); });
    SetTempMessageSinks([](const std::string&, const std::string&, int) {}, [] {});
    unsetenv("MORLANE_STANDIN_FAIL");
    setenv("COMSPEC", (testutil::StagedSample() + "/kxcmd").c_str(), 1);
    setenv("ZKDIR", home.Path().c_str(), 1);
    f.resize(1200, 800);
    f.show();
    BindMorlaneWindow(f);
    f.FormCreate(home.File("morlane"));
    ASSERT_TRUE(LoadVersion(f.State, "BASIC", false));
    f.State.DravikPath = home.File("no-dravik");
    f.State.PellanePath = home.File("no-pellane");
    // The save dialogs: the name the test gives, its description kept.
    PageSeams().RunFileDialog = [this](TMainState&, const TFileChoice&) {
      TFileChoiceResult r;
      r.Ok = true;
      r.Name = saveAs;
      r.Description = "after the snapshot";
      return r;
    };
    texts.clear();
  }
  void TearDown() override {
    EXPECT_TRUE(testutil::WaitUntil([this] { return !BatchJobRunning(f.State); }, testutil::kRunWaitMs));
    PageSeams().RunFileDialog = nullptr;
    SetLuskSink(nullptr);
    SetTempMessageSinks(nullptr, nullptr);
  }

  bool Solve() {
    texts.clear();
    return testutil::PressSolve(f);
  }
  void Shocks(const char* text) { testutil::TypeShocks(f, text); }
  const std::string* Box(const std::string& part) const {
    for (const auto& t : texts)
      if (t.find(part) != std::string::npos) return &t;
    return nullptr;
  }

  testutil::SampleCopy home{"msnap"};
  testutil::TempFolder snaps{"snap", testutil::TempName::Short};
  TMainForm f;
  std::string saveAs = "default";
  std::vector<std::string> texts;
  ScopedMessageSink sink{[this](const MsgRequest& r) { texts.push_back(r.text); }};
  ScopedAskSink ask{[this](const AskRequest& r) {
    texts.push_back(r.text);
    // Yes to replacing the experiment's own file; No to the rest.
    return static_cast<unsigned>((r.buttons & kMbYes) && r.text.find("already exists") != std::string::npos ? kMbYes
                                 : (r.buttons & kMbNo)                                                      ? kMbNo
                                                                                                              : kMbOK);
  }};
};

TEST_F(MorlaneSnapshot, ACopyWithHardLinksTakenWhileMorlaneRunsIsNeverChanged) {
  ASSERT_TRUE(Solve());
  ASSERT_NE(Box("New Solution default generated in "), nullptr) << ::testing::PrintToString(texts);
  const std::string snap = snaps.Path() + "/morlane";
  const auto made = testutil::ShellOutput("cp -al '" + home.Path() + "' '" + snap + "' 2>&1");
  ASSERT_EQ(made.status, 0) << made.text;
  const auto before = Contents(snap);
  ASSERT_TRUE(before.count("BASIC/default.exp"));

  // Save Experiment over the experiment the snapshot shares.
  Shocks("shock tms = uniform -20;");
  texts.clear();
  f.TabbedNotebook1->setCurrentIndex(5);
  QTest::mouseClick(f.SaveExpBtn, Qt::LeftButton);
  const std::string exp = home.File("BASIC/default.exp");
  const std::string* refused = Box(exp + ": the file has 2 names (hard links), not all of them in its folder");
  ASSERT_NE(refused, nullptr) << ::testing::PrintToString(texts);
  const std::string said = *refused;
  EXPECT_EQ(Contents(snap), before);
  EXPECT_EQ(ReadAll(exp), before.at("BASIC/default.exp"));

  // A Solve with the experiment as typed, and its results kept in SaveSims:
  // what the copy shares is left to it.
  EXPECT_TRUE(Solve());
  EXPECT_EQ(Contents(snap), before) << ::testing::PrintToString(texts);

  // The commands the refusal gave, typed; the save again goes.
  ASSERT_EQ(testutil::TypeSteps(said, snaps.Path() + "/steps.sh"), 0) << said;
  texts.clear();
  Shocks("shock tms = uniform -20;");
  f.TabbedNotebook1->setCurrentIndex(5);
  QTest::mouseClick(f.SaveExpBtn, Qt::LeftButton);
  EXPECT_EQ(Box("hard links"), nullptr) << ::testing::PrintToString(texts);
  EXPECT_NE(ReadAll(exp).find("uniform -20"), std::string::npos) << ReadAll(exp);
  EXPECT_EQ(Contents(snap), before);
}

}  // namespace

}  // namespace KX_TEST_FILE
