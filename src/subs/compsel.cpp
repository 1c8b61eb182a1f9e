/*
 * Turns component selections into one-letter flags and back, compares, copies and merges them, and
 * finds columns and descriptions in solution files. In a selection, a variable taken whole or not
 * at all uses no list entries; only a partial one takes as many entries as its count says, so the
 * routines walk the variables in order with a running list position. SSLTC2 and SSCTL are the two
 * directions of the conversion, SUBPTR compares through flags, and SBSET marks components with
 * VLSET. Failures are left in st, which callers must test before using a result.
 */
#include "subs/compsel.h"

#include <climits>
#include <cmath>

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
// Reads with a 1-based index and gives 0 outside the array, so missing counts act as variables
// without components.
std::int32_t At(std::span<const std::int32_t> a, std::int64_t i1) {
  return i1 >= 1 && i1 <= static_cast<std::int64_t>(a.size()) ? a[static_cast<std::size_t>(i1 - 1)]
                                                                 : 0;
}
}  // namespace

// Adds in 64 bits so that a sum beyond the int range is seen before it is narrowed; total stays 0
// on failure.
void INTTOT(std::span<const std::int32_t> arr, int n, int& total, std::string& st) {
  total = 0;
  TSTLEI(0, n, "E 1 110", st);
  if (ZkFailed("INTTOT", st)) return;
  std::int64_t sum = 0;
  for (int i = 1; i <= n && i <= static_cast<int>(arr.size()); ++i) sum += arr[static_cast<std::size_t>(i - 1)];
  if (sum > INT_MAX || sum < INT_MIN) return ZkStopWith("INTTOT", "E-Total too large", true, st);
  total = static_cast<int>(sum);
}

// p is the first flag of the current variable and k the next unused list entry. With sizes 3, 2,
// 4, counts 3, 0, 2 and list 1, 4, the flags from start become yyynnynny: the first variable is
// whole, the second absent, and the third has its flags 1 and 4 set.
void SSLTC2(int mode, char yes, char no, std::span<const std::int32_t> counts,
            std::span<const std::int32_t> list, std::span<const std::int32_t> varncp, int nflag,
            int nvar, std::string& flags, int start, std::string& st) {
  const std::int64_t dimf = static_cast<std::int64_t>(flags.size());
  TSTLEI(static_cast<int>(std::min<std::int64_t>(INT_MAX, std::int64_t{start} + nflag - 1)),
         static_cast<int>(std::min<std::int64_t>(INT_MAX, dimf)), "E 1 110", st);
  if (ZkFailed("SSLTC2", st)) return;
  // In other modes the old flags stay, so the yes marks add to what is already there.
  if (mode == 0)
    for (std::int64_t p = start; p < std::int64_t{start} + nflag; ++p)
      flags[static_cast<std::size_t>(p - 1)] = no;
  std::int64_t p = start, k = 1;
  for (int i = 1; i <= nvar; ++i) {
    const std::int32_t n = At(varncp, i), c = At(counts, i);
    // A selection that addresses flags or list entries outside the arrays is
    // refused before anything is written there.
    if (p < 1 || p + n - 1 > dimf || (c > 0 && c < n && k + c - 1 > static_cast<std::int64_t>(list.size())))
      return ZkStopWith("SSLTC2", "E-Selection does not fit its arrays", true, st);
    // A whole variable must leave k alone, as it has no list entries; moving k would shift the
    // lists of the variables after it.
    if (c == n) {
      for (std::int64_t q = p; q < p + n; ++q) flags[static_cast<std::size_t>(q - 1)] = yes;
    } else if (c > 0) {
      for (std::int32_t e = 0; e < c; ++e, ++k) {
        std::int32_t comp = list[static_cast<std::size_t>(k - 1)];
        if (comp < 1 || comp > n)
          return ZkStopWith("SSLTC2", "E-Selection does not fit its arrays", true, st);
        flags[static_cast<std::size_t>(p + comp - 2)] = yes;
      }
    }
    p += n;
  }
}

void SSLTC(char yes, char no, std::span<const std::int32_t> counts,
           std::span<const std::int32_t> list, std::span<const std::int32_t> varncp, int nflag,
           int nvar, std::string& flags, int start, std::string& st) {
  SSLTC2(0, yes, no, counts, list, varncp, nflag, nvar, flags, start, st);
  if (ZkIsErr(st)) PERET("SSLTC");
}

