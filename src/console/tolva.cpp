#include "console/tolva.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "console/filerun.h"
#include "console/freeread.h"
#include "console/safiles.h"
#include "subs/runtime.h"
#include "subs/zkans.h"
#include "subs/zkinc.h"
#include "subs/zkerr.h"
#include "subs/zkopen.h"
#include "subs/zkrcon.h"
#include "subs/zkstop.h"
#include "subs/zkstrt.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {
namespace {

enum { kWeight = 0, kClc = 1, kSlf = 2, kEnd = 3 };

double Power(double v, int k) {
  double p = v;
  for (int j = 1; j < k; ++j) p *= v;
  return k <= 0 ? 1.0 : p;
}

struct TolvaRun : ConsoleFileRun {
  std::vector<int> munit;
  std::vector<bool> mopen;
  std::vector<std::string> mname;
  std::vector<int> tunit;  // finished new contents, put in place at the end
  int calcno = 0, ncalc = 0;

  bool Close(int u, bool& flag, const char* how) {
    CLSEQ(u, how, st);
    flag = false;
    return Ok();
  }

  // Reads a shock section with the two-pass method (first value already read).
  bool ReadSection(int u, SaShocks& sh, const char* notZero) {
    int rc = SaCountShocks(u, sh.s);
    if (rc != 0) return ReadFail(u, rc);
    if ((rc = RtRewind(u)) != 0) return ReadFail(u, rc);
    int first = 0;
    if ((rc = SaReadInt(u, first)) != 0) return ReadFail(u, rc);
    if ((rc = SaReadTriplets(u, 0, sh.s + 1, sh)) != 0) return ReadFail(u, rc);
    if (!SaIsZeroTriplet(sh, sh.s)) return Fail(notZero);
    // The merge of shock lists relies on this order.
    if (!SaAscending(sh)) return Fail("E-Shock list not in ascending order");
    return true;
  }

