/*
 * Fills a vector of single-precision reals from text, either a text file's unit or the terminal
 * (unit 0), with the first dimension of the array running fastest in the vector. R7RVTX splits an
 * array of up to seven dimensions into matrices and has ZKINRA read a row or a column at a time,
 * or hands the read to FreeReadFloats for free-form data. ZKINRA tries a one-pass reading of a
 * line and falls back to a word-by-word reading, which also places the faults. Errors travel in
 * st, while rwok and rdok can stay false with st holding no error, so callers must look at both.
 */
#include "console/r7rvtx.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>

#include "console/freeread.h"
#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkinc.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {
namespace {

// End of file or another failure of a free-format read of a file.
void FreeReadFailed(int rc, std::string& st) {
  if (rc == kRtEof)
    ZKTO1("\n  End of file reached unexpectedly while reading %s", "data from a text file.", 0, st);
  else
    ZKTO1("\n  There was an error reading %s", "data from a text file.", 0, st);
}

// A plain number as ZKCHTR reads it, at b in a line ending at end: an
// optional sign, then a digit or a point, in a form that from_chars takes up
// to the word's end (a blank, a tab, a comma or the line's end), which it
// gives in wordEnd. False sends the word the long way.
bool QuickReal(const char* b, const char* end, float& v, const char*& wordEnd) {
  const char* q = b + (*b == '+' || *b == '-' ? 1 : 0);
  // This keeps out words such as "inf" and "nan", which from_chars would take, and a second sign
  // after a plus, as in "+-5".
  if (q == end || !((*q >= '0' && *q <= '9') || *q == '.')) return false;
  double d = 0;
  // from_chars does not accept a leading plus, so it is stepped over here.
  auto [ptr, ec] = std::from_chars(*b == '+' ? b + 1 : b, end, d);
  // A stop inside the word means another form: "3*1.5" stops at the star and "1.5D3" at the D, and
  // both go the long way.
  if (ec != std::errc() || (ptr != end && *ptr != ' ' && *ptr != '\t' && *ptr != ',') || ptr - b > 64) return false;
  // Beyond single range the long way gives the line's fault message.
  if (!(std::fabs(d) <= static_cast<double>(FLT_MAX))) return false;
  v = static_cast<float>(d);
  wordEnd = ptr;
  return true;
}

// A line of plain numbers separated by blanks, tabs and single commas, as the
// word-by-word reading takes it: stored from position count on (never past
// nval) and counted. False at anything else (repeats, faults).
template <class At>
bool QuickLine(std::string_view line, int& count, int nval, At& at) {
  // A comma is good only straight after a value. "1, 2," passes, while ",1" and "1,,2" return
  // false and are left to the word-by-word reading.
  bool afterValue = false;
  const char* p = line.data();
  const char* const end = p + line.size();
  while (true) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p >= end) return true;
    if (*p == ',') {
      if (!afterValue) return false;
      afterValue = false;
      ++p;
      continue;
    }
    float v = 0;
    if (!QuickReal(p, end, v, p)) return false;
    // Surplus values are counted but not stored, so the caller sees a count above nval and knows
    // the line has too many.
    if (count < nval) at(count) = v;
    ++count;
    afterValue = true;
  }
}

}  // namespace

