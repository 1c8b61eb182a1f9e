/*
 * Checks the tables behind the Results page without any widgets. PVLoadSol fills the store and
 * builds the contents list; MakeContentsList or MakeFilteredContentsList builds it again after a
 * change of format or filter. GetContentsItem then turns a contents row into the current item, and
 * BuildDataTable makes the data table and status line from that item. These steps share the store
 * (PVStore) and the view state (PV) inside SensState(ms), which the tests also change directly
 * where a user would use a control.
 */
#include "sensitivity/pvtables.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "frontend/mainstate.h"
#include "hardata/commapnt.h"
#include "sensitivity/pvview.h"
#include "support/solset.h"
#include "support/testutil.h"
#include "sensitivity/sensstate.h"

namespace KX_TEST_FILE {

namespace {

using kx::TMainState;
using kx::testutil::TempFolder;
using kxtest::SolSetSpec;
using kxtest::SolSetVar;

// Writes the set and loads it headless as a finished simulation does.
bool Load(const SolSetSpec& spec, TMainState& ms, TempFolder& dir, bool levels = true) {
  std::string err;
  EXPECT_TRUE(kxtest::WriteSolSet(spec, dir.Path(), "sim", err)) << err;
  const bool ok = kx::PVLoadSol(ms, dir.File("sim.sol"), " ", dir.File("sim.sli"), levels, err);
  EXPECT_TRUE(ok) << err;
  return ok;
}

// Joins a row's cells with bars so that one comparison covers them all. Row 0 holds the headings
// and column 0 the labels, which is why the loop runs up to and including NCol.
std::string Row(const kx::SimTab& t, int r) {
  std::string s;
  for (int c = 0; c <= t.NCol; ++c) s += (c ? "|" : "") + kx::SimTabCell(t, r, c);
  return s;
}

// The same for a column, heading first: " |0|1.23" is a blank heading over two values.
std::string Col(const kx::SimTab& t, int c) {
  std::string s;
  for (int r = 0; r <= t.NRow; ++r) s += (r ? "|" : "") + kx::SimTabCell(t, r, c);
  return s;
}

// A set without levels, so a test sees only the simulation and the subtotals it adds. Variables
// refer to the sets by number from 1: COMM is 1 and REG is 2.
SolSetSpec Bare() {
  SolSetSpec s;
  s.levels = false;
  s.sets = {{"COMM", "commodities", {"food", "mfg", "svcs"}},
            {"REG", "regions", {"USA", "EU", "ROW"}}};
  return s;
}

// An empty sets list makes a scalar, and {1, 2} a matrix over COMM and REG. Where values is left
// empty, the tests take the expected numbers from SolSetValue.
SolSetVar Var(const std::string& name, std::vector<int> sets, std::vector<float> values = {}) {
  SolSetVar v;
  v.name = name;
  v.desc = name + " description";
  v.sets = std::move(sets);
  v.values = std::move(values);
  return v;
}

// Opens contents row r and builds its data table.
std::string Open(TMainState& ms, int r, std::string* status = nullptr) {
  std::string st, err;
  // Has to come first: BuildDataTable works from PV.CurrentItem, which this call sets from the
  // row.
  kx::GetContentsItem(SensState(ms).PV, r);
  EXPECT_TRUE(kx::BuildDataTable(SensState(ms).PVStore, SensState(ms).PV, st, err)) << err;
  if (status != nullptr) *status = st;
  return Row(SensState(ms).PV.DataTab, 0);
}

TEST(PVTables, ScalarsOnlyGiveOneMacrosRow) {
  TempFolder dir;
  TMainState ms;
  SolSetSpec s = Bare();
  // Given out of order on purpose: the data table must list them as a, b, c.
  s.vars = {Var("b", {}, {1.23456f}), Var("a", {}, {0.0f}), Var("c", {}, {-2.5f})};
  ASSERT_TRUE(Load(s, ms, dir));
  EXPECT_EQ(SensState(ms).PV.ViewMode, 1);
  EXPECT_EQ(SensState(ms).PV.ViewerStatus, kx::kContentsStatus);
  // All three scalars share one contents row, with their count in the No. column.
  ASSERT_EQ(SensState(ms).PV.ContentsTab.NRow, 1);
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 0), "Variable|Size|No.|Name");
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 1), "Macros|1|3|Scalar variables (just one element)");
  EXPECT_TRUE(SensState(ms).PV.ContentsTab.LeftAlign);
  std::string status;
  // A single solution keeps its own label (the blank solution name).
  EXPECT_EQ(Open(ms, 1, &status), "Macros| ");
  EXPECT_EQ(status, "Macros");
  EXPECT_EQ(Col(SensState(ms).PV.DataTab, 0), "Macros|a|b|c");
  // Values 0, 1.23456 and -2.5 by decimals; exact zero stays "0".
  EXPECT_EQ(Col(SensState(ms).PV.DataTab, 1), " |0|1.23|-2.50");
  SensState(ms).PV.Decimals = 0;
  Open(ms, 1);
  // Half rounds away from zero: -2.5 gives -3, where printf's rounding to even would give -2.
  EXPECT_EQ(Col(SensState(ms).PV.DataTab, 1), " |0|1|-3");
  SensState(ms).PV.Decimals = 2;
  // The separator is shared by the whole program, so it is put back for the checks and tests that
  // follow.
  const char old = kx::DecimalSeparator();
  kx::SetDecimalSeparator(',');
  Open(ms, 1);
  kx::SetDecimalSeparator(old);
  // The old separator is already back when the cells are read; the commas show that the text is
  // fixed when the table is built.
  EXPECT_EQ(Col(SensState(ms).PV.DataTab, 1), " |0|1,23|-2,50");
}

