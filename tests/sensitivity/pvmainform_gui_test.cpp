// The Results page built into the main window's own panel and tables.
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

#include "frontend/mainform_gui.h"
#include "sensitivity/pvpage_gui.h"
#include "sensitivity/pvview.h"
#include "support/qtenv.h"
#include "support/solset.h"
#include "support/testutil.h"

namespace {

TEST(PVMainForm, ResultsPageInTheMainWindow) {
  kx::testutil::TempFolder dir;
  kx::TMainForm form;
  form.CreatePPellPage = [](kx::TMainForm& f) {
    kx::CreatePPellPage(f.State, f.ContentsTable, f.DataTable, f.Panel1, &f, 1024, 768);
  };
  form.CreatePPellPage(form);
  kx::TPPell* page = kx::PPellPage(form.State);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->ContentsTable, form.ContentsTable);
  std::string err;
  ASSERT_TRUE(kxtest::WriteSolSet(kxtest::SmallSolSet(), dir.Path(), "sim", err)) << err;
  ASSERT_TRUE(kx::PVLoadSol(form.State, dir.File("sim.sol"), " ", dir.File("sim.sli"),
                            !form.State.IgnoreLevelsResults, err))
      << err;
  form.TabbedNotebook1->setCurrentIndex(form.TabbedNotebook1->count() - 1);
  form.resize(1000, 700);
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.ContentsTable->model()->index(0, 0).data().toString(), "Macros");
  EXPECT_EQ(page->SolutionCombo->count(), 5);
  EXPECT_TRUE(form.ContentsTable->isVisible());
  form.grab().save(QString(KX_BINARY_DIR) + "/pvpage_mainform.png");
  kx::ClosePPell(form.State);
  EXPECT_EQ(kx::PPellPage(form.State), nullptr);
}

}  // namespace
