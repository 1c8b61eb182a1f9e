#!/bin/sh
# The console steps of a systematic sensitivity analysis on the small inputs
# beside this script, as Morlane's batch files run them: Kembir sets a
# dependent parameter for one quadrature point, Tolva adds two points'
# results (point1.slf, point2.slf) to the moments, Mursen turns the moments
# into means and standard deviations, and Varnix writes them as solution
# files of the shipped sample (samples/demo.sl4).
# Usage: samples/ssa/chain.sh APPS_FOLDER WORK_FOLDER
#   e.g. samples/ssa/chain.sh build/default/apps ssa-results
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 APPS_FOLDER WORK_FOLDER" >&2
  exit 2
fi
apps=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
# Inputs already there as shipped are left as they are (a teammate's in a
# shared folder); the others are written as the shell makes a file, so that
# the umask, the folder's default access list and its group decide their
# mode and group, never the shipped files' own mode.
for f in "$here"/*.dat "$here"/*.sti "$here"/*.clc "$here"/*.wgt "$here"/*.end "$here"/*.slf "$here/../demo.sl4"; do
  to=$work/$(basename "$f")
  cmp -s "$f" "$to" 2>/dev/null || cat "$f" >"$to"
done
cd "$work"
# Each program takes its answers from a stored-input file and writes its log
# beside it; a failed step says why on standard error, and ends the chain
# with the program's exit code.
step() {
  log=${2%.sti}.log
  was=$(stat -c '%i %y' "$log" 2>/dev/null || :)
  "$apps/$1/$1" -sti "$2" -lon "$log" >/dev/null || {
    code=$?
    # a program a signal ended wrote no reason of its own
    why="for the reason above"
    if [ "$code" -gt 128 ] && [ "$code" -le 192 ]; then
      why="ended by signal $((code - 128)) ($(kill -l "$((code - 128))" 2>/dev/null || echo ?))"
    fi
    if [ -f "$log" ] && [ "$(stat -c '%i %y' "$log")" != "$was" ]; then
      echo "$1 -sti $2 failed (exit code $code), $why; its log: $work/$log" >&2
    else
      echo "$1 -sti $2 failed (exit code $code), $why; it wrote no log" >&2
    fi
    exit "$code"
  }
}
step kembir kembir.sti
step tolva tolva1.sti
step tolva tolva2.sti
step mursen mursen.sti
step varnix mean.sti
step varnix sd.sti
echo "Results in $work: new1.dat, ssasim.m1 (means), ssasim.sd (standard deviations), demo-mean.sl4, demo-sd.sl4"
