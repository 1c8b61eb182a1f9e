/*
 * Marks all, or a listed few, of the components of one named variable as chosen and tells the user
 * what was done. The work goes in three stages: look up the name, test the request in full, then
 * mark and report. Picked components carry tmpmark until the report has dealt with them and chmark
 * afterwards. CHAI1V hands the request to CAI1V2 and adds its own name when an error status comes
 * back.
 */
#include "subs/chai1v.h"

#include <algorithm>
#include <climits>

#include "subs/prcmp.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {
// In recovery mode a refused request returns with chok 0 and no error status, so the caller can
// ask again; otherwise st is set as well. ivar comes back 1-based. nchos is added to, not set, so
// the caller must zero it before the first request of a new choice.
void CAI1V2(const ZkChai& t, std::string_view word, char which, int& ivar, int offset, int nsel,
            std::span<const std::int32_t> cmplst, int& nnew, int& nalrdy, int& chok,
            std::string& st) {
  auto internal = [&](std::string_view msg) {
    ZKPGER();
    st = std::string(msg);
    PERETM("CAI1V2", st);
  };
  if (which != 'a' && which != 's') return internal("E-Unexpected WHICH");
  chok = 0;
  nnew = 0;
  nalrdy = 0;
  if (t.llinew > 80) return internal("E-LINE not long enough");
  if (ZkTrim(t.purpos).size() > 80) return internal("E-SSDSC2 not long enough");
  bool recovery = true;
  ZKREC(recovery, st);
  if (ZkIsErr(st)) return PERET("CAI1V2");
  const std::vector<std::string>& names = *t.varnam;
  bool found = false;
  ivar = 0;
  GICFD(word, t.nvar, names, 1, t.nvar, found, ivar, st);
  if (ZkIsErr(st)) return PERET("CAI1V2");
  auto refuse = [&](bool noChange, std::string_view name) {
    if (noChange) {
      ZKTO1(" (No change made to components of '%t'.)", name, 0, st);
      if (ZkIsErr(st)) return PERET("CAI1V2");
    }
    if (!recovery) {
      st = "E-Unexpected input in non-recovery mode";
      PERETM("CAI1V2", st);
    }
  };
  if (!found) {
    ZKTO1(" '%t' is not one of the variables.", word, 0, st);
    if (ZkIsErr(st)) return PERET("CAI1V2");
    return refuse(false, "");
  }
  const std::size_t iv = static_cast<std::size_t>(ivar - 1);
  const std::string name = ZkTrim(names[iv]).substr(0, 15);
  const int ncp = t.vncp[iv];
  const int base = t.vcoff[iv];
  // k is 1-based and base is the variable's entry in vcoff. With mskoff 0 and base 3, component 2
  // is read at index 0 + 3 + 2 - 1 = 4.
  auto maskAt = [&](int k) { return (*t.mask)[static_cast<std::size_t>(t.mskoff + base + k - 1)]; };
  auto choiceAt = [&](int k) -> char& {
    return (*t.choice)[static_cast<std::size_t>(t.choff + base + k - 1)];
  };
  auto listAt = [&](int e) { return cmplst[static_cast<std::size_t>(offset + e - 1)]; };

  if (t.restr && t.nelig[iv] == 0 && ((which == 's' && nsel >= 1) || (which == 'a' && ncp >= 1))) {
    ZKTO2("\n No components of '%t' are %t.", "\\x", name, t.eldesc, 0, 0, st);
    if (!ZkIsErr(st)) ZKTO1(" Hence none can be chosen to be %t.", t.purpos, 0, st);
    if (ZkIsErr(st)) return PERET("CAI1V2");
    return refuse(true, name);
  }
  // The whole list is tested before the first mark is written. Marking inside this loop would make
  // the "No change made" message false whenever a later number failed.
  if (which == 's') {
    auto onlyHas = [&]() { ZKTO2(" Variable '%t' only has %i components.", "\\x", name, "", ncp, 0, st); };
    if (nsel > ncp) {
      ZKTO2("\n The number of components nominated (%i) %s", "\\x", "is out of range.", "", nsel, 0, st);
      if (!ZkIsErr(st)) onlyHas();
      if (ZkIsErr(st)) return PERET("CAI1V2");
      return refuse(true, name);
    }
    for (int e = 1; e <= nsel; ++e) {
      const int k = listAt(e);
      if (k < 1 || k > ncp) {
        ZKTO1("\n Component number %i chosen is out of range.", "", k, st);
        if (!ZkIsErr(st)) onlyHas();
        if (ZkIsErr(st)) return PERET("CAI1V2");
        return refuse(true, name);
      }
      if (t.restr && maskAt(k) != t.elmark) {
        ZKTO2("\n Component number %i of variable '%t'", " is not\b %t", name, t.eldesc, k, 0, st);
        if (!ZkIsErr(st)) ZKTO1("  and so it cannot be chosen to be %t.", t.purpos, 0, st);
        if (ZkIsErr(st)) return PERET("CAI1V2");
        return refuse(true, name);
      }
    }
  }
  int picked = 0;
  const int ncand = which == 'a' ? ncp : nsel;
  // Components chosen earlier are switched to tmpmark too, so the report names old and new picks
  // alike. Example: component 2 is already chosen and 2 and 3 are listed; picked becomes 2 and
  // nalrdy 1, so nchos grows by 1 and nnew is 1.
  for (int e = 1; e <= ncand; ++e) {
    const int k = which == 'a' ? e : listAt(e);
    if (t.restr && maskAt(k) != t.elmark) continue;
    char& c = choiceAt(k);
    if (c == t.chmark) ++nalrdy;
    c = t.tmpmark;
    ++picked;
  }
  t.nchos[iv] += picked - nalrdy;
  if (which == 'a' && t.restr && picked != t.nelig[iv])
    return internal("E-BGCOMP,BIGSET,BIGVAL problem");
  // The test on ncp sends a variable without components to the zero message below.
  if (picked == ncp && ncp > 0) {
    ZKTO2(" (All components of '%t' chosen to be\b %t.)", "\\x", name, t.purpos, 0, 0, st);
    if (ZkIsErr(st)) return PERET("CAI1V2");
    for (int k = 1; k <= ncp; ++k) choiceAt(k) = t.chmark;
  } else {
    std::string lsLine(200, ' ');
    bool lsStarted = false;
    int lsLast = 0, lsFirst = 0, lsUsed = 0;
    int listed = 0;
    for (int k = 1; k <= ncp; ++k) {
      char& c = choiceAt(k);
      if (c != t.tmpmark) continue;
      if (listed == 0) {
        ZKTO2(" (The following components of '%t'", " have been chosen to be\b %t :", name, t.purpos,
              0, 0, st);
        if (ZkIsErr(st)) return PERET("CAI1V2");
      }
      ZKLSTC(0, t.llinew, lsLine, true, k, lsStarted, lsLast, lsFirst, lsUsed, st);
      if (ZkIsErr(st)) return PERET("CAI1V2");
      c = t.chmark;
      ++listed;
    }
    if (listed > 0) {
      ZKLSTC(0, t.llinew, lsLine, false, 0, lsStarted, lsLast, lsFirst, lsUsed, st);
      if (ZkIsErr(st)) return PERET("CAI1V2");
    }
    TSTEQI(listed, picked, "E 1 320", st);
    if (ZkIsErr(st)) return PERETM("CAI1V2", st);
    // An empty list, or 'a' on a variable without components, ends here. It still counts as
    // carried out, with chok 1.
    if (picked == 0) {
      ZKTO2(" (Zero components of '%t'", " have been chosen to be\b %t.)", name, t.purpos, 0, 0, st);
      if (ZkIsErr(st)) return PERET("CAI1V2");
    }
  }
  if (nalrdy > 0) {
    ZKTO1("\n (%i of these components were already %t.)", t.purpos, nalrdy, st);
    if (ZkIsErr(st)) return PERET("CAI1V2");
  }
  chok = 1;
  nnew = picked - nalrdy;
}

void CHAI1V(const ZkChai& t, std::string_view word, char which, int& ivar, int offset, int nsel,
            std::span<const std::int32_t> cmplst, int& nnew, int& nalrdy, int& chok,
            std::string& st) {
  CAI1V2(t, word, which, ivar, offset, nsel, cmplst, nnew, nalrdy, chok, st);
  if (ZkIsErr(st)) PERET("CHAI1V");
}

}  // namespace kx
