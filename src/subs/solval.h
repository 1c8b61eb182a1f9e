// Reading the chosen results of a solution file (individual columns, subtotals or
// levels, cumulative totals) into one packed array of values, in either layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "subs/compsel.h"

namespace kx {

// Inputs and outputs of RDSSL4. Declared sizes are the sizes of the vectors:
// solval (MMSOL), subdsc (MMST), subflg (MMSBTS), keepfl (MMAXAV), wrkcmp
// (DIMWRK), sbc.ptr (MMTVEC) and sbc.list (MMAXLI).
struct ZkSsl4 {
  int unit = 0;
  char indaut = 'n';
  std::string readType = "ha";
  bool ctknown = false;
  int nvar = 0;
  std::vector<std::int32_t> varncp;
  std::vector<std::string> vctype;  // "c" percentage change in the levels mode
  ZkSelection eni, cum;             // classes on the file
  char cumans = 'n';
  char solknd = 't';
  ZkSelection exc, enc, cuc;        // the choice
  int nsubha = 0;
  int ncmpto = 0;
  int nexcto = 0, nencto = 0, ncucto = 0, nendin = 0;
  bool getlev = false;
  std::string levhdr = "????";
  int tlval = 0;
  std::vector<std::string> haslev;
  std::string mmsolName = "MMSOL", mmstName = "MMST", mmsbtsName = "MMSBTS",
              mmaxavName = "MMAXAV";
  // Results and work.
  std::vector<float> solval;
  std::vector<std::string> subdsc;
  int nsubt = 0;
  std::string subflg;
  ZkSelection sbc;
  std::vector<std::int32_t> keepfl, wrkcmp;
  int ncumto = 0;
  int nvalues = 0;  // values stored in solval
};

void RDSSL4(ZkSsl4& a, std::string& st);

}  // namespace kx
