// Quoting of names for command lines and batch lines.
#pragma once

#include <string>

namespace kx {

// The trimmed text; enclosed in double quotes when it holds a blank or one of
// & ( ) < > @ ^ | +. A trimmed text of two or more characters that starts and ends
// with a double quote is given back as it is.
std::string QuoteIfNeeded(const std::string& text);

// The text without one pair of enclosing double quotes (only when it is longer
// than one character and quoted at both ends).
std::string UnquotePath(const std::string& text);

}  // namespace kx
