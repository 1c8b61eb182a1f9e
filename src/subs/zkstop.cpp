#include "subs/zkstop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>

#include "subs/foreign.h"
#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zktime.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {

void ZKDFRO(std::string_view action, bool& flag, int& unit, std::string& name, std::string& st) {
  ZkRunValues& v = ZKRUN();
  std::string& rcon = v.rcon;
  if (action == "so" || action == "se") {
    const bool ok = action == "so";
    const std::size_t pos = ok ? 19 : 21;
    int& store = ZKRUNC(ok ? 6 : 7);
    std::string& file = ok ? v.dfroOkName : v.dfroErrName;
    if (flag) {
      rcon[pos] = 'y';
      store = unit;
      file = name;
    } else {
      rcon[pos] = 'n';
      store = -1000;
      file.clear();
    }
  } else if (action == "?o" || action == "?e") {
    const bool ok = action == "?o";
    flag = rcon[ok ? 19 : 21] == 'y';
    name = ok ? v.dfroOkName : v.dfroErrName;
    unit = ZKRUNC(ok ? 6 : 7);
  } else if (!ZkIsErr(st)) {
    ZkStopWith("ZKDFRO", "E-Unexpected ACTION " + std::string(action), true, st);
  }
}

void ZKDPHS(std::string_view action, char& policy, char& occurred, int unit, std::string& st) {
  ZkRunValues& v = ZKRUN();
  char& pol = v.rcon[15];
  char& occ = v.rcon[17];
  auto internal = [&](const std::string& msg) {
    if (ZkIsErr(st)) return;
    ZkStopWith("ZKDPHS", msg, true, st);
  };
  auto validPolicy = [](char c) { return c == 'd' || c == 'k' || c == 'w' || c == 'i'; };
  if (action == "s") {
    v.dupFirstFile.clear();
    if (validPolicy(policy)) pol = policy;
    else {
      pol = 'd';
      internal("E-Unexpected DUPFAT value to set");
    }
    if (occurred == 'y' || occurred == 'n') occ = occurred;
    else if (occurred != ' ') {
      occ = 'n';
      internal("E-Unexpected DUPOCC value to set");
    }
  } else if (action == "o") {
    occ = occurred;
    if (v.dupFirstFile.empty()) {
      bool connected = false;
      std::string full;
      RtInquireUnit(unit, connected, full);
      if (connected) v.dupFirstFile = RtShownName(unit);
    }
    policy = pol;
    if ((pol == 'd' || pol == 'k') && !ZkIsErr(st)) {
      st = "E-Duplicate headers";
      PERETM("ZKDPHS", st);
    }
  } else if (action == "?") {
    if (!validPolicy(pol)) {
      pol = 'd';
      internal("E-Unexpected value in ZKRCON(16:16)");
    }
    if (occ != 'y' && occ != 'n') {
      occ = 'n';
      internal("E-Unexpected value in ZKRCON(18:18)");
    }
    policy = pol;
    occurred = occ;
  } else if (action == "m") {
    if (occ == 'y' && pol != 'd' && pol != 'k') {
      ZKTOWE('t', 0, 'x', " ");
      ZKTOWE('t', 0, 'x', "%%WARNING. There have been duplicate headers on at least one file.");
      if (!v.dupFirstFile.empty()) {
        ZKTOWE('t', 0, 'x', "First such file is");
        ZKTOWE('t', 0, 'x', v.dupFirstFile);
      }
      ZKTOWE('t', 0, 'x', "See the LOG file (if is one) for details.");
      ZKTOWE('t', 0, 'x', " ");
      int one = 1;
      ZKWRN("in", one);
      if (ZkTrim(st).empty()) st = "W-Have been duplicate headers";
    }
  } else if (!ZkIsErr(st)) {
    ZkStopWith("ZKDPHS", "E-Unexpected ACTION=" + std::string(action), true, st);
  }
}

int ZkExitCode(const std::string& status, bool internalError) {
  if (internalError) return 4;
  if (status.size() >= 2 && status[0] == 'E' && status[1] == '2') return 2;
  if (ZkIsErr(status)) return 1;
  return 0;
}

