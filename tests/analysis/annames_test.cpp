// Loading a solution's name tables and linking names to value headers.
#include "analysis/annames.h"
#include "support/solfixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace KX_TEST_FILE {

namespace {

using namespace kx;
using kxtest::TempFolder;
using kx::testutil::WriteAll;

// Finds a name's number through the search tree. Numbers start at 1, so 0 can stand for a name
// that is not in the table.
std::int32_t Entry(TSlInfoRec& rec, const std::string& name) {
  RBNode* node = nullptr;
  return FindKeyInRBTree(rec.VarTree, name, node) ? static_cast<std::int32_t>(node->Value) : 0;
}

// Writes a matching solution file and coefficient values file into a folder of its own. Tests take
// the paths from here and may write over a file before they load it. The checks are EXPECT because
// the ASSERT macros return from the function, which a constructor does not allow.
struct SolFiles {
  TempFolder dir;
  std::string sl4, slc;
  explicit SolFiles(bool withCoeffValues = true) {
    std::string err;
    sl4 = dir.File("run.sl4");
    EXPECT_TRUE(kxtest::MakeSolutionSpec().Write(sl4, err)) << err;
    kxtest::HarSpec cs = kxtest::MakeCoeffValuesSpec();
    if (withCoeffValues) kxtest::AddCoeffValueHeaders(cs);
    slc = dir.File("run.slc");
    EXPECT_TRUE(cs.Write(slc, err)) << err;
  }
};

TEST(AnNames, DirectRoadLoadsAndLinksEveryName) {
  SolFiles f;
  TAnNameTables t;
  t.SolutionKind = "sl4";
  t.Files.SolutionFile = f.sl4;
  t.Files.CoeffValuesFile = f.slc;
  t.Files.TempFolder = f.dir.Path();
  // On failure both ErrorKind and ErrorText are printed, since the kind can be empty while the
  // text still tells the cause.
  ASSERT_TRUE(t.ReadSolSliSlcMinInfo()) << t.ErrorKind << ": " << t.ErrorText;
  EXPECT_TRUE(t.DirectRead);
  EXPECT_EQ(t.CoeffFileVersion, 5);
  const std::int32_t qo = Entry(t.SlInfo, "qo"), y = Entry(t.SlInfo, "y"), z = Entry(t.SlInfo, "z");
  const std::int32_t vom = Entry(t.SlInfo, "VOM"), shr = Entry(t.SlInfo, "SHR");
  const std::int32_t mapd = Entry(t.SlInfo, "MAPD");
  ASSERT_GT(qo, 0);
  ASSERT_GT(vom, 0);
  EXPECT_TRUE(t.IsVariable(qo));
  EXPECT_TRUE(t.IsCoefficient(vom));
  EXPECT_TRUE(t.IsMapping(mapd));
  EXPECT_FALSE(t.IsMapping(vom));
  // Results first, coefficient values after them.
  ASSERT_GE(t.NameValueHeader[qo], t.ResultsFirst);
  EXPECT_LE(t.NameValueHeader[qo], t.ResultsLast);
  EXPECT_GT(t.NameValueHeader[y], 0);
  // -1 means that no header holds values for the name. 0 would not do as a check here, because it
  // is not what the linking stores.
  EXPECT_EQ(t.NameValueHeader[z], -1);  // substituted out
  EXPECT_EQ(t.CoeffValuesFirst, t.ResultsLast + 1);
  // The links are positions in ValueHarData, which shift with the number of results headers before
  // them. Comparing the header's own name shows which header was really reached: VOM has its
  // ordinary values at "0001" and its postsim values at "1001".
  const auto name = [&](std::int32_t h) { return t.ValueHarData->Headers[h]->Name; };
  EXPECT_EQ(name(t.NameValueHeader[vom]), "0001");
  EXPECT_EQ(name(t.NamePostsimHeader[vom]), "1001");
  EXPECT_EQ(name(t.NamePostsimHeader[shr]), "1002");
  // One entry without postsim values keeps -1 and does not clear PostsimAvailable, which speaks
  // for the load as a whole.
  EXPECT_EQ(t.NamePostsimHeader[mapd], -1);
  EXPECT_TRUE(t.PostsimAvailable);
  EXPECT_FALSE(t.StSing.StSingFound);

  EXPECT_EQ(t.SaveMemo, (std::vector<std::string>{" ", "!(Dv) Solution file is:",
                                                  "\"" + f.sl4 + "\" (Dv)!", " "}));
  ASSERT_TRUE(t.SolutionNameHead);
  EXPECT_EQ(t.SolutionNameHead->Name, "S001");
  EXPECT_EQ(t.SolutionNameHead->LongName, "Solution file name");
  EXPECT_EQ(t.SolutionNameHead->StringRec[1], "Solution file is");
  // The string length is the path's length but at least 20: a path of 12 characters gives 20, one
  // of 45 gives 45. The template argument is spelled out because size() has another type than the
  // literal.
  EXPECT_EQ(t.SolutionNameHead->StringLength, std::max<std::int32_t>(20, f.sl4.size()));

  // A second load counts on and clears the previous tables.
  ASSERT_TRUE(t.ReadSolSliSlcMinInfo()) << t.ErrorText;
  EXPECT_EQ(t.SolutionNameHead->Name, "S002");
  EXPECT_EQ(t.SolutionNameHead->LongName, "Next Solution file name");
  // The same number as after the first load shows that the entries were built anew and not
  // appended behind the old ones.
  EXPECT_EQ(Entry(t.SlInfo, "qo"), qo);
}

// The solution file is written again with the two extra headers, over the one the fixture made, so
// the coefficient values file still belongs to it.
TEST(AnNames, SingularInformationReadWithTheLoad) {
  SolFiles f;
  std::string err;
  kxtest::HarSpec s = kxtest::MakeSolutionSpec();
  s.Text("STSE", {"E_a", "E_b"}, 128);
  s.Text("STSV", {"x1", "x2"}, 128);
  ASSERT_TRUE(s.Write(f.sl4, err)) << err;
  TAnNameTables t;
  t.SolutionKind = "sl4";
  t.Files.SolutionFile = f.sl4;
  t.Files.CoeffValuesFile = f.slc;
  ASSERT_TRUE(t.ReadSolSliSlcMinInfo()) << t.ErrorText;
  ASSERT_TRUE(t.StSing.StSingFound);
  // The deficiency of 2 agrees with the two equation names in STSE and the two variable names in
  // STSV.
  EXPECT_EQ(t.StSingQuestion(),
            "Solution comes from structurally singular model.\nRank deficiency was 2.\n"
            "Do you want to see the affected variables and equations now?");
  // Inconsistent headers: no information, the load goes on.
  s.Text("STSV", {"x1"}, 128);
  // Two equation names now stand against one variable name. The same object loads the file again,
  // so a result left over from the first load would show as true below.
  ASSERT_TRUE(s.Write(f.sl4, err)) << err;
  ASSERT_TRUE(t.ReadSolSliSlcMinInfo()) << t.ErrorText;
  EXPECT_FALSE(t.StSing.StSingFound);
}

// Three failures follow one another on the same object, each changing just the settings it needs.
// The entry count is checked after the first and the last, the values file after the second.
TEST(AnNames, FailuresEmptyTheTablesWithKind) {
  SolFiles f;
  TAnNameTables t;
  t.SolutionKind = "sl4";
  t.Files.SolutionFile = f.sl4;
  // This file is not written, yet the expected error is about its suffix, so the suffix has to be
  // judged before a missing file is reported.
  t.Files.CoeffValuesFile = f.dir.File("run.xyz");
  ASSERT_FALSE(t.ReadSolSliSlcMinInfo());
  EXPECT_EQ(t.ErrorText, "Unexpected Coeff File Suffix: .xyz");
  EXPECT_EQ(t.ErrorKind, "");
  EXPECT_EQ(t.SlInfo.NKalVar, 0);

  // Through the converted files without a SOL or SLI: the stamps cannot agree.
  t.ReadHaDirectly = false;
  t.Files.CoeffValuesFile = f.slc;
  t.Files.SolFile = f.dir.File("run.sol");
  t.Files.SliFile = f.dir.File("run.sli");
  ASSERT_FALSE(t.ReadSolSliSlcMinInfo());
  EXPECT_EQ(t.ErrorKind, "i");
  EXPECT_EQ(t.ErrorText, "Time and date stamps on SL4, SLI, SOL files do not agree");
  EXPECT_FALSE(t.ValueHarData);

  // The thousandth solution since the last save.
  t.ReadHaDirectly = true;
  // The counter is set by hand to avoid 999 real loads. The next solution would be number 1000,
  // which no longer fits the three digits of a name such as "S999".
  t.SolutionsSinceSave = 999;
  ASSERT_FALSE(t.ReadSolSliSlcMinInfo());
  EXPECT_EQ(t.ErrorKind, "u");
  EXPECT_EQ(t.ErrorText, "At present only allow 999 Solution arrays");
  EXPECT_EQ(t.SlInfo.NKalVar, 0);
}

TEST(AnNames, CvlWithoutVariablesHoldsCoefficientsOnly) {
  TempFolder dir;
  std::string err;
  kxtest::HarSpec cs = kxtest::MakeCoeffValuesSpec();
  kxtest::AddCoeffValueHeaders(cs);
  const std::string cvl = dir.File("base.cvl");
  ASSERT_TRUE(cs.Write(cvl, err)) << err;
  TAnNameTables t;
  t.SolutionKind = "cvl";
  t.ReadHaDirectly = false;
  t.Files.SolutionFile = cvl;
  // The file does not exist and the load must succeed all the same, so the four coefficients
  // cannot depend on it.
  t.Files.MncFile = dir.File("missing.mnc");
  ASSERT_TRUE(t.ReadSolSliSlcMinInfo()) << t.ErrorKind << ": " << t.ErrorText;
  EXPECT_EQ(t.NVars, 0);
  EXPECT_EQ(t.SlInfo.NKalVar, 4);
  // With no results the range ends at 0, and the coefficient values start at 0 + 1 = 1, the same
  // rule as in a load that has results.
  EXPECT_EQ(t.ResultsLast, 0);
  EXPECT_EQ(t.CoeffValuesFirst, 1);
  EXPECT_EQ(t.ValueHarData->Headers[t.NameValueHeader[Entry(t.SlInfo, "NREG")]]->Name, "0004");
  EXPECT_EQ(t.SaveMemo[1], "!(Dv) CVL file is:");
}

// A name table of two variables and room for more entries.
void TwoVars(TSlInfoRec& rec, std::int32_t room, const std::string& firstName = "qo") {
  std::string err;
  // The room sets how many entries the table may take, which the "too many" cases rely on. A
  // failed ASSERT leaves this helper but not the calling test.
  ASSERT_TRUE(AllocSVarData(rec, room, err));
  InitRBTree(rec.VarTree);
  const std::string names[2] = {firstName, "y"};
  for (int k = 1; k <= 2; ++k) {
    rec.SVarData[k].Name = names[k - 1];
    rec.SVarData[k].VCStat = 'c';
    RBNode* node = nullptr;
    // A return of 1 means that the key was new. The node then comes back without the entry's
    // number, which has to be stored on the next line for Entry to find it.
    ASSERT_EQ(InsertKeyInRBTree(rec.VarTree, names[k - 1], node), 1);
    node->Value = k;
  }
  // Readers append behind this count, so the first entry they add is number 3.
  rec.NKalVar = 2;
}

TEST(AnNames, TextSectionsAppendEntries) {
  TempFolder dir;
  // The first heading ends in a blank and must be passed over; taking it would give a count of 9
  // instead of 2. The line for xs announces 2 arguments, whose set numbers 1 and 2 follow on lines
  // of their own. ob has 0 arguments and so no such line.
  const std::string sli = WriteAll(dir.File("m.sli"),
                                   "#SETS\n0\n#NCVARIABLES \n9\n#NCVARIABLES\n2\n"
                                   "      xs              4 2 B substituted one\n1\n  2\n"
                                   "      ob              1 0 o observed\n");
  TSlInfoRec rec;
  TwoVars(rec, 10);
  std::string err;
  ASSERT_TRUE(AddNCVarInfoToSolInfo(sli, false, rec, err)) << err;
  ASSERT_EQ(rec.NKalVar, 4);
  EXPECT_EQ(rec.SVarData[3].Name, "xs");
  // The letter B in the file is not stored as it stands: it becomes 's' in both the status and the
  // type.
  EXPECT_EQ(rec.SVarData[3].VCStat, 's');
  EXPECT_EQ(rec.SVarData[3].VCType, 's');
  EXPECT_EQ(rec.SVarData[3].Label, "substituted one");
  EXPECT_EQ(rec.SVarData[3].ArgSets[2], 2);
  EXPECT_EQ(Entry(rec, "ob"), 4);

  // Set numbers may also share a line, as "1 2" does for VOM. In MAPD's second line the 'm' marks
  // a mapping and the "3 2" after it goes to MapInt1 and MapInt2. The "xx" field is not part of
  // the label.
  const std::string mnc = WriteAll(dir.File("m.mnc"),
                                   "#COEFFICIENTS\n3\n"
                                   "      VOM          2 r xx output values\n1 2\n"
                                   "      MAPD         1 i xx map\n 3 m 3 2\n"
                                   "      NREG         0 i xx regions\n");
  ASSERT_TRUE(AddCoeffInfoToSolInfo(1, mnc, nullptr, err, rec, false, 3)) << err;
  // The coefficients go into the same table behind the four entries already there: 4 + 3 = 7.
  ASSERT_EQ(rec.NKalVar, 7);
  EXPECT_EQ(rec.SVarData[5].VCStat, 'C');
  EXPECT_EQ(rec.SVarData[5].Label, "output values");
  // MAPD is written with type i, like NREG, and the 'm' on its second line overrides that. NREG
  // has no such line and stays 'i'.
  EXPECT_EQ(rec.SVarData[6].VCType, 'm');
  EXPECT_EQ(rec.SVarData[6].MapInt1, 3);
  EXPECT_EQ(rec.SVarData[6].MapInt2, 2);
  EXPECT_EQ(rec.SVarData[7].VCType, 'i');
}

// Each case gives a text, the reader to run on it and the exact error expected, including the
// reader's name in brackets.
TEST(AnNames, TextSectionErrors) {
  struct Case {
    bool coeff;
    std::string text;
    std::int32_t room;
    std::string err;
  };
  // The table already holds qo and y, which the duplicate cases repeat; a coefficient may not take
  // a variable's name either. The room counts those two as well: 2 + 3 = 5 exceeds 4, and 2 + 3999
  // = 4001 exceeds 4000. Both texts stop after the count, so the limit is checked before any entry
  // is read.
  const std::vector<Case> cases = {
      {false, "#NCVARIABLES \n1\n", 10,
       "Could not find \"#NCVARIABLES\" line [AddNCVarInfoToSolInfo]"},
      {false, "#NCVARIABLES\n1\n      w               1 0 X bad\n", 10,
       "VCSTAT must be o or s [AddNCVarInfoToSolInfo]"},
      {false, "#NCVARIABLES\n1\n      y               1 0 o dup\n", 10,
       "Duplicate name in SolInfo file [AddNCVarInfoToSolInfo]"},
      {false, "#NCVARIABLES\n3\n", 4,
       "Too many variables and coefficients [AddNCVarInfoToSolInfo]"},
      {true, "#COEFFICIENTS \n1\n", 10,
       "Could not find \"#COEFFICIENTS\" line [AddCoeffInfoToSolInfo]"},
      {true, "#COEFFICIENTS\n1\n      M            1 i xx m\n 1 q\n", 10,
       "Unexpected MapChar \"q\" (expect c/m) [AddCoeffInfoToSolInfo]"},
      {true, "#COEFFICIENTS\n1\n      qo           0 r xx dup\n", 10,
       "Duplicate name in VarInfo file [AddCoeffInfoToSolInfo]"},
      {true, "#COEFFICIENTS\n3999\n", 4000, "Too many coeffs and variables [AddCoeffInfoToSolInfo]"},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string file = WriteAll(dir.File("x.txt"), c.text);
    TSlInfoRec rec;
    // A fresh table for each case keeps what a failed reader may have added out of the next one.
    TwoVars(rec, c.room);
    std::string err;
    const bool ok = c.coeff ? AddCoeffInfoToSolInfo(2, file, nullptr, err, rec, false, 0)
                            : AddNCVarInfoToSolInfo(file, false, rec, err);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, c.err);
  }
}

