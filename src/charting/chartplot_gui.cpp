/*
 * Lays out and paints charts of bars, lines or scattered points, and finds the point under a mouse
 * press. A paint event asks for a cached picture, which is rendered anew when it is marked stale
 * or its pixel size no longer fits the widget. Rendering goes through a painter object made for a
 * single call: it first settles margins, scales and depth into a geometry record, and the layers
 * painted after that take their pixel positions from it. Hit testing reads the same record and
 * repeats the arithmetic of series order, group offset and depth shift, so a change to how series
 * are placed needs the matching change there.
 */
#include "charting/chartplot_gui.h"
#include "foundations/bytetext_gui.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "charting/charttext_gui.h"

namespace kx {

namespace {

// At size 9 the integer kMarkerSize / 2 is 4, so a marker image placed 4 pixels left of and above
// its point has that point's pixel in its middle. The same number is the reach, in pixels, of a
// press on a scatter point.
constexpr int kMarkerSize = 9;
// Layout reserves kTick + kGap between the plot and its labels and Axes draws the labels at that
// distance, so both follow a change made here.
constexpr int kTick = 4;
constexpr int kGap = 3;
constexpr int kMargin = 6;
// Up to this many segments lines are smoothed; beyond it smoothing costs
// more than it shows.
constexpr int kSmoothSegments = 20000;
// Bars narrower than this are drawn pixel column by pixel column.
constexpr double kDenseBarPx = 3;
// A line series' ribbon thinner than this is drawn as its front line.
constexpr double kThinRibbonPx = 2;

QColor Blend(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// The faces that the light falls on and the faces turned from it.
QColor LitFace(const QColor& c) { return Blend(c, Qt::white, 0.45); }
// Mixing in 35% black leaves 65% of each channel, so 200 becomes 130. The same shade outlines
// coloured bars, scatter markers and legend boxes.
QColor ShadedFace(const QColor& c) { return Blend(c, Qt::black, 0.35); }

// Marker picture of one pointer shape.
QImage PointerImage(int style, const QColor& colour, int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and the antialiased edges below are blended with what is
  // already there.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 1));
  p.setBrush(colour);
  // For size 9 this gives s = 8 and h = 4. The shapes run from 1 to s - 1 = 7, which leaves a
  // pixel around them for the pen's width and the soft edge.
  const double s = size - 1, h = s / 2;
  switch (style) {
    case 0: p.drawRect(QRectF(1, 1, s - 2, s - 2)); break;
    case 1: p.drawEllipse(QRectF(1, 1, s - 2, s - 2)); break;
    case 2: p.drawPolygon(QPolygonF({QPointF(h, 1), QPointF(s - 1, s - 1), QPointF(1, s - 1)})); break;
    case 3: p.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(s - 1, 1), QPointF(h, s - 1)})); break;
    case 4:
      p.setPen(QPen(colour, 2));
      p.drawLine(QPointF(h, 1), QPointF(h, s - 1));
      p.drawLine(QPointF(1, h), QPointF(s - 1, h));
      break;
    case 5:
      p.setPen(QPen(colour, 2));
      p.drawLine(QPointF(1, 1), QPointF(s - 1, s - 1));
      p.drawLine(QPointF(1, s - 1), QPointF(s - 1, 1));
      break;
    case 6:
      p.setPen(QPen(colour, 1.5));
      p.drawLine(QPointF(h, 1), QPointF(h, s - 1));
      p.drawLine(QPointF(1, h), QPointF(s - 1, h));
      p.drawLine(QPointF(2, 2), QPointF(s - 2, s - 2));
      p.drawLine(QPointF(2, s - 2), QPointF(s - 2, 2));
      break;
    case 7:
      p.drawPolygon(QPolygonF({QPointF(h, 1), QPointF(s - 1, h), QPointF(h, s - 1), QPointF(1, h)}));
      break;
    // Styles outside 0 to 7 end up here as a small dot; at size 9 its radius is 8 / 6, about 1.3
    // pixels.
    default: p.drawEllipse(QPointF(h, h), s / 6, s / 6); break;
  }
  return img;
}

// The hatch of a mono bar: pattern lines in the brush colour over the series
// colour; style 0 is a clear bar.
QBrush PatternBrush(int style, const QColor& hatch, const QColor& back) {
  static constexpr Qt::BrushStyle styles[7] = {Qt::NoBrush,      Qt::HorPattern,   Qt::VerPattern,
                                               Qt::BDiagPattern, Qt::FDiagPattern, Qt::CrossPattern,
                                               Qt::DiagCrossPattern};
  // Callers recognise a clear bar by the style Qt::NoBrush, so an unknown style is treated like
  // style 0. The check also keeps the index within the table.
  if (style <= 0 || style > 6) return Qt::NoBrush;
  // Qt's hatch patterns repeat every 8 pixels, so tiles of this size join without a seam.
  QPixmap tile(8, 8);
  tile.fill(back);
  QPainter p(&tile);
  p.fillRect(tile.rect(), QBrush(hatch, styles[style]));
  // Painting has to end before the pixmap goes into the brush, since it should not be shared while
  // a painter is still active on it.
  p.end();
  return QBrush(tile);
}

// Measures text that may hold line breaks: the widest line by the number of lines times the font
// height, so two lines of height 14 take 28. Empty text takes no room at all, though splitting it
// would yield one empty line.
QSizeF TextSize(const QFontMetricsF& fm, const QString& text) {
  if (text.isEmpty()) return {0, 0};
  const QStringList lines = text.split(QChar('\n'));
  double w = 0;
  for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
  return {w, fm.height() * static_cast<double>(lines.size())};
}

// The values of an axis's labels: multiples of the step from Lo to Hi.
std::vector<double> Ticks(const TValueScale& s) {
  std::vector<double> out;
  // The quotient is rounded because it can fall just short of a whole number: 0.3 / 0.1 gives
  // 2.9999999999999996, and cutting it off would lose the tick at Hi.
  const double n = std::round((s.Hi - s.Lo) / s.Step);
  // Written as a negation so that NaN, as from 0 / 0 with an empty range and a zero step, is
  // turned away along with negative counts. The upper limit bounds the list and comes before the
  // conversion to int, which a huge or infinite count would not survive.
  if (!(n >= 0) || n > 5000) return out;
  // Each tick is computed from Lo by multiplication, so rounding errors do not add up along the
  // axis.
  for (int i = 0; i <= static_cast<int>(n); ++i) out.push_back(s.Lo + i * s.Step);
  return out;
}

// The pixels of the image a painter draws on, when it is a plain one and the
// painter only scales and moves: drawing there directly skips the painter's
// cost per call.
struct TImageTarget {
  // Leaves img null when the device or the transform does not qualify; users of this type test img
  // first and go through the painter in that case. Clip and transform are read once, here, so a
  // target must be made after both are set and dropped when either changes.
  explicit TImageTarget(QPainter& p) {
    QPaintDevice* dev = p.device();
    if (dev == nullptr || dev->devType() != QInternal::Image) return;
    auto* image = static_cast<QImage*>(dev);
    const QTransform t = p.deviceTransform();
    // QTransform's types are ordered from none through translation and scaling to rotation, shear
    // and projection, so this comparison turns away whatever is more than scaling and moving. The
    // format is fixed because the spans write premultiplied 32-bit pixels.
    if (image->format() != QImage::Format_ARGB32_Premultiplied || t.type() > QTransform::TxScale) return;
    img = image;
    bits = image->bits();
    stride = image->bytesPerLine();
    // The device transform includes the image's device pixel ratio, so at a ratio of 2 one logical
    // pixel becomes 2 by 2 image pixels.
    sx = t.m11();
    sy = t.m22();
    dx = t.dx();
    dy = t.dy();
    bounds = image->rect();
    // The clip is given in logical coordinates and has to be mapped to image pixels. It is
    // honoured as its bounding rectangle, which is enough for the rectangular clip that Run sets
    // around the series.
    if (p.hasClipping()) bounds &= t.mapRect(p.clipBoundingRect()).toAlignedRect();
  }
  // Pixels x0..x1 of row y, inside the bounds.
  void Span(int y, int x0, int x1, QRgb px) const {
    // Cuts the span to the bounds, so callers may pass rows and columns outside the image. The
    // pixels are overwritten, not blended.
    if (y < bounds.top() || y > bounds.bottom()) return;
    x0 = std::max(x0, bounds.left());
    x1 = std::min(x1, bounds.right());
    if (x0 > x1) return;
    auto* line = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(y) * stride);
    std::fill(line + x0, line + x1 + 1, px);
  }

  // Null means that the pixels cannot be written directly; the other members have no use then.
  QImage* img = nullptr;
  uchar* bits = nullptr;
  qsizetype stride = 0;
  // An image pixel is the logical coordinate times sx or sy, plus dx or dy.
  double sx = 1, sy = 1, dx = 0, dy = 0;
  QRect bounds;
};

