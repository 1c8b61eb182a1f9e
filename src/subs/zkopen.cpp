#include "subs/zkopen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/userfile.h"
#include "subs/foreign.h"
#include "subs/harcre.h"
#include "subs/rtcommit.h"
#include "subs/runtime.h"
#include "subs/zkans.h"
#include "subs/zkerr.h"
#include "subs/zktog.h"
#include "subs/zkinc.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {
namespace {

void Banner(std::string_view routine, std::string msg, std::string& st) {
  ZKPGER();
  st = std::move(msg);
  PERETM(routine, st);
}

bool Is(std::string_view a, std::string_view b) {
  bool eq = false;
  std::string s;
  ICCHEQ(a, b, eq, s);
  return eq;
}

// The last open failed because the run may not use the file as asked (a
// refusal with its own reason), not because it could not be opened.
bool RefusedOpen() { return ZKOPFAIL().rtError && RtLastErrorRefused(); }

// Why the system refused to open name with e, in the save door's words, the
// folder named where it is the folder's fault; "" for a status of the run
// time's own.
std::string OpenWhy(std::string_view name, int e) {
  if (e <= 0 || e >= kRtErrNotConnected) return "";
  const std::string full = RtFullName(name);
  const std::size_t slash = full.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : full.substr(0, std::max<std::size_t>(slash, 1));
  struct stat sb{};
  if ((e == EACCES || e == EPERM) && ::stat(full.c_str(), &sb) == 0 && ::access(full.c_str(), W_OK) != 0)
    return "the file is read-only";
  return FolderWhy(e, folder);
}

// The explanation of a failed open; false when a line could not be written.
void ExplainFailure(std::string_view name, bool isNew, std::string& st) {
  const ZkOpenFailure& f = ZKOPFAIL();
  // Why a file could not be opened is said where the run was started too: it
  // may be the log itself that could not be.
  ZkTellTerminalToo();
  // A file the run may not use as asked: its reason is the whole story.
  if (RefusedOpen()) {
    if (isNew) ZKTO1("\n \\%\\% UNABLE TO CREATE NEW FILE \\b'%t'.", RtFullName(name), 0, st);
    else ZKTO1("\n \\%\\% UNABLE TO OPEN EXISTING FILE \\b'%t'.", RtFullName(name), 0, st);
    if (!ZkIsErr(st)) ZkBecause(RtLastErrorText(), st);
    if (!ZkIsErr(st)) ZKTO(" Nothing has been changed.", st);
    return;
  }
  auto general = [&]() {
    ZKTO2(" This may be because this file does not exist, or",
          "\n  because this is not a legal file name,\n%s\n%s",
          "  or an existing version of this file may be in use",
          "  in another application. [If so, you will need to", 0, 0, st);
    if (!ZkIsErr(st)) ZKTO1("  close the file in that application before\n%s]", "  proceeding here.", 0, st);
    if (!ZkIsErr(st))
      ZKTO1(" Alternatively, perhaps the file is owned by another \n%s.", "  user, or is read only", 0,
            st);
  };
  if (isNew) ZKTO1("\n \\%\\% UNABLE TO CREATE NEW FILE \\b'%t'.", RtFullName(name), 0, st);
  else ZKTO1("\n \\%\\% UNABLE TO OPEN EXISTING FILE \\b'%t'.", name, 0, st);
  if (ZkIsErr(st)) return;
  if (isNew) {
    switch (f.omess) {
      case 2:
        ZKTO1(" It seems that the file already exists but cannot %s.", "be deleted", 0, st);
        if (!ZkIsErr(st))
          ZKTO1(" Maybe the existing version of this file is\n%s", "   in use in another application.", 0, st);
        if (!ZkIsErr(st))
          ZKTO1(" [If so, you will need to close the file in \n%s.]",
                "  that application before proceeding here", 0, st);
        if (!ZkIsErr(st))
          ZKTO1(" Alternatively, perhaps the file is owned by another \n%s.", "  user, or is read only",
                0, st);
        break;
      case 3:
        ZKTO1(" Unable to write to new file \n%s", name, 0, st);
        // A full disk is told below with the room free: no guess at another cause.
        if (!ZkIsErr(st) && !(f.rtError && (f.iostat == ENOSPC || f.iostat == EDQUOT)))
          ZKTO1(" Is this file open in another application or\n%s",
                " is writing not permitted in this directory?", 0, st);
        break;
      case 5:
        ZKTO1(" This file is also an input of this run; %s.", "it cannot be its output too", 0, st);
        break;
      case 8:
        ZKTO1(" This file is already an output of this run; %s.", "it cannot take a second one", 0, st);
        break;
      case 0: general(); break;
      default: Banner("OPSFPN", "E-Expect OMESS=0. new/nwk cases", st); return;
    }
  } else {
    switch (f.omess) {
      case 1:
        ZKTO1(" It seems that the file may be in use in %s.", "another application", 0, st);
        if (!ZkIsErr(st))
          ZKTO1(" [If so, you will need to close the file in \n%s.]",
                "  that application before proceeding here", 0, st);
        if (!ZkIsErr(st))
          ZKTO1(" Alternatively, perhaps the file is owned by another \n%s.", "  user, or is read only",
                0, st);
        break;
      case 4: ZKTO("  It seems that the file does not exist.", st); break;
      case 5:
        ZKTO1(" This file is also an input of this run; %s.", "it cannot be its output too", 0, st);
        break;
      case 6:
        ZKTO1(" This file is also an output of this run; %s.", "it cannot be its input too", 0, st);
        break;
      case 7:
        ZKTO1(" This is not an ordinary file (it may be a device %s).", "or a pipe", 0, st);
        break;
      case 9: ZKTO(" This is a folder, not a file.", st); break;
      case 11: {
        // Whose it is, in the words every other refusal of such a file uses.
        struct stat sb{};
        if (::stat(std::string(name).c_str(), &sb) != 0) {
          general();
          break;
        }
        ZKTO1(" Because %t.", OthersFileWhy(sb.st_uid), 0, st);
        if (!ZkIsErr(st)) ZKTO(" Nothing has been changed.", st);
        break;
      }
      case 10: ZKTO(" You have no permission to read this file.", st); break;
      case 22:
        ZKTO2("This file is a Lahey binary file. You need to %t",
              "\n to a Fujitsu binary file before this program %t.", "convert it", "read it", 0, 0, st);
        break;
      case 21:
        ZKTO2("This file is a Fujitsu binary file. You need to %t",
              "\n to a Lahey binary file before this program %t.", "convert it", "read it", 0, 0, st);
        break;
      case 0: general(); break;
      default:
        ZKTO1(" [OMESS=%i]", "", f.omess, st);
        Banner("OPSFPN", "E-Expect OMESS=0. old/wro cases", st);
        return;
    }
  }
  if (ZkIsErr(st)) return;
  if (f.rtError) {
    ZKTIOS(f.iostat);
    if (f.inquiry) ZKTO1("     [IOSTAT value is %i, an Inquire error.]", "", f.iostat, st);
    else ZKTO1("     [IOSTAT value is %i.]", "", f.iostat, st);
    if (const std::string why = OpenWhy(name, f.iostat); !ZkIsErr(st) && !why.empty()) ZkBecause(why, st);
  }
}

}  // namespace