// Values file: headers appended in order; results up to resultsLast.
struct LinkCase {
  TAnNameTables t;
  void Head(const std::string& name, const std::string& longName, std::int32_t rows = 1,
            std::int32_t cols = 1, bool ints = false) {
    if (!t.ValueHarData) t.ValueHarData = std::make_unique<THarData>();
    PHeadRec h = NewHeadRec();
    h->Name = name;
    h->LongName = longName;
    h->Type = ints ? "2I" : "RE";
    h->NRows = rows;
    h->NCols = cols;
    THarData& d = *t.ValueHarData;
    // The count is raised before it is used as index, so the first header lands at 1. The ranges
    // for results and coefficient values are not touched here; a test sets them itself after
    // adding its headers.
    d.Headers[static_cast<std::size_t>(++d.NHeaders)] = std::move(h);
  }
};

// A header belongs to a variable if its long name starts with the variable's name, in either case,
// followed by a blank. Each block builds its own tables, so no link carries over.
TEST(AnNames, LinkingByLongNames) {
  {
    LinkCase c;
    TwoVars(c.t.SlInfo, 2);
    c.Head("0001", "qox output");  // no blank after the name
    c.Head("0002", "Y income");
    c.t.ResultsLast = 2;
    std::string err;
    ASSERT_TRUE(c.t.LinkNamesToHeaders(err)) << err;
    // "qox output" starts with qo, but an x follows where the blank should be. The name stays
    // without a header and linking still succeeds.
    EXPECT_EQ(c.t.NameValueHeader[1], -1);
    EXPECT_EQ(c.t.NameValueHeader[2], 2);
  }
  {
    LinkCase c;
    TwoVars(c.t.SlInfo, 2, "abcdefghijklmno");  // 15 characters
    // A name of 15 characters needs no blank after it, so the X directly behind it does not
    // prevent the match.
    c.Head("0001", "abcdefghijklmnoX");
    c.t.ResultsLast = 1;
    std::string err;
    ASSERT_TRUE(c.t.LinkNamesToHeaders(err)) << err;
    EXPECT_EQ(c.t.NameValueHeader[1], 1);
  }
  {
    LinkCase c;
    TwoVars(c.t.SlInfo, 2);
    c.Head("0001", "qo output");
    c.Head("0002", "QO again");
    c.t.ResultsLast = 2;
    std::string err;
    EXPECT_FALSE(c.t.LinkNamesToHeaders(err));
    // The comparison is exact: the name appears in capitals although the table holds "qo", and two
    // blanks follow it.
    EXPECT_EQ(err, "Results for variable QO  held at two headers");
  }
}