// Eight variables over four sets, with sizes picked so that sorting by text and sorting by number
// give different orders.
TEST(PVTables, GroupedVectorsBySizeThenSet) {
  TempFolder dir;
  TMainState ms;
  SolSetSpec s = Bare();
  s.sets.push_back({"BIG", "big", {}});
  s.sets.push_back({"MID", "mid", {}});
  // Index 2 here is set number 3 in the variables below, and index 3 is set number 4.
  for (int i = 1; i <= 10000; ++i) s.sets[2].elements.push_back("b" + std::to_string(i));
  for (int i = 1; i <= 2000; ++i) s.sets[3].elements.push_back("m" + std::to_string(i));
  s.vars = {Var("r1", {2}), Var("c1", {1}), Var("r2", {2}), Var("c2", {1}), Var("r3", {2}),
            Var("big", {3}), Var("mid", {4}), Var("m", {1, 2})};
  s.vars[1].exoStat = 'x';
  // A range of first and last component; {2, 2} marks just the second one.
  s.vars[1].exoRanges = {{2, 2}};
  ASSERT_TRUE(Load(s, ms, dir));
  // No variable is a scalar, so there is no Macros row and each variable has a row of its own.
  ASSERT_EQ(SensState(ms).PV.ContentsTab.NRow, 8);
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 1), "big|BIG|1|big description");
  // The format changes nothing until the list is built again.
  SensState(ms).PV.ContentsFormat = 2;
  std::string err;
  ASSERT_TRUE(kx::MakeContentsList(SensState(ms).PVStore, SensState(ms).PV, err)) << err;
  // Seven vectors fall into four groups by set, and the matrix m keeps its own row: 4 + 1 = 5.
  ASSERT_EQ(SensState(ms).PV.ContentsTab.NRow, 5);
  // Keys by four-digit size: 3 before 10000 before 2000, then by set name.
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 1), "Vectors size:|3 COMM|2|Vector variables ranging over set COMM (size 3 )");
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 2), "Vectors size:|3 REG|3|Vector variables ranging over set REG (size 3 )");
  // The sizes are compared as text. Padded to four digits they read 0003, 10000 and 2000, and "1"
  // sorts before "2".
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 3),
            "Vectors size:|10000 BIG|1|Vector variables ranging over set BIG (size 10000 )");
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 4), "Vectors size:|2000 MID|1|Vector variables ranging over set MID (size 2000 )");
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 5), "m|COMM*REG|1|m description");
  std::string status;
  // A group opens with one column per variable, so the headings are the members c1 and c2 and the
  // rows are the set's elements.
  EXPECT_EQ(Open(ms, 1, &status), "3 COMM|c1|c2");
  EXPECT_EQ(status, "Vectors size: 3 COMM");
  EXPECT_EQ(Col(SensState(ms).PV.DataTab, 0), "3 COMM|food|mfg|svcs");
  // Component 2 of c1 is exogenous: its cell is marked.
  ASSERT_FALSE(SensState(ms).PV.DataTab.CellColours.IsNil());
  // Indexed by row and then column, both from 1 like the cells: row 2 is mfg and column 1 is c1.
  EXPECT_EQ(SensState(ms).PV.DataTab.CellColours[2][1], 1u);
  EXPECT_EQ(SensState(ms).PV.DataTab.CellColours[1][1], 0u);
  // A matrix uses both directions for its sets, so it shows the current solution only.
  EXPECT_EQ(Open(ms, 5, &status), "m|USA|EU|ROW");
  EXPECT_EQ(status, "m(COMM,REG) [%-change]: m description");
}

