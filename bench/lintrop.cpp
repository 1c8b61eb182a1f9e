// Lintrop on large tables, offscreen: the intake and first draw of 200 series
// of 500 categories, each later control change, and 1000 x 700 in every
// chart type, each against a plain painter drawing the same points (one
// polyline per series, or one rectangle per value) into an image of the
// chart's size, in the same run; and the large Lines chart at line widths 2
// and 10 against plain polylines of that width. Best of several runs each.
#include <QApplication>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSpinBox>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "charting/chart2_gui.h"
#include "charting/chartplot_gui.h"
#include "foundations/msgsink.h"
#include "hardata/commapnt.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 7;

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

double Best(int runs, const std::function<double()>& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, f());
  return best;
}

// n series of m categories: smooth walks with two decimals, as a viewer
// hands them over.
struct TTable {
  std::string Text;
  std::vector<std::vector<float>> Values;  // [series][category]
};

TTable MakeTable(int n, int m) {
  TTable t;
  t.Values.assign(static_cast<std::size_t>(n), std::vector<float>(static_cast<std::size_t>(m)));
  t.Text = "corner";
  for (int k = 1; k <= m; ++k) t.Text += "\tcat" + std::to_string(k);
  t.Text += "\r\n";
  unsigned seed = 12345;
  char cell[32];
  for (int j = 0; j < n; ++j) {
    t.Text += "series" + std::to_string(j + 1);
    float v = static_cast<float>(j % 40) - 20;
    for (int k = 0; k < m; ++k) {
      seed = seed * 1103515245u + 12345u;
      v += static_cast<float>(static_cast<int>((seed >> 16) % 201) - 100) / 100.0f;
      std::snprintf(cell, sizeof cell, "%.2f", static_cast<double>(v));
      t.Text += '\t';
      t.Text += cell;
      t.Values[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] = std::strtof(cell, nullptr);
    }
    t.Text += "\r\n";
  }
  return t;
}

// The plain drawing: every series as one polyline of the given pen width, or
// every value as one rectangle from zero, mapped onto the whole image.
double PlainDraw(const TTable& t, const QSize& size, bool bars, int width = 1) {
  const int n = static_cast<int>(t.Values.size());
  const int m = n ? static_cast<int>(t.Values[0].size()) : 0;
  float lo = 0, hi = 0;
  for (const auto& s : t.Values)
    for (float v : s) lo = std::min(lo, v), hi = std::max(hi, v);
  const double w = size.width(), h = size.height();
  auto y = [&](float v) { return h - (v - lo) / (hi - lo) * h; };
  std::vector<QPointF> pts(static_cast<std::size_t>(m));
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  const auto t0 = Clock::now();
  img.fill(Qt::white);
  QPainter p(&img);
  for (int j = 0; j < n; ++j) {
    const QColor c = kx::AutoSeriesColour(j + 1);
    const auto& s = t.Values[static_cast<std::size_t>(j)];
    if (bars) {
      const double band = w / m, bar = band / n;
      for (int k = 0; k < m; ++k) {
        const double x = k * band + j * bar;
        p.fillRect(QRectF(QPointF(x, std::min(y(s[static_cast<std::size_t>(k)]), y(0))),
                          QPointF(x + bar, std::max(y(s[static_cast<std::size_t>(k)]), y(0)))),
                   c);
      }
    } else {
      for (int k = 0; k < m; ++k) pts[static_cast<std::size_t>(k)] = QPointF(k * w / m, y(s[static_cast<std::size_t>(k)]));
      p.setPen(QPen(c, width));
      p.drawPolyline(pts.data(), m);
    }
  }
  p.end();
  return Seconds(t0);
}

