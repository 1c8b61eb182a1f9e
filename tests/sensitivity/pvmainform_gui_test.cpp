// The Results page built into the main window's own panel and tables.
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

#include "frontend/mainform_gui.h"
#include "frontend/pageseams.h"
#include "frontend/simcheck.h"
#include "sensitivity/morlanewin_gui.h"
#include "sensitivity/pvpage_gui.h"
#include "sensitivity/pvview.h"
#include "support/qtenv.h"
#include "support/solset.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

// Bound as Morlane binds it, the window loads a simulation's solution as the
// check of a finished run does: its levels are named without the simulation's.
TEST(PVMainForm, ResultsPageInTheMainWindow) {
  kx::testutil::TempFolder dir;
  kx::TMainForm form;
  kx::BindMorlaneWindow(form);
  form.State.SimName = "ulvosim";
  form.CreatePPellPage(form);
  kx::TPPell* page = kx::PPellPage(form.State);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->ContentsTable, form.ContentsTable);
  std::string err;
  ASSERT_TRUE(kxtest::WriteSolSet(kxtest::SmallSolSet(), dir.Path(), "sim", err)) << err;
  ASSERT_TRUE(kx::SimCheckHooks().LoadSolution(form.State, dir.File("sim.sol"), dir.File("sim.sli"),
                                               !form.State.IgnoreLevelsResults, err))
      << err;
  form.State.ResultsExist = form.State.ResultsCurrent = true;
  form.TabbedNotebook1->setCurrentIndex(form.TabbedNotebook1->count() - 1);
  form.resize(1000, 700);
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.ContentsTable->model()->index(0, 0).data().toString(), "Macros");
  QStringList sols;
  for (int i = 0; i < page->SolutionCombo->count(); ++i) sols << page->SolutionCombo->itemText(i);
  EXPECT_EQ(sols, QStringList({"1 (Sim)", "2 Pre  ", "3 Post  ", "4 Ch/%Ch  ", "5 pm shock"}));
  EXPECT_TRUE(form.ContentsTable->isVisible());
  form.grab().save(QString(KX_BINARY_DIR) + "/pvpage_mainform.png");
  kx::ClosePPell(form.State);
  EXPECT_EQ(kx::PPellPage(form.State), nullptr);
  kx::SimCheckHooks() = kx::TSimCheckHooks{};
  kx::PageSeams() = kx::TPageSeams{};
}

}  // namespace

}  // namespace KX_TEST_FILE
