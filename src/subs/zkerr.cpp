/*
 * Reports failures on the console and turns them into status strings. A reporter prints its
 * message and then sets st to a text beginning with E; callers test st through ZkPassed or
 * ZkFailed, which add a trace line for each routine the error passes on its way up. The
 * consistency tests go through DCDEV, the internal-error banner and PERETM. Two pieces of state
 * are shared: the run record, which holds the internal-error flag and the last status shown, and
 * the run time's last error, which ZKTIOS prints. That error must therefore be set before ZKTIOS
 * is called.
 */
#include "subs/zkerr.h"
#include "platform/readfile.h"
#include "platform/userfile.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <cfenv>
#include <cstdio>

#include "subs/rtcommit.h"
#include "subs/runtime.h"
#include "subs/zkopen.h"
#include "subs/zkrcon.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {

void PERET(std::string_view name) {
  std::string line = "  (ERROR RETURN FROM ROUTINE: " + std::string(name) + ")";
  // The fixed text takes 31 characters, so a name of up to 48 fits the 79-character line; a longer
  // one is replaced by the notice, not cut.
  if (line.size() > 79) line = " **ERROR during internal write in PERET.";
  ZKTOWE('t', 0, 'x', line);
}

void PERETM(std::string_view name, std::string_view message) {
  std::string l1 = "  (ERROR RETURN FROM ROUTINE: " + std::string(name) + ")";
  // When the name is too long, the message is not shown either and statusShown keeps its old
  // value.
  if (l1.size() > 79) {
    ZKTOWE('t', 0, 'x', " **ERROR during internal write in PERETM.");
    return;
  }
  ZKTOWE('t', 0, 'x', " ");
  ZKTOWE('t', 0, 'x', l1);
  std::string m = ZkTrim(message);
  // A blank message still gives one character between the parentheses: its own first character, or
  // a blank when it is empty.
  if (m.empty()) m = message.empty() ? " " : std::string(message.substr(0, 1));
  std::string l2 = "  (" + m + ")";
  const bool whole = l2.size() <= 79;
  if (!whole) l2 = " **ERROR during internal write in PERETM.";
  ZKTOWE('t', 0, 'x', l2);
  // The four characters around the message leave it 75. Only a status that was printed whole is
  // recorded as shown; the replacement notice never is.
  if (whole && ZKRCON()[18] != 'l') ZKRUN().statusShown = m;
}

void ZKPGER() {
  ZKRUN().internalError = true;
  const std::string pc = "  " + std::string(56, '%');
  const char* lines[] = {" ",
                         nullptr,
                         "  A fatal error has occurred while running this program.",
                         " This is probably the result of an internal program error.",
                         " Please notify the suppliers of this code, the Kaldrex",
                         " modelling team, about this error.",
                         " To do this, please send email to",
                         "   support@kaldrex.org",
                         " Please keep a copy of all relevant files EXACTLY as they",
                         "  are now in case they are needed to reproduce the error.",
                         "  (Ideally ZIP them into a single ZIP file now",
                         "   and attach that ZIP file to your email.)",
                         nullptr,
                         " "};
  // A null entry in the table stands for the rule of 56 percent signs, which frames the text above
  // and below.
  for (const char* l : lines) ZKTOWE('t', 0, 'x', l ? std::string_view(l) : std::string_view(pc));
}

void ZKEOFE(int unit, std::string& st) {
  ZkTellTerminalToo();
  std::string own;
  // The printing status goes into own and is dropped, so trouble with the message cannot hide the
  // end-of-file status set last.
  ZKTO2("\n  **STOP since end of file reached during", "\n    a read statement from unit number %i.",
        "", "", unit, 0, own);
  ZKTUN(unit);
  st = "E--END OF FILE DURING READ";
}

void ZKRERR(int unit, int iostat, std::string& st) {
  ZkTellTerminalToo();
  std::string own;
  ZKTO2("\n  **STOP since error during read from unit number %i.", "\n     (IOSTAT value is %i.)", "",
        "", unit, iostat, own);
  ZKTUN(unit);
  ZKTIOS(iostat);
  st = "E-Read error";
}

