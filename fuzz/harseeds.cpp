/*
 * Builds a small set of valid header-array files as the seed corpus. AllHeaders makes one record
 * of each kind through the helpers, and WriteFileOf puts a list of records into a new file and
 * writes it. WriteHarSeeds does this for both layouts, with all records together and with each
 * alone. Any error on the way aborts through Must, so a faulty seed does not go unnoticed.
 */
#include "fuzz/harseeds.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "fuzz/fuzzkit.h"
#include "hardata/harfile.h"

namespace kx::fuzz {

namespace {

void Must(bool ok, const std::string& err) {
  if (!ok) Fail("seeds", err);
}

// The order is fixed: type and sizes first, then the blank data they call for, then the values,
// and completion last, over the filled array. f gets the flat index, from 0.
PHeadRec Real(const std::string& name, std::initializer_list<std::int32_t> sizes,
              const std::function<float(std::size_t)>& f) {
  PHeadRec h = NewHeadRec();
  h->Name = name;
  h->LongName = "real " + name;
  h->Type = "RE";
  h->Storage = "FULL";
  h->Dims = HeaderDims7(sizes);
  h->NDim = static_cast<std::int32_t>(sizes.size());
  std::string err;
  Must(TurnRLtoRE(h.get(), err), err);
  Must(AllocBlankData(h.get(), err), err);
  auto flat = h->HeadMat.Flat();
  for (std::size_t i = 0; i < flat.size(); ++i) flat[i] = f(i);
  Must(CompleteHeaderRecord(h.get(), err), err);
  return h;
}

// The vector counts from 1, so the labels for stem "c" and n = 3 are c1, c2 and c3.
PStrVecShared Labels(const std::string& stem, std::int32_t n) {
  auto v = std::make_shared<TPStrVec>();
  std::string err;
  Must(AllocPStrVec(*v, n, err), err);
  for (std::int32_t i = 1; i <= n; ++i) (*v)[static_cast<std::size_t>(i)] = stem + std::to_string(i);
  return v;
}

// Completes the record again, because the set and its flags change after Real has completed it
// once. Null labels give a set that has a name but no elements.
void NameSet(THeadRec* h, int k, const std::string& set, PStrVecShared labels) {
  SetDimSet(h, k, set, std::move(labels));
  h->RE.stknow = true;
  h->RE.acdmkn = true;
  std::string err;
  Must(CompleteHeaderRecord(h, err), err);
}

PHeadRec Texts(const std::string& name, std::int32_t len, const std::vector<std::string>& texts) {
  TPStrVec v;
  std::string err;
  Must(AllocPStrVec(v, static_cast<std::int64_t>(texts.size()), err), err);
  // Texts count from 0 in the argument and from 1 in the record's vector.
  for (std::size_t i = 0; i < texts.size(); ++i) v[i + 1] = texts[i];
  PHeadRec h;
  Must(Create1C(h, name, "texts " + name, v, static_cast<std::int32_t>(texts.size()), len, err), err);
  return h;
}

PHeadRec Ints(const std::string& name, std::int32_t rows, std::int32_t cols) {
  PHeadRec h = NewHeadRec();
  h->Name = name;
  h->LongName = "integers " + name;
  h->Type = "2I";
  h->Storage = "FULL";
  h->NRows = rows;
  h->NCols = cols;
  std::string err;
  Must(AllocBlankData(h.get(), err), err);
  // Each value tells its place: row 2, column 3 holds 2*100 - 3 = 197.
  for (std::int32_t r = 1; r <= rows; ++r)
    for (std::int32_t c = 1; c <= cols; ++c)
      h->IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = r * 100 - c;
  Must(CompleteHeaderRecord(h.get(), err), err);
  return h;
}

std::vector<PHeadRec> AllHeaders() {
  std::vector<PHeadRec> v;
  v.push_back(Texts("TEXT", 12, {"food", "manufactures", "services"}));
  v.push_back(Ints("INTS", 2, 3));
  PHeadRec m = Real("MATX", {3, 2}, [](std::size_t i) { return 1.5f * static_cast<float>(i) - 2; });
  NameSet(m.get(), 1, "COM", Labels("c", 3));
  NameSet(m.get(), 2, "REG", Labels("r", 2));
  SetHeaderCoeffName(m.get(), "MATX");
  v.push_back(std::move(m));
  PHeadRec u = Real("UNLB", {4}, [](std::size_t i) { return static_cast<float>(i); });
  NameSet(u.get(), 1, "IND", nullptr);
  v.push_back(std::move(u));
  v.push_back(Real("SCAL", {}, [](std::size_t) { return 42.0f; }));
  v.push_back(Real("SEVN", {2, 1, 2, 1, 2, 1, 2}, [](std::size_t i) { return -static_cast<float>(i); }));
  // Only the flat indices 3, 40, 77 and 114 match, so 4 of the 120 values are not zero.
  PHeadRec s = Real("SPAR", {12, 10}, [](std::size_t i) { return i % 37 == 3 ? 7.0f : 0.0f; });
  NameSet(s.get(), 1, "ROWS", Labels("row", 12));
  NameSet(s.get(), 2, "COLS", Labels("col", 10));
  v.push_back(std::move(s));
  return v;
}

// Takes the list by value, as AddHeaderNil is handed the caller's records themselves.
void WriteFileOf(const std::string& path, std::vector<PHeadRec> heads, bool newFujitsu) {
  PHarData h;
  std::string err;
  Must(NewHarFile(h, "seeds", "01/01/2026 12:00:00", false, false, err), err);
  h->NewFujitsu = newFujitsu;
  for (PHeadRec& p : heads) Must(AddHeaderNil(h.get(), p, err), err);
  std::string headName;
  Must(WriteHarFile(path, "seeds", "01/01/2026 12:00:00", h.get(), headName, err), err);
}

}  // namespace

void WriteHarSeeds(const std::string& dir) {
  // Seven records make eight files for each layout, sixteen in all. AllHeaders is called anew each
  // time, since the records are given away when a file is built.
  for (bool nf : {true, false}) {
    const std::string layout = nf ? "nf" : "ol";
    WriteFileOf(dir + "/all_" + layout + ".har", AllHeaders(), nf);
    for (PHeadRec& p : AllHeaders()) {
      // The name is copied before the move below takes the record out of p.
      const std::string name = p->Name;
      std::vector<PHeadRec> one;
      one.push_back(std::move(p));
      WriteFileOf(dir + "/" + name + "_" + layout + ".har", std::move(one), nf);
    }
  }
}

}  // namespace kx::fuzz
