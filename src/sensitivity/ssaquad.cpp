/*
 * Computes how far each varying quantity is moved at each quadrature point, and splits the lines
 * that say which quantity applies where. For Liu's rule, LiuPointCount gives the table size and
 * passes, BuildLiuSigns fills the allocated table, and PointDeviation then looks signs up in it;
 * Stroud's rule needs no table. Either way a unit deviation is scaled by QuantitySigma.
 */
#include "sensitivity/ssaquad.h"

#include <charconv>
#include <cmath>

#include "foundations/strutil.h"
#include "platform/textutil.h"

namespace kx {

int LiuPointCount(int n, int& passes, int& columns) {
  int d = 2, r = 1;
  // For n = 5 the columns go 2, 4, 8 in three passes, as 8 - 1 is no longer below 5, and the
  // result is 16 points.
  while (d - 1 < n) {
    if (r > 100) {
      passes = r;
      columns = d;
      return 0;
    }
    d *= 2;
    ++r;
  }
  passes = r;
  columns = d;
  return 2 * d;
}

// passes must be the value LiuPointCount gave for the same n, or the last pass gets a wrong row
// count. For n = 2 the rows become + - + - and - - + +.
void BuildLiuSigns(TBoolArr2& signs, int n, int passes) {
  if (n < 1) return;
  signs[1][1] = true;
  signs[1][2] = false;
  int c = 1, w = 2;
  for (int r = 2; r <= passes; ++r) {
    for (int i = 1; i <= c; ++i)
      for (int j = 1; j <= w; ++j) signs[i][w + j] = signs[i][j];
    if (c + 1 <= n)
      for (int j = 1; j <= w; ++j) {
        signs[c + 1][j] = false;
        signs[c + 1][w + j] = true;
      }
    // The last pass adds only the rows still missing; earlier passes mirror all c rows.
    const int m = r < passes ? c : n - c - 1;
    for (int l = 1; l <= m; ++l) {
      // Rows are mirrored around row c + 1, with the left half negated. The right half of the
      // source row must already have been copied above.
      const int src = c + 1 - l, dst = c + 1 + l;
      for (int j = 1; j <= w; ++j) {
        signs[dst][j] = !signs[src][j];
        signs[dst][w + j] = signs[src][w + j];
      }
    }
    c = 2 * c + 1;
    w *= 2;
  }
}

float QuantitySigma(float a, char dist) {
  // Avoids dividing by zero below.
  if (a == 0.0f) return 0.0f;
  if (dist == 't') {
    // s is the slope and h = 1/a the peak of the triangle. The variance comes to a * a / 6, so a =
    // 6 gives about 2.449.
    const float s = static_cast<float>(1.0 / (static_cast<double>(a) * a));
    const float h = static_cast<float>(static_cast<double>(s) * a);
    const double a3 = static_cast<double>(a) * a * a;
    const double a4 = a3 * a;
    return static_cast<float>(std::sqrt(2.0 * (h * a3 / 3.0 - s * a4 / 4.0)));
  }
  return static_cast<float>(a / std::sqrt(3.0));
}

bool PointDeviation(int k, int n, const TVaryAmounts& amounts, const TVaryDists& dists,
                    const TBoolArr2& liuSigns, char quadLetter, int pointCount, int q,
                    float& dev) {
  dev = 0.0f;
  // Must precede the array accesses, which have no slot beyond kMaxVary.
  if (q < 1 || q > kMaxVary) return false;
  const char dist = dists[static_cast<std::size_t>(q)];
  if (dist != 't' && dist != 'u') return false;
  if (quadLetter != 's' && quadLetter != 'l') return false;
  const float sigma = QuantitySigma(amounts[static_cast<std::size_t>(q)], dist);
  float e = 0.0f;
  if (quadLetter == 's') {
    if (n < 1) return false;
    // With odd n the last quantity has no partner for a cosine and sine pair, so it alternates
    // between -1 and 1. For n = 3, k = 1 the three values are about 0.707, 1.225 and -1.
    if (q == n && n % 2 == 1) {
      e = k % 2 == 1 ? -1.0f : 1.0f;
    } else if (q % 2 == 1) {
      const float t = static_cast<float>(static_cast<double>(q) * k * M_PI / n);
      e = static_cast<float>(std::sqrt(2.0) * std::cos(static_cast<double>(t)));
    } else {
      const float t = static_cast<float>(static_cast<double>(q - 1) * k * M_PI / n);
      e = static_cast<float>(std::sqrt(2.0) * std::sin(static_cast<double>(t)));
    }
  } else {
    // The table holds rows 1..n of N/2 columns; anything else is our fault.
    const int half = pointCount / 2;
    // The second half of the points repeats the columns with opposite signs: with 8 points, point
    // 6 uses column 2 negated.
    const bool first = 2 * k <= pointCount;
    const int col = first ? k : k - half;
    if (static_cast<std::size_t>(q) >= liuSigns.size() || col < 1 ||
        static_cast<std::size_t>(col) >= liuSigns[static_cast<std::size_t>(q)].size())
      return false;
    const bool plus = liuSigns[static_cast<std::size_t>(q)][static_cast<std::size_t>(col)];
    e = (plus == first) ? 1.0f : -1.0f;
  }
  dev = static_cast<float>(static_cast<double>(e) * sigma);
  return true;
}

namespace {

bool ToInt(const std::string& text, int& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole text must be the number, so "12x" is refused.
  return ec == std::errc() && p == t.data() + t.size();
}

// The text between 1-based positions from and to (inclusive), "" when empty.
std::string Span(const std::string& s, std::size_t from, std::size_t to) {
  if (from < 1 || to < from || from > s.size()) return {};
  if (to > s.size()) to = s.size();
  return s.substr(from - 1, to - from + 1);
}

}  // namespace

bool ParseSensLine(const std::string& line, TSensLine& out) {
  out = TSensLine{};
  const std::size_t bs = line.find('\\'), star = line.find('*'), eq = line.find('=');
  if (bs == std::string::npos || star == std::string::npos || eq == std::string::npos)
    return false;
  // 1-based positions of the three marks.
  const std::size_t b1 = bs + 1, s1 = star + 1, e1 = eq + 1;
  if (!(b1 < s1 && s1 < e1)) return false;
  // The logical file is the last field: the line must reach it whole.
  if (line.size() < e1 + 9 + 20 - 1) return false;
  out.ReadKind = line[e1 + 2 - 1];
  out.Header = Span(line, e1 + 4, e1 + 7);
  out.LogicalFile = Span(line, e1 + 9, e1 + 28);
  out.TypeLetter = line[s1 + 2 - 1];
  if (s1 + 4 > e1 - 2 || !ToInt(Span(line, s1 + 4, e1 - 2), out.Quantity)) return false;
  out.Positions = Trim(Span(line, b1 + 2, s1 - 2));
  return true;
}

bool ParseSensShockLine(const std::string& line, TSensShockLine& out) {
  out = TSensShockLine{};
  const std::size_t star = line.find('*'), eq = line.find('=');
  if (star == std::string::npos || eq == std::string::npos || eq < star) return false;
  const std::size_t s1 = star + 1, e1 = eq + 1;
  std::string word;
  int next = 1;
  for (int w = 0; w < 3; ++w) {
    GetNextWord(line, next, word, next);
    if (word.empty()) return false;
  }
  // next stands just past the third word, counted from 1, so the key keeps any leading blanks.
  out.Key = line.substr(0, static_cast<std::size_t>(next - 1));
  if (s1 + 2 > line.size()) return false;
  out.TypeLetter = line[s1 + 2 - 1];
  if (s1 + 4 > e1 - 2 || !ToInt(Span(line, s1 + 4, e1 - 2), out.Quantity)) return false;
  GetNextWord(line, static_cast<int>(e1) + 1, out.Original, next);
  return !out.Original.empty();
}

}  // namespace kx