// Writes an array section as text, such as "(1-3, 2)" for positions 1, 2 with sizes 3, 1. A
// negative position becomes a numbered marker, %1, %2 and so on in order of appearance. The size
// of sectxt on entry is the room available: the text is padded with blanks to that width, and
// seclen gives its length without them.
void ZKCPSZ(int acdim, const ZkDims7& ipos, const ZkDims7& isiz, std::string& sectxt,
            int& seclen, std::string& st) {
  if (acdim < 1) return ZkStopWith("ZKCPSZ", "E-Expected ACDIM at least 1", true, st);
  std::string t = "(";
  int marker = 0;
  for (int d = 0; d < acdim && d < 7; ++d) {
    if (d > 0) t += ", ";
    const auto k = static_cast<std::size_t>(d);
    if (ipos[k] < 0) {
      t += "%" + ZkIntText(++marker);
    } else if (isiz[k] == 1) {
      t += ZkIntText(ipos[k]);
    } else if (isiz[k] == 0) {
      t += "0";
    } else if (isiz[k] >= 2) {
      t += ZkIntText(ipos[k]) + "-" + ZkIntText(ipos[k] + isiz[k] - 1);
    } else {
      return ZkStopWith("ZKCPSZ", "E-Unexpected N value", true, st);
    }
  }
  t += ")";
  seclen = static_cast<int>(t.size());
  const std::size_t room = sectxt.size();
  std::fill(sectxt.begin(), sectxt.end(), ' ');
  // The text is cut to the room and st is set, but seclen keeps the uncut length, so it can exceed
  // the size of sectxt here.
  if (t.size() > room) {
    sectxt.replace(0, room, t.substr(0, room));
    st = "E-CHAR not long enough";
    PERETM("ZKCPSZ", st);
    return;
  }
  sectxt.replace(0, t.size(), t);
}

// Reads one word, either a number or "n*x": "3*1.5" gives rpcnt 3 and rval 1.5. On a malformed
// word tokok stays false, rval is untouched, and fltpos gives the place of the fault, counted from
// 1 in the trimmed word. fltpos is not set on success.
void ZKCTMR(std::string_view token, bool& tokok, int& rpcnt, float& rval, int& fltpos,
            std::string& st) {
  tokok = false;
  std::string w = ZkTrim(token);
  const int L = static_cast<int>(w.size());
  const std::size_t star = w.find('*');
  std::string number = w;
  int numberPos = 1;
  if (star == std::string::npos) {
    rpcnt = 1;
  } else {
    // From here k is the star's position counted from 1. "*5" is faulted at 1 and "5*" at its last
    // character, 2. In "3*x" the star is at 2, so a bad number is faulted at 3.
    const int k = static_cast<int>(star) + 1;
    if (k == 1) {
      fltpos = 1;
      return;
    }
    if (k == L) {
      fltpos = L;
      return;
    }
    bool ok = false;
    int n = 0;
    ZKCTIP(w.substr(0, star), ok, n, st);
    if (ZkPassed("ZKCTMR", st)) return;
    if (!ok) {
      fltpos = 1;
      return;
    }
    rpcnt = n;
    number = w.substr(star + 1);
    numberPos = k + 1;
  }
  bool ok = false;
  float v = 0;
  ZKCHTR(number, ok, v, st);
  if (ZkPassed("ZKCTMR", st)) return;
  if (!ok) {
    fltpos = numberPos;
    return;
  }
  rval = v;
  tokok = true;
}

