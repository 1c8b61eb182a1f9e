// Model-language code made from small files.
#include "viewer/vldcode.h"

#include <gtest/gtest.h>

#include "hardata/harfile_testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Builds small headers in memory and checks the statements generated from them. Head makes a real
// header with named sets, PrepareHeaderCode turns one header into quantifiers and an indexed
// coefficient, and MakeVldCodeText assembles the text for a file. TSetDeclarations gathers sets
// over successive calls, so the order of the calls decides which declarations appear and where.
PHeadRec Head(const std::string& name, std::initializer_list<std::pair<const char*, int>> dims,
              const std::string& coeff, const std::string& longName, bool labels = false) {
  std::vector<std::int32_t> sizes;
  for (auto& d : dims) sizes.push_back(d.second);
  PHeadRec h = NewHeadRec();
  h->Name = name;
  h->LongName = longName;
  h->Type = "RE";
  h->Storage = "FULL";
  int pos = 7;
  h->Dims = TInt7::Filled(1);
  for (auto s : sizes) h->Dims[pos--] = s;
  h->NDim = static_cast<std::int32_t>(sizes.size());
  std::string err;
  EXPECT_TRUE(TurnRLtoRE(h.get(), err)) << err;
  EXPECT_TRUE(AllocBlankData(h.get(), err)) << err;
  int k = 1;
  for (auto& d : dims) {
    testutil::NameSet(h.get(), k, d.first,
                      labels ? testutil::Labels(std::string(d.first).substr(0, 1), d.second)
                             : nullptr);
    ++k;
  }
  SetHeaderCoeffName(h.get(), coeff);
  return h;
}

TEST(VldCode, LabelsAndWrapping) {
  // Runs of blanks shrink to one. The hash inside "a#b" just goes, the first one after a blank
  // becomes a colon, and the next is dropped. HashLabel uses hashes as delimiters, so one left
  // inside would end the label early.
  EXPECT_EQ(CleanLabel("  Value # of  trade  "), "Value: of trade");
  EXPECT_EQ(CleanLabel("a#b #c # d"), "ab: c d");
  EXPECT_EQ(HashLabel("x"), "# x #");
  // len is the running length of the current line, kept by the caller and separate from the size
  // of t. Adding "1234" to 75 gives 79, which fits; one more character would make 80, so a break
  // comes first and len restarts at 1.
  std::string t = "abc";
  std::size_t len = 75;
  AddWrapped(t, "1234", len);
  EXPECT_EQ(t, "abc1234");
  AddWrapped(t, "x", len);
  EXPECT_EQ(t, "abc1234\r\nx");
  EXPECT_EQ(len, 1u);
}

TEST(VldCode, IndexLettersAndDeclarations) {
  TSetDeclarations decl;
  THeaderCode code;
  // An index takes the first letter of its set in lower case. When that letter is used already,
  // the next free one from a onwards is taken, so a second COM becomes a.
  PrepareHeaderCode(*Head("H1", {{"COM", 2}, {"COM", 2}}, "C1", ""), nullptr, code, decl);
  EXPECT_EQ(code.Quant[0], "(all,c,COM)");
  EXPECT_EQ(code.Quant[1], "(all,a,COM)");
  EXPECT_EQ(code.CoeffText, "C1(c,a)");
  PrepareHeaderCode(*Head("H2", {{"REG", 3}, {"REG", 3}, {"REG", 3}}, "C2", ""), nullptr, code,
                    decl);
  EXPECT_EQ(code.CoeffText, "C2(r,a,b)");
  // CAP takes c first, so COM falls back to a, and ACT, finding a used, gets b.
  PrepareHeaderCode(*Head("H3", {{"CAP", 2}, {"COM", 2}, {"ACT", 4}}, "C3", ""), nullptr, code,
                    decl);
  EXPECT_EQ(code.CoeffText, "C3(c,a,b)");
  // COM(2) once, REG(3), CAP(2), ACT(4); a new size of COM is declared again.
  PrepareHeaderCode(*Head("H4", {{"COM", 5}}, "C4", ""), nullptr, code, decl);
  EXPECT_EQ(decl.Text,
            "\r\n\r\n\r\nSet COM # description # size 2;"
            "\r\n\r\nSet REG # description # size 3;"
            "\r\n\r\nSet CAP # description # size 2;"
            "\r\n\r\nSet ACT # description # size 4;"
            "\r\n\r\nSet COM # description # size 5;");
  // Whole keys: REG(10) after AREG(10) is still declared.
  TSetDeclarations d2;
  // A plain search for the REG key would also match the end of the AREG key, and the second set
  // would be lost.
  PrepareHeaderCode(*Head("A", {{"AREG", 10}}, "A", ""), nullptr, code, d2);
  PrepareHeaderCode(*Head("B", {{"REG", 10}}, "B", ""), nullptr, code, d2);
  EXPECT_NE(d2.Text.find("Set REG "), std::string::npos);
  // Element lists wrap before 80 characters.
  TSetDeclarations d3;
  PrepareHeaderCode(*Head("L", {{"SECTORS", 30}}, "L", "", true), nullptr, code, d3);
  EXPECT_NE(d3.Text.find("Set SECTORS # description # (S1, S2, "), std::string::npos);
  // Measures the distance between line breaks; from skips the two characters of the break just
  // found.
  std::size_t from = 0;
  for (auto p = d3.Text.find("\r\n"); p != std::string::npos; p = d3.Text.find("\r\n", from)) {
    EXPECT_LT(p - from, 80u);
    from = p + 2;
  }
  EXPECT_NE(d3.Text.find("S30);"), std::string::npos);
}

