#include "subs/chai1v.h"

#include <algorithm>
#include <climits>

#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {
namespace {

std::string Digits(int n) { return std::to_string(n); }

void WriteLine(int unit, std::string_view text, std::string& st) {
  ZKTOG('u', unit, "%t", "\\x", "\\x", text, "", "", 0, 0, 0.f, 0.f, st);
}

void Spr(int unit, int width, bool final, ZkListState& ls, std::string& st) {
  std::string piece = Digits(ls.first);
  if (ls.first < ls.last) piece += "-" + Digits(ls.last);
  const int plen = static_cast<int>(piece.size());
  if (ls.used + plen + 2 > width - 1) {
    ls.line.resize(static_cast<std::size_t>(ls.used));
    ls.line += ',';
    WriteLine(unit, ls.line, st);
    if (ZkIsErr(st)) return PERET("ZKLSPR");
    ls.line = piece;
    ls.used = plen;
  } else if (ls.used == 0) {
    ls.line = " " + piece;
    ls.used = plen + 1;
  } else {
    ls.line.resize(static_cast<std::size_t>(ls.used));
    ls.line += ", " + piece;
    ls.used += plen + 2;
  }
  if (final) {
    WriteLine(unit, ls.line.substr(0, static_cast<std::size_t>(ls.used)), st);
    if (ZkIsErr(st)) return PERET("ZKLSPR");
    ls.used = 0;
    ls.line.clear();
  }
}

}  // namespace

void ZkListAdd(int unit, int width, bool more, int number, ZkListState& ls, std::string& st) {
  width = std::min(width, 200);
  if (more) {
    if (!ls.started) {
      ls.started = true;
      ls.first = ls.last = number;
      ls.used = 0;
      ls.line.clear();
    } else if (number == ls.last + 1) {
      ls.last = number;
    } else {
      Spr(unit, width, false, ls, st);
      ls.first = ls.last = number;
    }
  } else if (ls.started) {
    Spr(unit, width, true, ls, st);
    ls.started = false;
  }
}

void ZkListPrint(int unit, std::span<const std::int32_t> list, int n, int offset, int width,
                 std::string& st) {
  const int w = std::min(width, 200);
  TSTLEI(0, offset, "E 1 110", st);
  if (!ZkIsErr(st)) TSTLEI(1, n, "E 1 120", st);
  if (!ZkIsErr(st))
    TSTLEI(static_cast<int>(std::min<std::int64_t>(std::int64_t{offset} + n, INT_MAX)),
           static_cast<int>(std::min<std::size_t>(list.size(), INT_MAX)), "E 1 130", st);
  if (!ZkIsErr(st)) TSTLEI(1, w, "E 1 140", st);
  if (ZkIsErr(st)) return PERETM("PRCMP ", st);
  auto at = [&](int k) { return list[static_cast<std::size_t>(k - 1)]; };
  int next = offset + 1;
  const int end = offset + n;
  while (next <= end) {
    std::string text;
    int room = w, written = 0;
    bool full = false;
    // One number of its own, with its separator; false when it does not fit.
    auto num = [&](int v, bool sep) {
      if (sep && !text.empty()) {
        if (room >= 2) {
          text += ", ";
          room -= 2;
        } else if (room == 1) {
          text += ",";
          room = 0;
        } else {
          return false;
        }
      }
      std::string d = Digits(v);
      if (static_cast<int>(d.size()) + 1 > room) return false;
      text += d;
      room -= static_cast<int>(d.size());
      return true;
    };
    while (next <= end && !full) {
      int last = next;
      while (last < end && at(last + 1) == at(last) + 1) ++last;
      if (last - next + 1 <= 2) {
        for (int k = next; k <= last; ++k) {
          if (!num(at(k), true)) {
            full = true;
            break;
          }
          ++written;
          ++next;
        }
      } else {
        const int need = static_cast<int>(Digits(at(next)).size() + Digits(at(last)).size()) +
                         (text.empty() ? 4 : 6);
        if (need > room) {
          if (!text.empty()) {
            text += ",";
            --room;
          }
          full = true;
        } else {
          num(at(next), true);
          text += " - ";
          room -= 3;
          num(at(last), false);
          written += last - next + 1;
          next = last + 1;
        }
      }
    }
    if (written == 0) {
      st = "E-No room to write next part";
      return PERETM("PRCMP ", st);
    }
    ZKTOG('u', unit, " %s", "\\x", "\\x", text, "", "", 0, 0, 0.f, 0.f, st);
    if (ZkIsErr(st)) return PERET("PRCMP ");
  }
}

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
  if (picked == ncp && ncp > 0) {
    ZKTO2(" (All components of '%t' chosen to be\b %t.)", "\\x", name, t.purpos, 0, 0, st);
    if (ZkIsErr(st)) return PERET("CAI1V2");
    for (int k = 1; k <= ncp; ++k) choiceAt(k) = t.chmark;
  } else {
    ZkListState ls;
    int listed = 0;
    for (int k = 1; k <= ncp; ++k) {
      char& c = choiceAt(k);
      if (c != t.tmpmark) continue;
      if (listed == 0) {
        ZKTO2(" (The following components of '%t'", " have been chosen to be\b %t :", name, t.purpos,
              0, 0, st);
        if (ZkIsErr(st)) return PERET("CAI1V2");
      }
      ZkListAdd(0, t.llinew, true, k, ls, st);
      if (ZkIsErr(st)) return PERET("CAI1V2");
      c = t.chmark;
      ++listed;
    }
    if (listed > 0) {
      ZkListAdd(0, t.llinew, false, 0, ls, st);
      if (ZkIsErr(st)) return PERET("CAI1V2");
    }
    TSTEQI(listed, picked, "E 1 320", st);
    if (ZkIsErr(st)) return PERETM("CAI1V2", st);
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