  bool Body() {
    for (int which : {kWeight, kClc, kSlf, kEnd}) {
      ZKUNIT("new", unit[which], st);
      if (!Ok()) return false;
    }
    int rc = 0;
    if (!Open(kClc, "\n CALCULATION NUMBER FILE", "old", "E-UNABLE TO OPEN CALCULATION NUMBER FILE")) return false;
    std::vector<int> two;
    if ((rc = FreeReadInts(unit[kClc], 2, two)) != 0) return ReadFail(unit[kClc], rc);
    calcno = two[0];
    ncalc = two[1];
    if (!Close(unit[kClc], opened[kClc], "keep")) return false;
    if (!Open(kWeight, "\n WEIGHTS FILE", "old", "E-UNABLE TO OPEN WEIGHTS FILE")) return false;
    std::vector<double> w;
    if ((rc = FreeReadReals(unit[kWeight], 1, w)) != 0) return ReadFail(unit[kWeight], rc);
    const double weight = w[0];
    if ((rc = FreeReadReals(unit[kWeight], 1, w)) != 0) return ReadFail(unit[kWeight], rc);
    const double totw = w[0];
    if (!Close(unit[kWeight], opened[kWeight], "keep")) return false;
    // Deleted when the last calculation is counted: at the last calculation
    // an ending file that is not there is looked into once the moments are
    // known, whose record says whether this calculation is counted already.
    bool endingGone = false;
    if (calcno != ncalc) {
      if (!Open(kEnd, "\n ENDING FILE", "wro", "E-UNABLE TO OPEN ENDING FILE")) return false;
    } else if (!OpenEnding(endingGone)) {
      return false;
    }
    if (!Open(kSlf, "\n FORMATTED SOLUTION FILE (from current calculation)", "old", "E-UNABLE TO OPEN SLF FILE"))
      return false;
    const int us = unit[kSlf];
    SaShocks nsh;
    int first = 0;
    if ((rc = SaReadInt(us, first)) != 0) return ReadFail(us, rc);
    if (first == -1) {
      nsh.present = true;
      if (!ReadSection(us, nsh, "E-Expect 0,0,0 case 1")) return false;
    } else if ((rc = RtRewind(us)) != 0) {
      return ReadFail(us, rc);
    }
    std::vector<int> cnt;
    if ((rc = FreeReadInts(us, 2, cnt)) != 0) return ReadFail(us, rc);
    if (cnt[1] != 1) return Fail("E-Unexpected NSOL2");
    const long long n = cnt[0] < 0 ? 0 : cnt[0];
    std::vector<double> values;
    try {
      if ((rc = SaReadFixedValues(us, n, values)) != 0) return ReadFail(us, rc);
    } catch (const std::bad_alloc&) {
      ZKAERR(1, st);
      own = true;
      return false;
    }
    if (!Close(us, opened[kSlf], "keep")) return false;
    ZKTO("\n How many moments?", st);
    int m = 0;
    if (Ok()) ZKINNT(m, st);
    if (!Ok()) return false;
    if (m < 0) m = 0;
    // Each moments file holds a unit while it is read and another while its new
    // content is written; the pool bounds how many the run can have.
    if (m > (kPoolUnits - 4) / 2) {
      ZKTO1(" At most %i moments can be calculated in one run.", "", (kPoolUnits - 4) / 2, st);
      return Fail("E-Too many moments");
    }
    munit.assign(static_cast<std::size_t>(m), 0);
    mopen.assign(static_cast<std::size_t>(m), false);
    mname.assign(static_cast<std::size_t>(m), std::string());
    for (int k = 0; k < m; ++k) {
      ZKUNIT("new", munit[static_cast<std::size_t>(k)], st);
      if (!Ok()) return false;
    }
    for (int k = 0; k < m; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      ZKTO1("\n MOMENTS FILE number %i", "", k + 1, st);
      if (!Ok()) return false;
      if (calcno < 1) return Fail("E-Invalid CALCNO");
      bool op = false;
      OPFILE(munit[kk], calcno == 1 ? "new" : "wro", "formatted", mname[kk], op, st);
      mopen[kk] = op;
      if (!Ok()) return false;
      if (!op) return Fail("E-UNABLE TO OPEN MOMENTS FILE");
    }
    // The first calculation begins an analysis: it starts the moments anew
    // over whatever an earlier analysis left in them. A later one goes on
    // from the moments only as far as their record speaks for them.
    int counted = 0;
    SaRecordCheck record;
    if (calcno > 1 && m > 0) {
      record = SaCheckRecord(mname, true);
      if (record.says != SaRecordSays::Counted) ZkTellTerminalToo();
      switch (record.says) {
        case SaRecordSays::Counted: counted = record.calculation; break;
        // Moments that Mursen has turned into means are no longer moments.
        case SaRecordSays::Means:
          ZKTO1("\n The file %t already holds the means of the analysis: no calculation is counted in it.",
                mname[0], 0, st);
          if (Ok()) ZKTO(" Nothing has been changed.", st);
          return Fail("E-Moments file holds the means");
        case SaRecordSays::MeansToBe:
          ZKTO1("\n The record %t says that Mursen is turning these moments into means: no calculation is counted"
                " in them.", record.record, 0, st);
          if (Ok()) ZKTO(" Nothing has been changed.", st);
          return Fail("E-Moments file holds the means");
        case SaRecordSays::Busy: return OtherRunAtWork(record.record);
        case SaRecordSays::Missing:
        case SaRecordSays::Changed:
          // Without a record that speaks for the files as they are, this
          // calculation may be in them already: it is not counted on a guess.
          ZKTO1("\n Whether calculation %i is already counted in the moments files cannot be known:", "", calcno, st);
          if (Ok() && record.says == SaRecordSays::Missing)
            ZKTO1(" the record %t that goes with them is missing.", record.record, 0, st);
          else if (Ok())
            ZKTO1(" they have changed since the record %t that goes with them was written (or it is damaged).",
                  record.record, 0, st);
          if (Ok())
            ZKTO(" Nothing has been changed. Copy that record along with the moments files, or start the analysis"
                 " again from calculation 1.", st);
          return Fail("E-Calculations counted not known");
      }
    }
    if (endingGone) {
      ZkTellTerminalToo();
      if (calcno > 1 && m > 0 && counted == calcno) {
        ZKTO2("\n All %i calculations are counted in the moments files already: the ending file %t was deleted when"
              " the last of them was counted.", " The moments files stay as they are; Mursen goes on from them.",
              name[kEnd], "", ncalc, 0, st);
        return Fail("E-Calculations complete");
      }
      ZKTO1("\n \\%\\% UNABLE TO OPEN EXISTING FILE \\b'%t'.", name[kEnd], 0, st);
      if (Ok()) ZKTO("  It seems that the file does not exist.", st);
      return Fail("E-UNABLE TO OPEN ENDING FILE");
    }
    if (calcno > 1 && m > 0) {
      if (counted > calcno) {
        ZkTellTerminalToo();
        ZKTO2("\n The moments files already count calculation %i:", "\n calculation %i is not counted again.", "", "",
              counted, calcno, st);
        return Fail("E-Calculation already counted");
      }
      if (counted < calcno - 1) {
        // The moments are sums over calculations 1 to counted: one counted
        // after a gap would give means over points that were never all there.
        ZkTellTerminalToo();
        ZKTO2("\n The moments files count calculations 1 to %i only:", " calculation %i is not counted before those between.",
              "", "", counted, calcno, st);
        if (Ok()) ZKTO(" Nothing has been changed.", st);
        return Fail("E-Earlier calculations not counted");
      }
      if (counted == calcno) {
        // A rerun of a calculation whose run went through (or was killed
        // once its results were in place).
        ZKTO1("\n Calculation %i is already counted in the moments files: they stay as they are.", "", calcno, st);
        if (!Ok()) return false;
        for (int k = 0; k < m; ++k) {
          const auto kk = static_cast<std::size_t>(k);
          bool f = mopen[kk];
          // New content staged for a unit is dropped: the files stay as they are.
          if (!Close(munit[kk], f, RtIsStaged(munit[kk]) ? "delete" : "keep")) return false;
          mopen[kk] = false;
        }
        // A record of an older kind does not say how many calculations there
        // are: the last one, counted, says so now, for Mursen.
        std::string written;
        if (calcno == ncalc && record.calculations != ncalc &&
            (rc = SaWriteRecord(munit[0], mname[0], SaRecordText(SaCountedState(calcno, ncalc), record.sums),
                                written)) != 0)
          return OutputRefused(written, rc, "E-UNABLE TO OPEN MOMENTS FILE");
        return Finish(totw);
      }
    }
    // Every new moments file is finished beside its file first; the files are
    // replaced only when all of them are, so a failed calculation changes none.
    int oldS1 = 0;
    std::vector<double> sums;
    for (int k = 1; k <= m; ++k) {
      const auto kk = static_cast<std::size_t>(k - 1);
      const int u = munit[kk];
      SaShocks osh;
      try {
        sums.assign(static_cast<std::size_t>(n), 0.0);
      } catch (const std::bad_alloc&) {
        ZKAERR(1, st);
        own = true;
        return false;
      }
      if (calcno > 1) {
        if ((rc = SaReadInt(u, first)) != 0) return ReadFail(u, rc);
        if (first == -1) {
          if (!nsh.present) return Fail("E-ARESH1,ARESH2 are different");
          osh.present = true;
          if (k == 1) {
            if (!ReadSection(u, osh, "E-Expect 0,0,0 case 2")) return false;
            oldS1 = osh.s;
          } else {
            osh.s = oldS1;
            // One triplet at a time: a file with fewer shocks shows its
            // terminator early, before the reads run into its values.
            for (int i = 0; i <= oldS1; ++i) {
              if ((rc = SaReadTriplets(u, i, 1, osh)) != 0) return ReadFail(u, rc);
              if (i < oldS1 && osh.var[static_cast<std::size_t>(i)] <= 0) {
                ZKPGER();
                return Fail("E-KSHOC2 problem");
              }
            }
            if (!SaIsZeroTriplet(osh, oldS1)) return Fail("E-Expect 0,0,0 case 2");
            if (!SaAscending(osh)) return Fail("E-Shock list not in ascending order");
          }
        } else {
          if ((rc = RtRewind(u)) != 0) return ReadFail(u, rc);
          if (nsh.present) return Fail("E-ARESH1,ARESH2 are different");
        }
        int nOld = 0;
        if ((rc = SaReadInt(u, nOld)) != 0) return ReadFail(u, rc);
        if (nOld != n) return Fail("E-Incompatible files");
        // Straight into the sums: no second array of n values.
        if (n > 0 && (rc = FreeReadReals(u, static_cast<int>(n), sums)) != 0) return ReadFail(u, rc);
      }
      for (long long i = 0; i < n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        sums[ii] = Power(values[ii], k) * weight + sums[ii];
      }
      // The shock entries: the new list merged with the old one.
      SaShocks out;
      out.present = nsh.present;
      auto add = [&](int var, int comp, double val) {
        out.var.push_back(var);
        out.comp.push_back(comp);
        out.val.push_back(val);
        ++out.s;
      };
      int a = 0, b = 0;
      const int na = nsh.s, nb = calcno > 1 ? osh.s : 0;
      while (a < na || b < nb) {
        const auto ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
        int order = 0;  // <0 new first, >0 old first, 0 both
        if (a >= na) order = 1;
        else if (b >= nb) order = -1;
        else if (nsh.var[ia] != osh.var[ib]) order = nsh.var[ia] < osh.var[ib] ? -1 : 1;
        else if (nsh.comp[ia] != osh.comp[ib]) order = nsh.comp[ia] < osh.comp[ib] ? -1 : 1;
        if (order < 0) {
          add(nsh.var[ia], nsh.comp[ia], Power(nsh.val[ia], k) * weight);
          ++a;
        } else if (order > 0) {
          add(osh.var[ib], osh.comp[ib], osh.val[ib]);
          ++b;
        } else {
          add(nsh.var[ia], nsh.comp[ia], Power(nsh.val[ia], k) * weight + osh.val[ib]);
          ++a;
          ++b;
        }
      }
      // Sums beyond the range of single-precision reals could not be read back.
      auto inRange = [](double x) { return std::isfinite(x) && std::fabs(x) <= FLT_MAX; };
      if (!std::all_of(sums.begin(), sums.end(), inRange) || !std::all_of(out.val.begin(), out.val.end(), inRange)) {
        ZKTO1("\n Moment %i is beyond the range of single-precision reals.", "", k, st);
        return Fail("E-Arithmetic problem");
      }
      int tu = 0;
      ZKUNIT("new", tu, st);
      if (!Ok()) return false;
      // The first calculation reads no moments file: its new ones never take
      // the place of a file the run reads.
      const RtStatus how = calcno > 1 ? RtStatus::Rewrite : RtStatus::Staged;
      if ((rc = RtOpen(tu, mname[kk], how, true, true)) != 0)
        return OutputRefused(mname[kk], rc, "E-UNABLE TO OPEN MOMENTS FILE");
      tunit.push_back(tu);
      rc = SaWriteMoments(tu, out, sums);
      if (rc != 0) {
        ZKWERR(tu, rc, st);
        own = true;
        return false;
      }
    }
    // What the new files count, from what was written to them.
    std::vector<std::string> contents(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) {
      const int u = tunit[static_cast<std::size_t>(k)];
      if ((rc = SaSumOfUnit(u, contents[static_cast<std::size_t>(k)])) != 0) return ReadFail(u, rc);
    }
    // A new file whose name now holds an input is not kept, and then none is.
    for (int k = 0; k < m; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      if (!RtKeepsTarget(tunit[kk])) continue;
      ZkTellTerminalToo();
      ZKTO1("\n The new file %t is not kept: that name now holds an input of this run.", RtFullName(mname[kk]), 0,
            st);
      return Fail("E-New file not kept");
    }
    for (int k = 0; k < m; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      bool f = mopen[kk];
      // At the first calculation the unit holds an empty new file: only the
      // finished one takes the name.
      if (!Close(munit[kk], f, RtIsStaged(munit[kk]) ? "delete" : "keep")) return false;
      mopen[kk] = false;
      if (RtClose(tunit[kk], false) != 0) {
        ZkTellTerminalToo();
        ZKTO1("\n Unable to replace the moments file %t.", mname[kk], 0, st);
        tunit.erase(tunit.begin(), tunit.begin() + k + 1);
        return Fail("E-UNABLE TO REPLACE MOMENTS FILE");
      }
    }
    tunit.clear();
    // The record goes with the moments files: on a unit that they no longer use.
    std::string written;
    if (m > 0 &&
        (rc = SaWriteRecord(munit[0], mname[0], SaRecordText(SaCountedState(calcno, ncalc), contents), written)) != 0)
      return OutputRefused(written, rc, "E-UNABLE TO OPEN MOMENTS FILE");
    return Finish(totw);
  }

