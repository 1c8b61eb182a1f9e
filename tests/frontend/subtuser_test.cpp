/*
 * Checks which shocked variables are offered for subtotals and how the lines describing a subtotal
 * are worded. The first test needs a solution file from the fixtures; the second works on plain
 * strings.
 */
#include "frontend/subtuser.h"

#include <gtest/gtest.h>

#include "foundations/solinfo.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(Subtotals, ShockedVariablesOncePerVariable) {
  SolInfoRec si;
  std::string err;
  ASSERT_TRUE(RequestStdSolInfo(std::string(KX_FIXTURES_DIR) + "/sli/full.sli", true, false, err, si)) << err;
  // Names match in any case and count once, so the two tax shocks give one entry. The line
  // starting with "!", the swap and the unknown name add nothing. In the result qo precedes tax,
  // unlike the statements.
  const auto list = SetUpSubtExoList(
      si, {"shock tax = 1;", "Shock TAX(\"food\") = 2;", "sho qo(\"usa\")", "= uniform 3;",
           "! shock big = 1;", "swap qo = tax;", "shock nothere = 1;"});
  std::vector<std::string> names;
  for (const auto& [n, k] : list) names.push_back(n + "=" + std::to_string(k));
  EXPECT_EQ(names, (std::vector<std::string>{"qo=1", "tax=3"}));
}

TEST(Subtotals, LineDescriptionAndClosing) {
  const TElemItem allCom{"All COM", 0}, marg{"All MARG", 0}, usa{"usa", 1};
  // Arguments are left out when each one is flagged true; a single false brings them all back,
  // with "All COM" shortened to COM.
  EXPECT_EQ(MakeSubtLine("qo", {allCom, {"All REG", 0}}, {true, true}), " qo");
  EXPECT_EQ(MakeSubtLine("qo", {marg, usa}, {false, false}), " qo(MARG,\"usa\")");
  EXPECT_EQ(MakeSubtLine("qo", {allCom, usa}, {true, false}), " qo(COM,\"usa\")");
  EXPECT_EQ(MakeSubtLine("", {}, {}), "");
  EXPECT_EQ(ProposeSubtDescription({"Subtotal", " qo", " tax"}), "  qo  tax changes");
  const std::string longLine(40, 'x');
  EXPECT_EQ(ProposeSubtDescription({"Subtotal", longLine, longLine, " qo"}),
            " " + longLine + " (etc) changes");
  EXPECT_EQ(SubtClosingLine(std::string(80, 'd')), " = " + std::string(77, 'd') + " ;");
}

}  // namespace

}  // namespace KX_TEST_FILE
