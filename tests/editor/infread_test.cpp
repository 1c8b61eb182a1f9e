/*
 * Builds small listing and model files in a temporary folder, feeds them to the readers declared
 * in infread.h, and checks the TVldInfoRec that comes back. ReadInfFile fills the error and
 * warning lists, ReadDeclarationTable the entities, and ReadModelTextLines and ReadModelStatements
 * the model's lines. The last two tests skip the files and pass text straight to the identifier
 * search and the gloss builder. Lines, errors, warnings and entities are counted from 1. Many
 * inputs depend on exact columns, so a blank added or removed in a literal can change the result.
 */
#include "editor/infread.h"

#include <gtest/gtest.h>

#include "foundations/msgsink.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;
using testutil::WriteAll;

// An echoed source line: the number in the first 8 characters, text from 11.
std::string Echo(int n, const std::string& text) {
  // The number must have at most 8 digits: 8 - num.size() is unsigned and would wrap to a huge
  // length. For 42 it gives six blanks, the digits, two blanks, then the text.
  std::string num = std::to_string(n);
  return std::string(8 - num.size(), ' ') + num + "  " + text + "\n";
}

// The callback holds this, so a Recorder must stay where it was built and not be copied or moved.
// msgs is declared before sink so that it exists before the first message can arrive and outlives
// the sink.
struct Recorder {
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
};

// A marker's column is its position less the 10 characters before the echoed text: 14 gives 4, and
// 11 gives 1. The third message has neither echo nor marker and gets its line, 17, from its own
// words.
TEST(ReadInfFile, LocatesErrorsByEchoMarkerAndLineNumberPhrases) {
  TempFolder dir;
  std::string inf = " VELDO listing\n" + Echo(41, "COEFFICIENT A ;") + Echo(42, "EQUATION E1 x = A + y ;") +
                    "             ?\n"  // "?" at position 14: column 4
                    " %% Semantic error: unknown name 'Y'\n"
                    "    in this statement.\n"
                    "\n" +
                    Echo(43, "FORMULA B = A") + ">         * 2 ;\n" +
                    "          ?\n"
                    " %% Syntax error: unexpected symbol\n"
                    "\n"
                    " %% Syntax error in line number 17 something\n"
                    "\n";
  WriteAll(dir.File("m.inf"), inf);
  TVldInfoRec info;
  // Starts at the opposite of the expected value, so the check below proves that the read itself
  // clears it.
  bool exitFlag = true;
  ASSERT_TRUE(ReadInfFile(dir.File("m.inf"), info, exitFlag));
  EXPECT_FALSE(exitFlag);
  ASSERT_EQ(info.ErrCount, 3);
  EXPECT_EQ(info.Error(1).Line, 42);
  EXPECT_EQ(info.Error(1).Col, 4);
  EXPECT_EQ(info.Error(1).Msg, "%% Semantic error: unknown name 'Y' in this statement.");
  EXPECT_EQ(info.Error(2).Line, 42);  // ">" continuation: the line of the message before
  EXPECT_EQ(info.Error(2).Col, 1);
  EXPECT_EQ(info.Error(3).Line, 17);
}

// An error exit counts as a successful read: the result is true and only exitFlag tells of it. The
// syntax error after the exit line must not be counted.
TEST(ReadInfFile, ErrorExitBeforeAnyMessageStopsReading) {
  TempFolder dir;
  WriteAll(dir.File("m.inf"), Echo(1, "X") + " --> Error exit from VELDO\n" + Echo(2, "y") +
                                  "          ?\n %% Syntax error here\n");
  TVldInfoRec info;
  bool exitFlag = false;
  ASSERT_TRUE(ReadInfFile(dir.File("m.inf"), info, exitFlag));
  EXPECT_TRUE(exitFlag);
  EXPECT_EQ(info.ErrCount, 0);
}

