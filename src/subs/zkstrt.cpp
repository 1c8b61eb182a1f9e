/*
 * Brings a console run to its starting state and echoes what is running. ZKSTRT works in a fixed
 * order: it resets status, files and run values, stores date and start time, gives the run
 * settings their first values, starts the temporary log, reads the command line, then prints
 * banner, release, folder, program path, build and system. The paths, the start time and the
 * command line results sit in the shared run values. One status runs through the steps, and the
 * tests between them end the start-up when it has gone bad.
 */
#include "subs/zkstrt.h"

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "subs/runtime.h"
#include "subs/zkbop.h"
#include "subs/zkcml.h"
#include "subs/zkerr.h"
#include "subs/zkjobs.h"
#include "subs/zkrcon.h"
#include "subs/zkstop.h"
#include "subs/zkstr.h"
#include "subs/zktime.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {
namespace {

// Keeps the routine name for ZkPassed in one place; a true result makes ZKSTRT return at once.
bool ZkstrtTraced(std::string& st) {
  if (ZkPassed("ZKSTRT", st)) return true;
  return false;
}

// __DATE__ ("Mmm dd yyyy") as yyyymmdd.
int BuildDate() {
  // The offset of the month in this string gives its number: "Mar" is found at 6, so 6 / 3 + 1 =
  // 3.
  static const char* kMon = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const char* d = __DATE__;
  const char* p = std::strstr(kMon, std::string(d, 3).c_str());
  int month = p ? static_cast<int>(p - kMon) / 3 + 1 : 1;
  // __DATE__ pads a one-digit day with a blank, which atoi skips: "Mar  5 2024" gives 5, and the
  // result is 20240305.
  int day = std::atoi(d + 4);
  int year = std::atoi(d + 7);
  return year * 10000 + month * 100 + day;
}

}  // namespace

void ZKCCVER(std::string& text) {
  char b[64];
#if defined(__GNUC__)
  double version = __GNUC__ + __GNUC_MINOR__ / 10.0;
#else
  double version = 0.0;
#endif
  std::snprintf(b, sizeof b, " version %5.1f, build date %08d", version, BuildDate());
  text = b;
}

// Each further line is written only while st holds no error, because ZKTOG goes to ZKSTOP when it
// is entered with one. PERET is then called once, whichever line failed.
void ECHPRV(std::string_view banner, std::string& st) {
  ZKTO1("\n%t", banner, 0, st);
  if (!ZkIsErr(st)) ZKTO1("  This program accesses some of the routines in the %s", "KALDREX software release", 0, st);
  if (!ZkIsErr(st)) ZKTO1("%t\n", RELINF(), 0, st);
  if (ZkIsErr(st)) PERET("ECHPRV");
}

// Stores folder and program path in the run values, each with a flag telling whether it is known.
// A failed lookup is no error; it only changes the line that is printed.
void ZKPNCD(std::string& st) {
  ZkRunValues& v = ZKRUN();
  bool ok = false;
  ZKGETCURRENTDIRECTORY(v.currentDir, ok);
  v.currentDirKnown = ok;
  if (ok) ZKTO1("\n Current directory is: %t\n", v.currentDir, 0, st);
  else ZKTO("\n Cannot find current directory.\n", st);
  bool ok2 = false;
  if (!ZkIsErr(st)) {
    ZKGETPROGRAMPATHNAME(v.programPath, ok, ok2);
    v.programPathKnown = ok;
    if (ok) ZKTO1("\n Full path name of running EXE is: %t", v.programPath, 0, st);
    else ZKTO("\n Cannot find full pathname of running EXE.", st);
  }
  if (ZkIsErr(st)) PERET("ZKPNCD");
}

// If the version cannot be had, nothing is printed and st stays as it was. Otherwise the four
// numbers are joined with colons: 2, 5, 15 and 0 print as [2:5:15:0].
void ZKEOPSYS(std::string& st) {
  int platform = -1, major = -1, minor = -1, build = -1;
  bool ok = false;
  ZKOSVERSION(platform, major, minor, build, ok);
  if (!ok) return;
  std::string text;
  for (int n : {platform, major, minor, build}) {
    // ZKAITC takes the size of t as its room; 12 is enough for the longest int text, "-2147483648"
    // with 11 characters.
    std::string t(12, ' ');
    int len = 0;
    ZKAITC(n, t, len, st);
    if (ZkPassed("ZKEOPSYS", st)) return;
    if (!text.empty()) text += ":";
    text += t.substr(0, static_cast<std::size_t>(len));
  }
  ZKTO1(" Op system is: [%t]", text, 0, st);
  if (!ZkIsErr(st)) ZKTO1(" Operating system is %t", "Linux " + ZkKernelRelease(), 0, st);
  if (ZkIsErr(st)) PERET("ZKEOPSYS");
}

