// Accuracy summaries of a solution: how many results are accurate to 0..6
// figures, for the variables and for the data.
#pragma once

#include "hardata/harfile.h"

#include <array>
#include <cstdint>
#include <string>

namespace kx {

inline constexpr std::int32_t MaxAccSummaries = 300;
inline constexpr int AccSummaryHelpContext = 8146;

using TFigureCounts = std::array<std::int32_t, 7>;

struct TAccSumRec {
  std::int32_t Count = 0;
  bool OverallPresent = false;
  bool OverallHasData = false;
  std::int32_t OverallIndex = 0;
  std::int32_t OverallRow = 0;
  std::int32_t WorstVar = 0;
  std::int32_t WorstData = 0;
  // [summary][0 variables, 1 data]
  std::array<std::array<float, 2>, MaxAccSummaries + 1> Places{};
  std::array<std::array<std::int32_t, 2>, MaxAccSummaries + 1> Faces{};
  std::array<std::array<TFigureCounts, 2>, MaxAccSummaries + 1> FigureCounts{};
  std::array<bool, MaxAccSummaries + 1> HasVar{};
  std::array<bool, MaxAccSummaries + 1> HasData{};
};

bool GetAccSummaryFromHAFile(const std::string& solutionFile, TAccSumRec& rec, std::string& err);
// start: the 1-based string to begin with.
bool GetPlacesSumry(const THeadRec* head, std::int32_t start, float& places, std::int32_t& face,
                    TFigureCounts& counts, std::string& err);
void SummarisePlaces(const TFigureCounts& counts, float& places, std::int32_t& face);
void FindWorstSummaries(TAccSumRec& rec, bool skipOverall);
// Bar lengths in pixels: count / largest (at least 1) x 370, halves to even.
std::array<std::int32_t, 7> AccBarLengths(const TFigureCounts& counts);
// The dialog's caption; page 0 variables, 1 data.
std::string AccCaption(const TAccSumRec& rec, std::int32_t current, int page,
                       const std::string& prefix);

}  // namespace kx