// Three ways to find a line without an echo: the "Statement starting" line before the message
// gives 12, a number far to the right on the fifth line after the coefficient message gives 33,
// and the phrase inside the message gives 7. With no marker, the first one's column is 0.
TEST(ReadInfFile, SecondPassReadsStatementLinesAndCoefficientMessages) {
  TempFolder dir;
  std::string inf = " 2 MESSAGE(S) ABOUT THE MODEL\n"
                    " Statement starting at line     12 'E_X'\n"
                    " %% Semantic problem with this statement\n"
                    "    more text\n"
                    "\n"
                    " %% Semantic error: no value given to coefficient\n"
                    " 'AB'\n"
                    " x\n x\n x\n" +
                    std::string(44, ' ') + "     33\n"
                    " %% Semantic other at line number      7 here\n";
  WriteAll(dir.File("m.inf"), inf);
  TVldInfoRec info;
  bool exitFlag = false;
  ASSERT_TRUE(ReadInfFile(dir.File("m.inf"), info, exitFlag));
  ASSERT_EQ(info.ErrCount, 3);
  EXPECT_EQ(info.Error(1).Line, 12);
  EXPECT_EQ(info.Error(1).Col, 0);
  EXPECT_EQ(info.Error(1).Msg, "%% Semantic problem with this statement more text");
  EXPECT_EQ(info.Error(2).Line, 33);
  EXPECT_EQ(info.Error(2).Msg, "%% Semantic error: no value given to coefficient 'AB'");
  EXPECT_EQ(info.Error(3).Line, 7);
}

// A line number known for a warning becomes a "~30: " prefix, and the %%WARNING mark is dropped.
// The input holds 103 warnings, three distinct ones and 100 fillers, so the last three fall to the
// cap.
TEST(ReadInfFile, WarningsArePrefixedReworedAndCapped) {
  TempFolder dir;
  std::string inf = " Statement starting at line     30 'F_ABC'\n"
                    " %%WARNING formula appears to be redundant for 'ABC'\n"
                    "\n"
                    " %%WARNING something odd at line number      9\n"
                    "\n"
                    " Statement starting at line     31 'F_Q'\n"
                    " %%WARNING nothing named here\n"
                    "\n";
  for (int i = 0; i < 100; ++i) inf += " %%WARNING filler\n\n";
  WriteAll(dir.File("m.inf"), inf);
  TVldInfoRec info;
  bool exitFlag = false;
  ASSERT_TRUE(ReadInfFile(dir.File("m.inf"), info, exitFlag));
  EXPECT_EQ(info.WarnCount, 100);
  EXPECT_EQ(info.Warnings[1], "~30: Redundant formula for ABC");
  // The warning's own line number gives the prefix here, not statement 30 above it, and the run of
  // blanks before the 9 is squeezed to one.
  EXPECT_EQ(info.Warnings[2], "~9: something odd at line number 9");
  // This text quotes no name, so the statement's name is added in brackets.
  EXPECT_EQ(info.Warnings[3], "~31: nothing named here [F_Q]");
  // Statement 31 belonged to the warning before; a filler has no line of its own and so gets no
  // prefix.
  EXPECT_EQ(info.Warnings[4], "filler");
}

TEST(ReadInfFile, TooLargeOrMissingListingFailsWithoutMessages) {
  TempFolder dir;
  std::string big;
  for (int i = 0; i < 100001; ++i) big += "x\n";
  WriteAll(dir.File("big.inf"), big);
  TVldInfoRec info;
  TErrRec old;
  old.Line = 5;
  old.Msg = "old";
  // An error record from before the read, which must still be there after the read is refused.
  AddErrRec(info, old);
  bool exitFlag = false;
  Recorder rec;
  EXPECT_FALSE(ReadInfFile(dir.File("big.inf"), info, exitFlag));
  ASSERT_FALSE(rec.msgs.empty());
  EXPECT_EQ(rec.msgs.back().text, "INF file is too large");
  EXPECT_EQ(info.ErrCount, 1);
  EXPECT_FALSE(ReadInfFile(dir.File("none.inf"), info, exitFlag));
}