// Goes the way opposite to SSLTC2: for letter y, sizes 3, 2, 4 and flags yyynnynny it writes list
// entries 1, 4 and finds counts 3, 0, 2. The counts are not returned but checked against expect,
// which must be filled beforehand.
void SSCTL(char letter, const std::string& flags, int start, int nvar,
           std::span<const std::int32_t> varncp, int offset, std::span<const std::int32_t> expect,
           int cap, std::string_view capName, int base, std::span<std::int32_t> list, int& nlist,
           std::string& st) {
  nlist = 0;
  std::int64_t p = start;
  for (int r = 1; r <= nvar; ++r) {
    const std::int32_t n = At(varncp, r);
    if (n > 0 && (p < 1 || p + n - 1 > static_cast<std::int64_t>(flags.size())))
      return ZkStopWith("SSCTL", "E-Flags do not cover the variables", true, st);
    std::int32_t count = 0;
    bool mixed = false;
    if (n >= 2)
      for (std::int64_t q = p + 1; q < p + n; ++q)
        if (flags[static_cast<std::size_t>(q - 1)] != flags[static_cast<std::size_t>(p - 1)]) mixed = true;
    // Equal flags throughout mean whole or absent, and neither writes to the list.
    if (!mixed) {
      if (n > 0 && flags[static_cast<std::size_t>(p - 1)] == letter) count = n;
    } else {
      for (std::int32_t j = 1; j <= n; ++j) {
        if (flags[static_cast<std::size_t>(p + j - 2)] != letter) continue;
        // need is the 1-based slot after the base entries and those added here. It is tested
        // against both cap and the real list size before the write.
        std::int64_t need = std::int64_t{base} + nlist + 1;
        INCPAR(static_cast<int>(std::min<std::int64_t>(need, INT_MAX)),
               std::min(cap, static_cast<int>(std::min<std::size_t>(list.size(), INT_MAX))),
               capName, st);
        if (ZkPassed("SSCTL", st)) return;
        ++nlist;
        list[static_cast<std::size_t>(need - 1)] = j;
        ++count;
      }
    }
    // Stops at the first variable that differs; entries written up to then stay in list.
    if (count != At(expect, std::int64_t{offset} + r)) {
      return ZkStopWith("SSCTL", "E-Count mismatch", true, st);
    }
    p += n;
  }
}

// ptr counts the list entries already used. A full set (m equal to n) fills the first n places
// without moving ptr; a partial one uses the next m entries and moves ptr past them, even where an
// entry falls outside array and is skipped.
void VLSET(int n, int m, std::int32_t value, std::span<const std::int32_t> list, int& ptr,
           std::span<std::int32_t> array) {
  if (m == n && n > 0) {
    for (int i = 0; i < n && i < static_cast<int>(array.size()); ++i) array[static_cast<std::size_t>(i)] = value;
  } else if (m < n) {
    for (int i = 1; i <= m; ++i) {
      std::int32_t e = At(list, std::int64_t{ptr} + i);
      if (e >= 1 && e <= static_cast<std::int32_t>(array.size())) array[static_cast<std::size_t>(e - 1)] = value;
    }
    ptr += m;
  }
}

