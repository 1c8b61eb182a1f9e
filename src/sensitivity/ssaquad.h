// Quadrature points of a sensitivity analysis: the table of varying
// quantities, Stroud's and Liu's rules, the deviation of one quantity at one
// point, and the parameter lines of sensanal.dat.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "hardata/mystrucs.h"

namespace kx {

// The tables hold this many varying quantities (numbered from 1).
inline constexpr int kMaxVary = 1000;

using TVaryAmounts = std::array<float, kMaxVary + 1>;  // slot 0 unused
using TVaryDists = std::array<char, kMaxVary + 1>;     // 't' or 'u'; slot 0 unused

// Liu's rule: d columns, the least power of two of at least n + 1 (at least 2);
// R doubling passes; N = 2d. 0 when more than 100 passes would be needed.
int LiuPointCount(int n, int& passes, int& columns);
// Stroud's rule needs 2n points.
inline int StroudPointCount(int n) { return 2 * n; }

// Fills rows 1..n, columns 1..d of an allocated table by Sylvester doubling
// (true stands for +1). The table must have n + 1 rows of d + 1 entries.
void BuildLiuSigns(TBoolArr2& signs, int n, int passes);

// The deviation of quantity q at point k (both 1-based), in single precision.
// False for a distribution letter other than 't'/'u', a quadrature letter
// other than 's'/'l', or q outside 1..1000.
bool PointDeviation(int k, int n, const TVaryAmounts& amounts, const TVaryDists& dists,
                    const TBoolArr2& liuSigns, char quadLetter, int pointCount, int q,
                    float& dev);

// The standard deviation of a symmetric distribution of half-range a ('t'
// triangular, 'u' uniform), rounded to single precision as the rules use it.
float QuantitySigma(float amount, char dist);

// One parameter line of sensanal.dat, split at its fixed offsets.
struct TSensLine {
  char ReadKind = ' ';
  std::string Header;       // 4 characters
  std::string LogicalFile;  // 20 characters
  char TypeLetter = ' ';
  int Quantity = 0;
  std::string Positions;    // trimmed
};
// False when the line lacks "\", "*" or "=", is too short for a field, or its
// quantity number is not an integer.
bool ParseSensLine(const std::string& line, TSensLine& out);

// The parts of a shock line: " Shock <var> <comp>", the type letter, the
// quantity number and the word after "=" (the original shock value).
struct TSensShockLine {
  std::string Key;  // the line up to the end of its third word
  char TypeLetter = ' ';
  int Quantity = 0;
  std::string Original;
};
bool ParseSensShockLine(const std::string& line, TSensShockLine& out);

}  // namespace kx
