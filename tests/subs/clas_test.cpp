/*
 * Checks the parser that reads a bracketed argument list of set names and quoted element names.
 * The table compares the parsed arguments, the flags and the position of the closing bracket, and
 * looks in the output for the messages and the "?" marker under the faulty column. A last test
 * splits one list over two calls that share the same ZkArgList.
 */
#include "subs/clas.h"

#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class ClasTest : public ZkFixture {
 protected:
  // Names are padded to 12 characters. Set numbers count from 1 in this order, so COM is 1, REG 2
  // and IND 3.
  std::vector<std::string> sets_ = {"COM         ", "REG         ", "IND         "};
  bool Shows(const std::string& text) const {
    for (auto& l : Handed())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // Column of the "?" of the last marker line, 0 when none.
  int MarkerCol() const {
    // A marker line holds just blanks and tabs before its closing "?", so its length is the
    // column, counted from 1. Later markers overwrite earlier ones: "(XYZ)" expects 5, the closing
    // bracket, although the unknown name begins at 2.
    int col = 0;
    for (auto& l : Handed())
      if (!l.empty() && l.back() == '?' && l.find_first_not_of(" \t?") == std::string::npos)
        col = static_cast<int>(l.size());
    return col;
  }
};

// argset holds a set number, 0 for a plain element, or the negated set number for an element tied
// to a set, so "food":COM gives -1. lineok reports whether the line could be read to the end and
// allok whether no argument was refused; "()" fails the first and passes the second.
struct Case {
  const char* line;
  bool elok, colon;
  int maxarg;
  int narg;
  std::vector<int> argset;
  std::vector<std::string> argel;  // trimmed
  int lineok, allok, fndend, endpos;
  std::vector<std::string> messages;
  int markerCol;
};

TEST_F(ClasTest, TableOfLists) {
  const Case cases[] = {
      {"(REG)", false, false, 7, 1, {2}, {""}, 1, 1, 1, 5, {}, 0},
      {"(reg)", false, false, 7, 1, {2}, {""}, 1, 1, 1, 5, {}, 0},
      {"( REG , COM ) tail", false, false, 7, 2, {2, 1}, {"", ""}, 1, 1, 1, 13, {}, 0},
      {"(\"food\",REG)", true, false, 7, 2, {0, 2}, {"food", ""}, 1, 1, 1, 12, {}, 0},
      {"(\"food\",REG)", false, false, 7, 0, {}, {}, 0, 0, 0, 0,
       {"Element names not allowed here", "Expecting a set name"}, 8},
      {"(\"my food\",REG)", true, false, 7, 0, {}, {}, 0, 0, 0, 0,
       {"Element name must begin and end with \" and contain no spaces."}, 2},
      {"(\"abcdefghijkl\")", true, false, 7, 1, {0}, {"abcdefghijkl"}, 1, 1, 1, 16, {}, 0},
      {"(\"abcdefghijklm\")", true, false, 7, 0, {}, {}, 0, 0, 0, 0,
       {"Element names are restricted to 12 characters.", "Expecting a set name"}, 17},
      {"(COM,REG,IND)", false, false, 2, 3, {}, {}, 0, 0, 0, 0,
       {"Too many arguments. At most 2 are allowed.", "Expecting a set name"}, 13},
      {"(XYZ)", false, false, 7, 0, {}, {}, 0, 0, 0, 0,
       {"Unknown set name 'XYZ'.", "Expecting a set name"}, 5},
      {"()", false, false, 7, 0, {}, {}, 0, 1, 0, 0, {"Expecting a set name"}, 2},
      {"(,REG)", false, false, 7, 0, {}, {}, 0, 1, 0, 0, {"Expecting a set name"}, 2},
      {"REG)", false, false, 7, 0, {}, {}, 0, 1, 0, 0, {"Expecting '('."}, 1},
      {"(REG COM)", false, false, 7, 1, {2}, {""}, 0, 1, 0, 0, {"Expected ',' or ')'."}, 6},
      {"(REG", false, false, 7, 1, {2}, {""}, 0, 1, 0, 0, {"Expecting ')' to end arguments"}, 2},
      {"(REG,", true, false, 7, 1, {2}, {""}, 0, 1, 0, 0,
       {"Expecting set/element followed by ')' to end arguments"}, 5},
      {"(\"food\":COM,REG)", true, true, 7, 2, {-1, 2}, {"food", ""}, 1, 1, 1, 16, {}, 0},
      {"(\"food\",REG)", true, true, 7, 1, {0}, {"food"}, 0, 1, 0, 0, {"Expected ':' and setname."}, 8},
      // An unknown set followed by a word that is accepted leaves the line whole:
      // only the refused argument is reported (ALLOK 0, LINEOK 1).
      {"(XYZ REG)", false, false, 7, 1, {2}, {""}, 1, 0, 1, 9, {"Unknown set name 'XYZ'."}, 2},
      {"(\"food\":XYZ COM)", true, true, 7, 1, {-1}, {"food"}, 1, 0, 1, 16,
       {"Unknown set name 'XYZ'."}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ClearOut();
    ZkArgList a;
    std::string st;
    CLAS('w', c.line, sets_, 3, c.elok, c.maxarg, a, c.colon, st);
    EXPECT_EQ(st, "");
    EXPECT_EQ(a.lineok, c.lineok);
    EXPECT_EQ(a.allok, c.allok);
    EXPECT_EQ(a.fndend, c.fndend);
    // The end position has a meaning just when the closing bracket was found; the table's 0 is a
    // filler otherwise.
    if (c.fndend) {
      EXPECT_EQ(a.endpos, c.endpos);
    }
    EXPECT_EQ(a.narg, c.narg);
    // Runs over the expected entries, so a row can check narg and leave the contents open, as the
    // row with too many arguments does: narg is 3 there, with no entries listed.
    for (std::size_t i = 0; i < c.argset.size(); ++i) {
      EXPECT_EQ(a.argset[i], c.argset[i]) << i;
      EXPECT_EQ(ZkTrim(a.argel[i]), c.argel[i]) << i;
    }
    for (auto& m : c.messages) EXPECT_TRUE(Shows(m)) << m << "\n" << out_.str();
    EXPECT_EQ(MarkerCol(), c.markerCol) << out_.str();
  }
}

// Action 's' starts a list that may stay open at the end of the line, so "(REG," is accepted with
// fndend 0. Action 'c' then adds to the same ZkArgList, which must be kept between the calls: IND
// becomes the second argument.
TEST_F(ClasTest, ContinuesOverLinesAndRefusesBadAction) {
  ZkArgList a;
  std::string st;
  CLAS('s', "(REG,", sets_, 3, false, 7, a, false, st);
  EXPECT_EQ(a.lineok, 1);
  EXPECT_EQ(a.fndend, 0);
  CLAS('c', " IND)", sets_, 3, false, 7, a, false, st);
  EXPECT_EQ(a.fndend, 1);
  EXPECT_EQ(a.narg, 2);
  EXPECT_EQ(a.argset[1], 3);
  CLAS('x', "(REG)", sets_, 3, false, 7, a, false, st);
  EXPECT_EQ(st, "E-Unexpected ACTION");
}

}  // namespace

}  // namespace KX_TEST_FILE