int ZkStopRun(std::string status, ZkHeldClaims* claims) {
  ZKSSTP(true);
  auto heldSize = [&]() -> std::size_t {
    return claims && claims->held ? static_cast<std::size_t>(claims->held->view().size()) : 0;
  };
  std::size_t claimFrom = 0;
  auto claimBegin = [&]() { claimFrom = heldSize(); };
  auto claimEnd = [&]() {
    if (claims && claims->held) claims->spans.emplace_back(claimFrom, heldSize());
  };
  // Every routine below gets a scratch copy: while stopping their own failures
  // must neither end the stop nor change the outcome being reported.
  auto scratch = [&]() { return status; };
  {
    std::string s = scratch();
    char p = ' ', o = ' ';
    ZKDPHS("m", p, o, 0, s);
    if (!ZkIsErr(status) && s.rfind("W-", 0) == 0 && ZkTrim(status).empty()) status = s;
  }
  {
    // A run ends without error only when what it wrote has reached its files.
    int unit = 0;
    const int rc = RtFlushAll(&unit);
    if (rc != 0 && !ZkIsErr(status)) ZKWERR(unit, rc, status);
  }
  {
    bool found = false;
    std::string desc, s;
    ZKAPRB(true, found, desc, s);
    if (found) {
      ZKTOWE('t', 0, 'x', "%% Have encountered the arithmetic problem:");
      ZKTOWE('t', 0, 'x', desc);
      if (!ZkIsErr(status)) status = "E-Arithmetic problem";
    }
  }
  {
    std::string s = scratch();
    char state = 'n';
    int unit = -1;
    ZKSTI(state, unit, s);
    if (state != 'n') CLSEQ(unit, "keep", s);
  }
  {
    std::string s = scratch();
    bool sif = false;
    int unit = -1;
    ZKSIF(sif, unit, s);
    if (sif) {
      ZKIEFN(unit, "Inputs are stored on file", s);
      CLSEQ(unit, "keep", s);
    }
  }
  for (int which = 0; which < 2; ++which) {
    std::string s = scratch();
    bool chosen = false;
    int unit = -1;
    std::string name;
    ZKDFRO(which == 0 ? "?o" : "?e", chosen, unit, name, s);
    if (!chosen) continue;
    const bool del = (which == 0) ? !ZkIsErr(status) : ZkIsErr(status);
    if (!del) {
      // A run that ends well may yet fail to put its results in place.
      if (which == 1 && claims && RtIsConnected(unit)) claims->errorFile = ZkTrim(name);
      CLSEQ(unit, "keep", s);
      continue;
    }
    claimBegin();
    ZKTOWE('t', 0, 'x', " ");
    ZKTOWE('t', 0, 'x', which == 0 ? "(Ran ok so deleting specified file)" : "(Ran with error so deleting specified file)");
    ZKTOWE('t', 0, 'x', "(Specified file is " + ZkTrim(name) + ")");
    claimEnd();
    if (which == 1 && claims && RtIsConnected(unit)) claims->errorFile = ZkTrim(name);
    CLSEQ(unit, "delete", s);
  }
  char dest = 'n';
  int logUnit = -1;
  bool silent = false;
  {
    std::string s = scratch();
    ZKLOG(dest, logUnit, s);
    ZKSIL(silent, s);
    if (!silent && dest == 'l') {
      ZKSLOG(true, logUnit, 'b', s);
      dest = 'b';
    }
  }
  if (ZkIsErr(status)) {
    // The reason of a failed run is on the terminal once, whether or not the
    // trace that set it went there: it may so far be in the log alone.
    const std::string why = ZkTrim(status);
    const std::string line = "   (" + why + ")";  // as the trace writes it
    if (!silent && ZKRUN().statusShown != why) {
      RtTermWriteLine(line);
      ZKRUN().statusShown = why;
    }
    if (claims) claims->reason = line;
  }
  ZKTOWE('t', 0, 'x', " ");
  ZKTOWE('t', 0, 'x', ZkIsErr(status) ? " (The program terminated with an error.)"
                                      : " (The program has completed without error.)");
  int warnings = 0;
  ZKWRN("hm", warnings);
  if (warnings > 0) {
    char b[64];
    if (warnings <= 999999999) {
      std::snprintf(b, sizeof b, " (There were %9d warnings.)", warnings);
      ZKTOWE('t', 0, 'x', b);
    } else {
      ZKTOWE('t', 0, 'x', " (There have been warnings.)");
    }
    ZKTOWE('t', 0, 'x', " (If you have a LOG file, search for '%%W' to see them.)");
    if (ZKAPN() == 'T') ZKTOWE('t', 0, 'x', " (Alternatively, search the Information file for '%%W'.)");
    if (!status.empty() && status[0] == 'W') {
      ZKTOWE('t', 0, 'x', " (The last was:");
      ZKTOWE('t', 0, 'x', "  '" + ZkTrim(status.size() > 2 ? std::string_view(status).substr(2) : "") + "')");
    }
  }
  {
    std::string s = scratch();
    const ZkRunValues& v = ZKRUN();
    ZKRELAPS(" Total elapsed time is:", v.startYear, v.startDay, v.startSecs, s);
  }
  ZKTOWE('t', 0, 'x', " ");
  // A run that ends before its own log took the temporary one's place has
  // said everything on the terminal too: no start-up log is left behind.
  if ((dest == 'l' || dest == 'b') && !silent && logUnit == ZKRUN().startLogUnit && logUnit >= 0) {
    std::string s = scratch();
    ZKSLOG(false, logUnit, 'n', s);
    CLSEQ(logUnit, "delete", s);
    ZKRUN().startLogUnit = -1;
  } else if (dest == 'l' || dest == 'b') {
    std::string s = scratch();
    ZKSLOG(false, logUnit, 'n', s);
    // A log named after an input of the run is not kept; the terminal says so.
    if (RtKeepsTarget(logUnit))
      ZKTOWE('t', 0, 'x', " (The log file is not kept: it is also an input of this run.)");
    else if (!silent) {
      claimBegin();
      ZKIEFN(logUnit, "Output has also been written to log file", s);
      claimEnd();
    }
    std::string tdc;
    std::string s2 = scratch();
    ZKTDC(tdc, s2);
    ZKTOWE('f', logUnit, 'x', " ");
    ZKTOWE('f', logUnit, 'x', " This run ended " + tdc);
    CLSEQ(logUnit, "keep", s);
  }
  {
    std::string s = scratch();
    bool open = false;
    int unit = -1;
    ZKRPT(open, unit, s);
    if (open) {
      const ZkRunValues& v = ZKRUN();
      if (v.programPathKnown) {
        ZKTOWE('f', unit, 'a', "Full path name of EXE known = yes");
        ZKTOWE('f', unit, 'a', "Full path name of EXE = " + v.programPath);
      } else {
        ZKTOWE('f', unit, 'a', "Full path name of EXE known = no");
      }
      if (v.currentDirKnown) {
        ZKTOWE('f', unit, 'a', "Current directory known = yes");
        ZKTOWE('f', unit, 'a', "CurrentDirectory = " + v.currentDir);
      } else {
        ZKTOWE('f', unit, 'a', "Current directory known = no");
      }
      ZKTOWE('f', unit, 'a', v.internalError ? "Internal error = yes" : "Internal error = no");
      if (ZkIsErr(status)) {
        ZKTOWE('f', unit, 'a', "Status = error");
        ZKTOWE('f', unit, 'a', "Error = " + ZkTrim(status));
      } else {
        ZKTOWE('f', unit, 'a', "Status = ok");
      }
      CLSEQ(unit, "keep", s);
    }
  }
  std::cout.flush();
  return ZkExitCode(status, ZKRUN().internalError);
}

