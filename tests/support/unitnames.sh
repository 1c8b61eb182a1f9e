#!/bin/bash
# unitnames.sh FILE...: the source files compiled together, some to a unit.
# Fails, naming them, when two of the files give one name to something of
# their own (in their unnamed namespace, or static): in a unit both are seen
# at once, and a call of one file's helper may silently go to the other's
# when its parameters fit better. Reads declarations as the sources are laid
# out: at the start of a line, between "namespace {" and "}  // namespace".
set -euo pipefail
for f in "$@"; do
  [ -r "$f" ] || { echo "$f: no such source" >&2; exit 2; }
done
status=0
awk '
  FNR == 1 { inside = 0 }
  /^namespace \{/ { inside++; next }
  inside && /^\}  \/\/ namespace[ \t]*$/ { inside--; next }
  !inside && !/^static / { next }
  /^[ \t#\/}]/ || /^$/ { next }
  # not a name of the file itself: templates, aliases, tests, the GoogleTest
  # printers (found by the type of their parameter), declarations of others
  /^(template|namespace|extern|public|private|protected|TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|TYPED_TEST_SUITE|TYPED_TEST_SUITE_P|REGISTER_TYPED_TEST_SUITE_P|INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P)([^A-Za-z0-9_]|$)/ { next }
  /^(void|inline void)[ \t]+PrintTo[ \t]*\(/ { next }
  {
    line = $0
    sub(/^(static|inline|constexpr|const|\[\[[^]]*\]\])[ \t]+/, "", line)
    sub(/^(static|inline|constexpr|const|\[\[[^]]*\]\])[ \t]+/, "", line)
    if (match(line, /^enum[ \t]*\{[^}]*\}/)) {
      body = substr(line, RSTART, RLENGTH); sub(/^enum[ \t]*\{/, "", body); sub(/\}$/, "", body)
      n = split(body, items, ",")
      for (i = 1; i <= n; i++) { e = items[i]; sub(/=.*/, "", e); gsub(/[ \t]/, "", e); if (e != "") print e "\t" FILENAME }
      next
    }
    if (match(line, /^(struct|class|union|enum class|enum struct|enum)[ \t]+[A-Za-z_][A-Za-z0-9_]*/)) {
      name = substr(line, RSTART, RLENGTH); sub(/^.*[ \t]/, "", name); print name "\t" FILENAME; next
    }
    if (match(line, /^using[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*=/)) {
      name = substr(line, RSTART, RLENGTH); sub(/^using[ \t]+/, "", name); sub(/[ \t]*=$/, "", name); print name "\t" FILENAME; next
    }
    if (line ~ /^using /) next
    # a function or a variable: the name before the first "(", "=", "[", "{" or ";"
    if (match(line, /^[^=(;[{]*[A-Za-z_][A-Za-z0-9_]*[ \t]*[=(;[{]/)) {
      head = substr(line, RSTART, RLENGTH - 1); sub(/[ \t]+$/, "", head)
      if (head ~ /operator/) next
      # a member defined outside its class (Reader::Finish) belongs to the class
      if (head ~ /::[ \t]*[A-Za-z_][A-Za-z0-9_]*$/) next
      n = split(head, words, /[^A-Za-z0-9_]+/); name = words[n]
      if (name != "" && name !~ /^[0-9]/) print name "\t" FILENAME
    }
  }' "$@" | sort -u | awk -F '\t' '
  { count[$1]++; files[$1] = count[$1] > 1 ? files[$1] ", " $2 : $2 }
  END {
    for (n in count) if (count[n] > 1) { printf "%s: in %s\n", n, files[n]; bad = 1 }
    exit bad
  }' || status=$?
if [ "$status" -eq 1 ]; then
  echo "one name of their own in two files compiled together: name each file's own after the file" >&2
fi
exit "$status"