namespace {
// The opening lines of a failed write, on the terminal too: the file that
// could not be written may be the log itself.
void WriteErrorHead(int unit, int iostat, std::string& own) {
  ZKSWER(true);
  ZkTellTerminalToo();
  ZKTO2("\n  ** ERROR during write to unit number %i.", "\n     (IOSTAT value is %i.) \n%s\n",
        " Is the disk full?", "", unit, iostat, own);
  ZKTUN(unit);
}
}  // namespace

void ZKWERR(int unit, int iostat, std::string& st) {
  std::string own;
  WriteErrorHead(unit, iostat, own);
  ZKTIOS(iostat);
  ZkWriteBecause(unit, iostat);
  st = "E-WRITE ERROR";
}

void ZkFileWriteError(int unit, int iostat, const std::string& file, std::string_view what, std::uint64_t need,
                      bool atLeast, std::string& st) {
  std::string own;
  WriteErrorHead(unit, iostat, own);
  ZKTOWE('t', 0, 'x', "  [The file is '" + file + "'" + (what.empty() ? "" : ", " + std::string(what)) + ".]");
  // ZKTIOS ignores its argument and prints the run time's last error. This file was not written
  // through a run-time unit, so the code has to be stored there first.
  RtSetLastError(iostat);
  ZKTIOS(iostat);
  if (iostat == ENOSPC || iostat == EDQUOT) {
    const std::size_t slash = file.find_last_of('/');
    // Gives the directory whose free room is looked up: "/data/x.out" gives "/data", a name
    // without a slash gives ".", and "/x.out" gives "/" because the length is raised from 0 to 1.
    ZkBecause(FullDiskWhy(iostat, slash == std::string::npos ? "." : file.substr(0, std::max<std::size_t>(slash, 1)),
                          need, atLeast),
              own);
  }
  st = "E-WRITE ERROR";
}

namespace {
// Printing uses its own status s. If that fails, st takes the printing error, the trace names the
// calling reporter, and the run time's text is skipped; otherwise st becomes msg.
void MemoryReport(std::string_view first, int iostat, std::string_view name, std::string_view msg,
                  std::string& st) {
  std::string s;
  ZKTO(first, s);
  if (!ZkIsErr(s)) ZKTO1(" (IOSTAT value is %i.)", "", iostat, s);
  if (ZkIsErr(s)) {
    st = s;
    PERET(name);
    return;
  }
  ZKTIOS(iostat);
  st = std::string(msg);
}
}  // namespace

// Leaves st unchanged, so each caller up the chain can make the same test and add its own name.
bool ZkPassed(std::string_view name, std::string& st) {
  if (!ZkIsErr(st)) return false;
  PERET(name);
  return true;
}

bool ZkFailed(std::string_view name, std::string& st) {
  if (!ZkIsErr(st)) return false;
  PERETM(name, st);
  return true;
}

void ZkStopWith(std::string_view name, std::string_view status, bool banner, std::string& st) {
  if (banner) ZKPGER();
  st = std::string(status);
  PERETM(name, st);
}

std::string ZkIntText(int n) {
  // Twelve places hold the longest 32-bit value, "-2147483648", which takes 11.
  std::string t(12, ' ');
  int len = 0;
  std::string s;
  ZKAITC(n, t, len, s);
  return t.substr(0, static_cast<std::size_t>(len));
}

void ZKAERR(int iostat, std::string& st) {
  MemoryReport("\n \\%\\% Unable to allocate sufficient memory.", iostat, "ZKAERR",
               "E-Insufficient memory", st);
}

