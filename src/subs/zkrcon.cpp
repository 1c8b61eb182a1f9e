/*
 * Holds the settings of a run in one process-wide record. Most switches are single letters at
 * fixed positions of the text rcon, and the unit numbers or counters that belong to them sit in
 * the integer array runc. Setters store a letter, with its unit where there is one; getters turn
 * the letter back into a flag or state, and many report an unexpected letter as an error.
 * ZkClearRun fills the text with '?', so a checked switch has to be set before it is read.
 */
#include "subs/zkrcon.h"

#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {
namespace {

// Positions count from 1, as in the error messages: ZKRCON(9:9) is rcon[8]. There is no range
// check, so p must lie within the text.
char& Pos(int p) { return ZKRUN().rcon[static_cast<std::size_t>(p - 1)]; }

void InternalError(std::string_view routine, std::string_view msg, std::string& st) {
  ZkStopWith(routine, std::string(msg), true, st);
}

// Getter failure: optional reset, optional banner, optional keep of an earlier error.
void GetterFail(int p, bool reset, bool banner, bool keeps, std::string_view routine,
                std::string_view msg, std::string& st) {
  // The reset comes before the early return, so it happens even when an earlier error is kept. The
  // next call then reads a valid 'n', and the bad letter is reported only once.
  if (reset) Pos(p) = 'n';
  if (keeps && ZkIsErr(st)) return;
  if (banner) ZKPGER();
  st = std::string(msg);
  PERETM(routine, st);
}

}  // namespace

// Built on first use and kept until the process ends. The setters and getters all work on this one
// object, so a change is seen everywhere at once.
ZkRunValues& ZKRUN() {
  static ZkRunValues v;
  return v;
}

std::string& ZKRCON() { return ZKRUN().rcon; }

// Elements count from 1, as with Pos, and the returned reference lets callers write the element
// directly.
int& ZKRUNC(int element) { return ZKRUN().runc[static_cast<std::size_t>(element - 1)]; }

void ZkClearRun() {
  ZkRunValues& v = ZKRUN();
  // The checked getters accept no '?', so reading such a switch before it is set gives an error
  // rather than a silent default.
  v.rcon.assign(128, '?');
  v.runc.fill(-1);
  v.internalError = false;
  v.startLogUnit = -1;
  v.statusShown.clear();
  v.startYear = v.startDay = v.startSecs = -1;
  v.dfroOkName.clear();
  v.dfroErrName.clear();
  v.dupFirstFile.clear();
  v.currentDir.clear();
  v.programPath.clear();
  v.currentDirKnown = v.programPathKnown = false;
  v.stil = {};
  v.writeSparse = v.echoSparse = false;
  // The three limits outlive a clear: they are saved, the rest of cml is reset, and they are put
  // back.
  int maxIn = v.cml.inMax, maxOut = v.cml.outMax, maxExtra = v.cml.extraMax;
  v.cml = {};
  v.cml.inMax = maxIn;
  v.cml.outMax = maxOut;
  v.cml.extraMax = maxExtra;
}

void ZKSREC(bool on) { Pos(1) = on ? 'r' : 'n'; }
// The code is stored unchecked, and ZKAPN hands it back as it is.
void ZKSAPN(char code) { Pos(2) = code; }
void ZKSSCC(bool on) { Pos(3) = on ? 'c' : 'n'; }
void ZKSFPR(bool full) { Pos(5) = full ? 'f' : 'b'; }
void ZKSCMF(bool on) { Pos(7) = on ? 'y' : 'n'; }
void ZKSSIL(bool silent) { Pos(8) = silent ? 's' : 'n'; }

// Only the first character of state counts. The unit is recorded for 'a' and 'u' alone; any other
// text but 'n', an empty one included, is an error and leaves the switch as it was.
void ZKSSTI(std::string_view state, int unit, std::string& st) {
  char c = state.empty() ? ' ' : state[0];
  if (c == 'a' || c == 'u') {
    Pos(9) = c;
    ZKRUNC(1) = unit;
  } else if (c == 'n') {
    Pos(9) = 'n';
  } else {
    InternalError("ZKSSTI", "E-Unexpected ISSTI", st);
  }
}

void ZKSTLF(bool on) { Pos(10) = on ? 'y' : 'n'; }

void ZKSSIF(bool on, int unit) {
  if (on) {
    Pos(11) = 'y';
    ZKRUNC(2) = unit;
    // Inputs are stored as they are given, so that a run cut short keeps them.
    RtSetLineFlush(unit, true);
  } else {
    // The unit number and its line flushing stay as they were; only the letter says that the file
    // is no longer in use.
    Pos(11) = 'n';
  }
}

