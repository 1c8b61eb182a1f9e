// Lintrop's chart component: the four chart types, flat or in 3D, painted
// straight from the window's value arrays. The picture is kept until the
// look, the values or the size change, so a repaint costs one copy.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "charting/chartdata.h"
#include "charting/chartgeom.h"

class QPaintDevice;
class QPainter;
class QPointF;

namespace kx {

// What the chart window decides about the drawing; the values and labels
// come from TChartData.
struct TChartLook {
  int Type = kVertBars;
  bool View3D = false;
  int Chart3DPercent = 15;     // depth in percent of the plot's smaller side
  bool LegendVisible = false;  // the series legend (not for X-Y charts)
  bool MarksVisible = false;   // the point labels of an X-Y chart
  bool PointsVisible = false;  // markers on lines
  bool Mono = false;
  bool GradBk = false;
  bool GradBar = false;
  bool HGrid = false;          // grid of the left axis
  bool VGrid = false;          // grid of the bottom axis
  int LineWidth = 1;
  int BarWidthPercent = 85;
  int ArrowLength = 10;        // X-Y point labels stand this far above their points
  int LegendColorWidth = 0;    // length of the line sample in a line chart's legend
  QColor BackColour{0, 255, 255};
  QColor LineColour{0, 0, 0};
  QFont TitleFont, LabelFont, LegendFont, MarksFont;
  QString LeftTitle, BottomTitle;
  bool LeftTitleVertical = true;
  bool BottomLabelsVertical = false;
  double ValueIncrement = 0.25;  // least step of the value axis (Y of an X-Y chart)
  double XIncrement = 0.25;      // least step of an X-Y chart's bottom axis
  int XSeries = 1, YSeries = 2;
  // Set by the chart editor; the next build starts afresh.
  QString Title;
  Qt::AlignmentFlag LegendAlignment = Qt::AlignRight;
  bool FixedRange = false;
  double RangeMin = 0, RangeMax = 1;
  std::vector<QColor> SeriesColours;  // [r - 1]; an invalid or missing one is automatic
};

// Where the last picture put things, for clicks and tests.
struct TChartGeometry {
  QRect Plot;             // the front plane of the plot area
  int Depth = 0;          // the back wall lies this far right of and above the front
  TAxisMap Values;        // value axis; Y of an X-Y chart
  TAxisMap Categories;    // category k's centre at ToPx(k); X of an X-Y chart
  TValueScale ValueScale; // range and label step of the value (Y) axis
  TValueScale XScale;     // of an X-Y chart's bottom axis
  double Band = 0;        // pixels per category
  int LabelStride = 1;    // every n-th category label is drawn
  double BarWidth = 0;    // pixels per bar
  bool DenseBars = false; // bars drawn pixel column by column
  double SeriesDepth = 0; // depth of each line series' ribbon
  int LegendShown = 0;    // legend entries drawn
  QRect Legend;
};

// The automatic colour of series r (1-based).
QColor AutoSeriesColour(int r);

// A line of n points, width pixels wide, round at its joins and ends and not
// smoothed: straight into the pixels when the painter draws on a plain image,
// else through the painter.
void DrawWidePolyline(QPainter& p, const QPointF* pts, int n, const QColor& colour, double width);

// Windows colour numbers (0x00BBGGRR) and Qt colours.
QColor WinColour(std::uint32_t c);
std::uint32_t WinColourNumber(const QColor& c);

class TChartPlot : public QWidget {
  Q_OBJECT
 public:
  explicit TChartPlot(const TChartData& data, QWidget* parent = nullptr);

  // A new look: the picture is redrawn, the values are not read again.
  void SetLook(const TChartLook& look);
  const TChartLook& Look() const { return look_; }
  // The chart editor changes the look in place and then calls Redraw.
  TChartLook& EditableLook() { return look_; }
  void Redraw();
  // The values or labels changed.
  void DataChanged();

  // Paints the chart into rect of any paint device; geometry, when given,
  // receives where things went.
  void Paint(QPainter& p, const QRect& rect, TChartGeometry* geometry = nullptr) const;
  // The picture on screen and where it put things (drawn now if stale).
  const QImage& Picture();
  const TChartGeometry& Geometry();

  // Colour of series r as drawn: the editor's, the line colour in mono, or
  // the automatic one.
  QColor SeriesColour(int r) const;
  // Series drawn: one for an X-Y chart.
  int SeriesCount() const;
  // The name of series r as drawn: the Y series' name in an X-Y chart.
  QString SeriesTitle(int r) const;
  // The series (1-based) and point (1-based) under a position; false when
  // no series is there.
  bool HitTest(const QPoint& at, int& series, int& point);
  // Widest and last category label in a font (pixel sized) on a device.
  void CategoryLabelWidths(const QFont& font, QPaintDevice* device, double& widest, double& last) const;

 signals:
  void seriesClicked(int series, int point, const QPoint& at);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void Render();

  const TChartData& data_;
  TChartLook look_;
  // widths of the category labels in the label font, measured once per
  // table and font rather than once per picture
  struct TLabelWidths {
    QFont Font;
    std::uint64_t Version = 0;
    double Widest = 0;
    double Last = 0;
  };
  mutable TLabelWidths labelWidths_;
  std::uint64_t dataVersion_ = 1;
  QImage picture_;
  bool stale_ = true;
  TChartGeometry geom_;
  bool hasValues_ = false;
  float vmin_ = 0, vmax_ = 0;
};

}  // namespace kx