bool ZkMemoryFits(double bytes) {
  // Written as a negation so that a NaN size is refused along with a negative one.
  if (!(bytes >= 0)) return false;
  const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
  struct rlimit lim{};
  if (::getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    double used = 0;
    // The first number in statm is the program's total size in pages. With a limit of 8 GiB and 3
    // GiB in use, a request for 6 GiB fails. If the file cannot be read, used stays 0 and the
    // request alone is held against the limit.
    if (std::FILE* f = kx::OpenStreamToRead("/proc/self/statm")) {
      unsigned long pages = 0;
      if (std::fscanf(f, "%lu", &pages) == 1) used = static_cast<double>(pages) * page;
      std::fclose(f);
    }
    if (used + bytes > static_cast<double>(lim.rlim_cur)) return false;
  }
  double freeKb = 0;
  bool known = false;
  if (std::FILE* f = kx::OpenStreamToRead("/proc/meminfo")) {
    char key[64];
    double kb = 0;
    // A line without "kB" still yields two conversions, and the next read starts at the following
    // key, so such lines do not end the scan.
    while (std::fscanf(f, "%63s %lf kB", key, &kb) == 2) {
      if (std::strcmp(key, "MemAvailable:") == 0 || std::strcmp(key, "SwapFree:") == 0) {
        freeKb += kb;
        known = true;
      }
    }
    std::fclose(f);
  }
  // Both figures are in kB and are added: 2000000 available plus 500000 of swap allow 2560000000
  // bytes. When neither key was found the request is allowed, since nothing speaks against it.
  return !known || bytes <= freeKb * 1024.0;
}

void ZKDERR(int iostat, std::string& st) {
  MemoryReport("\n \\%\\% Error deallocating memory.", iostat, "ZKDERR", "E-Deallocation error", st);
}

void INCPAR(int needed, int current, std::string_view name, std::string& st) {
  // An adequate size returns without touching st. A shortage counts as an internal error and sets
  // the run's flag through the banner.
  if (current >= needed) return;
  std::string s;
  ZKTO2("\n (Parameter problem with '%t'.)", "\n (Current value is %i but should be at least %i.)\n",
        name, "", current, needed, s);
  if (ZkIsErr(s)) {
    st = s;
    PERET("INCPAR");
    return;
  }
  st = "E-Parameter value problem";
  ZKPGER();
  PERETM("INCPAR", st);
}

namespace {
// Step 1 of the tests: a code that does not begin with "E" is the caller's mistake.
void BadCode(std::string_view test, std::string_view errval, std::string& st) {
  std::string s;
  ZKTO2(" \\%\\%WARNING in subroutine '%t'", "\n  ERRVAL is \\b'%t'.", test, errval, 0, 0, s);
  int one = 1;
  ZKWRN("in", one);
  // An empty status has no first character to overwrite, so it becomes "E"; otherwise only the
  // first character changes.
  if (st.empty()) st = "E";
  else st[0] = 'E';
}

void TestFailed(std::string_view test, std::string_view errval, std::string& st) {
  DCDEV(errval, st);
  ZKPGER();
  PERETM(test, st);
}
}  // namespace

void TSTEQI(int i1, int i2, std::string_view errval, std::string& st) {
  // The code is checked before the values, so a bad errval is reported even where the test itself
  // would have passed.
  if (errval.empty() || errval[0] != 'E') return BadCode("TSTEQI", errval, st);
  if (i1 == i2) return;
  {
    std::string s;
    ZKTO2("\n \\%\\% Two unequal integers should have been equal.", "\n  Their values are %i and %i.\n",
          "", "", i1, i2, s);
  }
  TestFailed("TSTEQI", errval, st);
}

void TSTLEI(int i1, int i2, std::string_view errval, std::string& st) {
  if (errval.empty() || errval[0] != 'E') return BadCode("TSTLEI", errval, st);
  if (i1 <= i2) return;
  {
    std::string s;
    ZKTO2("\n \\%\\% One integer with value %i", "\\b  should not have been greater than %i.\n", "",
          "", i1, i2, s);
  }
  TestFailed("TSTLEI", errval, st);
}

void TSTEQC(std::string_view c1, std::string_view c2, std::string_view errval, std::string& st) {
  if (errval.empty() || errval[0] != 'E') return BadCode("TSTEQC", errval, st);
  // Unequal lengths only warn, and the comparison goes on. If the trimmed texts agree, st keeps
  // the W status; if not, TestFailed replaces it.
  if (c1.size() != c2.size()) {
    std::string s;
    ZKTO2(" \\%\\%WARNING in subroutine '%t'", "\n  Unequal lengths %i and %i.", "TSTEQC", "",
          static_cast<int>(c1.size()), static_cast<int>(c2.size()), s);
    int one = 1;
    ZKWRN("in", one);
    st = "W-Warning in TSTEQC";
  }
  bool equal = ZkTrim(c1) == ZkTrim(c2);
  if (equal) return;
  {
    std::string s;
    ZKTOG('t', 0, "\n \\%\\% Unequal character variables should have been equal.",
          "\n  Their values are \\b'%t' and \\b'%t'.\n", "\\x", c1, c2, "", 0, 0, 0, 0, s);
  }
  TestFailed("TSTEQC", errval, st);
}

