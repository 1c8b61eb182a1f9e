// Builder of small header-array, solution, coefficient-values and
// model-information files for tests. A HarSpec is a list of headers that a
// test may change (replace, drop, damage) before writing it.
#pragma once

#include "foundations/lheyfile.h"
#include "hardata/harfile.h"
#include "hardata/mystrucs.h"
#include "support/testutil.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace kxtest {

using TempFolder = kx::testutil::TempFolder;

struct FixHeader {
  std::string name;
  char kind = 'C';  // 'C' "1C", 'I' "2I", 'R' "2R"
  std::string longName;
  std::vector<std::string> texts;
  std::int32_t strLen = 0;
  std::int32_t rows = 0;
  std::int32_t cols = 0;
  std::vector<std::int32_t> ints;  // column by column
  std::vector<float> reals;        // column by column
};

class HarSpec {
 public:
  std::vector<FixHeader> heads;

  FixHeader* Find(const std::string& name) {
    for (auto& h : heads)
      if (h.name == name) return &h;
    return nullptr;
  }
  void Remove(const std::string& name) {
    for (auto it = heads.begin(); it != heads.end(); ++it)
      if (it->name == name) {
        heads.erase(it);
        return;
      }
  }
  FixHeader& Put(FixHeader h) {
    if (FixHeader* old = Find(h.name)) {
      *old = std::move(h);
      return *old;
    }
    heads.push_back(std::move(h));
    return heads.back();
  }
  // Texts of one length (strLen 0: the longest text, at least 1).
  void Text(const std::string& name, const std::vector<std::string>& texts,
            std::int32_t strLen = 0) {
    FixHeader h;
    h.name = name;
    h.kind = 'C';
    h.longName = "texts of " + name;
    h.texts = texts;
    std::int32_t len = strLen;
    if (len == 0) {
      len = 1;
      for (const auto& t : texts) len = std::max<std::int32_t>(len, static_cast<std::int32_t>(t.size()));
    }
    h.strLen = len;
    Put(std::move(h));
  }
  // A one-column integer vector.
  void Ints(const std::string& name, const std::vector<std::int32_t>& v) {
    IntMat(name, static_cast<std::int32_t>(v.size()), 1, v);
  }
  void IntMat(const std::string& name, std::int32_t rows, std::int32_t cols,
              const std::vector<std::int32_t>& colMajor) {
    FixHeader h;
    h.name = name;
    h.kind = 'I';
    h.longName = "integers of " + name;
    h.rows = rows;
    h.cols = cols;
    h.ints = colMajor;
    h.ints.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0);
    Put(std::move(h));
  }
  // A one-column real vector.
  void Reals(const std::string& name, const std::vector<float>& v) {
    RealMat(name, static_cast<std::int32_t>(v.size()), 1, v);
  }
  void RealMat(const std::string& name, std::int32_t rows, std::int32_t cols,
               const std::vector<float>& colMajor) {
    FixHeader h;
    h.name = name;
    h.kind = 'R';
    h.longName = "reals of " + name;
    h.rows = rows;
    h.cols = cols;
    h.reals = colMajor;
    h.reals.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0f);
    Put(std::move(h));
  }

  // Writes every header in order: "1C" and "2I" through the header writer,
  // "2R" as a descriptor and one full block.
  bool Write(const std::string& path, std::string& err, bool newFujitsu = false) const {
    kx::LaheyRecordFile f;
    if (!kx::CreateLaheyFile(f, path, newFujitsu, err)) return false;
    for (const auto& fh : heads) {
      if (!WriteOne(f, fh, newFujitsu, err)) {
        std::string ignored;
        f.Close(ignored);
        return false;
      }
    }
    return f.Close(err);
  }

 private:
  static bool WriteOne(kx::LaheyRecordFile& f, const FixHeader& fh, bool nf, std::string& err) {
    if (fh.kind == 'C') {
      kx::TPStrVec texts;
      if (!kx::AllocPStrVec(texts, static_cast<std::int64_t>(fh.texts.size()), err)) return false;
      for (std::size_t i = 0; i < fh.texts.size(); ++i) texts[i + 1] = fh.texts[i];
      kx::PHeadRec h;
      if (!kx::Create1C(h, fh.name, fh.longName, texts,
                        static_cast<std::int32_t>(fh.texts.size()), fh.strLen, err))
        return false;
      return kx::WriteHead(f, h.get(), nf, err);
    }
    if (fh.kind == 'I') {
      kx::PHeadRec h = kx::NewHeadRec();
      h->Name = fh.name;
      h->LongName = fh.longName;
      h->Type = "2I";
      h->OrigType = "2I";
      h->Storage = "FULL";
      h->NRows = fh.rows;
      h->NCols = fh.cols;
      if (fh.rows > 0 && fh.cols > 0) {
        if (!kx::AllocIntArr2(h->IntData, fh.rows, fh.cols, err)) return false;
        for (std::int32_t c = 1; c <= fh.cols; ++c)
          for (std::int32_t r = 1; r <= fh.rows; ++r)
            h->IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                fh.ints[static_cast<std::size_t>(r - 1) +
                        static_cast<std::size_t>(fh.rows) * static_cast<std::size_t>(c - 1)];
      }
      if (!kx::CompleteHeaderRecord(h.get(), err)) return false;
      return kx::WriteHead(f, h.get(), nf, err);
    }
    // "2R": name, descriptor, then one block holding every value.
    std::string name = fh.name;
    name.resize(4, ' ');
    if (!kx::WriteLaheyRec(f, name.data(), 4, nf, err)) return false;
    const std::int32_t desc[3] = {2, fh.rows, fh.cols};
    if (!kx::WriteDesc(f, "2R", "FULL", fh.longName, desc, 3, nf, err)) return false;
    const std::int32_t head[7] = {1, fh.rows, fh.cols, 1, fh.rows, 1, fh.cols};
    return kx::WriteRecBuf(f, head, 28, fh.reals.data(),
                           static_cast<std::int32_t>(fh.reals.size()), 4, nf, err);
  }
};

