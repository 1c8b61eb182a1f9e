// Small header-array files written by the suite's own writers, as seeds.
#pragma once

#include <string>

namespace kx::fuzz {

// Files of every header type (texts, integers, real arrays full and sparse,
// with and without sets and labels, one to seven dimensions) in both record
// layouts, each header also alone in a file of its own.
void WriteHarSeeds(const std::string& dir);

}  // namespace kx::fuzz
