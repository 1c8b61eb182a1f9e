// A tiny console program on the console library, run by the end-to-end tests:
// start-up with the basic-options menu, a few questions of its own, and the stop
// with the outcome the last answer asks for.
#include <cstdlib>
#include <string>
#include <vector>

#include "subs/zkans.h"
#include "subs/zkbop.h"
#include "subs/zkcml.h"
#include "subs/zkerr.h"
#include "subs/zkinc.h"
#include "subs/zkrcon.h"
#include "subs/zkstop.h"
#include "subs/zkstr.h"
#include "subs/zkstrt.h"
#include "subs/zktog.h"

using namespace kx;

namespace {

// The program's option menu: the basic options and its own option ZSH.
void OwnMenu(std::string& st) {
  const auto& cml = ZKRUN().cml;
  ZkOptions o;
  int unit = 0;
  // ZKSTI has to fill o.sti before the batch choice is made: any state other than 'n' starts the
  // menu in batch mode.
  ZKSTI(o.sti, unit, st);
  o.batch = o.sti != 'n';
  o.log = cml.log || cml.logOnly;
  // A temporary log is wanted just when the command line asked for no log. ZKTLG gets the flag
  // after the loop, with whatever ZKPBOP has made of it by then.
  o.tempLog = !o.log;
  bool zsh = false;
  bool show = true;
  for (;;) {
    // The menu is drawn on the first pass and again after "/"; other answers go straight back to
    // the prompt.
    if (show) {
      ZKDBOP("ZKDEMO", "top", o.batch, o.brief, o.sti, o.sif, o.log, st);
      if (!ZkIsErr(st)) ZKTO1("  %s ZSH Set shocks to zero", zsh ? "-->" : "   ", 0, st);
      if (!ZkIsErr(st)) ZKDBOP(" ", "bot", o.batch, o.brief, o.sti, o.sif, o.log, st);
      show = false;
    }
    std::string answer;
    if (!ZkIsErr(st)) ZKTO("Your selection >", st);
    if (!ZkIsErr(st)) ZKINCS(answer, st, 70);
    if (ZkIsErr(st)) return PERET("OWNMENU");
    TBTRCS(answer, "lower", static_cast<int>(answer.size()), st);
    answer = ZkTrim(answer);
    if (answer.empty()) break;
    if (answer[0] == '/') {
      show = true;
      continue;
    }
    if (answer[0] == '?') {
      std::string text = answer.substr(1), option;
      bool basic = false, all = false;
      ZKIBOP(text, 3, option, basic, all, st);
      if (!ZkIsErr(st) && (basic || all)) ZKBHOP(option, all, st);
      else if (!ZkIsErr(st) && option == "zsh") ZKTO(" ZSH sets the shocks to zero.", st);
      if (ZkIsErr(st)) return PERET("OWNMENU");
      continue;
    }
    const char sign = answer[0] == '-' ? '-' : '+';
    // For a lone "-" substr(1, 3) is still valid and gives an empty code. "-zsh" gives sign '-'
    // and code "zsh", while "zshock" is cut to "zsh" and so matches as well.
    const std::string code = sign == '-' ? answer.substr(1, 3) : answer.substr(0, 3);
    if (code == "zsh") {
      zsh = sign == '+';
      o.message = zsh ? "Setting shocks to zero" : "Not setting shocks to zero";
    } else {
      ZKPBOP(sign, code, o, ZkPad("<ZKDEMO>", 70), st);
    }
    if (!ZkIsErr(st)) ZKTO1("%t\n", o.message.empty() ? std::string(" ") : o.message, 0, st);
    if (ZkIsErr(st)) return PERET("OWNMENU");
  }
  ZKSBOP(o.batch, o.brief, st);
  if (!ZkIsErr(st)) ZKTLG(o.tempLog, o.keepTempLog, st);
  if (ZkIsErr(st)) PERET("OWNMENU");
}

}  // namespace

int main(int argc, char** argv) {
  ZkSetArgs(argc, argv);
  std::string st;
  const std::string banner = ZkPad("<ZKDEMO    Version 1.01      December 2026>", 70);
  // ZKDEMO_OWNMENU=1 runs the program's own option menu after start-up, built
  // from the basic-option routines, as the suite's programs do.
  const char* own = std::getenv("ZKDEMO_OWNMENU");
  // getenv returns null for an unset variable, and building a std::string from null is undefined,
  // so the pointer is tested first.
  const bool ownMenu = own && std::string(own) == "1";
  // The !ownMenu argument turns the library's menu off when OwnMenu is to run, so that the leading
  // answers go to one menu and not to two.
  ZKSTRT(banner, "2026     ", false, !ownMenu, "zkdemo", 10100, st);
  if (ZkIsErr(st)) ZKSTOP(st);
  if (ownMenu) {
    OwnMenu(st);
    if (ZkIsErr(st)) ZKSTOP(st);
  }
  int n = 0;
  ZKTO("\n How many integers (1 to 10)?", st);
  if (!ZkIsErr(st)) ZKBET(1, 10, n, st);
  // Ten elements match the upper bound given to ZKBET, so the summing loop stays inside the vector
  // for each accepted n.
  std::vector<int> values(10, 0);
  if (!ZkIsErr(st)) ZKTO1(" Enter %i integers:", " ", n, st);
  if (!ZkIsErr(st)) ZKINIA(10, values, 1, n, 1, st);
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += values[static_cast<std::size_t>(i)];
  if (!ZkIsErr(st)) ZKTO1(" The sum is %i.", " ", sum, st);
  std::string outcome;
  if (!ZkIsErr(st)) ZKTO(" Outcome (ok, warn, error, error2, internal, fpe)?", st);
  if (!ZkIsErr(st)) ZKINCS(outcome, st);
  if (ZkIsErr(st)) {
    PERET("ZKDEMO");
    ZKSTOP(st);
  }
  outcome = ZkTrim(outcome);
  if (outcome == "warn") {
    int one = 1;
    // ZKWRN adds one to the warning count that the closing summary prints; a "W-" status alone
    // still ends with exit code 0.
    ZKWRN("in", one);
    st = "W-Demo warning";
  } else if (outcome == "error") {
    st = "E-Demo error";
  } else if (outcome == "error2") {
    st = "E2-Demo error";
  } else if (outcome == "internal") {
    ZKPGER();
    st = "E-Demo internal error";
  } else if (outcome == "fpe") {
    volatile float zero = 0.f;
    // Volatile operands make the division happen at run time and raise the divide-by-zero flag. st
    // stays empty here, so ZKSTOP has to find the problem from that flag.
    volatile float q = 1.f / zero;
    (void)q;
  }
  ZKSTOP(st);
}
