/*
 * Checks the history sections that TEdPersistent keeps in Lines: a bracketed header, one entry per
 * line, then a blank line. Both tests write through WriteHistory and read back through
 * ReadHistory; the first also compares Lines whole, so section order and separators count too.
 */
#include "editor/edpersist.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(EdPersistent, HistoriesRoundTripAndReplaceTheirSection) {
  TEdPersistent p;
  p.WriteHistory(kFindHistory, {"alpha", "", "beta"});
  p.WriteHistory(kReplaceHistory, {"one"});
  EXPECT_EQ(p.Lines, (std::vector<std::string>{"[FindHistory]", "alpha", "beta", "", "[ReplaceHistory]", "one", ""}));
  // The old section goes together with its closing blank line and the new one is appended, so
  // rewriting a history moves it behind the others.
  p.WriteHistory(kFindHistory, {"gamma"});
  EXPECT_EQ(p.Lines, (std::vector<std::string>{"[ReplaceHistory]", "one", "", "[FindHistory]", "gamma", ""}));
  EXPECT_EQ(p.ReadHistory(kFindHistory), std::vector<std::string>{"gamma"});
  EXPECT_EQ(p.ReadHistory(kReplaceHistory), std::vector<std::string>{"one"});
  p.WriteHistory(kFindHistory, {"delta"});  // the section stood after the first line
  EXPECT_EQ(p.Lines, (std::vector<std::string>{"[ReplaceHistory]", "one", "", "[FindHistory]", "delta", ""}));
  EXPECT_TRUE(p.ReadHistory("[None]").empty());
}

TEST(EdPersistent, AtMostTwentyEntriesAndNoEmptyOnes) {
  TEdPersistent p;
  std::vector<std::string> many;
  for (int i = 1; i <= 21; ++i) many.push_back("s" + std::to_string(i));
  p.WriteHistory(kFindHistory, many);
  auto h = p.ReadHistory(kFindHistory);
  ASSERT_EQ(h.size(), 20u);
  EXPECT_EQ(h.back(), "s20");
  // An empty entry within the first 20 takes a place and is not written.
  many[3].clear();
  p.WriteHistory(kFindHistory, many);
  h = p.ReadHistory(kFindHistory);
  // The cut to twenty comes before empty entries are dropped: s21 does not move up into the place
  // s4 left.
  EXPECT_EQ(h.size(), 19u);
  EXPECT_EQ(h[3], "s5");
}

}  // namespace

}  // namespace KX_TEST_FILE
