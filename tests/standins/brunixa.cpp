// Stands in for the converter: the results of the solution as a header-array
// file (SOL), the solution-information text (SLI) and the map file.
#include "hardata/harfile.h"
#include "hardata/sl4file.h"
#include "hardata/tdstamp.h"
#include "standin.h"

#include <algorithm>
#include <iomanip>
#include <vector>

namespace {

std::string Num(std::int32_t v, int w) {
  std::ostringstream o;
  o << std::setw(w) << v;
  return o.str();
}

std::string Pad(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

int Subtotals(const standin::Run& r, const std::string& sl4, const std::string& mode) {
  kx::PHeadRec h;
  std::string err;
  if (!kx::ReadHeaderFromHarFile(sl4, "STDS", false, h, err) || !h) return standin::Stop(r, false);
  std::string lines = "Number subtotals = " + std::to_string(h->NStrings) + "\n";
  for (std::int32_t i = 1; i <= h->NStrings; ++i)
    lines += "Subtotal description " + std::to_string(i) + " = " + standin::Trim(h->StringRec[static_cast<std::size_t>(i)]) + "\n";
  return standin::Stop(r, mode != "status", lines);
}

}  // namespace

int main(int argc, char** argv) {
  standin::Run r;
  if (!standin::Start(argc, argv, "BRUNIXA_FAIL", r)) return 2;
  const std::string mode = standin::Begin(r, "");
  if (mode == "nolog" || mode == "nooutput") return 1;
  // solution without ".sl4", "c" | "u" and the subtotal, "n", map, sli, sol
  const std::string stem = standin::Answer(r, 0);
  std::size_t k = 1;
  std::string kind = "cumulative";
  std::int32_t number = 1;
  if (standin::Answer(r, k) == "u") {
    kind = "subtotal";
    number = std::atoi(standin::Answer(r, k + 1).c_str());
    ++k;
  }
  const std::string map = standin::Answer(r, k + 2), sli = standin::Answer(r, k + 3), sol = standin::Answer(r, k + 4);
  // Asked only for the subtotals ("e" after the solution's name): their
  // number and descriptions go into the report.
  if (!stem.empty() && standin::Answer(r, 1) == "e") return Subtotals(r, stem + ".sl4", mode);
  // Without a solution to convert (the temporary-folder check asks for none)
  // the run stops in error, with its report all the same.
  if (stem.empty() || sol.empty()) return standin::Stop(r, false);
  const std::string sl4 = stem + ".sl4";
  std::string err, stamp;
  bool found = false;
  kx::TSlInfoRec rec;
  kx::TSl4FileInfoRec info;
  kx::PHarData har;
  float shock = 0;
  std::int32_t comp = 0, var = 0;
  if (!kx::GetTimeDateStamp("binary", sl4, "XXTD", err, stamp, found) ||
      !kx::GetSlInfoAndSl4FileRecFromHAFile(sl4, 0, 1000, err, info, true, rec, false, true) ||
      !kx::AddOneSolutionDataToHarData(sl4, kind, number, err, shock, comp, var, har, true, rec, info))
    return standin::Stop(r, false);
  kx::PHeadRec td;
  kx::TPStrVec texts;
  kx::AllocPStrVec(texts, 1, err);
  texts[1] = stamp;
  kx::Create1C(td, "XXTD", "time and date", texts, 1, 40, err);
  kx::AddHeaderNil(har.get(), td, err);
  std::string headName;
  if (!kx::WriteHarFile(sol, "brunixa", "", har.get(), headName, err)) return standin::Stop(r, false);
  std::ofstream o(sli);
  o << "#TMDATE\n" << stamp << "\n#AVAIL\nyes\n#SETS\n"
    << rec.NKalSet << "\n";
  for (std::int32_t s = 1; s <= rec.NKalSet; ++s) {
    const kx::TSetRec& set = *rec.SetData[static_cast<std::size_t>(s)];
    o << Num(s, 6) << Pad(set.Name, 12) << Num(set.NumElements, 6) << "  k " << set.Label << "\n";
    for (std::int32_t e = 1; e <= set.NumElements; ++e) o << set.SetElms[static_cast<std::size_t>(e)] << "\n";
  }
  // The variables of the condensed system with their closure, the ones
  // substituted out or omitted after them.
  std::vector<const kx::TSlVarRec*> onFile, notOnFile;
  for (std::int32_t v = 1; v <= std::min(rec.NKalVar, rec.NSVarData); ++v) {
    const kx::TSlVarRec& x = rec.SVarData[static_cast<std::size_t>(v)];
    if (x.VCStat == 'C') continue;
    (x.ExoStat == 's' || x.ExoStat == 'o' ? notOnFile : onFile).push_back(&x);
  }
  auto variables = [&](const char* key, const std::vector<const kx::TSlVarRec*>& list) {
    o << key << "\n" << list.size() << "\n";
    std::int32_t n = 0;
    for (const kx::TSlVarRec* x : list) {
      o << Num(++n, 6) << Pad(x->Name, 15) << Num(x->Size, 6) << Num(x->NArgs, 3) << " " << x->ExoStat << " "
        << x->Label << "\n";
      if (x->NArgs > 0) {
        for (std::int32_t a = 1; a <= x->NArgs; ++a) o << Num(x->ArgSets[static_cast<std::size_t>(a)], 6);
        o << "\n";
      }
      if (x->ExoStat != 'x') continue;
      // The exogenous components as ranges of two ten-wide numbers, ended by 0.
      o << x->NExog << "\n";
      for (std::int32_t c = 1; c <= x->Size; ++c) {
        if (!x->IsExog[static_cast<std::size_t>(c)]) continue;
        std::int32_t last = c;
        while (last < x->Size && x->IsExog[static_cast<std::size_t>(last + 1)]) ++last;
        o << Num(c, 10) << Num(last, 10) << "\n";
        c = last;
      }
      o << Num(0, 10) << Num(0, 10) << "\n";
    }
  };
  variables("#VARIABLES", onFile);
  variables("#NCVARIABLES", notOnFile);
  o.close();
  std::ofstream(map) << "map of " << sl4 << "\n";
  return standin::Stop(r, mode != "status");
}
