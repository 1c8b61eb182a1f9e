/*
 * Exercises the reader that turns "#"-keyed text sections into a SolInfoRec, along with the subset
 * closure, the name lookups and the freeing of the record. Most tests write a small file or take a
 * fixture, pass it with a list of item numbers to RequestSolInfo or a related call, then check
 * rec_ and the exact text of err. Order matters in the input: variables need the sets, status
 * characters need the variables, and final levels need the coefficients. Tables are indexed from
 * 1, and an error message gathers the names of the functions it passed through, innermost first.
 */
#include "foundations/solinfo.h"

#include <gtest/gtest.h>

#include "support/testutil.h"
#include <stdlib.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

const std::string kFixtures = std::string(KX_FIXTURES_DIR) + "/sli/";
// Item numbers as the tests below use them: 0 files, 4 sets, 5 variables, 6 and 7 the status and
// type characters, 9 coefficients, 10 equations, 13 NC variables, 18 description, 21 final levels.
// Item 8, the subsets, is left out because asking for it makes the read fail.
const std::vector<int> kAllItems = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 13, 18, 19, 20, 21};

using testutil::ReadAll;

// GoogleTest builds a new fixture object for each test, so rec_ and dir_ are not shared between
// tests. Within one test rec_ is often reused, and what an earlier read left in it then matters.
class SolInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The X's are replaced in place, so tmpl holds the real folder name after the call.
    std::string tmpl = ::testing::TempDir() + "solinfoXXXXXX";
    ASSERT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
    dir_ = tmpl + "/";
  }
  // Runs after failed tests too, when the record may be half filled or already freed. The error
  // text is dropped because the test has finished its checks by then.
  void TearDown() override {
    std::string e;
    FreeSolInfo(rec_, e);
  }
  // Writes lines with LF ends (or CR LF) to a file in the test's folder.
  std::string Write(const std::string& name, const std::vector<std::string>& lines,
                    bool crlf = false) {
    std::string path = dir_ + name;
    // Binary mode stops the library from translating line ends, so the LF or CR LF chosen below is
    // what reaches the file.
    std::ofstream out(path, std::ios::binary);
    for (const auto& l : lines) out << l << (crlf ? "\r\n" : "\n");
    return path;
  }
  std::string dir_;
  SolInfoRec rec_;
};

// Set, variable and coefficient lines in the writers' columns.
std::string SetLine(int n, const std::string& name, int size, char k, const std::string& label) {
  char buf[64];
  // Number in columns 1-6, name in 7-18, size in 19-24, two blanks, then k in column 27. With the
  // blank before it, a label starts after 28 characters, the figure that the long-line test
  // subtracts from 255.
  std::snprintf(buf, sizeof buf, "%6d%-12s%6d  %c", n, name.c_str(), size, k);
  return std::string(buf) + (label.empty() ? "" : " " + label);
}
// Number in columns 1-6, name in 7-21, size in 22-27, argument count in 28-30, a blank, and the
// status in column 32. With nargs above 0 a line of set numbers has to follow; with status 'x' a
// count and ranges follow as well.
std::string VarLine(int n, const std::string& name, int size, int nargs, char stat,
                    const std::string& label = "") {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%6d%-15s%6d%3d %c", n, name.c_str(), size, nargs, stat);
  return std::string(buf) + (label.empty() ? "" : " " + label);
}
// The caller passes the six characters after the argument count as one string, such as " r x y":
// three blanks alternating with the storage character and two type characters. That lets a test
// spoil a single position, as " r-x y" does.
std::string CoeffLine(int n, const std::string& name, int nargs, const std::string& six,
                      const std::string& label = "L") {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%6d%-12s%3d", n, name.c_str(), nargs);
  return std::string(buf) + six + " " + label;
}
// One line of exogenous component numbers, first and last, ten columns each. Range(0, 0) closes a
// list; a file that ends without it is a read error. Two ints need at most 22 characters, so the
// buffer has room.
std::string Range(int a, int b) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10d%10d", a, b);
  return buf;
}

// What a record holds, as text, to compare two reads.
std::string Summary(SolInfoRec& r) {
  std::ostringstream o;
  // The counts go in first, so a section lost in one of the reads shows up even if its table is
  // empty.
  o << r.NKalSet << ' ' << r.NKalVar << ' ' << r.NSVarData << ' ' << r.NKalEqu << ' '
    << r.NKalCoeff << ' ' << r.NFiles << ' ' << r.NLevelsVars << ' ' << r.ZKVER << ' ' << r.PRVER
    << '|' << r.TMDATE << '|' << r.STIFILE << '|' << r.VLDFILE << '\n';
  for (int i = 1; i <= r.NKalSet; ++i) {
    const TSetRec& s = *r.SetData[i];
    o << s.Name << '/' << s.Label << '/' << s.NumElements << '/' << s.ElmsKnown;
    // A set of unknown size has NumElements -1 and nil SetElms; the loop then makes no turn and
    // the nil table is not touched.
    for (int k = 1; k <= s.NumElements; ++k) o << ',' << s.SetElms[k];
    o << '\n';
  }
  // Running to NSVarData takes in the NC variables, which are stored after the ordinary ones.
  for (int i = 1; i <= r.NSVarData; ++i) {
    const TVarRec& v = r.SVarData[i];
    o << v.Name << '/' << v.Label << '/' << v.Size << '/' << v.NExog << '/' << v.ArgSetsText << '/'
      << v.ExoStat << v.VCStat << v.VCType << v.IsNC << '/' << v.LevelsName << '/'
      << v.FinalLevelKind << '/' << v.LevelsCoeff << '/' << v.IsExog.size() << '\n';
  }
  for (int i = 1; i <= r.NCoeffData; ++i) {
    const TCoeffRec& c = r.CoeffData[i];
    o << c.Name << '/' << c.Label << '/' << c.NArgs << c.CSTP << c.TypeChar2 << c.TypeChar3
      << c.MapChar << c.MapInt1 << c.MapInt2 << '/' << c.LinearVar << '\n';
  }
  for (int i = 1; i <= r.NEquData; ++i)
    o << r.EquData[i].Name << '/' << r.EquData[i].Size << '/' << r.EquData[i].ArgSetsText << '\n';
  for (int i = 1; i <= r.NFiles; ++i) {
    const TFileRec& f = *r.FileData[i];
    o << f.LogicalName << '/' << f.FileType << f.Flag << f.Code << '/' << f.Text << '/'
      << f.ActualName << '\n';
  }
  for (int i = 1; i <= r.Description.Count; ++i) o << r.Description.Lines[i] << '\n';
  return o.str();
}