// ---------------------------------------------------------------------------
// The test model: sets COM (food, mfg), REG (usa, eu, row) and DEV (usa, eu),
// a subset of REG; variables
//   1 qo(COM,REG) "c" "p"  endogenous, all 6 cumulative results
//   2 pm(COM)     "c" "p"  exogenous, component 2 shocked by 5
//   3 tx(REG)     "c" "c"  components 1 and 3 exogenous, 3 shocked by -2.5,
//                          component 2 endogenous
//   4 y           "b" "p"  endogenous
//   5 z(COM)      "s" "p"  substituted out: not on the file
//   6 gdp(REG)    "c" "p"  endogenous, cumulative results for 1 and 3 only
// Positions on file: qo 1, pm 2, tx 3, y 4, gdp 5.
// Subtotal 1 holds the shock of pm, subtotal 2 that of tx; individual column 1
// shocks pm component 2, column 2 shocks tx component 3.
// ---------------------------------------------------------------------------

inline constexpr const char* kFixStamp = "Solved 13-Dec-2026 10:11:12 test run    ";

inline std::vector<float> FixCums() {
  // qo 1..6, tx 2, y, gdp 1, gdp 3
  return {1.5f, 2.5f, -3.0f, 4.0f, 0.5f, 6.0f, 7.25f, 8.0f, 9.0f, -10.0f};
}
// Column k of subtotal results, as FixCums.
inline std::vector<float> FixSubtotal(int k) {
  std::vector<float> v = FixCums();
  for (auto& x : v) x = x * (k == 1 ? 0.25f : 0.75f);
  return v;
}
inline std::vector<float> FixIndiv(int k) {
  std::vector<float> v = FixCums();
  for (auto& x : v) x = x + (k == 1 ? 100.0f : 200.0f);
  return v;
}
// Levels of qo (6), pm (2) and y (1).
inline std::vector<float> FixLevB() { return {200, 100, 50, 10, 1, 0, 4, 8, 1000}; }
inline std::vector<float> FixLevA() { return {210, 110, 45, 10, 2, 0, 5, 6, 1100}; }

inline void AddFixSets(HarSpec& s, bool axt) {
  s.Text("STNM", {"COM", "REG", "DEV"}, 12);
  s.Text("STLB", {"commodities", "regions", "developed regions"}, 80);
  s.Ints("SSZ ", {2, 3, 2});
  const std::string k = axt ? "f" : "k";
  s.Text("ELST", {k, k, k}, 1);
  s.Ints("ELAD", {0, 2, 5});
  s.Text("STEL", {"food", "mfg", "usa", "eu", "row", "usa", "eu"}, 12);
  s.Ints("SSLS", {3});
  s.Ints("SSBS", {2});
  s.Text("STTP", {"n", "n", "n"}, 1);
  if (!axt) {
    s.Ints("SSIO", {0});
    s.Ints("SSMS", {1});
    s.Ints("SSMP", {1, 2});
  }
  s.Text("STIM", {"", "", ""}, 6);
  s.Ints("SIST", {0, 3, 0});
}

