/*
 * Lays out lists of non-negative numbers as comma-separated text, joins consecutive numbers with a
 * dash and prints the result in lines of limited width. The whole-list path finds a run, puts it
 * in a line buffer, prints the buffer once the next run no longer fits, and goes on from the first
 * number not yet written. Its shared state is room, the count of free columns, and room equal to
 * width means an empty line. The streaming path keeps its run and line in the caller's variables
 * and needs a last call with more false to print what is held back.
 */
#include "subs/prcmp.h"

#include <algorithm>
#include <climits>

#include "subs/solhead.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zktog.h"

namespace kx {

namespace {
constexpr int kLineRoom = 200;

// Digits of n >= 0 (ZKPITC's refusal of a negative number stands).
bool Digits(int n, std::string& d, std::string& st) {
  std::string t(12, ' ');
  int len = 0;
  ZKPITC(n, t, len, st);
  if (ZkIsErr(st)) return false;
  d = t.substr(0, static_cast<std::size_t>(len));
  return true;
}

// The position follows from the free columns: with width 80 and room 74 the text goes in at index
// 6. A buffer that is too short grows with blanks first, so replace never starts past its end.
void Put(std::string& text, int width, int room, std::string_view s) {
  std::size_t at = static_cast<std::size_t>(width - room);
  if (text.size() < at + s.size()) text.resize(at + s.size(), ' ');
  text.replace(at, s.size(), s);
}
}  // namespace

void PRNUMC(int number, int kind, int width, int& room, std::string& text, bool& fits,
            std::string& st) {
  fits = true;
  // A separator is needed only when something already stands on the line. It is written before the
  // number is known to fit, so a refused number leaves the line ending in its comma, and room
  // already counts it.
  if (kind == 1 && room < width) {
    if (room >= 2) {
      Put(text, width, room, ", ");
      room -= 2;
    } else if (room == 1) {
      Put(text, width, room, ",");
      room = 0;
    } else {
      fits = false;
      return;
    }
  }
  std::string d;
  if (!Digits(number, d, st)) return (void)PERET("PRNUMC");
  // One column beyond the digits stays free for a comma that may follow: 125 needs room 4.
  if (static_cast<int>(d.size()) + 1 > room) {
    fits = false;
    return;
  }
  Put(text, width, room, d);
  room -= static_cast<int>(d.size());
}

void PRDSHC(int first, int last, int width, int& room, std::string& text, bool& fits,
            std::string& st) {
  fits = false;
  std::string d1, d2;
  if (!Digits(first, d1, st) || !Digits(last, d2, st)) return (void)PERET("PRDSHC");
  const bool empty = room >= width;
  // Three columns for the spaced dash, one kept for a later comma, and two more for the separator
  // on a line in use. The run 5 to 12 needs 3 + 4 = 7 columns on an empty line and 9 otherwise.
  // Measuring the whole run first keeps it from being broken at its dash.
  const int need = static_cast<int>(d1.size() + d2.size()) + (empty ? 4 : 6);
  if (need > room) {
    if (!empty && room >= 1) {
      Put(text, width, room, ",");
      room -= 1;
    }
    return;
  }
  bool ok = false;
  PRNUMC(first, 1, width, room, text, ok, st);
  if (ZkIsErr(st)) return (void)PERET("PRDSHC");
  if (!ok || room < 3) return ZkStopWith("PRDSHC", "E-Expected room", true, st);
  Put(text, width, room, " - ");
  room -= 3;
  PRNUMC(last, 2, width, room, text, ok, st);
  if (ZkIsErr(st)) return (void)PERET("PRDSHC");
  if (!ok) return ZkStopWith("PRDSHC", "E-Expected room", true, st);
  fits = true;
}

void PRSEQC(std::span<const std::int32_t> list, int first, int last, int width, int& room,
            std::string& text, int& written, bool& fits, std::string& st) {
  written = 0;
  fits = false;
  TSTLEI(1, first, "E 1 110", st);
  if (ZkFailed("PRSEQC", st)) return;
  TSTLEI(first, last, "E 1 120", st);
  if (ZkFailed("PRSEQC", st)) return;
  if (last > static_cast<int>(list.size())) return ZkStopWith("PRSEQC", "E-Run beyond the list", true, st);
  // One or two numbers go out singly, a longer run with a dash. A pair may be split between lines:
  // written is then 1 with fits false, and the next line starts at the second number.
  if (last - first + 1 <= 2) {
    for (int i = first; i <= last; ++i) {
      PRNUMC(list[static_cast<std::size_t>(i - 1)], 1, width, room, text, fits, st);
      if (ZkIsErr(st)) return (void)PERET("PRSEQC");
      if (!fits) return;
      ++written;
    }
    return;
  }
  PRDSHC(list[static_cast<std::size_t>(first - 1)], list[static_cast<std::size_t>(last - 1)], width,
         room, text, fits, st);
  if (ZkIsErr(st)) return (void)PERET("PRSEQC");
  if (fits) written = last - first + 1;
}

void PRCMPC(std::span<const std::int32_t> list, int n, int offset, int width, std::string& text,
            int& used, int& written, std::string& st) {
  used = 0;
  written = 0;
  TSTLEI(0, offset, "E 1 110", st);
  if (ZkFailed("PRCMPC", st)) return;
  TSTLEI(1, n, "E 1 120", st);
  if (ZkFailed("PRCMPC", st)) return;
  // Summed in 64 bits because offset + n may exceed an int.
  const std::int64_t end = std::int64_t{offset} + n;
  TSTLEI(static_cast<int>(std::min<std::int64_t>(end, INT_MAX)),
         static_cast<int>(std::min<std::size_t>(list.size(), INT_MAX)), "E 1 130", st);
  if (ZkFailed("PRCMPC", st)) return;
  TSTLEI(1, width, "E 1 140", st);
  if (ZkFailed("PRCMPC", st)) return;
  int room = width;
  int cur = offset + 1;
  const int lastIdx = offset + n;
  while (cur <= lastIdx) {
    int last = cur;
    // last is a 1-based index, so list[last] is the entry after it. The 64-bit sum keeps an entry
    // of INT_MAX from overflowing. The list 3 4 5 9 10 gives two runs and prints as 3 - 5, 9, 10.
    while (last < lastIdx &&
           static_cast<std::int64_t>(list[static_cast<std::size_t>(last)]) ==
               std::int64_t{list[static_cast<std::size_t>(last - 1)]} + 1)
      ++last;
    int w = 0;
    bool fits = false;
    PRSEQC(list, cur, last, width, room, text, w, fits, st);
    if (ZkIsErr(st)) return (void)PERET("PRCMPC");
    // Counted before fits is tested, since the first number of a pair may already stand on the
    // line.
    written += w;
    if (!fits) break;
    cur = last + 1;
  }
  used = width - room;
}

void PRCMP(int unit, std::span<const std::int32_t> list, int n, int offset, int width,
           std::string& st) {
  const int w = std::min(width, kLineRoom);
  std::string text(kLineRoom, ' ');
  for (;;) {
    int used = 0, written = 0;
    PRCMPC(list, n, offset, w, text, used, written, st);
    if (ZkIsErr(st)) return (void)PERET("PRCMP ");
    // A line that takes no number would leave offset and n unchanged, and the loop would never
    // end.
    if (written == 0) return ZkStopWith("PRCMP ", "E-No room to write next part", false, st);
    ZKTOG('u', unit, " %s", "\\x", "\\x", text.substr(0, static_cast<std::size_t>(used)), "", "", 0,
          0, 0.0f, 0.0f, st);
    if (ZkIsErr(st)) return (void)PERET("PRCMP ");
    if (written >= n) return;
    offset += written;
    n -= written;
    std::fill(text.begin(), text.end(), ' ');
  }
}

void ZKLSPR(int unit, std::string& line, int width, int& used, int first, int last, bool final,
            std::string& st) {
  std::string piece, d;
  if (!Digits(first, piece, st)) return (void)PERET("ZKLSPR");
  if (first < last) {
    if (!Digits(last, d, st)) return (void)PERET("ZKLSPR");
    piece += "-" + d;
  }
  const int pl = static_cast<int>(piece.size());
  auto put = [&](int at, std::string_view s) {
    if (line.size() < static_cast<std::size_t>(at) + s.size()) line.resize(static_cast<std::size_t>(at) + s.size(), ' ');
    line.replace(static_cast<std::size_t>(at), s.size(), s);
  };
  auto flush = [&]() {
    ZKTOG('u', unit, "%t", "\\x", "\\x", line.substr(0, static_cast<std::size_t>(used)), "", "", 0, 0,
          0.0f, 0.0f, st);
    return !ZkPassed("ZKLSPR", st);
  };
  // Two columns go to the separator and the last one is kept for the closing comma. With width 20
  // and used 12, the piece 25-30 gives 19 and stays; with used 13 it gives 20, so the line is
  // printed and the piece opens the next one.
  if (used + pl + 2 > width - 1) {
    put(used, ",");
    ++used;
    if (!flush()) return;
    put(0, piece);
    used = pl;
  } else if (used == 0) {
    put(0, " " + piece);
    used = pl + 1;
  } else {
    put(used, ", " + piece);
    used += pl + 2;
  }
  if (final) {
    if (!flush()) return;
    used = 0;
  }
}

// A number is held in first and last until the next one shows whether the run goes on, so what a
// call prints is the run before its number. Two consecutive numbers already get a dash here,
// unlike in PRCMP.
void ZKLSTC(int unit, int width, std::string& line, bool more, int number, bool& started,
            int& last, int& first, int& used, std::string& st) {
  const int w = std::min(width, static_cast<int>(std::min<std::size_t>(line.size(), INT_MAX)));
  if (more) {
    if (!started) {
      started = true;
      first = last = number;
      used = 0;
      return;
    }
    if (static_cast<std::int64_t>(number) == std::int64_t{last} + 1) {
      last = number;
      return;
    }
    ZKLSPR(unit, line, w, used, first, last, false, st);
    if (ZkIsErr(st)) return (void)PERET("ZKLSTC");
    first = last = number;
    return;
  }
  if (!started) return;
  ZKLSPR(unit, line, w, used, first, last, true, st);
  if (ZkIsErr(st)) return (void)PERET("ZKLSTC");
  started = false;
}

}  // namespace kx
