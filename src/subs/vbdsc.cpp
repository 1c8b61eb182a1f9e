/*
 * Collects a free-text description of a run from the user and finishes it with generated lines.
 * VBDSC prompts, reads lines until the end mark, and puts them in the single description object
 * that ZKVBDS hands out, with one spare line. It then calls VBDSCE, which fills the next free line
 * with the solution method and, where the capacity allows, appends the command file name. Errors
 * travel through st, so each stage stops as soon as an earlier one has failed.
 */
#include "subs/vbdsc.h"

#include "subs/solhead.h"
#include "platform/textutil.h"
#include "subs/zkerr.h"
#include "subs/zkinc.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {

namespace {
constexpr std::size_t kMaxDescriptionLines = 10000;
}  // namespace


namespace {
constexpr int kLineLen = 79;

// Appends n to out as decimal text without padding. On failure out is left as it was and st
// carries the error.
bool Number(int n, std::string& out, std::string& st) {
  std::string t(12, ' ');
  int len = 0;
  ZKPITC(n, t, len, st);
  if (ZkIsErr(st)) return false;
  out += t.substr(0, static_cast<std::size_t>(len));
  return true;
}
}  // namespace

ZkDescription& ZKVBDS() {
  static ZkDescription d;
  return d;
}

void VBDSCE(int numdes, int& inUse, std::vector<std::string>& lines, int lineLen,
            std::string_view method, int nsol, std::span<const int> steps, int nsubint,
            bool autoAccuracy, std::string& st) {
  const char* me = "VBDSCE";
  const std::size_t ll = static_cast<std::size_t>(lineLen);
  if (static_cast<int>(lines.size()) < numdes) lines.resize(static_cast<std::size_t>(numdes), std::string(ll, ' '));
  if (inUse < numdes) {
    std::string m = ZkTrim(method), buf = "[Solution method is " + m + ".";
    bool johansen = false;
    ICCHEQ(m, "johansen", johansen, st);
    if (ZkPassed(me, st)) return;
    if (johansen) {
      buf += "]";
    } else {
      // With steps 2, 4, 6, one subinterval and no automatic accuracy the line ends " Steps =
      // 2,4,6.]". With three subintervals it ends " Steps = 2,4,6. 3 subintervals.]".
      buf += " Steps = ";
      for (int i = 0; i < nsol; ++i) {
        // A steps list shorter than nsol is not read past its end: the missing entries appear as
        // 0.
        int s = i < static_cast<int>(steps.size()) ? steps[static_cast<std::size_t>(i)] : 0;
        if (!Number(s, buf, st)) return (void)PERET(me);
        if (i + 1 < nsol) {
          buf += ",";
          continue;
        }
        if (autoAccuracy) {
          buf += ". Automatic accuracy.]";
        } else if (nsubint == 1) {
          buf += ".]";
        } else {
          buf += ". ";
          if (!Number(nsubint, buf, st)) return (void)PERET(me);
          buf += " subintervals.]";
        }
      }
    }
    lines[static_cast<std::size_t>(inUse)] = ZkPad(ZkPad(buf, 100), ll);
    ++inUse;
  }
  bool cmf = false;
  ZKCMDF(cmf, st);
  if (ZkPassed(me, st)) return;
  // Leaving on a zero length also protects the division by lineLen below.
  if (!cmf || ll == 0) return;
  const std::string name = ZkPad(ZKRUN().cml.cmfName, 512);
  const int len = TBSLL(name);
  // The opening text takes 11 characters and the closing bracket one, so k + 1 lines are needed.
  // At 79 a line, a name of 67 fits in one line (78 / 79 = 0), while one of 68 needs a second (79
  // / 79 = 1) for the bracket alone.
  const int k = (len + 11) / lineLen;
  // The name goes in whole or not at all, so a description without room for it stays as it is.
  if (inUse + 1 + k > numdes) return;
  const std::string full = "[CMF file: " + name.substr(0, static_cast<std::size_t>(len));
  for (int i = 0; i <= k; ++i) {
    std::size_t at = static_cast<std::size_t>(i) * ll;
    lines[static_cast<std::size_t>(inUse + i)] = ZkPad(at < full.size() ? full.substr(at) : "", ll);
  }
  std::string& lastLine = lines[static_cast<std::size_t>(inUse + k)];
  std::size_t end = static_cast<std::size_t>(TBSLL(lastLine));
  if (end < ll) lastLine[end] = ']';
  inUse += 1 + k;
}

void VBDSC(std::string_view method, int nsol, std::span<const int> steps, int nsubint,
           bool autoAccuracy, std::string& st) {
  const char* me = "VBDSC";
  ZKTO("\n VERBAL DESCRIPTION", st);
  bool full = false;
  ZKFPRT(full, st);
  if (ZkPassed(me, st)) return;
  if (full) {
    ZKTO2(" Type in the description, one line at a time, and\n%s", "\\x",
          "     press RETURN after each line.", "", 0, 0, st);
    ZKTO1("  Each line can have at most %i characters.", "", kLineLen, st);
    ZKTO2(" After the last line is typed, press %s", "\\x", "RETURN and then type", "", 0, 0, st);
    ZKTO1("%t               (followed by RETURN)", "**end", 0, st);
    ZKTO(" at the beginning of the next line.", st);
  } else {
    ZKTO1(" (Type '%t' to end it.)", "**end", 0, st);
  }
  ZKTO(" ", st);
  if (ZkPassed(me, st)) return;
  std::vector<std::string> kept;
  const std::string endLine = ZkPad("**end", kLineLen);
  for (;;) {
    std::string ans;
    ZKINCS(ans, st, kLineLen);
    if (ZkPassed(me, st)) return;
    ans = ZkPad(ans, kLineLen);
    // Both sides are padded to the same length, so trailing blanks and letter case do not matter,
    // but further text after the mark makes it an ordinary line. Testing this before the limit
    // lets exactly 10000 lines be accepted when the mark follows.
    if (LowerAscii(ans) == endLine) break;
    // Lines that never end (an endless pipe) would fill memory and the log;
    // readers of a solution keep a hundred lines at most.
    if (kept.size() >= kMaxDescriptionLines) {
      ZKTO1("\n The verbal description has more than %i lines, and no end.", "", static_cast<int>(kMaxDescriptionLines), st);
      return ZkStopWith(me, "E-Verbal description too long", false, st);
    }
    kept.push_back(ans);
  }
  ZkDescription& d = ZKVBDS();
  // The extra line is the free one that VBDSCE needs for the solution method.
  d.numdes = static_cast<int>(kept.size()) + 1;
  d.lines.assign(static_cast<std::size_t>(d.numdes), std::string(kLineLen, ' '));
  std::copy(kept.begin(), kept.end(), d.lines.begin());
  d.inUse = static_cast<int>(kept.size());
  if (d.inUse != d.numdes - 1) return ZkStopWith(me, "E-NUMDES error", true, st);
  VBDSCE(d.numdes, d.inUse, d.lines, kLineLen, method, nsol, steps, nsubint, autoAccuracy, st);
  ZkPassed(me, st);
}

}  // namespace kx
