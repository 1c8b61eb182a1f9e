#include "console/kembir.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "console/filerun.h"
#include "console/freeread.h"
#include "console/rwr7tx.h"
#include "console/txhmdf.h"
#include "platform/largearray.h"
#include "platform/readfile.h"
#include "subs/runtime.h"
#include "subs/zkans.h"
#include "subs/zkerr.h"
#include "subs/zkopen.h"
#include "subs/zkrcon.h"
#include "subs/zkstop.h"
#include "subs/zkstrt.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {
namespace {

enum { kOr1 = 0, kOr2 = 1, kNew1 = 2, kNew2 = 3 };

struct KembirRun : ConsoleFileRun {
  // Underlined heading, name and opening of one file.
  bool OpenUnderlined(int which, const char* heading, const char* status, const char* notOpened) {
    std::string h = heading;
    std::string underline = " " + std::string(h.size() - 2, '-');
    ZKTO1(h + "\n%s", underline, 0, st);
    if (!Ok()) return false;
    return OpenFile(which, status, notOpened);
  }

  // Preliminary look at the how-much-data statement; the number of values.
  bool Preliminary(int which, const char* failMsg, long long& total) {
    TxHowMuch hm;
    char type = 'r';
    TXHMDF(unit[which], true, type, hm, st);
    if (!Ok()) return false;
    if (!hm.hmdok || hm.eofnod) return Fail(failMsg);
    ZKREW(unit[which], st);
    if (!Ok()) return false;
    total = 1;
    // Held just past the int range, so that seven sizes cannot overflow it.
    constexpr long long kPast = static_cast<long long>(INT_MAX) + 1;
    for (int d = 0; d < hm.ndim && d < 7; ++d) {
      total *= hm.fsize[static_cast<std::size_t>(d)];
      total = std::clamp(total, -kPast, kPast);
    }
    return true;
  }

  // At most need values that the file on unit can hold after its how-much-data
  // statement: items outside comments, "n*x" counting n. Read apart from the unit,
  // so that a count from the file is checked before anything is sized by it.
  long long ValuesOnFile(int which, long long need) const {
    bool connected = false;
    std::string full;
    if (RtInquireUnit(unit[which], connected, full) != 0 || !connected) return need;
    const ReadStream in(OpenStreamToRead(full));
    if (!in) return need;
    ListValueCounter counter;
    std::vector<char> buf(1 << 16);
    while (counter.Ended() < need) {
      const std::size_t got = std::fread(buf.data(), 1, buf.size(), in.get());
      if (got == 0) break;
      counter.Feed(buf.data(), got);
    }
    return std::min(counter.Count(), need);
  }

  // The refusal of a file whose sizes make more values than it holds.
  bool ClaimsMore(long long total, long long held) {
    const std::string claimed =
        total > INT_MAX ? "more than " + std::to_string(INT_MAX) : std::to_string(total);
    ZKTO2("\n \\%\\% The file claims more values than it holds:",
          "\n   its sizes make %t values, but it holds only %t.", claimed, std::to_string(held), 0, 0, st);
    if (!Ok()) return false;
    return Fail("E-File claims more values than it holds");
  }

  bool ReadWrite(char act, int which, bool knowsz, ZkDims7& orsz, std::string& dftopt,
                 std::span<float> v, int totsiz, const char* failMsg) {
    Rwr7txArgs a;
    a.acttp = act;
    a.txunit = unit[which];
    a.avch = 'v';
    a.knowsz = knowsz;
    a.vecsiz = totsiz;
    a.vsznam = "MMVAL";
    a.vec = v;
    a.vecst = 1;
    a.orsz = orsz;
    a.dftopt = dftopt;
    a.sepch = ' ';
    a.echorw = true;
    a.wrhead = false;
    RWR7TX(a, st);
    if (!Ok()) return false;
    if (!a.rwok) return Fail(failMsg);
    orsz = a.orsz;
    dftopt = a.dftopt;
    return true;
  }

