#!/bin/bash
# onedefinition_test.sh COMPILER CHECK: the check of one definition each on
# planted pairs of objects, each as two test files of one program would give,
# compiled as the build compiles them.
set -uo pipefail
cxx=$1
check=$2
source "$(dirname "$0")/plantcase.sh"
# case name, expected (fails|holds), first file, second file
plant() {
  local name=$1 want=$2
  printf '%s\n' "$3" > "$dir/a.cpp"
  printf '%s\n' "$4" > "$dir/b.cpp"
  if ! "$cxx" -O0 -fmerge-constants -c "$dir/a.cpp" -o "$dir/a.o" || ! "$cxx" -O0 -fmerge-constants -c "$dir/b.cpp" -o "$dir/b.o"; then
    echo "$name: the planted files do not compile"; failed=1; return
  fi
  judge "$name" "$want" "$check" "$dir/a.o" "$dir/b.o"
}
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
plant same-size-two-bodies fails \
  'namespace kx { inline int ZzScale() { return 1; } int (*UseA())() { return &ZzScale; } }' \
  'namespace kx { inline int ZzScale() { return 2; } int (*UseB())() { return &ZzScale; } }'
plant one-body-copied holds \
  'namespace kx::testutil { inline int Twice(int x) { return 2 * x; } int (*UseA())(int) { return &Twice; } }' \
  'namespace kx::testutil { inline int Twice(int x) { return 2 * x; } int (*UseB())(int) { return &Twice; } }'
plant inline-variable-two-values fails \
  'namespace kx { inline int kLimit = 3; } int* UseA() { return &kx::kLimit; }' \
  'namespace kx { inline int kLimit = 4; } int* UseB() { return &kx::kLimit; }'
plant inline-text-two-values fails \
  'namespace kx { inline const char* const kName = "first"; } const char* const* UseA() { return &kx::kName; }' \
  'namespace kx { inline const char* const kName = "other"; } const char* const* UseB() { return &kx::kName; }'
mkdir -p "$dir/inc" "$dir/sub"
printf '%s\n' '#pragma once
namespace kx { inline int Thrice(int x) { return 3 * x; } inline const char* const kWord = "word";
inline const char* Here() { return __FILE__; } }' > "$dir/inc/one.h"
plant one-header-two-roads holds \
  '#include "inc/one.h"
int (*UseA())(int) { return &kx::Thrice; } const char* const* WordA() { return &kx::kWord; }
const char* (*HereA())() { return &kx::Here; }' \
  '#include "sub/../inc/one.h"
int (*UseB())(int) { return &kx::Thrice; } const char* const* WordB() { return &kx::kWord; }
const char* (*HereB())() { return &kx::Here; }'
printf '%s\n' '#include <string>
namespace kx::testutil { inline std::string Note(const std::string& s) { return "[" + s + "]"; } }' > "$dir/inc/note.h"
plant one-header-twice holds \
  '#include "inc/note.h"
std::string UseA() { return kx::testutil::Note("a"); }' \
  '#include "inc/note.h"
std::string UseB() { return kx::testutil::Note("b"); }'
plant one-body-calling-the-units-own holds \
  'static int Extra(int x) { return x * 7 + 1; }
static int Base(int x) { return x + 1; }
int UseExtra() { return Extra(2); }
namespace kx { inline int Next(int x) { return Base(x) * 2; } int (*UseA())(int) { return &Next; } }' \
  'static int Base(int x) { return x + 1; }
namespace kx { inline int Next(int x) { return Base(x) * 2; } int (*UseB())(int) { return &Next; } }'
plant calling-a-units-own-of-another-body fails \
  'static int Base(int x) { return x + 1; }
namespace kx { inline int Next(int x) { return Base(x) * 2; } int (*UseA())(int) { return &Next; } }' \
  'static int Base(int x) { return x + 2; }
namespace kx { inline int Next(int x) { return Base(x) * 2; } int (*UseB())(int) { return &Next; } }'
plant lambda-in-an-inline-function fails \
  'namespace kx { inline int Pick() { auto f = [] { return 1; }; return f(); } int (*UseA())() { return &Pick; } }' \
  'namespace kx { inline int Pick() { auto f = [] { return 2; }; return f(); } int (*UseB())() { return &Pick; } }'
plant static-in-an-inline-function fails \
  'namespace kx { inline int& Count() { static int n = 1; return n; } int& (*UseA())() { return &Count; } }' \
  'namespace kx { inline int& Count() { static int n = 2; return n; } int& (*UseB())() { return &Count; } }'
plant global-inline-variable fails \
  'inline int kxLimit = 1; int* UseA() { return &kxLimit; }' \
  'inline int kxLimit = 2; int* UseB() { return &kxLimit; }'
plant extern-c-inline-function fails \
  'extern "C" { inline int kx_scale() { return 1; } } int (*UseA())() { return &kx_scale; }' \
  'extern "C" { inline int kx_scale() { return 2; } } int (*UseB())() { return &kx_scale; }'
plant thread-local-inline-variable fails \
  'namespace kx { inline thread_local int kTl = 1; int* UseA() { return &kTl; } }' \
  'namespace kx { inline thread_local int kTl = 2; int* UseB() { return &kTl; } }'
plant ref-qualified-member fails \
  'namespace kx { struct Rq { int Get() const& { return 1; } }; int UseA() { return Rq{}.Get(); } }' \
  'namespace kx { struct Rq { int Get() const& { return 2; } }; int UseB() { return Rq{}.Get(); } }'
plant reference-to-a-temporary fails \
  'namespace kx { inline const int& kRef = 5; const int* UseA() { return &kRef; } }' \
  'namespace kx { inline const int& kRef = 6; const int* UseB() { return &kRef; } }'
plant table-of-the-units-own fails \
  'static const int kTab[] = {1, 2, 3, 4};
namespace kx { inline int Weight(int i) { return kTab[i]; } int (*UseA())(int) { return &Weight; } }' \
  'static const int kTab[] = {5, 6, 7, 8};
namespace kx { inline int Weight(int i) { return kTab[i]; } int (*UseB())(int) { return &Weight; } }'
plant wide-literals fails \
  'namespace kx { inline const char16_t* Word() { return u"alpha"; } const char16_t* (*UseA())() { return &Word; } }' \
  'namespace kx { inline const char16_t* Word() { return u"amber"; } const char16_t* (*UseB())() { return &Word; } }'
plant global-operator fails \
  'struct Pt { int x; }; inline bool operator==(Pt a, Pt b) { return a.x == b.x; } bool (*UseA())(Pt, Pt) { return &operator==; }' \
  'struct Pt { int x; }; inline bool operator==(Pt a, Pt b) { return a.x != b.x; } bool (*UseB())(Pt, Pt) { return &operator==; }'
plant unnamed-namespace holds \
  'namespace kx { namespace { int Twice(int x) { return 2 * x; } } int UseA() { return Twice(1); } }' \
  'namespace kx { namespace { int Twice(int x) { return x + x + 0 * x; } } int UseB() { return Twice(2); } }'
exit "$failed"
