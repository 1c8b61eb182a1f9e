// Lintrop, the charting program: started by the chart hand-off, no arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "charting/chart2_gui.h"
#include "charting/lintrop_gui.h"
#include "foundations/winstart.h"
#include "foundations/winstart_gui.h"

namespace {
constexpr const char* kUsage =
    "usage: lintrop\n"
    "Lintrop takes no arguments: it charts the tables that the viewer sends it.";
}

int main(int argc, char** argv) {
  // Its tables come through the hand-off alone: a file named on the command
  // line would start an empty chart without a word. Said before any window,
  // so that no run waits on a box.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && kx::UnknownSwitch(args, {}).empty()) {
    std::fprintf(stderr, "lintrop: unknown argument %s\n%s\n", args[0].c_str(), kUsage);
    return 2;
  }
  const kx::TWindowedStart start = kx::StartWindowedProgram({"lintrop", kUsage, {}, false}, argc, argv);
  if (start.ExitCode >= 0) return start.ExitCode;
  return kx::LintropMain(argc, argv, kx::TChartServices{});
}
