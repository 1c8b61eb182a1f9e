/*
 * Writes and reads the records that describe a file rather than its data (write type, leading
 * blanks, creation information), closes a new Header Array file after looking for duplicate
 * headers, and copies one header between units. Status travels in st: after each step a method
 * tests it and returns at once on an error, while texts starting with "W-" are warnings that let
 * the run go on. What WRCREF lays down for the header, formatted and unformatted kinds is what
 * RCREPW expects back, so the two must change together. Reading is sequential, so the order of
 * calls and the rewinds decide where the next reader starts.
 */
#include "subs/harcre.h"
#include "platform/textutil.h"

#include <algorithm>
#include <climits>
#include <new>

#include "subs/harin.h"
#include "subs/harout.h"
#include "subs/harrec.h"
#include "subs/hartyp.h"
#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zkstop.h"
#include "subs/zktime.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {
namespace {

// Four blanks open a record that is not a header. ZKFLWT skips such records, and the creation
// record and the array readers here use the same prefix.
const char* const kBlank4 = "    ";

// Words of the caller, trimmed and in lower case.
std::string CreLower(std::string_view s) { return LowerAscii(ZkTrim(s)); }

enum class Kind { Header, Formatted, Unformatted, Print, Bad };
// Case and outer blanks do not matter, so " Header " gives Kind::Header. Any other word becomes
// Bad, which the callers turn into an error of their own.
Kind Classify(std::string_view kind) {
  std::string k = CreLower(kind);
  if (k == "header") return Kind::Header;
  if (k == "formatted") return Kind::Formatted;
  if (k == "unformatted") return Kind::Unformatted;
  if (k == "print") return Kind::Print;
  return Kind::Bad;
}

// A work array of n elements, or the memory report when it cannot be had.
template <class T>
bool Take(std::vector<T>& v, std::int64_t n, std::string_view name, std::string& st) {
  try {
    // A count outside 0 to INT_MAX takes the same path as a failed allocation, so the caller gets
    // one kind of report for both and the cast below never sees a negative number.
    if (n < 0 || n > static_cast<std::int64_t>(INT_MAX)) throw std::bad_alloc();
    v.assign(static_cast<std::size_t>(n), T{});
    return true;
  } catch (const std::bad_alloc&) {
    ZKAERR(1, st);
    // Callers just return when they get false, so st must hold an error by then; this text covers
    // the case where ZKAERR left none.
    if (!ZkIsErr(st)) st = "E-Insufficient memory";
    PERETM(name, st);
    return false;
  }
}

}  // namespace

// ===== write type and blanks =======================================================

void ZKFLWT(std::string_view action, int unit, std::string& writeType, std::string& st) {
  if (action == "wr") {
    std::vector<std::string> v{ZkPad(writeType, 2)};
    PUTCV(unit, "XXWT", v, 2, 1, 1, 2, "How this file is written - ha or 4b", st);
    if (ZkPassed("ZKFLWT", st)) return;
  } else if (action == "rd") {
    // The search starts from the first record wherever the unit stood, and the unit is not put
    // back afterwards.
    ZKREW(unit, st);
    if (ZkPassed("ZKFLWT", st)) return;
    HaRecord rec;
    int headers = 0;
    // A file that carries no XXWT header within the records searched counts as "4b".
    writeType = "4b";
    while (true) {
      int rc = rec.Read(unit);
      if (rc == kRtEof) break;
      if (rc != 0) {
        ZKRERR(unit, rc, st);
        PERETM("ZKFLWT", st);
        return;
      }
      const auto& b = rec.Bytes();
      std::string h(reinterpret_cast<const char*>(b.data()), std::min<std::size_t>(4, b.size()));
      // Short records are padded, so an empty one compares equal to four blanks and is skipped
      // like data.
      h.resize(4, ' ');
      if (h == kBlank4) continue;
      if (h == "XXWT") {
        std::vector<std::string> v(1, "  ");
        std::string ln;
        GETCVC(unit, "XXWT", v, 2, 1, 1, 2, ln, st);
        if (ZkPassed("ZKFLWT", st)) return;
        writeType = v[0];
        break;
      }
      // Only header records count. XXWT is still found as the sixth header, but a sixth header
      // with another name ends the search and leaves the default.
      if (++headers >= 6) break;
    }
  } else {
    return ZkStopWith("ZKFLWT", "E-Unexpected ACTION:" + std::string(action), true, st);
  }
  if (writeType != "ha" && writeType != "4b")
    ZkStopWith("ZKFLWT", "E-Unexpected WriteType:" + writeType, true, st);
}

