// Mursen: means and standard deviations of a systematic sensitivity analysis
// from its first and second moments files.
#pragma once

namespace kx {

// The whole run, from start-up to the orderly stop (never returns).
[[noreturn]] void MURSEN();

}  // namespace kx
