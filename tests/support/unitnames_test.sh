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
  judge "$name" "$want" "$check" ${flag:-} "$dir/a.cpp" "$dir/b.cpp"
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
plant helper-made-by-a-macro fails \
  '#define OWN_HELPER(name) namespace { int name(int n) { return n + 1; } }\nOWN_HELPER(Pick)' \
  "$(anon 'int Pick(long n) { return static_cast<int>(n); }')"
plant static-after-an-attribute fails \
  '__attribute__((unused)) static int Cap(int n) { return n; }' \
  '#define OWN static\nOWN int Cap(long n) { return static_cast<int>(n); }'
plant unnamed-namespace-of-a-macro fails \
  '#define BEGIN_OWN namespace {\n#define END_OWN }\nBEGIN_OWN\nint Cap(int n) { return n; }\nEND_OWN' \
  'constexpr inline static int Cap(long n) { return static_cast<int>(n); }'
plant constrained-templates fails \
  "$(anon 'template <typename T>\n  requires std::integral<T>\nT Pick(T a) { return a; }')" \
  "$(anon 'template <typename T> requires(sizeof(T) > 1) T Pick(T a, int) { return a; }')"
plant lambdas-of-one-name fails "$(anon 'const auto kPick = [](int n) { return n; };')" \
  "$(anon 'const auto kPick = [](long n) { return n; };')"
plant declarators-of-other-names holds \
  "$(anon 'int (*kHookA)(int) = nullptr;\nstruct alignas(16) BoxA {};\ndecltype(sizeof 0) kSizeA = 0;\nconst std::map<int, int (*)(int)> kTableA;\ntemplate <typename T> requires(sizeof(T) > 1) T PickA(T a) { return a; }')" \
  "$(anon 'int (*kHookB)(int) = nullptr;\nstruct alignas(16) BoxB {};\ndecltype(sizeof 0) kSizeB = 0;\nconst std::map<int, int (*)(int)> kTableB;\ntemplate <typename T> requires(sizeof(T) > 1) T PickB(T a) { return a; }')"
plant further-declarators fails \
  "$(anon 'constexpr int kOne = 1, kTwo = 2;\nstatic int Dummy(int), Pick(long);')" \
  "$(anon 'constexpr int kTwo = 5;\nint Pick(int n) { return n; }')"
plant a-name-in-parentheses fails "$(anon 'int (Pick)(int n) { return n; }')" "$(anon 'int Pick(long n) { return 0; }')"
plant bindings-and-parentheses-of-other-names holds \
  "$(anon 'auto [kA1, kB1] = std::pair<int, int>(1, 2);\nint (PickA)(int n) { return n; }')" \
  "$(anon 'auto [kA2, kB2] = std::pair<int, int>(1, 2);\nint (PickB)(long n) { return 0; }')"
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
plant environment-through-a-function fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'bool SetLang() {\n    return ::setenv("LANG", "C", 1) == 0;\n  }\n  bool Both() { return SetLang(); }\n  const bool kSet = Both();')"
plant environment-in-a-constructor fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'struct Lang {\n    Lang() { ::setenv("LANG", "C", 1); }\n  };\n  const Lang kLang;')"
plant other-changes-at-start fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'const mode_t kMask = ::umask(077);')"
plant environ-set-at-start fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'char* kNone[] = {nullptr};\nconst bool kSet = (environ = kNone, true);')"
plant main-made-by-a-macro fails "$(anon 'TEST(A, B) {}')" \
  '#define OWN_MAIN int main(int argc, char** argv)\nOWN_MAIN { return argc > 9 && argv; }'
plant environment-only-when-called holds \
  "$(anon 'const auto kSetLang = [](const char* v) {\n    ::setenv("LANG", v, 1);\n  };\nTEST(A, B) { kSetLang("C"); }')" \
  "$(anon 'struct Case { const char* name; void (*set)(); };\nconst Case kCases[] = {\n    {"c", [] { ::setenv("LANG", "C", 1); }},\n    {"none", [] { ::unsetenv("LANG"); }},\n};\nconst std::string& Dir() {\n  static const std::string d = [] { ::setenv("TEMP", "/x", 1); return std::string("/x"); }();\n  return d;\n}\nint Run(const char* a, bool b = false) { ::setenv("A", a, b); return 0; }')"
plant environment-through-a-direct-initialization fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'int SetC() { return ::setenv("LANG", "C", 1); }\nconst int kSet(SetC());')"
plant environment-in-a-loaders-constructor fails "$(anon 'TEST(A, B) {}')" \
  "$(anon '__attribute__((constructor)) void Init() { ::setenv("LANG", "C", 1); }')"
plant environment-through-a-lambdas-variable fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'const auto kInit = [] { ::setenv("LANG", "C", 1); return 0; };\nconst int kSet = kInit();')"
plant environment-through-a-base-or-member fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'struct Base { Base() { ::setenv("A", "1", 1); } };\nstruct Derived : Base {};\nconst Derived kD;')"
plant environment-in-a-members-initializer fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'struct Env { int set = ::setenv("A", "1", 1); };\nstruct Holder { Env e; };\nconst Holder kH;')"
plant other-spellings-at-start fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'const bool kFlag = (GTEST_FLAG(break_on_failure) = true);\nconst bool kEnv = (environ[0] = nullptr, true);\nconst bool kLocale = (QLocale::setDefault(QLocale::c()), true);')"
plant a-static-members-initializer fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'struct Set {\n  static inline const int kSet = ::setenv("A", "1", 1);\n};')"
plant changes-never-run-at-start holds "$(anon 'TEST(A, B) {}')" \
  "$(anon 'using SetResult = decltype(::setenv("", "", 0));\nstatic_assert(noexcept(::umask(0)) || true);\nint Run(int r = ::setenv("A", "1", 1)) { return r; }\nstruct ScopedLang { ScopedLang() { ::setenv("LANG", "C", 1); } };\nconstexpr std::size_t kSize = sizeof(ScopedLang);\nstd::unique_ptr<ScopedLang> gLang;\nstruct Env { static int Make() { return ::setenv("A", "1", 1); } };\nstruct Table { static int Make() { return 1; } };\nconst int kT = Table::Make();')"
exit "$failed"