TEST(AnNames, OldIntegerCoefficientsByPosition) {
  // Entries 3 (integer, one argument over a 2-element set), 4 (real), 5
  // (integer without argument, but its header has wrong dimensions).
  LinkCase c;
  TSlInfoRec& rec = c.t.SlInfo;
  // Entries 3 to 5 are written straight into the array and not into the search tree, so the
  // linking has to manage without a lookup by name. The count is raised by hand once they are
  // filled.
  TwoVars(rec, 5);
  rec.NKalSet = 1;
  rec.SetData.resize(2);
  rec.SetData[1] = std::make_unique<TSetRec>();
  rec.SetData[1]->NumElements = 2;
  rec.SVarData[3] = {};
  rec.SVarData[3].Name = "IC";
  rec.SVarData[3].VCStat = 'C';
  rec.SVarData[3].VCType = 'i';
  rec.SVarData[3].NArgs = 1;
  rec.SVarData[3].ArgSets[1] = 1;
  rec.SVarData[4].Name = "RC";
  rec.SVarData[4].VCStat = 'C';
  rec.SVarData[4].VCType = 'r';
  rec.SVarData[5].Name = "JC";
  rec.SVarData[5].VCStat = 'C';
  rec.SVarData[5].VCType = 'i';
  rec.NKalVar = 5;
  // None of the long names matches an entry, so names cannot link these. Entry 3 needs 2 rows and
  // 1 column, from its set of 2 elements, and "0003" fits. "0004" has the right size for a scalar
  // but entry 4 is real. Entry 5 needs 1 by 1 and "0005" is 2 by 1.
  c.Head("0003", "something", 2, 1, true);
  c.Head("0004", "other", 1, 1, true);
  c.Head("0005", "third", 2, 1, true);
  c.t.CoeffValuesFirst = 1;
  c.t.CoeffValuesLast = 3;
  c.t.CoeffFileVersion = 1;
  std::string err;
  ASSERT_TRUE(c.t.LinkNamesToHeaders(err)) << err;
  EXPECT_EQ(c.t.NameValueHeader[3], 1);
  EXPECT_EQ(c.t.NameValueHeader[4], -1);
  EXPECT_EQ(c.t.NameValueHeader[5], -1);
  // From version 2 this fallback no longer applies. The link of 1 made above must also be gone, so
  // linking has to reset the old links first.
  c.t.CoeffFileVersion = 2;
  ASSERT_TRUE(c.t.LinkNamesToHeaders(err));
  EXPECT_EQ(c.t.NameValueHeader[3], -1);
}

