// Lintrop, the charting program: started by the chart hand-off, no arguments.
#include "charting/chart2_gui.h"
#include "charting/lintrop_gui.h"
#include "foundations/winstart_gui.h"

int main(int argc, char** argv) {
  const kx::TWindowedStart start = kx::StartWindowedProgram({"lintrop", "usage: lintrop", {}, false}, argc, argv);
  if (start.ExitCode >= 0) return start.ExitCode;
  return kx::LintropMain(argc, argv, kx::TChartServices{});
}
