/*
 * Turns messages with percent items and backslash escapes into lines for the terminal, the log or
 * a file unit. Short forms such as ZKTO1 fill in the unused arguments of ZKTOG, which reads the
 * message and feeds a Formatter; this wraps to the width and hands finished lines to ZKTOW. ZKTOW
 * checks its arguments, follows the log setting and reports failures in st. ZKTOWE is the raw way
 * out for error texts: it takes no status and ignores write results, so it can be used once st
 * holds an error. Callers must bring ZKTOG a status without one.
 */
#include "subs/zktog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zkstop.h"
#include "subs/zkunit.h"

namespace kx {
namespace {

// A blank line becomes one blank, so there is always something to write; 'x' puts a further blank
// in front.
std::string Spaced(char space, std::string_view line) {
  std::string t = ZkTrim(line);
  if (t.empty()) t = " ";
  return space == 'x' ? " " + t : t;
}

// A comment line has its '!' in the first column, or in the second after a blank. Wrapping uses
// this to mark the lines that continue a comment.
bool StartsComment(std::string_view s) {
  return (!s.empty() && s[0] == '!') || (s.size() >= 2 && s[0] == ' ' && s[1] == '!');
}

// A failed write to the log or a file.
void FileWriteFailed(int unit, int iostat, std::string& st) {
  std::cerr << "  ** ERROR during write to unit number " << unit << "\n";
  ZKTOWE('t', 0, 'x', " ");
  ZKTOWE('t', 0, 'x', " ?? Is the disk full?");
  std::cerr << "     (IOSTAT value is " << iostat << ".)\n";
  ZKTUN(unit);
  ZKTIOS(iostat);
  ZkWriteBecause(unit, iostat);
  st = "E-WRITE ERROR in ZKTOW ";
  PERETM("ZKTOW ", st);
}

// One line to a unit with the width check of the line writer.
bool WriteToUnit(int unit, char space, std::string_view line, std::string& st) {
  int width = 0;
  ZKWIDE(unit, width, st);
  if (ZkIsErr(st)) {
    PERET("ZKTOW ");
    return false;
  }
  if (width < 2) {
    ZKPGER();
    st = "E - Output line length too short";
    PERETM("ZKTOW ", st);
    return false;
  }
  // Every line of a data file passes here: no copy of it is made.
  std::string_view t = line.substr(0, line.find_last_not_of(' ') + 1);
  if (t.empty()) t = " ";
  // With 'x' one column goes to the blank that Spaced adds: a width of 80 leaves 79 for the text.
  int room = space == 'x' ? width - 1 : width;
  if (static_cast<int>(t.size()) > room) {
    st = "E - Character string too long";
    PERETM("ZKTOW ", st);
    return false;
  }
  int rc = space == 'x' ? RtWriteLine(unit, Spaced(space, t)) : RtWriteLine(unit, t);
  if (rc != 0) {
    FileWriteFailed(unit, rc, st);
    return false;
  }
  return true;
}

}  // namespace

// Writes without checks, and dest 'b' is not served here. For the terminal, entry 18 of ZKRCON
// decides: 'l' writes to the log unit alone, 'b' to both, any other value to the terminal alone.
void ZKTOWE(char dest, int unit, char space, std::string_view line) {
  bool term = dest == 't' || (dest == 'u' && unit == 0);
  std::string text = Spaced(space, line);
  if (term) {
    RtNoteShown(text);
    char c = ZKRCON()[18];
    if (c != 'l') RtTermWriteLine(text);
    if (c == 'l' || c == 'b') RtWriteLine(ZKRUNC(3), text);
  } else if (dest == 'f' || dest == 'u') {
    RtWriteLine(unit, text);
  }
}

void ZKWIDE(int unit, int& width, std::string& st) {
  // The pool looked up directly: no action words to read on every line.
  if (!ZkIsErr(st) && ZkPoolWidth(unit, width)) return;
  // The same variable carries the unit into ZKUNIT and the width out of it; width itself is set
  // only after success.
  int w = unit;
  ZKUNIT("width", w, st);
  if (ZkIsErr(st)) {
    PERET("ZKWIDE");
    return;
  }
  width = w;
}

void ZKTOW(char dest, int unit, char space, std::string_view line, std::string& st) {
  if (dest != 't' && dest != 'f' && dest != 'b' && dest != 'u') {
    ZKPGER();
    st = "E-Unexpected ACT";
    PERETM("ZKTOW ", st);
    return;
  }
  if (space != 'a' && space != 'x') {
    ZKPGER();
    st = "E-Unexpected SPACE";
    PERETM("ZKTOW ", st);
    return;
  }
  // Unit 0 under 'u' means the terminal. 'b' sets both flags, and the line then goes to terminal
  // or log first and to the unit last.
  bool term = dest == 't' || dest == 'b' || (dest == 'u' && unit == 0);
  bool file = dest == 'f' || dest == 'b' || (dest == 'u' && unit != 0);
  if (file) {
    // The unit is checked before anything is shown, so under 'b' a bad unit does not leave a line
    // on the terminal alone.
    bool connected = false;
    ZKFLATUN(unit, true, "internal", connected, st);
    if (ZkIsErr(st)) {
      PERET("ZKTOW ");
      return;
    }
  }
  if (term) {
    RtNoteShown(line);
    char target = 'n';
    int logUnit = -1;
    ZKLOG(target, logUnit, st);
    if (ZkIsErr(st)) {
      PERET("ZKTOW ");
      return;
    }
    if (target == 'n' || target == 'b') {
      int rc = RtTermWriteLine(Spaced(space, line));
      if (rc != 0) {
        ZKTOWE('t', 0, 'x', "  **ERROR during write to unit *");
        ZKTOWE('t', 0, 'x', "     (IOSTAT value is " + std::to_string(rc) + ".)");
        ZKTIOS(rc);
        st = "E-WRITE ERROR in ZKTOW ";
        PERETM("ZKTOW ", st);
        return;
      }
    }
    if (target == 'l' || target == 'b') {
      // A failed log write ends the call, and under 'b' the file line is then not written.
      if (!WriteToUnit(logUnit, space, line, st)) return;
    }
  }
  if (file) WriteToUnit(unit, space, line, st);
}

// Gives eight significant digits, as a plain decimal number for exponents -1 to 7 and in exponent
// form otherwise. Negative zero also comes out as "0.0000000".
std::string ZkRealText(float r) {
  char b[64];
  double v = r;
  if (v == 0.0) return "0.0000000";
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity");
  std::snprintf(b, sizeof b, "%.7e", v);
  const char* e = std::strchr(b, 'e');
  // The exponent is read from the rounded text, not computed from v, so a value that rounds up to
  // the next power of ten gets the right number of decimals.
  int x = e ? std::atoi(e + 1) : 0;
  if (x >= -1 && x <= 7) {
    // The decimals fill up to eight digits: 123.25 has exponent 2, so 5 decimals give "123.25000".
    // Exponent 7 leaves none, and a point is added: "12345678."
    int decimals = 7 - x;
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    std::string s = b;
    if (decimals == 0) s += ".";
    return s;
  }
  // Eight significant digits are all a single-precision value holds; the
  // exponent form shows a ninth, always 0.
  std::snprintf(b, sizeof b, "%.7E", v);
  std::string t = b;
  // 1073741824 is printed as "1.0737418E+09" and becomes "1.07374180E+09". With a minus sign that
  // is 15 characters, the limit ZKTOG sets for a real item.
  t.insert(t.find('E'), "0");
  return t;
}

namespace {

// Builds one output line from items and writes it when the next item does not fit. The state
// carries over between items, so a line may run on from one message piece to the next. A false
// result means that the writer failed and st holds the error; the caller must then stop feeding
// it.
class Formatter {
 public:
  Formatter(char dest, int unit, int width, std::string& st)
      : dest_(dest), unit_(unit), w_(width), st_(st) {
    toUnit_ = dest == 'f' || (dest == 'u' && unit != 0);
    fmt_ = toUnit_ ? 'a' : 'x';
  }

