/*
 * Builds the inspector's lists as plain data from a solution-information record, which is only
 * read. The sets, variables and coefficients are gathered in record order and then sorted, so each
 * item carries its record number to lead back to it. Members, subsets and supersets are looked up
 * by a set's number and keep the order of the record.
 */
#include "frontend/setsinfo.h"

#include <algorithm>

#include "foundations/solinfo.h"
#include "platform/textutil.h"

namespace kx {

namespace {

// Alphabetical as a sorted list box orders its items: letter case ignored.
void SortItems(std::vector<TInspItem>& items, std::string (*text)(const TInspItem&)) {
  // The upper-case texts decide first; texts that differ only in case fall back to plain order, so
  // "ABC" comes before "abc" whatever order they arrived in.
  std::stable_sort(items.begin(), items.end(), [text](const TInspItem& a, const TInspItem& b) {
    const std::string ta = text(a), tb = text(b);
    const std::string ua = UpperAscii(ta), ub = UpperAscii(tb);
    return ua != ub ? ua < ub : ta < tb;
  });
}

const TSetRec* SetAt(const SolInfoRec& rec, std::int32_t k) {
  // Sets are numbered from 1, so an NKalSet of 3 needs a SetData of at least 4 slots. An empty
  // slot also gives null, which callers must check.
  if (k < 1 || k > rec.NKalSet || static_cast<std::size_t>(k) >= rec.SetData.size()) return nullptr;
  return rec.SetData[static_cast<std::size_t>(k)].get();
}

bool SubsetFlag(const SolInfoRec& rec, std::int32_t i, std::int32_t j) {
  const auto& m = rec.IsSubSet;
  // Each row has its own bound, so it is checked apart from the matrix; a cell out of range counts
  // as no subset.
  if (m.IsNil() || i < 0 || j < 0 || i > m.High()) return false;
  const auto& row = m[static_cast<std::size_t>(i)];
  return !row.IsNil() && j <= row.High() && row[static_cast<std::size_t>(j)];
}

std::vector<std::string> Related(const SolInfoRec& rec, std::int32_t k, bool subsets) {
  std::vector<std::string> out;
  if (SetAt(rec, k) == nullptr) return out;
  for (std::int32_t j = 1; j <= rec.NKalSet; ++j) {
    const TSetRec* s = SetAt(rec, j);
    if (s == nullptr) continue;
    // Cell [i][j] marks set i as a subset of set j. With [2][1] set, the subsets of 1 include 2
    // (down column 1) and the supersets of 2 include 1 (along row 2).
    if (subsets ? SubsetFlag(rec, j, k) : SubsetFlag(rec, k, j)) out.push_back(s->Name);
  }
  return out;
}

}  // namespace

std::string SetItemText(const TInspItem& item) { return item.Name + " = " + item.Desc; }

std::string ThreeColumnText(const TInspItem& item) {
  return item.Name + "\t" + item.Sets + "\t" + item.Desc;
}

std::vector<TInspItem> InspectorSets(const SolInfoRec& rec) {
  std::vector<TInspItem> items;
  for (std::int32_t k = 1; k <= rec.NKalSet; ++k)
    if (const TSetRec* s = SetAt(rec, k)) items.push_back({s->Name, "", s->Label, k});
  SortItems(items, SetItemText);
  return items;
}

std::vector<std::string> InspectorMembers(const SolInfoRec& rec, std::int32_t k) {
  std::vector<std::string> out;
  const TSetRec* s = SetAt(rec, k);
  if (s == nullptr || !s->ElmsKnown || s->SetElms.IsNil()) return out;
  // Elements start at index 1. With NumElements 5 but High() 3, three names are returned.
  const std::int64_t n = std::min<std::int64_t>(s->NumElements, s->SetElms.High());
  for (std::int64_t i = 1; i <= n; ++i) out.push_back(s->SetElms[static_cast<std::size_t>(i)]);
  return out;
}

std::vector<std::string> InspectorSubsets(const SolInfoRec& rec, std::int32_t k) {
  return Related(rec, k, true);
}

std::vector<std::string> InspectorSupersets(const SolInfoRec& rec, std::int32_t k) {
  return Related(rec, k, false);
}

std::vector<TInspItem> InspectorVariables(const SolInfoRec& rec) {
  std::vector<TInspItem> items;
  for (std::int32_t k = 1; k <= rec.NSVarData && static_cast<std::size_t>(k) < rec.SVarData.size();
       ++k) {
    const TVarRec& v = rec.SVarData[static_cast<std::size_t>(k)];
    TInspItem it{v.Name, "", v.Label, k};
    // The set text is filled in before sorting because it is part of the sort key.
    GetVarSetsStr(k, rec, it.Sets);
    items.push_back(std::move(it));
  }
  SortItems(items, ThreeColumnText);
  return items;
}

std::vector<TInspItem> InspectorCoefficients(const SolInfoRec& rec) {
  std::vector<TInspItem> items;
  for (std::int32_t k = 1;
       k <= rec.NCoeffData && static_cast<std::size_t>(k) < rec.CoeffData.size(); ++k) {
    const TCoeffRec& c = rec.CoeffData[static_cast<std::size_t>(k)];
    if (c.Name.rfind("C00", 0) == 0) continue;
    TInspItem it{c.Name, "", c.Label, k};
    GetCoeffSetsStr(k, rec, it.Sets);
    items.push_back(std::move(it));
  }
  SortItems(items, ThreeColumnText);
  return items;
}

std::string LinesWithCrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::string SetsPageCopyText(const std::vector<std::string>& setLines,
                             const std::vector<std::string>& members) {
  // With no members the text still ends in the empty line.
  return LinesWithCrLf(setLines) + "\r\n" + LinesWithCrLf(members);
}

}  // namespace kx
