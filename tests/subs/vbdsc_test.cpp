/*
 * Checks how the description of a run is put together: typed lines up to an end marker, then a
 * bracketed line for the solution method, then the command file's name when one is in use. VBDSC
 * runs the whole dialogue and leaves its result in the shared record that ZKVBDS returns. VBDSCE
 * adds just the closing lines to the caller's array, starting after the used count and advancing
 * it.
 */
#include "subs/vbdsc.h"

#include <gtest/gtest.h>

#include "subs/zkrcon.h"
#include "subs/zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class VbdscTest : public test::ZkFixture {
 protected:
  void SetUp() override {
    ZkFixture::SetUp();
    // The first test leaves this switch on and CommandFileLines leaves the other one on, so both
    // are turned off before each test.
    ZKSFPR(false);
    ZKSCMF(false);
  }
  static std::string Line(std::string_view s) { return ZkPad(s, 79); }
};

// The marker must be the whole line but may be in any case: "**END more" is kept as text, "**End"
// stops the input. Two typed lines and the method line make three.
TEST_F(VbdscTest, LinesUntilEndMarkerThenTheMethodLine) {
  Input("line one\n**END more\n**End\nnot read\n");
  std::string st;
  const int steps[] = {1};
  VBDSC("unknown", 1, steps, 1, false, st);
  ASSERT_EQ(st, "");
  const ZkDescription& d = ZKVBDS();
  EXPECT_EQ(d.numdes, 3);
  EXPECT_EQ(d.inUse, 3);
  EXPECT_EQ(d.lines[0], Line("line one"));
  EXPECT_EQ(d.lines[1], Line("**END more"));
  EXPECT_EQ(d.lines[2], Line("[Solution method is unknown. Steps = 1.]"));
  bool prompt = false;
  for (const auto& l : Handed()) prompt = prompt || l == " (Type '**end' to end it.)";
  EXPECT_TRUE(prompt) << out_.str();

  Input("**end\n");
  VBDSC("johansen", 0, {}, 1, false, st);
  EXPECT_EQ(ZKVBDS().numdes, 1);
  EXPECT_EQ(ZKVBDS().lines[0], Line("[Solution method is johansen.]"));

  // With the switch on, the longer prompt appears, and input that ends before a marker gives an
  // error.
  ZKSFPR(true);
  Input("");
  VBDSC("unknown", 1, steps, 1, false, st);
  EXPECT_TRUE(ZkIsErr(st));
  EXPECT_NE(out_.str().find("Each line can have at most 79 characters."), std::string::npos);
}

// The johansen method, in any case, shows neither steps nor subintervals. For the others, a single
// subinterval goes unmentioned, and automatic accuracy takes the place of the subinterval count.
TEST_F(VbdscTest, MethodLines) {
  struct Case {
    const char* method;
    std::vector<int> steps;
    int subint;
    bool autoAcc;
    const char* line;
  } cases[] = {
      {"Gragg", {2, 4, 6}, 1, false, "[Solution method is Gragg. Steps = 2,4,6.]"},
      {"euler", {3}, 4, false, "[Solution method is euler. Steps = 3. 4 subintervals.]"},
      {"JOHANSEN", {3}, 4, false, "[Solution method is JOHANSEN.]"},
      {"midpoint", {}, 1, false, "[Solution method is midpoint. Steps = "},
      {"euler", {2, 4}, 3, true, "[Solution method is euler. Steps = 2,4. Automatic accuracy.]"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines(1, Line(""));
    int used = 0;
    std::string st;
    VBDSCE(1, used, lines, 79, c.method, static_cast<int>(c.steps.size()), c.steps, c.subint,
           c.autoAcc, st);
    EXPECT_EQ(st, "");
    EXPECT_EQ(used, 1);
    EXPECT_EQ(lines[0], Line(c.line));
  }
  std::vector<std::string> lines(1, Line("full"));
  int used = 1;
  std::string st;
  // The negative step is refused only when the line is actually built, so the full array comes
  // first and succeeds.
  const int neg[] = {-2};
  VBDSCE(1, used, lines, 79, "euler", 1, neg, 1, false, st);
  EXPECT_EQ(used, 1);  // a full array takes no method line
  EXPECT_EQ(st, "");
  used = 0;
  VBDSCE(1, used, lines, 79, "euler", 1, neg, 1, false, st);
  EXPECT_EQ(st, "E-Negative integer not allowed here");
}

TEST_F(VbdscTest, CommandFileLines) {
  ZKSCMF(true);
  // "[CMF file: " has 11 characters, so a 68-character name fills the line to exactly 79 and the
  // closing bracket needs a line of its own.
  const std::string name(68, 'n');
  ZKRUN().cml.cmfName = name;
  std::vector<std::string> lines(4, Line(""));
  int used = 0;
  std::string st;
  VBDSCE(4, used, lines, 79, "johansen", 0, {}, 1, false, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(used, 3);
  EXPECT_EQ(lines[1], "[CMF file: " + name);
  EXPECT_EQ(lines[2], Line(" ]"));
  // A short name closes on its own line; a full array takes nothing.
  ZKRUN().cml.cmfName = "sim.cmf";
  used = 2;
  VBDSCE(4, used, lines, 79, "johansen", 0, {}, 1, false, st);
  EXPECT_EQ(used, 4);
  EXPECT_EQ(lines[2], Line("[Solution method is johansen.]"));
  EXPECT_EQ(lines[3], Line("[CMF file: sim.cmf]"));
  VBDSCE(4, used, lines, 79, "johansen", 0, {}, 1, false, st);
  EXPECT_EQ(used, 4);
  // The name does not fit beside the method line: no command-file lines.
  ZKRUN().cml.cmfName = name;
  used = 2;
  VBDSCE(4, used, lines, 79, "johansen", 0, {}, 1, false, st);
  // The method line takes the third of four places; the long name needs two more, so it is left
  // out whole.
  EXPECT_EQ(used, 3);
}

}  // namespace

}  // namespace KX_TEST_FILE