TEST(AnNames, TextUtilitiesAndHeaderNames) {
  // Everything through the '|' is dropped here, but a backslash alone does not cut: the next path
  // comes back whole. SafeFileNamePart does cut at both kinds of slash and gives an empty name for
  // "." and "..".
  EXPECT_EQ(StripToFileName("C:\\m\\<x>|demo.vld"), "demo.vld");
  EXPECT_EQ(StripToFileName("C:\\models\\demo.vld"), "C:\\models\\demo.vld");
  EXPECT_EQ(SafeFileNamePart("C:\\models\\demo.vld"), "demo.vld");
  EXPECT_EQ(SafeFileNamePart("/a/b/.."), "");
  EXPECT_EQ(SafeFileNamePart("."), "");
  std::string s = "\t name \x01";
  TrimShortName(s);
  EXPECT_EQ(s, "name");
  std::string n;
  // The values lie on both sides of 9/10 and 99/100, where the number of padding zeros changes.
  for (auto [k, want] : std::vector<std::pair<int, std::string>>{
           {1, "S001"}, {9, "S009"}, {10, "S010"}, {99, "S099"}, {100, "S100"}, {999, "S999"}}) {
    ASSERT_TRUE(SolutionHeaderName(k, n));
    EXPECT_EQ(n, want);
  }
  EXPECT_FALSE(SolutionHeaderName(1000, n));
  PHeadRec h;
  std::string err;
  EXPECT_FALSE(MakeSolutionNameHeader(1000, "x.sl4", h, err));
  EXPECT_EQ(err, "At present only allow 999 Solution arrays");
}