TEST_F(SolInfoTest, ReadsEverySectionOfAFullSliFile) {
  // Starting from a non-empty text shows that a successful read clears err instead of leaving the
  // old message.
  std::string err = "stale";
  ASSERT_TRUE(RequestSolInfo(kFixtures + "full.sli", kAllItems,
                             kSolInfoLowerCaseNames | kSolInfoKeepIsExog, err, rec_))
      << err;
  EXPECT_EQ(err, "");
  for (int item : kAllItems) EXPECT_TRUE(rec_.ItemRead[item]) << item;
  // Nobody asked for the subsets, so their flag has to stay off although the rest of the record is
  // filled.
  EXPECT_FALSE(rec_.ItemRead[siSUBSETS]);

  EXPECT_EQ(rec_.ZKVER, 11);
  EXPECT_EQ(rec_.PRVER, 3);
  // The trailing blanks are part of the expected value: a reader that trimmed this field would
  // fail here.
  EXPECT_EQ(rec_.TMDATE, "Sun Dec 13 10:11:12 2026                ");
  EXPECT_EQ(rec_.STIFILE, "/work/model/run.sti");
  EXPECT_EQ(rec_.VLDFILE, "/work/model/model.vld");

  ASSERT_EQ(rec_.NFiles, 3);
  EXPECT_EQ(rec_.FileData[1]->LogicalName, "basedata");
  EXPECT_EQ(rec_.FileData[1]->FileType, "har");
  EXPECT_TRUE(rec_.FileData[1]->Flag);
  EXPECT_EQ(rec_.FileData[1]->Code, "rea");
  EXPECT_EQ(rec_.FileData[1]->Text, "Base data file");
  EXPECT_EQ(rec_.FileData[1]->ActualName, "/work/model/basedata.har");
  // An entry in parentheses stands for no actual file: its flag is off and its actual name is
  // empty.
  EXPECT_EQ(rec_.FileData[2]->LogicalName, "(updated)");
  EXPECT_FALSE(rec_.FileData[2]->Flag);
  EXPECT_EQ(rec_.FileData[2]->ActualName, "");
  EXPECT_TRUE(rec_.FileData[3]->Flag);  // "Y"
  EXPECT_EQ(rec_.FileData[3]->Code, "out");
  EXPECT_EQ(rec_.FileData[3]->ActualName, "summary.sl4");

  ASSERT_EQ(rec_.NKalSet, 6);
  const TSetRec& com = *rec_.SetData[1];
  EXPECT_EQ(com.Name, "COM");
  EXPECT_EQ(com.Label, "Commodities");
  EXPECT_TRUE(com.ElmsKnown);
  EXPECT_EQ(com.SetElms[2], "mfg");
  EXPECT_EQ(rec_.SetData[2]->Label, "REG");  // empty label stands for the name
  // A set whose elements are not known still gets as many names as its size, made of a stem and
  // the element's number, here COMMODITI1 to COMMODITI3. ElmsKnown is what tells them from names
  // given in the file.
  const TSetRec& gen = *rec_.SetData[4];
  EXPECT_FALSE(gen.ElmsKnown);
  ASSERT_EQ(gen.NumElements, 3);
  EXPECT_EQ(gen.SetElms[1], "COMMODITI1");
  EXPECT_EQ(gen.SetElms[3], "COMMODITI3");
  // Size 0 is a known, empty set, so ElmsKnown is true. Size -1, in the next set, means the size
  // itself is unknown, and then no element table exists.
  EXPECT_EQ(rec_.SetData[5]->NumElements, 0);
  EXPECT_TRUE(rec_.SetData[5]->ElmsKnown);
  EXPECT_EQ(rec_.SetData[6]->NumElements, -1);
  EXPECT_TRUE(rec_.SetData[6]->SetElms.IsNil());

  // Six variables, then the two of "#NCVARIABLES" after them.
  ASSERT_EQ(rec_.NKalVar, 8);
  EXPECT_EQ(rec_.NSVarData, 8);
  const TVarRec& qo = rec_.SVarData[1];
  EXPECT_EQ(qo.ArgSetsText, "COM*REG");
  EXPECT_EQ(qo.UpName, "QO");
  EXPECT_EQ(qo.Label, "Output");
  EXPECT_EQ(qo.VCStat, 'c');
  EXPECT_EQ(qo.VCType, 'p');
  const TVarRec& pf = rec_.SVarData[2];
  EXPECT_EQ(pf.ExoStat, 'x');
  EXPECT_EQ(pf.NExog, 5);
  // Seven flags for six components, because slot 0 is unused. In "0111011" the leading 0 is that
  // slot, component 4 is the one not exogenous, and the five 1s agree with NExog.
  ASSERT_EQ(pf.IsExog.size(), 7u);
  std::string flags;
  for (int k = 0; k <= 6; ++k) flags += pf.IsExog[k] ? '1' : '0';
  EXPECT_EQ(flags, "0111011");
  EXPECT_EQ(pf.VCStat, 'b');
  const TVarRec& tax = rec_.SVarData[3];
  EXPECT_EQ(tax.NExog, 3);
  EXPECT_TRUE(tax.IsExog[1] && tax.IsExog[2] && tax.IsExog[3]);
  EXPECT_EQ(tax.ArgSetsText, "COMMODITIES");
  const TVarRec& big = rec_.SVarData[4];
  EXPECT_TRUE(big.IsExog.IsNil());  // four arguments: no flags kept
  EXPECT_EQ(big.NExog, 12);
  EXPECT_EQ(big.FinalLevelKind, "no");
  EXPECT_EQ(rec_.SVarData[4].VCType, 'c');  // "n" is read as "c"
  EXPECT_EQ(rec_.SVarData[6].VCStat, 'b');  // capital "B" lower-cased
  EXPECT_EQ(rec_.SVarData[6].Size, -1);     // argument set of unknown size
  EXPECT_TRUE(rec_.SVarData[6].IsExog.IsNil());
  const TVarRec& nc1 = rec_.SVarData[7];
  EXPECT_TRUE(nc1.IsNC);
  EXPECT_EQ(nc1.VCStat, 's');
  EXPECT_EQ(rec_.SVarData[8].VCStat, 'o');
  EXPECT_FALSE(rec_.SVarData[6].IsNC);

  std::string text;
  // The argument sets are joined by "*". Variable 5 has no arguments and gives true with an empty
  // text, while number 9 lies beyond the eight variables and gives false, so callers must look at
  // the result and not at the text.
  EXPECT_TRUE(GetVarSetsStr(4, rec_, text));
  EXPECT_EQ(text, "COM*REG*MARG*REG");
  EXPECT_TRUE(GetVarSetsStr(5, rec_, text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(GetVarSetsStr(9, rec_, text));
  EXPECT_TRUE(GetCoeffSetsStr(3, rec_, text));
  EXPECT_EQ(text, "REG");

  // Lookups lower-case the name they are given. They find "QO2" here because the names were
  // entered in lower case too; without that option the same lookup gives 0, the answer for a name
  // not found.
  EXPECT_EQ(GetSolInfoVarNum("QO", rec_), 1);
  EXPECT_EQ(GetSolInfoVarNum("QO2", rec_), 5);
  EXPECT_EQ(GetSolInfoVarNum("nc2", rec_), 8);
  EXPECT_EQ(GetSolInfoVarNum("nope", rec_), 0);

  ASSERT_EQ(rec_.NKalCoeff, 5);
  const TCoeffRec& vom = rec_.CoeffData[1];
  EXPECT_EQ(vom.CSTP, 'r');
  EXPECT_EQ(vom.TypeChar2, 'x');
  EXPECT_EQ(vom.TypeChar3, 'y');
  EXPECT_EQ(vom.Label, "Value of output");
  EXPECT_EQ(rec_.CoeffData[2].MapChar, 'c');
  // MapChar 'm' is followed by two integers, read into MapInt1 and MapInt2; leaving one out is an
  // error in the bad-input table below.
  EXPECT_EQ(rec_.CoeffData[3].MapChar, 'm');
  EXPECT_EQ(rec_.CoeffData[3].MapInt1, 3);
  EXPECT_EQ(rec_.CoeffData[3].MapInt2, 4);
  EXPECT_EQ(GetSolInfoCoeffNum("levq", rec_), 4);

  ASSERT_EQ(rec_.NKalEqu, 2);
  EXPECT_EQ(rec_.EquData[1].ArgSetsText, "COM*REG");
  EXPECT_EQ(rec_.EquData[1].UpName, "E_QO");
  EXPECT_EQ(rec_.EquData[2].Size, -1);

  ASSERT_EQ(rec_.Description.Count, 2);
  EXPECT_EQ(rec_.Description.Lines[2], "  Second line, kept as it is  ");

  EXPECT_EQ(rec_.NLevelsVars, 1);
  // The link runs both ways: variable 1 points to coefficient 4, and coefficient 4 points back to
  // variable 1. NLevelsVars counts this one link; pf has a kind but no coefficient and does not
  // add to it.
  EXPECT_EQ(qo.LevelsName, "LEVQ");
  EXPECT_EQ(qo.LevelsCoeff, 4);
  EXPECT_EQ(rec_.CoeffData[4].LinearVar, 1);
  EXPECT_EQ(pf.FinalLevelKind, "lv");  // kind without a coefficient
  EXPECT_EQ(pf.LevelsName, "");
  EXPECT_EQ(pf.LevelsCoeff, 0);
}

TEST_F(SolInfoTest, CrLfFileReadsTheSameAsLf) {
  std::string err;
  ASSERT_TRUE(RequestSolInfo(kFixtures + "full.sli", kAllItems, 3, err, rec_)) << err;
  // The text has to be taken now, because the second request reads into the same record and
  // replaces its contents.
  const std::string lf = Summary(rec_);
  std::string text = ReadAll(kFixtures + "full.sli"), crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next line reads it.
  std::ofstream(dir_ + "crlf.sli", std::ios::binary) << crlf;
  ASSERT_TRUE(RequestSolInfo(dir_ + "crlf.sli", kAllItems, 3, err, rec_)) << err;
  EXPECT_EQ(Summary(rec_), lf);
}

// The steps build on each other: the standard request supplies the sets and variables, the next
// call checks its counts against them and adds the subsets, and the last one fills the coefficient
// table that the first step left empty.
TEST_F(SolInfoTest, MorlaneSequenceWithSubsetsAndMinCoefficients) {
  std::string err;
  ASSERT_TRUE(RequestStdSolInfo(kFixtures + "full.sli", true, false, err, rec_)) << err;
  EXPECT_EQ(rec_.NKalVar, 6);  // "#NCVARIABLES" was not asked for
  EXPECT_TRUE(rec_.SVarData[2].IsExog.IsNil());
  // The count of exogenous components is kept even when the flags themselves are not.
  EXPECT_EQ(rec_.SVarData[2].NExog, 5);
  EXPECT_EQ(rec_.NFiles, 0);
  EXPECT_FALSE(rec_.ItemRead[siCOEFFICIENTS]);
  EXPECT_TRUE(rec_.ItemRead[siZKVER]);  // read whether asked for or not

  ASSERT_TRUE(AddMinInfoToSolInfo(kFixtures + "full.sli", rec_, err)) << err;
  ASSERT_EQ(rec_.NIsSubSet, 6);
  // IsSubSet[i][j] says that set i lies within set j. With 3 in 1 and 1 in 4, closure adds 3 in 4.
  // The relation has a direction, so 4 in 1 stays false.
  EXPECT_TRUE(rec_.IsSubSet[3][1]);
  EXPECT_TRUE(rec_.IsSubSet[1][4]);
  EXPECT_TRUE(rec_.IsSubSet[3][4]);  // by closure
  EXPECT_FALSE(rec_.IsSubSet[4][1]);

  ASSERT_TRUE(AddCoeffInfoFromMin(kFixtures + "model.min", rec_, err)) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(rec_.NKalCoeff, 5);
  EXPECT_EQ(GetSolInfoCoeffNum("MAPM", rec_), 3);
  EXPECT_EQ(rec_.NKalVar, 6);  // the MIN's variables are left alone
}

// Passing over a section must not swallow the key of the next one, so the test checks the date,
// sets, variables and description that are still expected from the file.
TEST_F(SolInfoTest, OlderLayoutSectionsArePassedOver) {
  std::string err;
  ASSERT_TRUE(RequestStdSolInfo(kFixtures + "older.sli", true, true, err, rec_)) << err;
  EXPECT_EQ(rec_.TMDATE, "Mon Dec 14 08:00:00 2026                ");
  EXPECT_EQ(rec_.NKalSet, 6);
  EXPECT_EQ(rec_.NKalVar, 6);
  ASSERT_EQ(rec_.Description.Count, 1);
  EXPECT_EQ(rec_.Description.Lines[1], "An older-layout solution");
  EXPECT_EQ(rec_.SVarData[6].VCType, 'p');
}

TEST_F(SolInfoTest, NamesEnteredAsWrittenWithoutLowerCaseOption) {
  std::string err;
  ASSERT_TRUE(RequestSolInfo(kFixtures + "model.min", {4, 5, 9, 10, 21}, 0, err, rec_)) << err;
  EXPECT_EQ(GetSolInfoVarNum("QO", rec_), 1);   // written qo
  EXPECT_EQ(GetSolInfoVarNum("QO2", rec_), 0);  // written QO2, looked up as qo2
  EXPECT_EQ(GetSolInfoCoeffNum("LEVQ", rec_), 0);
  // "#FINAL_LEVEL" names coefficients the tree does not hold as looked up: the
  // failure is passed over outside the developer's machine.
  EXPECT_EQ(err, "");
  // The section counts as not read, yet the kind and name stored before the lookup failed remain.
  // A caller must therefore go by ItemRead or LevelsCoeff and not by LevelsName; no link was made,
  // so NLevelsVars is 0.
  EXPECT_FALSE(rec_.ItemRead[siFINAL_LEVEL]);
  EXPECT_EQ(rec_.SVarData[1].FinalLevelKind, "lv");
  EXPECT_EQ(rec_.SVarData[1].LevelsName, "LEVQ");
  EXPECT_EQ(rec_.NLevelsVars, 0);
}

TEST_F(SolInfoTest, SectionsFromSeveralFilesAndFreeing) {
  std::string err;
  ASSERT_TRUE(RequestSolInfo(kFixtures + "model.min", {4}, 1, err, rec_)) << err;
  // Variables from a second file build on the sets read from the first.
  std::string vars = Write("vars.txt", {"#VARIABLES", "1", VarLine(1, "a", 3, 1, 'N'), "1"});
  // The line "1" after the variable is a set number. It is looked up among the sets already in
  // rec_, where set 1 is COM, so AddSolInfo must keep what the earlier request read.
  ASSERT_TRUE(AddSolInfo(vars, {5}, 1, err, rec_)) << err;
  EXPECT_EQ(rec_.SVarData[1].ArgSetsText, "COM");
  // A section that fills a table the record holds is read once only.
  std::string equs = Write("equs.txt", {"#EQUATIONS", "0", "#EQUATIONS", "0"});
  // A count of 0 leaves no table behind, so the section may come twice in one file and once more
  // in the next file.
  EXPECT_TRUE(AddSolInfo(equs, {10}, 1, err, rec_)) << err;
  std::string equs2 = Write("equs2.txt", {"#EQUATIONS", "1", "     1E                      1  0 x"});
  ASSERT_TRUE(AddSolInfo(equs2, {10}, 1, err, rec_)) << err;
  // The equation table is now filled, and AddSolInfo refuses to replace it. RequestSolInfo
  // differs: other tests call it repeatedly on one record without freeing in between.
  EXPECT_FALSE(AddSolInfo(equs2, {10}, 1, err, rec_));
  EXPECT_EQ(err, "pointer should be nil [SafeGetMem][ReadEquInfo][GetModelInfo][AddSolInfo:" +
                     equs2 + "]");

  ASSERT_TRUE(FreeSolInfo(rec_, err));
  EXPECT_EQ(rec_.NKalSet, 0);
  EXPECT_TRUE(rec_.SetData.empty());
  EXPECT_EQ(rec_.NKalVar, 0);
  EXPECT_TRUE(rec_.SVarData.empty());
  EXPECT_EQ(rec_.VarTree.Head, nullptr);
  EXPECT_FALSE(rec_.ItemRead[siSETS]);
  // A lookup in a freed record gives the not-found answer, 0, although "a" was variable 1 before.
  EXPECT_EQ(GetSolInfoVarNum("a", rec_), 0);
  // Freeing again must succeed, since TearDown frees the record once more after this test.
  ASSERT_TRUE(FreeSolInfo(rec_, err));
}

// The table read for "#VARIABLES" has to grow from 10 to 12 entries while keeping the first ten
// and their names. The NC lines carry the numbers 11 and 12, continuing the first section.
TEST_F(SolInfoTest, NcVariablesNumberOnAfterTheVariables) {
  std::vector<std::string> lines = {"#SETS", "0", "#VARIABLES", "10"};
  for (int i = 1; i <= 10; ++i) lines.push_back(VarLine(i, "v" + std::to_string(i), 1, 0, 'N'));
  lines.insert(lines.end(), {"#NCVARIABLES", "2", VarLine(11, "w1", 1, 0, 'X'),
                             VarLine(12, "w2", 2, 0, 's')});
  std::string err;
  ASSERT_TRUE(RequestSolInfo(Write("nc.sli", lines), {4, 5, 13}, 1, err, rec_)) << err;
  EXPECT_EQ(rec_.NKalVar, 12);
  EXPECT_EQ(rec_.NSVarData, 12);
  EXPECT_TRUE(rec_.SVarData[11].IsNC && rec_.SVarData[12].IsNC);
  EXPECT_FALSE(rec_.SVarData[10].IsNC);
  // For an NC variable VCStat comes from the status character on its own line and keeps its case,
  // unlike the characters of "#VCSTAT", which are lower-cased.
  EXPECT_EQ(rec_.SVarData[11].VCStat, 'X');
  EXPECT_EQ(rec_.SVarData[12].VCStat, 's');
  EXPECT_EQ(GetSolInfoVarNum("w2", rec_), 12);
}

TEST_F(SolInfoTest, NegativeVariableSizesKeepNoFlags) {
  // Status 'X' means wholly exogenous, so NExog is taken from the size and comes out as -4. Status
  // 'x' takes it from the count line, 2, which the range 1 to 2 matches. Neither size can give a
  // flag table, so IsExog must stay nil even with the option on.
  std::vector<std::string> lines = {"#SETS", "0", "#VARIABLES", "2", VarLine(1, "a", -4, 0, 'X'),
                                    VarLine(2, "b", -2, 0, 'x'), "2", Range(1, 2), Range(0, 0)};
  std::string err;
  ASSERT_TRUE(RequestSolInfo(Write("neg.sli", lines), {4, 5}, kSolInfoKeepIsExog, err, rec_)) << err;
  EXPECT_TRUE(rec_.SVarData[1].IsExog.IsNil());
  EXPECT_EQ(rec_.SVarData[1].NExog, -4);
  EXPECT_TRUE(rec_.SVarData[2].IsExog.IsNil());
  EXPECT_EQ(rec_.SVarData[2].NExog, 2);
}

TEST_F(SolInfoTest, VcstatPackedFortyToALine) {
  // 100 characters make lines of 40, 40 and 20, ending in a short line; 80 make exactly two full
  // lines, so no short line marks the end.
  for (int n : {100, 80}) {
    std::vector<std::string> lines = {"#SETS", "0", "#VARIABLES", std::to_string(n)};
    for (int i = 1; i <= n; ++i) lines.push_back(VarLine(i, "v" + std::to_string(i), 1, 0, 'N'));
    lines.push_back("#VCSTAT");
    std::string all;
    // Capital C checks the lower-casing, and b at each third place checks that characters land on
    // the right variable. Neither 100 nor 80 divides by 3, so the last variable is expected to be
    // 'c' in both rounds.
    for (int i = 1; i <= n; ++i) all += i % 3 == 0 ? 'b' : 'C';
    for (int p = 0; p < n; p += 40) lines.push_back(all.substr(p, 40));
    // After two full lines of 80 the reader stops by the count; the key that
    // follows is still seen.
    lines.insert(lines.end(), {"#VCTP", std::string(std::min(n, 40), 'p')});
    if (n > 40) lines.push_back(std::string(std::min(n - 40, 40), 'n'));
    if (n > 80) lines.push_back(std::string(n - 80, 'c'));
    std::string err;
    ASSERT_TRUE(RequestSolInfo(Write("vc.sli", lines), {4, 5, 6, 7}, 0, err, rec_))
        << n << ": " << err;
    EXPECT_EQ(rec_.SVarData[3].VCStat, 'b');
    EXPECT_EQ(rec_.SVarData[n].VCStat, n % 3 == 0 ? 'b' : 'c');
    // Variables 40 and 41 lie on either side of the line break: 40 is the last 'p' of the first
    // line, 41 the first 'n' of the second, which is read as 'c'.
    EXPECT_EQ(rec_.SVarData[41].VCType, 'c');
    EXPECT_EQ(rec_.SVarData[40].VCType, 'p');
    EXPECT_TRUE(rec_.ItemRead[siVCTP]);
  }
}

// Compares the closure with a plain reference method on random relations of 1 to 25 sets, where
// chains, cycles, repeated pairs and pairs of a set with itself can occur.
TEST_F(SolInfoTest, TransitiveClosureMatchesRepeatedPasses) {
  // The C++ standard fixes the numbers this generator gives for a seed, and taking them with %
  // avoids the library's distributions, which may differ. A failing round can therefore be
  // repeated anywhere.
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    const int n = 1 + static_cast<int>(rng() % 25);
    std::string err;
    // From the second round on rec_ still holds the previous matrix. The allocation has to give a
    // cleared one of the new size, or old pairs would show up as differences from ref.
    ASSERT_TRUE(AllocIsSubset(rec_, n, err));
    std::vector<std::vector<bool>> ref(n + 1, std::vector<bool>(n + 1));
    for (int e = 0; e < n; ++e) {
      int i = 1 + static_cast<int>(rng() % n), j = 1 + static_cast<int>(rng() % n);
      rec_.IsSubSet[i][j] = true;
      ref[i][j] = true;
    }
    // Adds i to k wherever i to j and j to k hold, and repeats until a whole pass changes nothing.
    // It is slow but easy to check by eye.
    for (bool changed = true; changed;) {
      changed = false;
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
          for (int k = 1; k <= n; ++k)
            if (ref[i][j] && ref[j][k] && !ref[i][k]) ref[i][k] = changed = true;
    }
    // No sets were read in this test, so the count is set by hand to agree with the size of the
    // matrix.
    rec_.NKalSet = n;
    ASSERT_TRUE(CloseSolInfoSubsets(rec_, err));
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) ASSERT_EQ(rec_.IsSubSet[i][j], ref[i][j]) << i << "," << j;
  }
  std::string err;
  ASSERT_TRUE(FreeIsSubset(rec_, rec_.NIsSubSet, err));
  // With the matrix freed, the closure must report an error instead of indexing into nil, even
  // though a positive size is passed.
  EXPECT_FALSE(MakeTransitiveClosure(rec_, 3, err));
  EXPECT_EQ(err, "IsSubSet=nil [MakeTransitiveClosure]");
  EXPECT_FALSE(AllocIsSubset(rec_, -1, err));
  EXPECT_EQ(err, "Size<0 [SafeGetMem][AllocIsSubset]");
  EXPECT_EQ(rec_.NIsSubSet, 0);
}

