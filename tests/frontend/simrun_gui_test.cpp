// A simulation solved from Morlane's main window offscreen, on a copy of the
// staged sample with the stand-ins of the console jobs: the closure and a
// shock typed and built on the Shocks page, Solve, the wait window and the
// check of the finished run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "foundations/solmdlg.h"
#include "frontend/mainform.h"
#include "frontend/simlaunch.h"
#include "frontend/mainform_gui.h"
#include "frontend/pages_gui.h"
#include "frontend/pageseams.h"
#include "frontend/shockpage.h"
#include "frontend/shockpage_gui.h"
#include "frontend/simcheck.h"
#include "frontend/simlaunch_gui.h"
#include "frontend/smallwin.h"
#include "frontend/subtuser_gui.h"
#include "frontend/versions.h"
#include "frontend/waitform_gui.h"
#include "hardata/harfile.h"
#include "sensitivity/pvview.h"
#include "support/onmodal.h"
#include "support/processes.h"
#include "support/samplecopy.h"
#include "support/qtenv.h"
#include "support/testutil.h"
#include "support/usualclosure.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

// A copy of the staged sample with the stand-ins of the run's programs.
class MsgSampleHome : public testutil::SampleCopy {
 public:
  MsgSampleHome() : SampleCopy("msg") {
    StandIn(testutil::SimStandin(), {"poldex", "brunixa", "tarvoa", "tembra", "convbase", "convprm"});
  }
};

const char* const kDefunct = "Morlane believes that both sets and basedata files";

// The sets and core data of a version written as the old vintage (no "DVER"
// header), keeping their dates.
void MakeOldVintage(const std::string& file) {
  const auto when = fs::last_write_time(file);
  PHarData h;
  bool skipped = false;
  std::string err, name;
  ASSERT_TRUE(ReadHarFile(file, h, false, false, skipped, err)) << err;
  const std::int32_t at = FindHeaderNo(h.get(), "DVER");
  ASSERT_GT(at, 0) << file;
  ASSERT_TRUE(DeleteHeader(at, h.get(), err) && PurgeNilHeaders(h.get(), err)) << err;
  ASSERT_TRUE(WriteHarFile(file, "test", "now", h.get(), name, err)) << err;
  fs::last_write_time(file, when);
}

// Ends a process group that a failed test left behind.
struct GroupGuard {
  pid_t group = 0;
  ~GroupGuard() {
    if (group > 0 && ::kill(-group, 0) == 0) ::kill(-group, SIGKILL);
  }
};

bool GroupGone(pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; }

void SimrunSavePng(QWidget& w, const std::string& name) {
  w.grab().save(QString::fromStdString(std::string(KX_BINARY_DIR) + "/" + name));
}

class SimRunGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(testutil::StagedSample() + "/BASIC/basedata.har")) << "sample not staged";
    ASSERT_TRUE(fs::exists(testutil::SimStandin()));
    SetLuskSink([this](const TLuskRequest& r) { texts.push_back(r.Text); });
    SetTempMessageSinks([](const std::string&, const std::string&, int) {}, [] {});
    unsetenv("MORLANE_STANDIN_FAIL");
    setenv("COMSPEC", (testutil::StagedSample() + "/kxcmd").c_str(), 1);
    f.resize(1200, 800);
    f.show();
    f.FormCreate(home.File("morlane"));
    BindSimulation(f);
    BindShocksPage(f);
    f.State.PoldexPath = home.File("poldex");
    SimCheckHooks().LoadSolution = [this](TMainState& s, const std::string& sol,
                                          const std::string& sli, bool levels, std::string& err) {
      ++loads;
      return PVLoadSol(s, sol, " ", sli, levels, err);
    };
    texts.clear();
  }
  void TearDown() override {
    unsetenv("MORLANE_STANDIN_FAIL");
    EXPECT_TRUE(kx::testutil::WaitUntil([this] { return !BatchJobRunning(f.State); }, kx::testutil::kRunWaitMs));
    SetLuskSink(nullptr);
    SetTempMessageSinks(nullptr, nullptr);
  }

  // Types the closure, builds one shock on the Shocks page and adds it.
  void Experiment() {
    ASSERT_TRUE(testutil::TypeUsualClosure(f));
    f.TabbedNotebook1->setCurrentIndex(4);
    const int tms = f.ExoVarComboBox->findText(QStringLiteral("tms"));
    ASSERT_GT(tms, 0);
    f.ExoVarComboBox->setCurrentIndex(tms);
    // tms has a base tax file, so the rate shocks are offered first.
    ASSERT_EQ(f.ShockTypeComboBox->itemText(0).toStdString(), "%change rate");
    f.ShockTypeComboBox->setCurrentIndex(
        f.ShockTypeComboBox->findText(QStringLiteral("%change power")));
    f.ShockValueEdit->setFocus();
    QTest::keyClicks(f.ShockValueEdit, "-10x");  // the letter is dropped
    EXPECT_EQ(f.ShockValueEdit->text().toStdString(), "-10");
    ASSERT_TRUE(f.ShockValueEdit->isVisible());
    QTest::mouseClick(f.AddShockButton, Qt::LeftButton);
    ASSERT_EQ(f.ShockMemo->toPlainText().toStdString(), " Shock tms(COM,REG) = uniform -10;");
    f.VerbalDescriptionEdit->setText(QStringLiteral("Tariff cut! ten"));
    f.State.ExperimentName = "cut10";
  }
  // On the Shocks page, in place of the shocks there: tms, the value typed,
  // the type proposed for it ("%change rate"), Add to Shock List.
  void RateShock(const char* value) {
    f.TabbedNotebook1->setCurrentIndex(4);
    f.ShockMemo->setFocus();
    QTest::keyClick(f.ShockMemo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.ShockMemo, Qt::Key_Delete);
    f.ExoVarComboBox->setCurrentIndex(f.ExoVarComboBox->findText(QStringLiteral("tms")));
    f.ShockTypeComboBox->setCurrentIndex(
        f.ShockTypeComboBox->findText(QStringLiteral("%change rate")));
    f.ShockValueEdit->clear();
    f.ShockValueEdit->setFocus();
    QTest::keyClicks(f.ShockValueEdit, value);
    QTest::mouseClick(f.AddShockButton, Qt::LeftButton);
    ASSERT_EQ(f.ShockMemo->toPlainText().toStdString(),
              " Shock tms(COM,REG) = rate% " + std::string(value) + " from file tms.shk;");
  }
  // The ten standard shock files are in the version and none is older than
  // its core data.
  void ExpectCurrentShockFiles() {
    const auto data = fs::last_write_time(home.File("BASIC/basedata.har"));
    for (const char* stem : {"to", "txs", "tms", "tf", "tgm", "tgd", "tfm", "tfd", "tpm", "tpd"}) {
      const std::string shk = home.File("BASIC/" + std::string(stem) + ".shk");
      ASSERT_TRUE(fs::exists(shk)) << shk;
      EXPECT_GE(fs::last_write_time(shk), data) << shk;
    }
  }
  // The run's command file computed the rate shock from tms.shk.
  void ExpectRateShockSolved(const std::string& sim) {
    EXPECT_TRUE(Said("New Solution " + sim + " generated in ")) << ::testing::PrintToString(texts);
    const std::string cmf = testutil::ReadAll(home.File("work/" + sim + ".cmf"));
    EXPECT_NE(cmf.find("\n!Was: shock tms(com,reg) = rate% -5 from file tms.shk;\nshock "
                       "tms(com,reg) = select from file " +
                       home.File("work/calc1.shk") + ";\n"),
              std::string::npos)
        << cmf;
    EXPECT_TRUE(fs::exists(home.File("BASIC/SaveSims/" + sim + ".sl4")));
  }
  void Solve() {
    f.TabbedNotebook1->setCurrentIndex(5);
    QTest::mouseClick(f.SolveButton, Qt::LeftButton);
  }
  bool WaitForEnd() {
    return kx::testutil::WaitUntil([this] { return !f.DosJobTimer->isActive(); }, kx::testutil::kRunWaitMs);
  }
  bool Said(const std::string& start) const {
    for (const auto& t : texts)
      if (t.rfind(start, 0) == 0) return true;
    return false;
  }

  MsgSampleHome home;
  TMainForm f;
  std::vector<std::string> texts;
  ScopedMessageSink sink{[this](const MsgRequest& r) { texts.push_back(r.text); }};
  ScopedAskSink ask{[this](const AskRequest& r) {
    texts.push_back(r.text);
    return static_cast<unsigned>((r.buttons & kMbNo) ? kMbNo : kMbOK);
  }};
  int loads = 0;
};