void ZKFLNB(std::string_view action, int unit, int& blanks, std::string& st) {
  if (action == "wr") {
    std::int32_t v[1] = {blanks};
    PUTIV(unit, "XXNB", v, 1, 1, 1, "How many blanks before each non-header record on this file", st);
    ZkPassed("ZKFLNB", st);
  } else if (action == "rd") {
    int found = 0;
    PSFILS(unit, "XXNB", found, st);
    if (ZkPassed("ZKFLNB", st)) return;
    if (!found) {
      // Without an XXNB header the file is taken to use four blanks, the length of kBlank4.
      blanks = 4;
      return;
    }
    std::int32_t v[1] = {0};
    std::string ln;
    GETIMC(unit, "XXNB", v, 1, 1, 1, 1, ln, st);
    if (ZkPassed("ZKFLNB", st)) return;
    blanks = v[0];
  } else {
    ZkStopWith("ZKFLNB", "E-Unexpected ACTION:" + std::string(action), true, st);
  }
}

// ===== creation information ========================================================

void WRCREF(int unit, std::string_view programText, std::string_view kind, std::string& st) {
  Kind k = Classify(kind);
  if (k == Kind::Bad) return ZkStopWith("WRCREF", "E-UNEXPECTED FILE TYPE", true, st);
  std::string when(70, ' ');
  ZKTDC(when, st, 70);
  if (ZkPassed("WRCREF", st)) return;
  // Element order matters to each case below: program, release text, then date, each padded to the
  // 70 characters RCREPW reads back.
  std::vector<std::string> s{ZkPad(programText, 70), ZkPad(RELINF(), 70), ZkPad(when, 70)};
  // Returns true on failure, so the || chain below stops at the first line that could not be
  // written and st keeps that error.
  auto lineFail = [&](int rc) {
    if (rc == 0) return false;
    ZKWERR(unit, rc, st);
    PERETM("WRCREF", st);
    return true;
  };
  switch (k) {
    case Kind::Header: {
      // XXCR takes two strings starting at the first (program and release); XXCD takes one
      // starting at the third (the date). RCREPW fetches them in the same split.
      PUTCV(unit, "XXCR", s, 70, 1, 2, 70, "CREATION INFORMATION", st);
      if (ZkPassed("WRCREF", st)) return;
      PUTCV(unit, "XXCD", s, 70, 3, 1, 70, "CREATION INFORMATION", st);
      if (ZkPassed("WRCREF", st)) return;
      std::string code(6, ' ');
      ZKCCMP(code, st, 6);
      if (ZkPassed("WRCREF", st)) return;
      std::vector<std::string> c{ZkPad(code, 6)};
      PUTCV(unit, "XXCP", c, 6, 1, 1, 6, "Fortran compiler used to make EXE which created this file", st);
      ZkPassed("WRCREF", st);
      return;
    }
    case Kind::Formatted:
      // The formatted kind stores no date: three lines are written, and RCREPW reads back two
      // strings after the "CREI" mark.
      if (lineFail(RtWriteLine(unit, "CREI")) || lineFail(RtWriteLine(unit, s[0])) ||
          lineFail(RtWriteLine(unit, s[1])))
        return;
      return;
    case Kind::Unformatted: {
      HaOutRecord r;
      r.Chars("CREI");
      if (!r.Write(unit, st)) return (void)PERETM("WRCREF", st);
      r.Clear();
      // One record of 4 + 3 * 70 = 214 characters. RCREPW checks the four blanks and takes the
      // strings in this order.
      r.Chars(kBlank4).Chars(s[0]).Chars(s[1]).Chars(s[2]);
      if (!r.Write(unit, st)) return (void)PERETM("WRCREF", st);
      return;
    }
    case Kind::Print:
      // The text names the date first, then program and release, hence the order s[2], s[0], s[1].
      // This kind is for people to read: RCREPW refuses it.
      ZKTOG('f', unit, "\n ! This file was created %t by the program",
            "\n !  %t\n ! which accesses some of the routines in",
            " the KALDREX software release\n !  %t\n", ZkTrim(s[2]), ZkTrim(s[0]), ZkTrim(s[1]), 0, 0,
            0, 0, st);
      ZkPassed("WRCREF", st);
      return;
    case Kind::Bad: break;
  }
}

