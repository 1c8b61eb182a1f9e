// Kembir: the new values of a dependent parameter that keep its base ratio or
// difference to another parameter, for one quadrature point.
#pragma once

namespace kx {

// The whole run, from start-up to the orderly stop (never returns).
[[noreturn]] void KEMBIR();

}  // namespace kx
