// Pixel arithmetic of Lintrop's charts that needs no painter: value-axis
// ranges and label steps, thinning of category labels, the mapping of values
// to pixels, and the passes that draw thousands of bars narrower than a pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kx {

// A value axis: the range it spans and the step between its labels.
struct TValueScale {
  double Lo = 0;
  double Hi = 1;
  double Step = 0.25;
};

// The range (lo and hi rounded out to multiples of the step) and the label
// step of a value axis. The step is the least step `increment` grown in the
// steps 2, 2, 2.5 (so it stays a multiple of it) until two labels lie at
// least labelPx apart on an axis of lengthPx. An increment coarser than half
// the range (or than the value, for an empty range) gives way to the data's
// own scale, so data of any size spans the axis. An empty range is widened
// by one step each way.
TValueScale ValueScale(double lo, double hi, double increment, double lengthPx, double labelPx);

// Every stride-th category label is drawn so that labels of labelPx fit in
// bands of bandPx; at least 1.
int LabelStride(int count, double bandPx, double labelPx);

// The text of a value-axis label: the tick's value with the digits the step
// needs (down to the step's last significant digit, so equal steps read as
// equal) and no "-0"; an exponent where the plain form would show digits a
// double does not hold (from 1e15) or need more than six decimals, the
// mantissa then carrying the step's digits.
std::string AxisNumber(double value, double step);
// The labels of one axis's ticks in one form: all with an exponent when any
// of them needs one, their mantissas with as many digits, else all plain (a
// tick at 0 reads "0" in the exponent form).
std::vector<std::string> AxisNumbers(const std::vector<double>& values, double step);

// Values to pixels along one axis: Lo maps to P0 and Hi to P1 (P1 may be
// below P0, as on a vertical axis).
struct TAxisMap {
  double Lo = 0, Hi = 1;
  double P0 = 0, P1 = 1;
  double ToPx(double v) const { return Hi == Lo ? P0 : P0 + (v - Lo) * (P1 - P0) / (Hi - Lo); }
  double ToValue(double px) const { return P1 == P0 ? Lo : Lo + (px - P0) * (Hi - Lo) / (P1 - P0); }
};

// One pixel column (or row) piece of a bar: column U, value pixels V0..V1
// inclusive, drawn in the colour of Series.
struct TBarPiece {
  std::int32_t U = 0;
  std::int32_t V0 = 0, V1 = 0;
  std::int32_t Series = 0;
};

// Bars too narrow to tell apart. Each bar takes at least one whole pixel
// column and one pixel of value; a later bar hides what it covers of an
// earlier one. Bars are fed last-drawn first, and only what stays visible is
// kept, so the pixels written never exceed the plot area however many bars
// there are. Every bar's span must hold a common value pixel (the origin).
class TDenseBars {
 public:
  // Per column: the union of the bars (Lo > Hi when the column is empty) and
  // the series whose bar shows at each end of it.
  struct TColumn {
    std::int32_t Lo = 1, Hi = 0;
    std::int32_t LowSeries = 0, HighSeries = 0;
  };

  // Columns 0 .. columns-1.
  explicit TDenseBars(std::int32_t columns);
  // A bar over columns u0..u1 and value pixels v0..v1 (inclusive, in any
  // order). Columns outside the range are dropped. Inline: it runs once per
  // bar, hundreds of thousands of times a picture.
  void Add(std::int32_t u0, std::int32_t u1, std::int32_t v0, std::int32_t v1, std::int32_t series) {
    if (u0 > u1) std::swap(u0, u1);
    if (v0 > v1) std::swap(v0, v1);
    const std::int32_t first = u0 < 0 ? 0 : u0;
    const std::int32_t last = std::min(u1, static_cast<std::int32_t>(cols_.size()) - 1);
    for (std::int32_t u = first; u <= last; ++u) {
      TColumn& c = cols_[static_cast<std::size_t>(u)];
      if (c.Lo > c.Hi) {
        pieces_.push_back({u, v0, v1, series});
        c = {v0, v1, series, series};
        continue;
      }
      // what a later bar already covers stays hidden
      if (v0 < c.Lo) {
        pieces_.push_back({u, v0, c.Lo - 1, series});
        c.Lo = v0;
        c.LowSeries = series;
      }
      if (v1 > c.Hi) {
        pieces_.push_back({u, c.Hi + 1, v1, series});
        c.Hi = v1;
        c.HighSeries = series;
      }
    }
  }
  const std::vector<TBarPiece>& Pieces() const { return pieces_; }

  const std::vector<TColumn>& Columns() const { return cols_; }

 private:
  std::vector<TColumn> cols_;
  std::vector<TBarPiece> pieces_;
};

// A piece of the depth of dense 3D bars in column U, value pixels V0..V1:
// either the face that runs along the bar (EndFace false) or the one-pixel
// edge of the face at the bar's end in the dv direction (EndFace true).
struct TDepthPiece {
  std::int32_t U = 0;
  std::int32_t V0 = 0, V1 = 0;
  std::int32_t Series = 0;
  bool EndFace = false;
};

// The visible depth of dense bars pushed back along a 45-degree line: column
// u shows column u - s*du shifted by s*dv for s = 1..depth (du and dv are +1
// or -1), nearer columns (smaller s) and the bars' fronts hiding farther ones.
std::vector<TDepthPiece> DenseBarDepth(const std::vector<TDenseBars::TColumn>& cols, std::int32_t depth,
                                       std::int32_t du, std::int32_t dv);

}  // namespace kx
