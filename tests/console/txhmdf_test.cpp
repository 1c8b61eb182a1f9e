/*
 * Checks how TXHMDF reads the statement, ended by a semicolon, that gives the sizes, type, order
 * and names of the data after it in a text file. Read puts a text on unit 20 and calls TXHMDF
 * once; the tests then judge the returned status, the TxHowMuch fields and the messages gathered
 * in out_. In recovery mode, which holds until the last test turns it off, a faulty statement
 * clears hmdok but leaves the status empty. Messages pile up in out_, so ClearOut comes before a
 * check that must not see earlier ones.
 */
#include "console/txhmdf.h"

#include "subs/runtime.h"
#include "subs/zkrcon.h"
#include "subs/zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class TxhmdfTest : public ZkFixture {
 protected:
  // Reads the first statement of text; returns the status.
  std::string Read(const std::string& text, TxHowMuch& hm, char type = 'r') {
    Write("d.txt", text);
    // Unit 20 may still hold the file of an earlier Read in the same test, so it is closed before
    // the new text is opened.
    RtClose(20, false);
    EXPECT_EQ(RtOpen(20, "d.txt", RtStatus::Old, false, true), 0);
    std::string st;
    TXHMDF(20, true, type, hm, st);
    return st;
  }
  bool Shown(const std::string& piece) const { return out_.str().find(piece) != std::string::npos; }
};