void OPNOFH(std::string_view, int, int, std::string&) {}

void OPSEQ(int unit, std::string_view name, std::string_view statusword,
           std::string_view formword, int reclIn, int& reclOut, bool& opened, std::string& st) {
  OPSEQ2(unit, name, statusword, formword, reclIn, reclOut, opened, st);
  if (ZkIsErr(st)) PERET("OPSEQ ");
}

void OPSFPN(int unit, std::string_view name, std::string_view statusword,
            std::string_view typeword, int reclIn, int& reclOut, bool& opened, std::string& st) {
  ZKOPFAIL() = ZkOpenFailure();
  opened = false;
  const bool isOld = Is(statusword, "old"), isWro = Is(statusword, "wro"), isNew = Is(statusword, "new"),
             isNwk = Is(statusword, "nwk");
  const bool header = Is(typeword, "header"), fmt = Is(typeword, "formatted"),
             unf = Is(typeword, "unformatted"), print = Is(typeword, "print");
  if (!(isOld || isWro || isNew || isNwk) || !(header || fmt || unf || print)) {
    Banner("OPSFPN",
           "E-UNEXPECTED STATUS: " + std::string(statusword) + " OR TYPE: " + std::string(typeword), st);
    return;
  }
  if (print && (isOld || isWro)) {
    Banner("OPSFPN", "E-PRINT FILES CANNOT BE OLD FILES", st);
    return;
  }
  if (name.size() > kOpenNameMax && ZkTrim(name).size() > kOpenNameMax) {
    Banner("OPSFPN", "E-CONVNM not long enough", st);
    return;
  }
  const bool unformatted = header || unf;
  // An old binary file in the foreign layout is read through a native copy.
  int converted = 0;
  std::string openName = ZkTrim(name);
  // The original of a converted copy is what the run reads.
  if (const int refused = ZkOpenRefusal(openName, statusword)) {
    ZKOPFAIL().omess = refused;
    ExplainFailure(openName, isNew || isNwk, st);
    if (ZkIsErr(st)) PERET("OPSFPN");
    return;
  }
  if (isOld && unformatted) {
    std::string convnm;
    ZKCVBF(openName, converted, convnm, st);
    if (ZkIsErr(st)) {
      PERET("OPSFPN");
      return;
    }
    if (converted == 1) openName = convnm;
  }
  OPSEQ(unit, openName, statusword, unformatted ? "unformatted" : "formatted", reclIn, reclOut, opened, st);
  // A copy that is not in use would stay behind in the temporary folder.
  if (converted == 1 && !opened) ZkRemoveTempCopy(openName);
  if (ZkIsErr(st)) {
    PERET("OPSFPN");
    return;
  }
  if (!opened && ZKOPFAIL().rtError && ZKOPFAIL().iostat == kRtErrBusy) {
    // Held by another run for its own: nothing is to be read or written
    // beside it until it has finished.
    ExplainFailure(ZkTrim(name), isNew || isNwk, st);
    if (!ZkIsErr(st)) ZKTO(" Run again once that run has finished.", st);
    if (!ZkIsErr(st)) st = "E-Another run is at work in the folder";
    PERETM("OPSFPN", st);
    return;
  }
  if (!opened && ZKOPFAIL().rtError && ZKOPFAIL().iostat == kRtErrUnsettled) {
    // Not a failure of the file itself: what a killed run left unfinished
    // names it, and no other name would do. The run stops, saying why.
    ZKTIOS(ZKOPFAIL().iostat);
    st = UnsettledTag(RtLastErrorText());
    PERETM("OPSFPN", st);
    return;
  }
  if (!opened) {
    ExplainFailure(ZkTrim(name), isNew || isNwk, st);
    if (ZkIsErr(st)) PERET("OPSFPN");
    return;
  }
  if (converted == 1) {
    RtNoteRead(ZkTrim(name));
    RtShowAs(unit, ZkTrim(name));
    std::string mark(6, ' ');
    int u = unit;
    ZKUNI2("tempcopy", u, mark, st);
    if (!ZkIsErr(st)) ZKUNI2("tempc?", u, mark, st);
    if (ZkIsErr(st)) {
      PERET("OPSFPN");
      return;
    }
    if (ZkTrim(mark) != "y") {
      Banner("OPSFPN", "E-Expect UNDESC=y but found UNDESC=" + mark, st);
      return;
    }
  }
  bool echo = false;
  ZKEFO(echo, st);
  if (ZkIsErr(st)) {
    PERET("OPSFPN");
    return;
  }
  const char* label =
      (isNew || isNwk) ? "Opened new file" : (isOld ? "Opened existing file" : "Opened, for writing, file");
  if (echo) {
    ZKIEFN(unit, label, st);
    if (ZkIsErr(st)) {
      PERET("OPSFPN");
      return;
    }
  }
  // An existing file: its creation information (a failure is only a warning),
  // and a header-array file rewound after it.
  if (isOld) ZkReadCreationOnOpen(unit, typeword, st);
  else if (isWro && header) {
    ZKREW(unit, st);
    if (ZkIsErr(st)) PERET("OPSFPN");
  }
}

