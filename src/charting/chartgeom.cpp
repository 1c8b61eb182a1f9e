#include "charting/chartgeom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace kx {

namespace {

// The first of ..., 0.025, 0.25, 2.5, 25, ... below c (c > 0).
double StepBelow(double c) {
  double r = 2.5 * std::pow(10.0, std::floor(std::log10(c / 2.5)));
  while (r >= c) r /= 10;
  while (r * 10 < c) r *= 10;
  return r;
}

}  // namespace

TValueScale ValueScale(double lo, double hi, double increment, double lengthPx, double labelPx) {
  double step = increment > 0 && std::isfinite(increment) ? increment : 1;
  // A least step too coarse for the data would put all of it within a step
  // or two (values of 1e-10 against the chart's least step of 0.000025): the
  // data's own scale gives the least step then.
  if (std::isfinite(lo) && std::isfinite(hi)) {
    if (hi > lo && step > (hi - lo) / 2) step = StepBelow((hi - lo) / 5);
    else if (hi == lo && lo != 0 && step > std::fabs(lo)) step = StepBelow(std::fabs(lo));
  }
  if (!(hi > lo)) {
    lo -= step;
    hi += step;
  }
  static constexpr double kGrowth[3] = {2, 2, 2.5};
  TValueScale s;
  // 300 growths span more than a float's whole range
  for (int i = 0; i < 300; ++i) {
    const double a = std::floor(lo / step) * step;
    const double b = std::ceil(hi / step) * step;
    const double intervals = std::max(1.0, std::round((b - a) / step));
    s = {a, b > a ? b : a + step, step};
    if (intervals <= 2000 && lengthPx / intervals >= labelPx) break;
    // no room even for this: the fewest labels there can be
    if (intervals <= 2) break;
    step *= kGrowth[i % 3];
  }
  return s;
}

int LabelStride(int count, double bandPx, double labelPx) {
  if (count <= 1 || !(labelPx > bandPx)) return 1;
  if (!(bandPx > 0)) return std::max(1, count);
  const double k = std::ceil(labelPx / bandPx);
  return k >= count ? count : static_cast<int>(k);
}

namespace {

// The power of ten of the step's last significant digit (2.5e-10: -11;
// 2500: 2), read from its shortest exact-enough decimal form.
int LastDigitOfStep(double s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6e", s);
  std::string m = buf;
  const std::size_t e = m.find('e');
  const int stepExp = std::atoi(m.c_str() + e + 1);
  m.erase(e);
  while (m.back() == '0') m.pop_back();
  const std::size_t dot = m.find('.');
  return stepExp - (dot == std::string::npos ? 0 : static_cast<int>(m.size() - dot - 1));
}

// Plain labels up to six decimals: past that the zeros outnumber the digits.
constexpr int kMostPlainDecimals = 6;

}  // namespace

namespace {

// The two forms of one label: plain, with the digits down to the step's
// last one, and with an exponent, the mantissa carrying those digits; and
// whether the label needs the exponent (a plain form showing digits a double
// does not hold, or where leading zeros would outnumber the digits).
struct TAxisForms {
  std::string Plain, Exponent;
  int Digits = 0;  // of the exponent form's mantissa after its point
  bool NeedsExponent = false;
  bool Zero = false;  // a tick at 0, written as such in either form
};

TAxisForms AxisForms(double value, double s, int lastDigit) {
  char buf[64];
  TAxisForms f;
  const int decimals = std::max(0, -lastDigit);
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  f.Plain = buf;
  if (f.Plain[0] == '-' && f.Plain.find_first_not_of("-0.") == std::string::npos) f.Plain.erase(0, 1);
  if (std::fabs(value) < s / 2) {
    f.Zero = true;
    f.Exponent = "0";
    if (decimals > kMostPlainDecimals) f.Plain = "0";
    return f;
  }
  // The exponent of the value as the label rounds it (9.9999e-10 is 1.00e-09).
  const double unit = std::pow(10.0, lastDigit);
  const double rounded = std::round(value / unit) * unit;
  std::snprintf(buf, sizeof buf, "%e", rounded != 0 && std::isfinite(rounded) ? rounded : value);
  const int valueExp = std::atoi(std::strchr(buf, 'e') + 1);
  f.Digits = std::clamp(valueExp - lastDigit, 0, 16);
  std::snprintf(buf, sizeof buf, "%.*e", f.Digits, value);
  f.Exponent = buf;
  f.NeedsExponent = std::max(std::fabs(value), s) >= 1e15 ||
                    (decimals > kMostPlainDecimals && f.Exponent.size() < f.Plain.size());
  return f;
}

}  // namespace

