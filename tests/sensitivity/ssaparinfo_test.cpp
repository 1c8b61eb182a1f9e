/*
 * Checks how parameters are picked out of a MIN file and how "vary" statements tie one to another.
 * SetUp gives each test a new MIN file built by MinText; Parsai adds a SIN file and has
 * WriteParsaiList turn it into parsai1.lis, which GetParInfo takes into account when it decides
 * what is eligible. GetReadInfo has to fill the reads table before GetParInfo uses it. Messages
 * meant for the user are collected in msgs, apart from the err text that the routines hand back.
 */
#include "sensitivity/ssaparinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "sensitivity/ssamin.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using ssatest::MinCoeff;
using ssatest::MinRead;
using ssatest::MinText;
using testutil::ReadAll;
using testutil::WriteAll;

// A model with parameters over sets 1 and 1*2, one coefficient that is not a
// parameter, one read from the terminal, one from a text file and one from
// another file.
std::vector<MinCoeff> Coeffs() {
  // The n in the middle of VOM's flags is what bars it as a parameter. TERM has no sets, so
  // MinText writes no set line after it.
  return {{"ESUBD", {1}, "ryr", "Armington elasticity"},
          {"ESUBM", {1}, "ryr", "Import elasticity"},
          {"ESUBT", {1}, "ryr", "Third elasticity"},
          {"ETRAE", {1, 2}, "ryr", "Transformation"},
          {"VOM", {1}, "rnr", "Output value"},
          {"TERM", {}, "ryr", "From the terminal"},
          {"TXTP", {1}, "ryr", "From a text file"},
          {"TXTQ", {1}, "ryr", "Second from the text file"},
          {"OTHER", {1}, "ryr", "Other file"},
          {"TWICE", {1}, "ryr", "Read twice"}};
}
std::vector<MinRead> Reads() {
  // The order counts, since the tests index this table from 0: VOM is entry 4, and its extra count
  // makes MinText add a line before TERM, entry 5. TXTP and TXTQ are the first and second reads
  // from one text file, which gives them the headers 1 and 2.
  return {{"ESUBD", "ULVOPARM", "ESBD"}, {"ESUBM", "ULVOPARM", "ESBM"},
          {"ESUBT", "ULVOPARM", "ESBT"}, {"ETRAE", "ULVOPARM", "ETRE"},
          {"VOM", "ULVODATA", "VOM", 'a', 'h', 2},
          {"TERM", "(terminal)", ""},  {"TXTP", "ULVOTEXT", "", 'a', 't'},
          {"TXTQ", "ULVOTEXT", "", 'a', 't'}, {"OTHER", "ULVODATA", "OTHR"},
          {"TWICE", "ULVOPARM", "TW1"}, {"TWICE", "ULVOPARM", "TW2"}};
}

struct ParInfo : ::testing::Test {
  // Members are destroyed in reverse order, so sink goes before the msgs vector it writes to. min
  // and sin need dir to exist already.
  testutil::TempFolder dir{"parinfo"};
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
  std::string min = dir.File("ULVO.min"), sin = dir.File("ULVO.sin");
  void SetUp() override { WriteAll(min, MinText(Coeffs(), Reads())); }
  bool Parsai(const std::string& sinBody, std::string& err) {
    WriteAll(sin, "Model notes\n#PARAMETERS\n" + sinBody);
    return WriteParsaiList(min, sin, dir.Path(), err);
  }
};