// Fills many small rectangles of one colour each: straight into the pixels
// when the painter draws on an image, unrotated, else through the painter.
// Tens of thousands of one-pixel pieces cost a fillRect call each otherwise.
class TRectFiller {
 public:
  // The target captures the painter's clip and transform here, so a filler is made after they are
  // set and used only while they hold.
  explicit TRectFiller(QPainter& p) : p_(p), t_(p) {}
  void Fill(const QRect& r, const QColor& c) {
    if (t_.img == nullptr) {
      p_.fillRect(r, c);
      return;
    }
    // toAlignedRect rounds outwards, so pieces may overlap but leave no gap at a fractional scale:
    // at 1.5 the piece x = 0, width 1 covers pixels 0 and 1, and its neighbour at x = 1 covers 1
    // and 2.
    const QRect d =
        QRectF(r.x() * t_.sx + t_.dx, r.y() * t_.sy + t_.dy, r.width() * t_.sx, r.height() * t_.sy).toAlignedRect() &
        t_.bounds;
    if (d.isEmpty()) return;
    // The image stores premultiplied pixels, so a colour has to be converted before it is written
    // raw; an opaque one stays as it is.
    const QRgb px = qPremultiply(c.rgba());
    for (int y = d.top(); y <= d.bottom(); ++y) t_.Span(y, d.left(), d.right(), px);
  }

 private:
  QPainter& p_;
  TImageTarget t_;
};

// One segment as the pixels whose centres lie within r of it: a capsule,
// whose round ends are the joins of a wide line. Without start the round
// end at a is left out (the segment before drew it).
void FillCapsule(const TImageTarget& t, QPointF a, QPointF b, double r, QRgb px, bool start) {
  const double top = std::min(a.y(), b.y()) - r, bottom = std::max(a.y(), b.y()) + r;
  // Row y has its centre at y + 0.5, so the first row whose centre reaches top is ceil(top - 0.5):
  // for top = 2.3 that is row 2 with its centre at 2.5. The last row follows the same rule with
  // floor.
  const int y0 = std::max(t.bounds.top(), static_cast<int>(std::ceil(top - 0.5)));
  const int y1 = std::min(t.bounds.bottom(), static_cast<int>(std::floor(bottom - 0.5)));
  // right() is the last pixel's index, so the right edge of the bounds lies one further.
  if (y0 > y1 || std::max(a.x(), b.x()) + r < t.bounds.left() || std::min(a.x(), b.x()) - r > t.bounds.right() + 1)
    return;
  const double ex = b.x() - a.x(), ey = b.y() - a.y();
  const double len = std::hypot(ex, ey);
  // A segment without length gets the direction (0, 0); the band is skipped below and just the
  // round ends are drawn.
  const double ux = len > 0 ? ex / len : 0, uy = len > 0 ? ey / len : 0;
  const double r2 = r * r;
  // on the row at height y the segment's band is where x lies within r
  // across it (all or nothing for a level segment) and between its ends
  // along it (all or nothing for an upright one)
  const double acrossPerY = uy != 0 ? ux / uy : 0, acrossHalf = uy != 0 ? std::abs(r / uy) : 0;
  // Across the segment, |(x - a.x) * uy - ry * ux| <= r solves to a.x + ry * ux / uy with r / |uy|
  // to either side. Along it, 0 <= (x - a.x) * ux + ry * uy <= len solves to an interval that
  // starts at a.x - ry * uy / ux and is len / ux long. At 45 degrees with r = 2 the band reaches
  // about 2.83 pixels to each side on a row.
  const double alongPerY = ux != 0 ? -uy / ux : 0, alongLen = ux != 0 ? len / ux : 0;
  for (int y = y0; y <= y1; ++y) {
    const double cy = y + 0.5, ry = cy - a.y();
    // lo above hi stands for a row on which nothing has been found yet.
    double lo = 1e30, hi = -1e30;
    // Widens lo..hi by the chord that the row cuts from the circle round c: with r = 5 and the row
    // 3 away from the centre, the half chord is sqrt(25 - 9) = 4.
    auto disc = [&](const QPointF& c) {
      const double h2 = r2 - (cy - c.y()) * (cy - c.y());
      if (h2 < 0) return;
      const double h = std::sqrt(h2);
      lo = std::min(lo, c.x() - h);
      hi = std::max(hi, c.x() + h);
    };
    if (start) disc(a);
    disc(b);
    if (len > 0) {
      // Both intervals start unbounded, so a level or an upright segment, which has no limit in x
      // from one of the two conditions, is cut by the other alone.
      double p0 = -1e30, p1 = 1e30, q0 = -1e30, q1 = 1e30;
      bool any = true;
      if (uy != 0) {
        const double mid = a.x() + ry * acrossPerY;
        p0 = mid - acrossHalf;
        p1 = mid + acrossHalf;
      } else {
        // A level segment has uy = 0 and would divide by it; the whole row is either within r of
        // the line or not.
        any = std::abs(ry) <= r;
      }
      if (ux != 0) {
        const double from = a.x() + ry * alongPerY, to = from + alongLen;
        q0 = std::min(from, to);
        q1 = std::max(from, to);
      } else {
        // For an upright segment the position along it depends on the row alone, so the test
        // between the ends decides for the whole row.
        const double along = ry * uy;
        any = any && along >= 0 && along <= len;
      }
      // The band on this row is what both conditions allow. Band and round ends together form a
      // convex shape, so the row's pixels are one run and the smallest lo and largest hi describe
      // it fully.
      const double s0 = std::max(p0, q0), s1 = std::min(p1, q1);
      if (any && s0 <= s1) {
        lo = std::min(lo, s0);
        hi = std::max(hi, s1);
      }
    }
    if (lo > hi) continue;
    // Takes the pixels whose centres lie in lo..hi: 3.2 to 6.4 gives columns 3 to 5, with centres
    // 3.5 to 5.5. A run that holds no centre gives x0 > x1, which Span ignores.
    t.Span(y, static_cast<int>(std::ceil(lo - 0.5)), static_cast<int>(std::floor(hi - 0.5)), px);
  }
}

// Draws one chart into a rectangle: lays it out, then paints background,
// walls, grid, series, axes, titles, legend and point labels in that order.
class TChartPainter {
 public:
  // The font metrics are made for the painter's own device, so the widths measured in Layout fit
  // the text drawn later. Data, look and plot are held by reference and must outlive the object.
  TChartPainter(QPainter& p, const QRect& area, const TChartData& d, const TChartLook& k,
                const TChartPlot& plot, bool hasValues, float vmin, float vmax)
      : p_(p),
        area_(area),
        d_(d),
        k_(k),
        plot_(plot),
        hasValues_(hasValues),
        vmin_(vmin),
        vmax_(vmax),
        fmLabel_(k.LabelFont, p.device()),
        fmTitle_(k.TitleFont, p.device()),
        fmLegend_(k.LegendFont, p.device()),
        fmMarks_(k.MarksFont, p.device()) {}

  // Layout has to come first because the other steps read g_. The geometry can be handed out
  // straight after it, since painting no longer changes it.
  void Run(TChartGeometry& g) {
    Layout();
    g = g_;
    p_.save();
    Background();
    Walls();
    Grid();
    p_.save();
    // Values may lie outside a fixed range, so the series are clipped to the plot, widened by the
    // depth upwards and to the right. TRectFiller and DrawWidePolyline take this clip over when
    // they are called inside it.
    p_.setClipRect(QRect(g_.Plot.left(), g_.Plot.top() - g_.Depth, g_.Plot.width() + g_.Depth,
                         g_.Plot.height() + g_.Depth));
    if (k_.Type == kLines) {
      Lines();
    } else if (k_.Type == kXYScatter) {
      Scatter();
    } else if (g_.DenseBars) {
      DenseBars();
    } else {
      Bars();
    }
    // Lifts the clip before the axes, whose labels lie outside the plot.
    p_.restore();
    Axes();
    Titles();
    Legend();
    Marks();
    p_.restore();
  }

 private:
  bool Vertical() const { return k_.Type == kHorizBars; }  // categories up the left axis
  bool IsBars() const { return k_.Type == kHorizBars || k_.Type == kVertBars; }
  // The counts in the data are clamped here, and the layout and drawing loops run from 1 to the
  // clamped count; series and categories are numbered from 1.
  int NSeries() const { return std::clamp(d_.NSeries, 0, kMaxChartSeries); }
  int NCats() const { return std::clamp(d_.NCategories, 0, kMaxChartCategories); }
  // A scatter chart needs both its X and its Y series to exist. Without them ranges fall back to
  // 0..1 and neither points nor marks are drawn.
  bool HasXY() const { return d_.NSeries >= std::max(k_.XSeries, k_.YSeries) && NCats() > 0; }
  QColor Colour(int r) const { return plot_.SeriesColour(r); }
  // Pixels kept free at both ends of an axis, so that a marker sitting on Lo or Hi is not cut by
  // the clip: 9 / 2 + 2 = 6.
  int Inset() const {
    return (k_.Type == kLines && k_.PointsVisible) || k_.Type == kXYScatter ? kMarkerSize / 2 + 2 : 0;
  }

