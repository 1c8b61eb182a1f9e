/*
 * Lets the user choose how a program runs, such as in batch, with stored inputs, or with log and
 * report files, and puts the choices into effect. ZKCBOP drives it: it carries out options from
 * the command line, then loops over a menu drawn by ZKDBOP, sending each answer to ZKPBOP or, for
 * questions, to ZKHOP. The choices gather in one ZkOptions object, while files and switches are
 * also registered with the run as they are chosen. ZKSBOP applies the remaining batch and brief
 * settings once the menu is over. Errors are carried in st and traced by each level on the way
 * out.
 */
#include "subs/zkbop.h"

#include "subs/runtime.h"

#include "subs/zkans.h"
#include "subs/zkcml.h"
#include "subs/zkerr.h"
#include "subs/zkinc.h"
#include "subs/zkopen.h"
#include "subs/zkrcon.h"
#include "subs/zkstop.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {
namespace {

// True means st holds an error and the caller should return, with its name passed on for the
// trace.
bool Traced(std::string& st, const char* name) {
  if (ZkPassed(name, st)) return true;
  return false;
}

// Ends an option with an error where no corrected input can be asked for.
void NonRecovery(std::string& st) {
  st = "E-Unexpected input in non-recovery mode";
  PERETM("ZKPBOP", st);
}

// A file the run was refused with its reason said above: no input was
// unexpected.
void Refused(std::string& st) {
  st = "E-File refused";
  PERETM("ZKPBOP", st);
}

// Asks whether output goes to both the terminal and the log.
bool AskDestination(char& dest, std::string& st) {
  ZKTO2(" Do you want output to go both to the terminal%s", "  or just to the log file  [L]?  %s",
        " and the log file   [B]", "([B] is the default)", 0, 0, st);
  // A plain Return reaches this as a blank, which is allowed and counts as 'b'. On failure dest is
  // left alone and the caller does the tracing.
  char a = ' ';
  if (!ZkIsErr(st)) ANSCK(a, "bl ", st);
  if (ZkIsErr(st)) return false;
  dest = a == 'l' ? 'l' : 'b';
  return true;
}

void GiveBack(int unit, std::string& st) {
  // The unit goes in through a copy, so the caller's own number survives whatever ZKUNIT does with
  // its argument.
  int u = unit;
  ZKUNIT("end", u, st);
}

}  // namespace

// The match is exact, so the code must already be in lower case and cut to three letters, as the
// callers of ZKPBOP and ZKIBOP arrange for menu answers.
bool ZKBOP(std::string_view code) {
  static constexpr const char* kCodes[] = {"bat", "bpr", "sti", "sif", "log", "asi",
                                           "rpt", "klg", "whs", "esh", "dro", "dre"};
  for (const char* c : kCodes)
    if (code == c) return true;
  return false;
}

// Draws one half of the menu for each call: "top" shows the options with an arrow at those in
// effect, "bot" the instructions. The sti letter serves two entries, 'u' marking STI and 'a'
// marking ASI, so at most one of them has an arrow.
void ZKDBOP(std::string_view title, std::string_view part, bool batch, bool brief, char sti,
            bool sif, bool log, std::string& st) {
  auto mark = [](bool on) { return std::string(on ? "-->" : "   "); };
  if (part == "top") {
    ZKTO2("\n\n %s%s", "\\x", std::string(49, '+'), std::string(11, '+'), 0, 0, st);
    if (!ZkIsErr(st)) ZKTO2("\n\n%s%s OPTIONS", "\\x", std::string(19, ' '), title, 0, 0, st);
    if (!ZkIsErr(st)) ZKTO1("%s ( --> indicates those in effect )", std::string(13, ' '), 0, st);
    if (!ZkIsErr(st))
      ZKTO2("\n  %s BAT Run in batch         ", " %s STI Take inputs from a Stored-input file", mark(batch),
            mark(sti == 'u'), 0, 0, st);
    if (!ZkIsErr(st))
      ZKTO2("  %s BPR Brief prompts        ", " %s SIF Store inputs on a file", mark(brief), mark(sif), 0,
            0, st);
    if (!ZkIsErr(st))
      ZKTO2("  %s LOG Output to log file   ", " %s ASI Add to incomplete Stored-input file", mark(log),
            mark(sti == 'a'), 0, 0, st);
  } else if (part == "bot") {
    ZKTO1("\n Select an option   :  <opt>%s", "      Deselect an option      : -<opt>", 0, st);
    if (!ZkIsErr(st)) ZKTO1(" Help for an option : ?<opt>%s", "      Help on all options     : ??", 0, st);
    if (!ZkIsErr(st))
      ZKTO1(" Redisplay options  : /%s\n", "           Finish option selection : Carriage return", 0, st);
  } else {
    ZkStopWith("ZKDBOP", "E-Unexpected PART", true, st);
    return;
  }
  Traced(st, "ZKDBOP");
}