TEST_F(SimRunGuiTest, SolvesAndShowsTheNewSolution) {
  Experiment();
  SimrunSavePng(f, "morlane_shocks_page.png");
  f.TabbedNotebook1->setCurrentIndex(5);
  f.SolveButton->setFocus();
  Solve();
  ASSERT_NE(CurrentWaitForm(), nullptr);
  EXPECT_FALSE(f.isEnabled());
  SimrunSavePng(*CurrentWaitForm(), "morlane_wait_window.png");
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(f.isEnabled());
  // The disabled window kept no keyboard focus; it went back to the button.
  EXPECT_TRUE(f.SolveButton->isVisible());
  EXPECT_EQ(f.focusWidget(), f.SolveButton);
  EXPECT_EQ(CurrentWaitForm(), nullptr);
  EXPECT_TRUE(Said("New Solution cut10 generated in ")) << ::testing::PrintToString(texts);
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(f.State.ResultsExist);
  EXPECT_TRUE(f.State.UpdatedDataFlag);
  for (auto x : {"cut10.cmf", "cut10.sl4", "cut10.sol", "cut10.log", "cut10.upd"})
    EXPECT_TRUE(fs::exists(home.File("BASIC/SaveSims/") + x)) << x;
  const std::string cmf = testutil::ReadAll(home.File("work/cut10.cmf"));
  EXPECT_NE(cmf.find("\nVerbal Description =\nTariff cut ten;\n"), std::string::npos) << cmf;
  EXPECT_NE(cmf.find("\nshock tms(com,reg) = uniform -10;\n"), std::string::npos) << cmf;
  EXPECT_EQ(testutil::ReadAll(home.File("BASIC/version.sli")),
            testutil::ReadAll(home.File("work/cut10.sli")));
}

// The sample's base tax files are text data files that the shock builder
// reads: a rate shock on one element shows the initial and final rates.
TEST_F(SimRunGuiTest, RateShocksReadTheBaseTaxFile) {
  Experiment();
  texts.clear();
  f.ExoVarComboBox->setCurrentIndex(f.ExoVarComboBox->findText(QStringLiteral("tms")));
  f.ExoDimCombo1->setCurrentIndex(f.ExoDimCombo1->findText(QStringLiteral("food")));
  f.ExoDimCombo2->setCurrentIndex(f.ExoDimCombo2->findText(QStringLiteral("eu")));
  f.ShockTypeComboBox->setCurrentIndex(f.ShockTypeComboBox->findText(QStringLiteral("%change rate")));
  f.ShockValueEdit->clear();
  QTest::keyClicks(f.ShockValueEdit, "10");
  EXPECT_EQ(f.LibShockLabel->text().toStdString(), "file tms.shk: -20.0000");
  EXPECT_EQ(f.InitRateLabel->text().toStdString(), "initial AV% rate: 25.0000");
  EXPECT_EQ(f.FinalRateLabel->text().toStdString(), "final AV% rate: 27.5000");
  EXPECT_EQ(f.ShockLineLabel->text().toStdString(), " Shock tms(\"food\",\"eu\") = 2.0000;");
  EXPECT_TRUE(texts.empty()) << texts.front();
}