  // Data range of a value axis: the drawn values, the origin for bars.
  void ValueRange(double& lo, double& hi) const {
    if (k_.Type == kXYScatter) {
      SeriesRange(k_.YSeries, lo, hi);
      return;
    }
    lo = hasValues_ ? vmin_ : 0;
    hi = hasValues_ ? vmax_ : 1;
    // Bars grow from 0, so 0 has to be in the range: data from 5 to 9 gives 0 to 9, data from -4
    // to -1 gives -4 to 0.
    if (IsBars()) {
      lo = std::min(lo, 0.0);
      hi = std::max(hi, 0.0);
    }
  }
  void SeriesRange(int series, double& lo, double& hi) const {
    lo = 0;
    hi = 1;
    if (!HasXY()) return;
    // Starts from the first point, not from 0, so the range does not stretch to 0 when the points
    // lie far from it.
    lo = hi = d_.Value(series, 1);
    for (int c = 1; c <= NCats(); ++c) {
      lo = std::min(lo, static_cast<double>(d_.Value(series, c)));
      hi = std::max(hi, static_cast<double>(d_.Value(series, c)));
    }
  }

  // With a fixed range ValueScale supplies the step, but it also rounds the ends outwards, so the
  // look's own ends are put back. For 3 to 17 and a step of 5 the axis stays 3 to 17 and does not
  // become 0 to 20; TicksIn then finds the labels 5, 10 and 15.
  TValueScale Scale(double lo, double hi, double increment, double lengthPx, double labelPx) const {
    if (k_.FixedRange && k_.RangeMax > k_.RangeMin) {
      TValueScale s = ValueScale(k_.RangeMin, k_.RangeMax, increment, lengthPx, labelPx);
      s.Lo = k_.RangeMin;
      s.Hi = k_.RangeMax;
      return s;
    }
    return ValueScale(lo, hi, increment, lengthPx, labelPx);
  }

  // Measures the very texts that Axes will draw, from the same ticks and number form; without
  // ticks the width is 0.
  double NumbersWidth(const TValueScale& s) const {
    double w = 0;
    for (const std::string& n : AxisNumbers(TicksIn(s), s.Step)) w = std::max(w, fmLabel_.horizontalAdvance(BytesText(n)));
    return w;
  }

  // The room a horizontal label takes before the step is known: the range's
  // ends written with the least step's decimals.
  double RoughNumbersWidth(double lo, double hi, double step) const {
    const std::vector<std::string> ends = AxisNumbers({lo, hi}, step);
    return std::max(fmLabel_.horizontalAdvance(BytesText(ends[0])), fmLabel_.horizontalAdvance(BytesText(ends[1])));
  }

  // With a fixed range Lo need not be a multiple of the step, so the first tick is searched: Lo =
  // 3 and Step = 5 give ceil(0.6) * 5 = 5. The small allowances of 1e-9 keep a tick that misses Lo
  // or Hi by a rounding error.
  std::vector<double> TicksIn(const TValueScale& s) const {
    std::vector<double> out;
    if (k_.FixedRange && k_.RangeMax > k_.RangeMin) {
      // multiples of the step inside the editor's range
      const double first = std::ceil(s.Lo / s.Step - 1e-9) * s.Step;
      for (double t = first; t <= s.Hi + s.Step * 1e-9 && out.size() < 5000; t += s.Step) out.push_back(t);
      return out;
    }
    return Ticks(s);
  }

  // Cuts the rectangle down from outside to inside: margin, title, legend, then axis titles and
  // labels, and the rest is the plot. The results go into g_ and the title and legend members,
  // which the painting steps rely on.
  void Layout() {
    const int n = NCats();
    QRectF r = QRectF(area_).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (!k_.Title.isEmpty()) {
      const QSizeF ts = TextSize(fmTitle_, k_.Title);
      titleRect_ = QRectF(r.left(), r.top(), r.width(), ts.height());
      r.setTop(titleRect_.bottom() + kGap);
    }
    // Shrinks r by the legend's strip, so frame_ must be taken after this call.
    LayoutLegend(r);
    frame_ = r;

    const double lh = fmLabel_.height();
    double lastCatW = 0;
    plot_.CategoryLabelWidths(k_.LabelFont, p_.device(), catW_, lastCatW);
    leftTitle_ = TextSize(fmTitle_, k_.LeftTitle);
    bottomTitle_ = TextSize(fmTitle_, k_.BottomTitle);
    // Turned by 90 degrees, the left title needs its height as width beside the plot; when level
    // it takes a strip above the plot instead.
    const double leftTitleW = k_.LeftTitleVertical && !k_.LeftTitle.isEmpty() ? leftTitle_.height() + kGap : 0;
    const double topTitleH = !k_.LeftTitleVertical && !k_.LeftTitle.isEmpty() ? leftTitle_.height() + kGap : 0;
    const double bottomTitleH = k_.BottomTitle.isEmpty() ? 0 : bottomTitle_.height() + kGap;
    const bool catLeft = k_.Type == kHorizBars;
    const bool xy = k_.Type == kXYScatter;

    double vlo = 0, vhi = 1, xlo = 0, xhi = 1;
    // The data's ranges do not depend on the room, so they are found once, before the passes.
    ValueRange(vlo, vhi);
    if (xy) SeriesRange(k_.XSeries, xlo, xhi);

    // A first guess: the width of the value labels is not known yet and counts as 0 in the first
    // pass. Each pass replaces the guess at its end.
    double leftW = catLeft ? catW_ : 0, bottomH = lh;
    QRect plot;
    int depth = 0;
    TValueScale vs, xs;
    // the room for the labels follows from the scales and the scales from
    // the room: three rounds settle both
    for (int pass = 0; pass < 3; ++pass) {
      // the last label of a horizontal bottom axis reaches past the plot
      const double rightPad = k_.BottomLabelsVertical ? lh / 2 : std::max(lh / 2, lastBottomW_ / 2);
      const double left = r.left() + leftTitleW + leftW + kTick + kGap;
      const double top = r.top() + topTitleH + lh / 2;
      const double right = r.right() - rightPad;
      const double bottom = r.bottom() - bottomTitleH - bottomH - kTick - kGap;
      // Rounding inwards keeps the plot on whole pixels inside its room. The least size of 8
      // leaves something to map onto when the rectangle is tiny, even if the plot then reaches
      // past its room.
      int l = static_cast<int>(std::ceil(left)), t = static_cast<int>(std::ceil(top));
      int w = std::max(8, static_cast<int>(std::floor(right)) - l);
      int h = std::max(8, static_cast<int>(std::floor(bottom)) - t);
      depth = 0;
      if (k_.View3D) {
        // The depth is a share of the shorter side, at most half of it. A room of 300 by 200 at
        // 15% gives 30, and the front becomes 270 by 170, moved down by 30; the left edge stays,
        // because the depth goes up and to the right.
        depth = static_cast<int>(std::lround(k_.Chart3DPercent / 100.0 * std::min(w, h)));
        depth = std::clamp(depth, 0, std::min(w, h) / 2);
        t += depth;
        w -= depth;
        h -= depth;
      }
      plot = QRect(l, t, w, h);
      const double inset = Inset();
      // value axis
      const double vLen = (catLeft ? plot.width() : plot.height()) - 2 * inset;
      // The least distance between two labels: their width plus 10 where numbers stand side by
      // side, 1.4 line heights where they are stacked or turned upright.
      const double vLabel = catLeft && !k_.BottomLabelsVertical ? RoughNumbersWidth(vlo, vhi, k_.ValueIncrement) + 10
                                                               : lh * 1.4;
      vs = Scale(vlo, vhi, k_.ValueIncrement, vLen, vLabel);
      if (xy) {
        const double xLen = plot.width() - 2 * inset;
        const double xLabel = k_.BottomLabelsVertical ? lh * 1.4 : RoughNumbersWidth(xlo, xhi, k_.XIncrement) + 10;
        xs = ValueScale(xlo, xhi, k_.XIncrement, xLen, xLabel);
      }
      // the room the labels take
      if (catLeft) {
        leftW = catW_;
        // The widest number stands in for the last one, whose own width is not measured. The next
        // pass keeps half of it free at the right edge.
        lastBottomW_ = NumbersWidth(vs);
        bottomH = k_.BottomLabelsVertical ? lastBottomW_ : lh;
      } else if (xy) {
        leftW = NumbersWidth(vs);
        lastBottomW_ = NumbersWidth(xs);
        bottomH = k_.BottomLabelsVertical ? lastBottomW_ : lh;
      } else {
        leftW = NumbersWidth(vs);
        bottomH = k_.BottomLabelsVertical ? catW_ : lh;
        lastBottomW_ = lastCatW;
      }
    }
    // Plot and scales come from the same last pass, so the steps fit the lengths they were chosen
    // for.
    g_.Plot = plot;
    g_.Depth = depth;
    g_.ValueScale = vs;
    g_.XScale = xs;
    const double inset = Inset();
    // QRect::right() and bottom() name the last pixel, one less than left + width, so the edges
    // are computed here.
    const double L = plot.left(), T = plot.top(), R = plot.left() + plot.width(), B = plot.top() + plot.height();
    if (catLeft) {
      g_.Values = {vs.Lo, vs.Hi, L + inset, R - inset};
      // Category c is the middle of its band because the axis runs from 0.5 to n + 0.5: with 4
      // categories on 400 pixels, category 1 lies 50 pixels from the start. B comes before T, so
      // the first category is at the bottom.
      g_.Categories = {0.5, n + 0.5, B, T};
    } else if (xy) {
      g_.Values = {vs.Lo, vs.Hi, B - inset, T + inset};
      g_.Categories = {xs.Lo, xs.Hi, L + inset, R - inset};
    } else {
      // P0 is the lower edge, so larger values lie higher on the screen although y grows
      // downwards.
      g_.Values = {vs.Lo, vs.Hi, B - inset, T + inset};
      g_.Categories = {0.5, n + 0.5, L, R};
    }
    const double catLen = catLeft ? plot.height() : plot.width();
    g_.Band = n > 0 ? catLen / n : 0;
    // Upright or stacked labels need a line height, level ones below the axis the width of the
    // widest label.
    const double catLabelPx = catLeft || k_.BottomLabelsVertical ? lh + 2 : catW_ + 6;
    g_.LabelStride = LabelStride(n, g_.Band, catLabelPx);
    if (IsBars() && NSeries() > 0) {
      // The series share the used part of a band: a band of 40 pixels at 75% with 3 series gives
      // bars 10 pixels wide.
      g_.BarWidth = g_.Band * k_.BarWidthPercent / 100.0 / NSeries();
      g_.DenseBars = g_.BarWidth < kDenseBarPx;
    }
    // The depth is divided evenly among the series: 30 pixels for 4 series give each a slot of
    // 7.5.
    if (k_.Type == kLines && NSeries() > 0) g_.SeriesDepth = static_cast<double>(depth) / NSeries();
    g_.LegendShown = legendShown_;
    g_.Legend = legend_.toAlignedRect();
  }