  // Hands one finished line to the writer; false on a writer failure.
  bool Write(std::string_view line, char fmt) {
    ZKTOW(toUnit_ ? 'f' : dest_, unit_, fmt, line, st_);
    return !ZkIsErr(st_);
  }
  bool Write(std::string_view line) { return Write(line, fmt_); }

  // Tries in turn: append the item; write the line up to the mark and carry the rest over; write
  // the whole line and start a new one; split the item. With width 20, "alpha beta " marked at 11,
  // then "gamma" and " delta" would need 22, so "alpha beta " is written and "gamma delta" goes
  // on.
  bool AddItem(std::string item) {
    const int k = static_cast<int>(item.size());
    int n = static_cast<int>(line_.size());
    lineEnd_ = false;
    if (n + k <= w_) {
      line_ += item;
      return true;
    }
    if (m_ >= 1) {
      std::string head = line_.substr(0, static_cast<std::size_t>(m_));
      if (!Write(head)) return false;
      c_ = StartsComment(head);
      std::string rest = line_.substr(static_cast<std::size_t>(m_));
      // The rest of a broken comment line gets its own mark, or it would no longer read as a
      // comment.
      if (c_ && !rest.empty()) rest = " !" + rest;
      line_ = rest;
      m_ = 0;
      if (static_cast<int>(line_.size()) + k <= w_) {
        line_ += item;
        return true;
      }
    }
    // Without a usable mark the whole line is written. The mark is cleared because it counts
    // characters of a line that is about to go.
    m_ = 0;
    if (!line_.empty()) {
      if (!Write(line_)) return false;
      c_ = StartsComment(line_);
      line_.clear();
      if (c_) {
        if (k + 1 <= w_) {
          line_ = "!" + item;
          return true;
        }
      } else if (k <= w_) {
        line_ = item;
        return true;
      }
      return Split(std::move(item));
    }
    c_ = false;
    return Split(std::move(item));
  }