namespace {

// Removes the held messages: whole, whatever their file names hold.
void DropClaims(std::string& text, const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  for (auto it = spans.rbegin(); it != spans.rend(); ++it)
    if (it->first <= it->second && it->second <= text.size()) text.erase(it->first, it->second - it->first);
}

// The terminal's last lines once the run's outputs were, or were not, put in
// place: only then can they say what was written and deleted.
std::string AfterCommit(std::string text, int code, bool kept, int rc, const std::vector<std::string>& replaced,
                        const ZkHeldClaims& claims, const std::string& errorDeleted) {
  static const std::string kOk = " (The program has completed without error.)";
  static const std::string kError = " (The program terminated with an error.)";
  const std::size_t at = text.rfind(kOk);
  if (kept && rc == 0) {
    if (code != 0) return text;
    std::string told;
    for (const std::string& r : replaced) told += "  (Existing file '" + r + "' has been deleted.)\n";
    text.insert(at == std::string::npos ? text.size() : text.rfind('\n', at) + 1, told);
    return text;
  }
  const std::string why = kept || RtCommitWhy().empty() ? RtIostatText(rc != 0 ? rc : EIO) : RtCommitWhy();
  if (kept) {
    // Everything is in place, but something the run wrote did not reach its file.
    if (at == std::string::npos) return text;
    std::string told = kError + "\n  (" + why + ".)";
    if (!errorDeleted.empty()) told += "\n (Ran with error so deleting specified file)\n(Specified file is " + errorDeleted + ")";
    return text.replace(at, kOk.size(), told);
  }
  // Nothing was written, replaced or deleted: no line may say otherwise.
  DropClaims(text, claims.spans);
  std::string failed = "  (The results of this run have not been kept: " + why + ".\n";
  if (RtCommitNotBack().empty())
    failed += "   Every file it was to write, replace or delete is as it was before the run.)";
  else
    failed += "   Not every file could be put back as it was before the run:\n" + RtCommitNotBack() + ")";
  // The delete-if-error file is the one file that a failed commit still deletes.
  if (!errorDeleted.empty()) failed += "\n (Ran with error so deleting specified file)\n(Specified file is " + errorDeleted + ")";
  if (code == 0) {
    const std::size_t ok = text.rfind(kOk);
    if (ok == std::string::npos) return text + kError + "\n" + failed + "\n";
    return text.replace(ok, kOk.size(), kError + "\n" + failed);
  }
  const std::size_t err = text.rfind(kError);
  if (err == std::string::npos) return text + failed + "\n";
  return text.insert(err + kError.size(), "\n" + failed);
}

// Whether two descriptors lead to one file (one terminal, one pipe).
bool SameFile(int a, int b) {
  struct stat sa{}, sb{};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return true;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void ZKSTOP(const std::string& status) {
  // What the stop says at the terminal waits for the outputs to be in place:
  // a run whose results could not be kept has not completed without error.
  std::ostringstream held;
  std::ostream* term = RtSetTerminalOut(&held);
  // The stop's own lines are given whole below.
  RtTellingToo(false);
  ZkHeldClaims claims;
  claims.held = &held;
  // The results a run finished before it failed are not kept: only what the
  // stop itself writes (log, report) is.
  const std::size_t results = RtWaitingCount();
  int code = ZkStopRun(status, &claims);
  if (code != 0) RtDropWaiting(results);
  // Outputs still open are complete only when the run ended well; otherwise
  // the files they were to replace stay as they were.
  bool kept = true;
  const int rc = RtCloseAll(code == 0, &kept);
  // Converted copies of inputs go however the run ended.
  ZkRemoveTempCopies();
  RtSetTerminalOut(term);
  const std::vector<std::string> replaced = ZkTakeReplacedNotices();
  std::string text = held.str();
  // A run whose results could not be put in place ended with an error: the
  // delete-if-error file goes, unless the commit already took it.
  std::string errorDeleted;
  const bool takenByCommit = kept && code != 0;
  if ((!kept || rc != 0) && !takenByCommit && !claims.errorFile.empty() &&
      ::unlink(claims.errorFile.c_str()) == 0)
    errorDeleted = claims.errorFile;
  text = AfterCommit(std::move(text), code, kept, rc, replaced, claims, errorDeleted);
  if (rc != 0 && code == 0) code = ZkExitCode("E-WRITE ERROR", false);
  term->write(text.data(), static_cast<std::streamsize>(text.size()));
  term->flush();
  // A failed run's reason where its standard output is not seen.
  if (code != 0 && term == &std::cout && !SameFile(STDOUT_FILENO, STDERR_FILENO)) {
    // A reason shown before the terminal's lines were kept is not in them.
    const std::string& told = RtToldLines();
    if (!claims.reason.empty() && told.find(claims.reason) == std::string::npos &&
        text.find(claims.reason) == std::string::npos)
      std::cerr << claims.reason << '\n';
    std::cerr << told << text;
    std::cerr.flush();
  }
  std::fflush(nullptr);
  std::exit(code);
}

void ZkRunProgram(void (*program)()) {
  std::string st;
  try {
    program();
    st.clear();
  } catch (const std::bad_alloc&) {
    ZKAERR(1, st);
  } catch (const std::length_error&) {
    // A size beyond what a container can hold: memory that cannot be had.
    ZKAERR(1, st);
  }
  if (!ZkIsErr(st)) st = "E-Insufficient memory";
  ZKSTOP(st);
}

}  // namespace kx
