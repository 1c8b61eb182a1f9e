/*
 * Checks the reader of solution information files, which are text made of "#" section lines
 * followed by counts and data. Helpers build the sections as strings, the fixture writes them to a
 * temporary folder, and the tests read them into a record of sets, variables and a name tree.
 * Status characters are then added to a filled record from a file whose counts have to match it.
 * The last test covers the count-line readers and the closure of the subset relation.
 */
#include "hardata/haslinf.h"

#include "support/solfixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace KX_TEST_FILE {

using namespace kx;
using kxtest::TempFolder;

namespace {

// A "k" after the size means that one line per element follows. REG has neither "k" nor label, so
// its elements get names such as REG3 and its own name serves as the label.
std::string Sets3() {
  return "#SETS\n3\n"
         "     1COM              2  k Commodities\nfood\nmfg\n"
         "     2REG              3    \n"
         "     3DEV              2  k Developed\nusa\n  eu  \n";
}

std::string Vars(const std::string& body, int n) {
  return "#VARIABLES\n" + std::to_string(n) + "\n" + body;
}

// An entry gives name, component count, argument count, status and label, then a line of set
// numbers if it has arguments. The component count is the product of the set sizes: qo has 2 * 3 =
// 6, big has 2 * 3 * 2 * 2 = 24. Status x adds the number of exogenous components and their
// ranges, closed by "0  0": pm has 1, in the range 2 to 2.
const char* kVarBody =
    "     1qo                  6  2 N Output\n     1     2\n"
    "     2pm                  2  1 x Import prices\n     1\n     1\n     2  2\n     0  0\n"
    "     3y                   1  0 N Income (B)\n"
    "     4gdp                 3  1 N Real (B) gdp\n     2\n"
    "     5big                24  4 X Four args\n  1  2  3  1\n";

class SlInfTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.Ok()); }
  std::string Write(const std::string& name, const std::string& body) {
    const std::string p = dir.File(name);
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned. A file of the same name is replaced.
    std::ofstream(p) << body;
    return p;
  }
  std::string OlderHead(const std::string& nsol, int ndesc) {
    std::ostringstream o;
    o << "#TMDATE\n" << std::string(40, 's') << "\n#AVAIL\nyes\n#LEVN\n#NSOL\n" << nsol
      << "\n#VBDSC\n" << ndesc << "\n";
    for (int i = 1; i <= ndesc; ++i) o << "description line " << i << "\n";
    o << "#SBTDESC\nsubtotal text\n";
    return o.str();
  }
  TempFolder dir;
  TSlInfoRec rec;
  std::string err;
};

