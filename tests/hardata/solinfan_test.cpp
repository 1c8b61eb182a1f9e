/*
 * Builds small header-array files from a spec, writes them to a temporary folder, reads them back
 * and checks what the set, variable and coefficient readers make of them. The order of calls
 * matters: sets are read first, because variables and coefficients name their argument sets by
 * number, then variables, then coefficients, which continue the variables' numbering. Sets,
 * elements, variables and coefficients are counted from 1. Bad input is made by replacing one or a
 * few headers of a good spec, and the tests then compare the error text in full or in part.
 */
#include "hardata/solinfan.h"

#include "foundations/msgsink.h"
#include "foundations/solinfo.h"
#include "support/solfixture.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

using namespace kx;
using kxtest::HarSpec;
using kxtest::TempFolder;

namespace {

// GoogleTest makes a new fixture object for each test, so rec and err start empty every time.
// Within one test they carry over from call to call, and tests that need an empty record declare
// their own.
class SolInfAnTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without its
  // folder.
  void SetUp() override { ASSERT_TRUE(dir.Ok()); }
  // Writes the headers and reads the file back into memory.
  PHarData Load(const HarSpec& s, const std::string& name = "f.cvl") {
    std::string e;
    // Loading twice under the same name overwrites the file on disk, while the data already read
    // stays in its own PHarData.
    const std::string p = dir.File(name);
    // EXPECT is needed here because the ASSERT macros return without a value and do not compile in
    // a function that returns one.
    EXPECT_TRUE(s.Write(p, e)) << e;
    PHarData h;
    bool skipped = false;
    EXPECT_TRUE(ReadHarFile(p, h, false, false, skipped, e)) << e;
    return h;
  }
  // Both numbers count from 1, so Elm(2, 3) is the third element of the second set. The set must
  // have been read, since nothing here tests for a null entry.
  std::string Elm(int set, int k) {
    return rec.SetData[static_cast<std::size_t>(set)]->SetElms[static_cast<std::size_t>(k)];
  }
  TempFolder dir;
  TSlInfoRec rec;
  std::string err;
};

TEST_F(SolInfAnTest, CoefficientValuesFileGivesSetsMapsAndCoefficients) {
  PHarData h = Load(kxtest::MakeCoeffValuesSpec());
  // The 10 is the largest number of sets accepted. This kind of record is sized by that limit and
  // not by the 3 sets found: entries 0 to 10 make 11, and those from 4 on stay null.
  ASSERT_TRUE(GetSetSubsetDataFromPHarData(h.get(), ".cvl", 10, err, rec)) << err;
  EXPECT_EQ(rec.NKalSet, 3);
  EXPECT_EQ(rec.SetData.size(), 11u);
  EXPECT_EQ(rec.SetData[4], nullptr);
  EXPECT_EQ(rec.SetData[2]->Label, "regions");
  EXPECT_EQ(Elm(2, 3), "row");
  EXPECT_EQ(Elm(3, 2), "eu");
  // The first index is the subset and the second the superset, so DEV (3) lies in REG (2) but not
  // the other way round.
  EXPECT_TRUE(rec.IsSubSet[3][2]);
  EXPECT_FALSE(rec.IsSubSet[2][3]);
  // The map gives, for each element of the subset, its position in the superset. DEV is usa, eu
  // and REG is usa, eu, row, so 1 goes to 1 and 2 to 2; High() equals the size of DEV.
  const TIntegerArr& m = rec.SubSetMaps[3][2];
  ASSERT_EQ(m.High(), 2);
  EXPECT_EQ(m[1], 1);
  EXPECT_EQ(m[2], 2);

  // The next three readers fill in set records that must already exist, so they come after the set
  // reader. They get 3, the sets found, and not the limit of 10, whose further entries are null.
  ASSERT_TRUE(ReadSetTypes(h.get(), 3, rec.SetData, err)) << err;
  EXPECT_EQ(rec.SetData[1]->SetType, 'n');
  ASSERT_TRUE(ReadIntertemporalStems(h.get(), 3, rec.SetData, err)) << err;
  ASSERT_TRUE(ReadSetStistValues(h.get(), 3, rec.SetData, err)) << err;
  EXPECT_EQ(rec.SetData[2]->STIST, 3);

  // No variables were read before, so the four coefficients take numbers 1 to 4.
  ASSERT_TRUE(AddCoeffsToSolInfo(true, 4, h.get(), err, rec)) << err;
  EXPECT_EQ(rec.NKalVar, 4);
  const auto& vom = rec.SVarData[1];
  EXPECT_EQ(vom.Name, "VOM");
  EXPECT_EQ(vom.VCStat, 'C');
  EXPECT_EQ(vom.VCType, 'r');
  EXPECT_TRUE(vom.CSPSFlag);
  EXPECT_EQ(vom.ArgSets[2], 2);
  const auto& mapd = rec.SVarData[3];
  EXPECT_EQ(mapd.VCType, 'm');
  EXPECT_EQ(mapd.MapInt1, 3);
  EXPECT_EQ(mapd.MapInt2, 2);
  EXPECT_FALSE(mapd.CSPSFlag);
  EXPECT_EQ(rec.SVarData[4].VCType, 'i');
  RBNode* node = nullptr;
  ASSERT_TRUE(FindKeyInRBTree(rec.VarTree, "nreg", node));
  // The tree stores the index into SVarData, so nreg leads to the entry checked just above.
  EXPECT_EQ(node->Value, 4);
}

