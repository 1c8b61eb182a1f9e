/*
 * Checks how ParseDravikCmdLine sorts an argument list into three positional names and the values
 * of its switches, and which combinations IsBatch accepts. Expected results are built as whole
 * structures and compared with ==, so a value landing in the wrong field fails too.
 */
#include "editor/dravcmd.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(ParseDravikCmdLine, TableOfForms) {
  struct Case {
    std::vector<std::string> args;
    TDravikCmdLine want;
  };
  auto cl = [](std::array<std::string, 3> pos, std::string text = "", std::string savehar = "",
               std::string eval = "", std::string saveas = "", std::string ndec = "") {
    TDravikCmdLine c;
    c.Positional = pos;
    c.Text = text;
    c.SaveHar = savehar;
    c.Eval = eval;
    c.SaveAs = saveas;
    c.NDec = ndec;
    // Derived from the value, so a case where -ndec stands without one must set the flag by hand,
    // as bare does below.
    c.NDecGiven = !ndec.empty();
    return c;
  };
  // Switches may precede names, and they match in lower case only: -TEXT becomes the first name. A
  // fourth name, d, is dropped while the switch after it still counts, and of two -ndec values the
  // last, 3, wins.
  const Case cases[] = {
      {{}, cl({"", "", ""})},
      {{"a.sl4", "b.slc", "c.sol"}, cl({"a.sl4", "b.slc", "c.sol"})},
      {{"a.sl4", "-eval", "x(1)", "-saveas", "o.txt", "-ndec", "4"},
       cl({"a.sl4", "", ""}, "", "", "x(1)", "o.txt", "4")},
      {{"-text", "t.txt", "a.sl4"}, cl({"", "", "a.sl4"}, "t.txt")},
      {{"a.sl4", "-text"}, cl({"a.sl4", "", ""})},
      {{"-TEXT", "t.txt"}, cl({"-TEXT", "t.txt", ""})},
      {{"a", "b", "c", "d", "-savehar", "h.har"}, cl({"a", "b", "c"}, "", "h.har")},
      {{"-ndec", "2", "-ndec", "3"}, cl({"", "", ""}, "", "", "", "", "3")},
  };
  // A switch with no value still stood there.
  TDravikCmdLine bare = cl({"a.sl4", "", ""});
  bare.NDecGiven = true;
  EXPECT_EQ(ParseDravikCmdLine({"a.sl4", "-ndec"}), bare);
  EXPECT_EQ(ParseDravikCmdLine({"a.sl4", "-ndec", ""}), bare);
  // "-ndec" consumed as another switch's value is no switch.
  EXPECT_FALSE(ParseDravikCmdLine({"a.sl4", "-eval", "-ndec"}).NDecGiven);
  for (const auto& c : cases) EXPECT_EQ(ParseDravikCmdLine(c.args), c.want) << c.args.size();
}

// The pairs are fixed: -text goes with -savehar and -eval with -saveas, so -eval with -savehar is
// no batch.
TEST(ParseDravikCmdLine, BatchForms) {
  EXPECT_TRUE(ParseDravikCmdLine({"a.sl4", "-text", "t", "-savehar", "h"}).IsBatch());
  EXPECT_TRUE(ParseDravikCmdLine({"a.sl4", "-eval", "x", "-saveas", "o"}).IsBatch());
  EXPECT_FALSE(ParseDravikCmdLine({"a.sl4", "-eval", "x", "-savehar", "h"}).IsBatch());
  EXPECT_FALSE(ParseDravikCmdLine({"a.sl4"}).IsBatch());
}

}  // namespace

}  // namespace KX_TEST_FILE