// The listing is cut into lines as a text file reads them: CR LF ends, lines
// of any length, a last line without an end, and the line limit itself
// still accepted.
TEST(ReadInfFile, CrLfEndsLongLinesAndTheLastAllowedLine) {
  TempFolder dir;
  std::string inf = std::string(65535, 'z') + "\n" + std::string(150000, 'y') + "\n" +
                    Echo(42, "EQUATION E1 x = A + y ;") +
                    "             ?\n"
                    " %% Semantic error: unknown name 'Y'\n"
                    "    in this statement.\n"
                    "\n"
                    " %% Syntax error in line number 17 something";
  // The same listing with each LF turned into CR LF; both forms must give the same messages.
  std::string crlf;
  for (char c : inf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The last message has no line end or blank line after it, so the end of the file has to
  // complete it.
  for (const std::string& text : {inf, crlf}) {
    WriteAll(dir.File("m.inf"), text);
    TVldInfoRec info;
    bool exitFlag = true;
    ASSERT_TRUE(ReadInfFile(dir.File("m.inf"), info, exitFlag));
    ASSERT_EQ(info.ErrCount, 2);
    EXPECT_EQ(info.Error(1).Line, 42);
    EXPECT_EQ(info.Error(1).Col, 4);
    EXPECT_EQ(info.Error(1).Msg, "%% Semantic error: unknown name 'Y' in this statement.");
    EXPECT_EQ(info.Error(2).Line, 17);
    EXPECT_EQ(info.Error(2).Msg, "%% Syntax error in line number 17 something");
  }
  // kMaxVldLines - 1 ended lines and one unended "x" make exactly kMaxVldLines lines.
  std::string most;
  for (int i = 0; i < kMaxVldLines - 1; ++i) most += "x\n";
  WriteAll(dir.File("most.inf"), most + "x");
  TVldInfoRec info;
  bool exitFlag = false;
  Recorder rec;
  EXPECT_TRUE(ReadInfFile(dir.File("most.inf"), info, exitFlag));
  EXPECT_TRUE(rec.msgs.empty());
}

TEST(ReadInfFile, KeepsTheFirstHundredMessages) {
  TempFolder dir;
  std::string inf;
  for (int i = 1; i <= 105; ++i) inf += Echo(i, "x") + "          ?\n %% Syntax error no " + std::to_string(i) + "\n\n";
  WriteAll(dir.File("m.inf"), inf);
  TVldInfoRec info;
  bool exitFlag = false;
  ASSERT_TRUE(ReadInfFile(dir.File("m.inf"), info, exitFlag));
  EXPECT_EQ(info.ErrCount, 100);
  EXPECT_EQ(info.Error(100).Line, 100);
}

TEST(ReadDeclarationTable, ReadsFixedColumnsUntilTwoBlankLines) {
  TempFolder dir;
  // Puts the declaration at column 39, after the number, which is right-aligned in columns 10 to
  // 17.
  auto row = [](int line, const std::string& decl) {
    std::string num = std::to_string(line);
    std::string s = "         " + std::string(8 - num.size(), ' ') + num;  // columns 10-17
    s += std::string(21, ' ');                                           // 18-38
    return s + decl + "\n";
  };
  // Seven rows come before the two blank lines, and four count. The single blank line does not end
  // the table, the row without a number and the FILE row without a quoted name are passed over,
  // and 'LATE' lies beyond the end.
  std::string inf = "junk\n ++ INPUT STATEMENT TABLE\n heading\n ---------------\n" +
                    row(3, "COEFFICIENT (all,i,COM) 'a b'") + row(5, "VARIABLE 'x'") +
                    "\n" + row(7, "SET 'COM'") + "         notanumber          EQUATION 'Q'\n" +
                    row(9, "MAPPING 'MP'") + row(10, "FILE") + "\n\n" + row(12, "EQUATION 'LATE'");
  WriteAll(dir.File("m.inf"), inf);
  TVldInfoRec info;
  ASSERT_TRUE(ReadDeclarationTable(dir.File("m.inf"), info));
  ASSERT_EQ(info.EntityCount, 4);
  // The quoted 'a b' is stored without its blank and in capitals.
  EXPECT_EQ(info.Entity(1).Name, "AB");
  EXPECT_EQ(info.Entity(1).DeclKind, 2);
  EXPECT_EQ(info.Entity(1).Line, 3);
  EXPECT_EQ(info.Entity(4).Keyword, "MAPPING");
  EXPECT_STREQ(VldKindNames[static_cast<std::size_t>(info.Entity(4).DeclKind)], "???");
  EXPECT_EQ(info.KindCounts[0] + info.KindCounts[1] + info.KindCounts[2] + info.KindCounts[3], 4);
  int32_t kind = -1;
  // The result is the line of the declaration, 5 for X, and 0 when the name is not found.
  EXPECT_EQ(FindDeclaration("X", kind, info), 5);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(FindDeclaration("LATE", kind, info), 0);
}

TEST(ReadModelText, RemovesCommentsKeepsLabelsAndJoinsStatements) {
  TempFolder dir;
  WriteAll(dir.File("m.vld"),
           "Coefficient A ! a comment ! (all,i,COM) X ;\n"  // 1
           "Write A to file #say ! hello# ;\n"              // 2
           "![[! outer ![[! inner !]]! still comment\n"      // 3
           "more !]]! Set S ;\n"                            // 4
           "Formula B =\n"                                  // 5
           "\n"                                             // 6
           "  A   +\tC ;\n"                                 // 7
           "! open\n"                                       // 8
           "  close ! Variable v ;\r\n"                     // 9
           "Equation E  \xe9x\x01 = 1 ;  \n"                 // 10
           "   \n");                                         // 11
  TVldInfoRec info;
  ASSERT_TRUE(ReadModelTextLines(dir.File("m.vld"), info));
  ASSERT_EQ(info.LineCount, 11);
  EXPECT_EQ(info.LineAt(1), "Coefficient A  (all,i,COM) X ;");
  EXPECT_EQ(info.LineAt(2), "Write A to file #say ! hello# ;");
  EXPECT_EQ(info.LineAt(3), "");
  EXPECT_EQ(info.LineAt(4), " Set S ;");
  EXPECT_EQ(info.LineAt(9), " Variable v ;");
  ASSERT_TRUE(ReadModelStatements(dir.File("m.vld"), info));
  EXPECT_EQ(info.LineAt(1), "Coefficient A (all,i,COM) X ;");
  EXPECT_EQ(info.LineAt(5), "Formula B = A + C ;");
  EXPECT_EQ(info.LineAt(6), "");
  EXPECT_EQ(info.LineAt(7), "");
  EXPECT_EQ(info.LineAt(4), "Set S ;");
  EXPECT_EQ(info.LineAt(9), "Variable v ;");
  // Letters outside printable ASCII become blanks, and blanks are squeezed.
  EXPECT_EQ(info.LineAt(10), "Equation E x = 1 ;");
  EXPECT_EQ(info.LineAt(11), "");
}

TEST(Identifiers, WholeWordsOutsideLabelsAndQuotes) {
  std::vector<std::string> ids;
  IdentifiersOf("Formula x_1 = a@b + #label y# \"q z\" + X_1 + c2 ;", ids);
  // Names come back in capitals, in order of first use, and X_1 is listed once though it occurs in
  // both cases.
  EXPECT_EQ(ids, (std::vector<std::string>{"FORMULA", "X_1", "A@B", "C2"}));
  bool left = false;
  EXPECT_TRUE(MentionsIdentifier("X", "FORMULA X = Y ;", left));
  EXPECT_TRUE(left);
  EXPECT_TRUE(MentionsIdentifier("Y", "FORMULA X = Y ;", left));
  EXPECT_FALSE(left);
  EXPECT_FALSE(MentionsIdentifier("X", "FORMULA XX = #X# ;", left));
  // With no "=" in the statement there is no left side, so left must be false even though X is
  // found.
  EXPECT_TRUE(MentionsIdentifier("X", "UPDATE X ;", left));
  EXPECT_FALSE(left);
}

TEST(BuildGlossListing, BreaksLongStatementsAndMarksLeftSide) {
  TVldInfoRec info;
  // The first element fills the unused slot 0; LineCount leaves it out, so statement 1 is
  // Lines[1].
  info.Lines = {"", "Formula X = Y + Z ;", "", "Equation E Y = aaaa bbbb cccc dddd eeee X ;"};
  info.LineCount = 3;
  std::string out;
  int32_t lines = 0;
  BuildGlossListing("X", "", 1, out, lines, 28, info);
  EXPECT_EQ(out,
            "\n ~1: Formula X = Y + Z ;"
            "\n~3: Equation E Y = aaaa"
            "\n          bbbb cccc dddd"
            "\n          eeee X ;");
  EXPECT_EQ(lines, 4);
}

}  // namespace

}  // namespace KX_TEST_FILE
