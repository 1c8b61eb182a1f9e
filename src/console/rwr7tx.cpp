/*
 * Moves real values between memory and a text unit, with the vector vec as the staging area in
 * both directions. For avch 'a', a write gathers the section of arr7 into vec before formatting,
 * and a read fills vec through R7RVTX before scattering it into arr7. RWR7TX checks the request,
 * gets the layout from TXPHMD, tests the room and then transfers; the order matters because a read
 * may learn its sizes from TXPHMD. Output goes matrix by matrix over the first two layout
 * dimensions, through ZKOARE for row and column text and SheetLine for spreadsheets.
 */
#include "console/rwr7tx.h"

#include <algorithm>

#include "console/r7rvtx.h"
#include "console/txphmd.h"
#include "subs/harout.h"
#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {
namespace {

constexpr const char* kMe = "RWR7TX";


std::string Num(long long n) { return std::to_string(n); }

// Copies the section of arr7 (declared d, start l, extents n) to or from vec.
void CopySection(std::span<float> arr7, const ZkDims7& d, const ZkDims7& l, const ZkDims7& n,
                 std::span<float> vec, int vecst, bool toVec) {
  // The first dimension is contiguous, so the section moves as count runs of n[0] values. With d =
  // (4,3), l = (2,2), n = (2,2) and the other entries 1, the runs start at offsets 5 and 9.
  // Nothing is checked against the spans here: the caller must have tested both.
  long long count = 1;
  for (int k = 1; k < 7; ++k) count *= n[static_cast<std::size_t>(k)];
  if (n[0] <= 0 || count <= 0) return;
  std::size_t v = static_cast<std::size_t>(vecst - 1);
  ZkDims7 idx{};
  for (long long c = 0; c < count; ++c) {
    long long off = 0, mul = 1;
    for (int k = 0; k < 7; ++k) {
      const long long i = (k == 0 ? 0 : idx[static_cast<std::size_t>(k)]) + l[static_cast<std::size_t>(k)] - 1;
      off += i * mul;
      mul *= d[static_cast<std::size_t>(k)];
    }
    float* a = arr7.data() + off;
    float* b = vec.data() + v;
    if (toVec) std::copy(a, a + n[0], b);
    else std::copy(b, b + n[0], a);
    v += static_cast<std::size_t>(n[0]);
    // Steps dimensions 2 to 7 like an odometer, the second fastest, so that vec is filled in
    // storage order.
    for (int k = 1; k < 7; ++k) {
      if (++idx[static_cast<std::size_t>(k)] < n[static_cast<std::size_t>(k)]) break;
      idx[static_cast<std::size_t>(k)] = 0;
    }
  }
}

// A spreadsheet line straight to the unit; a failed write is reported and
// makes the call return with rwok false.
bool SheetLine(int unit, const std::string& line, std::string& st) {
  int rc = RtWriteLine(unit, line);
  if (rc == 0) return true;
  ZKTO2("\n  ** ERROR during write to unit number %i.", "\n     (IOSTAT value is %i.) \n%s\n", " ", " ",
        unit, rc, st);
  ZKTUN(unit);
  ZKTIOS(rc);
  return false;
}

}  // namespace

