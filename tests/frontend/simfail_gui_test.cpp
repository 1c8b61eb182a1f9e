// A Solve of the sample that fails again after one that succeeded, from
// Morlane's whole main window offscreen with the stand-ins of the console
// jobs: the window tells, for each failed step, the file and the reason and
// what the step's program itself said; it names the earlier results that the
// run removed and did not replace; and the Results page and View > Results
// offer this run's own results or none, never the earlier run's.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "frontend/mainform_gui.h"
#include "frontend/simlaunch.h"
#include "frontend/simlaunch_gui.h"
#include "frontend/smallwin.h"
#include "frontend/versions.h"
#include "frontend/viewing.h"
#include "frontend/waitform_gui.h"
#include "platform/pathname_gui.h"
#include "sensitivity/morlanewin_gui.h"
#include "sensitivity/pvpage_gui.h"
#include "sensitivity/sensstate.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/samplecopy.h"
#include "support/morlanesteps.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

struct FailCase {
  const char* name;
  // Done to the sample after the first Solve, before the second.
  std::function<void(const testutil::SampleCopy&)> arrange;
  const char* standinFail;  // MORLANE_STANDIN_FAIL for the second Solve
  // How the second Solve ends: by itself, stopped from its wait window, or
  // its runner ended from outside (kill -TERM).
  enum End { Itself, Stop, Kill } end;
  // The beginning of the box that tells of the failure, and what it holds
  // further on ("@S@" the SaveSims folder, "@W@" the work folder).
  std::string boxStart;
  std::vector<std::string> boxHolds;
  bool ownResults;  // the failed run's own results are offered
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class SimFailTest : public ::testing::TestWithParam<FailCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(testutil::StagedSample() + "/BASIC/basedata.har")) << "sample not staged";
    ASSERT_TRUE(fs::exists(home.File("convprm"))) << "no stand-in in the staged sample";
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
    ASSERT_EQ(f.State.ExperimentName, "default");
    // Never started: a start would say it could not launch.
    f.State.DravikPath = home.File("no-dravik");
    f.State.PellanePath = home.File("no-pellane");
    texts.clear();
  }
  void TearDown() override {
    unsetenv("MORLANE_STANDIN_FAIL");
    EXPECT_TRUE(testutil::WaitUntil([this] { return !BatchJobRunning(f.State); }, testutil::kRunWaitMs));
    SetLuskSink(nullptr);
    SetTempMessageSinks(nullptr, nullptr);
  }

  bool Solve() {
    texts.clear();
    return testutil::PressSolve(f);
  }
  void Shocks(const char* text) { testutil::TypeShocks(f, text); }
  const std::string* Box(const std::string& start) const {
    for (const auto& t : texts)
      if (t.rfind(start, 0) == 0) return &t;
    return nullptr;
  }
  std::string Expand(std::string t) const {
    for (const auto& [k, v] : {std::pair<std::string, std::string>{"@S@", home.File("BASIC/SaveSims")},
                               {"@W@", home.File("work")}})
      for (auto p = t.find(k); p != std::string::npos; p = t.find(k)) t.replace(p, k.size(), v);
    return t;
  }
  // qo(mfg,eu) as the Results page shows it; NaN when the page is refused.
  double ShownQo2() {
    f.TabbedNotebook1->setCurrentIndex(6);
    if (f.TabbedNotebook1->currentIndex() != 6) return std::nan("");
    TPPell* page = PPellPage(f.State);
    if (page == nullptr) return std::nan("");
    if (SensState(f.State).PV.ViewMode != 1) page->ContentsButton->click();
    page->SolutionCombo->setCurrentIndex(0);
    page->DecimalsCombo->setCurrentIndex(4);
    QTableView* contents = f.ContentsTable;
    int row = -1;
    for (int r = 0; r < contents->model()->rowCount(); ++r)
      if (contents->model()->index(r, 0).data().toString() == QLatin1String("qo")) row = r;
    if (row < 0) return std::nan("");
    contents->setFocus();
    contents->setCurrentIndex(contents->model()->index(row, 0));
    QTest::keyClick(contents, Qt::Key_Space);
    QTableView* data = f.DataTable;
    double v = std::nan("");
    for (int r = 0; r < data->model()->rowCount(); ++r)
      for (int c = 0; c < data->model()->columnCount(); ++c)
        if (data->model()->headerData(r, Qt::Vertical).toString().trimmed() == "mfg" &&
            data->model()->headerData(c, Qt::Horizontal).toString().trimmed() == "eu")
          v = data->model()->index(r, c).data().toString().toDouble();
    page->ContentsButton->click();
    f.TabbedNotebook1->setCurrentIndex(5);
    return v;
  }
  // Whether View > Results using Dravik is offered, as the menu shows it.
  bool ViewResultsOffered() {
    emit f.View1->aboutToShow();
    return f.ResultsusingDravik1->isEnabled();
  }
  // Whether View > Updated Data offers the updated base data, as the menu shows it.
  bool UpdatedDataOffered() {
    emit f.View1->aboutToShow();
    return f.ViewFinal1->menuAction()->isEnabled() && f.FinalCore1->isEnabled();
  }

  testutil::SampleCopy home{"msf"};
  TMainForm f;
  std::vector<std::string> texts;
  ScopedMessageSink sink{[this](const MsgRequest& r) { texts.push_back(r.text); }};
  ScopedAskSink ask{[this](const AskRequest& r) {
    texts.push_back(r.text);
    return static_cast<unsigned>((r.buttons & kMbNo) ? kMbNo : kMbOK);
  }};
};