void ZkBecause(const std::string& why, std::string& st) {
  const std::size_t cut = why.find('\n');
  // Unbroken: a file's or folder's name in it stays whole on its line.
  ZKTOWE('t', 0, 'x', " Because " + why.substr(0, cut) + ".");
  for (std::size_t at = cut; !ZkIsErr(st) && at != std::string::npos;) {
    const std::size_t end = why.find('\n', at + 1);
    ZKTOWE('t', 0, 'x', why.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
    at = end;
  }
}

std::string ZkNotOpenedStatus() {
  // Each told with its reason above: no input was unexpected.
  if (RefusedOpen()) return "E-File refused";
  if (ZKOPFAIL().rtError && ZKOPFAIL().omess == 3) return "E-WRITE ERROR";
  return "E-Unexpected input in non-recovery mode";
}

void ZKDFNM(bool& again, std::string& st) {
  again = false;
  bool rec = false;
  ZKREC(rec, st);
  if (ZkIsErr(st)) {
    PERET("ZKDFNM");
    return;
  }
  if (!rec) {
    // A file the run may not use as asked was refused with its reason: no
    // input was unexpected.
    st = ZkNotOpenedStatus();
    PERETM("ZKDFNM", st);
    return;
  }
  ZKTO("\n Do you wish to enter a different file name?    [Y/n]", st);
  char a = ' ';
  if (!ZkIsErr(st)) ANSCK(a, " yn", st);
  if (ZkIsErr(st)) {
    PERET("ZKDFNM");
    return;
  }
  if (a == 'n') {
    ZKTO("  (Not attempting again to open the file.)", st);
    return;
  }
  RtNoteRefused();
  again = true;
}

void OPSFL(int unit, bool nameGiven, std::string_view name, std::string_view statusword,
           std::string_view typeword, bool useSuffix, std::string_view suffix, bool useDefault,
           std::string_view defName, int reclIn, int& reclOut, std::string& usedName,
           std::size_t usedNameMax, int& namelen, bool essential, bool& opened, std::string& st) {
  usedName.clear();
  namelen = 1;
  opened = false;
  const std::size_t maxLen = usedNameMax;
  // The suffix as its declared text is cut: its length without trailing blanks,
  // at least one character (a blank suffix stays one blank).
  const std::size_t slen = static_cast<std::size_t>(std::max(1, NLFNAM(suffix)));
  std::string suf(suffix.substr(0, std::min(slen, suffix.size())));
  suf.resize(slen, ' ');
  bool offerDefault = useDefault;
  for (;;) {
    std::string n;
    bool refused = false;
    if (nameGiven) {
      n = ZkTrim(name);
      if (n.size() > kOpenNameMax) return Banner("OPSFL ", "E-NAMEXS too short", st);
    } else {
      if (useSuffix) {
        ZKTO("\n Input the full name (excluding suffix) of this file.", st);
        if (!ZkIsErr(st))
          ZKTO2("  (The suffix '%s' will be ", "appended automatically to your input.)", suf, "", 0, 0, st);
      } else {
        ZKTO("\n Input the full name (INCLUDING suffix) of this file.", st);
      }
      if (ZkIsErr(st)) {
        PERET("OPSFL ");
        return;
      }
      if (offerDefault) {
        const std::size_t dlen = static_cast<std::size_t>(std::max(1, NLFNAM(defName)));
        if (dlen + (useSuffix ? slen : 0) > maxLen) return Banner("OPSFL ", "E-DEFNM plus SUFFIX too long", st);
        ZKTO1("   Enter a CARRIAGE-RETURN to use the name \\b   '%t'.", defName, 0, st);
      }
      std::string answer;
      if (!ZkIsErr(st)) ZKINCS(answer, st, kOpenNameMax);
      if (ZkIsErr(st)) {
        PERET("OPSFL ");
        return;
      }
      if (offerDefault && ZkTrim(answer).empty()) {
        n = ZkTrim(defName);
        offerDefault = false;
      } else if (answer.empty() || answer[0] == ' ') {
        ZKTO(" Filenames should not begin with a blank character.", st);
        if (ZkIsErr(st)) {
          PERET("OPSFL ");
          return;
        }
        refused = true;
      } else {
        n = ZkTrim(answer);
      }
    }
    if (!refused) {
      // The name as opened: a given name must fit whole, a typed one is cut to
      // leave room for the suffix.
      if (n.empty()) n = " ";
      std::string lus;
      if (!useSuffix) {
        if (nameGiven && n.size() > maxLen) return Banner("OPSFL ", "E-NAME too long", st);
        lus = n.substr(0, std::min(n.size(), maxLen));
      } else if (nameGiven) {
        if (n.size() + slen > maxLen) return Banner("OPSFL ", "E-NAME plus SUFFIX too long", st);
        lus = n + suf;
      } else if (slen < maxLen) {
        lus = n.substr(0, std::min(n.size(), maxLen - slen)) + suf;
      } else {
        lus = suf.substr(0, maxLen);
        if (slen > maxLen) st = "W-Suffix has been truncated";
      }
      namelen = static_cast<int>(lus.size());
      usedName = lus;
      const int trimmed = static_cast<int>(ZkTrim(lus).size());
      if (trimmed != namelen && !(trimmed == 0 && namelen == 1))
        return Banner("OPSFL ", "E-Unexpected NLFNAM value", st);
      OPSFPN(unit, lus, statusword, typeword, reclIn, reclOut, opened, st);
      if (ZkIsErr(st)) {
        PERET("OPSFL ");
        return;
      }
      if (opened) return;
    }
    if (essential) {
      st = "E-Unable to open an essential file";
      PERETM("OPSFL ", st);
      return;
    }
    bool rec = false;
    ZKREC(rec, st);
    if (ZkIsErr(st)) {
      PERET("OPSFL ");
      return;
    }
    if (!rec) {
      st = ZkNotOpenedStatus();
      PERETM("OPSFL ", st);
      return;
    }
    if (nameGiven) return;
    bool again = false;
    ZKDFNM(again, st);
    if (ZkIsErr(st)) {
      PERET("OPSFL ");
      return;
    }
    if (!again) return;
  }
}

void OPFLPN(int unit, std::string_view name, std::string_view statusword, std::string_view form,
            bool& opened, std::string& st) {
  int reclOut = 0;
  OPSFPN(unit, name, statusword, form, 0, reclOut, opened, st);
  if (ZkIsErr(st)) PERET("OPFLPN");
}

void OPFILE(int unit, std::string_view statusword, std::string_view typeword, std::string& name,
            bool& opened, std::string& st) {
  int reclOut = 0;
  int len = 0;
  OPSFL(unit, false, "", statusword, typeword, false, "", false, "", 0, reclOut, name, kOpenNameMax, len, false,
        opened, st);
  if (ZkIsErr(st)) PERET("OPFILE");
}

void OPAPPS(int unit, std::string_view statusword, std::string_view typeword,
            std::string_view suffix, std::string& name, bool& opened, std::string& st) {
  int reclOut = 0;
  int len = 0;
  OPSFL(unit, false, "", statusword, typeword, true, suffix, false, "", 0, reclOut, name, kOpenNameMax, len,
        false, opened, st);
  if (ZkIsErr(st)) PERET("OPAPPS");
}

}  // namespace kx
