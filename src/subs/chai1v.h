// Carries out one request of the variable choice: all, or the listed, components
// of one named variable are marked in the caller's choice string and reported.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The caller's tables for CHAI1V. Positions in mask and choice are 1-based:
// component k of variable i is at offset + voff[i-1] + k.
struct ZkChai {
  int nvar = 0;
  std::span<const std::int32_t> vncp;
  const std::vector<std::string>* varnam = nullptr;  // blank-padded to one length
  std::span<const std::int32_t> vcoff;
  std::string_view eldesc, purpos;
  int mskoff = 0;
  const std::string* mask = nullptr;
  int choff = 0;
  std::string* choice = nullptr;
  char chmark = 'y', tmpmark = 't';
  bool restr = false;
  char elmark = 'y';
  std::span<const std::int32_t> nelig;
  std::span<std::int32_t> nchos;
  int llinew = 79;
};

// which 'a': every (eligible) component; 's': the nsel numbers of cmplst after
// offset. chok 0 when refused (reported; in batch mode also an "E-" status).
void CHAI1V(const ZkChai& t, std::string_view word, char which, int& ivar, int offset, int nsel,
            std::span<const std::int32_t> cmplst, int& nnew, int& nalrdy, int& chok,
            std::string& st);
void CAI1V2(const ZkChai& t, std::string_view word, char which, int& ivar, int offset, int nsel,
            std::span<const std::int32_t> cmplst, int& nnew, int& nalrdy, int& chok,
            std::string& st);

}  // namespace kx