TEST(PVTables, FilterOnAMatrixOverOneSetTwice) {
  TempFolder dir;
  TMainState ms;
  SolSetSpec s = Bare();
  // pm ranges over COMM, which has no USA, and gdp has no argument at all; both must drop out of
  // the filtered list.
  s.vars = {Var("trade", {2, 2}), Var("pm", {1}), Var("qo", {2}), Var("xf", {1, 2, 2}),
            Var("gdp", {})};
  s.subtotals = {"sub"};
  ASSERT_TRUE(Load(s, ms, dir));
  SensState(ms).PV.ElmFiltered = true;
  SensState(ms).PV.FilterElement = "USA";
  // The filter has three parts: the flag and the name in PV, and the element's positions in the
  // store. All are set before a list is built.
  kx::SetFilterPositions(SensState(ms).PVStore, "USA");
  std::string err;
  // Each list has its own builder, and the plain one refuses to run while the filter is on.
  EXPECT_FALSE(kx::MakeContentsList(SensState(ms).PVStore, SensState(ms).PV, err));
  EXPECT_EQ(err, "ElmFiltered set wrong[MakeContentsList]");
  ASSERT_TRUE(kx::MakeFilteredContentsList(SensState(ms).PVStore, SensState(ms).PV, err)) << err;
  // One row for the matching vector elements, then two each for trade and xf, because REG appears
  // twice in both.
  ASSERT_EQ(SensState(ms).PV.ContentsTab.NRow, 5);
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 1), "Vector elements:|1|1|matching filter: USA");
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 2), "trade[USA,*]|REG|1|trade description");
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 3), "trade[*,USA]|REG|1|trade description");
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 4), "xf[*,USA,*]|COMM*REG|1|xf description");
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 5), "xf[*,*,USA]|COMM*REG|1|xf description");
  std::string status;
  EXPECT_EQ(Open(ms, 1, &status), "V[USA]|(Sim)|sub");
  EXPECT_EQ(status, "Vector Elements matching USA");
  // SolSetValue numbers the subtotal 5 even though this set has no levels and the table shows it
  // in its second column.
  EXPECT_EQ(Row(SensState(ms).PV.DataTab, 1), "qo|" + kx::FormatTableRealFixed(2, kxtest::SolSetValue(s, 2, 1, 1)) +
                                       "|" + kx::FormatTableRealFixed(2, kxtest::SolSetValue(s, 2, 5, 1)));
  // With one argument fixed the matrix is a vector again, so there is room for a column per
  // solution.
  EXPECT_EQ(Open(ms, 3, &status), "trade[*USA]|(Sim)|sub");
  EXPECT_EQ(status, "trade(REG,REG) [%-change]: trade description: \"USA\" column");
  // Row 2 of trade[*,USA]: element (EU, USA), offset 1.
  EXPECT_EQ(kx::SimTabCell(SensState(ms).PV.DataTab, 2, 1),
            kx::FormatTableRealFixed(2, kxtest::SolSetValue(s, 0, 1, 2)));
  // Two arguments are still free here, so COMM goes down and REG across, for the current solution
  // only.
  EXPECT_EQ(Open(ms, 4, &status), "xf[*USA*]|USA|EU|ROW");
  EXPECT_EQ(status, "xf(*,USA,*) [%-change]: xf description");
  // (food, USA, EU): 1 + 3*0 + 9*1.
  EXPECT_EQ(kx::SimTabCell(SensState(ms).PV.DataTab, 1, 2),
            kx::FormatTableRealFixed(2, kxtest::SolSetValue(s, 3, 1, 10)));

  SensState(ms).PV.ContentsFormat = 2;
  ASSERT_TRUE(kx::MakeFilteredContentsList(SensState(ms).PVStore, SensState(ms).PV, err)) << err;
  // Both slices of trade leave one REG argument free, so they form a group of two.
  EXPECT_EQ(Row(SensState(ms).PV.ContentsTab, 2), "Matrix row/cols size:|3 REG|2|matching filter: USA");
  EXPECT_EQ(Open(ms, 2, &status), "M[USA]|trade[USA,*]|trade[*,USA]");
  EXPECT_EQ(status, "Matrix row/cols size: 3 REG, matching \"USA\"");
}