// A set whose element names are not stored gets names made from its own name and a running number.
// The first set keeps its stored names, so both ways are tested in one file.
TEST_F(SolInfAnTest, GeneratedElementNames) {
  HarSpec s = kxtest::MakeCoeffValuesSpec();
  s.Text("STNM", {"COM", "SEC", "LONGSETNAME1"}, 12);
  // Sizes above 99 give three-digit numbers, which is what forces the long set name to be cut.
  s.Ints("SSZ ", {2, 123, 100});
  s.Text("ELST", {"k", "u", "x"}, 1);
  // The set sizes no longer suit the subset data, so the relation is taken out. These headers are
  // emptied together because their lengths are checked against each other.
  s.Ints("SSLS", {});
  s.Ints("SSBS", {});
  s.Ints("SSIO", {});
  s.Ints("SSMS", {});
  PHarData h = Load(s);
  ASSERT_TRUE(GetSetSubsetDataFromPHarData(h.get(), ".cvl", 5, err, rec)) << err;
  // ElmsKnown is also true for generated names: it says that names are available, not that they
  // came from the file.
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(rec.SetData[static_cast<std::size_t>(i)]->ElmsKnown);
  EXPECT_EQ(Elm(1, 2), "mfg");
  EXPECT_EQ(Elm(2, 1), "SEC1");
  EXPECT_EQ(Elm(2, 123), "SEC123");
  // A name has at most 12 characters and the number is kept whole: "100" takes 3, which leaves 9
  // for the stem, so LONGSETNAME1 becomes LONGSETNA.
  EXPECT_EQ(Elm(3, 100), "LONGSETNA100");
  // Coefficient-values files mark stored names "k"; "f" is for model-information files.
  s.Text("ELST", {"f", "k", "k"}, 1);
  // Sizes go back to 2, 3 and 2 so that they fit the stored names again.
  s.Ints("SSZ ", {2, 3, 2});
  s.Text("STNM", {"COM", "REG", "DEV"}, 12);
  PHarData g = Load(s, "g.cvl");
  // The record still holds the first file's sets. A second read must replace them: Elm(2, 1) was
  // SEC1 and is now usa.
  ASSERT_TRUE(GetSetSubsetDataFromPHarData(g.get(), ".slc", 5, err, rec)) << err;
  EXPECT_EQ(Elm(1, 2), "COM2");
  EXPECT_EQ(Elm(2, 1), "usa");
}