TEST_F(SlInfTest, OlderLayoutKeepsTwentyDescriptionLines) {
  const std::string f = Write("a.sli", OlderHead("  1  0  0", 25) + Sets3() + Vars(kVarBody, 5));
  ASSERT_TRUE(GetSolInfoJX(f, true, false, err, 10, 0, 0, rec)) << err;
  // The five surplus lines are still read past, or the sets after them would not be found.
  EXPECT_EQ(rec.NDescription, 20);
  EXPECT_EQ(rec.Description[20], "description line 20");
  EXPECT_EQ(rec.NKalSet, 3);
  EXPECT_EQ(rec.SetData.size(), 11u);  // every slot holds a record
  ASSERT_NE(rec.SetData[10], nullptr);
  EXPECT_EQ(rec.SetData[2]->SetElms[3], "REG3");
  EXPECT_FALSE(rec.SetData[2]->ElmsKnown);
  EXPECT_EQ(rec.SetData[2]->Label, "REG");
  EXPECT_EQ(rec.SetData[3]->SetElms[2], "eu");
  EXPECT_EQ(rec.NKalVar, 5);

  const auto& pm = rec.SVarData[2];
  EXPECT_EQ(pm.ExoStat, 'x');
  EXPECT_EQ(pm.NExog, 1);
  ASSERT_FALSE(pm.IsExog.IsNil());
  EXPECT_FALSE(pm.IsExog[1]);
  EXPECT_TRUE(pm.IsExog[2]);
  // "(B)" counts only at the end of the label.
  EXPECT_EQ(rec.SVarData[3].ExoStat, 'B');
  EXPECT_EQ(rec.SVarData[4].ExoStat, 'N');
  // More than three arguments: no per-component flags.
  EXPECT_TRUE(rec.SVarData[5].IsExog.IsNil());
  EXPECT_EQ(rec.SVarData[5].NExog, 24);

  RBNode* node = nullptr;
  ASSERT_TRUE(FindKeyInRBTree(rec.VarTree, "gdp", node));
  EXPECT_EQ(node->Value, 4);
  std::string dims;
  EXPECT_TRUE(VarDimsText(1, rec, dims));
  EXPECT_EQ(dims, "COM*REG");
  // A variable without arguments succeeds with an empty text, so the return value is what
  // separates it from a bad number such as 9.
  EXPECT_TRUE(VarDimsText(3, rec, dims));
  EXPECT_EQ(dims, "");
  EXPECT_FALSE(VarDimsText(9, rec, dims));

  ASSERT_TRUE(FreeSolInfo(rec, err));
  EXPECT_EQ(rec.NKalVar, 0);
  EXPECT_TRUE(rec.SetData.empty());
}

TEST_F(SlInfTest, LayoutFailures) {
  struct Case {
    std::string body;
    std::int32_t maxSets;
    std::string expected;
  };
  // QO clashes with qo because names are compared without regard to case. For pm, a count of 2
  // with the range 1 to 1 is a miscount, and the range 2 to 3 runs past its 2 components.
  const std::vector<Case> cases = {
      {OlderHead("  2  1  0", 1) + Sets3() + Vars(kVarBody, 5), 10,
       "Not a single col solution[GetSolInfoJX]"},
      {"#TMDATE\nstamp\n#STIFILE\nx.sti\n" + Sets3(), 10, "[GetSolInfoJX]"},
      {"#LEVN\n#VBDSC\n", 10, "Expected \"#NSOL\", found \"#VBDSC\" [ChkLine][GetSolInfoJX]"},
      {Sets3() + Vars(kVarBody, 5), 2,
       "Sorry, there are 3 sets in this model but only 2 are allowed at present.\n"
       "Please tell the developers of this program.[GetSolInfoJX]"},
      {Sets3() + Vars("     1qo                  6  2 Z Output\n     1     2\n", 1), 10,
       "ExoStat must be X, N, B, ?, or x[GetSolInfoJX]"},
      {Sets3() + Vars("     1qo                  6  2 N a\n     1     2\n"
                      "     2QO                  1  0 N b\n", 2), 10,
       "Duplicate name in SolInfo file[GetSolInfoJX]"},
      {Sets3() + Vars("     1pm                  2  1 x a\n     1\n     2\n     1  1\n     0  0\n", 1),
       10, "NExog Miscount for var pm[GetSolInfoJX]"},
      {Sets3() + Vars("     1pm                  2  1 x a\n     1\n     1\n     2  3\n     0  0\n", 1),
       10, "Exogenous range 2-3 out of range for var pm[GetSolInfoJX]"},
      {Sets3() + Vars("     1pm                  2  1 N a\n     4\n", 1), 10,
       "Argument set number 4 out of range for var pm[GetSolInfoJX]"},
      {Sets3() + "#VBDSC\n", 10, "Expected \"#VARIABLES\", found \"#VBDSC\" [ChkLine][GetSolInfoJX]"},
  };
  for (const auto& c : cases) {
    TSlInfoRec r;
    const std::string f = Write("bad.sli", c.body);
    EXPECT_FALSE(GetSolInfoJX(f, true, false, err, c.maxSets, 0, 0, r)) << c.expected;
    EXPECT_EQ(err, c.expected);
  }
}