  // An empty line is written as one blank, so two line ends in a row give a blank line.
  bool LineEnd() {
    if (line_.empty()) {
      if (!Write(" ")) return false;
      c_ = false;
    } else {
      if (!Write(line_)) return false;
      c_ = StartsComment(line_);
    }
    line_.clear();
    m_ = 0;
    lineEnd_ = true;
    return true;
  }

  // The form feed goes out as a line of its own with 'a', so that no blank is put in front of it.
  // Clearing the line-end flag keeps Finish from adding a blank line after it.
  bool PageBreak(char ff) {
    if (!line_.empty()) {
      if (!Write(line_)) return false;
      line_.clear();
      m_ = 0;
    }
    lineEnd_ = false;
    return Write(std::string(1, ff), 'a');
  }

  // A message ending in a line end gets one more blank line: "%t\n" writes the text and then a
  // blank. A message that wrote nothing and had no escape but \x or \b also gives one blank line.
  // A last line that follows a comment line is marked as a comment too.
  bool Finish(bool noEscape) {
    if (!line_.empty()) {
      if (c_ && !StartsComment(line_)) line_ = " !" + line_;
      return Write(line_);
    }
    if (lineEnd_ || noEscape) return Write(" ");
    return true;
  }

  // Remembers the present length as the place to break; a later mark in the same line replaces it.
  void Mark() { m_ = static_cast<int>(line_.size()); }
  const std::string& Line() const { return line_; }
  bool LineEndFlag() const { return lineEnd_; }
  // ZKTOWE does not serve 'b', so that destination is mapped to the terminal here.
  char RawDest() const { return toUnit_ ? 'f' : 't'; }
  int Unit() const { return unit_; }
  char Fmt() const { return fmt_; }

