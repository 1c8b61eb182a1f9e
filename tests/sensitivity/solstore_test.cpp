/*
 * Checks that a solution set written to disk loads into a TSolStore, that the headers of its
 * solutions merge into one plan of variables, and that solutions can be cleared and loaded again.
 * The loading tests edit a SolSetSpec, write it to a temporary folder, call
 * GatherSolutionInformation and then query the store through PlanIndexOf, PlanExtra and
 * PlanHeader. The tests of limits and bad values build headers in memory instead. Solutions, plan
 * entries, headers and description lines all count from 1, while the matrix data in Root counts
 * from 0. Error texts are part of what is checked, including the bracketed function names at their
 * end.
 */
#include "sensitivity/solstore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "foundations/msgsink.h"
#include "foundations/solinfo.h"
#include "foundations/txtfile.h"
#include "support/solset.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

using kx::TSolStore;
using kx::testutil::TempFolder;
using kx::testutil::WriteAll;
using kxtest::SolSetSpec;

// Keeps a store together with the outcome of its load, so that a test can check a failed load as
// well as a good one.
struct Loaded {
  TSolStore st;
  bool ok = false;
  // These two go in as requests and come back telling whether solutions of that kind were loaded.
  bool subtotals = true;
  bool levels = true;
  std::string err;
};

// Writes the set and loads it as the viewer does.
void SolstoreLoad(const SolSetSpec& spec, const TempFolder& dir, Loaded& l, const std::string& stem = "sim",
          const std::string& solName = " ") {
  // Set-up errors stay in this local string and end the helper; a failed load is only recorded in
  // l.ok and l.err. ASSERT leaves this function but not the calling test, so callers must check
  // l.ok, which is still false if the set-up stopped early.
  std::string err;
  ASSERT_TRUE(kxtest::WriteSolSet(spec, dir.Path(), stem, err)) << err;
  ASSERT_TRUE(kx::InitPlan(l.st, err)) << err;
  l.ok = kx::GatherSolutionInformation(l.st, dir.File(stem + ".sol"), solName,
                                       dir.File(stem + ".sli"), l.subtotals, l.levels, l.err);
}

// Closes every line with a bar, so lines "a" and "b" give "a|b|" and a search for "|text|" finds
// only a whole line, not part of one.
std::string DescText(const kx::TDesclines& d) {
  std::string s;
  for (int i = 1; i <= d.Count; ++i) s += d.Lines[static_cast<std::size_t>(i)] + "|";
  return s;
}