  // Takes the legend's strip out of r and notes how many series it can show. When it returns
  // early, legendShown_ stays 0 and Legend paints nothing.
  void LayoutLegend(QRectF& r) {
    if (!k_.LegendVisible || k_.Type == kXYScatter || NSeries() == 0) return;
    rowH_ = std::max(fmLegend_.height(), 8.0) + 3;
    symW_ = k_.Type == kLines && k_.LegendColorWidth > 0 ? k_.LegendColorWidth : std::round(fmLegend_.height() * 0.8);
    const bool side = k_.LegendAlignment == Qt::AlignRight || k_.LegendAlignment == Qt::AlignLeft;
    if (side) {
      // Series whose rows do not fit are left out of the legend. With a height of 100 and rows of
      // 17, (100 - 6) / 17 gives 5 rows, the 6 being 3 pixels of padding above and below.
      const int fit = std::max(0, static_cast<int>((r.height() - 6) / rowH_));
      const int shown = std::min(NSeries(), fit);
      double nameW = 0;
      for (int s = 1; s <= shown; ++s)
        nameW = std::max(nameW, fmLegend_.horizontalAdvance(ChartText(d_.SeriesNames[static_cast<std::size_t>(s)])));
      const double w = 6 + symW_ + 6 + nameW + 6, h = shown * rowH_ + 6;
      const double x = k_.LegendAlignment == Qt::AlignRight ? r.right() - w : r.left();
      legend_ = QRectF(x, r.center().y() - h / 2, w, h);
      legendShown_ = shown;
      if (k_.LegendAlignment == Qt::AlignRight)
        r.setRight(x - 8);
      else
        r.setLeft(x + w + 8);
      return;
    }
    // a legend above or below flows in at most three rows
    // (the same steps as Legend draws them)
    double x = 6;
    int rows = 1, shown = 0;
    for (int s = 1; s <= NSeries(); ++s) {
      const double w = symW_ + 6 + fmLegend_.horizontalAdvance(ChartText(d_.SeriesNames[static_cast<std::size_t>(s)])) + 12;
      // The test x > 6 lets a name wider than the whole row stand alone in it; without it such a
      // name would leave an empty row behind.
      if (x > 6 && x + w > r.width()) {
        // A fourth row would be needed here, so this series and those after it are dropped.
        if (rows == 3) break;
        ++rows;
        x = 6;
      }
      x += w;
      shown = s;
    }
    const double h = rows * rowH_ + 6;
    // Alignments other than left, right and top are treated as below the chart.
    legend_ = k_.LegendAlignment == Qt::AlignTop ? QRectF(r.left(), r.top(), r.width(), h)
                                                : QRectF(r.left(), r.bottom() - h, r.width(), h);
    legendShown_ = shown;
    if (k_.LegendAlignment == Qt::AlignTop)
      r.setTop(legend_.bottom() + 4);
    else
      r.setBottom(legend_.top() - 4);
  }

  void Background() {
    if (k_.GradBk) {
      QLinearGradient grad(area_.topLeft(), area_.bottomLeft());
      grad.setColorAt(0, Qt::white);
      grad.setColorAt(1, k_.BackColour);
      p_.fillRect(area_, grad);
    } else {
      p_.fillRect(area_, k_.BackColour);
    }
  }

  void Walls() {
    const QRect& pl = g_.Plot;
    const int D = g_.Depth;
    const int L = pl.left(), T = pl.top(), R = pl.left() + pl.width(), B = pl.top() + pl.height();
    p_.setPen(QPen(k_.LineColour, 1));
    if (D > 0) {
      // The left wall and the floor are parallelograms shifted by (D, -D), the same 45-degree
      // shift that bars, ribbons and grid lines use.
      p_.setBrush(Blend(k_.BackColour, k_.LineColour, 0.08));
      p_.drawPolygon(QPolygon({QPoint(L, T), QPoint(L + D, T - D), QPoint(L + D, B - D), QPoint(L, B)}));
      p_.drawPolygon(QPolygon({QPoint(L, B), QPoint(R, B), QPoint(R + D, B - D), QPoint(L + D, B - D)}));
    }
    // the back wall's brush is clear
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(QRect(L + D, T - D, pl.width(), pl.height()));
  }

  void Grid() {
    const QRect& pl = g_.Plot;
    const int D = g_.Depth;
    const double L = pl.left(), T = pl.top(), R = pl.left() + pl.width(), B = pl.top() + pl.height();
    p_.setPen(QPen(Blend(k_.LineColour, k_.BackColour, 0.5), 1, Qt::DotLine));
    // a horizontal grid line at y, along the left wall and the back wall
    auto across = [&](double y) {
      if (D > 0) p_.drawLine(QPointF(L, y), QPointF(L + D, y - D));
      p_.drawLine(QPointF(L + D, y - D), QPointF(R + D, y - D));
    };
    // a vertical one at x, along the floor and the back wall
    auto upright = [&](double x) {
      if (D > 0) p_.drawLine(QPointF(x, B), QPointF(x + D, B - D));
      p_.drawLine(QPointF(x + D, B - D), QPointF(x + D, T - D));
    };
    const int n = NCats();
    auto catBounds = [&](auto draw) {
      // c - 0.5 is the edge in front of category c. Lines start one stride in, so none falls on
      // the plot's own edge; with a stride of 3 they stand before categories 4, 7 and so on, the
      // ones that carry labels. The loop ends because the stride is at least 1.
      for (int c = 1 + g_.LabelStride; c <= n; c += g_.LabelStride) draw(g_.Categories.ToPx(c - 0.5));
    };
    // Horizontal grid lines belong to the categories when the bars lie on their sides, and to the
    // values otherwise; the vertical lines swap roles in the same way.
    if (k_.HGrid) {
      if (k_.Type == kHorizBars)
        catBounds(across);
      else
        for (double t : TicksIn(g_.ValueScale)) across(g_.Values.ToPx(t));
    }
    if (k_.VGrid) {
      if (k_.Type == kHorizBars)
        for (double t : TicksIn(g_.ValueScale)) upright(g_.Values.ToPx(t));
      else if (k_.Type == kXYScatter)
        for (double t : Ticks(g_.XScale)) upright(g_.Categories.ToPx(t));
      else
        catBounds(upright);
    }
  }

