// The stand-in solver's answer to a sensitivity run's simulation: the six
// results of qo(COM,REG) as known functions of the shock and parameter values
// it read, so that a test can tell what the means and standard deviations
// must be. Inputs are named by lower-case variable or header name and
// component number: "tms1", "pop2", "elas1", "sigm1".
#pragma once

#include <array>
#include <map>
#include <string>

namespace ssamodel {

using Inputs = std::map<std::string, double>;

inline double In(const Inputs& x, const char* key) {
  const auto it = x.find(key);
  return it == x.end() ? 0.0 : it->second;
}

// The linear result's weights b: qo1 = b'x.
inline const std::map<std::string, double>& LinearWeights() {
  static const std::map<std::string, double> b = {
      {"tms1", 2.0},  {"tms2", -3.0}, {"tms3", 0.5},  {"pop2", 4.0}, {"elas1", 2.0},
      {"elas2", -1.0}, {"elad1", 3.0}, {"elad2", 0.5}, {"sigm1", 10.0}};
  return b;
}

// qo1 linear, qo2 a sum of products, qo3 a sum of squares, qo4..qo6 fixed.
inline std::array<double, 6> Results(const Inputs& x) {
  double linear = 0;
  for (const auto& [k, w] : LinearWeights()) linear += w * In(x, k.c_str());
  return {linear,
          In(x, "tms1") * In(x, "tms3") + In(x, "elas1") * In(x, "sigm1"),
          In(x, "tms2") * In(x, "tms2") + In(x, "elad2") * In(x, "elad2"),
          1.0,
          2.0,
          3.0};
}

}  // namespace ssamodel
