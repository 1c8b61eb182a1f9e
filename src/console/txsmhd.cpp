/*
 * Turns real values into the lines of a text data file, with comments that name the sets and
 * elements they belong to. TXSMHD announces a matrix section and builds its label, taking the set
 * list from ZKSES2. ZKOARE then lays out one vector, formatting values through ZkG158To and
 * fitting names through ZKPTCS. Both look names up in TxSets, where sets and elements count from 1
 * and an unnamed element falls back to its number. Errors travel in st, and a failing step ends
 * the output at that point, leaving earlier lines written.
 */
#include "console/txsmhd.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/r7rvtx.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zktog.h"

namespace kx {
namespace {

std::string RightAlign(const std::string& s, std::size_t w) {
  return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

// One line to the unit (with its leading blank) or to the terminal (without
// it): spaced is the line after a blank.
void OutSpaced(char dest, int txunit, std::string_view spaced, std::string& st) {
  // With 'u' the unit number decides: 0 means the terminal, other numbers a file. spaced has to
  // contain at least its leading blank, since substr(1) throws on an empty view.
  const bool toFile = (dest == 'u' && txunit != 0) || dest == 'f';
  const bool toTerm = (dest == 'u' && txunit == 0) || dest == 't' || dest == 'b';
  if (toTerm) ZKTOG('t', 0, "%t", "\\x", "\\x", spaced.substr(1), " ", " ", 0, 0, 0, 0, st);
  if (toFile && !ZkIsErr(st)) ZKTOG('u', txunit, "%t", "\\x", "\\x", spaced, " ", " ", 0, 0, 0, 0, st);
}

void Out(char dest, int txunit, const std::string& line, std::string& st) { OutSpaced(dest, txunit, " " + line, st); }

// col counts from 1, and s overwrites what stands there instead of pushing it along. Twelve
// characters at column 6 need a buffer of 17, so a shorter one is first filled with blanks.
void Put(std::string& buf, std::size_t col, const std::string& s) {
  if (buf.size() < col - 1 + s.size()) buf.resize(col - 1 + s.size(), ' ');
  buf.replace(col - 1, s.size(), s);
}

}  // namespace

// The length of setknd is tested besides nsets because the vector may hold fewer entries than
// nsets promises.
bool TxSets::Named(int s) const {
  return s >= 1 && s <= nsets && static_cast<std::size_t>(s) <= setknd.size() &&
         setknd[static_cast<std::size_t>(s - 1)] == 'k';
}

// A set without a stored name is shown by its number, so the result can go straight into a
// comment.
std::string TxSets::SetName(int s) const {
  if (s >= 1 && s <= nsets && static_cast<std::size_t>(s) <= setnam.size())
    return ZkTrim(setnam[static_cast<std::size_t>(s - 1)]);
  return ZkIntText(s);
}

// setoff holds the place, counted from 1, of a set's first element in elnams: offset 5 and p 3
// give place 7, which is elnams[6]. An empty result means there is no name, and callers then print
// the number.
std::string TxSets::ElementName(int s, int p) const {
  if (!Named(s) || p < 1 || static_cast<std::size_t>(s) > setoff.size()) return "";
  const long long i = static_cast<long long>(setoff[static_cast<std::size_t>(s - 1)]) + p - 1;
  if (i < 1 || i > nelnam || i > static_cast<long long>(elnams.size())) return "";
  return elnams[static_cast<std::size_t>(i - 1)];
}

// Fills 15 characters of out and returns that count, without a terminating null. Magnitudes that
// round into 0.1 up to 1E8 get eight digits in fixed form, and the rest get exponent form. ZKOARE
// relies on the constant width to keep its columns straight.
std::size_t ZkG158To(char* out, float v) {
  const double d = v;
  // Right-aligns n characters in w and adds tail blanks. Fixed values use 11 plus 4, so the blanks
  // stand where the exponent form has its four exponent characters.
  auto right = [out](const char* s, std::size_t n, std::size_t w, std::size_t tail) {
    const std::size_t pad = n >= w ? 0 : w - n;
    std::memset(out, ' ', pad);
    std::memmove(out + pad, s, n);
    std::memset(out + pad + n, ' ', tail);
    return pad + n + tail;
  };
  if (!std::isfinite(d)) {
    const char* t = std::isnan(d) ? "NaN" : (d < 0 ? "-Infinity" : "Infinity");
    return right(t, std::strlen(t), 15, 0);
  }
  // Minus zero compares equal to 0.0, so signbit is needed to keep its sign.
  if (d == 0.0) return std::signbit(d) ? right("-0.0000000", 10, 11, 4) : right("0.0000000", 9, 11, 4);
  // Most values lie between 0.01 and 1E8: there |d| times 10^(7-x) is exact
  // in a double (24 bits of mantissa times 5^k of at most 21), and rounding
  // it to an integer, ties to even, gives the eight digits printf gives.
  {
    static constexpr double kPow[] = {1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double a = std::fabs(d);
    if (a >= kPow[0] && a < kPow[10]) {
      // x becomes the decimal exponent. For 250 it stops at 2, the scale is 1e5 and digits is
      // 25000000, which is written as "250.00000". The bound a < 1e8 stops the search at x = 7,
      // inside the table.
      int x = -2;
      while (a >= kPow[x + 3]) ++x;  // kPow[x + 2] <= a < kPow[x + 3]
      static constexpr double kScale[] = {1e9, 1e8, 1e7, 1e6, 1e5, 1e4, 1e3, 1e2, 1e1, 1e0};
      double digits = std::nearbyint(a * kScale[x + 2]);
      // A value just under 0.1 can round to 100000000, which has nine digits. Dividing by ten and
      // raising x restores eight digits and moves the value into the fixed form.
      if (digits >= 1e8) {  // rounded up to the next power of ten
        digits /= 10;
        ++x;
      }
      // An x of -2 is left to the general code below, which writes it with an exponent.
      if (x >= -1 && x <= 7) {
        char dg[9];
        auto n8 = static_cast<std::uint32_t>(digits);
        for (int i = 7; i >= 0; --i) {
          dg[i] = static_cast<char>('0' + n8 % 10);
          n8 /= 10;
        }
        char f[16];
        std::size_t n = 0;
        if (std::signbit(d)) f[n++] = '-';
        // Below 1 all eight digits follow "0.", so 0.5 gives "0.50000000". Otherwise x + 1 digits
        // stand before the point; at x = 7 none are left to follow it.
        if (x < 0) {
          f[n++] = '0';
          f[n++] = '.';
          std::memcpy(f + n, dg, 8);
          n += 8;
        } else {
          const auto whole = static_cast<std::size_t>(x) + 1;
          std::memcpy(f + n, dg, whole);
          n += whole;
          f[n++] = '.';
          std::memcpy(f + n, dg + whole, 8 - whole);
          n += 8 - whole;
        }
        return right(f, n, 11, 4);
      }
    }
  }
  // The printf forms "%.7E", then "%.*f" or "%.8E", exactly. The fixed form
  // rounds at the same digit as the exponent form (and where that rounding
  // reaches the next power of ten, so does the coarser one): its digits are
  // those of the exponent form.
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, d, std::chars_format::scientific, 7);
  const char* e = std::find(b, r.ptr, 'e');
  int x = 0;
  // from_chars does not accept a plus sign, so it is stepped over; a minus sign is left for it to
  // read.
  std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, x);
  if (x >= -1 && x <= 7) {
    const bool neg = b[0] == '-';
    const char* dg = b + (neg ? 1 : 0);  // d.ddddddd
    char digits[8];
    digits[0] = dg[0];
    std::memcpy(digits + 1, dg + 2, 7);
    char f[16];
    std::size_t n = 0;
    if (neg) f[n++] = '-';
    if (x < 0) {
      f[n++] = '0';
      f[n++] = '.';
      std::memcpy(f + n, digits, 8);
      n += 8;
    } else {
      const auto whole = static_cast<std::size_t>(x) + 1;
      std::memcpy(f + n, digits, whole);
      n += whole;
      f[n++] = '.';
      std::memcpy(f + n, digits + whole, 8 - whole);
      n += 8 - whole;
    }
    return right(f, n, 11, 4);
  }
  // Eight decimals make nine digits here, one more than in fixed form: 1E10 becomes
  // "1.00000000E+10", set right in the 15 characters.
  r = std::to_chars(b, b + sizeof b, d, std::chars_format::scientific, 8);
  std::replace(b, r.ptr, 'e', 'E');
  return right(b, static_cast<std::size_t>(r.ptr - b), 15, 0);
}

std::string ZkG158(float v) {
  char b[kZkG158Room];
  return std::string(b, ZkG158To(b, v));
}

// The size of field on entry is the width to fill, so the caller must size it first. Text that
// fits is placed by place ('l', 'c' or 'r'); longer text is cut as trunc says, and an unknown
// trunc leaves field as it was.
void ZKPTCS2(char place, std::string_view text, std::string& field, char trunc, std::string& st) {
  const std::size_t W = field.size();
  if (W < 3) {
    ZkStopWith("ZKPTCS2", "E-WIDTH too small", true, st);
    return;
  }
  const std::string t = ZkTrim(text);
  const std::size_t L = t.size();
  if (L <= W) {
    std::size_t off = 0;
    // An odd blank goes to the right: one character in a field of 12 gets 5 blanks before it and 6
    // after.
    if (place == 'c') off = (W - L) / 2;
    else if (place == 'r') off = W - L;
    else if (place != 'l') {
      ZkStopWith("ZKPTCS2", "E-Unexpected POSCH", true, st);
      return;
    }
    field.assign(W, ' ');
    field.replace(off, L, t);
    return;
  }
  switch (trunc) {
    // The two dots count as part of the width. In 5 characters "ABCDEFG" becomes "ABC.." with 'r'
    // and "..EFG" with 'l'.
    case 'r': field = t.substr(0, W - 2) + ".."; break;
    case 'l': field = ".." + t.substr(L - (W - 2)); break;
    case 'c': {
      // Dots on both sides take 4 characters, so widths 3 and 4 keep no text, and the resize below
      // trims the four dots to 3 where needed.
      const std::size_t keep = W > 4 ? W - 4 : 0;
      field = ".." + t.substr((L - keep) / 2, keep) + "..";
      field.resize(W, ' ');
      break;
    }
    case 'd': field = t.substr(0, W); break;
    default: break;
  }
}

void ZKPTCS(char place, std::string_view text, std::string& field, std::string& st) {
  ZKPTCS2(place, text, field, 'r', st);
  if (ZkIsErr(st)) PERET("ZKPTCS");
}

// Builds a list such as (%1,%2,"name") in text, with len as the length used. Entries of setno and
// pos are read from index 1. A position of 0 gives the set's name, a positive one the element, and
// a negative one a marker numbered by order of appearance, whatever its value.
void ZKSES2(int n, char sep, const TxPos8& setno, const TxPos8& pos, const TxSets& sets,
            std::size_t room, std::string& text, int& len, std::string& st) {
  text.assign(room, ' ');
  if (room >= 1) text[0] = '(';
  len = 1;
  bool tooShort = false;
  int marker = 0;
  for (int i = 1; i <= n && i <= 7; ++i) {
    const int s = setno[static_cast<std::size_t>(i)];
    const int p = pos[static_cast<std::size_t>(i)];
    std::string item;
    if (p == 0) {
      item = sets.SetName(s);
    } else if (p < 0) {
      item = "%" + ZkIntText(++marker);
    } else {
      std::string name = sets.ElementName(s, p);
      if (!name.empty()) {
        name = ZkTrim(name.substr(0, 50));
        item = "\"" + name + "\"";
      } else {
        item = ZkIntText(p);
      }
    }
    const std::size_t il = item.size();
    // The strict comparison keeps one character free for the separator or closing bracket. An item
    // that does not fit is skipped, later shorter ones may still go in, and the error is raised
    // after the loop.
    if (static_cast<std::size_t>(len) + il < room) {
      text.replace(static_cast<std::size_t>(len), il, item);
      len += static_cast<int>(il) + 1;
      text[static_cast<std::size_t>(len - 1)] = i == n ? ')' : sep;
    } else {
      tooShort = true;
    }
  }
  if (n < 1 && room >= 2) {
    text[1] = ')';
    len = 2;
  }
  if (tooShort) ZkStopWith("ZKSES2", "E-SECH too small", true, st);
}

// A nonzero mode writes the comment line that introduces the matrix; labels asks for the label,
// with or without that line. curpos is working storage as well as input: its entries for the two
// running dimensions are overwritten, so the caller must not expect them back.
void TXSMHD(int mode, int txunit, int arrdim, bool labels, std::string_view coefnm, char sep,
            const TxPos8& setno, TxPos8& curpos, const ZkDims7& dimord, const ZkDims7& fsize,
            const TxSets& sets, std::string& label, int& labLen, std::string& st) {
  // dimord names the dimensions that run down and across the matrix, counted from 1 like the
  // entries of curpos.
  const auto d1 = static_cast<std::size_t>(dimord[0]);
  const auto d2 = static_cast<std::size_t>(dimord[1]);
  if (mode != 0) {
    // Negative positions make ZKSES2 write %1 and %2, the markers that the rest of the comment
    // explains.
    curpos[d1] = -1;
    curpos[d2] = -1;
    std::string text;
    if (!labels) {
      // Without set information the section is that of the layout dimensions.
      ZkDims7 ip{1, 1, 1, 1, 1, 1, 1}, is{1, 1, 1, 1, 1, 1, 1};
      int acdim = arrdim;
      if (arrdim >= 1) {
        for (int j = 0; j < arrdim && j < 7; ++j) ip[static_cast<std::size_t>(j)] = curpos[static_cast<std::size_t>(j + 1)];
      } else {
        acdim = 0;
        // With no array dimension given, positions are taken in layout order up to the first
        // dimord entry below 1, and a position of 0 is shown as 1.
        for (int k = 0; k < 7 && dimord[static_cast<std::size_t>(k)] >= 1; ++k) {
          ip[static_cast<std::size_t>(k)] = curpos[static_cast<std::size_t>(dimord[static_cast<std::size_t>(k)])];
          if (ip[static_cast<std::size_t>(k)] == 0) ip[static_cast<std::size_t>(k)] = 1;
          acdim = k + 1;
        }
      }
      std::string p(128, ' ');
      int plen = 0;
      ZKCPSZ(acdim, ip, is, p, plen, st);
      if (ZkPassed("TXSMHD", st)) return;
      text = " ! The " + p.substr(0, static_cast<std::size_t>(plen)) + " submatrix with %1=1-" +
             ZkIntText(fsize[0]) + ", %2=1-" + ZkIntText(fsize[1]) + ".";
      if (text.size() + 1 > 72) {
        ZkStopWith("TXSMHD", "E-Line too long", true, st);
        return;
      }
    } else {
      std::string a;
      int alen = 0;
      ZKSES2(arrdim, sep, setno, curpos, sets, 128, a, alen, st);
      if (ZkPassed("TXSMHD", st)) return;
      std::string first = " ! The matrix " + ZkTrim(coefnm) + a.substr(0, static_cast<std::size_t>(alen));
      std::string rest = " with %1 in " + sets.SetName(setno[d1]) + " and %2 in " + sets.SetName(setno[d2]) + ".";
      // A first part of 50 characters and a rest of 30 exceed 72, so the first part is written at
      // once and the rest becomes a comment line of its own.
      if (first.size() + rest.size() > 72) {
        ZKTOG('u', txunit, "%t", "\\x", "\\x", first, " ", " ", 0, 0, 0, 0, st);
        if (ZkPassed("TXSMHD", st)) return;
        text = " ! " + rest;
      } else {
        text = first + rest;
      }
    }
    // Plus signs fill the line to 78 characters: a text of 50 gets a blank and 27 of them.
    if (text.size() < 78) text += " " + std::string(text.size() + 1 < 78 ? 78 - text.size() - 1 : 0, '+');
    ZKTOG('u', txunit, "%t", "\\x", "\\x", text, " ", " ", 0, 0, 0, 0, st);
    if (ZkPassed("TXSMHD", st)) return;
  }
  if (!labels) return;
  // Position 0 switches both running dimensions from markers to set names, giving a label such as
  // a(i,j,2).
  curpos[d1] = 0;
  curpos[d2] = 0;
  std::string a;
  int alen = 0;
  ZKSES2(arrdim, sep, setno, curpos, sets, 128, a, alen, st);
  if (ZkPassed("TXSMHD", st)) return;
  const std::string full = ZkTrim(coefnm) + a.substr(0, static_cast<std::size_t>(alen));
  // labLen is the full length even above 128, in which case the error below is raised as well.
  labLen = static_cast<int>(full.size());
  label = ZkPad(full, 128);
  if (full.size() > 128) ZkStopWith("TXSMHD", "E-CSEXP too short", true, st);
}

// Writes count values of vec, starting at first (counted from 1) and stepping by stride. The run
// set labels the values along the line, and the fixed set labels the vector as a whole. A count of
// 0 or less writes nothing.
void ZKOARE(char dest, int txunit, int vecsiz, std::span<const float> vec, int first, int count,
            int stride, bool labLines, bool labels, bool firstLine, char dirch, char posch,
            int fixedSet, int fixedPos, int runSet, const TxSets& sets, std::string& st) {
  const int P = labLines ? 4 : 5;
  // Set number 0 is allowed and means no label for that direction; negative numbers are refused.
  if (labLines && (fixedSet < 0 || runSet < 0)) {
    ZkStopWith("ZKOARE", "E-Bad SETNO", true, st);
    return;
  }
  const bool runNames = labels && sets.Named(runSet);
  const bool fixedNames = labels && sets.Named(fixedSet);
  // Rounds up, so 10 values at 4 per line take 3 lines of 4, 4 and 2.
  const int lines = count <= 0 ? 0 : (count + P - 1) / P;
  for (int ln = 0; ln < lines; ++ln) {
    const int k = ln * P + 1;
    const int nv = std::min(P, count - k + 1);
    // A vector that fits on one line needs its column labels just once, above the first vector. A
    // longer one repeats them above each of its lines, because the elements differ from line to
    // line.
    if (labLines && runSet >= 1 && (count > P || firstLine)) {
      std::string buf = posch == ' ' ? std::string("!   ") : std::string("!%") + posch + "=";
      static const int kCols[5] = {6, 21, 37, 53, 68};
      for (int i = 0; i < nv; ++i) {
        std::string field(12, ' ');
        std::string name = runNames ? sets.ElementName(runSet, k + i) : std::string();
        if (!name.empty()) {
          // Names are cut or right-aligned to 12 characters, while plain numbers are centred in
          // the same field.
          field = name.size() >= 12 ? name.substr(0, 12) : RightAlign(name, 12);
        } else {
          ZKPTCS('c', ZkIntText(k + i), field, st);
          if (ZkPassed("ZKOARE", st)) return;
        }
        Put(buf, static_cast<std::size_t>(kCols[i]), field);
      }
      if (ln == 0) {
        Out(dest, txunit, " ", st);
        if (ZkPassed("ZKOARE", st)) return;
      }
      Out(dest, txunit, buf, st);
      if (ZkPassed("ZKOARE", st)) return;
    }
    // A blank, then each value's field in 16 columns; built in place, as
    // every line of a data file is.
    char spaced[1 + 16 * 4 + kZkG158Room];
    std::size_t len = 1;
    spaced[0] = ' ';
    for (int i = 0; i < nv; ++i) {
      // Zero-based index into vec: with first 2, stride 3 and the fifth value it is 1 + 4 * 3 =
      // 13. The long long arithmetic keeps a large stride from overflowing.
      const long long at = static_cast<long long>(first) - 1 + static_cast<long long>(k - 1 + i) * stride;
      // One index out of range drops the whole line being built; lines before it have already gone
      // out.
      if (at < 0 || at >= vecsiz || at >= static_cast<long long>(vec.size())) {
        TSTLEI(static_cast<int>(at + 1), vecsiz, "E 1 110", st);
        if (!ZkIsErr(st)) TSTLEI(1, static_cast<int>(at + 1), "E 1 110", st);
        ZkPassed("ZKOARE", st);
        return;
      }
      const auto col = static_cast<std::size_t>(1 + 16 * i);
      // A value fills 15 of its 16 columns. The gap must be blanked by hand because the buffer
      // starts uninitialised.
      if (len < col) std::memset(spaced + len, ' ', col - len);
      len = std::max(len, col + ZkG158To(spaced + col, vec[static_cast<std::size_t>(at)]));
    }
    // The fixed element is named at the end of the vector's first line, so the other lines go out
    // directly.
    if (!(ln == 0 && labLines && fixedSet >= 1)) {
      OutSpaced(dest, txunit, std::string_view(spaced, len), st);
      if (ZkPassed("ZKOARE", st)) return;
      continue;
    }
    // The leading blank is dropped because Out puts one back.
    std::string buf(spaced + 1, len - 1);
    std::string suffix = std::string(" !%") + dirch + "=";
    std::string name = fixedNames ? sets.ElementName(fixedSet, fixedPos) : std::string();
    // The last value ends at column 16 * nv - 1, so the suffix starts right behind it. With 4
    // values that is column 64, the name starts at 69 and has 11 characters up to column 79.
    const std::size_t col = static_cast<std::size_t>(16 * nv);
    if (!name.empty()) {
      const std::size_t start = col + suffix.size();
      std::string field(start <= 79 ? 79 - start + 1 : 3, ' ');
      ZKPTCS('l', name, field, st);
      if (ZkPassed("ZKOARE", st)) return;
      suffix += field;
    } else {
      suffix += ZkIntText(fixedPos);
    }
    Put(buf, col, suffix);
    Out(dest, txunit, buf, st);
    if (ZkPassed("ZKOARE", st)) return;
  }
}

}  // namespace kx
