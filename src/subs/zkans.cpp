/*
 * Reads answers and accepts them only when they pass a check: a character from a given set, an
 * integer within bounds, or a list of integers with repeat counts. The integer readers are
 * layered: ZKBET calls ZKINNT, which calls ZKINIA, which calls ZKINI2, where lines are split and
 * converted. The recovery setting decides what a bad answer does: with recovery on, the terminal
 * user is asked again, and otherwise st gets an error and the call ends.
 */
#include "subs/zkans.h"

#include <algorithm>
#include <climits>

#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkinc.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {

// Takes the first character of the answer and ignores the rest. The answer handed back is one
// found in allowed, and it is not changed when the call fails.
void ANSCK(char& answer, std::string_view allowed, std::string& st) {
  bool recovery = false;
  ZKREC(recovery, st);
  if (ZkIsErr(st)) {
    PERET("ANSCK ");
    return;
  }
  for (;;) {
    std::string a;
    ZKINCS(a, st);
    if (ZkIsErr(st)) {
      PERET("ANSCK ");
      return;
    }
    // An empty line counts as a blank, so a caller offers a default by putting a blank in allowed.
    char c = a.empty() ? ' ' : a[0];
    if (allowed.find(c) != std::string_view::npos) {
      answer = c;
      return;
    }
    char sw = c;
    CHCS1(c, sw, st);
    if (allowed.find(sw) != std::string_view::npos) {
      answer = sw;
      return;
    }
    // The messages use a status of their own, so trouble in writing them does not disturb st,
    // which the loop relies on.
    std::string s;
    ZKTO1(" Your choice '%t' is not one of those expected.", std::string(1, c), 0, s);
    if (allowed.size() <= 20) {
      ZKTO(" Your choice must be one of the following:", s);
      std::string list;
      for (char l : allowed) list += std::string("  ") + l;
      ZKTO1("%s", list, 0, s);
    }
    if (!recovery) {
      st = "E-Unexpected choice in batch";
      PERETM("ANSCK ", st);
      return;
    }
    RtNoteRefused();
    ZKTO("Please enter your choice again.", s);
  }
}

void ZKINNT(int& value, std::string& st) {
  std::vector<int> a(1, 0);
  ZKINIA(1, a, 1, 1, 1, st);
  if (ZkPassed("ZKINNT", st)) return;
  value = a[0];
}

// Both bounds are themselves acceptable, and low may equal high. The value is set only once an
// input passes, so after an error it still holds what the caller put there.
void ZKBET(int low, int high, int& value, std::string& st) {
  TSTLEI(low, high, "E 1 110", st);
  if (ZkIsErr(st)) {
    PERET("ZKBET ");
    return;
  }
  bool recovery = false;
  ZKREC(recovery, st);
  for (;;) {
    int v = 0;
    ZKINNT(v, st);
    if (ZkIsErr(st)) {
      PERET("ZKBET ");
      return;
    }
    std::string s;
    if (v < low) {
      ZKTO2("\n Your input %i is lower than expected.", "\n  It must be at least %i.", " ", " ", v, low, s);
    } else if (v > high) {
      ZKTO2("\n Your input %i is larger than expected.", "\n  It must not be more than %i.", " ", " ", v,
            high, s);
    } else {
      value = v;
      return;
    }
    if (!recovery) {
      st = "E-INVALID INPUT IN NON-RECOVERY MODE";
      PERETM("ZKBET ", st);
      return;
    }
    RtNoteRefused();
    ZKTO2("\n Please input the integer again.", "\n  (It must be between %i and %i.)", " ", " ", low,
          high, s);
  }
}

// ZKINI2 can end without an error and without being done, for instance when no line was got. The
// callers above have no flag to report that, so it becomes an error here.
void ZKINIA(int size, std::vector<int>& array, int start, int count, int stride, std::string& st) {
  bool done = false;
  ZKINI2(0, "zk", size, array, start, count, stride, done, st);
  if (ZkPassed("ZKINIA", st)) return;
  if (!done) {
    ZkStopWith("ZKINIA", "E-DONEOK problem", true, st);
  }
}

