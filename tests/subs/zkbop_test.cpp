/*
 * Checks the options menu with its help pages, and the small services beside it: settings for
 * deleting files and for duplicate headers, exit codes, work arrays, environment values and child
 * processes. Several routines keep their settings between calls and choose what to do from an
 * action word, so a value must be stored before it is queried or acted on. Messages come back in a
 * status string, which the tests clear after an expected error.
 */
#include "subs/zkbop.h"

#include "subs/zkans.h"
#include "subs/zkinc.h"
#include "subs/zkjobs.h"
#include "subs/zkstop.h"
#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

using Ls = std::vector<std::string>;

class ZkbopTest : public ZkFixture {};

TEST_F(ZkbopTest, OptionCodes) {
  for (const char* c : {"bat", "bpr", "sti", "sif", "log", "asi", "rpt", "klg", "whs", "esh", "dro", "dre"})
    EXPECT_TRUE(ZKBOP(c)) << c;
  // A code must match exactly in lower case and be three letters long; a prefix or a longer word
  // does not count.
  for (const char* c : {"BAT", "ba", "batc", "xyz"}) EXPECT_FALSE(ZKBOP(c)) << c;
}

TEST_F(ZkbopTest, MenuLines) {
  std::string st;
  // The menu is drawn by two calls, "top" and then "bot", with the same settings. The two true
  // flags and the 'a' give the three arrows, on BAT, LOG and ASI.
  ZKDBOP("KALDREX", "top", true, false, 'a', false, true, st);
  ZKDBOP(" ", "bot", true, false, 'a', false, true, st);
  EXPECT_EQ(st, "");
  Ls h;
  for (auto& l : Handed()) h.push_back(ZkTrim(l));
  Ls expected = {"",
                 "",
                 " " + std::string(60, '+'),
                 "",
                 "",
                 std::string(19, ' ') + "KALDREX OPTIONS",
                 std::string(13, ' ') + " ( --> indicates those in effect )",
                 "",
                 "  --> BAT Run in batch              STI Take inputs from a Stored-input file",
                 "      BPR Brief prompts             SIF Store inputs on a file",
                 "  --> LOG Output to log file    --> ASI Add to incomplete Stored-input file",
                 "",
                 " Select an option   :  <opt>      Deselect an option      : -<opt>",
                 " Help for an option : ?<opt>      Help on all options     : ??",
                 " Redisplay options  : /           Finish option selection : Carriage return",
                 ""};
  EXPECT_EQ(h, expected);
  ZKDBOP("X", "mid", false, false, 'n', false, false, st);
  EXPECT_EQ(st, "E-Unexpected PART");
}