// The README's sample as a newcomer meets it: the default experiment the
// version opens with solves without converting anything, and a rate shock
// built on the Shocks page solves after it from the shipped shock files.
TEST_F(SimRunGuiTest, TheSampleSolvesARateShockAfterTheDefaultExperiment) {
  // The version as Morlane opens it, with the window's pages bound: its
  // default experiment on the pages.
  BindPages(f);
  ASSERT_TRUE(LoadVersion(f.State, "BASIC", false));
  ASSERT_EQ(f.State.ExperimentName, "default");
  ASSERT_FALSE(f.ShockMemo->toPlainText().isEmpty());
  Solve();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_FALSE(Said(kDefunct)) << ::testing::PrintToString(texts);
  EXPECT_TRUE(Said("New Solution default generated in ")) << ::testing::PrintToString(texts);
  EXPECT_FALSE(fs::exists(home.File("BASIC/basedata.hr4")));
  ExpectCurrentShockFiles();
  RateShock("-5");
  texts.clear();
  Solve();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_FALSE(Said("Cannot find file")) << ::testing::PrintToString(texts);
  ExpectRateShockSolved("default");
  EXPECT_EQ(loads, 2);
  EXPECT_TRUE(f.State.ResultsExist);
  ExpectCurrentShockFiles();
}

// Shock files older than the core data are removed at Solve; a rate shock
// computed from one waits for the run's Shocks job to make it again. A
// failing Shocks job is reported as any job's, and nothing else runs.
TEST_F(SimRunGuiTest, ARateShockWaitsForTheShockFilesTheRunMakes) {
  const auto data = fs::last_write_time(home.File("BASIC/basedata.har"));
  auto ageShockFiles = [&] {
    for (const auto& e : fs::directory_iterator(home.File("BASIC")))
      if (e.path().extension() == ".shk")
        fs::last_write_time(e.path(), data - std::chrono::hours(1));
  };
  ageShockFiles();
  Experiment();
  RateShock("-5");
  setenv("MORLANE_STANDIN_FAIL", "shocks:fail", 1);
  Solve();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(Said("Error at Shocks stage - see log window")) << ::testing::PrintToString(texts);
  EXPECT_FALSE(Said("Cannot find file"));
  EXPECT_FALSE(Said("New Solution"));
  EXPECT_FALSE(fs::exists(home.File("work/cut10.cmf")));
  EXPECT_EQ(loads, 0);
  EXPECT_FALSE(fs::exists(home.File("work/UlvoVu1.log")));
  unsetenv("MORLANE_STANDIN_FAIL");
  ageShockFiles();
  texts.clear();
  Solve();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_FALSE(Said("Cannot find file")) << ::testing::PrintToString(texts);
  ExpectRateShockSolved("cut10");
  EXPECT_EQ(loads, 1);
  ExpectCurrentShockFiles();
}

// Data of the old vintage: the first solve converts them, as the package's
// converter does, and makes the files derived from them again; later solves
// find nothing to convert, and a rate shock solves from the new shock files.
TEST_F(SimRunGuiTest, OldVintageDataAreConvertedOnce) {
  for (auto file : {"BASIC/basedata.har", "BASIC/sets.har"}) MakeOldVintage(home.File(file));
  Experiment();
  Solve();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(Said(kDefunct)) << ::testing::PrintToString(texts);
  EXPECT_TRUE(Said("New Solution cut10 generated in "));
  for (auto file : {"BASIC/basedata.har", "BASIC/sets.har"}) {
    bool found = false;
    float vintage = 0;
    std::string err;
    ASSERT_TRUE(GetSingleFromHarFile(home.File(file), "DVER", false, found, vintage, err)) << err;
    EXPECT_TRUE(found && vintage == 5.0f) << file;
  }
  EXPECT_TRUE(fs::exists(home.File("BASIC/basedata.hr4")));
  EXPECT_TRUE(fs::exists(home.File("BASIC/sets.hr4")));
  ExpectCurrentShockFiles();
  RateShock("-5");
  texts.clear();
  Solve();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_FALSE(Said(kDefunct)) << ::testing::PrintToString(texts);
  ExpectRateShockSolved("cut10");
  ExpectCurrentShockFiles();
}

