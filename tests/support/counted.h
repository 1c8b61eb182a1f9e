// Moments files made by hand for a test, with the record that says which
// calculation they count, as Tolva leaves it beside them.
#pragma once

#include <string>
#include <vector>

#include "console/safiles.h"
#include "support/testutil.h"

namespace kx::testutil {

// calculations: the number of the analysis's calculations (0: a record of
// the older kind, which does not say).
inline void CountedAs(const std::vector<std::string>& moments, int calculation, int calculations) {
  std::vector<std::string> sums;
  for (const std::string& m : moments) sums.push_back(kx::SaSumOfFile(m));
  WriteAll(kx::SaRecordName(moments[0]), kx::SaRecordText(kx::SaCountedState(calculation, calculations), sums));
}

}  // namespace kx::testutil
