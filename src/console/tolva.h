// Tolva: adds one calculation's weighted powers of the results and shocks to
// the moments files of a systematic sensitivity analysis.
#pragma once

namespace kx {

// The whole run, from start-up to the orderly stop (never returns).
[[noreturn]] void TOLVA();

}  // namespace kx