// A parameter file named in another letter case than the file on disk is
// missing to the run: the load says so, and the run fails without making it.
TEST_F(SimRunGuiTest, AParameterFileInAnotherLetterCaseIsMissing) {
  BindPages(f);
  testutil::WriteAll(home.File("BASIC/lower.exp"),
                     "file ulvoPARM = default.prm;\nVerbal Description =\nlower case;\n"
                     "exogenous tms pop;\nrest endogenous;\nshock tms = uniform -10;\n");
  PageSeams().RunFileDialog = [](TMainState&, const TFileChoice&) {
    TFileChoiceResult r;
    r.Ok = true;
    r.Name = "lower.exp";
    return r;
  };
  f.TabbedNotebook1->setCurrentIndex(5);
  QTest::mouseClick(f.LoadExpBtn, Qt::LeftButton);
  PageSeams().RunFileDialog = nullptr;
  ASSERT_EQ(f.State.ExperimentName, "lower");
  EXPECT_TRUE(Said("Missing file:\r\n" + home.File("BASIC/default.prm")))
      << ::testing::PrintToString(texts);
  texts.clear();
  Solve();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(Said("Error at ")) << ::testing::PrintToString(texts);
  EXPECT_FALSE(Said("New Solution"));
  EXPECT_FALSE(fs::exists(home.File("BASIC/default.prm")));
  EXPECT_TRUE(fs::exists(home.File("BASIC/Default.prm")));
}

// Closing the main window while a run goes on asks first. Declined, nothing
// closes and the run goes on; agreed, the batch and every program it started
// end before the window closes.
TEST_F(SimRunGuiTest, ClosingTheWindowDuringARunEndsTheRunFirst) {
  BindPages(f);
  Experiment();
  setenv("MORLANE_STANDIN_FAIL", "ulvo:slow", 1);
  Solve();
  ASSERT_NE(CurrentWaitForm(), nullptr);
  GroupGuard guard{static_cast<pid_t>(f.State.JobProcess.dwProcessId)};
  ASSERT_GT(guard.group, 0);
  // Until the slow model runs.
  ASSERT_TRUE(kx::testutil::WaitUntil(
      [this] { return !testutil::ProcessesOf(home.File("poldex")).empty(); }));
  unsigned answer = kMbNo;
  int asked = 0;
  ScopedAskSink closeAsk{[&](const AskRequest& r) {
    if (r.text != kCloseDuringRunText) return static_cast<unsigned>(kMbNo);
    EXPECT_EQ(r.defaultButton, kMbNo);
    ++asked;
    return answer;
  }};
  f.windowHandle()->close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(f.isVisible());
  EXPECT_TRUE(BatchJobRunning(f.State));
  EXPECT_TRUE(f.DosJobTimer->isActive());
  ASSERT_NE(CurrentWaitForm(), nullptr);

  answer = kMbYes;
  f.windowHandle()->close();
  EXPECT_EQ(asked, 2);
  // The window stays responsive while the run's programs end, and closes
  // when they have; a second close meanwhile asks nothing more.
  f.windowHandle()->close();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(kx::testutil::WaitUntil([this] { return !f.isVisible(); }));
  EXPECT_FALSE(Said(kRunStoppedText));
  EXPECT_TRUE(GroupGone(guard.group));
  EXPECT_TRUE(testutil::ProcessesOf(home.File("poldex")).empty());
  EXPECT_FALSE(BatchJobRunning(f.State));
  EXPECT_FALSE(f.DosJobTimer->isActive());
  EXPECT_EQ(CurrentWaitForm(), nullptr);
  // The slow model would have written its solution after four seconds: once
  // no program of the copy runs, nothing is left to write it.
  EXPECT_TRUE(kx::testutil::WaitUntil([this] { return testutil::ProcessesUnder(home.Path()).empty(); },
                                      kx::testutil::kRunWaitMs));
  EXPECT_FALSE(fs::exists(home.File("work/cut10.sl4")));
  EXPECT_EQ(loads, 0);
}