// Element addresses as positions of the first name (the console writers) and as
// offsets (the fixture's own form) read the same names.
TEST_F(SolInfAnTest, ElementAddressesAsPositionsOrOffsets) {
  // An offset counts the names ahead of a set and a position is that of its first name. REG
  // follows the two names of COM, so its offset is 2 and its position 3, and both lead to "usa".
  // In a row with an error text, reg and dev stay empty.
  struct Case {
    const char* what;
    std::vector<std::int32_t> elad;
    std::vector<std::string> elst, stel;
    std::vector<std::string> reg, dev;
    std::string error;
  };
  // DEV stores its own copies of usa and eu although they also belong to REG, which makes 2 + 3 +
  // 2 = 7 names.
  const std::vector<std::string> all{"food", "mfg", "usa", "eu", "row", "usa", "eu"};
  // COM has no names here, so the addresses of the later sets drop by 2: REG moves from position 3
  // to 1 and DEV from 6 to 4.
  const std::vector<std::string> known{"usa", "eu", "row", "usa", "eu"};
  // The fifth row marks COM as not known while its names still stand in STEL, so the later
  // addresses must not shift. In the last row DEV starts at 7 and needs names 7 and 8, one more
  // than STEL holds.
  const std::vector<Case> cases = {
      {"offsets", {0, 2, 5}, {"k", "k", "k"}, all, {"usa", "eu", "row"}, {"usa", "eu"}, ""},
      {"positions", {1, 3, 6}, {"k", "k", "k"}, all, {"usa", "eu", "row"}, {"usa", "eu"}, ""},
      {"positions, first set not known", {1, 1, 4}, {"u", "k", "k"}, known, {"usa", "eu", "row"}, {"usa", "eu"}, ""},
      {"offsets, first set not known", {0, 0, 3}, {"u", "k", "k"}, known, {"usa", "eu", "row"}, {"usa", "eu"}, ""},
      {"offsets past a set not known", {0, 2, 5}, {"u", "k", "k"}, all, {"usa", "eu", "row"}, {"usa", "eu"}, ""},
      {"positions beyond STEL", {1, 3, 7}, {"k", "k", "k"}, all, {}, {}, "StelPos>NumStel"},
  };
  for (const auto& c : cases) {
    HarSpec s = kxtest::MakeCoeffValuesSpec();
    s.Ints("ELAD", c.elad);
    s.Text("ELST", c.elst, 1);
    s.Text("STEL", c.stel, 12);
    PHarData h = Load(s);
    TSlInfoRec r;
    std::string e;
    const bool ok = GetSetSubsetDataFromPHarData(h.get(), ".cvl", 5, e, r);
    if (!c.error.empty()) {
      EXPECT_FALSE(ok) << c.what;
      EXPECT_NE(e.find(c.error), std::string::npos) << c.what << ": " << e;
      // Going on would index the empty reg and dev lists below.
      continue;
    }
    ASSERT_TRUE(ok) << c.what << ": " << e;
    // Element names count from 1 but the expected lists from 0, hence k - 1.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(r.SetData[2]->SetElms[static_cast<std::size_t>(k)], c.reg[static_cast<std::size_t>(k - 1)]) << c.what;
    for (int k = 1; k <= 2; ++k) EXPECT_EQ(r.SetData[3]->SetElms[static_cast<std::size_t>(k)], c.dev[static_cast<std::size_t>(k - 1)]) << c.what;
  }
}

// A one-element set without stored names ahead of the others: its name still
// opens STEL, so the first known set's offset is 1 and must not be read as a
// position.
TEST_F(SolInfAnTest, OffsetOfOneAfterASetNotKnown) {
  HarSpec s = kxtest::MakeCoeffValuesSpec();
  s.Ints("SSZ ", {1, 3, 2});
  s.Text("ELST", {"u", "k", "k"}, 1);
  // As offsets, REG takes names 2 to 4 and DEV 5 and 6. Read as positions, REG would wrongly get
  // x, usa, eu.
  s.Ints("ELAD", {0, 1, 4});
  s.Text("STEL", {"x", "usa", "eu", "row", "usa", "eu"}, 12);
  PHarData h = Load(s);
  ASSERT_TRUE(GetSetSubsetDataFromPHarData(h.get(), ".cvl", 5, err, rec)) << err;
  // The stored "x" is passed over: for a set marked "u" the name is generated even when STEL has
  // one.
  EXPECT_EQ(Elm(1, 1), "COM1");
  EXPECT_EQ(Elm(2, 1), "usa");
  EXPECT_EQ(Elm(2, 3), "row");
  EXPECT_EQ(Elm(3, 2), "eu");
}