// Gives one keep value for each class component, in order: 1 if chosen, else 0. For a variable of
// size 4 with class 1, 3, 4 and choice 3, work goes from 0 0 0 0 to -1 0 -1 -1 and then -1 0 1 -1,
// so keep receives 0, 1, 0, nkeep grows by 3 and nones by 1.
void SBSET(int nvar, std::span<const std::int32_t> varncp, std::span<const std::int32_t> classPtr,
           int /*classNl*/, std::span<const std::int32_t> classList,
           std::span<const std::int32_t> choicePtr, int /*choiceNl*/,
           std::span<const std::int32_t> choiceList, std::span<std::int32_t> keep, int& nkeep,
           int& nones, std::span<std::int32_t> work, std::string& st) {
  nkeep = 0;
  nones = 0;
  int p1 = 0, p2 = 0;
  const int maxw = static_cast<int>(std::min<std::size_t>(work.size(), INT_MAX));
  const int maxout = static_cast<int>(std::min<std::size_t>(keep.size(), INT_MAX));
  for (int j = 1; j <= nvar; ++j) {
    const std::int32_t cc = At(classPtr, j);
    // p2 does not move here, so a variable outside the class must have no entries in the choice
    // list either.
    if (cc == 0) continue;
    const std::int32_t n = At(varncp, j);
    TSTLEI(n, maxw, "E 3 110", st);
    if (ZkFailed("SBSET", st)) return;
    // The order matters, since each call overwrites the one before: clear, mark the class, mark
    // the choice. A choice outside the class would also be marked 1 and counted.
    VLSET(n, n, 0, classList, p1, work);
    VLSET(n, cc, -1, classList, p1, work);
    VLSET(n, At(choicePtr, j), 1, choiceList, p2, work);
    for (int k = 1; k <= n; ++k) {
      std::int32_t w = work[static_cast<std::size_t>(k - 1)];
      if (w == 0) continue;
      ++nkeep;
      TSTLEI(nkeep, maxout, "E 3 120", st);
      if (ZkFailed("SBSET", st)) return;
      keep[static_cast<std::size_t>(nkeep - 1)] = w == 1 ? 1 : 0;
      if (w == 1) ++nones;
    }
  }
}

// Each copy stops at the shorter array, while dstNl takes srcNl unchanged, so dstList needs room
// for srcNl entries.
void EQPTR(int nvar, std::span<const std::int32_t> srcPtr, int srcNl,
           std::span<const std::int32_t> srcList, std::span<std::int32_t> dstPtr, int& dstNl,
           std::span<std::int32_t> dstList) {
  for (int i = 0; i < nvar && i < static_cast<int>(dstPtr.size()) && i < static_cast<int>(srcPtr.size()); ++i)
    dstPtr[static_cast<std::size_t>(i)] = srcPtr[static_cast<std::size_t>(i)];
  dstNl = srcNl;
  for (int i = 0; i < srcNl && i < static_cast<int>(dstList.size()) && i < static_cast<int>(srcList.size()); ++i)
    dstList[static_cast<std::size_t>(i)] = srcList[static_cast<std::size_t>(i)];
}

// Expands both selections to flags and looks for a component that is in second but not in first;
// an empty second is inside any first. inside is already 1 when a step fails, so st must be tested
// first.
void SUBPTR(int nvar, std::span<const std::int32_t> varncp, const ZkSelection& first,
            const ZkSelection& second, int& inside, std::string& st) {
  inside = 1;
  int total = 0;
  INTTOT(varncp, nvar, total, st);
  if (ZkPassed("SUBPTR", st)) return;
  std::string f1(static_cast<std::size_t>(total), 'n'), f2(static_cast<std::size_t>(total), 'n');
  SSLTC('y', 'n', first.ptr, first.list, varncp, total, nvar, f1, 1, st);
  if (ZkPassed("SUBPTR", st)) return;
  SSLTC('y', 'n', second.ptr, second.list, varncp, total, nvar, f2, 1, st);
  if (ZkPassed("SUBPTR", st)) return;
  for (std::size_t i = 0; i < f1.size(); ++i)
    if (f2[i] == 'y' && f1[i] != 'y') inside = 0;
}

// Reads tag records onward from the current position and leaves the unit just after the matching
// one. buffer must already have the length of prefix. A read error or a record that is too short
// ends the search with an error.
void POSVC(int unit, int ivar, int icomp, std::string_view prefix, std::string& buffer,
           std::string& st) {
  TSTEQI(static_cast<int>(prefix.size()), static_cast<int>(buffer.size()), "E 1 110", st);
  if (ZkFailed("POSVC ", st)) return;
  HaRecord rec;
  for (;;) {
    int rc = rec.Read(unit);
    std::int32_t v = 0, c = 0;
    if (rc == 0 && !(rec.Chars(prefix.size(), buffer) && rec.I32(v) && rec.I32(c))) rc = kRtErrBadRecord;
    if (rc != 0) {
      // The messages use a status of their own, so printing them cannot disturb the error set in
      // st below.
      std::string s;
      ZKTO1(" ?? while searching unit number %i", "", unit, s);
      ZKTO1(" unable to find variable number %i", "", ivar, s);
      ZKTO1(" component number %i", "", icomp, s);
      st = "E--TYPE: 6";
      PERETM("POSVC ", st);
      return;
    }
    TSTEQC(buffer, prefix, "E 2 120", st);
    if (ZkFailed("POSVC ", st)) return;
    if (v == ivar && c == icomp) return;
    // After a tag with component 0 nothing is skipped; the next record is read as a tag at once.
    if (c == 0) continue;
    SKARB(unit, 1, prefix, st);
    if (ZkPassed("POSVC ", st)) return;
  }
}