// Share of pure white in the plot area of the chart's picture.
double WhiteShare(kx::TChartPlot* chart) {
  const QImage& img = chart->Picture();
  const QRect plot = chart->Geometry().Plot;
  long white = 0, all = 0;
  for (int y = plot.top(); y <= plot.bottom(); ++y)
    for (int x = plot.left(); x <= plot.right(); ++x, ++all)
      if (img.pixel(x, y) == 0xFFFFFFFFu) ++white;
  return all ? static_cast<double>(white) / all : 0;
}

const char* kTypeNames[4] = {"lines", "horizontal bars", "vertical bars", "X-Y scatter"};

// target 0: a figure for the record only. A limit is a target the chart
// must keep: a ratio above it is marked.
void Ratio(const char* what, double t, double plain, double target, bool limit = false) {
  std::printf("  %-36s %8.2f ms  plain %7.2f ms  ratio %.2f", what, t * 1e3, plain * 1e3, t / plain);
  if (target > 0)
    std::printf(" (%s %.0f)%s\n", limit ? "limit" : "target", target, limit && t / plain > target ? " OVER THE LIMIT" : "");
  else
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // settings and work folders of the run's own, removed at its end
  QTemporaryDir folders;
  if (!folders.isValid() || !QDir(folders.path()).mkpath("keep") || !QDir(folders.path()).mkpath("temp")) return 1;
  qputenv("ZKKEEP", (folders.path() + "/keep").toLocal8Bit());
  qputenv("ZKTEMP", (folders.path() + "/temp").toLocal8Bit());
  kx::InitCommaPntWith('.');
  // the X-Y warning must not wait for a click
  kx::ScopedMessageSink quiet([](const kx::MsgRequest&) {});

  kx::TChartServices services;
  services.ShowAboutBox = [](QWidget*, const std::string&, const std::string&, const std::string&) {};
  kx::TChartDlg w(services);
  if (!w.FormCreate()) return 1;
  w.resize(1280, 800);
  w.show();
  QApplication::processEvents();
  kx::TChartPlot* chart = w.Chart;
  auto setType = [&](int type) {
    if (w.SeriesType != type) w.SeriesTypeButtons->button(type)->click();
  };
  auto intake = [&](const TTable& t) {
    w.DelAll1Click();
    QApplication::processEvents();
    const auto t0 = Clock::now();
    w.PasteAndAppend(kx::BytesSource(t.Text));
    chart->repaint();
    return Seconds(t0);
  };

  std::printf("Lintrop benchmark (offscreen, chart %dx%d, best of %d runs)\n", chart->width(), chart->height(), kRuns);
  const TTable mid = MakeTable(200, 500);
  const double plainLines = Best(kRuns, [&] { return PlainDraw(mid, chart->size(), false); });
  const double plainBars = Best(kRuns, [&] { return PlainDraw(mid, chart->size(), true); });
  std::printf("200 series x 500 categories: plain polylines %.2f ms, plain rectangles %.2f ms\n", plainLines * 1e3,
              plainBars * 1e3);
  for (int type : {kx::kVertBars, kx::kLines}) {
    setType(type);
    const double t = Best(kRuns, [&] { return intake(mid); });
    Ratio((std::string("intake and first draw, ") + kTypeNames[type]).c_str(), t,
          type == kx::kLines ? plainLines : plainBars, 4, true);
  }

  // control changes on the charted table: each rebuilds and paints
  struct Change {
    std::string what;
    std::function<void()> act;
  };
  auto click = [](QAbstractButton* b) { return [b] { b->click(); }; };
  std::vector<Change> changes;
  for (int type : {kx::kLines, kx::kHorizBars, kx::kVertBars}) {
    changes.push_back({std::string("chart type ") + kTypeNames[type], [&, type] { setType(type); }});
    changes.push_back({std::string("3D on, ") + kTypeNames[type], click(w.CheckBox3D)});
    changes.push_back({std::string("3D off, ") + kTypeNames[type], click(w.CheckBox3D)});
    changes.push_back({std::string("legend on, ") + kTypeNames[type], click(w.LegendCheckBox)});
    changes.push_back({std::string("legend off, ") + kTypeNames[type], click(w.LegendCheckBox)});
    changes.push_back({std::string("grid on, ") + kTypeNames[type], click(w.HGridCheckBox)});
    changes.push_back({std::string("grid off, ") + kTypeNames[type], click(w.HGridCheckBox)});
  }
  changes.push_back({"chart type X-Y scatter", [&] { setType(kx::kXYScatter); }});
  changes.push_back({"3D on, X-Y scatter", click(w.CheckBox3D)});
  changes.push_back({"3D off, X-Y scatter", click(w.CheckBox3D)});
  std::printf("control changes on 200 x 500 (each against the plain drawing of its type; X-Y against polylines):\n");
  double worst = 0;
  setType(kx::kVertBars);
  intake(mid);
  std::vector<double> best(changes.size(), 1e9);
  for (int run = 0; run < kRuns; ++run) {
    setType(kx::kVertBars);
    chart->repaint();
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const auto t0 = Clock::now();
      changes[i].act();
      chart->repaint();
      best[i] = std::min(best[i], Seconds(t0));
    }
  }
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const bool bars = changes[i].what.find("bars") != std::string::npos;
    const double plain = bars ? plainBars : plainLines;
    Ratio(changes[i].what.c_str(), best[i], plain, 3);
    worst = std::max(worst, best[i] / plain);
  }
  std::printf("  worst control change: ratio %.2f (target 3)\n", worst);

  const TTable big = MakeTable(1000, 700);
  TTable drawn;  // the 900 x 600 that the chart draws
  for (int j = 0; j < 900; ++j)
    drawn.Values.emplace_back(big.Values[static_cast<std::size_t>(j)].begin(),
                              big.Values[static_cast<std::size_t>(j)].begin() + 600);
  const double bigLines = Best(kRuns, [&] { return PlainDraw(drawn, chart->size(), false); });
  const double bigBars = Best(kRuns, [&] { return PlainDraw(drawn, chart->size(), true); });
  std::printf("1000 series x 700 categories (900 x 600 drawn): plain polylines %.2f ms, plain rectangles %.2f ms\n",
              bigLines * 1e3, bigBars * 1e3);
  setType(kx::kVertBars);
  const double bigIntake = Best(3, [&] { return intake(big); });
  Ratio("intake and first draw, vertical bars", bigIntake, bigBars, 0);
  for (int type : {kx::kLines, kx::kHorizBars, kx::kVertBars, kx::kXYScatter}) {
    const double t = Best(kRuns, [&] {
      setType(kx::kVertBars == type ? kx::kLines : kx::kVertBars);
      chart->repaint();
      const auto t0 = Clock::now();
      setType(type);
      chart->repaint();
      return Seconds(t0);
    });
    const bool bars = type == kx::kHorizBars || type == kx::kVertBars;
    Ratio((std::string("draw ") + kTypeNames[type]).c_str(), t, bars ? bigBars : bigLines, 0);
    std::printf("  %-36s white %.2f%% of the plot (target below 1%%)", kTypeNames[type], 100 * WhiteShare(chart));
    if (type != kx::kXYScatter) std::printf(", a label every %d categories", chart->Geometry().LabelStride);
    std::printf("\n");
  }
  // a wider line on the large Lines chart: the change of the width, timed
  // from the narrow line, against plain polylines of that width
  setType(kx::kLines);
  for (int width : {2, 10}) {
    const double plain = Best(3, [&] { return PlainDraw(drawn, chart->size(), false, width); });
    const double t = Best(3, [&] {
      w.LineWidthSpinEdit->setValue(1);
      chart->repaint();
      const auto t0 = Clock::now();
      w.LineWidthSpinEdit->setValue(width);
      chart->repaint();
      return Seconds(t0);
    });
    Ratio(("thick lines " + std::to_string(width)).c_str(), t, plain, 3);
  }
  w.close();
  return 0;
}