// The file gives PAIR in MID and MID in BIG. The reader must add PAIR in BIG by following one map
// through the other.
TEST_F(SolInfAnTest, SubsetMapsAreClosed) {
  HarSpec s;
  s.Text("STNM", {"ONE", "PAIR", "MID", "OTHER", "BIG"}, 12);
  s.Ints("SSZ ", {1, 2, 5, 1, 20});
  // With every set marked "u" the names are generated, so the spec needs no STEL header.
  s.Text("ELST", {"u", "u", "u", "u", "u"}, 1);
  s.Ints("ELAD", {0, 0, 0, 0, 0});
  s.Ints("SSLS", {2, 3});
  s.Ints("SSBS", {3, 5});
  // The subset's type decides how its map is stored. MID is "i" and uses the offset in SSIO; PAIR
  // is "n" and uses a list in SSMP that begins at the position in SSMS.
  s.Text("STTP", {"n", "n", "i", "n", "n"}, 1);
  s.Ints("SSIO", {0, 10});
  // The 0 belongs to MID, which has no list. For a listed subset a start of 0 is an error, as the
  // next test shows.
  s.Ints("SSMS", {1, 0});
  s.Ints("SSMP", {4, 5});
  PHarData h = Load(s);
  ASSERT_TRUE(GetSetSubsetDataFromPHarData(h.get(), ".cvl", 6, err, rec)) << err;
  const TIntegerArr& m = rec.SubSetMaps[2][5];
  ASSERT_EQ(m.High(), 2);
  // PAIR's first element is number 4 in MID, and MID's offset in BIG is 10, so it is number 14 in
  // BIG; the second goes by 5 to 15.
  EXPECT_EQ(m[1], 14);
  EXPECT_EQ(m[2], 15);
  EXPECT_TRUE(rec.IsSubSet[2][5]);
  EXPECT_EQ(rec.SubSetMaps[3][5][5], 15);
}

// Each row spoils a good file in its own way and expects one exact message. Several rows also fix
// the order of the checks, so moving a check in the reader can change which message appears.
TEST_F(SolInfAnTest, BadSetDataFailsWithItsMessage) {
  struct Case {
    const char* what;
    std::function<void(HarSpec&)> change;
    std::string expected;
    std::string suffix = ".cvl";
  };
  // The second row has a wrong type count too, but the suffix is tested first. The last row
  // changes STNM alone, so SSZ no longer matches, yet the limit on sets is reported before that
  // mismatch.
  const std::vector<Case> cases = {
      {"AXT file", [](HarSpec&) {}, "Do not expect AXT/GST file here", ".axt"},
      {"AXT file with fewer set types",
       [](HarSpec& s) { s.Text("STTP", {"n"}, 1); }, "Do not expect AXT/GST file here", ".gst"},
      {"set types count", [](HarSpec& s) { s.Text("STTP", {"n"}, 1); },
       "STTP NumString<>NumSets"},
      {"sizes", [](HarSpec& s) { s.Ints("SSZ ", {2, 3}); }, "SSZ NumRow<>NumSets"},
      {"labels", [](HarSpec& s) { s.Text("STLB", {"a"}, 80); }, "STLB NumString<>NumSets"},
      {"element address beyond STEL", [](HarSpec& s) { s.Ints("ELAD", {0, 2, 6}); },
       "StelPos>NumStel"},
      {"negative element address", [](HarSpec& s) { s.Ints("ELAD", {-1, 2, 5}); }, "StelPos<1"},
      {"negative set size", [](HarSpec& s) { s.Ints("SSZ ", {2, -3, 2}); },
       "Negative size -3 of set REG"},
      {"subset count", [](HarSpec& s) { s.Ints("SSBS", {2, 1}); }, "SSBS NumRow<>NumSubSet"},
      {"subset number", [](HarSpec& s) { s.Ints("SSLS", {4}); }, "SSLS value 4 out of range"},
      {"superset number", [](HarSpec& s) { s.Ints("SSBS", {0}); }, "SSBS value 0 out of range"},
      {"offsets count", [](HarSpec& s) { s.Ints("SSIO", {0, 0}); }, "SSIO NumRow<>NumSubSet"},
      {"starts count", [](HarSpec& s) { s.Ints("SSMS", {}); }, "SSMS NumRow<>NumSubSet"},
      {"position list too short", [](HarSpec& s) { s.Ints("SSMS", {2}); },
       "SSMPPos exceeds DimSSMP"},
      {"position below the list", [](HarSpec& s) { s.Ints("SSMS", {0}); }, "SSMPPos below 1"},
      {"position outside the superset", [](HarSpec& s) { s.Ints("SSMP", {1, 4}); },
       "SSMP value 4 outside set REG"},
      {"offset outside the superset",
       [](HarSpec& s) {
         // DEV has to become type "i" or its offset would not be used. REG has 3 elements: element
         // 1 lands on 1 + 2 = 3 and fits, element 2 lands on 4 and does not.
         s.Text("STTP", {"n", "n", "i"}, 1);
         s.Ints("SSIO", {2});
       },
       "SSIO offset puts element 2 of set DEV outside set REG"},
      {"set type", [](HarSpec& s) { s.Text("STTP", {"n", "n", "q"}, 1); },
       "Unexpected set type:q"},
      {"pair twice",
       [](HarSpec& s) {
         // The same pair is given twice, with all four headers lengthened alike. Otherwise a count
         // check would fail before the second map is found to be there already.
         s.Ints("SSLS", {3, 3});
         s.Ints("SSBS", {2, 2});
         s.Ints("SSIO", {0, 0});
         s.Ints("SSMS", {1, 1});
       },
       "SubSetMaps should be nil"},
      {"too many sets", [](HarSpec& s) { s.Text("STNM", {"A", "B", "C", "D", "E", "F"}, 12); },
       "Sorry, there are 6 sets in this model but only 5 are allowed at present.\n"
       "Please tell the developers of this program."},
  };
  for (const auto& c : cases) {
    HarSpec s = kxtest::MakeCoeffValuesSpec();
    c.change(s);
    PHarData h = Load(s);
    // A new record for each row keeps a partly filled one from affecting the next.
    TSlInfoRec r;
    EXPECT_FALSE(GetSetSubsetDataFromPHarData(h.get(), c.suffix, 5, err, r)) << c.what;
    // The reader puts a fixed prefix and its own name around the detail, with no space before the
    // bracket.
    EXPECT_EQ(err, "Error reading set data - " + c.expected + "[GetSetSubsetDataFromPHarData]")
        << c.what;
  }
  HarSpec s = kxtest::MakeCoeffValuesSpec();
  s.Remove("ELAD");
  PHarData h = Load(s);
  TSlInfoRec r;
  EXPECT_FALSE(GetSetSubsetDataFromPHarData(h.get(), ".cvl", 5, err, r));
  // Just the start is compared, so the rest of a missing header's message is left open.
  EXPECT_EQ(err.rfind("Error reading set data - No header ELAD", 0), 0u) << err;
}