TEST_F(SolInfoTest, KeyLinesLongLinesAndElementNames) {
  std::string longName(300, 'e');
  std::string longLabel(400, 'L');
  std::string err;
  // Had either of the first two lines been taken as the key, the line after it would have been
  // read as the set count and the read would have failed.
  std::string path = Write("long.sli", {"#SETS " /* a blank after the key: no key */, "#SETS" + std::string(300, ' '),
                                        "#SETS", "1", SetLine(1, "S", 2, 'k', longLabel), longName,
                                        "  b  ", "#VARIABLES", "1",
                                        VarLine(1, "v", 2, 1, 'N', std::string(300, 'x')), "1"});
  ASSERT_TRUE(RequestSolInfo(path, {4, 5}, 0, err, rec_)) << err;
  const TSetRec& s = *rec_.SetData[1];
  // Element names are cut to 255 characters and lose the blanks around them, so "  b  " becomes
  // "b".
  EXPECT_EQ(s.SetElms[1], std::string(255, 'e'));
  EXPECT_EQ(s.SetElms[2], "b");
  // Number 6, name 12, size 6, two blanks, k and one more blank make 28 characters, which leaves
  // 227 of the 400 for the label.
  EXPECT_EQ(s.Label.size(), 255u - 28u);   // the set line is cut to 255
  EXPECT_EQ(rec_.SVarData[1].Label.size(), 300u);  // a variable line is not
}

