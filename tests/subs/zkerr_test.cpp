/*
 * Checks the error helpers by calling them and comparing the status string they set, the lines
 * they hand to the output and the run-control state they change. The status is passed by reference
 * from call to call and is often cleared by hand, so that one error does not leak into the next
 * check. Handed() gives the lines written since ClearOut(), which separates one call's output from
 * another's. Some tests set run-control characters directly to reach the error branches.
 */
#include "subs/zkerr.h"

#include <cfenv>

#include "subs/zkrcon.h"
#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class ZkerrTest : public ZkFixture {};
using ZkerrLs = std::vector<std::string>;

TEST_F(ZkerrTest, TraceLines) {
  // The trailing blank is kept inside the parentheses, whereas PERETM below drops trailing blanks
  // from its message.
  PERET("ZKSUF ");
  EXPECT_EQ(Handed(), ZkerrLs{"  (ERROR RETURN FROM ROUTINE: ZKSUF )"});
  ClearOut();
  PERETM("CLSEQ", "E-No file connected to unit");
  EXPECT_EQ(Handed(), (ZkerrLs{" ", "  (ERROR RETURN FROM ROUTINE: CLSEQ)", "  (E-No file connected to unit)"}));
  ClearOut();
  PERETM("X", std::string(30, 'm') + std::string(40, ' '));
  EXPECT_EQ(Handed().back(), "  (" + std::string(30, 'm') + ")");
  ClearOut();
  // 77 characters and the four put around them make 81, too many for the line, so a fixed text is
  // written in place of the message.
  PERETM("X", std::string(77, 'm'));
  EXPECT_EQ(Handed().back(), " **ERROR during internal write in PERETM.");
}

TEST_F(ZkerrTest, BannerSetsTheInternalErrorFlag) {
  EXPECT_FALSE(ZKRUN().internalError);
  ZKPGER();
  EXPECT_TRUE(ZKRUN().internalError);
  ZkerrLs h = Handed();
  // An assertion and not an expectation, because the lines are indexed up to 12 afterwards.
  ASSERT_EQ(h.size(), 14u);
  EXPECT_EQ(h[1], "  " + std::string(56, '%'));
  EXPECT_EQ(h[2], "  A fatal error has occurred while running this program.");
  EXPECT_EQ(h[12], h[1]);
}

TEST_F(ZkerrTest, ParameterCheck) {
  std::string st;
  // The first number is what is needed and the second what there is: 200 of 250 passes in silence,
  // 250 of 200 fails.
  INCPAR(200, 250, "MMLEN", st);
  EXPECT_EQ(st, "");
  EXPECT_TRUE(Lines().empty());
  INCPAR(250, 200, "MMLEN", st);
  EXPECT_EQ(st, "E-Parameter value problem");
  ZkerrLs h = Handed();
  EXPECT_EQ(h[0], " ");
  EXPECT_EQ(h[1], " (Parameter problem with 'MMLEN'.)");
  EXPECT_EQ(h[2], " (Current value is 200 but should be at least 250.)");
  EXPECT_EQ(h[h.size() - 2], "  (ERROR RETURN FROM ROUTINE: INCPAR)");
  EXPECT_TRUE(ZKRUN().internalError);
}

TEST_F(ZkerrTest, Reporters) {
  std::string st;
  ZKWERR(51, 39, st);
  EXPECT_EQ(st, "E-WRITE ERROR");
  // Index 24 is character 25, since positions in run-control messages count from 1.
  EXPECT_EQ(ZKRCON()[24], 'y');
  ZkerrLs h;
  for (auto& l : Handed()) h.push_back(ZkTrim(l));
  EXPECT_EQ(h, (ZkerrLs{"", "  ** ERROR during write to unit number 51.", "     (IOSTAT value is 39.)",
                   " Is the disk full?", ""}));
  ClearOut();
  st.clear();
  ZKEOFE(60, st);
  EXPECT_EQ(st, "E--END OF FILE DURING READ");
  st.clear();
  ZKAERR(12, st);
  EXPECT_EQ(st, "E-Insufficient memory");
  h = Handed();
  EXPECT_NE(std::find(h.begin(), h.end(), " %% Unable to allocate sufficient memory."), h.end());
  EXPECT_EQ(h.back(), " (IOSTAT value is 12.)");
}

