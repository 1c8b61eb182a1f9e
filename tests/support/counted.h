// Moments files made by hand for a test, with the record that says which
// calculation they count, as Tolva leaves it beside them.
#pragma once

#include <string>
#include <vector>

#include "console/safiles.h"
#include "support/testutil.h"

namespace kx::testutil {

inline void CountedAs(const std::vector<std::string>& moments, int calculation) {
  std::vector<std::string> sums;
  for (const std::string& m : moments) sums.push_back(kx::SaSumOfFile(m));
  WriteAll(kx::SaRecordName(moments[0]), kx::SaRecordText("calculation " + std::to_string(calculation), sums));
}

}  // namespace kx::testutil