// Selects or deselects one option. Results go three ways: o records the choice for the menu,
// o.message holds the line ZKCBOP prints afterwards, and st is set when the run cannot go on. Many
// options also change the state of the run at once, so a later error does not undo them.
void ZKPBOP(char sign, std::string_view code, ZkOptions& o, std::string_view banner,
            std::string& st) {
  if (sign != '+' && sign != '-') {
    ZkStopWith("ZKPBOP", "E-Unexpcted ONOFF", true, st);
    return;
  }
  const auto& cml = ZKRUN().cml;
  // A message from the previous option must not be shown for this one. If it stays empty, ZKCBOP
  // prints a blank line.
  o.message.clear();
  auto invalid = [&]() {
    RtNoteRefused();
    // In batch, or with inputs coming from a file, nobody can correct the choice, so it is an
    // error. Otherwise a message is enough and the menu goes on.
    if (o.batch || o.sti != 'n') {
      ZKTO("\n Invalid option", st);
      if (Traced(st, "ZKPBOP")) return;
      NonRecovery(st);
      return;
    }
    o.message = "Invalid option";
  };
  // An option whose file could not be opened: message, then the failure in batch.
  auto notOpened = [&](const char* msg, int unit) {
    if (o.batch || o.sti != 'n') {
      ZKTO(msg, st);
      if (Traced(st, "ZKPBOP")) return;
      // A refusal has already been explained to the user, so it gets its own status instead of the
      // general one for files that would not open.
      if (RtLastErrorRefused()) {
        Refused(st);
      } else {
        st = ZkNotOpenedStatus();
        PERETM("ZKPBOP", st);
      }
      return;
    }
    o.message = msg;
    // The menu continues after this, so the unit reserved for the file is handed back for later
    // use.
    GiveBack(unit, st);
    Traced(st, "ZKPBOP");
  };
  const std::string c(code);
  if (sign == '+') {
    if (c == "bat") {
      o.message = "Running in batch";
      // This sets the flag alone. Recovery is switched off later, in ZKSBOP, but a wrong menu
      // choice counts as an error from now on because the flag is tested there.
      o.batch = true;
    } else if (c == "bpr") {
      o.message = "Brief prompts";
      o.brief = true;
    } else if (c == "sti" || c == "asi") {
      const bool isSti = c == "sti";
      // STI and ASI share one state, so choosing either while one is active is an error, even for
      // an interactive user.
      if (o.sti != 'n') {
        ZKTO(" Input is already being taken from a Stored-input file.", st);
        if (!Traced(st, "ZKPBOP")) NonRecovery(st);
        return;
      }
      char dest = 'b';
      // With a log running, the user must say whether the terminal still gets output. This is
      // asked before the input source is switched below. When the stored-input file came from the
      // command line, the command line settles the question as well.
      if (isSti && o.log) {
        if (cml.sti) dest = cml.logOnly ? 'l' : 'b';
        else if (!AskDestination(dest, st)) return (void)Traced(st, "ZKPBOP");
      }
      int unit = 0;
      ZKUNIT("new", unit, st);
      if (Traced(st, "ZKPBOP")) return;
      if (!cml.sti) {
        ZKTO("\n STORED-INPUT FILE TO USE", st);
        if (Traced(st, "ZKPBOP")) return;
      }
      // No path returns between this call and the matching ZKSECI(true). Errors are examined only
      // after it, so the setting is put back when the opening fails too.
      ZKSECI(false);
      bool opened = false;
      std::string name;
      if (isSti) {
        if (cml.sti) {
          ZKTO1("\n (Opening Stored-input file '%t')", cml.stiName, 0, st);
          if (!ZkIsErr(st)) OPFLPN(unit, cml.stiName, "old", "formatted", opened, st);
        } else {
          OPFILE(unit, "old", "formatted", name, opened, st);
        }
      } else {
        ZKUNIT("w512", unit, st);
        if (!ZkIsErr(st)) OPFILE(unit, "wro", "formatted", name, opened, st);
      }
      ZKSECI(true);
      if (Traced(st, "ZKPBOP")) return;
      if (!opened) return notOpened("(Not taking inputs from a Stored-input file)", unit);
      if (isSti) {
        o.message = "Taking inputs from a Stored-input file";
        o.sti = 'u';
        // The log keeps its unit: ZKLOG fetches it, and ZKSLOG registers it again with the
        // destination chosen above.
        if (o.log) {
          char d = 'n';
          int logUnit = -1;
          ZKLOG(d, logUnit, st);
          if (!ZkIsErr(st)) ZKSLOG(true, logUnit, dest, st);
        }
      } else {
        o.message = "Adding to incomplete Stored-input file";
        o.sti = 'a';
        // Adding to an existing stored-input file replaces storing on a new one. The new file is
        // closed with "delete", its unit is given back, and the option is cleared so that the menu
        // no longer marks it.
        if (o.sif) {
          bool inUse = false;
          int sifUnit = -1;
          ZKSIF(inUse, sifUnit, st);
          if (!ZkIsErr(st) && inUse) {
            CLSEQ(sifUnit, "delete", st);
            if (!ZkIsErr(st)) GiveBack(sifUnit, st);
          }
          ZKSSIF(false, 0);
          o.sif = false;
        }
      }
      if (!ZkIsErr(st)) ZKSSTI(std::string(1, o.sti), unit, st);
      if (Traced(st, "ZKPBOP")) return;
      // Stored answers cannot be corrected as they are read, so batch goes on with either option
      // and recovery is off immediately, without waiting for ZKSBOP.
      o.batch = true;
      ZKSREC(false);
    } else if (c == "sif") {
      int unit = 0;
      ZKUNIT("new", unit, st);
      if (!ZkIsErr(st)) ZKUNIT("w512", unit, st);
      if (!ZkIsErr(st)) ZKTO("\n FILE TO STORE INPUTS ON", st);
      bool opened = false;
      std::string name;
      if (!ZkIsErr(st)) OPFILE(unit, "nwk", "formatted", name, opened, st);
      if (Traced(st, "ZKPBOP")) return;
      if (!opened) return notOpened("(Not storing inputs on a file)", unit);
      o.message = "Storing inputs on a file";
      o.sif = true;
      ZKSSIF(true, unit);
      o.batch = true;
      ZKSREC(false);
      // The file starts with an answer of its own. When it is later used as stored input, "bat" is
      // the first menu selection read, and carryOut looks at no more than its first three letters.
      ZKTOG('f', unit, "%t", "\\x", "\\x", "bat  !  This runs the program in \"batch\" mode", " ", " ", 0,
            0, 0, 0, st);
      Traced(st, "ZKPBOP");
    } else if (c == "log") {
      // A second log is harmless for an interactive user, who just sees the message. In batch or
      // with stored input it is an error.
      if (o.log) {
        ZKTO(" There is already a log file in use.", st);
        if (Traced(st, "ZKPBOP")) return;
        if (o.batch || o.sti != 'n') NonRecovery(st);
        return;
      }
      char dest = 'b';
      // With none of these three options on, the question is skipped and the terminal keeps its
      // output unless the command line asked for the log alone.
      if (o.sti == 'n' && !o.sif && !o.batch) {
        dest = cml.logOnly ? 'l' : 'b';
      } else if (cml.log) {
        dest = 'b';
      } else if (cml.logOnly) {
        dest = 'l';
      } else {
        // The question is asked with recovery off, so an unexpected letter makes ANSCK fail
        // instead of asking again. The saved setting is put back before the result is examined, so
        // it is restored after a failure too.
        bool saved = false;
        ZKREC(saved, st);
        ZKSREC(false);
        bool ok = !ZkIsErr(st) && AskDestination(dest, st);
        ZKSREC(saved);
        if (!ok) return (void)Traced(st, "ZKPBOP");
      }
      int unit = 0;
      ZKUNIT("new", unit, st);
      if (Traced(st, "ZKPBOP")) return;
      bool opened = false;
      // A log requested on the command line already has its name, so the user is not asked for
      // one.
      if (cml.log || cml.logOnly) {
        ZKTO1("\n (Opening log file '%t')", cml.logName, 0, st);
        if (!ZkIsErr(st)) OPFLPN(unit, cml.logName, "nwk", "formatted", opened, st);
      } else {
        ZKTO("\n FILE TO WRITE OUTPUT TO", st);
        std::string name;
        if (!ZkIsErr(st)) OPFILE(unit, "nwk", "formatted", name, opened, st);
      }
      if (Traced(st, "ZKPBOP")) return;
      if (!opened) return notOpened("(Not sending output to a log file)", unit);
      o.message = dest == 'b' ? "Sending output to a log file (and the terminal)"
                              : "Sending output just to a log file";
      o.log = true;
      // When a temporary log exists, ZKPLOG is given the new unit before output is switched to it,
      // and the flag is cleared because ZKCBOP later passes it to ZKTLG. Without one, the log
      // starts here and receives its header.
      if (o.tempLog) {
        ZKPLOG(unit, st);
        o.tempLog = false;
        if (!ZkIsErr(st)) ZKSLOG(true, unit, dest, st);
      } else {
        ZKSLOG(true, unit, dest, st);
        if (!ZkIsErr(st)) ZkWriteLogHeader(unit, banner, st);
      }
      Traced(st, "ZKPBOP");
    } else if (c == "rpt") {
      bool open = false;
      int rptUnit = -1;
      ZKRPT(open, rptUnit, st);
      if (Traced(st, "ZKPBOP")) return;
      if (open) {
        o.message = "Is already a report file open";
        return;
      }
      int unit = 0;
      ZKUNIT("new", unit, st);
      if (!ZkIsErr(st)) ZKUNIT("w612", unit, st);
      if (!ZkIsErr(st)) ZKTO("\n FILE TO WRITE REPORTS TO", st);
      bool opened = false;
      std::string name;
      if (!ZkIsErr(st)) OPFILE(unit, "nwk", "formatted", name, opened, st);
      if (Traced(st, "ZKPBOP")) return;
      // Unlike the log and stored-input files, a report that cannot be opened does not stop a
      // batch run: the message is set, the unit goes back and the option stays off.
      if (!opened) {
        o.message = "(Not writing a report file)";
        GiveBack(unit, st);
        Traced(st, "ZKPBOP");
        return;
      }
      o.message = "Writing a report file";
      o.rpt = true;
      ZKTOG('f', unit, "[Result]", "\\x", "\\x", " ", " ", " ", 0, 0, 0, 0, st);
      ZKSRPT(true, unit);
      RELINF();
      if (!ZkIsErr(st) && ZKRUNC(14) >= 1)
        ZKTOG('f', unit, "ZKVer Large = %i", "\\x", "\\x", " ", " ", " ", ZKRUNC(14), 0, 0, 0, st);
      if (!ZkIsErr(st) && ZKPVI() >= 1)
        ZKTOG('f', unit, "PRVer Integer = %i", "\\x", "\\x", " ", " ", " ", ZKPVI(), 0, 0, 0, st);
      std::string comp;
      if (!ZkIsErr(st)) ZKCCMP(comp, st);
      if (!ZkIsErr(st))
        ZKTOG('f', unit, "Fortran compiler = %t", "\\x", "\\x", comp, " ", " ", 0, 0, 0, 0, st);
      Traced(st, "ZKPBOP");
    } else if (c == "klg") {
      o.message = "Keeping temporary log file";
      o.keepTempLog = true;
      ZKRUN().startLogUnit = -1;
    } else if (c == "whs") {
      o.message = "Writing Header Arrays in sparse format";
      ZKRUN().writeSparse = true;
    } else if (c == "esh") {
      o.message = "Echoing sparse header reads and writes";
      ZKRUN().echoSparse = true;
    } else if (c == "dro" || c == "dre") {
      // The two options differ in one letter of the ZKDFRO request: "?o" and "?e" ask whether a
      // file is already chosen, "so" and "se" register one. Each can therefore be chosen once,
      // independently of the other.
      const bool ok = c == "dro";
      bool chosen = false;
      int u0 = 0;
      std::string n0;
      ZKDFRO(ok ? "?o" : "?e", chosen, u0, n0, st);
      if (Traced(st, "ZKPBOP")) return;
      if (chosen) {
        o.message = ok ? "DRO already chosen" : "DRE already chosen";
        return;
      }
      int unit = 0;
      ZKUNIT("new", unit, st);
      if (!ZkIsErr(st))
        ZKTO(ok ? "\n FILE TO DELETE IF RUN OK" : "\n FILE TO DELETE IF RUN WITH ERROR", st);
      bool opened = false;
      std::string name;
      if (!ZkIsErr(st)) OPFILE(unit, "wro", "formatted", name, opened, st);
      if (Traced(st, "ZKPBOP")) return;
      if (!opened) {
        o.message = "(Could not open file to delete)";
        GiveBack(unit, st);
        Traced(st, "ZKPBOP");
        return;
      }
      o.message = ok ? "Deleting specified file if run ok" : "Deleting specified file if run with error";
      bool on = true;
      ZKDFRO(ok ? "so" : "se", on, unit, name, st);
      Traced(st, "ZKPBOP");
    } else {
      invalid();
    }
    return;
  }
  // Deselecting.
  if (c == "bat") {
    o.message = "Not running in batch";
    o.batch = false;
  } else if (c == "bpr") {
    o.message = "Full prompts";
    o.brief = false;
  } else if (c == "sti" || c == "asi") {
    const bool isSti = c == "sti";
    // Turning off what is not on gives a plain message. Once a stored-input file is in use it
    // cannot be dropped, and the attempt ends in an error even without batch.
    if (o.sti == 'n') {
      o.message = isSti ? "Not taking inputs from a Stored-input file"
                        : "Not adding to an incomplete Stored-input file";
      return;
    }
    ZKTO(isSti ? "\n Cannot turn off Stored-input file input." : "\n Cannot turn off adding to Stored-input file.",
         st);
    if (!Traced(st, "ZKPBOP")) NonRecovery(st);
  } else if (c == "sif") {
    o.message = "Not storing inputs on a file";
    o.sif = false;
    bool inUse = false;
    int unit = -1;
    ZKSIF(inUse, unit, st);
    // The file is removed, not just closed, because the user has decided against keeping the
    // inputs.
    if (!ZkIsErr(st) && inUse) {
      CLSEQ(unit, "delete", st);
      ZKSSIF(false, 0);
      if (!ZkIsErr(st)) GiveBack(unit, st);
    }
    Traced(st, "ZKPBOP");
  } else if (c == "log") {
    // This is a message and not an error, so the menu continues with the log still running.
    if (cml.log || cml.logOnly) {
      o.message = "Cannot turn off since -LOG or -LON was on command line";
      return;
    }
    o.message = "Not sending output to a log file";
    if (o.log) {
      o.log = false;
      char dest = 'n';
      int unit = -1;
      ZKLOG(dest, unit, st);
      if (!ZkIsErr(st) && dest != 'n') {
        // The log is switched off before its file is closed, so that no later message is sent to a
        // closed unit.
        ZKSLOG(false, unit, 'n', st);
        CLSEQ(unit, "delete", st);
        if (!ZkIsErr(st)) GiveBack(unit, st);
      }
    }
    Traced(st, "ZKPBOP");
  } else if (c == "rpt") {
    bool open = false;
    int unit = -1;
    ZKRPT(open, unit, st);
    // The report file is closed with "delete", so what was already written to it is dropped. If
    // none is open, only the flag and the message change.
    if (!ZkIsErr(st) && open) {
      CLSEQ(unit, "delete", st);
      ZKSRPT(false, unit);
      if (!ZkIsErr(st)) GiveBack(unit, st);
    }
    if (Traced(st, "ZKPBOP")) return;
    o.message = "Not writing a Report file";
    o.rpt = false;
  } else if (c == "klg") {
    o.message = "Not keeping temporary log file";
    o.keepTempLog = false;
  } else if (c == "whs") {
    o.message = "Not writing Header Arrays in sparse format";
    ZKRUN().writeSparse = false;
  } else if (c == "esh") {
    o.message = "Not echoing sparse header reads and writes";
    ZKRUN().echoSparse = false;
  } else {
    invalid();
  }
}

