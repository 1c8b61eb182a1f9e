// Writes the two sections of a MIN file that the parameter routines read, in
// the fixed columns the model's translator uses for them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kx::ssatest {

struct MinCoeff {
  std::string name;
  std::vector<int> sets;      // argument set numbers
  std::string flags = "ryr";  // "ryr": a candidate parameter
  std::string description;
};

struct MinRead {
  std::string coeff, logical, header;
  char extent = 'a', kind = 'h';
  int extra = 0;  // > 0: one further line follows
};

inline std::string MinText(const std::vector<MinCoeff>& cs, const std::vector<MinRead>& rs,
                           bool withReads = true) {
  std::string t = "#FILES\n0\n";
  char buf[256];
  if (withReads) {
    t += "#READS\n" + std::to_string(rs.size()) + "\n";
    int i = 0;
    for (const MinRead& r : rs) {
      ++i;
      std::snprintf(buf, sizeof buf, "%6d%6d%-12s%8s%-20s %-4s %c %c%4d\n", i, i,
                    r.coeff.c_str(), "", r.logical.c_str(), r.header.c_str(), r.extent, r.kind,
                    r.extra);
      t += buf;
      if (r.extra > 0) t += "   extra line\n";
    }
  }
  t += "#COEFFICIENTS\n" + std::to_string(cs.size()) + "\n";
  int i = 0;
  for (const MinCoeff& c : cs) {
    std::snprintf(buf, sizeof buf, "%6d%-12s%3zu %c %c %c %s\n", ++i, c.name.c_str(),
                  c.sets.size(), c.flags[0], c.flags[1], c.flags[2], c.description.c_str());
    t += buf;
    if (!c.sets.empty()) {
      for (int s : c.sets) t += " " + std::to_string(s);
      t += "\n";
    }
  }
  return t + "#EQUATIONS\n0\n";
}

}  // namespace kx::ssatest
