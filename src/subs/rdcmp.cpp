/*
 * Reads lists of numbers and ranges typed over one or more lines into a caller's array. Each line
 * is cut into words that drive a small state machine, which holds a number back until the next
 * word shows whether it starts a range, then appends it and checks for room and duplicates. The
 * machine's place lives in one static object, so a list must be begun with action s or w and
 * finished before another is started. A user's mistake is shown and clears lineok, while a failed
 * call or an impossible request comes back in the status.
 */
#include "subs/rdcmp.h"

#include <algorithm>
#include <climits>

#include "subs/zkans.h"
#include "subs/zkerr.h"
#include "subs/zkinc.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {
namespace {

// One list is read at a time, possibly over several lines, so the parser keeps
// its place between calls.
struct CmpState {
  // 1: a number is expected. 2: a number is held in waiting and a dash may follow. 3: the dash has
  // been read and the upper end is expected.
  int state = 1;
  int waiting = 0;
  // A range is stored as soon as its upper end is read, so the comma after it is met in state 1;
  // this flag lets that state accept it.
  bool comma = false;
} g_cmp;

int Cap(std::span<std::int32_t> list) {
  return static_cast<int>(std::min<std::size_t>(list.size(), INT_MAX));
}

// Takes digits only. A value above INT_MAX does not count as a number, and the test after each
// digit keeps v far from overflow.
bool IsNumber(std::string_view w, int& value) {
  if (w.empty()) return false;
  for (char c : w)
    if (c < '0' || c > '9') return false;
  std::int64_t v = 0;
  for (char c : w) {
    v = v * 10 + (c - '0');
    if (v > INT_MAX) return false;
  }
  value = static_cast<int>(v);
  return true;
}

// The line, a marker under column col, then the message.
void ReportAt(std::string_view line, int col, std::string_view msg, int ival, std::string& st) {
  TSTLEI(col, 200, "E 1 410", st);
  if (ZkIsErr(st)) return;
  int tab = 9;
  ZKBNF1("tab", tab, st);
  if (ZkIsErr(st)) return;
  ZKTO1("%t", line, 0, st);
  if (ZkIsErr(st)) return;
  std::string marker;
  // Tabs of the line are repeated in the marker so that both lines advance alike. For the line "3
  // - x" with col 5, four blanks come before the question mark.
  for (int c = 1; c < col; ++c)
    marker += (c <= static_cast<int>(line.size()) && line[static_cast<std::size_t>(c - 1)] == static_cast<char>(tab))
                  ? static_cast<char>(tab)
                  : ' ';
  marker += '?';
  ZKTO1("%t", marker, 0, st);
  if (ZkIsErr(st)) return;
  ZKTO1(msg, "", ival, st);
}

}  // namespace

// With no room, nothing is stored. A duplicate, however, is stored and counted before it is
// reported, so a caller that allows duplicates needs no second step.
void PONE(std::span<std::int32_t> list, int offset, int ival, int& nfound, int& sorted,
          int& result, int& erval) {
  result = 0;
  erval = 0;
  const std::int64_t pos = std::int64_t{offset} + nfound + 1;
  if (pos > Cap(list)) {
    result = 3;
    erval = static_cast<int>(std::min<std::int64_t>(pos, INT_MAX));
    return;
  }
  list[static_cast<std::size_t>(pos - 1)] = ival;
  ++nfound;
  if (nfound == 1) return;
  // While the entries ascend, a number above the last one cannot be a duplicate, and the scan is
  // skipped. After 3 and 7, a 5 clears sorted, and from then on every addition scans the earlier
  // entries.
  if (sorted == 1 && ival > list[static_cast<std::size_t>(pos - 2)]) return;
  sorted = 0;
  for (std::int64_t p = offset + 1; p < pos; ++p)
    if (list[static_cast<std::size_t>(p - 1)] == ival) {
      result = 1;
      erval = ival;
      return;
    }
}

void PRANGE(std::span<std::int32_t> list, int offset, int ifrom, int ito, int& nfound,
            int& sorted, int& result, int& erval) {
  result = 0;
  erval = 0;
  if (ifrom > ito) {
    result = 2;
    return;
  }
  const std::int64_t count = std::int64_t{ito} - ifrom + 1;
  // Room for the whole range is tested before the first entry is written, so a range is never
  // stored in part.
  const std::int64_t need = std::int64_t{offset} + nfound + count;
  if (need > Cap(list)) {
    result = 3;
    erval = static_cast<int>(std::min<std::int64_t>(need, INT_MAX));
    return;
  }
  const std::int64_t first = std::int64_t{offset} + nfound + 1;
  for (std::int64_t k = 0; k < count; ++k)
    list[static_cast<std::size_t>(first - 1 + k)] = static_cast<std::int32_t>(ifrom + k);
  const bool wasEmpty = nfound == 0;
  // A range that starts above the last entry of an ascending list cannot overlap it. Otherwise the
  // entries before the range are searched for one inside it, and the first found is reported.
  if (!wasEmpty && !(sorted == 1 && list[static_cast<std::size_t>(first - 2)] < ifrom)) {
    sorted = 0;
    for (std::int64_t p = offset + 1; p < first; ++p) {
      const std::int32_t v = list[static_cast<std::size_t>(p - 1)];
      if (v >= ifrom && v <= ito) {
        result = 1;
        erval = v;
        break;
      }
    }
  }
  nfound += static_cast<int>(count);
}