std::vector<std::string> AxisNumbers(const std::vector<double>& values, double step) {
  std::vector<std::string> out;
  out.reserve(values.size());
  const double s = std::fabs(step);
  if (!(s > 0) || !std::isfinite(s)) {
    char buf[64];
    for (double v : values) {
      std::snprintf(buf, sizeof buf, "%g", v);
      out.push_back(buf);
    }
    return out;
  }
  const int lastDigit = LastDigitOfStep(s);
  std::vector<TAxisForms> forms;
  forms.reserve(values.size());
  bool exponent = false;
  for (double v : values) {
    forms.push_back(AxisForms(std::isfinite(v) ? v : 0, s, lastDigit));
    exponent = exponent || forms.back().NeedsExponent;
  }
  // the mantissas alike too: each with the most digits any of them needs
  int digits = 0;
  for (const TAxisForms& f : forms) digits = std::max(digits, f.Digits);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (exponent && !forms[i].Zero && std::isfinite(values[i]) && forms[i].Digits != digits) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*e", digits, values[i]);
      forms[i].Exponent = buf;
    }
    if (!std::isfinite(values[i])) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%g", values[i]);
      out.push_back(buf);
      continue;
    }
    out.push_back(exponent ? forms[i].Exponent : forms[i].Plain);
  }
  return out;
}

std::string AxisNumber(double value, double step) { return AxisNumbers({value}, step).front(); }

TDenseBars::TDenseBars(std::int32_t columns) : cols_(static_cast<std::size_t>(std::max(columns, 0))) {}

namespace {

// Sorted, disjoint covered spans of one column; Cover returns what of a new
// span was not covered yet.
class TCoverage {
 public:
  void Reset() { spans_.clear(); }
  template <typename Emit>
  void Cover(std::int32_t a, std::int32_t b, Emit emit) {
    std::int32_t at = a;
    for (const auto& [lo, hi] : spans_) {
      if (hi < at) continue;
      if (lo > b) break;
      if (lo > at) emit(at, lo - 1);
      at = std::max(at, hi + 1);
      if (at > b) break;
    }
    if (at <= b) emit(at, b);
    // merge [a, b] in
    std::vector<std::pair<std::int32_t, std::int32_t>>& out = scratch_;
    out.clear();
    bool placed = false;
    for (const auto& s : spans_) {
      if (s.second + 1 < a) {
        out.push_back(s);
      } else if (s.first > b + 1) {
        if (!placed) out.emplace_back(a, b), placed = true;
        out.push_back(s);
      } else {
        a = std::min(a, s.first);
        b = std::max(b, s.second);
      }
    }
    if (!placed) out.emplace_back(a, b);
    spans_.swap(out);
  }

 private:
  std::vector<std::pair<std::int32_t, std::int32_t>> spans_;
  std::vector<std::pair<std::int32_t, std::int32_t>> scratch_;
};

}  // namespace

std::vector<TDepthPiece> DenseBarDepth(const std::vector<TDenseBars::TColumn>& cols, std::int32_t depth,
                                       std::int32_t du, std::int32_t dv) {
  const auto n = static_cast<std::int32_t>(cols.size());
  std::vector<TDepthPiece> out;
  TCoverage cover;
  for (std::int32_t u = 0; u < n; ++u) {
    cover.Reset();
    // a piece that touches the column's last one of its face and series
    // joins it: flat tops and long sides become one run each
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t open[2] = {kNone, kNone};
    auto emit = [&](std::int32_t a, std::int32_t b, std::int32_t series, bool end) {
      std::size_t& at = open[end ? 1 : 0];
      if (at != kNone) {
        TDepthPiece& last = out[at];
        if (last.Series == series && (last.V0 == b + 1 || last.V1 + 1 == a)) {
          last.V0 = std::min(last.V0, a);
          last.V1 = std::max(last.V1, b);
          return;
        }
      }
      at = out.size();
      out.push_back({u, a, b, series, end});
    };
    const TDenseBars::TColumn& front = cols[static_cast<std::size_t>(u)];
    if (front.Lo <= front.Hi) cover.Cover(front.Lo, front.Hi, [](std::int32_t, std::int32_t) {});
    for (std::int32_t s = 1; s <= depth; ++s) {
      const std::int32_t src = u - s * du;
      if (src < 0 || src >= n) continue;
      const TDenseBars::TColumn& c = cols[static_cast<std::size_t>(src)];
      if (c.Lo > c.Hi) continue;
      const std::int32_t lo = c.Lo + s * dv, hi = c.Hi + s * dv;
      const std::int32_t series = dv < 0 ? c.LowSeries : c.HighSeries;
      const std::int32_t edge = dv < 0 ? lo : hi;
      // the end face first: where it shows, it lies in front of the long face
      cover.Cover(edge, edge, [&](std::int32_t a, std::int32_t b) { emit(a, b, series, true); });
      cover.Cover(lo, hi, [&](std::int32_t a, std::int32_t b) { emit(a, b, series, false); });
    }
  }
  return out;
}

}  // namespace kx