// Read types other than "ha" and "4b" leave desc and st untouched.
void GSBDES(int unit, std::string_view readType, int nsol, std::vector<std::string>& desc,
            std::string& st) {
  if (readType == "ha") {
    std::string ln;
    GETCVC(unit, "STDS", desc, 77, 1, nsol, 77, ln, st);
    ZkPassed("GSBDES", st);
    return;
  }
  if (readType != "4b") return;
  if (nsol > static_cast<int>(desc.size())) {
    INCPAR(nsol, static_cast<int>(desc.size()), "DIM", st);
    ZkPassed("GSBDES", st);
    return;
  }
  auto fail = [&](int rc) {
    SolReadFail(unit, rc, st);
    PERETM("GSBDES", st);
  };
  // Form 1 expects 4 characters before the 77 of the description, form 2 the 77 alone. If a record
  // is too short for form 1, everything is read again in form 2, where a short record is an error,
  // so there are at most two passes.
  for (int form = 1;; form = 2) {
    POSFIL(unit, "STLS", st);
    if (ZkPassed("GSBDES", st)) return;
    HaRecord rec;
    std::string name;
    std::int32_t n = 0;
    int rc = rec.Read(unit);
    if (rc == 0 && !(rec.Chars(4, name) && rec.I32(n))) rc = kRtErrBadRecord;
    if (rc != 0) return fail(rc);
    TSTEQI(n, nsol, "E 4  301", st);
    if (ZkFailed("GSBDES", st)) return;
    rc = rec.Read(unit);
    if (rc == 0 && !(rec.Chars(4, name) && rec.I32(n))) rc = kRtErrBadRecord;
    if (rc != 0) return fail(rc);
    bool restart = false;
    for (int j = 1; j <= nsol; ++j) {
      std::int32_t a = 0, b = 0;
      rc = rec.Read(unit);
      if (rc == 0 && !(rec.Chars(4, name) && rec.I32(a) && rec.I32(b))) rc = kRtErrBadRecord;
      if (rc != 0) return fail(rc);
      // The tags must carry 0 and then 1 to nsol in order. Each test runs only if the one before
      // passed, which keeps the first error.
      TSTEQC(name, kSolPrefix, "E 4  303", st);
      if (!ZkIsErr(st)) TSTEQI(a, 0, "E 4  303", st);
      if (!ZkIsErr(st)) TSTEQI(b, j, "E 4  303", st);
      if (ZkFailed("GSBDES", st)) return;
      std::string& d = desc[static_cast<std::size_t>(j - 1)];
      rc = rec.Read(unit);
      if (rc != 0) return fail(rc);
      bool ok = form == 1 ? rec.Chars(4, name) && rec.Chars(77, d) : rec.Chars(77, d);
      if (!ok) {
        if (form == 1) {
          restart = true;
          break;
        }
        return fail(kRtErrBadRecord);
      }
      SKARB(unit, 3, kSolPrefix, st);
      if (ZkPassed("GSBDES", st)) return;
    }
    if (!restart) return;
    ZKREW(unit, st);
    if (ZkPassed("GSBDES", st)) return;
  }
}

// Percentage change from oldv to newv: 50 to 60 gives 10 / 0.5 = 20. From zero, any nonzero newv
// gives 1.0E10, even a negative one. The same value stands in for ratios of 1.0E30 or more on a
// small oldv, which could overflow a float; testing for oldv below 1 first keeps the product with
// 1.0E30 in range.
void ZKPCFLV(float oldv, float newv, float& pch) {
  if (oldv == 0.0f) {
    pch = newv != 0.0f ? 1.0E10f : 0.0f;
  } else if (std::fabs(oldv) < 1.0f && std::fabs(newv) >= std::fabs(oldv) * 1.0E30f) {
    pch = 1.0E10f;
  } else {
    pch = (newv - oldv) / (oldv / 100.0f);
  }
}

}  // namespace kx