TEST_F(SlInfTest, NameTableLimits) {
  std::ostringstream body;
  // The padding shrinks as the number gets longer, which keeps the component count in the same
  // column.
  for (int i = 1; i <= 3990; ++i) body << "     1v" << i << std::string(14 - std::to_string(i).size(), ' ') << "1  0 N\n";
  const std::string f = Write("many.sli", "#SETS\n0\n" + Vars(body.str(), 3990));
  // The last two counts reserve further places in a name table limited to 4000: 3990 + 5 + 5 just
  // fits, 3990 + 10 + 10 does not.
  ASSERT_TRUE(GetSolInfoJX(f, false, false, err, 5, 5, 5, rec)) << err;
  EXPECT_EQ(rec.NSVarData, 4000);
  EXPECT_FALSE(GetSolInfoJX(f, false, false, err, 5, 10, 10, rec));
  EXPECT_EQ(err, "Too many variables and coefficients[GetSolInfoJX]");
  std::string more = body.str();
  for (int i = 3991; i <= 4001; ++i) more += "     1v" + std::to_string(i) + "          1  0 N\n";
  const std::string g = Write("toomany.sli", "#SETS\n0\n" + Vars(more, 4001));
  EXPECT_FALSE(GetSolInfoJX(g, false, false, err, 5, 0, 0, rec));
  EXPECT_EQ(err, "Too many variables[GetSolInfoJX]");
}

TEST_F(SlInfTest, JustVariablesAndStatusCharacters) {
  const std::string sli = Write("s.sli", Sets3() + Vars(kVarBody, 5) +
                                             "#VCSTAT\ncbccc\n#VCTP\npncpc\n");
  ASSERT_TRUE(GetSolInfoJX(sli, true, false, err, 5, 0, 0, rec)) << err;
  // The record must already be filled, since the counts are compared with it. Characters go to
  // variables by position: the second of "cbccc" belongs to pm.
  ASSERT_TRUE(AddMinInfoToSolInfoJX(sli, rec, 5, err, false)) << err;
  EXPECT_EQ(rec.SVarData[2].VCStat, 'b');
  EXPECT_EQ(rec.SVarData[2].VCType, 'c');  // "n" reads as "c"
  EXPECT_EQ(rec.SVarData[4].VCType, 'p');

  // Just the variables of a second file into a record whose sets are held.
  TSlInfoRec r2;
  ASSERT_TRUE(GetSolInfoJX(sli, true, false, err, 5, 0, 0, r2)) << err;
  EXPECT_FALSE(GetSolInfoJX(sli, true, true, err, 5, 0, 0, r2));
  EXPECT_EQ(err, "Expect NKalVar to be zero in the JustVariables case[GetSolInfoJX]");
  // Clearing the count and the name tree makes room for new variables while the sets stay held.
  // The next read then gives 5 + 2 = 7 for NSVarData.
  r2.NKalVar = 0;
  FreeRBTree(r2.VarTree);
  ASSERT_TRUE(GetSolInfoJX(sli, true, true, err, 5, 2, 0, r2)) << err;
  EXPECT_EQ(r2.NKalVar, 5);
  EXPECT_EQ(r2.NSVarData, 7);
  EXPECT_EQ(r2.NKalSet, 3);

  struct Case {
    std::string tail;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"#VCSTAT\ncBccc\n#VCTP\npcpcp\n",
       "Unexpected char \"B\"in #VCSTAT data[AddMinInfoToSolInfoJX]"},
      {"#VCSTAT\nccc\n#VCTP\npcpcp\n",
       "Expected 5 chars in #VCSTAT data\nfound only 3 chars[AddMinInfoToSolInfoJX]"},
      {"#VCSTAT\nccccc\n#VCTP\npcxcp\n",
       "Unexpected char \"x\"in #VCTP data[AddMinInfoToSolInfoJX]"},
      {"#VCSTAT\nccccc\n", "Could not find \"#VCTP\" line[AddMinInfoToSolInfoJX]"},
      // The data end with the file.
      {"#VCSTAT\n", "Unexpected end of file[AddMinInfoToSolInfoJX]"},
      {"#VCSTAT\nccccc\n#VCTP\n", "Unexpected end of file[AddMinInfoToSolInfoJX]"},
  };
  for (const auto& c : cases) {
    const std::string m = Write("m.min", Sets3() + Vars(kVarBody, 5) + c.tail);
    EXPECT_FALSE(AddMinInfoToSolInfoJX(m, rec, 5, err, false));
    EXPECT_EQ(err, c.expected);
  }
  const std::string two = Write("two.min", "#SETS\n2\n#VARIABLES\n5\n");
  EXPECT_FALSE(AddMinInfoToSolInfoJX(two, rec, 5, err, false));
  EXPECT_EQ(err, "SLI and MIN files do not match: different NKalSet 3<>2[AddMinInfoToSolInfoJX]");
  // Both counts differ from the record here, but with the last argument true it is the variables
  // that are reported.
  const std::string six = Write("six.min", "#SETS\n2\n#VARIABLES\n6\n");
  EXPECT_FALSE(AddMinInfoToSolInfoJX(six, rec, 5, err, true));
  EXPECT_EQ(err, "SLI and MIN files do not match: different NKalVar 5<>6[AddMinInfoToSolInfoJX]");
}