TEST_P(SimFailTest, TheWindowSaysWhatFailedAndOffersOnlyThisRunsResults) {
  const FailCase& c = GetParam();
  // The default experiment, tms = uniform -10: qo(mfg,eu) = tms1 tms3 + 3.
  ASSERT_TRUE(Solve());
  ASSERT_NE(Box("New Solution default generated in "), nullptr) << ::testing::PrintToString(texts);
  EXPECT_NEAR(ShownQo2(), 103, 1e-4);
  std::vector<std::string> earlier;
  for (const auto& e : fs::directory_iterator(home.File("BASIC/SaveSims")))
    if (e.path().stem() == "default") earlier.push_back(e.path().string());
  std::sort(earlier.begin(), earlier.end());
  ASSERT_GE(earlier.size(), 4u);

  c.arrange(home);
  Shocks("shock tms = uniform -50;");
  if (c.standinFail != nullptr) setenv("MORLANE_STANDIN_FAIL", c.standinFail, 1);
  if (c.end != FailCase::Itself) {
    texts.clear();
    f.TabbedNotebook1->setCurrentIndex(5);
    QTest::mouseClick(f.SolveButton, Qt::LeftButton);
    ASSERT_NE(CurrentWaitForm(), nullptr);
    // Until the slow model runs: the saved results are deleted by then.
    ASSERT_TRUE(testutil::WaitUntil([&] { return !fs::exists(earlier.front()); }, testutil::kRunWaitMs));
    if (c.end == FailCase::Stop) {
      QTest::mouseClick(CurrentWaitForm()->StopBtn, Qt::LeftButton);
    } else {
      ASSERT_EQ(::kill(static_cast<pid_t>(f.State.JobProcess.dwProcessId), SIGTERM), 0);
    }
    ASSERT_TRUE(testutil::WaitUntil([this] { return !f.DosJobTimer->isActive(); }, testutil::kRunWaitMs));
    // Ended from outside, the run is told of in one box, with the reason.
    if (c.end == FailCase::Kill) {
      const auto told = std::count_if(texts.begin(), texts.end(),
                                      [](const std::string& t) { return t.rfind("Shocks list was changed", 0) != 0; });
      EXPECT_EQ(told, 1) << ::testing::PrintToString(texts);
    }
  } else {
    ASSERT_TRUE(Solve());
  }
  unsetenv("MORLANE_STANDIN_FAIL");
  EXPECT_EQ(Box("New Solution"), nullptr) << ::testing::PrintToString(texts);

  const std::string* box = Box(Expand(c.boxStart));
  ASSERT_NE(box, nullptr) << ::testing::PrintToString(texts);
  for (const std::string& part : c.boxHolds) EXPECT_NE(box->find(Expand(part)), std::string::npos) << part << "\n" << *box;
  // Each box, as the window shows it, is whole on a screen of 1024 by 768.
  for (const auto& t : texts) {
    QMessageBox shown(QMessageBox::Critical, QStringLiteral("Error"), MessageText(t), QMessageBox::Ok | QMessageBox::Help);
    shown.show();
    EXPECT_LE(shown.frameGeometry().width(), 1024) << t;
    EXPECT_LE(shown.frameGeometry().height(), 768) << t;
    if (&t == box)
      shown.grab().save(QString::fromStdString(std::string(KX_BINARY_DIR) + "/morlane_failed_step_" + c.name + ".png"));
  }

  // The saved results of the first run: each that is gone now is named.
  bool gone = false;
  for (const std::string& file : earlier) gone = gone || !fs::exists(file);
  const std::string removed = "The earlier results of experiment default were removed by this run and not replaced:";
  const std::string* told = nullptr;
  for (const auto& t : texts)
    if (t.find(removed) != std::string::npos) told = &t;
  if (!gone) {
    EXPECT_EQ(told, nullptr) << *told;
  } else {
    ASSERT_NE(told, nullptr) << ::testing::PrintToString(texts);
    const std::size_t at = told->find(removed + "\r\n" + home.File("BASIC/SaveSims") + ":\r\n  ");
    ASSERT_NE(at, std::string::npos) << *told;
    const std::string names = told->substr(told->find(":\r\n  ", at + removed.size()) + 5);
    for (const std::string& file : earlier) {
      const std::string name = fs::path(file).filename().string();
      const bool named = (", " + names.substr(0, names.find("\r\n")) + ",").find(" " + name + ",") != std::string::npos;
      EXPECT_EQ(named, !fs::exists(file)) << file << "\n" << *told;
    }
  }

  if (c.ownResults) {
    // tms = uniform -50: qo(mfg,eu) = 2500 + 3, from the work folder.
    EXPECT_NEAR(ShownQo2(), 2503, 1e-4);
    EXPECT_TRUE(ViewResultsOffered());
    EXPECT_EQ(SolutionFileToView(f.State), home.File("work/default.sl4"));
    // and this run's updated data, from the work folder
    EXPECT_TRUE(UpdatedDataOffered());
    EXPECT_EQ(ViewItemFile(f.State, viFinalCore), home.File("work/gdata.upd"));
    return;
  }
  EXPECT_FALSE(UpdatedDataOffered());
  texts.clear();
  EXPECT_TRUE(std::isnan(ShownQo2())) << "the Results page shows an earlier run's results";
  EXPECT_EQ(f.TabbedNotebook1->currentIndex(), 5);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "You must solve before viewing results"), texts.end())
      << ::testing::PrintToString(texts);
  EXPECT_FALSE(ViewResultsOffered());
  // Nor from a menu shown before the run ended.
  texts.clear();
  f.ResultsusingDravik1->setEnabled(true);
  f.ResultsusingDravik1->trigger();
  EXPECT_EQ(texts, std::vector<std::string>{"You must solve before viewing results"});
}