struct SolFixOptions {
  std::int32_t subtotalsPerHeader = 2;
  std::int32_t indivPerHeader = 2;
  bool tembra = false;
  bool withTexts = true;
};

inline HarSpec MakeSolutionSpec(const SolFixOptions& o = {}) {
  HarSpec s;
  s.Text("XXWT", {"ha"}, 2);
  s.Text("XXPG", {o.tembra ? "TEMBRA" : "kxsolve", "1.0"}, 20);
  s.Text("XXTD", {kFixStamp}, 40);
  s.Text("VDSC", {"Test simulation", "raising pm food", "and tx row"}, 79);
  AddFixSets(s, false);
  const std::vector<std::string> names = {"qo", "pm", "tx", "y", "z", "gdp"};
  const std::vector<std::int32_t> nargs = {2, 1, 1, 0, 1, 1};
  const std::vector<std::int32_t> argsets = {1, 2, 1, 2, 1, 2};
  const std::vector<std::string> labels = {"output", "import prices", "tax", "income",
                                           "", "real gdp"};
  if (o.tembra) {
    s.Text("VARS", names, 15);
    s.Ints("VCNA", nargs);
    s.Ints("VCAR", argsets);
    s.Text("VCTP", {"p", "p", "c", "p", "p", "p"}, 1);
    s.Text("VCLB", labels, 40);
  } else {
    s.Text("VCNM", names, 15);
    s.Ints("VCNI", nargs);
    s.Ints("VCSN", argsets);
    s.Text("VCS0", {"c", "c", "c", "b", "s", "c"}, 1);
    s.Text("VCT0", {"p", "p", "c", "p", "p", "p"}, 1);
    s.Text("VCL0", labels, 40);
  }
  if (o.tembra) {
    // Every variable counts as on the file.
    s.Ints("VNCP", {6, 2, 3, 1, 2, 3});
    s.Ints("OREX", {0, 2, 2, 0, 0, 0});
    s.Ints("OREL", {1, 3});
    s.Ints("SHCK", {0, 1, 1, 0, 0, 0});
    s.Ints("SHCL", {2, 3});
  } else {
    s.Ints("VNCP", {6, 2, 3, 1, 3});
    s.Ints("OREX", {0, 2, 2, 0, 0});
    s.Ints("OREL", {1, 3});
    s.Ints("SHCK", {0, 1, 1, 0, 0});
    s.Ints("SHCL", {2, 3});
  }
  s.Reals("SHOC", {5.0f, -2.5f});
  s.Text("CINA", {"c", "y"}, 1);
  if (o.tembra) {
    s.Ints("CMND", {6, 0, 1, 1, 0, 2});
  } else {
    s.Ints("CMND", {6, 0, 1, 1, 2});
  }
  s.Ints("CMNL", {2, 1, 3});
  s.Reals("CUMS", FixCums());
  if (o.tembra) {
    s.Text("LVOK", {"y", "y", "n", "y", "n", "n"}, 1);
  } else {
    s.Text("LVOK", {"y", "y", "n", "y", "n"}, 1);
  }
  s.Reals("LEVB", FixLevB());
  s.Reals("LEVA", FixLevA());
  // Two subtotals.
  s.Ints("STLS", {2, 10});
  s.Text("STDS", {"pm shock", "tx shock"}, 77);
  s.Ints("NS1A", {o.subtotalsPerHeader});
  s.Ints("STNL", {1, 1});
  const std::int32_t nOnFile = o.tembra ? 6 : 5;
  auto subCounts = [&](int k) {
    std::vector<std::int32_t> c(static_cast<std::size_t>(nOnFile), 0);
    c[k == 1 ? 1 : 2] = 1;
    return c;
  };
  if (o.subtotalsPerHeader >= 2) {
    std::vector<float> sv = FixSubtotal(1);
    for (float x : FixSubtotal(2)) sv.push_back(x);
    s.RealMat("001S", 10, 2, sv);
    std::vector<std::int32_t> cv = subCounts(1);
    for (auto x : subCounts(2)) cv.push_back(x);
    s.IntMat("001C", nOnFile, 2, cv);
    s.Ints("001L", {2, 3});
  } else {
    s.Reals("001S", FixSubtotal(1));
    s.Ints("001C", subCounts(1));
    s.Ints("001L", {2});
    s.Reals("002S", FixSubtotal(2));
    s.Ints("002C", subCounts(2));
    s.Ints("002L", {3});
  }
  // Two individual columns.
  if (o.tembra) {
    s.Ints("INEX", {0, 2, 2, 0, 0, 0});
    s.Ints("INND", {6, 0, 1, 1, 0, 2});
  } else {
    s.Ints("INEX", {0, 2, 2, 0, 0});
    s.Ints("INND", {6, 0, 1, 1, 2});
  }
  s.Ints("INEL", {1, 3});
  s.Ints("INNL", {2, 1, 3});
  s.Ints("INC1", {2, o.indivPerHeader, 10});
  s.IntMat("INC2", 2, 2, {2, 3, 2, 3});
  if (o.indivPerHeader >= 2) {
    std::vector<float> iv = FixIndiv(1);
    for (float x : FixIndiv(2)) iv.push_back(x);
    s.RealMat("001I", 10, 2, iv);
  } else {
    s.Reals("001I", FixIndiv(1));
    s.Reals("002I", FixIndiv(2));
  }
  if (o.withTexts) {
    s.Text("TBFL", {"set COM (food, mfg);", "variable qo(COM,REG);", "! end !"}, 80);
    s.Text("STFL", {"cmf", "sim.cmf"}, 80);
    s.Text("CMDF", {"auxiliary files = test;", "shock pm(\"mfg\") = 5;"}, 80);
  }
  return s;
}