// f2 counts only together with f1: both true give 'Y', f1 alone gives 'y', and f2 alone gives 'n'.
// ZKCLF undoes this coding, so the two must change together.
void ZKSCLF(bool f1, bool f2) { Pos(12) = (f1 && f2) ? 'Y' : (f1 ? 'y' : 'n'); }

void ZKSEHA(std::string_view text, std::string& st) {
  // The length is tested before trimming, so "on" followed by four blanks is refused although the
  // word is valid.
  if (text.size() >= 6) {
    InternalError("ZKSEHA", "E-LEN(EHA) problem", st);
    return;
  }
  std::string t = ZkTrim(text);
  if (t == "on") Pos(13) = 'y';
  else if (t == "off") Pos(13) = 'n';
  else if (t == "local") Pos(13) = 'l';
  else InternalError("ZKSEHA", "E-Unexpected EHA", st);
}

void ZKSEFO(bool on) { Pos(15) = on ? 'y' : 'n'; }
void ZKSECI(bool on) { Pos(17) = on ? 'y' : 'n'; }

void ZKSLOG(bool on, int unit, char dest, std::string& st) {
  if (!on) {
    Pos(19) = 'n';
    return;
  }
  // Checked before anything is stored, so a bad dest leaves the earlier log state in force. When
  // on is false, neither unit nor dest is looked at.
  if (dest != 'l' && dest != 'b') {
    InternalError("ZKSLOG", "E-Unexpected OUTCH", st);
    return;
  }
  ZKRUNC(3) = unit;
  Pos(19) = dest;
  // A user watching a long run sees its log grow line by line.
  RtSetLineFlush(unit, true);
}

void ZkTellTerminalToo() {
  // Only 'l' is widened to 'b': a run without a log stays at 'n', and a silent run keeps its
  // setting.
  if (Pos(19) == 'l' && Pos(8) != 's') Pos(19) = 'b';
  RtTellingToo(true);
}

void ZKSSTP(bool on) { Pos(21) = on ? 'y' : 'n'; }

void ZKSRPT(bool on, int unit) {
  if (on) {
    Pos(23) = 'y';
    ZKRUNC(5) = unit;
  } else {
    Pos(23) = 'n';
  }
}

void ZKSWER(bool on) { Pos(25) = on ? 'y' : 'n'; }

void ZKSPRN(std::string_view name, std::string& st) {
  // The name fills offsets 30 to 37 of rcon. It has to be exactly 8 characters, or the replace
  // would change the text's length and shift what follows.
  std::string n = ZkPad(name, 8);
  TBTRCS(n, "UPPER", 8, st);
  if (ZkPassed("ZKSPRN", st)) return;
  ZKRUN().rcon.replace(30, 8, n);
}

namespace {
struct CompilerCode {
  const char* pair;
  const char* code;
};
// Searched both ways: ZKSCMP goes from code to pair and ZKCCMP from pair to code, so both columns
// must stay free of duplicates. Pairs have two characters and codes six, padded with blanks.
constexpr CompilerCode kCompilers[] = {{"I3", "IF32  "}, {"I6", "IF64  "}, {"4I", "IF64IT"},
                                       {"L9", "LF90  "}, {"L5", "LF95  "}, {"UN", "Unix  "},
                                       {"??", "??    "}};
// The code of this build: the suite is built as "IF32" so that its binary
// files are taken as the native layout by the foreign-layout test.
constexpr const char* kBuildCode = "IF32  ";
}  // namespace

void ZKSCMP(std::string& st) {
  for (const auto& c : kCompilers) {
    if (std::string_view(c.code) == kBuildCode) {
      // Offsets 26 and 27 hold the pair; for "IF32  " that is "I3".
      ZKRUN().rcon.replace(26, 2, c.pair);
      return;
    }
  }
  InternalError("ZKSCMP", std::string("E-Unknown compiler:") + kBuildCode, st);
}

void ZKSPVI(int version) { ZKRUNC(15) = version; }

// "st" sets the counter, "in" adds to it and "hm" reads it; another action does nothing.
// ZkClearRun leaves -1 here, so "st" must come first: adding 1 to a cleared counter would give 0.
void ZKWRN(std::string_view action, int& count) {
  if (action == "st") ZKRUNC(4) = count;
  else if (action == "in") ZKRUNC(4) += count;
  else if (action == "hm") count = ZKRUNC(4);
}

