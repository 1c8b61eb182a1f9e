#include "charting/chartdata.h"
#include "platform/textutil.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "hardata/commapnt.h"
#include "hardata/mystrucs.h"
#include "hardata/simtab.h"

namespace kx {

void TChartData::FreeValues() {
  for (auto& b : Values) b.reset();
}

namespace {

// Powers of ten that a float holds exactly.
constexpr float kExactTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The usual cell, read in one pass: a plain decimal (sign, digits, point,
// exponent) of at most 255 characters whose single value is neither 0 by
// underflow nor at the edge of single precision. True with its value when
// the cell is surely such a number; false when the full reading must decide.
// A number of at most seven digits and a small exponent is the quotient or
// product of two floats held exactly, which one rounding makes the nearest
// float, as the full reading gives.
bool PlainCellValue(const std::string& cell, float& value) {
  const char* t = cell.data();
  std::size_t len = cell.size();
  while (len > 0 && *t == ' ') ++t, --len;
  while (len > 0 && t[len - 1] == ' ') --len;
  if (len == 0 || len > 255) return false;
  char buf[256];
  if (DecimalSeparator() == ',') {
    std::memcpy(buf, t, len);
    if (char* comma = static_cast<char*>(std::memchr(buf, ',', len))) *comma = '.';
    t = buf;
  }
  std::size_t i = 0;
  if (t[0] == '+' || t[0] == '-') i = 1;
  std::size_t digits = 0;
  std::uint32_t mantissa = 0;
  int significant = 0, scale = 0;
  auto digit = [&](char c, bool fraction) {
    ++digits;
    if (significant == 0 && c == '0') {
      if (fraction) --scale;
      return;
    }
    if (++significant <= 7) {
      mantissa = mantissa * 10 + static_cast<std::uint32_t>(c - '0');
      if (fraction) --scale;
    } else if (!fraction) {
      ++scale;
    }
  };
  for (; i < len && t[i] >= '0' && t[i] <= '9'; ++i) digit(t[i], false);
  if (i < len && t[i] == '.')
    for (++i; i < len && t[i] >= '0' && t[i] <= '9'; ++i) digit(t[i], true);
  if (digits == 0) return false;
  int exponent = 0;
  if (i < len && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    const bool negative = i < len && t[i] == '-';
    if (i < len && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t expStart = i;
    for (; i < len && t[i] >= '0' && t[i] <= '9'; ++i)
      if (exponent < 10000) exponent = exponent * 10 + (t[i] - '0');
    if (i == expStart) return false;
    if (negative) exponent = -exponent;
  }
  if (i != len) return false;
  const bool negative = t[0] == '-';
  if (significant == 0) {
    value = negative ? -0.0f : 0.0f;
    return true;
  }
  const int power = scale + exponent;
  if (significant <= 7 && power >= -10 && power <= 10) {
    const float m = static_cast<float>(mantissa);
    const float v = power < 0 ? m / kExactTens[-power] : m * kExactTens[power];
    if (v != 0.0f && std::fabs(v) < FLT_MAX) {
      value = negative ? -v : v;
      return true;
    }
  }
  const char* b = t + (t[0] == '+' ? 1 : 0);
  float f = 0.0f;
  const auto r = std::from_chars(b, t + len, f);
  if (r.ec != std::errc() || r.ptr != t + len || f == 0.0f || !(std::fabs(f) < FLT_MAX)) return false;
  value = f;
  return true;
}

}  // namespace

float ChartCellValue(const std::string& cell) {
  float v = 0.0f;
  if (PlainCellValue(cell, v)) return v;
  // The viewer's exponent form (" 1.000000E-0010") puts a blank where a
  // negative value has its sign: blanks around a number are no part of it,
  // else every positive value of such a table reads as 0.
  const std::size_t first = cell.find_first_not_of(' ');
  if (first == std::string::npos) return 0.0f;
  const std::string_view number = std::string_view(cell).substr(first, cell.find_last_not_of(' ') + 1 - first);
  std::int32_t code = 0;
  std::string text(number.substr(0, 255));
  if (DecimalSeparator() == ',') {
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos) text[comma] = '.';
  }
  ShortStrToSingle(text, v, code);
  return code == 0 ? v : 0.0f;
}

namespace {

// The number a cell holds as ChartCellValue reads its text, in double
// precision; false for a text that is no number.
bool CellNumber(const std::string& cell, double& value) {
  const std::size_t first = cell.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  std::string text = cell.substr(first, cell.find_last_not_of(' ') + 1 - first);
  if (DecimalSeparator() == ',') {
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos) text[comma] = '.';
  }
  const char* b = text.data() + (text[0] == '+' ? 1 : 0);
  const char* e = text.data() + text.size();
  const auto r = std::from_chars(b, e, value);
  if (r.ptr != e) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // beyond a double: too small reads as the smallest one, too large as infinite
    const bool tiny = text.find("e-") != std::string::npos || text.find("E-") != std::string::npos;
    const double size = tiny ? std::numeric_limits<double>::denorm_min() : HUGE_VAL;
    value = text[0] == '-' ? -size : size;
    return true;
  }
  return r.ec == std::errc();
}

}  // namespace

