/*
 * Keeps the dialogs' histories as sections in one flat list of lines, where an empty line ends a
 * section. Reading finds a section by its exact header; writing removes the old section and
 * appends the new one at the end, so sections change order.
 */
#include "editor/edpersist.h"

#include <algorithm>

namespace kx {

std::vector<std::string> TEdPersistent::ReadHistory(const std::string& header) const {
  std::vector<std::string> out;
  auto it = std::find(Lines.begin(), Lines.end(), header);
  if (it == Lines.end()) return out;
  for (++it; it != Lines.end() && !it->empty() && out.size() < kHistoryMax; ++it) out.push_back(*it);
  return out;
}

void TEdPersistent::WriteHistory(const std::string& header, const std::vector<std::string>& entries) {
  auto it = std::find(Lines.begin(), Lines.end(), header);
  if (it != Lines.end()) {
    const bool afterFirst = it != Lines.begin();
    auto end = it + 1;
    while (end != Lines.end() && !end->empty()) ++end;
    while (end != Lines.end() && end->empty()) ++end;
    it = Lines.erase(it, end);
    // Erasing the last section can take the blank separator with it; without a new one the header
    // would be read as an entry of the section before.
    if (afterFirst && !Lines.empty() && !Lines.back().empty()) Lines.emplace_back();
  }
  Lines.push_back(header);
  std::size_t n = 0;
  for (const auto& e : entries) {
    if (n++ >= kHistoryMax) break;
    if (!e.empty()) Lines.push_back(e);
  }
  Lines.emplace_back();
  while (!Lines.empty() && Lines.front().empty()) Lines.erase(Lines.begin());
}

}  // namespace kx