void CLCMP2(char action, std::string_view line, bool chksiz, std::string_view vname, int ncomp,
            std::span<std::int32_t> list, std::string_view parnam, int offset, int ntot,
            int& nfound, int& sorted, bool endni, bool endsco, bool dupok, ZkCmpLine& out,
            std::string& st) {
  auto internal = [&](std::string_view msg) {
    ZKPGER();
    st = std::string(msg);
    PERETM("CLCMP2", st);
  };
  if (action != 's' && action != 'w' && action != 'c' && action != 'e')
    return internal("E-Unexpected ACTION");
  // Exactly one way of ending the list must be chosen: a count, a word that is not an integer, or
  // a semicolon.
  if ((ntot > 0 ? 1 : 0) + (endni ? 1 : 0) + (endsco ? 1 : 0) != 1)
    return internal("E-NTOT,ENDNI,ENDSCO problem");
  CmpState& s = g_cmp;
  if (action == 's' || action == 'w') {
    nfound = 0;
    s = CmpState{};
    sorted = 1;
    TSTLEI(0, offset, "E 1 110", st);
    if (!ZkIsErr(st)) TSTLEI(offset, Cap(list), "E 1 120", st);
    // The full announced length is checked against the capacity before any number is read.
    if (!ZkIsErr(st) && ntot > 0)
      INCPAR(static_cast<int>(std::min<std::int64_t>(std::int64_t{offset} + ntot, INT_MAX)),
             Cap(list), parnam, st);
    if (ZkIsErr(st)) return PERET("CLCMP2");
  }
  out = ZkCmpLine{};
  bool tooMany = false;

  auto fail = [&](int col, std::string_view msg, int ival) {
    out.lineok = 0;
    ReportAt(line, col, msg, ival, st);
    if (ZkIsErr(st)) PERET("CLCMP2");
  };
  // After PONE or PRANGE: false when the line stops (reported, or a run-ending error).
  auto check = [&](int result, int erval, int col, std::int64_t count) -> bool {
    if (result == 3) {
      // erval is the length the list would need, counted from its start and so including offset.
      if (chksiz && erval > ncomp) {
        ZKTO2("\n You have specified at least %i components of",
              "\n variable '%t' but this only has %i components.", vname, "", erval, ncomp, st);
        if (!ZkIsErr(st)) st = "E-Too many components specified";
        PERETM("CLCMP2", st);
        return false;
      }
      if (ntot > 0) {
        // More numbers than were announced: a wrong line, asked again, not the
        // end of the run however far the range reaches.
        nfound = static_cast<int>(std::min<std::int64_t>(nfound + count, INT_MAX));
        tooMany = true;
        return false;
      }
      if (erval <= Cap(list)) {
        internal("E-Expect ERVAL > DCOMP");
        return false;
      }
      INCPAR(erval, Cap(list), parnam, st);
      PERET("CLCMP2");
      return false;
    }
    if (result == 2) {
      fail(col, " Input of the form M - N is only accepted if M is less than or equal to N.", 0);
      return false;
    }
    if (result == 1 && !dupok) {
      fail(col, " Number %i is duplicated.", erval);
      return false;
    }
    return true;
  };
  auto expected = [&]() {
    out.lineok = 0;
    ZKTO2("\n Expected %i integers but found %i.", "\\x", "", "", ntot, nfound, st);
    if (ZkIsErr(st)) PERET("CLCMP2");
  };

  int pos = 1, lastStart = 1;
  bool ended = false;
  for (;;) {
    bool found = false;
    int ws = 0, we = 0;
    ZKGNW2(line, pos, true, "-,;", found, ws, we, st);
    if (ZkIsErr(st)) return PERET("CLCMP2");
    if (!found) break;
    pos = we + 1;
    lastStart = ws;
    std::string_view w = line.substr(static_cast<std::size_t>(ws - 1), static_cast<std::size_t>(we - ws + 1));
    int value = 0;
    const bool num = IsNumber(w, value);
    if (endsco && w == ";") {
      if (s.state == 3) return fail(ws, " Expecting an integer.", 0);
      out.fndend = 1;
      // The end position lies past the semicolon, whereas a list ended by another word reports the
      // start of that word, which is left for the caller.
      out.endpos = we + 1;
      ended = true;
      break;
    }
    bool again = true;
    // A word that ends a held number may itself begin the next item, so it is handled again in
    // state 1. In "4 7", the 7 first causes 4 to be stored and is then held itself.
    while (again) {
      again = false;
      if (s.state == 1) {
        if (w == "," && s.comma) {
          s.comma = false;
        } else if (num) {
          s.waiting = value;
          s.state = 2;
        } else if (endni && w != ",") {
          out.fndend = 1;
          out.endpos = ws;
          ended = true;
        } else {
          return fail(ws, s.comma ? " Expecting ',' or an integer." : " Expecting an integer.", 0);
        }
      } else if (s.state == 2) {
        if (w == "-") {
          s.state = 3;
        } else {
          int result = 0, erval = 0;
          PONE(list, offset, s.waiting, nfound, sorted, result, erval);
          s.state = 1;
          if (!check(result, erval, ws, 1)) {
            if (tooMany) return expected();
            return;
          }
          // A comma only closes the held number and is used up by that.
          if (w != ",") again = true;
        }
      } else {
        if (num) {
          int result = 0, erval = 0;
          PRANGE(list, offset, s.waiting, value, nfound, sorted, result, erval);
          s.state = 1;
          s.comma = true;
          if (!check(result, erval, ws, std::int64_t{value} - s.waiting + 1)) {
            if (tooMany) return expected();
            return;
          }
        } else if (endni) {
          // The state stays 3 here, so a dash with no upper end is still refused after the loop.
          out.fndend = 1;
          out.endpos = ws;
          ended = true;
        } else {
          return fail(ws, " Expecting an integer.", 0);
        }
      }
    }
    if (ended) break;
  }

  // End of the line, or of the list.
  if (ntot > 0) {
    // A held number, or a range still open, counts as one more than announced when the list is
    // already full.
    if (nfound > ntot || (nfound == ntot && (s.state == 2 || s.state == 3))) {
      if (s.state == 2 || s.state == 3) ++nfound;
      out.fndend = 1;
      tooMany = true;
    } else if (s.state == 2 && nfound == ntot - 1) {
      out.fndend = 1;
    }
  }
  // An unfinished list returns with its held number or open range kept in the static state, so "1
  // -" may be followed by "5" on the next line. Actions e and w go on and close the list.
  if ((action == 's' || action == 'c') && out.fndend == 0) return;
  if (tooMany) return expected();
  if (s.state == 2) {
    int result = 0, erval = 0;
    PONE(list, offset, s.waiting, nfound, sorted, result, erval);
    s.state = 1;
    if (!check(result, erval, lastStart, 1)) {
      if (tooMany) return expected();
      return;
    }
  } else if (s.state == 3) {
    return fail(lastStart, " Expecting an integer.", 0);
  }
  if (ntot > 0 && nfound != ntot) return expected();
}

