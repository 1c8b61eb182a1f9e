/*
 * Fills one float array, solval, with the parts of a solution that the caller selected, read from
 * either layout, "4b" or "ha". Individual columns come first, then subtotals or levels, then
 * totals, packed without gaps. The reader keeps one position, p, and each part follows the same
 * path: check the room, read a full block at p, squeeze it down to the flagged values and move p
 * past them. The flags in keepfl are shared, so the individual part must be finished before the
 * cumulative part writes its own. The first failure stops the reading, with the status text
 * carrying the error.
 */
#include "subs/solval.h"

#include <algorithm>
#include <climits>

#include "subs/harin.h"
#include "subs/harrec.h"
#include "subs/hartyp.h"
#include "subs/runtime.h"
#include "subs/solhead.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {

namespace {

constexpr const char* kMe = "RDSSL4";

// Narrows a 64-bit count without wrapping: a need of 3,000,000,000 becomes 2,147,483,647, where a
// plain cast could turn it negative and make it look small enough to fit.
int SolvalClamp(std::int64_t v) { return static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(v, INT_MIN), INT_MAX)); }
int ValCap(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

// Holds references to the caller's request and status, so results land directly in the caller's
// arrays. The methods return false to stop the reading; on success those that store values leave p
// just after the last one kept.
struct Reader {
  ZkSsl4& a;
  std::string& st;
  std::int64_t p = 1;  // next free position of solval

  // The consistency tests print the internal-error banner themselves.
  bool Test(bool failedNow) {
    if (!failedNow) return true;
    PERETM(kMe, st);
    return false;
  }
  bool Eq(int x, int y, const char* code) {
    TSTEQI(x, y, code, st);
    return Test(ZkIsErr(st));
  }
  // Reports a failure found by this reader itself. The constant false result lets a caller report
  // and leave in one statement.
  bool Own(const char* status) {
    ZkStopWith(kMe, status, true, st);
    return false;
  }
  bool Ok() { return !ZkPassed(kMe, st); }
  // Tests a need against the size of an array before anything is written to it. The need is taken
  // in 64 bits because products such as subtotals times components can exceed an int.
  bool Room(std::int64_t need, int cap, const std::string& name) {
    INCPAR(SolvalClamp(need), cap, name, st);
    return Ok();
  }
  // The messages go through a separate string, s, so printing them does not disturb st, which gets
  // its error text before PERETM is called. Callers pass kRtErrBadRecord when a record was read
  // but held too little.
  bool ReadFail(int rc) {
    std::string s;
    if (rc == kRtEof) {
      ZKTO("\n  **STOP since end of file reached during", s);
      ZKTO1("    a read statement from unit number %i.", "", a.unit, s);
      st = "E--END OF FILE DURING READ";
    } else {
      ZKTO("\n  **STOP since error during read from", s);
      ZKTO1("    unit number %i.", "", a.unit, s);
      ZKTO1("     (IOSTAT value is %i.)", "", rc == 0 ? kRtErrBadRecord : rc, s);
      st = "E--READ ERROR";
    }
    PERETM(kMe, st);
    return false;
  }
  // One record of the blank prefix and integers.
  bool Ints(std::string& name, std::int32_t* v, int n) {
    HaRecord rec;
    int rc = rec.Read(a.unit);
    if (rc == 0) {
      bool ok = rec.Chars(4, name);
      for (int i = 0; ok && i < n; ++i) ok = rec.I32(v[i]);
      if (!ok) rc = kRtErrBadRecord;
    }
    return rc == 0 || ReadFail(rc);
  }

  // Keeps the n values from p whose flag is set; returns the number kept.
  int Pack(int n) {
    std::int64_t dst = p;
    for (int q = 0; q < n; ++q)
      if (a.keepfl[static_cast<std::size_t>(q)] != 0)
        a.solval[static_cast<std::size_t>(dst++ - 1)] = a.solval[static_cast<std::size_t>(p + q - 1)];
    return static_cast<int>(dst - p);
  }

  bool Individual();
  bool Cumulative();
  bool Subtotals4b();
  bool SubtotalsHa();
  bool Levels();
  bool Finish(int j);
  bool Totals();
};

// Reads the selected columns one at a time, in order of variable and component. In "4b" each
// column is positioned to and read directly; in "ha" it is looked up in INC2 and taken from a
// header that may hold several columns.
bool Reader::Individual() {
  int nkeep = 0, nones = 0;
  // Sets one flag for each value of a column by comparing the values on the file (eni) with those
  // wanted (enc). The same flags serve all columns, so this is done once, before the loop.
  SBSET(a.nvar, a.varncp, a.eni.ptr, a.eni.nl, a.eni.list, a.enc.ptr, a.enc.nl, a.enc.list,
        a.keepfl, nkeep, nones, a.wrkcmp, st);
  if (!Ok()) return false;
  // Every value of a column needs its flag.
  if (nkeep != a.nendin) return Own("E-Individual class does not match its columns");
  const bool fourB = a.readType == "4b";
  int ncolf = 0, ncph = 1;
  std::vector<std::int32_t> inc2;
  std::vector<float> work;
  int loaded = 0;
  if (fourB) {
    POSFIL(a.unit, "INDS", st);
    if (!Ok()) return false;
    std::string name;
    std::int32_t n = 0;
    if (!Ints(name, &n, 1)) return false;
    if (!Eq(n, a.nendin, "E 2 300")) return false;
  } else {
    std::int32_t inc1[3] = {0, 0, 0};
    std::string ln;
    GETIMC(a.unit, "INC1", inc1, 3, 1, 3, 1, ln, st);
    if (!Ok()) return false;
    ncolf = inc1[0];
    ncph = inc1[1];
    if (inc1[2] != a.nendin) return Own("E-TIndivEndRet problem");
    if (ncolf < 0 || ncph < 1) return Own("E-TIndivEndRet problem");
    // Room for INC2 as far as the file holds it, never more than INC1 claims: a
    // damaged count then fails in GETIMC instead of sizing the work space.
    std::string type;
    int d1 = 0, d2 = 0, found = 0;
    FNDARR(a.unit, "INC2", type, d1, d2, ln, found, st);
    if (!Ok()) return false;
    // If INC1 claims 500 columns but INC2 holds 20, only 20 rows are allocated while GETIMC is
    // still asked for 500. The minimum of one row keeps the work space from being empty.
    const int rows = std::max(std::min(ncolf, found ? d1 : 0), 1);
    inc2.assign(static_cast<std::size_t>(rows) * 2, 0);
    GETIMC(a.unit, "INC2", inc2, rows, 2, ncolf, 2, ln, st);
    if (!Ok()) return false;
    // A group never holds more columns than the file.
    ncph = std::min(ncph, std::max(ncolf, 1));
    if (ncph > 1) work.assign(static_cast<std::size_t>(std::max(a.nendin, 1)) * static_cast<std::size_t>(ncph), 0.0f);
  }
  int cols = 0, used = 0, li = 0;
  for (int i = 1; i <= a.nvar; ++i) {
    const std::int32_t c = a.exc.ptr[static_cast<std::size_t>(i - 1)], nc = a.varncp[static_cast<std::size_t>(i - 1)];
    if (c <= 0) continue;
    for (std::int32_t e = 1; e <= c; ++e) {
      // A variable with all its components selected has no entries in the list, so the component
      // is simply e. Otherwise it comes from the list at li, which must have passed the entries of
      // earlier, partly selected variables.
      std::int32_t comp = c == nc ? e : a.exc.list[static_cast<std::size_t>(li + e - 1)];
      // Room is needed for the whole column as read, not just for the part kept. With p = 101, 50
      // values read and 10 kept, solval must reach 150 although p then moves only to 111.
      if (!Room(p - 1 + a.nendin, ValCap(a.solval.size()), a.mmsolName)) return false;
      if (fourB) {
        std::string buf(4, ' ');
        POSVC(a.unit, i, comp, kSolPrefix, buf, st);
        if (!Ok()) return false;
        int n = 0;
        R1R1BD(a.unit, a.solval, a.mmsolName, static_cast<int>(p), n, kSolPrefix, st);
        if (!Ok()) return false;
        if (!Eq(n, a.nendin, "E 4 310")) return false;
      } else {
        // The column of this component, wherever it stands on the file.
        int col = 0;
        // INC2 is stored by columns: ncolf variable numbers, then ncolf component numbers. With
        // ncolf = 10, column 7 is described by elements 6 and 16.
        for (int r = 0; r < ncolf && !col; ++r)
          if (inc2[static_cast<std::size_t>(r)] == i && inc2[static_cast<std::size_t>(ncolf + r)] == comp) col = r + 1;
        if (!col) return Own("E-Individual column not on file");
        // Turns the column into a header number k and a place m within it. With 4 columns to a
        // header, column 7 gives k = 2 and m = 3.
        const int k = (col - 1) / ncph + 1, m = col - (k - 1) * ncph;
        std::string h;
        if (!SolIndivHeader(k, h)) return Own("E-IndivSolHeaderNumber is out of range");
        std::string ln;
        int rows = 0, ncols = 0;
        if (ncph == 1) {
          GETRVN(a.unit, h, a.solval, static_cast<int>(p), rows, ncols, ln, st);
          if (!Ok()) return false;
          if (rows != a.nendin || ncols != 1) return Own("E-NRCRead problem - indiv sol case");
        } else {
          // The last header may hold fewer columns: with 10 columns, 4 to a header, the third
          // holds min(4, 10 - 8) = 2.
          const int g = std::min(ncph, ncolf - (k - 1) * ncph);
          // Keeps the last group read in work, so that neighbouring columns of the same header do
          // not cause it to be read again.
          if (loaded != k) {
            GETRMC(a.unit, h, work, std::max(a.nendin, 1), g, a.nendin, g, ln, st);
            if (!Ok()) return false;
            loaded = k;
          }
          for (int q = 0; q < a.nendin; ++q)
            a.solval[static_cast<std::size_t>(p - 1 + q)] =
                work[static_cast<std::size_t>((m - 1) * a.nendin + q)];
        }
      }
      // Only the kept values count towards p, so the next column overwrites whatever the packing
      // left behind.
      int kept = Pack(a.nendin);
      if (!Eq(kept, a.nencto, "E 4 320")) return false;
      p += kept;
      ++cols;
    }
    // Only partly selected variables have list entries, so only they advance li. Their total must
    // match the length of the list at the end.
    if (c < nc) {
      li += c;
      used += c;
    }
  }
  if (!Eq(cols, a.nexcto, "E 4 330")) return false;
  return Eq(used, a.exc.nl, "E 4 340");
}

// Completes subtotal j once its values stand at p and its selection is in sbc; both must be in
// place before the call. Each subtotal has its own stretch of ncmpto flags in subflg: with ncmpto
// = 50, subtotal 3 starts at position 101.
bool Reader::Finish(int j) {
  int kept = Pack(a.ncumto);
  if (!Eq(kept, a.ncucto, "E 4 290")) return false;
  p += kept;
  SSLTC('y', 'n', a.sbc.ptr, a.sbc.list, a.varncp, a.ncmpto, a.nvar, a.subflg,
        (j - 1) * a.ncmpto + 1, st);
  return Ok();
}

// Reads the subtotals in sequence, trying two forms of the description record: with a
// four-character name in front, then without. The loop ends by itself, since a restart is possible
// only in the first form.
bool Reader::Subtotals4b() {
  const std::int64_t p0 = p;
  for (int form = 1;; form = 2) {
    // A second pass must start from the original position, because the first may already have
    // stored subtotals and moved p.
    p = p0;
    a.nsubt = 0;
    POSFIL(a.unit, a.getlev ? std::string_view(a.levhdr) : std::string_view("STLS"), st);
    if (!Ok()) return false;
    std::string name;
    std::int32_t ns = 0, n = 0;
    if (!Ints(name, &ns, 1) || !Ints(name, &n, 1)) return false;
    if (!Eq(n, a.ncumto, "E 4 300")) return false;
    if (!Room(ns, ValCap(a.subdsc.size()), a.mmstName)) return false;
    if (!Room(std::int64_t{ns} * a.ncmpto, ValCap(a.subflg.size()), a.mmsbtsName)) return false;
    a.nsubt = ns;
    bool restart = false;
    for (int j = 1; j <= ns; ++j) {
      std::int32_t ab[2] = {0, 0};
      if (!Ints(name, ab, 2)) return false;
      TSTEQC(name, kSolPrefix, "E 4  303", st);
      if (!Test(ZkIsErr(st))) return false;
      // Each subtotal opens with a 0 and its own number, which shows at once if the reading has
      // fallen out of step with the records.
      if (!Eq(ab[0], 0, "E 4  304") || !Eq(ab[1], j, "E 4  305")) return false;
      HaRecord rec;
      int rc = rec.Read(a.unit);
      if (rc != 0) return ReadFail(rc);
      std::string& d = a.subdsc[static_cast<std::size_t>(j - 1)];
      // The first form needs 4 + 77 characters. A record too short for that is not yet an error;
      // it sends the whole pass into the second form.
      bool ok = form == 1 ? rec.Chars(4, name) && rec.Chars(77, d) : rec.Chars(77, d);
      if (!ok) {
        if (form == 2) return ReadFail(kRtErrBadRecord);
        restart = true;
        break;
      }
      int cnt = 0;
      // The entry checks in RDSSL4 do not cover sbc, so its pointer array is tested here before it
      // is filled.
      if (a.sbc.ptr.size() < static_cast<std::size_t>(a.nvar)) return Room(a.nvar, ValCap(a.sbc.ptr.size()), "MMTVEC");
      RD1I1B(a.unit, a.sbc.ptr, 1, cnt, kSolPrefix, st);
      if (!Ok()) return false;
      if (!Eq(cnt, a.nvar, "E 4 310")) return false;
      RD1I1B(a.unit, a.sbc.list, 1, a.sbc.nl, kSolPrefix, st);
      if (!Ok()) return false;
      R1R1BD(a.unit, a.solval, a.mmsolName, static_cast<int>(p), cnt, kSolPrefix, st);
      if (!Ok()) return false;
      if (!Eq(cnt, a.ncumto, "E 4 280")) return false;
      if (!Finish(j)) return false;
    }
    if (!restart) return true;
    // Descriptions without the record name: read the whole pass again in that
    // form, from the same first free position.
    ZKREW(a.unit, st);
    if (!Ok()) return false;
  }
}

// NS1A gives the number of subtotals to a header. With one, selection and values are read straight
// into sbc and solval; with more, a whole group goes into work arrays and each subtotal is copied
// out in turn.
bool Reader::SubtotalsHa() {
  std::int32_t ns1a[1] = {0};
  std::string ln;
  GETIMC(a.unit, "NS1A", ns1a, 1, 1, 1, 1, ln, st);
  if (!Ok()) return false;
  if (ns1a[0] < 1) return Own("E-NS1A must be at least 1");
  // A group never holds more subtotals than the file.
  const int nsph = std::min(ns1a[0], std::max(a.nsubha, 1));
  a.nsubt = a.nsubha;
  if (!Room(a.nsubt, ValCap(a.subdsc.size()), a.mmstName)) return false;
  if (!Room(std::int64_t{a.nsubt} * a.ncmpto, ValCap(a.subflg.size()), a.mmsbtsName)) return false;
  if (a.sbc.ptr.size() < static_cast<std::size_t>(a.nvar)) return Room(a.nvar, ValCap(a.sbc.ptr.size()), "MMTVEC");
  std::vector<std::int32_t> wint, wlist, stnl;
  std::vector<float> wreal;
  if (nsph > 1) {
    wint.assign(static_cast<std::size_t>(std::max(a.nvar, 1)) * static_cast<std::size_t>(nsph), 0);
    wlist.assign(std::max<std::size_t>(a.sbc.list.size(), 1) * static_cast<std::size_t>(nsph), 0);
    wreal.assign(static_cast<std::size_t>(std::max(a.ncumto, 1)) * static_cast<std::size_t>(nsph), 0.0f);
  }
  if (a.nsubha > 1) {
    stnl.assign(static_cast<std::size_t>(a.nsubha), 0);
    GETIMC(a.unit, "STNL", stnl, a.nsubha, 1, a.nsubha, 1, ln, st);
    if (!Ok()) return false;
  }
  int nlist = 0;
  std::int64_t loff = 0;
  for (int j = 1; j <= a.nsubt; ++j) {
    // With 5 subtotals, 2 to a header, j = 5 gives header k = 3, place m = 1 and a group size g =
    // min(2, 5 - 4) = 1.
    const int k = (j - 1) / nsph + 1, m = j - (k - 1) * nsph;
    const int g = std::min(nsph, a.nsubt - (k - 1) * nsph);
    std::string hc, hl, hs, hn;
    if (!SolNumberedHeader(k, 'C', hc)) return Own("E-SubtotalHeaderNumber is out of range");
    SolNumberedHeader(k, 'L', hl);
    SolNumberedHeader(k, 'S', hs);
    SolNumberedHeader(k, 'N', hn);
    if (!Room(p - 1 + a.ncumto, ValCap(a.solval.size()), a.mmsolName)) return false;
    int rows = 0, cols = 0;
    if (nsph == 1) {
      GETIMC(a.unit, hc, a.sbc.ptr, a.nvar, 1, a.nvar, 1, ln, st);
      if (!Ok()) return false;
      GETIVN(a.unit, hl, a.sbc.list, 1, rows, cols, ln, st);
      if (!Ok()) return false;
      if (cols != 1) return Own("E-NCRead problem, list array, subtot case 1");
      a.sbc.nl = rows;
      int found = 0;
      PS4BFS(a.unit, hs, found, st);
      if (!Ok()) return false;
      GETRVN(a.unit, found ? hs : hn, a.solval, static_cast<int>(p), rows, cols, ln, st);
      if (!Ok()) return false;
      if (rows != a.ncumto || cols != 1) return Own("E-NRCRead problem - subtotal case");
    } else {
      // Since j rises by one, the first member of a group is the point to load it; the later
      // members rely on the work arrays staying unchanged.
      if (m == 1) {
        GETIMC(a.unit, hc, wint, a.nvar, g, a.nvar, g, ln, st);
        if (!Ok()) return false;
        GETIVN(a.unit, hl, wlist, 1, nlist, cols, ln, st);
        if (!Ok()) return false;
        if (cols != 1) return Own("E-NCRead problem, list array, subtot case 2");
        loff = 0;
        // The group's values: the "S" matrix, or an "N" header where the file has one.
        int found = 0;
        PS4BFS(a.unit, hs, found, st);
        if (!Ok()) return false;
        GETRMC(a.unit, found ? hs : hn, wreal, std::max(a.ncumto, 1), g, a.ncumto, g, ln, st);
        if (!Ok()) return false;
      }
      for (int r = 0; r < a.nvar; ++r)
        a.sbc.ptr[static_cast<std::size_t>(r)] = wint[static_cast<std::size_t>((m - 1) * a.nvar + r)];
      a.sbc.nl = a.nsubha > 1 ? stnl[static_cast<std::size_t>(j - 1)] : nlist;
      // The lists of a group lie end to end in wlist, and STNL gives their lengths. Lengths 3, 0
      // and 2 start at offsets 0, 3 and 3 and need a list of 5. A length that is negative, runs
      // past the list or exceeds sbc.list is refused before the copy.
      if (a.sbc.nl < 0 || loff + a.sbc.nl > nlist ||
          a.sbc.nl > static_cast<std::int64_t>(a.sbc.list.size()))
        return Own("E-NCRead problem, list array, subtot case 2");
      for (int q = 0; q < a.sbc.nl; ++q)
        a.sbc.list[static_cast<std::size_t>(q)] = wlist[static_cast<std::size_t>(loff + q)];
      loff += a.sbc.nl;
      for (int q = 0; q < a.ncumto; ++q)
        a.solval[static_cast<std::size_t>(p - 1 + q)] = wreal[static_cast<std::size_t>((m - 1) * a.ncumto + q)];
    }
    if (!Finish(j)) return false;
  }
  if (a.nsubha > 0) {
    GSBDES(a.unit, "ha", a.nsubha, a.subdsc, st);
    if (!Ok()) return false;
  }
  return true;
}

// Stores three blocks in the place of subtotals: the LEVB values, the LEVA values and the change
// between them. Variables without levels still take up their places in each block, so that the
// flags in keepfl apply unchanged.
bool Reader::Levels() {
  a.nsubt = 3;
  if (!Room(3, ValCap(a.subdsc.size()), a.mmstName)) return false;
  if (!Room(std::int64_t{3} * a.ncmpto, ValCap(a.subflg.size()), a.mmsbtsName)) return false;
  if (a.sbc.ptr.size() < static_cast<std::size_t>(a.nvar)) return Room(a.nvar, ValCap(a.sbc.ptr.size()), "MMTVEC");
  if (a.sbc.list.size() < static_cast<std::size_t>(std::max(a.cuc.nl, 0))) return Room(a.cuc.nl, ValCap(a.sbc.list.size()), "MMAXLI");
  // All three blocks share the cuc selection, so it is copied into sbc once and Finish uses it
  // each time.
  EQPTR(a.nvar, a.cuc.ptr, a.cuc.nl, a.cuc.list, a.sbc.ptr, a.sbc.nl, a.sbc.list);
  const std::size_t nl = static_cast<std::size_t>(std::max(a.tlval, 1));
  std::vector<float> levb(nl, 0.0f), leva(nl, 0.0f);
  std::string ln;
  for (int j = 1; j <= 3; ++j) {
    // The third block reads nothing: it is worked out from the two arrays loaded in the first two
    // rounds, which must therefore come first.
    if (j < 3) {
      GETRMC(a.unit, j == 1 ? "LEVB" : "LEVA", j == 1 ? levb : leva, static_cast<int>(nl), 1,
             a.tlval, 1, ln, st);
      if (!Ok()) return false;
    }
    if (!Room(p - 1 + a.ncumto, ValCap(a.solval.size()), a.mmsolName)) return false;
    // Three positions run side by side: o counts values stored in this block, q the entries passed
    // in cum.list and L the values passed in LEVB and LEVA.
    std::int64_t o = 0, q = 0, L = 0;
    for (int i = 0; i < a.nvar; ++i) {
      const std::int32_t cp = a.cum.ptr[static_cast<std::size_t>(i)], n = a.varncp[static_cast<std::size_t>(i)];
      const bool none = i < static_cast<int>(a.haslev.size()) && !a.haslev[static_cast<std::size_t>(i)].empty() &&
                        a.haslev[static_cast<std::size_t>(i)][0] == 'n';
      if (o + cp > a.ncumto) return Own("E-AllsolSkip problem");
      // A variable without levels has no values in LEVB or LEVA, so its places are filled with
      // 1.0E10 and L stays where it is.
      if (none) {
        for (std::int32_t e = 0; e < cp; ++e) a.solval[static_cast<std::size_t>(p - 1 + o++)] = 1.0E10f;
      } else {
        if (L + n > a.tlval) {
          std::string s;
          ZKTO2("LvalSkip=%i, TLVAL=%i", "\\x", "", "", SolvalClamp(L + n), a.tlval, s);
          return Own("E-LvalSkip problem");
        }
        for (std::int32_t e = 1; e <= cp; ++e) {
          // LEVB and LEVA hold all n components of a variable, even when only some are in cum.
          // With L = 10, n = 5 and listed components 2 and 4, elements 11 and 13 are taken and L
          // moves on to 15.
          std::int32_t c = cp == n ? e : a.cum.list[static_cast<std::size_t>(q + e - 1)];
          if (c < 1 || c > n) return Own("E-ListSkip problem");
          const float b = levb[static_cast<std::size_t>(L + c - 1)], f = leva[static_cast<std::size_t>(L + c - 1)];
          float v = j == 1 ? b : f;
          if (j == 3) {
            // Only variables of type 'c' take their change from ZKPCFLV, and only when the types
            // are known; the rest get the plain difference, so 100 before and 103 after gives 3.
            const bool pc = a.ctknown && i < static_cast<int>(a.vctype.size()) &&
                            !a.vctype[static_cast<std::size_t>(i)].empty() && a.vctype[static_cast<std::size_t>(i)][0] == 'c';
            if (pc) ZKPCFLV(b, f, v);
            else v = f - b;
          }
          a.solval[static_cast<std::size_t>(p - 1 + o++)] = v;
        }
        L += n;
      }
      // This stands outside the test for levels because a partly held variable has entries in
      // cum.list whether or not it has levels.
      if (cp < n) q += cp;
    }
    // All three positions must end exactly at their totals; a mismatch means that values were
    // assigned to the wrong variables somewhere in the block.
    if (o != a.ncumto) return Own("E-AllsolSkip problem");
    if (q != a.cum.nl) return Own("E-ListSkip problem");
    if (L != a.tlval) {
      std::string s;
      ZKTO2("LvalSkip=%i, TLVAL=%i", "\\x", "", "", SolvalClamp(L), a.tlval, s);
      return Own("E-LvalSkip problem");
    }
    if (!Finish(j)) return false;
  }
  return true;
}

// Reads the totals behind any subtotals already stored. It packs them itself instead of calling
// Finish, since totals have no entry in subflg.
bool Reader::Totals() {
  if (!Room(p - 1 + a.ncumto, ValCap(a.solval.size()), a.mmsolName)) return false;
  if (a.readType == "4b") {
    POSFIL(a.unit, "CUMS", st);
    if (!Ok()) return false;
    std::string name;
    std::int32_t n = 0;
    if (!Ints(name, &n, 1)) return false;
    if (!Eq(n, a.ncumto, "E 4 270")) return false;
    std::string buf(4, ' ');
    // Variable 0 and component 0 select the totals, whereas the individual columns are sought
    // under their real numbers.
    POSVC(a.unit, 0, 0, kSolPrefix, buf, st);
    if (!Ok()) return false;
    int cnt = 0;
    R1R1BD(a.unit, a.solval, a.mmsolName, static_cast<int>(p), cnt, kSolPrefix, st);
    if (!Ok()) return false;
    if (!Eq(cnt, a.ncumto, "E 4 280")) return false;
  } else {
    int rows = 0, cols = 0;
    std::string ln;
    GETRVN(a.unit, "CUMS", a.solval, static_cast<int>(p), rows, cols, ln, st);
    if (!Ok()) return false;
    if (rows != a.ncumto || cols != 1) return Own("E-NR/CRead problem at CUMS");
  }
  int kept = Pack(a.ncumto);
  if (!Eq(kept, a.ncucto, "E 4 290")) return false;
  p += kept;
  return true;
}

bool Reader::Cumulative() {
  INTTOT(a.cum.ptr, a.nvar, a.ncumto, st);
  if (!Ok()) return false;
  // The flags need one place for each cumulative value, so the room is tested before SBSET writes
  // them.
  if (!Room(a.ncumto, ValCap(a.keepfl.size()), a.mmaxavName)) return false;
  int nkeep = 0, nones = 0;
  SBSET(a.nvar, a.varncp, a.cum.ptr, a.cum.nl, a.cum.list, a.cuc.ptr, a.cuc.nl, a.cuc.list,
        a.keepfl, nkeep, nones, a.wrkcmp, st);
  if (!Ok()) return false;
  if (!Eq(nkeep, a.ncumto, "E 4 240") || !Eq(nones, a.ncucto, "E 4 245")) return false;
  // Here 's' asks for subtotals only, 'y' for totals only and 'b' for both. With getlev set,
  // levels take the place of subtotals whatever the answer, except that 's' is refused.
  bool subt = a.cumans == 'b' || a.cumans == 's';
  if (a.getlev) {
    if (a.cumans == 's') return Own("E-Unexpected CUMANS when GETLEV is true");
    subt = true;
  }
  if (subt) {
    // The "4b" reader covers levels as well, by starting from the header in levhdr; in "ha" they
    // have a reader of their own.
    bool ok = a.readType == "4b" ? Subtotals4b() : a.getlev ? Levels() : SubtotalsHa();
    if (!ok) return false;
  }
  if (a.cumans == 'b' || a.cumans == 'y') return Totals();
  return true;
}

}  // namespace

