#!/bin/bash
# onedefinition_test.sh COMPILER CHECK: the check of one definition each on
# planted pairs of objects, each as two test files of one program would give.
set -uo pipefail
cxx=$1
check=$2
source "$(dirname "$0")/plantcase.sh"
# case name, expected (fails|holds), first file, second file
plant() {
  local name=$1 want=$2
  printf '%s\n' "$3" > "$dir/a.cpp"
  printf '%s\n' "$4" > "$dir/b.cpp"
  if ! "$cxx" -O0 -c "$dir/a.cpp" -o "$dir/a.o" || ! "$cxx" -O0 -c "$dir/b.cpp" -o "$dir/b.o"; then
    echo "$name: the planted files do not compile"; failed=1; return
  fi
  local got=holds
  "$check" "$dir/a.o" "$dir/b.o" > "$dir/out" 2>&1 || got=fails
  verdict "$name" "$want" "$got" "$dir/out"
}
header='#include <string>
namespace kx::testutil { inline std::string Note(const std::string& s) { return "[" + s + "]"; } }'
plant strong-and-inline fails \
  'namespace kx { int Twice(int x) { return 2 * x; } }' \
  'namespace kx { inline int Twice(int x) { return x + x; } int UseB() { return Twice(1); } }'
plant two-inline-bodies fails \
  '#include <string>
namespace kx::testutil { inline std::string Attr(const char* n) { return n; } }
std::string UseA() { return kx::testutil::Attr("a"); }' \
  '#include <optional>
#include <string>
namespace kx::testutil { inline std::optional<std::string> Attr(const char* n) { if (!*n) return std::nullopt; return std::string(n) + "!"; } }
bool UseB() { return kx::testutil::Attr("b").has_value(); }'
plant global-strong-and-inline fails \
  'int Helper(int x) { return x + 1; }' \
  'inline int Helper(int x) { return x + 2; } int UseB() { return Helper(1); }'
plant class-in-kx-two-bodies fails \
  'namespace kx { struct Rig { int Size() const { return 1; } }; } int UseA() { return kx::Rig{}.Size(); }' \
  'namespace kx { struct Rig { int n = 3; int Size() const { return n * n + 1; } }; } int UseB() { return kx::Rig{}.Size(); }'
plant one-header-twice holds \
  "$header
std::string UseA() { return kx::testutil::Note(\"a\"); }" \
  "$header
std::string UseB() { return kx::testutil::Note(\"b\"); }"
plant unnamed-namespace holds \
  'namespace kx { namespace { int Twice(int x) { return 2 * x; } } int UseA() { return Twice(1); } }' \
  'namespace kx { namespace { int Twice(int x) { return x + x + 0 * x; } } int UseB() { return Twice(2); } }'
exit "$failed"