void DCDEV(std::string_view errval, std::string& st) {
  std::size_t n = errval.size();
  if (n == 0) return;
  // "E" stays "E", "E 1" becomes "E- TYPE: 1", and "E 1 110" becomes "E--TYPE: 1  POSITION: 110".
  // An empty code leaves st alone.
  if (n == 1) st = std::string(errval);
  else if (n <= 3) st = std::string(errval.substr(0, 1)) + "- TYPE:" + std::string(errval.substr(1));
  else
    st = std::string(errval.substr(0, 1)) + "--TYPE:" + std::string(errval.substr(1, 2)) +
         "  POSITION:" + std::string(errval.substr(3));
}

void ZkWriteBecause(int unit, int iostat) {
  const std::string why = RtUnitWriteWhy(unit, iostat);
  if (why.empty()) return;
  std::string own;
  ZkBecause(why, own);
}

void ZKTIOS(int /*iostat*/) {
  const std::string& all = RtLastErrorText();
  // A text whose first 256 characters are blank counts as no message, and nothing is printed.
  if (ZkTrim(all.substr(0, 256)).empty()) return;
  // The terminal says why, not the log alone.
  ZkTellTerminalToo();
  ZKTOWE('t', 0, 'x', " ");
  // The run time's own text has its heading; a refusal to go on over a killed
  // run's unfinished results, or to use a file as asked, is no run-time
  // message, and says what it is.
  ZKTOWE('t', 0, 'x', RtLastErrorUnsettled() && all.starts_with(kCopiedMidRunLead)
                          ? "%% Unable to go on: this copy holds a run's results half put in place."
                      : RtLastErrorUnsettled() ? "%% Unable to go on: a killed run left its results unfinished."
                      : RtLastErrorRefused() ? "%% Refused:"
                                             : "%% Intel error message is:");
  // A text of several lines (what to restore by hand) is shown whole; a line
  // longer than one message takes is carried on at a space, never cut off.
  constexpr std::size_t kPiece = 512;
  std::size_t start = 0;
  for (int lines = 0; start < all.size() && lines < 200; ++lines) {
    const std::size_t end = std::min(all.find('\n', start), all.size());
    std::size_t piece = end - start;
    if (piece > kPiece) {
      // For a 600-character line with its last early enough space at 500, the pieces are 500 and
      // 100 characters. The next piece begins at that space, so a space found at start itself must
      // not count: the piece would be empty and the loop would not advance.
      const std::size_t space = all.rfind(' ', start + kPiece);
      piece = space != std::string::npos && space > start ? space - start : kPiece;
    }
    ZKTOWE('t', 0, 'x', ZkTrim(all.substr(start, piece)));
    start += piece;
    // Steps over the newline once the line is used up; an empty line is printed as such and passed
    // the same way.
    if (start >= end) start = end + 1;
  }
  ZKTOWE('t', 0, 'x', " ");
}

void ZKIWER(int iostat, std::string& st) {
  std::string s;
  ZKTO2("\n  ** ERROR during internal write.", "\n     (IOSTAT value is %i.)", "", "", iostat, 0, s);
  ZKTIOS(iostat);
  st = "E-Internal write error";
}

void ZKAPRB(bool clear, bool& problem, std::string& text, std::string& /*st*/) {
  // The flags are read before they are cleared, and clearing drops all exceptions, not just the
  // three reported. Overflow with an invalid operation gives "arithmetic overflow, invalid
  // operation".
  int raised = std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
  if (clear) std::feclearexcept(FE_ALL_EXCEPT);
  problem = raised != 0;
  text.clear();
  auto add = [&](const char* s) {
    if (!text.empty()) text += ", ";
    text += s;
  };
  if (raised & FE_OVERFLOW) add("arithmetic overflow");
  if (raised & FE_DIVBYZERO) add("division by zero");
  if (raised & FE_INVALID) add("invalid operation");
}

}  // namespace kx
