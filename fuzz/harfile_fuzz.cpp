// The windowed header-array reader, strict and tolerant, and the round trip
// through its writer.
#include "fuzz/fuzzkit.h"
#include "fuzz/harseeds.h"

#include <cstring>

#include "hardata/harfile.h"

namespace kx::fuzz {

namespace {

void ReadBoth(const std::string& path) {
  for (bool tolerant : {false, true}) {
    PHarData h;
    bool skipped = false;
    std::string err;
    ReadHarFile(path, h, false, tolerant, skipped, err);
  }
  std::vector<std::string> names;
  std::int32_t count = 0;
  std::string err;
  if (ListHeads(path, names, count, err) && count > 0) {
    PHeadRec head;
    ReadHeaderFromHarFile(path, names.front(), true, head, err);
  }
  PHarData real;
  GetRealDetails(path, real, err);
}

bool SameStrings(const TPStrVec* a, const TPStrVec* b) {
  if (!a || !b) return a == b;
  return *a == *b;
}

// Headers 1..NHeaders as the reader gives them: what was written must come back.
std::string Differ(const THarData& a, const THarData& b) {
  if (a.NHeaders != b.NHeaders) return "header count";
  for (std::int32_t i = 1; i <= a.NHeaders; ++i) {
    const THeadRec* x = a.Headers[static_cast<std::size_t>(i)].get();
    const THeadRec* y = b.Headers[static_cast<std::size_t>(i)].get();
    if (!x || !y) {
      if (x != y) return "nil header " + std::to_string(i);
      continue;
    }
    const std::string where = " of header " + x->Name;
    if (x->Name != y->Name) return "name" + where;
    if (x->LongName != y->LongName) return "long name" + where;
    if (x->Type != y->Type) return "type" + where;
    if (x->NDim != y->NDim || x->Dims != y->Dims) return "sizes" + where;
    if (x->Type == "1C") {
      if (x->NStrings != y->NStrings || !(x->StringRec == y->StringRec)) return "texts" + where;
    } else if (x->Type == "2I") {
      if (x->NRows != y->NRows || x->NCols != y->NCols || !(x->IntData == y->IntData))
        return "integers" + where;
    } else {
      auto fx = x->HeadMat.Flat(), fy = y->HeadMat.Flat();
      if (fx.size() != fy.size() ||
          (!fx.empty() && std::memcmp(fx.data(), fy.data(), fx.size() * sizeof(float)) != 0))
        return "values" + where;
      // Labelling that does not fit the array (a set record for another number
      // of dimensions, say) is dropped by the writer on purpose: the values stay.
      std::string why;
      if (!ValidREDetails(x, why)) continue;
      if (x->RE.stknow != y->RE.stknow) return "set knowledge" + where;
      if (x->RE.CoeffName != y->RE.CoeffName) return "coefficient name" + where;
      for (int k = 1; k <= x->NDim; ++k) {
        if (x->DimNames[k] != y->DimNames[k]) return "set name" + where;
        if (!SameStrings(x->SetElements[k].get(), y->SetElements[k].get())) return "labels" + where;
      }
    }
  }
  return {};
}

}  // namespace

void FuzzHarfileRead(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchPath("read.har");
  WriteFile(path, data, size);
  ReadBoth(path);
}

void FuzzHarfileRoundtrip(const std::uint8_t* data, std::size_t size) {
  const std::string in = ScratchPath("round.har"), out = ScratchPath("round2.har");
  WriteFile(in, data, size);
  PHarData h;
  bool skipped = false;
  std::string err;
  if (!ReadHarFile(in, h, false, false, skipped, err)) return;
  std::string check;
  CheckHarFile(h.get(), check);
  // A file the writer refuses with its reason is not written; that is its
  // promise, not a fault.
  if (!check.empty()) return;
  for (std::int32_t i = 1; i <= h->NHeaders; ++i)
    if (const THeadRec* r = h->Headers[static_cast<std::size_t>(i)].get(); r && !CheckSameNameSets(r, check))
      return;
  // The history is written only in lines of 60 characters.
  if (h->XXHS && h->XXHS->StringLength != 60) return;
  std::string headName;
  if (!WriteHarFile(out, "fuzz", "01/01/2026 00:00:00", h.get(), headName, err))
    Fail("harfile_roundtrip", "accepted file not written: " + err);
  PHarData back;
  if (!ReadHarFile(out, back, false, false, skipped, err))
    Fail("harfile_roundtrip", "written file not read: " + err);
  if (std::string d = Differ(*h, *back); !d.empty()) Fail("harfile_roundtrip", "read back differs: " + d);
}

void SeedHarfile(const std::string& dir) { WriteHarSeeds(dir); }

}  // namespace kx::fuzz