// A stem is the text before the bracket in names such as t[0], t[1]. It is set when an "i" set has
// consecutive numbers; the second set skips 1, and the fourth has type "n" though its names would
// fit.
TEST_F(SolInfAnTest, IntertemporalStems) {
  TSetRecArr sets(4);
  const std::vector<std::vector<std::string>> names = {
      {"t[0]", "t[1]", "t[2]"}, {"t[0]", "t[2]"}, {"yr[2001]", "yr[2002]"}, {"x[1]", "x[2]"}};
  const char types[] = {'i', 'i', 'i', 'n'};
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(AllocSetRec(sets[static_cast<std::size_t>(i - 1)], err));
  }
  // The records were made at 0 to 3. An empty entry in front moves them to 1 to 4, the numbering
  // the function works with.
  sets.insert(sets.begin(), PSetRec());
  for (int i = 1; i <= 4; ++i) {
    TSetRec& s = *sets[static_cast<std::size_t>(i)];
    const auto& nm = names[static_cast<std::size_t>(i - 1)];
    s.NumElements = static_cast<std::int32_t>(nm.size());
    s.ElmsKnown = true;
    s.SetType = types[i - 1];
    // A leftover value shows that a set without a stem has it cleared and not just left alone.
    s.IntertempStem = "old";
    ASSERT_TRUE(AllocPStrVec(s.SetElms, s.NumElements, err));
    for (std::size_t k = 0; k < nm.size(); ++k) s.SetElms[k + 1] = nm[k];
  }
  ASSERT_TRUE(InferIntertemporalStems(4, sets, err)) << err;
  EXPECT_EQ(sets[1]->IntertempStem, "t");
  EXPECT_EQ(sets[2]->IntertempStem, "");
  EXPECT_EQ(sets[3]->IntertempStem, "yr");
  EXPECT_EQ(sets[4]->IntertempStem, "");
  // The number does not fit in 32 bits. That is reported as an error, unlike a gap in the numbers,
  // which merely leaves the stem empty.
  sets[1]->SetElms[1] = "t[99999999999]";
  EXPECT_FALSE(InferIntertemporalStems(4, sets, err));
  EXPECT_EQ(err.rfind("Error inferring intertemporal element stems", 0), 0u);
}

