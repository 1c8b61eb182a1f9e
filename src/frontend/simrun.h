// The values of a running simulation or sensitivity-analysis job that the
// main window keeps between the launch, the polls and the check.
#pragma once

#include <string>

namespace kx {

// Job kinds of the running batch.
constexpr int kJobSimulation = 1;
constexpr int kJobSensitivity = 4;

// Mode characters: an ordinary run, sensitivity to parameters, to shocks.
constexpr char kModeSim = ' ';
constexpr char kModeParams = 'p';
constexpr char kModeShocks = 's';

// Stem of the main job's files before any Solve.
inline constexpr const char* kDefaultSimName = "ulvosim";

}  // namespace kx
