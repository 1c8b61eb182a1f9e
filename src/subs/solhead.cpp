/*
 * Builds fixed-width header names, derives 1-based start positions from counts, and turns prefix
 * and read failures into status reports. The name builders return false and leave their output
 * string alone when the code or number is out of range. SolDeriveElad hands its refusal back as
 * text for the caller to raise, while the last two functions report through st.
 */
#include "subs/solhead.h"

#include <cstdio>

#include "subs/harcre.h"
#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"

namespace kx {

bool SolVarSuffix(char whichVar, std::string& suffix32) {
  std::string_view s;
  if (whichVar == 'c') s = "(condensed only)";
  else if (whichVar == 'b') s = "(condensed+backsolved)";
  else if (whichVar == '?') s = "";
  else return false;
  suffix32 = ZkPad(s, 32);
  return true;
}

namespace {
bool Numbered(char lead, int n, char trail, std::string& name) {
  if (n < 1 || n > 999) return false;
  char buf[16];  // room for any int, though n has at most three digits
  // A zero lead selects the number-first form; with a lead letter, trail is ignored.
  if (lead) std::snprintf(buf, sizeof buf, "%c%03d", lead, n);
  else std::snprintf(buf, sizeof buf, "%03d%c", n, trail);
  name = buf;
  return true;
}
}  // namespace

bool SolNumberedHeader(int group, char letter, std::string& name) {
  return Numbered(0, group, letter, name);
}
bool SolElementGroup(int set, std::string& name) { return Numbered('E', set, 0, name); }
bool SolIndivHeader(int group, std::string& name) { return Numbered(0, group, 'I', name); }

void SolShockPositions(std::span<const std::int32_t> shck, std::vector<std::int32_t>& pshk,
                       std::int64_t& total) {
  pshk.assign(shck.size(), 0);
  std::int64_t pos = 1;
  total = 0;
  for (std::size_t i = 0; i < shck.size(); ++i) {
    if (shck[i] > 0) {
      // Counts {2, 0, 3} give pshk {1, 0, 3} and a total of 5; a negative count is treated like
      // zero.
      pshk[i] = static_cast<std::int32_t>(pos);
      pos += shck[i];
      total += shck[i];
    }
  }
}

std::string SolDeriveElad(std::span<const std::int32_t> sizes,
                          const std::vector<std::string>& stelst, std::vector<std::int32_t>& elad) {
  elad.assign(sizes.size(), 0);
  std::int64_t pos = 1;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // A missing or empty entry reads as a blank, which is neither k nor u and so is refused below.
    char c = i < stelst.size() && !stelst[i].empty() ? stelst[i][0] : ' ';
    if (c == 'k') {
      if (sizes[i] < 0) return "E-Expect STSZ at least zero";
      elad[i] = static_cast<std::int32_t>(pos);
      pos += sizes[i];
    } else if (c != 'u') {
      return "E-Unexpected STELST:" + std::string(1, c);
    }
  }
  return "";
}

void SolCheckPrefix(std::string_view name, int unit, std::string& st) {
  int blanks = 4;
  ZKFLNB("rd", unit, blanks, st);
  if (ZkPassed(name, st)) return;
  if (blanks != 4)
    ZkStopWith(name, "E-Record prefix of " + std::to_string(blanks) + " blanks is not supported",
            false, st);
}

void SolReadFail(int unit, int iostat, std::string& st) {
  // An iostat of 0 here means the record was read but was too short, so it is reported as a bad
  // record.
  if (iostat == kRtEof) ZKEOFE(unit, st);
  else ZKRERR(unit, iostat == 0 ? kRtErrBadRecord : iostat, st);
}

}  // namespace kx