TEST(SolStore, LoadsCumulativeLevelsAndSubtotalsInOrder) {
  TempFolder dir;
  Loaded l;
  SolstoreLoad(kxtest::SmallSolSet(), dir, l);
  ASSERT_TRUE(l.ok) << l.err;
  // One cumulative solution, three levels solutions and one subtotal, stored in that order.
  ASSERT_EQ(l.st.Nsol, 5);
  EXPECT_EQ(l.st.CurrentSol, 5);
  // This vector counts from 0 and Sol from 1, hence labels[n - 1] below.
  const std::vector<std::string> labels = {" ", "Pre  ", "Post  ", "Ch/%Ch  ", "pm shock"};
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(l.st.Sol[n]->SolLabel, labels[n - 1]) << n;
  EXPECT_TRUE(l.levels);
  EXPECT_TRUE(l.subtotals);
  EXPECT_EQ(DescText(l.st.Sol[1]->SolDescription),
            "Test simulation|raising pm|"
            "Levels solutions are available on the SL4 file (and shown here).|"
            "There are 1 subtotals available on the SL4 file, as follows:|1: pm shock|"
            "This solution shows %-changes or changes in model variables.|");
  // The first 16 characters are the 15 of the title and the closing bar.
  EXPECT_EQ(DescText(l.st.Sol[3]->SolDescription).substr(0, 16), "Test simulation|");
  EXPECT_NE(DescText(l.st.Sol[3]->SolDescription).find("|These are post-simulation levels values.|"),
            std::string::npos);
  EXPECT_NE(DescText(l.st.Sol[5]->SolDescription).find("|Description of this subtotal:|pm shock|"),
            std::string::npos);

  // The plan lines every variable up over the five solutions.
  std::string err;
  ASSERT_TRUE(kx::alfasortvars(l.st, err)) << err;
  ASSERT_EQ(l.st.Plan.Count, 9);
  std::string order;
  // VarOrder[i] holds the Vars index of the i-th name in alphabetical order, so an alphabetical
  // walk goes through it and not through Vars directly.
  for (int i = 1; i <= 9; ++i)
    order += l.st.Plan.Vars[l.st.Plan.VarOrder[i]]->Name + " ";
  EXPECT_EQ(order, "dtb ex gdp p2 pm qo qxs tx xf ");
  // The lookup ignores case: "QO" finds the entry named qo. A result of 0 means not found, so it
  // must be ruled out before it is used as an index.
  const int qo = kx::PlanIndexOf(l.st, "QO");
  ASSERT_GT(qo, 0);
  EXPECT_EQ(l.st.Plan.Vars[qo]->NSols, 5);
  EXPECT_FALSE(l.st.Plan.Vars[qo]->Scalar);
  EXPECT_TRUE(l.st.Plan.Vars[kx::PlanIndexOf(l.st, "gdp")]->Scalar);
  EXPECT_EQ(kx::PlanIndexOf(l.st, "nothere"), 0);

  // Exogenous marks of qo: components 1 and 3; change types from #VCTP.
  const kx::THeadExtra* x = kx::PlanExtra(l.st, qo, 1);
  ASSERT_NE(x, nullptr);
  ASSERT_TRUE(x->ExoMarks.HoldsData());
  EXPECT_EQ(x->ExoMarks.Root.Elems, (std::vector<std::uint8_t>{1, 0, 1}));
  EXPECT_EQ(x->ChangeType, 'p');
  EXPECT_EQ(x->ArgSetName[1], "REG");
  EXPECT_EQ(kx::PlanExtra(l.st, kx::PlanIndexOf(l.st, "dtb"), 1)->ChangeType, 'c');
  const kx::THeadRec* h = kx::PlanHeader(l.st, qo, 3);
  ASSERT_NE(h, nullptr);
  // Solution 3 holds post-simulation levels and Root[1] is the second component: a level of 102
  // raised by 0.5 * 4 + 0.02 = 2.02 percent, about 104.06.
  EXPECT_FLOAT_EQ(h->HeadMat.Root[1], (100.0f + 2) * (1.0f + (0.5f * 4 + 0.02f) / 100.0f));

  // The element list joins the sets used; "USA" of REG and REG2 once.
  std::string elms;
  for (int i = 1; i <= l.st.Sol[1]->ElmCount; ++i) elms += l.st.Sol[1]->ElmNames[i] + " ";
  // The order is case-sensitive, with capitals before small letters; otherwise food would stand
  // between EU and JPN.
  EXPECT_EQ(elms, "EU JPN ROW USA food mfg svcs ");
}