std::string ControlCharInTableText(const SimTab& t) {
  for (std::int32_t r = 0; r <= t.NRow; ++r)
    for (std::int32_t c = 0; c <= t.NCol; ++c) {
      const std::string& cell = SimTabCell(t, r, c);
      if (const std::string name = FirstControlCharName(cell); !name.empty())
        return "the text in row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) +
               " holds the control character " + name + ", which a chart can neither show nor save in a picture";
    }
  return {};
}

std::string UndrawableValuesText(const SimTab& t) {
  if (SimTabIsEmpty(t)) return {};
  constexpr int kNamed = 5;
  std::string list;
  int count = 0;
  bool range = false, text = false;
  for (int j = 1; j <= t.NRow; ++j)
    for (int k = 1; k <= t.NCol; ++k) {
      const std::string& cell = SimTabCell(t, j, k);
      // the usual number passes at the cost of one conversion
      if (float plain = 0.0f; PlainCellValue(cell, plain)) continue;
      const std::size_t first = cell.find_first_not_of(' ');
      if (first == std::string::npos) continue;  // an empty cell is drawn as 0, as it should be
      double v = 0;
      const char* why = nullptr;
      if (!CellNumber(cell, v)) {
        why = "not a number Lintrop can read";
      } else if (std::isnan(v)) {
        why = "not a number";
      } else if (std::isinf(v)) {
        why = "infinite or beyond any number Lintrop can hold";
      } else if (std::fabs(v) > FLT_MAX) {
        why = "beyond single precision";
      } else if (v != 0 && ChartCellValue(cell) == 0.0f) {
        why = "too near 0 for single precision: it would be drawn as 0";
      } else {
        // A number as the chart reads it; one it reads otherwise is no number to it.
        float f = 0;
        std::int32_t code = 0;
        std::string number = cell.substr(first, cell.find_last_not_of(' ') + 1 - first);
        if (DecimalSeparator() == ',') {
          const std::size_t comma = number.find(',');
          if (comma != std::string::npos) number[comma] = '.';
        }
        ShortStrToSingle(number.substr(0, 255), f, code);
        if (code != 0) why = "not a number Lintrop can read";
      }
      if (why == nullptr) continue;
      (std::string(why).rfind("not a number Lintrop", 0) == 0 ? text : range) = true;
      if (++count > kNamed) continue;
      const std::string shown = cell.substr(first, cell.find_last_not_of(' ') + 1 - first);
      list += "\r\n  series \"" + SimTabCell(t, j, 0) + "\", category \"" + SimTabCell(t, 0, k) + "\": " + shown +
              " (" + why + ")";
    }
  if (count == 0) return {};
  if (count > kNamed) list += "\r\n  and " + std::to_string(count - kNamed) + " more";
  const std::string these = count == 1 ? "this value" : "these values";
  std::string out = "Lintrop cannot draw " + these + " of the table, so the table was not added:" + list;
  if (range)
    out += "\r\nA chart holds numbers of single precision, at most 3.4E+38 in size and, but for 0 itself, at least "
           "1.4E-45.";
  if (text)
    out += std::string("\r\nA value is a number written with a ") +
           (DecimalSeparator() == ',' ? "comma" : "point") + " as its decimal mark (such as 1" +
           (DecimalSeparator() == ',' ? "," : ".") + "5 or -2E-3), or an empty cell.";
  return out + "\r\nChange " + these + " (or scale the table) and send it again.";
}

