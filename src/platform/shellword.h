// A word as typed at a shell prompt, for the commands the suite prints for a
// user to type.
#pragma once

#include <string>

namespace kx {

// word as it is when the shell reads nothing in it, else in single quotes.
std::string ShellWord(const std::string& word);

}  // namespace kx
