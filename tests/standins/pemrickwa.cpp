// Stands in for the model check: writes its report and copies the .mnc,
// .inf and linearised text a test prepared in PEMRICKWA_DATA (model.mnc,
// model.inf, model-lin.vld). Without it, the companions of the model text
// (<name>.mnc, <name>.inf, <name>-lin.vld) come from the folder named in
// pemrickwa-data.txt beside the program: what a shipped sample prepared.
// PEMRICKWA_LEVELS gives the levels equations.
#include "standin.h"

#include <cstdlib>

int main(int argc, char** argv) {
  standin::Run r;
  if (!standin::Start(argc, argv, "PEMRICKWA_FAIL", "", r)) return 2;
  // bat, mnc, [lin,] rpt, report, " ", stem, " ", e
  const bool lin = standin::Line(r, 2) == "lin";
  const std::size_t at = lin ? 4 : 3;
  if (const char* f = std::getenv("PEMRICKWA_FAIL")) {
    const std::string v = f;
    const auto colon = v.find(':');
    const std::string tag = lin ? "c1" : "lin";
    r.failMode = colon == std::string::npos ? v : (v.substr(0, colon) == tag ? v.substr(colon + 1) : "");
  }
  const std::string report = standin::Line(r, at), stem = standin::Line(r, at + 2);
  if (r.failMode == "nolog" || r.failMode == "nooutput") return 1;
  const char* data = std::getenv("PEMRICKWA_DATA");
  std::string from = data ? data : ".";
  std::string name = "model";
  if (!data) {
    const std::string self = standin::ProgramFolder(argv[0]);
    std::ifstream list(self + "/pemrickwa-data.txt");
    std::string folder;
    if (list && std::getline(list, folder) && !folder.empty()) {
      from = folder;
      const auto slash = stem.find_last_of('/');
      name = slash == std::string::npos ? stem : stem.substr(slash + 1);
    }
  }
  standin::Copy(from + "/" + name + ".mnc", stem + ".mnc");
  standin::Copy(from + "/" + name + ".inf", stem + ".inf");
  if (lin) standin::Copy(from + "/" + name + "-lin.vld", stem + "-lin.vld");
  const char* lev = std::getenv("PEMRICKWA_LEVELS");
  standin::Report(report, r.failMode != "status",
                  "Number user levels equations=" + std::string(lev ? lev : "0") + "\n");
  return 0;
}