TEST_F(ParInfo, ReadsAndParametersWithoutSinFile) {
  TReadsTable reads;
  std::string err;
  ASSERT_TRUE(GetReadInfo(min, reads, err)) << err;
  ASSERT_EQ(reads.Count, 11);
  EXPECT_EQ(reads.Reads[4].CoeffName, "VOM         ");
  EXPECT_EQ(reads.Reads[5].CoeffName, "TERM        ");  // the extra line was skipped
  EXPECT_EQ(reads.Reads[0].LogicalFile, "ULVOPARM            ");
  EXPECT_EQ(reads.Reads[0].Header, "ESBD");

  // SetUp writes no SIN file. That counts as having no ties: the call succeeds and leaves an empty
  // list.
  ASSERT_TRUE(WriteParsaiList(min, sin, dir.Path(), err));
  EXPECT_EQ(ReadAll(dir.File("parsai1.lis")), "");
  TParTable pars;
  ASSERT_TRUE(GetParInfo(min, dir.Path(), err, reads, pars)) << err;
  // Not VOM (flags), TERM (terminal), OTHER and TXT* (other files), TWICE (read twice).
  std::vector<std::string> names;
  // Pars is filled from 1, unlike Reads, so Count itself is a valid index.
  for (int i = 1; i <= pars.Count; ++i) {
    names.push_back(pars.Pars[i].Name);
    EXPECT_TRUE(pars.Pars[i].Eligible);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ESUBD", "ESUBM", "ESUBT", "ETRAE"}));
  const TParRec& e = pars.Pars[4];
  EXPECT_EQ(e.NArgs, 2);
  EXPECT_EQ(e.ArgSets[1], 1);
  EXPECT_EQ(e.ArgSets[2], 2);
  EXPECT_EQ(e.Description, "Transformation");
  // A parameter read from a text file has its array number as its header.
  TCoeffReadInfo txt;
  // The lower-case name must still find TXTQ. Eligible is true here although TXTQ is left out of
  // pars, where the file it is read from matters too.
  GetCoeffReadInfo(reads, "txtq", txt);
  EXPECT_EQ(txt.Header, "2   ");
  EXPECT_EQ(txt.Kind, 't');
  EXPECT_TRUE(txt.Eligible);
  RBNode* node = nullptr;
  // The tree leads from a name to its index in Pars.
  ASSERT_TRUE(FindKeyInRBTree(pars.Tree, "etrae", node));
  EXPECT_EQ(node->Value, 4);
  EXPECT_TRUE(msgs.empty());
}

TEST_F(ParInfo, TiesAndTheirKinds) {
  std::string err;
  // Keywords match in either case. The ending decides the kind letter: "constant Ratio" gives r, a
  // plain "with" gives s and "= no" gives n.
  ASSERT_TRUE(Parsai("! a comment\n\nvary ESUBM with ESUBD constant Ratio\n"
                     "VARY esubt WITH esubd ;\nvary TXTP = no ;\n",
                     err))
      << err;
  // Names keep the spelling of the SIN file, so esubt stays in lower case, while the headers come
  // from the reads. A "= no" line has blanks in place of the second header and name.
  EXPECT_EQ(ReadAll(dir.File("parsai1.lis")),
            "ESBM ESUBM * ESBD ESUBD = r ULVOPARM            \n"
            "ESBT esubt * ESBD esubd = s ULVOPARM            \n"
            "1    TXTP *       = n ULVOTEXT            \n");
  TParsaiLine p;
  // Takes the first line written above back through the parser, since writer and parser must agree
  // on the layout.
  ASSERT_TRUE(ParseParsaiLine("ESBM ESUBM * ESBD ESUBD = r ULVOPARM            ", p));
  EXPECT_EQ(p.HeaderA, "ESBM");
  EXPECT_EQ(p.NameA, "ESUBM");
  EXPECT_EQ(p.HeaderB, "ESBD");
  EXPECT_EQ(p.NameB, "ESUBD");
  EXPECT_EQ(p.Kind, 'r');
  EXPECT_EQ(p.LogicalFile, "ULVOPARM            ");

  TReadsTable reads;
  TParTable pars;
  ASSERT_TRUE(GetReadInfo(min, reads, err));
  ASSERT_TRUE(GetParInfo(min, dir.Path(), err, reads, pars)) << err;
  std::string eligible;
  // ESUBM and ESUBT now follow ESUBD and so lose their eligibility; ESUBD, which they follow,
  // keeps it. The entry spelled esubt has to match ESUBT for this result.
  for (int i = 1; i <= pars.Count; ++i)
    if (pars.Pars[i].Eligible) eligible += pars.Pars[i].Name + " ";
  EXPECT_EQ(eligible, "ESUBD ETRAE ");

  // A "#PARAMETERS" line that ends the file: nothing to tie.
  WriteAll(sin, "#PARAMETERS");
  // The list from the earlier call is replaced, not added to.
  ASSERT_TRUE(WriteParsaiList(min, sin, dir.Path(), err));
  EXPECT_EQ(ReadAll(dir.File("parsai1.lis")), "");
  EXPECT_TRUE(msgs.empty());
}

TEST_F(ParInfo, EveryMessage) {
  // Statements that can be parsed but name unsuitable coefficients are reported by line number
  // (at); those that cannot be parsed are quoted in full (rd).
  const std::string at = "Problem in Model SSA Info file\r\n" + sin + "\r\nat line 3\r\n";
  const std::string rd = "Problem reading Sensitivity Information file\r\nReading line: \"";
  struct Case {
    std::string body, message;
  } cases[] = {
      {"vary VOM with ESUBD ;\n", at + "Either VOM or ESUBD is not a parameter."},
      {"vary VOM = no ;\n", at + "Coefficient VOM is not a parameter."},
      {"vary TERM with ESUBD ;\n", at + "Either TERM or ESUBD is not eligible for varying."},
      {"vary TWICE = no ;\n", at + "Either TWICE or  is not eligible for varying."},
      {"vary ETRAE with ESUBD ;\n", at + "ETRAE and ESUBD do not range over the same sets."},
      {"vary OTHER with ESUBD ;\n", at + "OTHER or ESUBD are read from different files."},
      {"vary ESUBM with ESUBD ;\nvary ESUBT with ESUBM ;\n",
       "Problem in Model SSA Info file\r\n" + sin +
           "\r\nat line 4\r\nESUBM previously required to vary with another coefficient."},
      {"change ESUBM ;\n", rd + "change ESUBM ;\"\r\nExpect first word in line to be \"vary\""},
      {"vary\n", rd + "vary\"\r\nExpect a second word on each line"},
      {"vary ESUBM by ESUBD ;\n", rd + "vary ESUBM by ESUBD ;\"\r\nExpect third word in line to be \"with\" or \"=\""},
      {"vary ESUBM = yes ;\n", rd + "vary ESUBM = yes ;\"\r\nExpect word after \"=\" to be \"no\""},
      {"vary ESUBM = no\n", rd + "vary ESUBM = no\"\r\nExpect \";\" after \"no\""},
      {"vary ESUBM with\n", rd + "vary ESUBM with\"\r\nExpect a fourth word on each line"},
      {"vary ESUBM with ESUBD fixed ratio\n",
       rd + "vary ESUBM with ESUBD fixed ratio\"\r\nExpect fifth word in line to be \"constant\""},
      {"vary ESUBM with ESUBD constant share\n",
       rd + "vary ESUBM with ESUBD constant share\"\r\nExpect sixth word in line to be \"ratio\" or "
            "\"difference\""},
  };
  for (const Case& c : cases) {
    // Messages of earlier cases would otherwise spoil the count of one below.
    msgs.clear();
    std::string err;
    EXPECT_FALSE(Parsai(c.body, err)) << c.body;
    ASSERT_EQ(msgs.size(), 1u) << c.body;
    EXPECT_EQ(msgs[0].text, c.message);
  }
  msgs.clear();
  // Written directly, because Parsai would add the "#PARAMETERS" line that has to be absent here.
  WriteAll(sin, "vary ESUBM with ESUBD ;\n");
  std::string err;
  EXPECT_FALSE(WriteParsaiList(min, sin, dir.Path(), err));
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "Did not find \"#PARAMETERS\" line on Sensitivity Info File\r\n" + sin);
  EXPECT_EQ(msgs[0].helpContext, 9017);
}

