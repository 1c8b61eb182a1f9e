// Tax-rate shock files (rates turned into the shocks of tax powers) and the
// region list of a version's sets file.
#pragma once

#include <cstdint>
#include <string>

#include "hardata/mystrucs.h"

namespace kx {

struct THeadRec;
struct THarData;
struct TMainState;

// The regions of the current version; replaced on every version load.
struct TRegionList {
  TPStrVec RegionList;          // slots 1..NumRegions
  std::int32_t NumRegions = 0;
  std::int32_t SlackRegion = 0;  // position of the last "ROW", else NumRegions
};

// Kinds of transformation of a rate v by the shock value x.
inline constexpr int kRateCopy = 0;    // v
inline constexpr int kRatePercent = 1; // -0.01 x v        ("rate%")
inline constexpr int kRateTarget = 2;  // x + v + 0.01 x v  ("target%")

// Writes a real header ("RL" or "RE") as a text data file, every value
// transformed by kind with x and written by FormatRate. Failures append
// "[WriteTransformedRates]".
bool WriteTransformedRates(const std::string& fileName, const THeadRec* head, int kind,
                           std::string& err, float x);

// The value as a shock file shows it: "0", fixed with 12 down to 3 decimals
// (trailing zeros cut), or the 23-character scientific form.
std::string FormatRate(float value);

// The text, or "?" when it is empty.
std::string TextOrQuery(const std::string& text);

// Takes the strings of the named header out of the file (the header is left
// without them). "Can't find header \"NAME\"[FindStringVec]" when missing.
bool FindStringVec(THarData* file, const std::string& headerName, TPStrVec& vec,
                   std::string& err, std::int32_t& count);

// Reads the region list and the slack region from a sets file (header "H1").
// A missing, unreadable or empty "H1" fails with "[getsets]" appended and
// leaves the list empty.
bool getsets(TRegionList& regions, const std::string& setsFile, std::string& err);
bool getsets(TMainState& state, const std::string& setsFile, std::string& err);

}  // namespace kx