// Applies the choices that ZKPBOP merely noted and, if a report is open, completes its heading. It
// must run after the last option has been carried out, since it looks up which files are in use at
// that moment.
void ZKSBOP(bool batch, bool brief, std::string& st) {
  if (batch) ZKSREC(false);
  if (brief) ZKSFPR(false);
  bool open = false;
  int unit = -1;
  ZKRPT(open, unit, st);
  if (Traced(st, "ZKSBOP")) return;
  if (!open) return;
  // The first 18 characters of the RELINF text are left out. The text must be at least that long,
  // because substr throws when the start lies beyond the end.
  ZKTOWE('f', unit, 'a', "Release = " + RELINF().substr(18));
  char state = 'n';
  int stiUnit = -1;
  ZKSTI(state, stiUnit, st);
  // The report also names the stored-input file, labelled by whether inputs are just read from it
  // or also added to it.
  if (!ZkIsErr(st) && (state == 'u' || state == 'a'))
    ZKFNRP(state == 'u' ? "STI file" : "ASI file", stiUnit, st);
  Traced(st, "ZKSBOP");
}

// With commandLineFirst the options given on the command line are carried out before any menu. If
// there were some and finish is set, the menu is skipped altogether; without any, the menu appears
// even when finish is set.
void ZKCBOP(std::string_view banner, bool commandLineFirst, bool finish, std::string& st) {
  const auto& cml = ZKRUN().cml;
  const bool cmdStage = commandLineFirst && (cml.sti || cml.cmf || cml.log || cml.logOnly);
  if (cmdStage) {
    ZKTO("\n (Processing command line options.)\n", st);
    if (Traced(st, "ZKCBOP")) return;
  }
  ZkOptions o;
  // Batch is on from the start when the command line supplies the inputs, so that a failure in the
  // options below is treated as an error and not as a menu message.
  o.batch = cmdStage && (cml.sti || cml.cmf);
  // The answer must not be empty, since its first character is read at once. Three letters count
  // after an optional minus: "batch" selects "bat", and "-log" gives sign '-' and code "log".
  // False means an error has been traced and the caller must leave.
  auto carryOut = [&](const std::string& answer) -> bool {
    char sign = '+';
    std::string code;
    if (answer[0] == '-') {
      sign = '-';
      code = answer.substr(1, 3);
    } else {
      code = answer.substr(0, 3);
    }
    ZKPBOP(sign, code, o, banner, st);
    if (!ZkIsErr(st)) ZKTO1("%t\n", o.message.empty() ? std::string(" ") : o.message, 0, st);
    return !Traced(st, "ZKCBOP");
  };
  bool interactive = true;
  if (cmdStage) {
    // The log comes first because the "sti" option looks at o.log to decide whether the log's
    // destination has to be set again.
    if ((cml.log || cml.logOnly) && !carryOut("log")) return;
    if (cml.sti && !carryOut("sti")) return;
    if (finish) interactive = false;
  }
  if (interactive) {
    // The menu is drawn on the first pass and again after '/'. After other answers just the short
    // prompt returns, which keeps the output brief.
    bool show = true;
    for (;;) {
      if (show) {
        ZKDBOP("KALDREX", "top", o.batch, o.brief, o.sti, o.sif, o.log, st);
        if (!ZkIsErr(st)) ZKDBOP(" ", "bot", o.batch, o.brief, o.sti, o.sif, o.log, st);
        if (Traced(st, "ZKCBOP")) return;
        show = false;
      }
      ZKTO("Your selection >", st);
      std::string answer;
      if (!ZkIsErr(st)) ZKINCS(answer, st, 70);
      if (Traced(st, "ZKCBOP")) return;
      TBTRCS(answer, "lower", static_cast<int>(answer.size()), st);
      // A blank answer finishes the selection. It also ensures that answer[0] exists in the tests
      // that follow.
      if (ZkTrim(answer).empty()) break;
      if (answer[0] == '/') {
        show = true;
        continue;
      }
      if (answer[0] == '?') {
        ZKHOP(answer.substr(1), st);
        if (Traced(st, "ZKCBOP")) return;
        continue;
      }
      if (!carryOut(answer)) return;
    }
  }
  ZKSBOP(o.batch, o.brief, st);
  if (Traced(st, "ZKCBOP")) return;
  // ZKTLG receives the temporary log's state last, after the options that can change it. The call
  // is left out when finish is set and no log was named on the command line.
  if (!(finish && !(cml.log || cml.logOnly))) {
    ZKTLG(o.tempLog, o.keepTempLog, st);
    Traced(st, "ZKCBOP");
  }
}

