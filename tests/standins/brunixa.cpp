// Stands in for the converter: the results of the solution as a header-array
// file (SOL), the solution-information text (SLI) and the map file.
#include "hardata/harfile.h"
#include "hardata/sl4file.h"
#include "hardata/tdstamp.h"
#include "standin.h"

#include <iomanip>

namespace {

std::string Num(std::int32_t v, int w) {
  std::ostringstream o;
  o << std::setw(w) << v;
  return o.str();
}

std::string Pad(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

}  // namespace

int main(int argc, char** argv) {
  standin::Run r;
  if (!standin::Start(argc, argv, "BRUNIXA_FAIL", "", r)) return 2;
  // bat, wsi, nlv, rpt, report, " ", stem, c | u n, n, map, sli, sol
  const std::string report = standin::Line(r, 4), stem = standin::Line(r, 6);
  std::size_t k = 7;
  std::string kind = "cumulative";
  std::int32_t number = 1;
  if (standin::Line(r, k) == "u") {
    kind = "subtotal";
    number = std::atoi(standin::Line(r, k + 1).c_str());
    ++k;
  }
  const std::string map = standin::Line(r, k + 2), sli = standin::Line(r, k + 3),
                    sol = standin::Line(r, k + 4);
  if (r.failMode == "nolog" || r.failMode == "nooutput") return 1;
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
      !kx::AddOneSolutionDataToHarData(sl4, kind, number, err, shock, comp, var, har, true, rec, info)) {
    standin::Report(report, false);
    return 1;
  }
  kx::PHeadRec td;
  kx::TPStrVec texts;
  kx::AllocPStrVec(texts, 1, err);
  texts[1] = stamp;
  kx::Create1C(td, "XXTD", "time and date", texts, 1, 40, err);
  kx::AddHeaderNil(har.get(), td, err);
  std::string headName;
  if (!kx::WriteHarFile(sol, "brunixa", "", har.get(), headName, err)) {
    standin::Report(report, false);
    return 1;
  }
  std::ofstream o(sli);
  o << "#TMDATE\n" << stamp << "\n#AVAIL\nyes\n#SETS\n"
    << rec.NKalSet << "\n";
  for (std::int32_t s = 1; s <= rec.NKalSet; ++s) {
    const kx::TSetRec& set = *rec.SetData[static_cast<std::size_t>(s)];
    o << Num(s, 6) << Pad(set.Name, 12) << Num(set.NumElements, 6) << "  k " << set.Label << "\n";
    for (std::int32_t e = 1; e <= set.NumElements; ++e) o << set.SetElms[static_cast<std::size_t>(e)] << "\n";
  }
  o << "#VARIABLES\n" << rec.NKalVar << "\n";
  for (std::int32_t v = 1; v <= rec.NKalVar; ++v) {
    const kx::TSlVarRec& x = rec.SVarData[static_cast<std::size_t>(v)];
    o << Num(v, 6) << Pad(x.Name, 15) << Num(x.Size, 6) << Num(x.NArgs, 3) << " ? " << x.Label << "\n";
    if (x.NArgs > 0) {
      for (std::int32_t a = 1; a <= x.NArgs; ++a) o << Num(x.ArgSets[static_cast<std::size_t>(a)], 6);
      o << "\n";
    }
  }
  o << "#NCVARIABLES\n0\n";
  o.close();
  std::ofstream(map) << "map of " << sl4 << "\n";
  standin::Report(report, r.failMode != "status");
  return 0;
}