TEST_F(SolInfAnTest, VariablesOfEachKindOfFile) {
  // Sets first, from the coefficient-values layout of the same model.
  PHarData c = Load(kxtest::MakeCoeffValuesSpec());
  ASSERT_TRUE(GetSetSubsetDataFromPHarData(c.get(), ".cvl", 5, err, rec)) << err;

  PHarData axt = Load(kxtest::MakeModelInfoSpec(), "m.axt");
  std::int32_t n = 0;
  ASSERT_TRUE(ReadVarCountFromPHarData(axt.get(), true, false, err, n)) << err;
  EXPECT_EQ(n, 3);
  // The 4 reserves room for the coefficients added further down, so NSVarData is 3 + 4 = 7
  // although three variables are read here.
  ASSERT_TRUE(AddVarsToSolInfo(axt.get(), n, 4, err, rec, false, ".axt", true)) << err;
  EXPECT_EQ(rec.NSVarData, 7);
  EXPECT_EQ(rec.SVarData[3].Size, 1);
  EXPECT_EQ(rec.SVarData[3].VCStat, 'b');
  EXPECT_EQ(rec.SVarData[2].VCType, 'c');
  EXPECT_EQ(rec.SVarData[1].Label, "output");
  ASSERT_TRUE(AddCoeffsToSolInfo(true, 4, c.get(), err, rec)) << err;
  EXPECT_EQ(rec.NKalVar, 7);
  RBNode* node = nullptr;
  // The tree is searched in lower case although the coefficient's name is VOM. It follows three
  // variables, so its number is 4, where the first test had 1.
  ASSERT_TRUE(FindKeyInRBTree(rec.VarTree, "vom", node));
  EXPECT_EQ(node->Value, 4);

  TSlInfoRec sol;
  PHarData s = Load(kxtest::MakeSolutionSpec(), "s.sl4");
  ASSERT_TRUE(GetSetSubsetDataFromPHarData(s.get(), ".sl4", 5, err, sol)) << err;
  ASSERT_TRUE(ReadVarCountFromPHarData(s.get(), false, false, err, n)) << err;
  ASSERT_TRUE(AddVarsToSolInfo(s.get(), n, 0, err, sol, false, ".sl4", false)) << err;
  EXPECT_EQ(sol.SVarData[5].Name, "z");
  EXPECT_EQ(sol.SVarData[5].Size, 0);  // not on the file
  EXPECT_EQ(sol.SVarData[6].Size, 3);

  kxtest::SolFixOptions o;
  o.tembra = true;
  TSlInfoRec tem;
  PHarData t = Load(kxtest::MakeSolutionSpec(o), "t.sl4");
  ASSERT_TRUE(GetSetSubsetDataFromPHarData(t.get(), ".sl4", 5, err, tem)) << err;
  // The flag for this kind of solution file has to be true both here and in AddVarsToSolInfo.
  // Variable 5, which had size 0 in the ordinary solution file, now has size 2.
  ASSERT_TRUE(ReadVarCountFromPHarData(t.get(), false, true, err, n)) << err;
  ASSERT_TRUE(AddVarsToSolInfo(t.get(), n, 0, err, tem, true, ".sl4", false)) << err;
  EXPECT_EQ(tem.SVarData[5].VCStat, 'c');
  EXPECT_EQ(tem.SVarData[5].Size, 2);
}

