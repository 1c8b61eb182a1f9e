// Lintrop, the charting program: started by the chart hand-off, no arguments.
#include "charting/chart2_gui.h"
#include "charting/lintrop_gui.h"

int main(int argc, char** argv) { return kx::LintropMain(argc, argv, kx::TChartServices{}); }