void ZKSTRT(std::string_view banner, std::string_view years, bool notice, bool menu,
            std::string_view programName, int version, std::string& st) {
  st.clear();
  // The stop must always get to write its summary, report file and exit code.
  std::signal(SIGPIPE, SIG_IGN);
  // Only the run's own arithmetic may raise "Arithmetic problem".
  std::feclearexcept(FE_ALL_EXCEPT);
  RtCloseAll();
  // The run's outputs take their places together at its end.
  RtCommitTogether(true);
  ZkTakeReplacedNotices();
  ZkClearRun();
  ZKSPVI(version);
  ZKSAPN(' ');
  char ch = ' ';
  int i1 = 0, i2 = 0, cnt = 0;
  ZKSTIL("b", 'n', ch, i1, i2, cnt, st);
  if (ZkstrtTraced(st)) return;
  std::string date;
  ZKDATE(date, st);
  if (ZkstrtTraced(st)) return;
  {
    // The date is cut as dd-MON-yyyy at 0, 3 and 7. Without a clock ZKDATE gives question marks in
    // the same 11 places, so the cuts stay in range, no month is found and both run values are
    // left alone. The scratch status s keeps what ZKCTIP reports out of st.
    bool okD = false, okY = false, okM = false;
    int day = 0, year = 0, month = 0;
    std::string s;
    ZKCTIP(date.substr(0, 2), okD, day, s);
    ZKCMN(date.substr(3, 3), month, okM);
    ZKCTIP(date.substr(7, 4), okY, year, s);
    if (okD && okM && okY) {
      ZKRUNC(49) = ZKDNO(month, day, year);
      ZKRUNC(50) = year;
    }
  }
  ZkRunValues& v = ZKRUN();
  // ZKRELAPS takes such a year, day and second to work out elapsed time; all three are -1 if the
  // clock cannot be read.
  ZKIELAPS(v.startYear, v.startDay, v.startSecs, st);
  if (ZkstrtTraced(st)) return;
  ZKSPRN(programName, st);
  if (ZkstrtTraced(st)) return;
  // The settings get their first values before ZKPCML reads the command line, so that these
  // defaults cannot overwrite what it sets. The status of the setters is tested once, after
  // ZKDPHS.
  ZKSSTP(false);
  int zero = 0;
  ZKWRN("st", zero);
  int u = 0;
  ZKUNIT("begin", u, st);
  if (ZkstrtTraced(st)) return;
  ZKSLOG(false, 0, 'n', st);
  ZKSREC(true);
  ZKSSCC(false);
  ZKSFPR(true);
  ZKSCMF(false);
  ZKSSTI("n", 0, st);
  ZKSSIF(false, 0);
  ZKSEHA("on", st);
  ZKSEFO(true);
  ZKSECI(true);
  ZKSRPT(false, 0);
  ZKSWER(false);
  ZKSTLF(true);
  ZKSCLF(true, true);
  bool off = false;
  int none = 0;
  std::string blank;
  ZKDFRO("so", off, none, blank, st);
  ZKDFRO("se", off, none, blank, st);
  ZKSCMP(st);
  char pol = 'd', occ = 'n';
  ZKDPHS("s", pol, occ, 0, st);
  if (ZkstrtTraced(st)) return;
  ZKTLOG(banner, st);
  if (ZkstrtTraced(st)) return;
  ZKPCML(programName, st);
  if (ZkstrtTraced(st)) return;
  const auto& cml = v.cml;
  if (menu || cml.sti || cml.log || cml.logOnly) {
    // Without a menu finish is true; with one it is true only if the command line gave at least
    // one input, output or extra entry.
    bool finish = !menu || cml.inCount > 0 || cml.outCount > 0 || cml.extraCount > 0;
    ZKCBOP(banner, true, finish, st);
    if (ZkstrtTraced(st)) return;
  }
  ECHPRV(banner, st);
  if (ZkstrtTraced(st)) return;
  if (notice) {
    ZKTO1(" Copyright (C) %t The Kaldrex modelling team.", years, 0, st);
    if (ZkstrtTraced(st)) return;
  }
  ZKPNCD(st);
  if (ZkstrtTraced(st)) return;
  std::string code, ver;
  ZKCCMP(code, st);
  if (ZkstrtTraced(st)) return;
  ZKCCVER(ver);
  ZKTO1(" Fortran compiler = %t", ZkPad(code + ver, 50), 0, st);
  if (ZkstrtTraced(st)) return;
  ZKEOPSYS(st);
  ZkstrtTraced(st);
}

}  // namespace kx
