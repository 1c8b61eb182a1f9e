/*
 * Checks the statement index that ReadStatementInfo builds from the text after the "#STATEMENTS"
 * line, and the functions that work on it afterwards. Rec formats one record, Load writes records
 * to a temporary file and reads them back, and each test then inspects the resulting Loaded. The
 * index must be filled before NormaliseStatementExtents, MarkLinearisedEquations, WhichStatement
 * or BuildLineToStatementTable can use it, since they take the index together with its count.
 * Statements are numbered from 1 throughout.
 */
#include "editor/stmtindex.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "foundations/msgsink.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;
using testutil::WriteAll;

// Lays one record out in fixed columns: six digits of line, four of column, a kind padded to 2,
// two names padded to 20, then the end position, a zero and the flag. That makes 73 characters
// with the newline, well inside buf; longer names would widen the record and shift the later
// columns.
std::string Rec(int sl, int sc, const char* kind, const char* n1, const char* n2, int el, int ec,
                char flag = 'n') {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%6d%4d %-2s %-20s %-20s %6d%4d%4d %c\n", sl, sc, kind, n1, n2, el,
                ec, 0, flag);
  return buf;
}
const std::string kEnd = Rec(0, 0, "en", "", "", 0, 0);

struct Loaded {
  TStatementIndex index;
  int32_t count = -1;
  std::string err;
  bool ok = false;
};

// The temporary folder goes away on return, so whatever a test needs has to be in the Loaded by
// then. Passing another pre replaces the header line, which is how a missing header is tried.
Loaded Load(const std::string& body, const std::string& pre = "junk\n#STATEMENTS\n") {
  TempFolder dir;
  WriteAll(dir.File("m.mnc"), pre + body);
  Loaded l;
  l.ok = ReadStatementInfo(dir.File("m.mnc"), l.count, l.index, l.err);
  return l;
}

TEST(ReadStatementInfo, ReadsRecordsAndRunsThePairRules) {
  // Ten records go in and seven are counted: the one with start line -1 is skipped, the "en"
  // record ends the reading, and the one after it is never seen.
  Loaded l = Load(Rec(1, 1, "vr", "x", "", 1, 20) + Rec(1, 1, "cs", "lev_x", "", 1, 20) +
                  Rec(2, 1, "fm", "f1", "p", 2, 30) + Rec(2, 1, "eq", "e_f1", "", 2, 30, 'y') +
                  Rec(3, 1, "fm", "f2", "", 3, 9) + Rec(3, 1, "st", "S1", "", 3, 9) +
                  Rec(3, 1, "st", "S2", "", 3, 9) + Rec(-1, 1, "cs", "skipped", "", 1, 1) + kEnd +
                  Rec(9, 9, "cs", "after", "", 9, 9));
  ASSERT_TRUE(l.ok) << l.err;
  ASSERT_EQ(l.count, 7);
  // A "vr" followed by a "cs" at the same place is a linked pair. The first record's kind becomes
  // "vc" and it alone starts the statement.
  EXPECT_EQ(l.index[1].Kind, "vc");
  EXPECT_TRUE(l.index[1].Linked);
  EXPECT_TRUE(l.index[1].StatementStart);
  EXPECT_FALSE(l.index[2].StatementStart);
  // "fm" then "eq" at one place makes a formula and equation in one. The formula's second name
  // gains a "&", so "p" reads back as "&p".
  EXPECT_TRUE(l.index[3].FormulaAndEquation);
  EXPECT_EQ(l.index[3].Name2, "&p");
  EXPECT_TRUE(l.index[4].Linked);
  EXPECT_TRUE(l.index[4].PostSim);
  // The formula is carried past both sets.
  EXPECT_EQ(l.index[5].Name1, "S1");
  // The records arrived as f2, S1, S2 in slots 5 to 7 and end up as S1, S2, f2.
  EXPECT_EQ(l.index[6].Name1, "S2");
  EXPECT_EQ(l.index[7].Name1, "f2");
}

TEST(ReadStatementInfo, RepresentativeEntryOfSetGroups) {
  struct Case {
    std::vector<const char*> kinds;
    // Records sharing one position form a group, and exactly one of them carries StatementStart.
    // For st, ss, fm, st the formula is first moved behind the last set, giving st, ss, st, fm, so
    // the start is entry 4. In st, fm, rd the formula already follows the set and stays entry 2.
    int start;  // 1-based within the group
  } cases[] = {
      {{"st", "ss", "rd"}, 3},       {{"st", "ss", "fm", "st"}, 4},  // the formula moves last first {{"st", "cp", "x", "y"}, 2},
      {{"st", "fm", "eq", "rd"}, 2}, {{"st", "eq"}, 2},             {{"st", "fm", "rd"}, 2},
      {{"st", "cp"}, 1},             {{"cs", "rd"}, 1},             {{"st", "wr", "cs"}, 1},
  };
  for (const auto& c : cases) {
    std::string body;
    for (const char* k : c.kinds) body += Rec(4, 1, k, "n", "", 4, 9);
    Loaded l = Load(body + kEnd);
    ASSERT_TRUE(l.ok) << l.err;
    for (int i = 1; i <= l.count; ++i)
      EXPECT_EQ(l.index[i].StatementStart, i == c.start) << c.kinds[0] << c.kinds[1] << " " << i;
  }
}

