# Sourced by the scripts that try a check on planted cases: a scratch folder
# of their own (gone at exit), and the verdict of each case.
dir=$(mktemp -d "${TMPDIR:-/tmp}/planted.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
failed=0
# judge NAME WANT CHECK ARGS...: runs the check on the planted files; a line
# for the case (exit 0 holds, 1 fails, anything else is an error: a check
# that cannot read its input gives neither verdict), and the check's output
# and a failure of the script when it did not come out as it should.
judge() {
  local name=$1 want=$2 got=holds rc=0
  shift 2
  "$@" > "$dir/out" 2>&1 || rc=$?
  case $rc in 0) ;; 1) got=fails ;; *) got="error $rc" ;; esac
  if [ "$got" = "$want" ]; then
    printf '%-32s %-6s as it should\n' "$name" "$got"
  else
    printf '%-32s %-6s but should be %s\n' "$name" "$got" "$want"; cat "$dir/out"; failed=1
  fi
}