TEST(AnNames, RestoreModelFileNamesFromReports) {
  TempFolder dir;
  TAnNameTables t;
  t.DirectRead = false;
  t.Files.TempFolder = dir.Path();
  t.Files.VldFile = WriteAll(dir.File("an1.vld"), "model\n");
  t.Files.CmfFile = WriteAll(dir.File("an1.cmf"), "cmf\n");
  t.Files.StiFile = WriteAll(dir.File("an1.sti"), "sti\n");
  // This file occupies the name that the second report asks for, so the CMF file cannot be renamed
  // without overwriting it.
  WriteAll(dir.File("sim.cmf"), "already there\n");
  // The reports give the original names as full paths, one in Windows style and the others in Unix
  // style. Only the last part may be used; the folder stays the one the files are in.
  const std::string t1 = WriteAll(dir.File("t1an1.rpt"),
                                  "[Result]\nStatus=ok\nOriginal file name=C:\\m\\demo.vld\n");
  const std::string t2 = WriteAll(dir.File("t2an1.rpt"),
                                  "[Result]\nStatus=ok\nOriginal file name=/home/u/sim.cmf\n");
  const std::string t3 = WriteAll(dir.File("t3an1.rpt"),
                                  "[Result]\nStatus=ok\nOriginal file name=/x/..\n");
  t.RestoreModelFileNames(t1, t2, t3);
  EXPECT_EQ(t.Files.VldFile, dir.File("demo.vld"));
  EXPECT_EQ(kx::testutil::ReadAll(t.Files.VldFile), "model\n");
  // The old name is gone while the content is found under the new one, so the file was moved and
  // not copied.
  EXPECT_FALSE(std::filesystem::exists(dir.File("an1.vld")));
  // These names have no report of their own. They follow from the stem "demo" of the restored VLD
  // name, and the files need not exist.
  EXPECT_EQ(t.Files.MncFile, dir.File("demo.mnc"));
  EXPECT_EQ(t.Files.InfFile, dir.File("demo.inf"));
  EXPECT_EQ(t.Files.LinVldFile, dir.File("demo-lin.vld"));
  EXPECT_EQ(t.Files.CmfFile, dir.File("an1.cmf"));  // sim.cmf exists already
  EXPECT_EQ(t.Files.StiFile, dir.File("an1.sti"));  // ".." refused
}

