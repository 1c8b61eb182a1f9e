// The Results page after a Solve from Morlane's main window, offscreen, on a
// copy of the staged sample: the stand-in solver solves the sample's model
// from the command file of the run, so each result shown here is worked out
// by hand from the experiment. The model: tms(COM,REG) and pop(REG)
// exogenous in the usual closure, one equation for each component of
// qo(COM,REG), components with COM fastest (food,eu), (mfg,eu), (food,usa),
// (mfg,usa), ...; with the sample's parameters (ELAS 2 4, ELAD 1 3, SIGM 1.5)
//   qo1 = 2 tms1 - 3 tms2 + 0.5 tms3 + 4 pop2 + 19.5
//   qo2 = tms1 tms3 + 3
//   qo3 = tms2^2 + 9
//   qo_i = i - 3 + tms_i / 2 + pop_r (i from 4, r the component's region).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "frontend/mainform_gui.h"
#include "frontend/pages_gui.h"
#include "frontend/shockpage.h"
#include "frontend/simlaunch.h"
#include "frontend/smallwin.h"
#include "frontend/versions.h"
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
using testutil::ReadAll;

class SimResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(testutil::StagedSample() + "/BASIC/basedata.har")) << "sample not staged";
    ASSERT_TRUE(fs::exists(home.File("poldex"))) << "no stand-in in the staged sample";
    SetLuskSink([this](const TLuskRequest& r) { texts.push_back(r.Text); });
    SetTempMessageSinks([](const std::string&, const std::string&, int) {}, [] {});
    unsetenv("MORLANE_STANDIN_FAIL");
    setenv("COMSPEC", (testutil::StagedSample() + "/kxcmd").c_str(), 1);
    setenv("ZKDIR", home.Path().c_str(), 1);
    f.resize(1200, 800);
    f.show();
    BindMorlaneWindow(f);
    f.FormCreate(home.File("morlane"));
    ASSERT_EQ(f.State.PoldexPath, home.File("poldex"));
    texts.clear();
  }
  void TearDown() override {
    EXPECT_TRUE(kx::testutil::WaitUntil([this] { return !BatchJobRunning(f.State); }, kx::testutil::kRunWaitMs));
    SetLuskSink(nullptr);
    SetTempMessageSinks(nullptr, nullptr);
  }

  // Types lines into an editor, Enter between them.
  static void TypeLines(QPlainTextEdit* edit, const char* text) {
    const QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(edit, Qt::Key_Return);
      QTest::keyClicks(edit, lines[i]);
    }
  }
  // Types a closure into the Closure page in place of what it holds.
  void Closure(const char* text) {
    f.TabbedNotebook1->setCurrentIndex(3);
    f.ClosureMemo->setFocus();
    QTest::keyClick(f.ClosureMemo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.ClosureMemo, Qt::Key_Delete);
    TypeLines(f.ClosureMemo, text);
    f.TabbedNotebook1->setCurrentIndex(4);
    ASSERT_EQ(f.TabbedNotebook1->currentIndex(), 4) << ::testing::PrintToString(texts);
  }
  // Types the shock statements into the Shocks page in place of what it holds.
  void Shocks(const char* text) {
    f.TabbedNotebook1->setCurrentIndex(4);
    f.ShockMemo->setFocus();
    QTest::keyClick(f.ShockMemo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.ShockMemo, Qt::Key_Delete);
    TypeLines(f.ShockMemo, text);
  }
  bool Solve() {
    texts.clear();
    return kx::testutil::PressSolve(f);
  }
  bool Said(const std::string& start) const {
    for (const auto& t : texts)
      if (t.rfind(start, 0) == 0) return true;
    return false;
  }

  // The cells of a variable on the Results page for one solution (1 the
  // simulation, 5 the first subtotal), by row and column label: "food|eu"
  // for a matrix, "eu" for a vector.
  // With png, the window is saved as it shows them.
  std::map<std::string, double> Shown(const char* var, int solution = 1, const char* png = nullptr) {
    std::map<std::string, double> cells;
    f.TabbedNotebook1->setCurrentIndex(6);
    TPPell* page = PPellPage(f.State);
    if (page == nullptr) {
      ADD_FAILURE() << "no Results page";
      return cells;
    }
    if (SensState(f.State).PV.ViewMode != 1) page->ContentsButton->click();
    page->SolutionCombo->setCurrentIndex(solution - 1);
    page->DecimalsCombo->setCurrentIndex(4);
    QTableView* contents = f.ContentsTable;
    int row = -1;
    for (int r = 0; r < contents->model()->rowCount(); ++r)
      if (contents->model()->index(r, 0).data().toString() == QLatin1String(var)) row = r;
    if (row < 0) {
      ADD_FAILURE() << var << " is not on the Results page";
      return cells;
    }
    contents->setFocus();
    contents->setCurrentIndex(contents->model()->index(row, 0));
    QTest::keyClick(contents, Qt::Key_Space);
    QTableView* data = f.DataTable;
    const bool matrix = data->model()->headerData(0, Qt::Horizontal).toString() != "(Sim)";
    for (int r = 0; r < data->model()->rowCount(); ++r) {
      const std::string rowLabel =
          data->model()->headerData(r, Qt::Vertical).toString().trimmed().toStdString();
      if (!matrix) {
        cells[rowLabel] = data->model()->index(r, solution - 1).data().toString().toDouble();
        continue;
      }
      for (int c = 0; c < data->model()->columnCount(); ++c)
        cells[rowLabel + "|" +
              data->model()->headerData(c, Qt::Horizontal).toString().trimmed().toStdString()] =
            data->model()->index(r, c).data().toString().toDouble();
    }
    if (png != nullptr)
      f.grab().save(QString::fromStdString(std::string(KX_BINARY_DIR) + "/" + png));
    page->ContentsButton->click();
    return cells;
  }
  static void ExpectCells(const std::map<std::string, double>& got,
                          const std::map<std::string, double>& want, const char* what) {
    for (const auto& [label, value] : want) {
      const auto it = got.find(label);
      ASSERT_NE(it, got.end()) << what << " " << label << " in "
                               << ::testing::PrintToString(got);
      EXPECT_NEAR(it->second, value, 1e-4) << what << " " << label;
    }
  }

  testutil::SampleCopy home{"msr"};
  TMainForm f;
  std::vector<std::string> texts;
  ScopedMessageSink sink{[this](const MsgRequest& r) { texts.push_back(r.text); }};
  ScopedAskSink ask{[this](const AskRequest& r) {
    texts.push_back(r.text);
    return static_cast<unsigned>((r.buttons & kMbNo) ? kMbNo : kMbOK);
  }};
};

