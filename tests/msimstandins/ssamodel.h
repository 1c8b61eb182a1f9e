// The stand-in solver's model, for a Solve and for every point of a
// sensitivity analysis alike: the results of qo(COM,REG) as known functions
// of the values of tms(COM,REG), pop(REG) and the parameters, so that a test
// can tell what a solution, a mean or a standard deviation must be. Inputs
// are named by lower-case variable or header name and component number:
// "tms1", "pop2", "elas1", "sigm1"; a missing one is 0. Components run with
// the first argument fastest: tms component c + ncom * (r - 1) is commodity c
// of region r.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace ssamodel {

using Inputs = std::map<std::string, double>;

inline double In(const Inputs& x, const std::string& key) {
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

// qo1 linear, qo2 a sum of products, qo3 a sum of squares; every later
// component i, of commodity c and region r: i - 3 + tms_i / 2 + pop_r.
inline std::vector<double> Results(const Inputs& x, int ncom, int nreg) {
  const int n = ncom * nreg;
  std::vector<double> q(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = 1; i <= n; ++i) {
    double v = 0;
    if (i == 1) {
      for (const auto& [k, w] : LinearWeights()) v += w * In(x, k);
    } else if (i == 2) {
      v = In(x, "tms1") * In(x, "tms3") + In(x, "elas1") * In(x, "sigm1");
    } else if (i == 3) {
      v = In(x, "tms2") * In(x, "tms2") + In(x, "elad2") * In(x, "elad2");
    } else {
      const int r = (i - 1) / ncom + 1;
      v = (i - 3) + 0.5 * In(x, "tms" + std::to_string(i)) + In(x, "pop" + std::to_string(r));
    }
    q[static_cast<std::size_t>(i - 1)] = v;
  }
  return q;
}

// The sample's first version: two commodities, three regions.
inline std::array<double, 6> Results(const Inputs& x) {
  const std::vector<double> q = Results(x, 2, 3);
  return {q[0], q[1], q[2], q[3], q[4], q[5]};
}

}  // namespace ssamodel
