/*
 * Drives the inspector window through real widgets and reads its results from the clipboard. The
 * first test goes through ShowInspector, which blocks while the window is open, so its checks run
 * from a timer and end by pressing Exit. The second builds the dialog itself, without a modal
 * loop, on an empty record. Both share the fixture's record and a help sink that collects the
 * context numbers asked for.
 */
#include "frontend/setsinfo_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "foundations/msgsink.h"
#include "frontend/setsinfo_fixture.h"
#include "support/qtenv.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// The sink is swapped by the initialiser of prevHelp_, which is declared after help_ so that the
// list exists before a call can reach it. The destructor puts the earlier sink back, since the new
// one captures this.
class InspectorGuiTest : public ::testing::Test {
 protected:
  InspectorGuiTest() { testutil::InspectorFixture(info_); }
  ~InspectorGuiTest() override { SetHelpSink(prevHelp_); }
  SolInfoRec info_;
  std::vector<int> help_;
  HelpSink prevHelp_ = SetHelpSink([this](int c) { help_.push_back(c); });
};

TEST_F(InspectorGuiTest, ShowInspectorListsAndCopies) {
  QWidget owner;
  owner.resize(900, 700);
  bool seen = false;
  // Queued before ShowInspector is called, this fires inside the window's own event loop. The flag
  // seen is checked afterwards, to show that the checks really ran.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TInspectrDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    seen = true;
    // The title gains a leading blank that the caller did not pass.
    EXPECT_EQ(d->windowTitle(), " Information about Sets, Subsets and Variables");
    EXPECT_EQ(d->font().pointSize(), 9);
    EXPECT_EQ(d->PageControl1->tabText(0), "Sets");
    EXPECT_EQ(d->PageControl1->tabText(1), "Variables");
    EXPECT_EQ(d->PageControl1->tabText(2), "Coefficients");
    EXPECT_EQ(d->OKBtn->text(), "&Exit");
    EXPECT_EQ(d->CopyBtn->text(), "&Copy");
    EXPECT_TRUE(d->HelpBtn->isVisible());
    EXPECT_EQ(d->Label1->text(), "Pick a set below - details will show at right");
    // The first set is chosen at opening.
    EXPECT_EQ(d->SetsListBox->currentRow(), 0);
    // Row 0 is alpha, first by name although it was added last, and a1 is its one element.
    EXPECT_EQ(d->MembersListBox->count(), 1);
    EXPECT_EQ(d->MembersListBox->item(0)->text(), "a1");
    d->grab().save(QString(KX_BINARY_DIR) + "/inspector.png");

    // Choose REG and copy the Sets page.
    d->SetsListBox->setCurrentRow(2);
    // REG is set number 1 but stands in row 2 of the sorted list; its one subset is itself.
    EXPECT_EQ(d->SubsetsListBox->count(), 1);
    QTest::mouseClick(d->CopyBtn, Qt::LeftButton);
    // The Sets page copies the whole set list, a blank line and the members of the chosen set; the
    // subsets are not copied.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "alpha = a first set\r\nCOM = commodities\r\nREG = regions\r\n"
              "TRAD = traded commodities\r\n\r\nUSA\r\nEU\r\nROW\r\n");
    // COM has no element names: no members, its subsets COM and TRAD.
    d->SetsListBox->setCurrentRow(1);
    EXPECT_EQ(d->MembersListBox->count(), 0);
    ASSERT_EQ(d->SubsetsListBox->count(), 2);
    EXPECT_EQ(d->SubsetsListBox->item(1)->text(), "TRAD");

    d->PageControl1->setCurrentIndex(1);
    QTest::mouseClick(d->CopyBtn, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "Afe\tTRAD\ttechnical change\r\npop\t\tpopulation\r\nqo\tCOM*REG\toutput\r\n");
    d->grab().save(QString(KX_BINARY_DIR) + "/inspector_vars.png");
    d->PageControl1->setCurrentIndex(2);
    QTest::mouseClick(d->CopyBtn, Qt::LeftButton);
    // Three lines come from four coefficients, because C00012 is left out.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "ALPHA\tTRAD*REG\tshare\r\nc00low\tREG\tlisted\r\nVOM\tCOM*REG\tvalue of output\r\n");
    // Columns: the set text starts after the widest name.
    EXPECT_GT(d->VarNameWidth, 0);
    EXPECT_GT(d->VarSetsWidth, 0);
    EXPECT_EQ(d->VarListBox->item(0)->sizeHint().width(),
              d->VarNameWidth + d->VarSetsWidth + d->VarDescWidth);
    // Help comes before Exit, as Exit closes the window and lets ShowInspector return.
    QTest::mouseClick(d->HelpBtn, Qt::LeftButton);
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
  });
  std::string err;
  EXPECT_TRUE(ShowInspector(&owner, "Information about Sets, Subsets and Variables", info_, err,
                            446636));
  EXPECT_TRUE(seen);
  EXPECT_EQ(help_, std::vector<int>{446636});
}

TEST_F(InspectorGuiTest, NoHelpButtonWithoutContextAndAnEmptyRecord) {
  SolInfoRec empty;
  TInspectrDlg d(empty);
  // A context of 0 stands for no help and hides the button.
  d.SetHelpContext(0);
  d.Fill();
  d.show();
  EXPECT_FALSE(d.HelpBtn->isVisible());
  EXPECT_EQ(d.SetsListBox->count(), 0);
  QTest::mouseClick(d.CopyBtn, Qt::LeftButton);
  // With no sets and no members, only the blank line between the two lists is left.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "\r\n");
}

}  // namespace

}  // namespace KX_TEST_FILE
