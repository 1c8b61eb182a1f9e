/*
 * Checks a scrambled quotes file from end to end: writing it, loading a one-in-ten selection,
 * picking a quote, and loading and searching the full list. The lists and the clock and random
 * hooks are shared by the whole process, so the fixture frees the lists before and after a test
 * and sets the hooks back to null afterwards. With both hooks replaced, the line that gets picked
 * can be worked out exactly.
 */
#include "hardata/quots.h"

#include <gtest/gtest.h>

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;

// mktime takes these fields as local time, and tm_isdst of -1 lets it work out daylight saving, so
// converting the result back to local time gives the same minute and second.
std::time_t At(int minute, int second) {
  std::tm tm{};
  tm.tm_year = 109;
  tm.tm_mon = 2;
  tm.tm_mday = 3;
  tm.tm_hour = 10;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

class QuotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    std::string err;
    FreeQuotes(err);
    FreeAllQuotes(err);
  }
  void TearDown() override {
    SetQuoteClock(nullptr);
    SetQuoteRandom(nullptr);
    std::string err;
    FreeQuotes(err);
    FreeAllQuotes(err);
  }
  std::string File(int lines, const std::string& stem = "quote ") {
    std::vector<std::string> q;
    for (int i = 1; i <= lines; ++i) q.push_back(stem + std::to_string(i));
    std::string err;
    const std::string f = dir_.File("quots.mix");
    EXPECT_TRUE(WriteQuoteFile(f, q, err)) << err;
    return f;
  }
  TempFolder dir_{"quots"};
};

TEST_F(QuotesTest, ScramblingIsItsOwnInverseAndLeavesTheMarkersAlone) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(ScrambleQuote(ScrambleQuote(all)), all);
  EXPECT_NE(ScrambleQuote("Adam Smith"), "Adam Smith");
  EXPECT_EQ(ScrambleQuote("~|}"), "~|}");
  EXPECT_EQ(UnscrambleQuote(ScrambleQuote("one~~two||three")), "one\r\ntwo\r\nthree");
  // The file holds no readable text.
  File(1, "Prices clear markets");
  EXPECT_EQ(testutil::ReadAll(dir_.File("quots.mix")).find("Prices"), std::string::npos);
}

// A line is kept when its number ends in the same digit as the clock's second: 43 ends in 3, so 25
// lines give 3, 13 and 23.
TEST_F(QuotesTest, SelectionSamplesOneTenthByTheClockSecond) {
  const std::string f = File(25);
  SetQuoteClock([] { return At(0, 43); });
  std::string err;
  ASSERT_TRUE(LoadQuotes(f, err)) << err;
  ASSERT_EQ(SelectedQuotes().size(), 3u);
  EXPECT_EQ(UnscrambleQuote(SelectedQuotes()[0]), "quote 3");
  EXPECT_EQ(UnscrambleQuote(SelectedQuotes()[2]), "quote 23");

  // Second 0 keeps lines 10, 20, ... and never more than 600.
  SetQuoteClock([] { return At(0, 30); });
  ASSERT_TRUE(LoadQuotes(File(7000), err));
  EXPECT_EQ(SelectedQuotes().size(), 600u);
  EXPECT_EQ(UnscrambleQuote(SelectedQuotes().back()), "quote 6000");

  EXPECT_FALSE(LoadQuotes(dir_.File("none.mix"), err));
  EXPECT_EQ(err, "Cannot open file " + dir_.File("none.mix") + ": No such file or directory[TxtOpen][LoadQuotes]");
}

TEST_F(QuotesTest, PickUsesClockAndRandomOverTheSelectionElseTheBuiltInList) {
  SetQuoteRandom([](int) { return 0; });
  std::string q;
  PickQuote(q);
  std::string first = BuiltInQuotes()[0];
  // The built-in entry is plain text with markers, so its first "~~" is turned into the line break
  // that PickQuote returns.
  first.replace(first.find("~~"), 2, "\r\n");
  EXPECT_EQ(q, first);

  std::string err;
  SetQuoteClock([] { return At(0, 1); });
  ASSERT_TRUE(LoadQuotes(File(70), err));  // lines 1, 11, ..., 61
  ASSERT_EQ(SelectedQuotes().size(), 7u);
  SetQuoteRandom([](int n) { return n == 100 ? 5 : 0; });
  SetQuoteClock([] { return At(2, 3); });
  PickQuote(q);
  EXPECT_EQ(q, "quote " + std::to_string(10 * (((5 + 2) * 60 + 3) % 7) + 1));

  // An empty line falls back to the built-in list.
  std::vector<std::string> blank(20, "");
  ASSERT_TRUE(WriteQuoteFile(dir_.File("blank.mix"), blank, err));
  SetQuoteClock([] { return At(0, 5); });
  ASSERT_TRUE(LoadQuotes(dir_.File("blank.mix"), err));
  ASSERT_EQ(SelectedQuotes().size(), 2u);
  PickQuote(q);
  EXPECT_EQ(q, first);
}

TEST_F(QuotesTest, SearchListIsUnscrambledAndCut) {
  std::string err;
  ASSERT_TRUE(WriteQuoteFile(dir_.File("quots.mix"), {std::string(300, 'a'), "x||y"}, err));
  ASSERT_TRUE(LoadAllQuotes(dir_.File("quots.mix"), err));
  ASSERT_EQ(SearchQuotes().size(), 2u);
  EXPECT_EQ(SearchQuotes()[0].size(), 255u);
  EXPECT_EQ(SearchQuotes()[1], "x\r\ny");
  EXPECT_FALSE(LoadAllQuotes(dir_.File("none.mix"), err));
  EXPECT_EQ(err.substr(err.size() - 15), "[LoadAllQuotes]");
}

TEST_F(QuotesTest, SearchMatchesIgnoringCaseAndStopsAtFifty) {
  std::vector<std::string> list;
  for (int i = 0; i < 70; ++i) list.push_back("The Economy number " + std::to_string(i));
  // The literal is split after \xC9 because the following C is a hex digit and would join the
  // escape. Searching for the lower-case form shows that folding covers accented Latin-1 letters
  // too.
  list.push_back("\xC9" "COLE d'\xE9" "t\xE9");  // Latin-1 bytes
  struct Case {
    std::string text, shown, summary;
    std::size_t matches;
  } cases[] = {
      {"  ECONOMY ", "economy", "50  matches found", 50},
      {"number 69", "number 69", "1 match found", 1},
      {"\xE9" "cole", "\xE9" "cole", "1 match found", 1},
      {"zebra", "zebra", "No match found", 0},
      {"   ", "", "", 0},
  };
  for (const Case& c : cases) {
    const QuoteSearchResult r = SearchQuoteList(list, c.text);
    EXPECT_EQ(r.Text, c.shown);
    EXPECT_EQ(r.Summary, c.summary) << c.text;
    EXPECT_EQ(r.Matches.size(), c.matches) << c.text;
  }
  EXPECT_EQ(SearchQuoteList(list, "economy").Matches.back(), "The Economy number 49");
}

}  // namespace

}  // namespace KX_TEST_FILE
