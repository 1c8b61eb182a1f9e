# Sourced by the scripts that try a check on planted cases: a scratch folder
# of their own (gone at exit), and the verdict of each case.
dir=$(mktemp -d "${TMPDIR:-/tmp}/planted.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
failed=0
# verdict NAME WANT GOT OUTPUT: a line for the case; the check's output and a
# failure of the script when it did not come out as it should.
verdict() {
  if [ "$3" = "$2" ]; then
    printf '%-32s %-6s as it should\n' "$1" "$3"
  else
    printf '%-32s %-6s but should be %s\n' "$1" "$3" "$2"; cat "$4"; failed=1
  fi
}
