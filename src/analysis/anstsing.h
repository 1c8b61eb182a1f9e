// What the solver did to a structurally singular model: the equations it
// modified and the variables it set to zero (headers STSE and STSV).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

inline constexpr std::int32_t StSingMaxShown = 201;

struct TStSingInfo {
  bool StSingFound = false;
  std::int32_t RankDeficiency = 0;
  std::int32_t ShownCount = 0;
  std::vector<std::string> ModifiedEquations;  // the first ShownCount
  std::vector<std::string> ZeroedVariables;    // the first ShownCount
};

// False when the file cannot be read or STSV does not match STSE; a file
// without STSE gives true with nothing found.
bool ReadStSingInfo(const std::string& solutionFile, TStSingInfo& info);
// The lines of the information box.
std::vector<std::string> StSingInfoLines(std::int32_t rankDeficiency, std::int32_t shownCount,
                                         const std::vector<std::string>& equations,
                                         const std::vector<std::string>& variables);

}  // namespace kx
