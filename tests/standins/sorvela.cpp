// Stands in for the text extractor: writes the model text (t), the command
// file (c) or the stored-input file (s) held in the solution file.
#include "hardata/harfile.h"
#include "standin.h"

#include <filesystem>

int main(int argc, char** argv) {
  standin::Run r;
  // bat, rpt, report, " ", kind, solution, output
  if (!standin::Start(argc, argv, "SORVELA_FAIL", "", r)) return 2;
  const std::string kind = standin::Line(r, 4);
  if (const char* f = std::getenv("SORVELA_FAIL")) {
    const std::string v = f;
    const auto colon = v.find(':');
    r.failMode = colon == std::string::npos ? v : (v.substr(0, colon) == kind ? v.substr(colon + 1) : "");
  }
  const std::string report = standin::Line(r, 2), sol = standin::Line(r, 5), out = standin::Line(r, 6);
  if (r.failMode == "nolog" || r.failMode == "nooutput") return 1;
  const char* head = kind == "t" ? "TBFL" : (kind == "c" ? "CMDF" : "STFL");
  const char* ext = kind == "t" ? ".vld" : (kind == "c" ? ".cmf" : ".sti");
  kx::PHeadRec h;
  std::string err;
  if (!kx::ReadHeaderFromHarFile(sol, head, false, h, err) || !h) {
    standin::Report(report, false);
    return 1;
  }
  {
    std::ofstream o(out);
    for (std::int32_t k = 1; k <= h->NStrings; ++k) {
      std::string s = h->StringRec[static_cast<std::size_t>(k)];
      while (!s.empty() && s.back() == ' ') s.pop_back();
      o << s << "\n";
    }
  }
  const std::string orig = "C:\\models\\" + std::filesystem::path(sol).stem().string() + ext;
  standin::Report(report, r.failMode != "status", "Original file name=" + orig + "\n");
  return 0;
}
