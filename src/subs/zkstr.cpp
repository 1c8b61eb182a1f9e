/*
 * Scans, compares and converts blank-padded text, and takes words, numbers and file names out of
 * it. Positions taken and given back count from 1, so indexing subtracts 1 throughout. TBSLL and
 * ZkTrim set the effective length of a text, so trailing blanks seldom matter. The number readers
 * build on each other: ZKCTAI takes off a sign, ZKCTIP checks the range and ZKCHTI converts.
 * Unsuitable input gives a false flag, while errors go into st.
 */
#include "subs/zkstr.h"

#include <cfloat>
#include <cmath>

#include <charconv>
#include <cmath>

#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zktog.h"

namespace kx {

// Gives 0 only for an empty text; an all-blank one counts as length 1. Callers that loop up to the
// result therefore still look at one blank, which is why ZKALLDG rejects "   " but accepts "".
int TBSLL(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t n = text.find_last_not_of(' ');
  return n == std::string_view::npos ? 1 : static_cast<int>(n + 1);
}

void CHCS1(char c, char& out, std::string& /*st*/) {
  if (c >= 'a' && c <= 'z') out = static_cast<char>(c - 'a' + 'A');
  else if (c >= 'A' && c <= 'Z') out = static_cast<char>(c - 'A' + 'a');
  else out = c;
}

// A negative count swaps the case of the whole text; otherwise only the first count characters
// change and the rest is copied as it is.
void CHCS(std::string_view text, std::string& out, std::string& st, int count) {
  std::size_t n = count < 0 ? text.size() : std::min(text.size(), static_cast<std::size_t>(count));
  out = std::string(text);
  for (std::size_t i = 0; i < n; ++i) CHCS1(text[i], out[i], st);
}

bool ZKISDG(char c) { return c >= '0' && c <= '9'; }
bool ZKISLT(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Lengths must agree exactly, so "ab" and "AB " differ. A character pair matches when equal or
// when swapping the case of the left one gives the right one.
void ICCHEQ(std::string_view a, std::string_view b, bool& equal, std::string& st) {
  equal = false;
  if (a.size() != b.size()) return;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    char s;
    CHCS1(a[i], s, st);
    if (ZkPassed("ICCHEQ", st)) return;
    if (s != b[i]) return;
  }
  equal = true;
}

// A count of zero or less returns before type is looked at, so a bad type goes unreported then.
// Type may have trailing blanks but must be wholly upper or wholly lower case: "Upper" is an
// error.
void TBTRCS(std::string& text, std::string_view type, int count, std::string& st) {
  if (count <= 0) return;
  if (type.empty()) {
    st = "E - Empty TYPE";
    PERETM("TBTRCS", st);
    return;
  }
  std::string t = ZkTrim(type);
  bool upper;
  if (t == "UPPER" || t == "upper") upper = true;
  else if (t == "LOWER" || t == "lower") upper = false;
  else {
    st = "E - Invalid TYPE of case translation";
    PERETM("TBTRCS", st);
    return;
  }
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < n; ++i) {
    char& c = text[i];
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// Looks for name, ignoring case and trailing blanks, in entries first to first + count - 1 of
// list. index is set only when found is true, and the first match wins. dim must not exceed the
// size of list, since only dim is checked here.
void GICFD(std::string_view name, int dim, const std::vector<std::string>& list, int first,
           int count, bool& found, int& index, std::string& st) {
  found = false;
  TSTLEI(1, first, "E 1 110", st);
  if (!ZkIsErr(st)) TSTLEI(first + count - 1, dim, "E 1 120", st);
  if (ZkIsErr(st)) {
    PERETM("GICFD ", st);
    return;
  }
  if (count < 1) return;
  // The first entry's length stands for all of them: a name longer than it ends the search as not
  // found.
  std::size_t entryLen = list.empty() ? 0 : list[0].size();
  if (name.empty()) {
    for (int i = first; i < first + count; ++i) {
      if (list[static_cast<std::size_t>(i - 1)].find_first_not_of(' ') == std::string::npos) {
        found = true;
        index = i;
        return;
      }
    }
    return;
  }
  int n = TBSLL(name);
  if (static_cast<std::size_t>(n) > entryLen) return;
  if (n > 200) {
    std::string s;
    ZKTO2("\n Must increase parameter MMLEN ", "declared locally in subroutine '%t'.", "GICFD ", "",
          0, 0, s);
    INCPAR(n, 200, "MMLEN", st);
    PERET("GICFD ");
    return;
  }
  // The name is case-swapped once, so each entry character need only equal one of two candidates:
  // "Ab" swaps to "aB", and an entry "AB  " matches through 'A' and then 'B'.
  std::string swapped;
  CHCS(name.substr(0, static_cast<std::size_t>(n)), swapped, st);
  for (int i = first; i < first + count; ++i) {
    const std::string& e = list[static_cast<std::size_t>(i - 1)];
    if (e.size() < static_cast<std::size_t>(n)) continue;
    // Anything but blanks after the name's length means a longer entry, so "ab" does not match
    // "abc".
    if (e.find_first_not_of(' ', static_cast<std::size_t>(n)) != std::string::npos) continue;
    bool match = true;
    for (int j = 0; j < n && match; ++j)
      match = e[static_cast<std::size_t>(j)] == name[static_cast<std::size_t>(j)] ||
              e[static_cast<std::size_t>(j)] == swapped[static_cast<std::size_t>(j)];
    if (match) {
      found = true;
      index = i;
      return;
    }
  }
}

void ZKALLDG(std::string_view text, bool& all, std::string& /*st*/) {
  all = true;
  int n = TBSLL(text);
  for (int i = 0; i < n; ++i) {
    if (!ZKISDG(text[static_cast<std::size_t>(i)])) {
      all = false;
      return;
    }
  }
}

// Takes bare digits only; an empty text gives 0. On an error value keeps what it held.
void ZKCHTI(std::string_view text, int& value, std::string& st) {
  long long v = 0;
  for (char c : text) {
    if (!ZKISDG(c)) {
      ZkStopWith("ZKCHTI", "E-Character is not a digit", true, st);
      return;
    }
    v = v * 10 + (c - '0');
    // Testing after each digit keeps v far inside long long, however many digits follow.
    if (v > 2147483647LL) {
      st = "E-Integer too large";
      PERETM("ZKCHTI", st);
      return;
    }
  }
  value = static_cast<int>(v);
}

// Reads an unsigned integer. Signs, inner or leading blanks and values above the installation's
// largest integer give ok false and value -1 without an error status.
void ZKCTIP(std::string_view text, bool& ok, int& value, std::string& st) {
  value = -1;
  ok = false;
  int n = TBSLL(text);
  if (n == 0) return;
  std::string_view t = text.substr(0, static_cast<std::size_t>(n));
  for (char c : t)
    if (!ZKISDG(c)) return;
  std::string maxText;
  int maxLen = 0;
  ZKBNFC("max int", maxText, maxLen, st);
  if (ZkPassed("ZKCTIP", st)) return;
  // Shorter texts must fit. Longer ones lose leading zeros, after which digit strings of equal
  // length compare as their numbers do: with a limit of 2147483647, "0002147483648" becomes
  // "2147483648" and is refused before ZKCHTI could raise its error.
  if (n >= maxLen) {
    // Compare the values before converting: the digits may not fit.
    std::string_view d = t;
    while (d.size() > 1 && d[0] == '0') d.remove_prefix(1);
    if (d.size() > maxText.size() || (d.size() == maxText.size() && d > maxText)) return;
    t = d;
  }
  int v = 0;
  ZKCHTI(t, v, st);
  if (ZkPassed("ZKCTIP", st)) return;
  if (v < 0) return;
  ok = true;
  value = v;
}

// Day number within the year; a month outside 1 to 12 is moved to the nearest end, and day is not
// checked. Years divisible by 4 get the extra day after February: 1 March 2024 is 59 + 1 + 1 = 61.
int ZKDNO(int month, int day, int year) {
  static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int m = month < 1 ? 1 : (month > 12 ? 12 : month);
  int d = kBefore[m - 1] + day;
  if (year % 4 == 0 && month > 2) ++d;
  return d;
}

// Only a leading '-' is accepted as a sign, and the digits must follow at once. As -1 is both the
// failure value and the result for "-1", callers must look at ok.
void ZKCTAI(std::string_view text, bool& ok, int& value, std::string& st) {
  ok = false;
  value = -1;
  std::string t = ZkTrim(text);
  bool neg = !t.empty() && t[0] == '-';
  if (neg) t.erase(0, 1);
  if (t.empty()) return;
  ZKCTIP(t, ok, value, st);
  if (ZkPassed("ZKCTAI", st)) return;
  if (ok && neg) value = -value;
}

// Checks the form by hand first, so that text which is not a number gives ok false and a failure
// in from_chars is left as an internal error. The exponent letter may be D or E in either case:
// "1.5D2" gives 150.
void ZKCHTR(std::string_view text, bool& ok, float& value, std::string& st) {
  ok = false;
  value = 0;
  std::string t = ZkTrim(text);
  if (t.empty()) return;
  if (t.size() > 64) {
    ZkStopWith("ZKCHTR", "E-LocalCh not long enough", true, st);
    return;
  }
  int point = -1, expo = -1;
  bool digits = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    // A sign may stand only at the start or right after the exponent letter.
    if ((c == '+' || c == '-') && (i == 0 || (expo >= 0 && i == static_cast<std::size_t>(expo) + 1)))
      continue;
    if (c == '.') {
      if (point >= 0 || expo >= 0) return;
      point = static_cast<int>(i);
    } else if (c == 'D' || c == 'E' || c == 'd' || c == 'e') {
      if (expo >= 0) return;
      expo = static_cast<int>(i);
    } else if (ZKISDG(c)) {
      // Digits of the exponent do not count, so "E5" and ".E5" are refused.
      if (expo < 0) digits = true;
    } else {
      return;
    }
  }
  if (!digits) return;
  // An exponent letter needs digits behind it: "1E" and "1E+" end here.
  if (expo >= 0 && (expo == static_cast<int>(t.size()) - 1 ||
                    (expo == static_cast<int>(t.size()) - 2 && (t.back() == '+' || t.back() == '-'))))
    return;
  std::string s = t;
  // from_chars knows neither 'D' nor a leading '+'. The letter is replaced first because expo is a
  // position in the text with its '+' still there.
  if (expo >= 0) s[static_cast<std::size_t>(expo)] = 'e';
  if (s[0] == '+') s.erase(0, 1);
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Beyond the range of singles a number is not one the reals can hold: the
  // caller reports it as a bad number (one too small to tell from zero is zero).
  if (ec == std::errc::result_out_of_range && ptr == s.data() + s.size()) {
    if (expo >= 0 && s[static_cast<std::size_t>(expo) + 1] == '-') ok = true;
    return;
  }
  if (ec != std::errc() || ptr != s.data() + s.size()) {
    ZkStopWith("ZKCHTR", "E-Conversion error", true, st);
    return;
  }
  if (std::fabs(v) > static_cast<double>(FLT_MAX)) return;
  ok = true;
  value = static_cast<float>(v);
}

// Finds the next word from start; wstart and wend are its first and last positions, so a caller
// goes on at wend + 1. With ',' as separator, "ab, c" gives 1-2, then 3-3 for the comma itself,
// then 5-5. Unless found is true, wstart and wend are not set.
void ZKGNW3(std::string_view line, int start, bool useSep, std::string_view seps, bool quotes,
            bool& found, int& wstart, int& wend, std::string& /*st*/) {
  found = false;
  const int n = static_cast<int>(line.size());
  auto isSep = [&](char c) { return useSep && seps.find(c) != std::string_view::npos; };
  int p = start < 1 ? 1 : start;
  while (p <= n && (line[static_cast<std::size_t>(p - 1)] == ' ' || line[static_cast<std::size_t>(p - 1)] == '\t'))
    ++p;
  if (p > n) return;
  char c = line[static_cast<std::size_t>(p - 1)];
  if (isSep(c)) {
    found = true;
    wstart = wend = p;
    return;
  }
  if (quotes && c == '"') {
    // p counts from 1, so as an index it is already the character after the opening quote.
    std::size_t q = line.find('"', static_cast<std::size_t>(p));
    if (q == std::string_view::npos || p == n) {
      std::string s;
      ZKTO1("\n%t", line, 0, s);
      // An unmatched quote is shown by a '?' under its position; st stays unchanged, so the caller
      // sees only found false.
      std::string marker(static_cast<std::size_t>(p), ' ');
      marker[static_cast<std::size_t>(p - 1)] = '?';
      ZKTO1("\n%t", marker, 0, s);
      ZKTO1("\n \\%\\% No matching quote for quote in position %i.", "", p, s);
      return;
    }
    found = true;
    // The span includes both quotes; ZKOMQ can take them off.
    wstart = p;
    wend = static_cast<int>(q) + 1;
    return;
  }
  // e is both the last position taken and the index of the next character, so the loop stops with
  // the delimiter outside the word.
  int e = p;
  while (e < n) {
    char d = line[static_cast<std::size_t>(e)];
    if (d == ' ' || d == '\t' || isSep(d)) break;
    ++e;
  }
  found = true;
  wstart = p;
  wend = e;
}

void ZKGNW2(std::string_view line, int start, bool useSep, std::string_view seps, bool& found,
            int& wstart, int& wend, std::string& st) {
  ZKGNW3(line, start, useSep, seps, false, found, wstart, wend, st);
}

void ZKGNWL(std::string_view line, int start, bool& found, int& wstart, int& wend,
            std::string& st) {
  ZKGNW3(line, start, false, "", false, found, wstart, wend, st);
}

// Trailing blanks are left alone even when inChar is a blank: "a b  " with '_' becomes "a_b  ".
void ZKRCST(std::string& text, std::string_view inChar, std::string_view outChar,
            std::string& st) {
  if (inChar.size() != 1 || outChar.size() != 1) {
    st = "E-Expect InChar and OutChar to be single characters";
    PERETM("ZKRCST", st);
    return;
  }
  int n = TBSLL(text);
  for (int i = 0; i < n; ++i)
    if (text[static_cast<std::size_t>(i)] == inChar[0]) text[static_cast<std::size_t>(i)] = outChar[0];
}

// Gives the last occurrence, or position 0 if there is none: "/" in "a/b/c" is at 4. An empty sub
// counts as not found.
void ZKFPLC(std::string_view text, std::string_view sub, bool& found, int& pos) {
  std::size_t p = sub.empty() ? std::string_view::npos : text.rfind(sub);
  found = p != std::string_view::npos;
  pos = found ? static_cast<int>(p) + 1 : 0;
}

// Quotes a name that holds a blank. room is compared after quoting, so the two quotes need space
// too; out is unchanged on failure.
void ZKADQN(std::string_view name, std::string& out, std::size_t room, std::string& st) {
  std::string t = ZkTrim(name);
  if (t.find(' ') != std::string::npos) t = "\"" + t + "\"";
  if (t.size() > room) {
    ZkStopWith("ZKADQN", "E-OutputString too short", true, st);
    return;
  }
  out = t;
}

void ZKOMQ(std::string& text, std::string& st) {
  std::string t = ZkTrim(text);
  if (t.size() > 1024) {
    ZKPGER();
    st = "E-NEWSTR not long enough";
    PERETM("ZKOMQ ", st);
    return;
  }
  // Only a pair enclosing the whole text goes. An empty pair stays, as does a text with a further
  // quote inside, such as "a"b".
  if (t.size() <= 2 || t[0] != '"') return;
  std::size_t q = t.find('"', 1);
  if (q != t.size() - 1) return;
  text = t.substr(1, t.size() - 2);
}

// The extension starts at the last dot, but only if that dot follows the last slash: "d.x/f" has
// none. The dot itself is dropped, so ext must bring its own: "a/b.txt" with ".log" gives
// "a/b.log".
void ZKCFE(std::string_view fn, std::string_view ext, std::string& newfn, std::size_t room,
           std::string& st) {
  std::string f = ZkTrim(fn);
  std::size_t slash = f.rfind('/');
  std::size_t dot = f.rfind('.');
  std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                         ? f.substr(0, dot)
                         : f;
  std::string r = base + ZkTrim(ext);
  if (r.size() > room) {
    ZKPGER();
    st = "E-NEWFN not long enough";
    PERETM("ZKCFE ", st);
    return;
  }
  newfn = r;
}

// Searches positions start to start + count - 1. Only the upper end is checked, so start must be
// at least 1; a count of zero finds nothing and leaves pos at 0.
void IARFD(int value, int size, const int* array, int start, int count, bool& found, int& pos,
           std::string& st) {
  found = false;
  pos = 0;
  if (start + count - 1 > size) {
    ZKPGER();
    st = "E-END too large";
    PERETM("IARFD ", st);
    return;
  }
  for (int i = start; i < start + count; ++i) {
    if (array[i - 1] == value) {
      found = true;
      pos = i;
      return;
    }
  }
}

}  // namespace kx