  // ---- series ----

  void Lines() {
    const int N = NSeries(), n = NCats();
    if (N == 0 || n == 0) return;
    // Counts the segments of all series together: 10 series of 3000 points make 10 * 2999 = 29990
    // and are drawn unsmoothed.
    const bool smooth = static_cast<long>(N) * (n - 1) <= kSmoothSegments;
    p_.setRenderHint(QPainter::Antialiasing, smooth);
    const double slot = g_.SeriesDepth;
    std::vector<QPointF> pts(static_cast<std::size_t>(n));
    // in 3D the first series stands in front: draw from the back
    for (int i = 0; i < N; ++i) {
      // For 3 series the order is 3, 2, 1 with depth and 1, 2, 3 without. HitTest walks the
      // opposite way to meet the topmost line first.
      const int s = g_.Depth > 0 ? N - i : i + 1;
      // Both edges of a ribbon are rounded from multiples of the slot, so neighbours meet without
      // a gap: with a slot of 7.5, series 1 reaches from 0 to 8 and series 2 from 8 to 15.
      const double front = g_.Depth > 0 ? std::round((s - 1) * slot) : 0;
      for (int c = 1; c <= n; ++c)
        pts[static_cast<std::size_t>(c - 1)] =
            QPointF(g_.Categories.ToPx(c) + front, g_.Values.ToPx(d_.Value(s, c)) - front);
      const QColor colour = Colour(s);
      if (g_.Depth > 0 && slot >= kThinRibbonPx && n > 1) {
        const double depth = std::round(s * slot) - front;
        p_.setPen(Qt::NoPen);
        const QColor lit = LitFace(colour), shaded = ShadedFace(colour);
        for (int c = 0; c + 1 < n; ++c) {
          // On the screen y falls as a line climbs, so the sum below weighs run against climb: 10
          // across and 20 up gives 10 - 20 = -10 and the shaded colour, 10 across and 5 up gives 5
          // and the lit one.
          const QPointF a = pts[static_cast<std::size_t>(c)], b = pts[static_cast<std::size_t>(c + 1)];
          // a segment shows its upper side unless it climbs steeper than the view
          p_.setBrush((b.x() - a.x()) + (b.y() - a.y()) > 0 ? lit : shaded);
          const QPointF off(depth, -depth);
          const QPointF quad[4] = {a, b, b + off, a + off};
          p_.drawPolygon(quad, 4);
        }
      }
      // DrawWidePolyline takes its fast path when smoothing is off, which is the case of many
      // segments. Thin or smoothed lines stay with the painter.
      if (k_.LineWidth > 1 && !smooth) {
        DrawWidePolyline(p_, pts.data(), n, colour, k_.LineWidth);
      } else {
        QPen pen(colour, k_.LineWidth);
        if (k_.LineWidth > 1) pen.setJoinStyle(Qt::RoundJoin);
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
        p_.drawPolyline(pts.data(), n);
      }
      if (k_.PointsVisible) {
        // The marker is rendered once per series and then copied to each point. The shape differs
        // between series in mono charts, where colour need not tell them apart.
        const QImage marker = PointerImage(k_.Mono ? PointerStyleOf(s) : 0, colour, kMarkerSize);
        for (const QPointF& pt : pts) p_.drawImage(QPointF(pt.x() - kMarkerSize / 2, pt.y() - kMarkerSize / 2), marker);
      }
    }
    // The layers painted after this one expect smoothing to be off.
    p_.setRenderHint(QPainter::Antialiasing, false);
  }

  // The two faces a box shows behind its front f when it is depth deep:
  // the top, which the light falls on, and the right side.
  void BoxDepth(const QRectF& f, double depth, const QBrush& top, const QBrush& side) {
    // Uses whatever pen the caller has set, so the outline of the faces is decided there.
    const QPointF off(depth, -depth);
    const QPointF right[4] = {f.topRight(), f.bottomRight(), f.bottomRight() + off, f.topRight() + off};
    const QPointF upper[4] = {f.topLeft(), f.topRight(), f.topRight() + off, f.topLeft() + off};
    p_.setBrush(side);
    p_.drawPolygon(right, 4);
    p_.setBrush(top);
    p_.drawPolygon(upper, 4);
  }

  // Mono comes before the gradient when both are set. The result can be Qt::NoBrush for a clear
  // bar, which callers have to handle since nothing would be filled.
  QBrush BarBrush(int s, const QColor& colour) const {
    if (k_.Mono) return PatternBrush(BarBrushStyleOf(s), WinColour(BarBrushColourOf(s)), colour);
    if (k_.GradBar) {
      QLinearGradient grad(0, 0, Vertical() ? 0 : 1, Vertical() ? 1 : 0);
      // In object mode the coordinates 0 to 1 span the shape being filled, so one brush serves
      // bars of different sizes. The gradient runs across the bar's thickness: downwards for
      // horizontal bars, rightwards for vertical ones.
      grad.setCoordinateMode(QGradient::ObjectMode);
      grad.setColorAt(0, colour);
      grad.setColorAt(1, colour.lighter(180));
      return grad;
    }
    return colour;
  }

  // The front of bar (c, s) on screen.
  QRectF BarRect(int c, int s) const {
    // Bars of a category stand side by side around its centre. With a centre of 100, a group of 30
    // and bars of 10, series 2 starts at 100 - 15 + 10 = 95. Horizontal bars count from the
    // group's bottom up. HitTest inverts this placement.
    const double group = g_.Band * k_.BarWidthPercent / 100.0;
    const double centre = g_.Categories.ToPx(c);
    // The ends are sorted by min and max below, since a negative value puts its end on the other
    // side of the origin.
    const double origin = g_.Values.ToPx(0), end = g_.Values.ToPx(d_.Value(s, c));
    if (Vertical()) {
      const double bottom = centre + group / 2 - (s - 1) * g_.BarWidth;
      return QRectF(QPointF(std::min(origin, end), bottom - g_.BarWidth), QPointF(std::max(origin, end), bottom));
    }
    const double left = centre - group / 2 + (s - 1) * g_.BarWidth;
    return QRectF(QPointF(left, std::min(origin, end)), QPointF(left + g_.BarWidth, std::max(origin, end)));
  }

  void Bars() {
    const int N = NSeries(), n = NCats();
    const double D = g_.Depth;
    std::vector<QBrush> brushes;
    // Built once per series, because a hatched brush needs a pixmap painted for it.
    for (int s = 1; s <= N; ++s) brushes.push_back(BarBrush(s, Colour(s)));
    // On narrower bars an outline would take up much of the width, so they are filled without one.
    const bool outline = g_.BarWidth >= 6;
    // left to right (bottom to top for horizontal bars): a bar hides the
    // depth of the bars drawn before it
    for (int c = 1; c <= n; ++c) {
      for (int s = 1; s <= N; ++s) {
        const QColor colour = Colour(s);
        const QBrush& brush = brushes[static_cast<std::size_t>(s - 1)];
        const bool clear = brush.style() == Qt::NoBrush;
        const QRectF f = BarRect(c, s);
        // A clear bar keeps its outline at any width, as it would show nothing otherwise.
        const QPen edge = outline || clear ? QPen(k_.Mono ? k_.LineColour : ShadedFace(colour), 1) : QPen(Qt::NoPen);
        if (D > 0) {
          p_.setPen(edge);
          BoxDepth(f, D, clear ? QBrush(Qt::NoBrush) : QBrush(LitFace(colour)),
                   clear ? QBrush(Qt::NoBrush) : QBrush(ShadedFace(colour)));
        }
        if (edge.style() == Qt::NoPen) {
          p_.fillRect(f, brush);
        } else {
          p_.setPen(edge);
          p_.setBrush(brush);
          p_.drawRect(f);
        }
      }
    }
  }