TEST_F(SolInfAnTest, VariableAndCoefficientFailures) {
  PHarData c = Load(kxtest::MakeCoeffValuesSpec());
  ASSERT_TRUE(GetSetSubsetDataFromPHarData(c.get(), ".cvl", 5, err, rec)) << err;
  HarSpec m = kxtest::MakeModelInfoSpec();
  // The first entries belong to qo, so its second argument points to set 4 while there are 3 sets.
  m.Ints("VSTN", {1, 4, 1});
  PHarData bad = Load(m, "bad.axt");
  TSlInfoRec r1;
  ASSERT_TRUE(GetSetSubsetDataFromPHarData(c.get(), ".cvl", 5, err, r1)) << err;
  EXPECT_FALSE(AddVarsToSolInfo(bad.get(), 3, 0, err, r1, false, ".axt", true));
  EXPECT_EQ(err, "Error reading Variable info - Argument set number 4 out of range for var qo");
  m = kxtest::MakeModelInfoSpec();
  // Names differing only in case count as duplicates.
  m.Text("VCNM", {"qo", "pm", "QO"}, 15);
  PHarData dup = Load(m, "dup.axt");
  TSlInfoRec r2;
  ASSERT_TRUE(GetSetSubsetDataFromPHarData(c.get(), ".cvl", 5, err, r2)) << err;
  EXPECT_FALSE(AddVarsToSolInfo(dup.get(), 3, 0, err, r2, false, ".axt", true));
  EXPECT_EQ(err, "Error reading Variable info - Duplicate name in VarInfo file");
  TSlInfoRec r3;
  // The count passed in is over the limit although the file has three names and r3 has no sets, so
  // the limit must be tested before either is used.
  EXPECT_FALSE(AddVarsToSolInfo(dup.get(), 4001, 0, err, r3, false, ".axt", true));
  EXPECT_EQ(err, "Error reading Variable info - Too many variables: 4001 (at most 4000)");

  // A mapping on a real coefficient, and set numbers beyond the sets.
  HarSpec cv = kxtest::MakeCoeffValuesSpec();
  // The third coefficient, MAPD, loses its type "m" while its mapping data stays on the file.
  cv.Text("CSTP", {"r", "r", "r", "i"}, 1);
  PHarData c2 = Load(cv, "c2.cvl");
  TSlInfoRec r4;
  r4.NKalSet = 3;
  EXPECT_FALSE(AddCoeffsToSolInfo(true, 4, c2.get(), err, r4));
  EXPECT_EQ(err.rfind("Error reading Coefficient info - Mapping data for coefficient MAPD", 0), 0u);
  cv = kxtest::MakeCoeffValuesSpec();
  // VOM uses the first two entries, so the 9 falls to SHR.
  cv.Ints("CSSN", {1, 2, 9, 3});
  PHarData c3 = Load(cv, "c3.cvl");
  TSlInfoRec r5;
  // The number of sets is enough for the range check. If it stayed 0, VOM's set 1 would be
  // rejected first and hide the message wanted here.
  r5.NKalSet = 3;
  EXPECT_FALSE(AddCoeffsToSolInfo(true, 4, c3.get(), err, r5));
  EXPECT_EQ(err, "Error reading Coefficient info - Argument set number 9 out of range for "
                 "coefficient SHR");

  // 3999 names held, 2 more do not fit.
  cv = kxtest::MakeCoeffValuesSpec();
  cv.Text("CSNM", {"A1", "A2"}, 12);
  PHarData c4 = Load(cv, "c4.cvl");
  TSlInfoRec r6;
  r6.NKalVar = 3999;
  std::vector<MsgRequest> shown;
  // The sink catches the message for the user so that its text can be compared. It refers to
  // shown, which is declared earlier and therefore outlives it.
  ScopedMessageSink sink([&](const MsgRequest& q) { shown.push_back(q); });
  EXPECT_FALSE(AddCoeffsToSolInfo(true, 2, c4.get(), err, r6));
  EXPECT_EQ(err, "Error reading Coefficient info - SolInfAN.MaxKalVar is too small");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "Sorry, not enough memory to load this file.\nPlease notify the developers of this "
            "program that SolInfAN.MaxKalVar needs to\n to be increased to at least 4001.");
}

TEST_F(SolInfAnTest, MorlaneRecordStopsAfterTheSubsets) {
  PHarData axt = Load(kxtest::MakeModelInfoSpec(), "m.axt");
  SolInfoRec m;
  ASSERT_TRUE(GetSetSubsetDataFromPHarData(axt.get(), ".axt", 10, err, m)) << err;
  EXPECT_EQ(m.NKalSet, 3);
  // This record is sized by the sets found, 3 plus the unused entry 0, and not by the limit of 10.
  EXPECT_EQ(m.SetData.size(), 4u);
  EXPECT_EQ(m.NIsSubSet, 3);
  EXPECT_TRUE(m.IsSubSet[3][2]);
  EXPECT_EQ(m.SetData[3]->SetElms[2], "eu");
  ASSERT_TRUE(AddVarsToSolInfo(axt.get(), 3, 0, err, m, false, ".axt", true)) << err;
  EXPECT_EQ(m.NKalVar, 3);
  EXPECT_EQ(m.SVarData[1].UpName, "QO");
  EXPECT_EQ(m.SVarData[1].ArgSetsText, "COM*REG");
  // COM has 2 elements and REG 3, so the variable has 2 * 3 = 6 values.
  EXPECT_EQ(m.SVarData[1].Size, 6);
  EXPECT_EQ(GetSolInfoVarNum("PM", m), 2);
  SolInfoRec few;
  EXPECT_FALSE(GetSetSubsetDataFromPHarData(axt.get(), ".axt", 2, err, few));
  EXPECT_EQ(err.rfind("Error reading set data - Sorry, there are 3 sets", 0), 0u);
}