TEST_F(ZkbopTest, HelpPageHeaderAndLineWriter) {
  std::vector<std::string> lines(24);
  std::string st;
  ZKBHM("ZSH", "Set shocks to zero", 79, lines, st);
  EXPECT_EQ(lines[0], std::string(79, ' '));
  // One blank, 14 signs and the 25 characters of code and title make 40, so 39 blanks fill the
  // line to 79.
  EXPECT_EQ(lines[1], " " + std::string(14, '=') + " ZSH  Set shocks to zero " + std::string(79 - 40, ' '));
  EXPECT_EQ(lines[1].size(), 79u);
  // With 14 signs a 60-character title would need 82 columns, so the rule shrinks to four signs
  // and the heading takes 72.
  ZKBHM("ZSH", std::string(60, 't'), 79, lines, st);
  EXPECT_EQ(lines[1].substr(0, 10), " ==== ZSH ");
  EXPECT_EQ(lines[1].size(), 79u);
  // The two last arguments are checked in turn: a negative second one stops at 110, a zero first
  // one at 120, and 20 with 6 at 130 because together they run past the 24 lines.
  ZKTOAC('t', 0, 24, lines, 1, -1, st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 110");
  st.clear();
  ZKTOAC('t', 0, 24, lines, 0, 1, st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 120");
  st.clear();
  ZKTOAC('t', 0, 24, lines, 20, 6, st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 130");
}

TEST_F(ZkbopTest, HelpOnAllPagesPausesExceptAfterAsi) {
  // BAT, BPR, LOG, STI, SIF pause; ASI runs on into WHS; WHS pauses once more.
  Input("\n\n\n\n\n\n");
  std::string st;
  ZKHOP("?", st);
  EXPECT_EQ(st, "");
  int pauses = 0, pages = 0;
  for (auto& l : Handed()) {
    if (l.find("Enter <Carriage Return> to continue HELP information") != std::string::npos) ++pauses;
    // Searching backwards from position 0 tests for a prefix, so a page is counted by its heading
    // rule.
    if (l.rfind(" " + std::string(14, '=') + " ", 0) == 0) ++pages;
  }
  EXPECT_EQ(pages, 7);
  EXPECT_EQ(pauses, 6);
  EXPECT_EQ(ZkTrim(Handed()[Handed().size() - 2]), " End of help - Returned to main menu");
  ClearOut();
  // An option without a page of its own still gets the closing lines.
  ZKHOP("rpt", st);
  Ls h;
  for (auto& l : Handed()) h.push_back(ZkTrim(l));
  EXPECT_EQ(h, (Ls{"", " End of help - Returned to main menu", ""}));
  std::string code;
  ClearOut();
  // This form hands back the first three letters as the option code.
  ZKHOP("batch", 3, code, st);
  EXPECT_EQ(code, "bat");
}

TEST_F(ZkbopTest, DeleteFilesAndDuplicateHeaders) {
  std::string st, name = "x";
  bool flag = true;
  int unit = 57;
  std::string n = "file.txt";
  // The first letter stores (s) or queries (?), the second picks one of two separate settings, o
  // or e.
  ZKDFRO("so", flag, unit, n, st);
  bool q = false;
  int u = 0;
  ZKDFRO("?o", q, u, name, st);
  EXPECT_TRUE(q);
  EXPECT_EQ(u, 57);
  EXPECT_EQ(name, "file.txt");
  flag = false;
  ZKDFRO("se", flag, unit, n, st);
  ZKDFRO("?e", q, u, name, st);
  EXPECT_FALSE(q);
  // Storing a false flag drops the unit and name given with it: the query returns -1000 and an
  // empty name, not 57 and file.txt.
  EXPECT_EQ(u, -1000);
  EXPECT_EQ(name, "");
  ZKDFRO("zz", q, u, name, st);
  EXPECT_EQ(st, "E-Unexpected ACTION zz");
  st.clear();
  char pol = 'w', occ = 'n';
  // Under policy 'w' a duplicate passes without a message in st, and the warning comes when "m"
  // asks for it. Under 'k' the duplicate itself is an error.
  ZKDPHS("s", pol, occ, 0, st);
  occ = 'y';
  ZKDPHS("o", pol, occ, 0, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(pol, 'w');
  ZKDPHS("m", pol, occ, 0, st);
  EXPECT_EQ(st, "W-Have been duplicate headers");
  EXPECT_TRUE(Handed().size() >= 3);
  st.clear();
  pol = 'k';
  occ = 'n';
  ZKDPHS("s", pol, occ, 0, st);
  occ = 'y';
  ZKDPHS("o", pol, occ, 0, st);
  EXPECT_EQ(st, "E-Duplicate headers");
  st.clear();
  pol = 'q';
  ZKDPHS("s", pol, occ, 0, st);
  EXPECT_EQ(st, "E-Unexpected DUPFAT value to set");
  // After the refused 'q' this entry reads 'd', neither the new value nor the earlier 'k'.
  EXPECT_EQ(ZKRCON()[15], 'd');
}

// A true second argument gives 4 whatever the status says. Otherwise "E2-" gives 2, other errors
// 1, and warnings or an empty status 0.
TEST_F(ZkbopTest, ExitCodes) {
  EXPECT_EQ(ZkExitCode("", false), 0);
  EXPECT_EQ(ZkExitCode("W-x", false), 0);
  EXPECT_EQ(ZkExitCode("E-x", false), 1);
  EXPECT_EQ(ZkExitCode("E--END OF FILE DURING READ", false), 1);
  EXPECT_EQ(ZkExitCode("E2-x", false), 2);
  EXPECT_EQ(ZkExitCode("", true), 4);
  EXPECT_EQ(ZkExitCode("E2-x", true), 4);
}

TEST_F(ZkbopTest, WorkArraysAndSystemServices) {
  std::string st;
  ZKAIW(0, st);
  EXPECT_EQ(st, "");
  // An array of size zero counts as allocated, which differs from having none, as after ZKDIW.
  EXPECT_TRUE(ZKIWK()->empty());
  ZKDIW(st);
  EXPECT_FALSE(ZKIWK().has_value());
  ZKARW(3, st);
  // Allocating again without freeing first is reported as insufficient memory.
  ZKARW(3, st);
  EXPECT_EQ(st, "E-Insufficient memory");
  st.clear();
  ZKDRW(st);
  ZKALCM("d", 0, 0, st);
  EXPECT_EQ(st, "E-Deallocation error");
  st.clear();
  // A negative size gives an empty array, not an error.
  ZKALCM("p", 2, -1, st);
  EXPECT_EQ(ZKCM().a1->size(), 2u);
  EXPECT_EQ(ZKCM().c->size(), 0u);
  ZKALCM("d", 0, 0, st);
  EXPECT_EQ(st, "");
  setenv("ZK_EMPTY_TEST", "", 1);
  std::string v;
  int len = 0;
  bool ok = false;
  ZKGETENVWIN32("ZK_EMPTY_TEST", v, len, ok);
  // An empty variable comes back as one blank of length 1.
  EXPECT_EQ(v, " ");
  EXPECT_EQ(len, 1);
  EXPECT_TRUE(ok);
  ZKGETENV("ZK_SURELY_UNSET_VARIABLE", v, len, 20, st);
  EXPECT_EQ(len, 1);
  setenv("ZK_LONG_TEST", "abcdefghij", 1);
  ZKGETENV("ZK_LONG_TEST", v, len, 6, st);
  EXPECT_EQ(v, "abcd");
  int platform = 0, major = 0, minor = 0, build = 0;
  ZKOSVERSION(platform, major, minor, build, ok);
  EXPECT_TRUE(ok);
  EXPECT_GE(major, 2);
  std::string dir;
  ZKGETCURRENTDIRECTORY(dir, ok);
  EXPECT_EQ(dir, std::string(dir_));
  bool ok2 = true;
  ZKGETPROGRAMPATHNAME(dir, ok, ok2);
  EXPECT_TRUE(ok);
  // ok2 starts as true, so the false must have been written by the call.
  EXPECT_FALSE(ok2);
  EXPECT_GE(GETNUMLOGICALPROC(), 1);
  // A program started in the current folder, waited for with sleeps between polls.
  EXPECT_EQ(WINEXECWAIT("sh -c \": > started.flg\"", " ", 0), 0);
  EXPECT_TRUE(std::filesystem::exists("started.flg"));
  ZkJob job;
  bool flag = false;
  // The job was never started, so waiting on it gives 255 and an error at once.
  EXPECT_EQ(ZKISJOBDONE(job, 10, flag, st), 255);
  EXPECT_EQ(st, "E-Wait for job failed");
}

}  // namespace

}  // namespace KX_TEST_FILE
