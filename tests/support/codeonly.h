// The code of a C++ source as the source checks read it: comments and the
// insides of string and character literals blanked, lines kept, so that a
// word in a comment or a message is never taken for code.
#pragma once

#include <string>

namespace kx::testutil {

inline std::string CodeOnly(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  enum { Code, Line, Block, Str, Chr } st = Code;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i], n = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (st) {
      case Code:
        if (c == '/' && n == '/') st = Line, ++i;
        else if (c == '/' && n == '*') st = Block, ++i;
        else if (c == '"') st = Str, out += ' ';
        else if (c == '\'') st = Chr, out += ' ';
        else out += c;
        break;
      case Line:
        if (c == '\n') st = Code, out += c;
        break;
      case Block:
        if (c == '*' && n == '/') st = Code, ++i;
        else if (c == '\n') out += c;
        break;
      case Str:
      case Chr:
        if (c == '\\') ++i;
        else if (c == (st == Str ? '"' : '\'')) st = Code;
        else if (c == '\n') out += c;
        break;
    }
  }
  return out;
}

}  // namespace kx::testutil