// Finds the creation information and, if print is set, shows it. For the formatted and unformatted
// kinds the position left behind matters as well: after a "CREI" block the unit stands at the
// first record of real data, and when the first record is something else the unit is rewound so
// that nothing is lost to the caller.
void RCREPW(int unit, std::string_view kind, bool print, int printUnit, std::string& st) {
  Kind k = Classify(kind);
  if (k == Kind::Print) return ZkStopWith("RCREPW", "E-Print file creation read error", true, st);
  if (k == Kind::Bad) return ZkStopWith("RCREPW", "E-UNEXPECTED FILE TYPE", false, st);
  std::string s1(70, ' '), s2(70, ' '), s3(70, ' ');
  bool found = false;
  // The details are shown through a status of their own, and st then receives the one error that
  // the caller tests.
  auto fail = [&](int iostat) {
    std::string ms;
    ZKTO("\n **ERROR reading Creation Information from this file.", ms);
    ZKTO1("    (FILE TYPE IS '%t'.)", ZkTrim(kind), 0, ms);
    ZKTO1(" (IOSTAT value is %i.)", "", iostat, ms);
    ZkStopWith("RCREPW", "E--ERROR READING CREATION INFORMATION", false, st);
  };
  ZKREW(unit, st);
  if (ZkPassed("RCREPW", st)) return;
  bool header = k == Kind::Header;
  if (k == Kind::Unformatted) {
    HaRecord rec;
    int rc = rec.Read(unit);
    std::string first;
    if (rc == 0) {
      const auto& b = rec.Bytes();
      first.assign(reinterpret_cast<const char*>(b.data()), std::min<std::size_t>(4, b.size()));
      first.resize(4, ' ');
    }
    if (rc != 0) {
      // Nothing found; the file is not rewound.
    } else if (first == "XXCR") {
      // A Header Array file opened as unformatted shows itself by its first header. It is rewound
      // and handled by the header branch below.
      ZKREW(unit, st);
      if (ZkPassed("RCREPW", st)) return;
      header = true;
    } else if (first != "CREI") {
      ZKREW(unit, st);
      if (ZkPassed("RCREPW", st)) return;
    } else {
      rc = rec.Read(unit);
      std::string pre;
      if (rc != 0) return fail(rc);
      // The older second record holds two strings (144 characters).
      if (!rec.Chars(4, pre) || !rec.Chars(70, s1) || !rec.Chars(70, s2)) return fail(kRtErrBadRecord);
      // A 144 character record (4 + 70 + 70) ends before the date, which then stays blank instead
      // of counting as a bad record.
      if (!rec.Chars(70, s3)) s3.assign(70, ' ');
      TSTEQC(pre, kBlank4, "E 3 210", st);
      if (ZkFailed("RCREPW", st)) return;
      found = true;
    }
  } else if (k == Kind::Formatted) {
    std::string line;
    int rc = RtReadLine(unit, line);
    if (rc == 0) {
      // Pads a shorter line so that the four-character comparison also works for an empty one.
      line.resize(4, ' ');
      if (line.substr(0, 4) != "CREI") {
        ZKREW(unit, st);
        if (ZkPassed("RCREPW", st)) return;
      } else {
        if ((rc = RtReadLine(unit, s1)) != 0 || (rc = RtReadLine(unit, s2)) != 0) return fail(rc);
        found = true;
      }
    }
  }
  if (header) {
    // Header files are searched by name, so there is nothing to step over; without printing no
    // search is needed.
    if (!print) return;
    std::string type, ln;
    int d1 = 0, d2 = 0, f = 0;
    FNDARR(unit, "XXCR", type, d1, d2, ln, f, st);
    if (ZkPassed("RCREPW", st)) return;
    if (!f) {
      ZKREW(unit, st);
      if (ZkPassed("RCREPW", st)) return;
    } else {
      std::vector<std::string> v(2, std::string(70, ' '));
      GETCVC(unit, "XXCR", v, 70, 1, 2, 70, ln, st);
      if (ZkPassed("RCREPW", st)) return;
      s1 = v[0];
      s2 = v[1];
      FNDARR(unit, "XXCD", type, d1, d2, ln, f, st);
      if (ZkPassed("RCREPW", st)) return;
      // The date has its own header and may be missing. The information still counts as found,
      // with a blank date.
      if (f) {
        std::vector<std::string> w(1, std::string(70, ' '));
        GETCVC(unit, "XXCD", w, 70, 1, 1, 70, ln, st);
        if (ZkPassed("RCREPW", st)) return;
        s3 = w[0];
      }
      found = true;
    }
  }
  if (!print) return;
  // Unit 0 selects destination 't'; another number sends the text to that unit with 'f'.
  char dest = printUnit == 0 ? 't' : 'f';
  if (found) {
    ZKTOG(dest, printUnit, "\n !  This file was created %t by the program\n !    %t",
          "\n !  which accesses some of the routines in the ", "KALDREX software release\n !    %t",
          ZkTrim(s3), ZkTrim(s1), ZkTrim(s2), 0, 0, 0, 0, st);
    if (ZkPassed("RCREPW", st)) return;
    bool cp = false;
    if (header) {
      std::string type, ln;
      int d1 = 0, d2 = 0, f = 0;
      FNDARR(unit, "XXCP", type, d1, d2, ln, f, st);
      if (ZkPassed("RCREPW", st)) return;
      // The shape comes from the file, so it is checked before d2 is used as a string length: one
      // string of 1 to 70 characters. Another shape is passed over without an error.
      if (f && type == "1C" && d1 == 1 && d2 >= 1 && d2 <= 70) {
        std::vector<std::string> c(1, std::string(static_cast<std::size_t>(d2), ' '));
        GETCVC(unit, "XXCP", c, d2, 1, 1, d2, ln, st);
        if (ZkPassed("RCREPW", st)) return;
        ZKTOG(dest, printUnit, " !  [The program which created this file was %t %t.]\n", "\\x", "\\x",
              "compiled with", ZkTrim(c[0]), "", 0, 0, 0, 0, st);
        cp = true;
      }
    }
    if (!cp) ZKTOG(dest, printUnit, " ", "\\x", "\\x", "", "", "", 0, 0, 0, 0, st);
  } else {
    ZKTOG(dest, printUnit, "\n !  (There is no CREATION information on this file.)\n", "\\x", "\\x",
          "", "", "", 0, 0, 0, 0, st);
  }
  ZkPassed("RCREPW", st);
}

