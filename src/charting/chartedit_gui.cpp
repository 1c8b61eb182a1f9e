/*
 * Lets the user edit a drawn chart's title, value-axis range, legend side and series colours. The
 * constructor fills the widgets from the chart's look and geometry; edits stay in the widgets
 * until OK runs Apply, which writes them to the chart's look and redraws, while Cancel drops them.
 * A picked colour waits in its list item's decoration role, and list row i stands for series i +
 * 1.
 */
#include "charting/chartedit_gui.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "charting/chartplot_gui.h"

namespace kx {

namespace {

// In the order of the LegendBox entries: the box's index is used directly as the index here, so
// both lists must change together.
constexpr Qt::AlignmentFlag kPlaces[4] = {Qt::AlignRight, Qt::AlignLeft, Qt::AlignTop, Qt::AlignBottom};

}  // namespace

TChartEditForm::TChartEditForm(TChartPlot* chart, QWidget* owner) : QDialog(owner), chart_(chart) {
  setObjectName("ChartEditForm");
  setWindowTitle(QStringLiteral("Editing Chart"));
  const TChartLook& look = chart->Look();
  auto* form = new QFormLayout;
  TitleEdit = new QLineEdit(look.Title);
  TitleEdit->setObjectName("TitleEdit");
  form->addRow(QStringLiteral("Title"), TitleEdit);
  MinEdit = new QDoubleSpinBox;
  MaxEdit = new QDoubleSpinBox;
  // the value axis as drawn: the left one, the bottom one of horizontal bars
  const TChartGeometry& g = chart->Geometry();
  // decimals down to a tenth of the axis's step, so that the ends of an axis
  // of tiny values show as they are
  const double step = g.ValueScale.Step;
  // A step of 2.5e-10 has a log10 of about -9.6, so 10.6 rounds up to 11 decimals; a step of 0.25
  // gives 2, which the clamp below raises to 6.
  const int decimals = step > 0 && std::isfinite(step) ? static_cast<int>(std::ceil(1 - std::log10(step))) : 6;
  for (QDoubleSpinBox* b : {MinEdit, MaxEdit}) {
    // A spin box starts with the range 0 to 99.99 and two decimals and fits each value to them, so
    // both are widened before setValue.
    b->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    b->setDecimals(std::clamp(decimals, 6, 40));
  }
  MinEdit->setObjectName("MinEdit");
  MaxEdit->setObjectName("MaxEdit");
  MinEdit->setValue(g.ValueScale.Lo);
  MaxEdit->setValue(g.ValueScale.Hi);
  // Read back after the box has rounded them, so that an untouched box compares equal in Apply.
  shownMin_ = MinEdit->value();
  shownMax_ = MaxEdit->value();
  form->addRow(QStringLiteral("Value axis from"), MinEdit);
  form->addRow(QStringLiteral("Value axis to"), MaxEdit);
  LegendBox = new QComboBox;
  LegendBox->setObjectName("LegendBox");
  LegendBox->addItems({QStringLiteral("Right"), QStringLiteral("Left"), QStringLiteral("Top"),
                       QStringLiteral("Bottom")});
  for (int i = 0; i < 4; ++i)
    if (kPlaces[i] == look.LegendAlignment) LegendBox->setCurrentIndex(i);
  form->addRow(QStringLiteral("Legend"), LegendBox);
  SeriesList = new QListWidget;
  SeriesList->setObjectName("SeriesList");
  for (int r = 1; r <= chart->SeriesCount(); ++r) {
    auto* item = new QListWidgetItem(chart->SeriesTitle(r), SeriesList);
    item->setData(Qt::DecorationRole, chart->SeriesColour(r));
  }
  connect(SeriesList, &QListWidget::itemDoubleClicked, this, [this] { PickColour(); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    Apply();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addWidget(SeriesList);
  top->addWidget(buttons);
}

void TChartEditForm::PickColour() {
  QListWidgetItem* item = SeriesList->currentItem();
  if (!item) return;
  const QColor c = QColorDialog::getColor(item->data(Qt::DecorationRole).value<QColor>(), this);
  // Cancelling the colour dialog returns an invalid colour, and the item then keeps its old one.
  if (c.isValid()) item->setData(Qt::DecorationRole, c);
}

void TChartEditForm::Apply() {
  TChartLook& look = chart_->EditableLook();
  look.Title = TitleEdit->text();
  // an axis left as shown keeps following the data: the boxes' rounding
  // of its ends could cut the data off
  const bool edited = MinEdit->value() != shownMin_ || MaxEdit->value() != shownMax_;
  // An empty or reversed range, such as 5 to 5, is passed over and the look keeps the range
  // settings it had.
  if (edited && MaxEdit->value() > MinEdit->value()) {
    look.FixedRange = true;
    look.RangeMin = MinEdit->value();
    look.RangeMax = MaxEdit->value();
  }
  look.LegendAlignment = kPlaces[LegendBox->currentIndex()];
  look.SeriesColours.clear();
  for (int i = 0; i < SeriesList->count(); ++i)
    look.SeriesColours.push_back(SeriesList->item(i)->data(Qt::DecorationRole).value<QColor>());
  chart_->Redraw();
}

}  // namespace kx
