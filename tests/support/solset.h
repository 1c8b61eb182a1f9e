// Writer of a simulation's SOL file set for tests: the SLI text (summary
// sections, subtotal descriptions, sets, variables, change types) and the
// header-array files beside it: <stem>.sol with the cumulative results, the
// levels files .SO2, .SO3, .SO4 and one file per subtotal (.SU1 ... .S10 ...
// .100 ...). Each SOL file holds one real header per variable, its long name
// "<variable> # <description>", as the converter writes them.
#pragma once

#include "hardata/harfile.h"
#include "hardata/kaltypes.h"
#include "hardata/mystrucs.h"
#include "hardata/newdim.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kxtest {

struct SolSetSet {
  std::string name;
  std::string label;
  std::vector<std::string> elements;
};

struct SolSetVar {
  std::string name;
  std::string desc;
  std::vector<int> sets;  // SLI set numbers (1-based), one per argument
  char changeType = 'p';  // "#VCTP": 'p' %-change, 'c' change
  char exoStat = 'N';     // 'N' endogenous, 'X' all exogenous, 'x' the ranges below
  std::vector<std::pair<int, int>> exoRanges;
  bool inSli = true;   // described in the SLI file
  bool onFile = true;  // has a header in the SOL files
  // Cumulative values, first argument fastest; empty: made up by SolSetValue.
  std::vector<float> values;
  // SLI component count to write instead of the true one (damaged file); -1 none.
  std::int32_t sliSizeOverride = -1;
};

struct SolSetSpec {
  std::string stamp = "Solved 13-Dec-2026 10:11:12 test run    ";
  bool withTmdate = true;
  // The "#AVAIL" line; empty: "y n <y|n> <subtotals>" from the settings below.
  std::string avail;
  std::string nsol;  // the "#NSOL" line; empty: made from the settings
  std::vector<SolSetSet> sets;
  std::vector<SolSetVar> vars;
  std::vector<std::string> description;  // "#VBDSC"
  bool levels = true;                     // levels files made and announced
  std::vector<std::string> subtotals;     // "#SBTDESC"; one subtotal file each
  bool writeSbtdesc = true;
  bool upperCaseSuffixes = true;  // ".SO2" as the converter writes; false ".so2"
  std::vector<std::string> skipFiles;  // suffixes not to write (".SO3", ".SU2")
  // Values of subtotal n (from 1) by variable, in slot n - 1; missing: made
  // up by SolSetValue.
  std::vector<std::vector<std::vector<float>>> subtotalValues;
};

inline std::string SolSetLevelsSuffix(int k) {
  if (k < 2 || k > 4) return ".???";
  return ".SO" + std::to_string(k);
}
inline std::string SolSetSubtotalSuffix(int n) {
  if (n < 1 || n > 999) return ".???";
  if (n <= 9) return ".SU" + std::to_string(n);
  if (n <= 99) return ".S" + std::to_string(n);
  return "." + std::to_string(n);
}

inline std::int32_t SolSetVarSize(const SolSetSpec& s, const SolSetVar& v) {
  std::int32_t n = 1;
  for (int set : v.sets)
    n *= static_cast<std::int32_t>(s.sets[static_cast<std::size_t>(set - 1)].elements.size());
  return n;
}

// Value of element e (1-based, first argument fastest) of variable vi in file
// k: 1 cumulative, 2 pre-simulation, 3 post-simulation, 4 change, 4 + n
// subtotal n.
inline float SolSetValue(const SolSetSpec& s, std::size_t vi, int k, std::int32_t e) {
  const SolSetVar& v = s.vars[vi];
  const float cum = !v.values.empty() ? v.values[static_cast<std::size_t>(e - 1)]
                                      : 0.5f * static_cast<float>(vi + 1) + 0.01f * static_cast<float>(e);
  if (k == 1) return cum;
  if (k == 2) return 100.0f + static_cast<float>(e);
  if (k == 3) return (100.0f + static_cast<float>(e)) * (1.0f + cum / 100.0f);
  if (k == 4) return (100.0f + static_cast<float>(e)) * cum / 100.0f;
  if (static_cast<std::size_t>(k - 5) < s.subtotalValues.size())
    return s.subtotalValues[static_cast<std::size_t>(k - 5)][vi][static_cast<std::size_t>(e - 1)];
  return cum / static_cast<float>(k - 3);
}