void RHMD1H(int unit, std::string_view header, std::int64_t& total, std::string& st) {
  std::string wt = "  ";
  ZKFLWT("rd", unit, wt, st);
  int found = 0;
  // The write type must be known before the header can be read, so RHMDV2 runs only if ZKFLWT
  // succeeded. The test below reports a failure of either.
  if (!ZkIsErr(st)) RHMDV2(unit, wt, header, true, found, total, st);
  if (ZkIsErr(st)) {
    ZKTOWE('t', 0, 'x', "Header is " + std::string(header));
    PERET("RHMD1H");
  }
}

// Called for a file being opened, with errors passed on under the name OPSFPN. RCREPW runs even
// when nothing is to be printed, because it also moves formatted and unformatted files past their
// creation records.
void ZkReadCreationOnOpen(int unit, std::string_view typeword, std::string& st) {
  bool efo = false, eci = false;
  ZKEFO(efo, st);
  if (!ZkIsErr(st)) ZKECI(eci, st);
  if (ZkPassed("OPSFPN", st)) return;
  const bool header = CreLower(typeword) == "header";
  std::string cst;
  RCREPW(unit, typeword, efo && eci, 0, cst);
  // Trouble with the creation information does not stop the open: the error stays in cst, and the
  // caller sees a warning in st.
  if (ZkIsErr(cst)) {
    int one = 1;
    ZKWRN("in", one);
    std::string ms;
    ZKTO2("\n  \\%\\% WARNING. Problem in reading the %s.", "\\x", "Creation Information from this file.",
          "", 0, 0, ms);
    if (header) ZKTO("    (Is this file really a Header Array file?)", ms);
    ZKTO(" Despite that, continue executing the program.", ms);
    st = "W-Problem reading Creation Information";
  }
  // The searches in RCREPW can leave the unit anywhere in the file, so a header file goes back to
  // its start. A failed rewind is a real error and replaces the warning.
  if (header) {
    std::string rst;
    ZKREW(unit, rst);
    if (ZkIsErr(rst)) {
      st = rst;
      PERET("OPSFPN");
    }
  }
}

