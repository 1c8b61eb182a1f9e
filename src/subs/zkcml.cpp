#include "subs/zkcml.h"
#include "platform/readfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stagedfile.h"
#include "subs/rtcommit.h"
#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktime.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"
#include "platform/userfile.h"

namespace kx {

void ZkSetArgs(int argc, const char* const* argv) {
  ZkRunValues& v = ZKRUN();
  v.args.clear();
  v.argv0 = argc > 0 && argv[0] ? argv[0] : "";
  for (int i = 1; i < argc; ++i) v.args.emplace_back(argv[i] ? argv[i] : "");
}

void ZKCML(std::string& cmdline, std::string& /*st*/) {
  std::string t = " ";
  for (const std::string& a : ZKRUN().args) {
    std::string arg = ZkTrim(a.substr(0, std::min<std::size_t>(a.size(), 512)));
    if (arg.find(' ') != std::string::npos && arg.find('"') == std::string::npos) t += " \"" + arg + "\"";
    else t += " " + arg;
  }
  if (t.size() > 1024) t.resize(1024);
  cmdline = t;
}

void ZkWriteLogHeader(int unit, std::string_view banner, std::string& st) {
  std::string tdc;
  ZKTDC(tdc, st);
  if (ZkIsErr(st)) return;
  ZKTOG('f', unit, "\n This KALDREX log file was created %t by the program",
        "\n  %t\n which accesses some of the routines in", " the KALDREX software release\n  %t\n", tdc,
        banner, RELINF(), 0, 0, 0, 0, st);
}

void ZKTMN2(std::string_view suffix, std::string_view avoid, std::string& name, std::string& st) {
  const std::string suf = ZkTrim(suffix);
  for (int i = 1; i <= 99; ++i) {
    std::string digits(2, ' ');
    int len = 0;
    ZKPITC(i, digits, len, st);
    if (ZkPassed("ZKTMN2", st)) return;
    std::string cand = "zkxxx";
    cand.replace(5 - static_cast<std::size_t>(len), static_cast<std::size_t>(len), digits.substr(0, static_cast<std::size_t>(len)));
    cand += suf;
    std::string a = ZkTrim(avoid);
    bool same = false;
    if (a.size() == cand.size()) ICCHEQ(cand, a, same, st);
    if (ZkPassed("ZKTMN2", st)) return;
    if (same) continue;
    bool exists = false;
    int unit = -1;
    if (RtInquireFile(cand, exists, unit) != 0) break;
    if (!exists) {
      name = cand;
      return;
    }
  }
  name = "zkxxx" + suf;
}

void ZKTMPN(std::string_view suffix, std::string& name, std::string& st) {
  ZKTMN2(suffix, "", name, st);
  if (ZkIsErr(st)) PERET("ZKTMPN");
}

namespace {

// Whether name is one a start-up log takes: "zkxxx" with its last one or
// two letters a number from 1 to 99 (as ZKTMN2 gives them), or "zkxxx"
// itself, then suffix.
bool IsStartLogName(std::string_view name, std::string_view suffix) {
  if (name.size() != 5 + suffix.size() || name.substr(5) != suffix || name.substr(0, 3) != "zkx") return false;
  const std::string_view tail = name.substr(3, 2);
  if (tail == "xx") return true;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (tail[0] == 'x') return digit(tail[1]) && tail[1] != '0';
  return digit(tail[0]) && digit(tail[1]) && tail[0] != '0';
}

// The start-up logs that killed runs left in the current folder: this user's,
// begun by a run as its start-up log, and held locked by no run that lives
// (each run holds its own locked, as the staged temporaries are).
void RemoveDeadStartLogs(const std::string& suffix) {
  static constexpr std::string_view kHead = "This KALDREX log file was created";
  // One listing of the folder rather than a look for each of the hundred
  // names: only the names a start-up log can have are opened.
  std::vector<std::string> names;
  if (DIR* d = ::opendir(".")) {
    while (const dirent* e = ::readdir(d))
      if (IsStartLogName(e->d_name, suffix)) names.emplace_back(e->d_name);
    ::closedir(d);
  }
  for (const std::string& name : names) {
    const int fd = kx::OpenToRead(name, kx::ReadHow::NoFollow | kx::ReadHow::NoWait);
    if (fd < 0) continue;
    struct stat sb{};
    char head[256];
    ssize_t got = -1;
    // Two names: the log's and the temporary one its run keeps beside it
    // while it lives. A file of one name is not a start-up log (a user's
    // log may well be called zkxx1.log).
    if (FreshStatAt(fd, "", AT_EMPTY_PATH, sb) && S_ISREG(sb.st_mode) && sb.st_uid == ::geteuid() && sb.st_nlink == 2 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      got = ::pread(fd, head, sizeof head, 0);
    if (got > 0 && std::string_view(head, static_cast<std::size_t>(got)).find(kHead) != std::string_view::npos)
      ::unlink(name.c_str());
    ::close(fd);
  }
}

// Tells on the terminal the folder the start-up log was to be made in (the
// current one) and why it could not be, errnum being the system's or the run
// time's: the status line, kept short, cannot hold them.
void TellNoStartLog(int errnum) {
  char* cwd = ::getcwd(nullptr, 0);
  const std::string folder = cwd != nullptr ? cwd : ".";
  std::free(cwd);
  const std::string why = errnum == kRtErrExists ? "every name it may take there is taken"
                          : errnum > 0 && errnum < kRtErrNotConnected ? BackupWhy(errnum)
                                                                      : RtIostatText(errnum);
  ZKTOWE('t', 0, 'x', " ");
  ZKTOWE('t', 0, 'x', " The temporary log file cannot be made in " + folder + ": " + why + ".");
}

}  // namespace

void ZKTLOG(std::string_view banner, std::string& st) {
  int unit = 0;
  ZKUNIT("new", unit, st);
  std::string suffix;
  int len = 0;
  if (!ZkIsErr(st)) ZKSUF("log", suffix, len, st);
  if (ZkPassed("ZKTLOG", st)) return;
  ZKSEFO(false);
  RemoveDeadStartLogs(ZkTrim(suffix));
  // The log is written under a locked temporary name and takes its own name
  // only with its heading in it: a later run removes a start-up log only once
  // nothing holds it locked, and never an empty one (which proves nothing).
  int rc = RtOpenHeld(unit, ".", true);
  if (rc == 0 && !RtHasRoom(unit, 1 << 16)) {
    RtClose(unit, true);
    rc = ENOSPC;
  }
  // A folder that takes no file (read-only, or full) is no reason to stop
  // before the run has said what it will write where: its first lines wait
  // in memory for the log it names.
  bool memory = false;
  if (rc != 0 && rc != kRtErrUnsettled && RtOpenMemory(unit, true) == 0) {
    rc = 0;
    memory = true;
  }
  if (rc != 0) {
    ZKSEFO(true);
    // What a killed run left in this folder must be seen to first.
    // The log is not at fault then, and the trace says so.
    if (rc == kRtErrUnsettled) ZKTIOS(rc);
    if (rc != kRtErrUnsettled) TellNoStartLog(rc);
    st = rc == kRtErrUnsettled ? UnsettledTag(RtLastErrorText()) : "E-Unable to open temporary log file";
    PERETM("ZKTLOG", st);
    return;
  }
  ZkWriteLogHeader(unit, banner, st);
  if (ZkIsErr(st)) {
    ZKSEFO(true);
    const int why = RtLastIostat();
    RtClose(unit, true);
    // A full disk takes the new file but not its heading.
    if (why > 0 && why < kRtErrNotConnected) TellNoStartLog(why);
    PERET("ZKTLOG");
    return;
  }
  std::string name, prev;
  bool opened = memory;
  int lrc = 0;
  for (int attempt = 0; attempt < 200 && !opened; ++attempt) {
    ZKTMN2(suffix, prev, name, st);
    if (ZkIsErr(st)) {
      ZKSEFO(true);
      RtClose(unit, true);
      PERET("ZKTLOG");
      return;
    }
    // Never in place of an existing file of the name.
    lrc = RtNameHeld(unit, name);
    opened = lrc == 0;
    if (lrc != 0 && lrc != kRtErrExists) break;
    prev = name;
  }
  ZKSEFO(true);
  if (!opened) {
    RtClose(unit, true);
    TellNoStartLog(lrc);
    st = "E-Unable to open temporary log file";
    PERETM("ZKTLOG", st);
    return;
  }
  ZKSLOG(true, unit, 'b', st);
  if (ZkIsErr(st)) PERET("ZKTLOG");
  else ZKRUN().startLogUnit = unit;
}

namespace {

void CmlFail(std::string msg, std::string& st) {
  st = std::move(msg);
  PERETM("ZKPCML", st);
}

std::string ZkcmlLower(std::string s) {
  std::string st;
  TBTRCS(s, "lower", static_cast<int>(s.size()), st);
  return s;
}

}  // namespace

void ZKPCML(std::string_view programName, std::string& st) {
  ZkRunValues::CommandLine& c = ZKRUN().cml;
  c.sti = c.cmf = c.log = c.logOnly = false;
  c.stiName.clear();
  c.cmfName.clear();
  c.logName.clear();
  bool silent = false;
  std::string line;
  ZKCML(line, st);
  if (ZkPassed("ZKPCML", st)) return;
  int pos = 1;
  std::string s;
  auto nextWord = [&](std::string& word, bool& found) -> bool {
    int ws = 0, we = 0;
    ZKGNW3(line, pos, false, "", true, found, ws, we, st);
    if (!found) {
      // Nothing found although text is left: an unmatched double quote.
      if (static_cast<std::size_t>(pos) <= line.size() &&
          !ZkTrim(std::string_view(line).substr(static_cast<std::size_t>(pos - 1))).empty()) {
        CmlFail("E-No matching quote on command line", st);
        return false;
      }
      return true;
    }
    word = line.substr(static_cast<std::size_t>(ws - 1), static_cast<std::size_t>(we - ws + 1));
    pos = we + 1;
    return true;
  };
  const std::string prog = ZkTrim(programName);
  for (;;) {
    std::string word;
    bool found = false;
    if (!nextWord(word, found)) return;
    if (!found) break;
    std::string lower = ZkcmlLower(word);
    // A -key="name with blanks" word runs on to the closing double quote.
    if (lower.size() > 1 && lower[0] == '-') {
      std::size_t eq = word.find("=\"");
      if (eq != std::string::npos && word.find('"', eq + 2) == std::string::npos) {
        std::size_t close = line.find('"', static_cast<std::size_t>(pos - 1));
        if (close == std::string::npos) {
          ZKTO2("\n \\%\\% Processing command line. Did %t \" after %t.", "\\x", "not find matching", word,
                0, 0, s);
          CmlFail("E-Did not find matching \" after " + word, st);
          return;
        }
        word += line.substr(static_cast<std::size_t>(pos - 1), close - static_cast<std::size_t>(pos - 1) + 1);
        pos = static_cast<int>(close) + 2;
        lower = ZkcmlLower(word);
      }
    }
    const bool isSti = lower == "-sti", isCmf = lower == "-cmf", isLog = lower == "-log",
               isLon = lower == "-lon", isLos = lower == "-los";
    if (isSti || isCmf || isLog || isLon || isLos) {
      std::string key = lower.substr(1);
      std::string fname;
      bool got = false;
      if (!nextWord(fname, got)) return;
      if (!got) {
        ZKTO2("\n \\%\\% Expected a file name to follow '%t' %s.", "\\x", word, "on the command line", 0,
              0, s);
        CmlFail("E-File name missing on command line", st);
        return;
      }
      ZKOMQ(fname, st);
      if (ZkPassed("ZKPCML", st)) return;
      auto twice = [&]() {
        ZKTO1("\n \\%\\% \"-%t\" appears twice on the command line.", key, 0, s);
        CmlFail("E-Repeated key on command line", st);
      };
      if (isSti) {
        if (c.sti) return twice();
        if (c.cmf) {
          ZKTO("\n \\%\\% Both \"-sti\" and \"-cmf\" appear on the command line.", s);
          return CmlFail("E-sti and cmf both on command line", st);
        }
        c.sti = true;
        c.stiName = fname;
        continue;
      }
      if (isCmf) {
        if (c.cmf) return twice();
        if (c.sti) {
          ZKTO("\n \\%\\% Both \"-sti\" and \"-cmf\" appear on the command line.", s);
          return CmlFail("E-sti and cmf both on command line", st);
        }
        if (prog == "POLDEX" || prog == "TEMBRA" || prog == "VGPROG") {
          c.cmf = true;
          c.cmfName = fname;
          continue;
        }
        ZKTO1("\n \\%\\% \"-cmf\" cannot appear on the command line %s.", "with this program", 0, s);
        return CmlFail("E-\"-cmf\" not allowed here on command line", st);
      }
      if (isLog) {
        if (c.log) return twice();
        if (c.logOnly) {
          ZKTO("\n \\%\\% Both \"-log\" and \"-lon\" appear on the command line.", s);
          return CmlFail("E-log and lon both on command line", st);
        }
        c.log = true;
      } else {
        if (c.log) {
          ZKTO("\n \\%\\% Both \"-log\" and \"-lon\" appear on the command line.", s);
          return CmlFail("E-log and lon both on command line", st);
        }
        if (c.logOnly) return twice();
        c.logOnly = true;
        if (isLos) silent = true;
      }
      c.logName = fname;
      std::string head = ZkcmlLower(fname.substr(0, std::min<std::size_t>(4, fname.size())));
      if (head == "%sti" || head == "#sti" || head == "%cmf" || head == "#cmf") {
        bool fromSti = head[1] == 's';
        if (fromSti ? !c.sti : !c.cmf) {
          ZKTO1(fromSti ? "\n \\%\\% \"-log %t\" can only appear after \"-sti\" part of the command line."
                        : "\n \\%\\% \"-log %t\" can only appear after \"-cmf\" part of the command line.",
                fname, 0, s);
          return CmlFail(fromSti ? "E-Need \"-sti\" first" : "E-Need \"-cmf\" first", st);
        }
        std::string suffix = head[0] == '%' ? std::string(".log") : fname.substr(4);
        ZKCFE(fromSti ? c.stiName : c.cmfName, suffix, c.logName, 512, st);
        if (ZkPassed("ZKPCML", st)) return;
      }
      continue;
    }
    const bool isIn = lower.rfind("-in=", 0) == 0, isOut = lower.rfind("-out=", 0) == 0;
    if (isIn || isOut) {
      std::string nm = lower.substr(isIn ? 4 : 5);
      ZKOMQ(nm, st);
      if (ZkPassed("ZKPCML", st)) return;
      int& count = isIn ? c.inCount : c.outCount;
      int max = isIn ? c.inMax : c.outMax;
      ++count;
      if (count > max) {
        ZKTO1(" \\%\\% Found %t on the Command line", word, 0, s);
        if (max > 0)
          return CmlFail(isIn ? "E-Too many -in=<filename> on the Command line"
                              : "E-Too many -out=<filename> on the Command line",
                         st);
        return CmlFail(isIn ? "E-No -in=<filename> allowed on the Command line here"
                            : "E-No -out=<filename> allowed on the Command line here",
                       st);
      }
      (isIn ? c.inNames : c.outNames).push_back(nm);
      continue;
    }
    std::string extra = word;
    ZKOMQ(extra, st);
    if (ZkPassed("ZKPCML", st)) return;
    ++c.extraCount;
    if (c.extraCount > c.extraMax) {
      if (c.extraMax > 0) {
        ZKTO1(" \\%\\% Found %t on the Command line", word, 0, s);
        return CmlFail("E-Too many extra words on the Command line", st);
      }
      ZKTO1(" \\%\\% Found unexpected word %t on the Command line.", word, 0, s);
      return CmlFail("E-No extra words allowed on the Command line", st);
    }
    c.extraWords.push_back(extra);
  }
  if (silent) {
    char dest = 'n';
    int unit = -1;
    ZKLOG(dest, unit, st);
    if (ZkPassed("ZKPCML", st)) return;
    if (dest != 'b') {
      ZKPGER();
      return CmlFail("E-Unexpected TLOGCH", st);
    }
    ZKSLOG(true, unit, 'l', st);
  }
  ZKSSIL(silent);
}

void ZKPLOG(int logUnit, std::string& st) {
  bool silent = false;
  char dest = 'n';
  int tlog = -1;
  ZKSIL(silent, st);
  if (!ZkIsErr(st)) ZKLOG(dest, tlog, st);
  if (ZkPassed("ZKPLOG", st)) return;
  if (dest != (silent ? 'l' : 'b')) {
    ZkStopWith("ZKPLOG", "E-Unexpected TLOGCH", true, st);
    return;
  }
  // Count the lines before our own marker, so that a line of the run that
  // happens to read like the marker is copied like any other.
  int rc = RtRewind(tlog);
  int lines = 0;
  std::string line;
  while (rc == 0 && (rc = RtReadLine(tlog, line)) == 0) ++lines;
  if (rc == kRtEof) rc = RtWriteLine(tlog, kLogMarker);
  if (rc != 0) {
    ZKWERR(tlog, rc, st);
    PERETM("ZKPLOG", st);
    return;
  }
  ZKREW(tlog, st);
  if (ZkPassed("ZKPLOG", st)) return;
  for (int i = 0; i <= lines; ++i) {
    rc = RtReadLine(tlog, line);
    std::string s;
    if (rc == kRtEof) {
      ZKTO2("\n  **STOP since end of file reached during", "\n    a read statement from unit number %i.",
            " ", " ", tlog, 0, s);
      st = "E--END OF FILE DURING READ";
      PERETM("ZKPLOG", st);
      return;
    }
    if (rc != 0) {
      ZKTO2("\n  **STOP since error during read from unit number %i.", "\n     (IOSTAT value is %i.)",
            " ", " ", tlog, rc, s);
      st = "E--READ ERROR";
      PERETM("ZKPLOG", st);
      return;
    }
    if (i == lines) break;  // our marker
    std::string t = ZkTrim(line);
    rc = RtWriteLine(logUnit, t.empty() ? " " : t);
    if (rc != 0) {
      ZKWERR(logUnit, rc, st);
      PERETM("ZKPLOG", st);
      return;
    }
  }
  ZKRUN().startLogUnit = -1;
  CLSEQ(tlog, "delete", st);
  if (ZkPassed("ZKPLOG", st)) return;
  int u = tlog;
  ZKUNIT("end", u, st);
  if (ZkIsErr(st)) PERET("ZKPLOG");
}

void ZKTLG(bool tempLog, bool keep, std::string& st) {
  if (tempLog) {
    char dest = 'n';
    int unit = -1;
    bool silent = false;
    ZKLOG(dest, unit, st);
    if (!ZkIsErr(st)) ZKSIL(silent, st);
    if (ZkIsErr(st)) {
      PERET("ZKTLG ");
      return;
    }
    if (dest != (silent ? 'l' : 'b')) {
      ZKPGER();
      st = "E-Unexpected TLOGCH";
      PERETM("ZKTLG ", st);
      return;
    }
    // Kept (option KLG), it stays the run's log to the end.
    ZKRUN().startLogUnit = -1;
    if (!keep) {
      CLSEQ(unit, "delete", st);
      if (!ZkIsErr(st)) {
        int u = unit;
        ZKUNIT("end", u, st);
      }
      ZKSLOG(false, unit, 'n', st);
      if (ZkIsErr(st)) {
        PERET("ZKTLG ");
        return;
      }
    }
  }
  ZKLFRP(st);
  if (ZkIsErr(st)) PERET("ZKTLG ");
}

void ZKFLPN(std::string_view dir, std::string_view rel, std::string& full, std::string& st) {
  full.clear();
  std::string d = ZkTrim(dir), r = ZkTrim(rel);
  const std::string d0 = d, r0 = r;
  auto illegal = [&](const std::string& msg) {
    std::string s;
    ZKTO2("\n Making full path name. Illegal combination:",
          "\n  DirectoryName=\"%t\"\n  RelativeName=\"%t\"", d0, r0, 0, 0, s);
    ZkStopWith("ZKFLPN", msg, true, st);
  };
  auto tooLong = [&](std::size_t len) {
    std::string s;
    ZKTO2("Length %i of output name is %t %i.", "\\x", "larger than the allowed maximum of", " ",
          static_cast<int>(len), 512, s);
    st = "E-Output name too long";
    PERETM("ZKFLPN", st);
  };
  std::string result;
  for (;;) {
    while (!d.empty() && d.back() == '/') d.pop_back();
    if (!r.empty() && r[0] == '/') {
      result = r;
      break;
    }
    if (r == "." || r.rfind("./", 0) == 0) {
      r = r.size() > 2 ? r.substr(2) : std::string();
      continue;
    }
    if (r == ".." || r.rfind("../", 0) == 0) {
      std::size_t sep = d.rfind('/');
      if (sep == std::string::npos) return illegal("E-Expect / in DirectoryName here");
      d = d.substr(0, sep);
      r = r.size() > 3 ? r.substr(3) : std::string();
      continue;
    }
    std::size_t m = r.find('/');
    if (m == std::string::npos) {
      result = r.empty() ? (d.empty() ? std::string("/") : d) : d + "/" + r;
      break;
    }
    if (d.size() + m + 1 > 512) return tooLong(d.size() + r.size() + 1);
    d = d + "/" + r.substr(0, m);
    r = r.substr(m + 1);
  }
  if (result.size() > 512) return tooLong(result.size());
  full = result;
}

}  // namespace kx