TEST(ReadStatementInfo, Failures) {
  // The header is matched with its case, so "#statements" counts as absent.
  Loaded noHeader = Load(Rec(1, 1, "cs", "a", "", 1, 5) + kEnd, "#statements\n");
  EXPECT_FALSE(noHeader.ok);
  EXPECT_EQ(noHeader.err, "Could not find \"#STATEMENTS\" line in the MNC file.[ReadStatementInfo]");

  Loaded noEnd = Load(Rec(1, 1, "cs", "a", "", 1, 5));
  EXPECT_FALSE(noEnd.ok);
  EXPECT_EQ(noEnd.err,
            "Came to end of MNC file without finding \"end\" statement[ReadStatementInfo]");
  // The record read before the failure stays counted, so a failed read can leave a partly filled
  // index and callers must look at the result first.
  EXPECT_EQ(noEnd.count, 1);

  Loaded badFlag = Load(Rec(1, 1, "cs", "a", "b", 1, 5, 'Y') + kEnd);
  EXPECT_FALSE(badFlag.ok);
  EXPECT_EQ(badFlag.count, 1);
  EXPECT_FALSE(badFlag.index[1].PostSim);
  // The quoted record shows its numbers without their padding, while both names keep their width
  // of 20.
  EXPECT_EQ(badFlag.err,
            "Unexpected char \"Y\" in IGPOSTSIM data. Expect \"y\" or \"n\".\n"
            "This line of MNC file is:\n1 1 cs a                    b                    1 5 0 "
            "Y[ReadStatementInfo]");
}

TEST(ReadStatementInfo, TenThousandStatementsFitAndOneMoreFails) {
  std::string body;
  // Each statement gets its own line, so no pair or group rule joins records and the count equals
  // the number written.
  for (int i = 1; i <= MaxVldStatements; ++i) body += Rec(i, 1, "cs", "c", "", i, 5);
  Loaded full = Load(body + kEnd);
  EXPECT_TRUE(full.ok) << full.err;
  EXPECT_EQ(full.count, MaxVldStatements);
  std::vector<MsgRequest> msgs;
  // The sink takes the message that would otherwise be shown. It is declared after msgs, so it is
  // gone before the vector its callback writes to.
  ScopedMessageSink sink([&](const MsgRequest& r) { msgs.push_back(r); });
  Loaded over = Load(body + Rec(MaxVldStatements + 1, 1, "cs", "c", "", 1, 1) + kEnd);
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.err, "MaxVldStatements too small[ReadStatementInfo]");
  // The record past the limit is not stored: the count stays at 10000, and the failure is told
  // both in err and in one message.
  EXPECT_EQ(over.count, MaxVldStatements);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text,
            "Internal error. At present cannot process VLD files with more\nthan 10000 "
            "statements, but this VLD file has\nmore than this number of statements. Please "
            "advise the developers of this program.");
}

TEST(NormaliseStatementExtents, OwnLinesCoveredWholeSharedLinesKeepColumns) {
  Loaded l = Load(Rec(1, 3, "cs", "a", "", 2, 4) + Rec(4, 1, "cs", "b", "", 4, 10) +
                  Rec(4, 12, "cs", "c", "", 4, 20) + Rec(6, 2, "cs", "d", "", 7, 3) + kEnd);
  ASSERT_TRUE(l.ok);
  std::vector<std::string> text = {"  Coeff", "a ;", "", "Coeff b ; Coeff c ;", "", " Coeff",
                                   "d ;   "};
  NormaliseStatementExtents(text, l.count, l.index);
  EXPECT_EQ(l.index[1].StartCol, 1);
  EXPECT_EQ(l.index[1].EndCol, 4);
  EXPECT_EQ(l.index[2].StartCol, 1);
  EXPECT_EQ(l.index[2].EndCol, 10);
  EXPECT_EQ(l.index[3].StartCol, 12);
  EXPECT_EQ(l.index[3].EndCol, 20);
  EXPECT_EQ(l.index[4].StartCol, 1);
  // The end column is one past the last character: "d ;   " has 6 characters, trailing blanks
  // included, so 3 becomes 7.
  EXPECT_EQ(l.index[4].EndCol, 7);
}

