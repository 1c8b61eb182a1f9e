/*
 * Reads the headers of a solution file, in either the "ha" or the "4b" layout, into arrays the
 * caller supplies. A reader settles the layout, finds its header, reads, and then checks the
 * counts against each other; failures travel in st, and a true result from ZkPassed or ZkFailed
 * ends the call. The unit's file position is shared state: in "4b" several arrays lie in
 * successive records after one header, so the order of reads matters there. RDNEQSL and AVSL
 * supply the counts and flags by which callers size their arrays, and RDTSL4 chains the model,
 * description, variable and selection readers into one pass.
 */
#include "subs/solread.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "subs/harcre.h"
#include "subs/harin.h"
#include "subs/harrec.h"
#include "subs/hartyp.h"
#include "subs/runtime.h"
#include "subs/solhead.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {

namespace {

// String length handed to GETCVN in ReadStrings on the path where the header was not found.
constexpr int kAnyLen = 512;

// Clamps a container size to int for the capacity arguments and messages, so that a size beyond
// INT_MAX becomes INT_MAX instead of wrapping to a negative number.
int SolreadCap(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

// The layout to read with: the caller's or the file's (XXWT).
bool Layout(std::string_view name, int unit, bool known, std::string_view given, std::string& lay,
            std::string& st) {
  // A given layout is copied without a check. RMODEL does nothing for a value other than the two
  // it knows; the other callers pass the result to BadLayout.
  if (known) {
    lay = std::string(given);
    return true;
  }
  // Two blanks are a value that BadLayout refuses, so a layout left unset does not pass for a real
  // one.
  lay = "  ";
  ZKFLWT("rd", unit, lay, st);
  return !ZkPassed(name, st);
}

// A "1C" header whose strings must be len long: refused with bad (and the banner)
// otherwise. Returns the number of strings in n.
bool ReadStrings(std::string_view name, int unit, std::string_view header, int len,
                 std::string_view bad, std::vector<std::string>& arr, int& n, std::string& st) {
  std::string type, ln;
  int d1 = 0, d2 = 0, found = 0;
  // The dimensions are asked for before the data: d1 is the number of strings and d2 their length,
  // so a wrong length is refused before arr is touched.
  FNDARR(unit, header, type, d1, d2, ln, found, st);
  if (ZkPassed(name, st)) return false;
  if (!found) {
    int l = 0;
    GETCVN(unit, header, arr, kAnyLen, 1, n, l, ln, st);  // reports the missing header
    // The result is not needed, since this path returns false whatever status GETCVN left.
    ZkPassed(name, st);
    return false;
  }
  if (d2 != len) {
    ZkStopWith(name, bad, true, st);
    return false;
  }
  // Here d2 equals len, so the read can name its exact shape, d1 strings of len characters.
  GETCVC(unit, header, arr, len, 1, d1, len, ln, st);
  if (ZkPassed(name, st)) return false;
  n = d1;
  return true;
}

// An integer vector header of one column.
bool ReadIntVector(std::string_view name, int unit, std::string_view header, std::string_view bad,
                   std::span<std::int32_t> arr, int& rows, std::string& st) {
  int cols = 0;
  std::string ln;
  // The row count comes back from the file, unlike the GETIMC reads, which state the count they
  // expect. The caller compares rows with its other counts where they must agree.
  GETIVN(unit, header, arr, 1, rows, cols, ln, st);
  if (ZkPassed(name, st)) return false;
  if (cols != 1) {
    ZkStopWith(name, bad, true, st);
    return false;
  }
  return true;
}

// A missing header is no failure: the result is true with found 0, and false means that st holds
// an error. Callers therefore test both, as in "!Has(...) || !f".
bool Has(std::string_view name, int unit, std::string_view header, int& found, std::string& st) {
  PS4BFS(unit, header, found, st);
  return !ZkPassed(name, st);
}

// Same contract as Has, but the callers go on to read records straight from the unit, so this is
// the call to use before a "4b" read.
bool Group(std::string_view name, int unit, std::string_view header, int& found, std::string& st) {
  PSFILS(unit, header, found, st);
  return !ZkPassed(name, st);
}

// True means refused, the opposite sense to the other helpers here. The layout is appended to
// prefix, so "xx" gives "E-Unexpected ReadType:xx".
bool BadLayout(std::string_view name, std::string_view prefix, std::string_view lay,
               std::string& st) {
  if (lay == "ha" || lay == "4b") return false;
  ZkStopWith(name, std::string(prefix) + std::string(lay), true, st);
  return true;
}

// Reads one of the layer's small records and reports a failure.
bool Record(std::string_view name, int unit, HaRecord& rec, std::string& st) {
  int rc = rec.Read(unit);
  if (rc == 0) return true;
  SolReadFail(unit, rc, st);
  PERETM(name, st);
  return false;
}
// For a record that was read but holds fewer bytes than its fields need. The result is false in
// all cases, so that a bool caller such as fits in RDNEQSL can return it directly.
bool ShortRecord(std::string_view name, int unit, std::string& st) {
  SolReadFail(unit, kRtErrBadRecord, st);
  PERETM(name, st);
  return false;
}

// Bytes of the file open on unit, or -1 when they cannot be told.
std::int64_t FileBytes(int unit) {
  bool connected = false;
  std::string full;
  // The size is looked up by the unit's full name. A unit without a file or a name gives -1, and
  // callers then skip their check against the file length.
  if (RtInquireUnit(unit, connected, full) != 0 || !connected || full.empty()) return -1;
  std::error_code ec;
  const auto n = std::filesystem::file_size(full, ec);
  return ec ? -1 : static_cast<std::int64_t>(n);
}

// A work array of n entries (at least one), or the memory report when it cannot
// be had: the counts come from the file.
template <class T>
bool SolreadTake(std::vector<T>& v, std::int64_t n, std::string_view name, std::string& st) {
  try {
    // A count too large for int is sent down the same path as a failed allocation, so both give
    // the one memory report.
    if (n > static_cast<std::int64_t>(INT_MAX)) throw std::bad_alloc();
    // Zero and negative counts still give one entry. Callers must use the count they read, not
    // v.size(), as the number of valid entries.
    v.assign(static_cast<std::size_t>(std::max<std::int64_t>(n, 1)), T{});
    return true;
  } catch (const std::bad_alloc&) {
    ZKAERR(1, st);
    PERETM(name, st);
    return false;
  }
}

}  // namespace

// ===== model, description, pointers ===============================================

void RMODEL(int unit, bool given, std::string_view readType, std::string& modnam, int& modver,
            std::string& modidt, std::string& st) {
  std::string lay;
  if (!Layout("RMODEL", unit, given, readType, lay, st)) return;
  // The lengths of the strings passed in set the field widths: 8 and 60 when they are empty,
  // otherwise their current sizes. In the "4b" layout these widths also decide where the version
  // number is looked for in the record, so a caller's string of the wrong length shifts the fields
  // after it.
  std::size_t ln = modnam.empty() ? 8 : modnam.size(), li = modidt.empty() ? 60 : modidt.size();
  if (lay == "4b") {
    POSFIL(unit, "MODL", st);
    if (ZkPassed("RMODEL", st)) return;
    HaRecord rec;
    if (!Record("RMODEL", unit, rec, st)) return;
    std::string name, n, id;
    std::int32_t v = 0;
    // The record is four leading characters, the name, the version as a 32-bit integer and the
    // identifier. They go into locals first, so a short record leaves the caller's three values
    // unchanged.
    if (!(rec.Chars(4, name) && rec.Chars(ln, n) && rec.I32(v) && rec.Chars(li, id)))
      return (void)ShortRecord("RMODEL", unit, st);
    modnam = n;
    modver = v;
    modidt = id;
  } else if (lay == "ha") {
    // In "ha" the header holds three strings of 60 characters: name, version as text, identifier.
    std::vector<std::string> w(3);
    std::string lname;
    GETCVC(unit, "MODL", w, 60, 1, 3, 60, lname, st);
    if (ZkPassed("RMODEL", st)) return;
    bool ok = false;
    int v = 0;
    std::string t = ZkTrim(w[1]);
    // Leading blanks are cut before the conversion. A string of blanks gives npos, which substr
    // would reject by throwing, so it is replaced by an empty string.
    std::size_t b = t.find_first_not_of(' ');
    ZKCTAI(b == std::string::npos ? std::string() : t.substr(b), ok, v, st);
    if (ZkPassed("RMODEL", st)) return;
    // The conversion has two ways to fail: an error in st, tested above, and text that is not a
    // number, which shows in ok alone.
    if (!ok) return ZkStopWith("RMODEL", "E-Problem getting model version number", true, st);
    // Padding to the widths chosen above gives the strings the same lengths as the "4b" branch
    // does.
    modnam = ZkPad(w[0], ln);
    modidt = ZkPad(w[2], li);
    modver = v;
  }
}

void TMODEL(int unit, std::string_view modnam, int modver, std::string_view modidt,
            std::string& st) {
  // Unit 0 is accepted, and RDTSL4 passes it; a negative unit is refused before anything is
  // written.
  TSTLEI(0, unit, "E 1 110", st);
  if (ZkFailed("TMODEL", st)) return;
  ZKTOG('u', unit, "\n THE UNDERLYING MODEL IS '%t'.", "\n  VERSION NUMBER IS %i",
        "\n   IDENTIFIER IS \\b'%t'", modnam, modidt, "", modver, 0, 0.0f, 0.0f, st);
  ZkPassed("TMODEL", st);
}

void TYVB(int unit, std::string_view readType, std::vector<std::string>& lines, int& ndscln,
          std::string& st) {
  if (readType == "4b") {
    POSFIL(unit, "VDSC", st);
    if (ZkPassed("TYVB  ", st)) return;
    int n = 0;
    RD1C1B(unit, lines, 79, 1, n, kSolPrefix, st);
    if (ZkPassed("TYVB  ", st)) return;
    ndscln = n;
  } else if (readType == "ha") {
    int n = 0;
    if (!ReadStrings("TYVB  ", unit, "VDSC", 79, "E-NCRead problem", lines, n, st)) return;
    ndscln = n;
  } else {
    // A layout other than the two is passed over silently, leaving lines and ndscln as they were.
    return;
  }
  // Without description lines nothing is shown, not even the blank lines that frame the text.
  if (ndscln <= 0) return;
  ZKTO(" ", st);
  for (int i = 0; i < ndscln; ++i) ZKTO1("%t", lines[static_cast<std::size_t>(i)], 0, st);
  ZKTO(" ", st);
  ZkPassed("TYVB  ", st);
}

// Reads a selection of components for each variable. ptrcnt holds how many of a variable's
// components are selected, and ptrlst holds their numbers end to end, but just for variables that
// are partly selected. With varncp {5, 3, 4} and ptrcnt {2, 3, 0}, ptrlst might be {1, 4} and
// ptrnl is 2: variable 1 has components 1 and 4, variable 2 has all three and variable 3 none.
void RPTRD(int unit, std::string_view ptrhdr, bool given, std::string_view readType, int nvar,
           std::span<const std::int32_t> varncp, std::span<std::int32_t> ptrcnt, int& ptrnl,
           std::span<std::int32_t> ptrlst, std::string_view ptrdnm, std::string& st) {
  const char* me = "RPTRD ";
  TSTLEI(1, nvar, "E 1 110", st);
  if (ZkFailed(me, st)) return;
  // The layout is learnt first: asking the file for it moves the position.
  std::string lay;
  if (!Layout(me, unit, given, readType, lay, st)) return;
  if (BadLayout(me, "E-Unexpected ReadType:", lay, st)) return;
  // Both arrays are indexed up to nvar below, so the shorter of the two is the capacity that
  // counts.
  if (static_cast<int>(ptrcnt.size()) < nvar || static_cast<int>(varncp.size()) < nvar) {
    INCPAR(nvar, SolreadCap(std::min(ptrcnt.size(), varncp.size())), "NVAR", st);
    ZkPassed(me, st);
    return;
  }
  POSFIL(unit, ptrhdr, st);
  if (ZkPassed(me, st)) return;
  if (lay == "4b") {
    int n = 0;
    RD1I1B(unit, ptrcnt, 1, n, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
    TSTEQI(n, nvar, "E 2 150", st);
    if (ZkFailed(me, st)) return;
    // The list follows the counts in the file, so it is read on from the current position. Moving
    // the unit between the two reads would break this.
    R1I1BD(unit, ptrlst, ptrdnm, 1, ptrnl, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
  } else {
    std::string ln;
    GETIMC(unit, ptrhdr, ptrcnt, nvar, 1, nvar, 1, ln, st);
    if (ZkPassed(me, st)) return;
    // In "ha" the list has its own header, named after the counts with the fourth letter replaced
    // by L: "SHCK" gives "SHCL". Padding to four characters makes sure that position exists.
    std::string lh = ZkPad(ptrhdr, 4);
    lh[3] = 'L';
    if (!ReadIntVector(me, unit, lh, "E-Expect NCREAD=1", ptrlst, ptrnl, st)) return;
  }
  // Must come before the loops below, which index ptrlst on the strength of ptrnl.
  TSTLEI(ptrnl, SolreadCap(ptrlst.size()), "E 3 160", st);
  if (ZkFailed(me, st)) return;
  for (int i = 0; i < nvar; ++i) {
    // A count must lie between 0 and the variable's number of components; the loops below rely on
    // it.
    TSTLEI(0, ptrcnt[static_cast<std::size_t>(i)], "E 2 210", st);
    if (ZkFailed(me, st)) return;
    TSTLEI(ptrcnt[static_cast<std::size_t>(i)], varncp[static_cast<std::size_t>(i)], "E 2 220", st);
    if (ZkFailed(me, st)) return;
  }
  std::int64_t p = 0;
  bool warned = false;
  for (int i = 0; i < nvar; ++i) {
    const std::int32_t c = ptrcnt[static_cast<std::size_t>(i)], n = varncp[static_cast<std::size_t>(i)];
    // A count of zero selects none and a count equal to n selects all, so neither has entries in
    // ptrlst and p does not move.
    if (!(c > 0 && c < n)) continue;
    // Checks that this variable's entries lie inside the list before they are read. The sum is
    // formed in 64 bits and clamped, because the counts come from the file.
    TSTLEI(static_cast<int>(std::min<std::int64_t>(p + c, INT_MAX)), ptrnl, "E 4 230", st);
    if (ZkFailed(me, st)) return;
    for (std::int32_t j = 0; j < c; ++j) {
      std::int32_t e = ptrlst[static_cast<std::size_t>(p + j)];
      // Component numbers are 1-based within their variable, so the accepted range is 1 to n.
      TSTLEI(1, e, "E 2 230", st);
      if (ZkFailed(me, st)) return;
      TSTLEI(e, n, "E 2 240", st);
      if (ZkFailed(me, st)) return;
    }
    for (std::int32_t j = 1; j < c; ++j) {
      std::int32_t n3 = ptrlst[static_cast<std::size_t>(p + j - 1)], n4 = ptrlst[static_cast<std::size_t>(p + j)];
      // Equal neighbours count as disorder too, since the order must be strict: 1, 4, 4 gives a
      // warning at j = 2 with N3 and N4 both 4. The reading goes on regardless.
      if (n3 < n4) continue;
      // The warning text uses its own status string, so that st stays as it is until the end of
      // the checks.
      std::string s;
      ZKTO1("\n \\%\\%WARNING IN %t", me, 0, s);
      ZKTO1(" Components in list for variable number  %i", "", i + 1, s);
      ZKTO(" are not in strictly increasing order.", s);
      ZKTO1(" When J= %i", "", j, s);
      ZKTO2(" N3= %i and N4= %i\n", "\\x", "", "", n3, n4, s);
      int one = 1;
      ZKWRN("in", one);
      warned = true;
    }
    p += c;
  }
  // The lists must use up ptrlst exactly. Entries left over mean that counts and list do not
  // belong together.
  TSTEQI(static_cast<int>(std::min<std::int64_t>(p, INT_MAX)), ptrnl, "E 4 240", st);
  if (ZkFailed(me, st)) return;
  // The warning is put in st when st is blank, so it does not overwrite a status that is already
  // there.
  if (warned && st.find_first_not_of(' ') == std::string::npos)
    st = "W-Components not in increasing order";
}

// ===== sizes and kinds ==============================================================

void RDNEQSL(int unit, bool known, std::string& layout, ZkSolSizes& sz, std::string& st) {
  const char* me = "RDNEQSL";
  std::string lay;
  if (!Layout(me, unit, known, layout, lay, st)) return;
  if (BadLayout(me, "E-Unexpected ThisReadType:", lay, st)) return;
  // The layout found is handed back, so the caller can pass it as known to the later readers.
  layout = lay;
  SolCheckPrefix(me, unit, st);
  if (ZkIsErr(st)) return;
  sz = ZkSolSizes{};
  int found = 0;
  std::int64_t len = 0;
  RHMDV2(unit, lay, "VARS", true, found, len, st);
  if (ZkPassed(me, st)) return;
  // Every size is one the caller allocates. Each entry takes at least one byte
  // of the file, so a count beyond its length is a damaged record; beyond 32
  // bits it cannot be had either.
  const std::int64_t bytes = FileBytes(unit);
  // Returns false with st set when a count cannot be real. In a file of 1000 bytes a count of 5000
  // is reported as a bad record, while one that passes that test but exceeds INT_MAX gives the
  // memory report. With the length unknown (-1) the second test alone applies.
  auto fits = [&](std::int64_t n) {
    if (bytes >= 0 && n > bytes) return ShortRecord(me, unit, st);
    if (n <= static_cast<std::int64_t>(INT_MAX)) return true;
    ZKAERR(1, st);
    PERETM(me, st);
    return false;
  };
  if (!fits(len)) return;
  {
    std::vector<std::string> names;
    std::vector<std::int32_t> ncp;
    // These arrays exist just so that RDVARS can run and return nvar and maxComp; the inner block
    // frees them before the set arrays are taken.
    if (!SolreadTake(names, len, me, st) || !SolreadTake(ncp, len, me, st)) return;
    RDVARS(unit, true, lay, "MMNVC - local to this routine", sz.maxComp, sz.nvar, names, ncp, st);
    if (ZkPassed(me, st)) return;
  }
  RHMDV2(unit, lay, "STNM", true, found, len, st);
  if (ZkPassed(me, st)) return;
  sz.stnmFound = found;
  if (!fits(len)) return;
  sz.numst = static_cast<int>(std::max<std::int64_t>(len, 0));
  if (!Has(me, unit, "ELST", sz.elstFound, st)) return;
  // Counting elements needs the set sizes and the known-element flags. If either header is
  // missing, nElements keeps the value from the reset above.
  if (sz.stnmFound && sz.elstFound) {
    std::vector<std::string> names, labels, work;
    std::vector<std::int32_t> sizes;
    if (!SolreadTake(names, sz.numst, me, st) || !SolreadTake(labels, sz.numst, me, st) ||
        !SolreadTake(work, sz.numst, me, st) || !SolreadTake(sizes, sz.numst, me, st))
      return;
    int f = 0, numst = 0;
    RDSTS(unit, true, lay, "MMNST - local to this routine", f, numst, names, sizes, labels, st);
    if (ZkPassed(me, st)) return;
    int fe = 0, nel = 0;
    // The span is cut to the numst that RDSTS returned, because the array has one entry even when
    // there are no sets.
    ZKHMEL(unit, numst, std::span<const std::int32_t>(sizes.data(), static_cast<std::size_t>(numst)),
           fe, work, nel, st);
    if (ZkPassed(me, st)) return;
    if (!fits(nel)) return;
    sz.nElements = nel;
  }
  RHMDV2(unit, lay, "VCAR", lay == "ha", found, len, st);
  if (ZkPassed(me, st) || !fits(len)) return;
  // -1 marks a missing VCAR, which keeps it apart from a VCAR of length zero.
  sz.totArgs = found ? static_cast<int>(len) : -1;
  if (found && !Has(me, unit, "VCLB", sz.vclbPresent, st)) return;
  // The number of subsets is the length of the small-set numbers, which stand under SSLS in "ha"
  // and under SSI1 in "4b". RDSSMP reads the same headers.
  RHMDV2(unit, lay, lay == "ha" ? "SSLS" : "SSI1", false, found, len, st);
  if (ZkPassed(me, st)) return;
  sz.subsetsFound = found;
  if (found) {
    if (!fits(len)) return;
    sz.numss = static_cast<int>(len);
    RHMDV2(unit, lay, "SSMP", false, found, len, st);
    if (ZkPassed(me, st) || !fits(len)) return;
    // Subsets without an SSMP header are accepted, with a mapping count of 0.
    sz.nssmp = found ? static_cast<int>(len) : 0;
  }
}

void AVSL(int unit, std::string_view layout, ZkSolKinds& k, std::string& st) {
  const char* me = "AVSL";
  k = ZkSolKinds{};
  bool rpt = false;
  int rptUnit = 0;
  ZKRPT(rpt, rptUnit, st);
  if (ZkPassed(me, st)) return;
  // The report unit is asked for first, and the file is named there before anything is read; the
  // findings follow at the end if the reads succeed.
  if (rpt) {
    ZKFNRP("Solution file", unit, st);
    if (ZkPassed(me, st)) return;
  }
  if (BadLayout(me, "E-Unexpected ReadType:", layout, st)) return;
  SolCheckPrefix(me, unit, st);
  if (ZkIsErr(st)) return;
  // Own records: the messages of a damaged solution file.
  auto fail = [&](int rc) {
    // The text is built with a status string of its own, and st is set afterwards to the fixed
    // message for the case. A short record arrives as kRtErrBadRecord, so its IOSTAT line shows
    // 9006.
    std::string s;
    if (rc == kRtEof) {
      ZKTO("\n  **STOP since end of file reached during", s);
      ZKTO1("\n    a read statement from unit number %i.", "", unit, s);
      st = "E--END OF FILE DURING READ OF SOLUTION FILE";
    } else {
      ZKTO("\n  **STOP since error during read from Solution file", s);
      ZKTO1("\n     (IOSTAT value is %i.)", "", rc == 0 ? kRtErrBadRecord : rc, s);
      st = "E--READ ERROR ON SOLUTION FILE";
    }
    PERETM(me, st);
  };
  // Callers size their arrays by these counts: one below zero, or one beyond
  // what the file could hold at a byte an entry, is a damaged file.
  const std::int64_t bytes = FileBytes(unit);
  // Stricter than fits in RDNEQSL: a negative count is refused as well, and every refusal is
  // reported as a damaged record, the one beyond INT_MAX included.
  auto possible = [&](std::int64_t n) {
    if (n >= 0 && (bytes < 0 || n <= bytes) && n <= static_cast<std::int64_t>(INT_MAX)) return true;
    fail(kRtErrBadRecord);
    return false;
  };
  char cumAns = ' ', indAns = ' ';
  if (layout == "4b") {
    int found = 0;
    if (!Group(me, unit, "CINA", found, st)) return;
    if (!found) {
      std::string s;
      ZKTO(" Cumulative/individual information nor found", s);
      return ZkStopWith(me, "E -- Error due to invalid Solution file", false, st);
    }
    HaRecord rec;
    int rc = rec.Read(unit);
    std::string pre, a, b;
    // The two answers are single characters right after the four-character prefix. A record too
    // short for them is turned into a bad-record status, so one test handles both kinds of
    // failure.
    if (rc == 0 && !(rec.Chars(4, pre) && rec.Chars(1, a) && rec.Chars(1, b))) rc = kRtErrBadRecord;
    if (rc != 0) return fail(rc);
    cumAns = a[0];
    indAns = b[0];
  } else {
    std::vector<std::string> w(2);
    std::string ln;
    GETCVC(unit, "CINA", w, 1, 1, 2, 1, ln, st);
    if (ZkPassed(me, st)) return;
    cumAns = w[0][0];
    indAns = w[1][0];
  }
  k.indiv = indAns == 'y';
  // The first letter codes two flags: b sets cumulative and subtotals, y cumulative alone, s
  // subtotals alone, and other letters neither. With answers b and n, cum and subtot are true and
  // indiv is false.
  k.cum = cumAns == 'b' || cumAns == 'y';
  k.subtot = cumAns == 'b' || cumAns == 's';
  int f = 0;
  if (!Has(me, unit, "LVOK", f, st)) return;
  k.levels = f != 0;
  if (k.levels) {
    // LV61 is looked for when LVOK is there, so lv61 true implies levels true.
    if (!Has(me, unit, "LV61", f, st)) return;
    k.lv61 = f != 0;
  }
  k.listHeader = k.lv61 ? "STLV" : "STLS";
  // Levels without LV61 must come with exactly cumulative and subtotals and no individual columns.
  // The subtotal flag is then cleared, so the STLS block below is skipped for such a file and
  // nsubt stays as reset.
  if (k.levels && !k.lv61) {
    if (!(k.cum && k.subtot && !k.indiv))
      return ZkStopWith(me, "E-Unexpected CUM,SUB,IND in ARELEV case", true, st);
    k.subtot = false;
  }
  // The number of levels solutions is not read from the file: it is 3 when levels are present and
  // 0 otherwise.
  k.nlevels = k.levels ? 3 : 0;
  if (k.cum) {
    if (layout == "4b") {
      POSFIL(unit, "CUMS", st);
      if (ZkPassed(me, st)) return;
      HaRecord rec;
      // In "4b" the component count stands in the first record after the header, behind the
      // prefix. In "ha" the length of the header itself is the count.
      int rc = rec.Read(unit);
      std::string pre;
      std::int32_t n = 0;
      if (rc == 0 && !(rec.Chars(4, pre) && rec.I32(n))) rc = kRtErrBadRecord;
      if (rc != 0) return fail(rc);
      if (!possible(n)) return;
      k.totCumRetEndog = n;
    } else {
      std::int64_t t = 0;
      HAHMD1(unit, "CUMS", t, st);
      if (ZkPassed(me, st) || !possible(t)) return;
      k.totCumRetEndog = static_cast<int>(t);
    }
  }
  if (k.subtot) {
    std::int32_t ns = 0, tot2 = 0;
    if (layout == "4b") {
      POSFIL(unit, k.listHeader, st);
      if (ZkPassed(me, st)) return;
      HaRecord rec;
      std::string pre;
      int rc = rec.Read(unit);
      if (rc == 0 && !(rec.Chars(4, pre) && rec.I32(ns))) rc = kRtErrBadRecord;
      if (rc != 0) return fail(rc);
      // The second number is in the next record, so this read must follow the first directly. In
      // "ha" both numbers are entries of one vector.
      rc = rec.Read(unit);
      if (rc == 0 && !(rec.Chars(4, pre) && rec.I32(tot2))) rc = kRtErrBadRecord;
      if (rc != 0) return fail(rc);
    } else {
      std::int32_t v[2] = {0, 0};
      std::string ln;
      GETIMC(unit, k.listHeader, v, 2, 1, 2, 1, ln, st);
      if (ZkPassed(me, st)) return;
      ns = v[0];
      tot2 = v[1];
    }
    if (!possible(ns) || !possible(tot2)) return;
    k.nsubt = ns;
    // Without a cumulative solution the component count comes from here. With one, the two counts
    // must agree, or the file is refused.
    if (!k.cum) k.totCumRetEndog = tot2;
    else if (tot2 != k.totCumRetEndog) return ZkStopWith(me, "E-TotCumRetEndog2 problem", true, st);
  }
  if (rpt) {
    // The yes and no lines carry their answer in the format text and pass 0 as an unused number;
    // the last three lines print v.
    auto line = [&](std::string_view fmt, int v) {
      ZKTOG('f', rptUnit, fmt, "\\x", "\\x", "", "", "", v, 0, 0.0f, 0.0f, st);
    };
    auto yn = [](bool b) { return b ? "yes" : "no"; };
    line(std::string("Cumulative solutions = ") + yn(k.cum), 0);
    line(std::string("Individual solutions = ") + yn(k.indiv), 0);
    line(std::string("Subtotal solutions = ") + yn(k.subtot), 0);
    line(std::string("Levels solutions = ") + yn(k.levels), 0);
    line(std::string("Levels STLV = ") + yn(k.lv61), 0);
    line("Number subtotals = %i", k.nsubt);
    line("Number Levels solutions = %i", k.nlevels);
    line("Total Cum-Ret Endog = %i", k.totCumRetEndog);
    ZkPassed(me, st);
  }
}

// ===== sets and elements ============================================================

void RDSTS(int unit, bool known, std::string_view layout, std::string_view capName, int& found,
           int& numst, std::vector<std::string>& names, std::span<std::int32_t> sizes,
           std::vector<std::string>& labels, std::string& st) {
  const char* me = "RDSTS";
  // found stays 0 until names, sizes and labels have all been read. In "4b" a missing group
  // returns with found 0 and no error from here, so callers must test found before using the
  // arrays.
  found = 0;
  std::string lay;
  if (!Layout(me, unit, known, layout, lay, st)) return;
  if (BadLayout(me, "E-Unexpected ReadType:", lay, st)) return;
  if (lay == "4b") {
    int f = 0, n = 0;
    if (!Group(me, unit, "STNM", f, st) || !f) return;
    R1C1BD(unit, names, 12, capName, 1, numst, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
    // The sizes stand under STSZ in this layout and under "SSZ " in the other.
    if (!Group(me, unit, "STSZ", f, st) || !f) return;
    R1I1BD(unit, sizes, capName, 1, n, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
    TSTEQI(n, numst, "E 1 110", st);
    if (ZkFailed(me, st)) return;
    if (!Group(me, unit, "STLB", f, st) || !f) return;
    R1C1BD(unit, labels, 80, capName, 1, n, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
    TSTEQI(n, numst, "E 1 120", st);
    if (ZkFailed(me, st)) return;
  } else {
    if (!ReadStrings(me, unit, "STNM", 12, "E-NCRead/LLST problem", names, numst, st)) return;
    std::string ln;
    GETIMC(unit, "SSZ ", sizes, numst, 1, numst, 1, ln, st);
    if (ZkPassed(me, st)) return;
    int n = 0;
    if (!ReadStrings(me, unit, "STLB", 80, "E-NCRead/LLABEL problem", labels, n, st)) return;
    // The names set the number of sets, and the labels must match it, so that one index serves all
    // three arrays.
    TSTEQI(n, numst, "E 1 120", st);
    if (ZkFailed(me, st)) return;
  }
  found = 1;
}

// Fills stelst with the known-element flags, elad with the 1-based start of each set's elements in
// stel, and stel with the element names. The names come from one STEL header or, in a "4b" file
// without it, from one group per set. elementsRead becomes 1 at the end of either path; a "4b"
// file that lacks a needed group returns earlier with it still 0.
void RDSTE2(int unit, bool known, std::string_view layout, std::string_view capName, int numst,
            std::span<const std::int32_t> sizes, std::span<std::int32_t> elad, int& eladFound,
            int& elementsRead, std::vector<std::string>& stelst, std::string_view elCapName,
            std::vector<std::string>& stel, int& nel, std::string& st) {
  const char* me = "RDSTE2";
  nel = 0;
  eladFound = 0;
  elementsRead = 0;
  std::string lay;
  if (!Layout(me, unit, known, layout, lay, st)) return;
  if (BadLayout(me, "E-Unexpected ReadType:", lay, st)) return;
  // numst is the caller's figure, so both arrays are checked against it before they are indexed or
  // filled.
  if (static_cast<int>(sizes.size()) < numst || static_cast<int>(elad.size()) < numst) {
    INCPAR(numst, SolreadCap(std::min(sizes.size(), elad.size())), capName, st);
    ZkPassed(me, st);
    return;
  }
  int n = 0;
  if (lay == "4b") {
    int f = 0;
    if (!Group(me, unit, "ELST", f, st) || !f) return;
    R1C1BD(unit, stelst, 1, capName, 1, n, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
  } else {
    if (!ReadStrings(me, unit, "ELST", 1, "E-NCRead problem", stelst, n, st)) return;
  }
  TSTEQI(n, numst, "E 1 110", st);
  if (ZkFailed(me, st)) return;
  if (!Has(me, unit, "ELAD", eladFound, st)) return;
  if (eladFound) {
    std::string ln;
    GETIMC(unit, "ELAD", elad, numst, 1, numst, 1, ln, st);
    if (ZkPassed(me, st)) return;
  } else {
    std::vector<std::int32_t> d;
    // Without ELAD the starts are worked out from flags and sizes. Sizes {2, 3, 4} with flags k,
    // u, k give {1, 0, 3}: the second set takes no room.
    std::string bad = SolDeriveElad(sizes.first(static_cast<std::size_t>(numst)), stelst, d);
    if (!bad.empty()) return ZkStopWith(me, bad, true, st);
    std::copy(d.begin(), d.end(), elad.begin());
  }
  // A set takes part when it is flagged k and its size is not negative. Both paths below use this
  // same test.
  auto known_ = [&](int i) {
    return sizes[static_cast<std::size_t>(i)] >= 0 && stelst[static_cast<std::size_t>(i)][0] == 'k';
  };
  // Preset to 1 because "ha" goes straight to the STEL path; the per-set groups are considered for
  // "4b" alone.
  int hasStel = 1;
  if (lay == "4b" && !Has(me, unit, "STEL", hasStel, st)) return;
  if (!hasStel) {
    for (int i = 0; i < numst; ++i) {
      if (!known_(i)) continue;
      std::string g;
      if (!SolElementGroup(i + 1, g)) {
        std::string s;
        ZKTO1("Unable to write header Eddd for set %i", "", i + 1, s);
        return ZkStopWith(me, "E - too many sets ", true, st);
      }
      int f = 0;
      // A missing group ends the read without an error from here. nel and stel may already hold
      // the earlier sets, so elementsRead is what tells whether they are complete.
      if (!Group(me, unit, g, f, st) || !f) return;
      const std::int32_t at = elad[static_cast<std::size_t>(i)], sz = sizes[static_cast<std::size_t>(i)];
      // A position from the file never addresses names outside the array.
      if (at < 1) return ZkStopWith(me, "E-ELAD out of range", true, st);
      // The set's last position is at - 1 + sz: a start of 3 with 4 elements ends at 6, so stel
      // needs at least 6 entries. The sum is formed in 64 bits before it is clamped to int.
      INCPAR(static_cast<int>(std::min<std::int64_t>(std::int64_t{at} - 1 + sz, INT_MAX)),
             SolreadCap(stel.size()), elCapName, st);
      if (ZkPassed(me, st)) return;
      int cnt = 0;
      // An empty set has its group looked up but no record read; cnt stays 0 and matches sz below.
      if (sz > 0) {
        R1C1BD(unit, stel, 12, elCapName, at, cnt, kSolPrefix, st);
        if (ZkPassed(me, st)) return;
      }
      TSTEQI(cnt, sz, "E 1 210", st);
      if (ZkFailed(me, st)) return;
      nel += sz;
    }
    elementsRead = 1;
    return;
  }
  std::int64_t found = 0, expect = 0;
  HAHMD1(unit, "STEL", found, st);
  if (ZkPassed(me, st)) return;
  // Adds up what the known sets need. The header may hold more names than that, but not fewer.
  for (int i = 0; i < numst; ++i)
    if (known_(i)) expect += sizes[static_cast<std::size_t>(i)];
  std::string s;
  if (found < expect) {
    ZKTO2("NEltExpect=%i, NEltFound=%i", "\\x", "", "", static_cast<int>(expect), static_cast<int>(found), s);
    return ZkStopWith(me, "E-NEltExpect too large", true, st);
  }
  // The whole header is read, not just the expected part, so stel must have room for all that was
  // found.
  if (found > static_cast<std::int64_t>(stel.size())) {
    ZKTO2("MMEL=%i, NEltFound=%i", "\\x", "", "", SolreadCap(stel.size()), static_cast<int>(found), s);
    return ZkStopWith(me, "E-MMEL not large enough", true, st);
  }
  nel = static_cast<int>(found);
  if (nel > 0) {
    std::string ln;
    GETCVC(unit, "STEL", stel, 12, 1, nel, 12, ln, st);
    if (ZkPassed(me, st)) return;
  }
  for (int i = 0; i < numst; ++i) {
    if (!known_(i)) continue;
    const std::int64_t at = elad[static_cast<std::size_t>(i)];
    // Each known set must lie inside the names just read, whether its start came from the file or
    // was derived. For an empty set a start of nel + 1 still passes, since it addresses nothing.
    if (at < 1 || at - 1 + sizes[static_cast<std::size_t>(i)] > nel)
      return ZkStopWith(me, "E-ELAD out of range", true, st);
  }
  elementsRead = 1;
}

// ===== variables, arguments, subsets ================================================

void RDVARS(int unit, bool known, std::string_view layout, std::string_view capName,
            int& maxComp, int& nvar, std::vector<std::string>& names,
            std::span<std::int32_t> ncp, std::string& st) {
  const char* me = "RDVARS";
  std::string lay;
  if (!Layout(me, unit, known, layout, lay, st)) return;
  if (BadLayout(me, "E-Unexpected ReadType:", lay, st)) return;
  if (lay == "4b") {
    POSFIL(unit, "VARS", st);
    if (ZkPassed(me, st)) return;
    int n1 = 0, n2 = 0;
    R1C1BD(unit, names, 15, capName, 1, n1, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
    // The component counts follow the names without a header of their own, so no positioning may
    // come between the two reads.
    R1I1BD(unit, ncp, capName, 1, n2, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
    TSTEQI(n1, n2, "E 2 110", st);
    if (ZkFailed(me, st)) return;
    nvar = n1;
  } else {
    int n = 0;
    if (!ReadStrings(me, unit, "VARS", 15, "E-NCRead/LLVC problem", names, n, st)) return;
    // The number of names decides how many counts are asked for, so the room in ncp is checked
    // before that read.
    if (static_cast<int>(ncp.size()) < n) {
      INCPAR(n, SolreadCap(ncp.size()), capName, st);
      ZkPassed(me, st);
      return;
    }
    std::string ln;
    GETIMC(unit, "VNCP", ncp, n, 1, n, 1, ln, st);
    if (ZkPassed(me, st)) return;
    nvar = n;
  }
  // The largest component count, 0 when there are no variables. RDTSL4 compares it with its limit
  // mmlvec.
  maxComp = 0;
  for (int i = 0; i < nvar; ++i) maxComp = std::max(maxComp, ncp[static_cast<std::size_t>(i)]);
}

void RDVCAL(int unit, bool known, std::string_view layout, std::string_view capName, int& nvar,
            int& found, std::span<std::int32_t> vcnind, std::string_view argCapName,
            std::span<std::int32_t> vcstn, std::vector<std::string>& vclb, std::string& st) {
  const char* me = "RDVCAL";
  found = 0;
  std::string lay;
  if (!Layout(me, unit, known, layout, lay, st)) return;
  if (BadLayout(me, "E-Unexpected ReadType:", lay, st)) return;
  int f = 0;
  if (lay == "4b") {
    if (!Group(me, unit, "VCNA", f, st) || !f) return;
    R1I1BD(unit, vcnind, capName, 1, nvar, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
    if (!Group(me, unit, "VCAR", f, st) || !f) return;
    int n = 0, tot = 0;
    R1I1BD(unit, vcstn, argCapName, 1, n, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
    // vcstn holds one set number per argument, variable after variable, so its length must be the
    // sum of the argument counts: {2, 0, 1} needs 3 entries.
    INTTOT(vcnind, nvar, tot, st);
    if (ZkPassed(me, st)) return;
    TSTEQI(n, tot, "E 1 110", st);
    if (ZkFailed(me, st)) return;
    // Without this group found stays 0, although the argument arrays are already filled, just as
    // in the other layout.
    if (!Group(me, unit, "VCLB", f, st) || !f) return;
    R1C1BD(unit, vclb, 80, capName, 1, n, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
    TSTEQI(n, nvar, "E 1 120", st);
    if (ZkFailed(me, st)) return;
  } else {
    if (!ReadIntVector(me, unit, "VCNA", "E-NCRead problem for VCNIND", vcnind, nvar, st)) return;
    int n = 0;
    if (!ReadIntVector(me, unit, "VCAR", "E-NCRead problem for VCSTN", vcstn, n, st)) return;
    // VCLB is optional: without it the arguments are read and found stays 0.
    if (!Has(me, unit, "VCLB", f, st) || !f) return;
    std::string ln;
    GETCVC(unit, "VCLB", vclb, 80, 1, nvar, 80, ln, st);
    if (ZkPassed(me, st)) return;
  }
  found = 1;
}

// Checks that each variable's component count equals the product of the sizes of its argument
// sets, walking vcstn once with p. For set sizes {3, 4}, a variable over sets 1 and 2 must have 12
// components.
void TSTVCP(int nvar, std::span<const std::int32_t> varncp, std::span<const std::int32_t> vcnind,
            std::span<const std::int32_t> vcstn, std::span<const std::int32_t> setsiz, std::string& st) {
  const char* me = "TSTVCP";
  auto fail = [&](const char* msg) {
    st = msg;
    PERETM(me, st);
  };
  if (nvar < 0 || static_cast<std::size_t>(nvar) > std::min(varncp.size(), vcnind.size()))
    return fail("E-Argument information does not match the variables");
  std::size_t p = 0;
  for (int i = 0; i < nvar; ++i) {
    const std::int32_t nargs = vcnind[static_cast<std::size_t>(i)];
    // p never passes vcstn.size(), because this test precedes the loop that advances it, so the
    // unsigned difference does not wrap.
    if (nargs < 0 || static_cast<std::size_t>(nargs) > vcstn.size() - p)
      return fail("E-Argument information does not match the variables");
    constexpr std::int64_t kCap = std::int64_t{1} << 40;
    // Starting at 1 means that a variable without arguments must have exactly one component.
    std::int64_t product = 1;
    for (std::int32_t k = 0; k < nargs; ++k) {
      const std::int32_t set = vcstn[p++];
      // Set numbers are 1-based, and this must be tested before setsiz is indexed with set - 1.
      if (set < 1 || static_cast<std::size_t>(set) > setsiz.size())
        return fail("E-Argument information does not match the variables");
      product = std::min(product * std::max<std::int64_t>(setsiz[static_cast<std::size_t>(set - 1)], 0), kCap);
    }
    if (product != varncp[static_cast<std::size_t>(i)]) {
      std::string s;
      ZKTO2("\n Variable %i has %i components on the file, which its argument sets do not hold.", "\\x", "",
            "", i + 1, varncp[static_cast<std::size_t>(i)], s);
      return fail("E-Components of a variable do not match its sets");
    }
  }
}

void RDSSMP(int unit, int& found, bool known, std::string_view layout, std::string_view capName,
            int& numss, std::span<std::int32_t> ssltsn, std::span<std::int32_t> ssbgsn,
            std::span<std::int32_t> ssios, std::span<std::int32_t> ssmpst,
            std::string_view setCapName, int numst, std::vector<std::string>& sttp,
            std::string_view mapCapName, int& nssmp, std::span<std::int32_t> ssmp,
            std::string& st) {
  const char* me = "RDSSMP";
  found = 0;
  std::string lay;
  if (!Layout(me, unit, known, layout, lay, st)) return;
  if (BadLayout(me, "E-Unexpected ReadType:", lay, st)) return;
  int f = 0, n = 0;
  if (lay == "4b") {
    // Both layouts treat a missing STTP as a file without subset data: found stays 0 and no error
    // is raised from here. SSLS or SSI1 missing has the same effect.
    if (!Group(me, unit, "STTP", f, st) || !f) return;
    R1C1BD(unit, sttp, 1, setCapName, 1, n, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
    TSTEQI(n, numst, "E 1 110", st);
    if (ZkFailed(me, st)) return;
    if (!Group(me, unit, "SSI1", f, st) || !f) return;
    R1I1BD(unit, ssltsn, capName, 1, numss, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
    // In "4b" these three arrays follow the small-set numbers in successive records, so the order
    // of this list is the order in the file and must not change.
    for (auto* a : {&ssbgsn, &ssios, &ssmpst}) {
      R1I1BD(unit, *a, capName, 1, n, kSolPrefix, st);
      if (ZkPassed(me, st)) return;
      TSTEQI(n, numss, "E 1 120", st);
      if (ZkFailed(me, st)) return;
    }
    if (!Group(me, unit, "SSMP", f, st) || !f) return;
    R1I1BD(unit, ssmp, mapCapName, 1, nssmp, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
  } else {
    if (!Has(me, unit, "STTP", f, st) || !f) return;
    if (!ReadStrings(me, unit, "STTP", 1, "E-NCRead problem for STTP", sttp, n, st)) return;
    TSTEQI(n, numst, "E 1 110", st);
    if (ZkFailed(me, st)) return;
    if (!Has(me, unit, "SSLS", f, st) || !f) return;
    if (!ReadIntVector(me, unit, "SSLS", "E-NCRead problem for SSLTSN", ssltsn, numss, st)) return;
    std::string ln;
    // In "ha" each array has its own header, so the order is free, but each header must be paired
    // with its own array.
    const std::pair<const char*, std::span<std::int32_t>*> more[] = {
        {"SSBS", &ssbgsn}, {"SSIO", &ssios}, {"SSMS", &ssmpst}};
    for (auto& [h, a] : more) {
      // The read below asks for numss entries, so each array's room is checked first.
      if (static_cast<int>(a->size()) < numss) {
        INCPAR(numss, SolreadCap(a->size()), capName, st);
        ZkPassed(me, st);
        return;
      }
      GETIMC(unit, h, *a, numss, 1, numss, 1, ln, st);
      if (ZkPassed(me, st)) return;
    }
    if (!ReadIntVector(me, unit, "SSMP", "E-NCRead problem for SSMP", ssmp, nssmp, st)) return;
  }
  // Set numbers and mapping starts from the file must address what was read.
  for (int j = 0; j < numss; ++j) {
    const auto s = ssltsn[static_cast<std::size_t>(j)], b = ssbgsn[static_cast<std::size_t>(j)];
    const auto m = ssmpst[static_cast<std::size_t>(j)];
    if (s < 1 || s > numst || b < 1 || b > numst)
      return ZkStopWith(me, "E-Subset set number out of range", true, st);
    // A start may be one past the last mapping value: with nssmp 5 the range is 1 to 6. Code that
    // follows a start must therefore check the subset's size before reading there.
    if (m < 1 || m > nssmp + 1) return ZkStopWith(me, "E-Subset mapping start out of range", true, st);
  }
  found = 1;
}

// ===== model, description, closure and shocks =======================================

void RDTSL4(int unit, std::string_view layout, ZkTsl4& t, std::string& st) {
  const char* me = "RDTSL4";
  // The size of ncp is the caller's limit on the number of variables, and the pointer arrays are
  // grown to it below.
  const std::size_t mmnvc = t.ncp.size();
  std::fill(t.ncp.begin(), t.ncp.end(), 0);
  // The selections are cleared up front, since the cumulative and individual ones may not be read
  // at all; their counts are then 0 rather than those of an earlier call.
  for (auto& p : t.pairs) {
    std::fill(p.ptr.begin(), p.ptr.end(), 0);
    p.nl = 0;
  }
  t.nshock = 0;
  if (BadLayout(me, "E-Unexpected ReadType:", layout, st)) return;
  RMODEL(unit, true, layout, t.modnam, t.modver, t.modidt, st);
  if (ZkPassed(me, st)) return;
  // Model and description are shown on the terminal as they are read, so moving these calls
  // changes what the user sees and in which order.
  TMODEL(0, t.modnam, t.modver, t.modidt, st);
  if (ZkPassed(me, st)) return;
  ZKTO2("\n What follows is a verbal description of the old%s", "\\x", " experiment.", "", 0, 0, st);
  if (ZkPassed(me, st)) return;
  TYVB(unit, layout, t.desc, t.ndesc, st);
  if (ZkPassed(me, st)) return;
  int maxComp = 0;
  RDVARS(unit, true, layout, "MMNVC", maxComp, t.nvar, t.names, t.ncp, st);
  if (ZkPassed(me, st)) return;
  // Refused here, before any selection is read, when the largest variable exceeds the vector
  // length the caller works with.
  if (maxComp > t.mmlvec) return ZkStopWith(me, "E-MMLVEC is too small", true, st);
  // One index picks both the header name here and the entry of t.pairs, so this order must match
  // the values of kOREX, kORND, kSHCK, kINEX, kINND and kCMND.
  static const char* const kHdr[6] = {"OREX", "ORND", "SHCK", "INEX", "INND", "CMND"};
  auto pair = [&](int k) {
    ZkSelection& s = t.pairs[k];
    // RPTRD refuses a count array shorter than nvar, so a shorter one is grown first; the new
    // entries are zero.
    if (s.ptr.size() < mmnvc) s.ptr.resize(mmnvc);
    RPTRD(unit, kHdr[k], true, layout, t.nvar, t.ncp, s.ptr, s.nl, s.list, "MMAXLI", st);
    return !ZkPassed(me, st);
  };
  if (!pair(kOREX) || !pair(kORND)) return;
  if (layout == "4b") {
    POSFIL(unit, "UVAL", st);
    if (ZkPassed(me, st)) return;
    HaRecord rec;
    if (!Record(me, unit, rec, st)) return;
    std::string pre;
    // The record holds the prefix and then one word, which is read straight into t.u.
    if (!(rec.Chars(4, pre) && rec.Words(&t.u, 1))) return (void)ShortRecord(me, unit, st);
  } else {
    float u[1] = {0};
    std::string ln;
    GETRMC(unit, "UVAL", u, 1, 1, 1, 1, ln, st);
    if (ZkPassed(me, st)) return;
    t.u = u[0];
  }
  ZKTOG('t', 0, "\n", "The value of U used in MA28A was %r.", "\n", "", "", "", 0, 0, t.u, 0.0f, st);
  if (ZkPassed(me, st)) return;
  if (!pair(kSHCK)) return;
  // The number of shocks is the sum of the counts, not the length of the list, because a fully
  // shocked variable has no list entries. Counts {2, 3, 0} mean 5 shocks.
  INTTOT(t.pairs[kSHCK].ptr, t.nvar, t.nshock, st);
  if (ZkPassed(me, st)) return;
  if (t.nshock > static_cast<int>(t.shocks.size()))
    return ZkStopWith(me, "E-TSHOCK not large enough", true, st);
  if (layout == "4b") {
    int n = 0;
    // The values are read from where RPTRD left the unit after the SHCK list. No other read of
    // this unit may be put between the two. In "ha" they have their own header, SHOC.
    R1R1BD(unit, t.shocks, "TSHOCK", 1, n, kSolPrefix, st);
    if (ZkPassed(me, st)) return;
    TSTEQI(n, t.nshock, "E 4 120", st);
    if (ZkFailed(me, st)) return;
  } else {
    std::string ln;
    // The row capacity is kept at 1 or more even when there are no shocks, while the count asked
    // for stays 0.
    GETRMC(unit, "SHOC", t.shocks, std::max(t.nshock, 1), 1, t.nshock, 1, ln, st);
    if (ZkPassed(me, st)) return;
  }
  if (layout == "4b") {
    POSFIL(unit, "CINA", st);
    if (ZkPassed(me, st)) return;
    HaRecord rec;
    if (!Record(me, unit, rec, st)) return;
    std::string pre, a, b;
    if (!(rec.Chars(4, pre) && rec.Chars(1, a) && rec.Chars(1, b)))
      return (void)ShortRecord(me, unit, st);
    t.cumAns = a[0];
    t.indAns = b[0];
  } else {
    std::vector<std::string> w(2);
    std::string ln;
    GETCVC(unit, "CINA", w, 1, 1, 2, 1, ln, st);
    if (ZkPassed(me, st)) return;
    t.cumAns = w[0][0];
    t.indAns = w[1][0];
  }
  // The cumulative selection is read unless the answer is n, and the individual ones when the
  // answer is y, so their headers are not asked for in a file without those solutions.
  if (t.cumAns != 'n' && !pair(kCMND)) return;
  if (t.indAns == 'y' && (!pair(kINEX) || !pair(kINND))) return;
}

}  // namespace kx