// File > Save Outputs never offers the work folder; the user picks it all
// the same, is warned, and keeps the solution there: the next Solve makes its
// own files again and leaves the saved one as it was.
TEST_F(SimRunGuiTest, ASolutionSavedInTheWorkFolderSurvivesTheNextSolve) {
  BindPages(f);
  Experiment();
  Solve();
  ASSERT_TRUE(WaitForEnd());
  ASSERT_TRUE(Said("New Solution cut10 generated in ")) << ::testing::PrintToString(texts);
  const auto saveDialog = PageSeams().SaveDialog;
  std::string start;
  PageSeams().SaveDialog = [&](TMainState&, const std::string& folder, const std::string&,
                               const std::string&, int, const std::string&) {
    start = folder;
    return home.File("work/kept.sl4");
  };
  int warned = 0;
  ScopedAskSink yes{[&](const AskRequest& r) {
    texts.push_back(r.text);
    if (r.text.find("The next Solve or version load may delete") == std::string::npos)
      return static_cast<unsigned>(kMbNo);
    ++warned;
    return static_cast<unsigned>(kMbYes);
  }};
  f.SaveSolutionFile1->trigger();
  PageSeams().SaveDialog = saveDialog;
  EXPECT_FALSE(start.empty());
  EXPECT_EQ(start.find(home.File("work")), std::string::npos) << start;
  EXPECT_EQ(warned, 1);
  const std::string saved = testutil::ReadAll(home.File("work/kept.SL4"));
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved, testutil::ReadAll(home.File("work/cut10.sl4")));

  texts.clear();
  Solve();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(Said("New Solution cut10 generated in ")) << ::testing::PrintToString(texts);
  EXPECT_EQ(testutil::ReadAll(home.File("work/kept.SL4")), saved);
  EXPECT_TRUE(fs::exists(home.File("work/cut10.sl4")));
}

TEST_F(SimRunGuiTest, AFailingJobShowsItsLogAndSkipsTheRest) {
  Experiment();
  setenv("MORLANE_STANDIN_FAIL", "brunixa:fail", 1);
  Solve();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(Said("Error at brunixa stage - see log window")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(fs::exists(home.File("work/brunixa.flg")));
  EXPECT_FALSE(fs::exists(home.File("work/TARVOSHK.log")));
  EXPECT_TRUE(f.ErrorLogMemo->isVisible());
  EXPECT_TRUE(f.ErrorLogMemo->toPlainText().contains(QStringLiteral("asked to fail")));
  EXPECT_EQ(loads, 0);
  EXPECT_FALSE(Said("New Solution"));
}

TEST_F(SimRunGuiTest, AMissingOutputFailsTheRun) {
  Experiment();
  setenv("MORLANE_STANDIN_FAIL", "tarvoa:nooutput", 1);
  Solve();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(Said("TARVOSHK did not produce output file:\r\nssashk.map"));
  EXPECT_TRUE(Said("Simulation cut10 did not complete."));
  EXPECT_FALSE(Said("New Solution"));
  EXPECT_EQ(loads, 1);  // still shown
}

// Stop ends the batch and the model program it is running; nothing of the
// run goes on behind the user's back, and the next Solve starts at once.
TEST_F(SimRunGuiTest, StopEndsTheBatchAndItsPrograms) {
  Experiment();
  setenv("MORLANE_STANDIN_FAIL", "ulvo:slow", 1);
  Solve();
  ASSERT_NE(CurrentWaitForm(), nullptr);
  GroupGuard guard{static_cast<pid_t>(f.State.JobProcess.dwProcessId)};
  ASSERT_GT(guard.group, 0);
  // The window answers all through the stop: no gap between two ticks of a
  // fast timer comes near the time the run's programs take to end. A gap is
  // counted less the time the thread stood ready while other work had the
  // processors, so that a busy machine makes no gap of its own; how long a
  // gap this machine makes anyway is measured while the run goes on before
  // the stop.
  using Clock = std::chrono::steady_clock;
  const auto waited = kx::testutil::ReadyWaited;
  Clock::time_point last = Clock::now();
  auto lastWaited = waited();
  Clock::duration longest{};
  int ticks = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    const auto nowWaited = waited();
    longest = std::max(longest, (now - last) - std::chrono::duration_cast<Clock::duration>(nowWaited - lastWaited));
    last = now;
    lastWaited = nowWaited;
    ++ticks;
  });
  beat.start(10);
  // Sixty ticks, however long they take, with the slow model running.
  ASSERT_TRUE(kx::testutil::WaitUntil(
      [&] { return ticks >= 60 && !testutil::ProcessesOf(home.File("poldex")).empty(); }));
  const auto usual = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
  longest = {};
  ASSERT_NE(CurrentWaitForm(), nullptr);
  QTest::mouseClick(CurrentWaitForm()->StopBtn, Qt::LeftButton);
  last = Clock::now();
  lastWaited = waited();
  ASSERT_TRUE(WaitForEnd());
  beat.stop();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), std::max<long long>(250, 3 * usual))
      << "usual gap " << usual << " ms";
  EXPECT_TRUE(f.isEnabled());
  EXPECT_FALSE(BatchJobRunning(f.State));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), kRunStoppedText);
  EXPECT_FALSE(Said("Old job still running"));
  EXPECT_TRUE(fs::exists(home.File("work/cancel.flg")));
  // The slow model would have written its solution after four seconds, and
  // the batch gone on to the next program: once neither the batch nor any
  // program of the copy runs, nothing is left to write them.
  EXPECT_TRUE(kx::testutil::WaitUntil(
      [&] { return GroupGone(guard.group) && testutil::ProcessesUnder(home.Path()).empty(); },
      kx::testutil::kRunWaitMs));
  EXPECT_FALSE(fs::exists(home.File("work/cut10.sl4")));
  EXPECT_FALSE(fs::exists(home.File("work/brunixa.log")));
  EXPECT_EQ(loads, 0);
  unsetenv("MORLANE_STANDIN_FAIL");
  texts.clear();
  Solve();
  EXPECT_FALSE(Said("Old job still running"));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(Said("New Solution cut10 generated in ")) << ::testing::PrintToString(texts);
}