 private:
  // An item longer than the room: cut at a blank in the second half of the width.
  bool Split(std::string item) {
    // The positions s, e, lo and b count from 1, hence the - 1 at each access to item. With width
    // 10, "abcdef ghijkl" is searched from 10 back to 5, the blank at 7 is found, "abcdef " is
    // written and "ghijkl" stays as the new line.
    if (w_ < 2) c_ = false;
    std::size_t s = 1;
    for (;;) {
      std::size_t e = s + static_cast<std::size_t>(w_) - 1;
      if (e > item.size()) e = item.size();
      std::size_t lo = s + static_cast<std::size_t>(w_ / 2);
      lo = lo >= 1 ? lo - 1 : 0;
      if (lo < s) lo = s;
      // Without a blank in the range the cut falls at the full width, even inside a word.
      std::size_t b = e;
      for (std::size_t p = e; p >= lo && p >= 1; --p) {
        if (item[p - 1] == ' ') {
          b = p;
          break;
        }
        if (p == lo) break;
      }
      // The mark goes in after the cut is chosen and the chunk keeps its length, so the line stays
      // within the width and its last character moves to the next chunk.
      if (c_) item.insert(s - 1, 1, '!');
      std::string chunk = item.substr(s - 1, b - s + 1);
      if (!Write(chunk)) return false;
      c_ = StartsComment(chunk);
      s = b + 1;
      std::size_t rem = item.size() >= s ? item.size() - s + 1 : 0;
      // What is left becomes the current line as soon as it fits, with one column counted for the
      // mark in a comment, so that later items can still join it.
      if (c_ && rem + 1 <= static_cast<std::size_t>(w_)) {
        line_ = "!" + item.substr(s - 1);
        return true;
      }
      if (!c_ && rem <= static_cast<std::size_t>(w_)) {
        line_ = rem ? item.substr(s - 1) : std::string();
        return true;
      }
    }
  }