TEST(PVTables, NoDataTableAndLimits) {
  TempFolder dir;
  TMainState ms;
  SolSetSpec s = Bare();
  s.vars = {Var("mat", {1, 2}), Var("v", {1})};
  s.vars[0].onFile = true;
  s.subtotals = {"sub"};
  ASSERT_TRUE(Load(s, ms, dir));
  kx::GetContentsItem(SensState(ms).PV, 1);
  ASSERT_EQ(SensState(ms).PV.CurrentItem.Kind, 4);
  // The subtotal loses the matrix: choosing it while the matrix is shown.
  const int mat = kx::PlanIndexOf(SensState(ms).PVStore, "mat");
  // Slot is indexed by solution number; zero means that solution 2 has no values for the variable.
  SensState(ms).PVStore.Plan.Vars[mat]->Slot[2] = 0;
  SensState(ms).PVStore.CurrentSol = 2;
  std::string status, err;
  // Missing data is not a failure: the call succeeds, the status line gives the reason and the
  // table has a single n.a. cell.
  ASSERT_TRUE(kx::BuildDataTable(SensState(ms).PVStore, SensState(ms).PV, status, err)) << err;
  EXPECT_EQ(status, "No data matching current contents item for current solution");
  EXPECT_EQ(Row(SensState(ms).PV.DataTab, 0), "4|1");
  EXPECT_EQ(Row(SensState(ms).PV.DataTab, 1), "1|n.a.");
  // A kind that no contents row produced here, set by hand to reach the error branch.
  SensState(ms).PV.CurrentItem.Kind = 5;
  EXPECT_FALSE(kx::BuildDataTable(SensState(ms).PVStore, SensState(ms).PV, status, err));
  EXPECT_EQ(err, "Invalid ContentsItemType[BuildDataTable]");

  TempFolder dir2;
  TMainState big;
  SolSetSpec many = Bare();
  for (int i = 1; i <= 501; ++i) many.vars.push_back(Var("s" + std::to_string(i), {}));
  // The 501 scalars load without trouble, since they take a single contents row; the limit applies
  // only when that row is opened.
  ASSERT_TRUE(Load(many, big, dir2));
  kx::GetContentsItem(SensState(big).PV, 1);
  EXPECT_FALSE(kx::BuildDataTable(SensState(big).PVStore, SensState(big).PV, status, err));
  EXPECT_EQ(err, "Too many variables[BuildDataTable]");
  // Pads to at least four digits and never cuts: five digits stay as they are.
  EXPECT_EQ(kx::Pad4(7), "0007");
  EXPECT_EQ(kx::Pad4(12345), "12345");
}