TEST(VldCode, WholeTextsBothGroupings) {
  PHarData f = testutil::NewFile();
  testutil::Add(f.get(), Head("VA", {{"COM", 2}, {"REG", 3}}, "VALUE", "Value # of  trade"));
  // A header without dimensions is a scalar: it gets no quantifier or index. Its long name only
  // repeats the coefficient, and the expected text carries neither label nor longname for it.
  testutil::Add(f.get(), Head("SC", {}, "SCAL", "SCAL"));
  TVldCodeOptions o;  // by statement type
  std::string text, err;
  // The selected header is 1, but the default options cover both headers. Here the statements of
  // one kind stand together under a single keyword.
  ASSERT_TRUE(MakeVldCodeText(f.get(), 1, nullptr, o, text, err)) << err;
  EXPECT_EQ(text,
            "File\r\n        InFile #  input file #;\r\n (new) OutFile # output file #;\r\n"
            "\r\nSet COM # description # size 2;\r\n"
            "\r\nSet REG # description # size 3;\r\n"
            "\r\nCoefficient\r\n(all,c,COM)(all,r,REG) VALUE(c,r) # Value: of trade #;\r\n SCAL;\r\n"
            "\r\nRead\r\n VALUE from file InFile header \"VA\";\r\n SCAL from file InFile header \"SC\";\r\n"
            "\r\nFormula\r\n(all,c,COM)(all,r,REG) VALUE(c,r) = 0.0;\r\n SCAL = 0.0;\r\n"
            "\r\nWrite\r\n VALUE to file OutFile header \"VA\" longname \"Value: of trade\";\r\n"
            " SCAL to file OutFile header \"SC\";\r\n");
  // The selected header grouped by coefficient: no File statement.
  o.WhichHeaders = 1;
  o.Grouping = 0;
  o.Sets = false;
  ASSERT_TRUE(MakeVldCodeText(f.get(), 2, nullptr, o, text, err));
  EXPECT_EQ(text,
            "\r\n\r\nCoefficient  SCAL;\r\nRead SCAL from file InFile header \"SC\";\r\n"
            "Formula  SCAL = 0.0;\r\nWrite SCAL to file OutFile header \"SC\";\r\n");
  // The three refusals.
  testutil::Add(f.get(), testutil::Make1CHead("STR", 3, {"a"}));
  // With only the selected header wanted, a character header is refused with a message. Position 9
  // lies past the last header and fails with an empty err, so callers must test the result and not
  // the message.
  EXPECT_FALSE(MakeVldCodeText(f.get(), 3, nullptr, o, text, err));
  EXPECT_EQ(err, "Currently selected matrix is not of type RE.");
  EXPECT_FALSE(MakeVldCodeText(f.get(), 9, nullptr, o, text, err));
  EXPECT_EQ(err, "");
  TVldCodeOptions none;
  // With the five statement kinds off there is nothing to write, even though the file has real
  // matrices.
  none.Sets = none.Coeff = none.Reads = none.Formulae = none.Writes = false;
  EXPECT_FALSE(MakeVldCodeText(f.get(), 1, nullptr, none, text, err));
  EXPECT_EQ(err, "Nothing to do !");
  PHarData g = testutil::NewFile();
  testutil::Add(g.get(), testutil::Make1CHead("STR", 3, {"a"}));
  EXPECT_FALSE(MakeVldCodeText(g.get(), 1, nullptr, TVldCodeOptions{}, text, err));
  EXPECT_EQ(err, "File contains no real matrices.");
}

}  // namespace

}  // namespace KX_TEST_FILE