  // Bars narrower than a few pixels: each takes at least one pixel column,
  // and only what stays visible is painted.
  void DenseBars() {
    const int N = NSeries(), n = NCats();
    const QRect& pl = g_.Plot;
    const int D = g_.Depth;
    const bool vert = Vertical();
    // columns run along the category axis; in 3D they reach into the depth
    const int columns = (vert ? pl.height() : pl.width()) + D;
    // The depth goes up the screen, so for horizontal bars the columns begin D pixels above the
    // plot. For vertical bars the extra D columns lie at the right end.
    const int uOrigin = vert ? pl.top() - D : pl.left();
    const int vOrigin = vert ? pl.left() : pl.top();
    const int vLast = (vert ? pl.width() : pl.height()) - 1;
    auto vPixel = [&](double px) {
      return std::clamp(static_cast<int>(std::floor(px - vOrigin)), 0, vLast);
    };
    // Each bar is added from this pixel to its own end, which meets the demand of TDenseBars that
    // the spans share a common value pixel.
    const int origin = vPixel(g_.Values.ToPx(0));
    // both axes are linear: px = a + b * value, no division per bar
    const double vb = (g_.Values.P1 - g_.Values.P0) / (g_.Values.Hi - g_.Values.Lo);
    // Subtracting the origin makes the result relative to the plot. With P0 = 300, P1 = 100, a
    // range of 0 to 50 and the plot's top at 100, vb is -4 and va is 200, so the value 20 falls on
    // pixel 120 of the plot.
    const double va = g_.Values.P0 - g_.Values.Lo * vb - vOrigin;
    const double cb = (g_.Categories.P1 - g_.Categories.P0) / (g_.Categories.Hi - g_.Categories.Lo);
    const double ca = g_.Categories.P0 - g_.Categories.Lo * cb - uOrigin;
    const double group = g_.Band * k_.BarWidthPercent / 100.0, bw = g_.BarWidth;
    std::vector<const float*> values(static_cast<std::size_t>(N) + 1, nullptr);
    // Stands in for a series that has no block of values, so the loop below needs no test per bar.
    static const TValueBlock kZeros{};
    for (int s = 1; s <= N; ++s) {
      const auto& block = d_.Values[static_cast<std::size_t>(s)];
      values[static_cast<std::size_t>(s)] = (block ? *block : kZeros).data();
    }
    TDenseBars bars(columns);
    // Runs from the last category and series to the first, the reverse of the order in Bars,
    // because TDenseBars expects the bar drawn last to come first.
    for (int c = n; c >= 1; --c) {
      const double centre = ca + cb * c;
      for (int s = N; s >= 1; --s) {
        // along the columns: rightwards for vertical bars, downwards (from
        // the group's bottom up) for horizontal ones
        const double a = vert ? centre + group / 2 - s * bw : centre - group / 2 + (s - 1) * bw;
        const int u0 = static_cast<int>(std::floor(a));
        // ceil - 1 is the last column the bar touches: from 10 with a width of 2 it takes columns
        // 10 and 11. The max keeps at least one column.
        const int u1 = std::max(u0, static_cast<int>(std::ceil(a + bw)) - 1);
        const double v = va + vb * values[static_cast<std::size_t>(s)][c];
        // The limits are compared as doubles before the conversion, because turning a double
        // beyond the range of int into an int is undefined.
        const int vp = v <= 0 ? 0 : v >= vLast ? vLast : static_cast<int>(v);
        bars.Add(u0, u1, origin, vp, s);
      }
    }
    // Turns a column and its inclusive value pixels back into a rectangle on the screen, hence the
    // + 1 in the length.
    auto rect = [&](std::int32_t u, std::int32_t v0, std::int32_t v1) {
      return vert ? QRect(vOrigin + v0, uOrigin + u, v1 - v0 + 1, 1) : QRect(uOrigin + u, vOrigin + v0, 1, v1 - v0 + 1);
    };
    std::vector<QColor> colours;
    std::vector<QBrush> brushes;
    for (int s = 1; s <= N; ++s) {
      colours.push_back(Colour(s));
      QBrush b = BarBrush(s, colours.back());
      // a clear bar a pixel wide is all outline
      brushes.push_back(b.style() == Qt::NoBrush ? QBrush(colours.back()) : b);
    }
    // Made here, inside the clip that Run has set, so that direct writes stay within the plot and
    // its depth.
    TRectFiller filler(p_);
    if (D > 0) {
      std::vector<QColor> lit, shaded;
      for (const QColor& c : colours) {
        lit.push_back(LitFace(c));
        shaded.push_back(ShadedFace(c));
      }
      // vertical bars recede right and up; the light falls on the tops
      const auto depth = DenseBarDepth(bars.Columns(), D, vert ? -1 : 1, vert ? 1 : -1);
      for (const TDepthPiece& piece : depth) {
        const auto i = static_cast<std::size_t>(piece.Series - 1);
        // The light falls from above. For vertical bars the upper side is the face at the bar's
        // end; for horizontal ones it is the face that runs along the bar.
        const bool onLit = vert ? !piece.EndFace : piece.EndFace;
        filler.Fill(rect(piece.U, piece.V0, piece.V1), onLit ? lit[i] : shaded[i]);
      }
    }
    for (const TBarPiece& piece : bars.Pieces()) {
      const QBrush& b = brushes[static_cast<std::size_t>(piece.Series - 1)];
      // One plain colour can be written straight into the pixels; hatches and gradients need the
      // painter.
      if (b.style() == Qt::SolidPattern)
        filler.Fill(rect(piece.U, piece.V0, piece.V1), b.color());
      else
        p_.fillRect(rect(piece.U, piece.V0, piece.V1), b);
    }
  }

  void Scatter() {
    if (!HasXY()) return;
    const QColor colour = Colour(1);
    p_.setRenderHint(QPainter::Antialiasing, false);
    // The markers' depth is capped at 4 pixels, so in a deep chart they remain small boxes.
    const double D = std::min(g_.Depth, kMarkerSize / 2);
    const double h = kMarkerSize / 2.0;
    for (int c = 1; c <= NCats(); ++c) {
      const QPointF at(g_.Categories.ToPx(d_.Value(k_.XSeries, c)), g_.Values.ToPx(d_.Value(k_.YSeries, c)));
      const QRectF f(at.x() - h, at.y() - h, kMarkerSize, kMarkerSize);
      p_.setPen(QPen(ShadedFace(colour), 1));
      if (D > 0) BoxDepth(f, D, LitFace(colour), ShadedFace(colour));
      p_.setBrush(colour);
      p_.drawRect(f);
    }
  }

  // ---- axes, titles, legend ----

  void Axes() {
    const QRect& pl = g_.Plot;
    const double L = pl.left(), T = pl.top(), R = pl.left() + pl.width(), B = pl.top() + pl.height();
    const double lh = fmLabel_.height();
    p_.setPen(QPen(k_.LineColour, 1));
    p_.drawLine(QPointF(L, T), QPointF(L, B));
    p_.drawLine(QPointF(L, B), QPointF(R, B));
    p_.setFont(k_.LabelFont);
    auto leftLabel = [&](double y, const QString& text) {
      p_.drawLine(QPointF(L - kTick, y), QPointF(L, y));
      // The box ends kGap before the tick and is centred on it. Qt::TextDontClip lets a label
      // wider than the room run on instead of being cut.
      p_.drawText(QRectF(area_.left(), y - lh / 2, L - kTick - kGap - area_.left(), lh),
                  Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, text);
    };
    auto bottomLabel = [&](double x, const QString& text) {
      p_.drawLine(QPointF(x, B), QPointF(x, B + kTick));
      const double y = B + kTick + kGap;
      if (k_.BottomLabelsVertical) {
        p_.save();
        p_.translate(x, y);
        p_.rotate(-90);
        // After the turn by -90 degrees the text runs up the screen. The box ends at the origin
        // and the text is right-aligned, so the end of each label touches the axis whatever its
        // length.
        p_.drawText(QRectF(-4000, -lh / 2, 4000, lh), Qt::AlignRight | Qt::AlignVCenter, text);
        p_.restore();
      } else {
        // A box much wider than a label, centred on x, lets the painter do the centring without
        // measuring the text.
        p_.drawText(QRectF(x - 2000, y, 4000, lh), Qt::AlignHCenter | Qt::AlignTop, text);
      }
    };
    auto numbers = [&](const TValueScale& s, const TAxisMap& m, auto draw) {
      // one form for the whole axis
      const std::vector<double> ticks = TicksIn(s);
      const std::vector<std::string> texts = AxisNumbers(ticks, s.Step);
      for (std::size_t i = 0; i < ticks.size(); ++i) draw(m.ToPx(ticks[i]), BytesText(texts[i]));
    };
    auto categories = [&](auto draw) {
      // Starts at category 1 and uses the same stride as the grid, so the grid lines enclose the
      // labelled groups.
      for (int c = 1; c <= NCats(); c += g_.LabelStride)
        draw(g_.Categories.ToPx(c), ChartText(d_.CategoryLabels[static_cast<std::size_t>(c)]));
    };
    if (k_.Type == kHorizBars) {
      categories(leftLabel);
      numbers(g_.ValueScale, g_.Values, bottomLabel);
    } else if (k_.Type == kXYScatter) {
      numbers(g_.ValueScale, g_.Values, leftLabel);
      numbers(g_.XScale, g_.Categories, bottomLabel);
    } else {
      numbers(g_.ValueScale, g_.Values, leftLabel);
      categories(bottomLabel);
    }
  }