// ===== closing new files ===========================================================

void DUPHD(int n, const std::vector<std::string>& names, int& noDup, std::string& st) {
  noDup = 1;
  n = std::min(n, static_cast<int>(names.size()));
  if (n < 2) return;
  bool any = false;
  for (int i = 0; i < n - 1; ++i) {
    bool seen = false;
    // A name equal to an earlier one was already listed with it. For A, B, a, A the first pass
    // lists positions 1, 3 and 4, and the third name is then skipped.
    for (int q = 0; q < i && !seen; ++q) seen = SameTextAscii(names[static_cast<std::size_t>(q)], names[static_cast<std::size_t>(i)]);
    if (seen) continue;
    bool firstForI = true;
    for (int k = i + 1; k < n; ++k) {
      if (!SameTextAscii(names[static_cast<std::size_t>(i)], names[static_cast<std::size_t>(k)])) continue;
      // The general warning is shown once, before the first group. From here on st holds
      // "W-Duplicate headers", so later messages use a separate status to leave it intact.
      if (!any) {
        ZKTO2("\n \\%\\%WARNING.   This Header Array file contains two or more",
              "\n  different arrays with headers which are identical (apart", "", "", 0, 0, st);
        ZKTO2("   from possible differences between upper and lower case", "\n    letters).", "", "",
              0, 0, st);
        ZKTO2("\n NOTE that a Header Array file should not contain two such",
              "\n  headers because results of reading data from such a file", "", "", 0, 0, st);
        ZKTO2("   are unpredictable.", "\n\n Details of such duplicate headers are displayed below.",
              "", "", 0, 0, st);
        if (ZkPassed("DUPHD", st)) return;
        int one = 1;
        ZKWRN("in", one);
        st = "W-Duplicate headers";
        noDup = 0;
        any = true;
      }
      std::string ms;
      if (firstForI) {
        ZKTO2("\n\n **** Below are details %s", "\\x", "of two (or more) identical headers. ***", "", 0, 0, ms);
        ZKTO("\n   POSITION ON FILE        HEADER\n", ms);
        ZKTO1("       %i                  %s", names[static_cast<std::size_t>(i)], i + 1, ms);
        firstForI = false;
      }
      ZKTO1("       %i                  %s", names[static_cast<std::size_t>(k)], k + 1, ms);
    }
  }
  if (any) {
    std::string ms;
    ZKTO("**** END OF WARNING about duplicate headers.  ********\n", ms);
  }
}

void CLNWHF(int unit, std::string_view closeStatus, std::string& st) {
  // A file about to be deleted is not examined for duplicates.
  if (CreLower(closeStatus) == "delete") {
    CLSEQ(unit, "delete", st);
    ZkPassed("CLNWHF", st);
    return;
  }
  int count = 0;
  std::vector<std::string> none;
  // The first call only counts, the second fills a list of that size. The list has at least one
  // element even when the file has no headers.
  LSTHD2(unit, true, 0, "MMHEAD", none, count, st);
  if (ZkPassed("CLNWHF", st)) return;
  std::vector<std::string> names(static_cast<std::size_t>(std::max(count, 1)));
  LSTHD2(unit, false, static_cast<int>(names.size()), "MMHEAD", names, count, st);
  if (ZkPassed("CLNWHF", st)) return;
  int noDup = 1;
  std::string dst;
  DUPHD(count, names, noDup, dst);
  if (ZkIsErr(dst)) {
    st = dst;
    PERET("CLNWHF");
    return;
  }
  if (!noDup) {
    ZKIEFN(unit, "Headers above are on file", st);
    if (ZkPassed("CLNWHF", st)) return;
    char policy = ' ', occurred = 'y';
    std::string pst;
    ZKDPHS("o", policy, occurred, unit, pst);
    if (ZkIsErr(pst)) {
      // When the error is about the duplicates and the policy is 'k' or 'd', the file is closed
      // here, kept or deleted, before the error goes up. The status of that close stays in cst, so
      // pst is what the caller sees. With another error the unit is not closed here.
      if (pst.rfind("E-Duplicate headers", 0) == 0 && (policy == 'k' || policy == 'd')) {
        std::string cst;
        if (policy == 'k') {
          ZKTOWE('t', 0, 'x', "This new Header Array file kept despite the above errors.");
          CLSEQ(unit, "keep", cst);
        } else {
          ZKTOWE('t', 0, 'x', "This new Header Array file deleted because of the above errors.");
          CLSEQ(unit, "delete", cst);
        }
      }
      st = pst;
      PERET("CLNWHF");
      return;
    }
  }
  CLSEQ(unit, CreLower(closeStatus) == "keep" ? "keep" : closeStatus, st);
  if (ZkPassed("CLNWHF", st)) return;
  // Set last, because st served as the status of the close above.
  if (!noDup) st = "W-Duplicate headers";
}