TEST_F(SimRunGuiTest, DevurOzuLoadsItsClosureAndParameterFile) {
  f.ShockMemo->setPlainText(QStringLiteral("shock tms = 1;"));
  f.DevurOzu1->trigger();
  EXPECT_TRUE(Said("Nothing done: cannot locate file: " + home.File("BASIC/devurozu.prm")));
  EXPECT_TRUE(Said("Now use Shocks page to set rate targets, then Solve."));
  EXPECT_TRUE(f.ShockMemo->toPlainText().isEmpty());
  EXPECT_TRUE(f.ClosureMemo->toPlainText().startsWith(QStringLiteral("! closure for DEVUROZU")));
  EXPECT_EQ(f.TabbedNotebook1->currentIndex(), 3);
  EXPECT_EQ(f.VerbalDescriptionEdit->text().toStdString(), "Alter Tax Rates");
  EXPECT_EQ(f.State.ParamStem, "devurozu");
  EXPECT_EQ(f.State.LastChange, "Parameter file");
  EXPECT_EQ(f.ParamFileLabel->text().toStdString(), "Parameter file: devurozu");
  EXPECT_TRUE(CurrentMethod.AutoAccuracy);
}

TEST_F(SimRunGuiTest, SubtotalDialogBuildsItsStatement) {
  Experiment();
  TSubtForm d(&f);
  SetUpSubtForm(d, f.State.SolInfo, {"shock tms = 1;", "shock TMS(\"a\") = 2;", "shock pop = 3;"},
                94862814);
  EXPECT_EQ(d.ExoVarComboBox->count(), 3);  // None Selected, pop, tms
  d.ExoVarComboBox->setCurrentIndex(d.ExoVarComboBox->findText(QStringLiteral("tms")));
  QTest::mouseClick(d.AddSubtButton, Qt::LeftButton);
  d.AskDescription = [](TSubtForm&, const std::string& proposal) {
    EXPECT_EQ(proposal, " " + std::string(" tms") + " changes");
    return std::string(90, 'd');
  };
  SimrunSavePng(d, "morlane_subtotal_dialog.png");
  QTest::mouseClick(d.OkBitBtn, Qt::LeftButton);
  const auto lines = d.MemoLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Subtotal");
  EXPECT_EQ(lines[1], " tms");
  EXPECT_EQ(lines[2], " = " + std::string(77, 'd') + " ;");
}

}  // namespace

}  // namespace KX_TEST_FILE
