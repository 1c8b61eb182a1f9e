// The lists of the inspector dialog: sets with their members, subsets and
// supersets, variables and coefficients of a solution-information record, and
// the text that "Copy" puts on the clipboard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct SolInfoRec;

// One item of a list; Number is its number in the record.
struct TInspItem {
  std::string Name;
  std::string Sets;  // variables and coefficients: argument sets joined by "*"
  std::string Desc;  // sets: the label text; else the description
  std::int32_t Number = 0;
};

// Sets, as "name = label", sorted alphabetically.
std::vector<TInspItem> InspectorSets(const SolInfoRec& rec);
std::string SetItemText(const TInspItem& item);
// Element names of set k in set order; none when the names are unknown.
std::vector<std::string> InspectorMembers(const SolInfoRec& rec, std::int32_t k);
// Names of the sets j that the subset matrix marks as subsets of set k (or of
// which set k is a subset), in set-number order.
std::vector<std::string> InspectorSubsets(const SolInfoRec& rec, std::int32_t k);
std::vector<std::string> InspectorSupersets(const SolInfoRec& rec, std::int32_t k);
// Variables / coefficients sorted alphabetically; coefficients whose name
// begins with "C00" (exactly those capitals) are left out.
std::vector<TInspItem> InspectorVariables(const SolInfoRec& rec);
std::vector<TInspItem> InspectorCoefficients(const SolInfoRec& rec);
// name TAB sets TAB description.
std::string ThreeColumnText(const TInspItem& item);

// Every line followed by CR LF.
std::string LinesWithCrLf(const std::vector<std::string>& lines);
// The Sets page's copy: every set line, one empty line, every member.
std::string SetsPageCopyText(const std::vector<std::string>& setLines,
                             const std::vector<std::string>& members);

}  // namespace kx
