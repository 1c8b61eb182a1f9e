// Varnix: a new solution file made from an existing one, with its cumulative
// results (and, when asked, its shocks) taken from a Values file.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// The option menu: the basic options and ZSH ("Set shocks to zero"), read until
// an empty answer; zsh says whether ZSH is in effect.
void VNXCOP(bool& zsh, std::string_view banner, std::string& st);
// Help on the option named by text (the answer after "?").
void VNXHOP(std::string_view text, std::string& st);

// The whole run, ending in the orderly stop; never returns.
[[noreturn]] void VARNIX();

}  // namespace kx