TEST(InspectorInfo, NameTablesSplitIntoSetsVariablesAndCoefficients) {
  TSlInfoRec sl;
  sl.NKalSet = 2;
  sl.SetData.resize(3);
  for (int i = 1; i <= 2; ++i) {
    sl.SetData[static_cast<std::size_t>(i)] = std::make_unique<TSetRec>();
    sl.SetData[static_cast<std::size_t>(i)]->Name = i == 1 ? "COM" : "REG";
  }
  // Three entries need four slots, since slot 0 is left unused. The split goes by NSVarData, which
  // is set here along with the size.
  sl.SVarData.resize(4);
  sl.NSVarData = 3;
  sl.SVarData[1].Name = "x";
  sl.SVarData[1].NArgs = 1;
  sl.SVarData[1].ArgSets[1] = 1;
  sl.SVarData[2].Name = "V";
  sl.SVarData[2].VCStat = 'C';
  sl.SVarData[2].Label = "values";
  sl.SVarData[3].Name = "y";
  SolInfoRec info;
  InspectorInfoFromNames(sl, info);
  ASSERT_EQ(info.NKalSet, 2);
  EXPECT_EQ(info.SetData[2]->Name, "REG");
  ASSERT_EQ(info.NSVarData, 2);
  EXPECT_EQ(info.SVarData[1].Name, "x");
  EXPECT_EQ(info.SVarData[1].ArgSets[1], 1);
  // y was entry 3 and becomes variable 2, because V between them moves to the coefficients.
  // Numbers from the name table therefore do not hold in the split lists.
  EXPECT_EQ(info.SVarData[2].Name, "y");
  ASSERT_EQ(info.NCoeffData, 1);
  EXPECT_EQ(info.CoeffData[1].Label, "values");
  // The copy stands on its own.
  sl.SetData[1]->Name = "changed";
  // The set records are held by pointer, so each must be duplicated; a shared record would show
  // "changed" here.
  EXPECT_EQ(info.SetData[1]->Name, "COM");
}

}  // namespace

}  // namespace KX_TEST_FILE