void ZKFPRT(bool& full, std::string& st) {
  char c = Pos(5);
  if (c == 'f') full = true;
  else if (c == 'b') full = false;
  else {
    // Unlike the getters that use GetterFail, this one overwrites an earlier error, does not reset
    // the position and leaves full unchanged.
    st = "E-UNEXPECTED VALUE OF ZKRCON(5:5)";
    PERETM("ZKFPRT", st);
  }
}

void ZKCMDF(bool& flag, std::string& st) {
  char c = Pos(7);
  if (c == 'y') flag = true;
  else if (c == 'n') flag = false;
  else InternalError("ZKCMDF", "E-UNEXPECTED VALUE OF ZKRCON(7:7)", st);
}

// unit is written only when the report is open, so callers must test open before using it.
void ZKRPT(bool& open, int& unit, std::string& st) {
  char c = Pos(23);
  if (c == 'y') {
    open = true;
    unit = ZKRUNC(5);
  } else if (c == 'n') {
    open = false;
  } else {
    GetterFail(23, true, true, true, "ZKRPT", "E-Unexpected Report info in ZKRCON(23:23)", st);
  }
}

void ZKPRN(std::string& name) { name = ZKRUN().rcon.substr(30, 8); }

void ZKCCMP(std::string& code, std::string& st, std::size_t room) {
  // The codes are six characters long, so a room of 6 is the least that holds one.
  if (room <= 5) {
    InternalError("ZKCCMP", "E-CMPILE not long enough", st);
    return;
  }
  std::string pair = ZKRUN().rcon.substr(26, 2);
  for (const auto& c : kCompilers) {
    if (pair == c.pair) {
      code = c.code;
      return;
    }
  }
  InternalError("ZKCCMP", "E-Unknown compiler:" + pair, st);
}

void ZKREC(bool& recovery, std::string& st) {
  char c = Pos(1);
  if (c == 'r') recovery = true;
  else if (c == 'n') recovery = false;
  else {
    // The caller gets a usable answer even on an error: no recovery. This failure shows no banner,
    // unlike that of the other getters built on GetterFail.
    recovery = false;
    GetterFail(1, true, false, true, "ZKREC", "E-UNEXPECTED VALUE OF ZKRCON(1:1)", st);
  }
}

char ZKAPN() { return Pos(2); }

void ZKSTI(char& state, int& unit, std::string& st) {
  char c = Pos(9);
  if (c == 'u' || c == 'a') {
    state = c;
    unit = ZKRUNC(1);
  } else if (c == 'n') {
    // unit keeps the caller's old value here; it has a meaning only for 'u' and 'a'.
    state = 'n';
  } else {
    state = 'n';
    GetterFail(9, true, true, true, "ZKSTI", "E-Unexpected STI info in ZKRCON(9:9)", st);
  }
}

void ZKSIF(bool& inUse, int& unit, std::string& st) {
  char c = Pos(11);
  if (c == 'y') {
    inUse = true;
    unit = ZKRUNC(2);
  } else if (c == 'n') {
    inUse = false;
  } else {
    inUse = false;
    GetterFail(11, true, true, true, "ZKSIF", "E-Unexpected SIF info in ZKRCON(11:11)", st);
  }
}

void ZKLOG(char& dest, int& unit, std::string& st) {
  char c = Pos(19);
  if (c == 'l' || c == 'b') {
    dest = c;
    unit = ZKRUNC(3);
  } else if (c == 'n') {
    dest = 'n';
  } else {
    // Set before the failure is reported, so the caller sees no log in use whatever becomes of the
    // status.
    dest = 'n';
    GetterFail(19, true, true, true, "ZKLOG", "E-Unexpected LOG info in ZKRCON(19:19)", st);
  }
}

void ZKSIL(bool& silent, std::string& st) {
  char c = Pos(8);
  if (c == 's') silent = true;
  else if (c == 'n') silent = false;
  else {
    silent = false;
    GetterFail(8, true, true, true, "ZKSIL", "E-Unexpected Report info in ZKRCON(8:8)", st);
  }
}

void ZKTLF(bool& flag, std::string& st) {
  char c = Pos(10);
  if (c == 'y') flag = true;
  else if (c == 'n') flag = false;
  else {
    flag = false;
    GetterFail(10, true, true, true, "ZKTLF", "E-Unexpected Report info in ZKRCON(10:10)", st);
  }
}

void ZKCLF(bool& convert, bool& report, std::string& st) {
  char c = Pos(12);
  if (c == 'Y') convert = report = true;
  else if (c == 'y') {
    convert = true;
    report = false;
  } else if (c == 'n') {
    convert = report = false;
  } else {
    convert = report = false;
    GetterFail(12, true, true, true, "ZKCLF", "E-Unexpected Report info in ZKRCON(12:12)", st);
  }
}