// Reads nval reals into positions stpos, stpos + stride and so on of vec, counted from 1. Style
// "ft" is one free-form read and is refused for the terminal; style "zk" goes line by line, and
// the values may spread over several lines.
void ZKINRA(int txunit, std::string_view style, int vecsiz, std::span<float> vec, int stpos,
            int nval, int stride, bool& rdok, std::string& st) {
  rdok = false;
  if (style != "zk" && style != "ft") return ZkStopWith("ZKINRA", "E-Unexpected STYLE", true, st);
  if (txunit == 0 && style != "zk") return ZkStopWith("ZKINRA", "E-Bad terminal STYLE", true, st);
  TSTLEI(1, stpos, "E 1 110", st);
  if (!ZkIsErr(st)) TSTLEI(0, nval, "E 1 120", st);
  if (!ZkIsErr(st)) TSTLEI(stpos - 1 + nval, vecsiz, "E 1 130", st);
  // The positions a stride reaches must lie inside the caller's vector too.
  if (!ZkIsErr(st) && nval >= 1)
    TSTLEI(stpos + (nval - 1) * std::max(stride, 1), std::min<int>(vecsiz, static_cast<int>(vec.size())),
           "E 1 130", st);
  // A stride below 1 matters only when there is a second value to place. The check above treats it
  // as 1, so that it is reported here as a bad stride.
  if (!ZkIsErr(st) && (stride < 1 && nval > 1)) TSTLEI(1, stride, "E 1 140", st);
  if (ZkPassed("ZKINRA", st)) return;
  bool recovery = false;
  ZKREC(recovery, st);
  if (ZkPassed("ZKINRA", st)) return;
  // k counts values from 0. With stpos 4 and stride 3, the value k = 2 goes to index 3 + 6 = 9.
  auto at = [&](int k) -> float& {
    return vec[static_cast<std::size_t>(stpos - 1 + k * stride)];
  };
  if (style == "ft") {
    // With no values, stpos may be one past the end of the vector, so the address of the first
    // element is formed only when nval is above 0.
    int rc = FreeReadFloats(txunit, nval, nval > 0 ? &at(0) : nullptr, stride);
    if (rc != 0) {
      FreeReadFailed(rc, st);
      ZkPassed("ZKINRA", st);
      return;
    }
    rdok = true;
    return;
  }
  if (nval == 0) {
    rdok = true;
    return;
  }
  int count = 0;
  std::string line;
  for (;;) {
    bool done = false;
    ZKINC2(txunit, line, 510, done, st);
    if (ZkPassed("ZKINRA", st)) return;
    // No line was obtained: rdok is false, though st holds no error.
    if (!done) return;
    bool fault = false;
    std::string faultText;
    int markCol = 0, wordStart = 0, wordEnd = 0;
    // The usual line is taken in one pass; any other, and every fault, goes
    // the long way below from the line's start, which stores the same values.
    if (line.size() <= 500) {
      // The quick pass counts in a copy. If it gives up midway, count still stands at the line's
      // start, and the long way stores over the same positions.
      int c = count;
      if (QuickLine(line, c, nval, at) && c <= nval) {
        count = c;
        if (count == nval) {
          rdok = true;
          return;
        }
        continue;
      }
    }
    // Blanks beyond position 500 do no harm; only other text there makes the line too long.
    if (line.size() > 500 && !ZkTrim(line.substr(500)).empty()) {
      if (txunit != 0) ZKTO("\n (Reading real data from a text file.)", st);
      if (!ZkIsErr(st))
        ZKTO1(" \\%\\% Line is too long. Line length should not exceed %i.", "", 500, st);
      if (!ZkIsErr(st)) ZKTO1(" Positions 1 to 70 in this line are \n '%s'", line.substr(0, 70), 0, st);
      if (!ZkIsErr(st)) {
        std::string tail = line.size() > 459 ? line.substr(459, 51) : std::string();
        ZKTOG('t', 0, " Positions %i to %i in this line are \n '%s'", "\\x", "\\x", tail, " ", " ",
              460, 510, 0, 0, st);
      }
      if (ZkPassed("ZKINRA", st)) return;
    } else {
      const int n = static_cast<int>(line.size());
      int pos = 1;
      bool afterValue = false;
      for (;;) {
        bool found = false;
        int ws = 0, we = 0;
        ZKGNW2(line, pos, true, ",", found, ws, we, st);
        if (ZkPassed("ZKINRA", st)) return;
        if (!found || ws > n) break;
        pos = we + 1;
        std::string word = line.substr(static_cast<std::size_t>(ws - 1), static_cast<std::size_t>(we - ws + 1));
        wordStart = ws;
        wordEnd = we;
        // One comma after a value is a separator. Another one leaves ok false below and is marked
        // as the fault itself.
        if (word == "," && afterValue) {
          afterValue = false;
          continue;
        }
        bool ok = false;
        int rp = 1, fp = 1;
        float v = 0;
        if (word != ",") {
          ZKCTMR(word, ok, rp, v, fp, st);
          if (ZkPassed("ZKINRA", st)) return;
        }
        if (!ok) {
          fault = true;
          faultText = "Expecting one or more real numbers.";
          // Turns the place in the word into a column of the line: "3*x" starting at column 5 with
          // its fault at 3 is marked at column 7.
          markCol = ws + fp - 1;
          break;
        }
        // Storing stops at nval, but the whole repeat is counted. With nval 4 and two values held,
        // "5*0" stores two more and brings count to 7, which is reported as too many once the line
        // ends.
        for (int r = 0; r < rp && count + r < nval; ++r) at(count + r) = v;
        count += rp;
        afterValue = true;
      }
      if (!fault) {
        if (count == nval) {
          rdok = true;
          return;
        }
        if (count < nval) continue;
        fault = true;
        faultText = "Expecting " + ZkIntText(nval) + " real numbers but found (at least) " + ZkIntText(count) + ".";
        markCol = wordEnd;
      }
      // The line with a "?" under the fault, or the word alone when the line is wide.
      std::string shown = ZkTrim(line);
      if (txunit == 0 || (markCol <= 78 && static_cast<int>(shown.size()) <= 79)) {
        std::string marker(static_cast<std::size_t>(markCol), ' ');
        // Tabs are copied into the marker line so that the "?" falls under the same screen column
        // as the fault.
        for (std::size_t i = 0; i + 1 < marker.size() && i < line.size(); ++i)
          if (line[i] == '\t') marker[i] = '\t';
        marker[static_cast<std::size_t>(markCol - 1)] = '?';
        ZKTO1("\n%t", shown, 0, st);
        if (!ZkIsErr(st)) ZKTO1("%t", marker, 0, st);
      } else {
        std::string word = line.substr(static_cast<std::size_t>(wordStart - 1),
                                       static_cast<std::size_t>(wordEnd - wordStart + 1));
        std::string marker(word.size(), ' ');
        marker.back() = '?';
        ZKTO1("%t", word, 0, st);
        if (!ZkIsErr(st)) ZKTO1("%t", marker, 0, st);
      }
      if (!ZkIsErr(st)) ZKTO1("%t", faultText, 0, st);
      if (ZkPassed("ZKINRA", st)) return;
    }
    if (!recovery) {
      st = "E-Unexpected input in non-recovery mode";
      PERETM("ZKINRA", st);
      return;
    }
    // A file cannot be asked again, so the read ends with rdok false. At the terminal all nval
    // values are asked for anew, which is why count returns to 0.
    if (txunit != 0) return;
    RtNoteRefused();
    if (nval == 1) ZKTO("\n Please input the number again.", st);
    else ZKTO1("\n Please input the %i numbers again.", "", nval, st);
    if (ZkPassed("ZKINRA", st)) return;
    count = 0;
  }
}