TEST_F(SolInfAnTest, CountsVersionsAndFileNames) {
  const std::string cvl = dir.File("v.cvl");
  const std::string axt = dir.File("m.axt");
  const std::string sl4 = dir.File("s.sl4");
  HarSpec cv = kxtest::MakeCoeffValuesSpec();
  ASSERT_TRUE(cv.Write(cvl, err)) << err;
  ASSERT_TRUE(kxtest::MakeModelInfoSpec().Write(axt, err)) << err;
  ASSERT_TRUE(kxtest::MakeSolutionSpec().Write(sl4, err)) << err;
  std::int32_t n = 0;
  ASSERT_TRUE(ReadCoeffCountHeader(cvl, n, err)) << err;
  EXPECT_EQ(n, 4);
  ASSERT_TRUE(ReadSetCountHeader(cvl, n, err)) << err;
  EXPECT_EQ(n, 3);
  ASSERT_TRUE(ReadVarCountHeader(sl4, n, err)) << err;
  EXPECT_EQ(n, 6);
  EXPECT_FALSE(ReadVarCountHeader(cvl, n, err));
  EXPECT_EQ(err.rfind("Error reading number of variables\n", 0), 0u);
  ASSERT_TRUE(ReadSLCVersion(cvl, n, err)) << err;
  EXPECT_EQ(n, 5);
  ASSERT_TRUE(ReadUDCAVCVersion(axt, n, err)) << err;
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(ReadSLCVersion(axt, n, err));
  EXPECT_EQ(err.rfind("Error reading version number from SLC file", 0), 0u);
  // Older coefficient files count their coefficients in CNIN.
  const std::string old = dir.File("old.cvl");
  cv.Remove("CSNI");
  // The first number is the count. Getting 2 proves that CNIN was used, since CSNM still lists
  // four names.
  cv.Ints("CNIN", {2, 1});
  ASSERT_TRUE(cv.Write(old, err)) << err;
  ASSERT_TRUE(ReadCoeffCountHeader(old, n, err)) << err;
  EXPECT_EQ(n, 2);

  std::string vld, sti, cmf;
  ASSERT_TRUE(ReadVLDandSTIFromAXTGSTFile(axt, vld, sti, err)) << err;
  EXPECT_EQ(vld, "demo.vld");
  EXPECT_EQ(sti, "demo.sti");
  ASSERT_TRUE(ReadCMFNameFromAXTGSTFile(axt, cmf, err)) << err;
  EXPECT_EQ(cmf, "sim.cmf");
  EXPECT_FALSE(ReadCMFNameFromAXTGSTFile(cvl, cmf, err));
  EXPECT_NE(err.find(" [ReadVLDandSTIFromAXTGSTFile]"), std::string::npos);

  PHarData h;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(cvl, h, false, false, skipped, err)) << err;
  THeadRec* head = nullptr;
  // The last argument is the expected number of columns for a "2I" header but the string length
  // for a "1C" header.
  EXPECT_FALSE(FindTypedHeaderChecked(h.get(), "SSLS", "2I", err, head, 2));
  EXPECT_EQ(err, "NumCol<>2 at header SSLS");
  EXPECT_FALSE(FindTypedHeaderChecked(h.get(), "STNM", "1C", err, head, 8));
  EXPECT_EQ(err, "LenString<>8 at header STNM");
  ASSERT_TRUE(FindTypedHeaderChecked(h.get(), "STNM", "1C", err, head, 12)) << err;
  EXPECT_EQ(head->NStrings, 3);
}

}  // namespace

}  // namespace KX_TEST_FILE