// ===== copying a header ============================================================

void ZKTRHD(std::string_view header, int inUnit, int outUnit, std::string& st) {
  // Copies one array by its type: "2I" and "2R" as matrices, "1C" as strings, the rest as real
  // arrays of up to seven dimensions. In each case the sizes are checked, the work space is taken,
  // the values are read, and the array is written with its long name ln.
  int found = 0;
  std::string name;
  PSFIL2(inUnit, header, true, true, found, name, st);
  if (ZkPassed("ZKTRHD", st)) return;
  std::string type, storage, ln;
  int nd = 0;
  std::vector<std::int32_t> dv;
  RDR2HA(inUnit, type, storage, 7, nd, dv, ln, st);
  if (ZkPassed("ZKTRHD", st)) return;
  // Dimensions the file does not give stay 1, so they leave the product of the sizes unchanged.
  ZkDims7 dims{1, 1, 1, 1, 1, 1, 1};
  for (std::size_t i = 0; i < dv.size() && i < 7; ++i) dims[i] = dv[i];
  // The sizes come from the file: values it stores in full must lie in it
  // before any work space is taken for them.
  auto onFile = [&](std::int64_t n, std::int64_t bytesEach) {
    if (ZkFileHolds(inUnit, n, bytesEach)) return true;
    HaReadFail(inUnit, kRtErrBadRecord, st);
    PERETM("ZKTRHD", st);
    return false;
  };
  if (type == "2I" || type == "2R") {
    if (!onFile(static_cast<std::int64_t>(std::max(dims[0], 0)) * std::max(dims[1], 0), 4)) return;
    // One spare element keeps the array from being empty when a size is 0. A 30 by 20 matrix needs
    // 2400 bytes on the file and takes 601 elements.
    std::int64_t n = static_cast<std::int64_t>(dims[0]) * dims[1] + 1;
    int rows = 0, cols = 0;
    if (type == "2I") {
      std::vector<std::int32_t> w;
      if (!Take(w, n, "ZKTRHD", st)) return;
      XR2I1B(inUnit, w, 1, rows, cols, kBlank4, st);
      if (ZkPassed("ZKTRHD", st)) return;
      // The counts met while reading the values must agree with the sizes that the work array was
      // made from.
      TSTEQI(rows, dims[0], "E 3 110", st);
      if (ZkFailed("ZKTRHD", st)) return;
      TSTEQI(cols, dims[1], "E 3 120", st);
      if (ZkFailed("ZKTRHD", st)) return;
      PUTIV(outUnit, name, w, 1, rows, cols, ln, st);
    } else {
      std::vector<float> w;
      if (!Take(w, n, "ZKTRHD", st)) return;
      XR2R1B(inUnit, w, 1, rows, cols, kBlank4, st);
      if (ZkPassed("ZKTRHD", st)) return;
      TSTEQI(rows, dims[0], "E 3 310", st);
      if (ZkFailed("ZKTRHD", st)) return;
      TSTEQI(cols, dims[1], "E 3 320", st);
      if (ZkFailed("ZKTRHD", st)) return;
      PUTRV(outUnit, name, w, 1, rows, cols, ln, st);
    }
    ZkPassed("ZKTRHD", st);
    return;
  }
  if (type == "1C") {
    const int len = dims[1];
    if (len > 1024) {
      std::string ms;
      ZKTO2("\n \\%\\% This routine cannot handle strings of length %i.",
            "\n  [Maximum length is %i at present.]", "", "", len, 1024, ms);
      return ZkStopWith("ZKTRHD", "E-Cannot handle strings of length " + std::to_string(len), true, st);
    }
    // Strings of length 0 are counted as one byte each, so the number of strings is still held
    // against the size of the file.
    if (!onFile(dims[0], std::max(len, 1))) return;
    std::vector<std::string> w;
    if (!Take(w, static_cast<std::int64_t>(dims[0]) + 1, "ZKTRHD", st)) return;
    for (auto& s : w) s.assign(static_cast<std::size_t>(len), ' ');
    int got = 0;
    XMRCBD(inUnit, w, len, "DCWORK", 1, len, got, kBlank4, st);
    if (ZkPassed("ZKTRHD", st)) return;
    TSTEQI(got, dims[0], "E 3 520", st);
    if (ZkFailed("ZKTRHD", st)) return;
    PUTCV(outUnit, name, w, len, 1, got, len, ln, st);
    ZkPassed("ZKTRHD", st);
    return;
  }
  // "RE" and "RL".
  const std::int64_t total = ZkDimsProduct(dims);
  // A sparse array keeps only its nonzero values on the file: its size is
  // checked against memory instead.
  if (storage == "FULL" ? !onFile(total, 4) : !ZkMemoryFits(4.0 * static_cast<double>(total))) {
    // For a full array onFile has already put its error in st; only the memory case still needs a
    // report.
    if (storage == "FULL") return;
    ZKAERR(1, st);
    PERETM("ZKTRHD", st);
    return;
  }
  std::vector<float> w;
  if (!Take(w, total + 1, "ZKTRHD", st)) return;
  ZkSetInfo si;
  std::vector<std::string> list;
  const bool re = type == "RE";
  if (re) {
    RDHSET(inUnit, dims, true, si, st);
    if (ZkPassed("ZKTRHD", st)) return;
    // Each element name is taken as at least one byte on the file, which bounds tpstel before the
    // list is made.
    if (!onFile(si.tpstel, 1) || !Take(list, static_cast<std::int64_t>(si.tpstel) + 1, "ZKTRHD", st)) return;
    for (auto& s : list) s.assign(12, ' ');
    RDHSEB(inUnit, dims, true, si, "MMEL", list, st);
    if (ZkPassed("ZKTRHD", st)) return;
  }
  ZkDims7 got{};
  if (storage == "FULL") {
    RD7RB1(inUnit, kBlank4, w, 1, got, st);
  } else {
    if (ZKRUN().echoSparse) {
      ZKTO1(" [Reading sparse header \"%t\".]", header, 0, st);
      if (ZkPassed("ZKTRHD", st)) return;
    }
    RD7RS1(inUnit, w, dims, 1, got, st);
  }
  if (ZkPassed("ZKTRHD", st)) return;
  int mmrlr = 8000;
  ZKBNF1("mmrlr", mmrlr, st);
  if (ZkPassed("ZKTRHD", st)) return;
  ZkBox7 box;
  box.arr = w;
  for (int k = 0; k < 7; ++k) {
    // d is at least 1 in each dimension while n keeps the true size: a size of 0 gives d = 1 and n
    // = 0.
    box.d[static_cast<std::size_t>(k)] = std::max(dims[static_cast<std::size_t>(k)], 1);
    box.n[static_cast<std::size_t>(k)] = dims[static_cast<std::size_t>(k)];
  }
  if (!re) {
    PUT7R(outUnit, header, box, ln, mmrlr, true, st);
  } else {
    ZkSetArgs sa;
    sa.argsKnown = si.argsKnown;
    sa.acdim = si.acdim;
    sa.coeffName = si.coeffName;
    sa.setsKnown = si.setsKnown;
    // The four lists run in parallel: entry i of each describes the same set.
    for (int i = 0; i < si.acdim; ++i) {
      auto I = static_cast<std::size_t>(i);
      sa.setNames.push_back(si.setNames[I]);
      sa.stelst.push_back(si.status[I]);
      sa.sizes.push_back(si.sizes[I]);
      sa.elad.push_back(si.startPos[I]);
    }
    // Drops the spare element taken above, so the list holds exactly tpstel names when it is
    // handed over.
    list.resize(static_cast<std::size_t>(si.tpstel));
    sa.list = std::move(list);
    PUT7RE(outUnit, name, box, true, sa, ln, mmrlr, true, st);
  }
  ZkPassed("ZKTRHD", st);
}

}  // namespace kx