  void Titles() {
    p_.setPen(k_.LineColour);
    p_.setFont(k_.TitleFont);
    const QRect& pl = g_.Plot;
    if (!k_.Title.isEmpty()) p_.drawText(titleRect_, Qt::AlignHCenter | Qt::AlignTop, k_.Title);
    if (!k_.BottomTitle.isEmpty()) {
      // Centred under the plot, not under the whole frame; the extra 2000 pixels on each side make
      // room for a title longer than the plot is wide.
      p_.drawText(QRectF(pl.left() - 2000, frame_.bottom() - bottomTitle_.height(), pl.width() + 4000,
                         bottomTitle_.height()),
                  Qt::AlignHCenter | Qt::AlignTop, k_.BottomTitle);
    }
    if (!k_.LeftTitle.isEmpty()) {
      if (k_.LeftTitleVertical) {
        p_.save();
        // Moves the origin to the middle of the title's strip, level with the plot's centre, so
        // that turning about it leaves the text centred there.
        p_.translate(frame_.left() + leftTitle_.height() / 2, pl.top() + pl.height() / 2.0);
        p_.rotate(-90);
        p_.drawText(QRectF(-leftTitle_.width() / 2 - 2000, -leftTitle_.height() / 2, leftTitle_.width() + 4000,
                           leftTitle_.height()),
                    Qt::AlignCenter, k_.LeftTitle);
        p_.restore();
      } else {
        // Centred over the value axis line but never starting left of the frame: with the plot at
        // 60, the frame at 6 and a title 100 wide, it starts at 10.
        const double x = std::max(frame_.left(), pl.left() - leftTitle_.width() / 2);
        p_.drawText(QRectF(x, frame_.top(), leftTitle_.width() + 2, leftTitle_.height()), Qt::AlignLeft | Qt::AlignTop,
                    k_.LeftTitle);
      }
    }
  }

  void Legend() {
    if (legendShown_ == 0) return;
    p_.fillRect(legend_, k_.BackColour);
    p_.setFont(k_.LegendFont);
    const double th = fmLegend_.height();
    double x = legend_.left() + 6, y = legend_.top() + 3;
    const bool side = k_.LegendAlignment == Qt::AlignRight || k_.LegendAlignment == Qt::AlignLeft;
    for (int s = 1; s <= legendShown_; ++s) {
      const QString name = ChartText(d_.SeriesNames[static_cast<std::size_t>(s)]);
      const double w = symW_ + 6 + fmLegend_.horizontalAdvance(name) + 12;
      // The wrapping must follow the same rule and widths as LayoutLegend, which sized the strip
      // from them; otherwise rows would run out of it.
      if (!side && x > legend_.left() + 6 && x + w > legend_.right()) {
        x = legend_.left() + 6;
        y += rowH_;
      }
      const double cy = y + rowH_ / 2;
      const QColor colour = Colour(s);
      if (k_.Type == kLines) {
        p_.setRenderHint(QPainter::Antialiasing, true);
        p_.setPen(QPen(colour, k_.LineWidth));
        p_.drawLine(QPointF(x, cy), QPointF(x + symW_, cy));
        p_.setRenderHint(QPainter::Antialiasing, false);
        if (k_.PointsVisible)
          p_.drawImage(QPointF(x + symW_ / 2 - kMarkerSize / 2, cy - kMarkerSize / 2),
                       PointerImage(k_.Mono ? PointerStyleOf(s) : 0, colour, kMarkerSize));
      } else {
        p_.setPen(QPen(k_.Mono ? k_.LineColour : ShadedFace(colour), 1));
        p_.setBrush(BarBrush(s, colour));
        p_.drawRect(QRectF(x, cy - symW_ / 2, symW_, symW_));
      }
      p_.setPen(k_.LineColour);
      // The box is far wider than the name, so the text is not cut at the legend's edge.
      p_.drawText(QRectF(x + symW_ + 6, cy - th / 2, 4000, th), Qt::AlignLeft | Qt::AlignVCenter, name);
      if (side)
        y += rowH_;
      else
        x += w;
    }
  }

  void Marks() {
    // Runs after the clip has been lifted, so the text of a point near the plot's edge is shown
    // whole.
    if (k_.Type != kXYScatter || !k_.MarksVisible || !HasXY()) return;
    p_.setFont(k_.MarksFont);
    p_.setPen(k_.LineColour);
    const double th = fmMarks_.height();
    for (int c = 1; c <= NCats(); ++c) {
      const QPointF at(g_.Categories.ToPx(d_.Value(k_.XSeries, c)), g_.Values.ToPx(d_.Value(k_.YSeries, c)));
      // The text's lower edge lies ArrowLength pixels above the point, and the wide box centres it
      // there.
      p_.drawText(QRectF(at.x() - 2000, at.y() - k_.ArrowLength - th, 4000, th), Qt::AlignHCenter | Qt::AlignBottom,
                  ChartText(d_.CategoryLabels[static_cast<std::size_t>(c)]));
    }
  }

  QPainter& p_;
  QRect area_;
  const TChartData& d_;
  const TChartLook& k_;
  const TChartPlot& plot_;
  bool hasValues_;
  // Meaningful only when hasValues_ is true; ValueRange uses 0 to 1 otherwise.
  float vmin_, vmax_;
  QFontMetricsF fmLabel_, fmTitle_, fmLegend_, fmMarks_;
  TChartGeometry g_;
  // frame_ is what remains after the margin, chart title and legend; the axis titles are placed
  // against its edges.
  QRectF titleRect_, legend_, frame_;
  QSizeF leftTitle_, bottomTitle_;
  // lastBottomW_ carries the width found in one layout pass into the right padding of the next.
  double catW_ = 0, lastBottomW_ = 0;
  double rowH_ = 0, symW_ = 0;
  int legendShown_ = 0;
};

}  // namespace

void DrawWidePolyline(QPainter& p, const QPointF* pts, int n, const QColor& colour, double width) {
  if (n <= 0) return;
  // The direct path needs an opaque colour, since spans overwrite and do not blend, equal scales
  // in x and y so that round ends stay circles, and smoothing switched off, because the spans have
  // hard edges. Otherwise the painter draws the line with the same round joins and caps.
  const TImageTarget t(p);
  // the painter's stroker outlines the whole line at once, crossings and
  // all: seconds for a large chart, where a segment at a time takes
  // milliseconds
  if (t.img != nullptr && colour.alpha() == 255 && std::abs(t.sx - t.sy) < 1e-9 &&
      !p.testRenderHint(QPainter::Antialiasing)) {
    const QRgb px = qPremultiply(colour.rgba());
    // The radius is half the width in image pixels: a width of 3 at a scale of 2 gives 3.
    const double r = width * t.sx / 2;
    auto at = [&](int i) { return QPointF(pts[i].x() * t.sx + t.dx, pts[i].y() * t.sy + t.dy); };
    // A single point has no segment, so it is drawn as a dot.
    if (n == 1) FillCapsule(t, at(0), at(0), r, px, true);
    QPointF a = at(0);
    for (int i = 1; i < n; ++i) {
      const QPointF b = at(i);
      // Only the first segment draws its round start; the later ones begin where the segment
      // before has drawn its round end.
      FillCapsule(t, a, b, r, px, i == 1);
      a = b;
    }
    return;
  }
  QPen pen(colour, width);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  // The caller's pen and brush are put back afterwards.
  p.save();
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(pts, n);
  p.restore();
}

