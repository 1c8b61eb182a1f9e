/*
 * Checks the accuracy summary's calculations and its reading from a header file. The plain tests
 * feed counts or places straight to SummarisePlaces, AccBarLengths and FindWorstSummaries. The
 * AccFile tests write a small file with text headers and read it back through
 * GetAccSummaryFromHAFile, looking at the parsed counts, the captions, and the inputs that must be
 * rejected.
 */
#include "analysis/accsum.h"

#include "../support/solfixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace KX_TEST_FILE {

namespace {

using kx::TFigureCounts;

// The expected places are ten times the mean number of figures: three results at 1 and one at 2
// give 10 * 5 / 4 = 12.5. All-zero counts have no mean and must give 0 places and face 0.
TEST(AccSum, SummarisePlacesAndBars) {
  struct Case {
    TFigureCounts counts;
    float places;
    int face;
  } cases[] = {
      {{0, 0, 0, 10, 20, 30, 40}, 50.0f, 6},
      {{0, 0, 0, 0, 0, 0, 0}, 0.0f, 0},
      {{0, 0, 0, 0, 0, 0, 5}, 60.0f, 10},
      {{1, 0, 0, 0, 0, 0, 0}, 0.0f, 0},
      {{0, 1, 0, 0, 0, 0, 0}, 10.0f, 1},
      {{0, 3, 1, 0, 0, 0, 0}, 12.5f, 1},   // 12 or 13: 1 either way
      {{0, 0, 0, 3, 1, 0, 0}, 32.5f, 3},   // halves to even: 32
      {{0, 0, 0, 1, 3, 0, 0}, 37.5f, 4},
  };
  for (const auto& c : cases) {
    // Starting from -1, which no case expects, shows up an output that was never set.
    float p = -1;
    int f = -1;
    kx::SummarisePlaces(c.counts, p, f);
    EXPECT_FLOAT_EQ(p, c.places);
    EXPECT_EQ(f, c.face) << c.places;
  }
  EXPECT_EQ(kx::AccBarLengths({0, 0, 0, 10, 20, 30, 40}),
            (std::array<std::int32_t, 7>{0, 0, 0, 92, 185, 278, 370}));
  // With no largest count to scale by, the bars must all have length 0.
  EXPECT_EQ(kx::AccBarLengths({0, 0, 0, 0, 0, 0, 0}), (std::array<std::int32_t, 7>{}));
}

// The process id in the name keeps test processes running side by side off each other's file.
// Tests within one process share the name, and TearDown removes the file after each.
struct AccFile : ::testing::Test {
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("accsum_" + std::to_string(::getpid()) + ".sl4");
  void TearDown() override { std::filesystem::remove(file); }
  void Write(const std::vector<kxtest::FixHeader>& heads) {
    kxtest::HarSpec s;
    s.Text("XXWT", {"ha"}, 2);
    for (const auto& h : heads) s.Put(h);
    std::string err;
    // A failed ASSERT here leaves only Write, not the test that called it.
    ASSERT_TRUE(s.Write(file.string(), err)) << err;
  }
  static kxtest::FixHeader Text(const std::string& name, const std::string& longName,
                                const std::vector<std::string>& lines) {
    kxtest::FixHeader h;
    h.name = name;
    h.longName = longName;
    h.texts = lines;
    // The string length has to fit the longest line.
    for (const auto& l : lines) h.strLen = std::max<std::int32_t>(h.strLen, static_cast<std::int32_t>(l.size()));
    return h;
  }
};

// The lines are out of order and unevenly spaced, so each count must land in the slot of its
// figure. Five figures appear twice, first with 5 and then with 30 results; the expected 30 shows
// that the later line replaces the earlier one and is not added to it.
TEST_F(AccFile, ReadsVariablesAndData) {
  Write({Text("ACSV", "Overall accuracy summary",
              {"Accuracy of the solution", "Below are for levels values",
               " 10 results are judged accurate to 3 figures", "  5 results are judged accurate to 5 figures",
               "  20 results are judged accurate to 4 figures", "40 results are judged accurate to 6 figures",
               " 30 results are judged accurate to 5 figures", "end"}),
         Text("ACSD", "data", {"Data", "7 results are judged accurate to  2 figures."})});
  kx::TAccSumRec rec;
  std::string err;
  ASSERT_TRUE(kx::GetAccSummaryFromHAFile(file.string(), rec, err)) << err;
  EXPECT_EQ(rec.Count, 1);
  EXPECT_EQ(rec.FigureCounts[1][0], (TFigureCounts{0, 0, 0, 10, 20, 30, 40}));
  EXPECT_FLOAT_EQ(rec.Places[1][0], 50.0f);
  EXPECT_EQ(rec.Faces[1][0], 6);
  EXPECT_TRUE(rec.OverallPresent);
  EXPECT_TRUE(rec.OverallHasData);
  EXPECT_TRUE(rec.HasData[1]);
  EXPECT_EQ(rec.FigureCounts[1][1], (TFigureCounts{0, 0, 7, 0, 0, 0, 0}));
  EXPECT_EQ(kx::AccCaption(rec, 1, 0, "via Dravik"), "via Dravik: Overall Accuracy Summary");
  EXPECT_EQ(kx::AccCaption(rec, 1, 0, ""), "Overall Accuracy Summary");
  // Without an overall summary, the caption depends on Count: a single summary is the whole
  // simulation, and one of several is named by its number.
  rec.OverallPresent = false;
  EXPECT_EQ(kx::AccCaption(rec, 1, 1, ""), "Accuracy Summary for whole simulation: data");
  rec.Count = 3;
  EXPECT_EQ(kx::AccCaption(rec, 2, 0, "p"), "p: Subinterval Number 2");
}

// In order: no summary header, no "levels values" marker line, a negative count, a figure above 6,
// a count in words, and a marker with no counts after it. Each must make the read fail.
TEST_F(AccFile, NoSummary) {
  struct Case {
    std::vector<kxtest::FixHeader> heads;
  } cases[] = {
      {{}},
      {{Text("ACSV", "x", {"no marker", "3 results are judged accurate to 2 figures"})}},
      {{Text("ACSV", "x", {"Below are for levels values", "-3 results are judged accurate to 2 figures"})}},
      {{Text("ACSV", "x", {"Below are for levels values", "3 results are judged accurate to 7 figures"})}},
      {{Text("ACSV", "x", {"Below are for levels values", "three results are judged accurate to 2 figures"})}},
      {{Text("ACSV", "x", {"Below are for levels values", "nothing"})}},
  };
  for (const auto& c : cases) {
    Write(c.heads);
    kx::TAccSumRec rec;
    std::string err;
    EXPECT_FALSE(kx::GetAccSummaryFromHAFile(file.string(), rec, err));
  }
}

TEST(AccSum, WorstSummaries) {
  kx::TAccSumRec rec;
  rec.Count = 4;
  rec.OverallPresent = true;
  rec.OverallIndex = 4;
  // Entry 0 is padding, since summaries count from 1.
  const float v[] = {0, 30, 20, 20, 5};
  const float d[] = {0, 10, 40, 10, 5};
  for (int q = 1; q <= 4; ++q) {
    rec.Places[static_cast<std::size_t>(q)][0] = v[q];
    rec.Places[static_cast<std::size_t>(q)][1] = d[q];
  }
  // With true the overall summary, number 4, is left out although its 5 is the lowest. Summaries 2
  // and 3 tie at 20 for variables, and 1 and 3 at 10 for data; the first of each pair wins. With
  // false number 4 takes part and is the worst.
  kx::FindWorstSummaries(rec, true);
  EXPECT_EQ(rec.WorstVar, 2);
  EXPECT_EQ(rec.WorstData, 1);
  kx::FindWorstSummaries(rec, false);
  EXPECT_EQ(rec.WorstVar, 4);
}

}  // namespace

}  // namespace KX_TEST_FILE
