// A small model for the engine's tests, built in memory: sets, subsets with
// their element maps, an intertemporal pair, variables and coefficients with
// value headers, linked as the loading of a solution links them.
#pragma once

#include "analysis/anengine.h"
#include "foundations/msgsink.h"
#include "hardata/harfile.h"
#include "hardata/haslinf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kxtest {

struct AnSet {
  std::string name;
  std::vector<std::string> elems;
  std::string stem;
  std::int32_t start = 0;
};

struct AnEntry {
  std::string name;
  char stat = 'N';   // variables: exogenous status ('s', 'o' special); 'C' marks a coefficient
  char type = 'r';   // coefficient type ('r', 'i', 'm'); variables 'p'
  std::vector<std::int32_t> args;  // set numbers
  std::vector<float> values;       // dimension 1 fastest; empty: no values header
  std::vector<std::int32_t> ints;  // integer coefficients, [row][col] column by column
  std::int32_t mapFrom = 0, mapTo = 0;
  bool csiu = false;
  std::vector<float> postsim;      // "[UPDATED]" values
};

class AnModel {
 public:
  kx::TSlInfoRec rec;
  kx::PHarData har;
  std::vector<std::int32_t> valueHeader = std::vector<std::int32_t>(kx::MaxKalVar + 1, -1);
  std::vector<std::int32_t> postsimHeader = std::vector<std::int32_t>(kx::MaxKalVar + 1, -1);

