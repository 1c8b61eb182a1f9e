// A command the README gives, read from it as a user copies it: the text in
// backquotes that holds the given words, lines joined.
#pragma once

#include <string>

#include "support/testutil.h"

namespace kx::testutil {

// The README of the source tree (KX_FIXTURES_DIR is its tests/fixtures).
inline std::string ReadmeFile() { return std::string(KX_FIXTURES_DIR) + "/../../README.md"; }

// The command in backquotes that holds words; "" when there is none.
inline std::string CommandInReadme(const std::string& words) {
  std::string text = ReadAll(ReadmeFile());
  for (char& c : text)
    if (c == '\n') c = ' ';
  const auto at = text.find(words);
  if (at == std::string::npos) return {};
  const auto open = text.rfind('`', at);
  const auto close = text.find('`', at);
  if (open == std::string::npos || close == std::string::npos) return {};
  return text.substr(open + 1, close - open - 1);
}

// s with every from replaced by to.
inline void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (auto p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

}  // namespace kx::testutil
