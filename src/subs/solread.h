// Readers of the descriptive part of a solution file in both layouts ("ha" and
// "4b"): sizes, kinds of solution, sets, elements, variables, arguments, subsets,
// the model identity, the verbal description and the pointer-and-list pairs of
// the closure and shocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "subs/compsel.h"

namespace kx {

// --- model, description and pointers -------------------------------------------
// modnam and modidt come in blank-padded to the caller's lengths (a "4b" record
// is read in those lengths; empty texts stand for 8 and 60).
void RMODEL(int unit, bool given, std::string_view readType, std::string& modnam, int& modver,
            std::string& modidt, std::string& st);
void TMODEL(int unit, std::string_view modnam, int modver, std::string_view modidt,
            std::string& st);
// lines.size() is the description capacity; ndscln keeps its value for an unknown layout.
void TYVB(int unit, std::string_view readType, std::vector<std::string>& lines, int& ndscln,
          std::string& st);
// ptrcnt must hold nvar entries; ptrlst.size() is the list capacity.
void RPTRD(int unit, std::string_view ptrhdr, bool given, std::string_view readType, int nvar,
           std::span<const std::int32_t> varncp, std::span<std::int32_t> ptrcnt, int& ptrnl,
           std::span<std::int32_t> ptrlst, std::string_view ptrdnm, std::string& st);

// --- sizes and kinds -------------------------------------------------------------
struct ZkSolSizes {
  int nvar = 0;
  int totArgs = -1;    // length of VCAR, -1 when absent
  int maxComp = 0;
  int stnmFound = 0;
  int numst = 0;
  int nElements = 0;   // known element names
  int elstFound = 0;
  int vclbPresent = 0;
  int subsetsFound = 0;
  int numss = 0;
  int nssmp = 0;
};
void RDNEQSL(int unit, bool known, std::string& layout, ZkSolSizes& sz, std::string& st);

struct ZkSolKinds {
  bool indiv = false, cum = false, subtot = false, levels = false, lv61 = false;
  std::string listHeader = "STLS";
  int nsubt = 0, nlevels = 0, totCumRetEndog = 0;
};
void AVSL(int unit, std::string_view layout, ZkSolKinds& k, std::string& st);

// --- sets, elements, variables, arguments, subsets ------------------------------
// Capacities are the sizes of the arrays passed.
void RDSTS(int unit, bool known, std::string_view layout, std::string_view capName, int& found,
           int& numst, std::vector<std::string>& names, std::span<std::int32_t> sizes,
           std::vector<std::string>& labels, std::string& st);
void RDSTE2(int unit, bool known, std::string_view layout, std::string_view capName, int numst,
            std::span<const std::int32_t> sizes, std::span<std::int32_t> elad, int& eladFound,
            int& elementsRead, std::vector<std::string>& stelst, std::string_view elCapName,
            std::vector<std::string>& stel, int& nel, std::string& st);
void RDVARS(int unit, bool known, std::string_view layout, std::string_view capName,
            int& maxComp, int& nvar, std::vector<std::string>& names,
            std::span<std::int32_t> ncp, std::string& st);
void RDVCAL(int unit, bool known, std::string_view layout, std::string_view capName, int& nvar,
            int& found, std::span<std::int32_t> vcnind, std::string_view argCapName,
            std::span<std::int32_t> vcstn, std::vector<std::string>& vclb, std::string& st);
// Each variable's number of components is the product of the sizes of its
// argument sets (1 for a variable without arguments): a count from a damaged
// file is refused before anything is sized by it. vcstn holds the argument
// sets of all variables in turn, 1-based numbers of the sets in setsiz.
void TSTVCP(int nvar, std::span<const std::int32_t> varncp, std::span<const std::int32_t> vcnind,
            std::span<const std::int32_t> vcstn, std::span<const std::int32_t> setsiz, std::string& st);
void RDSSMP(int unit, int& found, bool known, std::string_view layout, std::string_view capName,
            int& numss, std::span<std::int32_t> ssltsn, std::span<std::int32_t> ssbgsn,
            std::span<std::int32_t> ssios, std::span<std::int32_t> ssmpst,
            std::string_view setCapName, int numst, std::vector<std::string>& sttp,
            std::string_view mapCapName, int& nssmp, std::span<std::int32_t> ssmp,
            std::string& st);

// --- model, description, closure and shocks -------------------------------------
// The caller sizes every vector: names/ncp and the six pointer arrays to the
// capacity MMNVC, desc to the description capacity, the lists to the shared list
// capacity and shocks to TSHOCK.
struct ZkTsl4 {
  std::string modnam = std::string(8, ' '), modidt = std::string(60, ' ');
  int modver = 0;
  std::vector<std::string> desc;
  int ndesc = 0;
  int nvar = 0;
  std::vector<std::string> names;
  std::vector<std::int32_t> ncp;
  int mmlvec = 0;
  // OREX, ORND, SHCK, INEX, INND, CMND in this order.
  ZkSelection pairs[6];
  int nshock = 0;
  std::vector<float> shocks;
  char cumAns = ' ', indAns = ' ';
  float u = 0;
};
enum ZkPair { kOREX = 0, kORND, kSHCK, kINEX, kINND, kCMND };
void RDTSL4(int unit, std::string_view layout, ZkTsl4& t, std::string& st);

}  // namespace kx
