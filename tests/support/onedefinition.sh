#!/bin/bash
# onedefinition.sh OBJECT...: the objects of one test program. Fails, naming
# them, when two of the objects define one name of the suite's own with
# external linkage differently: one strongly and another as well (the linker
# silently keeps the strong one), or both weakly with code or data of different
# sizes (it keeps either). Files compiled into one program each see only their
# own headers, so a helper of one name in two of them is not an error there.
set -euo pipefail
for o in "$@"; do
  [ -r "$o" ] || { echo "$o: no such object (is the program built?)" >&2; exit 2; }
done
status=0
for o in "$@"; do
  nm -S --defined-only "$o" | awk -v obj="$o" '
    NF >= 4 && $3 ~ /^[TDBRWV]$/ {
      t = $3; sz = $2; $1 = ""; $2 = ""; $3 = ""; sub(/^ +/, "")
      print obj "\t" t "\t" sz "\t" $0
    }'
done | awk -F '\t' '
  # Only names of the suite (namespaces kx, kxtest, the global one): the standard library,
  # GoogleTest and Qt compile their templates a little differently from unit
  # to unit, and are not ours to mend.
  $4 !~ /^_Z(N[KV]*|T[VIS]N[KV]*)?(2kx|6kxtest|[0-9])/ { next }
  {
    key = $4
    if (!(key in first)) { first[key] = $1; kind[key] = $2; size[key] = $3; next }
    if ($1 == first[key]) next
    if ($2 ~ /[TDBR]/ || kind[key] ~ /[TDBR]/ || $3 != size[key]) {
      printf "%s: defined in %s (%s, size %s) and in %s (%s, size %s)\n", key, first[key], kind[key], size[key], $1, $2, $3
      bad = 1
    }
  }
  END { exit bad }' | c++filt || status=$?
if [ "$status" -eq 1 ]; then
  echo "one name, two definitions: rename one of them, or share one from a header" >&2
fi
exit "$status"