TEST(PVTables, FilteredListBeyondTheItemLimitFailsInOrder) {
  TempFolder dir;
  TMainState ms;
  SolSetSpec s = Bare();
  s.sets.push_back({"ONE", "one", {"USA"}});
  // 700 three-argument variables at USA in every argument: 2100 rows.
  for (int i = 1; i <= 700; ++i) s.vars.push_back(Var("t" + std::to_string(i), {3, 3, 3}));
  // Without a filter each variable takes one row, so these 700 stay within the limit and the load
  // succeeds.
  ASSERT_TRUE(Load(s, ms, dir));
  SensState(ms).PV.ElmFiltered = true;
  SensState(ms).PV.FilterElement = "USA";
  kx::SetFilterPositions(SensState(ms).PVStore, "USA");
  std::string err;
  // Every variable matches in three positions, so the filter triples the list, 3 * 700 = 2100, and
  // the builder reports the limit.
  EXPECT_FALSE(kx::MakeFilteredContentsList(SensState(ms).PVStore, SensState(ms).PV, err));
  EXPECT_EQ(err, "Too many contents items: Max is 2000[MakeFilteredContentsList]");
}

TEST(PVTables, LevelsColumnsAndDescription) {
  TempFolder dir;
  TMainState ms;
  SolSetSpec s = kxtest::SmallSolSet();
  ASSERT_TRUE(Load(s, ms, dir));
  // The simulation, three levels solutions and one subtotal.
  ASSERT_EQ(SensState(ms).PVStore.Nsol, 5);
  EXPECT_EQ(SensState(ms).PVStore.CurrentSol, 1);
  EXPECT_EQ(SensState(ms).PVStore.Sol[1]->SolLabel, "(Sim)");
  // Rows in alphabetical order: Macros first, then the single variables.
  EXPECT_EQ(Col(SensState(ms).PV.ContentsTab, 0), "Variable|Macros|dtb|p2|pm|qo|qxs|tx|xf");
  std::string status;
  // Row 5 counts the Macros row: Macros, dtb, p2, pm, qo.
  EXPECT_EQ(Open(ms, 5, &status), "qo|(Sim)|Pre  |Post  |Ch/%Ch  |pm shock");
  EXPECT_EQ(status, "qo(REG) [%-change]: output");
  EXPECT_EQ(SensState(ms).PV.DataTab.CellColours[1][2], 1u);  // exogenous in the levels too
  EXPECT_EQ(SensState(ms).PV.DataTab.CellColours[2][2], 0u);
  // The first 56 characters are the heading (37), the description (15) and two line ends of two
  // characters each.
  EXPECT_EQ(kx::SolutionDescriptionText(ms).substr(0, 56),
            "Verbal description of simulation was:\r\nTest simulation\r\n");
  TMainState none;
  // A state that never loaded anything gets a plain message, not an empty text.
  EXPECT_EQ(kx::SolutionDescriptionText(none), "No solutions are open.");
}

// As in a failed run after a good one: the earlier tables must go, and the same state must still
// be able to load.
TEST(PVTables, FailedLoadShowsNothing) {
  TempFolder dir;
  TMainState ms;
  ASSERT_TRUE(Load(kxtest::SmallSolSet(), ms, dir));
  std::string err;
  std::filesystem::remove(dir.File("sim.SO3"));
  EXPECT_FALSE(kx::PVLoadSol(ms, dir.File("sim.sol"), " ", dir.File("sim.sli"), true, err));
  EXPECT_EQ(err.substr(0, 64), "Did not find one of the 3 SOL files containing levels results:\r\n");
  // Each function on the way out adds its name, so the innermost one comes first.
  EXPECT_EQ(err.substr(err.size() - 42), "\r\n [GatherSolutionInformation] [PVLoadSol]");
  EXPECT_EQ(SensState(ms).PV.ViewMode, 0);
  // A pointer to the table on show; it must be cleared along with the tables it could point to.
  EXPECT_EQ(SensState(ms).PV.CurrentViewTable, nullptr);
  EXPECT_TRUE(kx::SimTabIsEmpty(SensState(ms).PV.ContentsTab));
  EXPECT_TRUE(kx::SimTabIsEmpty(SensState(ms).PV.DataTab));
  // Without the levels the same set loads again.
  ASSERT_TRUE(kx::PVLoadSol(ms, dir.File("sim.sol"), " ", dir.File("sim.sli"), false, err)) << err;
  // The removed file holds levels results only, so the simulation and its subtotal still load.
  EXPECT_EQ(SensState(ms).PVStore.Nsol, 2);
}

}  // namespace

}  // namespace KX_TEST_FILE