inline std::string SolSetSliText(const SolSetSpec& s) {
  auto num = [](std::int64_t v, int w) {
    std::ostringstream o;
    o << std::setw(w) << v;
    return o.str();
  };
  auto pad = [](const std::string& t, std::size_t w) {
    return t.size() >= w ? t : t + std::string(w - t.size(), ' ');
  };
  std::ostringstream o;
  const int nsub = static_cast<int>(s.subtotals.size());
  if (s.withTmdate) o << "#TMDATE\n" << s.stamp << "\n";
  o << "#AVAIL\n"
    << (s.avail.empty() ? std::string("y n ") + (s.levels ? "y" : "n") + " " + std::to_string(nsub)
                        : s.avail)
    << "\n";
  o << "#NSOL\n";
  if (!s.nsol.empty()) {
    o << s.nsol << "\n";
  } else {
    o << "1 " << nsub << " 0";
    if (s.withTmdate) o << " " << (s.levels ? 3 : 0);
    o << "\n";
  }
  o << "#VBDSC\n" << s.description.size() << "\n";
  for (const auto& d : s.description) o << d << "\n";
  if (s.writeSbtdesc && nsub > 0) {
    o << "#SBTDESC\n" << nsub << "\n";
    for (const auto& d : s.subtotals) o << d << "\n";
  }
  o << "#SETS\n" << s.sets.size() << "\n";
  for (std::size_t i = 0; i < s.sets.size(); ++i) {
    const SolSetSet& set = s.sets[i];
    o << num(static_cast<std::int64_t>(i + 1), 6) << pad(set.name, 12)
      << num(static_cast<std::int64_t>(set.elements.size()), 6) << "  k " << set.label << "\n";
    for (const auto& e : set.elements) o << e << "\n";
  }
  std::vector<const SolSetVar*> sli;
  for (const auto& v : s.vars)
    if (v.inSli) sli.push_back(&v);
  o << "#VARIABLES\n" << sli.size() << "\n";
  for (std::size_t i = 0; i < sli.size(); ++i) {
    const SolSetVar& v = *sli[i];
    const std::int32_t size = v.sliSizeOverride >= 0 ? v.sliSizeOverride : SolSetVarSize(s, v);
    o << num(static_cast<std::int64_t>(i + 1), 6) << pad(v.name, 15) << num(size, 6)
      << num(static_cast<std::int64_t>(v.sets.size()), 3) << " " << v.exoStat << " " << v.desc
      << "\n";
    if (!v.sets.empty()) {
      for (int set : v.sets) o << num(set, 6);
      o << "\n";
    }
    if (v.exoStat == 'x') {
      std::int64_t n = 0;
      for (const auto& r : v.exoRanges) n += r.second - r.first + 1;
      o << n << "\n";
      for (const auto& r : v.exoRanges) o << num(r.first, 10) << num(r.second, 10) << "\n";
      o << num(0, 10) << num(0, 10) << "\n";
    }
  }
  auto chars = [&](const char* key, auto pick) {
    o << key << "\n";
    std::string line;
    for (const SolSetVar* v : sli) {
      line += pick(*v);
      if (line.size() == 40) {
        o << line << "\n";
        line.clear();
      }
    }
    if (!line.empty() || sli.empty()) o << line << "\n";
  };
  chars("#VCSTAT", [](const SolSetVar&) { return 'c'; });
  chars("#VCTP", [](const SolSetVar& v) { return v.changeType; });
  return o.str();
}

