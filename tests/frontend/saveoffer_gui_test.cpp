// Morlane's offer to save the changed experiment before an action that would
// lose it or end the program, answered Yes: the action goes on only once the
// experiment is saved. Driven in the whole window, offscreen, on a copy of
// the staged sample.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "frontend/fileform_gui.h"
#include "frontend/mainform_gui.h"
#include "frontend/simlaunch.h"
#include "frontend/smallwin.h"
#include "sensitivity/morlanewin_gui.h"
#include "support/filesizelimit.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/samplecopy.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

const char* const kOffer = "Would you like to save your experiment details ";

// An action that offers the save, as the user starts it.
struct Action {
  const char* name;
  const char* purpose;
  void (*run)(TMainForm& f);
};

const Action kActions[] = {
    {"Exit", "before quitting Morlane?", [](TMainForm& f) { f.Exit1->trigger(); }},
    {"Solve", "before solving the model?",
     [](TMainForm& f) {
       f.TabbedNotebook1->setCurrentIndex(5);
       QTest::mouseClick(f.SolveButton, Qt::LeftButton);
     }},
    {"LoadExperiment", "before loading another experiment?",
     [](TMainForm& f) { QTest::mouseClick(f.LoadExpBtn, Qt::LeftButton); }},
    {"VersionChange", "before changing to another version?", [](TMainForm& f) { f.Change1->trigger(); }},
    {"RunTestSimulation", "before running test simulation?",
     [](TMainForm& f) { f.TestSimulation1->trigger(); }},
};

void PrintTo(const Action& a, std::ostream* os) { *os << a.name; }

class SaveOfferTest : public ::testing::TestWithParam<Action> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(testutil::StagedSample() + "/BASIC/basedata.har")) << "sample not staged";
    SetLuskSink([this](const TLuskRequest& r) { said.push_back(r.Text); });
    SetTempMessageSinks([](const std::string&, const std::string&, int) {}, [] {});
    setenv("COMSPEC", (testutil::StagedSample() + "/kxcmd").c_str(), 1);
    setenv("ZKDIR", home.Path().c_str(), 1);
    f.resize(1200, 800);
    f.show();
    BindMorlaneWindow(f);
    f.FormCreate(home.File("morlane"));
    f.State.SuggestSaveExp = true;
    said.clear();
  }
  void TearDown() override {
    EXPECT_TRUE(testutil::WaitUntil([this] { return !BatchJobRunning(f.State); }, testutil::kRunWaitMs));
    SetLuskSink(nullptr);
    SetTempMessageSinks(nullptr, nullptr);
  }

  testutil::SampleCopy home{"offer"};
  TMainForm f;
  std::vector<std::string> said;  // every message and question, in order
  ScopedMessageSink sink{[this](const MsgRequest& r) { said.push_back(r.text); }};
  // Yes to the offer and to replacing the file named; anything an action
  // that went on would ask is turned down.
  ScopedAskSink ask{[this](const AskRequest& r) {
    said.push_back(r.text);
    if (r.text.find(kOffer) != std::string::npos || r.text.rfind("File name is in use", 0) == 0)
      return static_cast<unsigned>(kMbYes);
    if (r.buttons & kMbCancel) return static_cast<unsigned>(kMbCancel);
    return static_cast<unsigned>((r.buttons & kMbNo) ? kMbNo : kMbOK);
  }};
};

// Yes at the offer, then in "Save Experiment File" Cancel, or the name of
// the experiment there with Yes to replacing it on a disk that takes no
// more: the action stops with nothing changed, and the experiment is still
// offered for saving.
TEST_P(SaveOfferTest, AYesWhoseSaveIsCancelledOrFailsStopsTheAction) {
  const Action& a = GetParam();
  const std::string experiment = home.File("BASIC/default.exp");
  const std::string older = testutil::ReadAll(experiment);
  const std::string version = f.State.VersionDir;
  const std::string name = f.State.ExperimentName;
  // the user's edit
  f.TabbedNotebook1->setCurrentIndex(5);
  f.VerbalDescriptionEdit->setFocus();
  QTest::keyClick(f.VerbalDescriptionEdit, Qt::Key_End);
  QTest::keyClicks(f.VerbalDescriptionEdit, " Z");
  const QString edited = f.VerbalDescriptionEdit->text();
  ASSERT_TRUE(edited.endsWith(QStringLiteral(" Z")));

  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the save fails" : "Cancel in the dialog");
    said.clear();
    // Every dialog that shows: the save dialog is answered, any other (an
    // action that went on) is noted and cancelled.
    std::vector<std::string> dialogs;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
      auto* d = qobject_cast<TFileFormDlg*>(QApplication::activeModalWidget());
      if (d == nullptr || !d->isVisible()) return;
      dialogs.push_back(d->windowTitle().toStdString());
      if (d->windowTitle() != QStringLiteral("Save Experiment File") || !fails) {
        d->CancelBtn->click();
        return;
      }
      d->NameEdit->setText(QStringLiteral("default"));
      if (d->DescEdit->text().size() < 3) d->DescEdit->setText(QStringLiteral("edited"));
      d->OKBtn->click();
    });
    driver.start();
    std::optional<testutil::FileSizeLimit> full;
    if (fails) {
      full.emplace(4);
      ASSERT_TRUE(full->Ok());
    }
    a.run(f);
    full.reset();
    driver.stop();

    std::vector<std::string> want = {"Verbal Description was changed\r\n" + std::string(kOffer) +
                                     a.purpose};
    if (fails) {
      want.push_back("File name is in use.\r\nOverwrite existing file ?");
      want.push_back("Cannot write file " + experiment + ": the file would be larger than this system lets a file be");
    }
    EXPECT_EQ(said, want);
    EXPECT_EQ(dialogs, std::vector<std::string>{"Save Experiment File"});
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(BatchJobRunning(f.State));
    EXPECT_EQ(f.VerbalDescriptionEdit->text().toStdString(), edited.toStdString());
    EXPECT_EQ(f.State.VersionDir, version);
    EXPECT_EQ(f.State.ExperimentName, name);
    EXPECT_EQ(f.State.LastChange, "Verbal Description");
    EXPECT_EQ(testutil::ReadAll(experiment), older);
    if (!f.isVisible() || BatchJobRunning(f.State)) return;  // the rest would not mean much
  }
}

INSTANTIATE_TEST_SUITE_P(EachAction, SaveOfferTest, ::testing::ValuesIn(kActions),
                         [](const ::testing::TestParamInfo<Action>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace KX_TEST_FILE
