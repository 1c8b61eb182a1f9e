// Stands in for the model check: answers the model text's name without
// extension, a blank line and "e"; with the option "lin" it also writes the
// linearised text <name>-lin.vld. It checks <name>.vld and writes <name>.mnc
// and <name>.inf beside it, whatever the name, and reports the number of
// levels equations. A test may prepare the outputs instead: PEMRICKWA_DATA
// names a folder whose model.mnc, model.inf and model-lin.vld are copied, and
// PEMRICKWA_LEVELS gives the number of levels equations.
#include "modelcheck.h"
#include "standin.h"

#include <cstdlib>

int main(int argc, char** argv) {
  standin::Run r;
  if (!standin::Start(argc, argv, "PEMRICKWA_FAIL", r)) return 2;
  const bool lin = standin::HasOption(r, "lin");
  const std::string stem = standin::Answer(r, 0);
  const std::string mode = standin::Begin(r, lin ? "c1" : "lin");
  if (mode == "nolog" || mode == "nooutput") return 1;
  int levels = 0;
  bool ok = !stem.empty();
  if (const char* data = std::getenv("PEMRICKWA_DATA")) {
    const std::string from = data;
    standin::Copy(from + "/model.mnc", stem + ".mnc");
    standin::Copy(from + "/model.inf", stem + ".inf");
    if (lin) standin::Copy(from + "/model-lin.vld", stem + "-lin.vld");
  } else if (ok) {
    std::ofstream log(r.log.empty() ? "/dev/null" : r.log, std::ios::app);
    standin::ModelCheckResult check;
    ok = standin::CheckModel(stem, false, log, check) && check.Errors == 0;
    levels = check.LevelsEquations;
    // Its linear form is the text itself: the check adds no equations.
    if (ok && lin) ok = standin::Copy(stem + ".vld", stem + "-lin.vld");
  }
  if (const char* lev = std::getenv("PEMRICKWA_LEVELS")) levels = std::atoi(lev);
  return standin::Stop(r, ok && mode != "status", "Number user levels equations = " + std::to_string(levels) + "\n");
}