TEST_F(ZkerrTest, ConsistencyTestsAndCodes) {
  std::string st;
  // Equal values pass and 4 against 3 fails. The digits of the code turn up in the status: "E 1
  // 130" becomes type 1, position 130.
  TSTLEI(3, 3, "E 1 110", st);
  EXPECT_EQ(st, "");
  TSTLEI(4, 3, "E 1 130", st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 130");
  st.clear();
  TSTEQI(1, 2, "E 1 110", st);
  EXPECT_EQ(st, "E--TYPE: 1  POSITION: 110");
  st.clear();
  // Strings that differ just in trailing blanks give a warning, not an error.
  TSTEQC("ab", "ab  ", "E 1 110", st);
  EXPECT_EQ(st, "W-Warning in TSTEQC");
  st.clear();
  // The count runs on through the process, so the test compares the difference and not an absolute
  // number.
  int before = 0;
  ZKWRN("hm", before);
  TSTEQI(1, 1, "W 1 110", st);  // a wrong code only warns
  int after = 0;
  ZKWRN("hm", after);
  EXPECT_EQ(after, before + 1);
  // The values are equal, yet the badly formed code still leaves "E" in the status.
  EXPECT_EQ(st, "E");
  st.clear();
  DCDEV("E", st);
  EXPECT_EQ(st, "E");
  DCDEV("E12", st);
  EXPECT_EQ(st, "E- TYPE:12");
}

TEST_F(ZkerrTest, ArithmeticFlags) {
  // The floating-point flags are sticky, so those raised by earlier code must go first.
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile float big = 3e38f;
  // 3e38 times 10 is beyond the largest float, about 3.4e38, and raises overflow.
  volatile float r = big * 10.f;
  (void)r;
  volatile float zero = 0.f;
  volatile float q = 1.f / zero;
  (void)q;
  bool problem = false;
  std::string text, st;
  ZKAPRB(true, problem, text, st);
  EXPECT_TRUE(problem);
  EXPECT_EQ(text, "arithmetic overflow, division by zero");
  // The first call also cleared the flags, so the second finds nothing and empties the text.
  ZKAPRB(true, problem, text, st);
  EXPECT_FALSE(problem);
  EXPECT_EQ(text, "");
}

TEST_F(ZkerrTest, RunControlGetters) {
  std::string st;
  char dest = 'x';
  int unit = 0;
  // An unknown character is reported once and replaced by 'n', so the same call then succeeds.
  ZKRCON()[18] = '?';
  ZKLOG(dest, unit, st);
  EXPECT_EQ(dest, 'n');
  EXPECT_EQ(st, "E-Unexpected LOG info in ZKRCON(19:19)");
  st.clear();
  ZKLOG(dest, unit, st);
  EXPECT_EQ(st, "");
  bool open = true;
  ZKRCON()[22] = '?';
  ZKRPT(open, unit, st);
  EXPECT_EQ(ZKRCON()[22], 'n');
  EXPECT_EQ(st, "E-Unexpected Report info in ZKRCON(23:23)");
  st.clear();
  std::string eha(3, ' ');
  ZKEHA(eha, st);
  EXPECT_EQ(st, "E-LLEHA problem");
  st.clear();
  int v = 0;
  ZKBNF1("page width   ", v, st);
  EXPECT_EQ(v, 80);
  ZKBNF1("dirsep", v, st);
  EXPECT_EQ(v, '/');
  // Trailing blanks in a key do not matter, but upper and lower case do.
  ZKBNF1("Page width", v, st);
  EXPECT_EQ(st, "E-Unexpected key");
  st.clear();
  std::string name;
  ZKSPRN("varnix", st);
  ZKPRN(name);
  // The name is put in upper case and padded to eight characters.
  EXPECT_EQ(name, "VARNIX  ");
  ZKSCLF(false, true);
  EXPECT_EQ(ZKRCON()[11], 'n');
  int count = 5;
  ZKWRN("zz", count);
  // An unknown key leaves the caller's number as it was.
  EXPECT_EQ(count, 5);
  std::string code;
  ZKSCMP(st);
  ZKCCMP(code, st);
  EXPECT_EQ(code, "IF32  ");
  char c = ' ';
  int a = 0, b = 0, n = 0;
  // Three "i" calls under 'n' make "L" report 3 there, while asking under 'u' gives 0.
  for (int i = 0; i < 3; ++i) ZKSTIL("i", 'n', c, a, b, n, st);
  ZKSTIL("L", 'n', c, a, b, n, st);
  EXPECT_EQ(n, 3);
  ZKSTIL("L", 'u', c, a, b, n, st);
  EXPECT_EQ(n, 0);
  ZKSTIL("x", 'u', c, a, b, n, st);
  EXPECT_EQ(st, "E-Unexpected ACTION=x");
}

}  // namespace

}  // namespace KX_TEST_FILE