void LoadChartData(const SimTab& t, TChartData& d) {
  d.NSeries = std::min(std::max(t.NRow, 0), kMaxChartSeries);
  d.NCategories = std::min(std::max(t.NCol, 0), kMaxChartCategories);
  if (SimTabIsEmpty(t)) {
    d.NSeries = 0;
    d.NCategories = 0;
  }
  auto label = [](const std::string& s) { return s.substr(0, kChartLabelLength); };
  for (int i = 1; i <= d.NCategories; ++i)
    d.CategoryLabels[static_cast<std::size_t>(i)] = label(SimTabCell(t, 0, i));
  for (int j = 1; j <= d.NSeries; ++j)
    d.SeriesNames[static_cast<std::size_t>(j)] = label(SimTabCell(t, j, 0));
  for (int j = 1; j <= d.NSeries; ++j) {
    auto& block = d.Values[static_cast<std::size_t>(j)];
    if (!block) block = std::make_unique<TValueBlock>(TValueBlock{});
    for (int k = 1; k <= d.NCategories; ++k)
      (*block)[static_cast<std::size_t>(k)] = ChartCellValue(SimTabCell(t, j, k));
  }
}

int ChartTypeAfterLoad(int seriesType, int nseries) {
  return seriesType == kXYScatter && nseries != 2 ? kLines : seriesType;
}

double AxisIncrement(float min, float max) {
  double c = std::fabs(static_cast<double>(max) - static_cast<double>(min)) / 5.0;
  if (c < 0.000025) c = 0.000025;
  if (c > 25000) c = 25000;
  double r = 25000;
  do {
    r /= 10;
  } while (!(r < c));
  return r;
}

bool ChartValueRange(const TChartData& d, float& min, float& max) {
  bool any = false;
  for (int r = 1; r <= d.NSeries; ++r)
    for (int k = 1; k <= d.NCategories; ++k) {
      const float v = d.Value(r, k);
      if (!any) {
        min = max = v;
        any = true;
      }
      if (v > max) max = v;
      if (v < min) min = v;
    }
  return any;
}

double ChartStep(const TChartData& d, int seriesType) {
  if (seriesType == kXYScatter) return 0.25;
  float min = 0, max = 0;
  if (ChartValueRange(d, min, max)) return AxisIncrement(min, max);
  return 0.25;
}

std::string BarToLineBreak(std::string text) {
  std::replace(text.begin(), text.end(), '|', '\r');
  return text;
}

int ChartFontSize(int fontSize, float factor) {
  // the factor is single, the product is not: 0.7 x 5 is 3.4999999...
  const double product = static_cast<double>(fontSize) * static_cast<double>(factor);
  const int old = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(product);
  std::fesetround(old);
  return static_cast<int>(r);
}

int PointerStyleOf(int r) { return ((r - 1) % 9 + 9) % 9; }

int BarBrushStyleOf(int r) { return (r % 7 + 7) % 7; }

std::uint32_t BarBrushColourOf(int r) {
  static constexpr std::uint32_t greys[3] = {0xFFFFFF, 0x808080, 0xC0C0C0};
  return greys[(r % 3 + 3) % 3];
}

}  // namespace kx