// A coefficient-values file of the same model: sets plus four coefficients.
inline HarSpec MakeCoeffValuesSpec() {
  HarSpec s;
  s.Text("XXWT", {"ha"}, 2);
  s.Text("XXTD", {kFixStamp}, 40);
  s.Ints("VRNO", {5});
  AddFixSets(s, false);
  s.Text("CSNM", {"VOM", "SHR", "MAPD", "NREG"}, 12);
  s.Text("CSLB", {"output values", "shares", "map of DEV to REG", "number of regions"}, 80);
  s.Text("CSTP", {"r", "r", "i", "i"}, 1);
  s.Ints("CSNI", {2, 1, 1, 0});
  s.Ints("CSSN", {1, 2, 2, 3});
  s.Ints("CSMD", {0, 0, 3, 0});
  s.Ints("CSMC", {0, 0, 2, 0});
  s.Text("CSPS", {"y", "n", "n", "n"}, 1);
  return s;
}

// A model-information file (AXT): sets with "f" for stored names, variables.
inline HarSpec MakeModelInfoSpec() {
  HarSpec s;
  AddFixSets(s, true);
  s.Text("VCNM", {"qo", "pm", "y"}, 15);
  s.Ints("VNIN", {2, 1, 0});
  s.Ints("VSTN", {1, 2, 1});
  s.Text("VCST", {"c", "c", "b"}, 1);
  s.Text("VCTP", {"p", "c", "p"}, 1);
  s.Text("VCLB", {"output", "import prices", "income"}, 40);
  s.Ints("VNCP", {6, 2, 1});
  s.Text("TSFN", {"/home/u/models/demo.vld", "/home/u/models/demo.sti"}, 256);
  s.Text("CMFN", {"/home/u/models/sim.cmf"}, 256);
  return s;
}

}  // namespace kxtest

namespace kxtest {

// Value headers for the coefficients of MakeCoeffValuesSpec, named and
// labelled as a coefficient-values file holds them: all-digit names, long
// names that start with the coefficient's name and a blank, the updated
// values under "[UPDATED] " + name, and the CSIU marks (VOM marked).
//   VOM(COM,REG) 10..60, SHR(REG) 0.2 0.3 0.5, MAPD(DEV) usa->eu, eu->usa,
//   NREG 3; updated: VOM 11..66, SHR 0.25 0.25 0.5.
inline void AddCoeffValueHeaders(HarSpec& s) {
  s.RealMat("0001", 2, 3, {10, 20, 30, 40, 50, 60});
  s.Find("0001")->longName = "VOM output values";
  s.RealMat("0002", 3, 1, {0.2f, 0.3f, 0.5f});
  s.Find("0002")->longName = "SHR shares";
  s.IntMat("0003", 2, 1, {2, 1});
  s.Find("0003")->longName = "MAPD map of DEV to REG";
  s.IntMat("0004", 1, 1, {3});
  s.Find("0004")->longName = "NREG number of regions";
  s.RealMat("1001", 2, 3, {11, 22, 33, 44, 55, 66});
  s.Find("1001")->longName = "[UPDATED] VOM output values";
  s.RealMat("1002", 3, 1, {0.25f, 0.25f, 0.5f});
  s.Find("1002")->longName = "[UPDATED] SHR shares";
  s.Text("CSIU", {"y", "n", "n", "n"}, 1);
}

}  // namespace kxtest
