#include "subs/zkunit.h"

#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/inputfile.h"
#include "subs/foreign.h"
#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {
namespace {

struct Pool {
  std::array<int, kPoolUnits> numbers{};
  std::array<bool, kPoolUnits> taken{};
  std::array<int, kPoolUnits> width{};
  std::array<std::string, kPoolUnits> desc{};
  std::array<char, kPoolUnits> temp{};
  Pool() {
    for (int j = 0; j < kPoolUnits; ++j) {
      numbers[static_cast<std::size_t>(j)] = kFirstPoolUnit + j;
      taken[static_cast<std::size_t>(j)] = false;
      width[static_cast<std::size_t>(j)] = 80;
      desc[static_cast<std::size_t>(j)] = std::string(6, ' ');
      temp[static_cast<std::size_t>(j)] = '?';
    }
  }
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

std::string Num6(int n) {
  char b[32];
  std::snprintf(b, sizeof b, "%6d", n);
  return b;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Staged new files: the name of the existing file each replaces (blank when
// none), and whether the file is a result of the run ("new") rather than its
// log, report or stored input ("nwk"), which are kept whatever the outcome.
struct StagedFile {
  std::string replaces;
  bool result = false;
};
std::map<int, StagedFile>& Replacing() {
  static std::map<int, StagedFile> units;
  return units;
}

// Files that the run's commit is to replace, told of once it has.
std::vector<std::string>& ReplacedLater() {
  static std::vector<std::string> names;
  return names;
}

bool FileExists(std::string_view name) {
  bool exists = false;
  int u = -1;
  RtInquireFile(name, exists, u);
  return exists;
}

}  // namespace

ZkOpenFailure& ZKOPFAIL() {
  static ZkOpenFailure f;
  return f;
}

void ZKUNI2(std::string_view action, int& unit, std::string& desc, std::string& st) {
  Pool& p = ThePool();
  std::string a = ZkTrim(action);
  if (a == "w?") {
    ZKTOWE('t', 0, 'x', " ZKUNI2 called with invalid action = (w?)");
    ZkStopWith("ZKUNI2", "E - bad ZKUNIT action (w?)", true, st);
    return;
  }
  if (a == "begin") {
    p = Pool();
    return;
  }
  if (a == "new") {
    for (int j = 0; j < kPoolUnits; ++j) {
      auto s = static_cast<std::size_t>(j);
      if (!p.taken[s]) {
        p.taken[s] = true;
        p.width[s] = 80;
        p.desc[s] = ZkPad(desc, 6);
        p.temp[s] = 'n';
        unit = p.numbers[s];
        return;
      }
    }
    st = "E - No unit numbers left";
    PERETM("ZKUNI2", st);
    return;
  }
  bool known = a == "end" || a == "desc" || a == "tempcopy" || a == "nottempc" || a == "tempc?" ||
               (!a.empty() && a[0] == 'w');
  if (!known) {
    st = "E - Unexpected Action - " + std::string(action);
    PERETM("ZKUNI2", st);
    return;
  }
  bool found = false;
  int pos = 0;
  IARFD(unit, kPoolUnits, p.numbers.data(), 1, kPoolUnits, found, pos, st);
  if (ZkPassed("ZKUNI2", st)) return;
  if (!found) {
    st = "E - LUNIT does not exist";
    PERETM("ZKUNI2", st);
    return;
  }
  auto s = static_cast<std::size_t>(pos - 1);
  if (a == "end") {
    p.taken[s] = false;
    p.temp[s] = '?';
  } else if (a == "width") {
    unit = p.width[s];
  } else if (a == "desc") {
    desc = p.desc[s];
  } else if (a == "tempcopy") {
    p.temp[s] = 'y';
  } else if (a == "nottempc") {
    p.temp[s] = 'n';
  } else if (a == "tempc?") {
    desc = "z";
    char m = p.temp[s];
    if (m == 'y' || m == 'n') {
      desc = std::string(1, m);
    } else {
      ZKTOWE('t', 0, 'x', " ");
      ZKTOWE('t', 0, 'x', "ZKUNI2. ACTION=tempc?. UNIT=" + Num6(unit) + ". UNDESC=" + desc);
      ZkStopWith("ZKUNI2", "E-Unexpected value \"" + std::string(1, m) + "\" in IsTempCopyOpen array", true, st);
    }
  } else {  // "w" followed by digits
    int w = 0;
    ZKCHTI(a.substr(1), w, st);
    if (ZkPassed("ZKUNI2", st)) return;
    p.width[s] = w > 999 ? 999 : w;
  }
}

bool ZkPoolWidth(int unit, int& width) {
  const Pool& p = ThePool();
  // The pool's units are numbered in order from its first.
  if (unit < kFirstPoolUnit || unit >= kFirstPoolUnit + kPoolUnits) return false;
  const auto s = static_cast<std::size_t>(unit - kFirstPoolUnit);
  if (p.numbers[s] != unit) return false;
  width = p.width[s];
  return true;
}

void ZKUNIT(std::string_view action, int& unit, std::string& st) {
  std::string a = ZkTrim(action);
  if (a == "desc" || a == "tempcopy" || a == "nottempc" || a == "tempc?") {
    ZkStopWith("ZKUNIT", "E-Unexpected ACTION:" + std::string(action), true, st);
    return;
  }
  std::string desc(6, ' ');
  ZKUNI2(action, unit, desc, st);
  if (ZkIsErr(st)) PERET("ZKUNIT");
}

void ZKSUF(std::string_view codeword, std::string& suffix, int& len, std::string& st) {
  static constexpr const char* kTable[][2] = {
      {"sln", ".sl4"}, {"eq", ".eq4"},  {"env", ".en4"}, {"lu", ".lu4"},  {"rhs", ".rh4"},
      {"lhs", ".lh4"}, {"sbt", ".sbt"}, {"stp", ".st4"}, {"smd", ".d4t"}, {"kalpie_print", ".pi5"},
      {"for", ".for"}, {"cdc", ".tbc"}, {"cds", ".tb7"}, {"csw", ".tb8"}, {"cmw", ".tbm"},
      {"axs", ".axs"}, {"axt", ".axt"}, {"gss", ".gss"}, {"gst", ".gst"}, {"exs", ".exs"},
      {"log", ".log"}, {"vld", ".vld"}, {"inf", ".inf"}, {"rec", ".tbr"}, {"inr", ".tb0"},
      {"tbl", ".tbt"}, {"elt", ".tbe"}, {"cve", ".tb5"}, {"cnw", ".tb3"}, {"bcv", ".bcv"},
      {"cwk", ".cwk"}, {"swk", ".swk"}, {"pwk", ".pwk"}, {"ewk", ".ewk"}, {"uwk", ".uwk"},
      {"dwk", ".dwk"}, {"iwk", ".iwk"}, {"xac", ".xac"}, {"ud3", ".ud3"}, {"ud4", ".ud4"},
      {"ud5", ".ud5"}, {"ud6", ".ud6"}, {"ud7", ".ud7"}, {"ud8", ".ud8"}, {"ud9", ".ud9"},
      {"inx", ".inx"}};
  len = 4;
  std::string c = ZkTrim(codeword);
  for (const auto& e : kTable) {
    if (c == e[0]) {
      suffix = e[1];
      return;
    }
  }
  st = "E-Unknown codeword";
  PERETM("ZKSUF ", st);
}

int NLFNAM(std::string_view name) { return TBSLL(name); }

void OPSEQ2(int unit, std::string_view name, std::string_view statusword,
            std::string_view formword, int reclIn, int& reclOut, bool& opened, std::string& st) {
  ZkOpenFailure& fail = ZKOPFAIL();
  fail = ZkOpenFailure();
  opened = false;
  bool isOld = false, isWro = false, isNew = false, isNwk = false, fmt = false, unf = false;
  ICCHEQ(statusword, "old", isOld, st);
  if (!ZkIsErr(st)) ICCHEQ(statusword, "wro", isWro, st);
  if (!ZkIsErr(st)) ICCHEQ(statusword, "new", isNew, st);
  if (!ZkIsErr(st)) ICCHEQ(statusword, "nwk", isNwk, st);
  if (!ZkIsErr(st)) ICCHEQ(formword, "formatted", fmt, st);
  if (!ZkIsErr(st)) ICCHEQ(formword, "unformatted", unf, st);
  if (ZkPassed("OPSEQ2", st)) return;
  if (!(isOld || isWro || isNew || isNwk) || !(fmt || unf)) {
    ZkStopWith("OPSEQ2", "E-Unexpected STATUS or FORM", true, st);
    return;
  }
  int l = NLFNAM(name);
  if (l == 0) return;
  std::string nm(name.substr(0, static_cast<std::size_t>(l)));
  reclOut = 0;
  if (fmt && reclIn >= 1) {
    int mx = 0;
    ZKBNF1("mxrecl", mx, st);
    if (ZkPassed("OPSEQ2", st)) return;
    int r = std::min(reclIn, mx);
    if (r < 80) r = 80;
    reclOut = r;
    std::string action = "w999";
    if (r < 1000) {
      std::string digits(3, ' ');
      int len = 0;
      ZKPITC(r, digits, len, st);
      if (ZkPassed("OPSEQ2", st)) return;
      action = "w" + digits.substr(0, static_cast<std::size_t>(len));
    }
    int u = unit;
    ZKUNIT(action, u, st);
    if (ZkPassed("OPSEQ2", st)) return;
  }
  const bool existing = isOld || isWro;
  const int passes = isOld ? 1 : 2;
  if (const int refused = ZkOpenRefusal(nm, statusword)) {
    fail.omess = refused;
    return;
  }
  const std::size_t uses = RtUseMark();
  for (int thisTry = 1; thisTry <= 4; ++thisTry) {
    fail.omess = 0;
    bool ok = true;
    int rtErr = 0;
    for (int pass = 1; pass <= passes && ok; ++pass) {
      const bool last = pass == passes;
      if (existing) {
        if (!FileExists(nm)) {
          const int why = RtWhyMissing(nm);
          if (why == kRtErrBusy || why == kRtErrUnsettled) {
            rtErr = why;
            ok = false;
            break;
          }
          if (why != 0) {
            fail.omess = 4;
            ok = false;
            break;
          }
        }
        if (isOld && unf) {
          int code = 0;
          ZKLAHTBF(nm, code, st);
          if (ZkPassed("OPSEQ2", st)) return;
          if (code == 21 || code == 22) {
            fail.omess = code;
            ok = false;
            break;
          }
        }
        int rc = RtOpen(unit, nm, RtStatus::Old, isWro, fmt, isWro ? reclOut : 0);
        if (rc != 0) {
          rtErr = rc;
          ok = false;
          break;
        }
        if (!RtIsConnected(unit)) {
          fail.omess = 1;
          ok = false;
          break;
        }
        if (last) {
          rc = RtRewind(unit);
          if (rc != 0) {
            fail.omess = 1;
            rtErr = rc;
            ok = false;
            break;
          }
        }
        if (isWro && pass == 1) {
          rc = RtClose(unit, false);
          if (rc != 0) {
            fail.omess = 1;
            rtErr = rc;
            ok = false;
            break;
          }
        }
      } else {
        // The new file is written beside its name and takes its place only
        // when complete, so a failed or killed run leaves what was there.
        // Only a regular file is ever replaced, and never one this run reads.
        if (last) Replacing()[unit] = StagedFile{};
        // A fifo, a device or a stream is refused by the open below, which
        // says why.
        struct stat sb{};
        if (::stat(nm.c_str(), &sb) == 0) {
          if (S_ISDIR(sb.st_mode)) {
            // Told as what it is, not as a file in use that cannot be deleted.
            RtSetRefusal(EISDIR, "it is a folder, which an output never replaces; choose another name");
            rtErr = EISDIR;
            ok = false;
            break;
          }
          if (last && S_ISREG(sb.st_mode)) Replacing()[unit].replaces = nm;
        }
        if (last) Replacing()[unit].result = isNew;
        int rc = RtOpen(unit, nm, RtStatus::Staged, true, fmt, reclOut);
        if (rc != 0) {
          rtErr = rc;
          ok = false;
          break;
        }
        if (!RtIsConnected(unit)) {
          ok = false;
          break;
        }
        if (pass == 1) {
          static const char kTest[] = "OPSEQ2";
          int w = fmt ? RtWriteLine(unit, kTest) : RtWriteRecord(unit, kTest, 6);
          int c = RtClose(unit, true);
          if (w != 0 || c != 0) {
            // Why the file cannot be written (a full disk) is shown with it.
            fail.omess = 3;
            rtErr = w != 0 ? w : c;
            ok = false;
            break;
          }
        }
      }
    }
    if (ok) {
      if (thisTry > 1) {
        ZKTO1(" [OPSEQ2. Success with ThisTry=%i. File=\"%t\"]", nm, thisTry, st);
        if (ZkPassed("OPSEQ2", st)) return;
      }
      opened = true;
      return;
    }
    if (RtIsConnected(unit)) RtClose(unit, RtIsStaged(unit));
    Replacing().erase(unit);
    // A file this open gave up on is not one the run uses.
    RtForgetUses(uses);
    // A killed run's unfinished results that name the file stay as they
    // are however often it is tried.
    if (thisTry < 4 && rtErr != kRtErrUnsettled && rtErr != EISDIR) {
      SleepMs(20);
      continue;
    }
    if (rtErr != 0) {
      fail.iostat = rtErr;
      fail.rtError = true;
    }
    break;
  }
}

int ZkOpenRefusal(std::string_view name, std::string_view statusword) {
  std::string st;
  bool isOld = false, isWro = false;
  ICCHEQ(statusword, "old", isOld, st);
  ICCHEQ(statusword, "wro", isWro, st);
  const bool read = RtFileIsRead(name), written = RtFileIsWritten(name);
  // An output is never one of the run's inputs, and a file the run rewrites is
  // nothing else of it: a new file never replaces a file the run reads, an
  // existing one is never read while an output is to replace it.
  if (isWro && read) return 5;
  if ((isOld || isWro) && written) {
    // The output already open must not take the place of what was named here.
    RtKeepFile(name);
    return 6;
  }
  if (!isOld && !isWro && read) return 5;
  // Two outputs of one run never share a file: the later would take the
  // earlier's place.
  if (!isOld && !isWro && RtIsOutputName(name)) return 8;
  // Only a regular file is read: a device or pipe may never end (a folder is
  // refused by the opening itself).
  struct stat sb{};
  if ((isOld || isWro) && ::stat(std::string(name).c_str(), &sb) == 0 && !S_ISREG(sb.st_mode) &&
      !S_ISDIR(sb.st_mode))
    return 7;
  // A teammate's file the run is to rewrite, which its owner has not let this
  // user write: told as such, not guessed at as in use or read-only.
  if (isWro && S_ISREG(sb.st_mode) && sb.st_uid != ::geteuid() &&
      ::faccessat(AT_FDCWD, std::string(name).c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
    return 11;
  // A folder, or a file this user may not read, is told as what it is.
  if (isOld || isWro) {
    const InputState in = CheckInputFile(std::string(name)).state;
    if (in == InputState::Folder) return 9;
    if (in == InputState::NoPermission) return 10;
  }
  return 0;
}

void ZKFLATUN(int unit, bool report, std::string_view kind, bool& connected, std::string& st) {
  bool stopping = ZKISTP();
  bool errOnEntry = ZkIsErr(st);
  // Asked before every line written: no need for the file's name here.
  if (unit >= 0) {
    connected = RtIsConnected(unit);
  } else {
    std::string full;
    if (RtInquireUnit(unit, connected, full) != 0) connected = false;
  }
  if (connected || !report) return;
  if (errOnEntry || stopping) {
    ZKTOWE('t', 0, 'x', " [ZKFLATUN. %% There is no file connected to unit " + Num6(unit) + "]");
    ZKTUN(unit);
    return;
  }
  ZKTOWE('t', 0, 'x', "   [ %% There is no file connected to unit " + Num6(unit) + "]");
  ZKTUN(unit);
  if (ZkTrim(kind) != "fatal") ZKPGER();
  st = "E-No file connected to unit";
  PERETM("ZKFLATUN", st);
}

void ZKTUN(int unit) {
  std::string desc(6, ' ');
  std::string st;
  int u = unit;
  ZKUNI2("desc", u, desc, st);
  if (!ZkIsErr(st) && !ZkTrim(desc).empty()) ZKTOWE('t', 0, 'x', "  [Unit is " + ZkPad(desc, 6) + "]");
  // The file itself, by the name the user gave.
  if (const std::string name = RtShownName(unit); !name.empty()) ZKTOWE('t', 0, 'x', "  [The file is '" + name + "'.]");
}

void ZKREW(int unit, std::string& st) {
  int rc = RtRewind(unit);
  if (rc == 0) return;
  if (ZkIsErr(st)) return;
  ZKTOWE('t', 0, 'x', " ");
  ZKTOWE('t', 0, 'x', "   ** ERROR rewinding file attached to unit number" + Num6(unit) + ".");
  ZKTUN(unit);
  ZKTOWE('t', 0, 'x', "      (IOSTAT value is" + Num6(rc) + ".)");
  ZKTIOS(rc);
  st = "E-ERROR REWINDING FILE";
  PERETM("ZKREW ", st);
}

void CLFILE(int unit, std::string_view disposal, std::string& st) {
  bool stopping = ZKISTP();
  bool errSituation = ZkIsErr(st);
  bool connected = false;
  ZKFLATUN(unit, true, "internal", connected, st);
  if (ZkIsErr(st) && !errSituation && !stopping) {
    PERET("CLFILE");
    return;
  }
  if (!connected) return;
  std::string d = ZkTrim(disposal);
  bool del;
  bool closeNothing = false;
  if (d == "keep") del = false;
  else if (d == "delete") del = true;
  else if (errSituation) {
    ZKTOWE('t', 0, 'x', " (In subroutine CLFILE,");
    ZKTOWE('t', 0, 'x', "  status set to 'keep' for file in fatal error situation.)");
    del = false;
  } else {
    ZKPGER();
    ZKTOWE('t', 0, 'x', " Status must be lowercase 'keep' or 'delete'");
    st = "E-Unexpected status";
    PERETM("CLFILE", st);
    if (!stopping) return;
    closeNothing = true;
    del = false;
  }
  if (!del && !closeNothing) {
    std::string mark(6, ' ');
    std::string s2 = errSituation ? std::string() : st;
    int u = unit;
    ZKUNI2("tempc?", u, mark, s2);
    if (ZkIsErr(s2) && !errSituation) {
      st = s2;
      PERET("CLFILE");
      return;
    }
    if (!ZkIsErr(s2) && mark == "y") del = true;
  }

  // A new file of a run that has failed is not complete: the file it was to
  // replace stays.
  std::string replaced, lost;
  if (auto it = Replacing().find(unit); it != Replacing().end()) {
    if (!del && errSituation && it->second.result && RtIsStaged(unit)) del = true;
    if (!del && RtIsStaged(unit) && !RtKeepsTarget(unit)) replaced = it->second.replaces;
    // A result whose name now holds a file the run reads is not kept: the run
    // has then no result to show.
    if (!del && RtIsStaged(unit) && RtKeepsTarget(unit) && it->second.result) {
      bool c = false;
      RtInquireUnit(unit, c, lost);
    }
    Replacing().erase(it);
  }
  int thisTry = 1;
  std::string copyName;
  if (!closeNothing) {
    int rc = 0;
    bool wasConnected = false;
    std::string fullName;
    RtInquireUnit(unit, wasConnected, fullName);
    copyName = fullName;
    for (thisTry = 1; thisTry <= 4; ++thisTry) {
      // The run time lets the unit go even when the delete fails; later tries
      // then retry the delete alone.
      if (RtIsConnected(unit)) rc = RtClose(unit, del);
      else if (del) rc = (::unlink(fullName.c_str()) == 0 || errno == ENOENT) ? 0 : errno;
      if (rc == 0) break;
      if (thisTry < 4) SleepMs(15);
    }
    if (rc != 0) {
      if (errSituation) return;
      ZKTOWE('t', 0, 'x', " ");
      ZKTOWE('t', 0, 'x', "   ** ERROR closing file attached to unit number " + Num6(unit) + ".");
      ZKTOWE('t', 0, 'x', "      (IOSTAT value is " + Num6(rc) + ".)");
      ZKTIOS(rc);
      st = "E-Error closing unit";
      PERETM("CLFILE", st);
      return;
    }
  }
  // A converted copy goes with its unit, and its lock with it.
  if (!copyName.empty()) ZkRemoveTempCopy(copyName);
  if (!lost.empty() && !errSituation && !ZkIsErr(st)) {
    ZKTO1("\n The new file %t is not kept: that name now holds an input of this run.", lost, 0, st);
    st = "E-New file not kept";
    PERETM("CLFILE", st);
  }
  std::string desc(6, ' ');
  std::string s3;
  int u = unit;
  ZKUNI2("nottempc", u, desc, s3);
  if (ZkIsErr(s3) && !errSituation && !ZkIsErr(st)) {
    st = s3;
    PERET("CLFILE");
    return;
  }
  if (!replaced.empty() && !closeNothing) {
    // With the outputs put in place together, nothing is replaced before the
    // run's end: the stop tells of it once it has been.
    if (RtCommitsTogether()) {
      ReplacedLater().push_back(replaced);
    } else {
      std::string s5;
      ZKTO1("\n  (Existing file \\b'%s'\\b has been deleted.)", replaced, 0, s5);
    }
  }
  if (!closeNothing && thisTry > 1) {
    std::string s4;
    ZKTO2(" [CLFILE. Success with ThisTry=%i. UNIT=%i.]", "\\x", "", "", thisTry, unit, s4);
  }
}

void CLSEQ(int unit, std::string_view disposition, std::string& st) {
  bool tolerant = ZkIsErr(st) || ZKISTP();
  bool connected = false;
  ZKFLATUN(unit, true, "internal", connected, st);
  if (ZkIsErr(st) && !tolerant) {
    PERET("CLSEQ");
    return;
  }
  // Nothing is connected: there is nothing left to rewind or close.
  if (!connected) return;
  // What still waits to be written goes first: a disk that refuses it makes
  // this a failed write, not a quiet close.
  if (const int rc = RtFlush(unit); rc != 0 && !tolerant) {
    ZKWERR(unit, rc, st);
    PERETM("CLSEQ", st);
    return;
  }
  ZKREW(unit, st);
  if (ZkIsErr(st)) {
    if (!tolerant) {
      PERET("CLSEQ");
      return;
    }
  }
  CLFILE(unit, disposition, st);
  if (ZkIsErr(st) && !tolerant) PERET("CLSEQ");
}

void ZKBSP(int unit, int count, std::string& st) {
  for (int i = 0; i < count; ++i) {
    int rc = RtBackspace(unit);
    if (rc != 0) {
      std::string s;
      ZKTO2("\n  ** ERROR backspacing file attached to unit number %i.", "\n     (IOSTAT value is %i.)",
            "", "", unit, rc, s);
      ZKTUN(unit);
      ZKTIOS(rc);
      st = "E-ERROR backspacing file";
      PERETM("ZKBSP ", st);
      return;
    }
  }
}

void ZKIEFN(int unit, std::string_view label, std::string& st) {
  bool tolerant = ZkIsErr(st);
  bool connected = false;
  std::string full;
  int rc = RtInquireUnit(unit, connected, full);
  if (rc == 0 && !connected) rc = kRtErrNotConnected;
  if (rc != 0) {
    RtSetLastError(rc);
    if (tolerant) return;
    ZKTOWE('t', 0, 'x', " ");
    ZKTOWE('t', 0, 'x', "   ** INQUIRE ERROR on unit number" + Num6(unit) + ".");
    ZKTOWE('t', 0, 'x', "      (IOSTAT value is" + Num6(rc) + ".)");
    ZKTIOS(rc);
    st = "E-INQUIRE ERROR";
    PERETM("ZKIEFN", st);
    return;
  }
  full = RtShownName(unit);
  std::string lab = ZkTrim(label);
  std::size_t n = full.size(), m = lab.size();
  if (n + m < 72) {
    ZKTOWE('t', 0, 'x', "(" + lab + " '" + full + "'.)");
    return;
  }
  ZKTOWE('t', 0, 'x', "(" + lab);
  std::string second = " '" + full + "'.)";
  if (tolerant) {
    ZKTOWE('t', 0, 'x', second);
    return;
  }
  ZKTO1(" %t", second, 0, st);
  if (ZkIsErr(st)) PERET("ZKIEFN");
}

void ZKFNRP(std::string_view label, int unit, std::string& st) {
  bool tolerant = ZkIsErr(st) || ZKISTP();
  bool open = false;
  int rptUnit = -1;
  std::string s2 = tolerant ? std::string() : st;
  ZKRPT(open, rptUnit, s2);
  if (ZkIsErr(s2)) {
    if (!tolerant) {
      st = s2;
      PERET("ZKFNRP");
    }
    return;
  }
  if (!open) return;
  bool connected = false;
  std::string full;
  int rc = RtInquireUnit(unit, connected, full);
  if (rc == 0 && !connected) rc = kRtErrNotConnected;
  if (rc != 0) {
    if (tolerant) return;
    ZKTOWE('t', 0, 'x', " ");
    ZKTOWE('t', 0, 'x', "   ** INQUIRE ERROR on unit number " + Num6(unit) + ".");
    ZKTOWE('t', 0, 'x', "      (IOSTAT value is " + Num6(rc) + ".)");
    st = "E-INQUIRE ERROR";
    PERETM("ZKFNRP", st);
    return;
  }
  std::string line = std::string(label) + " = " + RtShownName(unit);
  if (line.size() > 612) line.resize(612);
  ZKTOWE('f', rptUnit, 'a', line);
}

void ZKLFRP(std::string& st) {
  bool tolerant = ZkIsErr(st) || ZKISTP();
  std::string s2;
  bool open = false;
  int rptUnit = -1;
  ZKRPT(open, rptUnit, s2);
  char dest = 'n';
  int logUnit = -1;
  if (!ZkIsErr(s2)) ZKLOG(dest, logUnit, s2);
  if (!ZkIsErr(s2) && open && dest != 'n') ZKFNRP("Log file", logUnit, s2);
  if (ZkIsErr(s2) && !tolerant) {
    st = s2;
    PERET("ZKLFRP");
  }
}

std::vector<std::string> ZkTakeReplacedNotices() {
  std::vector<std::string> out;
  out.swap(ReplacedLater());
  return out;
}

}  // namespace kx
