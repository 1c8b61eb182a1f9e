#include "charting/chartedit_gui.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QValueAxis>
#include <QtCharts/QXYSeries>

#include <limits>

namespace kx {

namespace {

// The value axis: the left one, or the bottom one of horizontal bars.
QValueAxis* ValueAxis(QChart* chart) {
  for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal})
    for (QAbstractAxis* a : chart->axes(o))
      if (auto* v = qobject_cast<QValueAxis*>(a)) return v;
  return nullptr;
}

// The coloured things of the chart: bar sets or XY series, with their names.
struct Painted {
  QString name;
  QColor colour;
  std::function<void(const QColor&)> set;
};

std::vector<Painted> PaintedItems(QChart* chart) {
  std::vector<Painted> out;
  for (QAbstractSeries* s : chart->series()) {
    if (auto* bars = qobject_cast<QAbstractBarSeries*>(s)) {
      for (QBarSet* b : bars->barSets())
        out.push_back({b->label(), b->color(), [b](const QColor& c) { b->setColor(c); }});
    } else if (auto* xy = qobject_cast<QXYSeries*>(s)) {
      out.push_back({xy->name(), xy->color(), [xy](const QColor& c) { xy->setColor(c); }});
    }
  }
  return out;
}

}  // namespace

TChartEditForm::TChartEditForm(QChart* chart, QWidget* owner) : QDialog(owner), chart_(chart) {
  setObjectName("ChartEditForm");
  setWindowTitle(QStringLiteral("Editing Chart"));
  auto* form = new QFormLayout;
  TitleEdit = new QLineEdit(chart->title());
  TitleEdit->setObjectName("TitleEdit");
  form->addRow(QStringLiteral("Title"), TitleEdit);
  MinEdit = new QDoubleSpinBox;
  MaxEdit = new QDoubleSpinBox;
  for (QDoubleSpinBox* b : {MinEdit, MaxEdit}) {
    b->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    b->setDecimals(6);
  }
  MinEdit->setObjectName("MinEdit");
  MaxEdit->setObjectName("MaxEdit");
  if (QValueAxis* v = ValueAxis(chart)) {
    MinEdit->setValue(v->min());
    MaxEdit->setValue(v->max());
  }
  form->addRow(QStringLiteral("Value axis from"), MinEdit);
  form->addRow(QStringLiteral("Value axis to"), MaxEdit);
  LegendBox = new QComboBox;
  LegendBox->setObjectName("LegendBox");
  LegendBox->addItems({QStringLiteral("Right"), QStringLiteral("Left"), QStringLiteral("Top"),
                       QStringLiteral("Bottom")});
  const Qt::Alignment al = chart->legend()->alignment();
  LegendBox->setCurrentIndex(al == Qt::AlignLeft ? 1 : al == Qt::AlignTop ? 2 : al == Qt::AlignBottom ? 3 : 0);
  form->addRow(QStringLiteral("Legend"), LegendBox);
  SeriesList = new QListWidget;
  SeriesList->setObjectName("SeriesList");
  for (const Painted& p : PaintedItems(chart)) {
    auto* item = new QListWidgetItem(p.name, SeriesList);
    item->setData(Qt::DecorationRole, p.colour);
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
  if (c.isValid()) item->setData(Qt::DecorationRole, c);
}

void TChartEditForm::Apply() {
  chart_->setTitle(TitleEdit->text());
  if (QValueAxis* v = ValueAxis(chart_)) {
    if (MaxEdit->value() > MinEdit->value()) v->setRange(MinEdit->value(), MaxEdit->value());
  }
  static constexpr Qt::AlignmentFlag places[4] = {Qt::AlignRight, Qt::AlignLeft, Qt::AlignTop,
                                                  Qt::AlignBottom};
  chart_->legend()->setAlignment(places[LegendBox->currentIndex()]);
  auto items = PaintedItems(chart_);
  for (int i = 0; i < SeriesList->count() && static_cast<std::size_t>(i) < items.size(); ++i)
    items[static_cast<std::size_t>(i)].set(SeriesList->item(i)->data(Qt::DecorationRole).value<QColor>());
}

}  // namespace kx
