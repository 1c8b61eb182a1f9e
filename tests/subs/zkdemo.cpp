// A tiny console program on the console library, run by the end-to-end tests:
// start-up with the basic-options menu, a few questions of its own, and the stop
// with the outcome the last answer asks for.
#include <string>
#include <vector>

#include "subs/zkans.h"
#include "subs/zkcml.h"
#include "subs/zkerr.h"
#include "subs/zkinc.h"
#include "subs/zkrcon.h"
#include "subs/zkstop.h"
#include "subs/zkstrt.h"
#include "subs/zktog.h"

using namespace kx;

int main(int argc, char** argv) {
  ZkSetArgs(argc, argv);
  std::string st;
  const std::string banner = ZkPad("<ZKDEMO    Version 1.01      December 2026>", 70);
  ZKSTRT(banner, "2026     ", false, true, "zkdemo", 10100, st);
  if (ZkIsErr(st)) ZKSTOP(st);
  int n = 0;
  ZKTO("\n How many integers (1 to 10)?", st);
  if (!ZkIsErr(st)) ZKBET(1, 10, n, st);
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
    volatile float q = 1.f / zero;
    (void)q;
  }
  ZKSTOP(st);
}
