// A small model's sets and variables, as the set-up window reads them from
// the main window's solution information.
#pragma once

#include <string>
#include <vector>

#include "foundations/solinfo.h"
#include "frontend/mainstate.h"

namespace kx::ssatest {

// Sets: 1 REG (food mnfcs svces), 2 DEST (usa eu), 3 SUB (food svces, a
// subset of REG), 4 HIDDEN (elements not known).
// Variables: 1 tms(REG,DEST), 2 x, 3 big(REG,REG,REG,REG), 4 unk(HIDDEN).
inline void SmallSolInfo(TMainState& st) {
  SolInfoRec& r = st.SolInfo;
  std::string err;
  auto set = [&](const std::string& name, std::vector<std::string> elems, bool known) {
    PSetRec s;
    AllocSetRec(s, err);
    s->Name = name;
    s->NumElements = static_cast<int32_t>(elems.size());
    s->ElmsKnown = known;
    if (known) {
      AllocPStrVec(s->SetElms, static_cast<std::int64_t>(elems.size()), err);
      for (std::size_t i = 0; i < elems.size(); ++i) s->SetElms[i + 1] = elems[i];
    }
    r.SetData.push_back(std::move(s));
  };
  r.SetData.clear();
  r.SetData.emplace_back();
  set("REG", {"food", "mnfcs", "svces"}, true);
  set("DEST", {"usa", "eu"}, true);
  set("SUB", {"food", "svces"}, true);
  set("HIDDEN", {"a", "b"}, false);
  r.NKalSet = 4;
  AllocIsSubset(r, 4, err);
  r.IsSubSet[3][1] = true;
  auto var = [&](const std::string& name, const std::string& label, std::vector<int> sets) {
    TVarRec v;
    v.Name = name;
    v.Label = label;
    v.NArgs = static_cast<int32_t>(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) v.ArgSets[i + 1] = sets[i];
    r.SVarData.push_back(v);
  };
  r.SVarData.clear();
  r.SVarData.emplace_back();
  var("tms", "Import tax", {1, 2});
  var("x", "Scalar shock", {});
  var("big", "Four arguments", {1, 1, 1, 1});
  var("unk", "Unknown elements", {4});
  r.NSVarData = r.NKalVar = 4;
  st.ExoVarList = {{"big", 3}, {"tms", 1}, {"unk", 4}, {"x", 2}};
}

}  // namespace kx::ssatest