void R7RVTX(int txunit, std::string_view dftopt, const ZkDims7& fsize, int ndim,
            std::span<float> vec, int vecsiz, int vecst, bool& rwok, std::string& st) {
  // An array with a zero size succeeds at once, before anything is read and before the vector or
  // dftopt is checked.
  for (int d = 0; d < ndim && d < 7; ++d) {
    if (fsize[static_cast<std::size_t>(d)] == 0) {
      rwok = true;
      return;
    }
  }
  rwok = false;
  // Nothing is stored unless the whole array fits the caller's vector.
  const long long total = ZkDimsProduct(fsize);
  const long long room = std::min<long long>(vecsiz, static_cast<long long>(vec.size()));
  if (vecst < 1 || vecst - 1 + total > room) {
    TSTLEI(static_cast<int>(std::min<long long>(vecst - 1 + total, 2147483647LL)),
           static_cast<int>(room), "E 1 110", st);
    if (!ZkIsErr(st)) TSTLEI(1, vecst, "E 1 110", st);
    ZkPassed("R7RVTX", st);
    return;
  }
  // A vector on a file is one run of values with no row or column layout. At the terminal it goes
  // through the loops below, which prompt for it.
  if (txunit != 0 && ndim == 1) {
    for (int d = 1; d < 7; ++d) {
      if (fsize[static_cast<std::size_t>(d)] != 1)
        return ZkStopWith("R7RVTX", "E-Unexpected RDSZ(2..7)", true, st);
    }
    if (dftopt == "sso") {
      int rc = FreeReadFloats(txunit, fsize[0], &vec[static_cast<std::size_t>(vecst - 1)], 1);
      if (rc != 0) {
        FreeReadFailed(rc, st);
        ZkPassed("R7RVTX", st);
        return;
      }
      rwok = true;
      return;
    }
    bool ok = false;
    ZKINRA(txunit, "zk", vecsiz, vec, vecst, fsize[0], 1, ok, st);
    if (ZkPassed("R7RVTX", st)) return;
    rwok = ok;
    return;
  }
  const bool col = dftopt == "col";
  if (!col && dftopt != "row" && dftopt != "sso")
    return ZkStopWith("R7RVTX", "E- Bad value of data format option DFTOPT on file", true, st);
  const int f1 = fsize[0], f2 = fsize[1];
  int outer = 1;
  for (int d = 2; d < 7; ++d) outer *= fsize[static_cast<std::size_t>(d)];
  int base = vecst - 1;
  for (int m = 0; m < outer; ++m) {
    // Positions of dimensions 3 to 7 of this matrix, dimension 3 fastest.
    ZkDims7 pos{1, 1, 1, 1, 1, 1, 1};
    // Takes m apart into positions: with sizes 2 and 3 for dimensions 3 and 4, m = 3 gives
    // positions 2 and 2. A zero size cannot reach the division, since outer would then be 0.
    int r = m;
    for (int d = 2; d < 7; ++d) {
      const int s = fsize[static_cast<std::size_t>(d)];
      pos[static_cast<std::size_t>(d)] = r % s + 1;
      r /= s;
    }
    const int lines = col ? f2 : f1;
    for (int i = 1; i <= lines; ++i) {
      if (txunit == 0) {
        // Only the dimension that runs along the line gets a size other than 1, so row 2 of a 3 by
        // 4 matrix is prompted as "(2, 1-4)".
        ZkDims7 ip = pos, is{1, 1, 1, 1, 1, 1, 1};
        if (col) {
          ip[0] = 1;
          ip[1] = i;
          is[0] = f1;
        } else {
          ip[0] = i;
          ip[1] = 1;
          is[1] = f2;
        }
        std::string sec(110, ' ');
        int len = 0;
        ZKCPSZ(ndim, ip, is, sec, len, st);
        if (ZkPassed("R7RVTX", st)) return;
        ZKTO1("\n%s", " Please input the " + sec.substr(0, static_cast<std::size_t>(len)) + " entries.", 0, st);
        if (ZkPassed("R7RVTX", st)) return;
      }
      bool ok = false;
      if (col) {
        // A column lies in consecutive positions, and base moves past it at once. After the last
        // column it already stands at the next matrix, so the step after the loop is for rows
        // only.
        ZKINRA(txunit, "zk", vecsiz, vec, base + 1, f1, 1, ok, st);
        base += f1;
      } else if (dftopt == "sso" && txunit != 0) {
        int rc = f2 > 0 ? FreeReadFloats(txunit, f2, &vec[static_cast<std::size_t>(base + i - 1)], f1) : 0;
        if (rc != 0) {
          FreeReadFailed(rc, st);
          ZkPassed("R7RVTX", st);
          return;
        }
        ok = true;
      } else {
        // Row entries lie f1 apart: in a 2 by 3 matrix, row 2 takes positions base + 2, base + 4
        // and base + 6.
        ZKINRA(txunit, "zk", vecsiz, vec, base + i, f2, f1, ok, st);
      }
      if (ZkPassed("R7RVTX", st)) return;
      if (!ok) return;
    }
    if (!col) base += f1 * f2;
  }
  rwok = true;
}

}  // namespace kx