  // The ending file at the last calculation: its heading, the name asked
  // for, and the file opened, unless it is not there (gone).
  bool OpenEnding(bool& gone) {
    ZKTO("\n ENDING FILE", st);
    if (Ok()) ZKTO("\n Input the full name (INCLUDING suffix) of this file.", st);
    std::string answer;
    if (Ok()) ZKINCS(answer, st, kOpenNameMax);
    if (!Ok()) return false;
    name[kEnd] = ZkTrim(answer);
    struct stat sb{};
    if (!answer.empty() && answer[0] != ' ' && ::lstat(name[kEnd].c_str(), &sb) != 0 && errno == ENOENT) {
      gone = true;
      return true;
    }
    int reclOut = 0, len = 0;
    std::string used;
    OPSFL(unit[kEnd], true, name[kEnd], "wro", "formatted", false, "", false, "", 0, reclOut, used, kOpenNameMax, len,
          false, opened[kEnd], st);
    if (!Ok()) return false;
    if (!opened[kEnd]) return Fail("E-UNABLE TO OPEN ENDING FILE");
    return true;
  }

  // The end of a calculation: after the last one, the check of the weights
  // and the ending file's deletion.
  bool Finish(double totw) {
    if (calcno == ncalc) {
      ZKTOG('t', 0, "\n Total of all weights is %r.", "\\x", "\\x", " ", " ", " ", 0, 0,
            static_cast<float>(totw), 0, st);
      if (!Ok()) return false;
      const double lo = static_cast<double>(0.9999f), hi = static_cast<double>(1.0001f);
      if (totw < lo || totw > hi) return Fail("E-Total of weights is not one, as expected");
      if (!Close(unit[kEnd], opened[kEnd], "delete")) return false;
    }
    return true;
  }
};

}  // namespace

void TOLVA() {
  TolvaRun r;
  r.Start("<TOLVA     Version 2.2      Novebmer 2004>", "TOLVA ");
  if (r.Body()) ZKSTOP(r.st);
  r.Trace("TOLVA");
  for (int which : {kWeight, kClc, kEnd, kSlf}) {
    if (!r.opened[which]) continue;
    std::string s;
    CLSEQ(r.unit[which], "keep", s);
  }
  for (int tu : r.tunit) RtClose(tu, true);
  for (std::size_t k = 0; k < r.mopen.size(); ++k) {
    if (!r.mopen[k]) continue;
    std::string s;
    // An incomplete new file never takes the place of the old one.
    const bool staged = RtIsStaged(r.munit[k]);
    CLSEQ(r.munit[k], staged ? "delete" : "keep", s);
    if (r.calcno == 1 && !staged) ZKTOWE('t', 0, 'x', " Incomplete new file MOMENTS files kept.");
  }
  ZKSTOP(r.st);
}

}  // namespace kx