// Clears both counts first, so an unknown layout returns with zeros and st untouched. After a
// failure nvalues stays 0, though nsubt may already be set and solval partly filled.
void RDSSL4(ZkSsl4& a, std::string& st) {
  a.nsubt = 0;
  a.nvalues = 0;
  if (a.readType != "ha" && a.readType != "4b") return;
  if (static_cast<int>(a.varncp.size()) < a.nvar) {
    INCPAR(a.nvar, ValCap(a.varncp.size()), "NVAR", st);
    ZkPassed(kMe, st);
    return;
  }
  // The readers index these pointer arrays up to nvar without further tests, so short ones must be
  // refused here.
  for (ZkSelection* s : {&a.eni, &a.cum, &a.exc, &a.enc, &a.cuc})
    if (static_cast<int>(s->ptr.size()) < a.nvar) {
      INCPAR(a.nvar, ValCap(s->ptr.size()), "MMTVEC", st);
      ZkPassed(kMe, st);
      return;
    }
  Reader r{a, st};
  // Kind 'b' runs both parts, individual before cumulative, which fixes their order in solval.
  if ((a.solknd == 'i' || a.solknd == 'b') && (a.indaut == 'a' || a.indaut == 'n')) {
    if (!r.Individual()) return;
  }
  if (a.solknd == 't' || a.solknd == 'b') {
    if (!r.Cumulative()) return;
  }
  // p is the next free position, counted from 1, so the number of values stored is one less.
  a.nvalues = static_cast<int>(r.p - 1);
}

}  // namespace kx