TEST(MarkLinearisedEquations, MarksEquationsNamedInTheListing) {
  TempFolder dir;
  Loaded l = Load(Rec(1, 1, "eq", "E_Lev", "", 1, 5) + Rec(2, 1, "eq", "e_other", "", 2, 5) +
                  Rec(3, 1, "cs", "e_lev", "", 3, 5) + kEnd);
  // The name is compared without regard to case, so e_lev finds E_Lev. The second line has one
  // blank fewer before the "!" and marks nothing, so the spacing is significant. Record 3 has the
  // right name but is no "eq" and stays unmarked.
  WriteAll(dir.File("m.inf"), "       !  EQUATION(LINEAR) e_lev\n"
                              "      !  EQUATION(LINEAR) e_other\n");
  std::string err;
  ASSERT_TRUE(MarkLinearisedEquations(dir.File("m.inf"), l.count, l.index, err));
  EXPECT_TRUE(l.index[1].Linked);
  EXPECT_FALSE(l.index[2].Linked);
  EXPECT_FALSE(l.index[3].Linked);
}

class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    // Statements on lines 2-3, 5 (two on one line), 8 (two records).
    l = Load(Rec(2, 1, "cs", "a", "", 3, 10) + Rec(5, 1, "cs", "b", "", 5, 8) +
             Rec(5, 10, "cs", "c", "", 5, 20) + Rec(8, 1, "vc", "v", "", 8, 9) +
             Rec(8, 1, "cs", "lv", "", 8, 9) + kEnd);
    ASSERT_TRUE(l.ok);
  }
  // Filled anew for each test by SetUp; its five records are numbered in the order written there.
  Loaded l;
};

TEST_F(Search, RelationsAroundAndInsideStatements) {
  struct Case {
    int line, col, no;
    // 'i' is inside, with the end column included, as 3:10 shows. 'b' is before the statement
    // given, so the gap at 5:9 names statement 3, and 'a' is after the last one. At 8:5 two
    // records cover the place and the first, 4, is the answer.
    char rel;
  } cases[] = {{1, 5, 1, 'b'}, {2, 1, 1, 'i'}, {3, 10, 1, 'i'}, {4, 1, 2, 'b'},
               {5, 9, 3, 'b'}, {5, 15, 3, 'i'}, {8, 5, 4, 'i'}, {9, 1, 5, 'a'}};
  // Searching with and without strides has to give the same answer for each position.
  for (const auto& c : cases)
    for (bool stride : {false, true}) {
      std::string err;
      char rel = '?';
      int32_t no = 0;
      ASSERT_TRUE(WhichStatement(c.line, c.col, l.count, err, rel, no, stride, 1, l.index));
      EXPECT_EQ(no, c.no) << c.line << ":" << c.col;
      EXPECT_EQ(rel, c.rel) << c.line << ":" << c.col;
    }
  std::string err;
  char rel;
  int32_t no;
  // With no statements there is nothing to be before or after, so the call fails and sets no to
  // -1.
  TStatementIndex empty;
  EXPECT_FALSE(WhichStatement(1, 1, 0, err, rel, no, false, 1, empty));
  EXPECT_EQ(no, -1);
  EXPECT_EQ(err, "StatementNo not found[WhichStatement]");
}

TEST_F(Search, LineTableAndItsLimit) {
  TLineTable t;
  std::string err;
  ASSERT_TRUE(BuildLineToStatementTable(10, l.count, l.index, err, t));
  EXPECT_TRUE(t.LineTableUsable);
  std::vector<int32_t> want = {1, 1, 1, 1, 1, 3, 3, 3, 4, 4};
  for (int j = 1; j <= 10; ++j) EXPECT_EQ(t.Table[static_cast<std::size_t>(j)], want[static_cast<std::size_t>(j - 1)]) << j;
  // Too many lines is no error: the call returns true and clears LineTableUsable, so a caller has
  // to test the flag before using the table.
  ASSERT_TRUE(BuildLineToStatementTable(20001, l.count, l.index, err, t));
  EXPECT_FALSE(t.LineTableUsable);
}

TEST(WhichStatement, StridesOverLongIndexes) {
  std::string body;
  for (int i = 1; i <= 1000; ++i) body += Rec(2 * i, 1, "cs", "c", "", 2 * i, 9);
  Loaded l = Load(body + kEnd);
  ASSERT_TRUE(l.ok);
  std::string err;
  char rel;
  int32_t no;
  ASSERT_TRUE(WhichStatement(1501, 1, l.count, err, rel, no, true, 1, l.index));
  EXPECT_EQ(no, 751);
  EXPECT_EQ(rel, 'b');
  ASSERT_TRUE(WhichStatement(1500, 3, l.count, err, rel, no, true, 1, l.index));
  EXPECT_EQ(no, 750);
  EXPECT_EQ(rel, 'i');
}

}  // namespace

}  // namespace KX_TEST_FILE