void CLCMP(char action, std::string_view line, std::span<std::int32_t> list,
           std::string_view parnam, int offset, int ntot, int& nfound, int& sorted, bool endni,
           bool endsco, bool dupok, ZkCmpLine& out, std::string& st) {
  CLCMP2(action, line, false, " ", 0, list, parnam, offset, ntot, nfound, sorted, endni, endsco,
         dupok, out, st);
  if (ZkIsErr(st)) PERET("CLCMP ");
}

void RDCMP(std::span<std::int32_t> list, std::string_view parnam, int ntot, int offset,
           int linlen, std::string& answer, std::string& st) {
  answer = "no";
  TSTLEI(1, linlen, "E 1 105", st);
  if (ZkIsErr(st)) return PERETM("RDCMP ", st);
  int len = linlen;
  // The limit matches the highest column that ReportAt accepts for its marker.
  if (linlen > 200) {
    ZKTO2("\n \\%\\%WARNING from routine '%t'.",
          "\n Only the first %i characters per line will be read.\n", "RDCMP ", "", 200, 0, st);
    if (ZkIsErr(st)) return PERET("RDCMP ");
    int count = 0;
    ZKWRN("in", count);
    st = "W-INPUT LINE SHORTENED IN RDCMP ";
    len = 200;
  }
  int nfound = 0, sorted = 1;
  bool first = true;
  // The first line starts a new list and later ones continue it, with nfound and sorted carried
  // along.
  while (first || nfound < ntot) {
    // Reading uses a status of its own, so the shortening warning stays in st unless an error
    // replaces it.
    std::string a, s;
    ZKINCS(a, s, static_cast<std::size_t>(len));
    if (ZkIsErr(s)) {
      st = s;
      return PERET("RDCMP ");
    }
    if (static_cast<int>(a.size()) > len) a.resize(static_cast<std::size_t>(len));
    a = ZkTrim(a);
    ZkCmpLine out;
    CLCMP(first ? 's' : 'c', a, list, parnam, offset, ntot, nfound, sorted, false, false, false,
          out, s);
    first = false;
    if (ZkIsErr(s)) {
      st = s;
      return PERET("RDCMP ");
    }
    // The answer is still "no" here, and the numbers stored so far remain in list.
    if (out.lineok == 0) return;
  }
  answer = "ok";
}

}  // namespace kx
