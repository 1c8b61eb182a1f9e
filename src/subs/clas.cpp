/*
 * Reads an argument list in parentheses word by word with a state machine: state 1 waits for the
 * opening parenthesis, 2 for a set or element, 3 for a comma or the closing parenthesis, 4 for the
 * colon after an element. CLAS stores the arguments in the caller's ZkArgList and sends faults to
 * Report. The state outlives the call, so a call with 'c' must follow the 's' call of the same
 * list with the same ZkArgList, and two lists cannot be read in turns.
 */
#include "subs/clas.h"

#include <algorithm>

#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {
namespace {

// A list may run over several lines, so the state is kept between calls.
int g_clasState = 1;

// Echoes the line and puts a ? under column col (1-based). Tabs before that column are copied into
// the marker row so that both rows expand alike. The message is cut to 80 characters.
void Report(std::string_view line, int col, std::string_view msg, std::string& st) {
  TSTLEI(col, 512, "E 1 410", st);
  if (ZkIsErr(st)) return;
  int tab = 9;
  ZKBNF1("tab", tab, st);
  if (ZkIsErr(st)) return;
  ZKTO1("%t", line, 0, st);
  if (ZkIsErr(st)) return;
  std::string marker;
  for (int c = 1; c < col; ++c)
    marker += (c <= static_cast<int>(line.size()) &&
               line[static_cast<std::size_t>(c - 1)] == static_cast<char>(tab))
                  ? static_cast<char>(tab)
                  : ' ';
  marker += '?';
  ZKTO1("%t", marker, 0, st);
  if (ZkIsErr(st)) return;
  ZKTO1("%t", std::string(msg.substr(0, 80)), 0, st);
}

}  // namespace

// With colon on, and COM and REG as sets 2 and 1, ("food":COM,REG) goes as follows: "food" takes
// slot 1 with argset 0, the colon sets colonFlag, COM turns argset[0] into -2 and keeps the
// element, and REG takes slot 2 with argset[1] = 1.
void CLAS(char action, std::string_view line, const std::vector<std::string>& setnam, int nset,
          bool elok, int maxarg, ZkArgList& a, bool colon, std::string& st) {
  if (action != 's' && action != 'w' && action != 'c') {
    ZKPGER();
    st = "E-Unexpected ACTION";
    return PERETM("CLAS  ", st);
  }
  // Action 'c' skips this reset, so narg, the stored arguments and the flags carry on from the
  // line before.
  if (action == 's' || action == 'w') {
    a.narg = 0;
    g_clasState = 1;
    a.lineok = 1;
    a.allok = 1;
    a.fndend = 0;
    a.endpos = 0;
    const std::size_t n = static_cast<std::size_t>(std::max(maxarg, 0));
    a.argset.assign(n, 0);
    a.argel.assign(n, std::string(12, ' '));
  }
  const std::string seps = colon ? "(),:" : "(),";
  bool colonFlag = false;
  int pos = 1, lastStart = 1;
  auto hard = [&](int col, std::string_view msg) {
    a.lineok = 0;
    Report(line, col, msg, st);
    if (ZkIsErr(st)) PERET("CLAS  ");
  };
  // Rejects the list but lets reading go on, so one call can report several faults; false means
  // that the report itself failed and the call must end.
  auto soft = [&](int col, std::string_view msg) -> bool {
    a.allok = 0;
    Report(line, col, msg, st);
    if (ZkIsErr(st)) {
      PERET("CLAS  ");
      return false;
    }
    return true;
  };
  auto tooMany = [&]() {
    return "Too many arguments. At most " + std::to_string(maxarg) + " are allowed.";
  };
  for (;;) {
    bool found = false;
    int ws = 0, we = 0;
    ZKGNW2(line, pos, true, seps, found, ws, we, st);
    if (ZkIsErr(st)) return PERET("CLAS  ");
    if (!found) break;
    pos = we + 1;
    lastStart = ws;
    const std::string w(line.substr(static_cast<std::size_t>(ws - 1), static_cast<std::size_t>(we - ws + 1)));
    switch (g_clasState) {
      case 1:
        if (w != "(") return hard(ws, "Expecting '('.");
        g_clasState = 2;
        break;
      case 2:
        if (w[0] == '"') {
          // The size test also refuses an empty name, since two quotes alone make a word of 2
          // characters.
          if (w.size() < 3 || w.back() != '"') {
            a.allok = 0;
            return hard(ws, "Element name must begin and end with \" and contain no spaces.");
          }
          const std::string el = w.substr(1, w.size() - 2);
          if (!elok) {
            if (!soft(ws, "Element names not allowed here")) return;
          } else if (el.size() > 12) {
            if (!soft(ws, "Element names are restricted to 12 characters.")) return;
          } else {
            int slot = colonFlag ? a.narg : a.narg + 1;
            a.narg = slot;
            if (slot > maxarg) {
              if (!soft(ws, tooMany())) return;
            } else {
              a.argset[static_cast<std::size_t>(slot - 1)] = 0;
              a.argel[static_cast<std::size_t>(slot - 1)] = ZkPad(el, 12);
              g_clasState = colon ? 4 : 3;
            }
          }
        } else if (ZKISLT(w[0])) {
          bool f = false;
          int idx = 0;
          if (nset >= 1) GICFD(w, nset, setnam, 1, nset, f, idx, st);
          if (ZkIsErr(st)) return PERET("CLAS  ");
          if (!f) {
            if (!soft(ws, "Unknown set name '" + w + "'.")) return;
          } else if (colonFlag) {
            colonFlag = false;
            if (a.narg > maxarg || a.narg < 1) {
              if (!soft(ws, tooMany())) return;
            } else {
              a.argset[static_cast<std::size_t>(a.narg - 1)] = -idx;
              g_clasState = 3;
            }
          } else {
            ++a.narg;
            if (a.narg > maxarg) {
              if (!soft(ws, tooMany())) return;
            } else {
              a.argset[static_cast<std::size_t>(a.narg - 1)] = idx;
              a.argel[static_cast<std::size_t>(a.narg - 1)] = std::string(12, ' ');
              g_clasState = 3;
            }
          }
        } else {
          return hard(ws, "Expecting a set name");
        }
        break;
      case 3:
        if (w == ",") {
          g_clasState = 2;
        } else if (w == ")") {
          a.fndend = 1;
          a.endpos = ws;
          return;
        } else {
          return hard(ws, "Expected ',' or ')'.");
        }
        break;
      case 4:
        if (w != ":") return hard(ws, "Expected ':' and setname.");
        g_clasState = 2;
        colonFlag = true;
        break;
      default:
        ZKPGER();
        st = "E-Unexpected state";
        return PERETM("CLAS  ", st);
    }
  }
  // The line ran out before the closing parenthesis. After 's' or 'c' that is no fault: fndend
  // stays 0 and a later 'c' call goes on from the current state.
  if (action != 'w') return;
  std::string msg;
  switch (g_clasState) {
    case 1: msg = "Expecting '('."; break;
    case 2:
      msg = elok ? "Expecting set/element followed by ')' to end arguments"
                 : "Expecting set followed by ')' to end arguments";
      break;
    case 3: msg = "Expecting ')' to end arguments"; break;
    default: msg = "Expected ':' and setname."; break;
  }
  hard(lastStart, msg);
}

}  // namespace kx
