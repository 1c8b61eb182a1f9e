// A small solution-information record for the inspector tests: four sets
// (TRAD a subset of COM, every set its own subset), three variables and four
// coefficients, two of them named with "C00" in different cases.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundations/solinfo.h"

namespace kx::testutil {

// Builds a SolInfoRec by hand, so the inspector tests need no solution file. InspectorFixture
// calls AddSet once for each set, then fills the subset matrix and appends the variables and
// coefficients. The lists count from 1 with an unused slot 0, and the numbers in ArgSets follow
// the order of the AddSet calls: REG is 1, COM 2, TRAD 3, alpha 4. The matrix is sized from
// NKalSet, so it must come after the last AddSet.
inline void AddSet(SolInfoRec& r, const std::string& name, const std::string& label,
                   const std::vector<std::string>& elements) {
  auto s = std::make_unique<TSetRec>();
  s->Name = name;
  s->Label = label;
  s->NumElements = static_cast<int32_t>(elements.size());
  // No elements means that the names are unknown, and SetElms is then left unallocated.
  s->ElmsKnown = !elements.empty();
  std::string err;
  if (s->ElmsKnown) {
    EXPECT_TRUE(AllocPStrVec(s->SetElms, s->NumElements, err)) << err;
    for (std::size_t i = 0; i < elements.size(); ++i) s->SetElms[i + 1] = elements[i];
  }
  if (r.SetData.empty()) r.SetData.resize(1);
  r.SetData.push_back(std::move(s));
  r.NKalSet = static_cast<int32_t>(r.SetData.size()) - 1;
}

inline void InspectorFixture(SolInfoRec& r) {
  AddSet(r, "REG", "regions", {"USA", "EU", "ROW"});
  AddSet(r, "COM", "commodities", {});
  AddSet(r, "TRAD", "traded commodities", {"agr", "mnf"});
  AddSet(r, "alpha", "a first set", {"a1"});
  std::string err;
  // The size is NKalSet, here 4, so a set added later would have no row or column.
  EXPECT_TRUE(AllocIsSubset(r, r.NKalSet, err)) << err;
  for (int i = 1; i <= r.NKalSet; ++i) r.IsSubSet[i][i] = true;
  r.IsSubSet[3][2] = true;  // TRAD is a subset of COM

  r.SVarData.resize(1);
  auto var = [&](const std::string& name, const std::string& label, std::vector<int> sets) {
    TVarRec v;
    v.Name = name;
    v.Label = label;
    v.NArgs = static_cast<int32_t>(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) v.ArgSets[i + 1] = sets[i];
    r.SVarData.push_back(v);
  };
  // The order of the arguments is kept: {2, 1} is COM then REG, which the tests expect as COM*REG.
  var("qo", "output", {2, 1});
  var("pop", "population", {});
  var("Afe", "technical change", {3});
  r.NSVarData = r.NKalVar = 3;

  r.CoeffData.resize(1);
  auto coeff = [&](const std::string& name, const std::string& label, std::vector<int> sets) {
    TCoeffRec c;
    c.Name = name;
    c.Label = label;
    c.NArgs = static_cast<int32_t>(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) c.ArgSets[i + 1] = sets[i];
    r.CoeffData.push_back(c);
  };
  coeff("VOM", "value of output", {2, 1});
  coeff("C00012", "internal", {});
  coeff("c00low", "listed", {1});
  coeff("ALPHA", "share", {3, 1});
  r.NCoeffData = r.NKalCoeff = 4;
}

}  // namespace kx::testutil
