/*
 * Writes the set, element, variable, pointer and subset tables of a solution to an open unit,
 * either as header-array headers ("ha") or as name records followed by blocks ("4b"). Each public
 * routine builds a Writer, calls Start first to fix the layout, then sends its arrays in a set
 * order and stops at the first failure, which the caller finds in st. Routines that take
 * post-simulation marks can leave out the sets marked "y"; the remaining sets are then renumbered
 * from 1 and positions are recomputed to match the shortened arrays.
 */
#include "subs/solwrite.h"

#include <algorithm>
#include <climits>

#include "subs/compsel.h"
#include "subs/harrec.h"
#include "subs/hartyp.h"
#include "subs/solhead.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zktog.h"

namespace kx {

namespace {

// A missing or empty entry reads as a blank, so short mark lists need no bounds test by the
// callers. A blank is neither 'y', 'n' nor 'k': the post-simulation checks refuse it, and as an
// element mark it means no known names.
char SolwriteMark(const std::vector<std::string>& m, int i) {
  return i < static_cast<int>(m.size()) && !m[static_cast<std::size_t>(i)].empty()
             ? m[static_cast<std::size_t>(i)][0]
             : ' ';
}

// Texts cut or padded to len, at least one entry (the block writers need a place).
std::vector<std::string> Fixed(const std::vector<std::string>& a, int n, int len) {
  // Entries beyond the end of a stay blank: n = 3 with two texts gives two padded texts and one
  // blank one. With n = 0 there is still one entry, but the caller passes n itself as the count to
  // write.
  std::vector<std::string> r(static_cast<std::size_t>(std::max(n, 1)), std::string(static_cast<std::size_t>(len), ' '));
  for (int i = 0; i < n && i < static_cast<int>(a.size()); ++i)
    r[static_cast<std::size_t>(i)] = ZkPad(a[static_cast<std::size_t>(i)], static_cast<std::size_t>(len));
  return r;
}
// Numeric counterpart of Fixed: missing values become 0, and n = 0 still yields one element to
// point at.
std::vector<std::int32_t> Ints(std::span<const std::int32_t> a, int n) {
  std::vector<std::int32_t> r(static_cast<std::size_t>(std::max(n, 1)), 0);
  for (int i = 0; i < n && i < static_cast<int>(a.size()); ++i) r[static_cast<std::size_t>(i)] = a[static_cast<std::size_t>(i)];
  return r;
}

// Cuts the long name to 70 characters without padding a shorter one.
std::string Long70(std::string_view s) { return std::string(s.substr(0, std::min<std::size_t>(70, s.size()))); }

// Carries the settings shared by the output helpers. st refers to the caller's status, so an error
// raised in a helper is visible outside without copying. The helpers return false once a call has
// failed, and the caller must then stop writing. Initialisation is positional, so the order of the
// fields matters.
struct Writer {
  const char* me;
  int unit;
  bool fourB;
  int mmrli = 0, mmrlch = 0;
  std::string& st;