void ZKEHA(std::string& text, std::string& st) {
  // text works as a fixed field: it must arrive five characters long, and each answer is padded to
  // that same width.
  if (text.size() != 5) {
    InternalError("ZKEHA", "E-LLEHA problem", st);
    return;
  }
  char c = Pos(13);
  if (c == 'y') text = "on   ";
  else if (c == 'n') text = "off  ";
  else if (c == 'l') text = "local";
  else InternalError("ZKEHA", "E-UNEXPECTED VALUE OF ZKRCON(13:13)", st);
}

void ZKEFO(bool& echo, std::string& st) {
  char c = Pos(15);
  if (c == 'y') echo = true;
  else if (c == 'n') echo = false;
  else InternalError("ZKEFO", "E-UNEXPECTED VALUE OF ZKRCON(15:15)", st);
}

void ZKECI(bool& echo, std::string& st) {
  char c = Pos(17);
  if (c == 'y') echo = true;
  else if (c == 'n') echo = false;
  else InternalError("ZKECI", "E-UNEXPECTED VALUE OF ZKRCON(17:17)", st);
}

// Not checked: anything but 'y', including the '?' of a cleared run, means false.
bool ZKISTP() { return Pos(21) == 'y'; }

int ZKPVI() {
  int v = ZKRUNC(15);
  // A cleared element holds -1 and reads as version 1, while a stored 0 is returned as 0.
  return v < 0 ? 1 : v;
}

void ZKBNF1(std::string_view key, int& value, std::string& st) {
  struct Entry {
    std::string_view key;
    int value;
  };
  // Those asked for on every line read or written come first.
  static constexpr Entry kTable[] = {
      {"tab", 9},          {"ctrlz", 26},          {"max read length", 512},
      {"ff", 12},          {"mmrli", 8000},        {"mmrlr", 8000},
      {"mmrlch", 30000},   {"mmrdr", 200},
      {"page width", 80},  {"page length", 58},    {"chprl", 4},
      {"chpi", 4},         {"machf", 6},           {"mxrecl", 32000},
      {"case-sensitive file names", 0},
      // The folder separator "/" on this system.
      {"dirsep", 47}};
  // Drops trailing blanks by narrowing the view, without copying the key. An all-blank key becomes
  // empty and ends as an unexpected key, with value untouched.
  std::string_view k = key;
  while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
  for (const auto& e : kTable) {
    // Asked for on every line a program reads: the first letter decides most.
    if (!k.empty() && k[0] == e.key[0] && k == e.key) {
      value = e.value;
      return;
    }
  }
  InternalError("ZKBNF1", "E-Unexpected key", st);
}

void ZKBNFC(std::string_view key, std::string& text, int& len, std::string& st) {
  std::string k = ZkTrim(key);
  if (k == "npch") text = std::string(1, '\x01');
  else if (k == "max real") text = "3.39E38";
  else if (k == "min real") text = "-3.39E38";
  else if (k == "max int") text = "2147483647";
  else if (k == "min int") text = "-2147483647";
  else {
    // The message gets a status of its own, since st is to carry the key error.
    std::string s2;
    ZKTO1("\n Unexpected KEY '%t'.", key, 0, s2);
    st = "E-Unexpected key";
    PERETM("ZKBNFC", st);
    return;
  }
  len = static_cast<int>(text.size());
}

std::string RELINF() {
  // Asking for the release text also records this number in element 14, which ZkClearRun sets back
  // to -1.
  ZKRUNC(14) = 100010;
  return "<KALDREX  Release 10.0-001    April 2009>";
}

void ZKSTIL(std::string_view action, char state, char& ch, int& i1, int& i2, int& count,
            std::string& st) {
  auto& slots = ZKRUN().stil;
  // State 'n' has its own slot and every other state shares the second one.
  auto& s = slots[state == 'n' ? 0 : 1];
  if (action == "b") {
    // Resets the slots together, whatever state was passed.
    slots = {};
  } else if (action == "s") {
    s.ch = ch;
    s.i1 = i1;
    s.i2 = i2;
  } else if (action == "i") {
    // Counts first and then reports, so the caller gets the number including this call. Storing
    // with "s" leaves the count alone.
    count = ++s.count;
  } else if (action == "?") {
    ch = s.ch;
    i1 = s.i1;
    i2 = s.i2;
    count = s.count;
  } else if (action == "L") {
    count = s.count;
  } else {
    InternalError("ZKSTIL", "E-Unexpected ACTION=" + std::string(action), st);
  }
}

}  // namespace kx
