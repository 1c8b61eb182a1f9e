/*
 * Drives the Results page with real clicks, keys and combo choices, and checks both the widgets
 * and the state behind them. Where data is needed, a test writes a small solution set to a
 * temporary folder and loads it with PVLoadSol into a Host, which holds the state, a window and
 * the two tables. From there the page moves between three screens, told apart by ViewMode: 0 with
 * nothing loaded, 1 for the contents and 2 for a data table. Checks within a test build on one
 * another, since each step starts from the screen, sizes and filter that the step before left.
 */
#include "sensitivity/pvpage_gui.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "foundations/msgsink.h"
#include "foundations/wholeends_gui.h"
#include "frontend/mainstate.h"
#include "hardata/errdilog_gui.h"
#include "sensitivity/pvtables.h"
#include "sensitivity/pvview.h"
#include "support/qtenv.h"
#include "support/solset.h"
#include "support/testutil.h"
#include "sensitivity/sensstate.h"

namespace KX_TEST_FILE {

namespace {

using kx::TMainState;
using kx::testutil::TempFolder;

// A main window stand-in: the Results page's panel and its two tables.
struct Host {
  // Declared before the window, so it is destroyed after it; the page and its tables work on this
  // state as long as they exist.
  TMainState ms;
  QWidget window;
  // Qt's parent chain owns these: the panel belongs to the window and both tables to the panel, so
  // nothing here deletes them.
  QWidget* panel;
  QTableView* contents;
  QTableView* data;
  // Borrowed from the state, and valid until ClosePPell in the destructor.
  kx::TPPell* page = nullptr;
  std::vector<kx::MsgRequest> msgs;
  // Must stay below msgs: members go in reverse order, so the sink stops listening before the
  // vector it fills is destroyed.
  kx::ScopedMessageSink sink{[this](const kx::MsgRequest& m) { msgs.push_back(m); }};

  Host() {
    auto* l = new QVBoxLayout(&window);
    panel = new QWidget(&window);
    l->addWidget(panel);
    contents = new QTableView(panel);
    data = new QTableView(panel);
    // The screen size is passed in as fixed numbers, so the pixel sizes checked below don't depend
    // on the machine that runs the test.
    kx::CreatePPellPage(ms, contents, data, panel, &window, 1024, 768);
    page = kx::PPellPage(ms);
    window.resize(900, 600);
    window.show();
    // No notebook exists here to bring the page to the front, so the flag is set by hand.
    SensState(ms).PV.ResultsPageShowing = true;
  }
  // Runs before any member is destroyed, so the page is closed while its state, panel and tables
  // still exist.
  ~Host() { kx::ClosePPell(ms); }