// ---------------------------------------------------------------------------
// Help on basic options.
// ---------------------------------------------------------------------------

void ZKHOP(std::string_view text, std::string& st) {
  std::string code;
  // The short form cuts the code to three letters, the length used by the menu, and drops the
  // option that the long form hands back.
  ZKHOP(text, 3, code, st);
}

void ZKHOP(std::string_view text, int maxLen, std::string& option, std::string& st) {
  std::string t(text);
  bool basic = false, all = false;
  ZKIBOP(t, maxLen, option, basic, all, st);
  if (Traced(st, "ZKHOP ")) return;
  if (!all && !basic) ZKTO1(" Either '%t' is not an option or no help is available yet.", option, 0, st);
  else ZKBHOP(option, all, st);
  Traced(st, "ZKHOP ");
}

// Finds the first word of text and tells whether it is a known option or "?" for all. If text has
// no word, the user is asked until one is given, and text is overwritten with the reply. Only such
// replies are put in lower case here, so the caller must pass lower-case text.
void ZKIBOP(std::string& text, int maxLen, std::string& option, bool& basic, bool& all,
            std::string& st) {
  basic = all = false;
  for (;;) {
    bool found = false;
    int ws = 0, we = 0;
    ZKGNWL(text, 1, found, ws, we, st);
    if (found) {
      // The word's bounds count from 1 and include both ends, hence the shift by one in the start
      // and the length.
      std::string word = text.substr(static_cast<std::size_t>(ws - 1), static_cast<std::size_t>(we - ws + 1));
      if (word == "?") {
        all = true;
        option = " ";
      } else {
        option = word.substr(0, static_cast<std::size_t>(maxLen));
        basic = ZKBOP(option);
      }
      return;
    }
    ZKTO("Please enter help option", st);
    if (!ZkIsErr(st)) ZKINCS(text, st);
    if (Traced(st, "ZKIBOP")) return;
    TBTRCS(text, "lower", static_cast<int>(text.size()), st);
  }
}

