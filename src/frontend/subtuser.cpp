/*
 * Finds the variables that a subtotal may name and builds the texts of the subtotal statement.
 * SetUpSubtExoList reads the shock statements of the memo and matches their variables against the
 * model information; the other three functions turn a choice into an item line, propose a
 * description and close the statement. They keep no state, so putting the lines in order is left
 * to the caller.
 */
#include "frontend/subtuser.h"

#include <algorithm>

#include "foundations/readcmf.h"
#include "foundations/solinfo.h"
#include "platform/textutil.h"

namespace kx {

std::vector<std::pair<std::string, int>> SetUpSubtExoList(
    SolInfoRec& si, const std::vector<std::string>& shockMemo) {
  std::vector<std::pair<std::string, int>> list;
  TOpenCMFFile r;
  if (!OpenCMFStrings(shockMemo, r)) return list;
  bool ok = false;
  for (NextCMFStatement(r, ok); ok; NextCMFStatement(r, ok)) {
    std::string kw = r.StatementWord;
    ExpandCMFKeyword(kw);
    if (kw != "shock") continue;
    bool more = false;
    NextCMFToken(r, more);
    if (!more) break;
    // "x1(IND)" gives "x1"; without a parenthesis find returns npos and the whole token is kept.
    std::string name = r.Token.substr(0, r.Token.find('('));
    const int v = GetSolInfoVarNum(LowerAscii(name), si);
    if (v < 1 || v >= static_cast<int>(si.SVarData.size())) continue;
    const std::string& spelled = si.SVarData[static_cast<std::size_t>(v)].Name;
    const bool seen = std::any_of(list.begin(), list.end(), [&](const auto& p) {
      return SameTextAscii(p.first, spelled);
    });
    if (!seen) list.emplace_back(spelled, v);
  }
  CloseCMFFile(r);
  std::sort(list.begin(), list.end(),
            [](const auto& a, const auto& b) { return LowerAscii(a.first) < LowerAscii(b.first); });
  return list;
}

std::string MakeSubtLine(const std::string& var, const std::vector<TElemItem>& chosen,
                         const std::vector<bool>& firstChosen) {
  if (var.empty()) return {};
  std::string line = " " + var;
  const bool restricted =
      std::any_of(firstChosen.begin(), firstChosen.end(), [](bool first) { return !first; });
  if (!restricted || chosen.empty()) return line;
  line += "(";
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const std::string& t = chosen[i].Text;
    // The entry "All IND" becomes the bare set name IND, while the element Wheat is quoted, giving
    // (IND,"Wheat").
    line += (i ? "," : "") + (t.rfind("All ", 0) == 0 ? t.substr(4) : "\"" + t + "\"");
  }
  return line + ")";
}

std::string ProposeSubtDescription(const std::vector<std::string>& memo) {
  std::string text;
  bool cut = false;
  for (std::size_t i = 1; i < memo.size(); ++i) {
    // The blank put before the new line is not counted, so a single line of 60 characters still
    // fits and makes 61.
    if (text.size() + memo[i].size() > 60) {
      cut = true;
      break;
    }
    text += " " + memo[i];
  }
  return text + (cut ? " (etc) changes" : " changes");
}

std::string SubtClosingLine(const std::string& description) {
  return " = " + description.substr(0, 77) + " ;";
}

}  // namespace kx