// Writes one SOL file: the real headers of file k (see SolSetValue).
inline bool WriteSolSetFile(const SolSetSpec& s, int k, const std::string& path, std::string& err) {
  kx::PHarData h;
  if (!kx::NewHarFile(h, "solset", "", false, false, err)) return false;
  std::vector<kx::PSetRec> sets(s.sets.size());
  for (std::size_t i = 0; i < s.sets.size(); ++i) {
    sets[i] = std::make_unique<kx::TSetRec>();
    kx::TSetRec& r = *sets[i];
    r.Name = s.sets[i].name;
    r.Label = s.sets[i].label;
    r.NumElements = static_cast<std::int32_t>(s.sets[i].elements.size());
    r.ElmsKnown = true;
    if (!kx::AllocPStrVec(r.SetElms, r.NumElements, err)) return false;
    for (std::int32_t e = 1; e <= r.NumElements; ++e)
      r.SetElms[static_cast<std::size_t>(e)] = s.sets[i].elements[static_cast<std::size_t>(e - 1)];
  }
  std::int32_t number = 0;
  for (std::size_t vi = 0; vi < s.vars.size(); ++vi) {
    const SolSetVar& v = s.vars[vi];
    if (!v.onFile) continue;
    kx::PHeadRec r = kx::NewHeadRec();
    std::ostringstream nm;
    nm << std::setw(4) << std::setfill('0') << ++number;
    r->Name = nm.str();
    r->LongName = v.name + " # " + v.desc;
    r->Type = "RE";
    r->Storage = "FULL";
    r->NDim = static_cast<std::int32_t>(v.sets.size());
    r->Dims = kx::TInt7::Filled(1);
    std::array<const kx::TSetRec*, 7> argSets{};
    for (std::size_t a = 0; a < v.sets.size(); ++a) {
      const kx::TSetRec* set = sets[static_cast<std::size_t>(v.sets[a] - 1)].get();
      argSets[a] = set;
      r->Dims[7 - static_cast<int>(a)] = set->NumElements;
    }
    if (!kx::SetREDetailsFromSetRecArr7(argSets, v.name, r->NDim, r, err) ||
        !kx::AllocMat7(r->HeadMat, r->Dims, err))
      return false;
    auto flat = r->HeadMat.Flat();
    for (std::size_t e = 0; e < flat.size(); ++e)
      flat[e] = SolSetValue(s, vi, k, static_cast<std::int32_t>(e + 1));
    if (!kx::CompleteHeaderRecord(r.get(), err) || !kx::AddHeaderNil(h.get(), r, err)) return false;
  }
  std::string headName;
  return kx::WriteHarFile(path, "solset", "", h.get(), headName, err);
}

inline std::string SolSetCase(const SolSetSpec& s, std::string suffix) {
  if (!s.upperCaseSuffixes)
    for (char& c : suffix)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return suffix;
}

// Writes <folder>/<stem>.sli, <stem>.sol and the levels and
// subtotal files. False with a message on the first failure.
inline bool WriteSolSet(const SolSetSpec& s, const std::string& folder, const std::string& stem,
                        std::string& err) {
  const std::string base = folder + "/" + stem;
  {
    std::ofstream o(base + ".sli", std::ios::binary);
    o << SolSetSliText(s);
    if (!o) {
      err = "cannot write " + base + ".sli";
      return false;
    }
  }
  auto skipped = [&](const std::string& suffix) {
    for (const auto& x : s.skipFiles)
      if (x == suffix) return true;
    return false;
  };
  if (!WriteSolSetFile(s, 1, base + ".sol", err)) return false;
  if (s.levels)
    for (int k = 2; k <= 4; ++k)
      if (!skipped(SolSetLevelsSuffix(k)) &&
          !WriteSolSetFile(s, k, base + SolSetCase(s, SolSetLevelsSuffix(k)), err))
        return false;
  for (int n = 1; n <= static_cast<int>(s.subtotals.size()); ++n)
    if (!skipped(SolSetSubtotalSuffix(n)) &&
        !WriteSolSetFile(s, 4 + n, base + SolSetCase(s, SolSetSubtotalSuffix(n)), err))
      return false;
  return true;
}