// Builds a three-line heading, a title line between two blank ones, in the first three entries of
// lines. A width below 2 is raised to 2 so that w - 2 cannot wrap round.
void ZKBHM(std::string_view name, std::string_view title, int width,
           std::vector<std::string>& lines, std::string& /*st*/) {
  const auto w = static_cast<std::size_t>(width < 2 ? 2 : width);
  if (lines.size() < 3) lines.resize(3);
  lines[0] = std::string(w, ' ');
  std::string l2 = " " + std::string(w - 2, '=') + " ";
  std::string code = ZkTrim(name), tit = ZkTrim(title);
  std::string piece = " " + code + "  " + tit + " ";
  // The 19 is 15 columns of lead plus the 4 blanks around code and title. "BAT" with "Run in
  // batch" needs 3 + 12 + 19 = 34, which is below 79, so the title starts after 15 columns. A
  // longer one starts after 5.
  std::size_t from = (code.size() + tit.size() + 19 < w) ? 15 : 5;
  l2 = l2.substr(0, from) + piece;
  l2.resize(w, ' ');
  lines[1] = l2;
  lines[2] = std::string(w, ' ');
}

// Writes count lines beginning at first, which counts from 1. The range is checked against dim,
// the declared size, and not against the vector, so lines that the vector lacks are written as
// blanks.
void ZKTOAC(char dest, int unit, int dim, const std::vector<std::string>& lines, int first,
            int count, std::string& st) {
  TSTLEI(0, count, "E 1 110", st);
  if (!ZkIsErr(st)) TSTLEI(1, first, "E 1 120", st);
  if (!ZkIsErr(st)) TSTLEI(first + count - 1, dim, "E 1 130", st);
  if (Traced(st, "ZKTOAC")) return;
  for (int i = first; i < first + count; ++i) {
    std::string_view l = static_cast<std::size_t>(i - 1) < lines.size() ? std::string_view(lines[static_cast<std::size_t>(i - 1)]) : std::string_view(" ");
    // An empty line is replaced by a single blank before it is passed on.
    ZKTOG(dest, unit, "%t", "\\x", "\\x", l.empty() ? std::string_view(" ") : l, " ", " ", 0, 0, 0, 0, st);
    if (Traced(st, "ZKTOAC")) return;
  }
}