// Red is in the lowest byte, the opposite of Qt's own QRgb: 0xFF8000 gives red 0, green 128 and
// blue 255. The highest byte is ignored.
QColor WinColour(std::uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// The inverse of WinColour; alpha is dropped.
std::uint32_t WinColourNumber(const QColor& c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

QColor AutoSeriesColour(int r) {
  // none of them white or aqua, the default back colour
  static constexpr QRgb kColours[] = {0xFF0000, 0x008000, 0xFFD700, 0x0000FF, 0xFF00FF, 0x808080, 0x008080,
                                      0x000080, 0x800000, 0x00C000, 0x808000, 0x800080, 0xFF8000, 0x404040};
  // The remainder is taken twice so that numbers below 1 also land in the table: series 15 starts
  // over with the first colour, and r = 0 gives (-1 + 14) % 14 = 13, the last one.
  constexpr int n = static_cast<int>(sizeof kColours / sizeof kColours[0]);
  return QColor::fromRgb(kColours[((r - 1) % n + n) % n]);
}

TChartPlot::TChartPlot(const TChartData& data, QWidget* parent) : QWidget(parent), data_(data) {
  // Tells Qt not to clear the widget before painting, as paintEvent covers the exposed area with
  // the picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  DataChanged();
}

void TChartPlot::SetLook(const TChartLook& look) {
  look_ = look;
  Redraw();
}

// update() merely schedules a paint event, so the flag makes Picture and Geometry render anew even
// when they are called before that event arrives.
void TChartPlot::Redraw() {
  stale_ = true;
  update();
}

void TChartPlot::CategoryLabelWidths(const QFont& font, QPaintDevice* device, double& widest, double& last) const {
  // Layout asks for these widths at each render, so they are kept until the font or the data
  // version changes. A change of the labels is noticed only through DataChanged.
  if (labelWidths_.Version != dataVersion_ || labelWidths_.Font != font) {
    const QFontMetricsF fm(font, device);
    const int n = std::clamp(data_.NCategories, 0, kMaxChartCategories);
    double w = 0;
    for (int c = 1; c <= n; ++c) w = std::max(w, fm.horizontalAdvance(ChartText(data_.CategoryLabels[static_cast<std::size_t>(c)])));
    labelWidths_ = {font, dataVersion_, w,
                    n > 0 ? fm.horizontalAdvance(ChartText(data_.CategoryLabels[static_cast<std::size_t>(n)])) : 0};
  }
  widest = labelWidths_.Widest;
  last = labelWidths_.Last;
}

// Has to be called after the data changes: it outdates the cached label widths, finds the value
// range again and marks the picture stale.
void TChartPlot::DataChanged() {
  ++dataVersion_;
  hasValues_ = ChartValueRange(data_, vmin_, vmax_);
  Redraw();
}

// A valid colour from the look comes first, then the line colour in mono charts, then the
// automatic one.
QColor TChartPlot::SeriesColour(int r) const {
  const auto i = static_cast<std::size_t>(r - 1);
  if (r >= 1 && i < look_.SeriesColours.size() && look_.SeriesColours[i].isValid()) return look_.SeriesColours[i];
  if (look_.Mono) return look_.LineColour;
  return AutoSeriesColour(r);
}

QString TChartPlot::SeriesTitle(int r) const {
  // A scatter chart shows a single series, named after its Y series whatever r is.
  const int s = look_.Type == kXYScatter ? look_.YSeries : r;
  if (s < 1 || s > kMaxChartSeries) return {};
  return ChartText(data_.SeriesNames[static_cast<std::size_t>(s)]);
}

int TChartPlot::SeriesCount() const {
  if (look_.Type == kXYScatter) return data_.NSeries >= 2 ? 1 : 0;
  return std::clamp(data_.NSeries, 0, kMaxChartSeries);
}

void TChartPlot::Paint(QPainter& p, const QRect& rect, TChartGeometry* geometry) const {
  // point sizes become pixels of the screen, so that a printer or a picture
  // file gets the layout of the window, only scaled
  TChartLook look = look_;
  const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
  for (QFont* f : {&look.TitleFont, &look.LabelFont, &look.LegendFont, &look.MarksFont}) {
    // 10 points at 96 dots per inch become 13 pixels. A font already set in pixels reports a point
    // size of -1 and is left alone.
    if (f->pointSizeF() > 0) f->setPixelSize(std::max(1, static_cast<int>(std::lround(f->pointSizeF() * dpi / 72))));
  }
  TChartGeometry g;
  TChartPainter(p, rect, data_, look, *this, hasValues_, vmin_, vmax_).Run(g);
  if (geometry) *geometry = g;
}

void TChartPlot::Render() {
  const qreal dpr = devicePixelRatioF();
  const QSize px = (QSizeF(size()) * dpr).toSize();
  stale_ = false;
  // A QPainter cannot draw on an empty image. The geometry is reset as well, so that it does not
  // describe an earlier size.
  if (px.isEmpty()) {
    // nothing to draw on before the window is laid out
    picture_ = QImage();
    geom_ = TChartGeometry();
    return;
  }
  if (picture_.size() != px) picture_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
  // With the ratio set, painting uses the widget's logical coordinates, which is why rect() can be
  // passed below and the geometry can be compared with mouse positions.
  picture_.setDevicePixelRatio(dpr);
  QPainter p(&picture_);
  Paint(p, rect(), &geom_);
}

const QImage& TChartPlot::Picture() {
  // The size test catches a resize or a move to a screen with another pixel ratio, neither of
  // which has to set the stale flag.
  if (stale_ || picture_.size() != (QSizeF(size()) * devicePixelRatioF()).toSize()) Render();
  return picture_;
}

const TChartGeometry& TChartPlot::Geometry() {
  // Renders first if needed, so the geometry belongs to the current data, look and size.
  Picture();
  return geom_;
}

void TChartPlot::paintEvent(QPaintEvent* e) {
  const QImage& img = Picture();
  QPainter p(this);
  // Copies only the exposed part; the source rectangle is in image pixels and therefore multiplied
  // by the pixel ratio.
  p.drawImage(e->rect(), img, QRectF(QPointF(e->rect().topLeft()) * img.devicePixelRatio(),
                                     QSizeF(e->rect().size()) * img.devicePixelRatio()));
}

void TChartPlot::mousePressEvent(QMouseEvent* e) {
  int series = 0, point = 0;
  const QPoint at = e->position().toPoint();
  if (HitTest(at, series, point)) emit seriesClicked(series, point, at);
  QWidget::mousePressEvent(e);
}

bool TChartPlot::HitTest(const QPoint& at, int& series, int& point) {
  // Both results count from 1, and 0 stands for no hit.
  series = point = 0;
  const TChartGeometry& g = Geometry();
  const int n = std::clamp(data_.NCategories, 0, kMaxChartCategories);
  const int N = std::clamp(data_.NSeries, 0, kMaxChartSeries);
  if (n == 0 || N == 0) return false;
  if (look_.Type == kXYScatter) {
    if (N < std::max(look_.XSeries, look_.YSeries)) return false;
    double best = kMarkerSize;
    for (int c = 1; c <= n; ++c) {
      const double dx = g.Categories.ToPx(data_.Value(look_.XSeries, c)) - at.x();
      const double dy = g.Values.ToPx(data_.Value(look_.YSeries, c)) - at.y();
      const double dist = std::hypot(dx, dy);
      // Equality is accepted, so of two points at the same distance the later one wins, which is
      // also the one drawn on top.
      if (dist <= best) {
        best = dist;
        series = 1;
        point = c;
      }
    }
    return series > 0;
  }
  if (look_.Type == kLines) {
    const double tol = 3 + look_.LineWidth / 2.0;
    const double slot = g.Depth > 0 ? g.SeriesDepth : 0;
    // the series drawn last lies on top
    for (int step = 0; step < N; ++step) {
      const int s = g.Depth > 0 ? step + 1 : N - step;
      // The same rounded shift as in Lines; it is taken off the position here and added to the
      // points below, so the press is tested against the line as drawn.
      const double front = std::round((s - 1) * slot);
      const double pos = g.Categories.ToValue(at.x() - front);
      const int c0 = std::clamp(static_cast<int>(std::floor(pos)), 1, n);
      // Neighbouring segments are tried too, because the tolerance can reach across a category's
      // position and into the next segment.
      for (int c = std::max(1, c0 - 1); c <= std::min(n, c0 + 1); ++c) {
        const QPointF a(g.Categories.ToPx(c) + front, g.Values.ToPx(data_.Value(s, c)) - front);
        // The last point has no successor and becomes a segment without length, which also makes a
        // line of a single point hittable.
        const QPointF b = c < n ? QPointF(g.Categories.ToPx(c + 1) + front, g.Values.ToPx(data_.Value(s, c + 1)) - front) : a;
        const QPointF ab = b - a, ap = QPointF(at) - a;
        const double len2 = QPointF::dotProduct(ab, ab);
        // The place on the segment nearest to the press, from 0 at a to 1 at b; the nearer end is
        // reported as the point.
        const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(ap, ab) / len2, 0.0, 1.0) : 0.0;
        const QPointF q = a + t * ab;
        if (std::hypot(at.x() - q.x(), at.y() - q.y()) <= tol) {
          series = s;
          point = t < 0.5 ? c : c + 1;
          return true;
        }
      }
    }
    return false;
  }
  // bars: the category under the position, then the bar of the group
  const bool vert = look_.Type == kHorizBars;
  const double along = vert ? at.y() : at.x();
  // Bands are centred on whole numbers, so rounding gives the category: 2.4 belongs to category 2,
  // 2.6 to category 3.
  const int c = static_cast<int>(std::lround(g.Categories.ToValue(along)));
  if (c < 1 || c > n || g.BarWidth <= 0) return false;
  const double group = g.Band * look_.BarWidthPercent / 100.0;
  const double offset = vert ? (g.Categories.ToPx(c) + group / 2 - along) : (along - (g.Categories.ToPx(c) - group / 2));
  // With bars 10 pixels wide, an offset of 12 gives floor(1.2) + 1 = 2. Offsets in the gap beside
  // the group give 0 or less, or more than N, and are turned away next.
  const int s = static_cast<int>(std::floor(offset / g.BarWidth)) + 1;
  if (s < 1 || s > N) return false;
  const double origin = g.Values.ToPx(0), end = g.Values.ToPx(data_.Value(s, c));
  const double v = vert ? at.x() : at.y();
  // a bar is at least a pixel long
  if (v < std::min(origin, end) - 1 || v > std::max(origin, end) + 1) return false;
  series = s;
  point = c;
  return true;
}

}  // namespace kx