namespace {
std::string ZkansDigits(int n) {
  std::string t(11, ' ');
  int len = 0;
  std::string s;
  ZKPITC(n < 0 ? 0 : n, t, len, s);
  return t.substr(0, static_cast<std::size_t>(len));
}
}  // namespace

// Positions start at 1. A caller must look at done as well as st: when the input runs out, or a
// text file holds bad data while recovery is on, the call returns with done false and no error
// set. The array may then be partly filled.
void ZKINI2(int unit, std::string_view style, int size, std::vector<int>& array, int start,
            int count, int stride, bool& done, std::string& st) {
  done = false;
  std::string sty = ZkTrim(style);
  if (sty != "zk" && sty != "ft") {
    ZkStopWith("ZKINI2", "E-Unexpected STYLE", true, st);
    return;
  }
  if (unit == 0 && sty != "zk") {
    ZkStopWith("ZKINI2", "E-Bad terminal STYLE", true, st);
    return;
  }
  if (stride < 1) stride = 1;
  // Each check runs only if the one before passed. For start 2, count 3 and stride 4 the positions
  // are 2, 6 and 10, and the sum below gives 1 + 2 * 4 + 1 = 10 to compare with size.
  TSTLEI(1, start, "E 1 110", st);
  if (!ZkIsErr(st)) TSTLEI(0, count, "E 1 120", st);
  // The last position written must lie in the array, whatever the stride.
  if (!ZkIsErr(st)) TSTLEI(start - 1 + (count > 0 ? (count - 1) * stride + 1 : 0), size, "E 1 130", st);
  if (ZkPassed("ZKINI2", st)) return;
  if (static_cast<int>(array.size()) < size) array.resize(static_cast<std::size_t>(size), 0);
  bool recovery = false;
  ZKREC(recovery, st);
  if (ZkPassed("ZKINI2", st)) return;
  auto store = [&](int k, int v) { array[static_cast<std::size_t>(start - 1 + k * stride)] = v; };
  if (sty == "ft") {
    std::vector<int> vals;
    int rc = RtReadListInts(unit, count, vals);
    std::string s;
    if (rc == kRtEof) {
      ZKTO1("\n  End of file reached unexpectedly while reading %s", "data from a text file.", 0, s);
      return;
    }
    if (rc != 0) {
      ZKTO1("\n  There was an error reading %s", "data from a text file.", 0, s);
      return;
    }
    // Values are copied only after the whole read has succeeded, so in this style a failed read
    // leaves the stored numbers alone.
    for (int k = 0; k < count; ++k) store(k, vals[static_cast<std::size_t>(k)]);
    done = true;
    return;
  }
  // Nothing is wanted, so no line is consumed and the next input stays for the next reader.
  if (count == 0) {
    done = true;
    return;
  }
  // K counts the integers found so far and is kept from line to line, so a list may be spread over
  // several lines.
  int K = 0;
  for (;;) {
    std::string line;
    bool got = false;
    ZKINC2(unit, line, 510, got, st);
    if (ZkPassed("ZKINI2", st)) return;
    if (!got) return;
    std::string msg, errWord;
    int errPos = 0;
    bool error = false;
    std::string s;
    // Up to 510 characters are asked for, so that an overrun beyond 500 can be noticed. Blanks in
    // the tail are accepted.
    if (line.size() > 500 && !ZkTrim(line.substr(500)).empty()) {
      if (unit != 0) ZKTO("\n (Reading integer data from a text file.)", s);
      ZKTO1(" \\%\\% Line is too long. Line length should not exceed %i.", " ", 500, s);
      std::string padded = ZkPad(line, 510);
      ZKTO1(" Positions 1 to 70 in this line are \n '%s'", padded.substr(0, 70), 0, s);
      ZKTOG('t', 0, " Positions %i to %i in this line are \n '%s'", "\\x", "\\x", padded.substr(459, 51),
            " ", " ", 460, 510, 0, 0, s);
      if (!recovery) {
        st = "E-Unexpected input in non-recovery mode";
        PERETM("ZKINI2", st);
        return;
      }
      if (unit != 0) return;
      RtNoteRefused();
      RtNoteRefused();
    if (count == 1) ZKTO("\n Please input the integer again.", s);
      else ZKTO1("\n Please input the %i integers again.", " ", count, s);
      K = 0;
      continue;
    }
    // Word positions count from 1 and include both ends. A comma counts as a separator only
    // directly after an integer: in "4,,5" the second comma is left to be converted as a value and
    // is reported as an error.
    int p = 1;
    bool prevItem = false;
    int lastEnd = 0;
    for (;;) {
      bool found = false;
      int ws = 0, we = 0;
      ZKGNW2(line, p, true, ",", found, ws, we, st);
      if (!found) break;
      p = we + 1;
      lastEnd = we;
      std::string word = line.substr(static_cast<std::size_t>(ws - 1), static_cast<std::size_t>(we - ws + 1));
      errWord = word;
      if (word == "," && prevItem) {
        prevItem = false;
        continue;
      }
      int n = 1;
      std::string value = word;
      int valueStart = ws;
      // A repeat count stands before the star: "3*7" stores 7 three times. A star with nothing
      // before or after it is an error, marked at the start or the end of the word.
      std::size_t star = word.find('*');
      if (star != std::string::npos) {
        if (star == 0) {
          error = true;
          msg = "Expecting a (positive) integer.";
          errPos = ws;
          break;
        }
        if (star == word.size() - 1) {
          error = true;
          msg = "Expecting an integer.";
          errPos = we;
          break;
        }
        bool ok = false;
        ZKCTIP(word.substr(0, star), ok, n, st);
        if (!ok) {
          error = true;
          msg = "Expecting a (positive) integer.";
          errPos = ws;
          break;
        }
        value = word.substr(star + 1);
        // The error mark should point at the value, not the count: for "3*x" starting in column 5
        // it is column 7.
        valueStart = ws + static_cast<int>(star) + 1;
      }
      bool ok = false;
      int v = 0;
      ZKCTAI(value, ok, v, st);
      if (!ok) {
        error = true;
        msg = "Expecting an integer.";
        errPos = valueStart;
        break;
      }
      // Surplus integers are not stored, but K still counts them so that the message can tell how
      // many came. With count 3 the line "1 2 3 4" ends with K at 4.
      for (int i = 0; i < n && K + i < count; ++i) store(K + i, v);
      // Counted up to the largest int: more is reported as "at least" that.
      K = static_cast<int>(std::min<long long>(static_cast<long long>(K) + n, INT_MAX));
      prevItem = true;
    }
    if (ZkPassed("ZKINI2", st)) return;
    if (!error) {
      if (K == count) {
        done = true;
        return;
      }
      // Too few integers is no error: another line is read and filling goes on from position K.
      if (K < count) continue;
      error = true;
      errPos = lastEnd;
      msg = "Expecting " + ZkansDigits(count) + " integers but found (at least) " + ZkansDigits(K) + ".";
    }
    // Show where the error is, then the message.
    std::string trimmed = ZkTrim(line);
    // For a long line from a file only the offending word is shown, with the mark under its last
    // character. Otherwise the line is shown, and tabs before the error are copied into the marker
    // line so that the mark lines up.
    if (unit != 0 && (errPos > 78 || trimmed.size() > 79)) {
      ZKTO1("%t", errWord, 0, s);
      ZKTO1("%t", std::string(errWord.empty() ? 0 : errWord.size() - 1, ' ') + "?", 0, s);
    } else {
      ZKTO1("\n%t", trimmed, 0, s);
      std::string marker;
      for (int i = 1; i < errPos; ++i)
        marker += (i <= static_cast<int>(line.size()) && line[static_cast<std::size_t>(i - 1)] == '\t') ? '\t' : ' ';
      marker += '?';
      ZKTO1("%t", marker, 0, s);
    }
    ZKTO1("%t", msg, 0, s);
    if (!recovery) {
      st = "E-Unexpected input in non-recovery mode";
      PERETM("ZKINI2", st);
      return;
    }
    // A file cannot be asked to type its line again, so the call ends here with done still false.
    if (unit != 0) return;
    RtNoteRefused();
    if (count == 1) ZKTO("\n Please input the integer again.", s);
    else ZKTO1("\n Please input the %i integers again.", " ", count, s);
    // The whole list is asked for again, so values already stored are overwritten from the first
    // position.
    K = 0;
  }
}

}  // namespace kx