  // Write type and record limits; false after a refusal.
  bool Start(std::string_view wt) {
    // The record limits are used only by the block writers, so they are fetched for "4b" alone.
    // The second is asked for only if the first succeeded, which keeps the first error in st.
    if (wt == "4b") {
      fourB = true;
      ZKBNF1("mmrli", mmrli, st);
      if (!ZkIsErr(st)) ZKBNF1("mmrlch", mmrlch, st);
      return !ZkPassed(me, st);
    }
    if (wt == "ha") {
      fourB = false;
      return true;
    }
    ZkStopWith(me, "E-Unexpected WriteType:" + std::string(wt), true, st);
    return false;
  }
  // Writes a record holding just the four characters of h; in "4b" it announces the blocks that
  // follow.
  bool Name(std::string_view h) {
    HaOutRecord rec;
    rec.Chars(h, 4);
    if (rec.Write(unit, st)) return true;
    PERETM(me, st);
    return false;
  }
  // A text header: "ha" PUTCV, "4b" a name record and character blocks.
  bool Texts(std::string_view haName, std::string_view group, const std::vector<std::string>& a,
             int n, int len, std::string_view longName) {
    std::vector<std::string> f = Fixed(a, n, len);
    if (fourB) {
      // An empty group writes no name record, which lets a caller put several blocks under one
      // name it has already written. haName and longName play no part in this layout.
      if (!group.empty() && !Name(group)) return false;
      WR1C1B(unit, f, len, 1, n, mmrlch, kSolPrefix, st);
    } else {
      PUTCV(unit, haName, f, len, 1, n, len, Long70(longName), st);
    }
    return !ZkPassed(me, st);
  }
  // Ignores fourB, for arrays that are stored as header-array headers in both layouts.
  bool HaTexts(std::string_view name, const std::vector<std::string>& a, int n, int len,
               std::string_view longName) {
    std::vector<std::string> f = Fixed(a, n, len);
    PUTCV(unit, name, f, len, 1, n, len, Long70(longName), st);
    return !ZkPassed(me, st);
  }
  // Follows the same naming rule as Texts, with integer blocks limited by mmrli instead of mmrlch.
  bool IntsOut(std::string_view haName, std::string_view group, std::span<const std::int32_t> a,
               int n, std::string_view longName) {
    std::vector<std::int32_t> f = Ints(a, n);
    if (fourB) {
      if (!group.empty() && !Name(group)) return false;
      WR1I1B(unit, f, 1, n, mmrli, kSolPrefix, st);
    } else {
      PUTIV(unit, haName, f, 1, n, 1, Long70(longName), st);
    }
    return !ZkPassed(me, st);
  }
  bool HaInts(std::string_view name, std::span<const std::int32_t> a, int n,
              std::string_view longName) {
    std::vector<std::int32_t> f = Ints(a, n);
    PUTIV(unit, name, f, 1, n, 1, Long70(longName), st);
    return !ZkPassed(me, st);
  }
};

// The post-simulation marks of the sets: active is true when the filter is on
// and at least one set is left out; ordinary counts the sets marked "n".
bool SetMarks(const char* me, bool know, bool ignore, int numst,
              const std::vector<std::string>& marks, bool& active, int& ordinary,
              std::string& st) {
  // These defaults hold when the filter is off: nothing is left out and the marks are not even
  // looked at, so they may then be empty.
  active = false;
  ordinary = numst;
  if (!(know && ignore)) return true;
  if (static_cast<int>(marks.size()) < numst) {
    ZkStopWith(me, "E-DimSTPostsim error", true, st);
    return false;
  }
  ordinary = 0;
  bool any = false;
  // Marks n, y, n give ordinary = 2 and active = true; n, n, n leaves active false, so callers
  // take the plain path with the arrays unchanged.
  for (int i = 0; i < numst; ++i) {
    char c = SolwriteMark(marks, i);
    if (c == 'n') ++ordinary;
    else if (c == 'y') any = true;
    else {
      ZkStopWith(me, "E-Unexpected STPostsim value:" + std::string(1, c), true, st);
      return false;
    }
  }
  active = any;
  if (!any) ordinary = numst;
  return true;
}

}  // namespace

void WRSTS(int unit, std::string_view writeType, int numst, const std::vector<std::string>& names,
           std::span<const std::int32_t> sizes, const std::vector<std::string>& labels,
           bool knowPostsim, bool ignorePostsim, const std::vector<std::string>& stPostsim,
           std::string& st) {
  Writer w{"WRSTS", unit, false, 0, 0, st};
  if (!w.Start(writeType)) return;
  bool active = false;
  int nord = 0;
  if (!SetMarks(w.me, knowPostsim, ignorePostsim, numst, stPostsim, active, nord, st)) return;
  std::vector<std::string> n2, l2;
  std::vector<std::int32_t> s2;
  // The pointers start at the full input and move to the filtered copies only if sets are left
  // out. The copies are declared outside that branch because they must outlive it until the writes
  // below.
  const std::vector<std::string>* pn = &names;
  const std::vector<std::string>* pl = &labels;
  std::span<const std::int32_t> ps = sizes;
  int n = numst;
  if (active) {
    for (int i = 0; i < numst; ++i) {
      // With marks n, y, n and sizes 3, 5, 2, the second set is dropped from all three arrays
      // together, leaving n = 2 and sizes 3, 2. Names, labels and sizes must stay parallel.
      if (SolwriteMark(stPostsim, i) != 'n') continue;
      n2.push_back(ZkPad(names[static_cast<std::size_t>(i)], 12));
      l2.push_back(ZkPad(labels[static_cast<std::size_t>(i)], 80));
      s2.push_back(sizes[static_cast<std::size_t>(i)]);
    }
    if (static_cast<int>(n2.size()) != nord) return ZkStopWith(w.me, "E-NumOrdSets problem", true, st);
    pn = &n2;
    pl = &l2;
    ps = s2;
    n = nord;
  }
  // Names, sizes and labels go out in this order, and a failure prevents the later ones. The
  // result of the last call can be ignored because st already holds it.
  if (!w.Texts("STNM", "STNM", *pn, n, 12, kLnSTNM)) return;
  if (!w.IntsOut("SSZ ", "STSZ", ps, n, kLnSSZ)) return;
  w.Texts("STLB", "STLB", *pl, n, 80, kLnSTLB);
}

void WRSTEL(int unit, std::string_view writeType, int numst, std::span<const std::int32_t> sizes,
            const std::vector<std::string>& stelst, const std::vector<std::string>& stel,
            bool knowPostsim, bool ignorePostsim, const std::vector<std::string>& stPostsim,
            bool writeElad, std::span<const std::int32_t> elad, std::string& st) {
  Writer w{"WRSTEL", unit, false, 0, 0, st};
  if (!w.Start(writeType)) return;
  bool active = false;
  int nord = 0;
  if (!SetMarks(w.me, knowPostsim, ignorePostsim, numst, stPostsim, active, nord, st)) return;
  // Known-element marks.
  if (active) {
    // The element marks are filtered by the same test as the set names in WRSTS, so entry k of
    // both outputs describes the same remaining set.
    std::vector<std::string> m;
    for (int i = 0; i < numst; ++i)
      if (SolwriteMark(stPostsim, i) == 'n') m.push_back(std::string(1, SolwriteMark(stelst, i)));
    if (static_cast<int>(m.size()) != nord) return ZkStopWith(w.me, "E-NumOrdSets problem", true, st);
    if (!w.Texts("ELST", "ELST", m, nord, 1, kLnELST)) return;
  } else {
    if (!w.Texts("ELST", "ELST", stelst, numst, 1, kLnELST)) return;
  }
  // Element pass: the names to write, and in "4b" one group per known set.
  std::int64_t start = 1, count = 0;
  for (int i = 0; i < numst; ++i) {
    const std::int32_t sz = sizes[static_cast<std::size_t>(i)];
    // A set without known names, or with a negative size, takes no room in stel, so start does not
    // move for it. With known sets of sizes 3 and 2 around such a set, their names are entries 1-3
    // and 4-5.
    if (sz < 0 || SolwriteMark(stelst, i) != 'k') continue;
    // count is the length of the STEL header written later, so names of left-out sets are not
    // included. It is 64-bit so that the sum can be tested against INT_MAX before narrowing.
    if (!(active && SolwriteMark(stPostsim, i) == 'y')) count += sz;
    if (!w.fourB) continue;
    std::string g;
    // The group name is built from the 1-based set number; a number that cannot be expressed as a
    // group name ends the call.
    if (!SolElementGroup(i + 1, g)) {
      std::string s;
      ZKTO1("Unable to write header Eddd for set %i", "", i + 1, s);
      return ZkStopWith(w.me, "E - too many sets ", true, st);
    }
    // Tested before the name record is written, so a group is not begun when its names would run
    // past the end of stel.
    if (start - 1 + sz > static_cast<std::int64_t>(stel.size()))
      return ZkStopWith(w.me, "E-Element names beyond STEL", true, st);
    if (!w.Name(g)) return;
    // A set of size 0 still gets its group, with a count of 0; the single blank entry only gives
    // the writer an element to point at.
    std::vector<std::string> part(static_cast<std::size_t>(std::max(sz, 1)), std::string(12, ' '));
    for (std::int32_t k = 0; k < sz; ++k)
      part[static_cast<std::size_t>(k)] = ZkPad(stel[static_cast<std::size_t>(start - 1 + k)], 12);
    WR1C1B(unit, part, 12, 1, sz, w.mmrlch, kSolPrefix, st);
    if (ZkPassed(w.me, st)) return;
    start += sz;
  }
  if (count > INT_MAX) return ZkStopWith(w.me, "E-NumEltToWrite2 problem", true, st);
  const int ncount = static_cast<int>(count);
  // STEL always as a header-array header.
  if (!active) {
    // Without left-out sets the first ncount entries of stel are written as they stand, which
    // relies on the names of the known sets being packed there in set order.
    if (ncount > static_cast<int>(stel.size()))
      return ZkStopWith(w.me, "E-Element names beyond STEL", true, st);
    if (!w.HaTexts("STEL", stel, ncount, 12, kLnSTEL)) return;
  } else {
    std::vector<std::string> loc;
    for (int i = 0; i < numst; ++i) {
      if (SolwriteMark(stelst, i) != 'k' || SolwriteMark(stPostsim, i) != 'n') continue;
      const std::int32_t sz = sizes[static_cast<std::size_t>(i)];
      if (sz < 0) return ZkStopWith(w.me, "E-STSZ should not be negative here", true, st);
      // Names are located through elad, so it is needed whenever sets are left out, even if
      // writeElad is false. With elad 1, 4, 9, sizes 3, 5, 2 and marks n, y, n, entries 1-3 and
      // 9-10 are gathered.
      const std::int64_t at = elad[static_cast<std::size_t>(i)];
      if (at < 1 || at - 1 + sz > static_cast<std::int64_t>(stel.size()))
        return ZkStopWith(w.me, "E-Element names beyond STEL", true, st);
      for (std::int32_t k = 0; k < sz; ++k) loc.push_back(stel[static_cast<std::size_t>(at - 1 + k)]);
    }
    // Both passes must agree on the number of names, otherwise the header length would not match
    // its contents.
    if (static_cast<int>(loc.size()) != ncount) return ZkStopWith(w.me, "E-NumEltToWrite2 problem", true, st);
    if (!w.HaTexts("STEL", loc, ncount, 12, kLnSTEL)) return;
  }
  if (!writeElad) return;
  if (active) {
    // Positions agree with the STEL just written: only known sets take names.
    std::vector<std::int32_t> loc;
    // Positions are 1-based and run through the shortened list: remaining known sets of sizes 3
    // and 2 get 1 and 4, whatever their old positions were.
    std::int64_t pos = 1;
    for (int i = 0; i < numst; ++i) {
      if (SolwriteMark(stPostsim, i) != 'n') continue;
      const std::int32_t sz = sizes[static_cast<std::size_t>(i)];
      if (SolwriteMark(stelst, i) == 'k' && sz >= 0) {
        loc.push_back(static_cast<std::int32_t>(pos));
        pos += sz;
      } else {
        // 0 cannot be a real position, so it stands for a set with no names while keeping one
        // entry per remaining set.
        loc.push_back(0);
      }
    }
    if (static_cast<int>(loc.size()) != nord) return ZkStopWith(w.me, "E-NumOrdSets3 problem", true, st);
    w.HaInts("ELAD", loc, nord, kLnELAD);
  } else {
    w.HaInts("ELAD", elad, numst, kLnELAD);
  }
}

void WRVARS(int unit, std::string_view writeType, char whichVar, int nvar,
            const std::vector<std::string>& names, std::span<const std::int32_t> ncp,
            std::string& st) {
  Writer w{"WRVARS", unit, false, 0, 0, st};
  if (!w.Start(writeType)) return;
  if (w.fourB) {
    // A single name record covers both blocks, hence the empty group names; readers must take the
    // names first and the counts second. whichVar is not examined in this layout, since it only
    // affects the long name.
    if (!w.Name("VARS")) return;
    if (!w.Texts("VARS", "", names, nvar, 15, "")) return;
    w.IntsOut("VNCP", "", ncp, nvar, "");
    return;
  }
  std::string suffix;
  if (!SolVarSuffix(whichVar, suffix))
    return ZkStopWith(w.me, "E-Unexpected WhichVar:" + std::string(1, whichVar), true, st);
  if (!w.Texts("VARS", "", names, nvar, 15, "Names of the variables " + suffix)) return;
  w.IntsOut("VNCP", "", ncp, nvar, kLnVNCP);
}

void WRPTR(int unit, std::string_view header, std::string_view writeType,
           std::string_view description, int n, std::span<const std::int32_t> ptrs, int nlist,
           std::span<const std::int32_t> list, std::string& st) {
  Writer w{"WRPTR", unit, false, 0, 0, st};
  if (!w.Start(writeType)) return;
  // These checks require nlist to fit in list, at least one pointer, and n to fit in ptrs. An
  // empty list is accepted. Capping the vector size at INT_MAX keeps the conversion to int in
  // range.
  TSTLEI(nlist, static_cast<int>(std::min<std::size_t>(list.size(), INT_MAX)), "E 1 110", st);
  if (ZkFailed(w.me, st)) return;
  TSTLEI(1, n, "E 1 120", st);
  if (ZkFailed(w.me, st)) return;
  TSTLEI(n, static_cast<int>(std::min<std::size_t>(ptrs.size(), INT_MAX)), "E 1 130", st);
  if (ZkFailed(w.me, st)) return;
  // Padding to four characters guarantees that position 3 exists when the list header is derived
  // from it below.
  std::string h = ZkPad(header, 4);
  if (w.fourB) {
    if (!w.Name(h)) return;
    if (!w.IntsOut(h, "", ptrs, n, "")) return;
    w.IntsOut(h, "", list, nlist, "");
    return;
  }
  if (!w.HaInts(h, ptrs, n, description)) return;
  std::string lh = h;
  // The list header is the pointer header with its fourth character replaced: "ABCP" gives "ABCL".
  // A header already ending in L is refused, because the two arrays would then share one name.
  lh[3] = 'L';
  if (lh == h) return ZkStopWith(w.me, "E-Headers must not agree", true, st);
  w.HaInts(lh, list, nlist, "LIST for " + std::string(description));
}

void WRVCAL(int unit, std::string_view writeType, char whichVar, int nvar,
            std::span<const std::int32_t> vcnind, std::span<const std::int32_t> vcstn,
            const std::vector<std::string>& vclb, std::string& st) {
  Writer w{"WRVCAL", unit, false, 0, 0, st};
  if (!w.Start(writeType)) return;
  std::string suffix;
  // The suffix only goes into long names, so an unknown whichVar is refused for "ha" and ignored
  // for "4b".
  if (!w.fourB && !SolVarSuffix(whichVar, suffix))
    return ZkStopWith(w.me, "E-Unexpected WhichVar:" + std::string(1, whichVar), true, st);
  int total = 0;
  // vcstn holds the arguments of all variables end to end, so its used length is the sum of the
  // counts: counts 2, 0, 1 mean 3 entries. That sum must fit in vcstn before anything is written.
  INTTOT(vcnind, nvar, total, st);
  if (ZkPassed(w.me, st)) return;
  TSTLEI(total, static_cast<int>(std::min<std::size_t>(vcstn.size(), INT_MAX)), "E 1 110", st);
  if (ZkFailed(w.me, st)) return;
  if (!w.IntsOut("VCNA", "VCNA", vcnind, nvar, "VCNIND - number of arguments for variables " + suffix)) return;
  if (!w.IntsOut("VCAR", "VCAR", vcstn, total, "VCSTN - arguments for variables " + suffix)) return;
  w.Texts("VCLB", "VCLB", vclb, nvar, 80, "VCLB - labelling information for variables " + suffix);
}

// Maps old set numbers to new ones: marks n, y, n give 1, 0, 2. New numbers start at 1, so 0 can
// safely mean "left out". The vector is only ever enlarged, and entries past numst are not
// touched.
void TGORDS(int numst, const std::vector<std::string>& stPostsim,
            std::vector<std::int32_t>& newNumbers, std::string& st) {
  if (static_cast<int>(newNumbers.size()) < numst) newNumbers.resize(static_cast<std::size_t>(numst));
  std::int32_t k = 0;
  for (int i = 0; i < numst; ++i) {
    char c = SolwriteMark(stPostsim, i);
    if (c == 'y') newNumbers[static_cast<std::size_t>(i)] = 0;
    else if (c == 'n') newNumbers[static_cast<std::size_t>(i)] = ++k;
    else return ZkStopWith("TGORDS", "E-Unexpected STPOSTSIM: " + std::string(1, c), true, st);
  }
}

void WRSSMP(int unit, std::string_view writeType, int numss, std::span<const std::int32_t> ssltsn,
            std::span<const std::int32_t> ssbgsn, std::span<const std::int32_t> ssios,
            std::span<const std::int32_t> ssmpst, int numst, const std::vector<std::string>& sttp,
            std::span<const std::int32_t> sizes, int nssmp, std::span<const std::int32_t> ssmp,
            bool knowPostsim, bool ignorePostsim, const std::vector<std::string>& stPostsim,
            const std::vector<std::string>& ssPostsim, std::string& st) {
  Writer w{"WRSSMP", unit, false, 0, 0, st};
  if (!w.Start(writeType)) return;
  bool setsOut = false, subsOut = false;
  int nord = numst;
  if (!SetMarks(w.me, knowPostsim, ignorePostsim, numst, stPostsim, setsOut, nord, st)) return;
  // The subset marks are checked in full before the first header is written, so a bad mark leaves
  // no partial output. Any 'y' here forces the rebuild below even when all sets remain.
  if (knowPostsim && ignorePostsim) {
    for (int j = 0; j < numss; ++j) {
      char c = SolwriteMark(ssPostsim, j);
      if (c == 'y') subsOut = true;
      else if (c != 'n')
        return ZkStopWith(w.me, "E-Unexpected SSPostsim value:" + std::string(1, c), true, st);
    }
  }
  if (setsOut) {
    std::vector<std::string> t;
    for (int i = 0; i < numst; ++i)
      if (SolwriteMark(stPostsim, i) == 'n') t.push_back(std::string(1, SolwriteMark(sttp, i)));
    if (!w.Texts("STTP", "STTP", t, nord, 1, kLnSTTP)) return;
  } else {
    if (!w.Texts("STTP", "STTP", sttp, numst, 1, kLnSTTP)) return;
  }
  // With nothing left out, set numbers and mapping positions are still valid, so the arrays are
  // written unchanged.
  if (!setsOut && !subsOut) {
    if (w.fourB) {
      if (!w.Name("SSI1")) return;
      // The four arrays share one name record and are told apart only by their order, which must
      // match the filtered branch below. The mapping then gets a name record of its own.
      for (auto a : {ssltsn, ssbgsn, ssios, ssmpst})
        if (!w.IntsOut("", "", a, numss, "")) return;
      w.IntsOut("", "SSMP", ssmp, nssmp, "");
      return;
    }
    if (!w.IntsOut("SSLS", "", ssltsn, numss, kLnSSLS)) return;
    if (!w.IntsOut("SSBS", "", ssbgsn, numss, kLnSSBS)) return;
    if (!w.IntsOut("SSIO", "", ssios, numss, kLnSSIO)) return;
    if (!w.IntsOut("SSMS", "", ssmpst, numss, kLnSSMS)) return;
    w.IntsOut("SSMP", "", ssmp, nssmp, kLnSSMP);
    return;
  }
  std::vector<std::int32_t> newNo(static_cast<std::size_t>(std::max(numst, 1)), 0);
  if (setsOut) {
    TGORDS(numst, stPostsim, newNo, st);
    if (ZkPassed(w.me, st)) return;
  } else {
    // Only subsets are left out here, so each set keeps its number and the loop below can use
    // newNo in both cases.
    for (int i = 0; i < numst; ++i) newNo[static_cast<std::size_t>(i)] = i + 1;
  }
  // Five arrays are rebuilt for the remaining subsets. With set marks n, y, n, a subset entry "3
  // in 1" becomes "2 in 1", while "2 in 1" disappears along with set 2.
  std::vector<std::int32_t> small, big, off, start, map;
  for (int j = 0; j < numss; ++j) {
    if (SolwriteMark(ssPostsim, j) != 'n') continue;
    const std::int32_t s = ssltsn[static_cast<std::size_t>(j)], b = ssbgsn[static_cast<std::size_t>(j)];
    // Both numbers index newNo, and s also indexes sizes, so they must be within 1 to numst first.
    if (s < 1 || s > numst || b < 1 || b > numst)
      return ZkStopWith(w.me, "E-Subset set number out of range", true, st);
    const std::int32_t ns = newNo[static_cast<std::size_t>(s - 1)], nb = newNo[static_cast<std::size_t>(b - 1)];
    // A subset of a set that is left out cannot be described: it goes too.
    if (ns == 0 || nb == 0) continue;
    // A mapping has one entry per element of the smaller set, so the size of that set gives its
    // length. The range test uses 64-bit sums and must hold for both nssmp and the actual vector.
    const std::int32_t len = sizes[static_cast<std::size_t>(s - 1)];
    const std::int64_t at = ssmpst[static_cast<std::size_t>(j)];
    if (len < 0 || at < 1 || at - 1 + len > nssmp ||
        at - 1 + len > static_cast<std::int64_t>(ssmp.size()))
      return ZkStopWith(w.me, "E-Subset mapping outside SSMP", true, st);
    small.push_back(ns);
    big.push_back(nb);
    off.push_back(ssios[static_cast<std::size_t>(j)]);
    // The start is taken before the entries are appended and is 1-based: mappings of lengths 3 and
    // 2 start at 1 and 4. The values copied are positions within the sets, so they need no
    // renumbering.
    start.push_back(static_cast<std::int32_t>(map.size() + 1));
    for (std::int32_t k = 0; k < len; ++k) map.push_back(ssmp[static_cast<std::size_t>(at - 1 + k)]);
  }
  // nk and nm may both be 0 when no subset remains; the headers are still written, with a count of
  // 0.
  const int nk = static_cast<int>(small.size()), nm = static_cast<int>(map.size());
  if (w.fourB) {
    if (!w.Name("SSI1")) return;
    for (auto* a : {&small, &big, &off, &start})
      if (!w.IntsOut("", "", *a, nk, "")) return;
    w.IntsOut("", "SSMP", map, nm, "");
    return;
  }
  if (!w.IntsOut("SSLS", "", small, nk, kLnSSLS)) return;
  if (!w.IntsOut("SSBS", "", big, nk, kLnSSBS)) return;
  if (!w.IntsOut("SSIO", "", off, nk, kLnSSIO)) return;
  if (!w.IntsOut("SSMS", "", start, nk, kLnSSMS)) return;
  w.IntsOut("SSMP", "", map, nm, kLnSSMP);
}

}  // namespace kx