TEST_F(ParInfo, ListedTwiceAndDamagedMinFiles) {
  WriteAll(dir.File("parsai1.lis"),
           "ESBM ESUBM * ESBD ESUBD = r ULVOPARM            \n"
           "ESBM ESUBM * ESBT ESUBT = s ULVOPARM            \n");
  bool listed = false;
  // The return value says whether the list made sense, and listed holds the answer. ESUBD occurs
  // only as the second name of a line, so its query succeeds with listed false.
  EXPECT_FALSE(IsListedDependent(dir.Path(), "esubm", listed));
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text,
            "Problem in Model SSA Info file.\r\nesubm is listed to vary with another parameter on "
            "two different lines.");
  EXPECT_TRUE(IsListedDependent(dir.Path(), "ESUBD", listed));
  EXPECT_FALSE(listed);

  msgs.clear();
  TReadsTable reads;
  std::string err;
  // Passing false leaves out the "#READS" section. The caller gets a short err text and the user a
  // longer message, of which the first 47 characters are compared.
  WriteAll(min, MinText(Coeffs(), Reads(), false));
  EXPECT_FALSE(GetReadInfo(min, reads, err));
  EXPECT_EQ(err, "Could not find \"#READS\" line[GetReadInfo]");
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text.substr(0, 47), "To do Parameter SSA, the .MIN file must be made");

  // More reads than the table holds, a short read line, too many arguments.
  err.clear();
  // The count alone is enough for the refusal; no read lines follow it.
  WriteAll(min, "#READS\n701\n");
  EXPECT_FALSE(GetReadInfo(min, reads, err));
  EXPECT_EQ(err, "The model has 701 reads; at most 700 can be handled[GetReadInfo]");
  err.clear();
  WriteAll(min, "#READS\n1\n     1     1ESUBD   \n");
  EXPECT_FALSE(GetReadInfo(min, reads, err));
  EXPECT_NE(err.find("is too short"), std::string::npos);
  err.clear();
  // Eight arguments do not trouble GetReadInfo; the limit shows up in GetParInfo.
  WriteAll(min, MinText({{"BIG", {1, 1, 1, 1, 1, 1, 1, 1}, "ryr", ""}}, {{"BIG", "ULVOPARM", "BIG"}}));
  ASSERT_TRUE(GetReadInfo(min, reads, err));
  TParTable pars;
  EXPECT_FALSE(GetParInfo(min, dir.Path(), err, reads, pars));
  EXPECT_EQ(err, "Coefficient BIG has 8 arguments; at most 7 can be handled[GetParInfo]");
  bool answer = true;
  err.clear();
  WriteAll(min, "#READS\n0\n");
  EXPECT_FALSE(IsParameterCoeff(min, "X", answer, err));
  EXPECT_EQ(err, "Could not find \"#COEFFICIENTS\" line");
}

TEST_F(ParInfo, TooManyParameters) {
  std::vector<MinCoeff> cs;
  std::vector<MinRead> rs;
  // Each one is a scalar read once from ULVOPARM under its own header, so only their number can
  // cause the refusal. "P101" still fits the four header columns.
  for (int i = 1; i <= 101; ++i) {
    cs.push_back({"P" + std::to_string(i), {}, "ryr", ""});
    rs.push_back({"P" + std::to_string(i), "ULVOPARM", "P" + std::to_string(i)});
  }
  WriteAll(min, MinText(cs, rs));
  TReadsTable reads;
  TParTable pars;
  std::string err;
  ASSERT_TRUE(GetReadInfo(min, reads, err));
  EXPECT_FALSE(GetParInfo(min, dir.Path(), err, reads, pars));
  EXPECT_EQ(err, "Too many parameters[GetParInfo]");
}

}  // namespace

}  // namespace KX_TEST_FILE