void ZKBBM(bool& stop, std::string& st) {
  ZKTO(" ", st);
  if (!ZkIsErr(st)) ZKTO1(" ======================================%s", std::string(39, '='), 0, st);
  if (!ZkIsErr(st)) ZKTO(" ", st);
  if (!ZkIsErr(st)) ZKTO(" Enter <Carriage Return> to continue HELP information, or", st);
  if (!ZkIsErr(st)) ZKTO(" any other key to stop HELP information.", st);
  std::string a;
  if (!ZkIsErr(st)) ZKINCS(a, st);
  if (Traced(st, "ZKBBM ")) return;
  // An answer that begins with a blank continues the help just as an empty one does. After an
  // error stop keeps the caller's value.
  stop = !a.empty() && a[0] != ' ';
}

namespace {
// The code must be in lower case, since it is compared directly with the option. Text lines are
// indented by 10 columns on a line of 79, which leaves 69 for each.
struct HelpPage {
  const char* code;
  const char* title;
  std::vector<const char*> text;
};

// The list is built at the first call and shared afterwards. Its order is the order in which the
// help on all options is shown.
const std::vector<HelpPage>& Pages() {
  static const std::vector<HelpPage> pages = {
      {"bat", "Run in batch",
       {" If you are running in any mode where it is not possible to",
        " make corrections to invalid input, choose option BAT.", "",
        " After encountering invalid input, the program will give an ", " error message and then stop.",
        "", " If you select option STI, SIF or ASI then BAT is selected", " as well.", "",
        " Further details are given in KALDREX Document", "       ZKD-1 Section 5.3.", ""}},
      {"bpr", "Brief Prompts",
       {" With option BPR, the amount of screen output is reduced in", " some places within the program.",
        " For example, this affects prompts where sets of variables ",
        " are being chosen. If you are familiar with this program",
        " and do not need full prompts, select option BPR.", "",
        " Further details are given in KALDREX Document", "       ZKD-1 Section 5.4."}},
      {"log", "Output to a log file",
       {" If you choose the option LOG, you will be asked", " the name of the LOG file to be created.", "",
        " The program will record in the  LOG file all output", " to the screen.", "",
        " If you are running the program interactively, output will ",
        " go to both the log file and the screen.", "",
        " If you are running the program from a Stored-input file,",
        " you can choose whether or not there is screen output as", " well as to the log file.", "",
        " Further details are given in KALDREX Document", "       ZKD-1 Section 5.3.3."}},
      {"sti", "Take inputs from a Stored-input file",
       {" The program takes all its inputs from a Stored-input",
        " file. This is a text file containing input responses in",
        " just the order and format that they would be given if the", " program was running interactively.",
        "", " The program will run to completion (provided the data",
        " on the file are correct) and only returns control to the", " terminal once it has finished running.",
        "", " Further details are given in KALDREX Document", "       ZKD-1 Section 5.3."}},
      {"sif", "Store inputs on a file",
       {" The program stores all your terminal inputs on a text file",
        " called a Stored-input file. You will be asked for the name", " of this newly created file.", "",
        " To rerun the program with the same inputs, choose option STI.",
        " You can also edit the file before using it to change some", " of your inputs.",
        " Adding comments (starting with !) after your responses",
        " helps you read and edit the Stored-input file later.", "",
        " Further details are given in KALDREX Document", "       ZKD-1 Section 5.3."}},
      {"asi", "Add to a Stored-Input file",
       {" A Stored-input file is a text file containing input",
        " responses normally given to a program from the terminal.", "",
        " If you choose ASI and give the name of an incomplete",
        " Stored-input file,the program takes its inputs from this",
        " file. When the program comes to  the end of this file, it",
        " transfers control to you so you can continue running the ", " program interactively.", "",
        " Your responses will be added to the end of the Stored-input", " file to create a complete new file.",
        "", " Further details are given in KALDREX Document", "       ZKD-1 Section 5.3."}},
      {"whs", "Write Header arrays in Sparse format",
       {" If you choose the option WHS, this program may", " write Header arrays in Sparse format.", "",
        " Sparse format is only supported by KALDREX programs", " written after about September 2005.", "",
        " If you are running programs (eg Orvane) written before",
        " this date, you may prefer not to allow Header", " arrays to be written in Sparse format.",
        " In that case enter -WHS to ensure that Header arrays",
        " will not be written in Sparse format."}}};
  return pages;
}
}  // namespace