  void Build(const std::vector<AnSet>& sets, const std::vector<AnEntry>& entries) {
    std::string err;
    const std::int32_t n = static_cast<std::int32_t>(sets.size());
    rec.NKalSet = n;
    rec.SetData.resize(static_cast<std::size_t>(n) + 1);
    for (std::int32_t i = 1; i <= n; ++i) {
      auto s = std::make_unique<kx::TSetRec>();
      const AnSet& a = sets[static_cast<std::size_t>(i - 1)];
      s->Name = a.name;
      s->NumElements = static_cast<std::int32_t>(a.elems.size());
      s->ElmsKnown = true;
      s->SetElms.TryAllocate(a.elems.size() + 1);
      for (std::size_t k = 0; k < a.elems.size(); ++k) s->SetElms[k + 1] = a.elems[k];
      s->IntertempStem = a.stem;
      s->IntertempStart = a.start;
      s->SetType = a.stem.empty() ? 'n' : 'i';
      rec.SetData[static_cast<std::size_t>(i)] = std::move(s);
    }
    ASSERT_TRUE(kx::AllocIsSubset(rec, n, err)) << err;
    rec.SubSetMaps.assign(static_cast<std::size_t>(n) + 1,
                          std::vector<kx::TIntegerArr>(static_cast<std::size_t>(n) + 1));
    // Every set whose elements all lie in another is its subset.
    for (std::int32_t i = 1; i <= n; ++i)
      for (std::int32_t j = 1; j <= n; ++j) {
        if (i == j) continue;
        const auto& a = sets[static_cast<std::size_t>(i - 1)];
        const auto& b = sets[static_cast<std::size_t>(j - 1)];
        if (a.elems.empty() || !a.stem.empty()) continue;
        std::vector<std::int32_t> map;
        for (const auto& e : a.elems) {
          std::int32_t p = 0;
          for (std::size_t k = 0; k < b.elems.size(); ++k)
            if (b.elems[k] == e) p = static_cast<std::int32_t>(k) + 1;
          if (p == 0) break;
          map.push_back(p);
        }
        if (map.size() != a.elems.size()) continue;
        rec.IsSubSet[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = true;
        auto& m = rec.SubSetMaps[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        m.TryAllocate(map.size() + 1);
        for (std::size_t k = 0; k < map.size(); ++k) m[k + 1] = map[k];
      }
    ASSERT_TRUE(kx::NewHarFile(har, "test", "now", false, false, err)) << err;
    const std::int32_t ne = static_cast<std::int32_t>(entries.size());
    ASSERT_TRUE(kx::AllocSVarData(rec, ne, err)) << err;
    rec.NKalVar = ne;
    for (std::int32_t i = 1; i <= ne; ++i) {
      const AnEntry& e = entries[static_cast<std::size_t>(i - 1)];
      kx::TSlVarRec& v = rec.SVarData[static_cast<std::size_t>(i)];
      v.Name = e.name;
      v.NArgs = static_cast<std::int32_t>(e.args.size());
      std::int32_t size = 1;
      for (std::size_t k = 0; k < e.args.size(); ++k) {
        v.ArgSets[k + 1] = e.args[k];
        size *= rec.SetData[static_cast<std::size_t>(e.args[k])]->NumElements;
      }
      v.Size = size;
      if (e.stat == 'C') {
        v.VCStat = 'C';
        v.VCType = e.type;
        v.MapInt1 = e.mapFrom;
        v.MapInt2 = e.mapTo;
        v.CSIUMark = e.csiu;
      } else {
        v.VCStat = 'c';
        v.ExoStat = e.stat;
        v.VCType = 'p';
      }
      if (!e.ints.empty()) {
        valueHeader[static_cast<std::size_t>(i)] = AddInts(e, v);
      } else if (!e.values.empty()) {
        valueHeader[static_cast<std::size_t>(i)] = AddReals(e, v, e.values, false);
      }
      if (!e.postsim.empty())
        postsimHeader[static_cast<std::size_t>(i)] = AddReals(e, v, e.postsim, true);
    }
  }

  void Attach(kx::TAnEngine& eng) {
    eng.SlInfo = &rec;
    eng.ValueHarData = har.get();
    eng.NameValueHeader = valueHeader;
    eng.NamePostsimHeader = postsimHeader;
  }

 private:
  std::int32_t AddReals(const AnEntry& e, const kx::TSlVarRec& v, const std::vector<float>& vals,
                        bool updated) {
    std::string err;
    kx::PHeadRec h = kx::NewHeadRec();
    h->Name = Digits(har->NHeaders + 1);
    h->LongName = (updated ? "[UPDATED] " : "") + e.name + " values";
    h->Type = "RE";
    h->Storage = "FULL";
    h->NDim = v.NArgs;
    h->Dims = kx::TInt7::Filled(1);
    for (std::int32_t k = 1; k <= v.NArgs; ++k)
      h->Dims[8 - k] = rec.SetData[static_cast<std::size_t>(v.ArgSets[static_cast<std::size_t>(k)])]->NumElements;
    EXPECT_TRUE(kx::AllocMat7(h->HeadMat, h->Dims, err)) << err;
    auto flat = h->HeadMat.Flat();
    for (std::size_t k = 0; k < flat.size() && k < vals.size(); ++k) flat[k] = vals[k];
    EXPECT_TRUE(kx::AddHeaderNil(har.get(), h, err)) << err;
    return har->NHeaders;
  }
  std::int32_t AddInts(const AnEntry& e, const kx::TSlVarRec& v) {
    std::string err;
    kx::PHeadRec h = kx::NewHeadRec();
    h->Name = Digits(har->NHeaders + 1);
    h->LongName = e.name + " values";
    h->Type = "2I";
    h->Storage = "FULL";
    std::int32_t rows = 1, cols = 1;
    if (v.NArgs >= 1) rows = rec.SetData[static_cast<std::size_t>(v.ArgSets[1])]->NumElements;
    if (v.NArgs >= 2) cols = rec.SetData[static_cast<std::size_t>(v.ArgSets[2])]->NumElements;
    h->NRows = rows;
    h->NCols = cols;
    EXPECT_TRUE(kx::AllocIntArr2(h->IntData, rows, cols, err)) << err;
    for (std::int32_t c = 1; c <= cols; ++c)
      for (std::int32_t r = 1; r <= rows; ++r)
        h->IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
            e.ints[static_cast<std::size_t>((r - 1) + rows * (c - 1))];
    EXPECT_TRUE(kx::AddHeaderNil(har.get(), h, err)) << err;
    return har->NHeaders;
  }
  static std::string Digits(std::int32_t n) {
    std::string s = std::to_string(n);
    return std::string(4 - s.size(), '0') + s;
  }
};

// Sets: 1 COM, 2 REG, 3 DEV (subset of REG), 4 TIME (t0..t3), 5 FWD (t1..t3,
// intertemporal with TIME), 6 NONE (empty).
inline std::vector<AnSet> AnSets() {
  return {{"COM", {"food", "mfg"}, "", 0},
          {"REG", {"usa", "eu", "row"}, "", 0},
          {"DEV", {"usa", "eu"}, "", 0},
          {"TIME", {"t0", "t1", "t2", "t3"}, "t", 0},
          {"FWD", {"t1", "t2", "t3"}, "t", 1},
          {"NONE", {}, "", 0}};
}

// Entries (their numbers are the name-table positions):
//  1 x(COM) var; 2 y(COM,REG) var; 3 sv(COM) substituted; 4 ov(COM) 'o';
//  5 z scalar var; 6 V(COM,REG); 7 P(COM); 8 MAPD(DEV)->REG; 9 K(TIME);
// 10 NI(COM) integer; 11 SC scalar; 12 NOVAL(COM); 13 MAPR(REG)->COM;
// 14 NEXT(FWD)->TIME; 15 KF(FWD); 16 Q(NONE); 17 U(COM) with Postsim values
// (CSIU mark off); 18 W(COM) with Postsim values and the CSIU mark.
inline std::vector<AnEntry> AnEntries() {
  std::vector<AnEntry> e;
  e.push_back({"x", 'N', 'p', {1}, {1.5f, 2.5f}, {}, 0, 0, false, {}});
  e.push_back({"y", 'N', 'p', {1, 2}, {1, 2, 3, 4, 5, 6}, {}, 0, 0, false, {}});
  e.push_back({"sv", 's', 'p', {1}, {}, {}, 0, 0, false, {}});
  e.push_back({"ov", 'o', 'p', {1}, {}, {}, 0, 0, false, {}});
  e.push_back({"z", 'N', 'p', {}, {4}, {}, 0, 0, false, {}});
  e.push_back({"V", 'C', 'r', {1, 2}, {10, 20, 30, 40, 50, 60}, {}, 0, 0, false, {}});
  e.push_back({"P", 'C', 'r', {1}, {2, 0.5f}, {}, 0, 0, false, {}});
  e.push_back({"MAPD", 'C', 'm', {3}, {}, {2, 1}, 3, 2, false, {}});
  e.push_back({"K", 'C', 'r', {4}, {100, 101, 102, 103}, {}, 0, 0, false, {}});
  e.push_back({"NI", 'C', 'i', {1}, {}, {7, 9}, 0, 0, false, {}});
  e.push_back({"SC", 'C', 'r', {}, {3}, {}, 0, 0, false, {}});
  e.push_back({"NOVAL", 'C', 'r', {1}, {}, {}, 0, 0, false, {}});
  e.push_back({"MAPR", 'C', 'm', {2}, {}, {2, 1, 2}, 2, 1, false, {}});
  e.push_back({"NEXT", 'C', 'm', {5}, {}, {3, 4, 4}, 5, 4, false, {}});
  e.push_back({"KF", 'C', 'r', {5}, {11, 12, 13}, {}, 0, 0, false, {}});
  e.push_back({"Q", 'C', 'r', {6}, {}, {}, 0, 0, false, {}});
  e.push_back({"U", 'C', 'r', {1}, {1, 2}, {}, 0, 0, false, {10, 20}});
  e.push_back({"W", 'C', 'r', {1}, {1, 2}, {}, 0, 0, true, {10, 20}});
  return e;
}

// Records every message the engine shows.
struct MsgLog {
  std::vector<kx::MsgRequest> msgs;
  kx::ScopedMessageSink sink{[this](const kx::MsgRequest& r) { msgs.push_back(r); }};
  std::string Last() const { return msgs.empty() ? std::string() : msgs.back().text; }
};

// Records what pass 2 hands on.
struct RecordingDriver : kx::TAnDriver {
  std::vector<std::string> calls;
  bool AddExtraAlls(kx::TAnEngine& e) override {
    std::string s = "AddExtraAlls";
    for (std::int32_t i = 1; i <= e.NumExtraAlls; ++i)
      s += " " + e.ExtraAlls[static_cast<std::size_t>(i)].Name + ":" +
           std::to_string(e.ExtraAlls[static_cast<std::size_t>(i)].SetNo);
    calls.push_back(s);
    return true;
  }
  bool EvaluateCoeffVar(kx::TAnEngine&, const std::string& name, bool post) override {
    calls.push_back("EvaluateCoeffVar " + name + (post ? " post" : ""));
    return true;
  }
  bool ProcessXSet(kx::TAnEngine&) override {
    calls.push_back("ProcessXSet");
    return true;
  }
  bool ProcessXSubset(kx::TAnEngine&) override {
    calls.push_back("ProcessXSubset");
    return true;
  }
  bool ProcessComplementarity(kx::TAnEngine&) override {
    calls.push_back("ProcessComplementarity");
    return true;
  }
  void FatalError(const std::string& text) override { calls.push_back("FatalError " + text); }
};

// Postfix list of the statement as token texts.
inline std::string Postfix(const kx::TAnEngine& e) {
  std::string s;
  if (e.TopValueStack < 1) return s;
  for (std::int32_t k : e.ValueStack[1].List) {
    const kx::TPass2Token& t = e.Pass2Tokens[static_cast<std::size_t>(k)];
    std::string w;
    if (t.TokenType == "op")
      w = t.Op;
    else if (t.TokenType == "rv")
      w = t.CVName;
    else if (t.TokenType == "fn")
      w = t.FnName;
    else
      w = e.Pass2TokenText(t);
    s += (s.empty() ? "" : " ") + w;
  }
  return s;
}

// The Op (or type) of every pass-2 token in source order.
inline std::string Ops(const kx::TAnEngine& e) {
  std::string s;
  for (std::int32_t k = 1; k <= e.NumPass2Tokens; ++k) {
    const kx::TPass2Token& t = e.Pass2Tokens[static_cast<std::size_t>(k)];
    s += (s.empty() ? "" : " ") + (t.TokenType == "op" ? t.Op : t.TokenType + ":" + e.Pass2TokenText(t));
  }
  return s;
}

}  // namespace kxtest

namespace kxtest {

// One engine over the test model, with a recording driver and message log.
struct AnRun {
  AnModel model;
  kx::TAnEngine eng;
  MsgLog log;
  RecordingDriver drv;
  kx::PHeadRec results;
  double value = 0;  // a statement without ALL quantifiers

