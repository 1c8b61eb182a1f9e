// The subtotal statement: which shocked variables the dialog offers, the line
// that Add appends, and the description proposed from the chosen items.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "frontend/shockpage.h"

namespace kx {

struct SolInfoRec;

// The variables the shock memo shocks, with their numbers, sorted by name
// and without duplicates; each spelled as the model information spells it.
std::vector<std::pair<std::string, int>> SetUpSubtExoList(SolInfoRec& si,
                                                          const std::vector<std::string>& shockMemo);
// " <var>" and, when an entry other than a list's first is chosen, the
// arguments in parentheses. chosen holds each visible list's entry and
// whether it is that list's first.
std::string MakeSubtLine(const std::string& var, const std::vector<TElemItem>& chosen,
                         const std::vector<bool>& firstChosen);
// The description proposed from the memo's item lines (all after the first).
std::string ProposeSubtDescription(const std::vector<std::string>& memo);
// " = <description cut to 77> ;"
std::string SubtClosingLine(const std::string& description);

}  // namespace kx