// A shock to all of tms, then one to a single component with a subtotal:
// each Solve shows its own results, the subtotal the part of its shocks,
// and the description is the experiment's.
TEST_F(SimResultsTest, AChangedShockChangesTheResults) {
  Closure("exogenous tms pop;\nrest endogenous;");
  Shocks("shock tms = uniform -10;");
  f.VerbalDescriptionEdit->setText(QStringLiteral("All tariffs down ten"));
  f.State.ExperimentName = "cut10";
  ASSERT_TRUE(Solve());
  ASSERT_TRUE(Said("New Solution cut10 generated in ")) << ::testing::PrintToString(texts);
  ExpectCells(Shown("tms"), {{"food|eu", -10}, {"mfg|row", -10}}, "tms");
  // qo1 = -20 + 30 - 5 + 19.5; qo2 = 100 + 3; qo3 = 100 + 9; qo4..6 = i - 3 - 5.
  ExpectCells(Shown("qo"),
              {{"food|eu", 24.5}, {"mfg|eu", 103}, {"food|usa", 109}, {"mfg|usa", -4},
               {"food|row", -3}, {"mfg|row", -2}},
              "qo after -10");
  EXPECT_NE(ReadAll(home.File("work/cut10.sli")).find("#VBDSC\n1\nAll tariffs down ten\n"),
            std::string::npos);

  // tms(food,usa) alone by -50, and a subtotal of the eu shocks, which are
  // none now.
  Shocks("shock tms(\"food\",\"usa\") = -50;\nSubtotal tms(COM,\"eu\") = eu tariffs;");
  f.VerbalDescriptionEdit->setText(QStringLiteral("Food tariff of usa halved"));
  ASSERT_TRUE(Solve());
  ASSERT_TRUE(Said("New Solution cut10 generated in ")) << ::testing::PrintToString(texts);
  ExpectCells(Shown("tms"), {{"food|eu", 0}, {"food|usa", -50}, {"mfg|usa", 0}}, "tms");
  // qo1 = -25 + 19.5; qo2 = 0 + 3; qo3 = 0 + 9; qo4..6 = i - 3.
  ExpectCells(Shown("qo"),
              {{"food|eu", -5.5}, {"mfg|eu", 3}, {"food|usa", 9}, {"mfg|usa", 1},
               {"food|row", 2}, {"mfg|row", 3}},
              "qo after -50");
  ExpectCells(Shown("qo", 5),
              {{"food|eu", 0}, {"mfg|eu", 0}, {"food|usa", 0}, {"mfg|usa", 0}}, "subtotal");
  EXPECT_EQ(PPellPage(f.State)->SolutionCombo->itemText(4).toStdString(), "5 eu tariffs");
  EXPECT_NE(ReadAll(home.File("work/cut10.sli")).find("#VBDSC\n1\nFood tariff of usa halved\n"),
            std::string::npos);

  // Both, the eu tariffs by a list of values: the eu part of qo1 is
  // 2(-10) - 3(-20) = 40, of qo3 (-20)^2 = 400, and tms(food,usa) is no
  // part of it.
  Shocks("shock tms(COM,\"eu\") = -10 -20;\nshock tms(\"food\",\"usa\") = -50;\n"
         "Subtotal tms(COM,\"eu\") = eu tariffs;");
  ASSERT_TRUE(Solve());
  ASSERT_TRUE(Said("New Solution cut10 generated in ")) << ::testing::PrintToString(texts);
  // qo1 = -20 + 60 - 25 + 19.5; qo2 = (-10)(-50) + 3; qo3 = 400 + 9. The eu
  // part of qo2: its value with the eu shocks alone, 3, less its value
  // with none, 3.
  ExpectCells(Shown("qo"), {{"food|eu", 34.5}, {"mfg|eu", 503}, {"food|usa", 409}}, "qo both");
  ExpectCells(Shown("qo", 5), {{"food|eu", 40}, {"mfg|eu", 0}, {"food|usa", 400}, {"mfg|usa", 0}},
              "eu subtotal");
  ExpectCells(Shown("tms", 5), {{"food|eu", -10}, {"mfg|eu", -20}, {"food|usa", 0}},
              "eu subtotal of tms");
}