// One row of the table below. The field what appears in the trace of a failing check, and items
// decides which sections the reader looks for, so the same lines can pass or fail depending on it.
struct BadCase {
  const char* what;
  std::vector<std::string> lines;
  std::vector<int> items;
  std::string expected;  // before "[AddSolInfo:<file>][RequestSolInfo:<file>]"
};

// Each row must fail with exactly its message. The bracketed names show the path the error took
// outward, so moving a check into another function changes the expected text too.
TEST_F(SolInfoTest, BadInputGivesItsMessage) {
  const std::string set1 = SetLine(1, "S", 10, 'k', "");
  std::vector<std::string> tenNames;
  for (int i = 1; i <= 10; ++i) tenNames.push_back("e" + std::to_string(i));
  // Puts a complete "#SETS" section in front, one set S with ten named elements, so that the fault
  // lies in the tail. Ranges in the tail are thus judged against a variable of size 10 over set 1.
  auto withSet = [&](std::vector<std::string> tail) {
    std::vector<std::string> l = {"#SETS", "1", set1};
    l.insert(l.end(), tenNames.begin(), tenNames.end());
    l.insert(l.end(), tail.begin(), tail.end());
    return l;
  };
  // Some counts sit right at a limit: 19884107 variables pass the limit check and fail later for
  // want of lines, while 19884108 are refused at once; the equations do the same at 26843545. In
  // the miscount row, ranges 1-3 and 7-8 cover 5 components against a count of 4. The rows with 5
  // to 12 and -1 to 1 have matching counts, 8 and 3, so only the bounds are wrong. For the NC
  // rows, 1 - 2 gives a negative total, and 2 - 1 gives 1, fewer than the 2 already there.
  const std::vector<BadCase> cases = {
      {"subsets requested", {"#SETS", "0"}, {4, 8}, "Requested UnImplemented Data Item #SUBSETS[GetModelInfo]"},
      {"item out of range", {"#SETS", "0"}, {22}, "Requested UnImplemented Data Item 22"},
      {"variables first", {"#VARIABLES", "0", "#SETS", "0"}, {4, 5}, "Data Item #SETS is not read[GetModelInfo]"},
      {"key with blank", {"#SETS ", "0", "#VARIABLES", "0"}, {4, 5}, "Data Item #SETS is not read[GetModelInfo]"},
      {"vcstat first", {"#SETS", "0", "#VCSTAT", "c"}, {4, 5, 6}, "Data Item #VARIABLES is not read[GetModelInfo]"},
      {"final level without coefficients", withSet({"#VARIABLES", "0", "#FINAL_LEVEL"}), {4, 5, 21},
       "Data Item #COEFFICIENTS is not read[GetModelInfo]"},
      {"nc without variables", {"#SETS", "0", "#NCVARIABLES", "0"}, {4, 13}, "Data Item #VARIABLES is not read[GetModelInfo]"},
      {"set count unreadable", {"#SETS", "many"}, {4}, "cannot read NKalSet [ReadSetInfo][GetModelInfo]"},
      {"set count missing at end", {"#SETS"}, {4}, "cannot read NKalSet [ReadSetInfo][GetModelInfo]"},
      {"too many sets", {"#SETS", "1001"}, {4}, "Too many sets - max is 1000 [ReadSetInfo][GetModelInfo]"},
      {"negative set count", {"#SETS", "-2"}, {4}, "Size<0 [SafeGetMem] [ReadSetInfo][GetModelInfo]"},
      {"fewer set lines than counted", {"#SETS", "3", SetLine(1, "A", 1, ' ', "")}, {4},
       "cannot read Set data line [ReadSetInfo][GetModelInfo]"},
      {"set size not a number", {"#SETS", "1", "     1S           x1"}, {4},
       "cannot read Set data line [ReadSetInfo][GetModelInfo]"},
      {"fewer names than the size", {"#SETS", "1", SetLine(1, "S", 5, 'k', ""), "a", "b"}, {4},
       "Unexpected end of file [ReadSetInfo][GetModelInfo]"},
      {"huge named set at end of file", {"#SETS", "1", SetLine(1, "S", 60000000, 'k', ""), "a"}, {4},
       "Unexpected end of file [ReadSetInfo][GetModelInfo]"},
      {"variable count unreadable", withSet({"#VARIABLES", "x"}), {4, 5}, "cannot read NKalVar[ReadVarInfo][GetModelInfo]"},
      {"too many variables", withSet({"#VARIABLES", "19884108"}), {4, 5}, "Too many variables[ReadVarInfo][GetModelInfo]"},
      {"negative variable count", withSet({"#VARIABLES", "-1"}), {4, 5},
       "Size<0 [SafeGetMem][AllocSVarData][ReadVarInfo][GetModelInfo]"},
      {"variable count beyond the lines", withSet({"#VARIABLES", "19884107", VarLine(1, "a", 1, 0, 'N')}), {4, 5},
       "read error[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"variable size not a number", withSet({"#VARIABLES", "1", "     1a              x"}), {4, 5},
       "read error[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"argument line missing", withSet({"#VARIABLES", "1", VarLine(1, "a", 10, 1, 'N')}), {4, 5},
       "read error[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"arguments run into the status", withSet({"#VARIABLES", "1", "     1a                  1  0xN"}), {4, 5},
       "read error[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"blank variable name", withSet({"#VARIABLES", "1", VarLine(1, "", 1, 0, 'N')}), {4, 5},
       "Variable name is blank[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"bad exostat", withSet({"#VARIABLES", "1", VarLine(1, "a", 1, 0, 'Q')}), {4, 5},
       "For variable a ExoStat was \"Q\"; should be X, N, B, ?, s, o or x. [ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"eight arguments", withSet({"#VARIABLES", "1", VarLine(1, "a", 1, 8, 'N'), "1 1 1 1 1 1 1 1"}), {4, 5},
       "Variable \"a\" has 8 arguments; allowed are 0 to 7[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"argument set out of range", withSet({"#VARIABLES", "1", VarLine(1, "a", 10, 1, 'N'), "2"}), {4, 5},
       "SetPtr=nil[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"argument without sets", {"#SETS", "0", "#VARIABLES", "1", VarLine(1, "a", 10, 1, 'N'), "1"}, {4, 5},
       "SetData=nil[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"duplicate variable", withSet({"#VARIABLES", "2", VarLine(1, "a", 1, 0, 'N'), VarLine(2, "A", 1, 0, 'N')}), {4, 5},
       "Duplicate name: \"A\"[AddKeyToRBTree][ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"exogenous miscount", withSet({"#VARIABLES", "1", VarLine(1, "v", 10, 1, 'x'), "1", "4", Range(1, 3), Range(7, 8), Range(0, 0)}),
       {4, 5}, "NExog Miscount for var v[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"range reversed", withSet({"#VARIABLES", "1", VarLine(1, "v", 10, 1, 'x'), "1", "2", Range(3, 2), Range(0, 0)}),
       {4, 5}, "1st exog component > 2nd for var v[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"range beyond the size", withSet({"#VARIABLES", "1", VarLine(1, "v", 10, 1, 'x'), "1", "8", Range(5, 12), Range(0, 0)}),
       {4, 5}, "Exog components 5 to 12 outside 1..10 for var v[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"range below one", withSet({"#VARIABLES", "1", VarLine(1, "v", 10, 1, 'x'), "1", "3", Range(-1, 1), Range(0, 0)}),
       {4, 5}, "Exog components -1 to 1 outside 1..10 for var v[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"range not two integers", withSet({"#VARIABLES", "1", VarLine(1, "v", 10, 1, 'x'), "1", "3", "     1 and 3        "}),
       {4, 5}, "2I read error[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"ranges end with the file", withSet({"#VARIABLES", "1", VarLine(1, "v", 10, 1, 'x'), "1", "3", Range(1, 3)}),
       {4, 5}, "2I read error[ReadVarDetails][ReadVarInfo][GetModelInfo]"},
      {"nc count makes a negative total", withSet({"#VARIABLES", "1", VarLine(1, "a", 1, 0, 'N'), "#NCVARIABLES", "-2"}),
       {4, 5, 13}, "NewNVar < 0[ExpandVarInfo][ReadNCVarInfo][GetModelInfo]"},
      {"nc count negative", withSet({"#VARIABLES", "2", VarLine(1, "a", 1, 0, 'N'), VarLine(2, "b", 1, 0, 'N'), "#NCVARIABLES", "-1"}),
       {4, 5, 13}, "NewNVar < OldNVar[ExpandVarInfo][ReadNCVarInfo][GetModelInfo]"},
      {"vcstat short", withSet({"#VARIABLES", "3", VarLine(1, "a", 1, 0, 'N'), VarLine(2, "b", 1, 0, 'N'),
                                VarLine(3, "c", 1, 0, 'N'), "#VCSTAT", "cc"}),
       {4, 5, 6}, "Expected 3 chars in #VCSTAT data\nfound only 2 chars[ReadVCSTAT][GetModelInfo]"},
      {"vcstat long", withSet({"#VARIABLES", "1", VarLine(1, "a", 1, 0, 'N'), "#VCSTAT", "cb"}),
       {4, 5, 6}, "Expected 1 chars in #VCSTAT data\nfound only 2 chars[ReadVCSTAT][GetModelInfo]"},
      {"vcstat bad char", withSet({"#VARIABLES", "1", VarLine(1, "a", 1, 0, 'N'), "#VCSTAT", "x"}),
       {4, 5, 6}, "Unexpected char \"x\"in #VCSTAT data[ReadVCSTAT][GetModelInfo]"},
      {"vcstat at end of file", withSet({"#VARIABLES", "1", VarLine(1, "a", 1, 0, 'N'), "#VCSTAT"}),
       {4, 5, 6}, "Unexpected end of file[ReadVCSTAT][GetModelInfo]"},
      {"vctp bad char", withSet({"#VARIABLES", "1", VarLine(1, "a", 1, 0, 'N'), "#VCTP", "P"}),
       {4, 5, 7}, "Unexpected char \"P\"in #VCTP data[ReadVCTP][GetModelInfo]"},
      {"coefficient count", withSet({"#COEFFICIENTS", "5001"}), {4, 9}, "Too many Coefficients[ReadCoeffInfo][GetModelInfo]"},
      {"coefficient count unreadable", withSet({"#COEFFICIENTS", "?"}), {4, 9}, "cannot read NKalCoeff[ReadCoeffInfo][GetModelInfo]"},
      {"coefficient lines missing", withSet({"#COEFFICIENTS", "2", CoeffLine(1, "C", 0, " r x y")}), {4, 9},
       "cannot read coefficient data line[ReadCoeffDetails][ReadCoeffInfo][GetModelInfo]"},
      {"coefficient blanks", withSet({"#COEFFICIENTS", "1", CoeffLine(1, "C", 0, " r-x y")}), {4, 9},
       "Unexpected characters: should be blank[ReadCoeffDetails][ReadCoeffInfo][GetModelInfo]"},
      {"coefficient storage", withSet({"#COEFFICIENTS", "1", CoeffLine(1, "C", 0, " q x y")}), {4, 9},
       "Unexpected CSTP \"q\" (expect i/r)[ReadCoeffDetails][ReadCoeffInfo][GetModelInfo]"},
      {"map char", withSet({"#COEFFICIENTS", "1", CoeffLine(1, "C", 1, " i x y"), "  1 z"}), {4, 9},
       "Unexpected MapChar \"z\" (expect c/m)[ReadCoeffDetails][ReadCoeffInfo][GetModelInfo]"},
      {"map blank", withSet({"#COEFFICIENTS", "1", CoeffLine(1, "C", 1, " i x y"), "  1,c"}), {4, 9},
       "cannot read coefficient data line[ReadCoeffDetails][ReadCoeffInfo][GetModelInfo]"},
      {"map integers", withSet({"#COEFFICIENTS", "1", CoeffLine(1, "C", 1, " i x y"), "  1 m 3"}), {4, 9},
       "cannot read coefficient data line[ReadCoeffDetails][ReadCoeffInfo][GetModelInfo]"},
      {"duplicate coefficient", withSet({"#COEFFICIENTS", "2", CoeffLine(1, "C", 0, " r x y"), CoeffLine(2, "C", 0, " r x y")}),
       {4, 9}, "Duplicate name: \"C\"[AddKeyToRBTree][ReadCoeffDetails][ReadCoeffInfo][GetModelInfo]"},
      {"equation count", withSet({"#EQUATIONS", "26843546"}), {4, 10}, "Too many Equations[ReadEquInfo][GetModelInfo]"},
      {"equation lines missing", withSet({"#EQUATIONS", "26843545"}), {4, 10},
       "cannot read equation data line[ReadEquDetails][ReadEquInfo][GetModelInfo]"},
      {"negative equation count", withSet({"#EQUATIONS", "-3"}), {4, 10}, "Size<0 [SafeGetMem][ReadEquInfo][GetModelInfo]"},
      {"zkver", {"#ZKVER", "eleven"}, {}, "Could not read ZKVER field.[GetModelInfo]"},
      {"prver at end", {"#PRVER"}, {}, "Could not read PRVER field.[GetModelInfo]"},
      {"tmdate at end", {"#TMDATE"}, {}, "Could not read TMDATE field.[GetModelInfo]"},
      {"stifile at end", {"#STIFILE"}, {}, "Could not read STIFILE field.[GetModelInfo]"},
      {"vldfile at end", {"#VLDFILE"}, {}, "Could not read VLDFILE field.[GetModelInfo]"},
      {"negative description", {"#VBDSC", "-1"}, {18}, "NumToRead<0[ReadDescNLinesUnKnown][GetModelInfo]"},
      {"description short", {"#VBDSC", "3", "one"}, {18}, "Unexpected end of file[ReadDescNLinesUnKnown][GetModelInfo]"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The same file name is written anew for each row; opening the stream empties the old
    // contents.
    const std::string path = Write("bad.sli", c.lines);
    std::string err;
    // rec_ is not freed between rows, so a request must also cope with whatever a failed read left
    // behind.
    EXPECT_FALSE(RequestSolInfo(path, c.items, 3, err, rec_));
    EXPECT_EQ(err, c.expected + "[AddSolInfo:" + path + "][RequestSolInfo:" + path + "]");
  }
}

// The limit is 50 entries. The line after "#FILES" is a header and not counted, so 51 names fail
// and, with the last one removed, the same list is accepted.
TEST_F(SolInfoTest, TooManyFileEntries) {
  std::vector<std::string> lines = {"#FILES", "header"};
  for (int i = 1; i <= 51; ++i) lines.push_back("(f" + std::to_string(i) + ")");
  const std::string path = Write("files.sli", lines);
  std::string err;
  EXPECT_FALSE(RequestSolInfo(path, {0}, 0, err, rec_));
  EXPECT_EQ(err, "Too many files[ReadFileInfo][GetModelInfo][AddSolInfo:" + path +
                     "][RequestSolInfo:" + path + "]");
  lines.pop_back();
  ASSERT_TRUE(RequestSolInfo(Write("files50.sli", lines), {0}, 0, err, rec_)) << err;
  EXPECT_EQ(rec_.NFiles, 50);
}

TEST_F(SolInfoTest, MissingFileAndMinMismatches) {
  std::string err;
  const std::string none = dir_ + "none.sli";
  EXPECT_FALSE(RequestSolInfo(none, {4}, 0, err, rec_));
  // The system's reason is part of the message, and RequestSolInfo adds the file name at both
  // levels. AddMinInfoToSolInfo, below, adds only its own name.
  EXPECT_EQ(err, "Cannot open file " + none + ": No such file or directory[TxtOpen][AddSolInfo:" + none + "][RequestSolInfo:" +
                     none + "]");
  EXPECT_FALSE(AddMinInfoToSolInfo(none, rec_, err));
  EXPECT_EQ(err, "Cannot open file " + none + ": No such file or directory[TxtOpen][AddMinInfoToSolInfo]");

  // Gives the record six sets and six variables, the counts that the MIN files below are compared
  // with.
  ASSERT_TRUE(RequestStdSolInfo(kFixtures + "full.sli", true, false, err, rec_)) << err;
  struct MinCase {
    std::vector<std::string> lines;
    std::string expected;
  };
  // The rows get further into the file one by one: set count, variable count, then the subset
  // lines. A subset line holds its own running number and two set numbers, so "2 1 2" fails as a
  // first line and "1 1 7" fails because there is no set 7.
  const std::vector<MinCase> cases = {
      {{"#SETS", "2"}, "SLI and MIN files do not match: different NKalSet 6<>2[AddMinInfoToSolInfo]"},
      {{"#SETS ", "6"}, "Could not find \"#SETS\" line[AddMinInfoToSolInfo]"},
      {{"#SETS", "6", "#VARIABLES", "7"}, "SLI and MIN files do not match: different NKalVar 6<>7[AddMinInfoToSolInfo]"},
      {{"#SETS", "6", "#VARIABLES", "6"}, "Could not find \"#SUBSETS\" line[AddMinInfoToSolInfo]"},
      {{"#SETS", "6", "#VARIABLES", "6", "#SUBSETS", "3", "1 1 2"},
       "cannot read subset data line[ReadSubsetInfo][AddMinInfoToSolInfo]"},
      {{"#SETS", "6", "#VARIABLES", "6", "#SUBSETS", "1", "2 1 2"},
       "Could not interpret #SUBSETS line[ReadSubsetInfo][AddMinInfoToSolInfo]"},
      {{"#SETS", "6", "#VARIABLES", "6", "#SUBSETS", "1", "1 1 7"},
       "Could not interpret #SUBSETS line[ReadSubsetInfo][AddMinInfoToSolInfo]"},
      {{"#SETS", "6", "#VARIABLES", "6", "#SUBSETS", "x"},
       "cannot read number of subsets[ReadSubsetInfo][AddMinInfoToSolInfo]"},
  };
  for (const MinCase& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_FALSE(AddMinInfoToSolInfo(Write("m.min", c.lines), rec_, err));
    EXPECT_EQ(err, c.expected);
  }
  // CR LF and blank lines before a count change nothing.
  ASSERT_TRUE(AddMinInfoToSolInfo(
      Write("ok.min", {"#SETS", "", "  6", "#VARIABLES", "6 variables", "#SUBSETS", "2", "1 2 1", "2 1 5"}, true),
      rec_, err))
      << err;
  // The file gives 2 in 1 and 1 in 5 only; 2 in 5 comes from the closure, which shows that it ran
  // after the pairs were read.
  EXPECT_TRUE(rec_.IsSubSet[2][5]);
}

// Holds only in a process where IsDeveloperPC() is false. Linked together with
// solinfo_dev_test.cpp, whose setenv runs before any test, it would see the request fail instead.
TEST_F(SolInfoTest, FinalLevelFailureIsPassedOverOffTheDevelopersMachine) {
  // Variable a finds its coefficient, written LA, before b fails on a name that does not exist.
  // The "#EQUATIONS" section is placed after the failure to show that the reader goes on to it.
  std::vector<std::string> lines = {"#SETS", "0", "#VARIABLES", "2", VarLine(1, "a", 1, 0, 'N'),
                                    VarLine(2, "b", 1, 0, 'N'), "#COEFFICIENTS", "1",
                                    CoeffLine(1, "LA", 0, " r x y"), "#FINAL_LEVEL",
                                    " lv x a               la", " lv x b               nosuch",
                                    "#EQUATIONS", "0"};
  std::string err;
  ASSERT_TRUE(RequestSolInfo(Write("fl.sli", lines), {4, 5, 9, 10, 21}, 1, err, rec_)) << err;
  EXPECT_EQ(err, "");
  EXPECT_FALSE(rec_.ItemRead[siFINAL_LEVEL]);
  EXPECT_EQ(rec_.SVarData[1].LevelsCoeff, 1);  // links made before the failure stay
  // The name is stored before it is looked up, so it remains even though no coefficient matches
  // it.
  EXPECT_EQ(rec_.SVarData[2].LevelsName, "nosuch");
  EXPECT_TRUE(rec_.ItemRead[siEQUATIONS]);     // reading went on
}

}  // namespace

}  // namespace KX_TEST_FILE
