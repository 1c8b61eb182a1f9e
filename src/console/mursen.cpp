#include "console/mursen.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "console/filerun.h"
#include "console/freeread.h"
#include "console/safiles.h"
#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkopen.h"
#include "subs/zkrcon.h"
#include "subs/zkstop.h"
#include "subs/zkstrt.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {
namespace {

enum { kMean = 0, kMom2 = 1, kSdev = 2, kWgt = 3 };

struct MursenRun : ConsoleFileRun {
  int means = 0;  // the means, staged beside the first moments file
  bool meansOpen = false;

  bool Close(int which) {
    CLSEQ(unit[which], "keep", st);
    opened[which] = false;
    return Ok();
  }

  // A moments file: optional shock section, count, values.
  bool ReadMoments(int which, SaShocks& sh, int expectS, std::vector<double>& v, int& n) {
    const int u = unit[which];
    int first = 0, rc = 0;
    if ((rc = SaReadInt(u, first)) != 0) return ReadFail(u, rc);
    sh.present = first == -1;
    if (which == kMom2 && sh.present != (expectS >= 0)) return Fail("E-ARESH1,ARESH2 are different");
    if (sh.present) {
      if ((rc = SaCountShocks(u, sh.s)) != 0) return ReadFail(u, rc);
      if (which == kMom2 && sh.s != expectS) return Fail("E-Incompatible shock info on the files");
      if ((rc = RtRewind(u)) != 0) return ReadFail(u, rc);
      if ((rc = SaReadInt(u, first)) != 0) return ReadFail(u, rc);
      if ((rc = SaReadTriplets(u, 0, sh.s + 1, sh)) != 0) return ReadFail(u, rc);
      if (!SaIsZeroTriplet(sh, sh.s)) return Fail(which == kMean ? "E-Expect 0,0,0 case 1" : "E-Expect 0,0,0 case 2");
      if (!SaAscending(sh)) return Fail("E-Shock list not in ascending order");
    } else if ((rc = RtRewind(u)) != 0) {
      return ReadFail(u, rc);
    }
    int count = 0;
    if ((rc = SaReadInt(u, count)) != 0) return ReadFail(u, rc);
    if (which == kMom2 && count != n) return Fail("E-NSOL error");
    n = count < 0 ? 0 : count;
    try {
      v.clear();
      if (n > 0 && (rc = FreeReadReals(u, n, v)) != 0) return ReadFail(u, rc);
    } catch (const std::bad_alloc&) {
      ZKAERR(1, st);
      own = true;
      return false;
    }
    return true;
  }

  // Refuses to go on from moments whose record does not speak for them,
  // saying why on the terminal too. Always false.
  bool Refused(const SaRecordCheck& record) {
    ZkTellTerminalToo();
    switch (record.says) {
      case SaRecordSays::Means:
        ZKTO1("\n The file %t already holds the means: Mursen has already been run on these moments.", name[kMean],
              0, st);
        if (Ok()) ZKTO(" Nothing has been changed.", st);
        return Fail("E-Means already computed");
      case SaRecordSays::Busy: return OtherRunAtWork(record.record);
      default:
        ZKTO1(record.says == SaRecordSays::Missing
                  ? "\n The record %t that goes with the moments files is missing:"
                  : "\n The moments files have changed since their record %t was written (or it is damaged):",
              record.record, 0, st);
        if (Ok())
          ZKTO(" whether they count every calculation of the analysis once, and are not already means, cannot be"
               " known.", st);
        if (Ok())
          ZKTO(" Nothing has been changed. Copy that record along with the moments files, or run the analysis"
               " again from calculation 1.", st);
        return Fail("E-Moments not known");
    }
  }