  char dest_;
  int unit_;
  int w_;
  // A reference to the caller's status, so an error in ZKTOW is seen by ZKTOG without being
  // copied.
  std::string& st_;
  bool toUnit_ = false;
  char fmt_ = 'x';
  std::string line_;
  // Length of the line up to the last mark; 0 means there is no mark.
  int m_ = 0;
  // True if the line written last was a comment.
  bool c_ = false;
  bool lineEnd_ = false;
};

}  // namespace

void ZKTOG(char dest, int unit, std::string_view msg1, std::string_view msg2,
           std::string_view msg3, std::string_view t1, std::string_view t2, std::string_view t3,
           int i1, int i2, float r1, float r2, std::string& st) {
  // An error status on entry is a mistake of the caller: it is shown through ZKTOWE, and control
  // goes to ZKSTOP.
  if (ZkIsErr(st)) {
    ZKTOWE('t', 0, 'x', " ");
    ZKTOWE('t', 0, 'x', "(Stopping because ZKTOG called in a fatal error situation.)");
    ZKTOWE('t', 0, 'x', st);
    ZKSTOP("E-Fatal error at start of ZKTOG");
  }
  // One column less than 80, because terminal lines get a blank in front.
  int width = 80 - 1;
  bool toUnit = dest == 'f' || (dest == 'u' && unit != 0);
  if (toUnit) {
    ZKWIDE(unit, width, st);
    if (ZkIsErr(st)) {
      PERET("ZKTOG ");
      return;
    }
  }
  if (toUnit && width >= 1 && msg1 == "%t" && msg2 == "\\x" && msg3 == "\\x") {
    // One text as one line of a file (the lines of data files): what the
    // formatter below makes of it, without building it piece by piece.
    std::string_view item = t1.substr(0, t1.find_last_not_of(' ') + 1);
    if (item.empty()) item = " ";
    // A longer text falls through to the Formatter, which splits it.
    if (static_cast<int>(item.size()) <= width) {
      ZKTOW('f', unit, 'a', item, st);
      if (ZkIsErr(st)) {
        ZKTOWE('f', unit, 'a', item);
        PERET("ZKTOG ");
      }
      return;
    }
  }
  Formatter f(dest, unit, width, st);
  // A mistake in the message or its arguments: flush what is built, banner, trace.
  auto messageError = [&](const char* msg) {
    if (!f.Line().empty()) ZKTOWE(f.RawDest(), f.Unit(), f.Fmt(), f.Line());
    ZKPGER();
    st = msg;
    PERETM("ZKTOG ", st);
  };
  // For failures below this level, where st already holds the error: the pending line is put out
  // raw so that it is not lost, and only the trace is added.
  auto writerError = [&]() {
    if (!f.Line().empty()) ZKTOWE(f.RawDest(), f.Unit(), f.Fmt(), f.Line());
    else if (f.LineEndFlag()) ZKTOWE(f.RawDest(), f.Unit(), f.Fmt(), " ");
    PERET("ZKTOG ");
  };
  if (width < 1) {
    messageError("E Output width not positive integer");
    return;
  }
  int tab = 9, ff = 12;
  ZKBNF1("tab", tab, st);
  if (!ZkIsErr(st)) ZKBNF1("ff", ff, st);
  if (ZkIsErr(st)) {
    writerError();
    return;
  }
  const std::string_view texts[3] = {t1, t2, t3};
  const int ints[2] = {i1, i2};
  const float reals[2] = {r1, r2};
  // The counters run across all three pieces, so %t in the second piece takes the text after the
  // last one used in the first.
  int nt = 0, ni = 0, nr = 0;
  bool noEscape = true;
  const std::string_view pieces[3] = {msg1, msg2, msg3};
  for (std::string_view piece : pieces) {
    // An unused piece must be "\\x", the escape that does nothing, as the short forms pass it; an
    // empty one is refused.
    if (piece.empty()) {
      messageError("E - Error in format message");
      return;
    }
    std::size_t p = 0;
    while (p < piece.size()) {
      char ch = piece[p];
      bool ok = true;
      // A line feed, backspace or form feed written into a piece stands for the
      // escapes "\\n", "\\b" and "\\f".
      const bool control = ch == '\n' || ch == '\b' || ch == '\f';
      if (ch == '\\' || control) {
        // An escape cannot be spread over two pieces: a backslash at the end of one is an error,
        // even if another piece follows.
        if (!control && p + 1 >= piece.size()) {
          messageError("E Missing escape character");
          return;
        }
        char e = control ? (ch == '\n' ? 'n' : (ch == '\b' ? 'b' : 'f')) : piece[p + 1];
        // A control character takes one place in the piece, a written escape two.
        p += control ? 1 : 2;
        switch (e) {
          case 'x': break;
          case 'b': f.Mark(); break;
          case 'n': noEscape = false; ok = f.LineEnd(); break;
          case 'f': noEscape = false; ok = f.PageBreak(static_cast<char>(ff)); break;
          case 't': noEscape = false; ok = f.AddItem(std::string(1, static_cast<char>(tab))); break;
          case '\\': noEscape = false; ok = f.AddItem("\\"); break;
          case '%': noEscape = false; ok = f.AddItem("%"); break;
          default: messageError("E Error in escape character"); return;
        }
      } else if (ch == '%') {
        if (p + 1 >= piece.size()) {
          messageError("E Missing percent character");
          return;
        }
        char e = piece[p + 1];
        p += 2;
        std::string item;
        if (e == 'i') {
          if (ni >= 2) {
            messageError("E - Too many integer strings");
            return;
          }
          std::string txt(12, ' ');
          int len = 0;
          ZKAITC(ints[ni++], txt, len, st);
          if (ZkIsErr(st)) {
            writerError();
            return;
          }
          item = txt.substr(0, static_cast<std::size_t>(len));
        } else if (e == 'r') {
          if (nr >= 2) {
            messageError("E - Too many real strings");
            return;
          }
          std::string txt = ZkRealText(reals[nr++]);
          if (txt.empty() || txt.size() > 15) {
            st = "E-Error during Internal Write in ZKTOG";
            PERETM("ZKTOG ", st);
            return;
          }
          item = txt;
        } else if (e == 's' || e == 't') {
          if (nt >= 3) {
            messageError("E -Too many character strings");
            return;
          }
          std::string_view v = texts[nt++];
          if (e == 's') item = std::string(v);
          else {
            // %t drops surrounding blanks as ZkTrim does and turns a blank text into one blank,
            // while %s passes the text on unchanged.
            item = ZkTrim(v);
            if (item.empty()) item = " ";
          }
        } else {
          messageError("E - Error in percent character");
          return;
        }
        // An empty text is an item too: it ends the line-end state.
        ok = f.AddItem(std::move(item));
      } else {
        // Plain text up to the next special character is one item, so it is moved to a new line
        // whole unless it is longer than the line.
        std::size_t q = piece.find_first_of("\\%\n\b\f", p);
        if (q == std::string_view::npos) q = piece.size();
        ok = f.AddItem(std::string(piece.substr(p, q - p)));
        p = q;
      }
      if (!ok) {
        writerError();
        return;
      }
    }
  }
  if (!f.Finish(noEscape)) writerError();
}

void ZKTO(std::string_view msg, std::string& st) {
  ZKTOG('t', 0, msg, "\\x", "\\x", " ", " ", " ", 0, 0, 0, 0, st);
  if (ZkIsErr(st)) PERET("ZKTO  ");
}

void ZKTO1(std::string_view msg, std::string_view t1, int i1, std::string& st) {
  ZKTOG('t', 0, msg, "\\x", "\\x", t1, " ", " ", i1, 0, 0, 0, st);
  if (ZkIsErr(st)) PERET("ZKTO1 ");
}

void ZKTO2(std::string_view msg1, std::string_view msg2, std::string_view t1, std::string_view t2,
           int i1, int i2, std::string& st) {
  ZKTOG('t', 0, msg1, msg2, "\\x", t1, t2, " ", i1, i2, 0, 0, st);
  if (ZkIsErr(st)) PERET("ZKTO2 ");
}

void ZKTO2R(std::string_view msg1, std::string_view msg2, std::string_view t1,
            std::string_view t2, float r1, float r2, std::string& st) {
  ZKTOG('t', 0, msg1, msg2, "\\x", t1, t2, " ", 0, 0, r1, r2, st);
  if (ZkIsErr(st)) PERET("ZKTO2R ");
}

void ZKTOL(std::string_view name, bool flag, std::string& st) {
  ZKTO1(flag ? " %t is true" : " %t is false", name, 0, st);
  if (ZkIsErr(st)) PERET("ZKTOL ");
}

// The size of text is the room: digits go to the left, the rest is filled with blanks, and len
// tells how many count. If the room is too small, the leading digits are kept and an error is
// raised: 1234 in 3 places gives "123" and len 3.
void ZKPITC(int n, std::string& text, int& len, std::string& st) {
  if (n < 0) {
    ZKPGER();
    st = "E-Negative integer not allowed here";
    PERETM("ZKPITC", st);
    return;
  }
  std::string digits = std::to_string(n);
  std::size_t room = text.size();
  std::fill(text.begin(), text.end(), ' ');
  if (digits.size() > room) {
    text.replace(0, room, digits.substr(0, room));
    len = static_cast<int>(room);
    ZKPGER();
    st = "E-CHAR not long enough";
    PERETM("ZKPITC", st);
    return;
  }
  text.replace(0, digits.size(), digits);
  len = static_cast<int>(digits.size());
}

void ZKAITC(int n, std::string& text, int& len, std::string& st) {
  if (n >= 0) {
    ZKPITC(n, text, len, st);
  } else if (n == -2147483647 - 1) {
    std::string d = "-2147483648";
    std::fill(text.begin(), text.end(), ' ');
    if (text.size() < d.size()) {
      ZKPGER();
      st = "E-CHAR not long enough";
      PERETM("ZKPITC", st);
    } else {
      text.replace(0, d.size(), d);
      len = static_cast<int>(d.size());
    }
  } else if (text.empty()) {
    ZKPGER();
    st = "E-CHAR not long enough";
    PERETM("ZKPITC", st);
  } else {
    // One place is kept for the sign: -45 in 5 places converts 45 in 4, then gives "-45  " and len
    // 3. The size of text stays the same.
    std::string rest(text.size() - 1, ' ');
    int l = 0;
    ZKPITC(-n, rest, l, st);
    text = "-" + rest;
    len = l + 1;
  }
  if (ZkIsErr(st)) PERET("ZKAITC");
}

}  // namespace kx