  bool Body() {
    for (int i = 0; i < 4; ++i) {
      ZKUNIT("new", unit[i], st);
      if (!Ok()) return false;
    }
    if (!OpenUnderlined(kOr1, "\n File holding Original values for dependent one", "old", "E-OR1 not opened")) return false;
    if (!OpenUnderlined(kOr2, "\n File holding Original values for other one", "old", "E-OR2 not opened")) return false;
    if (!OpenUnderlined(kNew2, "\n File holding New values for non-dependent one", "old", "E-NEW2 not opened")) return false;
    if (!OpenUnderlined(kNew1, "\n File to hold New values for dependent one", "new", "E-NEW1 not opened")) return false;
    ZKTO("\n Constant Ratio [R] or Difference[D] ?", st);
    char answer = ' ';
    if (Ok()) ANSCK(answer, "rd", st);
    if (!Ok()) return false;
    long long total = 0;
    if (!Preliminary(kOr1, "E-Error on preliminary read of OR1V values", total)) return false;
    // A size beyond the values the file holds is a damaged file, however large
    // the size: nothing has been taken for it. Four arrays of a size beyond
    // memory are refused before they are filled with zeros.
    if (total > 0) {
      const long long held = ValuesOnFile(kOr1, total);
      if (held < total) return ClaimsMore(total, held);
    }
    if (total > INT_MAX || total < 0) {
      ZKAERR(1, st);
      own = true;
      return false;
    }
    if (!ZkMemoryFits(4.0 * sizeof(float) * static_cast<double>(total))) {
      ZKAERR(1, st);
      own = true;
      return false;
    }
    const int totsiz = static_cast<int>(total);
    LargeArray<float> or1v, or2v, new1v, new2v;
    for (LargeArray<float>* v : {&or1v, &or2v, &new1v, &new2v})
      if (!v->Allocate(static_cast<std::size_t>(totsiz))) {
        ZKAERR(1, st);
        own = true;
        return false;
      }
    ZkDims7 orsz{1, 1, 1, 1, 1, 1, 1};
    std::string dft1 = "row", dft2 = "row";
    if (!ReadWrite('r', kOr1, false, orsz, dft1, or1v.span(), totsiz, "E-Error reading values 1")) return false;
    long long p = 0;
    if (!Preliminary(kOr2, "E-Error on preliminary read of OR2V values", p)) return false;
    if (total < p) return Fail("E-TOTSIZ problem with OR2V");
    if (!ReadWrite('r', kOr2, true, orsz, dft2, or2v.span(), totsiz, "E-Error reading values 2")) return false;
    if (!Preliminary(kNew2, "E-Error on preliminary read of NEW2V values", p)) return false;
    if (total < p) return Fail("E-TOTSIZ problem with NEW2V");
    if (!ReadWrite('r', kNew2, true, orsz, dft2, new2v.span(), totsiz, "E-Error reading values 3")) return false;
    long long n = 1;
    for (int d = 0; d < 7; ++d) n *= orsz[static_cast<std::size_t>(d)];
    for (long long i = 0; i < n && i < totsiz; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (answer == 'r') {
        if (or2v[k] == 0.0f) {
          new1v[k] = or1v[k];
        } else {
          const float q = or1v[k] / or2v[k];
          new1v[k] = q * new2v[k];
        }
      } else {
        const float s = or1v[k] + new2v[k];
        new1v[k] = s - or2v[k];
      }
    }
    // Values in range can give a result beyond the largest single-precision
    // real; it is never written, and the old file stays.
    for (long long i = 0; i < n && i < totsiz; ++i) {
      if (std::isfinite(new1v[static_cast<std::size_t>(i)])) continue;
      ZKTO1("\n New value %i is beyond the range of single-precision reals.", "", static_cast<int>(i + 1), st);
      return Ok() ? Fail("E-Arithmetic problem") : false;
    }
    if (!ReadWrite('w', kNew1, true, orsz, dft2, new1v.span(), totsiz, "E-Error writing values")) return false;
    for (int which : {kOr1, kOr2, kNew1, kNew2}) {
      CLSEQ(unit[which], "keep", st);
      opened[which] = false;
      if (!Ok()) return false;
    }
    return true;
  }
};

}  // namespace

void KEMBIR() {
  KembirRun r;
  r.Start("<KEMBIR    Version 2.2      Novebmer 2004>", "KEMBIR");
  if (r.Body()) ZKSTOP(r.st);
  r.Trace("KEMBIR");
  for (int which : {kOr1, kOr2, kNew2}) {
    if (!r.opened[which]) continue;
    std::string s;
    CLSEQ(r.unit[which], "keep", s);
  }
  if (r.opened[kNew1]) {
    std::string s;
    CLSEQ(r.unit[kNew1], "delete", s);
    ZKTOWE('t', 0, 'x', " Incomplete new file deleted.");
  }
  ZKSTOP(r.st);
}

}  // namespace kx