  // Moments that do not yet count every calculation of the analysis, or
  // whose record does not say how many there are: no means are made of
  // them. Always false.
  bool Incomplete(const SaRecordCheck& record) {
    ZkTellTerminalToo();
    if (record.calculations == 0)
      ZKTO1("\n The record %t does not say how many calculations the analysis has (an older version of Tolva wrote"
            " it): whether the moments count every one of them cannot be known.", record.record, 0, st);
    else
      ZKTO2("\n The moments files count calculations 1 to %i", " of %i only: the analysis is not complete, and no"
            " means are made of it yet.", "", "", record.calculation, record.calculations, st);
    if (Ok() && record.calculations == 0)
      ZKTO(" Nothing has been changed. Run Tolva's last calculation again (with its ending file), which writes a record"
           " that says so, then Mursen.", st);
    else if (Ok())
      ZKTO(" Nothing has been changed. Run Mursen once Tolva has counted the last calculation.", st);
    return Fail("E-Calculations not complete");
  }

  // Standard deviation from a second moment and its mean.
  bool StdDev(double m2, double mean, double totw, const char* fmt, int pos, double& sd) {
    const double temp = m2 / totw - mean * mean;
    if (temp >= 0) {
      sd = std::sqrt(temp);
      return true;
    }
    if (std::fabs(temp / m2) <= static_cast<double>(1.0E-5f)) {
      sd = 0;
      return true;
    }
    ZKTOG('t', 0, fmt, "\\x", "\\x", " ", " ", " ", pos, 0, static_cast<float>(m2 / totw),
          static_cast<float>(mean * mean), st);
    if (!Ok()) return false;
    return Fail("E-Negative TEMP");
  }

