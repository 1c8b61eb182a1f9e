#!/bin/bash
# unitnames_test.sh CHECK: the check of names of their own on planted pairs of
# source files, each as two files of one unit would give them, written in
# any layout; and, as --tests, of test files that change their program
# before its tests start.
set -uo pipefail
check=$1
source "$(dirname "$0")/plantcase.sh"
# case name, expected (fails|holds), first file, second file
plant() {
  local name=$1 want=$2
  printf '%b\n' "$3" > "$dir/a.cpp"
  printf '%b\n' "$4" > "$dir/b.cpp"
  local got=holds rc=0
  "$check" ${flag:-} "$dir/a.cpp" "$dir/b.cpp" > "$dir/out" 2>&1 || rc=$?
  case $rc in 0) ;; 1) got=fails ;; *) got="error $rc" ;; esac
  verdict "$name" "$want" "$got" "$dir/out"
}
anon() { printf 'namespace kx {\nnamespace {\n\n%b\n\n}  // namespace\n}  // namespace kx\n' "$1"; }
plant overloads-of-one-helper fails \
  "$(anon 'bool Fail(std::string& err, const char* tag) { err += tag; return false; }')" \
  "$(anon 'bool Fail(std::string& err, const std::string& msg) { err = msg; return false; }')"
plant static-functions fails \
  'static int Cap(int n) { return n > 9 ? 9 : n; }' \
  'static int Cap(long n) { return n > 99 ? 99 : static_cast<int>(n); }'
plant constants fails "$(anon 'const std::string kBin = "a";')" "$(anon 'constexpr int kBin = 3;')"
plant types fails "$(anon 'struct Job {\n  int a;\n};')" "$(anon 'class Job {};')"
plant aliases fails "$(anon 'using State = std::map<int, int>;')" "$(anon 'using State = int;')"
plant enumerators fails "$(anon 'enum { kWgt = 0, kClc = 1 };')" "$(anon 'enum { kMean = 0, kWgt = 3 };')"
plant different-names holds "$(anon 'int CapA(int n) { return n; }')" "$(anon 'int CapB(int n) { return n; }')"
plant one-name-in-named-namespace holds \
  'namespace kx {\nint Cap(int n) { return n; }\n}  // namespace kx' \
  'namespace kx {\nint Cap(long n);\n}  // namespace kx'
plant locals-and-members holds \
  "$(anon 'struct A {\n  int Cap(int n);\n};\nint A::Cap(int n) { int kBin = n; return kBin; }')" \
  "$(anon 'struct B {\n  int Cap(int n);\n};\nint B::Cap(int n) { int kBin = n; return kBin; }')"
plant tests-and-printers holds \
  "$(anon 'TEST(A, Cap) {}\nvoid PrintTo(const A& a, std::ostream* os);')" \
  "$(anon 'TEST(B, Cap) {}\nvoid PrintTo(const B& b, std::ostream* os);')"
plant unnamed-namespace-unformatted fails \
  'namespace kx{namespace{bool Fail(std::string& e,const char* t){e+=t;return false;}}}' \
  'namespace kx {\n  namespace {\n    bool Fail(std::string& e, const std::string& m) { e = m; return false; }\n  }\n}'
plant helper-on-a-line-of-its-own fails \
  "$(anon 'static\nint\nCap(int n) { return n; }')" \
  "$(anon 'int /* a cap */ Cap(long n) { return n; }')"
plant template-helpers fails \
  "$(anon 'template <typename T>\nT Pick(T a) { return a; }')" \
  "$(anon 'template <class T, class U> T Pick(T a, U) { return a; }')"
plant inner-unnamed-namespace fails \
  'namespace kx { namespace detail { namespace { int Cap(int n) { return n; } } } }' \
  "$(anon 'int Cap(long n) { return n; }')"
plant named-in-a-comment-or-string holds \
  "$(anon '// int Cap(int n);\nconst char* kNoteA = "int Cap(int n) { }";')" \
  "$(anon '/* int Cap(long n); */ const char* kNoteB = "Cap";')"
plant unnamed-types holds "$(anon 'enum { kOnA };\nstruct {\n  int n;\n} kRigA;')" "$(anon 'enum { kOnB };\nstruct {\n  int n;\n} kRigB;')"
plant scoped-enumerators holds "$(anon 'enum class ModeA { kOn, kOff };')" "$(anon 'enum class ModeB { kOn, kOff };')"
flag=--tests
plant test-files-plain holds \
  "$(anon 'void SetHome() { setenv("HOME", "/x", 1); }\nTEST(A, B) { setenv("LANG", "C", 1); }')" \
  "$(anon 'TEST(C, D) { qputenv("LANG", "C"); }')"
plant main-of-its-own fails "$(anon 'TEST(A, B) {}')" 'int  main (int argc, char** argv) { return 0; }'
plant environment-at-start fails "$(anon 'TEST(A, B) {}')" "$(anon 'const bool kSet =\n    (setenv("LANG", "C", 1), true);')"
plant environment-in-an-initializer fails \
  "$(anon 'TEST(A, B) {}')" "$(anon '  static const bool kSet = [] {\n    qputenv("LANG", "C");\n    return true;\n  }();')"
plant global-environment fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'struct Env : ::testing::Environment {};\nconst auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);')"
exit "$failed"