// A small model: sets COMM (food, mfg, svcs), REG (USA, EU, ROW) and REG2
// (USA, JPN: shares "USA" with REG); scalars gdp, ex; vectors pm(COMM),
// qo(REG) (components 1 and 3 exogenous), p2(REG2), tx(COMM) (all exogenous);
// matrix qxs(COMM,REG); three-argument xf(COMM,REG,REG); change variable
// dtb(REG) of change type "c"; one subtotal "pm shock".
inline SolSetSpec SmallSolSet() {
  SolSetSpec s;
  s.sets = {{"COMM", "commodities", {"food", "mfg", "svcs"}},
            {"REG", "regions", {"USA", "EU", "ROW"}},
            {"REG2", "other regions", {"USA", "JPN"}}};
  s.vars = {
      {"gdp", "real gdp", {}, 'p', 'N', {}, true, true, {2.5f}},
      {"ex", "exchange rate", {}, 'p', 'X', {}, true, true, {1.0f}},
      {"pm", "import prices", {1}, 'p', 'N', {}, true, true, {1.23456f, 0.0f, -2.0f}},
      {"qo", "output", {2}, 'p', 'x', {{1, 1}, {3, 3}}, true, true, {}},
      {"p2", "prices two", {3}, 'p', 'N', {}, true, true, {}},
      {"tx", "tax rates", {1}, 'p', 'X', {}, true, true, {}},
      {"qxs", "exports", {1, 2}, 'p', 'N', {}, true, true, {}},
      {"xf", "flows", {1, 2, 2}, 'p', 'N', {}, true, true, {}},
      {"dtb", "trade balance", {2}, 'c', 'N', {}, true, true, {}},
  };
  s.description = {"Test simulation", "raising pm"};
  s.subtotals = {"pm shock"};
  return s;
}

// A model of about nvars variables over a few sets, for timing: a third
// vectors, the rest matrices, sized so a file holds about valuesPerFile values.
inline SolSetSpec BigSolSet(int nvars, int valuesPerFile, int nsubtotals) {
  SolSetSpec s;
  const int setSize = 8;
  for (int i = 1; i <= 6; ++i) {
    SolSetSet set;
    set.name = "SET" + std::to_string(i);
    set.label = "set " + std::to_string(i);
    for (int e = 1; e <= setSize * i; ++e) set.elements.push_back("s" + std::to_string(i) + "e" + std::to_string(e));
    s.sets.push_back(std::move(set));
  }
  int total = 0;
  for (int v = 0; v < nvars; ++v) {
    SolSetVar x;
    x.name = "v" + std::to_string(v + 1);
    x.desc = "variable number " + std::to_string(v + 1);
    const int left = valuesPerFile - total, remaining = nvars - v;
    const int want = std::max(1, left / std::max(1, remaining));
    if (want < 24 || v % 3 == 0) {
      x.sets = {1 + v % 6};
    } else {
      int a = 1, b = 1;
      for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j)
          if (std::abs(setSize * i * setSize * j - want) < std::abs(setSize * a * setSize * b - want)) {
            a = i;
            b = j;
          }
      x.sets = {a, b};
    }
    if (v % 7 == 0) {
      x.exoStat = 'x';
      x.exoRanges = {{1, 1}};
    }
    total += SolSetVarSize(s, x);
    s.vars.push_back(std::move(x));
  }
  s.description = {"Timing simulation"};
  for (int n = 1; n <= nsubtotals; ++n) s.subtotals.push_back("subtotal " + std::to_string(n));
  return s;
}

}  // namespace kxtest