TEST_F(TxhmdfTest, GoodStatements) {
  struct Case {
    const char* text;
    int ndim;
    ZkDims7 fsize;
    const char* dftopt;
    const char* header;
    const char* lname;
  };
  // Sizes not given are 1, so "5 ;" has ndim 1 and fsize 5 followed by six ones, and a size of 0
  // is accepted. Without an order word the order is "row". Commas separate like blanks, the case
  // of words does not matter, and comment or empty lines may stand between the parts. A semicolon
  // inside quotes belongs to the name and does not end the statement.
  const Case cases[] = {
      {"3 4 real row_order header \"ABCD\" longname \"Test data\" ;\n", 2, {3, 4, 1, 1, 1, 1, 1}, "row", "ABCD", "Test data"},
      {"5 ;\n1 2 3 4 5\n", 1, {5, 1, 1, 1, 1, 1, 1}, "row", "", ""},
      {"2, 3 Real SpreadSheet;\n", 2, {2, 3, 1, 1, 1, 1, 1}, "sso", "", ""},
      {"! heading\n\n2 3\n! between\nreal col_order\n;\n", 2, {2, 3, 1, 1, 1, 1, 1}, "col", "", ""},
      {"1 2 3 4 5 6 7 ;\n", 7, {1, 2, 3, 4, 5, 6, 7}, "row", "", ""},
      {"2 header \"a;b\" ;\n", 1, {2, 1, 1, 1, 1, 1, 1}, "row", "a;b", ""},
      {"0 3 ;\n", 2, {0, 3, 1, 1, 1, 1, 1}, "row", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TxHowMuch hm;
    EXPECT_EQ(Read(c.text, hm), "");
    EXPECT_TRUE(hm.hmdok);
    EXPECT_FALSE(hm.eofnod);
    EXPECT_EQ(hm.ndim, c.ndim);
    EXPECT_EQ(hm.fsize, c.fsize);
    EXPECT_EQ(hm.dftopt, c.dftopt);
    EXPECT_EQ(ZkTrim(hm.header), c.header);
    // hdfnd must be true just when the case names a header; an empty expected header means none
    // was given.
    EXPECT_EQ(hm.hdfnd, *c.header != 0);
    EXPECT_EQ(ZkTrim(hm.lname), c.lname);
  }
}

TEST_F(TxhmdfTest, TheValuesStartOnTheLineAfterTheSemicolon) {
  TxHowMuch hm;
  // The 9 9 behind the semicolon is dropped with the rest of its line, so data can never share a
  // line with the statement.
  ASSERT_EQ(Read("2 ; 9 9\n1 2\n", hm), "");
  std::string line;
  ASSERT_EQ(RtReadLine(20, line), 0);
  EXPECT_EQ(line, "1 2");
}

TEST_F(TxhmdfTest, CommentsOnlyIsEndOfFileWithoutAStatement) {
  TxHowMuch hm;
  EXPECT_EQ(Read("! nothing\n\n   ! more\n", hm), "");
  // hmdok stays true here, so a caller has to look at eofnod too before it uses the sizes.
  EXPECT_TRUE(hm.eofnod);
  EXPECT_TRUE(hm.hmdok);
}

TEST_F(TxhmdfTest, GrammarFaultsGiveHelpTextAndTheFault) {
  const std::pair<const char*, const char*> cases[] = {
      {"real 3 ;\n", "found an integer after one of order, type etc was specified"},
      {"1 2 3 4 5 6 7 8 ;\n", "found more than 7 sizes"},
      {"2 3 4 integer ;\n", "more than 2 sizes were specified for integer data"},
      {"2 header \"ABCDE\" ;\n", "found header name with more than 4 characters"},
      {"2 header ABCD ;\n", "was expecting \""},
      {"2 header \"\" ;\n", "did not expect two adjacent \""},
      {"2 coefficient ;\n", "no coefficient name was specified"},
      {"2 reall ;\n", "encoutered unexpected word 'reall'"},
      {"real ;\n", "no sizes were specified"},
      {"2 real real ;\n", "type was specified twice"},
      {"2 row_order col_order ;\n", "order found specified twice"},
      {"2 3 strings length 4 ;\n", "more than one size was given before the word 'strings'"},
  };
  for (const auto& [text, fault] : cases) {
    SCOPED_TRACE(text);
    ClearOut();
    TxHowMuch hm;
    // The type asked for follows the type word in the text, so that the statement fails by its
    // grammar and not by the check of the type.
    char type = 'r';
    if (std::string(text).find("strings") != std::string::npos) type = 'c';
    if (std::string(text).find("integer") != std::string::npos) type = 'i';
    EXPECT_EQ(Read(text, hm, type), "");  // recovery mode: no status
    EXPECT_FALSE(hm.hmdok);
    // After a fault dftopt holds "xxx", which is none of the orders a good statement gives.
    EXPECT_EQ(hm.dftopt, "xxx");
    EXPECT_TRUE(Shown(fault)) << out_.str();
    EXPECT_TRUE(Shown("In all cases a semicolon ';' is required at the end."));
    EXPECT_TRUE(Shown("information from a text file,"));
    EXPECT_TRUE(Shown("Line: "));
  }
}

TEST_F(TxhmdfTest, QuoteStringAndBracketFaults) {
  struct Case {
    std::string text;
    char type;
    const char* fault;
    bool help;
  };
  // The last two cases, faults in the brackets after a coefficient name, give their message
  // without the general help text; the loop checks that the help is absent there as well as
  // present elsewhere.
  const Case cases[] = {
      {"2 header \"AB ;\n", 'r', "was expecting closing \"", true},
      {"2 header \"\n;\n", 'r', "was expecting closing \"", true},
      {"2 longname \"" + std::string(71, 'x') + "\" ;\n", 'r', "found a long name with more than 70 characters", true},
      {"2 strings 4 ;\n", 'c', "expecting 'length'", true},
      {"2 strings length x ;\n", 'c', "expecting integer to indicate length of each string", true},
      {"2 strings length ;\n", 'c', "expecting integer to indicate length of each string", true},
      {"2 real strings length 3 ;\n", 'r', "Type already specified in character case", true},
      {"strings length 3 ;\n", 'c', "no sizes were specified", true},
      {"2 coefficient X(A ;\n", 'r', " Expecting closing )", false},
      {"2 coefficient X() ;\n", 'r', " Did not expect adjacent brackets ()", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ClearOut();
    TxHowMuch hm;
    EXPECT_EQ(Read(c.text, hm, c.type), "");
    EXPECT_FALSE(hm.hmdok);
    EXPECT_EQ(hm.dftopt, "xxx");
    EXPECT_TRUE(Shown(c.fault)) << out_.str();
    EXPECT_EQ(Shown("In all cases a semicolon ';' is required at the end."), c.help);
    if (c.help) {
      // The fault stands on its own line right after the help text, indented by three blanks and
      // closed by a full stop.
      EXPECT_TRUE(Shown(std::string("information from a text file,\n   ") + c.fault + ".")) << out_.str();
    }
  }
  // A long name of exactly 70 characters is accepted.
  TxHowMuch hm;
  EXPECT_EQ(Read("2 longname \"" + std::string(70, 'y') + "\" ;\n", hm), "");
  EXPECT_TRUE(hm.hmdok);
  EXPECT_EQ(hm.lname, std::string(70, 'y'));
}

TEST_F(TxhmdfTest, StringsAndTypeCheck) {
  TxHowMuch hm;
  char type = 'c';
  Write("s.txt", "10 strings length 12 ;\n");
  ASSERT_EQ(RtOpen(21, "s.txt", RtStatus::Old, false, true), 0);
  std::string st;
  TXHMDF(21, true, type, hm, st);
  EXPECT_EQ(st, "");
  EXPECT_TRUE(hm.hmdok);
  // Only one size was written, but the string length counts as a second one: 10 strings of 12
  // characters give fsize 10, 12.
  EXPECT_EQ(hm.ndim, 2);
  EXPECT_EQ(hm.fsize[0], 10);
  EXPECT_EQ(hm.fsize[1], 12);
  // The same statement where real data is required: the type message, no help.
  ClearOut();
  EXPECT_EQ(Read("10 strings length 12 ;\n", hm), "");
  EXPECT_FALSE(hm.hmdok);
  EXPECT_TRUE(Shown("Expected real"));
  EXPECT_FALSE(Shown("required at the end"));
  // An integer statement read for real data fails the same way.
  ClearOut();
  EXPECT_EQ(Read("2 integer ;\n", hm), "");
  EXPECT_FALSE(hm.hmdok);
  EXPECT_TRUE(Shown("Expected real"));
}

TEST_F(TxhmdfTest, CommentMarksEndOfFileAndLongLines) {
  TxHowMuch hm;
  // A "!" hides the semicolon: the file ends inside the statement.
  EXPECT_EQ(Read("3 real ! ;\n", hm), "");
  EXPECT_FALSE(hm.hmdok);
  EXPECT_TRUE(Shown("End of file reached unexpectedly while reading data from a text file."));
  // "!!" is one "!" and no comment, so the header holds it.
  EXPECT_EQ(Read("3 header \"a!!b\" ;\n", hm), "");
  EXPECT_TRUE(hm.hmdok);
  EXPECT_EQ(ZkTrim(hm.header), "a!b");
  ClearOut();
  // The line has 2 + 498 + 6 = 506 characters, so the length is refused although the statement
  // itself is well formed.
  EXPECT_EQ(Read("3 " + std::string(498, ' ') + "real ;\n", hm), "");
  EXPECT_FALSE(hm.hmdok);
  EXPECT_TRUE(Shown("has more than 500 characters."));
}

TEST_F(TxhmdfTest, CoefficientNameIsCutAndItsSetListShown) {
  TxHowMuch hm;
  EXPECT_EQ(Read("2 3 real coefficient ABCDEFGHIJKLMNO(REG,COM) ;\n", hm), "");
  EXPECT_TRUE(hm.hmdok);
  EXPECT_TRUE(hm.coeffd);
  // The 15 letters of the name are cut to 12, while the set list behind it is kept whole.
  EXPECT_EQ(hm.coefnm, "ABCDEFGHIJKL");
  EXPECT_TRUE(Shown("Coefficient = ABCDEFGHIJKL (REG,COM)."));
  // The word after coefficient is a keyword here, so it is not taken as the name.
  EXPECT_EQ(Read("2 coefficient real ;\n", hm), "");
  EXPECT_FALSE(hm.hmdok);
  EXPECT_TRUE(Shown("no coefficient name was specified"));
}

TEST_F(TxhmdfTest, SetListsCheckedAgainstTheSets) {
  TxSetSearch search;
  search.nset = 2;
  // The stored names are padded with blanks to 12 characters; REG and COM in the text still match
  // them, and argset gives their places counted from 1.
  search.setnam = {"REG         ", "COM         "};
  Write("c.txt", "2 3 real coefficient SHR(REG,COM) ;\n2 3 coefficient SHR(REG,XXX) ;\n");
  ASSERT_EQ(RtOpen(22, "c.txt", RtStatus::Old, false, true), 0);
  TxHowMuch hm;
  char type = 'r';
  std::string st;
  TXHMDF(22, true, type, hm, st, &search);
  EXPECT_EQ(st, "");
  EXPECT_TRUE(hm.hmdok);
  EXPECT_EQ(hm.argset[0], 1);
  EXPECT_EQ(hm.argset[1], 2);
  // No rewind is needed: the second call goes on with the next statement of the same file.
  TXHMDF(22, true, type, hm, st, &search);
  EXPECT_FALSE(hm.hmdok);
  EXPECT_TRUE(Shown("Unknown set name 'XXX'.")) << out_.str();
  EXPECT_TRUE(Shown(" for coefficient information"));
  TxSetSearch none;
  Write("d.txt", "2 coefficient SHR(REG) ;\n");
  RtClose(22, false);
  ASSERT_EQ(RtOpen(22, "d.txt", RtStatus::Old, false, true), 0);
  // With a search that holds no sets the statement is still good, but the coefficient is dropped:
  // coeffd is false and a message says why.
  TXHMDF(22, true, type, hm, st, &none);
  EXPECT_TRUE(hm.hmdok);
  EXPECT_FALSE(hm.coeffd);
  EXPECT_TRUE(Shown(" No sets defined for coefficients."));
}

TEST_F(TxhmdfTest, BatchModeEndsWithAnErrorStatus) {
  ZKSREC(false);
  TxHowMuch hm;
  EXPECT_EQ(Read("2 bad ;\n", hm), "E-Unexpected input in non-recovery mode");
  EXPECT_TRUE(Shown("(ERROR RETURN FROM ROUTINE: TXHMDF)"));
  std::string st;
  char t = 'r';
  // Unit 0 is refused by its number, so no file has to be open for this call.
  TXHMDF(0, true, t, hm, st);
  EXPECT_EQ(st, "E-Unexpected ACTUN");
}

}  // namespace

}  // namespace KX_TEST_FILE
