#!/usr/bin/env bash
# Runs fuzz targets of a built fuzz preset, each for KX_FUZZ_SECONDS (default 60)
# over its seeds, its saved reproducers and its growing corpus.
# Usage: fuzz/run.sh [TARGET...]   (default: every target)
#   KX_FUZZ_SECONDS  run time per target
#   KX_FUZZ_PARALLEL targets run at once (default 1)
#   KX_FUZZ_FLAGS    further libFuzzer options (say "-fork=1 -ignore_timeouts=1")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/fuzz/fuzz
secs=${KX_FUZZ_SECONDS:-60}
par=${KX_FUZZ_PARALLEL:-1}
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in "$bin"/fuzz_*; do targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi

run_one() {
  local t=$1 work=$root/build/fuzz/corpus/$1 art=$root/build/fuzz/artifacts/$1
  local fixed=$root/tests/fixtures/fuzz/$1
  mkdir -p "$work" "$art"
  local dirs=("$work" "$bin/seeds/$t")
  [ -d "$fixed" ] && dirs+=("$fixed")
  local rc=0
  # shellcheck disable=SC2086
  "$bin/fuzz_$t" ${KX_FUZZ_FLAGS:-} -max_total_time="$secs" -rss_limit_mb=2048 -timeout=5 -print_final_stats=1 \
    -artifact_prefix="$art/" "${dirs[@]}" >"$root/build/fuzz/$t.log" 2>&1 || rc=$?
  local last
  last=$(grep -E '^#[0-9]+' "$root/build/fuzz/$t.log" | tail -1 || true)
  echo "$t: exit $rc; $last"
  return $rc
}

failed=0
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$par" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then
  echo "A fuzz target found a fault: see build/fuzz/<target>.log and build/fuzz/artifacts/" >&2
  exit 1
fi