void RWR7TX(Rwr7txArgs& a, std::string& st) {
  a.rwok = true;
  static const TxSets kNoSets;
  const TxSets& sets = a.sets ? *a.sets : kNoSets;
  if (a.avch != 'a' && a.avch != 'v') return ZkStopWith(kMe, "E-Unexpected AVCH", true, st);
  if (a.txunit >= 1) {
    bool connected = false;
    ZKFLATUN(a.txunit, true, "internal", connected, st);
    if (ZkPassed(kMe, st)) return;
  }
  const bool write = a.acttp == 'w';
  if (write) {
    if (a.dftopt != "row" && a.dftopt != "col" && a.dftopt != "sse" && a.dftopt != "sso") {
      ZKTO(" Allowed values of DFTOPT are row, col, sse or sso", st);
      if (ZkPassed(kMe, st)) return;
      return ZkStopWith(kMe, "E - bad call to RWR7TX", true, st);
    }
    if ((a.dftopt == "sse" || a.dftopt == "sso") && a.txunit < 1) {
      ZKTO1(" Terminal writes (unit %i) are not allowed for DFTOPT = '%t'", a.dftopt, a.txunit, st);
      if (ZkPassed(kMe, st)) return;
      return ZkStopWith(kMe, "E - bad call to RWR7TX", true, st);
    }
  }
  // Without labels, sse is written just as sso is: no matrix headings, column names or row labels.
  const bool labSheet = write && a.dftopt == "sse" && a.labels;
  const bool plainSheet = write && (a.dftopt == "sso" || (a.dftopt == "sse" && !a.labels));
  bool knowsz = false;
  if (a.acttp == 'r') knowsz = a.knowsz;
  else if (write) knowsz = true;
  else return ZkStopWith(kMe, "E-Unexpected ACTTP", true, st);
  // When the comma separates cells, TXSMHD gets a colon to punctuate with, since a comma inside a
  // label would split its cell.
  const char punct = (write && (a.dftopt == "sse" || a.dftopt == "sso") && a.sepch == ',') ? ':' : ',';
  ZkDims7 sizes{1, 1, 1, 1, 1, 1, 1};
  if (knowsz) sizes = a.orsz;
  if (a.avch == 'a') {
    for (int j = 0; j < 7; ++j)
      if (a.orst[static_cast<std::size_t>(j)] < 1) return ZkStopWith(kMe, "E-Start pos error", true, st);
  }
  bool sizeOne = false;
  if (write)
    for (int j = 0; j < a.arrdim && j < 7; ++j)
      if (a.orsz[static_cast<std::size_t>(j)] == 1) sizeOne = true;
  const bool posLabels = !a.nolab && a.arrdim != 0;
  TxLayout lay;
  bool ok = true;
  TXPHMD(a.acttp, a.txunit, 'r', knowsz, a.alldim, a.dftopt, a.sepch, a.soltab, sizeOne, sizes, lay,
         a.labels, ok, a.wrhead, a.header, a.lname, st);
  if (ZkPassed(kMe, st)) return;
  if (!ok) {
    a.rwok = false;
    return;
  }
  // From here on orsz holds the sizes found on the file, padded with 1, and the caller gets them
  // back. The room tests below depend on it.
  if (!write && !knowsz) {
    for (int j = 0; j < 7; ++j) a.orsz[static_cast<std::size_t>(j)] = j < lay.ndim ? lay.fsize[static_cast<std::size_t>(j)] : 1;
  }
  if (!write && a.txunit == 0) {
    TXORTR(lay.ndim, a.dftopt, st);
    if (ZkPassed(kMe, st)) return;
  }
  // Negative sizes are singled out before multiplying, because two of them would give a believable
  // positive product.
  const bool negative = std::any_of(a.orsz.begin(), a.orsz.end(), [](int v) { return v < 0; });
  const long long N = negative ? -1 : ZkDimsProduct(a.orsz);
  // The smaller of the stated size and the real span counts, so an overstated vecsiz cannot lead
  // past the end of vec.
  const long long vecRoom = std::min<long long>(a.vecsiz, static_cast<long long>(a.vec.size()));
  // The last position used is vecst + N - 1: 6 values from position 5 need room for 10.
  if (N < 0 || a.vecst < 1 || a.vecst + N - 1 > vecRoom) {
    ZKTO2("\n \\%\\% The vector array in subroutine '%s' is not large ", "\n  enough to complete this read/write.",
          "RWR7TX", " ", 0, 0, st);
    if (!ZkIsErr(st))
      ZKTO2("\n For this to succeed, the value of the parameter '%s' %s", "\\x", a.vsznam, "would need to", 0, 0, st);
    if (!ZkIsErr(st))
      ZKTO2("  be increased from its present value of %i %s %i.", "\\x", "to at least", " ", a.vecsiz,
            static_cast<int>(std::min<long long>(a.vecst + N - 1, 2147483647LL)), st);
    if (!ZkIsErr(st)) ZKTO("    [Is the amount of data on the file as expected?]", st);
    if (ZkPassed(kMe, st)) return;
    a.rwok = false;
    return;
  }
  // Each dimension must hold its own part of the section: start 2 with 3 values needs a declared
  // size of 4. The whole declared array must also fit in the span. A read passes this test before
  // any value is taken from the file.
  if (a.avch == 'a') {
    const long long declared = ZkDimsProduct(a.dim);
    bool fits = true;
    for (int j = 0; j < 7; ++j) {
      if (a.orst[static_cast<std::size_t>(j)] + a.orsz[static_cast<std::size_t>(j)] - 1 > a.dim[static_cast<std::size_t>(j)]) fits = false;
    }
    if (declared > static_cast<long long>(a.arr7.size())) fits = false;
    if (!fits) {
      ZKTO2("\n \\%\\% The array in subroutine '%s' is not large ", "\n  enough to complete this read/write.",
            "RWR7TX", " ", 0, 0, st);
      if (!ZkIsErr(st))
        ZKTO1("\n For this to succeed, at least one of its %s", "dimensions would need to be increased.", 0, st);
      if (!ZkIsErr(st)) ZKTO("    [Is the amount of data on the file as expected?]", st);
      if (ZkPassed(kMe, st)) return;
      a.rwok = false;
      return;
    }
    if (write) CopySection(a.arr7, a.dim, a.orst, a.orsz, a.vec, a.vecst, true);
  }
  if (!write) {
    R7RVTX(a.txunit, a.dftopt, lay.fsize, lay.ndim, a.vec, a.vecsiz, a.vecst, ok, st);
    if (ZkPassed(kMe, st)) return;
    if (!ok) {
      a.rwok = false;
      return;
    }
    // Reached only after a complete read, so a failed one leaves arr7 as it was.
    if (a.avch == 'a') CopySection(a.arr7, a.dim, a.orst, a.orsz, a.vec, a.vecst, false);
  } else {
    const int ndim = lay.ndim;
    const ZkDims7& fs = lay.fsize;
    if (ndim > 2 && !plainSheet) {
      long long c = 1;
      for (int k = 2; k < ndim; ++k) c *= fs[static_cast<std::size_t>(k)];
      std::string sz(40, ' ');
      int used = 0;
      ZKCXSZ(2, std::span<const std::int32_t>(fs.data(), 7), sz, used, st);
      if (ZkPassed(kMe, st)) return;
      ZKTOG('u', a.txunit, "%t\n", "\\x", "\\x",
            " ! (This array is shown as " + Num(c) + " matrices - each of size " + sz.substr(0, static_cast<std::size_t>(used)) + ".)",
            " ", " ", 0, 0, 0, 0, st);
      if (ZkPassed(kMe, st)) return;
    }
    // These are indexed by array dimension from 1. Slot 0 takes the writes for a layout dimension
    // whose dimord is 0, which spares the loops below a test.
    TxPos8 start{}, setl{}, cur{};
    start[0] = 1;
    for (int j = 1; j <= 7; ++j) {
      const auto u = static_cast<std::size_t>(j - 1);
      start[static_cast<std::size_t>(j)] = a.orst[u];
      setl[static_cast<std::size_t>(j)] = a.labels ? a.setno[u] : (j <= a.arrdim ? 1 : 0);
      if (j > a.arrdim) {
        cur[static_cast<std::size_t>(j)] = 0;
      } else if (!a.labels) {
        // A 0 in cur marks a dimension that is not fixed; the loops below fill in the position for
        // those in the layout. With labels, elpos decides: below 1 the dimension must start at 1,
        // otherwise it must have size 1 and stays at that element.
        cur[static_cast<std::size_t>(j)] = a.orsz[u] == 1 ? a.orst[u] : 0;
      } else if (a.elpos[u] < 1) {
        if (a.orst[u] != 1) return ZkStopWith(kMe, "E-Expect ORST=1", true, st);
        cur[static_cast<std::size_t>(j)] = 0;
      } else {
        if (a.orsz[u] != 1) return ZkStopWith(kMe, "E-Expect ORSZ=1", true, st);
        cur[static_cast<std::size_t>(j)] = a.elpos[u];
      }
    }
    // The row branch calls ZKOARE once for each first-dimension position, which would break up a
    // lone vector; the column branch passes its f1 values in one call.
    const bool colBranch = a.dftopt == "col" || (a.dftopt == "row" && ndim == 1 && !a.alldim);
    const auto o1 = static_cast<std::size_t>(lay.dimord[0]);
    const auto o2 = static_cast<std::size_t>(lay.dimord[1]);
    const int f1 = fs[0], f2 = fs[1];
    // Row-branch settings.
    const bool rowLabels = ndim >= 2 || f1 >= 2 || (setl[o1] > 0 && sets.Named(setl[o1]));
    const bool labRows = labSheet && rowLabels;
    int V = f2;
    // A value cell is counted as 16 characters. The 52 covers the leading blank, a corner label of
    // up to 50 and its separator; the 1 is the blank alone. A record length of 132 gives (132 -
    // 52) / 16 = 5 values a line with row labels and 131 / 16 = 8 without. With no length set, a
    // whole row goes on one line.
    if (a.ssrecl > 0) V = labRows ? (a.ssrecl - 52) / 16 : (a.ssrecl - 1) / 16;
    if (V < 2) V = 1;
    // Rounds up: 12 columns at 5 a line take 3 lines.
    const int chunks = f2 <= 0 ? 0 : (f2 + V - 1) / V;
    // An empty dimension makes outer 0, so the loop is skipped and r % s never divides by zero.
    int outer = 1;
    for (int k = 2; k < 7; ++k) outer *= std::max(fs[static_cast<std::size_t>(k)], 0);
    std::string label(128, ' ');
    for (int m = 0; m < outer; ++m) {
      // Splits m into positions, the third layout dimension fastest: with sizes 2 and 3 there, m =
      // 3 gives offsets 1 and 1.
      int r = m;
      for (int k = 2; k < 7; ++k) {
        const int s = fs[static_cast<std::size_t>(k)];
        const auto dk = static_cast<std::size_t>(lay.dimord[static_cast<std::size_t>(k)]);
        if (dk >= 1) cur[dk] = start[dk] + r % s;
        r /= s;
      }
      // Matrices lie one after another in vec: for 3 by 4 matrices from position 1, m = 2 starts
      // at 25.
      const int mstart = a.vecst + m * f1 * f2;
      int labLen = 0;
      if (colBranch) {
        if (ndim > 1) {
          TXSMHD(1, a.txunit, a.arrdim, a.labels, a.coefnm, punct, setl, cur, lay.dimord, fs, sets, label, labLen, st);
          if (ZkPassed(kMe, st)) return;
        }
        for (int j = 1; j <= f2; ++j) {
          cur[o2] = start[o2] + j - 1;
          ZKOARE('u', a.txunit, a.vecsiz, a.vec, mstart + (j - 1) * f1, f1, 1, posLabels, a.labels, j == 1, '2',
                 ndim >= 2 ? '1' : ' ', setl[o2], cur[o2], setl[o1], sets, st);
          if (ZkPassed(kMe, st)) return;
        }
      } else {
        bool headed = false;
        if (ndim >= 2 && !plainSheet) {
          TXSMHD(labSheet && ndim == 2 ? 0 : 1, a.txunit, a.arrdim, a.labels, a.coefnm, punct, setl, cur, lay.dimord,
                 fs, sets, label, labLen, st);
          if (ZkPassed(kMe, st)) return;
          headed = true;
        }
        const int sc = setl[o2];
        if (labSheet && sc > 0 && sets.Named(sc)) {
          // Names are split over lines in the same chunks as the values below them, so the nth
          // name line matches the nth line of a row.
          for (int c = 0; c < chunks; ++c) {
            std::string line = " ";
            if (labRows) {
              if (!headed) {
                line += std::string(12, ' ');
              } else {
                std::string l = ZkTrim(label.substr(0, static_cast<std::size_t>(std::min(labLen, 128))));
                // Cut to 47 characters plus three, which keeps to the 50 allowed for in V.
                line += l.size() > 50 ? l.substr(0, 47) + ".. " : l;
              }
              line += a.sepch;
            }
            for (int j = c * V + 1; j <= std::min(f2, (c + 1) * V); ++j) {
              // Padding makes a cell of 12 + 3 + 1 = 16 characters; a longer name is kept whole
              // and widens its cell.
              std::string nm = sets.ElementName(sc, j);
              line += ZkPad(nm.empty() ? std::to_string(j) : nm, std::max<std::size_t>(nm.size(), 12)) + "   " + a.sepch;
            }
            if (!SheetLine(a.txunit, line, st)) {
              if (ZkPassed(kMe, st)) return;
              a.rwok = false;
              return;
            }
          }
        }
        for (int i = 1; i <= f1; ++i) {
          cur[o1] = start[o1] + i - 1;
          const int rowFirst = mstart + i - 1;
          if (a.dftopt == "row") {
            // A row is scattered through vec with stride f1: row 2 of a 3 by 4 matrix at position
            // 1 is 2, 5, 8, 11.
            ZKOARE('u', a.txunit, a.vecsiz, a.vec, rowFirst, f2, f1, posLabels, a.labels, i == 1, '1',
                   ndim > 1 ? '2' : ' ', setl[o1], cur[o1], setl[o2], sets, st);
            if (ZkPassed(kMe, st)) return;
            continue;
          }
          for (int c = 0; c < chunks; ++c) {
            std::string line = " ";
            if (labRows) {
              std::string rl;
              // Continuation lines get a blank label of the same width, so their values stay in
              // the value columns.
              if (c == 0) {
                std::string nm = sets.ElementName(setl[o1], i);
                rl = nm.empty() ? "#" + std::to_string(i) : nm;
              }
              line += ZkPad(rl, 12) + a.sepch;
            }
            for (int j = c * V + 1; j <= std::min(f2, (c + 1) * V); ++j)
              line += ZkG158(a.vec[static_cast<std::size_t>(rowFirst - 1 + (j - 1) * f1)]) + a.sepch;
            // An error status takes precedence; otherwise the caller learns of the failed line
            // through rwok. Lines already written stay on the unit.
            if (!SheetLine(a.txunit, line, st)) {
              if (ZkPassed(kMe, st)) return;
              a.rwok = false;
              return;
            }
          }
        }
      }
      ZKTOG('u', a.txunit, " ", "\\x", "\\x", " ", " ", " ", 0, 0, 0, 0, st);
      if (ZkPassed(kMe, st)) return;
    }
  }
  // Failures have returned by now, so the echo reports completed transfers only, and none for the
  // terminal.
  if (a.echorw && a.txunit != 0) {
    RPRWHS(std::string(1, a.acttp), "r", lay.ndim, lay.fsize, false, "    ", 80, st);
    ZkPassed(kMe, st);
  }
}

}  // namespace kx
