/*
 * Reads the text headers STSE and STSV of a solution file into a TStSingInfo, and separately turns
 * counts and lists of that kind into message lines. The two functions share no state, so a caller
 * carries the values from one to the other. Both headers are read and compared before anything is
 * stored, because their texts are counted together.
 */
#include "analysis/anstsing.h"

#include "hardata/harfile.h"

#include <algorithm>

namespace kx {

namespace {

// Texts are stored blank-padded to 128 characters.
std::string Cut255(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s.size() > 255 ? s.substr(0, 255) : s;
}

bool UsableHeader(const THeadRec* h) {
  return h && h->Type == "1C" && h->StringLength == 128;
}

// StringRec is indexed from 1 while the result starts at 0; asking for 5 texts of a header with 3
// gives 3.
std::vector<std::string> FirstTexts(const THeadRec* h, std::int32_t n) {
  std::vector<std::string> out;
  for (std::int32_t k = 1; k <= n && k <= h->NStrings; ++k)
    out.push_back(Cut255(h->StringRec[static_cast<std::size_t>(k)]));
  return out;
}

}  // namespace

bool ReadStSingInfo(const std::string& solutionFile, TStSingInfo& info) {
  info = TStSingInfo{};
  PHeadRec stse;
  std::string err;
  if (!ReadHeaderFromHarFile(solutionFile, "STSE", false, stse, err)) return false;
  if (!UsableHeader(stse.get())) return true;
  const std::int32_t rank = stse->NStrings;
  // The full rank is reported but the lists are capped: rank 200 shows 200, rank 350 shows 201.
  const std::int32_t shown = rank > StSingMaxShown - 1 ? StSingMaxShown : rank;
  PHeadRec stsv;
  if (!ReadHeaderFromHarFile(solutionFile, "STSV", false, stsv, err)) return false;
  // Both lists share one count, so a differing STSV is refused while info is still empty.
  if (!UsableHeader(stsv.get()) || stsv->NStrings != rank) return false;
  info.RankDeficiency = rank;
  info.ShownCount = shown;
  info.ModifiedEquations = FirstTexts(stse.get(), shown);
  info.ZeroedVariables = FirstTexts(stsv.get(), shown);
  info.StSingFound = true;
  return FreeHead(stse, err) && FreeHead(stsv, err);
}

std::vector<std::string> StSingInfoLines(std::int32_t rankDeficiency, std::int32_t shownCount,
                                         const std::vector<std::string>& equations,
                                         const std::vector<std::string>& variables) {
  // The wording depends on the cap: 3 of 3 gives "The variables", 201 of 350 gives "The first 201
  // variables".
  const bool all = shownCount == rankDeficiency;
  const std::string first = "The first " + std::to_string(shownCount);
  std::vector<std::string> l = {
      "This solution was obtained after modifying the equations of a model",
      " with a structurally singular LHS Matrix.",
      "See section 15.2 of VAV-3 for more information.",
      "The rank deficiency was " + std::to_string(rankDeficiency) + ".",
      " ",
      all ? "The variables set to zero were:" : first + " variables set to zero were:"};
  for (const auto& v : variables) l.push_back(" " + v);
  l.push_back(" ");
  l.push_back(all ? "The modified equations were:" : first + " modified equations were:");
  for (const auto& e : equations) l.push_back(" " + e);
  return l;
}

}  // namespace kx