TEST(SolStore, ClearingKeepsPlanVarsAndReloadReusesThem) {
  TempFolder dir;
  Loaded l;
  SolstoreLoad(kxtest::SmallSolSet(), dir, l);
  ASSERT_TRUE(l.ok) << l.err;
  std::string err;
  const int pm = kx::PlanIndexOf(l.st, "pm");
  ASSERT_TRUE(kx::ClearSol(l.st, 2, err)) << err;  // the pre-simulation levels
  EXPECT_EQ(l.st.Nsol, 4);
  // Later solutions move down to close the gap, so the former Sol[3] is now Sol[2].
  EXPECT_EQ(l.st.Sol[2]->SolLabel, "Post  ");
  EXPECT_EQ(l.st.Plan.Vars[pm]->NSols, 4);
  // The plan's header slots must shift along with Sol. A slot left behind would still lead to the
  // cleared solution or pair a variable with the wrong one.
  EXPECT_EQ(kx::PlanHeader(l.st, pm, 2)->HeadMat.Root[0],
            kxtest::SolSetValue(kxtest::SmallSolSet(), 2, 3, 1));
  ASSERT_TRUE(kx::ClearAllSols(l.st, err)) << err;
  EXPECT_EQ(l.st.Nsol, 0);
  // Clearing the solutions empties the plan entries but does not remove them: nine names remain,
  // each without a header, and what was learnt from headers, such as Scalar, is reset.
  EXPECT_EQ(l.st.Plan.Count, 9);
  EXPECT_EQ(l.st.Plan.Vars[pm]->NSols, 0);
  EXPECT_FALSE(l.st.Plan.Vars[kx::PlanIndexOf(l.st, "gdp")]->Scalar);
  // Levels are declined this time, so the reload gives the cumulative solution and one subtotal,
  // two in all.
  bool subs = true, levs = false;
  ASSERT_TRUE(kx::GatherSolutionInformation(l.st, dir.File("sim.sol"), " ", dir.File("sim.sli"),
                                            subs, levs, err))
      << err;
  EXPECT_EQ(l.st.Nsol, 2);
  EXPECT_EQ(l.st.Plan.Count, 9);
  EXPECT_EQ(l.st.Plan.Vars[pm]->NSols, 2);
  // The name is found again at its old index and no second entry is made, so an index taken before
  // the clearing still fits.
  EXPECT_EQ(kx::PlanIndexOf(l.st, "pm"), pm);
}

// One broken or unusual SOL set per row and the load's outcome.
struct LoadCase {
  const char* what;
  // Edits a fresh small set before it is written, so one row cannot affect the next.
  std::function<void(SolSetSpec&)> change;
  // The names the written files are renamed to and loaded under; the two bad-suffix rows only pass
  // the name and rename nothing.
  std::string sli = "sim.sli";
  std::string sol = "sim.sol";
  bool ok = false;
  std::string errStart;  // the error text starts so
  // The default of -1 leaves the number of solutions unchecked.
  int nsol = -1;
};