void ZKBHOP(std::string_view option, bool all, std::string& st) {
  for (const HelpPage& p : Pages()) {
    if (!all && option != p.code) continue;
    // A page is laid out in 24 lines, three of them for the heading, so the text of a page may
    // have at most 21 lines: the loop below does not check.
    std::vector<std::string> lines(24, std::string(79, ' '));
    std::string upper = p.code;
    TBTRCS(upper, "UPPER", 3, st);
    ZKBHM(upper, p.title, 79, lines, st);
    int n = 3;
    for (const char* t : p.text) lines[static_cast<std::size_t>(n++)] = ZkPad(std::string(10, ' ') + t, 79);
    ZKTOAC('t', 0, 24, lines, 1, n, st);
    if (Traced(st, "ZKBHOP")) return;
    const bool isAsi = std::string_view(p.code) == "asi";
    const bool isWhs = std::string_view(p.code) == "whs";
    // A single option has one page, so the search ends there without a pause.
    if (!all) break;
    // No pause follows this page, so it runs straight on into the next one, "whs", and the user is
    // asked after both.
    if (isAsi) continue;
    (void)isWhs;
    bool stop = false;
    ZKBBM(stop, st);
    if (Traced(st, "ZKBHOP")) return;
    if (stop) break;
  }
  // Reached both when the pages run out and when the user stops early, so the return to the menu
  // is announced either way.
  ZKTO("\n End of help - Returned to main menu\n", st);
  Traced(st, "ZKBHOP");
}

}  // namespace kx
