// Argument lists of sets and elements typed in parentheses, such as (REG,"food"),
// with the colon form ("food":COM,REG) where an element names its set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Result of CLAS. argset[i] > 0: argument i+1 is that set; 0: the element
// argel[i] (12 characters, as typed); < 0 (colon form): the element argel[i] of
// set -argset[i]. narg may exceed maxarg after an error.
struct ZkArgList {
  int narg = 0;
  std::vector<std::int32_t> argset;
  std::vector<std::string> argel;
  int lineok = 1, allok = 1, fndend = 0, endpos = 0;
};

// action "s" starts a list, "w" a list that must end on this line, "c" continues.
// Errors in the text are reported with a marker (lineok / allok 0, status blank).
// The list was read when lineok, allok and fndend are all 1; endpos is the column
// of the closing ")".
void CLAS(char action, std::string_view line, const std::vector<std::string>& setnam, int nset,
          bool elok, int maxarg, ZkArgList& a, bool colon, std::string& st);

}  // namespace kx