  bool Body() {
    for (int which : {kMean, kMom2, kSdev, kWgt}) {
      ZKUNIT("new", unit[which], st);
      if (!Ok()) return false;
    }
    int rc = 0;
    if (!Open(kWgt, "\n WEIGHTS FILE", "old", "E-UNABLE TO OPEN WEIGHTS FILE")) return false;
    std::vector<double> w;
    if ((rc = FreeReadReals(unit[kWgt], 0, w)) != 0) return ReadFail(unit[kWgt], rc);
    if ((rc = FreeReadReals(unit[kWgt], 1, w)) != 0) return ReadFail(unit[kWgt], rc);
    const double totw = w[0];
    if (!Close(kWgt)) return false;
    // Means and deviations divide by the total.
    if (!(totw > 0)) return Fail("E-Total of weights is not above zero");
    if (!Open(kMean, "\n FILE CONTAINING MEANS", "wro", "E-UNABLE TO OPEN MEANS FILE")) return false;
    if (!Open(kMom2, "\n FILE CONTAINING 2ND MOMENTS", "old", "E-UNABLE TO OPEN 2ND MOMENTS FILE")) return false;
    // The moments go on to means only as far as their record speaks for them:
    // a file that already holds the means is not divided again, and moments
    // that may lack a calculation, or hold one twice, give no means at all.
    // The bytes of moments of the sizes the record has are seen as they are
    // read, once.
    const std::vector<std::string> moments{name[kMean], name[kMom2]};
    RtDigestReads(unit[kMom2]);
    SaRecordCheck record = SaCheckRecord(moments, false, true);
    if (record.says != SaRecordSays::Counted && record.says != SaRecordSays::MeansToBe) return Refused(record);
    SaShocks sh1, sh2;
    std::vector<double> mean, mom2;
    int n = 0;
    // The first moments file stays open until the means take its place, so
    // that no later answer can name it as another input.
    // Files that cannot be read as moments, when the record does not speak
    // for their bytes, are refused for that.
    const auto unread = [&]() { return SaRecordBytesHold(record, moments) ? false : Refused(record); };
    if (!ReadMoments(kMean, sh1, -1, mean, n)) return unread();
    for (double& x : mean) x /= totw;
    for (int j = 0; j < sh1.s; ++j) sh1.val[static_cast<std::size_t>(j)] /= totw;
    if (!ReadMoments(kMom2, sh2, sh1.present ? sh1.s : -1, mom2, n)) return unread();
    RtNoteReadDigest(unit[kMean]);
    RtNoteReadDigest(unit[kMom2]);
    if (!SaRecordBytesHold(record, moments)) return Refused(record);
    // Means are made once every calculation of the analysis is counted: the
    // number of calculations reaches Mursen through the record alone.
    if (record.calculations == 0 || record.calculation != record.calculations) return Incomplete(record);
    if (!Close(kMom2)) return false;
    if (!Open(kSdev, "\n STANDARD DEVIATION FILE", "new", "E-UNABLE TO OPEN SDEV FILE")) return false;
    // Everything is computed and checked before any file is written.
    SaShocks sdsh;
    sdsh.present = sh1.present;
    for (int j = 0; j < sh1.s; ++j) {
      const auto k = static_cast<std::size_t>(j);
      if (sh1.var[k] != sh2.var[k] || sh1.comp[k] != sh2.comp[k])
        return Fail("E-Incompatible VAR/COMP info on 2 files");
      double sd = 0;
      if (!StdDev(sh2.val[k], sh1.val[k], totw, "MOM2/TOTW=%r, MEAN**2=%r, KSHOC1=%i", j + 1, sd)) return false;
      sdsh.var.push_back(sh1.var[k]);
      sdsh.comp.push_back(sh1.comp[k]);
      sdsh.val.push_back(sd);
      ++sdsh.s;
    }
    // Each deviation takes the place of its second moment: no third array of n values.
    std::vector<double>& sdv = mom2;
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (!StdDev(mom2[k], mean[k], totw, "MOM2/TOTW=%r, MEAN**2=%r, i=%i", i + 1, sdv[k])) return false;
    }
    // A total of the weights near zero can take a mean or a deviation past the
    // largest real: such a result is never written.
    auto finite = [](const std::vector<double>& v) {
      return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
    };
    if (!finite(mean) || !finite(sdv) || !finite(sh1.val) || !finite(sdsh.val)) {
      ZKTO("\n A mean or a standard deviation is beyond the range of reals.", st);
      return Fail("E-Arithmetic problem");
    }
    if ((rc = SaWriteValues(unit[kSdev], sdsh, sdv)) != 0) return WriteFail(unit[kSdev], rc);
    // The means are finished beside the first moments file; then the
    // deviations, the record and the means take their places, the means last:
    // a run stopped before that leaves the moments for a rerun.
    ZKUNIT("new", means, st);
    if (!Ok()) return false;
    if ((rc = RtOpen(means, name[kMean], RtStatus::Rewrite, true, true)) != 0)
      return OutputRefused(name[kMean], rc, "E-UNABLE TO OPEN MEANS FILE");
    meansOpen = true;
    if ((rc = SaWriteValues(means, sh1, mean)) != 0) return WriteFail(means, rc);
    if ((rc = RtFlush(means)) != 0) return WriteFail(means, rc);
    std::string meansSum;
    if ((rc = SaSumOfUnit(means, meansSum)) != 0) return ReadFail(means, rc);
    if (!Close(kSdev)) return false;
    // The record that the file is to hold means goes in place before them,
    // naming the moments they are made of: a run killed between the two
    // leaves a record that still speaks for the moments.
    std::string written;
    if ((rc = SaWriteRecord(unit[kWgt], name[kMean],
                            SaMeansRecordText(meansSum, record.calculation, record.calculations, record.sums),
                            written)) != 0)
      return OutputRefused(written, rc, "E-UNABLE TO OPEN MEANS FILE");
    meansOpen = false;
    CLSEQ(means, "keep", st);
    if (!Ok()) {
      ZKTO1("\n Unable to replace the moments file %t.", name[kMean], 0, st);
      return false;
    }
    if (!Close(kMean)) return false;
    return true;
  }
};

}  // namespace

void MURSEN() {
  MursenRun r;
  r.Start("<MURSEN    Version 2.2      Novebmer 2004>", "MURSEN");
  if (r.Body()) ZKSTOP(r.st);
  r.Trace("MURSEN");
  if (r.meansOpen) RtClose(r.means, true);
  for (int which : {kMean, kMom2, kSdev}) {
    if (!r.opened[which]) continue;
    std::string s;
    // An incomplete new file never takes the place of the old one.
    const bool staged = RtIsStaged(r.unit[which]);
    CLSEQ(r.unit[which], staged ? "delete" : "keep", s);
    if (which == kSdev && !staged) ZKTOWE('t', 0, 'x', " Incomplete new Standard deviation file kept.");
  }
  ZKSTOP(r.st);
}

}  // namespace kx
