// The chart editor behind " AAP": title, value-axis range, legend position and
// series colours of the chart as drawn. What it changes lasts until the chart
// is built again.
#pragma once

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;

namespace kx {

class TChartPlot;

class TChartEditForm : public QDialog {
  Q_OBJECT
 public:
  TChartEditForm(TChartPlot* chart, QWidget* owner);

  QLineEdit* TitleEdit = nullptr;
  QDoubleSpinBox* MinEdit = nullptr;
  QDoubleSpinBox* MaxEdit = nullptr;
  QComboBox* LegendBox = nullptr;
  QListWidget* SeriesList = nullptr;

  // Puts the dialog's values on the chart (done on OK).
  void Apply();

 private:
  void PickColour();

  TChartPlot* chart_;
  double shownMin_ = 0, shownMax_ = 0;  // the axis's ends as the boxes first showed them
};

}  // namespace kx