// A closure that makes pop("usa") endogenous and qo("mfg","usa") exogenous:
// the model solves for pop("usa") from the equation of qo4. A shock on the
// endogenous pop("usa") fails as the solver fails, with its log shown.
TEST_F(SimResultsTest, AChangedClosureChangesTheResults) {
  Closure("exogenous tms pop(\"eu\") pop(\"row\") qo(\"mfg\",\"usa\");\nrest endogenous;");
  Shocks("shock tms = uniform -10;\nshock qo(\"mfg\",\"usa\") = 2;");
  f.State.ExperimentName = "swap";
  ASSERT_TRUE(Solve());
  ASSERT_TRUE(Said("New Solution swap generated in ")) << ::testing::PrintToString(texts);
  // qo4 = 1 - 5 + pop2 = 2 gives pop2 = 6; qo1 = 24.5 + 4 pop2.
  ExpectCells(Shown("pop"), {{"eu", 0}, {"usa", 6}, {"row", 0}}, "pop");
  ExpectCells(Shown("qo"),
              {{"food|eu", 48.5}, {"mfg|eu", 103}, {"food|usa", 109}, {"mfg|usa", 2},
               {"food|row", -3}, {"mfg|row", -2}},
              "qo");
  // The solution information says which components were exogenous.
  const std::string sli = ReadAll(home.File("work/swap.sli"));
  EXPECT_NE(sli.find("pop                 3  1 x Population\n     1\n2\n         1         1\n"
                     "         3         3\n"),
            std::string::npos)
      << sli;
  EXPECT_EQ(ReadAll(home.File("BASIC/version.sli")), sli);

  Shocks("shock tms = uniform -10;\nshock pop(\"usa\") = 1;");
  ASSERT_TRUE(Solve());
  EXPECT_FALSE(Said("New Solution")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(Said("Error at ")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(f.ErrorLogMemo->isVisible());
  EXPECT_TRUE(f.ErrorLogMemo->toPlainText().contains(
      QStringLiteral("pop(\"usa\") is endogenous in this closure")))
      << f.ErrorLogMemo->toPlainText().toStdString();
  // The version keeps the information of the last solution that solved.
  EXPECT_EQ(ReadAll(home.File("BASIC/version.sli")), sli);
}

// The TRADE version has four regions: its solution has them all, and so has
// its model information after the Solve.
TEST_F(SimResultsTest, AnotherVersionSolvesOnItsOwnSets) {
  ASSERT_TRUE(LoadVersion(f.State, "TRADE", false));
  ASSERT_EQ(f.State.ExperimentName, "default");
  ASSERT_TRUE(Solve());
  ASSERT_TRUE(Said("New Solution default generated in ")) << ::testing::PrintToString(texts);
  // The default experiment: tms = uniform -10; qo7 = 4 - 5, qo8 = 5 - 5.
  ExpectCells(Shown("qo", 1, "morlane_results_trade.png"),
              {{"food|eu", 24.5}, {"mfg|eu", 103}, {"food|usa", 109}, {"mfg|usa", -4},
               {"food|asia", -3}, {"mfg|asia", -2}, {"food|ROW", -1}, {"mfg|ROW", 0}},
              "qo");
  ExpectCells(Shown("pop"), {{"eu", 0}, {"usa", 0}, {"asia", 0}, {"ROW", 0}}, "pop");
  const std::string sli = ReadAll(home.File("TRADE/version.sli"));
  EXPECT_NE(sli.find("REG              4  k Regions\neu\nusa\nasia\nROW\n"), std::string::npos)
      << sli;
  EXPECT_NE(sli.find("#VBDSC\n1\nTen per cent cut in all import tariffs\n"), std::string::npos)
      << sli;
  ASSERT_TRUE(LoadVersion(f.State, "BASIC", false));
  ASSERT_TRUE(Solve());
  ExpectCells(Shown("qo"), {{"food|eu", 24.5}, {"mfg|row", -2}}, "qo of BASIC");
  EXPECT_EQ(Shown("qo").count("food|asia"), 0u);
}

}  // namespace

}  // namespace KX_TEST_FILE
