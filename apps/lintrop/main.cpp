// Lintrop, the charting program: started by the chart hand-off, no arguments.
#include <QMessageBox>

#include "charting/chart2_gui.h"
#include "charting/lintrop_gui.h"

int main(int argc, char** argv) {
  kx::TChartServices services;
  services.ShowAboutBox = [](QWidget* owner, const std::string&, const std::string&,
                             const std::string&) {
    QMessageBox::about(owner, QStringLiteral(" About The Lintrop"),
                       QStringLiteral("The Lintrop\nVersion 1.50"));
  };
  return kx::LintropMain(argc, argv, services);
}