  AnRun() {
    model.Build(AnSets(), AnEntries());
    model.Attach(eng);
    eng.Driver = &drv;
  }
  bool Parse(const std::string& text, bool* doneOut = nullptr) {
    eng.SetParseText(text);
    return Next(doneOut);
  }
  // Pass 1 and pass 2 of the next statement, as the statement driver runs them.
  bool Next(bool* doneOut = nullptr) {
    eng.ClearError();
    eng.NumExtraAlls = 0;
    eng.StatementStartPos = eng.ParsePos;
    if (!eng.Parse1Expression()) return false;
    bool done = false;
    const bool ok = eng.Parse2Expression(done);
    if (doneOut != nullptr) *doneOut = done;
    return ok;
  }
  // Compiles and runs the parsed statement into a results header over its
  // ALL sets (filled with fill first); out holds its values, dimension 1
  // fastest, or the one value of a statement without ALL.
  // The results header over the statement's ALL sets (for a declared
  // coefficient: made when its COEFFICIENT statement has been parsed).
  bool MakeResultsHeader(float fill = 0.0f) {
    std::string err;
    results = kx::NewHeadRec();
    results->Name = "R001";
    results->Type = "RE";
    results->Dims = kx::TInt7::Filled(1);
    const std::int32_t n = eng.NewCoeffDeclared ? eng.NewCoeffDims.NumArgs : eng.NumAlls;
    for (std::int32_t k = 1; k <= n && k <= 7; ++k)
      results->Dims[8 - k] = eng.ActiveAlls[static_cast<std::size_t>(k)].SetSize;
    results->NDim = n;
    if (!kx::AllocMat7(results->HeadMat, results->Dims, err)) return false;
    kx::fillvalue7(results->HeadMat, err, fill);
    eng.ResultsHeader = results.get();
    return true;
  }
  bool Eval(std::vector<float>& out, float fill = -999.0f) {
    out.clear();
    if (!eng.ParseArith()) return false;
    if (!eng.NewCoeffDeclared && !MakeResultsHeader(fill)) return false;
    if (!eng.ArithCalcAll()) return false;
    if (eng.NumAlls == 0) {
      if (!eng.CheckFinalValue()) return false;
      value = eng.ArithRealStack[1];
      out.push_back(static_cast<float>(value));
      return true;
    }
    for (float f : results->HeadMat.Flat()) out.push_back(f);
    return true;
  }
  // Parse and evaluate one statement; the error text on failure.
  std::string Calc(const std::string& text, std::vector<float>& out) {
    if (!Parse(text)) return "parse: " + eng.ParseErrorText;
    if (!Eval(out)) return "eval: " + eng.ParseErrorText;
    return "";
  }
  double Scalar(const std::string& text) {
    std::vector<float> out;
    const std::string e = Calc(text, out);
    EXPECT_EQ(e, "") << text;
    return value;
  }
};

}  // namespace kxtest
