/*
 * Checks the inspector's list building without a window. Each inspector test fills a fresh record
 * from InspectorFixture, asks for sets, variables or coefficients, and compares the formatted
 * text. The last test checks the line ends of the copied text on plain lists.
 */
#include "frontend/setsinfo.h"

#include <gtest/gtest.h>

#include "frontend/setsinfo_fixture.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Applies a formatter to each item in the order given, so a comparison covers both the text and
// the sorting.
std::vector<std::string> Texts(const std::vector<TInspItem>& items,
                               std::string (*f)(const TInspItem&)) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(f(i));
  return out;
}

TEST(Inspector, SetsSortedWithMembersSubsetsAndSupersets) {
  SolInfoRec r;
  testutil::InspectorFixture(r);
  const auto sets = InspectorSets(r);
  EXPECT_EQ(Texts(sets, SetItemText),
            (std::vector<std::string>{"alpha = a first set", "COM = commodities",
                                      "REG = regions", "TRAD = traded commodities"}));
  // Sorting moves REG to index 2, but it keeps its number 1, which the calls below use to look it
  // up.
  EXPECT_EQ(sets[2].Number, 1);
  EXPECT_EQ(InspectorMembers(r, 1), (std::vector<std::string>{"USA", "EU", "ROW"}));
  EXPECT_TRUE(InspectorMembers(r, 2).empty());  // element names unknown
  // The diagonal of the matrix lists a set among its own subsets and supersets.
  EXPECT_EQ(InspectorSubsets(r, 2), (std::vector<std::string>{"COM", "TRAD"}));
  EXPECT_EQ(InspectorSupersets(r, 2), (std::vector<std::string>{"COM"}));
  EXPECT_EQ(InspectorSupersets(r, 3), (std::vector<std::string>{"COM", "TRAD"}));
  // Only four sets exist, and a number beyond them gives an empty list, not a failure.
  EXPECT_TRUE(InspectorSubsets(r, 9).empty());
  r.IsSubSet.Reset();  // no subset information at all
  EXPECT_TRUE(InspectorSubsets(r, 2).empty());
}

TEST(Inspector, VariablesAndCoefficientsInThreeColumns) {
  SolInfoRec r;
  testutil::InspectorFixture(r);
  EXPECT_EQ(Texts(InspectorVariables(r), ThreeColumnText),
            (std::vector<std::string>{"Afe\tTRAD\ttechnical change", "pop\t\tpopulation",
                                      "qo\tCOM*REG\toutput"}));
  // "C00" is left out only in capitals.
  EXPECT_EQ(Texts(InspectorCoefficients(r), ThreeColumnText),
            (std::vector<std::string>{"ALPHA\tTRAD*REG\tshare", "c00low\tREG\tlisted",
                                      "VOM\tCOM*REG\tvalue of output"}));
}

TEST(Inspector, CopyTextsEndEveryLineWithCrLf) {
  EXPECT_EQ(LinesWithCrLf({"a", "b"}), "a\r\nb\r\n");
  EXPECT_EQ(SetsPageCopyText({"REG = regions"}, {"USA", "ROW"}),
            "REG = regions\r\n\r\nUSA\r\nROW\r\n");
  // The blank separating line stays even when the set has no members.
  EXPECT_EQ(SetsPageCopyText({"COM = x"}, {}), "COM = x\r\n\r\n");
}

}  // namespace

}  // namespace KX_TEST_FILE