// Closing the window while a re-Solve runs, after the run deleted the saved
// results of the one before: the question names them.
TEST_F(SimFailTest, ClosingDuringARunNamesTheEarlierResultsItRemoved) {
  ASSERT_TRUE(Solve());
  ASSERT_NE(Box("New Solution default generated in "), nullptr) << ::testing::PrintToString(texts);
  const std::string saved = home.File("BASIC/SaveSims");
  setenv("MORLANE_STANDIN_FAIL", "ulvo:slow", 1);
  texts.clear();
  f.TabbedNotebook1->setCurrentIndex(5);
  QTest::mouseClick(f.SolveButton, Qt::LeftButton);
  ASSERT_TRUE(testutil::WaitUntil([&] { return !fs::exists(saved + "/default.upd"); }, testutil::kRunWaitMs));
  std::string asked;
  ScopedAskSink no{[&](const AskRequest& r) {
    asked = r.text;
    return static_cast<unsigned>(kMbNo);
  }};
  f.windowHandle()->close();
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(asked.rfind(std::string(kCloseDuringRunText) +
                            "\r\nThe earlier results of experiment default that this run removed are not made again "
                            "if it stops:\r\n" + saved + ":\r\n  default.cmf, default.sl4, ",
                        0),
            0u)
      << asked;
  QTest::mouseClick(CurrentWaitForm()->StopBtn, Qt::LeftButton);
  ASSERT_TRUE(testutil::WaitUntil([this] { return !f.DosJobTimer->isActive(); }, testutil::kRunWaitMs));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SimFailTest,
    ::testing::Values(
        // The parameter file in the old text layout, which its converter
        // cannot read: the converter's own words are in the box.
        FailCase{"ConverterSaysWhy",
                 [](const testutil::SampleCopy& h) {
                   testutil::WriteAll(h.File("BASIC/Default.prm"), "no \xe9lasticit\xe9s here\n");
                 },
                 nullptr, FailCase::Itself, "Error at ConvPrm stage - see log window\r\nconvprm said:\r\n",
                 {"\r\n  %% Stand-in convprm failed: cannot read " + std::string() }, false},
        FailCase{"SolverFails", [](const testutil::SampleCopy&) {}, "ulvo:fail", FailCase::Itself, "Error at ",
                 {" stage - see log window\r\npoldex said:\r\n  %% Stand-in poldex failed: asked to fail"}, false},
        // A saved copy that is a folder: the batch cannot delete it, so the
        // run's results come from the work folder alone.
        FailCase{"ASavedCopyCannotBeRemoved",
                 [](const testutil::SampleCopy& h) {
                   const std::string sl4 = h.File("BASIC/SaveSims/default.sl4");
                   fs::remove(sl4);
                   fs::create_directory(sl4);
                   testutil::WriteAll(sl4 + "/kept", "x");
                 },
                 nullptr, FailCase::Itself, "Simulation default: ",
                 {" steps of Morlane.bat failed:\r\nMorlane.bat line 3: @S@/default.sl4 is a folder; del deletes files only\r\n",
                  "The results Morlane offers are this run's own, from the work folder\r\n@W@"},
                 true},
        FailCase{"Stopped", [](const testutil::SampleCopy&) {}, "ulvo:slow", FailCase::Stop, kRunStoppedText,
                 {"\r\nThe earlier results of experiment default were removed by this run and not replaced:"}, false},
        FailCase{"EndedFromOutside", [](const testutil::SampleCopy&) {}, "ulvo:slow", FailCase::Kill,
                 "The run was ended from outside Morlane: the process running it (process ",
                 {") was sent signal 15 (Terminated) before the run finished.\r\nIts results are incomplete and are "
                  "not offered; Solve again to run it.",
                  "\r\nThe earlier results of experiment default were removed by this run and not replaced:"},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace KX_TEST_FILE