  // A failure is reported here with its error text; the result is returned as well, so that a
  // caller can stop with ASSERT_TRUE. With levels false the levels solutions are left out of the
  // load.
  bool Load(const kxtest::SolSetSpec& spec, TempFolder& dir, bool levels = true) {
    std::string err;
    EXPECT_TRUE(kxtest::WriteSolSet(spec, dir.Path(), "sim", err)) << err;
    const bool ok = kx::PVLoadSol(ms, dir.File("sim.sol"), " ", dir.File("sim.sli"), levels, err);
    EXPECT_TRUE(ok) << err;
    return ok;
  }
  std::string Status() const { return page->StatusText(); }
  // Takes model indexes, which start at 0 and don't count the header: Cell(t, 0, 0) is the first
  // cell under the first column heading.
  std::string Cell(QTableView* t, int r, int c) const {
    return t->model()->index(r, c).data().toString().toStdString();
  }
  std::string HHead(QTableView* t, int c) const {
    return t->model()->headerData(c, Qt::Horizontal).toString().toStdString();
  }
  std::string VHead(int r) const {
    return data->model()->headerData(r, Qt::Vertical).toString().toStdString();
  }
  // Row r (1-based) of the contents table whose Variable column reads name.
  int ContentsRow(const std::string& name) const {
    for (int r = 0; r < contents->model()->rowCount(); ++r)
      if (Cell(contents, r, 0) == name) return r + 1;
    // No row has the number 0, so callers test the result with > 0 before opening it;
    // DoubleClickContents would turn a 0 into model row -1.
    return 0;
  }
  void DoubleClickContents(int row) {
    // visualRect answers in viewport coordinates, which is why the events go to the viewport and
    // not to the table itself.
    const QRect rect = contents->visualRect(contents->model()->index(row - 1, 0));
    QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(contents->viewport(), Qt::LeftButton, {}, rect.center());
  }
  void ClickData(int row, int col) {  // 1-based data cells
    // ClickData(2, 1) becomes model index (1, 0), the first value in the second row.
    const QRect rect = data->visualRect(data->model()->index(row - 1, col - 1));
    QTest::mouseClick(data->viewport(), Qt::LeftButton, {}, rect.center());
  }
  void Save(const char* name) {
    // Pending layout and paint events are handled first, so that the picture shows the current
    // state. The picture is for looking at; no test compares it.
    QApplication::processEvents();
    window.grab().save(QString(KX_BINARY_DIR) + "/" + name);
  }
};

// Checks the plain size functions first, then a page built for the same 1024 by 768 screen, whose
// fonts and widths must agree with those numbers.
TEST(PVPage, SizesFollowTheScreen) {
  const kx::TPPellMetrics m = kx::PPellMetrics(1024, 768);
  EXPECT_EQ(m.FontHeight, 18);
  EXPECT_EQ(m.U, 27);
  EXPECT_EQ(kx::PPellMetrics(1280, 1024).FontHeight, 20);
  EXPECT_EQ(kx::PPellMetrics(1280, 1024).U, 32);
  EXPECT_EQ(kx::PPellMetrics(800, 600).FontHeight, 16);
  EXPECT_EQ(kx::PPellMetrics(640, 480).U, 22);
  kx::TPVState pv;
  pv.FontHeight = 18;
  // The font height times a row factor in tenths, in whole numbers: 18 * 13 / 10 = 23.
  EXPECT_EQ(kx::PVRowHeight(pv), 23);
  EXPECT_EQ(kx::PVColumnWidth(pv, 8), 108);

  Host h;
  EXPECT_EQ(SensState(h.ms).PV.FontHeight, 18);
  EXPECT_EQ(h.page->StatusPanel->height(), 24);
  EXPECT_EQ(h.page->StatusLabel->font().pixelSize(), 18);
  EXPECT_EQ(h.page->DecimalsCombo->width(), 50);
  // Six units of U, which is 27 for this screen: 162 pixels.
  EXPECT_EQ(h.page->DescriptionButton->width(), 6 * 27);
  EXPECT_EQ(h.page->SolutionCombo->toolTip(), "Choose which solution to view");
  EXPECT_EQ(h.page->FontHeightSpin->toolTip(), "Change Font Height");
  // Until a solution is loaded both tables stay disabled, so there is no row to open and no cell
  // to click.
  EXPECT_EQ(SensState(h.ms).PV.ViewMode, 0);
  EXPECT_FALSE(h.contents->isEnabled());
  EXPECT_FALSE(h.data->isEnabled());
  // A second call builds nothing more.
  kx::CreatePPellPage(h.ms, h.contents, h.data, h.panel, &h.window, 1024, 768);
  EXPECT_EQ(kx::PPellPage(h.ms), h.page);
  // Nothing shown: the size buttons change nothing, Copy has nothing.
  QTest::mouseClick(h.page->FontHeightSpin->UpBtn, Qt::LeftButton);
  EXPECT_EQ(SensState(h.ms).PV.FontHeight, 18);
  std::string err;
  EXPECT_FALSE(kx::CopyPVTable(h.ms, err));
  EXPECT_EQ(err, "Nothing to copy");
  h.Save("pvpage_empty.png");
}

// Follows one user through a whole visit: load, open a variable, go back, copy, change solution
// and sizes, read the description.
TEST(PVPage, LoadOpenClickAndReturn) {
  TempFolder dir;
  Host h;
  // While the files load the page is busy and still paints.
  std::string busyText;
  // Starts with the value that fails the check, so the test also notices if the inner timer never
  // ran.
  bool panelEnabled = true;
  // These timers can fire only while Load lets events through, as nothing else turns the event
  // loop before the checks. If the load blocked the loop, busyText would stay empty and
  // panelEnabled true.
  QTimer::singleShot(0, [&] {
    busyText = h.Status();
    QTimer::singleShot(0, [&] { panelEnabled = h.panel->isEnabled(); });
  });
  ASSERT_TRUE(h.Load(kxtest::SmallSolSet(), dir));
  EXPECT_EQ(busyText, "  WORKING - PLEASE WAIT A MOMENT.... ");
  EXPECT_FALSE(panelEnabled);
  EXPECT_TRUE(h.panel->isEnabled());
  // A disabled panel keeps no keyboard focus: it goes back when the work ends.
  h.contents->setFocus();
  h.page->Busy(true);
  h.page->Busy(false);
  EXPECT_EQ(h.window.focusWidget(), h.contents);
  EXPECT_EQ(SensState(h.ms).PV.ViewMode, 1);
  EXPECT_EQ(h.Status(), kx::kContentsStatus);
  ASSERT_TRUE(h.page->SolutionCombo->isVisible());
  QStringList sols;
  for (int i = 0; i < h.page->SolutionCombo->count(); ++i) sols << h.page->SolutionCombo->itemText(i);
  // Each entry is the solution's number, a space and its label. The labels keep their trailing
  // blanks, so "Pre  " gives "2 Pre  ".
  EXPECT_EQ(sols, QStringList({"1 (Sim)", "2 Pre  ", "3 Post  ", "4 Ch/%Ch  ", "5 pm shock"}));
  EXPECT_EQ(h.page->ElementCombo->itemText(0), "Everything");
  EXPECT_EQ(h.page->ElementCombo->itemText(1), "EU");
  EXPECT_EQ(h.page->ElementCombo->itemText(2), "food");  // case-insensitive order
  EXPECT_EQ(h.HHead(h.contents, 3), "Name");
  // The row that gathers the scalars comes first, ahead of the alphabetical list of variables.
  EXPECT_EQ(h.Cell(h.contents, 0, 0), "Macros");
  EXPECT_TRUE(h.page->FormatButton->isVisible());
  EXPECT_FALSE(h.page->ContentsButton->isVisible());
  // The height from the font (18 * 13 / 10 = 23) counts only if it is at least what LineRowPixels
  // asks for this table; the larger one wins.
  EXPECT_EQ(h.contents->verticalHeader()->defaultSectionSize(), std::max(23, kx::LineRowPixels(h.contents)));
  h.Save("pvpage_contents.png");

  // Open qo by double click: the data screen with one column per solution.
  const int qo = h.ContentsRow("qo");
  ASSERT_GT(qo, 0);
  h.DoubleClickContents(qo);
  EXPECT_EQ(SensState(h.ms).PV.ViewMode, 2);
  EXPECT_EQ(h.Status(), " qo(REG) [%-change]: output");
  EXPECT_EQ(h.page->DataCorner->text(), "qo");
  // Column headings carry the label alone, without the number that the combo puts before it.
  EXPECT_EQ(h.HHead(h.data, 0), "(Sim)");
  EXPECT_EQ(h.HHead(h.data, 4), "pm shock");
  EXPECT_EQ(h.VHead(2), "ROW");
  EXPECT_TRUE(h.page->DecimalsCombo->isVisible());
  EXPECT_FALSE(h.page->FormatButton->isVisible());
  EXPECT_FALSE(h.contents->isEnabled());
  // Exogenous components 1 and 3 of qo show red.
  EXPECT_EQ(h.data->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  // A cell that isn't exogenous gives no colour at all, which leaves the choice to the view's
  // normal text colour.
  EXPECT_FALSE(h.data->model()->index(1, 0).data(Qt::ForegroundRole).isValid());
  h.Save("pvpage_data.png");

  // Decimals 0.
  h.page->DecimalsCombo->setCurrentIndex(0);
  EXPECT_EQ(SensState(h.ms).PV.Decimals, 0);
  // The expected text comes from the set's own numbers: variable 3 counted from 0 (qo), solution
  // 1, component 1.
  EXPECT_EQ(h.Cell(h.data, 0, 0), kx::FormatTableRealFixed(0, kxtest::SolSetValue(kxtest::SmallSolSet(), 3, 1, 1)));

  // Click a cell, another, the second again: back to the contents.
  h.ClickData(1, 1);
  EXPECT_EQ(SensState(h.ms).PV.ViewMode, 2);
  h.ClickData(2, 1);
  EXPECT_EQ(SensState(h.ms).PV.ViewMode, 2);
  // Going back takes two clicks in a row on one cell. (1,1) followed by (2,1) differ, so only this
  // third click matches the one before it.
  h.ClickData(2, 1);
  EXPECT_EQ(SensState(h.ms).PV.ViewMode, 1);
  EXPECT_EQ(h.Status(), kx::kContentsStatus);

  // One click, then a new table and a click at the same place: no return.
  h.DoubleClickContents(qo);
  h.ClickData(1, 1);
  h.page->ContentsButton->click();
  EXPECT_EQ(SensState(h.ms).PV.ViewMode, 1);
  h.contents->setFocus();
  // ContentsRow counts from 1 and the model from 0, hence qo - 1.
  h.contents->setCurrentIndex(h.contents->model()->index(qo - 1, 0));
  QTest::keyClick(h.contents, Qt::Key_Space);  // the space bar opens the row too
  EXPECT_EQ(SensState(h.ms).PV.ViewMode, 2);
  // Cell (1,1) was also the last one clicked in the table before. That click must be forgotten
  // when a new table opens, or this one would count as the second and lead back to the contents.
  h.ClickData(1, 1);
  EXPECT_EQ(SensState(h.ms).PV.ViewMode, 2);

  // Copy the data table: labels included, tab-separated.
  std::string err;
  ASSERT_TRUE(kx::CopyPVTable(h.ms, err)) << err;
  const QString clip = QApplication::clipboard()->text();
  // The corner label comes first, then the solution labels with their trailing blanks kept.
  EXPECT_TRUE(clip.startsWith("qo\t(Sim)\tPre  \t")) << clip.toStdString();

  // Another solution: the shown table is rebuilt for it.
  h.page->SolutionCombo->setCurrentIndex(2);
  // Combo entries count from 0 and solutions from 1, so entry 2 is solution 3.
  EXPECT_EQ(SensState(h.ms).PVStore.CurrentSol, 3);
  EXPECT_EQ(SensState(h.ms).PV.ViewMode, 2);
  // Size buttons: font height up, status shows the factors.
  QTest::mouseClick(h.page->FontHeightSpin->UpBtn, Qt::LeftButton);
  EXPECT_EQ(SensState(h.ms).PV.FontHeight, 19);
  // The three numbers are the font height, the row factor and the column factor.
  EXPECT_EQ(h.Status(), " 19 13 6");
  // The sizes replace only the text on show; the table's own status line is kept in ViewerStatus.
  EXPECT_EQ(SensState(h.ms).PV.ViewerStatus, " qo(REG) [%-change]: output");
  // Twenty clicks from 6 would reach 26, but the factor stops at its upper limit of 16.
  for (int i = 0; i < 20; ++i) QTest::mouseClick(h.page->ColumnWidthSpin->UpBtn, Qt::LeftButton);
  EXPECT_EQ(SensState(h.ms).PV.ColFactor, 16);
  QTest::mouseClick(h.page->RowHeightSpin->DownBtn, Qt::LeftButton);
  EXPECT_EQ(SensState(h.ms).PV.RowFactor, 12);
  // 19 * 12 / 10 is 22 in whole numbers, again with the line's own height as the lower bound.
  EXPECT_EQ(h.data->verticalHeader()->defaultSectionSize(), std::max(19 * 12 / 10, kx::LineRowPixels(h.data)));

  // Description of solution 3.
  h.page->DescriptionButton->click();
  ASSERT_FALSE(h.msgs.empty());
  EXPECT_EQ(h.msgs.back().kind, kx::MsgKind::Information);
  // Solution 3 was chosen in the combo above, so the text must be the one for post-simulation
  // levels.
  EXPECT_NE(h.msgs.back().text.find("These are post-simulation levels values."), std::string::npos);
}

TEST(PVPage, ScalarsFilterFormatAndThreeDimensions) {
  TempFolder dir;
  Host h;
  ASSERT_TRUE(h.Load(kxtest::SmallSolSet(), dir, false));
  // The small set has five solutions with levels; without Pre, Post and Ch/%Ch the simulation and
  // its subtotal remain.
  EXPECT_EQ(SensState(h.ms).PVStore.Nsol, 2);
  // The Macros row: a click on a row label names the variable.
  h.DoubleClickContents(1);
  EXPECT_EQ(h.page->DataCorner->text(), "Macros");
  // A cell of a row names the row's variable on the status line.
  h.ClickData(2, 2);
  // The scalars are in alphabetical order, ex and then gdp, so row 2 is gdp whichever column is
  // clicked.
  EXPECT_EQ(h.Status(), " gdp:  real gdp");
  EXPECT_EQ(SensState(h.ms).PV.ViewerStatus, " Macros");
  // So does the row's label.
  emit h.data->verticalHeader()->sectionPressed(0);
  EXPECT_EQ(h.Status(), " ex:  exchange rate");
  h.page->ContentsButton->click();

  // A three-argument variable needs a filter.
  const int xf = h.ContentsRow("xf");
  ASSERT_GT(xf, 0);
  // Emptied so that the count below covers only the message from this double click.
  h.msgs.clear();
  h.DoubleClickContents(xf);
  EXPECT_EQ(SensState(h.ms).PV.ViewMode, 1);
  ASSERT_EQ(h.msgs.size(), 1u);
  EXPECT_EQ(h.msgs[0].text, "Sorry, you cannot view a 3-D matrix unless filtering on a particular element name");

  // "Everything" while no filter is on changes nothing.
  h.page->ElementCombo->setCurrentIndex(0);
  EXPECT_FALSE(SensState(h.ms).PV.ElmFiltered);
  // Filter on USA.
  const int usa = h.page->ElementCombo->findText("USA");
  // findText gives -1 for a missing name and 0 is "Everything", so only a result above 0 is a real
  // element.
  ASSERT_GT(usa, 0);
  h.page->ElementCombo->setCurrentIndex(usa);
  EXPECT_TRUE(SensState(h.ms).PV.ElmFiltered);
  EXPECT_EQ(SensState(h.ms).PV.FilterElement, "USA");
  // A star marks an argument left free; the element stands where the filter holds the argument
  // fixed.
  EXPECT_GT(h.ContentsRow("qxs[*,USA]"), 0);
  EXPECT_GT(h.ContentsRow("xf[*,USA,*]"), 0);
  // Scalars have no element to match, so the Macros row is gone and the group of matching vector
  // elements takes its place.
  EXPECT_EQ(h.Cell(h.contents, 0, 0), "Vector elements:");
  h.Save("pvpage_filtered.png");
  h.DoubleClickContents(h.ContentsRow("xf[*,*,USA]"));
  EXPECT_EQ(SensState(h.ms).PV.ViewMode, 2);
  // With one of three arguments fixed two remain, so the variable refused above now fits a table.
  EXPECT_EQ(h.Status(), " xf(*,*,USA) [%-change]: flows");
  // Grouped form of the filtered list.
  h.page->ContentsButton->click();
  h.page->FormatButton->click();
  EXPECT_EQ(SensState(h.ms).PV.ContentsFormat, 2);
  EXPECT_GT(h.ContentsRow("Matrix row/cols size:"), 0);
  // Filter off again.
  h.page->ElementCombo->setCurrentIndex(0);
  EXPECT_FALSE(SensState(h.ms).PV.ElmFiltered);
  // Turning the filter off doesn't reset the format: the full list comes back grouped, as the
  // button left it.
  EXPECT_GT(h.ContentsRow("Vectors size:"), 0);
  h.Save("pvpage_grouped.png");
}

// A good load comes first, so the test proves that a failing one clears the earlier results
// instead of leaving them on show.
TEST(PVPage, FailedLoadLeavesThePageEmpty) {
  TempFolder dir;
  Host h;
  ASSERT_TRUE(h.Load(kxtest::SmallSolSet(), dir));
  std::filesystem::remove(dir.File("sim.SU1"));
  std::string err;
  EXPECT_FALSE(kx::PVLoadSol(h.ms, dir.File("sim.sol"), " ", dir.File("sim.sli"), true, err));
  // Twelve characters is the length of " [PVLoadSol]", the name added to the end of the error
  // text.
  EXPECT_EQ(err.substr(err.size() - 12), " [PVLoadSol]");
  EXPECT_EQ(SensState(h.ms).PV.ViewMode, 0);
  EXPECT_EQ(h.contents->model()->rowCount(), 0);
  EXPECT_EQ(h.data->model()->rowCount(), 0);
  EXPECT_FALSE(h.contents->isEnabled());
  // The busy state must end on the failing path too, or the page would stay disabled.
  EXPECT_TRUE(h.panel->isEnabled());
}

TEST(PVPage, LoadFileIntoEditorAndErrorCode) {
  TempFolder dir;
  QPlainTextEdit ed;
  ed.hide();
  std::string err;
  EXPECT_FALSE(kx::LoadFileIntoEditor(dir.File("none.log"), &ed, err));
  EXPECT_EQ(err, dir.File("none.log") + " does not exist.");
  const std::string empty = kx::testutil::WriteAll(dir.File("empty.log"), "");
  // Marks the editor, to prove that a refused file leaves its text alone.
  ed.setPlainText("untouched");
  EXPECT_FALSE(kx::LoadFileIntoEditor(empty, &ed, err));
  EXPECT_EQ(err, empty + " is empty.");
  EXPECT_EQ(ed.toPlainText(), "untouched");
  const std::string log = kx::testutil::WriteAll(dir.File("run.log"), "one\ntwo\nthree\n");
  ASSERT_TRUE(kx::LoadFileIntoEditor(log, &ed, err)) << err;
  EXPECT_TRUE(ed.isVisible());
  // The text ends with a line break, yet the cursor goes to the start of the last line that has
  // words on it.
  EXPECT_EQ(ed.textCursor().block().text(), "three");
  EXPECT_EQ(ed.textCursor().positionInBlock(), 0);
  const std::string one = kx::testutil::WriteAll(dir.File("one.log"), "only");
  ASSERT_TRUE(kx::LoadFileIntoEditor(one, &ed, err)) << err;
  // A file of one line without a break has no earlier line to step to; the cursor stays on that
  // line.
  EXPECT_EQ(ed.textCursor().block().text(), "only");

  QString shown;
  int help = 0;
  // Set up before the call, because the dialog must be read and closed while ShowProgramErrorCode
  // is still running; the checks come after it returns.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<kx::TErrDlg*>(w); d != nullptr && d->isVisible()) {
        shown = d->Label1->text();
        help = d->HelpContext();
        // Closes the dialog, so that the waiting call can return.
        d->reject();
      }
  });
  kx::ShowProgramErrorCode("Run failed", "E-42", 77);
  EXPECT_EQ(shown, "Run failed\nProgram Error Code was:\nE-42");
  EXPECT_EQ(help, 77);
}

}  // namespace

}  // namespace KX_TEST_FILE