TEST_F(SlInfTest, CountLinesAndClosure) {
  const std::string f = Write("c.min", Sets3() + "#VARIABLES\n  12 x\n#COEFFICIENTS\n7\n");
  std::int32_t n = -1;
  // Each call finds its own section in the named file, so calls need not follow the file's order.
  // Text after the number, as in "12 x", is ignored.
  ASSERT_TRUE(ReadVarCountLine(f, n, err));
  EXPECT_EQ(n, 12);
  ASSERT_TRUE(ReadSetCountLine(f, n, err));
  EXPECT_EQ(n, 3);
  ASSERT_TRUE(ReadCoeffCountLine(f, n, err));
  EXPECT_EQ(n, 7);
  // On a missing section ReadNCVarCountLine leaves n alone, while ReadVarCountLine sets it to 0,
  // so callers must go by the return value.
  n = 9;
  EXPECT_FALSE(ReadNCVarCountLine(f, n, err));
  EXPECT_EQ(err, "Could not find \"#NCVARIABLES\" line");
  EXPECT_EQ(n, 9);
  EXPECT_FALSE(ReadVarCountLine(Write("e.min", "#SETS\n1\n"), n, err));
  EXPECT_EQ(n, 0);

  rec.NKalSet = 4;
  // The closure fails until the subset table has been allocated.
  EXPECT_FALSE(MakeTransitiveClosure(rec, err));
  ASSERT_TRUE(AllocIsSubset(rec, 4, err));
  rec.IsSubSet[1][2] = true;
  rec.IsSubSet[2][1] = true;
  rec.IsSubSet[2][3] = true;
  rec.IsSubSet[3][4] = true;
  ASSERT_TRUE(MakeTransitiveClosure(rec, err));
  // The chain 1 in 2, 2 in 3, 3 in 4 gives 1 in 4. Sets 1 and 2 contain each other, which would
  // also put 1 in 1, yet the diagonal stays false.
  EXPECT_TRUE(rec.IsSubSet[1][4]);
  EXPECT_TRUE(rec.IsSubSet[2][4]);
  EXPECT_FALSE(rec.IsSubSet[1][1]);
  EXPECT_FALSE(rec.IsSubSet[2][2]);
  EXPECT_FALSE(rec.IsSubSet[4][1]);
}

}  // namespace

}  // namespace KX_TEST_FILE