TEST(SolStore, LoadCases) {
  const std::vector<LoadCase> cases = {
      {"upper-case names", [](SolSetSpec&) {}, "sim.SLI", "sim.SOL", true, "", 5},
      {"bad SLI suffix", [](SolSetSpec&) {}, "x.txt", "sim.sol", false,
       "Bad suffix for SLI file "},
      {"bad SOL suffix", [](SolSetSpec&) {}, "sim.sli", "sim.so1", false,
       "Bad suffix for SOL file "},
      {"no TMDATE", [](SolSetSpec& s) { s.withTmdate = false; }, "sim.sli", "sim.sol", false,
       "SLI file made by obsolete BRUNIX\r\nFile:  \r\n [GatherSolutionInformation]"},
      {"no cumulative", [](SolSetSpec& s) { s.avail = "n y n 0"; }, "sim.sli", "sim.sol", false,
       "No solutions can be shown"},
      {"avail ?", [](SolSetSpec& s) { s.avail = "y?n y 1"; }, "sim.sli", "sim.sol", false,
       "[ReadSLISummary][GetSLISummary]"},
      {"avail char 3", [](SolSetSpec& s) { s.avail = "y x y 1"; }, "sim.sli", "sim.sol", false,
       "IndivRetainedOnSL4<>\"n\" or \"y\"[ReadSLISummary]"},
      {"avail char 5", [](SolSetSpec& s) { s.avail = "y n ? 1"; }, "sim.sli", "sim.sol", false,
       "LevsPresentOnSL4<>\"y\" or \"n\"[ReadSLISummary]"},
      {"avail no number", [](SolSetSpec& s) { s.avail = "y n y"; }, "sim.sli", "sim.sol", false,
       "#AVAIL Error[ReadSLISummary]"},
      {"nsol short", [](SolSetSpec& s) { s.nsol = "1 1 0"; }, "sim.sli", "sim.sol", false,
       "#NSOL read error[ReadSLISummary]"},
      {"two cumulative", [](SolSetSpec& s) { s.nsol = "2 1 0 3"; }, "sim.sli", "sim.sol", false,
       "NCumSOL<>1[ReadSLISummary]"},
      {"individual kept", [](SolSetSpec& s) { s.nsol = "1 1 2 3"; }, "sim.sli", "sim.sol", false,
       "NIndivRetained<>0[ReadSLISummary]"},
      {"SO3 missing",
       [](SolSetSpec& s) { s.skipFiles = {".SO3"}; }, "sim.sli", "sim.sol", false,
       "Did not find one of the 3 SOL files containing levels results:\r\n"},
      {"lower-case companions", [](SolSetSpec& s) { s.upperCaseSuffixes = false; }, "sim.sli",
       "sim.sol", true, "", 5},
      {"no levels on file",
       [](SolSetSpec& s) {
         // Both steps are needed for a set without levels: the flag changes what the set
         // announces, and the skipped files are the three that would hold them.
         s.levels = false;
         s.skipFiles = {".SO2", ".SO3", ".SO4"};
       },
       "sim.sli", "sim.sol", true, "", 2},
      {"subtotal file missing", [](SolSetSpec& s) { s.skipFiles = {".SU1"}; }, "sim.sli",
       "sim.sol", false, "Did not find the SOL file containing subtotal 1:\r\n"},
      {"subtotals announced, none made",
       [](SolSetSpec& s) {
         // The second number of #NSOL is the count of subtotals made. It is 0 here while #AVAIL
         // still announces one, so the load gives 1 cumulative and 3 levels solutions, 4 in all.
         s.nsol = "1 0 0 3";
         s.writeSbtdesc = false;
       },
       "sim.sli", "sim.sol", true, "", 4},
      {"subtotal count mismatch",
       [](SolSetSpec& s) { s.subtotals = {"a", "b"}; s.nsol = "1 2 0 3"; s.avail = "y n y 2"; s.writeSbtdesc = true; },
       "sim.sli", "sim.sol", true, "", 6},
      {"SLI size differs from header",
       [](SolSetSpec& s) { s.vars[3].sliSizeOverride = 4; }, "sim.sli", "sim.sol", false,
       "Variable qo has 4 components in the SLI file but 3 values in the solution"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    SolSetSpec spec = kxtest::SmallSolSet();
    c.change(spec);
    std::string err;
    ASSERT_TRUE(kxtest::WriteSolSet(spec, dir.Path(), "sim", err)) << err;
    auto rename = [&](const std::string& from, const std::string& to) {
      if (from != to) std::filesystem::rename(dir.File(from), dir.File(to));
    };
    // With a bad suffix the file stays under its proper name, since the load is expected to fail
    // on the suffix alone.
    if (c.sli != "x.txt") rename("sim.sli", c.sli);
    if (c.sol != "sim.so1") rename("sim.sol", c.sol);
    std::vector<kx::MsgRequest> msgs;
    // Collects the messages sent while it is in scope, so it must exist before the load. The
    // vector is declared first because the callback refers to it and it has to outlive the sink.
    kx::ScopedMessageSink sink([&](const kx::MsgRequest& m) { msgs.push_back(m); });
    TSolStore st;
    // Both kinds are asked for in every row; the load must switch off the one that the set cannot
    // supply, as two of the rows check below.
    bool subs = true, levs = true;
    const bool ok = kx::GatherSolutionInformation(st, dir.File(c.sol), " ", dir.File(c.sli), subs,
                                                  levs, err);
    EXPECT_EQ(ok, c.ok) << err;
    if (!c.ok) {
      // Only the start is compared, because some messages go on with details that differ from run
      // to run, such as the folder. The name of the outer function is then looked for separately.
      EXPECT_EQ(err.substr(0, c.errStart.size()), c.errStart) << err;
      EXPECT_NE(err.find("[GatherSolutionInformation]"), std::string::npos);
    }
    if (c.nsol >= 0) {
      EXPECT_EQ(st.Nsol, c.nsol);
    }
    // This row alone is expected to tell the user something besides returning an error; any
    // message in another row is a failure.
    if (std::string(c.what) == "no cumulative") {
      ASSERT_EQ(msgs.size(), 1u);
      EXPECT_EQ(msgs[0].kind, kx::MsgKind::Information);
      EXPECT_EQ(msgs[0].text.substr(0, 40), "This Solution file (presumably produced ");
    } else {
      EXPECT_TRUE(msgs.empty());
    }
    if (std::string(c.what) == "no levels on file") {
      EXPECT_FALSE(levs);
      EXPECT_NE(DescText(st.Sol[1]->SolDescription)
                    .find("There are no levels solutions available on the SL4 file."),
                std::string::npos);
    }
    if (std::string(c.what) == "subtotals announced, none made") {
      EXPECT_FALSE(subs);
      // The bar in the middle is a line break added by DescText: the sentence runs over two
      // description lines, the second starting with a blank.
      EXPECT_NE(DescText(st.Sol[1]->SolDescription)
                    .find("There are 1 subtotals available on the SL4 file| but none are shown here.|"),
                std::string::npos);
    }
  }
}

TEST(SolStore, HeaderWithoutSliInformationHasNoMarks) {
  TempFolder dir;
  SolSetSpec spec = kxtest::SmallSolSet();
  spec.vars[5].inSli = false;  // tx: all exogenous, but the SLI file does not describe it
  Loaded l;
  SolstoreLoad(spec, dir, l);
  ASSERT_TRUE(l.ok) << l.err;
  const int tx = kx::PlanIndexOf(l.st, "tx");
  ASSERT_GT(tx, 0);
  const kx::THeadExtra* x = kx::PlanExtra(l.st, tx, 1);
  ASSERT_NE(x, nullptr);
  // The variable is still in the plan, because plan entries come from the headers of the solution.
  // Only what the SLI file would have supplied stays at its defaults.
  EXPECT_FALSE(x->HasSliInfo);
  EXPECT_FALSE(x->ExoMarks.HoldsData());
  EXPECT_EQ(x->ChangeType, ' ');
  // Its neighbours keep theirs.
  EXPECT_TRUE(kx::PlanExtra(l.st, kx::PlanIndexOf(l.st, "ex"), 1)->ExoMarks.HoldsData());
}

TEST(SolStore, SubtotalLabelsAndDescriptionsBeyondTheKeptHundred) {
  TempFolder dir;
  SolSetSpec spec = kxtest::SmallSolSet();
  spec.levels = false;
  spec.subtotals.clear();
  // With the levels left out, subtotal n becomes solution n + 1, so subtotal 102 is Sol[103].
  for (int n = 1; n <= 102; ++n) spec.subtotals.push_back("sub " + std::to_string(n));
  spec.subtotals[0] = "fifteen chars ."; // 15
  spec.subtotals[1] = "sixteen chars ..";
  Loaded l;
  SolstoreLoad(spec, dir, l);
  ASSERT_TRUE(l.ok) << l.err;
  ASSERT_EQ(l.st.Nsol, 1 + 102);
  EXPECT_EQ(l.st.Sol[2]->SolLabel, "fifteen chars .");
  // A description of up to 15 characters serves as the label itself; at 16 the label falls back to
  // "Subtotal n".
  EXPECT_EQ(l.st.Sol[3]->SolLabel, "Subtotal 2");
  EXPECT_EQ(l.st.Sol[4]->SolLabel, "sub 3");
  // From subtotal 101 on the text is not kept, so even the short "sub 101" gives way to the
  // numbered label, and the description block is left out as well.
  EXPECT_EQ(l.st.Sol[102]->SolLabel, "Subtotal 101");
  EXPECT_EQ(l.st.Sol[103]->SolLabel, "Subtotal 102");
  EXPECT_EQ(DescText(l.st.Sol[103]->SolDescription).find("Description of this subtotal:"),
            std::string::npos);
  // The suffix keeps three characters after the dot, so the number displaces the letters as it
  // grows: .SU1, .S10, .100. A number of four digits no longer fits and gives question marks.
  EXPECT_EQ(kx::SubtotalFileSuffix(10), ".S10");
  EXPECT_EQ(kx::SubtotalFileSuffix(100), ".100");
  EXPECT_EQ(kx::SubtotalFileSuffix(1000), ".???");
  // Levels results occupy only the three files .SO2 to .SO4, so 5 is out of range.
  EXPECT_EQ(kx::LevelsFileSuffix(5), ".???");
}

TEST(SolStore, SummaryAndSubtotalCountReaders) {
  TempFolder dir;
  // The stray first line must be skipped, and the blanks after the stamp must be trimmed. The
  // counts in #AVAIL and #NSOL differ on purpose, 3 against 2, to show which field each one fills.
  const std::string f = WriteAll(dir.File("a.sli"),
                                 "junk\n#TMDATE\nstamp   \n#AVAIL\ny n y 3\n#NSOL\n1 2 0 3\n"
                                 "#SBTDESC\n2\nfirst\nsecond\n");
  kx::TSLISummary sum;
  std::string err;
  ASSERT_TRUE(kx::GetSLISummary(f, sum, err)) << err;
  EXPECT_EQ(sum.TimeStamp, "stamp");
  // Element 0 of Avail is unused, so the text starts one further on.
  EXPECT_EQ(std::string(sum.Avail.begin() + 1, sum.Avail.end()), "y n y");
  EXPECT_EQ(sum.NSubOnFile, 3);
  EXPECT_EQ(sum.NSubSolsMade, 2);
  EXPECT_EQ(sum.NLevSolsMade, 3);
  // Counts #TMDATE, #AVAIL and #NSOL; #SBTDESC is not part of the summary.
  EXPECT_EQ(sum.SectionsFound, 3);
  std::int32_t count = 0;
  kx::TDesclines d;
  // Accepted because the 2 in #NSOL agrees with the 2 under #SBTDESC; the file c.sli below has 3
  // against 2 and is refused.
  ASSERT_TRUE(kx::GetNumSubTotals(f, count, d, err)) << err;
  EXPECT_EQ(count, 2);
  EXPECT_EQ(DescText(d), "first|second|");

  const std::string bad = WriteAll(dir.File("b.sli"), "#NSOL\n1 x\n");
  EXPECT_FALSE(kx::GetNumSubTotals(bad, count, d, err));
  EXPECT_EQ(err, "#NSOL 1 0 Error[GetNumSubTotals]");
  const std::string mis = WriteAll(dir.File("c.sli"), "#NSOL\n1 3 0\n#SBTDESC\n2\na\nb\n");
  EXPECT_FALSE(kx::GetNumSubTotals(mis, count, d, err));
  EXPECT_EQ(err, "NumSubTotals mismatch[GetNumSubTotals]");
  EXPECT_FALSE(kx::GetSLISummary(dir.File("none.sli"), sum, err));
  EXPECT_NE(err.find("[GetSLISummary]"), std::string::npos);
}

TEST(SolStore, ElementListAndFilterPositions) {
  // Slot 0 stays empty, so two sets need three places.
  kx::TSetRecArr sets(3);
  auto mk = [](const std::string& name, std::vector<std::string> elms) {
    auto s = std::make_unique<kx::TSetRec>();
    s->Name = name;
    s->NumElements = static_cast<std::int32_t>(elms.size());
    std::string e;
    kx::AllocPStrVec(s->SetElms, s->NumElements, e);
    for (std::size_t i = 0; i < elms.size(); ++i) s->SetElms[i + 1] = elms[i];
    return s;
  };
  sets[1] = mk("A", {"b", "a", "C"});
  sets[2] = mk("B", {"a", "z"});
  std::int32_t n = 0;
  kx::TPStrVec names;
  std::string err;
  ASSERT_TRUE(kx::BuildElementList(2, sets, n, err, names)) << err;
  ASSERT_EQ(n, 4);
  // Five elements go in, "a" occurs in both sets and is kept once, and the capital C sorts first.
  EXPECT_EQ(names[1] + names[2] + names[3] + names[4], "Cabz");
  // The output list must be empty on entry. It still holds the last result here, which is refused,
  // and that is why names.Reset() comes before each later call.
  EXPECT_FALSE(kx::BuildElementList(2, sets, n, err, names));
  EXPECT_EQ(err, "ElmNames<>nil[BuildElementList]");
  names.Reset();
  // An empty name counts as a missing element, and the error reports set and element numbers.
  sets[2]->SetElms[2].clear();
  EXPECT_FALSE(kx::BuildElementList(2, sets, n, err, names));
  EXPECT_EQ(err, "nil setelms^[j], i: 2 j:2[BuildElementList]");
  names.Reset();
  sets[2]->SetElms.Reset();
  EXPECT_FALSE(kx::BuildElementList(2, sets, n, err, names));
  EXPECT_EQ(err, "nil setelms, i: 2[BuildElementList]");

  TempFolder dir;
  Loaded l;
  SolstoreLoad(kxtest::SmallSolSet(), dir, l);
  ASSERT_TRUE(l.ok) << l.err;
  // Records where "USA" stands in the sets. FilterPosOfArg answers from these positions, so a new
  // filter name needs a new call first, as with "JPN" below.
  kx::SetFilterPositions(l.st, "USA");
  const int qxs = kx::PlanIndexOf(l.st, "qxs");
  std::int32_t pos = 0;
  // False means that the set of this argument does not contain the element: the first argument of
  // qxs lacks "USA", the second has it in first place.
  EXPECT_FALSE(kx::FilterPosOfArg(l.st, *kx::PlanExtra(l.st, qxs, 1), 1, 1, pos));
  EXPECT_TRUE(kx::FilterPosOfArg(l.st, *kx::PlanExtra(l.st, qxs, 1), 2, 1, pos));
  EXPECT_EQ(pos, 1);
  const int p2 = kx::PlanIndexOf(l.st, "p2");
  EXPECT_TRUE(kx::FilterPosOfArg(l.st, *kx::PlanExtra(l.st, p2, 4), 1, 4, pos));
  kx::SetFilterPositions(l.st, "JPN");
  EXPECT_TRUE(kx::FilterPosOfArg(l.st, *kx::PlanExtra(l.st, p2, 4), 1, 4, pos));
  EXPECT_EQ(pos, 2);
}

TEST(SolStore, PlanLimitsAndErrors) {
  TSolStore st;
  std::string err;
  ASSERT_TRUE(kx::InitPlan(st, err));
  // A solution whose headers carry more names than the plan holds.
  kx::PHarData f = std::make_unique<kx::THarData>();
  // Appends a header with a single value to whatever f owns at the time of the call, so f must be
  // given new data before the next solution is built.
  auto add = [&](const std::string& var, int ndim) {
    kx::PHeadRec h = kx::NewHeadRec();
    h->Type = "RE";
    h->ShortLabel = var;
    h->NDim = ndim;
    h->Dims = kx::TInt7::Filled(1);
    std::string e;
    kx::AllocMat7(h->HeadMat, h->Dims, e);
    // The count is raised before it is used as an index, so the first header lands in slot 1.
    f->Headers[static_cast<std::size_t>(++f->NHeaders)] = std::move(h);
  };
  for (int i = 1; i <= kx::kMaxPlanVars + 1; ++i) add("v" + std::to_string(i), 0);
  add("four", 4);
  ASSERT_TRUE(kx::IncSol(st, f, "x", err)) << err;
  EXPECT_FALSE(kx::MergeSoltoFmt(st, 1, err));
  EXPECT_EQ(err, "Too many variables: Max is 2000[AddVarToPlan][MergeSoltoFmt]");
  // The merge stops at the name that does not fit but keeps those already added, and the search
  // tree must agree with the count. The sort below has to work on this full plan.
  EXPECT_EQ(st.Plan.Count, kx::kMaxPlanVars);
  EXPECT_EQ(st.Plan.Tree.Count, kx::kMaxPlanVars);
  ASSERT_TRUE(kx::alfasortvars(st, err)) << err;
  // A plan entry takes one header per solution, and v1 got its header for solution 1 in the merge
  // above.
  EXPECT_FALSE(kx::AddVarToPlan(st, 1, 1, err));
  EXPECT_EQ(err, "Header should be nil for v1, sol 1[AddVarToPlan]");
  // Clearing must also cope with headers that never reached the plan, such as the last of the
  // numbered names.
  ASSERT_TRUE(kx::ClearSol(st, 1, err)) << err;

  // A variable with four arguments never reaches the plan.
  ASSERT_TRUE(kx::InitPlan(st, err)) << err;
  EXPECT_EQ(st.Plan.Count, 0);
  kx::PHarData g = std::make_unique<kx::THarData>();
  f = std::move(g);
  add("four", 4);
  add("two", 2);
  ASSERT_TRUE(kx::IncSol(st, f, "y", err));
  ASSERT_TRUE(kx::MergeSoltoFmt(st, 1, err)) << err;
  // The merge succeeds but drops the header and leaves a null pointer in its slot, so code that
  // walks Headers has to expect gaps.
  EXPECT_EQ(st.Sol[1]->FData->Headers[1], nullptr);
  EXPECT_EQ(kx::PlanIndexOf(st, "four"), 0);
  EXPECT_GT(kx::PlanIndexOf(st, "two"), 0);

  // A full store refuses one more solution.
  for (int i = 2; i <= kx::kMaxSol; ++i) {
    kx::PHarData e = std::make_unique<kx::THarData>();
    ASSERT_TRUE(kx::IncSol(st, e, "s", err)) << err;
  }
  kx::PHarData one = std::make_unique<kx::THarData>();
  EXPECT_FALSE(kx::IncSol(st, one, "s", err));
  EXPECT_EQ(err, "Too many solutions: Max is 1000.[IncSol]");
  ASSERT_TRUE(kx::ClearAllSols(st, err));
  // Clearing the solutions leaves the names in the plan; this call removes them.
  ASSERT_TRUE(kx::Freeplan(st, err));
  EXPECT_EQ(st.Plan.Count, 0);
}

TEST(SolStore, NoteBadValuesListsNamesNinePerLine) {
  kx::TSolution sol;
  sol.FData = std::make_unique<kx::THarData>();
  auto add = [&](const std::string& var, float v, char ct) {
    kx::PHeadRec h = kx::NewHeadRec();
    h->Type = "RE";
    h->ShortLabel = var;
    h->Dims = kx::TInt7::Filled(1);
    std::string e;
    kx::AllocMat7(h->HeadMat, h->Dims, e);
    h->HeadMat.Root[0] = v;
    sol.FData->Headers[static_cast<std::size_t>(++sol.FData->NHeaders)] = std::move(h);
    // Extra runs parallel to Headers and also leaves slot 0 unused, hence the size of NHeaders +
    // 1. The last element then belongs to the header just added.
    sol.Extra.resize(static_cast<std::size_t>(sol.FData->NHeaders) + 1);
    sol.Extra.back().ChangeType = ct;
  };
  // Exactly -100 already counts as bad. Twelve names are enough to run past one line of nine.
  for (int i = 1; i <= 12; ++i) add("p" + std::to_string(i), -100.0f, 'p');
  // Must not be listed although it is far below -100, because the limit applies to percentage
  // changes and this is an ordinary change.
  add("c1", -200.0f, 'c');
  // This value is reported as NaN, even for a variable of change type 'c'.
  add("nan1", 424242.0f, 'c');
  kx::TDesclines d;
  kx::NoteBadValues(sol, d);
  // Two headings, two lines for the twelve names and one for the single NaN name.
  ASSERT_EQ(d.Count, 5);
  EXPECT_EQ(d.Lines[1], "Following 12 variables contain elements <=-100 (%change sign):");
  // Names come out last header first: p12 to p4 fill the first line, and the remaining three go on
  // a line indented further.
  EXPECT_EQ(d.Lines[2], "  p12  p11  p10  p9  p8  p7  p6  p5  p4");
  EXPECT_EQ(d.Lines[3], "    p3  p2  p1");
  EXPECT_EQ(d.Lines[4], "Following 1 variables contain NaN [eg, log(-1)] values :");
  EXPECT_EQ(d.Lines[5], "  nan1");
}

}  // namespace

}  // namespace KX_TEST_FILE
